// Telemetry packets of per-recording media: items converted, hostile counts and lengths contained.
#include "RecordFixture.h"

#include "DataPacket.h"

#include <cstring>

using namespace korvex;
using namespace korvex::test;

namespace {

// Short aliases so the expected item-type lists below stay readable.
constexpr uint16_t G = kRecordGSensor;
constexpr uint16_t P = kRecordGps;

// Keeps the types in the order the parser returned them, so each case checks which items survived
// and also their order.
std::vector<uint16_t> itemTypes(const DataPacketContents& contents) {
    std::vector<uint16_t> types;
    for (const TelemetryItem& item : contents.items)
        types.push_back(item.type);
    return types;
}

// Builds one kind-1 entry: 20 bytes with the length in host byte order at bytes 16 to 19, then
// that many 0x5a bytes only when the length is under 64. Larger lengths are claimed but not
// present: kind1Entry(5) is 25 bytes, while kind1Entry(0xFFFFFF00) is just the 20-byte head.
std::vector<uint8_t> kind1Entry(uint32_t length) {
    std::vector<uint8_t> entry(20, 0);
    std::memcpy(entry.data() + 16, &length, sizeof length);
    entry.resize(20 + (length < 64 ? length : 0), 0x5a);
    return entry;
}

} // namespace

// One parser case: the name is shown through SCOPED_TRACE, and expected lists the item types that
// must come back, in order.
struct PacketCase {
    const char* name;
    std::vector<uint8_t> bytes;
    std::vector<uint16_t> expected;
};

// Each packet is made by the builder, often with a claimed count or length that disagrees with the
// bytes behind it. The expected lists show which items survive. An item whose claims reach past
// the packet leaves nothing at all. A G-sensor or GPS item whose own bytes are merely short or
// empty is dropped, and the item after it is still read.
TEST(DataPacket, ItemsAreReadUntilOneRunsPastThePacket) {
    // Twenty zero bytes: a GPS body that holds far less than the 136 bytes the builder writes for
    // a real fix.
    const std::vector<uint8_t> body20(20, 0);
    // Two kind-1 entries totalling 45 bytes (20 + 5, then 20 + 0), to match the count of 2 given
    // with them below.
    std::vector<uint8_t> twoKind1 = kind1Entry(5);
    const std::vector<uint8_t> second = kind1Entry(0);
    twoKind1.insert(twoKind1.end(), second.begin(), second.end());

    const PacketCase cases[] = {
        {"G-sensor and GPS",
         DataPacketBuilder().gsensor({{0, 1, 2, 3}}).gps(3, 1, 2, 3, 4).bytes(),
         {G, P}},
        {"count beyond the readings",
         DataPacketBuilder().gsensor({{0, 1, 2, 3}}, 199).gps(3, 1, 2, 3, 4).bytes(),
         {}},
        // Above 199 readings the item is not believed: only its header is passed over.
        {"G-sensor item of no readings",
         DataPacketBuilder().item(3, 0, 0, {}).gps(3, 1, 2, 3, 4).bytes(),
         {P}},
        {"count above 199",
         DataPacketBuilder().item(3, 0, 200, {}).gps(3, 1, 2, 3, 4).bytes(),
         {P}},
        {"GPS length beyond the packet",
         DataPacketBuilder().gps(3, 1, 2, 3, 4, 100000).bytes(),
         {}},
        {"GPS length too short for a reading",
         DataPacketBuilder().item(2, 20, 1, body20).gsensor({{0, 1, 2, 3}}).bytes(),
         {G}},
        {"kind 4 entries",
         DataPacketBuilder().item(4, 0, 2, std::vector<uint8_t>(38, 7)).gps(2, 1, 2, 3, 4).bytes(),
         {P}},
        {"kind 4 count beyond the packet",
         DataPacketBuilder().item(4, 0, 0x10000000, {}).gps(2, 1, 2, 3, 4).bytes(),
         {}},
        {"kind 1 entries",
         DataPacketBuilder().item(1, 0, 2, twoKind1).gps(2, 1, 2, 3, 4).bytes(),
         {P}},
        {"kind 1 entry length beyond the packet",
         DataPacketBuilder().item(1, 0, 2, kind1Entry(0xFFFFFF00u)).gps(2, 1, 2, 3, 4).bytes(),
         {}},
        {"kind 1 count beyond the packet",
         DataPacketBuilder().item(1, 0, 0xFFFFFFFFu, kind1Entry(0)).bytes(),
         {}},
        {"other kind",
         DataPacketBuilder().item(9, 5000, 5000, {}).gsensor({{0, 1, 2, 3}}).bytes(),
         {G}},
        {"too short for an item", std::vector<uint8_t>(12 + 31, 0), {}},
        {"empty", {}, {}},
    };
    // A fresh Mp4 converter for each case, so no case sees state left by another. The time
    // arguments 1 and 2 play no part in these checks.
    for (const PacketCase& c : cases) {
        SCOPED_TRACE(c.name);
        GSensorConverter converter(GSensorConverter::Container::Mp4);
        // The empty case passes nullptr with size 0, so the parser's null path is exercised and
        // not only its short-input path.
        const DataPacketContents contents = parseDataPacket(
            c.bytes.empty() ? nullptr : c.bytes.data(), c.bytes.size(), converter, 1, 2);
        EXPECT_EQ(itemTypes(contents), c.expected);
    }
}

// Two G-sensor readings and two GPS fixes go through both containers. The first reading maps to
// the container's rest values, and the second is offset from it. For example, x = restX + (110 −
// 100) and y = restY + (205 − 200). z is 310 − 200 + restY, measured against the first reading's
// y. The 40-unit time step becomes 40000 µs.
TEST(DataPacket, ReadingsBecomeSamplesAndFixes) {
    const std::vector<uint8_t> bytes = DataPacketBuilder()
                                           .gsensor({{1000, 100, 200, 300}, {1040, 110, 205, 310}})
                                           .gps(3, 3745.5, 12700.25, 10.9, 90.25)
                                           .gps(1, 0, 0, 0, 0)
                                           .bytes();
    // Per container, the x and y values the converter gives the first reading.
    struct Case {
        GSensorConverter::Container container;
        uint16_t restX;
        uint16_t restY;
    };
    for (const Case& c : {Case{GSensorConverter::Container::Mp4, 2000, 6000},
                          Case{GSensorConverter::Container::Mf2, 5000, 10000}}) {
        // The rest X value is enough to tell the two container cases apart in a failure message.
        SCOPED_TRACE(c.restX);
        GSensorConverter converter(c.container);
        const DataPacketContents contents =
            parseDataPacket(bytes.data(), bytes.size(), converter, 1797000001, 250000);
        // The fix of type 1 is still kept as an item; only its status differs.
        ASSERT_EQ(itemTypes(contents), (std::vector<uint16_t>{G, P, P}));
        ASSERT_EQ(contents.samples.size(), 2u);
        // The G-sensor item's payload is rewritten to 28 bytes. From byte 14 it holds a
        // TelemetrySample equal to the last converted sample.
        ASSERT_EQ(contents.items[0].payload.size(), 28u);
        TelemetrySample stored;
        // Copied out with memcpy, because the sample sits at an unaligned offset in the payload.
        std::memcpy(&stored, contents.items[0].payload.data() + 14, sizeof stored);
        for (const TelemetrySample& s : {contents.samples[1], stored}) {
            // Unary plus gives a plain value of each field for EXPECT_EQ to compare.
            EXPECT_EQ(+s.sec, 0u);
            EXPECT_EQ(+s.usec, 40000u);
            EXPECT_EQ(+s.x, c.restX + 10);
            EXPECT_EQ(+s.y, c.restY + 5);
            EXPECT_EQ(+s.z, 310 + c.restY - 200);
        }
        EXPECT_EQ(+contents.samples[0].x, c.restX);
        EXPECT_EQ(+contents.samples[0].y, c.restY);

        ASSERT_EQ(contents.items[1].payload.size(), sizeof(GpsFix));
        GpsFix fix;
        std::memcpy(&fix, contents.items[1].payload.data(), sizeof fix);
        // Fix type 3 yields status 'A'; the type-1 fix checked at the end yields '0'.
        EXPECT_EQ(+fix.status, uint32_t{'A'});
        EXPECT_EQ(+fix.sec, 1797000001u);
        EXPECT_EQ(+fix.usec, 250000u);
        EXPECT_FLOAT_EQ(+fix.latitude, 3745.5f);
        EXPECT_FLOAT_EQ(+fix.longitude, 12700.25f);
        EXPECT_FLOAT_EQ(+fix.course, 90.25f);
        EXPECT_EQ(+fix.speedKmh, 10); // knots, truncated; the read thread converts to km/h
        std::memcpy(&fix, contents.items[2].payload.data(), sizeof fix);
        EXPECT_EQ(+fix.status, uint32_t{'0'});
    }
}
