/*
 * Decodes AAC packets into interleaved 16-bit PCM and derives codec parameters from ADTS headers.
 * A parsed header is written into one process-wide AVCodecParameters, allocated once and updated
 * under a mutex, including a two-byte AudioSpecificConfig as extradata. adec_decode_ffmpeg sends
 * ctx->packet once and pulls every ready frame through a resampler that keeps layout and rate and
 * only turns the sample format into S16. The resampler starts from the codec context and is
 * rebuilt whenever a frame's layout, format or rate differs.
 */
#include "velsor_aud_enc.h"
#include "osal_log.h"

#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <pthread.h>

/* Length of the AudioSpecificConfig kept as extradata: 5 bits object type, 4 bits rate index, 4
   bits channel configuration, 3 zero bits. */
#define ASC_SIZE 2

static const int adts_sample_rates[] = {96000, 88200, 64000, 48000, 44100, 32000, 24000,
                                        22050, 16000, 12000, 11025, 8000,  7350};
#define ADTS_RATE_COUNT ((int)(sizeof adts_sample_rates / sizeof adts_sample_rates[0]))

/* Allocated once via g_shared_once; every successful parse overwrites it, so it describes the last
   ADTS header parsed. */
static AVCodecParameters* g_shared_params;
static pthread_once_t g_shared_once = PTHREAD_ONCE_INIT;
static pthread_mutex_t g_shared_lock = PTHREAD_MUTEX_INITIALIZER;

static void create_shared_params(void) {
    g_shared_params = avcodec_parameters_alloc();
}

/* Returns the same pointer on every call; if the single allocation failed it stays NULL and later
   calls do not retry. */
AVCodecParameters* adec_utils_shared_audio_params(void) {
    pthread_once(&g_shared_once, create_shared_params);
    return g_shared_params;
}

/* Example: data[2] = 0x50 gives profile 1 and rate index 4 (44100 Hz); with data[3] = 0x80 the
   channel configuration is 2 and the extradata becomes 0x12 0x10. Returns 0, ADEC_ERR_NOT_ADTS for
   a short buffer or bad header, or -1 when the shared parameters are missing. */
int __adec_utils_parse_aac_adts_info(const uint8_t* data, size_t size) {
    /* Sync word 0xFFF and layer 0; the MPEG version and protection-absent bits may be either. */
    if (data == NULL || size < ADEC_ADTS_HEADER_SIZE ||
        ((((unsigned)data[0] << 8) | data[1]) & ~0x0009u) != 0xFFF0u) {
        LOG_ERROR("NOT ADTS HEADER\n");
        return ADEC_ERR_NOT_ADTS;
    }
    int profile = data[2] >> 6;
    int rate_index = (data[2] >> 2) & 15;
    int channels = ((data[2] & 1) << 2) | (data[3] >> 6);
    if (rate_index >= ADTS_RATE_COUNT) {
        /* Indices 13 to 15 are reserved: no rate to give the decoder. */
        LOG_ERROR("NOT ADTS HEADER\n");
        return ADEC_ERR_NOT_ADTS;
    }
    /* Configuration 0 is stored as 2 channels, both in the layout and in the extradata. */
    if (channels == 0)
        channels = 2;

    AVCodecParameters* par = adec_utils_shared_audio_params();
    if (par == NULL) {
        LOG_ERROR("Not enough memory\n");
        return -1;
    }
    /* Holds the lock across every field write so two parses cannot mix values from different
       headers. */
    pthread_mutex_lock(&g_shared_lock);
    /* Reuses extradata of at least 2 bytes; otherwise allocates a zeroed one with FFmpeg's
       padding. If that fails, size becomes 0, the bytes are skipped and 0 is still returned. */
    if (par->extradata == NULL || par->extradata_size < ASC_SIZE) {
        av_freep(&par->extradata);
        par->extradata = av_mallocz(ASC_SIZE + AV_INPUT_BUFFER_PADDING_SIZE);
        par->extradata_size = par->extradata ? ASC_SIZE : 0;
    }
    par->codec_type = AVMEDIA_TYPE_AUDIO;
    par->codec_id = AV_CODEC_ID_AAC;
    par->codec_tag = MKTAG('m', 'p', '4', 'a');
    par->profile = profile;
    par->sample_rate = adts_sample_rates[rate_index];
    av_channel_layout_uninit(&par->ch_layout);
    av_channel_layout_default(&par->ch_layout, channels);
    if (par->extradata != NULL) {
        /* ADTS stores the object type minus one, so profile + 1 restores it. */
        par->extradata[0] = (uint8_t)(((profile + 1) << 3) | (rate_index >> 1));
        par->extradata[1] = (uint8_t)(((rate_index & 1) << 7) | (channels << 3));
    }
    pthread_mutex_unlock(&g_shared_lock);
    return 0;
}

/* Frees any previous resampler and builds one converting format to S16 at the same layout and
   rate. The layout copies are released on every path. Returns 1, or -1 with ctx->swr NULL. */
static int configure_resampler(ADEC_FFMPEG_CONTEXT* ctx, const AVChannelLayout* layout,
                               enum AVSampleFormat format, int rate) {
    swr_free(&ctx->swr);
    AVChannelLayout in = {0}, out = {0};
    int ok = av_channel_layout_copy(&in, layout) >= 0 &&
             av_channel_layout_copy(&out, layout) >= 0 &&
             swr_alloc_set_opts2(&ctx->swr, &out, AV_SAMPLE_FMT_S16, rate, &in, format, rate, 0,
                                 NULL) >= 0 &&
             swr_init(ctx->swr) >= 0;
    av_channel_layout_uninit(&in);
    av_channel_layout_uninit(&out);
    if (!ok) {
        swr_free(&ctx->swr);
        return -1;
    }
    return 1;
}

/* Assumes planar float from the opened decoder; match_resampler rebuilds at the first frame that
   differs. */
int adec_utils_init_resampler(ADEC_FFMPEG_CONTEXT* ctx) {
    if (ctx == NULL || ctx->codec_ctx == NULL)
        return -1;
    const AVCodecContext* dec = ctx->codec_ctx;
    if (configure_resampler(ctx, &dec->ch_layout, AV_SAMPLE_FMT_FLTP, dec->sample_rate) < 0) {
        LOG_ERROR("Could not allocate or initialize the resampler\n");
        return -1;
    }
    return 1;
}

void adec_utils_release_resampler(ADEC_FFMPEG_CONTEXT* ctx) {
    if (ctx != NULL)
        swr_free(&ctx->swr);
}

/* The frame may differ from what the resampler was set up for (another decoder flavour gives
 * another sample format, a PCE another layout); convert from what the frame really holds. */
static int match_resampler(ADEC_FFMPEG_CONTEXT* ctx, const AVFrame* frame) {
    if (ctx->swr != NULL) {
        AVChannelLayout in_layout = {0};
        int64_t in_format = -1, in_rate = -1;
        int same = av_opt_get_chlayout(ctx->swr, "in_chlayout", 0, &in_layout) >= 0 &&
                   av_opt_get_int(ctx->swr, "in_sample_fmt", 0, &in_format) >= 0 &&
                   av_opt_get_int(ctx->swr, "in_sample_rate", 0, &in_rate) >= 0 &&
                   av_channel_layout_compare(&in_layout, &frame->ch_layout) == 0 &&
                   in_format == frame->format && in_rate == frame->sample_rate;
        av_channel_layout_uninit(&in_layout);
        if (same)
            return 1;
    }
    return configure_resampler(ctx, &frame->ch_layout, (enum AVSampleFormat)frame->format,
                               frame->sample_rate);
}

/* Needs channels x 2 bytes x samples, e.g. 2 channels of 1024 samples need 4096 bytes, checked
   before swr_convert so it never writes past capacity. *written grows by converted samples,
   *samples by the frame's count. */
static int append_frame(ADEC_FFMPEG_CONTEXT* ctx, uint8_t* out, int* written, int* samples,
                        int capacity) {
    AVFrame* frame = ctx->frame;
    if (av_get_bytes_per_sample((enum AVSampleFormat)frame->format) <= 0) {
        LOG_ERROR("Failed to calculate data size\n");
        return -1;
    }
    int channels = frame->ch_layout.nb_channels;
    int64_t need = (int64_t)channels * 2 * frame->nb_samples;
    if (channels <= 0 || *written + need > capacity) {
        LOG_ERROR("Output Buffer has not enough space(Need:%d but has %d)\n",
                  (int)(*written + need), capacity);
        return -1;
    }
    if (match_resampler(ctx, frame) < 0) {
        LOG_ERROR("Could not allocate destination samples\n");
        return -1;
    }
    uint8_t* dst = out + *written;
    int converted = swr_convert(ctx->swr, &dst, frame->nb_samples,
                                (const uint8_t**)frame->extended_data, frame->nb_samples);
    if (converted < 1) {
        LOG_ERROR("encavcodecaWork: swr_convert() failed(%d:%d)\n", converted, frame->nb_samples);
        return -1;
    }
    *written += 2 * converted * channels;
    *samples += frame->nb_samples;
    return 0;
}

/* Leaves the decoder ready for the next packet after a frame could not be taken. */
static void drain_frames(ADEC_FFMPEG_CONTEXT* ctx) {
    while (avcodec_receive_frame(ctx->codec_ctx, ctx->frame) >= 0)
        av_frame_unref(ctx->frame);
}

/* Writes from offset 0 each call. *samples is only added to, so the caller resets it; *out_bytes
   is set only on success. EAGAIN and EOF end the loop normally. */
int adec_decode_ffmpeg(ADEC_FFMPEG_CONTEXT* ctx, uint8_t* out, int* out_bytes, int* samples,
                       int capacity) {
    if (ctx == NULL || ctx->codec_ctx == NULL || ctx->packet == NULL || ctx->frame == NULL ||
        out == NULL || out_bytes == NULL || samples == NULL || capacity < 0) {
        LOG_ERROR("Invalid handles or Param (NULL)\n");
        return -1;
    }
    int ret = avcodec_send_packet(ctx->codec_ctx, ctx->packet);
    if (ret < 0) {
        LOG_ERROR("Error submitting the packet to the decoder\n");
        return -1;
    }
    int written = 0;
    for (;;) {
        ret = avcodec_receive_frame(ctx->codec_ctx, ctx->frame);
        if (ret == AVERROR(EAGAIN) || ret == AVERROR_EOF)
            break;
        if (ret < 0) {
            LOG_ERROR("Error during decoding\n");
            return -1;
        }
        int failed = append_frame(ctx, out, &written, samples, capacity);
        av_frame_unref(ctx->frame);
        if (failed) {
            /* Discards frames still queued so the next packet can be sent. */
            drain_frames(ctx);
            return -1;
        }
    }
    *out_bytes = written;
    return 0;
}
