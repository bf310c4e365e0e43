// Writing the 431-byte settings block of bank media back into the index file.
#pragma once

#include <QString>
#include <cstdint>

namespace korvex::config {

constexpr int kMediaSettingsSize = 431;
constexpr qint64 kMediaSettingsOffset = 512000;

// Writes the block at offset 512,000 of the existing index file `indexPath`. -1 when the file
// is missing, cannot be opened or the write fails (logged); 0 otherwise.
int writeMediaSettings(const QString& indexPath, const uint8_t* block);

} // namespace korvex::config
