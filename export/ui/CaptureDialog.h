// The capture dialog: saves the pictures the panes show as BMP, PNG or JPG files, one per
// chosen pane ("1"), or one picture of the whole window ("All"), into the chosen folder.
#pragma once

#include "StillImage.h"

#include <QDialog>
#include <QStringList>

#include <memory>

namespace Ui {
class CaptureDialog;
}

class QCheckBox;

namespace korvex {

class StillSource;

class CaptureDialog : public QDialog {
    Q_OBJECT

public:
    // `source` must outlive the dialog.
    explicit CaptureDialog(const StillSource& source, QWidget* parent = nullptr);
    ~CaptureDialog() override;

    // The folder the files go to and the base name (the shown picture's time).
    void init(const QString& folder, const QString& baseName);

    StillFormat format() const { return format_; }
    // Files written by the last save.
    const QStringList& savedFiles() const { return saved_; }

private slots:
    void on_checkBoxAll_stateChanged(int state);
    void on_checkBoxFront_stateChanged(int state);
    void on_checkBoxBack_stateChanged(int state);
    void on_checkBoxLeft_stateChanged(int state);
    void on_checkBoxRight_stateChanged(int state);
    void on_comboBox_currentIndexChanged(int index);
    void on_saveToBtn_clicked();
    void on_closeBtn_clicked();
    void on_radioButton1_clicked();
    void on_radioButtonAll_clicked();
    void on_saveBtn_clicked();

private:
    void cameraChanged(QCheckBox* box, int state);
    void setChannelBoxesEnabled(bool enabled);
    bool paneChosen(int pane) const;
    // Saves `image` (null: the pane shows nothing) and notes the outcome in words.
    void saveOne(const QImage& image, const QString& path, QStringList& lines, bool& trouble);
    void showLines(const QStringList& lines, bool trouble);

    std::unique_ptr<Ui::CaptureDialog> ui;
    const StillSource& source_;
    StillFormat format_ = StillFormat::Bmp;
    QStringList saved_;
};

} // namespace korvex
