/* BRIX_AV_MUX_Create: opens the output, adds every track, writes metadata and the header. */
#include "osal_log.h"
#include "velsor_av_muxer_internal.h"

#include <libavutil/avstring.h>
#include <libavutil/opt.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#define MP4_TIME_BASE_DEN 90000
#define MATROSKA_TIME_BASE_DEN 10000
#define FRAGMENT_SIZE "524288"

/* A count and its array pass together when the count is non-negative and, unless it is zero, the
   pointer is set. For example, count 0 with a NULL array passes, but count 2 with a NULL array
   fails. */
static int track_array_ok(int32_t count, const void* array) {
    return count >= 0 && (count == 0 || array != NULL);
}

/* Checks only that the record's counts fit its arrays, including each chapter's start and end
   arrays. Codecs, sizes and rates are checked later, when each stream is added. */
static int param_is_valid(const BRIX_AV_MUX_PARAM* param) {
    if (!track_array_ok(param->audio_count, param->audio) ||
        !track_array_ok(param->video_count, param->video) ||
        !track_array_ok(param->subt_count, param->subt) ||
        !track_array_ok(param->attach_count, param->attach) ||
        !track_array_ok(param->chapter_count, param->chapters))
        return 0;
    /* This runs only after the chapter array itself has passed, so chapters is non-NULL whenever
       chapter_count is positive. */
    for (int i = 0; i < param->chapter_count; i++) {
        const BRIX_AV_MUX_CHAPTER* c = &param->chapters[i];
        if (!track_array_ok(c->start_count, c->starts) || !track_array_ok(c->end_count, c->ends))
            return 0;
    }
    return 1;
}

/* The file path of the record without extension, or NULL (logged) when the fixed field holds no
 * terminated path. */
static const char* file_path_of(const BRIX_AV_MUX_PARAM* param) {
    /* A caller-supplied file_path takes precedence over the fixed-size destination.path field. */
    if (param->file_path != NULL)
        return param->file_path;
    const char* path = param->destination.path;
    /* The terminator is searched for within the whole field. Without one, later string reads would
       run past the field. */
    if (memchr(path, '\0', sizeof param->destination.path) == NULL) {
        LOG_ERROR("Output path does not end within its %zu bytes; refused rather than cut\n",
                  sizeof param->destination.path);
        return NULL;
    }
    return path;
}

/* Picks the muxer and output name for the record; 0 or -1. */
static int select_output(BRIX_AVMUX_SLOT* slot, const BRIX_AV_MUX_PARAM* param,
                         const char** format_name) {
    /* Only file output is handled; any other output value falls through to the error at the end. */
    if (param->output == BRIX_AV_MUX_OUTPUT_FILE) {
        const char* path = file_path_of(param);
        if (path == NULL)
            return -1;
        const char* extension = NULL;
        if (param->container == BRIX_AV_MUX_CONTAINER_MP4) {
            *format_name = "mp4";
            extension = "mp4";
            /* The time base is set here, before any stream exists, because the stream adders copy
               slot->time_base onto their streams. */
            slot->time_base = (AVRational){1, MP4_TIME_BASE_DEN};
        } else if (param->container == BRIX_AV_MUX_CONTAINER_MATROSKA) {
            *format_name = "matroska";
            extension = "mkv";
            slot->time_base = (AVRational){1, MATROSKA_TIME_BASE_DEN};
        } else {
            LOG_ERROR("Unsupported container protocol\n");
            return -1;
        }
        /* The extension is appended to the path without a dot check, so "rec/clip" with MP4
           becomes "rec/clip.mp4". The name is heap memory, freed by av_freep at the next Create on
           this slot. */
        slot->name = av_asprintf("%s.%s", path, extension);
        if (slot->name == NULL) {
            LOG_ERROR("Not enough memory\n");
            return -1;
        }
        return 0;
    }
    /* Network stream outputs are not part of this product. */
    LOG_ERROR("Unsupported streaming protocol\n");
    return -1;
}

static int attach_custom_io(BRIX_AVMUX_SLOT* slot, const BRIX_AV_MUX_PARAM* param) {
    /* Custom output needs a positive buffer size and a write callback. The seek callback is passed
       on as given. */
    if (param->io_buffer_size <= 0 || param->io_write == NULL) {
        LOG_ERROR("Fail to create custom io for stream(%s:%d)\n", slot->name,
                  param->io_buffer_size);
        return -1;
    }
    /* The buffer comes from av_malloc because libavformat manages AVIOContext buffers with its own
       allocator. Its size is kept in the slot alongside the context. */
    slot->io_buffer = av_malloc((size_t)param->io_buffer_size);
    if (slot->io_buffer == NULL) {
        LOG_ERROR("Not enough memory for mux cache(%s:%d)\n", slot->name, param->io_buffer_size);
        return -1;
    }
    slot->io_buffer_size = param->io_buffer_size;
    /* Write flag 1 and no read callback make this an output-only context. io_opaque is handed to
       io_write and io_seek on each call. */
    slot->io = avio_alloc_context(slot->io_buffer, param->io_buffer_size, 1, param->io_opaque, NULL,
                                  param->io_write, param->io_seek);
    if (slot->io == NULL) {
        LOG_ERROR("Fail to create custom io for stream(%s:%d)\n", slot->name,
                  param->io_buffer_size);
        return -1;
    }
    /* Installing pb and AVFMT_FLAG_CUSTOM_IO here, and setting custom_io, makes
       open_and_write_header skip avio_open. */
    slot->oc->pb = slot->io;
    slot->oc->flags |= AVFMT_FLAG_CUSTOM_IO;
    slot->custom_io = 1;
    return 0;
}

/* Video tables count only tracks whose codec is not NONE, so slot->video is dense. For example,
   video_count 3 with the middle track NONE gives two entries, indexed 0 and 1 by add_tracks. */
static int allocate_tables(BRIX_AVMUX_SLOT* slot, const BRIX_AV_MUX_PARAM* param) {
    int video_tracks = 0;
    for (int i = 0; i < param->video_count; i++)
        if (param->video[i].codec != BRIX_AV_CODEC_VIDEO_NONE)
            video_tracks++;
    /* calloc zeroes each entry, so audio filters and subtitle encoders start NULL. A zero count
       leaves the table pointer untouched. */
    if (param->audio_count > 0 &&
        (slot->audio = calloc((size_t)param->audio_count, sizeof *slot->audio)) == NULL) {
        LOG_ERROR("Not enough memory for Audio stream\n");
        return -1;
    }
    if (video_tracks > 0 &&
        (slot->video = calloc((size_t)video_tracks, sizeof *slot->video)) == NULL) {
        LOG_ERROR("Not enough memory for Video stream\n");
        return -1;
    }
    if (param->subt_count > 0 &&
        (slot->subt = calloc((size_t)param->subt_count, sizeof *slot->subt)) == NULL) {
        LOG_ERROR("Not enough memory for Subtitle stream\n");
        return -1;
    }
    if (param->attach_count > 0 &&
        (slot->attach = calloc((size_t)param->attach_count, sizeof *slot->attach)) == NULL) {
        LOG_ERROR("Not enough memory for Attachment stream\n");
        return -1;
    }
    /* Counts are stored only after every allocation above has succeeded. */
    slot->audio_count = param->audio_count;
    slot->video_count = video_tracks;
    slot->subt_count = param->subt_count;
    slot->attach_count = param->attach_count;
    return 0;
}

/* Streams are added video first, then audio, then subtitles, then attachments, and libav indices
   follow that order. For example, one video, two audio and one subtitle track get indices 0, 1, 2
   and 3. */
static int add_tracks(BRIX_AVMUX_SLOT* slot, BRIX_AV_MUX_PARAM* param) {
    int number = 0;
    for (int i = 0; i < param->video_count; i++) {
        if (param->video[i].codec == BRIX_AV_CODEC_VIDEO_NONE)
            continue;
        /* number advances only for tracks that get a stream, matching the dense video table. */
        if (__brix_avmux_utils_add_video_stream(slot, &param->video[i], number++) != 0)
            return -1;
    }
    /* Audio uses the record index directly, since the audio table has one entry per record entry. */
    for (int i = 0; i < param->audio_count; i++)
        if (__brix_avmux_utils_add_audio_stream(slot, &param->audio[i], i) != 0)
            return -1;
    /* Outputs other than files get only video and audio streams. */
    if (param->output != BRIX_AV_MUX_OUTPUT_FILE)
        return 0;
    /* Only entries whose enabled field is exactly 1 get a stream. Disabled ones leave their zeroed
       table entry at the same index. */
    for (int i = 0; i < param->subt_count; i++)
        if (param->subt[i].enabled == 1 &&
            __brix_avmux_utils_add_subt_stream(slot, &param->subt[i], i) != 0)
            return -1;
    for (int i = 0; i < param->attach_count; i++)
        if (param->attach[i].enabled == 1 &&
            __brix_avmux_utils_add_attach_stream(slot, &param->attach[i], i) != 0)
            return -1;
    return 0;
}

static int open_and_write_header(BRIX_AVMUX_SLOT* slot, const BRIX_AV_MUX_PARAM* param) {
    /* avio_open is skipped when custom IO already supplied pb, or when the format writes without a
       file of its own (AVFMT_NOFILE). */
    if (!slot->custom_io && !(slot->format->flags & AVFMT_NOFILE)) {
        /* Always the file protocol: a folder name with a colon is not a URL scheme. */
        char* url = av_asprintf("file:%s", slot->name);
        /* A failed av_asprintf is reported as ENOMEM through the same error path as a failed open. */
        int ret = url != NULL ? avio_open(&slot->oc->pb, url, AVIO_FLAG_WRITE) : AVERROR(ENOMEM);
        av_free(url);
        if (ret < 0) {
            LOG_ERROR("Could not open '%s': %s\n", slot->name, av_err2str(ret));
            return -1;
        }
    }
    /* Muxer options are built only for fragmented MP4 files; otherwise an empty dictionary is
       passed. */
    AVDictionary* options = NULL;
    if (param->output == BRIX_AV_MUX_OUTPUT_FILE && param->container == BRIX_AV_MUX_CONTAINER_MP4 &&
        param->fragmented == 1) {
        /* empty_moov writes an initial moov without samples, and frag_keyframe starts a new
           fragment at each video key frame. frag_size, set below, limits fragment size. */
        av_dict_set(&options, "movflags", "empty_moov+frag_keyframe", 0);
        av_dict_set(&options, "frag_size", FRAGMENT_SIZE, 0);
    }
    int ret = avformat_write_header(slot->oc, &options);
    /* The dictionary is freed whatever the header write did, including any options the muxer did
       not consume. */
    av_dict_free(&options);
    if (ret < 0) {
        LOG_ERROR("Error occurred when opening output file: %s\n", av_err2str(ret));
        return -1;
    }
    return 0;
}

int BRIX_AV_MUX_Create(BRIX_AV_MUX_HANDLE* handle, BRIX_AV_MUX_PARAM* param) {
    /* A NULL g_brix_avmux means the process-wide muxer state is not set up, so there is no lock to
       take. */
    if (handle == NULL || param == NULL || g_brix_avmux == NULL) {
        LOG_ERROR("Invalid handles or Param (NULL)\n");
        return -1;
    }
    BRIX_AVMUX_SLOT* slot = __brix_avmux_utils_slot_of(handle);
    if (slot == NULL) {
        LOG_ERROR("owner is NULL\n");
        return -1;
    }
    /* A slot that already holds an output context must not be created again. */
    if (slot->oc != NULL) {
        LOG_ERROR("Output context isn't NULL\n");
        return -1;
    }
    if (!param_is_valid(param)) {
        LOG_ERROR("Invalid handles or Param (NULL)\n");
        return -1;
    }
    /* The global lock is held from here through every exit below; both the success path and fail
       unlock it. */
    OSA_mutexLock(&g_brix_avmux->lock);
    const char* format_name = NULL;
    /* Drops any output name left in the slot by an earlier use before select_output builds a new
       one. */
    av_freep(&slot->name);
    if (select_output(slot, param, &format_name) != 0)
        goto fail;
    /* Both the return code and the context pointer are checked before the context is used. */
    if (avformat_alloc_output_context2(&slot->oc, NULL, format_name, slot->name) < 0 ||
        slot->oc == NULL) {
        LOG_ERROR("Could not create output context for '%s'\n", slot->name);
        goto fail;
    }
    /* The output format is kept for the AVFMT_NOFILE test before opening. */
    slot->format = slot->oc->oformat;
    /* Custom IO is attached only when custom_io is exactly 1. */
    if (param->custom_io == 1 && attach_custom_io(slot, param) != 0)
        goto fail;
    /* Output and container are stored early because the stream adders read them through
       is_mp4_file and the ADTS check. copy_param later overwrites them with the same values. */
    slot->param.output = param->output;
    slot->param.container = param->container;
    if (allocate_tables(slot, param) != 0 || add_tracks(slot, param) != 0)
        goto fail;
    /* Container metadata is written only for file outputs, and only before the header that carries
       it. */
    if (param->output == BRIX_AV_MUX_OUTPUT_FILE &&
        __brix_avmux_utils_set_metadata(slot, param) != 0)
        goto fail;
    if (open_and_write_header(slot, param) != 0)
        goto fail;
    /* The record is copied only after the header is written. On success slot->param holds private
       copies of every track and chapter array. */
    if (__brix_avmux_utils_copy_param(slot, param) != 0)
        goto fail;
    /* -1 marks that no audio or video timestamp has been seen yet. The counters and flags below
       start each output from zero. */
    slot->first_audio_ts = -1;
    slot->first_video_ts = -1;
    slot->elapsed_video_ms = 0;
    slot->video_frames = slot->subt_frames = slot->attach_frames = 0;
    slot->first_key_seen = 0;
    slot->first_frame_seen = 0;
    slot->write_error = 0;
    /* The handle is marked created only after every step has succeeded. */
    handle->created = 1;
    OSA_mutexUnlock(&g_brix_avmux->lock);
    return 0;

fail:
    /* The partial output stays in the slot for Close to free; Create may not run again on it. */
    if (slot->oc == NULL)
        __brix_avmux_utils_release_output(slot);
    OSA_mutexUnlock(&g_brix_avmux->lock);
    return -1;
}
