#include "ReadThread.h"

#include "PlaybackHosts.h"
#include "Reader.h"

#include <QDebug>

#include <cstring>
#include <vector>

namespace korvex::player {

namespace {
// Channel 0's video queue depth at which the next unit is loaded.
constexpr int kBankContinueDepth = 40;
constexpr int kRecordingContinueDepth = 30;
// Reading pauses while channel 0 has this many frames waiting: without it a whole bank or
// recording (up to 160 MiB) would be copied into the queues ahead of playback.
constexpr int kReadAheadDepth = 90;
// Going backwards, the previous bank is loaded once channel 0's queue runs below this.
constexpr int kBackwardContinueDepth = 6;
} // namespace

ReadThread::ReadThread(Reader* store, QObject* parent)
    : QThread(parent), store_(store), frameBuffer_(new uint8_t[kFrameBufferSize]) {}

ReadThread::~ReadThread() {
    stop();
    clearQueues();
}

void ReadThread::setMediaKind(int kind) {
    mediaKind_ = kind;
}

void ReadThread::setChannelCount(int count) {
    channelCount_ = count;
}

int ReadThread::catalogueSize() const {
    if (mediaKind_ == kBankMedia)
        return static_cast<int>(store_->bankCatalogue().size());
    if (mediaKind_ == kRecordingMedia)
        return static_cast<int>(store_->recordingCatalogue().size());
    return 0;
}

bool ReadThread::loadUnit(int index, bool reuseBuffer, bool backward, uint64_t targetSerial) {
    if (mediaKind_ == kBankMedia) {
        const std::vector<BankEntry> banks = store_->bankCatalogue();
        if (index < 0 || index >= static_cast<int>(banks.size()))
            return false;
        return store_->loadBank(index, banks[size_t(index)], reuseBuffer, backward, targetSerial) ==
               0;
    }
    if (mediaKind_ == kRecordingMedia) {
        const std::vector<RecordingDescriptor> recordings = store_->recordingCatalogue();
        if (index < 0 || index >= static_cast<int>(recordings.size()))
            return false;
        return store_->loadRecording(index, recordings[size_t(index)], reuseBuffer, backward,
                                     targetSerial) >= 1;
    }
    return false;
}

void ReadThread::copyUnitTimes() {
    unitStart_ = store_->startTime();
    unitEnd_ = store_->endTime();
}

int64_t ReadThread::prepare(int index, bool backward) {
    currentIndex_ = index;
    stop_ = false;
    reachedStart_ = false;
    pause_ = false;
    forgetGpsText();
    const bool loaded = loadUnit(index, false, backward, lastSerial_);
    copyUnitTimes();
    return loaded ? 0 : -1;
}

void ReadThread::startForward(int index, uint64_t lastSerial, bool force) {
    QMutexLocker lock(&control_);
    if (!force && direction_ != kReadBackward)
        return;
    stop_ = true;
    wait();
    lastSerial_ = lastSerial;
    prepare(index, false);
    direction_ = kReadForward;
    QThread::start(QThread::InheritPriority);
}

void ReadThread::startBackward(int index, uint64_t lastSerial, bool force) {
    QMutexLocker lock(&control_);
    if (!force && direction_ == kReadBackward)
        return;
    stop_ = true;
    wait();
    qDebug("mCurrentDBIndex:%d  curDBIndex:%d lastSerial:%d", currentIndex_.load(), index,
           static_cast<int>(lastSerial));
    lastSerial_ = lastSerial;
    prepare(index, true);
    direction_ = kReadBackward;
    QThread::start(QThread::InheritPriority);
}

void ReadThread::start() {
    QMutexLocker lock(&control_);
    if (isRunning())
        return;
    direction_ = kReadForward;
    lastSerial_ = 0;
    stop_ = false;
    reachedStart_ = false;
    QThread::start(QThread::InheritPriority);
}

void ReadThread::stop() {
    QMutexLocker lock(&control_);
    stop_ = true;
    if (QThread::currentThread() != this)
        wait();
}

void ReadThread::pause() {
    QMutexLocker lock(&control_);
    pause_ = true;
}

void ReadThread::resume() {
    QMutexLocker lock(&control_);
    pause_ = false;
}

void ReadThread::seekTo(int64_t time) {
    QMutexLocker step(&step_);
    clearQueues();
    store_->seek(time, direction_ == kReadBackward ? kModeReverse : kModeForward);
}

int ReadThread::videoQueueSize(int channel) const {
    return channel >= 0 && channel < kVideoSlots ? video_[size_t(channel)].size() : 0;
}

H26xFrameItem* ReadThread::takeVideo(int channel) {
    return channel >= 0 && channel < kVideoSlots ? video_[size_t(channel)].take() : nullptr;
}

int ReadThread::dropVideoThrough(int channel, uint64_t readOrder) {
    return channel >= 0 && channel < kVideoSlots
               ? video_[size_t(channel)].dropReadThrough(readOrder)
               : 0;
}

void ReadThread::clearQueues() {
    // Every channel, not only those below the current count: a count lowered while frames were
    // queued must not strand them.
    for (FrameQueue& q : video_)
        q.clear();
    audio_.clear();
    gps_.clear();
    gsensor_.clear();
}

void ReadThread::run() {
    qDebug("ReadThread::run...start");
    while (!stop_) {
        while (!pause_) {
            {
                QMutexLocker step(&step_);
                if (direction_ == kReadBackward)
                    backwardStep();
                else
                    forwardStep();
            }
            msleep(1);
            if (stop_)
                break;
        }
        if (stop_)
            break;
        msleep(100);
    }
    clearQueues();
    qDebug("[%s::%d]ReadThread...end", "run", 466);
}

void ReadThread::checkChannelTable() {
    if (channelHost_ == nullptr)
        return;
    const ChannelTable loaded = channelTableOf(*store_);
    if (!sameChannelSizes(loaded, channelHost_->channelTable()))
        channelHost_->rebuildChannels(loaded);
}

void ReadThread::forwardStep() {
    const int kind = mediaKind_;
    if (video_[0].size() > kReadAheadDepth) {
        msleep(5);
        return;
    }
    RecordHeader header{};
    const uint32_t size = store_->readNextRecord(frameBuffer_.get(), kFrameBufferSize, &header);
    if (size == Reader::kEndOfPlayList) {
        if (kind != kBankMedia && kind != kRecordingMedia)
            return;
        const bool banks = kind == kBankMedia;
        if (video_[0].size() > (banks ? kBankContinueDepth : kRecordingContinueDepth)) {
            msleep(banks ? 5 : 3);
            return;
        }
        int next = currentIndex_ + 1;
        if (next >= catalogueSize()) {
            qDebug("Play end!!!!!!!");
            next = 0;
        }
        currentIndex_ = next;
        if (!banks)
            qDebug("[%s::%d]New data read:%d", "normalRead", 224, next);
        forgetGpsText();
        loadUnit(next, true, false, 0);
        if (!banks)
            checkChannelTable();
        copyUnitTimes();
        return;
    }
    dispatch(header, size, true);
}

void ReadThread::backwardStep() {
    if (reachedStart_) {
        // What was read stays queued until the decoder has taken it.
        msleep(10);
        return;
    }
    if (video_[0].size() > kReadAheadDepth) {
        msleep(5);
        return;
    }
    RecordHeader header{};
    bool keyFrame = false;
    const uint32_t size =
        store_->readPrevRecord(frameBuffer_.get(), kFrameBufferSize, &header, &keyFrame);
    if (size > 0) {
        dispatch(header, size, false);
        return;
    }
    if (video_[0].size() >= kBackwardContinueDepth) {
        msleep(10);
        return;
    }
    const int previous = currentIndex_ - 1;
    if (previous < 0) {
        qDebug("Play end!!!!!!!");
        reachedStart_ = true;
        return;
    }
    currentIndex_ = previous;
    forgetGpsText();
    loadUnit(previous, true, true, 0);
    copyUnitTimes();
    qDebug("[%s]New data read:%d", "backRead", previous);
}

void ReadThread::dispatch(const RecordHeader& header, uint32_t size, bool withAudio) {
    if (header.channel >= channelCount_)
        return;
    if (size > kFrameBufferSize)
        return;
    H26xFrameItemPtr item(
        H26xFrameItem::create(header, frameBuffer_.get(), static_cast<int32_t>(size)));
    if (!item)
        return;
    item->readOrder = ++readOrder_;
    switch (header.type) {
    case kRecordAudio:
        if (withAudio)
            audio_.append(std::move(item));
        break;
    case kRecordVideo:
        video_[header.channel].append(std::move(item));
        break;
    case kRecordGps:
        if (mediaKind_ == kBankMedia) {
            appendBankFixes(std::move(item));
        } else {
            normaliseGps(*item);
            gps_.append(std::move(item));
        }
        break;
    case kRecordGSensor:
        gsensor_.append(std::move(item));
        break;
    default:
        break; // out-of-order records (500) and anything unknown
    }
}

void ReadThread::forgetGpsText() {
    nmea_.clear();
    carryTime_.reset();
}

// Every complete sentence is used, in order. A sentence begun in the record before and
// completed by this one belongs to that record's second: it goes out first, with that time, so
// no fix is shown a second late and none is skipped. The record's own item carries its own
// newest valid fix, or the last sentence's fields when it has none (the screen keeps the last
// valid fix).
void ReadThread::appendBankFixes(H26xFrameItemPtr item) {
    const std::vector<NmeaFix> fixes = takeGprmcFixes(
        nmea_, reinterpret_cast<const char*>(item->data()), static_cast<size_t>(item->size()));
    const NmeaFix* carried = nullptr;
    const NmeaFix* own = nullptr;
    for (const NmeaFix& f : fixes)
        if (f.fix.status == 'A')
            (f.startedInCarry ? carried : own) = &f;

    if (carried != nullptr && carryTime_) {
        RecordHeader earlier = item->header;
        earlier.sec = carryTime_->first;
        earlier.usec = carryTime_->second;
        earlier.payloadLength = sizeof(GpsFix);
        H26xFrameItemPtr late(H26xFrameItem::create(
            earlier, reinterpret_cast<const uint8_t*>(&carried->fix), sizeof(GpsFix)));
        if (late) {
            late->readOrder = item->readOrder;
            gps_.append(std::move(late));
        }
        carried = nullptr;
    }
    GpsFix fix{};
    if (own != nullptr)
        fix = own->fix;
    else if (carried != nullptr) // begun before this unit's first record: nothing to date it by
        fix = carried->fix;
    else if (!fixes.empty())
        fix = fixes.back().fix;
    // Copies of the packed header's fields, not references into it.
    const uint32_t sec = item->header.sec;
    const uint32_t usec = item->header.usec;
    carryTime_.reset();
    if (nmea_.fill() > 0)
        carryTime_.emplace(sec, usec);
    std::unique_ptr<uint8_t[]> data(new uint8_t[sizeof fix]);
    std::memcpy(data.get(), &fix, sizeof fix);
    item->setData(std::move(data), sizeof fix);
    item->header.payloadLength = static_cast<uint32_t>(item->size());
    gps_.append(std::move(item));
}

void ReadThread::normaliseGps(H26xFrameItem& item) {
    if (!normaliseStoredFix(item.data(), static_cast<size_t>(item.size()))) {
        // Too short to be a fix: carry an empty one rather than bytes of unknown meaning.
        std::unique_ptr<uint8_t[]> data(new uint8_t[sizeof(GpsFix)]());
        item.setData(std::move(data), sizeof(GpsFix));
    }
    item.header.payloadLength = static_cast<uint32_t>(item.size());
}

} // namespace korvex::player
