// Demo cards for ./run.sh and manual trials.
#include "Forge.h"
#include "ForgeInternal.h"

namespace korvex::forge {
using namespace detail;

int writeDemoCard(const QString& root, int kind) {
    // 2026-12-12 15:30:00 in the local zone of the machine.
    const QDateTime start(QDate(2026, 12, 12), QTime(15, 30, 0), Qt::LocalTime);
    if (kind == 1) {
        // One minute of two 1280 x 720 channels in four banks; the third holds an impact.
        BankCardLayout card;
        card.channelCount = 2;
        card.bankSize = 8u << 20;
        card.slotsPerFile = 4;
        card.fileCount = 2;
        card.payloads = encodedPayloadSource();
        for (int i = 0; i < 4; ++i) {
            ForgeBank b;
            b.file = i / 4;
            b.slot = i % 4;
            b.serial = uint32_t(100 + i);
            b.startTime = int32_t(start.toSecsSinceEpoch() + 15 * i);
            b.durationSec = 15;
            b.event = (i == 2);
            b.channelInfo = 2;
            b.channels = 2;
            b.framesPerChannel = 15 * 30;
            b.resolution[0] = 14;
            b.resolution[1] = 14;
            card.banks.push_back(b);
        }
        return writeBankCard(root, card);
    }
    if (kind == 2) {
        // Three recordings of a front camera at 1280 x 720 and a rear camera at 640 x 360; the
        // second is an impact event, the last one an MF2 file.
        RecordingCardLayout card;
        const char* flags[] = {"NDPP-------", "EDPPI------", "NDPP-------"};
        for (int i = 0; i < 3; ++i) {
            ForgeRecording r;
            r.sequence = uint32_t(i + 1);
            r.start = start.addSecs(15 * i);
            r.flags = flags[i];
            r.channels = 2;
            r.pictures = {QSize(1280, 720), QSize(640, 360)};
            r.durationSec = 15;
            r.mf2 = (i == 2);
            r.body = encodedBodyWriter();
            if (r.flags[0] == 'E')
                r.events.push_back({1, uint64_t(r.start.toSecsSinceEpoch() + 7)});
            card.recordings.push_back(r);
        }
        return writeRecordingCard(root, card);
    }
    warn(QString("unknown demo kind %1 (1 = bank media, 2 = per-recording media)").arg(kind));
    return -1;
}

} // namespace korvex::forge
