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
    const int mode = layoutHost_->layoutMode();
    if (mode != 0) {
        if (mode != previousLayout_ && previousLayout_ != 4)
            clearQueuesLocked();
        previousLayout_ = mode;
        return -1;
    }
    const int selected = layoutHost_->selectedPane();
    if (selected != previousSelected_ || previousLayout_ != 0) {
        previousSelected_ = selected;
        clearQueuesLocked();
    }
    selectedChannel_ = selected;
    previousLayout_ = 0;
    return selected;
}

void DecodeThread::decodePass(bool reverse) {
    const int only = chooseChannels();
    const int count = channelCount_;
    for (int c = 0; c < count && c < kVideoSlots; ++c) {
        if (stop_)
            return;
        const int limit = reverse                           ? kReverseQueueLimit
                          : renderMode_ == kModeFastForward ? kFastForwardQueueLimit
                                                            : kQueueLimit;
        if (output_[size_t(c)].size() > limit)
            continue;
        decodeChannel(c, reverse, only < 0 || only == c);
    }
}

void DecodeThread::decodeChannel(int channel, bool reverse, bool decodeIt) {
    H26xFrameItemPtr frame(reader_->takeVideo(channel));
    if (!frame) {
        msleep(5);
        return;
    }
    const size_t c = size_t(channel);
    if (frame->header.frameIndex == 0)
        keyFrameSeen_[c] = true;
    else if (!keyFrameSeen_[c])
        return; // undecodable without its key frame
    if (!decodeIt)
        return;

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
    decoders_[c]->decode(frame->data(), frame->size(), frame->header,
                         [&](const RecordHeader& h, const uint8_t* data, int size) {
                             takePicture(channel, reverse, h, data, size);
                         });
    weighDecoding(frame->header.resolution, clock.nsecsElapsed());
}

void DecodeThread::takePicture(int channel, bool reverse, const RecordHeader& header,
                               const uint8_t* data, int size) {
    H26xFrameItemPtr picture(H26xFrameItem::create(header, data, size));
    if (!picture)
        return;
    const size_t c = size_t(channel);
    if (!reverse) {
        output_[c].append(std::move(picture));
        return;
    }
    // A key frame closes the group after it in time: that group leaves newest first.
    if (header.frameIndex == 0) {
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
