/*
 * Keeps the recorder settings in step across "configbrix.ini", a local configuration block and the
 * media's configuration file. Loading decodes the block when the ini exists, or else seeds
 * defaults and writes them to the ini. Saving writes the ini keys, then the local copy from the
 * block. Only if that copy succeeds does it replace the media copy and finally write its ".mod"
 * marker.
 */
#include "DeviceSettingsStore.h"

#include "ConfigPaths.h"
#include "DeviceConfigFile.h"
#include "DeviceSettingsMap.h"
#include "MediaConfigWriter.h"

#include <QDebug>
#include <QFile>
#include <QSettings>

namespace korvex::config {

namespace {

const char* const kEventKeys[] = {"Event/Diaplay_KM", "Event/AdasLdws", "Event/AdasFcw",
                                  "Event/AdasStopGo"};

const char* const kSafetyVariantKeys[] = {
    "System/GMT",         "System/Language",  "System/Volume",     "Storage/Ratio",
    "safety/SafetyAssit", "safety/NotifyFcw", "safety/NotifyLane", "safety/NotifyDeparture"};

// A key missing from settings is written as 0 rather than left out of the file.
void writeKey(QSettings& ini, const SetupSettings& settings, const QString& key) {
    ini.setValue(key, settings.value(key, 0));
}

void writeDefaults(const SetupSettings& settings) {
    QSettings ini(configBrixIniPath(), QSettings::IniFormat);
    for (const QString& key : deviceMapKeys())
        writeKey(ini, settings, key);
    for (const char* key : kEventKeys)
        writeKey(ini, settings, key);
    ini.sync();
}

} // namespace

void saveStorageRatio(int value) {
    ensureLocalFolders({});
    QSettings ini(configBrixIniPath(), QSettings::IniFormat);
    ini.setValue("Storage/Ratio", value);
    ini.sync();
}

void loadDeviceSettings(SetupSettings& settings, uint8_t* block, const QString& mediaConfigPath) {
    ensureLocalFolders({"MKV", "BMP"});
    // Only a missing media configuration triggers the local fallback; loadLocalConfig zero-fills
    // the block when the local copy cannot be read.
    if (!QFile::exists(mediaConfigPath))
        loadLocalConfig(4, block);

    // Whether the ini exists, not what it holds, decides between decoding the block and starting
    // from defaults. On the first run the variant-4 defaults are both returned and written.
    if (QFile::exists(configBrixIniPath())) {
        decodeDeviceSettings(block, settings);
        return;
    }
    settings = setupDefaults(4);
    writeDefaults(settings);
}

void writeBrixKeys(QSettings& ini, int variant, SetupSettings& settings,
                   const ViewerSettings& viewer) {
    if (variant == kSafetyVariant) {
        for (const char* key : kSafetyVariantKeys)
            writeKey(ini, settings, key);
        return;
    }
    // Outside the safety variant, the event flags go from the file into settings, not the reverse,
    // and only for keys the file already has.
    for (const char* key : kEventKeys) {
        if (ini.contains(key))
            settings.setValue(key, ini.value(key).toBool());
    }
    for (const QString& key : deviceMapKeys())
        writeKey(ini, settings, key);
    ini.setValue("Viewer/AVI_Folder", viewer.aviFolder);
    ini.setValue("Viewer/Capture_Folder", viewer.captureFolder);
    ini.setValue("Viewer/SmartBackup_Folder", viewer.smartBackupFolder);
    for (int i = 0; i < 4; ++i)
        ini.setValue(mirrorKey(i), viewer.mirror[i]);
    ini.setValue("Viewer/Password", viewer.password);
}

int saveDeviceConfig(int variant, SetupSettings& settings, const ViewerSettings& viewer,
                     const uint8_t* block, const QString& mediaConfigPath) {
    ensureLocalFolders({});
    {
        // The enclosing braces end this QSettings before the local copy is written, so its final
        // flush happens first.
        QSettings ini(configBrixIniPath(), QSettings::IniFormat);
        writeBrixKeys(ini, variant, settings, viewer);
        ini.sync();
    }

    const QString localPath = localConfigPath(variant);
    // Mode 1 here writes the block, where mode 0 in loadLocalConfig reads it. An empty local path
    // for the variant counts as a failure.
    if (localPath.isEmpty() || BRIX_Nolx2Viewer(localPath, const_cast<uint8_t*>(block), 1) != 0) {
        qDebug("Fail to Configuration Save!!!!");
        return -1;
    }
    if (mediaConfigPath.isEmpty())
        return 0;
    if (copyConfigToMedia(localPath, mediaConfigPath) != 0)
        return -1;
    // The marker comes last, so it appears only once the media file has been replaced.
    return writeModMarker(mediaConfigPath);
}

} // namespace korvex::config
