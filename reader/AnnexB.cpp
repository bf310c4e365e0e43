/*
 * Converts H.264 and H.265 codec configuration records and length-prefixed access units into
 * start-code form, and classifies access units by scanning their start codes. Parsing walks a
 * pointer toward an end pointer and checks every length before copying. Converted output always
 * uses 4-byte start codes.
 */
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
        // Two bytes are needed for the length field before it is read.
        if (end - pos < 2)
            return false;
        const uint16_t length = bigEndian16(pos);
        pos += 2;
        // If the unit runs past the end, the caller keeps the units already appended.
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
    // The avcC fixed part is the version, profile, compatibility, level and length-size bytes; the
    // byte after them carries the SPS count in its low 5 bits.
    constexpr size_t kFixedPart = 5;
    if (size < kFixedPart + 1)
        return out;
    const uint8_t* pos = config + kFixedPart;
    const uint8_t* end = config + size;
    const unsigned spsCount = *pos++ & 0x1f;
    // The PPS count byte must still be inside the record.
    if (!appendUnits(pos, end, spsCount, out) || pos >= end)
        return out;
    const unsigned ppsCount = *pos++;
    appendUnits(pos, end, ppsCount, out);
    return out;
}

std::vector<uint8_t> fromHvcC(const uint8_t* config, size_t size) {
    std::vector<uint8_t> out;
    // The hvcC fixed header is 22 bytes, followed by the array count byte.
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

bool isSliceNal(int codec, uint8_t header) {
    // The H.265 NAL type sits in bits 1..6 of the first header byte, and types 0..31 are slices.
    if (codec == kCodecH265)
        return ((header >> 1) & 0x3f) <= 31;
    const int type = header & 0x1f;
    // H.264 NAL types 1 to 5 are coded slices.
    return type >= 1 && type <= 5;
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
    // Stopping at i + 3 < size guarantees the NAL header byte after a start code exists.
    for (size_t i = 0; i + 3 < size; ++i) {
        if (data[i] == 0 && data[i + 1] == 0 && data[i + 2] == 1) {
            if (isKeyNal(codec, data[i + 3]))
                return true;
            // Together with the loop's ++i, this resumes the scan just past the start code.
            i += 2;
        }
    }
    return false;
}

std::optional<bool> annexBKeyFrameFromHead(int codec, const uint8_t* head, size_t size) {
    if (head == nullptr)
        return std::nullopt;
    for (size_t i = 0; i + 3 < size; ++i) {
        if (head[i] == 0 && head[i + 1] == 0 && head[i + 2] == 1) {
            if (isKeyNal(codec, head[i + 3]))
                return true;
            // Other NAL types, such as SEI or PPS, do not decide the result, and scanning
            // continues.
            if (isSliceNal(codec, head[i + 3]))
                return false;
            i += 2;
        }
    }
    return std::nullopt;
}

int nalLengthSizeOf(int codec, const uint8_t* config, size_t size) {
    if (config == nullptr || size == 0 || startsWithStartCode(config, size) || config[0] != 1)
        return 0;
    // avcC: lengthSizeMinusOne in byte 4; hvcC: in byte 21.
    const size_t at = codec == kCodecH265 ? 21 : 4;
    // Only the low two bits hold the length size minus one; for example, 0xFF gives 3 + 1 = 4.
    return size > at ? (config[at] & 3) + 1 : 0;
}

std::vector<uint8_t> annexBFromLengthPrefixed(const uint8_t* data, size_t size, int lengthSize) {
    std::vector<uint8_t> out;
    if (data == nullptr || lengthSize < 1 || lengthSize > 4)
        return out;
    const auto width = static_cast<size_t>(lengthSize);
    out.reserve(size + size / 8);
    size_t at = 0;
    // Example: lengthSize 4 and bytes 00 00 00 02 AA BB give length 2 and output 00 00 00 01 AA
    // BB.
    while (size - at >= width) {
        size_t length = 0;
        for (size_t k = 0; k < width; ++k)
            length = (length << 8) | data[at + k];
        at += width;
        // Comparing against size - at avoids the overflow that at + length could cause.
        if (length > size - at)
            return {};
        out.insert(out.end(), kStartCode, kStartCode + sizeof kStartCode);
        out.insert(out.end(), data + at, data + at + length);
        at += length;
    }
    // Leftover bytes too few for a length field reject the whole access unit.
    if (at != size)
        return {};
    return out;
}

} // namespace korvex
