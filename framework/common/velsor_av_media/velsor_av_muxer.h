/* Elementary video, audio, subtitle and data packets into an MP4 or Matroska file (or a network
 * stream) through libavformat. Callers describe the tracks once in BRIX_AV_MUX_PARAM and then push
 * packets with millisecond timestamps; they never see libavformat types.
 *
 * Calling order: Open, Create, Write..., Finalize, Close. Close is also allowed after a failed
 * Create. Up to BRIX_AV_MUX_MAX_SLOT outputs may be open at once in the process. */
#ifndef VELSOR_AV_MUXER_H
#define VELSOR_AV_MUXER_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define BRIX_AV_MUX_MAX_SLOT 32
#define BRIX_AV_MUX_OWNER_LEN 128
#define BRIX_AV_MUX_VIDEO_CONFIG_MAX 4096
#define BRIX_AV_MUX_AUDIO_CONFIG_MAX 256

/* Codec codes shared with the demuxer. */
enum {
    BRIX_AV_CODEC_VIDEO_NONE = 1, /* video track entry that is skipped */
    BRIX_AV_CODEC_AAC = 1,
    BRIX_AV_CODEC_MP3 = 13,
    BRIX_AV_CODEC_PCM = 16,
    BRIX_AV_CODEC_H264 = 22,
    BRIX_AV_CODEC_H265 = 23,
};

/* Pixel format codes. */
enum {
    BRIX_AV_PIXFMT_YUV420P = 40,
    BRIX_AV_PIXFMT_NV12 = 44,
    BRIX_AV_PIXFMT_NV21 = 45,
    BRIX_AV_PIXFMT_NV12_ALT = 54,
    BRIX_AV_PIXFMT_NV21_ALT = 55,
};

enum { BRIX_AV_MUX_OUTPUT_FILE = 0, BRIX_AV_MUX_OUTPUT_STREAM = 1 };
enum { BRIX_AV_MUX_CONTAINER_MP4 = 0, BRIX_AV_MUX_CONTAINER_MATROSKA = 1 };
enum {
    BRIX_AV_MUX_STREAM_UDP = 0,
    BRIX_AV_MUX_STREAM_RTP = 1,
    BRIX_AV_MUX_STREAM_RESERVED = 3,
    BRIX_AV_MUX_STREAM_RTMP = 4,
    BRIX_AV_MUX_STREAM_TCP = 5,
};
/* Audio input framing: AAC packets carry ADTS headers. */
#define BRIX_AV_MUX_AUDIO_FRAMING_ADTS 2

typedef struct {
    int32_t codec;      /* BRIX_AV_CODEC_VIDEO_NONE skips the entry, 22 = H.264, other = H.265 */
    int32_t pix_fmt;    /* BRIX_AV_PIXFMT_* */
    int32_t frame_rate; /* frames per second */
    int32_t width;
    int32_t height;
    uint8_t config[BRIX_AV_MUX_VIDEO_CONFIG_MAX]; /* parameter sets as the caller has them */
    int32_t config_len;
    int32_t stream_index; /* set by Create */
} BRIX_AV_MUX_VIDEO_TRACK;

typedef struct {
    int32_t codec;       /* 1 = AAC, 13 = MP3, other = 16-bit little-endian PCM */
    int32_t sample_rate; /* Hz */
    int32_t channels;    /* 1..8 */
    int32_t framing;     /* BRIX_AV_MUX_AUDIO_FRAMING_ADTS when AAC packets carry ADTS headers */
    uint8_t config[BRIX_AV_MUX_AUDIO_CONFIG_MAX]; /* AAC AudioSpecificConfig */
    int32_t config_len;
    int32_t stream_index; /* set by Create */
} BRIX_AV_MUX_AUDIO_TRACK;

typedef struct {
    int32_t enabled; /* 1 = create the track */
    int32_t x;
    int32_t y;
    int32_t width;
    int32_t height;
    int32_t stream_index; /* set by Create */
} BRIX_AV_MUX_SUBT_TRACK;

typedef struct {
    int32_t enabled;      /* 1 = create the track */
    int32_t stream_index; /* set by Create */
} BRIX_AV_MUX_ATTACH_TRACK;

/* Chapter marks kept with the output (deep-copied by Create); the chapters written to the file come
 * from BRIX_AV_MUX_AddChapter. */
typedef struct {
    int32_t start_count;
    int32_t* starts;
    int32_t end_count;
    int32_t* ends;
} BRIX_AV_MUX_CHAPTER;

/* Network destination; shares its 256 bytes with the file path. */
typedef struct {
    char host[32];
    int32_t port;
    int32_t max_delay;
    int32_t unused;
    int32_t packet_delay;
    int32_t dscp;
    int32_t buffer_size;
    int32_t ttl;
    int32_t listen;
    char app_path[192]; /* RTMP application path */
} BRIX_AV_MUX_STREAM_DEST;

typedef union {
    char path[256]; /* file output: path without extension */
    BRIX_AV_MUX_STREAM_DEST stream;
} BRIX_AV_MUX_DESTINATION;

typedef int (*BRIX_AV_MUX_WRITE_CB)(void* opaque, uint8_t* buf, int size);
typedef int64_t (*BRIX_AV_MUX_SEEK_CB)(void* opaque, int64_t offset, int whence);

typedef struct {
    int32_t output;    /* BRIX_AV_MUX_OUTPUT_* */
    int32_t container; /* file: BRIX_AV_MUX_CONTAINER_*; stream: BRIX_AV_MUX_STREAM_* */
    BRIX_AV_MUX_DESTINATION destination;
    int32_t fragmented; /* MP4 only: 1 = fragmented MP4 */
    int32_t reserved0;
    int32_t audio_count;
    BRIX_AV_MUX_AUDIO_TRACK* audio;
    int32_t video_count;
    BRIX_AV_MUX_VIDEO_TRACK* video;
    int32_t subt_count;
    BRIX_AV_MUX_SUBT_TRACK* subt;
    int32_t attach_count;
    BRIX_AV_MUX_ATTACH_TRACK* attach;
    char title[64];
    char date[64];
    char artist[64];
    char album_artist[64];
    char composer[64];
    char comment[128];
    char album[64];
    char genre[32];
    char description[128];
    char synopsis[512];
    char encoding_tool[64]; /* empty = "KORVEX_REC" */
    char service_provider[64];
    int32_t reserved1;
    int32_t chapter_count;
    BRIX_AV_MUX_CHAPTER* chapters;
    int32_t custom_io; /* 1 = write through io_write / io_seek */
    int32_t io_buffer_size;
    void* io_opaque;
    BRIX_AV_MUX_WRITE_CB io_write;
    BRIX_AV_MUX_SEEK_CB io_seek;
    int32_t debug;
    int32_t log_level;
    /* File output: the path without extension, of any length (copied by Create). NULL takes
     * destination.path, which must then end within its 256 bytes: a longer path is refused, never
     * cut, so no other file than the one asked for is ever written. */
    const char* file_path;
    /* Written as "creation_time": seconds since 1970, UTC, of what the file holds (for a
     * recording, its start); 0 = the time of writing. */
    int64_t creation_time;
} BRIX_AV_MUX_PARAM;

typedef struct {
    char owner[BRIX_AV_MUX_OWNER_LEN];
    int32_t created;
    int32_t slot;
} BRIX_AV_MUX_HANDLE;

int BRIX_AV_MUX_Open(BRIX_AV_MUX_HANDLE** handle, const char* owner);
int BRIX_AV_MUX_Create(BRIX_AV_MUX_HANDLE* handle, BRIX_AV_MUX_PARAM* param);
int BRIX_AV_MUX_WriteVideo(BRIX_AV_MUX_HANDLE* handle, int track, int64_t timestamp_ms,
                           int64_t unused, const uint8_t* data, int size, int key_frame);
int BRIX_AV_MUX_WriteAudio(BRIX_AV_MUX_HANDLE* handle, int track, int64_t timestamp_ms,
                           int64_t unused, const uint8_t* data, int size, int write_mode);
int BRIX_AV_MUX_WriteSubtitle(BRIX_AV_MUX_HANDLE* handle, int track, int64_t timestamp_ms,
                              int64_t unused, const uint8_t* data, int size, int unused2,
                              int write_mode);
int BRIX_AV_MUX_WriteAttach(BRIX_AV_MUX_HANDLE* handle, int track, int64_t timestamp_ms,
                            int64_t unused, const uint8_t* data, int size, int unused2,
                            int write_mode);
int BRIX_AV_MUX_Finalize(BRIX_AV_MUX_HANDLE* handle);
int BRIX_AV_MUX_Close(BRIX_AV_MUX_HANDLE** handle);
int BRIX_AV_MUX_UpdateMetaCmnt(BRIX_AV_MUX_HANDLE* handle, const char* text);
int BRIX_AV_MUX_AddChapter(BRIX_AV_MUX_HANDLE* handle, int64_t start_ms, int64_t end_ms,
                           const char* title);
/* End timestamp of the track in its stream time base, -1 on failure; *seconds (may be null)
 * receives the same time in seconds. */
int64_t BRIX_AV_MUX_GetAudioPts(BRIX_AV_MUX_HANDLE* handle, int track, double* seconds);
int64_t BRIX_AV_MUX_GetVideoPts(BRIX_AV_MUX_HANDLE* handle, int track, double* seconds);
/* Elapsed video time in ms since the first video frame, or -1. */
int64_t BRIX_AV_MUX_GetChapterPts(BRIX_AV_MUX_HANDLE* handle);
int BRIX_AV_MUX_IsCreated(const BRIX_AV_MUX_HANDLE* handle);

/* The libav error code (negative, AVERROR(errno) for system errors) of the first write or
 * trailer of the output that failed, 0 when none failed: the file is incomplete. */
int BRIX_AV_MUX_GetWriteError(const BRIX_AV_MUX_HANDLE* handle);

/* Number of taken slots; 0 when the process state does not exist. */
int BRIX_AV_MUX_SlotCount(void);

#ifdef __cplusplus
}
#endif

#endif
