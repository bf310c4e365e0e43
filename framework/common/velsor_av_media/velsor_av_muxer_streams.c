/* Track creation of the muxer: one libavformat stream per video, audio, subtitle and attachment
 * track of the parameter record. */
#include "osal_log.h"
#include "velsor_av_muxer_internal.h"

#include <libavutil/channel_layout.h>
#include <stdio.h>
#include <string.h>

/* The PCM bit rate is fixed and does not follow the track's sample rate or channel count. */
#define PCM_BIT_RATE 131072
/* 30 bytes of style fields followed by an 18-byte ftab font table box starting at offset 30. */
#define TX3G_HEADER_SIZE 48
/* Height of the text box in pixels, also used as the MP4 subtitle stream height. */
#define TX3G_TEXT_HEIGHT 36
/* Number of zero bytes appended after the VobSub index text; they count in extradata_size. */
#define VOBSUB_PADDING 65

/* Allocates size bytes plus AV_INPUT_BUFFER_PADDING_SIZE, zeroed, as libavcodec requires for
   extradata. A size of 0 still allocates the padding and sets extradata_size to 0. */
static int set_extradata(AVCodecParameters* par, const uint8_t* data, int size) {
    par->extradata = av_mallocz((size_t)size + AV_INPUT_BUFFER_PADDING_SIZE);
    if (par->extradata == NULL)
        return -1;
    if (size > 0)
        memcpy(par->extradata, data, (size_t)size);
    par->extradata_size = size;
    return 0;
}

/* Two codes each map to NV12 and NV21. Any other code returns NONE, which add_video_stream
   rejects. */
static enum AVPixelFormat map_pixel_format(int32_t code) {
    switch (code) {
    case BRIX_AV_PIXFMT_YUV420P:
        return AV_PIX_FMT_YUV420P;
    case BRIX_AV_PIXFMT_NV12:
    case BRIX_AV_PIXFMT_NV12_ALT:
        return AV_PIX_FMT_NV12;
    case BRIX_AV_PIXFMT_NV21:
    case BRIX_AV_PIXFMT_NV21_ALT:
        return AV_PIX_FMT_NV21;
    default:
        return AV_PIX_FMT_NONE;
    }
}

/* Reads slot->param, so it depends on Create storing output and container before streams are
   added. */
static int is_mp4_file(const BRIX_AVMUX_SLOT* slot) {
    return slot->param.output == BRIX_AV_MUX_OUTPUT_FILE &&
           slot->param.container == BRIX_AV_MUX_CONTAINER_MP4;
}

int __brix_avmux_utils_add_video_stream(BRIX_AVMUX_SLOT* slot, BRIX_AV_MUX_VIDEO_TRACK* track,
                                        int number) {
    enum AVPixelFormat pix_fmt = map_pixel_format(track->pix_fmt);
    if (pix_fmt == AV_PIX_FMT_NONE) {
        LOG_ERROR("Unsupported pixel format(0x%08x)\n", (unsigned)track->pix_fmt);
        LOG_ERROR("Fail to create new video stream(%d)\n", number);
        return -1;
    }
    /* Configuration data is bounded by BRIX_AV_MUX_VIDEO_CONFIG_MAX; width, height and frame rate
       must be positive. */
    if (track->config_len < 0 || track->config_len > BRIX_AV_MUX_VIDEO_CONFIG_MAX ||
        track->width <= 0 || track->height <= 0 || track->frame_rate <= 0) {
        LOG_ERROR("Fail to create new video stream(%d)\n", number);
        return -1;
    }
    AVStream* st = avformat_new_stream(slot->oc, NULL);
    if (st == NULL) {
        LOG_ERROR("Fail to create new video stream(%d)\n", number);
        return -1;
    }
    /* The id equals the stream's position in the output, the same value as st->index. */
    st->id = (int)slot->oc->nb_streams - 1;
    AVCodecParameters* par = st->codecpar;
    par->codec_type = AVMEDIA_TYPE_VIDEO;
    /* Any codec other than H264 is written as HEVC. */
    if (track->codec == BRIX_AV_CODEC_H264) {
        par->codec_id = AV_CODEC_ID_H264;
    } else {
        par->codec_id = AV_CODEC_ID_HEVC;
        /* Matroska identifies HEVC by its codec id string; the sample entry tag is MP4's. */
        if (is_mp4_file(slot))
            par->codec_tag = MKTAG('h', 'v', 'c', '1');
    }
    /* The track's config bytes become extradata only when present; otherwise extradata stays
       unset. */
    if (track->config_len > 0 && set_extradata(par, track->config, track->config_len) != 0) {
        LOG_ERROR("Not enough memory\n");
        return -1;
    }
    /* Dimensions are rounded up to even values: 1919 becomes 1920, and 1080 stays 1080. */
    par->width = (track->width + 1) & ~1;
    par->height = (track->height + 1) & ~1;
    par->format = pix_fmt;
    st->disposition = AV_DISPOSITION_DEFAULT;
    /* The muxer may replace this time base during avformat_write_header, so callers must read it
       afterwards. */
    st->time_base = slot->time_base;
    /* Only whole frame rates are expressible: 30 becomes 30/1. */
    st->avg_frame_rate = (AVRational){track->frame_rate, 1};
    st->r_frame_rate = st->avg_frame_rate;
    /* number is the dense index from add_tracks, not the record index. */
    slot->video[number] = st;
    /* The stream index is written back into the caller's record, so copy_param later copies it
       into the slot too. */
    track->stream_index = st->index;
    return 0;
}

/* Channel counts 1 to 8 map to fixed layouts: mono, stereo, 2.1, quad, 5.0, 5.1, 6.1 and 7.1.
   Other counts are logged and given an unspecified order with that channel count, so the stream is
   still created. */
static void set_channel_layout(AVChannelLayout* layout, int channels) {
    static const AVChannelLayout layouts[] = {
        AV_CHANNEL_LAYOUT_MONO,    AV_CHANNEL_LAYOUT_STEREO,  AV_CHANNEL_LAYOUT_2POINT1,
        AV_CHANNEL_LAYOUT_QUAD,    AV_CHANNEL_LAYOUT_5POINT0, AV_CHANNEL_LAYOUT_5POINT1,
        AV_CHANNEL_LAYOUT_6POINT1, AV_CHANNEL_LAYOUT_7POINT1,
    };
    if (channels >= 1 && channels <= 8) {
        av_channel_layout_copy(layout, &layouts[channels - 1]);
        return;
    }
    LOG_ERROR("Unsupported audio channel options[%d]\n", channels);
    av_channel_layout_uninit(layout);
    layout->order = AV_CHANNEL_ORDER_UNSPEC;
    layout->nb_channels = channels;
}

static int create_adts_filter(BRIX_AVMUX_AUDIO_OUT* out, const AVStream* st, int sample_rate,
                              int number) {
    /* aac_adtstoasc strips ADTS headers and produces the AudioSpecificConfig extradata that MP4
       and Matroska store. */
    const AVBitStreamFilter* filter = av_bsf_get_by_name("aac_adtstoasc");
    if (filter == NULL || av_bsf_alloc(filter, &out->adts_filter) < 0) {
        LOG_ERROR("Fail to create bit stream context for audio stream(%d)\n", number);
        return -1;
    }
    /* The input time base is one sample tick: 48000 Hz gives 1/48000. */
    out->adts_filter->time_base_in = (AVRational){1, sample_rate};
    /* The stream parameters are copied only now, after codec, extradata, rate and layout are set,
       so the filter sees the complete stream. */
    if (avcodec_parameters_copy(out->adts_filter->par_in, st->codecpar) < 0 ||
        av_bsf_init(out->adts_filter) < 0) {
        LOG_ERROR("bistream filter[%d::%s]: init failure\n", number, filter->name);
        return -1;
    }
    return 0;
}

int __brix_avmux_utils_add_audio_stream(BRIX_AVMUX_SLOT* slot, BRIX_AV_MUX_AUDIO_TRACK* track,
                                        int number) {
    /* Sample rate and channel count must be positive; config is bounded by
       BRIX_AV_MUX_AUDIO_CONFIG_MAX. */
    if (track->sample_rate <= 0 || track->channels <= 0 || track->config_len < 0 ||
        track->config_len > BRIX_AV_MUX_AUDIO_CONFIG_MAX) {
        LOG_ERROR("Fail to create new audio stream(%d)\n", number);
        return -1;
    }
    AVStream* st = avformat_new_stream(slot->oc, NULL);
    if (st == NULL) {
        LOG_ERROR("Fail to create new audio stream(%d)\n", number);
        return -1;
    }
    st->id = (int)slot->oc->nb_streams - 1;
    AVCodecParameters* par = st->codecpar;
    par->codec_type = AVMEDIA_TYPE_AUDIO;
    /* Only AAC carries extradata, and only when config is given. MP3 carries none, and any other
       codec is written as 16-bit little-endian PCM. */
    if (track->codec == BRIX_AV_CODEC_AAC) {
        par->codec_id = AV_CODEC_ID_AAC;
        if (track->config_len != 0 && set_extradata(par, track->config, track->config_len) != 0) {
            LOG_ERROR("Not enough memory\n");
            return -1;
        }
    } else if (track->codec == BRIX_AV_CODEC_MP3) {
        par->codec_id = AV_CODEC_ID_MP3;
    } else {
        par->codec_id = AV_CODEC_ID_PCM_S16LE;
        par->bit_rate = PCM_BIT_RATE;
        par->bits_per_coded_sample = 16;
    }
    /* S16 is set for every codec, including the compressed ones. */
    par->format = AV_SAMPLE_FMT_S16;
    par->sample_rate = track->sample_rate;
    set_channel_layout(&par->ch_layout, track->channels);
    /* MP4 files time audio in samples (1/sample_rate); other outputs use the slot's container
       tick. */
    st->time_base = is_mp4_file(slot) ? (AVRational){1, track->sample_rate} : slot->time_base;
    slot->audio[number].stream = st;
    /* The filter is made only for ADTS-framed AAC going to a file; otherwise adts_filter stays
       NULL from calloc. */
    int filter_wanted = track->codec == BRIX_AV_CODEC_AAC &&
                        track->framing == BRIX_AV_MUX_AUDIO_FRAMING_ADTS &&
                        slot->param.output == BRIX_AV_MUX_OUTPUT_FILE;
    if (filter_wanted &&
        create_adts_filter(&slot->audio[number], st, track->sample_rate, number) != 0)
        return -1;
    track->stream_index = st->index;
    return 0;
}

/* Big-endian writers for the header fields, most significant byte first. */
static void put_be16(uint8_t* p, unsigned v) {
    p[0] = (uint8_t)(v >> 8);
    p[1] = (uint8_t)v;
}

static void put_be32(uint8_t* p, uint32_t v) {
    put_be16(p, v >> 16);
    put_be16(p + 2, v & 0xFFFF);
}

/* 3GPP timed-text sample description: one white 12-point Arial style over a box as wide as the
 * picture. */
static void build_tx3g_header(uint8_t out[TX3G_HEADER_SIZE], int width) {
    /* Zeroing first leaves every byte not written below, such as reserved fields, at zero. */
    memset(out, 0, TX3G_HEADER_SIZE);
    put_be32(out, 0);               /* display flags */
    out[4] = 1;                     /* horizontal justification */
    out[5] = (uint8_t)(int8_t)-1;   /* vertical justification */
    put_be32(out + 6, 0x000000FFu); /* background colour */
    put_be16(out + 10, 0);          /* box top */
    put_be16(out + 12, 0);          /* box left */
    /* The box runs from the top-left corner to the text height and the picture width. The caller
       limits width to 0xFFFF so it fits these 16 bits. */
    put_be16(out + 14, TX3G_TEXT_HEIGHT);
    put_be16(out + 16, (unsigned)width);
    put_be16(out + 18, 0);           /* style start */
    put_be16(out + 20, 0);           /* style end */
    put_be16(out + 22, 1);           /* font id */
    out[24] = 0;                     /* face style */
    out[25] = 12;                    /* font size */
    put_be32(out + 26, 0xFFFFFFFFu); /* text colour */
    /* The ftab box size of 18 covers its 4-byte size, 4-byte type, 2-byte count, 2-byte font id, a
       1-byte name length and the 5 name bytes. */
    put_be32(out + 30, 18);          /* font table box size */
    memcpy(out + 34, "ftab", 4);
    put_be16(out + 38, 1); /* entry count */
    put_be16(out + 40, 1); /* font id */
    out[42] = 5;
    memcpy(out + 43, "Arial", 5);
}

/* VobSub index text describing the subtitle canvas, followed by zero padding. */
static int build_vobsub_header(uint8_t** out, int* size, const BRIX_AV_MUX_SUBT_TRACK* track) {
    /* Filled with the canvas size, origin, forced subs OFF and a 16-entry palette of 24-bit RGB
       values. */
    static const char format[] =
        "size: %dx%d\norg: %d, %d\nscale: 100%%, 100%%\nalpha: 100%%\nsmooth: OFF\n"
        "fadein/out: 50, 50\nalign: OFF at LEFT TOP\ntime offset: 0\nforced subs: %s\n"
        "palette: %06x, %06x, %06x, %06x, %06x, %06x, %06x, %06x, %06x, %06x, %06x, %06x, %06x, "
        "%06x, %06x, %06x\ncustom colors: OFF, tridx: 0000, colors: 000000, 000000, 000000, "
        "000000\n";
    const unsigned grey = 0x828282, white = 0xFFFFFF, light = 0xBABABA;
    char text[1024];
    int len = snprintf(text, sizeof text, format, track->width, track->height, track->x, track->y,
                       "OFF", 0x000000u, grey, grey, grey, grey, grey, grey, white, grey, light,
                       grey, grey, grey, grey, grey, grey);
    /* Formatting that fails or would not fit the 1024-byte buffer is rejected rather than stored
       cut short. */
    if (len < 0 || (size_t)len >= sizeof text)
        return -1;
    *size = len + VOBSUB_PADDING;
    *out = av_mallocz((size_t)*size + AV_INPUT_BUFFER_PADDING_SIZE);
    if (*out == NULL)
        return -1;
    /* Only the text is copied; the padding stays zero from av_mallocz. */
    memcpy(*out, text, (size_t)len);
    return 0;
}

/* Opens an encoder for the stream's codec whose subtitle_header is a copy of the stream extradata.
   The entry is left partly set up on any failure. */
static int open_subtitle_encoder(BRIX_AVMUX_SUBT_OUT* out, const AVCodecParameters* par) {
    const AVCodec* codec = avcodec_find_encoder(par->codec_id);
    if (codec == NULL) {
        LOG_ERROR("encavcodecaInit: avcodec_find_encoder(%d) failed", (int)par->codec_id);
        return -1;
    }
    out->encoder = avcodec_alloc_context3(codec);
    if (out->encoder == NULL) {
        LOG_ERROR("Fail to create subtitle codec\n");
        return -1;
    }
    /* Subtitle timing in this encoder is in milliseconds. */
    out->encoder->time_base = (AVRational){1, 1000};
    out->encoder->width = par->width;
    out->encoder->height = par->height;
    /* The extra byte keeps the header text NUL-terminated after the copy. */
    out->encoder->subtitle_header = av_mallocz((size_t)par->extradata_size + 1);
    if (out->encoder->subtitle_header == NULL) {
        LOG_ERROR("Fail to create subtitle codec\n");
        return -1;
    }
    memcpy(out->encoder->subtitle_header, par->extradata, (size_t)par->extradata_size);
    out->encoder->subtitle_header_size = par->extradata_size;
    if (avcodec_open2(out->encoder, codec, NULL) < 0) {
        LOG_ERROR("Fail to create subtitle codec\n");
        return -1;
    }
    return 0;
}

int __brix_avmux_utils_add_subt_stream(BRIX_AVMUX_SLOT* slot, BRIX_AV_MUX_SUBT_TRACK* track,
                                       int number) {
    /* Width is capped at 0xFFFF because it is stored in 16 bits in the MP4 text header. */
    if (track->width <= 0 || track->height <= 0 || track->width > 0xFFFF) {
        LOG_ERROR("Fail to create new subtitle stream(%d)\n", number);
        return -1;
    }
    AVStream* st = avformat_new_stream(slot->oc, NULL);
    if (st == NULL) {
        LOG_ERROR("Fail to create new subtitle stream(%d)\n", number);
        return -1;
    }
    st->id = (int)slot->oc->nb_streams - 1;
    AVCodecParameters* par = st->codecpar;
    par->codec_type = AVMEDIA_TYPE_SUBTITLE;
    /* MP4 files get mov_text with the timed-text header; other containers get DVD subtitles with
       the VobSub index. */
    if (is_mp4_file(slot)) {
        uint8_t header[TX3G_HEADER_SIZE];
        build_tx3g_header(header, track->width);
        par->codec_id = AV_CODEC_ID_MOV_TEXT;
        par->width = track->width;
        par->height = TX3G_TEXT_HEIGHT;
        if (set_extradata(par, header, TX3G_HEADER_SIZE) != 0) {
            LOG_ERROR("Not enough memory\n");
            return -1;
        }
    } else {
        par->codec_id = AV_CODEC_ID_DVD_SUBTITLE;
        par->width = track->width;
        par->height = track->height;
        if (build_vobsub_header(&par->extradata, &par->extradata_size, track) != 0) {
            LOG_ERROR("Not enough memory\n");
            return -1;
        }
    }
    st->disposition = AV_DISPOSITION_DEFAULT;
    /* Every subtitle stream gets the same fixed language tag. */
    av_dict_set(&st->metadata, "language", "kor", 0);
    st->time_base = slot->time_base;
    slot->subt[number].stream = st;
    /* The encoder is opened after extradata is set, since it copies extradata into
       subtitle_header. */
    if (open_subtitle_encoder(&slot->subt[number], par) != 0)
        return -1;
    track->stream_index = st->index;
    return 0;
}

/* Attachment records are not validated; once the stream exists, adding one cannot fail. */
int __brix_avmux_utils_add_attach_stream(BRIX_AVMUX_SLOT* slot, BRIX_AV_MUX_ATTACH_TRACK* track,
                                         int number) {
    AVStream* st = avformat_new_stream(slot->oc, NULL);
    if (st == NULL) {
        LOG_ERROR("Fail to create new attachment stream(%d)\n", number);
        return -1;
    }
    st->id = (int)slot->oc->nb_streams - 1;
    AVCodecParameters* par = st->codecpar;
    par->codec_id = AV_CODEC_ID_BIN_DATA;
    /* MP4 files carry the track as a data stream tagged gpmd. Matroska carries it as an attachment
       tagged text, named GPS in its metadata. */
    if (is_mp4_file(slot)) {
        par->codec_type = AVMEDIA_TYPE_DATA;
        par->codec_tag = MKTAG('g', 'p', 'm', 'd');
    } else {
        par->codec_type = AVMEDIA_TYPE_ATTACHMENT;
        par->codec_tag = MKTAG('t', 'e', 'x', 't');
        av_dict_set(&st->metadata, "filename", "GPS", 0);
    }
    /* Attachments use a 1 ms time base whatever the container. */
    st->time_base = (AVRational){1, 1000};
    /* number is the record index, so disabled entries leave NULL gaps in slot->attach. */
    slot->attach[number] = st;
    track->stream_index = st->index;
    return 0;
}
