// Start-code delimited (Annex-B) H.264 / H.265 helpers for per-recording media: decoder
// configuration records turned into parameter sets, and key-frame detection for containers
// that do not flag key frames.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace korvex {

// Media library codec codes.
constexpr int kCodecH264 = 22;
constexpr int kCodecH265 = 23;

// A stream's codec configuration as parameter sets in Annex-B form. MP4 files keep it as an
// avcC / hvcC record, which is converted; configuration already in Annex-B form is returned as
// it is. A record that is damaged yields what could be read before the damage.
std::vector<uint8_t> annexBParameterSets(int codec, const uint8_t* config, size_t size);

// True when the access unit holds an IDR / IRAP picture or starts with a sequence parameter set.
bool isAnnexBKeyFrame(int codec, const uint8_t* data, size_t size);

} // namespace korvex
