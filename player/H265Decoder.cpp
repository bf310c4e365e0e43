#include "H265Decoder.h"

#include "DecodedPicture.h"
#include "FrameColour.h"

extern "C" {
#include <libavutil/imgutils.h>
}

#include <QDebug>
#include <QThread>

#include <algorithm>

namespace korvex::player {

namespace {
// Frames that never gave a picture (damaged input) must not pile up forever.
constexpr size_t kMaxFramesInFlight = 64;
} // namespace

int H265Decoder::frameThreadsFor(int decoders, int cores) {
    decoders = std::max(1, decoders);
    cores = std::max(1, cores);
    return std::clamp((cores + decoders) / decoders, 2, cores + 1);
}

int H265Decoder::initCodec(int codec, int width, int height, int sharingDecoders) {
    const int threads = frameThreadsFor(sharingDecoders, QThread::idealThreadCount());
    if (context_ && codec == codec_ && width == openedWidth_ && height == openedHeight_ &&
        threads == frameThreads_)
        return 0;
    context_.reset();
    frame_.reset();
    packet_.reset();
    inFlight_.clear();
    codec_ = codec;
    openedWidth_ = width;
    openedHeight_ = height;
    width_ = width;
    height_ = height;
    if (codec == kCodecH264) {
        decoder_ = avcodec_find_decoder(AV_CODEC_ID_H264);
        qDebug("%s::[H264] initCodec width:%d height:%d", "initCodec", width, height);
    } else if (codec == kCodecH265) {
        decoder_ = avcodec_find_decoder(AV_CODEC_ID_HEVC);
        qDebug("%s::[H265] initCodec width:%d height:%d", "initCodec", width, height);
    }
    if (decoder_ == nullptr)
        return -2;

    ffmpeg::CodecContextPtr context(avcodec_alloc_context3(decoder_));
    if (!context)
        return -1;
    context->codec_type = AVMEDIA_TYPE_VIDEO;
    context->codec_id = decoder_->id;
    context->width = width;
    context->height = height;
    context->pix_fmt = AV_PIX_FMT_YUV420P;
    context->flags2 |= AV_CODEC_FLAG2_FAST;
    context->time_base = AVRational{1, 30};
    context->gop_size = 30;
    // Several channels decode at once: libavcodec's default (cores + 1 threads per decoder)
    // would put four decoders' dozen threads on two cores, which costs more in hand-offs and
    // caches than it gains.
    context->thread_count = threads;
    context->thread_type = FF_THREAD_FRAME;
    // No hardware accelerator: the recorder's accelerated path is a Windows surface format
    // (DXVA2); here software decoding gives the pictures directly in the packed layout.
    if (avcodec_open2(context.get(), decoder_, nullptr) < 0) {
        qDebug("Error: could not open codec.\n");
        return -1;
    }
    qDebug("H265Decoder::initCodec w:%d h:%d", context->width, context->height);
    frame_.reset(av_frame_alloc());
    packet_.reset(av_packet_alloc());
    if (!frame_ || !packet_) {
        qDebug("failed av_frame_alloc()");
        return -1;
    }
    context_ = std::move(context);
    frameThreads_ = threads;
    decodedFrameSize_ = av_image_get_buffer_size(AV_PIX_FMT_YUV420P, width, height, 1);
    qDebug("H265Decoder::initCodec decodedFrameSize:%d", decodedFrameSize_);
    return 0;
}

int H265Decoder::decode(const uint8_t* data, int size, const RecordHeader& source,
                        const PictureSink& sink) {
    if (!context_ || data == nullptr || size <= 0)
        return -1;
    av_packet_unref(packet_.get());
    packet_->data = const_cast<uint8_t*>(data);
    packet_->size = size;
    packet_->pts = nextPts_++;
    inFlight_[packet_->pts] = source;
    while (inFlight_.size() > kMaxFramesInFlight)
        inFlight_.erase(inFlight_.begin());
    const int sent = avcodec_send_packet(context_.get(), packet_.get());
    packet_->data = nullptr;
    packet_->size = 0;
    // A refused frame gives no picture, but pictures of earlier frames may still be waiting.
    const int delivered = deliver(sink);
    return sent < 0 && delivered == 0 ? -1 : delivered;
}

int H265Decoder::deliver(const PictureSink& sink) {
    int delivered = 0;
    while (avcodec_receive_frame(context_.get(), frame_.get()) == 0) {
        AVFrame* f = frame_.get();
        const int64_t pts = f->pts != AV_NOPTS_VALUE ? f->pts : f->best_effort_timestamp;
        const auto source = inFlight_.find(pts);
        const bool planar420 = f->format == AV_PIX_FMT_YUV420P || f->format == AV_PIX_FMT_YUVJ420P;
        if (source == inFlight_.end() || !planar420 || f->width <= 0 || f->height <= 0) {
            qDebug("H265Decoder[%d]: picture dropped (format %d, %dx%d, frame %s)", channel_,
                   f->format, f->width, f->height, source == inFlight_.end() ? "unknown" : "known");
            av_frame_unref(f);
            continue;
        }
        if (f->width != width_ || f->height != height_) {
            // The stream decides the picture size; the channel table only guessed it.
            qDebug("H265Decoder[%d]: stream pictures are %dx%d, not %dx%d; following the stream",
                   channel_, f->width, f->height, width_, height_);
            width_ = f->width;
            height_ = f->height;
        }
        decodedFrameSize_ = av_image_get_buffer_size(AV_PIX_FMT_YUV420P, f->width, f->height, 1);
        RecordHeader header = source->second;
        stampPictureColour(header, pictureColourOfFrame(*f));
        inFlight_.erase(source);
        H26xFrameItemPtr picture(H26xFrameItem::allocate(header, decodedFrameSize_));
        const int copied =
            picture
                ? av_image_copy_to_buffer(picture->data(), decodedFrameSize_, f->data, f->linesize,
                                          AV_PIX_FMT_YUV420P, f->width, f->height, 1)
                : -1;
        av_frame_unref(f);
        if (copied != decodedFrameSize_ || decodedFrameSize_ <= 0)
            continue;
        picture->header.payloadLength = static_cast<uint32_t>(copied);
        picture->pictureWidth = width_;
        picture->pictureHeight = height_;
        sink(std::move(picture));
        ++delivered;
    }
    return delivered;
}

int H265Decoder::drain(const PictureSink& sink) {
    if (!context_)
        return 0;
    // An empty packet tells libavcodec the stream ended: every frame in flight comes out.
    avcodec_send_packet(context_.get(), nullptr);
    const int delivered = deliver(sink);
    flush(); // leaves the end-of-stream state, ready for the next frames
    return delivered;
}

void H265Decoder::flush() {
    if (context_)
        avcodec_flush_buffers(context_.get());
    inFlight_.clear();
}

} // namespace korvex::player
