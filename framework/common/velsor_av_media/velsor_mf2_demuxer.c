/* MF2 reader: the recorder's chunked container, walked chunk by chunk through one read window.
 * Every size and count comes from the file and is checked against the file size (and, when
 * loading, the caller's buffer) before use. */
#define _FILE_OFFSET_BITS 64
/* Asks the C library for POSIX.1-2008 declarations, which include pread and O_CLOEXEC. */
#define _POSIX_C_SOURCE 200809L
#include "osal_log.h"
#include "velsor_av_demuxer.h"

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

/* Chunk headers are read through this window, so a file of many small chunks costs one read per
 * window and a file of large chunks one read per chunk, never the whole payload. */
#define MF2_WINDOW_SIZE (256 * 1024)

/* Sample rates AAC can signal (ADTS sampling frequency index 0 to 12). */
static const uint32_t aac_sample_rates[] = {96000, 88200, 64000, 48000, 44100, 32000, 24000,
                                            22050, 16000, 12000, 11025, 8000,  7350};
#define MF2_MAX_AUDIO_CHANNELS 8 /* AAC channel configuration 7: 7.1 */
/* Upper bounds for the PCM rate and for each picture side, checked below; a value past them is
   reported and set to 0. */
#define MF2_MAX_PCM_RATE 384000
#define MF2_MAX_PICTURE_SIDE 16384

/* One open file and its read window: window holds window_len bytes copied from file offset
   window_start, and a window_len of 0 means nothing is cached. size is taken once at open, so
   bytes appended later are not seen. */
typedef struct {
    int fd;
    int64_t size;
    uint8_t* window;
    int64_t window_start;
    size_t window_len;
} MF2_SCANNER;

/* Reads exactly size bytes at position; 0, or -1 on a short read or an error. */
static int read_at(int fd, int64_t position, uint8_t* out, size_t size) {
    while (size > 0) {
        ssize_t got = pread(fd, out, size, (off_t)position);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return -1;
        out += got;
        size -= (size_t)got;
        position += got;
    }
    return 0;
}

/* The bytes [position, position + need) of the file, through the window; NULL when they are not
 * all in the file or cannot be read. need is at most MF2_WINDOW_SIZE. */
static const uint8_t* view(MF2_SCANNER* s, int64_t position, size_t need) {
    /* The end check is written as need > size - position so that position + need cannot overflow.
       With a 1000-byte file, position 990 and need 16, 16 > 10 returns NULL. */
    if (position < 0 || position > s->size || (int64_t)need > s->size - position)
        return NULL;
    /* A cache hit: the whole range lies inside the window. The pointer stays valid only until a
       later view misses and refills the window in place. */
    if (position >= s->window_start &&
        (uint64_t)(position - s->window_start) + need <= s->window_len)
        return s->window + (position - s->window_start);
    /* A miss refills from position itself, up to the window size or the end of the file: position
       900 of a 1000-byte file reads 100 bytes. need fits because it was checked against the same
       remaining length. */
    int64_t left = s->size - position;
    size_t want = left < MF2_WINDOW_SIZE ? (size_t)left : MF2_WINDOW_SIZE;
    /* Cleared first so that a failed read leaves no stale bytes marked as cached. */
    s->window_len = 0;
    if (read_at(s->fd, position, s->window, want) != 0) {
        LOG_ERROR("MF2 read failure at byte %lld\n", (long long)position);
        return NULL;
    }
    s->window_start = position;
    s->window_len = want;
    return s->window;
}

/* Opens a regular file without blocking (a FIFO or a device is refused, never waited on). */
static int open_scanner(MF2_SCANNER* s, const char* path) {
    memset(s, 0, sizeof *s);
    /* O_NONBLOCK keeps the open from waiting on a FIFO with no writer; the S_ISREG check then
       refuses it. */
    s->fd = open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (s->fd < 0) {
        LOG_ERROR("File not found: %s\n", path);
        return -1;
    }
    struct stat info;
    if (fstat(s->fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        LOG_ERROR("Not a regular file: %s\n", path);
        close(s->fd);
        s->fd = -1;
        return -1;
    }
    s->size = (int64_t)info.st_size;
    s->window = malloc(MF2_WINDOW_SIZE);
    if (s->window == NULL) {
        LOG_ERROR("Not enough memory\n");
        close(s->fd);
        s->fd = -1;
        return -1;
    }
    return 0;
}

static void close_scanner(MF2_SCANNER* s) {
    if (s->fd >= 0)
        close(s->fd);
    free(s->window);
    s->fd = -1;
    s->window = NULL;
}

/* Reads the information block; *position moves past it; *track_limit is how many descriptors may
 * follow. */
static int read_info(MF2_SCANNER* s, BRIX_MF2_MEDIA* media, int64_t* position,
                     uint32_t* track_limit) {
    /* The first header's tag decides the layout: a full information block with a track count, or a
       legacy block that gives only table size and version, so its track limit comes from the table
       size alone. */
    const uint8_t* bytes = view(s, 0, sizeof(MF2_CHUNK_HEADER));
    if (bytes == NULL) {
        LOG_ERROR("MF2 file too short\n");
        return -1;
    }
    MF2_CHUNK_HEADER header;
    memcpy(&header, bytes, sizeof header);
    *position = sizeof header;
    media->info_tag = header.tag;
    if (header.tag == MF2_TAG_INFO) {
        if ((bytes = view(s, *position, sizeof media->info)) == NULL) {
            LOG_ERROR("MF2 information block truncated\n");
            return -1;
        }
        memcpy(&media->info, bytes, sizeof media->info);
        *position += sizeof media->info;
        *track_limit = media->info.track_count;
    } else if (header.tag == MF2_TAG_INFO_LEGACY) {
        MF2_INFO_LEGACY legacy;
        if ((bytes = view(s, *position, sizeof legacy)) == NULL) {
            LOG_ERROR("MF2 information block truncated\n");
            return -1;
        }
        memcpy(&legacy, bytes, sizeof legacy);
        *position += sizeof legacy;
        media->info.table_size = legacy.table_size;
        media->info.version = legacy.version;
        *track_limit = UINT32_MAX;
    } else {
        LOG_ERROR("Not an MF2 file\n");
        return -1;
    }
    /* The table must lie inside the file. The limit then becomes the smallest of the declared
       count, the descriptors that fit in the table and BRIX_MF2_MAX_TRACK: a declared 10 with room
       for 4 gives at most 4. */
    if ((int64_t)media->info.table_size > s->size - *position) {
        LOG_ERROR("MF2 track table (%u bytes) beyond the end of the file\n",
                  (unsigned)media->info.table_size);
        return -1;
    }
    uint32_t fitting = media->info.table_size / (uint32_t)sizeof(MF2_TRACK_DESC);
    if (*track_limit > fitting)
        *track_limit = fitting;
    if (*track_limit > BRIX_MF2_MAX_TRACK)
        *track_limit = BRIX_MF2_MAX_TRACK;
    return 0;
}

/* Linear search of the 13 rates above. */
static int is_aac_rate(uint32_t rate) {
    for (size_t i = 0; i < sizeof aac_sample_rates / sizeof aac_sample_rates[0]; i++)
        if (aac_sample_rates[i] == rate)
            return 1;
    return 0;
}

/* Audio fields a decoder and a muxer can take; anything else is reported and given as 0, so the
 * reader falls back on what the stream itself says. */
static void check_audio(BRIX_MF2_TRACK* track) {
    /* For audio, width holds the channel count. */
    if (track->width < 1 || track->width > MF2_MAX_AUDIO_CHANNELS) {
        LOG_ERROR("MF2 audio track: %u channels is more than the audio codec allows (1 to %d)\n",
                  (unsigned)track->width, MF2_MAX_AUDIO_CHANNELS);
        track->width = 0;
    }
    /* Codecs 0 and 1 are checked against the AAC rate table, any other codec against 1 to 384000:
       44100 passes either way, 44000 only for the other codecs. */
    const int aac = track->codec == 0 || track->codec == 1;
    if (aac ? !is_aac_rate(track->rate) : (track->rate < 1 || track->rate > MF2_MAX_PCM_RATE)) {
        LOG_ERROR("MF2 audio track: %u samples per second is not a rate the audio codec allows\n",
                  (unsigned)track->rate);
        track->rate = 0;
    }
}

/* Both sides must be 1 to 16384; otherwise both are set to 0. */
static void check_video(BRIX_MF2_TRACK* track) {
    if (track->width < 1 || track->width > MF2_MAX_PICTURE_SIDE || track->height < 1 ||
        track->height > MF2_MAX_PICTURE_SIDE) {
        LOG_ERROR("MF2 video track: a %ux%u picture is beyond what the video codecs allow\n",
                  (unsigned)track->width, (unsigned)track->height);
        track->width = 0;
        track->height = 0;
    }
}

/* Fields are copied first and then checked. Only video and audio descriptors carry a
   configuration; a length larger than its descriptor's buffer drops the configuration whole
   instead of truncating it. */
static void describe_track(BRIX_MF2_TRACK* track, const MF2_TRACK_DESC* desc) {
    memset(track, 0, sizeof *track);
    track->kind = desc->kind;
    track->codec = desc->codec;
    track->rate = desc->rate;
    track->width = desc->width;
    track->height = desc->height;
    const uint8_t* config = NULL;
    uint32_t len = 0, max = 0;
    if (desc->kind == MF2_TAG_VIDEO) {
        config = desc->u.video.config;
        len = desc->u.video.config_len;
        max = MF2_VIDEO_CONFIG_MAX;
        check_video(track);
    } else if (desc->kind == MF2_TAG_AUDIO) {
        config = desc->u.audio.config;
        len = desc->u.audio.config_len;
        max = MF2_AUDIO_CONFIG_MAX;
        check_audio(track);
    }
    if (len > max) {
        LOG_ERROR("MF2 track configuration of %u bytes is larger than the %u bytes its descriptor "
                  "holds\n",
                  (unsigned)len, (unsigned)max);
        len = 0;
    }
    if (config != NULL && len > 0)
        memcpy(track->config, config, len);
    track->config_len = len;
}

/* Reads the descriptors and orders the tracks video, audio, data, which is how chunks address
 * them; *position moves to the first chunk. */
static int read_tracks(MF2_SCANNER* s, BRIX_MF2_MEDIA* media, int64_t* position,
                       uint32_t track_limit) {
    /* Chunks start after the whole table even when fewer descriptors are read than it holds. */
    const int64_t chunks_start = *position + media->info.table_size;
    if (track_limit == 0) {
        *position = chunks_start;
        return 0;
    }
    /* The early return above keeps calloc away from a count of 0. On failure media->tracks may
       already be allocated; it belongs to media, and BRIX_AV_DEMUX_FreeMf2 releases it. */
    media->tracks = calloc(track_limit, sizeof *media->tracks);
    MF2_TRACK_DESC* descs = calloc(track_limit, sizeof *descs);
    if (media->tracks == NULL || descs == NULL) {
        free(descs);
        LOG_ERROR("Not enough memory\n");
        return -1;
    }
    uint32_t read = 0;
    /* Reading stops at the first descriptor cut off by the end of the file or not tagged
       MF2_TAG_INFO; only those before it are used. */
    for (const uint8_t* bytes; read < track_limit; read++) {
        bytes = view(s, *position + (int64_t)read * (int64_t)sizeof *descs, sizeof *descs);
        if (bytes == NULL)
            break;
        memcpy(&descs[read], bytes, sizeof *descs);
        if (descs[read].tag != MF2_TAG_INFO)
            break;
    }
    /* Three passes group the descriptors by kind, keep file order within each kind and drop other
       kinds. Descriptors in the order audio, video, video give tracks video 0, video 1, audio 0
       with counts 2, 1, 0. */
    const uint32_t kinds[] = {MF2_TAG_VIDEO, MF2_TAG_AUDIO, MF2_TAG_DATA};
    int32_t* counts[] = {&media->video_count, &media->audio_count, &media->data_count};
    for (int k = 0; k < 3; k++)
        for (uint32_t i = 0; i < read; i++)
            if (descs[i].kind == kinds[k]) {
                describe_track(&media->tracks[media->track_count++], &descs[i]);
                (*counts[k])++;
            }
    free(descs);
    *position = chunks_start;
    return 0;
}

/* Track of a chunk, or -1 when the chunk addresses no known track. */
static int track_of(const BRIX_MF2_MEDIA* media, uint32_t tag, uint32_t index) {
    switch (tag) {
    case MF2_TAG_VIDEO:
        return index < (uint32_t)media->video_count ? (int)index : -1;
    case MF2_TAG_AUDIO:
        return index < (uint32_t)media->audio_count ? media->video_count + (int)index : -1;
    case MF2_TAG_DATA:
        return index < (uint32_t)media->data_count
                   ? media->video_count + media->audio_count + (int)index
                   : -1;
    /* Chunks tagged as information blocks go to track 0 whenever any track exists. */
    case MF2_TAG_INFO:
    case MF2_TAG_INFO_LEGACY:
        return media->track_count > 0 ? 0 : -1;
    default:
        return -1;
    }
}

/* Only these tags are taken as chunk headers; any other ends the walk. */
static int is_chunk_tag(uint32_t tag) {
    return tag == MF2_TAG_VIDEO || tag == MF2_TAG_AUDIO || tag == MF2_TAG_DATA ||
           tag == MF2_TAG_INFO || tag == MF2_TAG_INFO_LEGACY;
}

typedef int (*MF2_WALK_CB)(void* user, MF2_SCANNER* s, const BRIX_MF2_CHUNK* chunk);

/* Walks the chunks from position to the end of the file or the first chunk that cannot be
 * taken; returns the payload bytes of the chunks handed to cb. */
static int64_t walk_chunks(MF2_SCANNER* s, const BRIX_MF2_MEDIA* media, int64_t position,
                           MF2_WALK_CB cb, void* user) {
    int64_t handed = 0;
    for (;;) {
        const uint8_t* bytes = view(s, position, sizeof(MF2_CHUNK_HEADER));
        if (bytes == NULL)
            break; /* the end of the file, or a header cut by it */
        MF2_CHUNK_HEADER header;
        memcpy(&header, bytes, sizeof header);
        if (!is_chunk_tag(header.tag))
            break;
        const int64_t payload = position + (int64_t)sizeof header;
        /* Compared against the remaining length so that payload + size cannot overflow. */
        if ((int64_t)header.size > s->size - payload) {
            LOG_ERROR("MF2 chunk of %u bytes runs past the end of the file\n",
                      (unsigned)header.size);
            break;
        }
        /* position moves past the payload before the track check, so a chunk that addresses no
           track is skipped and the walk goes on. */
        position = payload + (int64_t)header.size;
        const int track = track_of(media, header.tag, header.track_index);
        if (track < 0)
            continue;
        BRIX_MF2_CHUNK chunk = {
            .tag = header.tag,
            .index = header.track_index,
            .track = track,
            .time_ms = header.time_ms,
            .offset = (uint64_t)payload,
            .size = header.size,
            .head_len = header.size < BRIX_MF2_HEAD_MAX ? header.size : BRIX_MF2_HEAD_MAX,
        };
        /* Audio times are moved earlier by MF2_AUDIO_LEAD_MS; a time no greater than the lead
           becomes 0 instead of wrapping. */
        if (header.tag == MF2_TAG_AUDIO)
            chunk.time_ms =
                header.time_ms > MF2_AUDIO_LEAD_MS ? header.time_ms - MF2_AUDIO_LEAD_MS : 0;
        /* head is the first head_len bytes, at most BRIX_MF2_HEAD_MAX, served from the window; it
           is valid only during the callback. */
        chunk.head = view(s, payload, chunk.head_len);
        /* A negative callback result stops the walk, and that chunk's bytes are not counted. */
        if (chunk.head == NULL || cb(user, s, &chunk) < 0)
            break;
        handed += header.size;
    }
    return handed;
}

/* Opens the file and reads everything before the chunks. */
static int open_mf2(const char* path, MF2_SCANNER* s, BRIX_MF2_MEDIA* media, int64_t* position) {
    if (open_scanner(s, path) != 0)
        return -1;
    uint32_t track_limit = 0;
    if (read_info(s, media, position, &track_limit) != 0 ||
        read_tracks(s, media, position, track_limit) != 0) {
        close_scanner(s);
        return -1;
    }
    return 0;
}

/* Adapts the public chunk callback, which sees no scanner, to the walker's callback type. */
typedef struct {
    BRIX_MF2_CHUNK_CB cb;
    void* user;
} SCAN_FORWARD;

static int forward_chunk(void* user, MF2_SCANNER* s, const BRIX_MF2_CHUNK* chunk) {
    (void)s;
    const SCAN_FORWARD* forward = user;
    return forward->cb(forward->user, chunk);
}

/* media is zeroed before anything else, so BRIX_AV_DEMUX_FreeMf2 is valid after every return. A
   scan fills the track list but builds no nodes, and media->tracks is left for
   BRIX_AV_DEMUX_FreeMf2. Returns the payload bytes handed to the callback, or -1. */
int64_t BRIX_AV_DEMUX_ScanMf2(const char* path, BRIX_MF2_MEDIA* media, BRIX_MF2_CHUNK_CB chunk_cb,
                              void* user) {
    if (media == NULL)
        return -1;
    memset(media, 0, sizeof *media);
    if (path == NULL || chunk_cb == NULL) {
        LOG_ERROR("MF2 scan without a path or a chunk callback\n");
        return -1;
    }
    MF2_SCANNER s;
    int64_t position = 0;
    if (open_mf2(path, &s, media, &position) != 0)
        return -1;
    SCAN_FORWARD forward = {chunk_cb, user};
    const int64_t handed = walk_chunks(&s, media, position, forward_chunk, &forward);
    close_scanner(&s);
    return handed;
}

/* ---- whole-file load ---- */

typedef struct {
    BRIX_MF2_MEDIA* media;
    uint8_t* buffer;
    size_t capacity;
    /* Both the bytes filled so far and the buffer offset of the next chunk; it never exceeds
       capacity. */
    uint64_t placed;
} MF2_LOAD;

/* Appends at the tail in constant time; offset is a position in the caller's buffer, not in the
   file. */
static int append_node(BRIX_MF2_TRACK* track, const BRIX_MF2_CHUNK* chunk, uint64_t offset) {
    BRIX_MF2_NODE* node = calloc(1, sizeof *node);
    if (node == NULL)
        return -1;
    node->tag = chunk->tag;
    node->index = chunk->index;
    node->time_ms = chunk->time_ms;
    node->size = chunk->size;
    node->offset = offset;
    if (track->tail != NULL)
        track->tail->next = node;
    else
        track->head = node;
    track->tail = node;
    track->packet_count++;
    return 0;
}

static int load_chunk(void* user, MF2_SCANNER* s, const BRIX_MF2_CHUNK* chunk) {
    MF2_LOAD* load = user;
    /* The subtraction cannot wrap, since placed grows only after this check. With capacity 1000
       and placed 900, a 200-byte chunk is refused, which stops the walk. */
    if (chunk->size > load->capacity - load->placed) {
        LOG_ERROR("MF2 buffer full (%llu of %llu bytes)\n", (unsigned long long)load->placed,
                  (unsigned long long)load->capacity);
        return -1;
    }
    /* The payload is read straight into the caller's buffer, bypassing the window, so a chunk may
       be larger than the window. */
    if (read_at(s->fd, (int64_t)chunk->offset, load->buffer + load->placed, chunk->size) != 0) {
        LOG_ERROR("MF2 chunk read failure\n");
        return -1;
    }
    /* placed advances only once the node exists, so after a failed append the placed bytes still
       match the nodes. */
    if (append_node(&load->media->tracks[chunk->track], chunk, load->placed) != 0) {
        LOG_ERROR("Not enough memory\n");
        return -1;
    }
    load->placed += chunk->size;
    return 0;
}

/* Returns the bytes placed even when the walk stopped early on a full buffer or a failed read, so
   a short result is not reported as an error; -1 comes only from bad arguments or a failed open. */
int64_t BRIX_AV_DEMUX_LoadMf2(const char* path, uint8_t* buffer, size_t capacity,
                              BRIX_MF2_MEDIA* media) {
    if (media == NULL)
        return -1;
    memset(media, 0, sizeof *media);
    if (path == NULL || buffer == NULL) {
        LOG_ERROR("MF2 load without a path or a buffer\n");
        return -1;
    }
    MF2_SCANNER s;
    int64_t position = 0;
    if (open_mf2(path, &s, media, &position) != 0)
        return -1;
    MF2_LOAD load = {media, buffer, capacity, 0};
    walk_chunks(&s, media, position, load_chunk, &load);
    close_scanner(&s);
    return (int64_t)load.placed;
}

/* Frees every track's node list, then the track array, and zeroes media, so a second call finds
   nothing to free. */
void BRIX_AV_DEMUX_FreeMf2(BRIX_MF2_MEDIA* media) {
    if (media == NULL)
        return;
    for (int i = 0; media->tracks != NULL && i < media->track_count; i++) {
        BRIX_MF2_NODE* node = media->tracks[i].head;
        while (node != NULL) {
            BRIX_MF2_NODE* next = node->next;
            free(node);
            node = next;
        }
    }
    free(media->tracks);
    memset(media, 0, sizeof *media);
}
