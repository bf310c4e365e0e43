/*
 * Builds the reference side of the decode benchmark. extractElementaryStreams opens a card through
 * the store, loads its first catalogue entry and copies every video record it reads into one file
 * per channel. ffmpegDecodeSeconds then times one ffmpeg process decoding those files to a null
 * sink. Both functions build the same "<folder>/ch<N>.<extension>" paths, so they must be given
 * the same folder, extension and channel count, and the extraction must finish first.
 */
#include "ReferenceDecoder.h"

#include "CatalogueTypes.h"
#include "MediaOpener.h"
#include "Reader.h"
#include "RecordFormat.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>

#include <cstdio>
#include <memory>
#include <vector>

namespace korvex::bench {

int extractElementaryStreams(const QString& cardRoot, const QString& folder,
                             const QString& extension, int channels) {
    Reader store;
    const OpenResult opened = openMediaPath(store, cardRoot);
    if (!opened.ok) {
        std::fprintf(stderr, "cannot open %s: %s\n", qPrintable(cardRoot),
                     qPrintable(opened.message));
        return -1;
    }
    bool loaded = false;
    // Bank loading reports success as 0 and recording loading as a count of at least 1; any other
    // media kind, or an empty catalogue, leaves loaded false.
    if (store.mediaKind() == kBankMedia && !store.bankCatalogue().empty())
        loaded = store.loadBank(0, store.bankCatalogue().front(), false, false, 0) == 0;
    else if (store.mediaKind() == kRecordingMedia && !store.recordingCatalogue().empty())
        loaded = store.loadRecording(0, store.recordingCatalogue().front(), false, false, 0) >= 1;
    if (!loaded) {
        std::fprintf(stderr, "cannot load the first entry of %s\n", qPrintable(cardRoot));
        return -1;
    }
    // On an early return the unique_ptrs close the files that were already opened.
    std::vector<std::unique_ptr<QFile>> files;
    for (int c = 0; c < channels; ++c) {
        files.push_back(
            std::make_unique<QFile>(QString("%1/ch%2.%3").arg(folder).arg(c).arg(extension)));
        if (!files.back()->open(QIODevice::WriteOnly)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(files.back()->fileName()));
            return -1;
        }
    }
    // Large enough for any frame the store hands out.
    std::vector<uint8_t> frame(8u << 20);
    int frames = 0;
    RecordHeader h{};
    // Each returned n is the byte count copied from frame, with its header in h. Records of other
    // types, or of channels at or above `channels`, are skipped and not counted.
    for (uint32_t n;
         (n = store.readNextRecord(frame.data(), frame.size(), &h)) != Reader::kEndOfPlayList;) {
        if (h.type != kRecordVideo || h.channel >= channels)
            continue;
        // A short write abandons the extraction with -1, even if some frames were already written.
        if (files[h.channel]->write(reinterpret_cast<const char*>(frame.data()), n) != qint64(n))
            return -1;
        ++frames;
    }
    return frames;
}

double ffmpegDecodeSeconds(const QString& folder, const QString& format, const QString& extension,
                           int channels) {
    // Each input gets its own "-threads 2" and forced raw format; the "-map c:v" options then
    // select the video of every input, so all channels decode in one process.
    QStringList args{"-v", "error", "-nostdin"};
    for (int c = 0; c < channels; ++c)
        args << "-threads"
             << "2"
             << "-f" << format << "-i" << QString("%1/ch%2.%3").arg(folder).arg(c).arg(extension);
    for (int c = 0; c < channels; ++c)
        args << "-map" << QString("%1:v").arg(c);
    args << "-f"
         << "null"
         << "-";
    QProcess p;
    QElapsedTimer timer;
    timer.start();
    p.start("ffmpeg", args);
    // The process gets ten minutes at most. A timeout, a crash or a non-zero exit gives -1. The
    // timer also includes process start-up.
    if (!p.waitForFinished(600000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        std::fprintf(stderr, "ffmpeg failed: %s\n", p.readAllStandardError().constData());
        return -1;
    }
    return timer.nsecsElapsed() / 1e9;
}

} // namespace korvex::bench
