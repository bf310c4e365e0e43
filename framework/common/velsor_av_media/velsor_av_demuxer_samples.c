/* Sample listing of the MP4 demuxer: where each sample of the described tracks lies in the file,
 * taken from the container's index so that no video or audio payload is read. */
#include "osal_log.h"
#include "velsor_av_demuxer_internal.h"
#include "velsor_av_muxer.h"

#include <stdlib.h>

_Static_assert(BRIX_AV_DEMUX_IO_EOF == AVERROR_EOF, "end of input as libavformat sees it");
_Static_assert(BRIX_AV_DEMUX_SEEK_SIZE == AVSEEK_SIZE, "size query of the seek callback");
_Static_assert(BRIX_AV_DEMUX_SEEK_FORCE == AVSEEK_FORCE, "forced seek flag");

/* Data-track samples are read and handed over whole; one larger than this is damage. */
#define MAX_DATA_SAMPLE (16 * 1024 * 1024)

static const AVRational millisecond = {1, 1000};

/* The kind under which a stream's samples are listed, or -1 for streams that are not. */
static int listed_kind(const BRIX_AV_DEMUX_CONTEXT* ctx, int stream_index) {
    for (int i = 0; i < ctx->track_count; i++) {
        const BRIX_AV_DEMUX_TRACK* track = &ctx->tracks[i];
        if (track->stream_index != stream_index)
            continue;
        if (track->kind == BRIX_AV_TRACK_VIDEO || track->kind == BRIX_AV_TRACK_DATA)
            return track->kind;
        if (track->kind == BRIX_AV_TRACK_AUDIO && track->codec != BRIX_AV_CODEC_PCM)
            return track->kind;
    }
    return -1;
}

static int64_t milliseconds(int64_t stamp, AVRational time_base) {
    if (stamp == AV_NOPTS_VALUE)
        return 0;
    return av_rescale_q_rnd(stamp, time_base, millisecond, AV_ROUND_DOWN | AV_ROUND_PASS_MINMAX);
}

/* The index is complete when it lists samples and no stream has more entries than its sample
 * table announced: a fragmented file announces none in its header and indexes its fragments only
 * as they are read. */
static int index_complete(const BRIX_AVDEMUX_SLOT* slot) {
    int64_t total = 0;
    for (unsigned i = 0; i < slot->ic->nb_streams; i++) {
        const AVStream* st = slot->ic->streams[i];
        if (listed_kind(slot->owner, (int)i) < 0)
            continue;
        const int entries = avformat_index_get_entries_count(st);
        if (st->nb_frames == 0 ? entries != 0 : entries > st->nb_frames)
            return 0;
        total += entries;
    }
    return total > 0;
}

/* Reads a data-track sample through the input's I/O context into *buffer (grown as needed). */
static const uint8_t* read_data_sample(BRIX_AVDEMUX_SLOT* slot, int64_t pos, int size,
                                       uint8_t** buffer, int* capacity) {
    if (size > *capacity) {
        uint8_t* grown = realloc(*buffer, (size_t)size);
        if (grown == NULL) {
            LOG_ERROR("Not enough memory\n");
            return NULL;
        }
        *buffer = grown;
        *capacity = size;
    }
    if (avio_seek(slot->ic->pb, pos, SEEK_SET) < 0 ||
        avio_read(slot->ic->pb, *buffer, size) != size)
        return NULL;
    return *buffer;
}

static int64_t list_from_index(BRIX_AVDEMUX_SLOT* slot, void* user, BRIX_AV_DEMUX_SAMPLE_CB cb) {
    const int64_t file_size = avio_size(slot->ic->pb);
    uint8_t* data = NULL;
    int data_capacity = 0;
    int64_t listed = 0;
    int stopped = 0;
    for (unsigned i = 0; i < slot->ic->nb_streams && !stopped; i++) {
        AVStream* st = slot->ic->streams[i];
        const int kind = listed_kind(slot->owner, (int)i);
        if (kind < 0)
            continue;
        const int entries = avformat_index_get_entries_count(st);
        int beyond = 0;
        for (int e = 0; e < entries && !stopped; e++) {
            const AVIndexEntry* entry = avformat_index_get_entry(st, e);
            if (entry == NULL)
                break;
            const int64_t time_ms = milliseconds(entry->timestamp, st->time_base);
            if (time_ms < 0)
                continue;
            if (entry->pos < 0 || (file_size >= 0 && entry->size > file_size - entry->pos)) {
                beyond++;
                continue;
            }
            BRIX_AV_DEMUX_SAMPLE sample = {
                .kind = kind,
                .stream_index = (int32_t)i,
                .pos = entry->pos,
                .size = entry->size,
                .time_ms = time_ms,
                .key_frame = (entry->flags & AVINDEX_KEYFRAME) != 0,
            };
            if (kind == BRIX_AV_TRACK_DATA) {
                if (entry->size > MAX_DATA_SAMPLE ||
                    (sample.data = read_data_sample(slot, entry->pos, entry->size, &data,
                                                    &data_capacity)) == NULL) {
                    LOG_ERROR("Data sample of %d bytes at %lld cannot be read\n", entry->size,
                              (long long)entry->pos);
                    continue;
                }
            }
            if (cb(user, &sample) < 0)
                stopped = 1;
            listed++;
        }
        if (beyond > 0)
            LOG_ERROR("%d samples of stream %u lie beyond the end of the file\n", beyond, i);
    }
    free(data);
    return listed;
}

/* For files without a complete index: every packet is read, and its position kept. */
static int64_t list_from_packets(BRIX_AVDEMUX_SLOT* slot, void* user, BRIX_AV_DEMUX_SAMPLE_CB cb) {
    int64_t listed = 0;
    for (;;) {
        int ret = av_read_frame(slot->ic, slot->packet);
        if (ret < 0) {
            if (ret != AVERROR_EOF)
                LOG_ERROR("Error while reading input: %s\n", av_err2str(ret));
            break;
        }
        const AVPacket* pkt = slot->packet;
        const int kind =
            pkt->stream_index >= 0 && (unsigned)pkt->stream_index < slot->ic->nb_streams
                ? listed_kind(slot->owner, pkt->stream_index)
                : -1;
        const AVRational time_base =
            kind >= 0 ? slot->ic->streams[pkt->stream_index]->time_base : millisecond;
        const int64_t time_ms =
            milliseconds(pkt->dts != AV_NOPTS_VALUE ? pkt->dts : pkt->pts, time_base);
        /* Video and audio are read again later from their position; data is handed over now. */
        const int located = pkt->pos >= 0 || kind == BRIX_AV_TRACK_DATA;
        int stop = 0;
        if (kind >= 0 && time_ms >= 0 && located) {
            BRIX_AV_DEMUX_SAMPLE sample = {
                .kind = kind,
                .stream_index = pkt->stream_index,
                .pos = pkt->pos,
                .size = pkt->size,
                .time_ms = time_ms,
                .key_frame = (pkt->flags & AV_PKT_FLAG_KEY) != 0,
                .data = kind == BRIX_AV_TRACK_DATA ? pkt->data : NULL,
            };
            stop = cb(user, &sample) < 0;
            listed++;
        }
        av_packet_unref(slot->packet);
        if (stop)
            break;
    }
    return listed;
}

int64_t __brix_avdemux_utils_list_samples(BRIX_AVDEMUX_SLOT* slot, void* user,
                                          BRIX_AV_DEMUX_SAMPLE_CB cb) {
    return index_complete(slot) ? list_from_index(slot, user, cb)
                                : list_from_packets(slot, user, cb);
}
