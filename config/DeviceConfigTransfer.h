// The thirteen steps that move the device configuration between the file image and the block
// in memory. Both sides share one layout, so the same steps serve both
// directions.
#pragma once

#include <cstdint>

namespace korvex::config {

// Information section (step 1) layout.
constexpr int kInfoSectionOffset = 656;
constexpr int kInfoEntryCountOffset = 656 + 4 + 64 + 32 + 32; // 788
constexpr int kInfoEntriesOffset = kInfoEntryCountOffset + 4; // 792
constexpr int kInfoEntrySize = 32 + 64 + 4 + 4 + 256;         // 360
constexpr uint32_t kInfoMaxEntries = 4;
// Step 2 begins here; later steps carry every byte from this offset on.
constexpr int kInfoSectionEnd = 1720;

// Copies the kDeviceConfigSize bytes of `from` into `to` (they must not overlap), applying the
// content rules of the steps: the information section's entry count is clamped to at most 4
// and its fixed-width strings end with a zero inside their field.
void transferDeviceConfig(const uint8_t* from, uint8_t* to);

} // namespace korvex::config
