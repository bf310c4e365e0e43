// Loading and saving the recorder's settings: "configbrix.ini", the local copy of the device
// configuration and the media's "Config/DudadIda.cfg" with its ".mod" marker.
#pragma once

#include "SetupSettings.h"
#include "ViewerSettings.h"

#include <QString>
#include <cstdint>

class QSettings;

namespace korvex::config {

// The variant whose saver writes only the short key set (GMT, language, volume, storage ratio
// and the "safety/..." keys) instead of the full map.
constexpr int kSafetyVariant = 3;

// Writes "Storage/Ratio" (integer) to "configbrix.ini".
void saveStorageRatio(int value);

// Creates the local "DudadIda", "MKV" and "BMP" folders when missing. When the media hold no
// configuration at `mediaConfigPath`, the block is loaded from the local copy of variant 4.
// Then, when "configbrix.ini" exists, fills `settings` from the block by the map; otherwise
// `settings` takes the defaults of variant 4 and they are written to a new "configbrix.ini".
void loadDeviceSettings(SetupSettings& settings, uint8_t* block, const QString& mediaConfigPath);

// Writes the "configbrix.ini" keys of the variant (the full map plus the viewer's "Viewer/..."
// keys, or the short set of kSafetyVariant), reading "Event/Diaplay_KM" and the ADAS flags back
// from that file; writes the local copy of the variant; then replaces the media's
// configuration at `mediaConfigPath` (temporary file renamed into place) and writes the
// ".mod" marker. An empty `mediaConfigPath` (no per-recording media) saves locally only.
// 0 on success, -1 when the local copy or the media could not be written (the media's file is
// then untouched).
int saveDeviceConfig(int variant, SetupSettings& settings, const ViewerSettings& viewer,
                     const uint8_t* block, const QString& mediaConfigPath);

// The "configbrix.ini" keys written by saveDeviceConfig (step 1).
void writeBrixKeys(QSettings& ini, int variant, SetupSettings& settings,
                   const ViewerSettings& viewer);

} // namespace korvex::config
