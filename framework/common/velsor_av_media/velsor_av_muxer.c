/* Slot table, handle life cycle and output creation of the muxer. */
#include "osal_log.h"
#include "velsor_av_muxer_internal.h"

#include <pthread.h>
#include <stdlib.h>
#include <string.h>

/* Process-wide slot table: created by the first successful Open and freed by the Close that leaves
   no slot taken, so it is NULL whenever no slot is taken. */
BRIX_AVMUX_GLOBAL* g_brix_avmux = NULL;

/* Creation and destruction of the process state are serialised by this statically initialised lock
 * so that an Open racing with the Close of the last slot never sees a half-destroyed table. */
static pthread_mutex_t g_brix_avmux_lifetime = PTHREAD_MUTEX_INITIALIZER;

/* The lifetime lock is taken before the table lock, the same order as Open and Close, so the table
   cannot be freed while its own lock is held here. */
int BRIX_AV_MUX_SlotCount(void) {
    pthread_mutex_lock(&g_brix_avmux_lifetime);
    int count = 0;
    if (g_brix_avmux != NULL) {
        OSA_mutexLock(&g_brix_avmux->lock);
        count = g_brix_avmux->count;
        OSA_mutexUnlock(&g_brix_avmux->lock);
    }
    pthread_mutex_unlock(&g_brix_avmux_lifetime);
    return count;
}

/* Expects the caller to hold the table lock, as Open does. It returns the lowest free index: with
   slots 0 and 2 taken, it returns 1. */
int __brix_avmux_utils_alloc_handle(void) {
    if (g_brix_avmux == NULL) {
        LOG_ERROR("AVSVR MUX global varialbe is (NULL)");
        return -1;
    }
    /* When the count already reaches the maximum, no index is free, so the scan is skipped. */
    if (g_brix_avmux->count >= BRIX_AV_MUX_MAX_SLOT) {
        LOG_ERROR("No more slot\n");
        return -1;
    }
    for (int i = 0; i < BRIX_AV_MUX_MAX_SLOT; i++)
        if (g_brix_avmux->slots[i] == NULL)
            return i;
    LOG_ERROR("No more slot\n");
    return -1;
}

/* Takes no lock itself. A handle matches only if it lies in range and is the owner recorded in its
   slot, so any other handle gets NULL. */
BRIX_AVMUX_SLOT* __brix_avmux_utils_slot_of(const BRIX_AV_MUX_HANDLE* handle) {
    if (handle == NULL || g_brix_avmux == NULL || handle->slot < 0 ||
        handle->slot >= BRIX_AV_MUX_MAX_SLOT)
        return NULL;
    BRIX_AVMUX_SLOT* slot = g_brix_avmux->slots[handle->slot];
    return (slot != NULL && slot->owner == handle) ? slot : NULL;
}

/* Expects the lifetime lock to be held. It does nothing when the table exists. The libav network
   setup done on creation is undone by the Close that frees the table. */
static int create_global_locked(void) {
    if (g_brix_avmux != NULL)
        return 0;
    BRIX_AVMUX_GLOBAL* global = calloc(1, sizeof *global);
    if (global == NULL) {
        LOG_ERROR("Not enough memory\n");
        return -1;
    }
    if (OSA_mutexCreate(&global->lock) != 0) {
        LOG_ERROR("Fail to create mutex");
        free(global);
        return -1;
    }
    av_log_set_level(AV_LOG_ERROR);
    avformat_network_init();
    g_brix_avmux = global;
    return 0;
}

/* *handle must be NULL on entry. On success it receives a zeroed handle bound to a new zeroed
   slot. No output exists until Create. */
int BRIX_AV_MUX_Open(BRIX_AV_MUX_HANDLE** handle, const char* owner) {
    if (handle == NULL) {
        LOG_ERROR("Invalid handles or Param (NULL)\n");
        return -1;
    }
    if (*handle != NULL) {
        LOG_ERROR("Invaild input handle(isn't NULL)\n");
        return -1;
    }
    pthread_mutex_lock(&g_brix_avmux_lifetime);
    if (create_global_locked() != 0) {
        pthread_mutex_unlock(&g_brix_avmux_lifetime);
        return -1;
    }
    OSA_mutexLock(&g_brix_avmux->lock);
    const char* name = (owner != NULL) ? owner : "Unknown";
    int index = -1;
    BRIX_AVMUX_SLOT* slot = NULL;
    BRIX_AV_MUX_HANDLE* created = NULL;
    /* all_used is set once the count reaches the maximum and is cleared again by Close. */
    if (g_brix_avmux->all_used) {
        LOG_ERROR("All slot were used...\n");
        goto fail;
    }
    index = __brix_avmux_utils_alloc_handle();
    if (index < 0) {
        LOG_ERROR("All slot are used.\n");
        goto fail;
    }
    slot = calloc(1, sizeof *slot);
    if (slot == NULL) {
        LOG_ERROR("Not enough memory.\n");
        goto fail;
    }
    created = calloc(1, sizeof *created);
    if (created == NULL) {
        LOG_ERROR("Not enough memory\n");
        goto fail;
    }
    /* The handle is calloc'd and at most LEN-1 bytes are copied, so the name stays terminated. A
       longer owner name is cut. */
    strncpy(created->owner, name, BRIX_AV_MUX_OWNER_LEN - 1);
    created->slot = index;
    slot->owner = created;
    /* -1 marks that no audio or video timestamp has been seen yet. */
    slot->first_audio_ts = -1;
    slot->first_video_ts = -1;
    /* The slot enters the table only after both allocations succeed, so the fail path never has to
       remove anything from it. */
    g_brix_avmux->slots[index] = slot;
    g_brix_avmux->count++;
    if (g_brix_avmux->count >= BRIX_AV_MUX_MAX_SLOT)
        g_brix_avmux->all_used = 1;
    *handle = created;
    OSA_mutexUnlock(&g_brix_avmux->lock);
    pthread_mutex_unlock(&g_brix_avmux_lifetime);
    return 0;

fail:
    /* Either pointer may still be NULL here, and free ignores NULL. */
    free(slot);
    free(created);
    OSA_mutexUnlock(&g_brix_avmux->lock);
    LOG_ERROR("AVSVR MUXER [owned by %s(%d)] open: fail.\n", name, index);
    pthread_mutex_unlock(&g_brix_avmux_lifetime);
    return -1;
}

void __brix_avmux_utils_release_output(BRIX_AVMUX_SLOT* slot) {
    /* The muxer closes pb only when it opened the file itself. With custom I/O, pb is only
       detached, and the context is freed below through slot->io. */
    if (slot->oc != NULL) {
        if (!slot->custom_io && slot->format != NULL && !(slot->format->flags & AVFMT_NOFILE))
            avio_closep(&slot->oc->pb);
        else
            slot->oc->pb = NULL;
        avformat_free_context(slot->oc);
        slot->oc = NULL;
    }
    if (slot->io != NULL) {
        /* libavio may replace the buffer it was given, so the current one is freed through
           io->buffer. io_buffer is cleared so the next step does not free that buffer a second
           time. */
        av_freep(&slot->io->buffer);
        avio_context_free(&slot->io);
        slot->io_buffer = NULL;
    }
    /* This covers a buffer that was allocated when no I/O context was made from it. */
    av_freep(&slot->io_buffer);
    for (int i = 0; slot->audio != NULL && i < slot->audio_count; i++)
        av_bsf_free(&slot->audio[i].adts_filter);
    for (int i = 0; slot->subt != NULL && i < slot->subt_count; i++)
        avcodec_free_context(&slot->subt[i].encoder);
    free(slot->audio);
    free(slot->video);
    free(slot->subt);
    free(slot->attach);
    slot->audio = NULL;
    slot->video = NULL;
    slot->subt = NULL;
    slot->attach = NULL;
    slot->audio_count = slot->video_count = slot->subt_count = slot->attach_count = 0;
    slot->format = NULL;
    av_freep(&slot->name);
    __brix_avmux_utils_free_param(slot);
}

/* If the handle is unknown, Close returns -1 but still tears down an empty table. */
int BRIX_AV_MUX_Close(BRIX_AV_MUX_HANDLE** handle) {
    pthread_mutex_lock(&g_brix_avmux_lifetime);
    if (handle == NULL || *handle == NULL || g_brix_avmux == NULL) {
        LOG_ERROR("device handle is NULL\n");
        pthread_mutex_unlock(&g_brix_avmux_lifetime);
        return -1;
    }
    OSA_mutexLock(&g_brix_avmux->lock);
    BRIX_AV_MUX_HANDLE* owner = *handle;
    BRIX_AVMUX_SLOT* slot = __brix_avmux_utils_slot_of(owner);
    int result = 0;
    if (slot != NULL) {
        __brix_avmux_utils_release_output(slot);
        g_brix_avmux->slots[owner->slot] = NULL;
        free(slot);
        free(owner);
        *handle = NULL;
        g_brix_avmux->count--;
    } else {
        LOG_ERROR("AVSVR MUXER [owned by %s(%d)] isn't inuse.\n", owner->owner, owner->slot);
        result = -1;
    }
    /* Any Close leaves a free slot, so Open may take slots again. */
    if (g_brix_avmux->count < BRIX_AV_MUX_MAX_SLOT)
        g_brix_avmux->all_used = 0;
    int remaining = g_brix_avmux->count;
    OSA_mutexUnlock(&g_brix_avmux->lock);
    /* With two slots open, the second Close brings the count to 0. The table lock is deleted after
       it has been unlocked, the table is freed, and the next Open builds a new one. */
    if (remaining == 0) {
        if (OSA_mutexDelete(&g_brix_avmux->lock) != 0)
            LOG_ERROR("Fail to delete mutex handle");
        free(g_brix_avmux);
        g_brix_avmux = NULL;
        avformat_network_deinit();
    }
    pthread_mutex_unlock(&g_brix_avmux_lifetime);
    return result;
}

/* A handle with no slot also reads 0, the same as an output with no failed write. */
int BRIX_AV_MUX_GetWriteError(const BRIX_AV_MUX_HANDLE* handle) {
    const BRIX_AVMUX_SLOT* slot = __brix_avmux_utils_slot_of(handle);
    return slot != NULL ? slot->write_error : 0;
}

/* This reads the flag on the handle itself, without the table or its lock. */
int BRIX_AV_MUX_IsCreated(const BRIX_AV_MUX_HANDLE* handle) {
    return handle != NULL ? handle->created : 0;
}

/* It needs a successful Create. Clearing created makes a second Finalize return -1. */
int BRIX_AV_MUX_Finalize(BRIX_AV_MUX_HANDLE* handle) {
    if (handle == NULL || g_brix_avmux == NULL) {
        LOG_ERROR("Invalid handles or Param (NULL)\n");
        return -1;
    }
    OSA_mutexLock(&g_brix_avmux->lock);
    BRIX_AVMUX_SLOT* slot = __brix_avmux_utils_slot_of(handle);
    if (slot == NULL) {
        LOG_ERROR("Invalid owner handle(NULL)\n");
        OSA_mutexUnlock(&g_brix_avmux->lock);
        return -1;
    }
    if (slot->oc == NULL || !handle->created) {
        LOG_ERROR("Output context is NULL\n");
        OSA_mutexUnlock(&g_brix_avmux->lock);
        return -1;
    }
    int ret = av_write_trailer(slot->oc);
    if (ret < 0) {
        LOG_ERROR("Error while writing trailer(%s).\n", av_err2str(ret));
        /* Only the first failure is kept, so a trailer error does not hide an earlier write error. */
        if (slot->write_error == 0)
            slot->write_error = ret;
    }
    /* The custom I/O is flushed and freed here, so the caller's write and seek callbacks are not
       used after Finalize. Later, Close finds slot->io NULL and only frees the context. */
    if (slot->custom_io && slot->io != NULL) {
        avio_flush(slot->io);
        av_freep(&slot->io->buffer);
        avio_context_free(&slot->io);
        slot->io_buffer = NULL;
        slot->oc->pb = NULL;
    }
    handle->created = 0;
    OSA_mutexUnlock(&g_brix_avmux->lock);
    return ret < 0 ? -1 : 0;
}
