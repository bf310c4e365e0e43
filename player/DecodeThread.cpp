#include "DecodeThread.h"

#include "CatalogueTypes.h"
#include "PlaybackHosts.h"
#include "ReadThread.h"

#include <QDebug>

namespace korvex::player {

namespace {
constexpr int kReverseQueueLimit = 40;
constexpr int kFastForwardQueueLimit = 20;
constexpr int kQueueLimit = 10;
constexpr int kVerdictWeight = 400;
constexpr qint64 kSlowNanosecondsPerWeight = 3500000;

// Decoding cost of a picture relative to 1280 x 720.
int weightOf(uint8_t resolution) {
    switch (resolution) {
    case 4:
    case 14:
    case 18:
        return 1;
    case 12:
    case 13:
    case 15:
        return 2;
    case 16:
        return 4;
    default:
        return 0;
    }
}
} // namespace

DecodeThread::DecodeThread(ReadThread* reader, QObject* parent) : QThread(parent), reader_(reader) {
    for (int i = 0; i < kVideoSlots; ++i)
        decoders_[size_t(i)] = std::make_unique<H265Decoder>(i);
}

DecodeThread::~DecodeThread() {
    stop();
    clearQueuesLocked();
    clearReverseStacks();
}

void DecodeThread::setMediaKind(int kind) {
    codec_ = kind == kBankMedia ? kCodecH264 : kCodecH265;
}

void DecodeThread::setChannelCount(int count) {
    channelCount_ = std::min(count, kVideoSlots);
}

int DecodeThread::initCodec(const ChannelTable& channels) {
    stop();
    QMutexLocker lock(&control_);
    stop_ = false;
    pause_ = false;
    for (size_t i = 0; i < channels.size() && i < decoders_.size(); ++i) {
        if (decoders_[i]->initCodec(codec_, channels[i].width, channels[i].height) != 0) {
            qDebug("DecodeThread::initCodec error");
            return -1;
        }
    }
    QThread::start(QThread::InheritPriority);
    return 0;
}

void DecodeThread::stop() {
    {
        QMutexLocker lock(&control_);
        stop_ = true;
    }
    if (QThread::currentThread() != this)
        wait();
}

void DecodeThread::pause() {
    QMutexLocker lock(&control_);
    pause_ = true;
}

void DecodeThread::resume() {
    QMutexLocker lock(&control_);
    pause_ = false;
}

int DecodeThread::queueSize(int channel) const {
    return channel >= 0 && channel < kVideoSlots ? output_[size_t(channel)].size() : 0;
}

std::optional<RecordHeader> DecodeThread::peekFrame(int channel) const {
    if (channel < 0 || channel >= kVideoSlots)
        return std::nullopt;
    return output_[size_t(channel)].peekHeader();
}

H26xFrameItem* DecodeThread::takeFrame(int channel) {
    return channel >= 0 && channel < kVideoSlots ? output_[size_t(channel)].take() : nullptr;
}

void DecodeThread::clearQueues() {
    if (QThread::currentThread() == this) {
        clearQueuesLocked();
        return;
    }
    QMutexLocker pass(&pass_);
    clearQueuesLocked();
}

void DecodeThread::clearQueuesLocked() {
    finishedAtStart_.fill(false);
    for (int c = 0; c < kVideoSlots; ++c) {
        keyFrameSeen_[size_t(c)] = false;
        output_[size_t(c)].clear();
        // Pictures still inside a decoder belong to the old place in the recording.
        decoders_[size_t(c)]->flush();
    }
}

void DecodeThread::clearReverseStacks() {
    for (auto& stack : reverseStacks_)
        stack.clear();
}

void DecodeThread::run() {
    qDebug("DecodeThread::run...start");
    {
        QMutexLocker pass(&pass_);
        keyFrameSeen_.fill(false);
        for (auto& decoder : decoders_)
            decoder->flush();
        // A group left over from an earlier reverse run belongs to another place.
        clearReverseStacks();
        // Until the render thread says otherwise, decode in the direction the frames are read.
        reverse_ = reader_->direction() == kReadBackward;
        previousReverse_ = reverse_;
        decodedOnly_ = -1;
        decodedThrough_ = 0;
        finishedAtStart_.fill(false);
    }
    timer_.start();
    decodeNanoseconds_ = 0;
    decodeWeight_ = 0;
    verdictTaken_ = false;
    while (!stop_) {
        while (!pause_) {
            {
                QMutexLocker pass(&pass_);
                decodePass(reverse_);
            }
            msleep(1);
            if (stop_)
                break;
        }
        if (stop_)
            break;
        msleep(50);
    }
    {
        QMutexLocker pass(&pass_);
        clearQueuesLocked();
        clearReverseStacks();
    }
    qDebug("[%s::%d]DecodeThread...end", "run", 272);
}

int DecodeThread::chooseChannels() {
    if (layoutHost_ == nullptr)
        return -1;
    const int only = layoutHost_->layoutMode() == 0 ? layoutHost_->selectedPane() : -1;
    if (only == decodedOnly_)
        return only;
    // Every channel starts again at its next key frame. They are all at the same place in the
    // read queues (the hidden ones were dropped in step with the shown one), so they start at
    // the same instant; the pictures already decoded for the shown channel would keep it a
    // decode queue behind the others.
    clearQueuesLocked();
    clearReverseStacks();
    decodedOnly_ = only;
    return only;
}

void DecodeThread::decodePass(bool reverse) {
    const int only = chooseChannels();
    const int count = channelCount_;
    for (int c = 0; c < count && c < kVideoSlots; ++c) {
        if (stop_)
            return;
        if (!decodes(only, c)) {
            // Not shown: its frames go as far as the shown channel's have been taken, so it
            // is at the same place when it is shown again.
            reader_->dropVideoThrough(c, decodedThrough_);
            continue;
        }
        const int limit = reverse                           ? kReverseQueueLimit
                          : renderMode_ == kModeFastForward ? kFastForwardQueueLimit
                                                            : kQueueLimit;
        if (output_[size_t(c)].size() > limit)
            continue;
        if (reverse && reader_->reachedStart() && reader_->videoQueueSize(c) == 0) {
            finishAtStart(c);
            continue;
        }
        decodeChannel(c, reverse);
    }
}

void DecodeThread::finishAtStart(int channel) {
    const size_t c = size_t(channel);
    if (finishedAtStart_[c])
        return;
    finishedAtStart_[c] = true;
    // The decoder's last pictures, then the oldest group, newest first.
    decoders_[c]->drain(
        [&](H26xFrameItemPtr picture) { takePicture(channel, true, std::move(picture)); });
    for (H26xFrameItemPtr& item : reverseStacks_[c])
        output_[c].append(std::move(item));
    reverseStacks_[c].clear();
}

void DecodeThread::decodeChannel(int channel, bool reverse) {
    H26xFrameItemPtr frame(reader_->takeVideo(channel));
    if (!frame) {
        msleep(5);
        return;
    }
    decodedThrough_ = std::max(decodedThrough_, frame->readOrder);
    const size_t c = size_t(channel);
    if (frame->header.frameIndex == 0)
        keyFrameSeen_[c] = true;
    else if (!keyFrameSeen_[c])
        return; // undecodable without its key frame

    if (reverse != previousReverse_) {
        previousReverse_ = reverse;
        clearQueuesLocked();
        clearReverseStacks();
        keyFrameSeen_[c] = frame->header.frameIndex == 0;
        if (!keyFrameSeen_[c])
            return;
    }

    QElapsedTimer clock;
    clock.start();
    decoders_[c]->decode(
        frame->data(), frame->size(), frame->header,
        [&](H26xFrameItemPtr picture) { takePicture(channel, reverse, std::move(picture)); });
    weighDecoding(frame->header.resolution, clock.nsecsElapsed());
}

void DecodeThread::takePicture(int channel, bool reverse, H26xFrameItemPtr picture) {
    if (!picture)
        return;
    const size_t c = size_t(channel);
    const bool keyFrame = picture->header.frameIndex == 0;
    if (!reverse) {
        output_[c].append(std::move(picture));
        return;
    }
    // A key frame closes the group after it in time: that group leaves newest first.
    if (keyFrame) {
        for (H26xFrameItemPtr& item : reverseStacks_[c])
            output_[c].append(std::move(item));
        reverseStacks_[c].clear();
    }
    reverseStacks_[c].push_front(std::move(picture));
}

void DecodeThread::weighDecoding(uint8_t resolution, qint64 nanoseconds) {
    if (resolution >= 19)
        return;
    const int weight = weightOf(resolution);
    if (weight == 0)
        return;
    decodeNanoseconds_ += nanoseconds;
    decodeWeight_ += weight;
    if (verdictTaken_ || decodeWeight_ <= kVerdictWeight)
        return;
    verdictTaken_ = true;
    const qint64 perWeight = decodeNanoseconds_ / decodeWeight_;
    if (perWeight > kSlowNanosecondsPerWeight) {
        qDebug("DecodeThread: %lld ns per 1280x720 picture; showing one channel",
               static_cast<long long>(perWeight));
        if (layoutHost_ != nullptr)
            layoutHost_->decodingTooSlow(channelCount_);
    }
}

} // namespace korvex::player
