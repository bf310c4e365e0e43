// Codec configuration records and access units: avcC / hvcC parameter sets, NAL lengths turned
// into start codes, key-frame detection.
#include "AnnexB.h"
#include "FuzzInput.h"

using namespace korvex;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::InputCursor in(data, size);
    // Bit 0 of the first byte picks H.265, otherwise H.264.
    const uint8_t selector = in.take<uint8_t>();
    const int codec = (selector & 1) != 0 ? kCodecH265 : kCodecH264;
    // Configuration size in 4-byte units, up to 1020 bytes; a short input gives fewer.
    const size_t configSize = in.take<uint8_t>() * 4u;
    const std::vector<uint8_t> config = in.bytes(configSize);
    const std::vector<uint8_t> unit = in.rest();

    annexBParameterSets(codec, config.data(), config.size());
    const int lengthSize = nalLengthSizeOf(codec, config.data(), config.size());
    // Any length size outside 0..4 traps.
    if (lengthSize < 0 || lengthSize > 4)
        __builtin_trap();
    const std::vector<uint8_t> annexB =
        annexBFromLengthPrefixed(unit.data(), unit.size(), lengthSize > 0 ? lengthSize : 4);
    isAnnexBKeyFrame(codec, unit.data(), unit.size());
    isAnnexBKeyFrame(codec, annexB.data(), annexB.size());
    annexBKeyFrameFromHead(codec, unit.data(), unit.size());
    return 0;
}
