/* Reading half of the media library: MP4 recordings split through libavformat into per-track
 * elementary streams handed to a caller callback (or written to files) or listed sample by sample
 * where the file holds them, and MF2 recordings walked chunk by chunk or loaded whole into a
 * caller buffer with one packet list per track. Up to BRIX_AV_DEMUX_MAX_SLOT inputs
 * may be open at once in the process. */
#ifndef VELSOR_AV_DEMUXER_H
#define VELSOR_AV_DEMUXER_H

#include "velsor_mf2_format.h"

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define BRIX_AV_DEMUX_MAX_SLOT 32
#define BRIX_AV_DEMUX_MAX_VIDEO 16
#define BRIX_AV_DEMUX_MAX_AUDIO 16
#define BRIX_AV_DEMUX_MAX_TRACK 64
#define BRIX_AV_DEMUX_MAX_CHAPTER 64
#define BRIX_AV_DEMUX_CONFIG_MAX 4096
#define BRIX_AV_DEMUX_AUDIO_CONFIG_MAX 64
#define BRIX_AV_DEMUX_DEFAULT_IO_SIZE (1024 * 1024)

/* What a caller's read callback returns at the end of the input (libavutil's AVERROR_EOF), and
 * the whence values its seek callback may be given besides SEEK_SET, SEEK_CUR and SEEK_END:
 * "return the input's size" and "seek even if costly" (or-ed to the others). */
#define BRIX_AV_DEMUX_IO_EOF (-541478725)
#define BRIX_AV_DEMUX_SEEK_SIZE 0x10000
#define BRIX_AV_DEMUX_SEEK_FORCE 0x20000

/* Result of the read step at the end of the input, and for a bad handle. */
#define BRIX_AV_DEMUX_END (-10)
#define BRIX_AV_DEMUX_BAD_HANDLE (-2)

/* Track kinds and their four-character tags (first character in the low byte). */
enum {
    BRIX_AV_TRACK_VIDEO = 0,
    BRIX_AV_TRACK_AUDIO = 1,
    BRIX_AV_TRACK_DATA = 2,
    BRIX_AV_TRACK_SUBTITLE = 3,
    BRIX_AV_TRACK_ATTACHMENT = 4,
};
uint32_t BRIX_AV_DEMUX_KindTag(int kind); /* "VID ", "AUD ", "DATA", "SUB ", "ATTA" or "INVI" */

/* Track-name prefixes, in the order of BRIX_AV_DEMUX_CONTEXT.prefix. */
enum {
    BRIX_AV_PREFIX_VIDEO = 0,
    BRIX_AV_PREFIX_AUDIO,
    BRIX_AV_PREFIX_SUBTITLE,
    BRIX_AV_PREFIX_DATA
};

enum { BRIX_AV_DEMUX_INPUT_PATH = 0, BRIX_AV_DEMUX_INPUT_CALLBACK = 1 };
enum { BRIX_AV_DEMUX_OUTPUT_FILES = 0, BRIX_AV_DEMUX_OUTPUT_CALLBACK = 1 };

typedef struct {
    int32_t codec;      /* 22 = H.264, 23 = H.265 */
    int32_t pix_fmt;    /* 40 = planar YUV 4:2:0, 44 = other */
    int32_t frame_rate; /* average frame rate, truncated */
    int32_t width;
    int32_t height;
    uint8_t config[BRIX_AV_DEMUX_CONFIG_MAX]; /* the stream's extradata */
    int32_t config_len;
    int32_t stream_index;
} BRIX_AV_DEMUX_VIDEO_TRACK;

typedef struct {
    int32_t codec; /* 1 = AAC, 13 = MP3, 16 = PCM */
    int32_t sample_rate;
    int32_t channels;
    int32_t stream_index;
    uint8_t config[BRIX_AV_DEMUX_AUDIO_CONFIG_MAX]; /* AAC: the AudioSpecificConfig */
    int32_t config_len;
} BRIX_AV_DEMUX_AUDIO_TRACK;

typedef struct {
    int32_t kind; /* BRIX_AV_TRACK_* */
    uint32_t kind_tag;
    int32_t codec; /* codec code, 0 when the kind has none */
    int32_t stream_index;
} BRIX_AV_DEMUX_TRACK;

typedef struct {
    int64_t index;
    int64_t start_ms;
    int64_t end_ms;
} BRIX_AV_DEMUX_CHAPTER;

/* One piece of a track's elementary stream, as its raw output writes it. */
typedef struct {
    int32_t kind;
    uint32_t kind_tag;
    int32_t codec;
    int32_t stream_index;
    int64_t pts;           /* in the output time base */
    int64_t dts;           /* in the output time base */
    int32_t time_base_num; /* video 1/90000, audio 1/sample rate, others 1/1000 */
    int32_t time_base_den;
    int64_t time_ms; /* decoding time in milliseconds, never negative */
    int32_t key_frame;
    const uint8_t* data;
    int32_t size;
} BRIX_AV_DEMUX_CHUNK;

/* One sample of a track where the file holds it: enough to read it again later. */
typedef struct {
    int32_t kind; /* BRIX_AV_TRACK_VIDEO, _AUDIO or _DATA */
    int32_t stream_index;
    int64_t pos;     /* byte position in the file */
    int32_t size;    /* bytes as stored: video length-prefixed, AAC without ADTS header */
    int64_t time_ms; /* decoding time in milliseconds, never negative */
    int32_t key_frame;
    const uint8_t* data; /* data tracks: the sample's bytes, valid during the call; else NULL */
} BRIX_AV_DEMUX_SAMPLE;

/* Returns 0 to go on; a negative value stops reading (Open then returns the bytes so far). */
typedef int (*BRIX_AV_DEMUX_OUTPUT_CB)(void* user, const BRIX_AV_DEMUX_CHUNK* chunk);
/* Returns 0 to go on, a negative value to stop the listing. */
typedef int (*BRIX_AV_DEMUX_SAMPLE_CB)(void* user, const BRIX_AV_DEMUX_SAMPLE* sample);
typedef int (*BRIX_AV_DEMUX_READ_CB)(void* user, uint8_t* buf, int size);
typedef int64_t (*BRIX_AV_DEMUX_SEEK_CB)(void* user, int64_t offset, int whence);

typedef struct {
    /* Filled by the caller. */
    char path[256];
    int32_t input_mode;     /* BRIX_AV_DEMUX_INPUT_* */
    int32_t probe;          /* 1 = probe stream information before reading */
    int32_t output_mode;    /* BRIX_AV_DEMUX_OUTPUT_* */
    char prefix[4][128];    /* video, audio, subtitle, data track names; may be empty */
    char output_dir[256];   /* files mode: folder of the elementary stream files ("" = current) */
    int32_t io_buffer_size; /* custom input buffer; <= 0 gives BRIX_AV_DEMUX_DEFAULT_IO_SIZE */
    BRIX_AV_DEMUX_READ_CB read;
    BRIX_AV_DEMUX_SEEK_CB seek;
    BRIX_AV_DEMUX_OUTPUT_CB output;

    /* Filled by Open. */
    int32_t slot;
    int32_t track_count;
    BRIX_AV_DEMUX_TRACK tracks[BRIX_AV_DEMUX_MAX_TRACK];
    int32_t video_count;
    BRIX_AV_DEMUX_VIDEO_TRACK video[BRIX_AV_DEMUX_MAX_VIDEO];
    int32_t audio_count;
    BRIX_AV_DEMUX_AUDIO_TRACK audio[BRIX_AV_DEMUX_MAX_AUDIO];
    int32_t chapter_count;
    BRIX_AV_DEMUX_CHAPTER chapters[BRIX_AV_DEMUX_MAX_CHAPTER];
    int64_t duration_ms;
    int64_t data_bytes; /* bytes of data-stream packets among the total */
} BRIX_AV_DEMUX_CONTEXT;

/* Opens the input, describes its tracks, then reads it whole, handing every packet to the
 * outputs. Returns the number of bytes delivered, or -1 (no slot stays reserved). */
int64_t BRIX_AV_DEMUX_Open(BRIX_AV_DEMUX_CONTEXT* ctx, void* user);
/* Opens the input at ctx->path, describes its tracks into ctx and hands every sample of the
 * described video, audio and data tracks to sample_cb, in decoding order per track, without
 * reading video or audio payloads: the container's sample index is used, and only a file without
 * a complete one (a fragmented file) is read through packet by packet. Samples that lie beyond
 * the end of the file are left out. Returns the number of samples handed over, or -1; the input
 * is closed and no slot stays reserved either way. */
int64_t BRIX_AV_DEMUX_ListSamples(BRIX_AV_DEMUX_CONTEXT* ctx, void* user,
                                  BRIX_AV_DEMUX_SAMPLE_CB sample_cb);
/* Closes the input and outputs of ctx and frees its slot; 0, or -1 when ctx holds no slot. */
int BRIX_AV_DEMUX_Close(BRIX_AV_DEMUX_CONTEXT* ctx);
/* Number of taken slots. */
int BRIX_AV_DEMUX_SlotCount(void);

/* MF2 packet of one track; offset is its position in the caller's buffer. */
typedef struct BRIX_MF2_NODE {
    uint32_t tag;
    uint32_t index;
    int64_t time_ms;
    uint32_t size;
    uint64_t offset;
    struct BRIX_MF2_NODE* next;
} BRIX_MF2_NODE;

typedef struct {
    uint32_t kind; /* MF2_TAG_VIDEO, MF2_TAG_AUDIO or MF2_TAG_DATA */
    uint32_t codec;
    /* Video: frames per second, width and height. Audio: samples per second, channel count (in
     * width) and bits per sample (in height). A value the codecs do not allow is given as 0. */
    uint32_t rate;
    uint32_t width;
    uint32_t height;
    uint8_t config[MF2_VIDEO_CONFIG_MAX];
    uint32_t config_len;
    uint32_t packet_count; /* BRIX_AV_DEMUX_LoadMf2 only */
    BRIX_MF2_NODE* head;   /* BRIX_AV_DEMUX_LoadMf2 only */
    BRIX_MF2_NODE* tail;
} BRIX_MF2_TRACK;

typedef struct {
    uint32_t info_tag;   /* MF2_TAG_INFO or MF2_TAG_INFO_LEGACY */
    MF2_INFO info;       /* the legacy form fills table_size and version only */
    int32_t track_count; /* tracks ordered video, audio, data */
    int32_t video_count;
    int32_t audio_count;
    int32_t data_count;
    BRIX_MF2_TRACK* tracks;
} BRIX_MF2_MEDIA;

#define BRIX_MF2_MAX_TRACK 64
/* Payload bytes a scan shows of each chunk (fewer when the chunk is shorter). */
#define BRIX_MF2_HEAD_MAX 4096

/* One chunk of an MF2 file as a scan meets it. */
typedef struct {
    uint32_t tag;
    uint32_t index;      /* track index within the tag's kind, as stored */
    int32_t track;       /* position of the chunk's track in BRIX_MF2_MEDIA.tracks */
    int64_t time_ms;     /* audio: moved back by MF2_AUDIO_LEAD_MS, never below 0 */
    uint64_t offset;     /* position of the payload in the file */
    uint32_t size;       /* payload bytes */
    const uint8_t* head; /* the payload's first head_len bytes; valid during the call only */
    uint32_t head_len;   /* size, at most BRIX_MF2_HEAD_MAX */
} BRIX_MF2_CHUNK;

/* Returns 0 to go on, a negative value to stop the scan. */
typedef int (*BRIX_MF2_CHUNK_CB)(void* user, const BRIX_MF2_CHUNK* chunk);

/* Reads the information block and the track table of the MF2 file at path into media, then
 * walks its chunks and hands each chunk that belongs to a track to chunk_cb, without reading
 * the payloads beyond their first bytes: a file of any size costs one small record per chunk
 * at most. Memory use of its own is one fixed read window. Returns the payload bytes of the
 * chunks handed over (the walk stops cleanly at a truncated or oversized chunk, an unknown tag
 * or when chunk_cb asks), or -1 when the file is no readable MF2 file. Free media with
 * BRIX_AV_DEMUX_FreeMf2 in either case. */
int64_t BRIX_AV_DEMUX_ScanMf2(const char* path, BRIX_MF2_MEDIA* media, BRIX_MF2_CHUNK_CB chunk_cb,
                              void* user);

/* Loads the MF2 file at path: payloads go to buffer (capacity bytes), one node list per track into
 * media. Returns the payload bytes placed (parsing stops cleanly at a truncated or oversized chunk
 * or when the buffer is full), or -1 when the file is no readable MF2 file. Free media with
 * BRIX_AV_DEMUX_FreeMf2 in either case. */
int64_t BRIX_AV_DEMUX_LoadMf2(const char* path, uint8_t* buffer, size_t capacity,
                              BRIX_MF2_MEDIA* media);
void BRIX_AV_DEMUX_FreeMf2(BRIX_MF2_MEDIA* media);

#ifdef __cplusplus
}
#endif

#endif
