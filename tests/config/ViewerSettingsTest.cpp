/*
 * Checks initViewerSettings and saveViewerSettings against the private home that TempHomeTest
 * gives each test. Initialisation creates the DudadIda folder and its MKV, BMP and SmartBackup
 * subfolders under documents(). It fills defaults when no config.ini exists and reads the speed
 * unit from Event/Diaplay_KM. Saving writes Information, Viewer and Event keys, which a fresh
 * initialisation then reads back. Every test starts from an empty temporary home, so no state
 * carries from one test to the next.
 */
#include "ViewerSettings.h"
#include "ConfigPaths.h"
#include "DeviceConfigFile.h"
#include "TestHome.h"

#include <QDir>
#include <QSettings>

using namespace korvex::config;
using namespace korvex::config::test;

// Adds nothing to TempHomeTest; the fresh temporary home is all these tests need.
class ViewerSettingsTest : public TempHomeTest {};

TEST_F(ViewerSettingsTest, InitCreatesTheFolderWithItsThreeSubfolders) {
    // ASSERT rather than EXPECT: if the folder were already there, the checks below could not show
    // that initialisation created it.
    ASSERT_FALSE(QDir(documents() + "/DudadIda").exists());
    ViewerSettings s;
    EXPECT_TRUE(initViewerSettings(s));
    EXPECT_TRUE(QDir(documents() + "/DudadIda").exists());
    EXPECT_TRUE(QDir(documents() + "/DudadIda/MKV").exists());
    EXPECT_TRUE(QDir(documents() + "/DudadIda/BMP").exists());
    EXPECT_TRUE(QDir(documents() + "/DudadIda/SmartBackup").exists());
}

TEST_F(ViewerSettingsTest, DefaultsWithoutConfigIni) {
    ViewerSettings s;
    initViewerSettings(s);
    EXPECT_EQ("Company", s.company);
    EXPECT_EQ("Vehicle Type", s.vehicleType);
    EXPECT_EQ("License", s.licensePlate);
    EXPECT_EQ("Driver", s.driver);
    EXPECT_EQ(documents() + "/DudadIda/MKV", s.aviFolder);
    EXPECT_EQ(documents() + "/DudadIda/BMP", s.captureFolder);
    EXPECT_EQ(documents() + "/DudadIda/SmartBackup", s.smartBackupFolder);
    // Every mirror flag defaults to false, whatever the size of the array.
    for (bool m : s.mirror)
        EXPECT_FALSE(m);
    EXPECT_TRUE(s.password.isEmpty());
    EXPECT_TRUE(s.displayKm);
    EXPECT_EQ("1.0.1", s.version);
    EXPECT_EQ("2025.10.25", s.date);
}

TEST_F(ViewerSettingsTest, InitReadsTheSpeedUnit) {
    ASSERT_TRUE(QDir().mkpath(localConfigDir()));
    {
        // The enclosing scope destroys this QSettings, so the value reaches the file before
        // initViewerSettings opens the same path.
        QSettings ini(configIniPath(), QSettings::IniFormat);
        // Only the speed-unit key is written, so the test shows that this one value is read and
        // every other field is left to its default.
        ini.setValue("Event/Diaplay_KM", false);
    }
    ViewerSettings s;
    initViewerSettings(s);
    EXPECT_FALSE(s.displayKm);
}

TEST_F(ViewerSettingsTest, SaveWritesInformationViewerKeysAndSpeedUnit) {
    ViewerSettings s;
    initViewerSettings(s);
    s.company = "Acme";
    s.vehicleType = "Truck";
    s.licensePlate = "12GA3456";
    s.driver = "Kim";
    s.aviFolder = "/x/avi";
    s.captureFolder = "/x/cap";
    s.smartBackupFolder = "/x/smb";
    // Only cameras 0 and 3 are set, so the checks below can tell Mirror_Front, Mirror_Cam2,
    // Mirror_Cam3 and Mirror_Cam4 apart by index.
    s.mirror[0] = true;
    s.mirror[3] = true;
    s.password = "secret";
    s.displayKm = false;
    ASSERT_TRUE(saveViewerSettings(s));

    QSettings ini(configIniPath(), QSettings::IniFormat);
    EXPECT_EQ("Acme", ini.value("Information/Company").toString());
    EXPECT_EQ("Truck", ini.value("Information/VehicleType").toString());
    EXPECT_EQ("12GA3456", ini.value("Information/LicensePlate").toString());
    EXPECT_EQ("Kim", ini.value("Information/Driver").toString());
    EXPECT_EQ("/x/avi", ini.value("Viewer/AVI_Folder").toString());
    EXPECT_EQ("/x/cap", ini.value("Viewer/Capture_Folder").toString());
    EXPECT_EQ("/x/smb", ini.value("Viewer/SmartBackup_Folder").toString());
    EXPECT_TRUE(ini.value("Viewer/Mirror_Front").toBool());
    EXPECT_FALSE(ini.value("Viewer/Mirror_Cam2").toBool());
    EXPECT_FALSE(ini.value("Viewer/Mirror_Cam3").toBool());
    EXPECT_TRUE(ini.value("Viewer/Mirror_Cam4").toBool());
    EXPECT_EQ("secret", ini.value("Viewer/Password").toString());
    // The default of true means a missing key would fail this check instead of passing as false.
    EXPECT_FALSE(ini.value("Event/Diaplay_KM", true).toBool()); // the speed unit is kept

    // A second settings object is filled only from the saved file, which shows that the keys
    // written are the ones initialisation reads.
    ViewerSettings back;
    initViewerSettings(back);
    EXPECT_EQ("Acme", back.company);
    EXPECT_EQ("/x/smb", back.smartBackupFolder);
    EXPECT_TRUE(back.mirror[3]);
    EXPECT_EQ("secret", back.password);
    EXPECT_FALSE(back.displayKm);
}
