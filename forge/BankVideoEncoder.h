// H.264 video of bank media, encoded with libx264 and shaped the way the reader feeds it to the
// decoder: for resolution codes with a fixed stream header the payloads are slices only, rewritten
// for the header's parameter sets; other codes carry the forge's own parameter sets before each
// key frame.
#pragma once

#include "FfmpegPtr.h"
#include "H264SliceRewriter.h"

#include <QByteArray>
#include <QSize>
#include <QString>

#include <cstdint>

namespace korvex::forge {

// Picture size of a bank resolution code as the forge encodes it: the size of the code's stream
// header when it has one (1920 x 1088 for codes 12, 13, 15), else the reader's size table
// (1280 x 720 for codes it does not list).
QSize bankPictureSize(uint8_t resolutionCode);

class BankVideoEncoder {
public:
    // `bitrate` in bits per second: 0 encodes the test pattern at constant quality (small), a
    // rate the road scene at that rate (what a recorder writes).
    BankVideoEncoder(int channel, uint8_t resolutionCode, int64_t bitrate = 0);
    bool ok() const { return error_.isEmpty(); }
    QString error() const { return error_; }
    uint8_t resolutionCode() const { return code_; }

    // Encodes the next picture of the channel, an IDR picture when `key` is set. Returns the
    // record payload (Annex-B), or an empty array after a failure (see error()).
    QByteArray encode(int frameNumber, bool key, int64_t captureTimeUs);

private:
    QByteArray shape(const QByteArray& packet, bool key);

    int channel_;
    uint8_t code_;
    int64_t bitrate_;
    QSize size_;
    bool inBandHeaders_;
    ffmpeg::CodecContextPtr ctx_;
    ffmpeg::FramePtr frame_;
    ffmpeg::PacketPtr packet_;
    h264::SliceRewrite sets_;
    bool haveSourceSets_ = false;
    int framesSinceIdr_ = 0;
    int64_t pts_ = 0;
    QString error_;
};

} // namespace korvex::forge
