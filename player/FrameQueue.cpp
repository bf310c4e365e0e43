/*
 * Keeps owning frame pointers in a deque behind one mutex, so producer and consumer threads can
 * hand items over in order. Items come in through append, and leave through take, which hands
 * ownership to the caller, or through clear, dropWhile and dropReadThrough, which destroy them.
 */
#include "FrameQueue.h"

namespace korvex::player {

void FrameQueue::append(H26xFrameItem* item) {
    append(H26xFrameItemPtr(item));
}

void FrameQueue::append(H26xFrameItemPtr item) {
    if (!item)
        return;
    QMutexLocker lock(&mutex_);
    items_.push_back(std::move(item));
}

H26xFrameItem* FrameQueue::take() {
    QMutexLocker lock(&mutex_);
    if (items_.empty())
        return nullptr;
    // The pointer is released before pop_front, so removing the empty owner does not destroy the
    // item handed out.
    H26xFrameItem* item = items_.front().release();
    items_.pop_front();
    return item;
}

std::optional<RecordHeader> FrameQueue::peekHeader() const {
    QMutexLocker lock(&mutex_);
    if (items_.empty())
        return std::nullopt;
    return items_.front()->header;
}

int FrameQueue::size() const {
    QMutexLocker lock(&mutex_);
    return static_cast<int>(items_.size());
}

void FrameQueue::clear() {
    // The items are swapped into a local deque, so they are destroyed after the lock is let go.
    std::deque<H26xFrameItemPtr> gone;
    {
        QMutexLocker lock(&mutex_);
        gone.swap(items_);
    }
}

int FrameQueue::dropWhile(const std::function<bool(const RecordHeader&)>& drop) {
    QMutexLocker lock(&mutex_);
    int dropped = 0;
    // The predicate is called while the mutex is held, so it must not use this queue.
    while (!items_.empty() && drop(items_.front()->header)) {
        items_.pop_front();
        ++dropped;
    }
    return dropped;
}

int FrameQueue::dropReadThrough(uint64_t readOrder) {
    QMutexLocker lock(&mutex_);
    int dropped = 0;
    while (!items_.empty() && items_.front()->readOrder <= readOrder) {
        items_.pop_front();
        ++dropped;
    }
    return dropped;
}

} // namespace korvex::player
