// MP4 container of per-recording media, muxed by libavformat into memory. Tracks: one H.265 video
// per channel ("vid"), the AAC audio ("aud") and the telemetry data ("dat"), the handler names the
// recorder gives them.
#include "FfmpegPtr.h"
#include "RecordingMedia.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/mem.h>
}

#include <algorithm>
#include <cstring>

namespace korvex::forge {

namespace {

// Empty extradata leaves the parameters untouched. Otherwise the buffer gets FFmpeg's zeroed
// padding, which its readers expect past the end, and belongs to the codec parameters from then
// on.
bool setExtradata(AVCodecParameters* par, const QByteArray& bytes) {
    if (bytes.isEmpty())
        return true;
    par->extradata =
        static_cast<uint8_t*>(av_mallocz(size_t(bytes.size()) + AV_INPUT_BUFFER_PADDING_SIZE));
    if (!par->extradata)
        return false;
    std::memcpy(par->extradata, bytes.constData(), size_t(bytes.size()));
    par->extradata_size = bytes.size();
    return true;
}

struct Source {
    const MediaTrack* track;
    AVStream* stream;
};

} // namespace

// Creates all streams, then writes header, packets in time order and trailer into a growing memory
// buffer; returns those bytes, or an empty array with error set.
QByteArray mp4Bytes(const RecordingMedia& media, QString& error) {
    AVFormatContext* raw = nullptr;
    if (avformat_alloc_output_context2(&raw, nullptr, "mp4", nullptr) < 0 || !raw) {
        error = "libavformat has no MP4 muxer";
        return QByteArray();
    }
    ffmpeg::MemoryOutputPtr oc(raw);
    std::vector<Source> sources;
    // The source is recorded before extradata is attached, so sources and streams share indices; a
    // false return stops further streams through the && chain below.
    auto addStream = [&](const MediaTrack& track, AVMediaType type, const char* handler) {
        AVStream* st = avformat_new_stream(oc.get(), nullptr);
        if (!st)
            return false;
        AVCodecParameters* par = st->codecpar;
        par->codec_type = type;
        par->codec_id = track.codec;
        st->time_base = track.timeBase;
        if (type == AVMEDIA_TYPE_VIDEO) {
            par->width = track.width;
            par->height = track.height;
            par->format = AV_PIX_FMT_YUV420P;
            st->avg_frame_rate = AVRational{kRecordingFrameRate, 1};
        } else if (type == AVMEDIA_TYPE_AUDIO) {
            par->sample_rate = track.sampleRate;
            av_channel_layout_default(&par->ch_layout, track.channels);
            // 1024 samples per AAC frame.
            par->frame_size = 1024;
        }
        av_dict_set(&st->metadata, "handler_name", handler, 0);
        sources.push_back({&track, st});
        return setExtradata(par, track.extradata);
    };
    bool ok = true;
    for (const MediaTrack& v : media.video)
        ok = ok && addStream(v, AVMEDIA_TYPE_VIDEO, "vid");
    ok = ok && addStream(media.audio, AVMEDIA_TYPE_AUDIO, "aud");
    ok = ok && addStream(media.data, AVMEDIA_TYPE_DATA, "dat");
    if (!ok) {
        error = "out of memory";
        return QByteArray();
    }
    // Output goes to a dynamic memory buffer rather than a file.
    int ret = avio_open_dyn_buf(&oc->pb);
    if (ret >= 0)
        ret = avformat_write_header(oc.get(), nullptr);
    if (ret < 0) {
        error = QString("the MP4 muxer refused the tracks (error %1)").arg(ret);
        return QByteArray();
    }

    // Packets go in time order; the muxer interleaves them into chunks.
    struct Item {
        int64_t ms;
        size_t source, index;
    };
    std::vector<Item> order;
    // One entry per packet across all streams; the stable sort keeps stream then packet order for
    // equal milliseconds.
    for (size_t s = 0; s < sources.size(); ++s)
        for (size_t i = 0; i < sources[s].track->packets.size(); ++i)
            order.push_back(
                {sources[s].track->millisecondsOf(sources[s].track->packets[i].pts), s, i});
    std::stable_sort(order.begin(), order.end(),
                     [](const Item& a, const Item& b) { return a.ms < b.ms; });
    ffmpeg::PacketPtr pkt(av_packet_alloc());
    for (const Item& item : order) {
        const Source& src = sources[item.source];
        const MediaPacket& p = src.track->packets[item.index];
        // A fresh payload for every packet, since writing hands the packet's data to the muxer.
        if (!pkt || av_new_packet(pkt.get(), p.data.size()) < 0) {
            error = "out of memory";
            return QByteArray();
        }
        std::memcpy(pkt->data, p.data.constData(), size_t(p.data.size()));
        pkt->stream_index = src.stream->index;
        // Decode and presentation times are set equal.
        pkt->pts = pkt->dts = p.pts;
        pkt->duration = p.duration;
        pkt->flags = p.key ? AV_PKT_FLAG_KEY : 0;
        // Converts from the track's time base into the one the muxer settled on.
        av_packet_rescale_ts(pkt.get(), src.track->timeBase, src.stream->time_base);
        if ((ret = av_interleaved_write_frame(oc.get(), pkt.get())) < 0) {
            error = QString("the MP4 muxer refused a packet (error %1)").arg(ret);
            return QByteArray();
        }
    }
    if ((ret = av_write_trailer(oc.get())) < 0) {
        error = QString("the MP4 muxer could not finish the file (error %1)").arg(ret);
        return QByteArray();
    }
    uint8_t* bytes = nullptr;
    // Returns the byte count and hands over the buffer; pb is cleared so the context no longer
    // refers to the closed buffer.
    const int size = avio_close_dyn_buf(oc->pb, &bytes);
    oc->pb = nullptr;
    // QByteArray copies the bytes, so the FFmpeg buffer can be freed right after.
    QByteArray out(reinterpret_cast<const char*>(bytes), size);
    av_free(bytes);
    return out;
}

} // namespace korvex::forge
