// GPS read-outs of bank media: the recorder writes what the receiver has sent so far, so some
// "$GPRMC" sentences are cut at the end of one second's record and finish in the next. Each fix
// must reach the screen with its own second's time and position, none skipped.
#include "DriveRoute.h"
#include "Forge.h"
#include "ReadThread.h"
#include "Reader.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>

using namespace korvex;

namespace {

constexpr int32_t kStart = 1797057000; // 2026-12-12 06:30:00 UTC
constexpr int kSeconds = 12;

TEST(BankGps, EveryFixCarriesItsOwnSecondsPosition) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    forge::BankCardLayout card;
    card.channelCount = 1;
    card.bankSize = 4 << 20;
    card.payloads = forge::encodedPayloadSource();
    forge::ForgeBank bank;
    bank.slot = 0;
    bank.serial = 1;
    bank.startTime = kStart;
    bank.durationSec = kSeconds;
    bank.channels = 1;
    bank.framesPerChannel = kSeconds * 30;
    bank.keyFrameInterval = 30;
    bank.resolution[0] = 1;
    card.banks.push_back(bank);
    ASSERT_EQ(forge::writeBankCard(dir.path(), card), 0);

    Reader store;
    store.setMediaKind(kBankMedia);
    ASSERT_EQ(store.openIndex(dir.path()), 0);
    ASSERT_GT(store.scanBanks(dir.path()), 0);
    player::ReadThread read(&store);
    read.setMediaKind(kBankMedia);
    ASSERT_EQ(read.prepare(0, false), 0);
    read.setChannelCount(1);
    read.start();

    // The fix shown for each second: a later item of the same second replaces an earlier one,
    // as on screen.
    std::map<uint32_t, GpsFix> shown;
    QElapsedTimer waited;
    waited.start();
    while (shown.empty() || shown.rbegin()->first < uint32_t(kStart + kSeconds - 2)) {
        // A generous one-sided limit: the reading of twelve seconds never takes this long.
        ASSERT_LT(waited.elapsed(), 300000) << "the read thread stopped handing out GPS records";
        while (H26xFrameItem* video = read.takeVideo(0))
            H26xFrameItem::destroy(video);
        while (H26xFrameItem* item = read.gpsQueue().take()) {
            GpsFix fix{};
            ASSERT_EQ(item->size(), int(sizeof fix));
            std::memcpy(&fix, item->data(), sizeof fix);
            const uint32_t second = item->header.sec; // the header is packed
            if (fix.status == 'A' && second >= uint32_t(kStart) &&
                second < uint32_t(kStart + kSeconds))
                shown[second] = fix;
            H26xFrameItem::destroy(item);
        }
        QThread::msleep(5);
    }
    read.stop();

    for (uint32_t second = kStart; second <= uint32_t(kStart + kSeconds - 2); ++second) {
        SCOPED_TRACE(second - kStart);
        const auto it = shown.find(second);
        ASSERT_NE(it, shown.end()) << "no fix shown for this second";
        const forge::DrivePoint truth = forge::drivePointAt(int64_t(second) * 1000000);
        EXPECT_NEAR(it->second.latitude, truth.latitude, 2e-5);
        EXPECT_NEAR(it->second.longitude, truth.longitude, 2e-5);
    }
}

} // namespace
