/*
 * Holds one loaded bank or recording and turns its record headers into the bytes handed out.
 * placeOf picks where a payload lives, and prefixOf picks what goes in front of it. copyRecord
 * combines both: it checks the total against the frame and fills the payload from memory or the
 * file. Along the way it converts length-prefixed video and adds ADTS headers to audio, then
 * writes the prefix. recordSize gives the same total, so callers can size the frame first.
 */
#include "LoadedUnit.h"

#include "StreamHeaders.h"

#include <QDebug>

#include <cstring>
#include <new>

namespace korvex {

bool LoadedUnit::prepareBuffer(size_t size, bool reuse) {
    // `held` is reset even when the buffer is reused, so no bytes of the previous bank count as
    // loaded.
    held = 0;
    if (reuse && buffer && capacity >= size)
        return true;
    // The old buffer is freed before the new allocation, so two buffers are never held at once; on
    // failure capacity stays 0.
    buffer.reset();
    capacity = 0;
    buffer.reset(new (std::nothrow) uint8_t[size]);
    if (!buffer) {
        qDebug("Cannot allocate a %zu-byte read buffer", size);
        return false;
    }
    capacity = size;
    return true;
}

void LoadedUnit::clear() {
    held = 0;
    list.clear();
    // shrink_to_fit returns the memory of the list and the telemetry; the bank buffer is not
    // released.
    list.shrink_to_fit();
    converted.clear();
    converted.shrink_to_fit();
    file.close();
    recording = false;
    for (auto& sets : videoParameterSets)
        sets.clear();
    videoPlace.fill(PayloadPlace::Memory);
    audioPlace = PayloadPlace::Memory;
    adts = AdtsFields{};
}

PayloadPlace LoadedUnit::placeOf(const RecordHeader& h) const {
    // Bank media keep every payload in the buffer; a video channel at or beyond kMaxUnitChannels
    // also falls back to memory.
    if (!recording)
        return PayloadPlace::Memory;
    if (h.type == kRecordVideo)
        return h.channel < kMaxUnitChannels ? videoPlace[h.channel] : PayloadPlace::Memory;
    if (h.type == kRecordAudio)
        return audioPlace;
    return PayloadPlace::Memory;
}

LoadedUnit::Prefix LoadedUnit::prefixOf(const RecordHeader& h, bool backward) const {
    if (h.type != kRecordVideo)
        return {};
    if (!recording) {
        // Bank video gets the fixed stream header for its resolution code and read direction.
        const ByteView header = bankStreamHeader(h.resolution, backward);
        return {header.data, header.size};
    }
    if (h.channel < kMaxUnitChannels) {
        const auto& sets = videoParameterSets[h.channel];
        return {sets.data(), sets.size()};
    }
    return {};
}

uint64_t LoadedUnit::recordSize(const RecordHeader& h, bool backward) const {
    return uint64_t{prefixOf(h, backward).size} + h.payloadLength;
}

std::optional<uint32_t> LoadedUnit::copyRecord(const RecordHeader& h, bool backward, uint8_t* frame,
                                               size_t frameCapacity, CopyFailure* failure) const {
    auto fail = [&](CopyFailure why) -> std::optional<uint32_t> {
        if (failure != nullptr)
            *failure = why;
        return std::nullopt;
    };
    const Prefix prefix = prefixOf(h, backward);
    const uint64_t total = uint64_t{prefix.size} + h.payloadLength;
    // The total must fit both the frame and the uint32 result. A 30-byte prefix and a 1000-byte
    // payload need 1030 bytes, so a 1024-byte frame fails as TooLarge.
    if (frame == nullptr || total > frameCapacity || total >= UINT32_MAX)
        return fail(CopyFailure::TooLarge);
    // The payload goes after the room kept for the prefix, and the prefix is written only once the
    // payload has succeeded.
    uint8_t* payload = frame + prefix.size;
    const uint32_t length = h.payloadLength;

    switch (placeOf(h)) {
    case PayloadPlace::Memory: {
        const uint8_t* bytes = recording ? converted.data() : buffer.get();
        const size_t size = recording ? converted.size() : held;
        // The offset and length must lie inside the converted telemetry (recording) or inside the
        // held bank bytes.
        if (uint64_t{h.payloadOffset} + length > size || (length > 0 && bytes == nullptr))
            return fail(CopyFailure::Unreadable);
        if (length > 0)
            std::memcpy(payload, bytes + h.payloadOffset, length);
        break;
    }
    case PayloadPlace::File:
        if (!file.readAt(filePosition(h), payload, length))
            return fail(CopyFailure::Unreadable);
        break;
    case PayloadPlace::FileLengthPrefixed:
        if (!file.readAt(filePosition(h), payload, length))
            return fail(CopyFailure::Unreadable);
        if (!lengthPrefixedToAnnexB(payload, length))
            return fail(CopyFailure::Damaged);
        break;
    case PayloadPlace::FileAdts:
        // The recorded length includes the ADTS header, so the header is built first and only the
        // remaining bytes come from the file.
        if (length < kAdtsHeaderSize || !writeAdtsHeader(adts, length, payload))
            return fail(CopyFailure::Damaged);
        if (!file.readAt(filePosition(h), payload + kAdtsHeaderSize, length - kAdtsHeaderSize))
            return fail(CopyFailure::Unreadable);
        break;
    }
    if (prefix.size > 0)
        std::memcpy(frame, prefix.data, prefix.size);
    return static_cast<uint32_t>(total);
}

} // namespace korvex
