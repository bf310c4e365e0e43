/* MF2 loader: the recorder's chunked container read whole into the caller's buffer. Every size and
 * count comes from the file and is checked against the file size and the buffer before use. */
#define _FILE_OFFSET_BITS 64
#define _POSIX_C_SOURCE 200809L
#include "osal_log.h"
#include "velsor_av_demuxer.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

typedef struct {
    FILE* file;
    int64_t size;
    int64_t position;
} MF2_READER;

static int read_exact(MF2_READER* reader, void* out, size_t size) {
    if ((int64_t)size > reader->size - reader->position)
        return -1;
    if (size > 0 && fread(out, 1, size, reader->file) != size)
        return -1;
    reader->position += (int64_t)size;
    return 0;
}

static int skip_to(MF2_READER* reader, int64_t position) {
    if (position < 0 || position > reader->size || fseeko(reader->file, position, SEEK_SET) != 0)
        return -1;
    reader->position = position;
    return 0;
}

static int read_info(MF2_READER* reader, BRIX_MF2_MEDIA* media, uint32_t* track_limit) {
    MF2_CHUNK_HEADER header;
    if (read_exact(reader, &header, sizeof header) != 0) {
        LOG_ERROR("MF2 file too short\n");
        return -1;
    }
    media->info_tag = header.tag;
    if (header.tag == MF2_TAG_INFO) {
        if (read_exact(reader, &media->info, sizeof media->info) != 0) {
            LOG_ERROR("MF2 information block truncated\n");
            return -1;
        }
        *track_limit = media->info.track_count;
    } else if (header.tag == MF2_TAG_INFO_LEGACY) {
        MF2_INFO_LEGACY legacy;
        if (read_exact(reader, &legacy, sizeof legacy) != 0) {
            LOG_ERROR("MF2 information block truncated\n");
            return -1;
        }
        media->info.table_size = legacy.table_size;
        media->info.version = legacy.version;
        *track_limit = UINT32_MAX;
    } else {
        LOG_ERROR("Not an MF2 file\n");
        return -1;
    }
    if ((int64_t)media->info.table_size > reader->size - reader->position) {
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
    } else if (desc->kind == MF2_TAG_AUDIO) {
        config = desc->u.audio.config;
        len = desc->u.audio.config_len;
        max = MF2_AUDIO_CONFIG_MAX;
    }
    if (len > max) {
        LOG_ERROR("MF2 track configuration length %u out of range\n", (unsigned)len);
        len = 0;
    }
    if (config != NULL && len > 0)
        memcpy(track->config, config, len);
    track->config_len = len;
}

/* Reads the descriptors and orders the tracks video, audio, data, which is how chunks address
 * them. */
static int read_tracks(MF2_READER* reader, BRIX_MF2_MEDIA* media, uint32_t track_limit) {
    int64_t chunks_start = reader->position + media->info.table_size;
    if (track_limit > 0) {
        media->tracks = calloc(track_limit, sizeof *media->tracks);
        MF2_TRACK_DESC* descs = calloc(track_limit, sizeof *descs);
        if (media->tracks == NULL || descs == NULL) {
            free(descs);
            LOG_ERROR("Not enough memory\n");
            return -1;
        }
        uint32_t read = 0;
        while (read < track_limit && read_exact(reader, &descs[read], sizeof descs[read]) == 0 &&
               descs[read].tag == MF2_TAG_INFO)
            read++;
        const uint32_t kinds[] = {MF2_TAG_VIDEO, MF2_TAG_AUDIO, MF2_TAG_DATA};
        int32_t* counts[] = {&media->video_count, &media->audio_count, &media->data_count};
        for (int k = 0; k < 3; k++)
            for (uint32_t i = 0; i < read; i++)
                if (descs[i].kind == kinds[k]) {
                    describe_track(&media->tracks[media->track_count++], &descs[i]);
                    (*counts[k])++;
                }
        free(descs);
    }
    return skip_to(reader, chunks_start);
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
    case MF2_TAG_INFO:
    case MF2_TAG_INFO_LEGACY:
        return media->track_count > 0 ? 0 : -1;
    default:
        return -1;
    }
}

static int is_chunk_tag(uint32_t tag) {
    return tag == MF2_TAG_VIDEO || tag == MF2_TAG_AUDIO || tag == MF2_TAG_DATA ||
           tag == MF2_TAG_INFO || tag == MF2_TAG_INFO_LEGACY;
}

static int append_node(BRIX_MF2_TRACK* track, const MF2_CHUNK_HEADER* header, uint64_t offset) {
    BRIX_MF2_NODE* node = calloc(1, sizeof *node);
    if (node == NULL)
        return -1;
    node->tag = header->tag;
    node->index = header->track_index;
    node->time_ms = header->time_ms;
    if (header->tag == MF2_TAG_AUDIO)
        node->time_ms = node->time_ms > MF2_AUDIO_LEAD_MS ? node->time_ms - MF2_AUDIO_LEAD_MS : 0;
    node->size = header->size;
    node->offset = offset;
    if (track->tail != NULL)
        track->tail->next = node;
    else
        track->head = node;
    track->tail = node;
    track->packet_count++;
    return 0;
}

static int64_t read_chunks(MF2_READER* reader, BRIX_MF2_MEDIA* media, uint8_t* buffer,
                           size_t capacity) {
    uint64_t placed = 0;
    MF2_CHUNK_HEADER header;
    while (read_exact(reader, &header, sizeof header) == 0 && is_chunk_tag(header.tag)) {
        if ((int64_t)header.size > reader->size - reader->position) {
            LOG_ERROR("MF2 chunk of %u bytes runs past the end of the file\n",
                      (unsigned)header.size);
            break;
        }
        int track = track_of(media, header.tag, header.track_index);
        if (track < 0) {
            if (skip_to(reader, reader->position + header.size) != 0)
                break;
            continue;
        }
        if (header.size > capacity - placed) {
            LOG_ERROR("MF2 buffer full (%llu of %llu bytes)\n", (unsigned long long)placed,
                      (unsigned long long)capacity);
            break;
        }
        if (read_exact(reader, buffer + placed, header.size) != 0) {
            LOG_ERROR("MF2 chunk read failure\n");
            break;
        }
        if (append_node(&media->tracks[track], &header, placed) != 0) {
            LOG_ERROR("Not enough memory\n");
            break;
        }
        placed += header.size;
    }
    return (int64_t)placed;
}

int64_t BRIX_AV_DEMUX_LoadMf2(const char* path, uint8_t* buffer, size_t capacity,
                              BRIX_MF2_MEDIA* media) {
    if (media == NULL)
        return -1;
    memset(media, 0, sizeof *media);
    if (path == NULL || buffer == NULL) {
        LOG_ERROR("Invalid handles or Param (NULL)\n");
        return -1;
    }
    MF2_READER reader = {fopen(path, "rb"), 0, 0};
    if (reader.file == NULL) {
        LOG_ERROR("File not found: %s\n", path);
        return -1;
    }
    int64_t result = -1;
    if (fseeko(reader.file, 0, SEEK_END) == 0 && (reader.size = ftello(reader.file)) >= 0 &&
        fseeko(reader.file, 0, SEEK_SET) == 0) {
        uint32_t track_limit = 0;
        if (read_info(&reader, media, &track_limit) == 0 &&
            read_tracks(&reader, media, track_limit) == 0)
            result = read_chunks(&reader, media, buffer, capacity);
    }
    fclose(reader.file);
    return result;
}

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
