/* On-disk layout of the recorder's MF2 recording container. All integers are little-endian; tags
 * are four ASCII characters read as one 32-bit value.
 *
 *   offset 0   MF2_CHUNK_HEADER      tag "MF2I" (older files "MF2H"); size = info byte count
 *   offset 16  MF2_INFO (88 bytes)   for "MF2I", or MF2_INFO_LEGACY (52 bytes) for "MF2H"
 *   then       track table           table_size bytes: MF2_TRACK_DESC entries of 4128 bytes,
 *                                    video tracks first, then audio, then data; a descriptor
 *                                    whose tag is not "MF2I" ends the table early
 *   then       chunks                MF2_CHUNK_HEADER + payload, until the end of the file or
 *                                    a header with an unknown tag
 *
 * Chunk tags: "MF2V" video (index = video track), "MF2A" audio (index = audio track, time runs
 * 1000 ms ahead of the pictures), "MF2D" data (index = data track). Chunk times are milliseconds
 * from the start of the recording. Video payloads are Annex-B access units, audio payloads ADTS
 * frames, data payloads the recorder's telemetry packets. */
#ifndef VELSOR_MF2_FORMAT_H
#define VELSOR_MF2_FORMAT_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
#define MF2_STATIC_ASSERT static_assert
#else
#define MF2_STATIC_ASSERT _Static_assert
#endif

/* The structures are read straight from the file; the recorder and this program are little-endian
 * only. */
MF2_STATIC_ASSERT(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "MF2 structures are little-endian");

#define MF2_FOURCC(a, b, c, d)                                                                     \
    ((uint32_t)(uint8_t)(a) | ((uint32_t)(uint8_t)(b) << 8) | ((uint32_t)(uint8_t)(c) << 16) |     \
     ((uint32_t)(uint8_t)(d) << 24))

#define MF2_TAG_INFO MF2_FOURCC('M', 'F', '2', 'I')
#define MF2_TAG_INFO_LEGACY MF2_FOURCC('M', 'F', '2', 'H')
#define MF2_TAG_VIDEO MF2_FOURCC('M', 'F', '2', 'V')
#define MF2_TAG_AUDIO MF2_FOURCC('M', 'F', '2', 'A')
#define MF2_TAG_DATA MF2_FOURCC('M', 'F', '2', 'D')

#define MF2_VIDEO_CONFIG_MAX 4096
#define MF2_AUDIO_CONFIG_MAX 256
/* Audio chunks are stamped this far ahead of the pictures they belong with. */
#define MF2_AUDIO_LEAD_MS 1000

#pragma pack(push, 1)

typedef struct {
    uint32_t tag;
    uint32_t track_index; /* index within the tag's kind */
    uint32_t time_ms;     /* from the start of the recording */
    uint32_t size;        /* payload bytes that follow */
} MF2_CHUNK_HEADER;

typedef struct {
    uint32_t table_size; /* bytes of the track table */
    uint32_t version;    /* layout version, 1 */
    char model[32];      /* recorder model, NUL-padded */
    uint8_t reserved[36];
    uint64_t start_time_ms; /* recording start, ms since 1970 UTC */
    uint32_t track_count;
} MF2_INFO;

typedef struct {
    uint32_t table_size; /* bytes of the track table; the track count is table_size / 4128 */
    uint32_t version;
    uint8_t reserved[44];
} MF2_INFO_LEGACY;

typedef struct {
    uint32_t tag;   /* "MF2I" */
    uint32_t kind;  /* MF2_TAG_VIDEO, MF2_TAG_AUDIO or MF2_TAG_DATA */
    uint32_t codec; /* media library codec code: 22/23 video, 1 AAC, 16 PCM; 0 data */
    uint32_t rate;  /* video frames per second, audio samples per second */
    uint32_t reserved0;
    uint32_t width;  /* video: picture width; audio: channel count */
    uint32_t height; /* video: picture height; audio: bits per sample */
    union {
        struct {
            uint8_t config[MF2_VIDEO_CONFIG_MAX]; /* Annex-B parameter sets */
            uint32_t config_len;
        } video;
        struct {
            uint32_t reserved1;
            uint8_t config[MF2_AUDIO_CONFIG_MAX]; /* AudioSpecificConfig */
            uint32_t config_len;
            uint8_t reserved2[3832];
        } audio;
    } u;
} MF2_TRACK_DESC;

#pragma pack(pop)

MF2_STATIC_ASSERT(sizeof(MF2_CHUNK_HEADER) == 16, "MF2 chunk header is 16 bytes");
MF2_STATIC_ASSERT(offsetof(MF2_CHUNK_HEADER, track_index) == 4, "chunk track index at 4");
MF2_STATIC_ASSERT(offsetof(MF2_CHUNK_HEADER, time_ms) == 8, "chunk time at 8");
MF2_STATIC_ASSERT(offsetof(MF2_CHUNK_HEADER, size) == 12, "chunk size at 12");

MF2_STATIC_ASSERT(sizeof(MF2_INFO) == 88, "MF2I information is 88 bytes");
MF2_STATIC_ASSERT(offsetof(MF2_INFO, version) == 4, "info version at 4");
MF2_STATIC_ASSERT(offsetof(MF2_INFO, model) == 8, "info model at 8");
MF2_STATIC_ASSERT(offsetof(MF2_INFO, start_time_ms) == 76, "info start time at 76");
MF2_STATIC_ASSERT(offsetof(MF2_INFO, track_count) == 84, "info track count at 84");
MF2_STATIC_ASSERT(sizeof(MF2_INFO_LEGACY) == 52, "MF2H information is 52 bytes");

MF2_STATIC_ASSERT(sizeof(MF2_TRACK_DESC) == 4128, "track descriptor is 4128 bytes");
MF2_STATIC_ASSERT(offsetof(MF2_TRACK_DESC, kind) == 4, "descriptor kind at 4");
MF2_STATIC_ASSERT(offsetof(MF2_TRACK_DESC, codec) == 8, "descriptor first parameter at 8");
MF2_STATIC_ASSERT(offsetof(MF2_TRACK_DESC, rate) == 12, "descriptor second parameter at 12");
MF2_STATIC_ASSERT(offsetof(MF2_TRACK_DESC, width) == 20, "descriptor width at 20");
MF2_STATIC_ASSERT(offsetof(MF2_TRACK_DESC, height) == 24, "descriptor height at 24");
MF2_STATIC_ASSERT(offsetof(MF2_TRACK_DESC, u.video.config) == 28, "video config at 28");
MF2_STATIC_ASSERT(offsetof(MF2_TRACK_DESC, u.video.config_len) == 4124,
                  "video config length at 4124");
MF2_STATIC_ASSERT(offsetof(MF2_TRACK_DESC, u.audio.config) == 32, "audio config at 32");
MF2_STATIC_ASSERT(offsetof(MF2_TRACK_DESC, u.audio.config_len) == 288,
                  "audio config length at 288");

#endif
