/*
 * Supplies the shared builders and drains for the reader tests. Records and banks are written
 * through forge into a bank card, and BankCardTest then opens the card's index, scans its banks
 * and hands back the catalogue the tests load from. Drain loops pull records from a Reader until
 * its end signal. libavcodec encoders produce H.264 and AAC streams that writeMp4 interleaves by
 * time into an MP4. Byte builders produce telemetry data packets and MF2 files, each able to claim
 * false counts, lengths or sizes. Small hand-made HEVC and ADTS frames fill the MF2 chunks.
 */
#include "RecordFixture.h"

#include <QDateTime>

#include <cmath>
#include <cstring>
#include <fstream>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
}

#include "velsor_mf2_format.h"

namespace korvex::test {

// Copies each argument into the forge record; the payload is moved, not copied.
forge::ForgeRecord record(uint16_t type, uint32_t sec, uint32_t usec, uint8_t channel,
                          uint8_t frameIndex, QByteArray payload, uint8_t resolution) {
    forge::ForgeRecord r;
    r.type = type;
    r.sec = sec;
    r.usec = usec;
    r.channel = channel;
    r.frameIndex = frameIndex;
    r.payload = std::move(payload);
    r.resolution = resolution;
    return r;
}

// The payload spells out "channel/sec.usec", so each frame is recognisable after reading. For
// example, channel 1 at sec 5, usec 0 gives "1/5.0".
forge::ForgeRecord videoFrame(uint8_t channel, uint8_t frameIndex, uint32_t sec, uint32_t usec) {
    return record(kRecordVideo, sec, usec, channel, frameIndex,
                  QByteArray::number(channel) + "/" + QByteArray::number(sec) + "." +
                      QByteArray::number(usec));
}

namespace {

// Repeats read into one reused buffer of kFrameCapacity bytes until it returns nullopt. The guard
// stops after 100000 records, so a reader that never signals its end still lets the test finish.
template <typename Read> std::vector<Taken> drain(Read read) {
    std::vector<Taken> out;
    std::vector<uint8_t> frame(kFrameCapacity);
    for (int guard = 0; guard < 100000; ++guard) {
        Taken t;
        std::optional<uint32_t> n = read(frame.data(), t);
        if (!n)
            break;
        // The n bytes are copied out now, because the next read overwrites the shared buffer.
        t.payload = QByteArray(reinterpret_cast<const char*>(frame.data()), static_cast<int>(*n));
        out.push_back(t);
    }
    return out;
}

} // namespace

// Forward reading ends only on kEndOfPlayList, so a record of zero bytes is kept here. The
// backward and export drains instead stop at 0.
std::vector<Taken> drainForward(Reader& reader, size_t capacity) {
    return drain([&](uint8_t* frame, Taken& t) -> std::optional<uint32_t> {
        const uint32_t n = reader.readNextRecord(frame, capacity, &t.header);
        return n == Reader::kEndOfPlayList ? std::nullopt : std::optional<uint32_t>(n);
    });
}

// Backward reading also reports whether each record is a key frame, stored in Taken::keyFrame.
std::vector<Taken> drainBackward(Reader& reader, size_t capacity) {
    return drain([&](uint8_t* frame, Taken& t) -> std::optional<uint32_t> {
        const uint32_t n = reader.readPrevRecord(frame, capacity, &t.header, &t.keyFrame);
        return n == 0 ? std::nullopt : std::optional<uint32_t>(n);
    });
}

// A zero result ends the drain, so export cannot hand back a record of zero bytes.
std::vector<Taken> drainExport(Reader& reader, size_t capacity) {
    return drain([&](uint8_t* frame, Taken& t) -> std::optional<uint32_t> {
        const uint32_t n = reader.readNextExportRecord(frame, capacity, &t.header);
        return n == 0 ? std::nullopt : std::optional<uint32_t>(n);
    });
}

std::vector<uint16_t> typesOf(const std::vector<Taken>& records) {
    std::vector<uint16_t> types;
    for (const Taken& t : records)
        types.push_back(+t.header.type);
    return types;
}

// ---- bank cards ----

void BankCardTest::SetUp() {
    // The temporary directory must exist before any card is written into it.
    ASSERT_TRUE(tmp.isValid());
}

// Puts every bank into file 0, bank i in slot i, with as many slots as banks. Each call writes to
// a fresh directory numbered by cardCount, so a test can write several cards. The reader is then
// pointed at the card: it opens the index and scans the banks, in that order. EXPECT is used
// instead of ASSERT because ASSERT cannot be used in a function that returns a value; the
// catalogue is returned even after a failure.
std::vector<BankEntry> BankCardTest::writeCard(std::vector<forge::ForgeBank> banks,
                                               uint8_t channels) {
    forge::BankCardLayout card;
    card.bankSize = kBankSize;
    // At least one slot, so an empty bank list still forms a valid layout.
    card.slotsPerFile = static_cast<int>(std::max<size_t>(banks.size(), 1));
    card.channelCount = channels;
    card.fileCount = 1;
    for (size_t i = 0; i < banks.size(); ++i) {
        banks[i].file = 0;
        banks[i].slot = static_cast<int>(i);
    }
    card.banks = std::move(banks);
    const QString root = path(QString("card-%1").arg(cardCount++));
    EXPECT_EQ(forge::writeBankCard(root, card), 0);
    EXPECT_EQ(reader.openIndex(root), 0);
    EXPECT_EQ(reader.scanBanks(root), static_cast<int>(card.banks.size()));
    return reader.bankCatalogue();
}

// A 60-second bank starting at kBankStart, without an end record.
forge::ForgeBank BankCardTest::bankOf(std::vector<forge::ForgeRecord> records, uint32_t serial) {
    forge::ForgeBank b;
    b.serial = serial;
    b.startTime = kBankStart;
    b.durationSec = 60;
    b.endRecord = false;
    b.records = std::move(records);
    return b;
}

// Writes a single-bank card and loads it for playback. The result is -100 when the catalogue does
// not list exactly one bank, otherwise loadBank's result. Here backward and target pass straight
// to loadBank.
int BankCardTest::loadOne(std::vector<forge::ForgeRecord> records, bool backward, uint64_t target,
                          int64_t dataLength) {
    forge::ForgeBank b = bankOf(std::move(records));
    b.dataLength = dataLength;
    const std::vector<BankEntry> catalogue = writeCard({b});
    if (catalogue.size() != 1)
        return -100;
    return reader.loadBank(0, catalogue[0], false, backward, target);
}

// ---- encoders ----

namespace {

// These libav free functions take the address of the pointer, so each deleter passes &c, &f or &p.
struct CodecContextFree {
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct FrameFree {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct PacketFree {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};
using CodecContextPtr = std::unique_ptr<AVCodecContext, CodecContextFree>;
using FramePtr = std::unique_ptr<AVFrame, FrameFree>;
using PacketPtr = std::unique_ptr<AVPacket, PacketFree>;

// Sends one frame, where nullptr starts the flush. It then takes every packet the encoder has
// ready, keeping its bytes, pts and key flag. If the send fails, no packets are collected. The
// packet is unreferenced after each copy so it can be reused.
void drainEncoder(AVCodecContext* enc, AVFrame* frame, EncodedStream& out) {
    if (avcodec_send_frame(enc, frame) < 0)
        return;
    PacketPtr pkt(av_packet_alloc());
    while (avcodec_receive_packet(enc, pkt.get()) >= 0) {
        out.packets.push_back({std::vector<uint8_t>(pkt->data, pkt->data + pkt->size), pkt->pts,
                               (pkt->flags & AV_PKT_FLAG_KEY) != 0});
        av_packet_unref(pkt.get());
    }
}

} // namespace

// Returns a stream carrying width and height even when libx264 is missing or will not open; its
// packets are then empty. With B-frames off, packets leave in presentation order, which writeMp4
// depends on when it sets dts equal to pts. scenecut=0 keeps key frames to the forced ones.
EncodedStream encodeH264(int width, int height, int frames, int gop) {
    EncodedStream out;
    out.width = width;
    out.height = height;
    const AVCodec* codec = avcodec_find_encoder_by_name("libx264");
    if (codec == nullptr)
        return out;
    CodecContextPtr enc(avcodec_alloc_context3(codec));
    enc->width = width;
    enc->height = height;
    enc->pix_fmt = AV_PIX_FMT_YUV420P;
    enc->time_base = AVRational{1, kFrameRate};
    enc->framerate = AVRational{kFrameRate, 1};
    enc->gop_size = gop;
    enc->max_b_frames = 0;
    // The global-header flag makes the encoder put its parameter sets in extradata, which is
    // copied into the stream.
    enc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    av_opt_set(enc->priv_data, "preset", "ultrafast", 0);
    av_opt_set(enc->priv_data, "tune", "zerolatency", 0);
    av_opt_set(enc->priv_data, "x264-params", "scenecut=0:bframes=0", 0);
    if (avcodec_open2(enc.get(), codec, nullptr) < 0)
        return out;
    out.extradata.assign(enc->extradata, enc->extradata + enc->extradata_size);
    FramePtr frame(av_frame_alloc());
    frame->format = enc->pix_fmt;
    frame->width = width;
    frame->height = height;
    av_frame_get_buffer(frame.get(), 0);
    for (int i = 0; i < frames; i++) {
        av_frame_make_writable(frame.get());
        // In YUV420P the luma plane is full size and the two chroma planes are half size each way.
        // The fill value changes with frame, row and plane, so no two frames encode alike; frame
        // 1, luma row 0, is filled with 7.
        for (int p = 0; p < 3; p++) {
            const int h = p == 0 ? height : height / 2;
            const int w = p == 0 ? width : width / 2;
            for (int y = 0; y < h; y++)
                std::memset(frame->data[p] + y * frame->linesize[p], (i * 7 + y + p * 50) & 0xff,
                            static_cast<size_t>(w));
        }
        frame->pts = i;
        frame->pict_type = (i % gop == 0) ? AV_PICTURE_TYPE_I : AV_PICTURE_TYPE_NONE;
        drainEncoder(enc.get(), frame.get(), out);
    }
    // A null frame flushes the encoder so its buffered packets are also collected.
    drainEncoder(enc.get(), nullptr, out);
    return out;
}

// Encodes frames of the encoder's frame size, stereo, at kSampleRate and 64 kbit/s. The input is a
// quiet sine wave.
EncodedStream encodeAac(int frames) {
    EncodedStream out;
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_AAC);
    CodecContextPtr enc(avcodec_alloc_context3(codec));
    enc->sample_rate = kSampleRate;
    enc->sample_fmt = AV_SAMPLE_FMT_FLTP;
    av_channel_layout_default(&enc->ch_layout, 2);
    enc->bit_rate = 64000;
    enc->time_base = AVRational{1, kSampleRate};
    enc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (avcodec_open2(enc.get(), codec, nullptr) < 0)
        return out;
    out.extradata.assign(enc->extradata, enc->extradata + enc->extradata_size);
    FramePtr frame(av_frame_alloc());
    frame->format = enc->sample_fmt;
    frame->nb_samples = enc->frame_size;
    av_channel_layout_copy(&frame->ch_layout, &enc->ch_layout);
    frame->sample_rate = kSampleRate;
    av_frame_get_buffer(frame.get(), 0);
    int64_t t = 0;
    for (int i = 0; i < frames; i++) {
        av_frame_make_writable(frame.get());
        for (int c = 0; c < 2; c++) {
            auto* samples = reinterpret_cast<float*>(frame->data[c]);
            for (int s = 0; s < frame->nb_samples; s++)
                samples[s] = 0.3f * static_cast<float>(std::sin(0.06 * double(t + s)));
        }
        frame->pts = t;
        t += frame->nb_samples;
        drainEncoder(enc.get(), frame.get(), out);
    }
    drainEncoder(enc.get(), nullptr, out);
    // Stamped from 0: no packet carries the encoder's priming delay.
    for (size_t i = 0; i < out.packets.size(); i++)
        out.packets[i].pts = static_cast<int64_t>(i) * 1024;
    return out;
}

// Makes one H.264 stream per video, then an AAC stream if audio has packets, then a 'gpmd' data
// stream in milliseconds if data is given. Packets from all of them are written in time order. Any
// failure returns false; the file is closed by the context's deleter.
bool writeMp4(const std::string& path, const std::vector<EncodedStream>& videos,
              const EncodedStream& audio, const std::vector<EncodedPacket>& data,
              const char* movflags) {
    AVFormatContext* raw = nullptr;
    if (avformat_alloc_output_context2(&raw, nullptr, "mp4", path.c_str()) < 0)
        return false;
    // The deleter closes the output file only when avio_open got as far as setting pb.
    std::unique_ptr<AVFormatContext, void (*)(AVFormatContext*)> oc(raw, [](AVFormatContext* c) {
        if (c->pb != nullptr)
            avio_closep(&c->pb);
        avformat_free_context(c);
    });
    // base is the time base the packets' pts are counted in, next is the index of the first
    // unwritten packet, and duration is each packet's length in base units. Those lengths are one
    // frame, 1024 samples or 1 ms.
    struct Source {
        AVStream* stream;
        AVRational base;
        const std::vector<EncodedPacket>* packets;
        size_t next;
        int64_t duration;
    };
    std::vector<Source> sources;
    // Copies extradata into a zeroed buffer with AV_INPUT_BUFFER_PADDING_SIZE spare bytes, the
    // padding libav expects after such data.
    auto addStream = [&](const EncodedStream& s, AVMediaType type) {
        AVStream* st = avformat_new_stream(oc.get(), nullptr);
        AVCodecParameters* par = st->codecpar;
        par->codec_type = type;
        if (!s.extradata.empty()) {
            par->extradata = static_cast<uint8_t*>(
                av_mallocz(s.extradata.size() + AV_INPUT_BUFFER_PADDING_SIZE));
            std::memcpy(par->extradata, s.extradata.data(), s.extradata.size());
            par->extradata_size = static_cast<int>(s.extradata.size());
        }
        return st;
    };
    for (const EncodedStream& v : videos) {
        AVStream* st = addStream(v, AVMEDIA_TYPE_VIDEO);
        st->codecpar->codec_id = AV_CODEC_ID_H264;
        st->codecpar->width = v.width;
        st->codecpar->height = v.height;
        st->time_base = AVRational{1, kFrameRate};
        sources.push_back({st, AVRational{1, kFrameRate}, &v.packets, 0, 1});
    }
    if (!audio.packets.empty()) {
        AVStream* st = addStream(audio, AVMEDIA_TYPE_AUDIO);
        st->codecpar->codec_id = AV_CODEC_ID_AAC;
        st->codecpar->sample_rate = kSampleRate;
        av_channel_layout_default(&st->codecpar->ch_layout, 2);
        st->codecpar->frame_size = 1024;
        st->time_base = AVRational{1, kSampleRate};
        sources.push_back({st, AVRational{1, kSampleRate}, &audio.packets, 0, 1024});
    }
    if (!data.empty()) {
        // The data stream has no extradata, so an empty stream is passed.
        AVStream* st = addStream(EncodedStream{}, AVMEDIA_TYPE_DATA);
        st->codecpar->codec_id = AV_CODEC_ID_BIN_DATA;
        st->codecpar->codec_tag = MKTAG('g', 'p', 'm', 'd');
        st->time_base = AVRational{1, 1000};
        sources.push_back({st, AVRational{1, 1000}, &data, 0, 1});
    }
    AVDictionary* options = nullptr;
    if (movflags != nullptr)
        av_dict_set(&options, "movflags", movflags, 0);
    // The && means the header is written only after the file opened.
    const bool opened = avio_open(&oc->pb, path.c_str(), AVIO_FLAG_WRITE) >= 0 &&
                        avformat_write_header(oc.get(), &options) >= 0;
    av_dict_free(&options);
    if (!opened)
        return false;
    PacketPtr pkt(av_packet_alloc());
    // Each pass takes the source whose next packet is earliest, comparing across time bases with
    // av_compare_ts. For example, audio pts 1024 at 1/kSampleRate is set against a video pts at
    // 1/kFrameRate. On equal times the earlier source wins because the test is strict, so video
    // goes before audio and audio before data.
    for (;;) {
        Source* next = nullptr;
        for (Source& s : sources)
            if (s.next < s.packets->size() &&
                (next == nullptr ||
                 av_compare_ts((*s.packets)[s.next].pts, s.base, (*next->packets)[next->next].pts,
                               next->base) < 0))
                next = &s;
        if (next == nullptr)
            break;
        const EncodedPacket& p = (*next->packets)[next->next++];
        if (av_new_packet(pkt.get(), static_cast<int>(p.data.size())) < 0)
            return false;
        std::memcpy(pkt->data, p.data.data(), p.data.size());
        // The stream's time base may have been changed by avformat_write_header, so times are
        // rescaled from the source base rather than copied.
        pkt->pts = pkt->dts = av_rescale_q(p.pts, next->base, next->stream->time_base);
        pkt->duration = av_rescale_q(next->duration, next->base, next->stream->time_base);
        pkt->stream_index = next->stream->index;
        if (p.key)
            pkt->flags |= AV_PKT_FLAG_KEY;
        const int ret = av_interleaved_write_frame(oc.get(), pkt.get());
        av_packet_unref(pkt.get());
        if (ret < 0)
            return false;
    }
    // The trailer writes the index; without it the file is not a complete MP4.
    return av_write_trailer(oc.get()) >= 0;
}

// ---- data packets ----

namespace {

// Writes value in host byte order at byte at, growing the vector with zeros when it is too short.
template <typename T> void put(std::vector<uint8_t>& out, size_t at, T value) {
    if (out.size() < at + sizeof value)
        out.resize(at + sizeof value);
    std::memcpy(out.data() + at, &value, sizeof value);
}

} // namespace

// Appends a 32-byte item header, with kind at byte 0, length at 4 and count at 8 and the rest
// zero, followed by the body as given. Neither length nor count is checked against the body, so a
// case can claim values the bytes do not back.
DataPacketBuilder& DataPacketBuilder::item(uint32_t kind, uint32_t length, uint32_t count,
                                           const std::vector<uint8_t>& body) {
    std::vector<uint8_t> header(32, 0);
    put(header, 0, kind);
    put(header, 4, length);
    put(header, 8, count);
    bytes_.insert(bytes_.end(), header.begin(), header.end());
    bytes_.insert(bytes_.end(), body.begin(), body.end());
    return *this;
}

// Each reading takes 20 bytes: an int64 time at byte 0, then the three axes as uint16 at bytes 12,
// 14 and 16; the rest stays zero. A negative claimedCount means the true number of readings, and
// the length is always the true body size.
DataPacketBuilder& DataPacketBuilder::gsensor(const std::vector<std::array<int64_t, 4>>& readings,
                                              int32_t claimedCount) {
    std::vector<uint8_t> body(readings.size() * 20, 0);
    for (size_t i = 0; i < readings.size(); ++i) {
        put(body, i * 20, readings[i][0]);
        put(body, i * 20 + 12, static_cast<uint16_t>(readings[i][1]));
        put(body, i * 20 + 14, static_cast<uint16_t>(readings[i][2]));
        put(body, i * 20 + 16, static_cast<uint16_t>(readings[i][3]));
    }
    const uint32_t count = claimedCount >= 0 ? static_cast<uint32_t>(claimedCount)
                                             : static_cast<uint32_t>(readings.size());
    return item(3, static_cast<uint32_t>(body.size()), count, body);
}

// Writes a 136-byte fix body with the type at byte 0 and doubles at 96, 104, 112 and 124, given a
// count of 1. A negative claimedLength means the true 136.
DataPacketBuilder& DataPacketBuilder::gps(uint32_t fixType, double lat, double lon, double speed,
                                          double angle, int32_t claimedLength) {
    std::vector<uint8_t> body(136, 0);
    put(body, 0, fixType);
    put(body, 96, lat);
    put(body, 104, lon);
    put(body, 112, speed);
    put(body, 124, angle);
    const uint32_t length = claimedLength >= 0 ? static_cast<uint32_t>(claimedLength)
                                               : static_cast<uint32_t>(body.size());
    return item(2, length, 1, body);
}

// ---- MF2 ----

int Mf2Builder::videoTrack(uint32_t width, uint32_t height, const std::vector<uint8_t>& config) {
    // The descriptor is zeroed first, so unset fields and unused config bytes are 0. The config
    // bytes are copied into the descriptor's own array, and the track's index in the table is
    // returned.
    MF2_TRACK_DESC d{};
    d.tag = MF2_TAG_INFO;
    d.kind = MF2_TAG_VIDEO;
    d.codec = 23;
    d.rate = 30;
    d.width = width;
    d.height = height;
    if (!config.empty())
        std::memcpy(d.u.video.config, config.data(), config.size());
    d.u.video.config_len = static_cast<uint32_t>(config.size());
    const auto* p = reinterpret_cast<const uint8_t*>(&d);
    descriptors_.emplace_back(p, p + sizeof d);
    return static_cast<int>(descriptors_.size()) - 1;
}

int Mf2Builder::audioTrack(uint32_t rate, uint32_t channels, const std::vector<uint8_t>& config) {
    // Here the width field carries the channel count.
    MF2_TRACK_DESC d{};
    d.tag = MF2_TAG_INFO;
    d.kind = MF2_TAG_AUDIO;
    d.codec = 1;
    d.rate = rate;
    d.width = channels;
    d.height = 16;
    if (!config.empty())
        std::memcpy(d.u.audio.config, config.data(), config.size());
    d.u.audio.config_len = static_cast<uint32_t>(config.size());
    const auto* p = reinterpret_cast<const uint8_t*>(&d);
    descriptors_.emplace_back(p, p + sizeof d);
    return static_cast<int>(descriptors_.size()) - 1;
}

int Mf2Builder::dataTrack() {
    // Only the tag and kind are set; every other field stays zero.
    MF2_TRACK_DESC d{};
    d.tag = MF2_TAG_INFO;
    d.kind = MF2_TAG_DATA;
    const auto* p = reinterpret_cast<const uint8_t*>(&d);
    descriptors_.emplace_back(p, p + sizeof d);
    return static_cast<int>(descriptors_.size()) - 1;
}

Mf2Builder& Mf2Builder::chunk(uint32_t tag, uint32_t index, uint32_t timeMs,
                              const std::vector<uint8_t>& payload, int64_t claimedSize) {
    // A claimedSize of 0 or more is written in place of the payload's true size, so a chunk can
    // lie about its length. Chunks are kept in call order.
    MF2_CHUNK_HEADER h{tag, index, timeMs,
                       claimedSize >= 0 ? static_cast<uint32_t>(claimedSize)
                                        : static_cast<uint32_t>(payload.size())};
    const auto* p = reinterpret_cast<const uint8_t*>(&h);
    chunks_.insert(chunks_.end(), p, p + sizeof h);
    chunks_.insert(chunks_.end(), payload.begin(), payload.end());
    return *this;
}

bool Mf2Builder::write(const std::string& path) const {
    // The file is an info chunk header whose size is that of MF2_INFO, then the info, then the
    // track table, then the chunks in the order given. The table size is the track count times the
    // descriptor size.
    MF2_INFO info{};
    info.table_size = static_cast<uint32_t>(descriptors_.size() * sizeof(MF2_TRACK_DESC));
    info.version = 1;
    info.track_count = static_cast<uint32_t>(descriptors_.size());
    MF2_CHUNK_HEADER head{MF2_TAG_INFO, 0, 0, sizeof info};
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(&head), sizeof head);
    out.write(reinterpret_cast<const char*>(&info), sizeof info);
    for (const auto& d : descriptors_)
        out.write(reinterpret_cast<const char*>(d.data()), static_cast<std::streamsize>(d.size()));
    out.write(reinterpret_cast<const char*>(chunks_.data()),
              static_cast<std::streamsize>(chunks_.size()));
    // Reports stream state after all writes, so a path that cannot be opened gives false.
    return out.good();
}

std::vector<uint8_t> hevcKeyFrame(uint8_t fill) {
    // Video parameter set (type 32), then an IDR_W_RADL slice (type 19).
    return {0, 0, 0, 1, 0x40, 0x01, 0x0c, 0, 0, 0, 1, 0x26, 0x01, fill, fill, fill};
}

std::vector<uint8_t> hevcFrame(uint8_t fill) {
    // TRAIL_R slice (type 1).
    return {0, 0, 0, 1, 0x02, 0x01, fill, fill, fill};
}

// The 7 header bytes count toward the frame length written into the header, and the frame is
// padded with 0x21 up to that length. For example, adtsFrame(10) returns 17 bytes.
std::vector<uint8_t> adtsFrame(size_t rawBytes) {
    const size_t length = rawBytes + 7;
    std::vector<uint8_t> out = {0xFF,
                                0xF1,
                                static_cast<uint8_t>((1 << 6) | (4 << 2) | (2 >> 2)),
                                static_cast<uint8_t>(((2 & 3) << 6) | (length >> 11)),
                                static_cast<uint8_t>((length >> 3) & 0xFF),
                                static_cast<uint8_t>(((length & 7) << 5) | 0x1F),
                                0xFC};
    out.resize(length, 0x21);
    return out;
}

// Describes a recording starting at kBankStart; mf2 is stored as 1 or 0, and durationSec goes into
// the trailer.
RecordingDescriptor descriptorFor(const QString& path, bool mf2, uint32_t durationSec) {
    RecordingDescriptor d;
    d.path = path;
    d.mf2 = mf2 ? 1 : 0;
    d.start = QDateTime::fromSecsSinceEpoch(kBankStart);
    d.trailer.durationSec = durationSec;
    return d;
}

} // namespace korvex::test
