/* Packet writing, chapters, comment and time queries of an open muxer output. These run without the
 * library lock: one output is written from one thread at a time. */
#include "osal_log.h"
#include "velsor_av_muxer_internal.h"

#include <stdlib.h>
#include <string.h>

/* ANSI terminal escapes that print the enclosed log text in bold red and then restore the default
   colours; they wrap only some of the error messages. */
#define COLOR_RED_BOLD "\033[1;31m"
#define COLOR_RESET "\033[0m"
/* Decoding times lead presentation times by this much so that no two frames share a DTS with the
 * following PTS; the recorder never stores B-frames. */
#define DTS_LEAD_MS 10
/* Chapter start and end are stored in ticks of 1/30 s: 2500 ms becomes 2500 * 30 / 1000 = 75
   ticks, and the integer division drops the rest, so 1010 ms becomes 30 ticks. */
#define CHAPTER_TIME_BASE_DEN 30

/* Time base of every caller timestamp in this file, the source unit for av_rescale_q in
   stamp_packet. */
static const AVRational millisecond = {1, 1000};

/* Slot of a created output, or NULL after logging why. */
static BRIX_AVMUX_SLOT* created_slot(BRIX_AV_MUX_HANDLE* handle) {
    /* Every write and query below goes through this check, so each needs a handle whose slot has
       an output context and whose created flag is set. */
    BRIX_AVMUX_SLOT* slot = __brix_avmux_utils_slot_of(handle);
    if (slot == NULL) {
        LOG_ERROR("Invalid owner handle(NULL)\n");
        return NULL;
    }
    if (slot->oc == NULL || !handle->created) {
        LOG_ERROR("Output context is NULL\n");
        return NULL;
    }
    return slot;
}

/* Converts caller milliseconds into the stream's own time base. With a 1/90000 time base, 1000 ms
   gives pts 90000 and dts (1000 - 10) ms = 89100; the subtitle and attachment writers then
   overwrite dts with pts. */
static void stamp_packet(AVPacket* pkt, int64_t timestamp_ms, const AVStream* st) {
    pkt->pts = av_rescale_q(timestamp_ms, millisecond, st->time_base);
    pkt->dts = av_rescale_q(timestamp_ms - DTS_LEAD_MS, millisecond, st->time_base);
    pkt->stream_index = st->index;
}

/* interleaved selects av_interleaved_write_frame, which lets libavformat buffer and order packets
   across streams by dts; otherwise av_write_frame hands the packet on at once. Callers free pkt
   after either call. */
static int write_packet(BRIX_AVMUX_SLOT* slot, AVPacket* pkt, int interleaved) {
    return interleaved ? av_interleaved_write_frame(slot->oc, pkt) : av_write_frame(slot->oc, pkt);
}

/* Wraps caller bytes in a packet of its own; the muxer may keep a reference. */
static AVPacket* packet_from(const uint8_t* data, int size) {
    /* The copy lets the caller reuse its buffer as soon as the write returns. av_new_packet
       allocates size bytes plus zeroed padding; av_packet_free on a NULL packet does nothing, so
       one cleanup covers both failures. */
    AVPacket* pkt = av_packet_alloc();
    if (pkt == NULL || av_new_packet(pkt, size) < 0) {
        av_packet_free(&pkt);
        LOG_ERROR("Not enough memory\n");
        return NULL;
    }
    memcpy(pkt->data, data, (size_t)size);
    return pkt;
}

/* Negative track numbers select track 0: -1 and -7 both give 0. */
static int track_number(int track) {
    return track < 0 ? 0 : track;
}

int BRIX_AV_MUX_WriteVideo(BRIX_AV_MUX_HANDLE* handle, int track, int64_t timestamp_ms,
                           int64_t unused, const uint8_t* data, int size, int key_frame) {
    /* A timestamp of 0 is accepted; negative ones are rejected before any slot state changes. */
    if (handle == NULL || data == NULL || size < 1 || timestamp_ms < 0)
        return -1;
    BRIX_AVMUX_SLOT* slot = created_slot(handle);
    if (slot == NULL)
        return -1;
    /* The very first frame decides whether a key frame has been seen. Frames before the first key
       frame return 0 without writing anything, so the caller sees success for frames that were
       dropped. */
    if (!slot->first_frame_seen) {
        slot->first_frame_seen = 1;
        slot->first_key_seen = key_frame == 1;
    }
    if (!slot->first_key_seen) {
        /* A file must start with a key frame; the first one given starts it. */
        if (key_frame != 1)
            return 0;
        slot->first_key_seen = 1;
    }
    track = track_number(track);
    if (track >= slot->video_count) {
        LOG_ERROR(COLOR_RED_BOLD
                  "Invaild video channel number::(VIDCNT:%d, nTrackID:%d)\n" COLOR_RESET,
                  slot->video_count, track);
        return -1;
    }
    AVStream* st = slot->video[track];
    if (st == NULL) {
        LOG_ERROR("Cannot find valid video stream\n");
        return -1;
    }
    AVPacket* pkt = packet_from(data, size);
    if (pkt == NULL)
        return -1;
    stamp_packet(pkt, timestamp_ms, st);
    if (key_frame == 1)
        pkt->flags |= AV_PKT_FLAG_KEY;
    /* A negative first_video_ts marks that no video was written yet. With a first timestamp of
       2000 and a current one of 5500, elapsed_video_ms is 3500, which BRIX_AV_MUX_GetChapterPts
       returns. It is updated before the write, so it also moves on a failed write. */
    if (slot->first_video_ts < 0)
        slot->first_video_ts = timestamp_ms;
    slot->elapsed_video_ms = timestamp_ms - slot->first_video_ts;
    /* Video is always written directly, never through the interleaving queue. Only the first
       failure is kept in write_error, which later calls read back. */
    int ret = write_packet(slot, pkt, 0);
    av_packet_free(&pkt);
    if (ret < 0) {
        LOG_ERROR("Error while writing video frame(%s).\n", av_err2str(ret));
        if (slot->write_error == 0)
            slot->write_error = ret;
        return -1;
    }
    /* Counted only after a successful write. */
    slot->video_frames++;
    return 0;
}

int BRIX_AV_MUX_WriteAudio(BRIX_AV_MUX_HANDLE* handle, int track, int64_t timestamp_ms,
                           int64_t unused, const uint8_t* data, int size, int write_mode) {
    if (handle == NULL || data == NULL || size < 1 || timestamp_ms < 0) {
        LOG_ERROR("Invalid handles or Param (NULL)\n");
        return -1;
    }
    BRIX_AVMUX_SLOT* slot = created_slot(handle);
    if (slot == NULL)
        return -1;
    track = track_number(track);
    if (track >= slot->audio_count) {
        LOG_ERROR("Invaild audio channel number\n");
        return -1;
    }
    BRIX_AVMUX_AUDIO_OUT* out = &slot->audio[track];
    if (out->stream == NULL) {
        LOG_ERROR("Cannot find valid audio stream\n");
        return -1;
    }
    AVPacket* pkt = packet_from(data, size);
    if (pkt == NULL)
        return -1;
    stamp_packet(pkt, timestamp_ms, out->stream);
    /* Every audio packet is marked as a key frame. */
    pkt->flags |= AV_PKT_FLAG_KEY;
    if (slot->first_audio_ts < 0)
        slot->first_audio_ts = timestamp_ms;
    if (out->adts_filter != NULL) {
        /* The filter runs in 1/sample-rate; the packet keeps the stream's stamps through it. */
        int ret = av_bsf_send_packet(out->adts_filter, pkt);
        if (ret < 0) {
            LOG_ERROR(COLOR_RED_BOLD "av_bsf_send_packet failed(%s).\n" COLOR_RESET,
                      av_err2str(ret));
            av_packet_free(&pkt);
            return -1;
        }
        ret = av_bsf_receive_packet(out->adts_filter, pkt);
        /* No filtered packet is ready, or the filter has ended: nothing is written and the call
           still reports success. */
        if (ret == AVERROR(EAGAIN) || ret == AVERROR_EOF) {
            av_packet_free(&pkt);
            return 0;
        }
        if (ret < 0) {
            LOG_ERROR(COLOR_RED_BOLD
                      "BRIX_AV_MUX_WriteAudio: track %d av_bsf_receive_packet failed\n" COLOR_RESET,
                      track);
            av_packet_free(&pkt);
            return -1;
        }
        /* The filtered packet is pointed back at the output stream before it is written. */
        pkt->stream_index = out->stream->index;
        /* The configuration given at Create is the one in the header; a second one announced by
         * the filter would make the Matroska writer rewrite its track list in place. */
        if (out->stream->codecpar->extradata_size > 0)
            av_packet_free_side_data(pkt);
    }
    /* write_mode 0 queues the packet for interleaving; any other value writes it at once. */
    int ret = write_packet(slot, pkt, write_mode == 0);
    av_packet_free(&pkt);
    if (ret < 0) {
        LOG_ERROR("Error while writing audio frame(%s).\n", av_err2str(ret));
        if (slot->write_error == 0)
            slot->write_error = ret;
        return -1;
    }
    return 0;
}

int BRIX_AV_MUX_WriteSubtitle(BRIX_AV_MUX_HANDLE* handle, int track, int64_t timestamp_ms,
                              int64_t unused, const uint8_t* data, int size, int unused2,
                              int write_mode) {
    if (handle == NULL || data == NULL || size < 1 || timestamp_ms < 0) {
        LOG_ERROR("Invalid handles or Param (NULL)\n");
        return -1;
    }
    BRIX_AVMUX_SLOT* slot = created_slot(handle);
    if (slot == NULL)
        return -1;
    track = track_number(track);
    if (track >= slot->subt_count) {
        LOG_ERROR("Invaild subtitle channel number\n");
        return -1;
    }
    AVStream* st = slot->subt[track].stream;
    if (st == NULL) {
        LOG_ERROR("Cannot find valid subtitle stream\n");
        return -1;
    }
    AVPacket* pkt = packet_from(data, size);
    if (pkt == NULL)
        return -1;
    stamp_packet(pkt, timestamp_ms, st);
    /* Subtitles drop the 10 ms decoding lead, so dts equals pts. */
    pkt->dts = pkt->pts;
    int ret = write_packet(slot, pkt, write_mode == 0);
    av_packet_free(&pkt);
    /* A failed subtitle write is only logged; write_error is left unchanged. */
    if (ret < 0)
        LOG_ERROR("Error while writing subtitle frame(%s).\n", av_err2str(ret));
    /* A lost caption line must not stop the export of the pictures around it. */
    slot->subt_frames++;
    return 0;
}

int BRIX_AV_MUX_WriteAttach(BRIX_AV_MUX_HANDLE* handle, int track, int64_t timestamp_ms,
                            int64_t unused, const uint8_t* data, int size, int unused2,
                            int write_mode) {
    if (handle == NULL || data == NULL || size < 1 || timestamp_ms < 0) {
        LOG_ERROR("Invalid handles or Param (NULL)\n");
        return -1;
    }
    BRIX_AVMUX_SLOT* slot = created_slot(handle);
    if (slot == NULL)
        return -1;
    track = track_number(track);
    if (track >= slot->attach_count) {
        LOG_ERROR("Invaild attachment channel number\n");
        return -1;
    }
    AVStream* st = slot->attach[track];
    if (st == NULL) {
        LOG_ERROR("Cannot find valid attachment stream\n");
        return -1;
    }
    AVPacket* pkt = packet_from(data, size);
    if (pkt == NULL)
        return -1;
    stamp_packet(pkt, timestamp_ms, st);
    /* As for subtitles, dts equals pts, and write_mode 0 interleaves. */
    pkt->dts = pkt->pts;
    int ret = write_packet(slot, pkt, write_mode == 0);
    av_packet_free(&pkt);
    /* Unlike a subtitle, a failed attachment write returns -1, but it does not set write_error
       either. */
    if (ret < 0) {
        LOG_ERROR("Error while writing attachment frame(%s).\n", av_err2str(ret));
        return -1;
    }
    slot->attach_frames++;
    return 0;
}

int BRIX_AV_MUX_UpdateMetaCmnt(BRIX_AV_MUX_HANDLE* handle, const char* text) {
    if (handle == NULL || text == NULL) {
        LOG_ERROR("Invalid handles or Param (NULL)\n");
        return -1;
    }
    BRIX_AVMUX_SLOT* slot = created_slot(handle);
    if (slot == NULL)
        return -1;
    /* Matroska outputs store the text under the key SUMMARY, others under comment. av_dict_set
       with flags 0 copies both strings, so the caller keeps ownership of text, and an existing
       value under the key is replaced. */
    const char* key =
        slot->param.container == BRIX_AV_MUX_CONTAINER_MATROSKA ? "SUMMARY" : "comment";
    return av_dict_set(&slot->oc->metadata, key, text, 0) < 0 ? -1 : 0;
}

int BRIX_AV_MUX_AddChapter(BRIX_AV_MUX_HANDLE* handle, int64_t start_ms, int64_t end_ms,
                           const char* title) {
    if (handle == NULL || title == NULL) {
        LOG_ERROR("Invalid handles or Param (NULL)\n");
        return -1;
    }
    BRIX_AVMUX_SLOT* slot = created_slot(handle);
    if (slot == NULL)
        return -1;
    AVFormatContext* oc = slot->oc;
    /* The array is grown before the chapter is filled in. If the chapter allocation fails no
       growth is tried; if growth fails, the old array and count are untouched. */
    AVChapter* chapter = av_mallocz(sizeof *chapter);
    AVChapter** grown =
        chapter ? av_realloc_array(oc->chapters, oc->nb_chapters + 1, sizeof *grown) : NULL;
    if (grown == NULL) {
        av_free(chapter);
        LOG_ERROR("malloc failure");
        return -1;
    }
    oc->chapters = grown;
    /* Ids follow the order of adding, starting at 1. */
    chapter->id = oc->nb_chapters + 1;
    chapter->time_base = (AVRational){1, CHAPTER_TIME_BASE_DEN};
    chapter->start = start_ms * CHAPTER_TIME_BASE_DEN / 1000;
    chapter->end = end_ms * CHAPTER_TIME_BASE_DEN / 1000;
    /* On a title failure the grown array stays in place but nb_chapters is unchanged, so the array
       still matches its count. */
    if (av_dict_set(&chapter->metadata, "title", title, 0) < 0) {
        av_free(chapter);
        LOG_ERROR("malloc failure");
        return -1;
    }
    /* The chapter is published only after its title is set. */
    oc->chapters[oc->nb_chapters++] = chapter;
    return 0;
}

/* Reads the end pts libavformat tracks for the stream; with no value yet it returns -1 and sets
   *seconds to 0.0. A pts of 96000 in a 1/48000 time base gives 2.0 seconds. */
static int64_t end_pts(const AVStream* st, double* seconds) {
    int64_t pts = av_stream_get_end_pts(st);
    if (seconds != NULL)
        *seconds = pts == AV_NOPTS_VALUE ? 0.0 : (double)pts * av_q2d(st->time_base);
    return pts == AV_NOPTS_VALUE ? -1 : pts;
}

int64_t BRIX_AV_MUX_GetAudioPts(BRIX_AV_MUX_HANDLE* handle, int track, double* seconds) {
    if (handle == NULL) {
        LOG_ERROR("Invalid handles or Param (NULL)\n");
        return -1;
    }
    BRIX_AVMUX_SLOT* slot = created_slot(handle);
    if (slot == NULL)
        return -1;
    track = track_number(track);
    if (track >= slot->audio_count) {
        LOG_ERROR("Invaild audio channel number\n");
        return -1;
    }
    if (slot->audio[track].stream == NULL) {
        LOG_ERROR("Cannot find valid audio stream\n");
        return -1;
    }
    return end_pts(slot->audio[track].stream, seconds);
}

int64_t BRIX_AV_MUX_GetVideoPts(BRIX_AV_MUX_HANDLE* handle, int track, double* seconds) {
    if (handle == NULL) {
        LOG_ERROR("Invalid handles or Param (NULL)\n");
        return -1;
    }
    BRIX_AVMUX_SLOT* slot = created_slot(handle);
    if (slot == NULL)
        return -1;
    track = track_number(track);
    if (track >= slot->video_count) {
        LOG_ERROR(COLOR_RED_BOLD
                  "Invaild video channel number::(VIDCNT:%d, nTrackID:%d)\n" COLOR_RESET,
                  slot->video_count, track);
        return -1;
    }
    if (slot->video[track] == NULL) {
        LOG_ERROR("Cannot find valid video stream\n");
        return -1;
    }
    return end_pts(slot->video[track], seconds);
}

/* Returns elapsed_video_ms, a millisecond span since the first written video frame rather than a
   stream pts; it needs at least one video track. */
int64_t BRIX_AV_MUX_GetChapterPts(BRIX_AV_MUX_HANDLE* handle) {
    if (handle == NULL) {
        LOG_ERROR("Invalid handles or Param (NULL)\n");
        return -1;
    }
    BRIX_AVMUX_SLOT* slot = created_slot(handle);
    if (slot == NULL)
        return -1;
    if (slot->video_count < 1) {
        LOG_ERROR("Not enough video count.\n");
        return -1;
    }
    return slot->elapsed_video_ms;
}
