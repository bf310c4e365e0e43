/*
 * Makes short H.264 and AAC clips with libavcodec and writes, reads and probes media files with
 * libavformat. Each encoder function fills one reused frame per step, hands it to drain, then
 * drains once more with a null frame to flush; drain copies every packet the encoder returns into
 * an EncodedStream beside the encoder's extradata. writeMp4 muxes two such streams, interleaving
 * them by time. Probe opens a file, reads all packets on the first request and hands out clones.
 * TempDir, readFile and writeFile look after scratch files.
 */
#include "media_fixture.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
}

namespace media_test {

namespace {

// One send, then every ready packet until receive reports an error such as EAGAIN or end of
// stream. A failed send adds nothing. The packet buffer is reused and unreferenced each turn, and
// pts is kept in the encoder's time base.
void drain(AVCodecContext* enc, AVFrame* frame, EncodedStream& out) {
    if (avcodec_send_frame(enc, frame) < 0)
        return;
    AVPacket* pkt = av_packet_alloc();
    while (avcodec_receive_packet(enc, pkt) >= 0) {
        Packet p;
        p.data.assign(pkt->data, pkt->data + pkt->size);
        p.pts = pkt->pts;
        p.key = (pkt->flags & AV_PKT_FLAG_KEY) != 0;
        out.packets.push_back(std::move(p));
        av_packet_unref(pkt);
    }
    av_packet_free(&pkt);
}

} // namespace

// Gives an empty stream when libx264 is absent or fails to open. The time base of 1/kFrameRate
// makes each pts a frame number, the unit Packet expects.
EncodedStream encodeH264(int frames, int gop) {
    EncodedStream out;
    const AVCodec* codec = avcodec_find_encoder_by_name("libx264");
    if (codec == nullptr)
        return out;
    AVCodecContext* enc = avcodec_alloc_context3(codec);
    enc->width = kWidth;
    enc->height = kHeight;
    enc->pix_fmt = AV_PIX_FMT_YUV420P;
    enc->time_base = AVRational{1, kFrameRate};
    enc->framerate = AVRational{kFrameRate, 1};
    enc->gop_size = gop;
    // No B-frames keeps decode order equal to presentation order, which lets writeMp4 set dts
    // equal to pts.
    enc->max_b_frames = 0;
    // Places the parameter sets in extradata, which is copied out once the encoder has opened.
    enc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    av_opt_set(enc->priv_data, "preset", "ultrafast", 0);
    av_opt_set(enc->priv_data, "tune", "zerolatency", 0);
    av_opt_set(enc->priv_data, "forced-idr", "1", 0);
    av_opt_set(enc->priv_data, "x264-params", "scenecut=0:min-keyint=1:bframes=0", 0);
    enc->gop_size = gop;
    if (avcodec_open2(enc, codec, nullptr) < 0) {
        avcodec_free_context(&enc);
        return out;
    }
    out.extradata.assign(enc->extradata, enc->extradata + enc->extradata_size);
    AVFrame* frame = av_frame_alloc();
    frame->format = enc->pix_fmt;
    frame->width = enc->width;
    frame->height = enc->height;
    // One buffer for all frames; av_frame_make_writable copies it whenever the encoder still holds
    // a reference to the previous picture.
    av_frame_get_buffer(frame, 0);
    for (int i = 0; i < frames; i++) {
        av_frame_make_writable(frame);
        // A luma ramp moved by 7 per frame so consecutive frames differ: in frame 2, pixel x=1,
        // y=0 is 3 + 0 + 14 = 17. Chroma is flat at 128 + i.
        for (int y = 0; y < kHeight; y++)
            for (int x = 0; x < kWidth; x++)
                frame->data[0][y * frame->linesize[0] + x] =
                    static_cast<uint8_t>(x * 3 + y + i * 7);
        for (int p = 1; p < 3; p++)
            for (int y = 0; y < kHeight / 2; y++)
                for (int x = 0; x < kWidth / 2; x++)
                    frame->data[p][y * frame->linesize[p] + x] = static_cast<uint8_t>(128 + i);
        frame->pts = i;
        frame->pict_type = (i % gop == 0) ? AV_PICTURE_TYPE_I : AV_PICTURE_TYPE_NONE;
        drain(enc, frame, out);
    }
    // A null frame flushes out packets the encoder still holds.
    drain(enc, nullptr, out);
    av_frame_free(&frame);
    avcodec_free_context(&enc);
    return out;
}

EncodedStream encodeAac(int frames) {
    EncodedStream out;
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_AAC);
    AVCodecContext* enc = avcodec_alloc_context3(codec);
    enc->sample_rate = kSampleRate;
    enc->sample_fmt = AV_SAMPLE_FMT_FLTP;
    av_channel_layout_default(&enc->ch_layout, kChannels);
    enc->bit_rate = 128000;
    enc->time_base = AVRational{1, kSampleRate};
    enc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (avcodec_open2(enc, codec, nullptr) < 0) {
        avcodec_free_context(&enc);
        return out;
    }
    out.extradata.assign(enc->extradata, enc->extradata + enc->extradata_size);
    AVFrame* frame = av_frame_alloc();
    frame->format = enc->sample_fmt;
    // The encoder fixes frame_size, and every frame must carry exactly that many samples.
    frame->nb_samples = enc->frame_size;
    av_channel_layout_copy(&frame->ch_layout, &enc->ch_layout);
    frame->sample_rate = kSampleRate;
    av_frame_get_buffer(frame, 0);
    int64_t t = 0;
    for (int i = 0; i < frames; i++) {
        av_frame_make_writable(frame);
        for (int c = 0; c < kChannels; c++) {
            auto* samples = reinterpret_cast<float*>(frame->data[c]);
            for (int s = 0; s < frame->nb_samples; s++)
                samples[s] = 0.4f * std::sin(2.0 * M_PI * 440.0 * double(t + s) / kSampleRate);
        }
        frame->pts = t;
        t += frame->nb_samples;
        drain(enc, frame, out);
    }
    drain(enc, nullptr, out);
    // Stamp packets from 0 so that no packet carries the encoder's negative priming time.
    for (size_t i = 0; i < out.packets.size(); i++)
        out.packets[i].pts = int64_t(i) * kAacFrameSamples;
    av_frame_free(&frame);
    avcodec_free_context(&enc);
    return out;
}

std::vector<uint8_t> adtsFrame(const std::vector<uint8_t>& raw, int profile, int rateIndex,
                               int channels) {
    // The ADTS length field counts the seven header bytes. Profile fills the top two bits of byte
    // 2, rateIndex the next four, and the channel count is split between the low bit of byte 2 and
    // the top two bits of byte 3. The length is spread over bytes 3 to 5: a 100-byte payload gives
    // length 107, byte 4 = 107 >> 3 = 13, and byte 5 = (3 << 5) | 0x1F = 0x7F.
    const size_t length = raw.size() + 7;
    std::vector<uint8_t> out = {
        0xFF,
        0xF1,
        static_cast<uint8_t>((profile << 6) | (rateIndex << 2) | (channels >> 2)),
        static_cast<uint8_t>(((channels & 3) << 6) | (length >> 11)),
        static_cast<uint8_t>((length >> 3) & 0xFF),
        static_cast<uint8_t>(((length & 7) << 5) | 0x1F),
        0xFC,
    };
    out.insert(out.end(), raw.begin(), raw.end());
    return out;
}

namespace {

// Describes a stream to the muxer from constants, not from the encoder. Extradata is copied into a
// zeroed buffer with the padding libavcodec requires; the stream's codec parameters own it, and it
// is freed with the format context.
AVStream* addStream(AVFormatContext* oc, const EncodedStream& s, bool video) {
    AVStream* st = avformat_new_stream(oc, nullptr);
    AVCodecParameters* par = st->codecpar;
    par->codec_type = video ? AVMEDIA_TYPE_VIDEO : AVMEDIA_TYPE_AUDIO;
    if (video) {
        par->codec_id = AV_CODEC_ID_H264;
        par->width = kWidth;
        par->height = kHeight;
        par->format = AV_PIX_FMT_YUV420P;
        // The muxer may change this time base in avformat_write_header, which is why writeMp4
        // rescales to st->time_base afterwards.
        st->time_base = AVRational{1, kFrameRate};
        st->avg_frame_rate = AVRational{kFrameRate, 1};
    } else {
        par->codec_id = AV_CODEC_ID_AAC;
        par->sample_rate = kSampleRate;
        av_channel_layout_default(&par->ch_layout, kChannels);
        par->frame_size = kAacFrameSamples;
        st->time_base = AVRational{1, kSampleRate};
    }
    par->extradata =
        static_cast<uint8_t*>(av_mallocz(s.extradata.size() + AV_INPUT_BUFFER_PADDING_SIZE));
    memcpy(par->extradata, s.extradata.data(), s.extradata.size());
    par->extradata_size = static_cast<int>(s.extradata.size());
    return st;
}

} // namespace

bool writeMp4(const std::string& path, const EncodedStream& video, const EncodedStream& audio,
              const char* movflags) {
    AVFormatContext* oc = nullptr;
    if (avformat_alloc_output_context2(&oc, nullptr, "mp4", path.c_str()) < 0)
        return false;
    // An empty stream adds no track, and its null stream pointer keeps it out of the loop below.
    AVStream* vs = video.packets.empty() ? nullptr : addStream(oc, video, true);
    AVStream* as = audio.packets.empty() ? nullptr : addStream(oc, audio, false);
    AVDictionary* options = nullptr;
    if (movflags != nullptr)
        av_dict_set(&options, "movflags", movflags, 0);
    // Short-circuits, so the header is written only when the file opened.
    bool ok = avio_open(&oc->pb, path.c_str(), AVIO_FLAG_WRITE) >= 0 &&
              avformat_write_header(oc, &options) >= 0;
    av_dict_free(&options);
    AVPacket* pkt = av_packet_alloc();
    size_t vi = 0, ai = 0;
    // Runs while either stream has packets left and every write so far succeeded.
    while (ok && ((vs && vi < video.packets.size()) || (as && ai < audio.packets.size()))) {
        // Picks the earlier packet, with video winning ties. Video pts 1 (1/30 s, about 33 ms)
        // against audio pts 1024 (1024/44100 s, about 23 ms) takes the audio packet first.
        bool takeVideo = vs && vi < video.packets.size() &&
                         (!as || ai >= audio.packets.size() ||
                          av_compare_ts(video.packets[vi].pts, AVRational{1, kFrameRate},
                                        audio.packets[ai].pts, AVRational{1, kSampleRate}) <= 0);
        const Packet& p = takeVideo ? video.packets[vi++] : audio.packets[ai++];
        AVStream* st = takeVideo ? vs : as;
        av_new_packet(pkt, static_cast<int>(p.data.size()));
        memcpy(pkt->data, p.data.data(), p.data.size());
        AVRational src = takeVideo ? AVRational{1, kFrameRate} : AVRational{1, kSampleRate};
        // dts equals pts because neither stream reorders frames.
        pkt->pts = pkt->dts = av_rescale_q(p.pts, src, st->time_base);
        // One video frame or 1024 audio samples, rescaled to the stream's time base.
        pkt->duration = av_rescale_q(takeVideo ? 1 : kAacFrameSamples, src, st->time_base);
        pkt->stream_index = st->index;
        if (p.key)
            pkt->flags |= AV_PKT_FLAG_KEY;
        ok = av_interleaved_write_frame(oc, pkt) >= 0;
        // Leaves pkt empty for the next av_new_packet.
        av_packet_unref(pkt);
    }
    av_packet_free(&pkt);
    // The trailer is written only when every earlier step succeeded.
    ok = ok && av_write_trailer(oc) >= 0;
    avio_closep(&oc->pb);
    avformat_free_context(oc);
    return ok;
}

// mkdtemp fills in the Xs of pattern in place. If it fails, dir_ becomes "/tmp" itself, which the
// destructor leaves alone.
TempDir::TempDir() {
    char pattern[] = "/tmp/korvex_media_XXXXXX";
    const char* made = mkdtemp(pattern);
    dir_ = made ? made : "/tmp";
}

TempDir::~TempDir() {
    // The error_code form keeps a failed removal from throwing inside the destructor.
    std::error_code ec;
    if (dir_ != "/tmp")
        std::filesystem::remove_all(dir_, ec);
}

// A missing file gives an empty vector.
std::vector<uint8_t> readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

void writeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    // trunc replaces whatever the file held before.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

// ctx is null whenever opening or probing fails: avformat_open_input clears it on failure, and
// avformat_close_input clears it after a failed stream-info probe.
Probe::Probe(const std::string& path) {
    if (avformat_open_input(&ctx, path.c_str(), nullptr, nullptr) < 0) {
        ctx = nullptr;
        return;
    }
    if (avformat_find_stream_info(ctx, nullptr) < 0)
        avformat_close_input(&ctx);
}

Probe::~Probe() {
    // Frees the cached packets that packets() read; the clones handed to callers are theirs to
    // free.
    for (AVPacket* p : all_)
        av_packet_free(&p);
    avformat_close_input(&ctx);
}

std::string Probe::tag(const char* key) const {
    // With flags 0 the key match ignores case, and only the first entry is returned.
    const AVDictionaryEntry* e = av_dict_get(ctx->metadata, key, nullptr, 0);
    return e ? e->value : "";
}

std::vector<AVPacket*> Probe::packets(int streamIndex) {
    // The first call reads the whole file into all_; later calls only filter that cache, because
    // the input cannot be read twice. Each returned packet is a fresh clone, so freeing it leaves
    // the cache intact.
    if (!readAll_) {
        readAll_ = true;
        AVPacket* pkt = av_packet_alloc();
        while (av_read_frame(ctx, pkt) >= 0)
            all_.push_back(av_packet_clone(pkt)), av_packet_unref(pkt);
        av_packet_free(&pkt);
    }
    std::vector<AVPacket*> out;
    for (AVPacket* p : all_)
        if (p->stream_index == streamIndex)
            out.push_back(av_packet_clone(p));
    return out;
}

} // namespace media_test
