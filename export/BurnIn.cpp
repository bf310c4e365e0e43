/*
 * Re-encodes a Matroska file with text drawn on each picture. One BurnInPass per call opens the
 * input and output, then streams packets through the decoder, a buffer → drawtext → format →
 * buffersink graph, libx264 and the muxer. The graph and encoder are built from the first decoded
 * picture, so audio read before then is held and written after the header. Each step records only
 * the first failure in outcome_, and the loops stop once ok() turns false. Each picture carries
 * its overlay text as frame metadata, which drawtext prints through a %{metadata:overlay}
 * expansion.
 */
#include "BurnIn.h"

#include "FfmpegPtr.h"

extern "C" {
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavutil/dict.h>
#include <libavutil/opt.h>
}

#include <QFile>

#include <algorithm>

namespace korvex {

namespace {

using namespace ffmpeg;

// Frame metadata key under which each picture's text is set; the drawtext text option expands the
// same key.
constexpr char kOverlayKey[] = "overlay";
constexpr char kFont[] = "DejaVu Sans Mono"; // a family name fontconfig resolves

// FFmpeg's message for a negative error code, used as the outcome's detail.
QString avText(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return QString::fromLocal8Bit(text);
}

// Holds references to the caller's stamps, options and hooks, so it must not outlive burnInFile's
// arguments; one instance serves one run.
class BurnInPass {
public:
    BurnInPass(const std::vector<OverlayStamp>& stamps, const BurnInOptions& options,
               const BurnInHooks& hooks)
        : stamps_(stamps), options_(options), hooks_(hooks) {}

    // A failed open skips transcoding. The picture counts are copied whatever happened, and an
    // otherwise successful run still fails when fewer pictures were written than decoded, e.g. 300
    // decoded and 298 written reports "298 of 300 pictures".
    BurnInOutcome run(const QString& inPath, const QString& outPath) {
        if (openInput(inPath) && openOutput(outPath))
            transcode();
        outcome_.decoded = decoded_;
        outcome_.pictures = written_;
        if (outcome_.result == BurnInResult::Done && written_ != decoded_)
            fail(BurnInResult::PicturesLost,
                 QStringLiteral("%1 of %2 pictures").arg(written_).arg(decoded_));
        return outcome_;
    }

private:
    // Keeps only the first failure, so the reported cause is the earliest one. Returns false so
    // callers can write return fail(...).
    bool fail(BurnInResult result, const QString& detail) {
        if (outcome_.result == BurnInResult::Done) {
            outcome_.result = result;
            outcome_.detail = detail;
        }
        return false;
    }
    bool ok() const { return outcome_.result == BurnInResult::Done; }

    bool openInput(const QString& path) {
        AVFormatContext* ic = nullptr;
        const QByteArray name = QFile::encodeName(path);
        // avformat_open_input frees the context itself on failure, so in_ takes ownership only
        // after success.
        int r = avformat_open_input(&ic, name.constData(), nullptr, nullptr);
        if (r < 0)
            return fail(BurnInResult::InputUnreadable, avText(r));
        in_.reset(ic);
        if ((r = avformat_find_stream_info(ic, nullptr)) < 0)
            return fail(BurnInResult::InputUnreadable, avText(r));
        // A video stream is required; audio is optional, and a negative audioIn_ means the output
        // gets no sound track.
        videoIn_ = av_find_best_stream(ic, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
        if (videoIn_ < 0)
            return fail(BurnInResult::InputUnreadable, QStringLiteral("no video stream"));
        audioIn_ = av_find_best_stream(ic, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
        const AVStream* video = ic->streams[videoIn_];
        const AVCodec* codec = avcodec_find_decoder(video->codecpar->codec_id);
        if (codec == nullptr)
            return fail(BurnInResult::NoDecoder, avcodec_get_name(video->codecpar->codec_id));
        decoder_.reset(avcodec_alloc_context3(codec));
        if (!decoder_ || (r = avcodec_parameters_to_context(decoder_.get(), video->codecpar)) < 0)
            return fail(BurnInResult::NoDecoder, avText(r));
        // pkt_timebase tells the decoder the units of packet timestamps, which
        // best_effort_timestamp later depends on.
        decoder_->pkt_timebase = video->time_base;
        decoder_->thread_count = 0; // as many as the machine has
        if ((r = avcodec_open2(decoder_.get(), codec, nullptr)) < 0)
            return fail(BurnInResult::NoDecoder, avText(r));
        return true;
    }

    bool openOutput(const QString& path) {
        AVFormatContext* oc = nullptr;
        const QByteArray name = QFile::encodeName(path);
        // The container is forced to Matroska whatever the path's extension.
        int r = avformat_alloc_output_context2(&oc, nullptr, "matroska", name.constData());
        if (r < 0 || oc == nullptr)
            return fail(BurnInResult::WriteFailed, avText(r));
        out_.reset(oc);
        // Opens the path for writing, truncating any file already there.
        if ((r = avio_open(&oc->pb, name.constData(), AVIO_FLAG_WRITE)) < 0)
            return fail(BurnInResult::WriteFailed, avText(r));
        // Container metadata is copied from the input.
        av_dict_copy(&oc->metadata, in_->metadata, 0);
        if (audioIn_ >= 0) {
            AVStream* st = avformat_new_stream(oc, nullptr);
            if (st == nullptr ||
                avcodec_parameters_copy(st->codecpar, in_->streams[audioIn_]->codecpar) < 0)
                return fail(BurnInResult::WriteFailed, QStringLiteral("no audio track"));
            // codec_tag is cleared so Matroska chooses its own tag instead of carrying the input
            // container's.
            st->codecpar->codec_tag = 0;
            // The muxer may change this time base when it writes the header, which is why
            // writeAudio rescales each packet to audioOut_'s value at that point.
            st->time_base = in_->streams[audioIn_]->time_base;
            audioOut_ = st;
        }
        return true;
    }

    // The filter graph and the encoder follow the first decoded picture, whose format is the
    // one that matters.
    bool setUp(const AVFrame* first) {
        const AVStream* video = in_->streams[videoIn_];
        graph_.reset(avfilter_graph_alloc());
        if (!graph_)
            return fail(BurnInResult::FilterFailed, avText(AVERROR(ENOMEM)));
        // A picture with no aspect ratio (numerator 0) is treated as square pixels, because the
        // buffer source needs a valid ratio.
        const AVRational sar =
            first->sample_aspect_ratio.num > 0 ? first->sample_aspect_ratio : AVRational{1, 1};
        // The buffer source is described by the first picture: its size, its pixel format as the
        // numeric AVPixelFormat, the input stream's time base (so picture pts pass through
        // unchanged) and the aspect ratio.
        const QByteArray args = QStringLiteral("video_size=%1x%2:pix_fmt=%3:time_base=%4/%5:"
                                               "pixel_aspect=%6/%7")
                                    .arg(first->width)
                                    .arg(first->height)
                                    .arg(first->format)
                                    .arg(video->time_base.num)
                                    .arg(video->time_base.den)
                                    .arg(sar.num)
                                    .arg(sar.den)
                                    .toLatin1();
        int r = avfilter_graph_create_filter(&source_, avfilter_get_by_name("buffer"), "in",
                                             args.constData(), nullptr, graph_.get());
        if (r < 0)
            return fail(BurnInResult::FilterFailed, avText(r));
        const AVFilter* drawtext = avfilter_get_by_name("drawtext");
        // drawtext is optional in FFmpeg builds. It is allocated unconfigured and its options are
        // set one by one, so an error names the option that failed.
        AVFilterContext* text = drawtext == nullptr
                                    ? nullptr
                                    : avfilter_graph_alloc_filter(graph_.get(), drawtext, "text");
        if (text == nullptr)
            return fail(BurnInResult::FilterFailed, QStringLiteral("FFmpeg has no drawtext"));
        // Large enough to read on a phone screen, small enough to leave the road visible.
        const int fontSize = std::max(12, first->height / 24);
        // A 1080-line picture gives fontSize 45, border 11 and margin 22; a 240-line picture hits
        // the floors of 12, 3 and 6.
        const QByteArray size = QByteArray::number(fontSize);
        const QByteArray border = QByteArray::number(std::max(2, fontSize / 4));
        const QByteArray margin = QByteArray::number(std::max(4, fontSize / 2));
        // The text option is the %{metadata:overlay} expansion, so drawtext prints whatever each
        // frame carries under that key. line_spacing reuses the border so boxed lines stay apart.
        // y = h-th-margin sets the text's bottom margin pixels above the picture's bottom edge.
        const std::pair<const char*, QByteArray> options[] = {
            {"font", kFont},        {"text", QByteArrayLiteral("%{metadata:") + kOverlayKey + '}'},
            {"fontcolor", "white"}, {"fontsize", size},
            {"box", "1"},           {"boxcolor", "black@0.6"},
            {"boxborderw", border}, {"line_spacing", border},
            {"x", margin},          {"y", "h-th-" + margin},
        };
        // AV_OPT_SEARCH_CHILDREN lets the option reach the filter's private class, where
        // drawtext's options live.
        for (const auto& [key, value] : options)
            if ((r = av_opt_set(text, key, value.constData(), AV_OPT_SEARCH_CHILDREN)) < 0)
                return fail(BurnInResult::FilterFailed,
                            QStringLiteral("drawtext %1: %2").arg(key, avText(r)));
        // The font is resolved during initialisation, so an unknown family fails here and the
        // message names it.
        if ((r = avfilter_init_str(text, nullptr)) < 0)
            return fail(BurnInResult::FilterFailed,
                        QStringLiteral("drawtext with the font \"%1\": %2").arg(kFont, avText(r)));
        AVFilterContext* format = nullptr;
        // The format filter converts to yuv420p for the encoder, and graph_config negotiates the
        // links between the filters. The || chain stops at the first failing call, and r then
        // holds that call's error.
        if ((r = avfilter_graph_create_filter(&format, avfilter_get_by_name("format"), "format",
                                              "pix_fmts=yuv420p", nullptr, graph_.get())) < 0 ||
            (r = avfilter_graph_create_filter(&sink_, avfilter_get_by_name("buffersink"), "out",
                                              nullptr, nullptr, graph_.get())) < 0 ||
            (r = avfilter_link(source_, 0, text, 0)) < 0 ||
            (r = avfilter_link(text, 0, format, 0)) < 0 ||
            (r = avfilter_link(format, 0, sink_, 0)) < 0 ||
            (r = avfilter_graph_config(graph_.get(), nullptr)) < 0)
            return fail(BurnInResult::FilterFailed, avText(r));
        // The encoder opens only once the graph exists, because its size, format and time base are
        // read from the sink.
        return openEncoder(first, sar);
    }

    bool openEncoder(const AVFrame* first, AVRational sar) {
        const AVCodec* codec = avcodec_find_encoder_by_name("libx264");
        if (codec == nullptr)
            return fail(BurnInResult::NoEncoder, QStringLiteral("libx264"));
        const AVStream* video = in_->streams[videoIn_];
        encoder_.reset(avcodec_alloc_context3(codec));
        if (!encoder_)
            return fail(BurnInResult::NoEncoder, avText(AVERROR(ENOMEM)));
        AVCodecContext* e = encoder_.get();
        // Size, pixel format and time base come from the configured sink rather than the decoder,
        // so they match what the graph outputs.
        e->width = av_buffersink_get_w(sink_);
        e->height = av_buffersink_get_h(sink_);
        e->pix_fmt = AVPixelFormat(av_buffersink_get_format(sink_));
        e->time_base = av_buffersink_get_time_base(sink_);
        e->sample_aspect_ratio = sar;
        // avg_frame_rate is preferred; when the stream gives none (numerator 0), r_frame_rate is
        // used.
        e->framerate = video->avg_frame_rate.num > 0 ? video->avg_frame_rate : video->r_frame_rate;
        // The colour description is copied from the first picture so the re-encoded video is
        // tagged like the source.
        e->color_range = first->color_range;
        e->color_primaries = first->color_primaries;
        e->color_trc = first->color_trc;
        e->colorspace = first->colorspace;
        e->thread_count = 0;
        // When the container wants global headers, as Matroska does, the encoder puts its
        // parameter sets in extradata for the track header.
        if (out_->oformat->flags & AVFMT_GLOBALHEADER)
            e->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        AVDictionary* opts = nullptr;
        // The temporary QByteArray from toLatin1 lives until the end of the statement, long enough
        // for av_dict_set to copy the string.
        av_dict_set(&opts, "preset", options_.preset.toLatin1().constData(), 0);
        // Quality is clamped to x264's CRF range, so 60 becomes 51 and -3 becomes 0.
        av_dict_set_int(&opts, "crf", std::clamp(options_.quality, 0, 51), 0);
        const int r = avcodec_open2(e, codec, &opts);
        // avcodec_open2 leaves any options libx264 did not use in opts; they are freed without
        // being reported.
        av_dict_free(&opts);
        if (r < 0)
            return fail(BurnInResult::NoEncoder, avText(r));
        // The audio track was created in openOutput, so when the input has sound, audio is stream
        // 0 and video stream 1.
        AVStream* st = avformat_new_stream(out_.get(), nullptr);
        if (st == nullptr || avcodec_parameters_from_context(st->codecpar, e) < 0)
            return fail(BurnInResult::WriteFailed, QStringLiteral("no video track"));
        st->time_base = e->time_base;
        st->sample_aspect_ratio = sar;
        videoOut_ = st;
        // The header can be written only now, with both tracks set up.
        return writeHeader();
    }

    bool writeHeader() {
        const int r = avformat_write_header(out_.get(), nullptr);
        if (r < 0)
            return fail(BurnInResult::WriteFailed, avText(r));
        headerWritten_ = true;
        // Audio buffered before the header is written in read order; the first failing packet
        // stops the flush and its failure is recorded.
        for (PacketPtr& p : pendingAudio_)
            if (!writeAudio(p.get()))
                return false;
        pendingAudio_.clear();
        return true;
    }

    bool writeAudio(AVPacket* p) {
        // Timestamps move from the input audio time base to the muxer's. pos is cleared because an
        // input file offset means nothing in the output.
        av_packet_rescale_ts(p, in_->streams[audioIn_]->time_base, audioOut_->time_base);
        p->stream_index = audioOut_->index;
        p->pos = -1;
        const int r = av_interleaved_write_frame(out_.get(), p);
        return r >= 0 || fail(BurnInResult::WriteFailed, avText(r));
    }

    // Finds the stamp in force at pts: upper_bound gives the first stamp strictly after the
    // picture's millisecond time, and the one before it applies. With stamps at 0, 1000 and 2000
    // ms, a picture at 1500 ms gets the 1000 ms text, and a picture at -40 ms gets the first text.
    // With no stamps it returns a static empty string, so the returned reference stays valid.
    const QString& textAt(int64_t pts) const {
        static const QString none;
        if (stamps_.empty())
            return none;
        // Stamps are in file milliseconds, so pts is converted from the video time base to 1/1000.
        const int64_t ms = av_rescale_q(pts, in_->streams[videoIn_]->time_base, {1, 1000});
        auto after =
            std::upper_bound(stamps_.begin(), stamps_.end(), ms,
                             [](int64_t at, const OverlayStamp& s) { return at < s.fileMs; });
        return after == stamps_.begin() ? stamps_.front().text : std::prev(after)->text;
    }

    // Pulls every picture the decoder has ready and pushes each through the graph. EAGAIN (more
    // input needed) and EOF (fully drained) both end the loop normally.
    bool drainDecoder() {
        for (;;) {
            const int r = avcodec_receive_frame(decoder_.get(), frame_.get());
            if (r == AVERROR(EAGAIN) || r == AVERROR_EOF)
                return true;
            if (r < 0)
                return fail(BurnInResult::PicturesLost, avText(r));
            ++decoded_;
            // best_effort_timestamp supplies a time when the picture's own pts is missing, so the
            // graph and the stamp lookup get a usable value.
            frame_->pts = frame_->best_effort_timestamp;
            // The graph and encoder are built on the first decoded picture; every later picture
            // goes into the graph configured for it.
            if (!graph_ && !setUp(frame_.get()))
                return false;
            // The text is attached under kOverlayKey for drawtext to read. The temporary from
            // toUtf8 lives through the call, and av_dict_set copies the string.
            av_dict_set(&frame_->metadata, kOverlayKey, textAt(frame_->pts).toUtf8().constData(),
                        0);
            // Without AV_BUFFERSRC_FLAG_KEEP_REF the source takes over the frame's references; the
            // unref then leaves frame_ empty for the next receive either way.
            const int added = av_buffersrc_add_frame_flags(source_, frame_.get(), 0);
            av_frame_unref(frame_.get());
            if (added < 0)
                return fail(BurnInResult::FilterFailed, avText(added));
            if (!drainFilter())
                return false;
        }
    }

    bool drainFilter() {
        for (;;) {
            const int r = av_buffersink_get_frame(sink_, filtered_.get());
            if (r == AVERROR(EAGAIN) || r == AVERROR_EOF)
                return true;
            if (r < 0)
                return fail(BurnInResult::FilterFailed, avText(r));
            // pict_type is reset so libx264 chooses picture types itself rather than following the
            // decoder's.
            filtered_->pict_type = AV_PICTURE_TYPE_NONE;
            const int sent = avcodec_send_frame(encoder_.get(), filtered_.get());
            av_frame_unref(filtered_.get());
            if (sent < 0)
                return fail(BurnInResult::EncodeFailed, avText(sent));
            if (!drainEncoder())
                return false;
        }
    }

    bool drainEncoder() {
        for (;;) {
            const int r = avcodec_receive_packet(encoder_.get(), packet_.get());
            if (r == AVERROR(EAGAIN) || r == AVERROR_EOF)
                return true;
            if (r < 0)
                return fail(BurnInResult::EncodeFailed, avText(r));
            // Packets come out in the encoder's time base and are rescaled to the track's, which
            // the muxer may have changed when it wrote the header.
            av_packet_rescale_ts(packet_.get(), encoder_->time_base, videoOut_->time_base);
            packet_->stream_index = videoOut_->index;
            const int w = av_interleaved_write_frame(out_.get(), packet_.get());
            if (w < 0)
                return fail(BurnInResult::WriteFailed, avText(w));
            // written_ counts video packets handed to the muxer; run compares it with decoded_.
            ++written_;
            if (hooks_.progress)
                hooks_.progress(written_, std::max(hooks_.expectedPictures, decoded_));
        }
    }

    // Reads packets until end of file or a recorded failure, sending video to the decoder and
    // audio to the muxer (or to the pending list before the header). It then flushes the decoder,
    // the graph and the encoder, in that order, and finishes the file.
    void transcode() {
        frame_.reset(av_frame_alloc());
        filtered_.reset(av_frame_alloc());
        packet_.reset(av_packet_alloc());
        PacketPtr read(av_packet_alloc());
        // One frame, one filtered frame and one packet are reused for the whole run.
        if (!frame_ || !filtered_ || !packet_ || !read) {
            fail(BurnInResult::EncodeFailed, avText(AVERROR(ENOMEM)));
            return;
        }
        int r = 0;
        while (ok() && (r = av_read_frame(in_.get(), read.get())) >= 0) {
            // stop is checked once per packet read.
            if (hooks_.stop && hooks_.stop()) {
                fail(BurnInResult::Stopped, QString());
                break;
            }
            if (read->stream_index == videoIn_) {
                const int sent = avcodec_send_packet(decoder_.get(), read.get());
                // A damaged picture is counted by what comes out, not refused here.
                if (sent < 0 && sent != AVERROR(EAGAIN))
                    qWarning("burn-in: a picture could not be decoded: %s",
                             avText(sent).toLocal8Bit().constData());
                // drainDecoder records any failure in outcome_, and the loop condition sees it
                // through ok().
                drainDecoder();
            } else if (audioOut_ != nullptr && read->stream_index == audioIn_) {
                if (headerWritten_)
                    writeAudio(read.get());
                else
                    pendingAudio_.emplace_back(av_packet_clone(read.get()));
            }
            av_packet_unref(read.get());
        }
        if (!ok())
            return;
        // Any read error other than end of file means the input could not be read to its end.
        if (r != AVERROR_EOF) {
            fail(BurnInResult::InputUnreadable, avText(r));
            return;
        }
        // A null packet puts the decoder into draining, so it returns the pictures it still holds.
        avcodec_send_packet(decoder_.get(), nullptr);
        if (!drainDecoder())
            return;
        // If there is still no graph after draining, not one picture was decoded, so there is no
        // encoder and nothing to write.
        if (!graph_) {
            fail(BurnInResult::InputUnreadable, QStringLiteral("no picture could be decoded"));
            return;
        }
        // A null frame marks the end of stream, so the graph passes on the frames it holds; the
        // null frame sent to the encoder below does the same for delayed packets.
        if ((r = av_buffersrc_add_frame_flags(source_, nullptr, 0)) < 0) {
            fail(BurnInResult::FilterFailed, avText(r));
            return;
        }
        if (!drainFilter())
            return;
        avcodec_send_frame(encoder_.get(), nullptr);
        if (!drainEncoder())
            return;
        // The trailer completes the Matroska file; the output is whole only after it and the close
        // that follows.
        if ((r = av_write_trailer(out_.get())) < 0) {
            fail(BurnInResult::WriteFailed, avText(r));
            return;
        }
        if ((r = avio_closep(&out_->pb)) < 0)
            fail(BurnInResult::WriteFailed, avText(r));
    }

    // References to burnInFile's arguments, valid only while run executes.
    const std::vector<OverlayStamp>& stamps_;
    const BurnInOptions& options_;
    const BurnInHooks& hooks_;
    BurnInOutcome outcome_;

    InputPtr in_;
    OutputPtr out_;
    int videoIn_ = -1;
    int audioIn_ = -1;
    AVStream* videoOut_ = nullptr; // owned by out_
    AVStream* audioOut_ = nullptr; // owned by out_
    CodecContextPtr decoder_;
    CodecContextPtr encoder_;
    FilterGraphPtr graph_;
    AVFilterContext* source_ = nullptr; // owned by graph_
    AVFilterContext* sink_ = nullptr;   // owned by graph_
    FramePtr frame_;
    FramePtr filtered_;
    PacketPtr packet_;
    std::vector<PacketPtr> pendingAudio_; // sound read before the video track could be set up
    bool headerWritten_ = false;
    // decoded_ counts pictures out of the decoder and written_ counts packets into the muxer; run
    // compares the two.
    int decoded_ = 0;
    int written_ = 0;
};

} // namespace

// Each call uses a fresh pass, whose FFmpeg objects are released when it returns.
BurnInOutcome burnInFile(const QString& inPath, const QString& outPath,
                         const std::vector<OverlayStamp>& stamps, const BurnInOptions& options,
                         const BurnInHooks& hooks) {
    return BurnInPass(stamps, options, hooks).run(inPath, outPath);
}

// Done and Stopped return fixed words and ignore the detail. Every other result adds the library's
// detail in parentheses when there is one.
QString burnInResultText(const BurnInOutcome& o) {
    QString what;
    switch (o.result) {
    case BurnInResult::Done:
        return QStringLiteral("burned in");
    case BurnInResult::Stopped:
        return QStringLiteral("stopped while burning in the overlay");
    case BurnInResult::InputUnreadable:
        what = QStringLiteral("the exported video could not be read back to burn in the overlay");
        break;
    case BurnInResult::NoDecoder:
        what = QStringLiteral("no decoder for the exported video");
        break;
    case BurnInResult::NoEncoder:
        what = QStringLiteral("the H.264 encoder (libx264) is not available");
        break;
    case BurnInResult::FilterFailed:
        what = QStringLiteral("the overlay text could not be drawn");
        break;
    case BurnInResult::PicturesLost:
        what = QStringLiteral("pictures were lost while burning in the overlay");
        break;
    case BurnInResult::EncodeFailed:
        what = QStringLiteral("the video could not be encoded again");
        break;
    case BurnInResult::WriteFailed:
        what = QStringLiteral("the video with the overlay could not be written");
        break;
    }
    return o.detail.isEmpty() ? what : QStringLiteral("%1 (%2)").arg(what, o.detail);
}

} // namespace korvex
