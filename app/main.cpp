// The viewer's entry point: application set-up, the splash and the main window.
#include "DarkStyle.h"
#include "EventItems.h"
#include "KorvexViewerMainDialog.h"
#include "MessageFilter.h"
#include "SplashProgress.h"
#include "TerminationSignals.h"
#include "ViewerResources.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QIcon>
#include <QOpenGLContext>
#include <QSplashScreen>

int main(int argc, char* argv[]) {
    QApplication::setAttribute(Qt::AA_EnableHighDpiScaling);
    qInstallMessageHandler(korvex::messageFilter);
    // Qt only honours the OpenGL flavour when it is chosen before the application exists.
    if (QOpenGLContext::openGLModuleType() == QOpenGLContext::LibGLES) {
        QCoreApplication::setAttribute(Qt::AA_UseOpenGLES);
        qDebug("GLES");
    } else {
        QCoreApplication::setAttribute(Qt::AA_UseDesktopOpenGL);
        qDebug("OPENGL");
    }
    auto* app = new QApplication(argc, argv);
    korvex::initViewerResources();
    korvex::registerItemMetaTypes();

    // Ctrl+C or SIGTERM closes the window as its close button does: the threads stop first.
    korvex::KorvexViewerMainDialog* window = nullptr;
    auto* termination = new korvex::TerminationSignals;
    QObject::connect(termination, &korvex::TerminationSignals::terminationRequested, [&window] {
        if (window != nullptr)
            window->close();
        QCoreApplication::quit();
    });

    QApplication::setWindowIcon(QIcon(QPixmap(QStringLiteral(":/resource/pelmo_icon.PNG"))));
    QApplication::setStyle(new korvex::DarkStyle);

    auto* picture = new QPixmap(QStringLiteral(":/resource/pelmo_splashBg.PNG"));
    auto* splash = new QSplashScreen(*picture);
    splash->show();
    QCoreApplication::processEvents();
    QElapsedTimer timer;
    timer.start();
    korvex::runSplashProgress(*splash, *picture, [&timer] { return timer.elapsed(); });

    int result = 0;
    // A signal during the splash (or the start-up it triggers) ends the program there.
    if (!termination->requested()) {
        window = new korvex::KorvexViewerMainDialog;
        // One optional argument: media to open once the window is up, as if dropped on it.
        const QStringList arguments = QCoreApplication::arguments();
        if (arguments.size() > 1)
            window->openAfterStartUp(arguments.at(1));
        window->show();
        splash->finish(window);
        QCoreApplication::processEvents();
        if (termination->requested())
            window->close();
        else
            result = QApplication::exec();
    }

    delete window;
    delete splash;
    delete picture;
    delete termination;
    delete app;
    return result;
}
