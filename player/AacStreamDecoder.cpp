/*
 * Turns audio records into PCM in two stages: push gathers bytes in assembly_ until one whole ADTS
 * frame is present, using the length from its header, then decodeStep runs that frame through the
 * AAC parser and the shared adec decode routine and appends the converted samples to the caller's
 * vector. open must succeed before push does anything. close and the destructor release the
 * parser, context, packet, frame and resampler together. reset keeps the codec open but discards
 * partial input in both buffers and replaces the parser. The parser's packets are handed over
 * through packet_, which adec_ also refers to.
 */
#include "AacStreamDecoder.h"

#include <QDebug>

#include <algorithm>

namespace korvex::player {

namespace {
constexpr int kAdtsHeader = 7;

bool startsAdtsFrame(const uint8_t* p, size_t size) {
    // The sync word is 12 set bits; mask 0xF6 ignores the version bit (0x08) and protection-absent
    // bit (0x01), so 0xF1 and 0xF9 both pass, while the two layer bits must be zero.
    return size >= 2 && p[0] == 0xFF && (p[1] & 0xF6) == 0xF0;
}

// Frame length from an ADTS header (header included), 0 when it is no header.
int adtsFrameLength(const uint8_t* p, size_t size) {
    if (size < size_t(kAdtsHeader) || !startsAdtsFrame(p, size))
        return 0;
    // The 13-bit frame length spans the low 2 bits of byte 3, all of byte 4 and the top 3 bits of
    // byte 5; bytes 0x01, 0x40, 0x20 give 2048 + 512 + 1 = 2561.
    return ((p[3] & 0x03) << 11) | (p[4] << 3) | (p[5] >> 5);
}
} // namespace

AacStreamDecoder::~AacStreamDecoder() {
    close();
}

bool AacStreamDecoder::open() {
    // Starting from a closed state releases any earlier parser, context and resampler before new
    // ones are made.
    close();
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_AAC);
    AVCodecParameters* shared = adec_utils_shared_audio_params();
    if (codec == nullptr || shared == nullptr) {
        qDebug("Error: could not open codec.");
        return false;
    }
    parser_.reset(av_parser_init(codec->id));
    ffmpeg::CodecContextPtr context(avcodec_alloc_context3(codec));
    if (!parser_ || !context) {
        qDebug("Error: could not open codec.");
        return false;
    }
    // Without a channel count in the shared parameters, a stereo layout is assumed.
    const int channels = shared->ch_layout.nb_channels > 0 ? shared->ch_layout.nb_channels : 2;
    av_channel_layout_default(&context->ch_layout, channels);
    context->sample_fmt = AV_SAMPLE_FMT_S16;
    context->strict_std_compliance = FF_COMPLIANCE_EXPERIMENTAL;
    context->sample_rate = shared->sample_rate;
    context->bit_rate = shared->bit_rate;
    if (avcodec_open2(context.get(), codec, nullptr) < 0) {
        qDebug("Error: could not open codec.");
        parser_.reset();
        return false;
    }
    packet_.reset(av_packet_alloc());
    frame_.reset(av_frame_alloc());
    if (!packet_ || !frame_) {
        parser_.reset();
        return false;
    }
    // context_ is set only after every allocation has succeeded, so isOpen() is true just for a
    // fully usable decoder.
    context_ = std::move(context);
    adec_.codec_ctx = context_.get();
    adec_.codecpar = shared;
    adec_.packet = packet_.get();
    adec_.frame = frame_.get();
    // The decoder may still settle its layout and rate on the first frame; the decode step
    // re-creates the resampler for what the frames really hold.
    adec_utils_init_resampler(&adec_);
    assembly_.clear();
    parseBuffer_.clear();
    return true;
}

void AacStreamDecoder::close() {
    adec_utils_release_resampler(&adec_);
    adec_ = ADEC_FFMPEG_CONTEXT{};
    frame_.reset();
    packet_.reset();
    parser_.reset();
    context_.reset();
    assembly_.clear();
    parseBuffer_.clear();
}

void AacStreamDecoder::reset() {
    assembly_.clear();
    parseBuffer_.clear();
    if (context_)
        avcodec_flush_buffers(context_.get());
    if (parser_) {
        // A fresh parser: the old one may hold part of a frame.
        parser_.reset(av_parser_init(AV_CODEC_ID_AAC));
    }
}

int AacStreamDecoder::channels() const {
    return context_ ? context_->ch_layout.nb_channels : 0;
}

int AacStreamDecoder::sampleRate() const {
    return context_ ? context_->sample_rate : 0;
}

int AacStreamDecoder::push(const uint8_t* data, int size, std::vector<uint8_t>& pcm) {
    if (!context_ || data == nullptr || size <= 0)
        return 0;
    int produced = 0;
    if (startsAdtsFrame(data, size_t(size)) && !assembly_.empty()) {
        // A new frame begins before the last one was complete: the rest of it is lost.
        qDebug("AacStreamDecoder: incomplete frame of %zu bytes dropped", assembly_.size());
        assembly_.clear();
    }
    // The 8192-byte cap is above the largest length the 13-bit field can express (8191), so
    // reaching it means no valid frame is being collected; the new bytes are discarded too.
    if (assembly_.size() + size_t(size) > size_t(kAssemblyCapacity)) {
        qDebug("AacStreamDecoder: %zu bytes without a frame boundary dropped",
               assembly_.size() + size_t(size));
        assembly_.clear();
        return 0;
    }
    assembly_.insert(assembly_.end(), data, data + size);
    for (;;) {
        const int length = adtsFrameLength(assembly_.data(), assembly_.size());
        // A result under 7 covers no header, too few bytes to read one, or a header claiming less
        // than its own size; under 7 bytes wait for more, otherwise everything is discarded
        // without searching for a later sync word.
        if (length < kAdtsHeader) {
            if (!assembly_.empty() && assembly_.size() >= size_t(kAdtsHeader)) {
                qDebug("AacStreamDecoder: %zu bytes outside any frame dropped", assembly_.size());
                assembly_.clear();
            }
            break;
        }
        // The frame is incomplete: wait for the next record.
        if (size_t(length) > assembly_.size())
            break;
        produced += decodeStep(assembly_.data(), length, pcm);
        // Only this frame's bytes are removed, so another frame in the same record is handled on
        // the next pass.
        assembly_.erase(assembly_.begin(), assembly_.begin() + length);
    }
    return produced;
}

int AacStreamDecoder::decodeStep(const uint8_t* input, int length, std::vector<uint8_t>& pcm) {
    // When leftover plus the new frame would exceed 0x40000 bytes, the leftover is discarded
    // rather than grown.
    if (parseBuffer_.size() + size_t(length) > size_t(kBufferSize))
        parseBuffer_.clear();
    parseBuffer_.insert(parseBuffer_.end(), input, input + length);
    int produced = 0;
    size_t offset = 0;
    bool flushed = false;
    // Loops until the buffer is consumed and one further call with zero input has been made.
    while (offset < parseBuffer_.size() || !flushed) {
        uint8_t* packetData = nullptr;
        int packetSize = 0;
        const int remaining = static_cast<int>(parseBuffer_.size() - offset);
        // Once the input is used up, one empty call lets the parser give out the frame it has
        // complete; the frame in hand is whole, nothing follows it in this call.
        flushed = remaining == 0;
        const int used = av_parser_parse2(parser_.get(), context_.get(), &packetData, &packetSize,
                                          parseBuffer_.data() + offset, remaining, AV_NOPTS_VALUE,
                                          AV_NOPTS_VALUE, 0);
        // A parse error ends the step; bytes up to the offset reached are still erased below.
        if (used < 0) {
            qDebug("Error while parsing!!");
            break;
        }
        offset += size_t(used);
        if (packetSize > 0) {
            packet_->data = packetData;
            packet_->size = packetSize;
            int bytes = 0;
            int samples = 0;
            // kBufferSize, the size of output_, is passed as the limit for bytes.
            const int failed =
                adec_decode_ffmpeg(&adec_, output_.data(), &bytes, &samples, kBufferSize);
            // packet_ points at the parser's output only for this call.
            packet_->data = nullptr;
            packet_->size = 0;
            // A decode failure ends the step; PCM from earlier packets in this call is kept.
            if (failed != 0)
                break;
            pcm.insert(pcm.end(), output_.begin(), output_.begin() + bytes);
            produced += bytes;
        }
        if (flushed)
            break;
        // No progress and no packet while input remains would loop forever; the unconsumed bytes
        // stay in parseBuffer_ for the next step.
        if (used == 0 && packetSize == 0 && remaining > 0)
            break;
    }
    // The min keeps the erase inside the buffer even if offset has gone past its end.
    parseBuffer_.erase(parseBuffer_.begin(),
                       parseBuffer_.begin() +
                           static_cast<long>(std::min(offset, parseBuffer_.size())));
    return produced;
}

} // namespace korvex::player
