// Fixed parameter sets the recorder leaves out of its streams: the H.264 stream headers put in
// front of bank-media video frames, and the H.265 parameter sets an export needs per picture size.
#pragma once

#include <cstddef>
#include <cstdint>

namespace korvex {

constexpr size_t kBankStreamHeaderSize = 23;
constexpr size_t kHevcParameterSetsSize = 103;

struct ByteView {
    const uint8_t* data = nullptr;
    size_t size = 0;
};

// The Annex-B sequence and picture parameter sets a bank-media frame of this resolution code
// needs in front of it; empty for codes whose frames carry their own. Backward play also uses
// the 720p header for code 0, the recorder's default 720p code.
ByteView bankStreamHeader(uint8_t resolutionCode, bool backward);

// The 103-byte Annex-B H.265 video, sequence and picture parameter sets for 2560 x 1440,
// 1920 x 1080 and 1280 x 720; empty for any other size.
ByteView hevcParameterSets(int width, int height);

} // namespace korvex
