/*
 * Checks a password change against a settings block and, when it passes, writes the new password's
 * stored form into the block in place. Both block kinds follow the same order: first the current
 * password is checked against what the block stores, then the new one is validated. The block is
 * written only when every check passes, so a failed change leaves it as it was.
 * passwordChangeMessage turns each outcome into the text the user is shown.
 */
#include "SetupPassword.h"

#include "BankSettingsLayout.h"
#include "PasswordCheck.h"

#include <QByteArray>

#include <cstring>

namespace korvex::setup {

namespace {

// The stored forms turn a character into 0 (code 20 on bank media; on per-recording media
// characters above 127), which would end the password early: only printable ASCII is kept.
bool storable(const QString& text) {
    for (QChar c : text)
        if (c.unicode() < 0x20 || c.unicode() > 0x7E)
            return false;
    return true;
}

// The checks run in this order, so a new "abc" confirmed as "abd" reports Mismatch whatever else
// is wrong with it. Because storable admits only ASCII, size() here equals the number of bytes
// toLatin1 later produces.
PasswordChange checkNew(const QString& fresh, const QString& confirmed, int maxLength) {
    if (fresh != confirmed)
        return PasswordChange::Mismatch;
    if (!storable(fresh))
        return PasswordChange::UnsupportedCharacter;
    if (fresh.size() > maxLength)
        return PasswordChange::TooLong;
    return PasswordChange::Changed;
}

} // namespace

PasswordChange changeBankPassword(uint8_t* block, const QString& current, const QString& fresh,
                                  const QString& confirmed) {
    using namespace config;
    // Without the marker, the current password is checked against an empty stored form rather than
    // the bytes at the password offset.
    const bool marked =
        block[kBankPasswordMarkerOffset] == 'q' && block[kBankPasswordMarkerOffset + 1] == 'z';
    const QByteArray stored =
        marked ? QByteArray(reinterpret_cast<const char*>(block + kBankPasswordOffset),
                            kBankPasswordSize)
               : QByteArray();
    if (!checkPassword(current, stored, kPasswordIndexMode))
        return PasswordChange::WrongCurrent;
    const PasswordChange change = checkNew(fresh, confirmed, kBankPasswordMax);
    if (change != PasswordChange::Changed)
        return change;
    std::memset(block + kBankPasswordMarkerOffset, 0, 10); // bytes 18..27
    // The marker is set again after zeroing, so after any change the block counts as marked.
    block[kBankPasswordMarkerOffset] = 'q';
    block[kBankPasswordMarkerOffset + 1] = 'z';
    const QByteArray form = indexStoredPassword(fresh.toLatin1(), kBankPasswordMax);
    // Exactly kBankPasswordMax bytes are copied, so the stored form must be at least that long.
    std::memcpy(block + kBankPasswordOffset, form.constData(), size_t(kBankPasswordMax));
    return PasswordChange::Changed;
}

PasswordChange changeConfigPassword(uint8_t* block, const QString& current, const QString& fresh,
                                    const QString& confirmed) {
    // The configuration block keeps its stored form at offset 8, and the check needs the key as
    // well.
    const QByteArray stored(reinterpret_cast<const char*>(block + 8), kStoredPasswordMax);
    if (!checkPassword(current, stored, kPasswordConfigMode, QByteArray(kConfigPasswordKey)))
        return PasswordChange::WrongCurrent;
    const PasswordChange change = checkNew(fresh, confirmed, kConfigPasswordMax);
    if (change != PasswordChange::Changed)
        return change;
    const QByteArray form = configStoredPassword(fresh.toLatin1());
    std::memcpy(block + 8, form.constData(), size_t(kStoredPasswordMax));
    return PasswordChange::Changed;
}

// maxLength appears only in the TooLong text; the other outcomes ignore it.
QString passwordChangeMessage(PasswordChange change, int maxLength) {
    switch (change) {
    case PasswordChange::Changed:
        return QString();
    case PasswordChange::WrongCurrent:
        return QStringLiteral("Incorrect Current password!!");
    case PasswordChange::Mismatch:
        return QStringLiteral("Incorrect Defferrent password!!");
    case PasswordChange::TooLong:
        return QStringLiteral("The recorder keeps at most %1 password characters; choose a "
                              "shorter password.")
            .arg(maxLength);
    case PasswordChange::UnsupportedCharacter:
        return QStringLiteral("The recorder's password may use only letters, digits, the blank "
                              "and the signs of an English keyboard.");
    }
    return QString();
}

} // namespace korvex::setup
