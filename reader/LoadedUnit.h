// One bank or recording held in memory for reading: its buffer, its record list and what a
// record's payload needs in front of it when handed out.
#pragma once

#include "RecordFormat.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace korvex {

constexpr size_t kRecordingBufferSize = 0xA000000; // 160 MiB: a whole per-recording file
// Banks are allocated whole; a bank size beyond this comes from a damaged index or archive.
constexpr size_t kMaxBankSize = 512u * 1024 * 1024;
constexpr int kMaxUnitChannels = 8;

struct LoadedUnit {
    std::unique_ptr<uint8_t[]> buffer;
    size_t capacity = 0;
    size_t held = 0; // bytes of the buffer that belong to the loaded unit
    std::vector<RecordHeader> list;
    // Per-recording media: video frames get their channel's parameter sets in front; bank media
    // get the fixed stream header of their resolution code.
    bool recording = false;
    std::array<std::vector<uint8_t>, kMaxUnitChannels> videoParameterSets;

    // Makes room for `size` bytes: a fresh buffer unless `reuse` is set and the buffer is big
    // enough already. False (buffer gone) when memory runs out.
    bool prepareBuffer(size_t size, bool reuse);
    // Forgets the loaded unit; the buffer stays.
    void clear();

    // Writes the record's prefix and payload into `frame`; the byte count, or nothing when they
    // do not fit `capacity` or the payload lies outside the loaded bytes.
    std::optional<uint32_t> copyRecord(const RecordHeader& h, bool backward, uint8_t* frame,
                                       size_t capacity) const;
};

} // namespace korvex
