/*
 * Checks the conversion between the raw device configuration block and the named settings, and the
 * loading of those settings from the media, a local copy or the defaults. mappedBlock builds a
 * zeroed block of kDeviceConfigSize bytes and puts a distinct value at each offset the map reads,
 * plus three profile entries, so each decoded value shows which offset it came from. The map tests
 * decode that block, check the choice of profile entry, the clamping of the entry count and that
 * encoding then decoding gives back the same values. The store tests derive from TempHomeTest, so
 * the ini file and local copies land in a fresh temporary home for each test.
 */
#include "BlockBytes.h"
#include "ConfigPaths.h"
#include "DeviceConfigFile.h"
#include "DeviceSettingsMap.h"
#include "DeviceSettingsStore.h"
#include "TestHome.h"

#include <QDir>
#include <QFile>
#include <QSettings>

using namespace korvex::config;
using namespace korvex::config::test;

namespace {

// Start of profile entry 0; the last map test checks that entry(0) lands on it.
constexpr int kEntry0 = kProfileEntriesOffset;
// Entries lie back to back from kProfileEntriesOffset, each kProfileEntrySize bytes long, so entry
// 2 starts at kProfileEntriesOffset + 2 * kProfileEntrySize.
int entry(int i) {
    return kProfileEntriesOffset + i * kProfileEntrySize;
}

// The type goes at the start of the entry, the two D values at +16 and +20 and the two P values at
// +32 and +36. The map test reads them back in that order as QualityD, FrameRateD, QualityP and
// FrameRateP, for example 21..24 from entry 1.
void setProfile(std::vector<uint8_t>& b, int i, int type, int qd, int fd, int qp, int fp) {
    writeI32(b.data(), entry(i), type);
    writeI32(b.data(), entry(i) + 16, qd);
    writeI32(b.data(), entry(i) + 20, fd);
    writeI32(b.data(), entry(i) + 32, qp);
    writeI32(b.data(), entry(i) + 36, fp);
}

std::vector<uint8_t> mappedBlock() {
    std::vector<uint8_t> b(kDeviceConfigSize, 0);
    // As the first test checks, 1720 holds System/GMT, 1728 System/Language, 13552 System/Volume
    // and 13544 Record/AudioSave.
    writeI32(b.data(), 1720, 36);
    writeI32(b.data(), 1728, 2);
    writeI32(b.data(), 13552, 4);
    writeI32(b.data(), 13544, 1);
    // Camera flags for Front, Cam2, Cam3 and Cam4 sit 64 bytes apart; a nonzero value such as 7
    // decodes as true.
    writeI32(b.data(), 12032, 7);
    writeI32(b.data(), 12096, 0);
    writeI32(b.data(), 12160, 1);
    writeI32(b.data(), 12224, 0);
    writeI32(b.data(), 4428, 25);
    // The ten power offsets get 100..109 in list order, so each Power key's expected value
    // identifies its offset.
    const int power[] = {13584, 13588, 13592, 13600, 13604, 13608, 13624, 13628, 13632, 13636};
    for (int i = 0; i < 10; ++i)
        writeI32(b.data(), power[i], 100 + i);
    // Three entries with types 1, 0 and 2, so the last entry and the last entry that is not type 2
    // are different.
    writeI32(b.data(), kProfileCountOffset, 3);
    setProfile(b, 0, 1, 11, 12, 13, 14);
    setProfile(b, 1, 0, 21, 22, 23, 24);
    setProfile(b, 2, 2, 31, 32, 33, 34); // type 2: no quality / frame rate
    return b;
}

} // namespace

// The final loop also confirms that decoding sets every key deviceMapKeys lists.
TEST(DeviceSettingsMap, FillsEveryKeyFromTheBlock) {
    const auto b = mappedBlock();
    SetupSettings s;
    decodeDeviceSettings(b.data(), s);
    EXPECT_EQ(36, s.intValue("System/GMT"));
    EXPECT_EQ(2, s.intValue("System/Language"));
    EXPECT_EQ(4, s.intValue("System/Volume"));
    EXPECT_EQ(1, s.intValue("Record/AudioSave"));
    EXPECT_TRUE(s.boolValue("System/ConnectedCamera_Front"));
    // The default of true makes a FALSE result prove that a stored false was decoded, not that the
    // key is absent.
    EXPECT_FALSE(s.boolValue("System/ConnectedCamera_Cam2", true));
    EXPECT_TRUE(s.boolValue("System/ConnectedCamera_Cam3"));
    EXPECT_FALSE(s.boolValue("System/ConnectedCamera_Cam4", true));
    EXPECT_EQ(25, s.intValue("Storage/Ratio"));
    EXPECT_EQ(100, s.intValue("Power/VoltageUsed"));
    EXPECT_EQ(101, s.intValue("Power/VoltageType"));
    EXPECT_EQ(102, s.intValue("Power/VoltageValue"));
    EXPECT_EQ(103, s.intValue("Power/TemperUsed"));
    EXPECT_EQ(104, s.intValue("Power/TemperExpress"));
    EXPECT_EQ(105, s.intValue("Power/TemperValue"));
    EXPECT_EQ(106, s.intValue("Power/AutoParkingUsed"));
    EXPECT_EQ(107, s.intValue("Power/AutoParkingValue"));
    EXPECT_EQ(108, s.intValue("Power/AutoShurtDownUsed"));
    EXPECT_EQ(109, s.intValue("Power/AutoShurtDownId"));
    for (const QString& key : deviceMapKeys())
        EXPECT_TRUE(s.contains(key)) << key.toStdString();
}

// TypCodec takes the type 2 of entry 2. The quality keys skip entry 2 and take entry 1 (type 0),
// giving 21..24.
TEST(DeviceSettingsMap, RecordKeysComeFromTheLastEntryQualityFromTheLastNonType2Entry) {
    const auto b = mappedBlock();
    SetupSettings s;
    decodeDeviceSettings(b.data(), s);
    EXPECT_EQ(2, s.intValue("Record/TypCodec"));  // last entry (index 2)
    EXPECT_EQ(21, s.intValue("Record/QualityD")); // entry 1: last whose type is not 2
    EXPECT_EQ(22, s.intValue("Record/FrameRateD"));
    EXPECT_EQ(23, s.intValue("Record/QualityP"));
    EXPECT_EQ(24, s.intValue("Record/FrameRateP"));
}

// The count of 1000 is cut to kMaxProfileEntries. The last entry read is then kMaxProfileEntries -
// 1, with type 0 and quality kMaxProfileEntries - 1, and the type-1 entry with 99s just past it is
// ignored.
TEST(DeviceSettingsMap, ProfileCountIsClamped) {
    auto b = mappedBlock();
    writeI32(b.data(), kProfileCountOffset, 1000);
    for (int i = 0; i < kMaxProfileEntries; ++i)
        setProfile(b, i, 0, i, i, i, i);
    setProfile(b, kMaxProfileEntries, 1, 99, 99, 99, 99); // beyond the clamp: never read
    SetupSettings s;
    decodeDeviceSettings(b.data(), s);
    EXPECT_EQ(0, s.intValue("Record/TypCodec"));
    EXPECT_EQ(kMaxProfileEntries - 1, s.intValue("Record/QualityD"));

    // A negative count reads as no entries. Decoding then leaves the TypCodec already set to 42 as
    // it was and adds no QualityD.
    writeI32(b.data(), kProfileCountOffset, -5); // no entries: the record keys keep their value
    SetupSettings t;
    t.setValue("Record/TypCodec", 42);
    decodeDeviceSettings(b.data(), t);
    EXPECT_EQ(42, t.intValue("Record/TypCodec"));
    EXPECT_FALSE(t.contains("Record/QualityD"));
}

// GMT 27 lands at 1720 and Cam2 true lands as 1 at 12096. TypCodec and QualityP go into all three
// entries, while each entry's +16 gets the decoded QualityD of 21 taken from entry 1. Decoding the
// result again gives back every map value.
TEST(DeviceSettingsMap, EncodeIsTheReverseOfDecode) {
    auto b = mappedBlock();
    SetupSettings s;
    decodeDeviceSettings(b.data(), s);
    s.setValue("System/GMT", 27);
    s.setValue("System/ConnectedCamera_Cam2", true);
    s.setValue("Record/TypCodec", 1);
    s.setValue("Record/QualityP", 0);
    encodeDeviceSettings(s, b.data());
    EXPECT_EQ(27, readI32(b.data(), 1720));
    EXPECT_EQ(1, readI32(b.data(), 12096));
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(1, readI32(b.data(), entry(i))); // the kept type goes into every entry
        EXPECT_EQ(0, readI32(b.data(), entry(i) + 32));
        EXPECT_EQ(21, readI32(b.data(), entry(i) + 16));
    }
    SetupSettings back;
    decodeDeviceSettings(b.data(), back);
    for (const QString& key : deviceMapKeys())
        EXPECT_EQ(s.value(key), back.value(key)) << key.toStdString();
    EXPECT_EQ(kEntry0, entry(0));
}

// Gives each store test its own temporary home, so ini files and local copies never leak between
// tests.
class DeviceSettingsStoreTest : public TempHomeTest {};

// Neither the media file nor the ini exists here, so loading takes setupDefaults(4). It creates
// the MKV and BMP folders and writes every map key to a new ini with its default value.
// Storage/Ratio there is 10, not the block's 25.
TEST_F(DeviceSettingsStoreTest, MissingIniTakesTheDefaultsOfVariant4AndWritesThem) {
    auto b = mappedBlock();
    SetupSettings s;
    loadDeviceSettings(s, b.data(), root() + "/media/Config/DudadIda.cfg");
    EXPECT_TRUE(QDir(localConfigDir() + "/MKV").exists());
    EXPECT_TRUE(QDir(localConfigDir() + "/BMP").exists());
    const SetupSettings defaults = setupDefaults(4);
    EXPECT_EQ(3, s.info.mode);
    EXPECT_EQ("Drive Recorder", s.info.productName);
    EXPECT_EQ("ODM", s.info.maker);
    EXPECT_EQ("V1.0", s.info.firmwareVersion);
    EXPECT_EQ("2020.06.01", s.info.releaseDate);
    ASSERT_TRUE(QFile::exists(configBrixIniPath()));
    QSettings ini(configBrixIniPath(), QSettings::IniFormat);
    for (const QString& key : deviceMapKeys()) {
        ASSERT_TRUE(ini.contains(key)) << key.toStdString();
        EXPECT_EQ(defaults.value(key).toString(), ini.value(key).toString()) << key.toStdString();
        EXPECT_EQ(defaults.value(key), s.value(key)) << key.toStdString();
    }
    EXPECT_EQ(10, ini.value("Storage/Ratio").toInt());
}

// Here the ini already exists (ratio 5) and a media configuration file exists. The given block is
// used: Storage/Ratio decodes as 25 from the block, overriding the ini's 5.
TEST_F(DeviceSettingsStoreTest, ExistingIniFillsTheSettingsFromTheBlock) {
    ASSERT_TRUE(QDir().mkpath(localConfigDir()));
    saveStorageRatio(5);
    QSettings ini(configBrixIniPath(), QSettings::IniFormat);
    EXPECT_EQ(5, ini.value("Storage/Ratio").toInt());

    // the media hold their configuration: the block is used as given
    const QString media = root() + "/media/Config/DudadIda.cfg";
    ASSERT_TRUE(QDir().mkpath(root() + "/media/Config"));
    ASSERT_TRUE(writeAll(media, QByteArray("x")));
    auto b = mappedBlock();
    SetupSettings s;
    loadDeviceSettings(s, b.data(), media);
    EXPECT_EQ(36, s.intValue("System/GMT"));
    EXPECT_EQ(25, s.intValue("Storage/Ratio"));
    EXPECT_EQ(2, s.intValue("Record/TypCodec"));
}

// With no media file, the block is overwritten from the local copy for variant 4. That file holds
// configImage (block, checksum and padding), yet only the block comes back in b.
TEST_F(DeviceSettingsStoreTest, WithoutMediaConfigTheBlockComesFromTheLocalCopy) {
    ASSERT_TRUE(QDir().mkpath(localConfigDir()));
    saveStorageRatio(5);
    const auto local = mappedBlock();
    ASSERT_TRUE(writeAll(localConfigPath(4), configImage(local)));
    auto b = patternBlock(3);
    SetupSettings s;
    loadDeviceSettings(s, b.data(), root() + "/nomedia/Config/DudadIda.cfg");
    EXPECT_EQ(local, b);
    EXPECT_EQ(36, s.intValue("System/GMT"));

    // no local copy either: zeroed block
    QFile::remove(localConfigPath(4));
    // With the local copy gone as well, loading logs "File not found!!!" and zeroes the whole
    // block. GMT then decodes as 0, and the -1 default shows the key was still set.
    b = patternBlock(4);
    testing::internal::CaptureStderr();
    loadDeviceSettings(s, b.data(), root() + "/nomedia/Config/DudadIda.cfg");
    EXPECT_THAT(testing::internal::GetCapturedStderr(), testing::HasSubstr("File not found!!!"));
    EXPECT_EQ(std::vector<uint8_t>(kDeviceConfigSize, 0), b);
    EXPECT_EQ(0, s.intValue("System/GMT", -1));
}

// A default-constructed SetupSettings carries its own info, whose release date differs from the
// one the store test gets from setupDefaults(4).
TEST(SetupDefaults, VariantsDifferInTheirMode) {
    EXPECT_EQ(0, setupDefaults(1).info.mode);
    EXPECT_EQ(3, setupDefaults(3).info.mode);
    EXPECT_EQ(3, setupDefaults(4).info.mode);
    const SetupSettings fresh;
    EXPECT_EQ("Drive Recorder", fresh.info.productName);
    EXPECT_EQ("V1.0", fresh.info.firmwareVersion);
    EXPECT_EQ("2025.10.25", fresh.info.releaseDate);
    EXPECT_TRUE(setupDefaults(1).info.dateTime.isValid());
}
