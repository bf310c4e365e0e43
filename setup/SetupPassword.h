// Changing the recorder's password in a settings block. The card keeps it in a transformed
// form the recording store checks when the card is opened, so only what that form can hold
// is accepted: printable ASCII, at most as many characters as the block keeps.
#pragma once

#include <QString>

#include <cstdint>

namespace korvex::setup {

enum class PasswordChange {
    Changed,
    WrongCurrent,         // the current password does not match the stored one
    Mismatch,             // new and confirmed password differ
    TooLong,              // more characters than the block holds
    UnsupportedCharacter, // outside printable ASCII (the stored form cannot keep it)
};

constexpr int kBankPasswordMax = 8;    // bank media's settings block
constexpr int kConfigPasswordMax = 16; // the device configuration block

// The 431-byte settings block of bank media: "qz" marker at 18, characters - 20 from 20.
PasswordChange changeBankPassword(uint8_t* block, const QString& current, const QString& fresh,
                                  const QString& confirmed);
// The 19,008-byte device configuration: 16 scrambled bytes from 8.
PasswordChange changeConfigPassword(uint8_t* block, const QString& current, const QString& fresh,
                                    const QString& confirmed);

// The words the user is shown; empty for Changed.
QString passwordChangeMessage(PasswordChange change, int maxLength);

} // namespace korvex::setup
