// Where the payload of a listed record is, and how it is turned into what the record hands out.
//
// Bank media keep the whole bank in memory. Per-recording media keep their video and audio
// payloads in the recording file, which stays open while the recording is loaded: a record
// costs its 45-byte header whatever the size of its payload, and a recording of any size can be
// read to its end. Only the converted telemetry payloads live in memory.
#pragma once

#include "RecordFormat.h"

#include <QString>

#include <cstddef>
#include <cstdint>

namespace korvex {

enum class PayloadPlace : uint8_t {
    Memory,             // the unit's own bytes (bank, converted telemetry)
    File,               // the recording file, as stored (MF2 video and audio)
    FileLengthPrefixed, // the recording file, video with 4-byte NAL lengths: start codes as read
    FileAdts,           // the recording file, raw AAC frames: an ADTS header in front as read
};

constexpr size_t kAdtsHeaderSize = 7;

// What an ADTS header says besides the frame length (ISO 14496-3 AudioSpecificConfig fields).
struct AdtsFields {
    uint8_t profile = 0;       // audio object type - 1 (0 to 3)
    uint8_t rateIndex = 0;     // sampling frequency index (0 to 12)
    uint8_t channelConfig = 0; // 0 to 7
};

// The ADTS fields of an AudioSpecificConfig; false when ADTS cannot describe the stream (object
// types beyond 4, an explicit sampling frequency, a damaged config).
bool adtsFieldsOfConfig(const uint8_t* config, size_t size, AdtsFields* out);
// The ADTS fields of an ADTS header; false when the bytes are none.
bool adtsFieldsOfHeader(const uint8_t* header, size_t size, AdtsFields* out);
// Sample rate of a sampling frequency index, 0 for indexes without one.
int adtsSampleRate(uint8_t rateIndex);
// Writes the 7-byte header of a frame of `frameSize` bytes (header included); false when the
// size does not fit the header's 13-bit length.
bool writeAdtsHeader(const AdtsFields& fields, size_t frameSize, uint8_t* out);

// Replaces the 4-byte big-endian NAL lengths of an access unit by start codes, in place; false
// (bytes left partly converted) when the lengths do not add up to the size.
bool lengthPrefixedToAnnexB(uint8_t* data, size_t size);

// A payload's position in the recording file: the low half in the payload offset field (bytes
// 37 to 40), the high half in bytes 41 to 44, which the recorder leaves uninterpreted.
void setFilePosition(RecordHeader& header, uint64_t position);
uint64_t filePosition(const RecordHeader& header);

// A file kept open for reading payloads at any position. Only regular files are opened, without
// ever blocking on a FIFO or a device. Reads may come from any one thread at a time.
class PayloadFile {
public:
    PayloadFile() = default;
    ~PayloadFile();
    PayloadFile(const PayloadFile&) = delete;
    PayloadFile& operator=(const PayloadFile&) = delete;
    PayloadFile(PayloadFile&& other) noexcept;
    PayloadFile& operator=(PayloadFile&& other) noexcept;

    bool open(const QString& path);
    void close();
    bool isOpen() const { return fd_ >= 0; }
    uint64_t size() const { return size_; }
    // Exactly `size` bytes at `position`; false when they are not all there or cannot be read.
    bool readAt(uint64_t position, uint8_t* out, size_t size) const;

private:
    int fd_ = -1;
    uint64_t size_ = 0;
};

} // namespace korvex
