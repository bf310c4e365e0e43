#include "PasswordCheck.h"

namespace korvex {

const char kConfigPasswordKey[] = "quindaQUINDAquindaQUINDAquinda";

namespace {

uint8_t byteAt(const QByteArray& bytes, int i) {
    return i < bytes.size() ? static_cast<uint8_t>(bytes.at(i)) : 0;
}

uint8_t configKeyByte(const QByteArray& key, int i) {
    return static_cast<uint8_t>(byteAt(key, i) - 128);
}

} // namespace

bool checkPassword(const QString& typedText, const QByteArray& stored, int mode,
                   const QByteArray& key) {
    const QByteArray typed = typedText.toUtf8().left(kTypedPasswordMax);

    if (mode == kPasswordConfigMode) {
        for (int i = 0; i < kStoredPasswordMax; ++i) {
            const uint8_t e = byteAt(typed, i);
            const uint8_t s = byteAt(stored, i);
            const uint8_t k = configKeyByte(key, i);
            if (e == 0)
                return s == 0;
            if (s == 0)
                return e == k;
            if (s != (e ^ k))
                return false;
        }
        return true;
    }

    for (int i = 0; i < 8; ++i) {
        const uint8_t e = byteAt(typed, i);
        const uint8_t s = byteAt(stored, i);
        if (e == 0)
            return s == 0;
        const uint8_t shifted = static_cast<uint8_t>(e - 20);
        if (s == 0)
            return shifted == 0;
        if (s != shifted)
            return false;
    }
    return true;
}

QByteArray indexStoredPassword(const QByteArray& plain, int maxLength) {
    QByteArray out(maxLength, '\0');
    for (int i = 0; i < maxLength && i < plain.size(); ++i)
        out[i] = static_cast<char>(static_cast<uint8_t>(plain.at(i)) - 20);
    return out;
}

QByteArray configStoredPassword(const QByteArray& plain) {
    const QByteArray key(kConfigPasswordKey);
    QByteArray out(kStoredPasswordMax, '\0');
    for (int i = 0; i < kStoredPasswordMax && i < plain.size(); ++i) {
        const uint8_t c = static_cast<uint8_t>(plain.at(i));
        out[i] = c == 0 ? 0 : static_cast<char>(c ^ configKeyByte(key, i));
    }
    return out;
}

} // namespace korvex
