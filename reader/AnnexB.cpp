#include "AnnexB.h"

namespace korvex {

namespace {

constexpr uint8_t kStartCode[] = {0, 0, 0, 1};

bool startsWithStartCode(const uint8_t* p, size_t size) {
    return (size >= 3 && p[0] == 0 && p[1] == 0 && p[2] == 1) ||
           (size >= 4 && p[0] == 0 && p[1] == 0 && p[2] == 0 && p[3] == 1);
}

uint16_t bigEndian16(const uint8_t* p) {
    return static_cast<uint16_t>((p[0] << 8) | p[1]);
}

// Reads `count` length-prefixed units from [pos, end); false once one runs past the end.
bool appendUnits(const uint8_t*& pos, const uint8_t* end, unsigned count,
                 std::vector<uint8_t>& out) {
    for (unsigned i = 0; i < count; ++i) {
        if (end - pos < 2)
            return false;
        const uint16_t length = bigEndian16(pos);
        pos += 2;
        if (end - pos < length)
            return false;
        out.insert(out.end(), kStartCode, kStartCode + sizeof kStartCode);
        out.insert(out.end(), pos, pos + length);
        pos += length;
    }
    return true;
}

std::vector<uint8_t> fromAvcC(const uint8_t* config, size_t size) {
    std::vector<uint8_t> out;
    constexpr size_t kFixedPart = 5;
    if (size < kFixedPart + 1)
        return out;
    const uint8_t* pos = config + kFixedPart;
    const uint8_t* end = config + size;
    const unsigned spsCount = *pos++ & 0x1f;
    if (!appendUnits(pos, end, spsCount, out) || pos >= end)
        return out;
    const unsigned ppsCount = *pos++;
    appendUnits(pos, end, ppsCount, out);
    return out;
}

std::vector<uint8_t> fromHvcC(const uint8_t* config, size_t size) {
    std::vector<uint8_t> out;
    constexpr size_t kFixedPart = 22;
    if (size < kFixedPart + 1)
        return out;
    const uint8_t* pos = config + kFixedPart;
    const uint8_t* end = config + size;
    const unsigned arrays = *pos++;
    for (unsigned a = 0; a < arrays; ++a) {
        if (end - pos < 3)
            return out;
        pos += 1; // completeness flag and NAL type
        const uint16_t count = bigEndian16(pos);
        pos += 2;
        if (!appendUnits(pos, end, count, out))
            return out;
    }
    return out;
}

bool isKeyNal(int codec, uint8_t header) {
    if (codec == kCodecH265) {
        const int type = (header >> 1) & 0x3f;
        return (type >= 16 && type <= 21) || type == 32 || type == 33; // IRAP, VPS, SPS
    }
    const int type = header & 0x1f;
    return type == 5 || type == 7; // IDR slice, SPS
}

} // namespace

std::vector<uint8_t> annexBParameterSets(int codec, const uint8_t* config, size_t size) {
    if (config == nullptr || size == 0)
        return {};
    if (startsWithStartCode(config, size))
        return std::vector<uint8_t>(config, config + size);
    // Decoder configuration records begin with configuration version 1.
    if (config[0] != 1)
        return {};
    return codec == kCodecH265 ? fromHvcC(config, size) : fromAvcC(config, size);
}

bool isAnnexBKeyFrame(int codec, const uint8_t* data, size_t size) {
    if (data == nullptr)
        return false;
    for (size_t i = 0; i + 3 < size; ++i) {
        if (data[i] == 0 && data[i + 1] == 0 && data[i + 2] == 1) {
            if (isKeyNal(codec, data[i + 3]))
                return true;
            i += 2;
        }
    }
    return false;
}

} // namespace korvex
