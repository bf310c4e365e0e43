// The password comparison of both modes.
#include "PasswordCheck.h"

#include <gtest/gtest.h>

using namespace korvex;

namespace {

QByteArray stored(const char* plain, int mode, int length = 16) {
    return mode == kPasswordIndexMode ? indexStoredPassword(plain, length)
                                      : configStoredPassword(plain);
}

} // namespace

TEST(PasswordCheck, IndexMode) {
    struct Case {
        const char* storedPlain;
        int storedLength;
        const char* typed;
        bool accepted;
    } cases[] = {
        {"abc", 8, "abc", true},
        {"abc", 8, "abcd", false}, // stored byte 3 is 0 while a fourth character was typed
        {"abc", 8, "ab", false},
        {"abc", 8, "", false},
        {"", 8, "", true},
        {"", 8, "a", false},
        {"abcdefgh", 8, "abcdefgh", true},
        {"abcdefgh", 8, "abcdefghXYZ", true}, // only 8 characters are compared
        {"abcdefgh", 8, "abcdefgX", false},
        {"ABC", 8, "abc", false},
        // A typed character 20 ('\x14') stores as 0; it matches an end of the stored text.
        {"ab", 8, "ab\x14", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.storedPlain) + " / " + c.typed);
        EXPECT_EQ(checkPassword(QString::fromLatin1(c.typed),
                                stored(c.storedPlain, kPasswordIndexMode, c.storedLength),
                                kPasswordIndexMode),
                  c.accepted);
    }
}

TEST(PasswordCheck, ArchiveModeComparesTheWholeField) {
    struct Case {
        const char* storedPlain;
        const char* typed;
        bool accepted;
    } cases[] = {
        {"abcdefghi", "abcdefghi", true},
        {"abcdefghi", "abcdefgh", false}, // index mode would stop at 8 and accept
        {"abcdefghi", "abcdefghiX", false},
        {"abcdefghijkl", "abcdefghijkl", true},
        {"abcdefghijkl", "abcdefghijk", false},
        // A full field may come from a longer password cut by an older writer.
        {"abcdefghijklmnop", "abcdefghijklmnop", true},
        {"abcdefghijklmnop", "abcdefghijklXYZ", true},
        {"abcdefghijklmnop", "abcdefghijkX", false},
        {"x", "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.storedPlain) + " / " + c.typed);
        EXPECT_EQ(checkPassword(QString::fromLatin1(c.typed), archiveStoredPassword(c.storedPlain),
                                kPasswordArchiveMode),
                  c.accepted);
    }
}

TEST(PasswordCheck, ArchivePasswordsTheFieldCannotHold) {
    EXPECT_TRUE(archivePasswordProblem("twelve-bytes").isEmpty());
    EXPECT_TRUE(archivePasswordProblem(QString::fromUtf8("\xc3\xa9t\xc3\xa9")).isEmpty());
    for (const QString& refused : {QString(), QStringLiteral("thirteen-byte"),
                                   QString::fromUtf8("\xc3\xa9\xc3\xa9\xc3\xa9"
                                                     "\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9"),
                                   QStringLiteral("tab\there")})
        EXPECT_FALSE(archivePasswordProblem(refused).isEmpty()) << refused.toStdString();
}

TEST(PasswordCheck, ConfigurationMode) {
    const QByteArray key(kConfigPasswordKey);
    struct Case {
        const char* storedPlain;
        const char* typed;
        bool accepted;
    } cases[] = {
        {"s3cret", "s3cret", true},
        {"s3cret", "s3cre", false},
        {"s3cret", "s3crets", false},
        {"s3cret", "S3cret", false},
        {"", "", true},
        {"0123456789abcdef", "0123456789abcdef", true},
        {"0123456789abcdef", "0123456789abcdefEXTRA", true}, // 16 characters are compared
        {"0123456789abcdef", "0123456789abcdeX", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.storedPlain) + " / " + c.typed);
        EXPECT_EQ(checkPassword(c.typed, stored(c.storedPlain, kPasswordConfigMode),
                                kPasswordConfigMode, key),
                  c.accepted);
    }
    // With a different key text every typed password is refused.
    EXPECT_FALSE(checkPassword("s3cret", stored("s3cret", kPasswordConfigMode), kPasswordConfigMode,
                               QByteArray("ABCDEFGHIJKLMNOP")));
}

TEST(PasswordCheck, TypedTextIsCutTo20Bytes) {
    // Configuration mode with a stored password of 16 characters ignores bytes 16..; the cut
    // to 20 bytes matters where a multi-byte character straddles it without harm.
    const QString longText = QString("0123456789abcdef") + QString(30, QChar(0x00E9));
    EXPECT_TRUE(checkPassword(longText, stored("0123456789abcdef", kPasswordConfigMode),
                              kPasswordConfigMode, QByteArray(kConfigPasswordKey)));
    // Non-ASCII text compares byte by byte in UTF-8.
    EXPECT_TRUE(checkPassword(QString::fromUtf8("p\xC3\xA4ss"),
                              indexStoredPassword(QString::fromUtf8("p\xC3\xA4ss").toUtf8(), 8),
                              kPasswordIndexMode));
}

TEST(PasswordCheck, StoredForms) {
    EXPECT_EQ(indexStoredPassword("abc", 8), QByteArray("\x4d\x4e\x4f\0\0\0\0\0", 8));
    const QByteArray config = configStoredPassword("a");
    // 'a' XOR ('q' - 128) = 0x61 ^ 0xF1
    EXPECT_EQ(static_cast<uint8_t>(config[0]), 0x61 ^ 0xF1);
    EXPECT_EQ(config.size(), 16);
    EXPECT_EQ(config[1], 0);
}
