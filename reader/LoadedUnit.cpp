#include "LoadedUnit.h"

#include "StreamHeaders.h"

#include <QDebug>

#include <cstring>
#include <new>

namespace korvex {

bool LoadedUnit::prepareBuffer(size_t size, bool reuse) {
    held = 0;
    if (reuse && buffer && capacity >= size)
        return true;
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
    recording = false;
    for (auto& sets : videoParameterSets)
        sets.clear();
}

std::optional<uint32_t> LoadedUnit::copyRecord(const RecordHeader& h, bool backward, uint8_t* frame,
                                               size_t frameCapacity) const {
    const uint64_t end = uint64_t{h.payloadOffset} + h.payloadLength;
    if (!buffer || end > held)
        return std::nullopt;
    ByteView prefix;
    if (h.type == kRecordVideo) {
        if (!recording) {
            prefix = bankStreamHeader(h.resolution, backward);
        } else if (h.channel < kMaxUnitChannels) {
            const auto& sets = videoParameterSets[h.channel];
            prefix = {sets.data(), sets.size()};
        }
    }
    const uint64_t total = uint64_t{prefix.size} + h.payloadLength;
    if (frame == nullptr || total > frameCapacity || total >= UINT32_MAX)
        return std::nullopt;
    if (prefix.size > 0)
        std::memcpy(frame, prefix.data, prefix.size);
    if (h.payloadLength > 0)
        std::memcpy(frame + prefix.size, buffer.get() + h.payloadOffset, h.payloadLength);
    return static_cast<uint32_t>(total);
}

} // namespace korvex
