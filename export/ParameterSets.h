// The decoder configuration of an exported video track, taken from the stream itself.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace korvex {

// The parameter-set NAL units (H.264 SPS and PPS; H.265 VPS, SPS and PPS), each with a 4-byte
// start code, that stand in the Annex-B access unit before its first picture slice. Empty when
// the access unit carries none. `codec` is a media library code (kCodecH264 or kCodecH265).
std::vector<uint8_t> leadingParameterSets(int codec, const uint8_t* data, size_t size);

} // namespace korvex
