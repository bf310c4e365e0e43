// Asks the user for the password of protected media. The check itself is checkPassword; this
// dialog only collects the text and keeps asking until it matches or the user gives up.
#pragma once

#include "PasswordCheck.h"

#include <QDialog>

#include <memory>
#include <optional>

namespace Ui {
class PasswordDialog;
}

class PasswordDialog : public QDialog {
    Q_OBJECT
public:
    explicit PasswordDialog(QWidget* parent = nullptr);
    ~PasswordDialog() override;

    void setupCheck(const uint8_t* stored, int length, int mode, const uint8_t* key);
    bool isAccepted() const { return accepted_ != 0; }

    // A prompt for the store that runs this dialog modally over `parent`.
    static korvex::PasswordPrompt prompt(QWidget* parent);

public slots:
    void ChkPassword();

private slots:
    void on_lineEdit_editingFinished();
    void on_pushButton_pressed();

private:
    std::unique_ptr<Ui::PasswordDialog> ui;
    QByteArray stored_;
    QByteArray key_;
    int length_ = 0;
    int mode_ = korvex::kPasswordIndexMode;
    uint8_t accepted_ = 0;
    bool checking_ = false;
    std::optional<QString> lastChecked_;
};
