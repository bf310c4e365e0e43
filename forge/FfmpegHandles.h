// Owning handles for the FFmpeg objects the forge's encoders and muxers use.
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/frame.h>
}

#include <memory>

namespace korvex::forge::detail {

struct CodecContextFree {
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct FrameFree {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct PacketFree {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};
// An output format context whose I/O is a dynamic memory buffer (freed with the context).
struct MemoryOutputFree {
    void operator()(AVFormatContext* oc) const {
        if (oc->pb) {
            uint8_t* bytes = nullptr;
            avio_close_dyn_buf(oc->pb, &bytes);
            av_free(bytes);
            oc->pb = nullptr;
        }
        avformat_free_context(oc);
    }
};

using CodecContextPtr = std::unique_ptr<AVCodecContext, CodecContextFree>;
using FramePtr = std::unique_ptr<AVFrame, FrameFree>;
using PacketPtr = std::unique_ptr<AVPacket, PacketFree>;
using MemoryOutputPtr = std::unique_ptr<AVFormatContext, MemoryOutputFree>;

} // namespace korvex::forge::detail
