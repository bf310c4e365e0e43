// The "Keyboard" help window (F1): every key of the viewer and what it does, from the same
// table the window binds its shortcuts from. Not modal: it may stay open beside the video.
#pragma once

#include <QDialog>

#include <memory>

namespace Ui {
class KeyboardHelpDialog;
}

namespace korvex {

class KeyboardHelpDialog : public QDialog {
    Q_OBJECT
public:
    explicit KeyboardHelpDialog(QWidget* parent = nullptr);
    ~KeyboardHelpDialog() override;

private:
    std::unique_ptr<Ui::KeyboardHelpDialog> ui;
};

} // namespace korvex
