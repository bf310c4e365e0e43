// Little-endian access to fields of the device configuration block (all integers in the
// recorder's files are little-endian, Overview).
#pragma once

#include <cstdint>

namespace korvex::config {

inline int32_t readI32(const uint8_t* block, int offset) {
    const uint8_t* p = block + offset;
    uint32_t v = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
    return int32_t(v);
}

inline void writeI32(uint8_t* block, int offset, int32_t value) {
    uint32_t v = uint32_t(value);
    uint8_t* p = block + offset;
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}

} // namespace korvex::config
