// Asks the user for the password of protected media. The check itself is checkPassword; this
// dialog only collects the text and keeps asking until it matches or the user gives up.
#pragma once

#include "PasswordCheck.h"

#include <QDialog>

#include <functional>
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
    // Names what the password opens in the line above the entry ("the card in /media/sd").
    void setSubject(const QString& subject);
    QString question() const;

    // A prompt for the store that runs this dialog modally over `parent`. `subject`, when
    // given, names what is being opened at the time the store asks.
    static korvex::PasswordPrompt prompt(QWidget* parent,
                                         std::function<QString()> subject = nullptr);

    // Closing (by OK, Cancel or the window's close button) takes the focus from the entry,
    // which reports editing finished once more: that late report is not an answer.
    void done(int result) override;

public slots:
    void ChkPassword();

private slots:
    void on_lineEdit_editingFinished();
    void on_pushButton_pressed();
    // Cancel and the window's close button leave the media closed.
    void on_cancelButton_clicked();

private:
    std::unique_ptr<Ui::PasswordDialog> ui;
    QByteArray stored_;
    QByteArray key_;
    int length_ = 0;
    int mode_ = korvex::kPasswordIndexMode;
    uint8_t accepted_ = 0;
    bool checking_ = false;
    bool closing_ = false;
    std::optional<QString> lastChecked_;
};
