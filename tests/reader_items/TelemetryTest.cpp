/*
 * Tests three telemetry helpers. The first is the $GPRMC text parser, which reads recorded text
 * through an NmeaCarry that keeps an unfinished line, and with parseGprmc any text after the first
 * valid fix, for the next call. The second is normaliseStoredFix, which rewrites a binary GpsFix
 * payload in place. The third is GSensorConverter, which turns raw readings into samples measured
 * from its first reading. parseGprmc returns one GpsFix per call, while takeGprmcFixes returns
 * every fix in the text with its own UTC time. Each Gprmc test uses one heap-allocated carry, so
 * fill() after a call shows exactly what the parser kept back.
 */
#include "Telemetry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>

using namespace korvex;

namespace {

// A complete sentence ending in CR LF; expectMunichFix holds what it decodes to: 4807.038 N is 48
// + 7.038/60 = 48.1173 degrees, 01131.000 E is 11 + 31/60 = 11.516666, and 022.4 knots is 22.4 ×
// 1.852 = 41.48, truncated to 41 km/h.
const std::string kSentence =
    "$GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W*6A\r\n";

// Passes the string's bytes and length; the text need not end in a line feed, and whatever is
// unfinished stays in the carry.
GpsFix parse(NmeaCarry& carry, const std::string& text) {
    return parseGprmc(carry, text.data(), text.size());
}

// Copies exactly the first fill() bytes of the carry, so a test can compare the held-back text
// byte for byte.
std::string carried(const NmeaCarry& carry) {
    return std::string(carry.text(), carry.fill());
}

// The signs let S and W sentences reuse these checks, since those hemispheres negate the angle;
// sec and usec are zero because parseGprmc gives no time even though the sentence carries one.
void expectMunichFix(const GpsFix& fix, float latitudeSign = 1.0f, float longitudeSign = 1.0f) {
    EXPECT_EQ(fix.status, uint32_t('A'));
    EXPECT_EQ(fix.sec, 0u);
    EXPECT_EQ(fix.usec, 0u);
    EXPECT_NEAR(fix.latitude, latitudeSign * 48.1173f, 1e-5);
    EXPECT_NEAR(fix.longitude, longitudeSign * 11.516666f, 1e-5);
    EXPECT_EQ(fix.speedKmh, 41);
    EXPECT_NEAR(fix.course, 84.4f, 1e-5);
}

// The carry is 1 MiB: keep it off the stack.
struct Gprmc : ::testing::Test {
    // carry is bound to *owned, so owned must be declared first: members initialise in declaration
    // order, and swapping them would dereference an empty pointer.
    std::unique_ptr<NmeaCarry> owned = std::make_unique<NmeaCarry>();
    NmeaCarry& carry = *owned;
};

TEST_F(Gprmc, ValidSentence) {
    expectMunichFix(parse(carry, kSentence));
    // The whole sentence, CR LF included, is used up; nothing is carried.
    EXPECT_EQ(carry.fill(), 0u);
}

TEST_F(Gprmc, SouthAndWestAreNegative) {
    expectMunichFix(
        parse(carry, "$GPRMC,123519,A,4807.038,S,01131.000,W,022.4,084.4,230394,003.1,W*6A\n"),
        -1.0f, -1.0f);
}

TEST_F(Gprmc, SentenceSplitAcrossTwoRecords) {
    // Without a line feed the RMC text is unfinished, so the fix comes back all zero and its first
    // 30 bytes wait in the carry.
    const GpsFix first = parse(carry, "\n\n" + kSentence.substr(0, 30));
    EXPECT_EQ(first.status, 0u);
    EXPECT_EQ(first.latitude, 0.0f);
    EXPECT_EQ(carry.fill(), 30u); // leading line feeds are not kept
    // The second record completes the carried line, and the fix is decoded from the joined text.
    expectMunichFix(parse(carry, kSentence.substr(30)));
    EXPECT_EQ(carry.fill(), 0u);
}

TEST_F(Gprmc, OtherSentencesAndVoidFixesDoNotStopTheParser) {
    const std::string text = "$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*47\n"
                             "$GPRMC,123518,V,1111.000,N,02222.000,E,001.0,010.0,230394,,*00\n" +
                             kSentence +
                             "$GPRMC,123520,A,5000.000,N,00100.000,E,000.0,000.0,230394,,*00\n";
    // The GGA sentence is ignored and the void V fix does not end the parse; the first A fix is
    // returned.
    expectMunichFix(parse(carry, text));
    // Parsing stopped at the first valid fix: the next sentence waits in the carry.
    EXPECT_EQ(carried(carry), "$GPRMC,123520,A,5000.000,N,00100.000,E,000.0,000.0,230394,,*00\n");
    // Empty input still drains the carry: the held sentence gives 5000.000 N = 50 degrees exactly.
    const GpsFix next = parse(carry, "");
    EXPECT_EQ(next.status, uint32_t('A'));
    EXPECT_NEAR(next.latitude, 50.0f, 1e-6);
    EXPECT_EQ(carry.fill(), 0u);
}

TEST_F(Gprmc, VoidFixIsReturnedWhenNoValidOneFollows) {
    // With only a V sentence and a GSV line, the V fix comes back: 1111.000 is 11 + 11/60 =
    // 11.183333, and 1.0 knot × 1.852 truncates to 1 km/h.
    const GpsFix fix = parse(carry, "$GPRMC,,V,1111.000,N,02222.000,E,001.0,010.0,,,*00\n"
                                    "$GPGSV,3,1,11*00\n");
    EXPECT_EQ(fix.status, uint32_t('V'));
    EXPECT_NEAR(fix.latitude, 11.183333f, 1e-5);
    EXPECT_EQ(fix.speedKmh, 1);
    EXPECT_EQ(carry.fill(), 0u);
}

TEST_F(Gprmc, EmptyFieldsKeepEarlierValues) {
    const GpsFix fix =
        parse(carry, "$GPRMC,123518,V,1111.000,N,02222.000,E,001.0,010.0,230394,,*00\n"
                     "$GPRMC,123519,,,S,,W,,,230394,,*00\n");
    // The hemisphere of an empty angle changes nothing.
    EXPECT_EQ(fix.status, uint32_t('V'));
    // The second sentence leaves status, angles, speed and course empty, so the first one's values
    // stay: 02222.000 is 22 + 22/60 = 22.366666, and S and W do not negate them.
    EXPECT_NEAR(fix.latitude, 11.183333f, 1e-5);
    EXPECT_NEAR(fix.longitude, 22.366666f, 1e-5);
    EXPECT_NEAR(fix.course, 10.0f, 1e-6);
}

TEST_F(Gprmc, MalformedSentencesAreSkipped) {
    // Each line is followed by kSentence, so a line that is wrongly accepted, or that stalls the
    // parser, makes expectMunichFix fail.
    const char* broken[] = {
        "$GPRMC,12351,A,4807.038,N,01131.000,E,022.4,084.4,230394,,*00\n",     // short time
        "$GPRMC,123519.1234567,A,4807.038,N,01131.000,E,022.4,084.4,,,*00\n",  // long fraction
        "$GPRMC,123519,AA,4807.038,N,01131.000,E,022.4,084.4,230394,,*00\n",   // two-letter status
        "$GPRMC,123519,A,48x7.038,N,01131.000,E,022.4,084.4,230394,,*00\n",    // bad latitude
        "$GPRMC,123519,A,4807.038,NN,01131.000,E,022.4,084.4,230394,,*00\n",   // bad hemisphere
        "$GPRMC,123519,A,4807.038,N,01131.000,E,022.4\n",                      // truncated
        "$GPRMC,123519,A,12345678901234567890.5,N,01131.000,E,1,1,230394,,\n", // absurd length
        "$GPRMCX,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,,*00\n",   // other tag
        " $GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,,*00\n",   // not at start
        "$GPRMC\n", "$GPRMC,123519,A",
        // Positions no receiver reports: the line is dropped, not turned into a fix.
        "$GPRMC,123519,A,999999.999,N,01131.000,E,022.4,084.4,230394,,*00\n", // 10000 degrees
        "$GPRMC,123519,A,9100.000,N,01131.000,E,022.4,084.4,230394,,*00\n",   // 91 degrees
        "$GPRMC,123519,A,4807.038,N,18100.000,E,022.4,084.4,230394,,*00\n",   // 181 degrees
        "$GPRMC,123519,A,4860.000,N,01131.000,E,022.4,084.4,230394,,*00\n",   // 60 minutes
        "$GPRMC,123519,A,4807.038,N,01175.500,E,022.4,084.4,230394,,*00\n",   // 75 minutes
    };
    for (const char* line : broken) {
        // Clearing keeps one case's leftover text from reaching the next case.
        carry.clear();
        // The added line feed ends lines that lack one, such as the last two fragments, so
        // kSentence always starts a fresh line.
        const GpsFix fix = parse(carry, std::string(line) + "\n" + kSentence);
        SCOPED_TRACE(line);
        expectMunichFix(fix);
    }
}

// The bounds are inclusive: 90 degrees S and 180 degrees W are kept, while 91 and 181 above are
// dropped.
TEST_F(Gprmc, PolesAndAntimeridianAreStillPositions) {
    const GpsFix fix =
        parse(carry, "$GPRMC,123519,A,9000.000,S,18000.000,W,000.0,000.0,230394,,*00\n");
    EXPECT_EQ(fix.status, uint32_t('A'));
    EXPECT_FLOAT_EQ(fix.latitude, -90.0f);
    EXPECT_FLOAT_EQ(fix.longitude, -180.0f);
}

TEST_F(Gprmc, EverySentenceIsTakenInOrderWithItsOwnTime) {
    // Fractional seconds (.00 and .50) and a date field give each of these sentences its own time.
    const std::string second4 =
        "$GPRMC,063004.00,A,3733.0000,N,12658.0000,E,000.0,000.0,121226,,,A*00\r\n";
    const std::string second5 =
        "$GPRMC,063005.50,A,3734.0000,N,12659.0000,E,000.0,000.0,121226,,,A*00\r\n";
    const std::string undated = "$GPRMC,063006,V,3735.0000,N,12659.0000,E,,,,,*00\n";
    // The record of 06:30:03 ends with half of the sentence of 06:30:04.
    EXPECT_TRUE(takeGprmcFixes(carry, second4.data(), 30).empty());
    // This is the rest of second4, then second5, the undated void sentence, and a fragment with no
    // line feed that must stay carried.
    const std::string next = second4.substr(30) + second5 + undated + "$GPRMC,0630";
    const std::vector<NmeaFix> fixes = takeGprmcFixes(carry, next.data(), next.size());
    ASSERT_EQ(fixes.size(), 3u);
    // Only the fix whose text began in the previous record is flagged.
    EXPECT_TRUE(fixes[0].startedInCarry);
    EXPECT_FALSE(fixes[1].startedInCarry);
    EXPECT_NEAR(fixes[0].fix.latitude, 37.55f, 1e-5);
    EXPECT_NEAR(fixes[1].fix.latitude, 37.566666f, 1e-5);
    constexpr int64_t kMidnight = 1797033600000; // 2026-12-12 00:00 UTC
    // The time is the date's midnight plus the time of day: 6×3600 + 30×60 + 4 = 23,404 s, which
    // is 23,404,000 ms; second5 adds 500 ms for ".50".
    EXPECT_EQ(fixes[0].utcMs, kMidnight + (6 * 3600 + 30 * 60 + 4) * 1000);
    EXPECT_EQ(fixes[1].utcMs, kMidnight + (6 * 3600 + 30 * 60 + 5) * 1000 + 500);
    EXPECT_EQ(fixes[2].fix.status, uint32_t('V'));
    EXPECT_FALSE(fixes[2].utcMs.has_value()) << "no date, no time of its own";
    EXPECT_EQ(carried(carry), "$GPRMC,0630");
}

TEST_F(Gprmc, ImpossibleTimesAndDatesGiveNoTime) {
    // Each line still yields a fix, but hour 25, day 32, month 13 or a four-digit date field give
    // it no UTC time.
    const char* lines[] = {
        "$GPRMC,256000,A,3733.0000,N,12658.0000,E,0,0,121226,,\n", // hour 25
        "$GPRMC,063000,A,3733.0000,N,12658.0000,E,0,0,321226,,\n", // day 32
        "$GPRMC,063000,A,3733.0000,N,12658.0000,E,0,0,121326,,\n", // month 13
        "$GPRMC,063000,A,3733.0000,N,12658.0000,E,0,0,1212,,\n",   // short date
    };
    for (const char* line : lines) {
        carry.clear();
        const std::vector<NmeaFix> fixes = takeGprmcFixes(carry, line, std::strlen(line));
        ASSERT_EQ(fixes.size(), 1u) << line;
        EXPECT_FALSE(fixes[0].utcMs.has_value()) << line;
    }
}

// Once the carry holds a partial line, text that would fill exactly the remaining room is refused
// whole: no fix comes back and the carry is unchanged.
TEST_F(Gprmc, TextThatDoesNotFitIsDropped) {
    parse(carry, "$GPRMC,123519,A,4807");
    const std::string carriedBefore = carried(carry);
    std::string huge(NmeaCarry::kCapacity - carry.fill(), 'x');
    const GpsFix fix = parseGprmc(carry, huge.data(), huge.size());
    EXPECT_EQ(fix.status, 0u);
    EXPECT_EQ(carried(carry), carriedBefore);
    // One byte less fits.
    huge.resize(huge.size() - 1);
    huge.back() = '\n';
    // This fits. The line feed ends the joined partial line and x's as an invalid line, so the
    // carry empties and a later sentence parses normally.
    parseGprmc(carry, huge.data(), huge.size());
    EXPECT_EQ(carry.fill(), 0u);
    expectMunichFix(parse(carry, kSentence));
}

TEST_F(Gprmc, EndlessLineDoesNotBlockLaterText) {
    // An unfinished line longer than kMaxUnfinishedLine is thrown away instead of carried.
    const std::string garbage(NmeaCarry::kMaxUnfinishedLine + 1, '$');
    parse(carry, garbage);
    EXPECT_EQ(carry.fill(), 0u);
    // Without dropping it, a few hundred such records would fill the carry for good.
    for (int i = 0; i < 300; ++i)
        parse(carry, std::string(NmeaCarry::kMaxUnfinishedLine, 'z'));
    // The leading line feed ends any leftover z text, so kSentence starts its own line.
    expectMunichFix(parse(carry, "\n" + kSentence));
}

TEST_F(Gprmc, HostileBytesNeverCrash) {
    // A fixed linear congruential sequence makes every run produce the same input. Lengths run
    // from 0 to 599 bytes, drawn from RMC characters, line feed, NUL and 0xff.
    uint32_t state = 12345;
    std::string text;
    for (int round = 0; round < 200; ++round) {
        text.clear();
        const size_t length = (state = state * 1103515245u + 12345u) % 600;
        for (size_t i = 0; i < length; ++i) {
            state = state * 1103515245u + 12345u;
            const char pool[] = "$GPRMC,.0123456789AVNSEW\n\0\xff";
            // sizeof pool - 1 drops only the literal's terminating NUL, so the embedded \0 can
            // still be picked.
            text += pool[(state >> 16) % (sizeof pool - 1)];
        }
        parse(carry, text);
        // After any input the carry must stay below capacity.
        ASSERT_LT(carry.fill(), NmeaCarry::kCapacity);
    }
    carry.clear();
    expectMunichFix(parse(carry, kSentence));
}

// Angles are stored as degrees and minutes: 3745.5 is 37 + 45.5/60 = 37.758333. The sign of
// -12725.25 is kept, course 4.5 comes out as 4.5/60 = 0.075, and 50 knots becomes 92 km/h.
TEST(StoredFix, AnglesAndSpeedAreConverted) {
    GpsFix stored{};
    stored.status = 'A';
    stored.sec = 1700000000;
    stored.usec = 250000;
    stored.latitude = 3745.5f;
    stored.longitude = -12725.25f;
    stored.course = 4.5f;
    stored.speedKmh = 50; // knots as stored
    uint8_t payload[32];
    // Byte 28 must stay 0xEE: only the fix at the front of the payload may be rewritten.
    std::memset(payload, 0xEE, sizeof payload);
    std::memcpy(payload, &stored, sizeof stored);

    ASSERT_TRUE(normaliseStoredFix(payload, sizeof payload));
    GpsFix fix;
    std::memcpy(&fix, payload, sizeof fix);
    EXPECT_EQ(fix.status, uint32_t('A'));
    EXPECT_EQ(fix.sec, 1700000000u);
    EXPECT_EQ(fix.usec, 250000u);
    EXPECT_NEAR(fix.latitude, 37.758333f, 1e-5);
    EXPECT_NEAR(fix.longitude, -(127.0f + 25.25f / 60.0f), 1e-4);
    EXPECT_NEAR(fix.course, 0.075f, 1e-6);
    EXPECT_EQ(fix.speedKmh, 92); // trunc(50 x 1.852)
    EXPECT_EQ(payload[28], 0xEE);
}

TEST(StoredFix, ShortPayloadIsLeftAlone) {
    // A 27-byte payload is refused and left untouched; a null pointer is refused even with length
    // 28.
    uint8_t payload[27] = {'A'};
    payload[12] = 0x42;
    EXPECT_FALSE(normaliseStoredFix(payload, sizeof payload));
    EXPECT_EQ(payload[12], 0x42);
    EXPECT_FALSE(normaliseStoredFix(nullptr, 28));
}

TEST(StoredFix, ExtremeValuesStaySafe) {
    GpsFix stored{};
    stored.latitude = std::numeric_limits<float>::max();
    stored.longitude = std::numeric_limits<float>::quiet_NaN();
    stored.speedKmh = std::numeric_limits<int32_t>::max();
    uint8_t payload[28];
    std::memcpy(payload, &stored, sizeof stored);
    ASSERT_TRUE(normaliseStoredFix(payload, sizeof payload));
    GpsFix fix;
    std::memcpy(&fix, payload, sizeof fix);
    // Speed in knots × 1.852 would exceed INT32_MAX, so it stays at the maximum instead of
    // overflowing, and NaN passes through unchanged.
    EXPECT_EQ(fix.speedKmh, std::numeric_limits<int32_t>::max());
    EXPECT_TRUE(std::isnan(fix.longitude));
}

TEST(GSensor, FirstReadingSitsOnTheRestValues) {
    const struct {
        GSensorConverter::Container container;
        uint16_t x, y;
    } cases[] = {{GSensorConverter::Container::Mp4, 2000, 6000},
                 {GSensorConverter::Container::Mf2, 5000, 10000}};
    for (const auto& c : cases) {
        GSensorConverter converter(c.container);
        // The first reading defines time zero and is moved to the container's rest values (Mp4
        // 2000/6000, Mf2 5000/10000); each axis offset is rest minus raw, in 16-bit arithmetic.
        const TelemetrySample first = converter.convert(90000, 1234, 50000, 60000);
        EXPECT_EQ(first.sec, 0u);
        EXPECT_EQ(first.usec, 0u);
        EXPECT_EQ(first.x, c.x);
        EXPECT_EQ(first.y, c.y);
        // For Mp4: the Y offset 6000 − 50000 wraps to 21536, and 60000 + 21536 wraps to 16000.
        EXPECT_EQ(first.z, uint16_t(60000 + uint16_t(c.y - 50000))); // Z uses the Y offset

        // The time runs in milliseconds: 92345 − 90000 = 2345 ms, which is 2 s and 345000 µs; the
        // raw axis changes of +10, −10 and +10 carry straight through.
        const TelemetrySample later = converter.convert(92345, 1244, 49990, 60010);
        EXPECT_EQ(later.sec, 2u);
        EXPECT_EQ(later.usec, 345000u);
        EXPECT_EQ(later.x, c.x + 10);
        EXPECT_EQ(later.y, c.y - 10);
        EXPECT_EQ(later.z, uint16_t(first.z + 10));
    }
}

TEST(GSensor, ZeroOffsetIsTakenAgainFromTheNextReading) {
    GSensorConverter converter(GSensorConverter::Container::Mp4);
    // The raw X of 2000 equals the Mp4 rest value, so the X offset is 0, which is treated as not
    // yet taken.
    converter.convert(0, 2000, 100, 0); // X offset 0, Y offset 5900
    const TelemetrySample second = converter.convert(10, 2100, 200, 0);
    EXPECT_EQ(second.x, 2000); // offset taken from this reading: -100
    EXPECT_EQ(second.y, 6100);
    const TelemetrySample third = converter.convert(20, 2150, 200, 0);
    EXPECT_EQ(third.x, 2050); // and kept from then on
}

// Elapsed time is clamped: a time before the first reading gives zero, and a span past the 32-bit
// seconds range gives UINT32_MAX.
TEST(GSensor, TimesBeforeTheFirstReadingDoNotWrap) {
    GSensorConverter converter(GSensorConverter::Container::Mp4);
    converter.convert(std::numeric_limits<int64_t>::max(), 1, 1, 1);
    const TelemetrySample earlier = converter.convert(std::numeric_limits<int64_t>::min(), 1, 1, 1);
    EXPECT_EQ(earlier.sec, 0u);
    EXPECT_EQ(earlier.usec, 0u);

    GSensorConverter far(GSensorConverter::Container::Mf2);
    far.convert(std::numeric_limits<int64_t>::min(), 1, 1, 1);
    const TelemetrySample late = far.convert(std::numeric_limits<int64_t>::max(), 1, 1, 1);
    EXPECT_EQ(late.sec, std::numeric_limits<uint32_t>::max());
}

} // namespace
