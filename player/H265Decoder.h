// One channel's video decoder: H.264 or H.265 through libavcodec, pictures packed as planar
// YUV 4:2:0 without row padding.
#pragma once

#include "FfmpegPtr.h"
#include "FrameItem.h"
#include "RecordFormat.h"

#include <cstdint>
#include <functional>
#include <map>
#include <vector>

namespace korvex::player {

enum VideoCodec : int32_t { kCodecH264 = 0, kCodecH265 = 1 };

class H265Decoder {
public:
    // A decoded picture, now owned by the sink: an item with the header of the frame it was
    // decoded from, the packed picture (copied once, straight out of libavcodec's frame) and
    // its size.
    using PictureSink = std::function<void(H26xFrameItemPtr)>;

    explicit H265Decoder(int channelIndex) : channel_(channelIndex) {}
    H265Decoder(const H265Decoder&) = delete;
    H265Decoder& operator=(const H265Decoder&) = delete;

    // 0 ready, -2 no decoder for the codec, -1 the decoder would not open. `sharingDecoders`:
    // how many channel decoders run side by side on this machine (sets this one's frame
    // threads). A call with the arguments of the last successful one keeps the open decoder.
    int initCodec(int codec, int width, int height, int sharingDecoders = 1);

    // Frame threads for one of `decoders` decoders running side by side on `cores` cores: the
    // cores plus one between them (libavcodec's own choice for a lone decoder), and never
    // fewer than two, so that a picture decodes in a worker while the caller feeds the next
    // channel.
    static int frameThreadsFor(int decoders, int cores);
    int frameThreads() const { return frameThreads_; }

    // Feeds one compressed frame and hands every picture that came out to `sink`. Frame
    // threading and reordering delay pictures, so a picture may come out several calls after its
    // frame went in; it always carries its own frame's header. Returns the pictures delivered,
    // -1 when there is no open decoder or libavcodec refused the frame.
    int decode(const uint8_t* data, int size, const RecordHeader& source, const PictureSink& sink);

    // Hands out every picture still in flight (the end of a stream), then is ready again.
    // Returns the pictures delivered.
    int drain(const PictureSink& sink);

    // Forgets frames in flight (after a seek or a flush of the queues).
    void flush();

    bool isOpen() const { return context_ != nullptr; }
    int width() const { return width_; }
    int height() const { return height_; }
    int decodedFrameSize() const { return decodedFrameSize_; }

private:
    int deliver(const PictureSink& sink);

    int channel_;
    int codec_ = -1;
    int openedWidth_ = 0; // what initCodec was asked for
    int openedHeight_ = 0;
    int frameThreads_ = 0;
    int width_ = 0; // what the stream gives

    int height_ = 0;
    int decodedFrameSize_ = 0;
    const AVCodec* decoder_ = nullptr;
    ffmpeg::CodecContextPtr context_;
    ffmpeg::FramePtr frame_;
    ffmpeg::PacketPtr packet_;
    // Headers of frames in flight, by the running number given to libavcodec as their pts.
    std::map<int64_t, RecordHeader> inFlight_;
    int64_t nextPts_ = 0;
};

} // namespace korvex::player
