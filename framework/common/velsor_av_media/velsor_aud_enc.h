/* AAC helpers shared by the recording store and the audio player: ADTS header parsing into the
 * process-wide audio stream parameters, the 16-bit resampler and a packet-to-PCM decode step. */
#ifndef VELSOR_AUD_ENC_H
#define VELSOR_AUD_ENC_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

struct AVCodecContext;
struct AVCodecParameters;
struct SwrContext;
struct AVPacket;
struct AVFrame;

#define ADEC_ADTS_HEADER_SIZE 7
#define ADEC_ERR_NOT_ADTS (-3)

/* Decoder state handed to the decode step. The caller opens codec_ctx, fills packet before each
 * call and owns every member. */
typedef struct {
    struct AVCodecContext* codec_ctx;
    struct AVCodecParameters* codecpar; /* stream parameters (channel count) */
    struct SwrContext* swr;
    struct AVPacket* packet;
    struct AVFrame* frame;
} ADEC_FFMPEG_CONTEXT;

/* Parses the ADTS header at data (size bytes available) into the shared audio parameters.
 * Returns 0, or ADEC_ERR_NOT_ADTS (parameters unchanged) when the bytes are no valid header. */
int __adec_utils_parse_aac_adts_info(const uint8_t* data, size_t size);

/* The process-wide audio stream parameters (codec AAC, tag "mp4a", profile, rate, channels and a
 * 2-byte AudioSpecificConfig once an ADTS header was parsed). Never NULL unless out of memory. */
struct AVCodecParameters* adec_utils_shared_audio_params(void);

/* Converts from the decoder's layout, rate and planar float to interleaved signed 16-bit of the
 * same layout and rate. Returns 1, or -1. */
int adec_utils_init_resampler(ADEC_FFMPEG_CONTEXT* ctx);
void adec_utils_release_resampler(ADEC_FFMPEG_CONTEXT* ctx);

/* Decodes ctx->packet; appends interleaved 16-bit PCM to out (capacity bytes), stores the bytes
 * written in *out_bytes and adds the decoded sample count to *samples. Returns 0 or -1; nothing
 * is ever written past capacity. */
int adec_decode_ffmpeg(ADEC_FFMPEG_CONTEXT* ctx, uint8_t* out, int* out_bytes, int* samples,
                       int capacity);

#ifdef __cplusplus
}
#endif

#endif
