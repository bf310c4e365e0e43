/* Export-side wrapper over the muxer: one Matroska file with one video and one audio track per
 * exported camera channel. Every call runs under the caller's mutex (may be NULL), which also
 * serialises the writes of one channel. */
#ifndef VELSOR_AVMUXER_SAVE_H
#define VELSOR_AVMUXER_SAVE_H

#include "osal_mutex.h"
#include "velsor_av_muxer.h"

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Record types accepted by Avmuxer_Write. */
enum { AVMUXER_BUFFER_VIDEO = 0, AVMUXER_BUFFER_AUDIO = 1, AVMUXER_BUFFER_SUBTITLE = 3 };

typedef struct {
    int channel; /* the only channel whose video and subtitles this output takes */
    BRIX_AV_MUX_HANDLE* handle;
    BRIX_AV_MUX_PARAM* param;
    void* audio_encoder; /* unused: audio is always stored as it comes */
} AvmuxerContext;

/* What the file says about itself. */
typedef struct {
    const char* title;     /* NULL or empty: "Unknown" */
    int64_t creation_time; /* seconds since 1970, UTC, of the file's first picture; 0 = now */
} AvmuxerFileInfo;

/* path has no extension (".mkv" is added) and may be of any length. codec_flag 0 = H.264 video,
 * else H.265; audio_flag non-zero = AAC audio (raw or ADTS-framed packets), else 16-bit PCM.
 * video_config_len may not exceed BRIX_AV_MUX_VIDEO_CONFIG_MAX, audio_config_len
 * BRIX_AV_MUX_AUDIO_CONFIG_MAX. info may be NULL. Returns NULL on failure. */
AvmuxerContext* Avmuxer_Open(OSA_MutexHndl* mutex, const char* path, int channel, int width,
                             int height, int codec_flag, int frame_rate,
                             const uint8_t* video_config, int video_config_len, int audio_flag,
                             int audio_channels, int sample_rate, const uint8_t* audio_config,
                             int audio_config_len, const AvmuxerFileInfo* info);

/* Writes one record: type AVMUXER_BUFFER_*; timestamp in ms; key_flag 1 for key frames.
 * Returns the muxer's result, or -1 when the record is not for this output. */
int Avmuxer_Write(OSA_MutexHndl* mutex, AvmuxerContext* context, int type, int channel,
                  int64_t timestamp_ms, int header_flag, const uint8_t* data, int size,
                  int key_flag);

/* Finalises and closes the file and frees the context. Returns 0, or the libav error code
 * (negative) of the first write or of the trailer that failed: the file is then incomplete. */
int Avmuxer_Close(OSA_MutexHndl* mutex, AvmuxerContext* context);

/* The libav error code of the first failed write of the output, 0 when none failed. */
int Avmuxer_WriteError(const AvmuxerContext* context);

/* The words for a libav error code ("No space left on device"), into text (always terminated). */
void Avmuxer_ErrorText(int code, char* text, size_t size);

#ifdef __cplusplus
}
#endif

#endif
