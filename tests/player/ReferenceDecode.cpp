/*
 * Builds the expected pictures and sound of one catalogue unit by loading it into a store and
 * reading every record in play-list order. Video goes to one single-threaded libavcodec decoder
 * per channel (H.264 for bank media, HEVC otherwise), and audio is collected as 16-bit PCM. Each
 * video packet carries a running pts counter that keys its record header, so a picture leaving the
 * decoder in output order is matched back to the record it came from. After the last record every
 * video decoder is drained, so pictures still held for reordering also come out.
 */
#include "ReferenceDecode.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/imgutils.h>
#include <libswresample/swresample.h>
}

#include <QCryptographicHash>

#include <memory>

namespace korvex::test {

namespace {

// Owns one decoder context together with a reusable frame and packet, all freed in the destructor.
struct Codec {
    AVCodecContext* ctx = nullptr;
    AVFrame* frame = av_frame_alloc();
    AVPacket* packet = av_packet_alloc();
    explicit Codec(AVCodecID id) {
        const AVCodec* c = avcodec_find_decoder(id);
        ctx = avcodec_alloc_context3(c);
        ctx->thread_count = 1;
        avcodec_open2(ctx, c, nullptr);
    }
    ~Codec() {
        avcodec_free_context(&ctx);
        av_frame_free(&frame);
        av_packet_free(&packet);
    }
};

// An empty payload sends a null packet, which puts the decoder into draining mode, so the loop
// then returns every buffered picture.
void decodeVideo(Codec& codec, const QByteArray& data, int64_t pts,
                 const std::map<int64_t, RecordHeader>& headers,
                 std::vector<ReferencePicture>& out) {
    // The packet points straight into the payload's buffer without copying; the const_cast is only
    // there because libavcodec takes a non-const pointer.
    codec.packet->data = reinterpret_cast<uint8_t*>(const_cast<char*>(data.constData()));
    codec.packet->size = data.size();
    codec.packet->pts = pts;
    avcodec_send_packet(codec.ctx, data.isEmpty() ? nullptr : codec.packet);
    while (avcodec_receive_frame(codec.ctx, codec.frame) == 0) {
        AVFrame* f = codec.frame;
        // Alignment 1 packs the planes without row padding, so the hash does not depend on
        // linesize; for example, 320x240 gives 320*240*3/2 = 115200 bytes.
        const int size = av_image_get_buffer_size(AV_PIX_FMT_YUV420P, f->width, f->height, 1);
        std::vector<uint8_t> packed(static_cast<size_t>(size));
        av_image_copy_to_buffer(packed.data(), size, f->data, f->linesize, AV_PIX_FMT_YUV420P,
                                f->width, f->height, 1);
        // The pts comes back unchanged from the packet it was sent with. at() throws if the header
        // is not in the map.
        const RecordHeader& h = headers.at(f->pts);
        out.push_back({int64_t{h.sec} * 1000 + h.usec / 1000, h.frameIndex, f->width, f->height,
                       md5Of(packed.data(), size)});
        av_frame_unref(f);
    }
}

} // namespace

QByteArray md5Of(const uint8_t* data, int size) {
    return QCryptographicHash::hash(
               QByteArray::fromRawData(reinterpret_cast<const char*>(data), size),
               QCryptographicHash::Md5)
        .toHex();
}

ReferenceUnit referenceOf(Reader& store, int index) {
    ReferenceUnit unit;
    const bool banks = store.mediaKind() == kBankMedia;
    if (banks)
        store.loadBank(index, store.bankCatalogue().at(size_t(index)), false, false, 0);
    else
        store.loadRecording(index, store.recordingCatalogue().at(size_t(index)), false, false, 0);
    // Each record is read whole into this 5 MiB buffer.
    std::vector<uint8_t> frame(5 * 1024 * 1024);
    std::map<int, std::unique_ptr<Codec>> decoders;
    std::map<int, std::map<int64_t, RecordHeader>> headers;
    std::unique_ptr<Codec> aac;
    SwrContext* swr = nullptr;
    // The counter runs across all channels, while headers are kept per channel.
    int64_t pts = 0;
    for (;;) {
        RecordHeader h{};
        const uint32_t n = store.readNextRecord(frame.data(), frame.size(), &h);
        if (n == Reader::kEndOfPlayList)
            break;
        unit.records.push_back(h);
        const QByteArray payload(reinterpret_cast<const char*>(frame.data()), int(n));
        if (h.type == kRecordVideo) {
            auto& codec = decoders[h.channel];
            if (!codec)
                codec = std::make_unique<Codec>(banks ? AV_CODEC_ID_H264 : AV_CODEC_ID_HEVC);
            headers[h.channel][pts] = h;
            decodeVideo(*codec, payload, pts++, headers[h.channel], unit.pictures[h.channel]);
        } else if (h.type == kRecordAudio) {
            // Keeps the capture time of the first audio record, for example sec 5 and usec 250999
            // giving 5250 ms.
            if (unit.pcm.empty() && unit.firstAudioMs == 0)
                unit.firstAudioMs = int64_t{h.sec} * 1000 + h.usec / 1000;
            // Bank audio records are raw 16-bit samples (n bytes hold n/2 samples) at 8192 Hz and
            // need no decoding.
            if (banks) {
                const auto* s = reinterpret_cast<const int16_t*>(frame.data());
                unit.pcm.insert(unit.pcm.end(), s, s + n / 2);
                unit.sampleRate = 8192;
                continue;
            }
            if (!aac)
                aac = std::make_unique<Codec>(AV_CODEC_ID_AAC);
            aac->packet->data = frame.data();
            aac->packet->size = int(n);
            avcodec_send_packet(aac->ctx, aac->packet);
            while (avcodec_receive_frame(aac->ctx, aac->frame) == 0) {
                AVFrame* f = aac->frame;
                // The converter is built once from the first decoded frame and keeps that frame's
                // layout and rate, changing only the sample format to interleaved S16.
                if (swr == nullptr) {
                    swr_alloc_set_opts2(&swr, &f->ch_layout, AV_SAMPLE_FMT_S16, f->sample_rate,
                                        &f->ch_layout, AVSampleFormat(f->format), f->sample_rate, 0,
                                        nullptr);
                    swr_init(swr);
                    unit.sampleRate = f->sample_rate;
                }
                std::vector<int16_t> out(size_t(f->nb_samples) * size_t(f->ch_layout.nb_channels));
                uint8_t* o = reinterpret_cast<uint8_t*>(out.data());
                const int got =
                    swr_convert(swr, &o, f->nb_samples,
                                const_cast<const uint8_t**>(f->extended_data), f->nb_samples);
                // got counts samples per channel, so it is multiplied by the channel count to take
                // the interleaved values.
                if (got > 0)
                    unit.pcm.insert(unit.pcm.end(), out.begin(),
                                    out.begin() + got * f->ch_layout.nb_channels);
                av_frame_unref(f);
            }
        }
    }
    // Drains each video decoder; the pts given here is not used because no packet is sent.
    for (auto& [channel, codec] : decoders)
        decodeVideo(*codec, QByteArray(), 0, headers[channel], unit.pictures[channel]);
    swr_free(&swr);
    return unit;
}

} // namespace korvex::test
