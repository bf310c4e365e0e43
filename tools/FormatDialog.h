// Lists the computer's removable drives with their capacity and space, so the user can find
// the recorder's card. It never formats: that is done in the recorder or with the system's
// disk tool, and its Format button says so.
#pragma once

#include "RemovableVolumes.h"

#include <QDialog>

#include <memory>

namespace Ui {
class FormatDialog;
}

namespace korvex::tools {

class FormatDialog : public QDialog {
    Q_OBJECT

public:
    explicit FormatDialog(QWidget* parent = nullptr, VolumeSources sources = VolumeSources());
    ~FormatDialog() override;

    // Rows shown by the last rebuild.
    const std::vector<RemovableVolume>& volumes() const { return volumes_; }

private slots:
    void on_reloadBtn_clicked();
    void on_formatBtn_clicked();
    void on_closeBtn_clicked();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    void rebuildList();

    std::unique_ptr<Ui::FormatDialog> ui;
    VolumeSources sources_;
    std::vector<RemovableVolume> volumes_;
    // Set while an operation on a drive runs; the dialog cannot be closed then. Nothing this
    // dialog does today takes long enough to set it.
    bool busy_ = false;
};

} // namespace korvex::tools
