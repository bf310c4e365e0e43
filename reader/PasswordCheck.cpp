#include "PasswordCheck.h"

namespace korvex {

namespace {

uint8_t byteAt(const QByteArray& bytes, int i) {
    return i < bytes.size() ? static_cast<uint8_t>(bytes.at(i)) : 0;
}

uint8_t configKeyByte(const QByteArray& key, int i) {
    return static_cast<uint8_t>(byteAt(key, i) - 128);
}

// An archive's field holds exactly what was stored: the typed text must store as the same 12
// bytes. Archives written before passwords were limited to the field hold the first 12 bytes of a
// longer password; a full field therefore also accepts a longer text that begins with them.
bool checkArchivePassword(const QByteArray& typed, const QByteArray& stored) {
    const QByteArray field =
        stored.left(kArchivePasswordBytes).leftJustified(kArchivePasswordBytes, '\0');
    const bool fieldFull = field.at(kArchivePasswordBytes - 1) != '\0';
    if (typed.size() > kArchivePasswordBytes && !fieldFull)
        return false;
    return archiveStoredPassword(typed) == field;
}

} // namespace

bool checkPassword(const QString& typedText, const QByteArray& stored, int mode,
                   const QByteArray& key) {
    if (mode == kPasswordArchiveMode)
        return checkArchivePassword(typedText.toUtf8(), stored);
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

} // namespace korvex
