// What the pictures and sound of a loaded unit should be: every record taken straight from a
// store of its own, video decoded by a plain single-threaded libavcodec decoder, AAC decoded and
// converted to 16-bit the ordinary way.
#pragma once

#include "Reader.h"

#include <QByteArray>

#include <cstdint>
#include <map>
#include <utility>
#include <vector>

namespace korvex::test {

struct ReferencePicture {
    int64_t timeMs = 0;
    int frameIndex = 0;
    int width = 0;
    int height = 0;
    QByteArray md5; // of the packed YUV 4:2:0 picture
};

struct ReferenceUnit {
    std::vector<RecordHeader> records; // play list order
    // Per channel, pictures in output order.
    std::map<int, std::vector<ReferencePicture>> pictures;
    std::vector<int16_t> pcm; // bank media: the records' PCM; recordings: decoded AAC
    int sampleRate = 0;
    int64_t firstAudioMs = 0;
};

// Loads unit `index` of the store's catalogue into `store` (a store of the test's own).
ReferenceUnit referenceOf(Reader& store, int index);

QByteArray md5Of(const uint8_t* data, int size);

} // namespace korvex::test
