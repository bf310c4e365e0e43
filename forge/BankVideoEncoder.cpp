// libx264 encoding and slice shaping for bank media video.
#include "BankVideoEncoder.h"

#include "EncoderRate.h"
#include "H264Bits.h"
#include "RoadScene.h"
#include "TestPattern.h"

extern "C" {
#include <libavutil/opt.h>
}

namespace korvex::forge {

// Unlisted codes fall back to 1280 x 720, the same as code 14.
QSize bankPictureSize(uint8_t code) {
    switch (code) {
    case 12:
    case 13:
    case 15:
        return QSize(1920, 1088);
    case 14:
    case 0:
    case 4:
    case 18:
        return QSize(1280, 720);
    case 30:
        return QSize(960, 576);
    case 1:
        return QSize(320, 240);
    case 2:
        return QSize(640, 480);
    case 3:
    case 17:
        return QSize(704, 480);
    case 5:
        return QSize(1280, 1024);
    case 16:
        return QSize(2688, 1520);
    default:
        return QSize(1280, 720);
    }
}

// inBandHeaders_ is set for codes without a fixed stream header. The target parameter sets always
// come from the picture size. Any failure sets error_ and returns early; ok() is then false and
// encode returns nothing.
BankVideoEncoder::BankVideoEncoder(int channel, uint8_t code, int64_t bitrate)
    : channel_(channel), code_(code), bitrate_(bitrate), size_(bankPictureSize(code)),
      inBandHeaders_(h264::bankStreamHeader(code).isEmpty()) {
    const auto target = h264::bankParameterSets(size_.width(), size_.height());
    sets_.dstSps = target.first;
    sets_.dstPps = target.second;

    const AVCodec* codec = avcodec_find_encoder_by_name("libx264");
    if (!codec) {
        error_ = "the H.264 encoder libx264 is not available";
        return;
    }
    ctx_.reset(avcodec_alloc_context3(codec));
    frame_.reset(av_frame_alloc());
    packet_.reset(av_packet_alloc());
    if (!ctx_ || !frame_ || !packet_) {
        error_ = "out of memory";
        return;
    }
    ctx_->width = size_.width();
    ctx_->height = size_.height();
    ctx_->pix_fmt = AV_PIX_FMT_YUV420P;
    ctx_->time_base = AVRational{1, 30};
    ctx_->framerate = AVRational{30, 1};
    // One thread with zerolatency and no B-frames lets each sent picture come back at once, which
    // encode demands after draining.
    ctx_->thread_count = 1;
    // The slices must decode under the fixed headers: CABAC, one reference frame, no B-frames, no
    // 8x8 transform, no weighted prediction, chroma QP offset 4. Key frames come only on request.
    av_opt_set(ctx_->priv_data, "preset", "ultrafast", 0);
    av_opt_set(ctx_->priv_data, "tune", "zerolatency", 0);
    av_opt_set(ctx_->priv_data, "forced-idr", "1", 0);
    const QByteArray params = "cabac=1:ref=1:bframes=0:8x8dct=0:weightp=0:chroma-qp-offset=4:"
                              "scenecut=0:keyint=infinite:log=-1:" +
                              rateControlParams(bitrate_, "qp=28");
    av_opt_set(ctx_->priv_data, "x264-params", params.constData(), 0);
    if (avcodec_open2(ctx_.get(), codec, nullptr) < 0) {
        error_ = "libx264 refused the encoder settings";
        return;
    }
    frame_->format = AV_PIX_FMT_YUV420P;
    frame_->width = size_.width();
    frame_->height = size_.height();
    if (av_frame_get_buffer(frame_.get(), 0) < 0)
        error_ = "out of memory";
}

QByteArray BankVideoEncoder::encode(int frameNumber, bool key, int64_t captureTimeUs) {
    if (!ok())
        return QByteArray();
    // The first picture is always a key frame, so every stream opens with an IDR.
    key = key || pts_ == 0;
    if (av_frame_make_writable(frame_.get()) < 0) {
        error_ = "out of memory";
        return QByteArray();
    }
    if (bitrate_ > 0)
        drawRoadScene(frame_.get(), channel_, frameNumber, captureTimeUs);
    else
        drawTestPattern(frame_.get(), channel_, frameNumber, captureTimeUs);
    frame_->pts = pts_++;
    frame_->pict_type = key ? AV_PICTURE_TYPE_I : AV_PICTURE_TYPE_NONE;
    if (avcodec_send_frame(ctx_.get(), frame_.get()) < 0) {
        error_ = "libx264 refused a picture";
        return QByteArray();
    }
    QByteArray out;
    int ret;
    // Drains every packet ready for this picture and shapes each one. An error in shape discards
    // the whole payload.
    while ((ret = avcodec_receive_packet(ctx_.get(), packet_.get())) >= 0) {
        out += shape(QByteArray(reinterpret_cast<const char*>(packet_->data), packet_->size), key);
        av_packet_unref(packet_.get());
        if (!ok())
            return QByteArray();
    }
    if (out.isEmpty() && ok())
        error_ = "libx264 held a picture back (it must encode without delay)";
    return out;
}

// For codes with in-band headers, a key payload starts with the target SPS and PPS. The encoder's
// own SPS and PPS are parsed but dropped. Once the PPS arrives, the pair is checked against the
// target sets, and any incompatibility becomes the error. Slices of types 1 and 5 are rewritten
// for the target sets.
QByteArray BankVideoEncoder::shape(const QByteArray& packet, bool key) {
    std::vector<QByteArray> out;
    if (inBandHeaders_ && key) {
        out.push_back(h264::writeSps(sets_.dstSps));
        out.push_back(h264::writePps(sets_.dstPps));
    }
    bool counted = false;
    for (const QByteArray& nal : h264::splitAnnexB(packet)) {
        const int type = h264::nalType(nal);
        if (type == 7 || type == 8) {
            // The encoder's own parameter sets: what its slices were coded under.
            if (type == 7) {
                if (auto sps = h264::parseSps(nal))
                    sets_.srcSps = *sps;
                else
                    error_ = "cannot read the encoder's sequence parameter set";
            } else if (auto pps = h264::parsePps(nal)) {
                sets_.srcPps = *pps;
                haveSourceSets_ = true;
                const QString why =
                    h264::incompatibility(sets_.srcSps, sets_.srcPps, sets_.dstSps, sets_.dstPps);
                if (!why.isEmpty())
                    error_ = why;
            } else {
                error_ = "cannot read the encoder's picture parameter set";
            }
            if (!ok())
                return QByteArray();
            continue;
        }
        if (type != 1 && type != 5)
            continue; // SEI and delimiters are not part of the recorder's frames
        if (!haveSourceSets_) {
            error_ = "the encoder sent slices before its parameter sets";
            return QByteArray();
        }
        // Counts once per packet, not per slice, so all slices of a picture share a count: an IDR
        // resets it to 0 and each later picture adds 1.
        if (!counted) {
            framesSinceIdr_ = type == 5 ? 0 : framesSinceIdr_ + 1;
            counted = true;
        }
        const QByteArray slice = h264::rewriteSlice(nal, sets_, framesSinceIdr_);
        if (slice.isEmpty()) {
            error_ = "a slice header could not be rewritten";
            return QByteArray();
        }
        out.push_back(slice);
    }
    return h264::joinAnnexB(out);
}

} // namespace korvex::forge
