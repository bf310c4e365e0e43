// Byte layouts the recorder writes on its card, as packed little-endian structures.
// Every structure here is read straight from file bytes, so each one pins its size and the
// offsets the code relies on. Readers must still check every length, offset and count they
// take from these structures against the bytes actually there.
#pragma once

#include <cstddef>
#include <cstdint>

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "card structures are little-endian");

namespace korvex {

// ---- Index file ("index.dav" / "index.dat") -------------------------------------------------

constexpr int64_t kIndexFirstStretchOffset = 0;
constexpr int kIndexFirstStretchSize = 93;
constexpr int64_t kIndexSettingsOffset = 512000;
constexpr int kIndexSettingsSize = 431;
// The index must at least reach the end of the settings block.
constexpr int64_t kIndexMinimumFileSize = kIndexSettingsOffset + kIndexSettingsSize; // 512,431

#pragma pack(push, 1)
struct MediaInfo {
    uint8_t first[kIndexFirstStretchSize]; // bytes 0..92 of the index file
    uint8_t settings[kIndexSettingsSize];  // bytes 512000..512430: the recorder's settings block
};
#pragma pack(pop)
static_assert(sizeof(MediaInfo) == 524, "media info is 524 bytes");

// Field offsets inside MediaInfo::first.
constexpr int kInfoTotalSizeOffset = 20;    // uint64 total media size
constexpr int kInfoChannelCountOffset = 28; // uint8
constexpr int kInfoBankSizeOffset = 84;     // uint32
// Field offsets inside MediaInfo::settings.
constexpr int kSettingsPasswordMarkerOffset = 18; // "qz"
constexpr int kSettingsPasswordOffset = 20;       // 8 characters, zero padded
constexpr int kSettingsPasswordSize = 8;

// ---- Bank files ("00.dav", "01.dav", ...) ---------------------------------------------------

constexpr uint16_t kHeaderCheckCode = 0x1111;
constexpr uint32_t kSecondHeaderV1Offset = 16384;
constexpr uint32_t kSecondHeaderV2FromEnd = 204800;
constexpr uint32_t kFirstRecordOffset = 33792;
constexpr int64_t kMediaSizeReserve = 209715200; // 200 MiB not used for bank files
constexpr int64_t kBankFileSpan = 2147483648LL;  // media bytes per bank file
constexpr uint32_t kMissingHeaderDataLength = 67000000;
constexpr int32_t kMissingHeaderDuration = 200;

#pragma pack(push, 1)
struct BankHeader {
    uint16_t checkCode;      // 0
    uint16_t slotNumber;     // 2
    uint8_t inUse;           // 4  (the log calls it "empty")
    uint8_t reserved5[2];    // 5
    uint32_t dataLength;     // 7
    uint8_t reserved11[8];   // 11
    int32_t endTime;         // 19
    int32_t startTime;       // 23
    uint8_t eventFlag;       // 27
    uint8_t reserved28[4];   // 28
    uint32_t bankSerial;     // 32
    uint8_t channelInfo;     // 36
    uint8_t reserved37[11];  // 37
    char modelTag[4];        // 48
    uint8_t reserved52[110]; // 52
    uint8_t version;         // 162
    uint8_t reserved163[19]; // 163
    uint8_t resolution[8];   // 182: one resolution code per channel
    uint8_t reserved190[13]; // 190
};
#pragma pack(pop)
static_assert(sizeof(BankHeader) == 203, "bank header is 203 bytes");
static_assert(offsetof(BankHeader, dataLength) == 7);
static_assert(offsetof(BankHeader, endTime) == 19);
static_assert(offsetof(BankHeader, startTime) == 23);
static_assert(offsetof(BankHeader, eventFlag) == 27);
static_assert(offsetof(BankHeader, bankSerial) == 32);
static_assert(offsetof(BankHeader, channelInfo) == 36);
static_assert(offsetof(BankHeader, modelTag) == 48);
static_assert(offsetof(BankHeader, version) == 162);
static_assert(offsetof(BankHeader, resolution) == 182);

inline bool headerInUse(const BankHeader& h) {
    return h.checkCode == kHeaderCheckCode && h.inUse != 0;
}
inline bool headerIsVersion2(const BankHeader& h) {
    return h.version >= '2' && h.version <= '9';
}

// ---- Records --------------------------------------------------------------------------------

enum RecordType : uint16_t {
    kRecordVideo = 0x7777,
    kRecordAudio = 0x7778,
    kRecordGSensor = 0x7779,
    kRecordGps = 0x7780,
    kRecordEnd = 0x8888,
    kRecordOutOfOrder = 500, // only ever written in memory
};

#pragma pack(push, 1)
struct RecordHeader {
    uint16_t type;          // 0
    uint64_t serial;        // 2
    uint32_t payloadLength; // 10
    uint32_t sec;           // 14
    uint32_t usec;          // 18
    uint8_t frameIndex;     // 22: 0 = key frame
    uint8_t rate;           // 23
    uint8_t resolution;     // 24
    uint8_t channel;        // 25
    uint16_t owner;         // 26: in memory, catalogue index of the loaded bank or recording
    uint8_t marker28;       // 28
    uint8_t reserved29[3];  // 29
    uint32_t reserved32;    // 32
    uint8_t reserved36;     // 36
    uint32_t payloadOffset; // 37: in memory, offset of the payload in the loaded buffer
    uint8_t reserved41[3];  // 41
    uint8_t reserved44;     // 44
};
#pragma pack(pop)
static_assert(sizeof(RecordHeader) == 45, "record header is 45 bytes");
static_assert(offsetof(RecordHeader, payloadLength) == 10);
static_assert(offsetof(RecordHeader, frameIndex) == 22);
static_assert(offsetof(RecordHeader, channel) == 25);
static_assert(offsetof(RecordHeader, owner) == 26);
static_assert(offsetof(RecordHeader, payloadOffset) == 37);

// ---- Per-recording media: file trailer ------------------------------------------------------

constexpr int kTrailerSize = 1696;
constexpr int kTrailerFromEnd = 2048;
constexpr int kLegacyTrailerSize = 1000;
constexpr int kLegacyTrailerFromEnd = 1024;
constexpr int kLegacyNameRepeatOffset = 936;
constexpr int kTrailerNameCompare = 28;
constexpr int kTrailerMaxChannels = 8;
constexpr int kTrailerEventCount = 64;

#pragma pack(push, 1)
struct TrailerEvent {
    uint32_t value;     // 0
    uint32_t reserved4; // 4
    uint64_t wideValue; // 8
    uint8_t reserved16[8];
};
struct TrailerPicture {
    uint32_t width;
    uint32_t height;
};
struct FileTrailer {
    char name[64];                               // 0
    int32_t channelCount;                        // 64
    TrailerPicture picture[kTrailerMaxChannels]; // 68
    uint32_t reserved132;                        // 132
    uint32_t durationSec;                        // 136
    uint8_t reserved140[20];                     // 140
    TrailerEvent events[kTrailerEventCount];     // 160
};
#pragma pack(pop)
static_assert(sizeof(TrailerEvent) == 24);
static_assert(sizeof(FileTrailer) == kTrailerSize, "trailer is 1696 bytes");
static_assert(offsetof(FileTrailer, channelCount) == 64);
static_assert(offsetof(FileTrailer, picture) == 68);
static_assert(offsetof(FileTrailer, durationSec) == 136);
static_assert(offsetof(FileTrailer, events) == 160);

// ---- Telemetry ------------------------------------------------------------------------------

#pragma pack(push, 1)
struct GpsFix {
    uint32_t status; // 'A' valid
    uint32_t sec;
    uint32_t usec;
    float latitude;
    float longitude;
    float course;
    int32_t speedKmh;
};
struct TelemetrySample {
    uint32_t sec;
    uint32_t usec;
    uint16_t x;
    uint16_t y;
    uint16_t z;
};
#pragma pack(pop)
static_assert(sizeof(GpsFix) == 28, "GPS fix is 28 bytes");
static_assert(sizeof(TelemetrySample) == 14, "telemetry sample is 14 bytes");

// ---- Smart-backup archive (".smb") ----------------------------------------------------------

constexpr uint32_t kSmbMagic1 = 0x1111;
constexpr uint32_t kSmbMagic2 = 0x2222;
constexpr int kSmbPasswordSize = 12;

#pragma pack(push, 1)
struct SmbHeader {
    uint32_t magic1;                    // 0
    uint32_t magic2;                    // 4
    uint8_t reserved8[512];             // 8
    uint32_t passwordFlag;              // 520
    uint8_t password[kSmbPasswordSize]; // 524
    uint32_t reserved536;               // 536
    uint32_t channelInfo;               // 540
    uint32_t entryCount;                // 544
    uint32_t dataLength;                // 548
    uint32_t bankSize;                  // 552
};
struct SmbIndexRecord {
    uint8_t opaque[32];  // 0: not read back
    int64_t startTime;   // 32
    int64_t endTime;     // 40
    uint32_t bankSerial; // 48
    uint8_t channelInfo; // 52
    uint8_t eventFlag;   // 53
    uint16_t slotNumber; // 54
    uint32_t dataLength; // 56
    uint32_t bankSize;   // 60
    uint64_t fileOffset; // 64
};
#pragma pack(pop)
static_assert(sizeof(SmbHeader) == 556, "archive header is 556 bytes");
static_assert(offsetof(SmbHeader, passwordFlag) == 520);
static_assert(offsetof(SmbHeader, channelInfo) == 540);
static_assert(offsetof(SmbHeader, entryCount) == 544);
static_assert(offsetof(SmbHeader, bankSize) == 552);
static_assert(sizeof(SmbIndexRecord) == 72, "archive index record is 72 bytes");
static_assert(offsetof(SmbIndexRecord, fileOffset) == 64);

} // namespace korvex
