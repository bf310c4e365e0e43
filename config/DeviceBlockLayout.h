// The settings of the 19,008-byte device configuration block of per-recording media as named
// fields: the configuration store's map ("System/GMT", "Record/QualityD", "Power/...") and
// the further fields the setup dialog edits.
#pragma once

#include "SettingsFields.h"

namespace korvex::config {

// Recognition geometry: picture pixels of the 512 x 320 preview the lines are drawn on.
constexpr int kPreviewWidth = 512;
constexpr int kPreviewHeight = 320;
// The object-detection area is kept in the recorder's 448 x 288 grid.
constexpr int kDetectGridWidth = 448;
constexpr int kDetectGridHeight = 288;

// Blink periods in milliseconds for speeds 1 (slow) to 5 (fast).
int blinkPeriodOfSpeed(int speed);
// The speed of a stored period: that of the nearest of the five periods; 1 for an unset
// period (0 or less).
int blinkSpeedOfPeriod(int period);

// Frame-rate codes of the recording profile: Maximum 0 / 4, Middle 1 / 5, Minimum 3 / 6
// (driving / parking), for "System/RecordFrame" 0, 1, 2.
int drivingFrameCode(int recordFrame);
int parkingFrameCode(int recordFrame);
int recordFrameOfDrivingCode(int code); // 3 -> 2, 1 -> 1, anything else -> 0

const SettingsLayout& deviceBlockLayout();

} // namespace korvex::config
