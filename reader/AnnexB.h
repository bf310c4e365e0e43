// Start-code delimited (Annex-B) H.264 / H.265 helpers for per-recording media: decoder
// configuration records turned into parameter sets, and key-frame detection for containers
// that do not flag key frames.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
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

// The same decided from the first bytes of an access unit: true at the first IRAP / IDR slice or
// parameter set, false at the first other slice; nothing when the bytes end before either.
std::optional<bool> annexBKeyFrameFromHead(int codec, const uint8_t* head, size_t size);

// Bytes of the NAL length fields of an avcC / hvcC configuration record (1 to 4), or 0 when the
// configuration is in Annex-B form, empty or damaged.
int nalLengthSizeOf(int codec, const uint8_t* config, size_t size);

// An access unit of `lengthSize`-byte big-endian NAL lengths in Annex-B form (4-byte start
// codes); empty when the lengths do not add up to the size.
std::vector<uint8_t> annexBFromLengthPrefixed(const uint8_t* data, size_t size, int lengthSize);

} // namespace korvex
