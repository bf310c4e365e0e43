// Turns the records of one loaded bank into a list of record headers (and the G-sensor samples
// they carry). The bank bytes are hostile: every header and payload is checked against the data
// length and the bytes actually loaded before it is listed.
#pragma once

#include "RecordFormat.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace korvex {

// Most G-sensor bytes one record contributes to the sample list.
constexpr size_t kMaxGSensorPayloadSampled = 8192;

struct BankParseOptions {
    uint16_t owner = 0;        // written into byte 26 of every listed header
    uint64_t targetSerial = 0; // 0: list every record; otherwise resume at this serial
    bool backward = false;     // with a target: skip records after it instead of before it
    bool collectSamples = true;
    int64_t unitSeconds = 0; // end time - start time of the bank, for the log lines
};

struct BankParseResult {
    std::vector<RecordHeader> records;
    std::vector<TelemetrySample> samples;
    // Seconds of the last good record when an unknown or damaged record ended the parse: the
    // loaded bank really ends there.
    std::optional<uint32_t> truncatedAtSec;
};

// Parses the records from the first record offset up to `dataLength` (never past `held`, the
// bytes of the bank in memory).
BankParseResult parseBank(const uint8_t* bank, size_t held, uint64_t dataLength,
                          const BankParseOptions& options);

} // namespace korvex
