// MF2 chunk container of per-recording media: information chunk, track table (video, audio,
// data), then the chunks of all tracks in time order.
#include "ForgeInternal.h"
#include "RecordingMedia.h"
#include "velsor_mf2_format.h"

#include <algorithm>

namespace korvex::forge {

namespace {

// A chunk is its header (tag, index, time in milliseconds, payload size) directly followed by the
// payload.
QByteArray chunk(uint32_t tag, uint32_t index, uint32_t timeMs, const QByteArray& payload) {
    MF2_CHUNK_HEADER h{tag, index, timeMs, uint32_t(payload.size())};
    return detail::bytesOf(h) + payload;
}

// Zero-filled first so unused fields and config bytes stay zero; data-track descriptors set only
// tag and kind.
QByteArray descriptor(uint32_t kind, const MediaTrack& t) {
    MF2_TRACK_DESC d;
    std::memset(&d, 0, sizeof d);
    d.tag = MF2_TAG_INFO;
    d.kind = kind;
    if (kind == MF2_TAG_VIDEO) {
        d.codec = 23; // H.265
        d.rate = kRecordingFrameRate;
        d.width = uint32_t(t.width);
        d.height = uint32_t(t.height);
        const size_t n = std::min<size_t>(size_t(t.extradata.size()), MF2_VIDEO_CONFIG_MAX);
        // The codec config is cut to the format's maximum; empty extradata copies nothing and
        // leaves config_len at 0.
        std::memcpy(d.u.video.config, t.extradata.constData(), n);
        d.u.video.config_len = uint32_t(n);
    } else if (kind == MF2_TAG_AUDIO) {
        d.codec = 1; // AAC
        d.rate = uint32_t(t.sampleRate);
        d.width = uint32_t(t.channels);
        d.height = 16;
        const size_t n = std::min<size_t>(size_t(t.extradata.size()), MF2_AUDIO_CONFIG_MAX);
        std::memcpy(d.u.audio.config, t.extradata.constData(), n);
        d.u.audio.config_len = uint32_t(n);
    }
    return detail::bytesOf(d);
}

} // namespace

QByteArray mf2Bytes(const RecordingMedia& media) {
    // One descriptor per video channel plus one audio and one data descriptor, written in that
    // order after the information chunk.
    const uint32_t tracks = uint32_t(media.video.size()) + 2;
    MF2_INFO info;
    std::memset(&info, 0, sizeof info);
    info.table_size = tracks * uint32_t(sizeof(MF2_TRACK_DESC));
    info.version = 1;
    std::memcpy(info.model, "KVX1", 4);
    info.start_time_ms = uint64_t(media.startMs);
    info.track_count = tracks;
    // The information chunk has index 0 and time 0.
    QByteArray out = chunk(MF2_TAG_INFO, 0, 0, detail::bytesOf(info));
    for (const MediaTrack& v : media.video)
        out += descriptor(MF2_TAG_VIDEO, v);
    out += descriptor(MF2_TAG_AUDIO, media.audio);
    out += descriptor(MF2_TAG_DATA, media.data);

    struct Item {
        int64_t ms;
        uint32_t tag, index;
        const MediaTrack* track;
        const MediaPacket* packet;
    };
    std::vector<Item> order;
    for (size_t c = 0; c < media.video.size(); ++c)
        for (const MediaPacket& p : media.video[c].packets)
            order.push_back({media.video[c].millisecondsOf(p.pts), MF2_TAG_VIDEO, uint32_t(c),
                             &media.video[c], &p});
    for (const MediaPacket& p : media.audio.packets)
        order.push_back({media.audio.millisecondsOf(p.pts), MF2_TAG_AUDIO, 0, &media.audio, &p});
    for (const MediaPacket& p : media.data.packets)
        order.push_back({media.data.millisecondsOf(p.pts), MF2_TAG_DATA, 0, &media.data, &p});
    // Stable sort by time, so packets at equal times keep the order video (by channel), audio,
    // data, and each track's own order.
    std::stable_sort(order.begin(), order.end(),
                     [](const Item& a, const Item& b) { return a.ms < b.ms; });
    for (const Item& item : order) {
        // Times before zero are written as zero.
        const int64_t ms = std::max<int64_t>(0, item.ms);
        if (item.tag == MF2_TAG_AUDIO) {
            // Audio chunks carry ADTS frames and run ahead of the pictures.
            const QByteArray frame =
                adtsHeader(item.track->sampleRate, item.track->channels, item.packet->data.size()) +
                item.packet->data;
            // The lead offset is added after clamping, and each payload is prefixed with an ADTS
            // header sized from its data.
            out += chunk(item.tag, item.index, uint32_t(ms + MF2_AUDIO_LEAD_MS), frame);
        } else {
            out += chunk(item.tag, item.index, uint32_t(ms), item.packet->data);
        }
    }
    return out;
}

} // namespace korvex::forge
