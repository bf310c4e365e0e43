// Exp-Golomb coding and emulation prevention for the H.264 rewriting of the forge.
#include "H264Bits.h"

namespace korvex::forge::h264 {

// Tracks the run of zero bytes; a 3 after two or more zeros is dropped and resets the run. For
// example, 00 00 03 01 becomes 00 00 01.
QByteArray nalToRbsp(const QByteArray& nal) {
    QByteArray out;
    out.reserve(nal.size());
    int zeros = 0;
    for (int i = 0; i < nal.size(); ++i) {
        const uint8_t b = uint8_t(nal[i]);
        if (zeros >= 2 && b == 3) {
            zeros = 0;
            continue;
        }
        zeros = b == 0 ? zeros + 1 : 0;
        out.append(char(b));
    }
    return out;
}

// For example, 00 00 00 00 becomes 00 00 03 00 00, then 00 00 03 00 00 03 because of the
// trailing-zero rule; the reserve is only a capacity hint.
QByteArray rbspToNal(const QByteArray& rbsp) {
    QByteArray out;
    out.reserve(rbsp.size() + rbsp.size() / 64 + 4);
    int zeros = 0;
    for (int i = 0; i < rbsp.size(); ++i) {
        const uint8_t b = uint8_t(rbsp[i]);
        if (zeros >= 2 && b <= 3) {
            out.append(char(3));
            zeros = 0;
        }
        zeros = b == 0 ? zeros + 1 : 0;
        out.append(char(b));
    }
    // A NAL unit may not end in a zero byte (possible with trailing cabac_zero_words).
    if (!out.isEmpty() && out.endsWith('\0'))
        out.append(char(3));
    return out;
}

BitReader::BitReader(const QByteArray& bytes, int startByte)
    : bytes_(bytes), pos_(int64_t(startByte) * 8) {}

// Reads n bits most significant first. Past the end it sets failed_ and returns 0, keeping the
// bits already consumed.
uint32_t BitReader::bits(int n) {
    uint32_t v = 0;
    for (int i = 0; i < n; ++i) {
        const int64_t byte = pos_ / 8;
        if (byte >= bytes_.size()) {
            failed_ = true;
            return 0;
        }
        v = (v << 1) | ((uint8_t(bytes_[int(byte)]) >> (7 - pos_ % 8)) & 1u);
        ++pos_;
    }
    return v;
}

// Counts leading zeros, then adds a suffix of that many bits to 2^zeros - 1. For example, 00111
// gives 3 + 3 = 6. More than 31 zeros is treated as a failure.
uint32_t BitReader::ue() {
    int zeros = 0;
    while (!failed_ && bits(1) == 0) {
        if (++zeros > 31) {
            failed_ = true;
            return 0;
        }
    }
    if (failed_)
        return 0;
    return ((1u << zeros) - 1u) + bits(zeros);
}

// Odd codes map to positive values, even codes to negative: 1 gives 1, 2 gives -1, 0 gives 0.
int32_t BitReader::se() {
    const uint32_t k = ue();
    return (k & 1u) ? int32_t((k + 1) / 2) : -int32_t(k / 2);
}

// Scans back from the last bit to the final one bit. An all-zero buffer leaves last at -1, so the
// result is false.
bool BitReader::moreRbspData() const {
    // The last one bit of the RBSP is the stop bit; anything before it is data.
    int64_t last = int64_t(bytes_.size()) * 8 - 1;
    while (last >= 0 && ((uint8_t(bytes_[int(last / 8)]) >> (7 - last % 8)) & 1u) == 0)
        --last;
    return pos_ < last;
}

// Appends a zero byte at each byte boundary, then sets bits in it, so out_ always ends with zeros
// in its unused low bits.
void BitWriter::bits(uint32_t value, int n) {
    for (int i = n - 1; i >= 0; --i) {
        if (count_ % 8 == 0)
            out_.append(char(0));
        if ((value >> i) & 1u)
            out_[int(count_ / 8)] = char(uint8_t(out_[int(count_ / 8)]) | (0x80 >> (count_ % 8)));
        ++count_;
    }
}

// len is floor(log2(value + 1)). Value 6 gives v = 7, len = 2, written as 00 then 111.
void BitWriter::ue(uint32_t value) {
    const uint64_t v = uint64_t(value) + 1;
    int len = 0;
    while ((v >> len) > 1)
        ++len;
    bits(0, len);
    bits(uint32_t(v), len + 1);
}

// Positive v maps to 2v - 1 and the rest to -2v, matching se(): 3 gives 5, -1 gives 2.
void BitWriter::se(int32_t value) {
    ue(value > 0 ? uint32_t(2 * value - 1) : uint32_t(-2 * int64_t(value)));
}

void BitWriter::alignWithOnes() {
    while (count_ % 8 != 0)
        bits(1, 1);
}

// The stop bit is always written, so an already aligned writer gains a whole 0x80 byte.
void BitWriter::trailingBits() {
    bits(1, 1);
    while (count_ % 8 != 0)
        bits(0, 1);
}

} // namespace korvex::forge::h264
