// Writes the seed corpus of every fuzz entry point from cards the forge makes: small but whole
// examples of each input, so the fuzzer starts from what a recorder writes. Run as
// `fuzz_seeds tests/fuzz/corpus`; the seeds in the repository came from it.
#include "BankParse.h"
#include "DataTrack.h"
#include "Forge.h"
#include "H264ParameterSets.h"
#include "Nmea.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <cstring>

using namespace korvex;
using namespace korvex::forge;

namespace {

// Corpus root given on the command line; every seed goes to `<root>/<target>/<name>`, where target
// is the entry point's folder.
QString g_root;
// Counts failed writes and forges, so main exits non-zero if any seed is missing.
int g_failures = 0;

// Counts the failure and carries on, so one bad seed does not stop the others being written.
void writeSeed(const QString& target, const QString& name, const QByteArray& bytes) {
    QDir().mkpath(g_root + "/" + target);
    QFile f(g_root + "/" + target + "/" + name);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size()) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(f.fileName()));
        ++g_failures;
    }
}

// Copies the four bytes of v in host order, the order the fuzz entry points read back with
// InputCursor::take.
QByteArray le32(uint32_t v) {
    return QByteArray(reinterpret_cast<const char*>(&v), 4);
}

// Bank and archive images are padded with zeros; dropping them keeps the seeds small, and the
// readers still see the bytes that matter.
QByteArray withoutTrailingZeros(QByteArray bytes) {
    int n = bytes.size();
    while (n > 0 && bytes[n - 1] == '\0')
        --n;
    bytes.truncate(n);
    return bytes;
}

QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Two channels of six frames each, a key frame every third frame and a g-sensor record every
// second, so a seed is small yet holds every kind of record.
ForgeBank smallBank(char version, bool event) {
    ForgeBank bank;
    bank.serial = 9;
    bank.startTime = 1797000000;
    bank.durationSec = 2;
    bank.channels = 2;
    bank.framesPerChannel = 6;
    bank.keyFrameInterval = 3;
    bank.gsensorEvery = 2;
    bank.gsensorSamplesPerRecord = 3;
    bank.version = version;
    bank.event = event;
    return bank;
}

constexpr uint32_t kSeedBankSize = 64 * 1024;

void bankSeeds() {
    const auto payloads = placeholderPayloadSource();
    for (const char version : {'1', '2'}) {
        const QByteArray bank = withoutTrailingZeros(
            bankBytes(smallBank(version, version == '2'), kSeedBankSize, 1, payloads));
        // The bank_walk entry point reads the first two words as a claimed data length and a
        // target serial; a claimed length divisible by 4 makes it use the bank's own size.
        writeSeed("bank_walk", QString("bank-v%1").arg(version), le32(0) + le32(0) + bank);
        // Resuming backwards from a serial in the middle.
        writeSeed("bank_walk", QString("bank-v%1-back").arg(version),
                  le32(1) + le32(9000003) + bank);

        const std::vector<RecordHeader> records =
            parseBank(reinterpret_cast<const uint8_t*>(bank.constData()), size_t(bank.size()),
                      uint64_t(bank.size()), BankParseOptions{})
                .records;
        // record_headers reads a 32-bit seek time first, here one second after the bank's start,
        // then as many whole headers as fit.
        QByteArray list = le32(1797000001);
        list += QByteArray(reinterpret_cast<const char*>(records.data()),
                           int(records.size() * sizeof(RecordHeader)));
        writeSeed("record_headers", QString("play-list-v%1").arg(version), list);
    }
}

void cardSeeds() {
    QTemporaryDir tmp;
    BankCardLayout card;
    card.channelCount = 2;
    card.bankSize = kSeedBankSize;
    card.slotsPerFile = 1;
    card.fileCount = 1;
    card.payloads = placeholderPayloadSource();
    card.banks.push_back(smallBank('1', false));
    if (writeBankCard(tmp.path(), card) != 0) {
        ++g_failures;
        return;
    }
    // bank_card takes an index stretch from the front of the input and the rest as 00.dav, so the
    // two are joined in that order.
    const QByteArray index = readFile(tmp.path() + "/index.dav").left(93);
    // The bank file whole: a shorter one holds no bank of the size the index gives.
    writeSeed("bank_card", "one-bank", index + readFile(tmp.path() + "/00.dav"));

    SmbLayout smb;
    smb.bankSize = kSeedBankSize;
    smb.payloads = placeholderPayloadSource();
    smb.banks.push_back(smallBank('1', false));
    ForgeBank second = smallBank('1', true);
    second.serial = 10;
    second.startTime += 2;
    smb.banks.push_back(second);
    // One archive without a password and one protected with it, both made from the same two banks.
    for (const QString& password : {QString(), QString("1234")}) {
        smb.password = password;
        const QString path = tmp.path() + "/backup.smb";
        if (writeSmartBackup(path, smb) != 0) {
            ++g_failures;
            continue;
        }
        writeSeed("archive", password.isEmpty() ? "two-banks" : "two-banks-protected",
                  withoutTrailingZeros(readFile(path)));
    }
}

void recordingSeeds() {
    // The same two-channel recording in each container, each also giving its file name as a
    // recording_name seed.
    for (const bool mf2 : {false, true}) {
        ForgeRecording r;
        r.mf2 = mf2;
        r.channels = 2;
        r.pictures = {QSize(64, 48), QSize(64, 48)};
        r.durationSec = 1;
        r.body = encodedBodyWriter();
        const QByteArray bytes = recordingFileBytes(r);
        if (bytes.isEmpty()) {
            ++g_failures;
            continue;
        }
        writeSeed(mf2 ? "mf2" : "mp4", "two-channels", bytes);
        writeSeed("recording_name", mf2 ? "mf2" : "mp4", recordingFileName(r).toUtf8());
    }
    // Names written by hand, so the name parser also starts from forms the forge does not make.
    writeSeed("recording_name", "one-letter", "REC_0000012_20261212-153000_P.mp4");
    writeSeed("recording_name", "event", "EVT_0000123_20261231-235959_EDPP-I---O-.MF2");

    // data_packet reads bit 0 of the first byte as the container, so second 0 gives an MF2 packet
    // and second 1 an MP4 one.
    for (int second = 0; second < 2; ++second)
        writeSeed("data_packet", QString("second-%1").arg(second),
                  QByteArray(1, char(second)) +
                      telemetryPacket(1797000000000, second, second == 1 ? 1797000001500 : -1));
}

void nmeaSeeds() {
    QByteArray records;
    for (int s = 0; s < 3; ++s) {
        // Capture times in microseconds, one second apart.
        const int64_t t = (1797000000 + s) * int64_t(1000000);
        const QByteArray text =
            gprmcSentence(drivePointAt(t), t) + gpggaSentence(drivePointAt(t), t);
        // Records of at most 256 bytes, cut where the receiver's output happened to end.
        for (int at = 0; at < text.size(); at += 40) {
            const QByteArray piece = text.mid(at, 40);
            records += char(piece.size() - 1) + piece;
        }
    }
    writeSeed("nmea", "three-seconds", records);
}

void annexBSeeds() {
    const auto [sps, pps] = h264::bankParameterSets(1280, 720);
    const QByteArray spsNal = h264::writeSps(sps);
    const QByteArray ppsNal = h264::writePps(pps);
    // An avcC record: version 1, profile, compatibility and level copied from the SPS, 0xFF for
    // four-byte NAL lengths, 0xE1 for one SPS, then each parameter set after a big-endian 16-bit
    // size.
    QByteArray avcC;
    avcC += char(1);
    avcC += spsNal.mid(1, 3);
    avcC += char(0xFF);
    avcC += char(0xE1);
    avcC += char(spsNal.size() >> 8) + QByteArray(1, char(spsNal.size() & 0xFF));
    avcC += spsNal;
    avcC += char(1);
    avcC += char(ppsNal.size() >> 8) + QByteArray(1, char(ppsNal.size() & 0xFF));
    avcC += ppsNal;
    // The annexb entry point gives the configuration's size in units of 4 bytes, so the record is
    // padded to a multiple of 4.
    while (avcC.size() % 4 != 0)
        avcC += char(0);

    // An IDR slice NAL written with a 4-byte length, as MP4 samples carry it.
    const QByteArray slice = QByteArray::fromHex("65888400ffeea0");
    // Three zero bytes and the size byte make a big-endian four-byte length, enough for a slice
    // under 256 bytes.
    const QByteArray unit = le32(0).left(3) + char(slice.size()) + slice;
    // A first byte of 0 selects H.264, and the second gives the configuration's size in words.
    writeSeed("annexb", "avcc-and-idr", QByteArray(1, 0) + char(avcC.size() / 4) + avcC + unit);
    const QByteArray annexB = h264::bankStreamHeader(14);
    // The stream header is cut to whole words to fit the size byte, and the slice follows after a
    // start code instead of a length.
    writeSeed("annexb", "annexb-config",
              QByteArray(1, 0) + char(annexB.size() / 4) + annexB.left(annexB.size() / 4 * 4) +
                  QByteArray::fromHex("00000001") + slice);
}

// One open block, one protected with a password, and one written with the flag set, stored as
// bad-digest.
void configSeeds() {
    QByteArray block(kConfigBlockSize, '\0');
    writeSeed("device_config", "open", configFileBytes(block));
    writeSeed("device_config", "protected", configFileBytes(block, "4321"));
    writeSeed("device_config", "bad-digest", configFileBytes(block, "4321", true));
}

} // namespace

// Exits 2 on wrong usage, and 1 when any seed could not be forged or written.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_seeds CORPUS-FOLDER\n");
        return 2;
    }
    g_root = QString::fromLocal8Bit(argv[1]);
    bankSeeds();
    cardSeeds();
    recordingSeeds();
    nmeaSeeds();
    annexBSeeds();
    configSeeds();
    return g_failures == 0 ? 0 : 1;
}
