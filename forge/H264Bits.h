// Bit-level reading and writing of H.264 syntax: exp-Golomb codes and the emulation prevention
// bytes that separate a NAL unit's raw payload (RBSP) from its bytes on the wire.
#pragma once

#include <QByteArray>

#include <cstdint>

namespace korvex::forge::h264 {

// Removes the 0x03 of every 00 00 03 sequence.
QByteArray nalToRbsp(const QByteArray& nal);
// Inserts 0x03 wherever two zero bytes would be followed by a byte of 0 to 3.
QByteArray rbspToNal(const QByteArray& rbsp);

class BitReader {
public:
    explicit BitReader(const QByteArray& bytes, int startByte = 0);
    uint32_t bits(int n);
    bool flag() { return bits(1) != 0; }
    uint32_t ue();
    int32_t se();
    bool failed() const { return failed_; } // read past the end
    int64_t position() const { return pos_; }
    bool byteAligned() const { return pos_ % 8 == 0; }
    bool moreRbspData() const; // data before the stop bit

private:
    const QByteArray& bytes_;
    int64_t pos_;
    bool failed_ = false;
};

class BitWriter {
public:
    void bits(uint32_t value, int n);
    void flag(bool v) { bits(v ? 1 : 0, 1); }
    void ue(uint32_t value);
    void se(int32_t value);
    // Pads with one bits up to the next byte boundary (CABAC alignment).
    void alignWithOnes();
    // rbsp_trailing_bits: a one bit, then zeros to the byte boundary.
    void trailingBits();
    bool byteAligned() const { return count_ % 8 == 0; }
    QByteArray bytes() const { return out_; }

private:
    QByteArray out_;
    int64_t count_ = 0;
};

} // namespace korvex::forge::h264
