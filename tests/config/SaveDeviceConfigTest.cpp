/*
 * Checks saveDeviceConfig, which writes the ini file, the local copy and the media configuration,
 * and the helpers replaceFileContent and copyConfigToMedia. Each test starts with
 * media/Config/DudadIda.cfg holding configImage of an older block, so a test can tell whether the
 * media changed. It also starts with variant-1 defaults (GMT 27) and a few viewer settings. A
 * successful save leaves the new image, a ".mod" marker reading "config::1 " and an identical
 * local copy. Each failure leaves the old media file, no marker and no extra file in the folder.
 */
#include "ConfigPaths.h"
#include "DeviceConfigFile.h"
#include "DeviceConfigTransfer.h"
#include "DeviceSettingsMap.h"
#include "DeviceSettingsStore.h"
#include "MediaConfigWriter.h"
#include "TestHome.h"

#include <QDir>
#include <QFile>
#include <QSettings>

using namespace korvex::config;
using namespace korvex::config::test;
using testing::HasSubstr;
using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

namespace {

// Pattern bytes passed through transferDeviceConfig, so each seed gives a different block of
// kDeviceConfigSize bytes in the form the device code itself produces.
std::vector<uint8_t> saneBlock(uint32_t seed) {
    const auto raw = patternBlock(seed);
    std::vector<uint8_t> block(kDeviceConfigSize);
    transferDeviceConfig(raw.data(), block.data());
    return block;
}

class SaveDeviceConfigTest : public TempHomeTest {
protected:
    void SetUp() override {
        TempHomeTest::SetUp();
        ASSERT_TRUE(QDir().mkpath(root() + "/media/Config"));
        oldImage = configImage(saneBlock(100));
        ASSERT_TRUE(writeAll(mediaConfig(), oldImage));
        settings = setupDefaults(1);
        settings.setValue("System/GMT", 27);
        viewer.aviFolder = "/v/avi";
        viewer.mirror[1] = true;
        viewer.password = "pw";
    }
    QString mediaConfig() const { return root() + "/media/Config/DudadIda.cfg"; }
    QString marker() const { return mediaConfig() + ".mod"; }
    // Lists files, folders and hidden entries sorted by name, so a leftover temporary file would
    // show up in the comparisons.
    QStringList configFolder() const {
        return QDir(root() + "/media/Config")
            .entryList(QDir::Files | QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    }

    QByteArray oldImage;
    SetupSettings settings;
    ViewerSettings viewer;
};

} // namespace

// readMediaConfig recovers exactly the saved block. The marker is exactly the 10 bytes "config::1
// ", and the local copy for variant 1 is byte-identical to the media file.
TEST_F(SaveDeviceConfigTest, MediaHoldTheNewConfigurationAndTheModMarker) {
    auto block = saneBlock(1);
    ASSERT_EQ(0, saveDeviceConfig(1, settings, viewer, block.data(), mediaConfig()));

    const QByteArray media = readAll(mediaConfig());
    EXPECT_EQ(kConfigFileSize, media.size());
    EXPECT_EQ(configImage(block), media);
    std::vector<uint8_t> back(kDeviceConfigSize, 0);
    EXPECT_EQ(0, readMediaConfig(mediaConfig(), back.data()));
    EXPECT_EQ(block, back);

    const QByteArray mod = readAll(marker());
    EXPECT_EQ(10, mod.size());
    EXPECT_EQ(QByteArray("config::1 "), mod);
    EXPECT_EQ(media, readAll(localConfigPath(1))); // the local copy
    // no temporary file left beside the configuration
    EXPECT_EQ(QStringList({"DudadIda.cfg", "DudadIda.cfg.mod"}), configFolder());
}

// The ini holds event flags before the save. Afterwards settings holds those values, so the save
// reads Event keys back from the ini into settings. Viewer keys are written, with mirror[1] stored
// as Mirror_Cam2. No safety keys are written for variant 4.
TEST_F(SaveDeviceConfigTest, WritesTheMapAndViewerKeysAndReadsTheEventFlagsBack) {
    ASSERT_TRUE(QDir().mkpath(localConfigDir()));
    {
        QSettings ini(configBrixIniPath(), QSettings::IniFormat);
        ini.setValue("Event/AdasFcw", true);
        ini.setValue("Event/Diaplay_KM", false);
    }
    auto block = saneBlock(2);
    ASSERT_EQ(0, saveDeviceConfig(4, settings, viewer, block.data(), mediaConfig()));
    EXPECT_TRUE(settings.boolValue("Event/AdasFcw"));
    EXPECT_FALSE(settings.boolValue("Event/Diaplay_KM", true));

    QSettings ini(configBrixIniPath(), QSettings::IniFormat);
    for (const QString& key : deviceMapKeys())
        EXPECT_TRUE(ini.contains(key)) << key.toStdString();
    EXPECT_EQ(27, ini.value("System/GMT").toInt());
    EXPECT_EQ("/v/avi", ini.value("Viewer/AVI_Folder").toString());
    EXPECT_TRUE(ini.value("Viewer/Mirror_Cam2").toBool());
    EXPECT_EQ("pw", ini.value("Viewer/Password").toString());
    EXPECT_FALSE(ini.contains("safety/NotifyFcw"));
}

// For kSafetyVariant the ini holds only these eight keys. The list is compared after sorting
// because allKeys has no guaranteed order.
TEST_F(SaveDeviceConfigTest, SafetyVariantWritesTheShortKeySet) {
    auto block = saneBlock(3);
    settings.setValue("safety/NotifyLane", true);
    ASSERT_EQ(0, saveDeviceConfig(kSafetyVariant, settings, viewer, block.data(), mediaConfig()));
    QSettings ini(configBrixIniPath(), QSettings::IniFormat);
    QStringList keys = ini.allKeys();
    keys.sort();
    EXPECT_EQ(QStringList({"Storage/Ratio", "System/GMT", "System/Language", "System/Volume",
                           "safety/NotifyDeparture", "safety/NotifyFcw", "safety/NotifyLane",
                           "safety/SafetyAssit"}),
              keys);
    EXPECT_TRUE(ini.value("safety/NotifyLane").toBool());
}

// Under the 4096 passed to withFileSizeLimit the local copy cannot be written, so the save returns
// -1 and logs the failure. The media file, marker and folder are unchanged, which shows the media
// is written only after the local copy.
TEST_F(SaveDeviceConfigTest, FailedLocalWriteLeavesTheMediaUntouched) {
    auto block = saneBlock(4);
    CaptureStderr();
    const int rc = withFileSizeLimit(
        4096, [&] { return saveDeviceConfig(1, settings, viewer, block.data(), mediaConfig()); });
    const std::string log = GetCapturedStderr();
    EXPECT_EQ(-1, rc);
    EXPECT_THAT(log, HasSubstr("Fail to Configuration Save!!!!"));
    EXPECT_THAT(log, HasSubstr("BRIX_Nolx2Viewer|"));
    EXPECT_THAT(log, HasSubstr("Fail to file write!! 19136::"));
    EXPECT_EQ(oldImage, readAll(mediaConfig()));
    EXPECT_FALSE(QFile::exists(marker()));
    EXPECT_EQ(QStringList({"DudadIda.cfg"}), configFolder());
}

// Variant 2 has no local copy, so the save fails and the media file and marker stay as they were.
TEST_F(SaveDeviceConfigTest, VariantWithoutLocalCopyFails) {
    auto block = saneBlock(5);
    CaptureStderr();
    EXPECT_EQ(-1, saveDeviceConfig(2, settings, viewer, block.data(), mediaConfig()));
    EXPECT_THAT(GetCapturedStderr(), HasSubstr("Fail to Configuration Save!!!!"));
    EXPECT_EQ(oldImage, readAll(mediaConfig()));
    EXPECT_FALSE(QFile::exists(marker()));
}

// Here Config is a plain file, not a folder. The save fails with an ERROR log, does not overwrite
// that file and writes no marker.
TEST_F(SaveDeviceConfigTest, MediaWhoseConfigFolderIsAFileFail) {
    const QString media = root() + "/broken";
    ASSERT_TRUE(QDir().mkpath(media));
    ASSERT_TRUE(writeAll(media + "/Config", QByteArray("not a folder")));
    auto block = saneBlock(6);
    CaptureStderr();
    EXPECT_EQ(-1,
              saveDeviceConfig(1, settings, viewer, block.data(), media + "/Config/DudadIda.cfg"));
    EXPECT_THAT(GetCapturedStderr(), HasSubstr("::ERROR("));
    EXPECT_EQ(QByteArray("not a folder"), readAll(media + "/Config"));
    EXPECT_FALSE(QFile::exists(media + "/Config/DudadIda.cfg.mod"));
}

// With a limit of 1000 bytes the replacement fails part way. The old content survives and nothing
// is left beside it. The second call, without the limit, replaces the content in full.
TEST_F(SaveDeviceConfigTest, FailedMediaWriteKeepsTheOldFileAndLeavesNoTemporary) {
    // The write of the new content fails half-way (file size limit, which binds root too).
    const QByteArray fresh = configImage(saneBlock(7));
    CaptureStderr();
    const int rc =
        withFileSizeLimit(1000, [&] { return replaceFileContent(mediaConfig(), fresh); });
    const std::string log = GetCapturedStderr();
    EXPECT_EQ(-1, rc);
    EXPECT_THAT(log, HasSubstr("::ERROR("));
    EXPECT_THAT(log, HasSubstr("Fail to file write!!"));
    EXPECT_EQ(oldImage, readAll(mediaConfig()));
    EXPECT_EQ(QStringList({"DudadIda.cfg"}), configFolder());

    EXPECT_EQ(0, replaceFileContent(mediaConfig(), fresh));
    EXPECT_EQ(fresh, readAll(mediaConfig()));
}

// A local copy of 100 bytes is refused, so the media keeps the old image.
TEST_F(SaveDeviceConfigTest, LocalCopyOfTheWrongSizeIsNotCopied) {
    ASSERT_TRUE(QDir().mkpath(localConfigDir()));
    ASSERT_TRUE(writeAll(localConfigPath(1), QByteArray(100, 'x')));
    CaptureStderr();
    EXPECT_EQ(-1, copyConfigToMedia(localConfigPath(1), mediaConfig()));
    GetCapturedStderr();
    EXPECT_EQ(oldImage, readAll(mediaConfig()));
}

// With an empty media path the save still succeeds and writes only the local copy; the existing
// media file is not touched.
TEST_F(SaveDeviceConfigTest, WithoutMediaOnlyTheLocalCopyIsWritten) {
    auto block = saneBlock(8);
    EXPECT_EQ(0, saveDeviceConfig(1, settings, viewer, block.data(), QString()));
    EXPECT_EQ(configImage(block), readAll(localConfigPath(1)));
    EXPECT_EQ(oldImage, readAll(mediaConfig()));
}
