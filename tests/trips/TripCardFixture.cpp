/*
 * Builds the two test cards that the trips tests read. On the bank card, one channel's GPS
 * payloads are "$GPRMC" sentences of the forge's drive, taken at the whole second of each request;
 * every other record type comes from the placeholder source. Six banks are laid out by `bank`,
 * which folds a running slot number into a file and a slot within it. The recording card gets four
 * 3 s recordings at fixed offsets from `recordingTripStart()`, numbered from 1 in that order.
 */
#include "TripCardFixture.h"

#include "DriveRoute.h"
#include "Forge.h"
#include "Nmea.h"
#include "RecordFormat.h"

namespace korvex::test {

namespace {

using namespace korvex::forge;

// The receiver's output along the forge's drive, one "$GPRMC" sentence a second.
class DriveNmeaSource : public PayloadSource {
public:
    QByteArray payload(const PayloadRequest& r) override {
        if (r.type != kRecordGps)
            return placeholderPayloadSource()->payload(r);
        // Integer division drops the microseconds, so every request inside one second gets the
        // same sentence, stamped at that whole second (for example, 1797000004.7 s gives the
        // sentence for 1797000004 s).
        const int64_t second = r.timeUs / 1000000;
        const auto sentence = [](int64_t s) {
            return gprmcSentence(drivePointAt(s * 1000000), s * 1000000);
        };
        return sentence(second);
    }
};

// Slot numbers run across files, four to a file: slot 5 becomes file 1, slot 1. Two frames per
// channel are written for each second, and the start time is narrowed to 32 bits.
ForgeBank bank(int slot, uint32_t serial, int64_t start, int seconds, bool event = false) {
    ForgeBank b;
    b.file = slot / 4;
    b.slot = slot % 4;
    b.serial = serial;
    b.startTime = int32_t(start);
    b.durationSec = seconds;
    b.framesPerChannel = seconds * 2;
    b.event = event;
    return b;
}

} // namespace

int writeBankTripCard(const QString& root) {
    BankCardLayout card;
    card.channelCount = 1;
    card.payloads = std::make_shared<DriveNmeaSource>();
    const int64_t t = kBankTripStart;
    // The event bank (t+13 for 5 s) lies inside the second bank (t+10 to t+20). The fifth bank
    // starts 300 s after the third one ends at t+30.
    card.banks = {bank(0, 1, t, 10),           bank(1, 2, t + 10, 10),  bank(2, 3, t + 20, 10),
                  bank(3, 4, t + 13, 5, true), bank(4, 5, t + 330, 10), bank(5, 6, t + 340, 10)};
    return writeBankCard(root, card);
}

QDateTime recordingTripStart() {
    return QDateTime(QDate(2026, 12, 12), QTime(15, 30, 0), Qt::LocalTime);
}

int writeRecordingTripCard(const QString& root) {
    RecordingCardLayout card;
    const QDateTime t = recordingTripStart();
    // The recordings end at 3, 6, 11 and 314 s. The second starts right as the first ends, the
    // third comes after a 2 s gap, and the fourth comes 300 s after the third.
    const int offsets[] = {0, 3, 8, 311};
    uint32_t sequence = 1;
    for (int offset : offsets) {
        ForgeRecording r;
        r.sequence = sequence++;
        r.start = t.addSecs(offset);
        r.durationSec = 3;
        r.pictures = {QSize(320, 192)};
        r.body = encodedBodyWriter();
        card.recordings.push_back(r);
    }
    return writeRecordingCard(root, card);
}

} // namespace korvex::test
