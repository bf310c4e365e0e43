/*
 * Runs the password prompt. setupCheck stores the stored bytes, key and mode. ChkPassword compares
 * the typed text through checkPassword whenever the entry finishes editing or the button is
 * pressed, and a match closes the dialog. accepted_ carries the answer out through isAccepted, and
 * closing_ turns the focus change that closing causes into a no-op. prompt wraps all of this into
 * a callback that builds a fresh dialog for each request.
 */
#include "PasswordDialog.h"

#include "ui_PasswordDialog.h"

#include <QDebug>
#include <QMessageBox>

PasswordDialog::PasswordDialog(QWidget* parent) : QDialog(parent), ui(new Ui::PasswordDialog) {
    ui->setupUi(this);
}

PasswordDialog::~PasswordDialog() = default;

void PasswordDialog::setSubject(const QString& subject) {
    ui->promptLabel->setText(
        subject.isEmpty()
            ? QStringLiteral("These recordings are protected by a password. Enter it to open "
                             "them.")
            : QStringLiteral("%1 is protected by a password. Enter it to open the recordings; "
                             "Cancel leaves them closed.")
                  .arg(subject));
}

QString PasswordDialog::question() const {
    return ui->promptLabel->text();
}

void PasswordDialog::on_cancelButton_clicked() {
    // Clears the answer so that isAccepted reports false after Cancel.
    accepted_ = 0;
    reject();
}

void PasswordDialog::done(int result) {
    closing_ = true;
    QDialog::done(result);
}

void PasswordDialog::setupCheck(const uint8_t* stored, int length, int mode, const uint8_t* key) {
    // Clamped to 0..kStoredPasswordMax. The key is copied with this same length, so the caller
    // must hand over at least that many key bytes; prompt does this by padding the key with zeros.
    length_ = qBound(0, length, korvex::kStoredPasswordMax);
    stored_ = QByteArray(reinterpret_cast<const char*>(stored), length_);
    key_ = key ? QByteArray(reinterpret_cast<const char*>(key), length_) : QByteArray();
    mode_ = mode;
    // A dialog that is set up again starts unanswered and open to checks.
    accepted_ = 0;
    closing_ = false;
}

void PasswordDialog::ChkPassword() {
    // The failure message takes the focus from the line edit, which reports editing finished
    // again; one check at a time.
    if (checking_ || closing_)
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
    if (closing_)
        return;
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

korvex::PasswordPrompt PasswordDialog::prompt(QWidget* parent, std::function<QString()> subject) {
    // Each request gets its own modal dialog, and subject is called only then, so it names what is
    // open at that moment. The answer is accepted_ as the checks left it, not the return code of
    // exec.
    return [parent, subject](const korvex::PasswordRequest& request) {
        PasswordDialog dialog(parent);
        if (subject)
            dialog.setSubject(subject());
        const QByteArray key = request.key.leftJustified(korvex::kStoredPasswordMax, '\0');
        dialog.setupCheck(reinterpret_cast<const uint8_t*>(request.stored.constData()),
                          request.stored.size(), request.mode,
                          reinterpret_cast<const uint8_t*>(key.constData()));
        dialog.exec();
        return dialog.isAccepted();
    };
}
