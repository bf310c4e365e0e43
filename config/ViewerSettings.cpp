/*
 * Loads and saves the viewer's own settings in the ini at configIniPath: company, vehicle,
 * folders, mirror flags, password and the speed unit. initViewerSettings overlays the file's
 * values on the current ones. The constructor's placeholders and local folders therefore stand for
 * any keys the file lacks.
 */
#include "ViewerSettings.h"

#include "ConfigPaths.h"
#include "DeviceConfigFile.h"

#include <QSettings>

namespace korvex::config {

// Placeholders for the information fields; the three folders sit under localConfigDir.
ViewerSettings::ViewerSettings()
    : company("Company"), vehicleType("Vehicle Type"), licensePlate("License"), driver("Driver"),
      aviFolder(localConfigDir() + "/MKV"), captureFolder(localConfigDir() + "/BMP"),
      smartBackupFolder(localConfigDir() + "/SmartBackup") {}

QString mirrorKey(int index) {
    // index must be 0 to 3; it is used unchecked.
    static const char* const keys[4] = {"Viewer/Mirror_Front", "Viewer/Mirror_Cam2",
                                        "Viewer/Mirror_Cam3", "Viewer/Mirror_Cam4"};
    return QString::fromLatin1(keys[index]);
}

bool initViewerSettings(ViewerSettings& s) {
    // The result reports only folder creation; problems reading the ini are not reflected in it.
    const bool folders = ensureLocalFolders({"MKV", "BMP", "SmartBackup"});

    QSettings ini(configIniPath(), QSettings::IniFormat);
    // Each read falls back to the field's current value, so a missing key keeps what s held.
    s.displayKm = ini.value("Event/Diaplay_KM", s.displayKm).toBool();
    s.company = ini.value("Information/Company", s.company).toString();
    s.vehicleType = ini.value("Information/VehicleType", s.vehicleType).toString();
    s.licensePlate = ini.value("Information/LicensePlate", s.licensePlate).toString();
    s.driver = ini.value("Information/Driver", s.driver).toString();
    s.aviFolder = ini.value("Viewer/AVI_Folder", s.aviFolder).toString();
    s.captureFolder = ini.value("Viewer/Capture_Folder", s.captureFolder).toString();
    s.smartBackupFolder = ini.value("Viewer/SmartBackup_Folder", s.smartBackupFolder).toString();
    for (int i = 0; i < 4; ++i)
        s.mirror[i] = ini.value(mirrorKey(i), s.mirror[i]).toBool();
    s.password = ini.value("Viewer/Password", s.password).toString();
    return folders;
}

bool saveViewerSettings(const ViewerSettings& s) {
    ensureLocalFolders({});
    QSettings ini(configIniPath(), QSettings::IniFormat);
    ini.setValue("Information/Company", s.company);
    ini.setValue("Information/VehicleType", s.vehicleType);
    ini.setValue("Information/LicensePlate", s.licensePlate);
    ini.setValue("Information/Driver", s.driver);
    ini.setValue("Viewer/AVI_Folder", s.aviFolder);
    ini.setValue("Viewer/Capture_Folder", s.captureFolder);
    ini.setValue("Viewer/SmartBackup_Folder", s.smartBackupFolder);
    for (int i = 0; i < 4; ++i)
        ini.setValue(mirrorKey(i), s.mirror[i]);
    ini.setValue("Viewer/Password", s.password);
    // The speed unit is saved with the rest, or the choice would be lost at the next start.
    ini.setValue("Event/Diaplay_KM", s.displayKm);
    ini.sync();
    // The status is read after sync, so it reflects writing the file; folder creation is not part
    // of the result.
    return ini.status() == QSettings::NoError;
}

} // namespace korvex::config
