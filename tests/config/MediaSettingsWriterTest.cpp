/*
 * Checks writeMediaSettings, which overwrites a block of kMediaSettingsSize bytes inside an
 * existing index file at offset 512000 and returns 0 on success or -1 on failure. The first test
 * surrounds the target range with known bytes and confirms that only that range changes and the
 * file size stays the same. The other tests show that a missing path, an empty path or a folder
 * fails, and that a missing file is not created. stderr is captured so the expected error log does
 * not clutter the output.
 */
#include "MediaSettingsWriter.h"
#include "TestHome.h"

#include <QFile>

using namespace korvex::config;
using namespace korvex::config::test;
using testing::HasSubstr;

class MediaSettingsWriterTest : public TempHomeTest {};

TEST_F(MediaSettingsWriterTest, WritesExactly431BytesAtOffset512000) {
    const QString index = root() + "/index.dat";
    // A file of 600000 bytes reaches well past the written range, so the untouched tail can be
    // compared too.
    const QByteArray original(600000, '\x7f');
    ASSERT_TRUE(writeAll(index, original));
    uint8_t block[kMediaSettingsSize];
    for (int i = 0; i < kMediaSettingsSize; ++i)
        block[i] = uint8_t(i * 7 + 1);
    ASSERT_EQ(0, writeMediaSettings(index, block));

    const QByteArray after = readAll(index);
    ASSERT_EQ(original.size(), after.size());
    EXPECT_EQ(original.left(512000), after.left(512000));
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(block), kMediaSettingsSize),
              after.mid(512000, kMediaSettingsSize));
    // 512431 is 512000 plus the 431 bytes the test name gives for kMediaSettingsSize; the tail
    // after the block must be unchanged.
    EXPECT_EQ(original.mid(512431), after.mid(512431));
}

TEST_F(MediaSettingsWriterTest, MissingIndexFileIsAFailureAndIsNotCreated) {
    const QString index = root() + "/missing.dat";
    uint8_t block[kMediaSettingsSize] = {};
    testing::internal::CaptureStderr();
    EXPECT_EQ(-1, writeMediaSettings(index, block));
    EXPECT_THAT(testing::internal::GetCapturedStderr(), HasSubstr("::ERROR("));
    EXPECT_FALSE(QFile::exists(index));
    testing::internal::CaptureStderr();
    // An empty path also fails. Its log is drained without being checked.
    EXPECT_EQ(-1, writeMediaSettings(QString(), block));
    testing::internal::GetCapturedStderr();
}

TEST_F(MediaSettingsWriterTest, IndexPathThatIsAFolderIsAFailure) {
    uint8_t block[kMediaSettingsSize] = {};
    testing::internal::CaptureStderr();
    EXPECT_EQ(-1, writeMediaSettings(root(), block));
    testing::internal::GetCapturedStderr();
}
