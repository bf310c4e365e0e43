// The map between the device configuration block and the "configbrix.ini" keys of the setup
// settings object.
#pragma once

#include "SetupSettings.h"

#include <QStringList>
#include <cstdint>

namespace korvex::config {

// Recording-profile entries: a 32-bit count, then entries of 304 bytes; each begins with its
// 32-bit codec type, and entries whose type is not 2 carry quality and frame rate.
constexpr int kProfileCountOffset = 1736;
constexpr int kProfileEntriesOffset = 1748;
constexpr int kProfileEntrySize = 304;
constexpr int kMaxProfileEntries = 8; // one per camera channel; a larger count is clamped
constexpr int kProfileTypeNoQuality = 2;

// The keys of the map, in the order the recorder's settings are listed.
const QStringList& deviceMapKeys();

// Fills the map keys of `settings` from the block. The record keys take the codec type of the
// last entry and quality and frame rate of the last entry whose type is not 2; keys without a
// source entry keep their value.
void decodeDeviceSettings(const uint8_t* block, SetupSettings& settings);

// The reverse: writes the map keys of `settings` into the block. The codec type goes into every
// entry, and when it is not 2 also the four quality and frame-rate values; other bytes stay.
void encodeDeviceSettings(const SetupSettings& settings, uint8_t* block);

} // namespace korvex::config
