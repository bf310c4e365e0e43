/*
 * Wraps the muxer for exporting one camera channel to a file. Avmuxer_Open turns its arguments
 * into a muxer parameter set (Matroska file output, one video track, and one audio track only when
 * channels were given), then opens and creates a muxer handle. Avmuxer_Write routes each record by
 * type to the muxer's video, audio or subtitle writer, and Avmuxer_Close finalises, takes the
 * first write error and releases everything. Open, Write and Close hold the caller's mutex for
 * their whole run. The context owns both the handle and the parameter set, whose path and track
 * arrays are heap copies.
 */
#include "velsor_avmuxer_save.h"
#include "osal_log.h"

#include <libavutil/error.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* Owner name given to BRIX_AV_MUX_Open for every export. */
#define SAVE_OWNER "MUXER_SAVE"
/* 1048576 bytes, that is 1024 * 1024, for the muxer's file I/O buffer. */
#define SAVE_IO_BUFFER_SIZE 1048576

/* A NULL mutex turns locking into a no-op; unlock mirrors it. */
static void lock(OSA_MutexHndl* mutex) {
    if (mutex != NULL)
        OSA_mutexLock(mutex);
}

static void unlock(OSA_MutexHndl* mutex) {
    if (mutex != NULL)
        OSA_mutexUnlock(mutex);
}

/* Also takes a half-built parameter set: calloc leaves unset pointers NULL, and free(NULL) does
   nothing. */
static void free_param(BRIX_AV_MUX_PARAM* param) {
    if (param == NULL)
        return;
    free(param->video);
    free(param->audio);
    free((char*)param->file_path);
    free(param);
}

/* The config copies assume lengths already checked against the track buffers, which Avmuxer_Open
   does before calling. */
static BRIX_AV_MUX_PARAM* build_param(const char* path, int width, int height, int codec_flag,
                                      int frame_rate, const uint8_t* video_config,
                                      int video_config_len, int audio_flag, int audio_channels,
                                      int sample_rate, const uint8_t* audio_config,
                                      int audio_config_len, const AvmuxerFileInfo* info) {
    BRIX_AV_MUX_PARAM* param = calloc(1, sizeof *param);
    if (param == NULL)
        return NULL;
    param->video = calloc(1, sizeof *param->video);
    param->audio = calloc(1, sizeof *param->audio);
    if (param->video == NULL || param->audio == NULL) {
        free_param(param);
        return NULL;
    }
    param->output = BRIX_AV_MUX_OUTPUT_FILE;
    param->container = BRIX_AV_MUX_CONTAINER_MATROSKA;
    param->file_path = strdup(path);
    if (param->file_path == NULL) {
        free_param(param);
        return NULL;
    }
    if (info != NULL) {
        /* snprintf truncates a title longer than param->title and always terminates it. */
        if (info->title != NULL)
            snprintf(param->title, sizeof param->title, "%s", info->title);
        param->creation_time = info->creation_time;
    }
    param->video_count = 1;
    BRIX_AV_MUX_VIDEO_TRACK* video = param->video;
    /* Any non-zero codec_flag selects H.265: 1 and 2 both do. */
    video->codec = codec_flag == 0 ? BRIX_AV_CODEC_H264 : BRIX_AV_CODEC_H265;
    video->pix_fmt = BRIX_AV_PIXFMT_YUV420P;
    video->frame_rate = frame_rate;
    video->width = width;
    video->height = height;
    if (video_config != NULL && video_config_len > 0) {
        memcpy(video->config, video_config, (size_t)video_config_len);
        video->config_len = video_config_len;
    }
    /* No channels means no sound was asked for: the file gets no audio track at all. */
    param->audio_count = audio_channels > 0 ? 1 : 0;
    BRIX_AV_MUX_AUDIO_TRACK* audio = param->audio;
    /* The audio fields are filled even when audio_count is 0; Avmuxer_Write then refuses audio
       records. */
    audio->codec = audio_flag ? BRIX_AV_CODEC_AAC : BRIX_AV_CODEC_PCM;
    audio->sample_rate = sample_rate;
    audio->channels = audio_channels;
    /* The recorder's AAC comes ADTS-framed; the filter passes raw frames through unchanged. */
    audio->framing = audio_flag ? BRIX_AV_MUX_AUDIO_FRAMING_ADTS : 0;
    if (audio_config != NULL && audio_config_len > 0) {
        memcpy(audio->config, audio_config, (size_t)audio_config_len);
        audio->config_len = audio_config_len;
    }
    param->custom_io = 0;
    param->io_buffer_size = SAVE_IO_BUFFER_SIZE;
    return param;
}

AvmuxerContext* Avmuxer_Open(OSA_MutexHndl* mutex, const char* path, int channel, int width,
                             int height, int codec_flag, int frame_rate,
                             const uint8_t* video_config, int video_config_len, int audio_flag,
                             int audio_channels, int sample_rate, const uint8_t* audio_config,
                             int audio_config_len, const AvmuxerFileInfo* info) {
    /* Arguments are checked before the mutex is taken; a length of 0 means no configuration. */
    if (path == NULL || video_config_len < 0 || audio_config_len < 0) {
        LOG_ERROR("Invalid handles or Param (NULL)\n");
        return NULL;
    }
    if (video_config_len > BRIX_AV_MUX_VIDEO_CONFIG_MAX) {
        LOG_ERROR("Video parameter sets of %d bytes exceed the track's %d bytes\n",
                  video_config_len, BRIX_AV_MUX_VIDEO_CONFIG_MAX);
        return NULL;
    }
    if (audio_config_len > BRIX_AV_MUX_AUDIO_CONFIG_MAX) {
        LOG_ERROR("Audio configuration of %d bytes exceeds the track's %d bytes\n",
                  audio_config_len, BRIX_AV_MUX_AUDIO_CONFIG_MAX);
        return NULL;
    }
    /* The mutex covers the whole open, including the muxer's Create. */
    lock(mutex);
    AvmuxerContext* context = calloc(1, sizeof *context);
    if (context == NULL) {
        LOG_ERROR("Not enough memory\n");
        unlock(mutex);
        return NULL;
    }
    context->channel = channel;
    context->param =
        build_param(path, width, height, codec_flag, frame_rate, video_config, video_config_len,
                    audio_flag, audio_channels, sample_rate, audio_config, audio_config_len, info);
    if (context->param == NULL) {
        LOG_ERROR("Not enough memory\n");
        goto fail;
    }
    if (BRIX_AV_MUX_Open(&context->handle, SAVE_OWNER) != 0) {
        LOG_ERROR("Fail to open AV Muxer\n");
        goto fail;
    }
    if (BRIX_AV_MUX_Create(context->handle, context->param) != 0) {
        LOG_ERROR("Fail to create AV Muxer\n");
        goto fail;
    }
    unlock(mutex);
    return context;

/* One cleanup serves every failure: the handle is NULL when BRIX_AV_MUX_Open failed, and Finalize
   runs only when Create had succeeded. */
fail:
    if (context->handle != NULL) {
        if (BRIX_AV_MUX_IsCreated(context->handle))
            BRIX_AV_MUX_Finalize(context->handle);
        BRIX_AV_MUX_Close(&context->handle);
    }
    free_param(context->param);
    free(context);
    unlock(mutex);
    return NULL;
}

int Avmuxer_Write(OSA_MutexHndl* mutex, AvmuxerContext* context, int type, int channel,
                  int64_t timestamp_ms, int header_flag, const uint8_t* data, int size,
                  int key_flag) {
    if (context == NULL)
        return -1;
    lock(mutex);
    int result = -1;
    /* Video and subtitle records are taken only for this output's channel, audio records from any
       channel; all go to track 0. A refused record returns -1 without a log line. Video is written
       directly, audio and subtitles through interleaving (mode 0). */
    switch (type) {
    case AVMUXER_BUFFER_VIDEO:
        if (context->param->video_count > 0 && channel == context->channel)
            result =
                BRIX_AV_MUX_WriteVideo(context->handle, 0, timestamp_ms, 0, data, size, key_flag);
        break;
    case AVMUXER_BUFFER_AUDIO:
        if (context->param->audio_count > 0)
            result = BRIX_AV_MUX_WriteAudio(context->handle, 0, timestamp_ms, 0, data, size, 0);
        break;
    case AVMUXER_BUFFER_SUBTITLE:
        if (channel == context->channel)
            result =
                BRIX_AV_MUX_WriteSubtitle(context->handle, 0, timestamp_ms, 0, data, size, 0, 0);
        break;
    default:
        /* Any other type, 2 included, ends here. */
        LOG_ERROR("Miss-matched buffer type\n");
        break;
    }
    unlock(mutex);
    return result;
}

void Avmuxer_ErrorText(int code, char* text, size_t size) {
    if (text == NULL || size == 0)
        return;
    /* When libav has no words for the code, the text becomes, for instance, "error -5". */
    if (av_strerror(code, text, size) < 0)
        snprintf(text, size, "error %d", code);
}

int Avmuxer_WriteError(const AvmuxerContext* context) {
    /* A NULL context reports 0, as if no write had failed. */
    return context != NULL ? BRIX_AV_MUX_GetWriteError(context->handle) : 0;
}

int Avmuxer_Close(OSA_MutexHndl* mutex, AvmuxerContext* context) {
    if (context == NULL)
        return 0;
    lock(mutex);
    if (BRIX_AV_MUX_IsCreated(context->handle))
        BRIX_AV_MUX_Finalize(context->handle);
    /* The first failure is the reason; a trailer that fails after it says nothing new. */
    const int error = BRIX_AV_MUX_GetWriteError(context->handle);
    /* The error was read before this call, because Close releases the handle that holds it. */
    BRIX_AV_MUX_Close(&context->handle);
    free_param(context->param);
    free(context);
    unlock(mutex);
    return error;
}
