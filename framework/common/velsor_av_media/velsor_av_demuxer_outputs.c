/* Track discovery of the MP4 demuxer and the per-track outputs: bitstream filter, raw elementary
 * stream muxer and delivery to the caller (callback) or to a file. */
#include "osal_log.h"
#include "velsor_av_demuxer_internal.h"
#include "velsor_av_muxer.h"

#include <stdio.h>
#include <string.h>

/* Every video output uses a 1/90000 time base, so a video chunk's time_ms is its ticks divided by
   90, truncated. */
#define VIDEO_OUTPUT_RATE 90000

static const AVRational millisecond = {1, 1000};

static int video_code(enum AVCodecID id) {
    return id == AV_CODEC_ID_H264   ? BRIX_AV_CODEC_H264
           : id == AV_CODEC_ID_HEVC ? BRIX_AV_CODEC_H265
                                    : 0;
}

static int audio_code(enum AVCodecID id) {
    if (id == AV_CODEC_ID_AAC)
        return BRIX_AV_CODEC_AAC;
    if (id == AV_CODEC_ID_MP3)
        return BRIX_AV_CODEC_MP3;
    /* IDs from AV_CODEC_ID_FIRST_AUDIO up to but not including AV_CODEC_ID_ADPCM_IMA_QT count as
       PCM. This relies on the order of libavcodec's codec ID enum. */
    if (id >= AV_CODEC_ID_FIRST_AUDIO && id < AV_CODEC_ID_ADPCM_IMA_QT)
        return BRIX_AV_CODEC_PCM;
    return 0;
}

static void add_track(BRIX_AV_DEMUX_CONTEXT* ctx, int kind, int codec, int stream_index) {
    /* Once 64 tracks are listed, further streams are left out of tracks[]. */
    if (ctx->track_count >= BRIX_AV_DEMUX_MAX_TRACK)
        return;
    BRIX_AV_DEMUX_TRACK* track = &ctx->tracks[ctx->track_count++];
    track->kind = kind;
    track->kind_tag = BRIX_AV_DEMUX_KindTag(kind);
    track->codec = codec;
    track->stream_index = stream_index;
}

static void describe_video(BRIX_AV_DEMUX_CONTEXT* ctx, const AVStream* st, int code) {
    const AVCodecParameters* par = st->codecpar;
    BRIX_AV_DEMUX_VIDEO_TRACK* video = &ctx->video[ctx->video_count++];
    memset(video, 0, sizeof *video);
    video->codec = code;
    /* Every pixel format other than planar YUV 4:2:0 is reported with the NV12 code. */
    video->pix_fmt =
        par->format == AV_PIX_FMT_YUV420P ? BRIX_AV_PIXFMT_YUV420P : BRIX_AV_PIXFMT_NV12;
    video->frame_rate =
        st->avg_frame_rate.den > 0 ? st->avg_frame_rate.num / st->avg_frame_rate.den : 0;
    video->width = par->width;
    video->height = par->height;
    if (par->extradata_size > 0 && par->extradata_size <= BRIX_AV_DEMUX_CONFIG_MAX) {
        memcpy(video->config, par->extradata, (size_t)par->extradata_size);
        video->config_len = par->extradata_size;
    } else if (par->extradata_size > BRIX_AV_DEMUX_CONFIG_MAX) {
        LOG_ERROR("Video configuration of stream %d too large (%d bytes)\n", st->index,
                  par->extradata_size);
    }
    video->stream_index = st->index;
}

static void describe_audio(BRIX_AV_DEMUX_CONTEXT* ctx, const AVStream* st, int code) {
    BRIX_AV_DEMUX_AUDIO_TRACK* audio = &ctx->audio[ctx->audio_count++];
    audio->codec = code;
    audio->sample_rate = st->codecpar->sample_rate;
    audio->channels = st->codecpar->ch_layout.nb_channels;
    audio->stream_index = st->index;
    const AVCodecParameters* par = st->codecpar;
    /* AAC extradata of more than 64 bytes gives config_len 0, so no AudioSpecificConfig is
       reported. */
    if (par->extradata_size > 0 && par->extradata_size <= BRIX_AV_DEMUX_AUDIO_CONFIG_MAX) {
        memcpy(audio->config, par->extradata, (size_t)par->extradata_size);
        audio->config_len = par->extradata_size;
    } else {
        audio->config_len = 0;
    }
}

static void describe_chapters(BRIX_AV_DEMUX_CONTEXT* ctx, const AVFormatContext* ic) {
    for (unsigned i = 0; i < ic->nb_chapters && ctx->chapter_count < BRIX_AV_DEMUX_MAX_CHAPTER;
         i++) {
        const AVChapter* chapter = ic->chapters[i];
        BRIX_AV_DEMUX_CHAPTER* out = &ctx->chapters[ctx->chapter_count++];
        out->index = i;
        /* Chapter times are rescaled to milliseconds. A start of 90000 in a 1/90000 time base
           gives 1000 ms. */
        out->start_ms = av_rescale_q(chapter->start, chapter->time_base, millisecond);
        out->end_ms = av_rescale_q(chapter->end, chapter->time_base, millisecond);
    }
}

void __brix_avdemux_utils_describe_tracks(BRIX_AVDEMUX_SLOT* slot) {
    BRIX_AV_DEMUX_CONTEXT* ctx = slot->owner;
    AVFormatContext* ic = slot->ic;
    for (unsigned i = 0; i < ic->nb_streams; i++) {
        const AVStream* st = ic->streams[i];
        const AVCodecParameters* par = st->codecpar;
        int code;
        switch (par->codec_type) {
        case AVMEDIA_TYPE_VIDEO:
            if ((code = video_code(par->codec_id)) != 0 &&
                ctx->video_count < BRIX_AV_DEMUX_MAX_VIDEO) {
                describe_video(ctx, st, code);
                add_track(ctx, BRIX_AV_TRACK_VIDEO, code, st->index);
            }
            break;
        case AVMEDIA_TYPE_AUDIO:
            if ((code = audio_code(par->codec_id)) != 0 &&
                ctx->audio_count < BRIX_AV_DEMUX_MAX_AUDIO) {
                /* PCM streams get a track entry but no audio[] entry and no audio_count increment;
                   open_outputs later skips them. */
                if (code != BRIX_AV_CODEC_PCM)
                    describe_audio(ctx, st, code);
                add_track(ctx, BRIX_AV_TRACK_AUDIO, code, st->index);
            }
            break;
        case AVMEDIA_TYPE_DATA:
            add_track(ctx, BRIX_AV_TRACK_DATA, 0, st->index);
            break;
        case AVMEDIA_TYPE_SUBTITLE:
            add_track(ctx, BRIX_AV_TRACK_SUBTITLE, 0, st->index);
            break;
        case AVMEDIA_TYPE_ATTACHMENT:
            add_track(ctx, BRIX_AV_TRACK_ATTACHMENT, 0, st->index);
            break;
        default:
            break;
        }
    }
    describe_chapters(ctx, ic);
    /* ic->duration is in AV_TIME_BASE units (microseconds) and av_rescale rounds to the nearest
       value: 12,345,678 µs gives 12346 ms. */
    ctx->duration_ms = ic->duration > 0 ? av_rescale(ic->duration, 1000, AV_TIME_BASE) : 0;
}

static void output_name(char* out, size_t size, const BRIX_AV_DEMUX_CONTEXT* ctx,
                        const BRIX_AVDEMUX_OUTPUT* output, int stream_index) {
    char prefix[sizeof ctx->prefix[0]];
    /* Data tracks share the subtitle prefix and, below, the "srt" extension. */
    int slot = output->kind == BRIX_AV_TRACK_VIDEO   ? BRIX_AV_PREFIX_VIDEO
               : output->kind == BRIX_AV_TRACK_AUDIO ? BRIX_AV_PREFIX_AUDIO
                                                     : BRIX_AV_PREFIX_SUBTITLE;
    memcpy(prefix, ctx->prefix[slot], sizeof prefix);
    prefix[sizeof prefix - 1] = '\0';
    char dir[sizeof ctx->output_dir];
    memcpy(dir, ctx->output_dir, sizeof dir);
    dir[sizeof dir - 1] = '\0';
    /* Produces names such as output_dir "out", empty video prefix, H.264 stream 0 →
       "out/video_track_00.h264". With prefix "cam" it becomes "out/cam_00.h264". In callback mode
       the directory is dropped, because the name only serves to pick the muxer by its extension. */
    const char* sep = (ctx->output_mode == BRIX_AV_DEMUX_OUTPUT_FILES && dir[0] != '\0') ? "/" : "";
    if (ctx->output_mode != BRIX_AV_DEMUX_OUTPUT_FILES)
        dir[0] = '\0';
    const int named = prefix[0] != '\0';
    const char* ext = output->codec == BRIX_AV_CODEC_H264   ? "h264"
                      : output->codec == BRIX_AV_CODEC_H265 ? "h265"
                      : output->codec == BRIX_AV_CODEC_AAC  ? "aac"
                      : output->codec == BRIX_AV_CODEC_MP3  ? "mp3"
                                                            : "srt";
    if (output->kind == BRIX_AV_TRACK_VIDEO)
        snprintf(out, size, named ? "%s%s%s_%02d.%s" : "%s%s%svideo_track_%02d.%s", dir, sep,
                 named ? prefix : "", stream_index, ext);
    else if (output->kind == BRIX_AV_TRACK_AUDIO)
        snprintf(out, size, named ? "%s%s%s_track_%02d.%s" : "%s%s%saudio_track_%02d.%s", dir, sep,
                 named ? prefix : "", stream_index, ext);
    else
        snprintf(out, size, named ? "%s%s%s_track_%02d.%s" : "%s%s%ssubtitle_track_%02d.%s", dir,
                 sep, named ? prefix : "", stream_index, ext);
}

static int open_filter(BRIX_AVDEMUX_OUTPUT* output, const AVStream* st, const char* name) {
    const AVBitStreamFilter* filter = av_bsf_get_by_name(name);
    /* On failure, a filter that was already allocated stays in output->filter; close_outputs frees
       it. */
    if (filter == NULL || av_bsf_alloc(filter, &output->filter) < 0 ||
        avcodec_parameters_copy(output->filter->par_in, st->codecpar) < 0) {
        LOG_ERROR("Fail to create bit stream filter %s for stream %d\n", name, st->index);
        return -1;
    }
    /* The input time base has to be set before av_bsf_init. After init, time_base_out and par_out
       describe what the filter emits. */
    output->filter->time_base_in = st->time_base;
    if (av_bsf_init(output->filter) < 0) {
        LOG_ERROR("bistream filter[%d::%s]: init failure\n", st->index, name);
        return -1;
    }
    return 0;
}

/* Runs a muxer call with a throw-away memory I/O when the caller takes chunks by callback. */
static int with_memory_io(AVFormatContext* oc, int (*step)(AVFormatContext*, void*), void* arg,
                          uint8_t** bytes, int* size) {
    /* Everything the muxer writes during step goes into a fresh dynamic buffer. The caller
       receives those bytes and must av_free them. pb is reset to NULL so that later steps and
       avformat_free_context never touch the closed buffer. */
    if (avio_open_dyn_buf(&oc->pb) < 0)
        return AVERROR(ENOMEM);
    int ret = step(oc, arg);
    *size = avio_close_dyn_buf(oc->pb, bytes);
    oc->pb = NULL;
    return ret;
}

/* Adapters that give header, trailer and packet writes one signature for with_memory_io. Only
   packet_step uses arg, as the packet. */
static int header_step(AVFormatContext* oc, void* arg) {
    return avformat_write_header(oc, NULL);
}
static int trailer_step(AVFormatContext* oc, void* arg) {
    return av_write_trailer(oc);
}
static int packet_step(AVFormatContext* oc, void* arg) {
    return av_write_frame(oc, arg);
}

static int open_muxer(BRIX_AVDEMUX_SLOT* slot, BRIX_AVDEMUX_OUTPUT* output, const AVStream* st) {
    const BRIX_AV_DEMUX_CONTEXT* ctx = slot->owner;
    char name[512];
    output_name(name, sizeof name, ctx, output, st->index);
    /* The raw muxer is chosen from the extension of the generated name, such as .h264, .aac or
       .srt. */
    if (avformat_alloc_output_context2(&output->oc, NULL, NULL, name) < 0 || output->oc == NULL) {
        LOG_ERROR("No output format for '%s'\n", name);
        return -1;
    }
    AVStream* ost = avformat_new_stream(output->oc, NULL);
    /* When a filter is present, the output stream takes the filter's output parameters (Annex-B
       video or raw AAC) instead of the input's. */
    const AVCodecParameters* par = output->filter ? output->filter->par_out : st->codecpar;
    if (ost == NULL || avcodec_parameters_copy(ost->codecpar, par) < 0) {
        LOG_ERROR("Not enough memory\n");
        return -1;
    }
    /* The container's codec tag is cleared so that the raw muxer does not get the input
       container's tag. */
    ost->codecpar->codec_tag = 0;
    ost->time_base = output->time_base;
    int ret;
    if (ctx->output_mode == BRIX_AV_DEMUX_OUTPUT_FILES) {
        if ((ret = avio_open(&output->oc->pb, name, AVIO_FLAG_WRITE)) < 0) {
            LOG_ERROR("Could not open '%s': %s\n", name, av_err2str(ret));
            return -1;
        }
        output->file_open = 1;
        ret = avformat_write_header(output->oc, NULL);
    } else {
        /* In callback mode the header bytes are produced and thrown away; only packet bytes ever
           reach the caller's callback. */
        uint8_t* bytes = NULL;
        int size = 0;
        ret = with_memory_io(output->oc, header_step, NULL, &bytes, &size);
        av_free(bytes);
    }
    if (ret < 0) {
        LOG_ERROR("Error occurred when opening output file %s: %s\n", name, av_err2str(ret));
        return -1;
    }
    /* The muxer may have settled on another time base. */
    output->time_base = ost->time_base;
    return 0;
}

static void close_muxer(BRIX_AVDEMUX_OUTPUT* output) {
    if (output->oc == NULL)
        return;
    /* Only a file this code opened is closed here; dynamic buffers are already closed inside
       with_memory_io. */
    if (output->file_open)
        avio_closep(&output->oc->pb);
    avformat_free_context(output->oc);
    output->oc = NULL;
    output->file_open = 0;
}

/* Returns 0 for an active output, 1 for a stream to drop without error, or -1 for a failure that
   aborts Open. */
static int open_output(BRIX_AVDEMUX_SLOT* slot, BRIX_AVDEMUX_OUTPUT* output, const AVStream* st) {
    if (output->kind == BRIX_AV_TRACK_VIDEO) {
        output->time_base = (AVRational){1, VIDEO_OUTPUT_RATE};
        const char* filter =
            output->codec == BRIX_AV_CODEC_H264 ? "h264_mp4toannexb" : "hevc_mp4toannexb";
        return open_filter(output, st, filter) == 0 ? open_muxer(slot, output, st) : -1;
    }
    if (output->kind == BRIX_AV_TRACK_AUDIO) {
        /* An unknown sample rate falls back to a 1/1000 time base. */
        int rate = st->codecpar->sample_rate > 0 ? st->codecpar->sample_rate : 1000;
        output->time_base = (AVRational){1, rate};
        /* Only AAC passes through a filter; MP3 goes straight to its muxer. */
        if (output->codec == BRIX_AV_CODEC_AAC && open_filter(output, st, "aac_adtstoasc") != 0)
            return -1;
        return open_muxer(slot, output, st);
    }
    output->time_base = millisecond;
    /* Data tracks reach this point only in callback mode. They get no muxer, so their packets are
       delivered unchanged with millisecond stamps. */
    if (output->kind == BRIX_AV_TRACK_SUBTITLE && open_muxer(slot, output, st) != 0) {
        /* Text the SubRip writer cannot take goes to the callback as the stream holds it; there is
         * no file to put it in. */
        close_muxer(output);
        output->time_base = millisecond;
        /* In files mode such a subtitle stream is dropped (1); in callback mode it stays active
           without a muxer (0). */
        return slot->owner->output_mode == BRIX_AV_DEMUX_OUTPUT_FILES ? 1 : 0;
    }
    return 0;
}

int __brix_avdemux_utils_open_outputs(BRIX_AVDEMUX_SLOT* slot) {
    BRIX_AV_DEMUX_CONTEXT* ctx = slot->owner;
    /* One output per input stream, indexed by stream index. The count is at least 1 so av_calloc
       never gets 0. Streams without an opened output stay zeroed, so active is 0 and route_packet
       drops their packets. */
    slot->output_count = slot->ic->nb_streams;
    slot->outputs = av_calloc(slot->output_count ? slot->output_count : 1, sizeof *slot->outputs);
    if (slot->outputs == NULL) {
        LOG_ERROR("Not enough memory\n");
        return -1;
    }
    for (int i = 0; i < ctx->track_count; i++) {
        const BRIX_AV_DEMUX_TRACK* track = &ctx->tracks[i];
        if (track->kind == BRIX_AV_TRACK_ATTACHMENT ||
            (track->kind == BRIX_AV_TRACK_AUDIO && track->codec == BRIX_AV_CODEC_PCM))
            continue;
        if (track->kind == BRIX_AV_TRACK_DATA && ctx->output_mode == BRIX_AV_DEMUX_OUTPUT_FILES)
            continue;
        BRIX_AVDEMUX_OUTPUT* output = &slot->outputs[track->stream_index];
        output->kind = track->kind;
        output->codec = track->codec;
        int ret = open_output(slot, output, slot->ic->streams[track->stream_index]);
        /* One failing output aborts the whole open; outputs already built are freed later by
           close_outputs. */
        if (ret < 0)
            return -1;
        output->active = ret == 0;
    }
    return 0;
}

static int deliver(BRIX_AVDEMUX_SLOT* slot, const BRIX_AVDEMUX_OUTPUT* output, int stream_index,
                   const AVPacket* pkt, int64_t time_ms, const uint8_t* data, int size) {
    BRIX_AV_DEMUX_CHUNK chunk = {
        .kind = output->kind,
        .kind_tag = BRIX_AV_DEMUX_KindTag(output->kind),
        .codec = output->codec,
        .stream_index = stream_index,
        .pts = pkt->pts,
        .dts = pkt->dts,
        .time_base_num = output->time_base.num,
        .time_base_den = output->time_base.den,
        .time_ms = time_ms,
        .key_frame = (pkt->flags & AV_PKT_FLAG_KEY) != 0,
        .data = data,
        .size = size,
    };
    /* A negative callback result only sets stopped: this chunk's bytes are still counted, and the
       read loop ends after the current step. */
    if (slot->owner->output != NULL && slot->owner->output(slot->user, &chunk) < 0)
        slot->stopped = 1;
    slot->total += size;
    if (output->kind == BRIX_AV_TRACK_DATA)
        slot->owner->data_bytes += size;
    return 0;
}

/* Writes one packet already in the input's or the filter's time base src. */
static int write_output(BRIX_AVDEMUX_SLOT* slot, BRIX_AVDEMUX_OUTPUT* output, int stream_index,
                        AVPacket* pkt, AVRational src) {
    /* PASS_MINMAX keeps AV_NOPTS_VALUE unchanged. For example, pts 40 in 1/1000 becomes 3600 in
       1/90000. */
    const enum AVRounding rounding = AV_ROUND_NEAR_INF | AV_ROUND_PASS_MINMAX;
    pkt->pts = av_rescale_q_rnd(pkt->pts, src, output->time_base, rounding);
    pkt->dts = av_rescale_q_rnd(pkt->dts, src, output->time_base, rounding);
    pkt->duration = av_rescale_q(pkt->duration, src, output->time_base);
    int64_t stamp = pkt->dts != AV_NOPTS_VALUE ? pkt->dts : pkt->pts;
    /* Truncated like the store's own arithmetic (ticks / 90 for video). */
    int64_t time_ms = stamp == AV_NOPTS_VALUE
                          ? 0
                          : av_rescale_q_rnd(stamp, output->time_base, millisecond, AV_ROUND_DOWN);
    /* Packets with a negative decoding time, such as a dts of -3003 ticks giving -34 ms, are
       dropped without error. With round-down, 3599 ticks gives 39 ms and 3600 gives 40 ms. */
    if (time_ms < 0)
        return 0;
    /* Each output muxer has a single stream, so the packet is retargeted to stream 0. */
    pkt->stream_index = 0;
    if (output->oc == NULL)
        return deliver(slot, output, stream_index, pkt, time_ms, pkt->data, pkt->size);
    if (slot->owner->output_mode == BRIX_AV_DEMUX_OUTPUT_FILES) {
        /* In files mode, total counts what the muxer actually wrote to the file, measured as the
           file position before and after the write. */
        int64_t before = avio_tell(output->oc->pb);
        int ret = av_write_frame(output->oc, pkt);
        if (ret < 0) {
            LOG_ERROR("Error while writing stream %d: %s\n", stream_index, av_err2str(ret));
            return -1;
        }
        slot->total += avio_tell(output->oc->pb) - before;
        return 0;
    }
    uint8_t* bytes = NULL;
    int size = 0;
    /* In callback mode, each packet's muxed bytes become one chunk. A write that produces no bytes
       delivers nothing. */
    int ret = with_memory_io(output->oc, packet_step, pkt, &bytes, &size);
    if (ret >= 0 && size > 0)
        deliver(slot, output, stream_index, pkt, time_ms, bytes, size);
    av_free(bytes);
    if (ret < 0) {
        LOG_ERROR("Error while writing stream %d: %s\n", stream_index, av_err2str(ret));
        return -1;
    }
    return 0;
}

static int drain_filter(BRIX_AVDEMUX_SLOT* slot, BRIX_AVDEMUX_OUTPUT* output, int stream_index) {
    int ret;
    /* Loops until the filter needs more input (EAGAIN) or is fully flushed (EOF). Only a failed
       write returns -1. */
    while ((ret = av_bsf_receive_packet(output->filter, slot->filtered)) >= 0) {
        ret =
            write_output(slot, output, stream_index, slot->filtered, output->filter->time_base_out);
        av_packet_unref(slot->filtered);
        if (ret < 0)
            return -1;
    }
    if (ret == AVERROR(EAGAIN) || ret == AVERROR_EOF)
        return 0;
    /* A packet the filter rejects is damaged: drop it and go on with the next. */
    LOG_ERROR("Bit stream filter failure on stream %d: %s\n", stream_index, av_err2str(ret));
    return 0;
}

int __brix_avdemux_utils_route_packet(BRIX_AVDEMUX_SLOT* slot, AVPacket* pkt) {
    /* Packets of streams outside the table, or of inactive outputs, are dropped with a 0 result. */
    if (pkt->stream_index < 0 || (unsigned)pkt->stream_index >= slot->output_count)
        return 0;
    BRIX_AVDEMUX_OUTPUT* output = &slot->outputs[pkt->stream_index];
    if (!output->active)
        return 0;
    const int index = pkt->stream_index;
    const AVRational src = slot->ic->streams[index]->time_base;
    if (output->filter == NULL)
        return write_output(slot, output, index, pkt, src);
    /* A packet the filter will not take is logged and dropped; reading goes on with the next
       packet. */
    int ret = av_bsf_send_packet(output->filter, pkt);
    if (ret < 0) {
        LOG_ERROR("av_bsf_send_packet failed(%s).\n", av_err2str(ret));
        return 0;
    }
    return drain_filter(slot, output, index);
}

void __brix_avdemux_utils_finish_outputs(BRIX_AVDEMUX_SLOT* slot) {
    for (unsigned i = 0; i < slot->output_count; i++) {
        BRIX_AVDEMUX_OUTPUT* output = &slot->outputs[i];
        if (!output->active)
            continue;
        /* The filters are flushed with a NULL packet, unless the caller asked to stop. In files
           mode the trailer is then written and the file closed. */
        if (output->filter != NULL && !slot->stopped &&
            av_bsf_send_packet(output->filter, NULL) >= 0)
            drain_filter(slot, output, (int)i);
        if (output->oc == NULL)
            continue;
        if (slot->owner->output_mode == BRIX_AV_DEMUX_OUTPUT_FILES) {
            av_write_trailer(output->oc);
            avio_closep(&output->oc->pb);
            output->file_open = 0;
        } else {
            uint8_t* bytes = NULL;
            int size = 0;
            with_memory_io(output->oc, trailer_step, NULL, &bytes, &size);
            av_free(bytes);
        }
        /* Clearing active makes a repeated call do nothing. Muxer contexts and filters are kept
           until close_outputs. */
        output->active = 0;
    }
}

void __brix_avdemux_utils_close_outputs(BRIX_AVDEMUX_SLOT* slot) {
    /* Also runs when outputs is NULL, because the input failed before any outputs were opened; in
       that case only output_count is reset. */
    for (unsigned i = 0; slot->outputs != NULL && i < slot->output_count; i++) {
        close_muxer(&slot->outputs[i]);
        av_bsf_free(&slot->outputs[i].filter);
    }
    av_freep(&slot->outputs);
    slot->output_count = 0;
}
