/*
 * Tests writing edited settings back to a card kept in a temporary home: the bank settings block
 * inside index.dav at kMediaSettingsOffset, and the device configuration file. Each write is given
 * the block as it was first read and the edited block. It reports Unchanged when the two match. It
 * reports ChangedOnCard, without writing, when the card no longer holds the first copy. Otherwise
 * only the edited bytes are written. A failed write reports WriteFailed and leaves the old file in
 * place. A device configuration write also refreshes the file's digest and creates the mod marker
 * file, but only when it succeeds.
 */
#include "CardSettingsWriter.h"
#include "DeviceConfigFile.h"
#include "DeviceConfigTransfer.h"
#include "MediaConfigWriter.h"
#include "MediaSettingsWriter.h"
#include "TestHome.h"

#include <QDir>
#include <QFile>

#include <cstring>

using namespace korvex::config;
using namespace korvex::config::test;
using testing::HasSubstr;
using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

namespace {

// Fixture that builds a fake card: an index file with a patterned settings block, and a Config
// folder holding a device configuration file whose block is already in its read-back form.
class CardSettingsWriterTest : public TempHomeTest {
protected:
    void SetUp() override {
        TempHomeTest::SetUp();
        // The index is 100 bytes longer than the settings block's end. Pattern bytes are copied to
        // the start and to the settings offset, so bytes outside the block are not all zero and a
        // stray write into them would show.
        QByteArray index(kMediaSettingsOffset + kMediaSettingsSize + 100, '\0');
        const auto pattern = patternBlock(5);
        std::memcpy(index.data(), pattern.data(), pattern.size());
        std::memcpy(index.data() + kMediaSettingsOffset, pattern.data(), kMediaSettingsSize);
        ASSERT_TRUE(writeAll(indexPath(), index));
        oldIndex = index;
        // Only the first kMediaSettingsSize pattern bytes went to the settings offset, so this
        // copy is what a read of the bank settings should return.
        original.assign(pattern.begin(), pattern.begin() + kMediaSettingsSize);

        ASSERT_TRUE(QDir().mkpath(root() + "/Config"));
        const auto raw = patternBlock(6);
        device.resize(kDeviceConfigSize);
        // The raw pattern goes through the transfer first, so `device` is what reading the file
        // back produces and can serve as the "before" copy for writes.
        transferDeviceConfig(raw.data(), device.data());
        oldConfig = configImage(device);
        ASSERT_TRUE(writeAll(configPath(), oldConfig));
    }
    QString indexPath() const { return root() + "/index.dav"; }
    QString configPath() const { return root() + "/Config/DudadIda.cfg"; }

    QByteArray oldIndex, oldConfig;
    std::vector<uint8_t> original, device;
};

} // namespace

// Flipping bytes 12 and 310 of the block must change the file at kMediaSettingsOffset + 12 and +
// 310 and nowhere else. Every other byte of oldIndex, including the 100 beyond the block, must
// match.
TEST_F(CardSettingsWriterTest, BankWriteChangesOnlyTheEditedBytes) {
    EXPECT_EQ(indexPath(), indexFileOf(root()));
    std::vector<uint8_t> block(kMediaSettingsSize);
    ASSERT_TRUE(readBankSettings(indexPath(), block.data()));
    EXPECT_EQ(original, block);

    auto edited = original;
    edited[12] ^= 1;
    edited[310] ^= 0x55;
    const CardWriteResult r = writeBankSettingsChanges(indexPath(), original.data(), edited.data());
    EXPECT_EQ(CardWriteOutcome::Written, r.outcome);
    QByteArray expected = oldIndex;
    expected[int(kMediaSettingsOffset) + 12] = char(edited[12]);
    expected[int(kMediaSettingsOffset) + 310] = char(edited[310]);
    EXPECT_EQ(expected, readAll(indexPath()));
}

// The index is made read-only so that any attempted write would fail. Unchanged with ok()
// therefore shows that nothing was written. The device configuration case must also leave the file
// intact and create no marker.
TEST_F(CardSettingsWriterTest, NothingChangedWritesNothing) {
    QFile::setPermissions(indexPath(), QFile::ReadOwner); // a write would fail for non-root
    const CardWriteResult bank =
        writeBankSettingsChanges(indexPath(), original.data(), original.data());
    EXPECT_EQ(CardWriteOutcome::Unchanged, bank.outcome);
    EXPECT_TRUE(bank.ok());
    const CardWriteResult cfg = writeCardDeviceConfig(configPath(), device.data(), device.data());
    EXPECT_EQ(CardWriteOutcome::Unchanged, cfg.outcome);
    EXPECT_EQ(oldConfig, readAll(configPath()));
    EXPECT_FALSE(QFile::exists(modMarkerPath(configPath())));
}

// A 4096-byte file size limit makes the write fail. The message must carry the system's "File too
// large" text and say the card keeps its settings. Stderr is captured only to keep the run quiet.
TEST_F(CardSettingsWriterTest, FailedBankWriteKeepsTheOldSettingsAndSaysWhy) {
    auto edited = original;
    edited[20] ^= 0xFF;
    CaptureStderr();
    const CardWriteResult r = withFileSizeLimit(4096, [&] {
        return writeBankSettingsChanges(indexPath(), original.data(), edited.data());
    });
    GetCapturedStderr();
    EXPECT_EQ(CardWriteOutcome::WriteFailed, r.outcome);
    EXPECT_FALSE(r.ok());
    EXPECT_THAT(cardWriteMessage(r).toStdString(), HasSubstr("File too large"));
    EXPECT_THAT(cardWriteMessage(r).toStdString(), HasSubstr("keeps its previous settings"));
    EXPECT_EQ(oldIndex, readAll(indexPath()));
}

// The "before" copy differs from the card at byte 5. The writer compares it with what is on the
// card and refuses to write, even though the edit is at byte 12.
TEST_F(CardSettingsWriterTest, BankSettingsChangedOnTheCardAreNotOverwritten) {
    auto stale = original;
    stale[5] ^= 1;
    auto edited = stale;
    edited[12] ^= 1;
    const CardWriteResult r = writeBankSettingsChanges(indexPath(), stale.data(), edited.data());
    EXPECT_EQ(CardWriteOutcome::ChangedOnCard, r.outcome);
    EXPECT_EQ(oldIndex, readAll(indexPath()));
}

// A missing index folder and a missing configuration folder both give NoSettingsFile. indexFileOf
// returns an empty string for a folder without an index.
TEST_F(CardSettingsWriterTest, MissingFilesAreSaidSo) {
    auto edited = original;
    edited[12] ^= 1;
    EXPECT_EQ(CardWriteOutcome::NoSettingsFile,
              writeBankSettingsChanges(root() + "/none/index.dav", original.data(), edited.data())
                  .outcome);
    EXPECT_EQ(QString(), indexFileOf(root() + "/Config"));
    auto editedDevice = device;
    editedDevice[13552] = 3;
    const CardWriteResult r =
        writeCardDeviceConfig(root() + "/x/DudadIda.cfg", device.data(), editedDevice.data());
    EXPECT_EQ(CardWriteOutcome::NoSettingsFile, r.outcome);
    EXPECT_THAT(cardWriteMessage(r).toStdString(), HasSubstr("cannot be saved"));
}

// A successful write leaves the exact file image of the edited block, one that readMediaConfig
// accepts (return 0) and reads back unchanged. It also leaves a marker file holding "config::1 ",
// trailing space included.
TEST_F(CardSettingsWriterTest, DeviceConfigWrittenWithDigestAndMarker) {
    auto edited = device;
    edited[13552] = 3;
    const CardWriteResult r = writeCardDeviceConfig(configPath(), device.data(), edited.data());
    EXPECT_EQ(CardWriteOutcome::Written, r.outcome);
    EXPECT_EQ(configImage(edited), readAll(configPath()));
    std::vector<uint8_t> back(kDeviceConfigSize);
    EXPECT_EQ(0, readMediaConfig(configPath(), back.data()));
    EXPECT_EQ(edited, back);
    EXPECT_EQ(QByteArray("config::1 "), readAll(modMarkerPath(configPath())));
}

// With an 8192-byte limit the write fails. The message names the file, the old file survives, and
// the folder holds only the configuration file: no marker and no leftover temporary file.
TEST_F(CardSettingsWriterTest, FailedDeviceConfigWriteKeepsTheOldFileAndNoMarker) {
    auto edited = device;
    edited[13552] = 3;
    CaptureStderr();
    const CardWriteResult r = withFileSizeLimit(
        8192, [&] { return writeCardDeviceConfig(configPath(), device.data(), edited.data()); });
    GetCapturedStderr();
    EXPECT_EQ(CardWriteOutcome::WriteFailed, r.outcome);
    EXPECT_THAT(cardWriteMessage(r).toStdString(), HasSubstr(configPath().toStdString()));
    EXPECT_EQ(oldConfig, readAll(configPath()));
    EXPECT_FALSE(QFile::exists(modMarkerPath(configPath())));
    EXPECT_EQ(QStringList({"DudadIda.cfg"}), QDir(root() + "/Config").entryList(QDir::Files));
}

// A raw, un-normalised pattern is put on the card, so the block read back differs from the file
// (ASSERT_NE). After a one-bit edit at 13552, every block byte of the file must still be the raw
// byte except 13552. This shows the writer patches the card's bytes rather than writing out the
// normalised block. The refreshed digest must still validate.
TEST_F(CardSettingsWriterTest, DeviceConfigWriteChangesOnlyTheEditedBytesOfTheCardsFile) {
    // The recorder's file with text after the terminators of its information strings: reading
    // tidies them away, writing must not.
    const auto raw = patternBlock(11);
    const QByteArray card = configImage(raw);
    ASSERT_TRUE(writeAll(configPath(), card));
    std::vector<uint8_t> asRead(kDeviceConfigSize);
    ASSERT_EQ(0, readMediaConfig(configPath(), asRead.data()));
    ASSERT_NE(raw, asRead);

    auto edited = asRead;
    edited[13552] ^= 0x01;
    ASSERT_EQ(CardWriteOutcome::Written,
              writeCardDeviceConfig(configPath(), asRead.data(), edited.data()).outcome);
    const QByteArray after = readAll(configPath());
    ASSERT_EQ(kConfigFileSize, after.size());
    for (int i = 0; i < kDeviceConfigSize; ++i)
        ASSERT_EQ(i == 13552 ? char(raw[i] ^ 0x01) : char(raw[i]), after[i]) << i;
    std::vector<uint8_t> back(kDeviceConfigSize);
    EXPECT_EQ(0, readMediaConfig(configPath(), back.data())); // digest valid
    EXPECT_EQ(edited, back);
}

// The "before" copy differs from the card at byte 100, so the edit at 13552 is refused, the file
// stays as it was and no marker is created.
TEST_F(CardSettingsWriterTest, DeviceConfigChangedOnTheCardIsNotOverwritten) {
    auto stale = device;
    stale[100] ^= 1;
    auto edited = stale;
    edited[13552] ^= 1;
    EXPECT_EQ(CardWriteOutcome::ChangedOnCard,
              writeCardDeviceConfig(configPath(), stale.data(), edited.data()).outcome);
    EXPECT_EQ(oldConfig, readAll(configPath()));
    EXPECT_FALSE(QFile::exists(modMarkerPath(configPath())));
}
