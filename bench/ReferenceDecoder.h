// The reference the decode benchmark compares against: ffmpeg decoding the card's elementary
// streams, the very bytes the read thread hands to the decode thread.
#pragma once

#include <QString>

namespace korvex::bench {

// Writes every video frame of catalogue entry 0, as the store hands it out, to one Annex-B file
// per channel "<folder>/ch<N>.<extension>". Returns the frames written, -1 on failure.
int extractElementaryStreams(const QString& cardRoot, const QString& folder,
                             const QString& extension, int channels);

// Seconds "ffmpeg -threads 2 -f null -" takes to decode the files of extractElementaryStreams
// (raw `format`, one process for all channels, as one player decodes them); -1 on failure.
double ffmpegDecodeSeconds(const QString& folder, const QString& format, const QString& extension,
                           int channels);

} // namespace korvex::bench
