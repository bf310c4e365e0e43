#include "Telemetry.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace korvex {

namespace {

constexpr double kKmhPerKnot = 1.852;
// Longest digit run accepted in a numeric field; longer fields are not NMEA.
constexpr size_t kMaxDigits = 9;

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

int32_t knotsToKmh(double knots) {
    const double kmh = std::trunc(knots * kKmhPerKnot);
    if (!(kmh > std::numeric_limits<int32_t>::min()))
        return std::numeric_limits<int32_t>::min();
    if (!(kmh < std::numeric_limits<int32_t>::max()))
        return std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(kmh);
}

// Reads the comma-separated fields of one line without ever looking past its end.
class FieldCursor {
public:
    FieldCursor(const char* begin, const char* end) : pos_(begin), end_(end) {}

    // The next field up to its ","; false when the line ends before a "," follows.
    bool next(const char*& begin, size_t& length) {
        const char* comma = static_cast<const char*>(std::memchr(pos_, ',', end_ - pos_));
        if (comma == nullptr)
            return false;
        begin = pos_;
        length = static_cast<size_t>(comma - pos_);
        pos_ = comma + 1;
        return true;
    }

private:
    const char* pos_;
    const char* end_;
};

size_t digitRun(const char* s, size_t length) {
    size_t n = 0;
    while (n < length && isDigit(s[n]))
        ++n;
    return n;
}

// "digits[.digits]": the integer part and the fraction ("0." followed by the digits).
bool parseDecimal(const char* s, size_t length, int64_t& whole, double& fraction) {
    const size_t wholeDigits = digitRun(s, length);
    if (wholeDigits > kMaxDigits)
        return false;
    whole = 0;
    for (size_t i = 0; i < wholeDigits; ++i)
        whole = whole * 10 + (s[i] - '0');
    fraction = 0.0;
    size_t pos = wholeDigits;
    if (pos < length && s[pos] == '.') {
        ++pos;
        const size_t fractionDigits = digitRun(s + pos, length - pos);
        if (fractionDigits > kMaxDigits)
            return false;
        double scale = 0.1;
        for (size_t i = 0; i < fractionDigits; ++i, scale /= 10.0)
            fraction += (s[pos + i] - '0') * scale;
        pos += fractionDigits;
    }
    return pos == length && length > 0;
}

// hhmmss with an optional "." and up to six digits.
bool validTime(const char* s, size_t length) {
    if (length < 6 || digitRun(s, 6) != 6)
        return false;
    if (length == 6)
        return true;
    return s[6] == '.' && length - 7 <= 6 && digitRun(s + 7, length - 7) == length - 7;
}

// An angle written as (d)ddmm.mmmm, in degrees.
double degreesFromNmea(int64_t whole, double fraction) {
    return fraction / 60.0 + static_cast<double>(whole % 100) / 60.0 +
           static_cast<double>(whole / 100);
}

// An angle field and its hemisphere field (empty or one letter; `negative` is the letter
// that negates). An empty angle keeps `value`, whatever the hemisphere says. An angle beyond
// `maxDegrees` or with 60 minutes or more is no position on Earth: the line is abandoned.
bool parseAngle(FieldCursor& fields, char negative, double maxDegrees, float& value) {
    const char* f;
    size_t n;
    if (!fields.next(f, n))
        return false;
    double degrees = 0.0;
    const bool present = n > 0;
    if (present) {
        int64_t whole;
        double fraction;
        if (!parseDecimal(f, n, whole, fraction))
            return false;
        if (static_cast<double>(whole % 100) + fraction >= 60.0)
            return false;
        degrees = degreesFromNmea(whole, fraction);
        if (degrees > maxDegrees)
            return false;
    }
    if (!fields.next(f, n) || n > 1)
        return false;
    if (present)
        value = static_cast<float>(n == 1 && f[0] == negative ? -degrees : degrees);
    return true;
}

enum class LineResult { Ignored, Abandoned, Parsed };

// Days from 1970-01-01 to a date of the proleptic Gregorian calendar.
int64_t daysFromCivil(int64_t y, unsigned m, unsigned d) {
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

int twoDigits(const char* s) {
    return (s[0] - '0') * 10 + (s[1] - '0');
}

// The time of day (hhmmss[.f]) in milliseconds, when it is a real one.
std::optional<int64_t> timeOfDayMs(const char* s, size_t length) {
    if (length == 0 || !validTime(s, length))
        return std::nullopt;
    const int h = twoDigits(s), m = twoDigits(s + 2), sec = twoDigits(s + 4);
    if (h > 23 || m > 59 || sec > 60)
        return std::nullopt;
    int64_t ms = (int64_t{h} * 3600 + m * 60 + sec) * 1000;
    if (length > 7) {
        double fraction = 0.0, scale = 0.1;
        for (size_t i = 7; i < length; ++i, scale /= 10.0)
            fraction += (s[i] - '0') * scale;
        ms += static_cast<int64_t>(fraction * 1000.0);
    }
    return ms;
}

// Midnight UTC of a ddmmyy date in milliseconds; two-digit years from 80 on are 19yy.
std::optional<int64_t> dateMs(const char* s, size_t length) {
    if (length != 6 || digitRun(s, 6) != 6)
        return std::nullopt;
    const int d = twoDigits(s), m = twoDigits(s + 2), yy = twoDigits(s + 4);
    if (d < 1 || d > 31 || m < 1 || m > 12)
        return std::nullopt;
    const int year = yy >= 80 ? 1900 + yy : 2000 + yy;
    return daysFromCivil(year, unsigned(m), unsigned(d)) * 86400000;
}

// Parses one "$GPRMC" line into `fix`. Fields are only committed when everything the viewer
// uses (status to course) was well formed, so a damaged sentence cannot pass off stale or
// zero coordinates as a valid fix.
LineResult parseLine(const char* begin, const char* end, GpsFix& fix,
                     std::optional<int64_t>* utcMs = nullptr) {
    static constexpr char kTag[] = "$GPRMC";
    constexpr size_t kTagLength = sizeof kTag - 1;
    if (static_cast<size_t>(end - begin) < kTagLength || std::memcmp(begin, kTag, kTagLength) != 0)
        return LineResult::Ignored;

    FieldCursor fields(begin, end);
    GpsFix candidate = fix;
    const char* f;
    size_t n;
    int64_t whole;
    double fraction;

    if (!fields.next(f, n) || n != kTagLength) // the tag itself
        return LineResult::Abandoned;
    if (!fields.next(f, n) || (n > 0 && !validTime(f, n)))
        return LineResult::Abandoned;
    const std::optional<int64_t> dayMs = timeOfDayMs(f, n);
    if (!fields.next(f, n) || n > 1)
        return LineResult::Abandoned;
    if (n == 1)
        candidate.status = static_cast<unsigned char>(f[0]);

    if (!parseAngle(fields, 'S', 90.0, candidate.latitude) ||
        !parseAngle(fields, 'W', 180.0, candidate.longitude))
        return LineResult::Abandoned;

    if (!fields.next(f, n))
        return LineResult::Abandoned;
    if (n > 0) {
        if (!parseDecimal(f, n, whole, fraction))
            return LineResult::Abandoned;
        candidate.speedKmh = knotsToKmh(static_cast<double>(whole) + fraction);
    }

    if (!fields.next(f, n))
        return LineResult::Abandoned;
    if (n > 0) {
        if (!parseDecimal(f, n, whole, fraction))
            return LineResult::Abandoned;
        candidate.course = static_cast<float>(static_cast<double>(whole) + fraction);
    }

    // The date only dates the fix; whatever it and the fields after it hold, the line is done.
    if (utcMs != nullptr) {
        utcMs->reset();
        if (dayMs && fields.next(f, n))
            if (const std::optional<int64_t> midnight = dateMs(f, n))
                *utcMs = *midnight + *dayMs;
    }
    fix = candidate;
    return LineResult::Parsed;
}

} // namespace

GpsFix parseGprmc(NmeaCarry& carry, const char* text, size_t length) {
    GpsFix fix{};
    if (length > 0 && text == nullptr)
        return fix;
    if (carry.fill_ + length >= NmeaCarry::kCapacity)
        return fix;

    char* buffer = carry.buffer_.data();
    if (length > 0)
        std::memcpy(buffer + carry.fill_, text, length);
    const char* const end = buffer + carry.fill_ + length;

    const char* pos = buffer;
    while (pos < end && *pos == '\n')
        ++pos;
    while (pos < end) {
        const char* lf = static_cast<const char*>(std::memchr(pos, '\n', end - pos));
        if (lf == nullptr)
            break;
        const LineResult result = parseLine(pos, lf, fix);
        pos = lf + 1;
        if (result == LineResult::Parsed && fix.status == 'A')
            break;
    }

    size_t rest = static_cast<size_t>(end - pos);
    if (rest > NmeaCarry::kMaxUnfinishedLine &&
        std::memchr(pos, '\n', rest) == nullptr) // never to become a sentence
        rest = 0;
    if (rest > 0 && pos != buffer)
        std::memmove(buffer, pos, rest);
    carry.fill_ = rest;
    return fix;
}

std::vector<NmeaFix> takeGprmcFixes(NmeaCarry& carry, const char* text, size_t length) {
    std::vector<NmeaFix> fixes;
    if (length > 0 && text == nullptr)
        return fixes;
    if (carry.fill_ + length >= NmeaCarry::kCapacity)
        return fixes;

    char* buffer = carry.buffer_.data();
    const size_t carried = carry.fill_;
    if (length > 0)
        std::memcpy(buffer + carry.fill_, text, length);
    const char* const end = buffer + carry.fill_ + length;

    GpsFix fix{};
    const char* pos = buffer;
    while (pos < end) {
        const char* lf = static_cast<const char*>(std::memchr(pos, '\n', end - pos));
        if (lf == nullptr)
            break;
        NmeaFix out;
        if (parseLine(pos, lf, fix, &out.utcMs) == LineResult::Parsed) {
            out.fix = fix;
            out.startedInCarry = pos < buffer + carried;
            fixes.push_back(out);
        }
        pos = lf + 1;
    }

    size_t rest = static_cast<size_t>(end - pos);
    if (rest > NmeaCarry::kMaxUnfinishedLine) // never to become a sentence
        rest = 0;
    if (rest > 0 && pos != buffer)
        std::memmove(buffer, pos, rest);
    carry.fill_ = rest;
    return fixes;
}

bool normaliseStoredFix(uint8_t* payload, size_t size) {
    if (payload == nullptr || size < sizeof(GpsFix))
        return false;
    GpsFix fix;
    std::memcpy(&fix, payload, sizeof fix);
    for (float* angle : {&fix.latitude, &fix.longitude, &fix.course}) {
        const double v = *angle;
        if (!std::isfinite(v))
            continue;
        // Integer division toward zero, done in double so no value can overflow an integer.
        const double degrees = std::trunc(std::trunc(v) / 100.0);
        const double minutes = v - degrees * 100.0;
        *angle = static_cast<float>(degrees + minutes / 60.0);
    }
    fix.speedKmh = knotsToKmh(static_cast<double>(fix.speedKmh));
    std::memcpy(payload, &fix, sizeof fix);
    return true;
}

GSensorConverter::GSensorConverter(Container container)
    : restX_(container == Container::Mp4 ? 2000 : 5000),
      restY_(container == Container::Mp4 ? 6000 : 10000) {}

TelemetrySample GSensorConverter::convert(int64_t timeMs, uint16_t x, uint16_t y, uint16_t z) {
    if (!haveBase_) {
        haveBase_ = true;
        baseMs_ = timeMs;
    }
    // An offset of 0 cannot be told from "not yet fixed": the next reading sets it again.
    if (offsetX_ == 0)
        offsetX_ = static_cast<uint16_t>(restX_ - x);
    if (offsetY_ == 0)
        offsetY_ = static_cast<uint16_t>(restY_ - y);

    // Readings before the first one (a damaged track) are pinned to the base time; the
    // difference is taken unsigned so no time stamp can overflow it.
    constexpr uint64_t kMaxElapsedMs = uint64_t{std::numeric_limits<uint32_t>::max()} * 1000;
    const uint64_t elapsedMs =
        timeMs > baseMs_ ? std::min(static_cast<uint64_t>(timeMs) - static_cast<uint64_t>(baseMs_),
                                    kMaxElapsedMs)
                         : 0;
    const uint64_t elapsedUs = elapsedMs * 1000;
    TelemetrySample sample{};
    sample.sec = static_cast<uint32_t>(elapsedUs / 1000000);
    sample.usec = static_cast<uint32_t>(elapsedUs % 1000000);
    sample.x = static_cast<uint16_t>(x + offsetX_);
    sample.y = static_cast<uint16_t>(y + offsetY_);
    sample.z = static_cast<uint16_t>(z + offsetY_);
    return sample;
}

} // namespace korvex
