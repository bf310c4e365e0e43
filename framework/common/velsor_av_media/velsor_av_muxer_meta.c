/* Container metadata of a muxer output and the private copy of the caller's parameter record. */
#include "osal_log.h"
#include "velsor_av_muxer_internal.h"

#include <stdlib.h>
#include <string.h>
#include <time.h>

/* Written as encoding_tool whenever the record's encoding_tool field is empty. */
#define DEFAULT_ENCODING_TOOL "KORVEX_REC"

/* Copies a fixed-size text field that may lack its terminator. */
static void copy_field(char* dst, size_t dst_size, const char* src, size_t src_size) {
    /* strnlen keeps the read inside the source field, and n is clamped so the terminator fits. For
       example, a full 2000-byte field copied into 1024 bytes keeps 1023 characters. */
    size_t n = strnlen(src, src_size);
    if (n >= dst_size)
        n = dst_size - 1;
    memcpy(dst, src, n);
    dst[n] = '\0';
}

static void set_optional(AVDictionary** dict, const char* key, const char* value, size_t size) {
    /* A NULL key, as Matroska has for album, or an empty value adds nothing, so absent tags never
       appear as empty entries. */
    if (key == NULL || value[0] == '\0')
        return;
    char text[1024];
    copy_field(text, sizeof text, value, size);
    av_dict_set(dict, key, text, 0);
}

/* Always returns 0; the results of av_dict_set are not checked. */
int __brix_avmux_utils_set_metadata(BRIX_AVMUX_SLOT* slot, const BRIX_AV_MUX_PARAM* param) {
    /* Matroska outputs get uppercase tag names, and some differ in name: album_artist becomes
       DIRECTOR and comment becomes SUMMARY. */
    const int mkv = param->container == BRIX_AV_MUX_CONTAINER_MATROSKA;
    AVDictionary** dict = &slot->oc->metadata;
    char text[1024];

    if (param->encoding_tool[0] != '\0')
        copy_field(text, sizeof text, param->encoding_tool, sizeof param->encoding_tool);
    else
        strcpy(text, DEFAULT_ENCODING_TOOL);
    av_dict_set(dict, "encoding_tool", text, 0);

    /* A positive creation_time from the record is used as seconds since the epoch; otherwise the
       current time is used. Either is formatted as UTC. */
    time_t now = param->creation_time > 0 ? (time_t)param->creation_time : time(NULL);
    struct tm utc;
    char stamp[32] = "";
    /* If the time cannot be converted, the stamp stays empty and is still set. */
    if (gmtime_r(&now, &utc) != NULL)
        strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%SZ", &utc);
    av_dict_set(dict, "creation_time", stamp, 0);

    /* An empty title is written as "Unknown", under the container's title key. */
    if (param->title[0] != '\0')
        copy_field(text, sizeof text, param->title, sizeof param->title);
    else
        strcpy(text, "Unknown");
    av_dict_set(dict, mkv ? "TITLE" : "title", text, 0);

/* Each tag passes its field's full size, so copy_field never reads past the fixed field. */
#define OPTIONAL_TAG(field, mp4_key, mkv_key)                                                      \
    set_optional(dict, mkv ? mkv_key : mp4_key, param->field, sizeof param->field)
    OPTIONAL_TAG(date, "date", "DATE_RELEASED");
    OPTIONAL_TAG(artist, "artist", "ARTIST");
    OPTIONAL_TAG(album_artist, "album_artist", "DIRECTOR");
    OPTIONAL_TAG(composer, "composer", "COMPOSER");
    OPTIONAL_TAG(comment, "comment", "SUMMARY");
    OPTIONAL_TAG(album, "album", NULL);
    OPTIONAL_TAG(genre, "genre", "GENRE");
    OPTIONAL_TAG(description, "description", "DESCRIPTION");
    OPTIONAL_TAG(synopsis, "synopsis", "SYNOPSIS");
#undef OPTIONAL_TAG
    return 0;
}

/* Returns NULL for a zero count, so callers treat NULL as a failure only when the count is
   positive. */
static void* duplicate(const void* src, size_t count, size_t size) {
    if (count == 0)
        return NULL;
    void* copy = malloc(count * size);
    if (copy != NULL)
        memcpy(copy, src, count * size);
    return copy;
}

/* Chapter arrays are deep-copied. On failure, chapter_count is already set and unfilled entries
   are zeroed, so free_param can free the partial copy. */
static int copy_chapters(BRIX_AV_MUX_PARAM* dst, const BRIX_AV_MUX_PARAM* src) {
    dst->chapter_count = 0;
    dst->chapters = NULL;
    if (src->chapter_count <= 0)
        return 0;
    dst->chapters = calloc((size_t)src->chapter_count, sizeof *dst->chapters);
    if (dst->chapters == NULL)
        return -1;
    dst->chapter_count = src->chapter_count;
    for (int i = 0; i < src->chapter_count; i++) {
        const BRIX_AV_MUX_CHAPTER* from = &src->chapters[i];
        BRIX_AV_MUX_CHAPTER* to = &dst->chapters[i];
        to->starts = duplicate(from->starts, (size_t)from->start_count, sizeof(int32_t));
        to->ends = duplicate(from->ends, (size_t)from->end_count, sizeof(int32_t));
        if ((from->start_count > 0 && to->starts == NULL) ||
            (from->end_count > 0 && to->ends == NULL))
            return -1;
        to->start_count = from->start_count;
        to->end_count = from->end_count;
    }
    return 0;
}

/* Shallow copy first; every pointer field is then cleared so the slot never points into caller
   memory. */
int __brix_avmux_utils_copy_param(BRIX_AVMUX_SLOT* slot, const BRIX_AV_MUX_PARAM* param) {
    BRIX_AV_MUX_PARAM* copy = &slot->param;
    *copy = *param;
    copy->audio = NULL;
    copy->video = NULL;
    copy->subt = NULL;
    copy->attach = NULL;
    copy->chapters = NULL;
    copy->chapter_count = 0;
    copy->file_path = NULL; /* the caller's; the slot keeps the output name */

    copy->audio = duplicate(param->audio, (size_t)param->audio_count, sizeof *param->audio);
    /* Only video tracks with a codec are copied, so copy->video matches slot->video index for
       index. */
    copy->video_count = slot->video_count;
    if (slot->video_count > 0) {
        copy->video = calloc((size_t)slot->video_count, sizeof *copy->video);
        for (int i = 0, n = 0; copy->video != NULL && i < param->video_count; i++)
            if (param->video[i].codec != BRIX_AV_CODEC_VIDEO_NONE)
                copy->video[n++] = param->video[i];
    }
    copy->subt = duplicate(param->subt, (size_t)param->subt_count, sizeof *param->subt);
    copy->attach = duplicate(param->attach, (size_t)param->attach_count, sizeof *param->attach);
    /* Because || short-circuits, copy_chapters runs only when the array copies succeeded. Partial
       copies stay in slot->param for free_param. */
    int failed = (param->audio_count > 0 && copy->audio == NULL) ||
                 (slot->video_count > 0 && copy->video == NULL) ||
                 (param->subt_count > 0 && copy->subt == NULL) ||
                 (param->attach_count > 0 && copy->attach == NULL) ||
                 copy_chapters(copy, param) != 0;
    if (failed) {
        LOG_ERROR("Not enough memory\n");
        return -1;
    }
    return 0;
}

/* Pointers and chapter_count are reset, so calling this again only frees NULL. */
void __brix_avmux_utils_free_param(BRIX_AVMUX_SLOT* slot) {
    BRIX_AV_MUX_PARAM* copy = &slot->param;
    for (int i = 0; copy->chapters != NULL && i < copy->chapter_count; i++) {
        free(copy->chapters[i].starts);
        free(copy->chapters[i].ends);
    }
    free(copy->chapters);
    free(copy->audio);
    free(copy->video);
    free(copy->subt);
    free(copy->attach);
    copy->chapters = NULL;
    copy->audio = NULL;
    copy->video = NULL;
    copy->subt = NULL;
    copy->attach = NULL;
    copy->chapter_count = 0;
}
