// A list of frame items with its own lock, the hand-over point between two playback threads.
#pragma once

#include "FrameItem.h"

#include <QMutex>

#include <deque>
#include <functional>
#include <optional>

namespace korvex::player {

// Ownership: append() takes the item over; take() hands it to the caller, who destroys it (or
// passes it on). Items still queued when the queue is cleared or destroyed are destroyed here.
// Every operation holds the lock only for the list operation itself.
class FrameQueue {
public:
    FrameQueue() = default;
    FrameQueue(const FrameQueue&) = delete;
    FrameQueue& operator=(const FrameQueue&) = delete;

    void append(H26xFrameItem* item);
    void append(H26xFrameItemPtr item);
    // The first item, now owned by the caller; null when empty.
    H26xFrameItem* take();
    // A copy of the first item's header: consumers decide on it without holding a pointer that
    // a concurrent clear could free.
    std::optional<RecordHeader> peekHeader() const;
    int size() const;
    bool empty() const { return size() == 0; }
    void clear();
    // Destroys leading items while `drop` says so; the number destroyed.
    int dropWhile(const std::function<bool(const RecordHeader&)>& drop);
    // Destroys leading items read no later than `readOrder`; the number destroyed.
    int dropReadThrough(uint64_t readOrder);

private:
    mutable QMutex mutex_;
    std::deque<H26xFrameItemPtr> items_;
};

} // namespace korvex::player
