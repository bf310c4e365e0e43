#include "MediaChooser.h"

#include <QDialogButtonBox>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

namespace korvex {

MediaChooser::MediaChooser(QWidget* parent) : QFileDialog(parent, tr("Open Folder or File")) {
    // The platform's own dialogs pick either folders or files, never both.
    setOption(QFileDialog::DontUseNativeDialog);
    setFileMode(QFileDialog::Directory);
    setNameFilters(
        {tr("Recorder media (*.mp4 *.MP4 *.mf2 *.MF2 *.smb *.SMB)"), tr("All files (*)")});
    setLabelText(QFileDialog::Accept, tr("Open"));
    setLabelText(QFileDialog::FileName, tr("Folder or file:"));
    // In folder mode the dialog greys its button out for a selected file; a media file is
    // as good an answer as a folder.
    connect(this, &QFileDialog::currentChanged, this, &MediaChooser::enableOpenForMediaFile);
    // The name typed or picked lands in the name field, also when set from code.
    if (auto* name = findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
        connect(name, &QLineEdit::textChanged, this, [this] {
            const QStringList chosen = selectedFiles();
            if (!chosen.isEmpty())
                enableOpenForMediaFile(chosen.first());
        });
}

QString MediaChooser::choose(QWidget* parent) {
    MediaChooser dialog(parent);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    return dialog.selectedFiles().first();
}

void MediaChooser::accept() {
    const QStringList chosen = selectedFiles();
    if (!chosen.isEmpty() && QFileInfo(chosen.first()).isFile()) {
        QDialog::accept();
        return;
    }
    QFileDialog::accept();
}

void MediaChooser::enableOpenForMediaFile(const QString& path) {
    if (!QFileInfo(path).isFile() || !isMediaFileName(path))
        return;
    // After the dialog's own update, which runs on the same change.
    QTimer::singleShot(0, this, [this] {
        if (auto* box = findChild<QDialogButtonBox*>(QStringLiteral("buttonBox")))
            if (QPushButton* open = box->button(QDialogButtonBox::Open))
                open->setEnabled(true);
    });
}

bool isMediaFileName(const QString& path) {
    const QString suffix = QFileInfo(path).suffix().toLower();
    return suffix == QLatin1String("mp4") || suffix == QLatin1String("mf2") ||
           suffix == QLatin1String("smb");
}

} // namespace korvex
