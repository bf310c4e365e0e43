// Korvex forge: writes synthetic recorder cards (bank media, per-recording media, smart-backup
// archives) for tests and demos. It is an independent writer of the card formats: it never calls
// the reader to parse anything; it shares only the record layouts and the stored password forms.
//
// All writers return 0 on success and -1 on failure (with a qWarning line saying why).
// Bank files and archives are written sparse: only headers and records are written, the
// rest of the file is made by ftruncate, so 1 MiB banks cost a few KiB of disk.
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QSize>
#include <QString>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace korvex::forge {

// ---- Payloads -------------------------------------------------------------------------------

// What a payload is asked for. Times are UTC microseconds since 1970.
struct PayloadRequest {
    uint16_t type = 0;      // 0x7777 video, 0x7778 audio, 0x7779 G-sensor, 0x7780 GPS, 0x8888 end
    int channel = 0;        // video: channel number
    int frame = 0;          // running frame number of the channel (0..framesPerChannel-1)
    int frameIndex = 0;     // frame index in the group of pictures (0 = key frame)
    uint8_t resolution = 0; // resolution code of the channel
    int64_t timeUs = 0;     // record time
    int64_t intervalUs = 0; // time until the next frame (audio: span to fill)
    int gsensorSamples = 0; // G-sensor: number of 14-byte samples wanted
    int64_t impactTimeUs = -1; // event banks: when the impact happened (-1: no impact)
};

// Swappable source of record payloads.
class PayloadSource {
public:
    virtual ~PayloadSource() = default;
    virtual QByteArray payload(const PayloadRequest& request) = 0;
};
// Encoded content, what a recorder writes (a new source per card: it holds one H.264 encoder
// per channel and expects each channel's frames in order):
// - video: a moving test pattern with the channel ("CH1" = channel 0) and the local capture
//   time burned in, H.264 from libx264, key frames where the frame index is 0. Codes 12, 13,
//   15, 14 and 30 get slices only, decodable under the reader's fixed 23-byte stream header;
//   other codes carry their sequence and picture parameter sets before each key frame.
// - audio: 16-bit mono 8192 Hz PCM, a beep whose pitch changes every second.
// - G-sensor: 14-byte samples following the simulated drive, an impact at impactTimeUs.
// - GPS: "$GPRMC" and "$GPGGA" sentences along a drive through Seoul, one fix per second;
//   every fifth sentence is split across two GPS records.
// With a video bit rate (bits per second per channel), the video is instead the road scene (a
// textured road coming towards the camera, with sensor noise) encoded at that steady rate: the
// size and decoding cost of a real recorder's stream.
std::shared_ptr<PayloadSource> encodedPayloadSource(int64_t videoBitrate = 0);
// Placeholder content, fast, for tests of structure only: arbitrary video bytes (an Annex-B
// start code and a NAL header, then filler) and audio (a 16-bit sine), real 14-byte G-sensor
// samples and real "$GPRMC" text.
std::shared_ptr<PayloadSource> placeholderPayloadSource();
// What a null payload source in a card stands for: the placeholder source.
std::shared_ptr<PayloadSource> defaultPayloadSource();

// ---- Bank media -----------------------------------------------------------------------------

// One record as written into a bank (the 45-byte header is built from these fields).
struct ForgeRecord {
    uint16_t type = 0x7777;
    uint32_t sec = 0;
    uint32_t usec = 0;
    uint8_t frameIndex = 0;
    uint8_t rate = 30;
    uint8_t resolution = 0;
    uint8_t channel = 0;
    int64_t serial = -1; // -1: running serial of the bank (bank serial * 1,000,000 + i)
    QByteArray payload;  // payload length = payload.size()
};

struct ForgeBank {            // one bank placed in a bank file slot
    int file = 0;             // bank file number (00, 01, ...)
    int slot = 0;             // slot inside that file
    uint32_t serial = 0;      // bank serial
    int32_t startTime = 0;    // UTC seconds
    int32_t durationSec = 60; // end time = start + duration
    bool event = false;
    uint8_t channelInfo = 1;
    int32_t slotNumber = -1;          // header slot number; -1: file * slotsPerFile + slot
    char version = '2';               // '2'..'9': second header at bankSize-204800; else at 16384
    bool emptyFirstHeader = false;    // check code 0x1111 but in-use byte 0
    bool badFirstCheckCode = false;   // first header check code 0x0000 (in-use 1)
    bool missingSecondHeader = false; // second header left zero
    char modelTag[4] = {'K', 'V', 'X', '1'};
    uint8_t resolution[8] = {}; // resolution codes per channel (header bytes 182..189)
    // Generated records (used when `records` is empty): per frame step, one video record per
    // channel, one audio record; G-sensor records every `gsensorEvery` frames, one GPS record
    // per second of recording; then one end record 0x8888.
    int channels = 1;
    int framesPerChannel = 30; // spread evenly over durationSec
    int keyFrameInterval = 30; // frame index restarts at 0 every this many frames
    bool audio = true;
    bool gps = true;
    bool gsensor = true;
    int gsensorEvery = 10; // frames between G-sensor records
    int gsensorSamplesPerRecord = 10;
    bool endRecord = true;            // write the final 0x8888 record
    std::vector<ForgeRecord> records; // explicit records instead of generated ones
    int64_t dataLength = -1;          // -1: bank start to end of last record (end record included)
};

// The records the forge would write for `bank` (what writeBankCard uses when bank.records is
// empty). Tests may take them, alter them and hand them back through bank.records.
std::vector<ForgeRecord> planRecords(const ForgeBank& bank,
                                     const std::shared_ptr<PayloadSource>& source = nullptr);

struct BankCardLayout {
    uint64_t totalMediaSize = 0; // index bytes 20..27; 0: totalMediaSizeForFiles(fileCount)
    int fileCount = 0;           // used when totalMediaSize is 0; 0: highest bank file + 1
    uint8_t channelCount = 1;    // index byte 28
    uint32_t bankSize = 1 << 20; // index bytes 84..87 and bank file layout
    int slotsPerFile = 4;
    std::map<int, int> slotsOfFile;             // per file override of slotsPerFile
    std::string extension = "dav";              // bank file extension
    std::map<int, std::string> extensionOfFile; // per file override ("dat")
    std::vector<int> missingFiles;              // bank files not written
    std::string indexExtension = "dav";
    bool writeIndex = true;
    QString password;         // non-empty: "qz" marker + stored form (c - 20) mod 256, 8 max
    QByteArray settingsBlock; // optional initial 431-byte settings block (zero otherwise)
    std::vector<ForgeBank> banks;
    std::shared_ptr<PayloadSource> payloads; // null: defaultPayloadSource()
};

// Bank files the reader expects for a given total media size: (size - 209715200) / 2^31 + 1.
uint64_t totalMediaSizeForFiles(int files);                   // 209,715,200 + (files - 1) * 2^31
QString bankFileName(int file, const std::string& extension); // "00.dav"
int writeBankCard(const QString& root, const BankCardLayout& card);

// The bytes of one whole bank (bankSize bytes; used for archives and byte checks).
// Returns an empty array when the records do not fit the bank.
QByteArray bankBytes(const ForgeBank& bank, uint32_t bankSize, int slotsPerFile = 1,
                     const std::shared_ptr<PayloadSource>& source = nullptr);

// ---- Per-recording media --------------------------------------------------------------------

struct ForgeTrailerEvent {
    uint32_t value = 0;     // 4-byte value at entry offset 0
    uint64_t wideValue = 0; // 8-byte value at entry offset 8 (legacy form: 4 bytes)
};

struct ForgeRecording;

// Swappable writer of the file body (the bytes before the trailer area).
class RecordingBodyWriter {
public:
    virtual ~RecordingBodyWriter() = default;
    virtual QByteArray body(const ForgeRecording& recording) = 0;
};
// Encoded body, what a recorder writes: per channel an H.265 video track (libx265, 30 fps, key
// frame every 30 frames, the test pattern of the bank media at the trailer's picture size, or the
// road scene when the recording asks for a video bit rate), an
// AAC audio track (16000 Hz mono, the beep) and a data track with one packet per second holding
// a GPS item (kind 2) and a G-sensor item (kind 3, 20 readings) from the simulated drive, with an
// impact in the middle of recordings whose class letter is "E". MP4 through libavformat, or the
// MF2 chunk container (Annex-B video, ADTS audio). The media lasts durationSec seconds.
std::shared_ptr<RecordingBodyWriter> encodedBodyWriter();
// Placeholder body, fast, for tests of structure only: MP4 = an "ftyp" box and a "free" box;
// MF2 = the 16-byte "MF2I" chunk header, 88 information bytes and one 4128-byte "MF2V" track
// descriptor per channel.
std::shared_ptr<RecordingBodyWriter> placeholderBodyWriter();
// What a null body writer stands for: the placeholder body.
std::shared_ptr<RecordingBodyWriter> defaultBodyWriter();

struct ForgeRecording {
    uint32_t sequence = 1;
    QDateTime start;               // local time; invalid: 2026-12-12 15:30:00 local + sequence min
    QString flags = "NDPP-------"; // 11 letters (or 1)
    QString prefix = "REC";
    bool mf2 = false;            // extension ".MF2" and MF2 body
    QString extension;           // override of the extension (without dot)
    bool legacyTrailer = false;  // 1000-byte legacy trailer at end-1024 (duration in ms)
    bool corruptTrailer = false; // trailer name does not match the file name
    bool noTrailer = false;      // body only
    int channels = 1;            // trailer channel count
    std::vector<QSize> pictures; // per channel; missing entries 1920 x 1080
    uint32_t durationSec = 60;
    int64_t rawDuration = -1;              // >= 0: raw value of the duration field (either form)
    std::vector<ForgeTrailerEvent> events; // at most 64
    QString trailerName;                   // override of the name stored in the trailer
    std::shared_ptr<RecordingBodyWriter> body; // null: defaultBodyWriter()
    // Encoded body: bytes of filler data (an H.265 filler-data unit, which decoders skip) added
    // to every video frame, for recordings of a realistic or a very large size made quickly.
    uint32_t videoPadding = 0;
    // Encoded body: 0 for the test pattern at constant quality (small files); else the road
    // scene encoded at this many bits per second per channel, as a recorder writes it.
    int64_t videoBitrate = 0;
};

QString
recordingFileName(const ForgeRecording& recording); // "REC_0000012_20261212-153000_NDPP-------.mp4"
QDateTime recordingStart(const ForgeRecording& recording); // the start actually used
// The whole file content of one recording (body, then trailer area).
QByteArray recordingFileBytes(const ForgeRecording& recording);

constexpr int kConfigBlockSize = 19008;
constexpr int kConfigFileSize = 19136;
extern const char kConfigKeyText[]; // "quindaQUINDAquindaQUINDAquinda"

struct RecordingCardLayout {
    bool marker = true;           // ".Velsor.cfg"
    bool config = true;           // "Config/DudadIda.cfg"
    QString configPassword;       // scrambled into block bytes 8..23 (16 max)
    QByteArray configBlock;       // optional initial 19,008-byte block (zero otherwise)
    bool badConfigDigest = false; // digest of different content
    bool recordFolder = true;     // folder "record" (created even when empty)
    std::vector<ForgeRecording> recordings;
};
int writeRecordingCard(const QString& root, const RecordingCardLayout& card);
// The 19,136 bytes of "DudadIda.cfg" for a block (padded/cut to 19,008 bytes).
QByteArray configFileBytes(const QByteArray& block, const QString& password = QString(),
                           bool badDigest = false);

// ---- Smart-backup archive -------------------------------------------------------------------

struct SmbLayout {
    QString password; // non-empty: flag 1 + stored form of the first 12 UTF-8 bytes
    uint32_t bankSize = 1 << 20;
    int channelInfo = -1;         // header offset 540; -1: first bank's channel info
    int64_t dataLength = -1;      // header offset 548; -1: first bank's data length
    int slotsPerFile = 4;         // for the index records' file offsets and slot numbers
    std::vector<ForgeBank> banks; // written in this order
    std::shared_ptr<PayloadSource> payloads;
};
int writeSmartBackup(const QString& path, const SmbLayout& card);

// ---- Stored password forms (the store's own, see StoredPassword.h) --------------------------

QByteArray indexPasswordStoredForm(const QString& password);  // 8 bytes, (c - 20) mod 256
QByteArray smbPasswordStoredForm(const QString& password);    // 12 bytes, (b - 20) mod 256
QByteArray configPasswordStoredForm(const QString& password); // 16 bytes, c XOR (key[i] - 128)

// ---- Demo -----------------------------------------------------------------------------------

// A pleasant card with encoded content: kind 1 bank media (one minute, two channels at
// 1280 x 720, an event bank), kind 2 per-recording media (MP4 and MF2 recordings, two channels).
int writeDemoCard(const QString& root, int kind);

} // namespace korvex::forge
