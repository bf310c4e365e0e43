#include "ParameterSets.h"

#include "AnnexB.h"

namespace korvex {

namespace {

struct NalUnit {
    size_t begin; // first byte after the start code
    size_t end;   // one past the last byte
};

// Finds the next start code at or after `from`; the position of its first byte and its length.
bool nextStartCode(const uint8_t* d, size_t size, size_t from, size_t& at, size_t& length) {
    for (size_t i = from; i + 3 <= size; ++i) {
        if (d[i] != 0 || d[i + 1] != 0)
            continue;
        if (d[i + 2] == 1) {
            at = i;
            length = 3;
            return true;
        }
        if (d[i + 2] == 0 && i + 4 <= size && d[i + 3] == 1) {
            at = i;
            length = 4;
            return true;
        }
    }
    return false;
}

} // namespace

std::vector<uint8_t> leadingParameterSets(int codec, const uint8_t* data, size_t size) {
    std::vector<uint8_t> sets;
    if (data == nullptr)
        return sets;
    size_t at = 0;
    size_t length = 0;
    if (!nextStartCode(data, size, 0, at, length))
        return sets;
    for (;;) {
        NalUnit nal{at + length, size};
        size_t nextAt = 0;
        size_t nextLength = 0;
        const bool more = nextStartCode(data, size, nal.begin, nextAt, nextLength);
        if (more)
            nal.end = nextAt;
        // Trailing zero bytes belong to the next start code, not to this unit.
        while (nal.end > nal.begin && data[nal.end - 1] == 0)
            --nal.end;
        if (nal.end > nal.begin) {
            const uint8_t header = data[nal.begin];
            bool parameterSet = false;
            bool picture = false;
            if (codec == kCodecH264) {
                const int type = header & 0x1F;
                parameterSet = type == 7 || type == 8;
                picture = type >= 1 && type <= 5;
            } else {
                const int type = (header >> 1) & 0x3F;
                parameterSet = type >= 32 && type <= 34;
                picture = type <= 31;
            }
            if (picture)
                break;
            if (parameterSet) {
                static const uint8_t kStartCode[] = {0, 0, 0, 1};
                sets.insert(sets.end(), kStartCode, kStartCode + 4);
                sets.insert(sets.end(), data + nal.begin, data + nal.end);
            }
        }
        if (!more)
            break;
        at = nextAt;
        length = nextLength;
    }
    return sets;
}

} // namespace korvex
