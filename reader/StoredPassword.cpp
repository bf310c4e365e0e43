/*
 * Builds the on-disk forms of passwords and checks whether a password fits an archive. Every form
 * has a fixed length: input past the limit is dropped and the rest is zero-filled. The index form
 * lowers each byte by 20, and the archive form is the index form over the 12-byte field. The
 * configuration form XORs each byte with a key byte shifted by 128.
 */
#include "StoredPassword.h"

#include <cstdint>

namespace korvex {

const char kConfigPasswordKey[] = "quindaQUINDAquindaQUINDAquinda";

namespace {

constexpr uint8_t kIndexShift = 20;

} // namespace

QByteArray indexStoredPassword(const QByteArray& plain, int maxLength) {
    QByteArray out(maxLength, '\0');
    for (int i = 0; i < maxLength && i < plain.size(); ++i)
        out[i] = static_cast<char>(static_cast<uint8_t>(plain.at(i)) - kIndexShift);
    return out;
}

QByteArray archiveStoredPassword(const QByteArray& plain) {
    return indexStoredPassword(plain, kArchivePasswordBytes);
}

QByteArray configStoredPassword(const QByteArray& plain) {
    QByteArray out(kStoredPasswordMax, '\0');
    for (int i = 0; i < kStoredPasswordMax && i < plain.size(); ++i) {
        const uint8_t c = static_cast<uint8_t>(plain.at(i));
        // The key byte minus 128, wrapping modulo 256.
        const uint8_t k = static_cast<uint8_t>(static_cast<uint8_t>(kConfigPasswordKey[i]) - 128);
        // A zero byte stays zero, so a short password still ends where it did.
        out[i] = c == 0 ? 0 : static_cast<char>(c ^ k);
    }
    return out;
}

QString archivePasswordProblem(const QString& password) {
    const QByteArray bytes = password.toUtf8();
    if (bytes.isEmpty())
        return QStringLiteral("the password is empty");
    // The limit counts UTF-8 bytes: twelve ASCII letters fit, but an accented letter takes two.
    if (bytes.size() > kArchivePasswordBytes)
        return QStringLiteral("the password is %1 bytes long; an archive holds at most %2 "
                              "(%2 letters of plain ASCII, fewer with accents or other scripts)")
            .arg(bytes.size())
            .arg(kArchivePasswordBytes);
    for (const char c : bytes) {
        // A byte of 20 would store as 0 and cut the password short.
        if (static_cast<uint8_t>(c) == kIndexShift || static_cast<uint8_t>(c) < 0x20)
            return QStringLiteral("the password holds a control character");
    }
    return QString();
}

} // namespace korvex
