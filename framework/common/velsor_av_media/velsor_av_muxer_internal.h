/* Private state of the muxer: the process-wide slot table and one context per open output. */
#ifndef VELSOR_AV_MUXER_INTERNAL_H
#define VELSOR_AV_MUXER_INTERNAL_H

#include "osal_mutex.h"
#include "velsor_av_muxer.h"

#include <libavcodec/avcodec.h>
#include <libavcodec/bsf.h>
#include <libavformat/avformat.h>

typedef struct {
    AVStream* stream;
    AVBSFContext* adts_filter; /* ADTS-framed AAC to raw AAC, or NULL */
} BRIX_AVMUX_AUDIO_OUT;

typedef struct {
    AVCodecContext* encoder;
    AVStream* stream;
} BRIX_AVMUX_SUBT_OUT;

typedef struct {
    AVFormatContext* oc;
    const AVOutputFormat* format;
    int custom_io;
    uint8_t* io_buffer;
    int io_buffer_size;
    AVIOContext* io;
    char* name; /* path plus extension (heap, av_free) */
    AVRational time_base;
    int64_t first_audio_ts;
    int64_t first_video_ts;
    int64_t elapsed_video_ms;
    BRIX_AVMUX_AUDIO_OUT* audio;
    int audio_count;
    AVStream** video;
    int video_count;
    BRIX_AVMUX_SUBT_OUT* subt;
    int subt_count;
    AVStream** attach;
    int attach_count;
    int64_t video_frames;
    int64_t subt_frames;
    int64_t attach_frames;
    int32_t first_key_seen; /* 1 once the first frame given was a key frame */
    int32_t first_frame_seen;
    int write_error; /* libav code of the first failed write or trailer, 0 = none */
    BRIX_AV_MUX_HANDLE* owner;
    BRIX_AV_MUX_PARAM param; /* private copy; its arrays below are owned here */
} BRIX_AVMUX_SLOT;

typedef struct {
    BRIX_AVMUX_SLOT* slots[BRIX_AV_MUX_MAX_SLOT];
    int32_t all_used;
    int32_t count;
    OSA_MutexHndl lock;
} BRIX_AVMUX_GLOBAL;

extern BRIX_AVMUX_GLOBAL* g_brix_avmux;

/* Lowest free slot index, or -1 (caller holds the lock). */
int __brix_avmux_utils_alloc_handle(void);

/* Slot of a handle or NULL; does not lock. Writes and queries run unlocked by design: one output is
 * written from one thread. */
BRIX_AVMUX_SLOT* __brix_avmux_utils_slot_of(const BRIX_AV_MUX_HANDLE* handle);

int __brix_avmux_utils_add_video_stream(BRIX_AVMUX_SLOT* slot, BRIX_AV_MUX_VIDEO_TRACK* track,
                                        int number);
int __brix_avmux_utils_add_audio_stream(BRIX_AVMUX_SLOT* slot, BRIX_AV_MUX_AUDIO_TRACK* track,
                                        int number);
int __brix_avmux_utils_add_subt_stream(BRIX_AVMUX_SLOT* slot, BRIX_AV_MUX_SUBT_TRACK* track,
                                       int number);
int __brix_avmux_utils_add_attach_stream(BRIX_AVMUX_SLOT* slot, BRIX_AV_MUX_ATTACH_TRACK* track,
                                         int number);
int __brix_avmux_utils_set_metadata(BRIX_AVMUX_SLOT* slot, const BRIX_AV_MUX_PARAM* param);

/* Stores private copies of the record and its track and chapter arrays in the slot. */
int __brix_avmux_utils_copy_param(BRIX_AVMUX_SLOT* slot, const BRIX_AV_MUX_PARAM* param);
void __brix_avmux_utils_free_param(BRIX_AVMUX_SLOT* slot);

/* Frees the output and every table of a slot (not the slot itself). */
void __brix_avmux_utils_release_output(BRIX_AVMUX_SLOT* slot);

#endif
