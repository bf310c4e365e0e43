// A whole MP4 recording through the media library's demuxer and the conversion to records.
#include "FuzzInput.h"
#include "RecordingConversion.h"

using namespace korvex;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    RecordingSource source;
    source.path = QString::fromStdString(
        fuzz::ScratchFolder::instance().writeFile("REC_0000001_20261212-153000_N.mp4", data, size));
    source.startSec = 1797060600;
    source.durationSec = 60;
    const ConvertedRecording out = convertMp4Recording(source, {});
    if (out.channelCount < 0 || out.channelCount > kMaxRecordingChannels)
        __builtin_trap();
    return 0;
}
