/* Private state of the MP4 demuxer: one slot per open input and one output per input stream. */
#ifndef VELSOR_AV_DEMUXER_INTERNAL_H
#define VELSOR_AV_DEMUXER_INTERNAL_H

#include "velsor_av_demuxer.h"

#include <libavcodec/avcodec.h>
#include <libavcodec/bsf.h>
#include <libavformat/avformat.h>

typedef struct {
    int active; /* 0: the stream's packets are dropped */
    int kind;
    int codec;
    AVBSFContext* filter; /* to Annex-B video / raw AAC, or NULL */
    AVFormatContext* oc;  /* raw elementary-stream muxer, or NULL to pass packets as they are */
    int file_open;        /* files mode: oc->pb is a file of ours */
    AVRational time_base; /* output time base */
} BRIX_AVDEMUX_OUTPUT;

typedef struct {
    BRIX_AV_DEMUX_CONTEXT* owner;
    void* user;
    AVFormatContext* ic;
    AVIOContext* input_io;
    BRIX_AVDEMUX_OUTPUT* outputs;
    unsigned output_count;
    AVPacket* packet;
    AVPacket* filtered;
    int64_t total;
    int stopped; /* the caller's callback asked to stop */
} BRIX_AVDEMUX_SLOT;

/* Describes the tracks of slot->ic into the caller's context. */
void __brix_avdemux_utils_describe_tracks(BRIX_AVDEMUX_SLOT* slot);
/* Prepares one output per described stream; 0 or -1. */
int __brix_avdemux_utils_open_outputs(BRIX_AVDEMUX_SLOT* slot);
/* Hands one packet of input stream index to its output; 0, or -1 on an output error. */
int __brix_avdemux_utils_route_packet(BRIX_AVDEMUX_SLOT* slot, AVPacket* pkt);
/* Drains the filters and writes the trailers. */
void __brix_avdemux_utils_finish_outputs(BRIX_AVDEMUX_SLOT* slot);
void __brix_avdemux_utils_close_outputs(BRIX_AVDEMUX_SLOT* slot);
/* Hands every sample of the described tracks of slot->ic to cb; the number handed, or -1. */
int64_t __brix_avdemux_utils_list_samples(BRIX_AVDEMUX_SLOT* slot, void* user,
                                          BRIX_AV_DEMUX_SAMPLE_CB cb);

#endif
