// Cards with encoded content written by the forge, export runs, and what ffprobe / ffmpeg make
// of the exported files.
#pragma once

#include "ExportReport.h"
#include "Reader.h"

#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace korvex::test {

// A bank card: `banks` consecutive banks of `secondsPerBank` seconds, 30 frames per second per
// channel. Returns the UTC start of the first bank.
struct BankCardShape {
    int channels = 2;
    int banks = 1;
    int secondsPerBank = 3;
    uint8_t resolution = 2; // 640 x 480: frames carry their own parameter sets
    int keyFrameInterval = 30;
};
int64_t writeEncodedBankCard(const QString& root, const BankCardShape& shape);
constexpr int64_t kBankCardStart = 1797000000; // 2026-12-11 ... UTC, a whole minute

// A per-recording card of `count` consecutive recordings.
struct RecordingCardShape {
    int channels = 2;
    int count = 1;
    int secondsEach = 3;
    bool mf2 = false;
    int width = 320;
    int height = 240;
};
// Returns the local start of the first recording in seconds since 1970.
int64_t writeEncodedRecordingCard(const QString& root, const RecordingCardShape& shape);

struct ExportRun {
    ExportReport report;
    std::vector<int> progress;
};

struct ExportRequest {
    QString base;
    int64_t start = 0;
    int64_t end = 0;
    QList<int> channels;
    bool dateTime = false;
    bool speed = false;
    bool location = false;
    bool audio = false;
    bool overwrite = false;
    int stopAtPercent = -1; // >= 0: ask the thread to stop once progress reaches it
};
// Runs SaveToFileThread to the end on `store`.
ExportRun runExport(Reader& store, const ExportRequest& request);

// What ffprobe finds in a file (decoding every frame to count them).
struct Probe {
    bool ok = false;
    QString videoCodec;
    int width = 0;
    int height = 0;
    int videoStreams = 0;
    int audioStreams = 0;
    QString audioCodec;
    int decodedVideoFrames = 0;
    int audioPackets = 0;
};
Probe probe(const QString& path);
// Where a stream's packet times fail to increase strictly ("stream 1: 4000 after 4000"); empty
// when every stream's times rise.
QString nonIncreasingPackets(const QString& path);
// ffmpeg decodes the whole file; its error output (empty when clean), or a failure message.
QString decodeErrors(const QString& path);
// The captions ffmpeg's SAMI reader finds, converted to SubRip text lines (blank ones dropped).
QStringList samiCaptionTexts(const QString& path);

// Video records of `channel` the store hands out for export in [start, end], from the
// channel's first key frame in that range on.
int sourceFramesFromKeyFrame(Reader& store, int64_t start, int64_t end, int channel);

} // namespace korvex::test
