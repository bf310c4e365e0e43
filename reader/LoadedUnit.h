// One bank or recording held for reading: its record list and where each record's payload is,
// with what a payload needs in front of it when handed out.
//
// Ownership and threads: a LoadedUnit belongs to its Reader. The list and the places are replaced
// only under the store's mutex; payloads are read by the one thread that hands out the unit's
// records (the read thread for playback, the export thread for export).
#pragma once

#include "RecordFormat.h"
#include "RecordPayloads.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace korvex {

// Banks are allocated whole; a bank size beyond this comes from a damaged index or archive.
constexpr size_t kMaxBankSize = 512u * 1024 * 1024;
constexpr int kMaxUnitChannels = 8;

// Why a record could not be handed out.
enum class CopyFailure { TooLarge, Unreadable, Damaged };

struct LoadedUnit {
    // Bank media: the bank's bytes up to its data length (`held` of `capacity`).
    std::unique_ptr<uint8_t[]> buffer;
    size_t capacity = 0;
    size_t held = 0;
    // Per-recording media: the converted telemetry payloads and the recording file.
    std::vector<uint8_t> converted;
    PayloadFile file;
    std::vector<RecordHeader> list;
    // Per-recording media: video frames get their channel's parameter sets in front; bank media
    // get the fixed stream header of their resolution code.
    bool recording = false;
    std::array<std::vector<uint8_t>, kMaxUnitChannels> videoParameterSets;
    std::array<PayloadPlace, kMaxUnitChannels> videoPlace{};
    PayloadPlace audioPlace = PayloadPlace::Memory;
    AdtsFields adts; // for PayloadPlace::FileAdts

    // Makes room for `size` bytes: a fresh buffer unless `reuse` is set and the buffer is big
    // enough already. False (buffer gone) when memory runs out.
    bool prepareBuffer(size_t size, bool reuse);
    // Forgets the loaded unit; the bank buffer stays for reuse.
    void clear();

    // Bytes a record hands out: its prefix and its payload as turned into what it hands out.
    uint64_t recordSize(const RecordHeader& h, bool backward) const;
    // Writes the record's prefix and payload into `frame`; the byte count, or nothing (with the
    // reason in `failure`) when they do not fit `capacity`, cannot be read or are damaged.
    std::optional<uint32_t> copyRecord(const RecordHeader& h, bool backward, uint8_t* frame,
                                       size_t capacity, CopyFailure* failure = nullptr) const;

private:
    PayloadPlace placeOf(const RecordHeader& h) const;
    struct Prefix {
        const uint8_t* data = nullptr;
        size_t size = 0;
    };
    Prefix prefixOf(const RecordHeader& h, bool backward) const;
};

} // namespace korvex
