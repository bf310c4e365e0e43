// The 431-byte settings block of bank media (index file offset 512,000) as named fields.
#pragma once

#include "SettingsFields.h"

namespace korvex::config {

// Stored values of the auto-shutdown choices, in the order the setup dialogs list them
// ("Off", "15 Min", ..., "24 Hour"). The recorder takes these numbers as they are.
struct AutoShutdownChoice {
    const char* label;
    int stored;
};
const std::vector<AutoShutdownChoice>& autoShutdownChoices();
// The row of a stored value; -1 for a value no row holds.
int autoShutdownRow(int stored);

// LED setting ("System/LED_Driving_Type": 0 on, 1 off, 2 blink; speed 1..5).
constexpr int kLedOn = 0;
constexpr int kLedOff = 1;
constexpr int kLedBlink = 2;

// Block bytes of the fields that are not settings.
constexpr int kBankPasswordMarkerOffset = 18; // "qz" when a password is set
constexpr int kBankPasswordOffset = 20;
constexpr int kBankPasswordSize = 8;

const SettingsLayout& bankSettingsLayout();

} // namespace korvex::config
