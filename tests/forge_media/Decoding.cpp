/*
 * Counts the errors that libavcodec and libavformat log, using a log callback installed during
 * static initialization. It also wraps a decoder that opens with strict error recognition, sends
 * one packet at a time and drains every available frame after each packet. Video frames are kept
 * as luma copies, and audio frames add to a sample total. If construction fails, decode and flush
 * return false. flush sends end of stream and drains what remains. readBurnedText reads text back
 * from a picture by sampling dot centres and matching them against forge::glyphDot.
 */
#include "Decoding.h"

#include "TestPattern.h"

extern "C" {
#include <libavutil/log.h>
}

#include <atomic>
#include <cstring>

namespace korvex::test {
namespace {

// Tests read this counter through loggedErrors and compare it before and after decoding.
std::atomic<int> errors{0};

void countingLog(void* avcl, int level, const char* fmt, va_list args) {
    // Lower libav levels are more severe, so this counts errors and anything worse. The message
    // still goes to the default callback, so the log output is unchanged.
    if (level <= AV_LOG_ERROR)
        ++errors;
    av_log_default_callback(avcl, level, fmt, args);
}

// The constructor of this static object installs the callback before main, so every test is
// covered.
struct InstallLog {
    InstallLog() { av_log_set_callback(countingLog); }
} installLog;

} // namespace

int loggedErrors() {
    return errors.load();
}

// On any failure ctx_ stays null. ok() then reports false, and decode and flush refuse input.
Decoder::Decoder(AVCodecID id, const QByteArray& extradata) {
    const AVCodec* codec = avcodec_find_decoder(id);
    AVCodecContext* ctx = codec ? avcodec_alloc_context3(codec) : nullptr;
    if (!ctx)
        return;
    ctx->flags |= AV_CODEC_FLAG_LOW_DELAY;
    // AV_EF_EXPLODE makes the decoder fail on bitstream errors instead of concealing them.
    ctx->err_recognition = AV_EF_EXPLODE | AV_EF_BITSTREAM | AV_EF_BUFFER;
    ctx->thread_count = 1;
    if (!extradata.isEmpty()) {
        // libavcodec needs AV_INPUT_BUFFER_PADDING_SIZE zeroed bytes after extradata, so the
        // buffer is allocated zeroed with that padding.
        ctx->extradata = static_cast<uint8_t*>(
            av_mallocz(size_t(extradata.size()) + AV_INPUT_BUFFER_PADDING_SIZE));
        std::memcpy(ctx->extradata, extradata.constData(), size_t(extradata.size()));
        ctx->extradata_size = extradata.size();
    }
    if (avcodec_open2(ctx, codec, nullptr) < 0) {
        avcodec_free_context(&ctx);
        return;
    }
    ctx_ = ctx;
    frame_ = av_frame_alloc();
    packet_ = av_packet_alloc();
}

Decoder::~Decoder() {
    av_packet_free(&packet_);
    av_frame_free(&frame_);
    avcodec_free_context(&ctx_);
}

// Drains frames until the decoder needs more input or has finished. A damaged frame is still
// stored before false is returned.
bool Decoder::receive() {
    int ret;
    while ((ret = avcodec_receive_frame(ctx_, frame_)) >= 0) {
        const bool damaged =
            frame_->decode_error_flags != 0 || (frame_->flags & AV_FRAME_FLAG_CORRUPT);
        if (ctx_->codec_type == AVMEDIA_TYPE_VIDEO) {
            Picture p;
            p.width = frame_->width;
            p.height = frame_->height;
            // Rows are copied one at a time because linesize can be larger than the width.
            p.luma.resize(size_t(p.width) * size_t(p.height));
            for (int y = 0; y < p.height; ++y)
                std::memcpy(p.luma.data() + size_t(y) * size_t(p.width),
                            frame_->data[0] + y * frame_->linesize[0], size_t(p.width));
            pictures.push_back(std::move(p));
        } else {
            samples += frame_->nb_samples;
            sampleRate = frame_->sample_rate;
        }
        av_frame_unref(frame_);
        if (damaged)
            return false;
    }
    // EAGAIN means the decoder wants more input and EOF means flushing is complete. Both are
    // normal ends of the drain.
    return ret == AVERROR(EAGAIN) || ret == AVERROR_EOF;
}

bool Decoder::decode(const QByteArray& bytes) {
    if (!ctx_ || av_new_packet(packet_, bytes.size()) < 0)
        return false;
    // av_new_packet allocates the required padding, so the bytes are copied in rather than
    // wrapping the QByteArray's memory.
    std::memcpy(packet_->data, bytes.constData(), size_t(bytes.size()));
    const int ret = avcodec_send_packet(ctx_, packet_);
    av_packet_unref(packet_);
    return ret >= 0 && receive();
}

bool Decoder::flush() {
    // A null packet puts the decoder into draining mode. receive then collects the remaining
    // frames until EOF.
    return ctx_ && avcodec_send_packet(ctx_, nullptr) >= 0 && receive();
}

// Each character cell is 6 dots wide, with a one-dot offset from the placement. Each dot is
// sampled at its centre. With dot 2, the second character's first column is read at x + 2 + 12 + 1
// = x + 15. A dot counts as lit above 128. Dots that fall outside the picture count as unlit.
QString readBurnedText(const Picture& p, int x, int y, int dot, int count) {
    static const char kChars[] = "0123456789:-.CH ";
    QString out;
    for (int i = 0; i < count; ++i) {
        bool lit[7][5];
        for (int row = 0; row < 7; ++row)
            for (int col = 0; col < 5; ++col) {
                const int px = x + dot + i * 6 * dot + col * dot + dot / 2;
                const int py = y + dot + row * dot + dot / 2;
                lit[row][col] = px < p.width && py < p.height && p.at(px, py) > 128;
            }
        char found = '?';
        // The first character whose 35 dots all match wins. If none matches, '?' is kept.
        for (const char* c = kChars; *c && found == '?'; ++c) {
            bool same = true;
            for (int row = 0; row < 7 && same; ++row)
                for (int col = 0; col < 5 && same; ++col)
                    same = lit[row][col] == forge::glyphDot(*c, row, col);
            if (same)
                found = *c;
        }
        out += QChar(found);
    }
    return out;
}

} // namespace korvex::test
