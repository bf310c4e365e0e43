/* Slot table, input opening and the read loop of the MP4 demuxer. */
#define _POSIX_C_SOURCE 200809L
#include "osal_log.h"
#include "osal_mutex.h"
#include "velsor_av_demuxer_internal.h"

#include <pthread.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

/* Table of open inputs, indexed by the number stored in ctx->slot. An entry is non-NULL while an
   input holds it, and every read or write of the table happens with g_demux_lock held. */
static BRIX_AVDEMUX_SLOT* g_demux_slots[BRIX_AV_DEMUX_MAX_SLOT];
static OSA_MutexHndl g_demux_lock;
/* Stays 0 when the mutex could not be created; library_lock then returns -1 on every call, so
   every slot operation fails from then on. */
static int g_demux_lock_ok;
static pthread_once_t g_demux_once = PTHREAD_ONCE_INIT;

static void create_lock(void) {
    g_demux_lock_ok = OSA_mutexCreate(&g_demux_lock) == 0;
    if (!g_demux_lock_ok)
        LOG_ERROR("Fail to create mutex");
}

/* Creates the mutex once for the whole process through pthread_once, then locks it. A 0 result
   means the lock is held and the caller must call OSA_mutexUnlock; -1 means it is not held. */
static int library_lock(void) {
    pthread_once(&g_demux_once, create_lock);
    return g_demux_lock_ok ? OSA_mutexLock(&g_demux_lock) : -1;
}

uint32_t BRIX_AV_DEMUX_KindTag(int kind) {
    static const char* const tags[] = {"VID ", "AUD ", "DATA", "SUB ", "ATTA"};
    /* Kinds outside 0..BRIX_AV_TRACK_ATTACHMENT, such as -1 or 5, get "INVI". The first tag
       character ends up in the low byte of the code. */
    const char* tag = (kind >= 0 && kind <= BRIX_AV_TRACK_ATTACHMENT) ? tags[kind] : "INVI";
    return MF2_FOURCC(tag[0], tag[1], tag[2], tag[3]);
}

int BRIX_AV_DEMUX_SlotCount(void) {
    /* A lock failure reports 0, which looks the same as no slot being taken. */
    if (library_lock() != 0)
        return 0;
    int count = 0;
    for (int i = 0; i < BRIX_AV_DEMUX_MAX_SLOT; i++)
        count += g_demux_slots[i] != NULL;
    OSA_mutexUnlock(&g_demux_lock);
    return count;
}

static int reserve_slot(BRIX_AVDEMUX_SLOT* slot) {
    if (library_lock() != 0)
        return -1;
    int index = -1;
    /* First fit: the index < 0 condition stops the scan at the lowest free entry. With entries 0
       and 1 taken, the new slot gets 2. */
    for (int i = 0; i < BRIX_AV_DEMUX_MAX_SLOT && index < 0; i++)
        if (g_demux_slots[i] == NULL)
            index = i;
    if (index >= 0)
        g_demux_slots[index] = slot;
    else
        LOG_ERROR("No more slot\n");
    OSA_mutexUnlock(&g_demux_lock);
    return index;
}

/* Only clears the table entry. The slot's memory is left to free_slot, which callers run right
   after. */
static void release_slot(int index) {
    if (library_lock() != 0)
        return;
    g_demux_slots[index] = NULL;
    OSA_mutexUnlock(&g_demux_lock);
}

/* Accepts a partly built slot: outputs first, then the input context, then the custom I/O context.
   The I/O buffer is freed through input_io->buffer because the I/O context may hold a different
   buffer from the one first allocated. */
static void free_slot(BRIX_AVDEMUX_SLOT* slot) {
    __brix_avdemux_utils_close_outputs(slot);
    avformat_close_input(&slot->ic);
    if (slot->input_io != NULL) {
        av_freep(&slot->input_io->buffer);
        avio_context_free(&slot->input_io);
    }
    av_packet_free(&slot->packet);
    av_packet_free(&slot->filtered);
    free(slot);
}

static int open_input(BRIX_AVDEMUX_SLOT* slot, const BRIX_AV_DEMUX_CONTEXT* ctx, const char* path) {
    /* In callback mode ctx->read and ctx->seek are wrapped in a read-only AVIOContext with
       slot->user as the opaque. The NULL path below makes libavformat read only through those
       callbacks. */
    if (ctx->input_mode == BRIX_AV_DEMUX_INPUT_CALLBACK) {
        int size = ctx->io_buffer_size > 0 ? ctx->io_buffer_size : BRIX_AV_DEMUX_DEFAULT_IO_SIZE;
        uint8_t* buffer = av_malloc((size_t)size);
        if (buffer == NULL) {
            LOG_ERROR("Not enough memory\n");
            return -1;
        }
        slot->input_io =
            avio_alloc_context(buffer, size, 0, slot->user, ctx->read, NULL, ctx->seek);
        slot->ic = avformat_alloc_context();
        if (slot->input_io == NULL || slot->ic == NULL) {
            /* Once the I/O context exists it owns the buffer and free_slot releases it. An ic that
               was allocated is also left for free_slot. */
            if (slot->input_io == NULL)
                av_free(buffer);
            LOG_ERROR("Not enough memory\n");
            return -1;
        }
        slot->ic->pb = slot->input_io;
        /* With this flag, closing the input leaves pb alone, so input_io is freed by free_slot
           itself. */
        slot->ic->flags |= AVFMT_FLAG_CUSTOM_IO;
        path = NULL;
    }
    int ret = avformat_open_input(&slot->ic, path, NULL, NULL);
    if (ret < 0) {
        LOG_ERROR("Could not open input '%s': %s\n", ctx->path, av_err2str(ret));
        return -1;
    }
    if (ctx->probe && (ret = avformat_find_stream_info(slot->ic, NULL)) < 0) {
        LOG_ERROR("Could not find stream information: %s\n", av_err2str(ret));
        return -1;
    }
    return 0;
}

/* One packet from the input to its output: 0, BRIX_AV_DEMUX_END, BRIX_AV_DEMUX_BAD_HANDLE or -1. */
static int read_step(BRIX_AVDEMUX_SLOT* slot) {
    if (slot == NULL || slot->ic == NULL || slot->packet == NULL)
        return BRIX_AV_DEMUX_BAD_HANDLE;
    int ret = av_read_frame(slot->ic, slot->packet);
    /* The packet is unreferenced after routing, so the same AVPacket is reused for every read. */
    if (ret == AVERROR_EOF)
        return BRIX_AV_DEMUX_END;
    if (ret < 0) {
        /* A damaged tail ends the recording; what was read stays usable. */
        LOG_ERROR("Error while reading input: %s\n", av_err2str(ret));
        return BRIX_AV_DEMUX_END;
    }
    ret = __brix_avdemux_utils_route_packet(slot, slot->packet);
    av_packet_unref(slot->packet);
    return ret;
}

static void reset_results(BRIX_AV_DEMUX_CONTEXT* ctx) {
    ctx->slot = -1;
    ctx->track_count = ctx->video_count = ctx->audio_count = ctx->chapter_count = 0;
    ctx->duration_ms = 0;
    ctx->data_bytes = 0;
}

/* Reserves a slot for ctx and opens its input; the slot index, or -1 (nothing reserved). */
static int open_slot(BRIX_AV_DEMUX_CONTEXT* ctx, void* user, BRIX_AVDEMUX_SLOT** out) {
    /* Local copy with a forced terminator, so that a full 256-byte path without a NUL cannot
       overrun stat. */
    char path[sizeof ctx->path];
    memcpy(path, ctx->path, sizeof path);
    path[sizeof path - 1] = '\0';
    struct stat info;
    if (ctx->input_mode != BRIX_AV_DEMUX_INPUT_CALLBACK && stat(path, &info) != 0) {
        LOG_ERROR("File not found: %s\n", path);
        return -1;
    }
    BRIX_AVDEMUX_SLOT* slot = calloc(1, sizeof *slot);
    if (slot == NULL) {
        LOG_ERROR("Not enough memory\n");
        return -1;
    }
    slot->owner = ctx;
    slot->user = user;
    /* From here on, every failure has to both release the index and free the slot, in that order,
       as the code below does. */
    int index = reserve_slot(slot);
    if (index < 0) {
        free(slot);
        return -1;
    }
    slot->packet = av_packet_alloc();
    slot->filtered = av_packet_alloc();
    if (slot->packet == NULL || slot->filtered == NULL) {
        LOG_ERROR("Not enough memory\n");
    } else if (open_input(slot, ctx, path) == 0) {
        *out = slot;
        return index;
    }
    release_slot(index);
    free_slot(slot);
    return -1;
}

int64_t BRIX_AV_DEMUX_Open(BRIX_AV_DEMUX_CONTEXT* ctx, void* user) {
    if (ctx == NULL) {
        LOG_ERROR("Invalid handles or Param (NULL)\n");
        return -1;
    }
    reset_results(ctx);
    if ((ctx->input_mode == BRIX_AV_DEMUX_INPUT_CALLBACK && ctx->read == NULL) ||
        (ctx->output_mode == BRIX_AV_DEMUX_OUTPUT_CALLBACK && ctx->output == NULL)) {
        LOG_ERROR("Invalid handles or Param (NULL)\n");
        return -1;
    }
    BRIX_AVDEMUX_SLOT* slot = NULL;
    const int index = open_slot(ctx, user, &slot);
    if (index < 0) {
        reset_results(ctx);
        return -1;
    }
    __brix_avdemux_utils_describe_tracks(slot);
    if (__brix_avdemux_utils_open_outputs(slot) != 0)
        goto fail;
    int ret;
    /* Loops until a step returns nonzero or the output callback sets stopped. A stop keeps ret at
       0, so it is treated as success. */
    while ((ret = read_step(slot)) == 0 && !slot->stopped)
        ;
    if (ret != 0 && ret != BRIX_AV_DEMUX_END)
        goto fail;
    __brix_avdemux_utils_finish_outputs(slot);
    /* On success the slot stays reserved, with outputs finished but not freed. Only
       BRIX_AV_DEMUX_Close releases it. */
    ctx->slot = index;
    return slot->total;

fail:
    release_slot(index);
    free_slot(slot);
    reset_results(ctx);
    return -1;
}

int64_t BRIX_AV_DEMUX_ListSamples(BRIX_AV_DEMUX_CONTEXT* ctx, void* user,
                                  BRIX_AV_DEMUX_SAMPLE_CB sample_cb) {
    if (ctx == NULL || sample_cb == NULL) {
        LOG_ERROR("Sample listing without a context or a sample callback\n");
        return -1;
    }
    reset_results(ctx);
    if (ctx->input_mode == BRIX_AV_DEMUX_INPUT_CALLBACK && ctx->read == NULL) {
        LOG_ERROR("Sample listing of a callback input without a read callback\n");
        return -1;
    }
    BRIX_AVDEMUX_SLOT* slot = NULL;
    const int index = open_slot(ctx, user, &slot);
    if (index < 0) {
        reset_results(ctx);
        return -1;
    }
    __brix_avdemux_utils_describe_tracks(slot);
    const int64_t listed = __brix_avdemux_utils_list_samples(slot, user, sample_cb);
    /* The listing never keeps the slot: it is released whatever the result, and ctx->slot goes
       back to -1. */
    release_slot(index);
    free_slot(slot);
    ctx->slot = -1;
    return listed;
}

int BRIX_AV_DEMUX_Close(BRIX_AV_DEMUX_CONTEXT* ctx) {
    if (ctx == NULL || ctx->slot < 0 || ctx->slot >= BRIX_AV_DEMUX_MAX_SLOT || library_lock() != 0)
        return -1;
    BRIX_AVDEMUX_SLOT* slot = g_demux_slots[ctx->slot];
    /* The owner check stops one context from freeing a slot held by another that carries the same
       slot number. The entry is cleared under the lock and the slot is freed outside it. */
    if (slot == NULL || slot->owner != ctx) {
        OSA_mutexUnlock(&g_demux_lock);
        return -1;
    }
    g_demux_slots[ctx->slot] = NULL;
    OSA_mutexUnlock(&g_demux_lock);
    free_slot(slot);
    ctx->slot = -1;
    return 0;
}
