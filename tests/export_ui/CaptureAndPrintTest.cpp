/*
 * Drives the viewer window end to end and checks what it saves, prints and exports. Each
 * PlayingWindow test writes an encoded card of three channels and opens the window on it. It then
 * clicks and double-clicks the first listed event and waits until every channel's pane shows a
 * picture. Modal dialogs are answered through whenModalOpens, which polls for the active modal
 * widget and runs a callback inside it while the button click that opened it is still blocked.
 * Saved stills and printed PDFs are checked against the panes' own pixels by running ffmpeg,
 * pdfinfo and pdftoppm, so those programs must be on the path.
 */
#include "AVIBackupDialog.h"
#include "CaptureDialog.h"
#include "DialogDriving.h"
#include "EventItems.h"
#include "EventMenuWidget.h"
#include "ExportFixture.h"
#include "KorvexGLWidget.h"
#include "KorvexViewerMainDialog.h"
#include "Pane.h"
#include "PaneManager.h"
#include "PanePrinting.h"
#include "TopMenuWidget.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>

// Declared extern before the definition so the const gets external linkage; a namespace-scope
// const would otherwise be internal, and the test main, which declares it extern, could not link
// to it.
extern const int64_t kWindowCardStart;
const int64_t kWindowCardStart = korvex::test::kBankCardStart;

namespace korvex {
namespace {

using test::keepScreenshot;
using test::pumpUntil;

// The pictures of the window's panes, as the window hands them to printing.
class WindowStills : public StillSource {
public:
    // Adapts the window to the StillSource interface that printPanes reads from.
    explicit WindowStills(KorvexViewerMainDialog& window) : window_(window) {}
    int paneCount() const override { return window_.paneManager()->slotCount(); }
    // When the pane manager gives no surface for the slot, the picture stays default-constructed,
    // with a null image, channel and capture time unset.
    PanePicture panePicture(int pane) const override {
        PanePicture picture;
        if (const KorvexGLWidget* surface = window_.paneManager()->surface(pane)) {
            picture.image = surface->toArgbImage();
            picture.channel = surface->index();
            picture.captureSec = surface->captureSec();
        }
        return picture;
    }
    // Grabs the whole window widget as it is drawn on screen.
    QImage windowPicture() const override { return window_.grab().toImage(); }

private:
    KorvexViewerMainDialog& window_;
};

// ok holds only when the process exited normally with code 0; out and err are the raw bytes of its
// two streams.
struct Output {
    bool ok = false;
    QByteArray out;
    QByteArray err;
};

// Waits up to 30 s for the program to start and 5 min for it to finish; on either timeout it
// returns at once with ok false and no output read.
Output run(const QString& program, const QStringList& args) {
    QProcess p;
    p.start(program, args);
    Output o;
    if (!p.waitForStarted(30000) || !p.waitForFinished(300000))
        return o;
    o.ok = p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    o.out = p.readAllStandardOutput();
    o.err = p.readAllStandardError();
    return o;
}

// FFmpeg's decoding of an image file as packed RGB, to hold against the pane's own picture.
QByteArray ffmpegRgb(const QString& path) {
    // The -v error flag keeps stderr to real errors, so a failure message is all the expectation
    // prints. Raw rgb24 on stdout is row after row with no padding, the same layout packedRgb
    // builds.
    const Output o =
        run("ffmpeg", {"-v", "error", "-i", path, "-f", "rawvideo", "-pix_fmt", "rgb24", "-"});
    EXPECT_TRUE(o.ok) << o.err.toStdString();
    return o.out;
}

// Copies only width * 3 bytes per row because Qt pads each scanline to a 4-byte boundary. For
// example, a 5-pixel row holds 15 bytes of colour in a 16-byte line, and the padding byte would
// shift every later row against ffmpeg's output.
QByteArray packedRgb(const QImage& image) {
    const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
    QByteArray bytes;
    for (int y = 0; y < rgb.height(); ++y)
        bytes.append(reinterpret_cast<const char*>(rgb.constScanLine(y)), rgb.width() * 3);
    return bytes;
}

// Returns 255, the largest possible mean, for empty input or a size mismatch, so any tolerance
// fails. For example, bytes {10, 20} against {12, 17} give (2 + 3) / 2 = 2.5.
double meanDifference(const QByteArray& a, const QByteArray& b) {
    if (a.size() != b.size() || a.isEmpty())
        return 255.0;
    double sum = 0;
    for (int i = 0; i < a.size(); ++i)
        sum += std::abs(int(uint8_t(a[i])) - int(uint8_t(b[i])));
    return sum / a.size();
}

// Runs `inDialog` on the next modal dialog the window opens, then lets `open` return.
void whenModalOpens(const std::function<void(QWidget*)>& inDialog) {
    // The timer has no parent and polls every 20 ms; once a modal shows, it removes itself with
    // deleteLater.
    auto* timer = new QTimer;
    timer->setInterval(20);
    QObject::connect(timer, &QTimer::timeout, [timer, inDialog] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            // Stopped before inDialog runs, so events processed inside the callback cannot hand
            // the same modal to it a second time.
            timer->stop();
            timer->deleteLater();
            inDialog(modal);
        }
    });
    timer->start();
}

class PlayingWindow : public ::testing::Test {
protected:
    static constexpr int kChannels = 3; // a 2 x 2 grid with one pane left empty

    // Every test starts from a freshly written card and a new window. The card is written with 3
    // channels, 2 banks and a key frame every 10 pictures, and the search roots point the window
    // only at it.
    void SetUp() override {
        ASSERT_TRUE(card.isValid());
        ASSERT_TRUE(out.isValid());
        test::BankCardShape shape;
        shape.channels = kChannels;
        shape.banks = 2;
        shape.keyFrameInterval = 10;
        test::writeEncodedBankCard(card.path(), shape);
        window = std::make_unique<KorvexViewerMainDialog>();
        window->setMediaSearchRoots({card.path()});
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        auto* table = window->eventList()->findChild<QTableWidget*>("tableWidget");
        ASSERT_NE(table, nullptr);
        ASSERT_TRUE(pumpUntil([&] { return table->rowCount() > 0; }));
        const QRect cell = table->visualItemRect(table->item(0, 0));
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, cell.center());
        // The single click selects the first event row; the double-click is what the wait below
        // relies on to get pictures into the panes.
        QTest::mouseDClick(table->viewport(), Qt::LeftButton, {}, cell.center());
        // Blocks until each of the kChannels panes has a surface that has shown a picture, so
        // later grabs and saves have real content.
        ASSERT_TRUE(pumpUntil([&] {
            for (int pane = 0; pane < kChannels; ++pane) {
                const KorvexGLWidget* surface = window->paneManager()->surface(pane);
                if (!surface || !surface->hasShownPicture())
                    return false;
            }
            return true;
        }));
        // The three channels sit in a 2 x 2 grid, so slot 3 exists but is empty, which the capture
        // and print tests depend on.
        ASSERT_EQ(window->paneManager()->slotCount(), 4);
    }
    // Closes the window, then destroys it, so no window survives into the next test.
    void TearDown() override {
        if (window)
            window->close();
        window.reset();
    }

    // Opens the capture dialog from the window's Capture button and runs `inDialog` in it.
    void capture(const std::function<void(CaptureDialog&)>& inDialog) {
        // ran is set only when the modal really was a CaptureDialog and inDialog finished. It is
        // read after click() returns, which happens only once the modal is closed.
        bool ran = false;
        whenModalOpens([&](QWidget* modal) {
            auto* dialog = qobject_cast<CaptureDialog*>(modal);
            EXPECT_NE(dialog, nullptr) << modal->metaObject()->className();
            if (dialog) {
                // Points the dialog at the test's temporary output folder, so every saved file
                // lands where the assertions look.
                dialog->findChild<QLineEdit*>("lineEditPath")->setText(out.path());
                inDialog(*dialog);
                ran = true;
            }
            // Closes the modal even when it is not a CaptureDialog, so click() returns instead of
            // hanging the test.
            modal->close();
        });
        auto* button = window->topMenu()->findChild<QPushButton*>("btnCapture");
        ASSERT_NE(button, nullptr);
        button->click();
        EXPECT_TRUE(ran);
    }

    // Holds the encoded card the window plays from.
    QTemporaryDir card;
    // Receives the saved stills, the PDF and the pages rendered from it.
    QTemporaryDir out;
    std::unique_ptr<KorvexViewerMainDialog> window;
};

TEST_F(PlayingWindow, SavedStillsAreThePanesOwnPicturesInEveryFormat) {
    struct Case {
        int comboIndex;
        const char* extension;
        double tolerance; // mean difference per colour level; JPEG is lossy
    };
    // Combo indices 0 to 2 pick BMP, PNG and JPEG. A tolerance of 0 demands byte-exact pixels for
    // the lossless formats.
    for (const Case c : {Case{0, ".bmp", 0.0}, Case{1, ".png", 0.0}, Case{2, ".jpg", 4.0}}) {
        SCOPED_TRACE(c.extension);
        QList<QImage> panes;
        QString status;
        QStringList saved;
        capture([&](CaptureDialog& dialog) {
            dialog.findChild<QComboBox*>("comboBox")->setCurrentIndex(c.comboIndex);
            dialog.findChild<QLineEdit*>("lineEditFileName")->setText("shot");
            dialog.findChild<QCheckBox*>("checkBoxAll")->setChecked(true);
            // The references are grabbed inside the dialog just before Save, so they show what the
            // panes held when the files were written. All four slots are grabbed, including the
            // empty fourth one.
            for (int pane = 0; pane < 4; ++pane)
                panes << window->paneManager()->surface(pane)->toArgbImage();
            dialog.findChild<QPushButton*>("saveBtn")->click();
            status = dialog.findChild<QPlainTextEdit*>("reportText")->toPlainText();
            saved = dialog.savedFiles();
            // Only the PNG round keeps a screenshot, so one picture of the dialog is written per
            // run.
            if (c.comboIndex == 1)
                keepScreenshot(dialog, "capture-saved");
        });
        // Panes 0 to 2 hold pictures; the fourth, empty pane is named and not saved.
        ASSERT_EQ(saved.size(), kChannels) << status.toStdString();
        EXPECT_TRUE(status.contains("Pane 3 shows no picture")) << status.toStdString();
        EXPECT_FALSE(QFileInfo::exists(out.path() + "/shot-3" + c.extension));
        for (int pane = 0; pane < kChannels; ++pane) {
            // Files are named <name>-<pane><extension>; for example, pane 2 in the PNG round is
            // out/shot-2.png.
            const QString path = out.path() + QStringLiteral("/shot-%1").arg(pane) + c.extension;
            ASSERT_EQ(saved[pane], path);
            ASSERT_FALSE(panes[pane].isNull());
            QImageReader reader(path);
            // Sizes are compared first to name the cause, since meanDifference would only report
            // 255 on a mismatch.
            EXPECT_EQ(reader.size(), panes[pane].size());
            const double difference = meanDifference(ffmpegRgb(path), packedRgb(panes[pane]));
            EXPECT_LE(difference, c.tolerance) << path.toStdString();
        }
        // The panes show different channels, so a mix-up of panes would not pass unseen.
        EXPECT_NE(packedRgb(panes[0]), packedRgb(panes[1]));
    }
}

TEST_F(PlayingWindow, FilesAreKeptWithoutOverwriteAndAllGoesToTheChosenFolder) {
    // keep-0.png is what a Front-only save named keep writes for pane 0. Filling it with "mine"
    // beforehand shows whether the save left it alone.
    const QString front = out.path() + "/keep-0.png";
    {
        QFile file(front);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("mine");
    }
    QString status;
    capture([&](CaptureDialog& dialog) {
        keepScreenshot(dialog, "capture-open");
        dialog.findChild<QComboBox*>("comboBox")->setCurrentIndex(1);
        dialog.findChild<QLineEdit*>("lineEditFileName")->setText("keep");
        dialog.findChild<QPushButton*>("saveBtn")->click(); // Front only
        status = dialog.findChild<QPlainTextEdit*>("reportText")->toPlainText();
    });
    EXPECT_TRUE(status.contains("already exists; not replaced")) << status.toStdString();
    QFile file(front);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), "mine");

    // "All" saves the whole window, into the folder the dialog shows.
    capture([&](CaptureDialog& dialog) {
        dialog.findChild<QComboBox*>("comboBox")->setCurrentIndex(1);
        dialog.findChild<QLineEdit*>("lineEditFileName")->setText("window");
        // Choosing All disables the Front checkbox and saves the whole window as <name>-all.png.
        dialog.findChild<QRadioButton*>("radioButtonAll")->click();
        EXPECT_FALSE(dialog.findChild<QCheckBox*>("checkBoxFront")->isEnabled());
        dialog.findChild<QPushButton*>("saveBtn")->click();
        status = dialog.findChild<QPlainTextEdit*>("reportText")->toPlainText();
    });
    const QImage whole(out.path() + "/window-all.png");
    ASSERT_FALSE(whole.isNull()) << status.toStdString();
    // The grab is in device pixels, so its size is the window size times the pixel ratio; for
    // example, 1280 x 800 at ratio 2 gives 2560 x 1600.
    EXPECT_EQ(whole.size(), window->size() * window->devicePixelRatioF());
    if (!qEnvironmentVariableIsEmpty("KORVEX_SCREENSHOTS"))
        whole.save(qEnvironmentVariable("KORVEX_SCREENSHOTS") + "/capture-window-all.png");
    // The video panes come out with their pictures, not as black holes.
    const Pane* firstPane = window->paneManager()->pane(0);
    ASSERT_NE(firstPane, nullptr);
    // The first pane's rectangle, mapped into window coordinates, is the area sampled in the saved
    // image.
    const QRect paneArea(firstPane->mapTo(window.get(), QPoint(0, 0)), firstPane->size());
    int lit = 0;
    // Samples every fourth pixel each way and counts those with grey above 40. More than half the
    // samples must be lit; for example, a 400 x 300 pane gives 100 * 75 = 7500 samples, so 3751
    // must be lit.
    for (int y = paneArea.top(); y <= paneArea.bottom(); y += 4)
        for (int x = paneArea.left(); x <= paneArea.right(); x += 4)
            lit += qGray(whole.pixel(x, y)) > 40;
    EXPECT_GT(lit, (paneArea.width() / 4) * (paneArea.height() / 4) / 2);

    // A name with a separator is refused in words.
    capture([&](CaptureDialog& dialog) {
        // The name contains a path separator, so the report must quote the refused "/" and no file
        // may be saved.
        dialog.findChild<QLineEdit*>("lineEditFileName")->setText("../up");
        dialog.findChild<QPushButton*>("saveBtn")->click();
        status = dialog.findChild<QPlainTextEdit*>("reportText")->toPlainText();
        EXPECT_TRUE(dialog.savedFiles().isEmpty());
    });
    EXPECT_TRUE(status.contains("\"/\"")) << status.toStdString();
}

TEST_F(PlayingWindow, PrintingMakesOnePagePerPaneWithAPicture) {
    const WindowStills stills(*window);
    const QString pdf = out.path() + "/panes.pdf";
    // Output goes to a PDF file at screen resolution, so no real printer is involved and the
    // result can be checked with the PDF tools.
    QPrinter printer(QPrinter::ScreenResolution);
    printer.setFullPage(true);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(pdf);
    bool dialogShown = false;
    // Accepts whatever modal dialog comes up so printPanes can go on, and records whether it was a
    // QPrintDialog.
    whenModalOpens([&](QWidget* modal) {
        dialogShown = qobject_cast<QPrintDialog*>(modal) != nullptr;
        keepScreenshot(*modal, "print-dialog");
        if (auto* dialog = qobject_cast<QDialog*>(modal))
            dialog->accept();
    });
    const PrintResult result = printPanes(window.get(), stills, printer);
    EXPECT_TRUE(dialogShown);
    ASSERT_EQ(result.outcome, PrintResult::Outcome::Printed) << result.reason.toStdString();
    // There are four slots but only three pages, because the empty slot gives no page.
    EXPECT_EQ(result.pages, kChannels);
    EXPECT_EQ(printMessage(result), "Printed 3 pages.");

    const Output info = run("pdfinfo", {pdf});
    ASSERT_TRUE(info.ok) << info.err.toStdString();
    // The match includes the exact run of spaces pdfinfo puts after "Pages:".
    EXPECT_TRUE(info.out.contains("Pages:           3")) << info.out.toStdString();
    // Renders each page at 24 dpi to out/page-N.png; the low resolution keeps the pixel loop below
    // short.
    const Output pages = run("pdftoppm", {"-r", "24", "-png", pdf, out.path() + "/page"});
    ASSERT_TRUE(pages.ok) << pages.err.toStdString();
    // The listing is sorted by name, so the first entry is the first page.
    const QStringList rendered = QDir(out.path()).entryList({"page*.png"}, QDir::Files, QDir::Name);
    ASSERT_EQ(rendered.size(), kChannels);
    for (const QString& name : rendered) {
        SCOPED_TRACE(name.toStdString());
        const QImage page(out.path() + "/" + name);
        ASSERT_FALSE(page.isNull());
        if (name == rendered.first() && !qEnvironmentVariableIsEmpty("KORVEX_SCREENSHOTS"))
            page.save(qEnvironmentVariable("KORVEX_SCREENSHOTS") + "/print-page.png");
        // The picture covers a good part of the page: far from a blank sheet.
        int inked = 0;
        // Counts every pixel darker than grey 235. More than a fifth of the page must be inked,
        // which a blank sheet would fail.
        for (int y = 0; y < page.height(); ++y)
            for (int x = 0; x < page.width(); ++x)
                inked += qGray(page.pixel(x, y)) < 235;
        EXPECT_GT(inked, page.width() * page.height() / 5);
    }
}

TEST_F(PlayingWindow, TheBackupButtonOpensTheExportDialogOnTheSelectedRecording) {
    // The selected event comes from the click in SetUp; the dialog must open on exactly its start
    // and end times.
    const EventItem* item = window->currentEventItem();
    ASSERT_NE(item, nullptr);
    bool checked = false;
    whenModalOpens([&](QWidget* modal) {
        auto* dialog = qobject_cast<AVIBackupDialog*>(modal);
        EXPECT_NE(dialog, nullptr) << modal->metaObject()->className();
        if (dialog) {
            EXPECT_EQ(dialog->windowTitle(), "Video Backup");
            EXPECT_EQ(dialog->rangeStart(), item->entry.startTime);
            EXPECT_EQ(dialog->rangeEnd(), item->entry.endTime);
            // The default file name is the event's start, read as seconds since the epoch and
            // formatted as yyyyMMdd_HHmmss.
            EXPECT_EQ(
                dialog->findChild<QLineEdit*>("lineEditFileName")->text(),
                QDateTime::fromSecsSinceEpoch(item->entry.startTime).toString("yyyyMMdd_HHmmss"));
            // The configured export folder ("Viewer/AVI_Folder"), which start-up creates.
            const QString folder = dialog->findChild<QLineEdit*>("lineEditPath")->text();
            EXPECT_TRUE(folder.endsWith("DudadIda/MKV")) << folder.toStdString();
            EXPECT_TRUE(QFileInfo(folder).isDir());
            // All three recorded channels are chosen from the start.
            EXPECT_EQ(dialog->chosenChannels(), (QList<int>{0, 1, 2}));
            checked = true;
        }
        modal->close();
    });
    auto* button = window->topMenu()->findChild<QPushButton*>("btnAVI");
    ASSERT_NE(button, nullptr);
    button->click();
    EXPECT_TRUE(checked);
}

// With an empty folder as the only search root, no event is listed and no pane has a picture. The
// print button must then answer with a message box instead of the print dialog.
TEST(WindowPrint, WithoutAPictureTheWindowSaysThereIsNothingToPrint) {
    QTemporaryDir empty;
    ASSERT_TRUE(empty.isValid());
    KorvexViewerMainDialog window;
    window.setMediaSearchRoots({empty.path()});
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QString said;
    whenModalOpens([&](QWidget* modal) {
        // The print dialog must not come up when there is nothing to print.
        EXPECT_EQ(qobject_cast<QPrintDialog*>(modal), nullptr);
        if (auto* box = qobject_cast<QMessageBox*>(modal))
            said = box->text();
        // Any modal is closed, so a wrongly opened print dialog still lets click() return.
        modal->close();
    });
    auto* button = window.topMenu()->findChild<QPushButton*>("btnPrint");
    ASSERT_NE(button, nullptr);
    button->click();
    EXPECT_TRUE(said.contains("nothing to print")) << said.toStdString();
    window.close();
}

TEST(PanePrinting, NothingToPrintAndUnwritableOutputAreSaidInWords) {
    struct NoPictures : StillSource {
        // Reports four panes, but every picture it gives is empty.
        int paneCount() const override { return 4; }
        PanePicture panePicture(int) const override { return {}; }
        QImage windowPicture() const override { return {}; }
    } empty;
    QPrinter printer(QPrinter::ScreenResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    // The output folder does not exist, so writing the PDF must fail.
    printer.setOutputFileName("/nonexistent-folder/panes.pdf");
    // Nothing to print is said without showing the print dialog at all.
    const PrintResult none = printPanes(nullptr, empty, printer);
    EXPECT_EQ(none.outcome, PrintResult::Outcome::NothingToPrint);
    EXPECT_FALSE(printMessage(none).isEmpty());

    PanePicture picture;
    picture.image = QImage(64, 48, QImage::Format_RGB32);
    picture.image.fill(Qt::darkBlue);
    // Goes straight to printPictures with one 64 x 48 picture. The failure message must name the
    // output path it could not write.
    const PrintResult failed = printPictures(printer, {picture});
    EXPECT_EQ(failed.outcome, PrintResult::Outcome::Failed);
    EXPECT_TRUE(printMessage(failed).contains("/nonexistent-folder/panes.pdf"))
        << printMessage(failed).toStdString();
}

} // namespace
} // namespace korvex
