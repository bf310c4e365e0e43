/*
 * Tests BRIX_Nolx2Viewer as the configuration file reader and writer. A direction of 0 reads the
 * file into the block; any non-zero direction writes the block out. It returns 0 on success, and
 * on failure -1 with a message on stderr. A written file holds the block, the lowercase hex MD5 of
 * its first 19008 bytes as 32 characters at 19008, then 96 zero bytes. Every refused read leaves
 * the caller's block untouched. The file also covers the per-variant local paths and
 * loadLocalConfig, which zeroes the block when it cannot read.
 */
#include "DeviceConfigFile.h"
#include "DeviceConfigTransfer.h"
#include "TestHome.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>

using namespace korvex::config;
using namespace korvex::config::test;
using testing::HasSubstr;
using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

namespace {

// A block whose information section is already in its normal form, so it survives a round
// trip byte for byte.
std::vector<uint8_t> saneBlock(uint32_t seed) {
    // The transfer normalises the information strings, so the block written and then read back
    // compares equal byte for byte.
    const auto raw = patternBlock(seed);
    std::vector<uint8_t> block(kDeviceConfigSize);
    transferDeviceConfig(raw.data(), block.data());
    return block;
}

class DeviceConfigFileTest : public TempHomeTest {
protected:
    QString path(const QString& name) const { return root() + "/" + name; }

    // Reads `file` into a patterned block; returns the result, the captured stderr and whether
    // the block stayed as it was.
    int readInto(const QString& file, std::string& log, bool& unchanged) {
        // The block is prefilled with a pattern, so any partial write on a failed read shows up as
        // a change.
        auto block = patternBlock(99);
        const auto before = block;
        CaptureStderr();
        const int rc = BRIX_Nolx2Viewer(file, block.data(), 0);
        log = GetCapturedStderr();
        unchanged = block == before;
        return rc;
    }
};

} // namespace

TEST_F(DeviceConfigFileTest, WriteProducesBlockDigestAndZeroTail) {
    auto block = saneBlock(1);
    ASSERT_EQ(0, BRIX_Nolx2Viewer(path("DudadIda.cfg"), block.data(), 1));
    const QByteArray file = readAll(path("DudadIda.cfg"));
    ASSERT_EQ(kConfigFileSize, file.size());
    EXPECT_EQ(configImage(block), file);
    // The digest covers bytes 0 to 19007 and is stored as 32 hex characters, ending at 19040 where
    // the zero tail starts.
    EXPECT_EQ(QCryptographicHash::hash(file.left(19008), QCryptographicHash::Md5).toHex(),
              file.mid(19008, 32));
    EXPECT_EQ(QByteArray(96, '\0'), file.mid(19040));
}

TEST_F(DeviceConfigFileTest, RoundTripRestoresTheBlock) {
    auto block = saneBlock(2);
    // The value 7 shows that any non-zero direction means write, not only 1.
    ASSERT_EQ(0, BRIX_Nolx2Viewer(path("a.cfg"), block.data(), 7)); // any non-zero direction
    std::vector<uint8_t> back(kDeviceConfigSize, 0);
    ASSERT_EQ(0, BRIX_Nolx2Viewer(path("a.cfg"), back.data(), 0));
    EXPECT_EQ(block, back);
}

// configImage builds the file directly, without BRIX_Nolx2Viewer, so this checks that reading does
// not depend on the viewer's own writer.
TEST_F(DeviceConfigFileTest, ReadAcceptsAFileWrittenByTheRecorder) {
    const auto block = saneBlock(3);
    ASSERT_TRUE(writeAll(path("rec.cfg"), configImage(block)));
    std::vector<uint8_t> back(kDeviceConfigSize, 0);
    EXPECT_EQ(0, readMediaConfig(path("rec.cfg"), back.data()));
    EXPECT_EQ(block, back);
}

// Byte 100 lies inside the digested region, so flipping it breaks the match. The log must carry
// the md5 message, an "::ERROR(" tag and the function name followed by "|".
TEST_F(DeviceConfigFileTest, DigestOfDifferentContentIsRefused) {
    auto image = configImage(saneBlock(4));
    image[100] = char(image[100] ^ 0x5A); // content no longer matches its digest
    ASSERT_TRUE(writeAll(path("bad.cfg"), image));
    std::string log;
    bool unchanged = false;
    EXPECT_EQ(-1, readInto(path("bad.cfg"), log, unchanged));
    EXPECT_TRUE(unchanged);
    EXPECT_THAT(log, HasSubstr("Fail to md5sum!!\n"));
    EXPECT_THAT(log, HasSubstr("::ERROR("));
    EXPECT_THAT(log, HasSubstr("BRIX_Nolx2Viewer|"));
}

// The digest comparison is case-sensitive. The test skips when the digest has no letters, since
// upper-casing would not change it.
TEST_F(DeviceConfigFileTest, UpperCaseDigestIsRefused) {
    auto image = configImage(saneBlock(5));
    const QByteArray upper = image.mid(19008, 32).toUpper();
    if (upper == image.mid(19008, 32))
        GTEST_SKIP() << "digest without letters";
    image.replace(19008, 32, upper);
    ASSERT_TRUE(writeAll(path("upper.cfg"), image));
    std::string log;
    bool unchanged = false;
    EXPECT_EQ(-1, readInto(path("upper.cfg"), log, unchanged));
    EXPECT_TRUE(unchanged);
}

TEST_F(DeviceConfigFileTest, EmptyFileIsRefused) {
    ASSERT_TRUE(writeAll(path("empty.cfg"), QByteArray()));
    std::string log;
    bool unchanged = false;
    EXPECT_EQ(-1, readInto(path("empty.cfg"), log, unchanged));
    EXPECT_TRUE(unchanged);
    EXPECT_THAT(log, HasSubstr("Out of range buffer size\n"));
}

// One byte past kMaxConfigFileSize is refused with the same size message as an empty file.
TEST_F(DeviceConfigFileTest, OversizeFileIsRefused) {
    QByteArray image = configImage(saneBlock(6));
    image.append(QByteArray(kMaxConfigFileSize + 1 - image.size(), '\0'));
    ASSERT_TRUE(writeAll(path("big.cfg"), image));
    std::string log;
    bool unchanged = false;
    EXPECT_EQ(-1, readInto(path("big.cfg"), log, unchanged));
    EXPECT_TRUE(unchanged);
    EXPECT_THAT(log, HasSubstr("Out of range buffer size\n"));
}

// 19039 bytes is one short of the 19040 needed for block plus digest. The message gives
// needed::actual. A 10-byte file is refused too.
TEST_F(DeviceConfigFileTest, ShortFileIsRefused) {
    // long enough to hold the block but not its digest
    ASSERT_TRUE(writeAll(path("short.cfg"), configImage(saneBlock(7)).left(19039)));
    std::string log;
    bool unchanged = false;
    EXPECT_EQ(-1, readInto(path("short.cfg"), log, unchanged));
    EXPECT_TRUE(unchanged);
    EXPECT_THAT(log, HasSubstr("Too short configuration file!! 19040::19039\n"));

    ASSERT_TRUE(writeAll(path("tiny.cfg"), QByteArray(10, 'x')));
    EXPECT_EQ(-1, readInto(path("tiny.cfg"), log, unchanged));
    EXPECT_TRUE(unchanged);
}

TEST_F(DeviceConfigFileTest, MissingFileIsAFailure) {
    std::string log;
    bool unchanged = false;
    EXPECT_EQ(-1, readInto(path("none.cfg"), log, unchanged));
    EXPECT_TRUE(unchanged);
    EXPECT_THAT(log, HasSubstr("] File not found!!!"));
}

TEST_F(DeviceConfigFileTest, WriteIntoAMissingFolderFails) {
    auto block = saneBlock(8);
    CaptureStderr();
    EXPECT_EQ(-1, BRIX_Nolx2Viewer(path("nofolder/DudadIda.cfg"), block.data(), 1));
    EXPECT_THAT(GetCapturedStderr(), HasSubstr("::ERROR("));
}

// Variants 1, 3 and 4 share one file name and 255 has its own. Variants 0 and 2 have no local path
// and get an empty string.
TEST_F(DeviceConfigFileTest, LocalPathsByVariant) {
    EXPECT_EQ(documents() + "/DudadIda", localConfigDir());
    EXPECT_EQ(documents() + "/DudadIda/DudadIda.cfg", localConfigPath(1));
    EXPECT_EQ(documents() + "/DudadIda/DudadIda.cfg", localConfigPath(3));
    EXPECT_EQ(documents() + "/DudadIda/DudadIda.cfg", localConfigPath(4));
    EXPECT_EQ(documents() + "/DudadIda/DudadIdaTest.cfg", localConfigPath(255));
    EXPECT_EQ(QString(), localConfigPath(0));
    EXPECT_EQ(QString(), localConfigPath(2));
}

TEST_F(DeviceConfigFileTest, LoadLocalConfigReadsTheVariantsCopy) {
    ASSERT_TRUE(QDir().mkpath(localConfigDir()));
    const auto block = saneBlock(9);
    ASSERT_TRUE(writeAll(localConfigPath(255), configImage(block)));
    std::vector<uint8_t> back(kDeviceConfigSize, 0x11);
    loadLocalConfig(255, back.data());
    EXPECT_EQ(block, back);
}

// Both a missing local file (variant 4) and a variant with no local path (2) leave the whole block
// zeroed rather than patterned.
TEST_F(DeviceConfigFileTest, LoadLocalConfigZeroesTheBlockWhenTheReadFails) {
    std::vector<uint8_t> block = patternBlock(10);
    CaptureStderr();
    loadLocalConfig(4, block.data()); // no local copy
    GetCapturedStderr();
    EXPECT_EQ(std::vector<uint8_t>(kDeviceConfigSize, 0), block);

    block = patternBlock(11);
    loadLocalConfig(2, block.data()); // variant without a local copy
    EXPECT_EQ(std::vector<uint8_t>(kDeviceConfigSize, 0), block);
}
