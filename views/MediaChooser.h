// The Open button's dialog. A user may hand over a card (or a copy of one), a folder of
// recordings, or a single recording or smart-backup archive: the dialog browses folders and
// shows the media files in them, and accepts either.
#pragma once

#include <QFileDialog>

namespace korvex {

class MediaChooser : public QFileDialog {
    Q_OBJECT
public:
    explicit MediaChooser(QWidget* parent = nullptr);

    // Runs the dialog modally; the chosen folder or file, empty when cancelled.
    static QString choose(QWidget* parent);

    // A file is taken as it is; a folder as the folder's own dialog takes it.
    void accept() override;

private:
    void enableOpenForMediaFile(const QString& path);
};

// True for the files the Open button takes: recordings (".mp4", ".mf2") and archives (".smb").
bool isMediaFileName(const QString& path);

} // namespace korvex
