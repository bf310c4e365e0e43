// Owning handles for FFmpeg objects: every libav* object the program, the forge and the tests
// create is held by one of these, so no early return can leak one.
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavcodec/bsf.h>
#include <libavfilter/avfilter.h>
#include <libavformat/avformat.h>
#include <libavutil/frame.h>
#include <libswresample/swresample.h>
}

#include <memory>

namespace korvex::ffmpeg {

struct CodecContextFree {
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct FrameFree {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct PacketFree {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct ParserClose {
    void operator()(AVCodecParserContext* p) const { av_parser_close(p); }
};
struct ResamplerFree {
    void operator()(SwrContext* s) const { swr_free(&s); }
};
struct BitstreamFilterFree {
    void operator()(AVBSFContext* b) const { av_bsf_free(&b); }
};
struct FilterGraphFree {
    void operator()(AVFilterGraph* g) const { avfilter_graph_free(&g); }
};
// A demuxer opened with avformat_open_input.
struct InputClose {
    void operator()(AVFormatContext* ic) const { avformat_close_input(&ic); }
};
// A muxer context whose I/O, if any, is a file opened with avio_open.
struct OutputFree {
    void operator()(AVFormatContext* oc) const {
        if (oc->pb != nullptr && !(oc->oformat->flags & AVFMT_NOFILE))
            avio_closep(&oc->pb);
        avformat_free_context(oc);
    }
};
// A muxer context whose I/O is a dynamic memory buffer (freed with the context).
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
using ParserPtr = std::unique_ptr<AVCodecParserContext, ParserClose>;
using ResamplerPtr = std::unique_ptr<SwrContext, ResamplerFree>;
using BitstreamFilterPtr = std::unique_ptr<AVBSFContext, BitstreamFilterFree>;
using FilterGraphPtr = std::unique_ptr<AVFilterGraph, FilterGraphFree>;
using InputPtr = std::unique_ptr<AVFormatContext, InputClose>;
using OutputPtr = std::unique_ptr<AVFormatContext, OutputFree>;
using MemoryOutputPtr = std::unique_ptr<AVFormatContext, MemoryOutputFree>;

} // namespace korvex::ffmpeg
