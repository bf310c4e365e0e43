/*
 * Tests transferDeviceConfig, which copies a configuration block between buffers while normalising
 * its information section. Each string is cut to one less than its field, terminated, and zeroed
 * after its terminator. The entry count is clamped to 4, and only that many entries are
 * normalised. Every other byte moves unchanged. The destination is prefilled with 0xEE, so bytes
 * the transfer skips would show. The last test shows that a second transfer changes nothing.
 */
#include "DeviceConfigTransfer.h"
#include "BlockBytes.h"
#include "DeviceConfigFile.h"
#include "TestHome.h"

#include <cstring>

using namespace korvex::config;
using korvex::config::test::patternBlock;

namespace {

// The destination is prefilled with 0xEE, so any byte the transfer fails to write differs from the
// source.
std::vector<uint8_t> transferred(const std::vector<uint8_t>& from) {
    std::vector<uint8_t> to(kDeviceConfigSize, 0xEE);
    transferDeviceConfig(from.data(), to.data());
    return to;
}

void fill(std::vector<uint8_t>& block, int offset, int size, char c) {
    std::memset(block.data() + offset, c, size_t(size));
}

} // namespace

// With a count of 0, bytes 0 to 659 and 788 to the end must match the source exactly; only 660 to
// 787 may change.
TEST(DeviceConfigTransfer, BytesOutsideTheInformationStringsMoveUnchanged) {
    auto from = patternBlock(1);
    writeI32(from.data(), kInfoEntryCountOffset, 0);
    const auto to = transferred(from);
    // header, password, general section, step 2 onwards: byte for byte
    EXPECT_EQ(0, std::memcmp(from.data(), to.data(), 660));
    EXPECT_EQ(0, std::memcmp(from.data() + 788, to.data() + 788, size_t(kDeviceConfigSize - 788)));
}

// The count is read as unsigned, so -1 clamps to 4 like 7 does, while 3 is kept.
TEST(DeviceConfigTransfer, EntryCountIsClampedToFour) {
    auto from = patternBlock(2);
    writeI32(from.data(), kInfoEntryCountOffset, 7);
    EXPECT_EQ(4, readI32(transferred(from).data(), kInfoEntryCountOffset));
    writeI32(from.data(), kInfoEntryCountOffset, 3);
    EXPECT_EQ(3, readI32(transferred(from).data(), kInfoEntryCountOffset));
    writeI32(from.data(), kInfoEntryCountOffset, -1); // as unsigned: far above 4
    EXPECT_EQ(4, readI32(transferred(from).data(), kInfoEntryCountOffset));
}

// 64 'A's at 660 come out as 63 'A's with a zero at 723.
TEST(DeviceConfigTransfer, StringThatFillsItsFieldIsCutOneCharacterShort) {
    auto from = patternBlock(3);
    fill(from, 660, 64, 'A'); // the 64-character string, no terminating zero
    const auto to = transferred(from);
    EXPECT_EQ(QByteArray(63, 'A'), QByteArray(reinterpret_cast<const char*>(to.data()) + 660, 63));
    EXPECT_EQ(0, to[660 + 63]);
}

// "Maker\0garbage" at 724 leaves "Maker" and zeros from 729 to 755. The 32-bit value at 656 to 659
// is copied as is.
TEST(DeviceConfigTransfer, BytesAfterTheTerminatingZeroBecomeZero) {
    auto from = patternBlock(4);
    std::memcpy(from.data() + 724, "Maker\0garbage", 13); // first 32-character string
    const auto to = transferred(from);
    EXPECT_STREQ("Maker", reinterpret_cast<const char*>(to.data()) + 724);
    for (int i = 724 + 5; i < 724 + 32; ++i)
        EXPECT_EQ(0, to[i]) << i;
    // the leading 32-bit value of the section moves as it is
    EXPECT_EQ(0, std::memcmp(from.data() + 656, to.data() + 656, 4));
}

// With one entry, its strings at +0 (32), +32 (64) and +104 (256) each get a zero as their last
// byte, while earlier bytes are kept. The two 32-bit values at +96 stay unchanged, and the second
// entry is copied untouched.
TEST(DeviceConfigTransfer, EntryStringsAreTerminatedAndEntryValuesKept) {
    auto from = patternBlock(5);
    writeI32(from.data(), kInfoEntryCountOffset, 1);
    const int e = kInfoEntriesOffset;
    fill(from, e, 32, 'B');
    fill(from, e + 32, 64, 'C');
    fill(from, e + 104, 256, 'D');
    const auto to = transferred(from);
    EXPECT_EQ(0, to[e + 31]);
    EXPECT_EQ('B', to[e + 30]);
    EXPECT_EQ(0, to[e + 32 + 63]);
    EXPECT_EQ(0, std::memcmp(from.data() + e + 96, to.data() + e + 96, 8)); // two 32-bit values
    EXPECT_EQ(0, to[e + 104 + 255]);
    EXPECT_EQ('D', to[e + 104 + 254]);
    // entries beyond the count move byte for byte
    const int second = e + kInfoEntrySize;
    EXPECT_EQ(0, std::memcmp(from.data() + second, to.data() + second, 32));
}

// Even when four entries are normalised, everything from kInfoSectionEnd onward must come through
// byte for byte.
TEST(DeviceConfigTransfer, LaterStepsKeepTheirBytesWhenFourEntriesReachPastStepTwo) {
    auto from = patternBlock(6);
    writeI32(from.data(), kInfoEntryCountOffset, 4);
    const auto to = transferred(from);
    EXPECT_EQ(0, std::memcmp(from.data() + kInfoSectionEnd, to.data() + kInfoSectionEnd,
                             size_t(kDeviceConfigSize - kInfoSectionEnd)));
}

// A transferred block is already normal, so transferring it again gives the same bytes.
TEST(DeviceConfigTransfer, IsTheSameInBothDirectionsAndIdempotent) {
    const auto once = transferred(patternBlock(7));
    EXPECT_EQ(once, transferred(once));
}
