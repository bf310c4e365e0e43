// Decoding of the recorder's telemetry: "$GPRMC" text of bank media, the stored GPS fix of
// per-recording media and the raw G-sensor readings of per-recording media.
#pragma once

#include "RecordFormat.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace korvex {

// One "$GPRMC" sentence as the receiver wrote it.
struct NmeaFix {
    GpsFix fix; // seconds and microseconds 0, as for parseGprmc
    // The sentence began in text an earlier record left in the carry: it belongs to that
    // record's time, not to the one that completed it.
    bool startedInCarry = false;
    // UTC of the sentence's own time and date fields, when it carries both.
    std::optional<int64_t> utcMs;
};

// Text of GPS records that did not yet end in a line feed; a sentence may be split across
// two records. Each parser of a GPS stream owns its own carry.
class NmeaCarry {
public:
    static constexpr size_t kCapacity = 1048576;
    // No NMEA sentence comes near this; an unfinished line that grows past it is garbage
    // and is dropped instead of filling the carry for good.
    static constexpr size_t kMaxUnfinishedLine = 4096;

    NmeaCarry() : buffer_(kCapacity) {}

    size_t fill() const { return fill_; }
    const char* text() const { return buffer_.data(); }
    void clear() { fill_ = 0; }

private:
    friend GpsFix parseGprmc(NmeaCarry& carry, const char* text, size_t length);
    friend std::vector<NmeaFix> takeGprmcFixes(NmeaCarry& carry, const char* text, size_t length);

    std::vector<char> buffer_;
    size_t fill_ = 0;
};

// Appends `text` to the carry and returns the first valid ("A") fix of its complete lines,
// consuming the text up to and including that line. Without one, all complete lines are
// consumed and the fields of the last well-formed "$GPRMC" line (or zeros) come back. Text
// that would not fit the carry is dropped and an all-zero fix is returned.
GpsFix parseGprmc(NmeaCarry& carry, const char* text, size_t length);

// Appends `text` to the carry and returns every complete "$GPRMC" sentence in it, in order,
// valid or not (empty fields keep the values of the sentence before, as in parseGprmc). Only
// an unfinished last line stays in the carry, so no sentence waits for a later record. Text
// that would not fit the carry is dropped.
std::vector<NmeaFix> takeGprmcFixes(NmeaCarry& carry, const char* text, size_t length);

// Converts a stored fix of per-recording media in place: the three angles from ddmm.mmmm
// to degrees, the speed from knots to km/h. Returns false, touching nothing, when the
// payload is shorter than a fix.
bool normaliseStoredFix(uint8_t* payload, size_t size);

// Turns the raw G-sensor readings of one recording into samples: times relative to the
// first reading, axes shifted so the first reading sits on the container's rest values.
class GSensorConverter {
public:
    enum class Container { Mp4, Mf2 };

    explicit GSensorConverter(Container container);

    TelemetrySample convert(int64_t timeMs, uint16_t x, uint16_t y, uint16_t z);

private:
    uint16_t restX_;
    uint16_t restY_;
    bool haveBase_ = false;
    int64_t baseMs_ = 0;
    uint16_t offsetX_ = 0;
    uint16_t offsetY_ = 0;
};

} // namespace korvex
