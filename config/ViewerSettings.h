// The viewer's own settings.
#pragma once

#include <QString>

namespace korvex::config {

constexpr char kViewerVersion[] = "1.0.1";
constexpr char kViewerDate[] = "2025.10.25";

struct ViewerSettings {
    ViewerSettings(); // the defaults of the "config.ini" table (folders under documents)

    QString company;                               // "Information/Company"
    QString vehicleType;                           // "Information/VehicleType"
    QString licensePlate;                          // "Information/LicensePlate"
    QString driver;                                // "Information/Driver"
    QString aviFolder;                             // "Viewer/AVI_Folder"
    QString captureFolder;                         // "Viewer/Capture_Folder"
    QString smartBackupFolder;                     // "Viewer/SmartBackup_Folder"
    bool mirror[4] = {false, false, false, false}; // "Viewer/Mirror_Front", _Cam2, _Cam3, _Cam4
    QString password;                              // "Viewer/Password"
    bool displayKm = true; // "Event/Diaplay_KM": km/h when true, miles per hour when false
    QString version = kViewerVersion;
    QString date = kViewerDate;
};

// Mirror keys by channel index 0..3.
QString mirrorKey(int index);

// Creates the local "DudadIda" folder with "MKV", "BMP" and "SmartBackup" when missing and
// reads "config.ini" into the settings (missing keys keep their defaults). False when a folder
// could not be created.
bool initViewerSettings(ViewerSettings& settings);

// Writes the information and viewer keys of "config.ini" and the speed unit.
// False when the file could not be written.
bool saveViewerSettings(const ViewerSettings& settings);

} // namespace korvex::config
