#include "DeviceConfigTransfer.h"

#include "BlockBytes.h"
#include "DeviceConfigFile.h"

#include <algorithm>
#include <cstring>

namespace korvex::config {

namespace {

// Writes of step 1 that reach past its end are overwritten by the later steps, which run
// afterwards and carry their bytes unchanged; so step 1 only changes bytes before this limit.
constexpr int kStepOneLimit = kInfoSectionEnd;

// A fixed-width string: at most width - 1 characters up to the first zero, then zeros to the
// end of the field (a string that fills its field is cut one character short).
void copyFixedString(const uint8_t* from, uint8_t* to, int offset, int width) {
    const int end = std::min(offset + width, kStepOneLimit);
    const auto* src = reinterpret_cast<const char*>(from + offset);
    const int length = int(strnlen(src, size_t(width - 1)));
    for (int i = offset; i < end; ++i)
        to[i] = (i - offset) < length ? from[i] : 0;
}

void informationStep(const uint8_t* from, uint8_t* to) {
    int at = kInfoSectionOffset + 4; // the leading 32-bit value moves as it is
    copyFixedString(from, to, at, 64);
    at += 64;
    copyFixedString(from, to, at, 32);
    at += 32;
    copyFixedString(from, to, at, 32);

    const uint32_t count =
        std::min(uint32_t(readI32(from, kInfoEntryCountOffset)), kInfoMaxEntries);
    writeI32(to, kInfoEntryCountOffset, int32_t(count));
    for (uint32_t i = 0; i < count; ++i) {
        const int entry = kInfoEntriesOffset + int(i) * kInfoEntrySize;
        copyFixedString(from, to, entry, 32);
        copyFixedString(from, to, entry + 32, 64);
        // two 32-bit values at entry + 96 and + 100 move as they are
        copyFixedString(from, to, entry + 104, 256);
    }
}

} // namespace

void transferDeviceConfig(const uint8_t* from, uint8_t* to) {
    // Header, steps 0 to 12: the sections cover the block; every byte the recorder relies on
    // moves unchanged (bytes between sections included). Step 1 then applies its rules to the
    // part of the information section that no later step covers.
    std::memcpy(to, from, size_t(kDeviceConfigSize));
    informationStep(from, to);
}

} // namespace korvex::config
