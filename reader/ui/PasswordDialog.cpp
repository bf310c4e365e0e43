#include "PasswordDialog.h"

#include "ui_PasswordDialog.h"

#include <QDebug>
#include <QMessageBox>

PasswordDialog::PasswordDialog(QWidget* parent) : QDialog(parent), ui(new Ui::PasswordDialog) {
    ui->setupUi(this);
}

PasswordDialog::~PasswordDialog() = default;

void PasswordDialog::setupCheck(const uint8_t* stored, int length, int mode, const uint8_t* key) {
    length_ = qBound(0, length, korvex::kStoredPasswordMax);
    stored_ = QByteArray(reinterpret_cast<const char*>(stored), length_);
    key_ = key ? QByteArray(reinterpret_cast<const char*>(key), length_) : QByteArray();
    mode_ = mode;
    accepted_ = 0;
}

void PasswordDialog::ChkPassword() {
    // The failure message takes the focus from the line edit, which reports editing finished
    // again; one check at a time.
    if (checking_)
        return;
    checking_ = true;
    const QString text = ui->lineEdit->text();
    // The typed text itself never goes to the log.
    qDebug("%s %d", QByteArray(text.size(), '*').constData(), text.size());
    accepted_ = korvex::checkPassword(text, stored_, mode_, key_) ? 1 : 0;
    lastChecked_ = text;
    if (!accepted_)
        QMessageBox::warning(this, windowTitle(), QStringLiteral("Incorrect password!!"),
                             QMessageBox::Ok);
    checking_ = false;
}

void PasswordDialog::on_lineEdit_editingFinished() {
    ChkPassword();
    qDebug("%s", accepted_ ? "PASS" : "FAIL");
    if (accepted_)
        close();
}

void PasswordDialog::on_pushButton_pressed() {
    ChkPassword();
    if (accepted_)
        close();
}

korvex::PasswordPrompt PasswordDialog::prompt(QWidget* parent) {
    return [parent](const korvex::PasswordRequest& request) {
        PasswordDialog dialog(parent);
        const QByteArray key = request.key.leftJustified(korvex::kStoredPasswordMax, '\0');
        dialog.setupCheck(reinterpret_cast<const uint8_t*>(request.stored.constData()),
                          request.stored.size(), request.mode,
                          reinterpret_cast<const uint8_t*>(key.constData()));
        dialog.exec();
        return dialog.isAccepted();
    };
}
