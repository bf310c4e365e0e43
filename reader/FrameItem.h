// One record with its own copy of the payload, as it travels from the read thread through
// decoding to the video surfaces.
#pragma once

#include "RecordFormat.h"

#include <QMetaType>

#include <cstdint>
#include <memory>

namespace korvex {

// Ownership contract: frame items travel as raw `H26xFrameItem*` through the playback queues
// and queued signals. Whoever takes an item out of a queue, or receives it by signal, owns it
// and must release it with destroy() (or `delete`) exactly once; an item is never in two
// queues at a time. Code that holds an item for a while should wrap it in H26xFrameItemPtr.
struct H26xFrameItem {
    RecordHeader header{};

    // Copies `size` payload bytes. Returns nullptr (and allocates nothing) for a negative size,
    // a null payload with a non-zero size, or when memory runs out.
    static H26xFrameItem* create(const RecordHeader& header, const uint8_t* payload, int32_t size);
    // Releases the item and its data; null is allowed.
    static void destroy(H26xFrameItem* item);

    H26xFrameItem(const H26xFrameItem&) = delete;
    H26xFrameItem& operator=(const H26xFrameItem&) = delete;
    ~H26xFrameItem() = default;

    uint8_t* data() { return data_.get(); }
    const uint8_t* data() const { return data_.get(); }
    int32_t size() const { return size_; }

    // Replaces the payload by a new zero-filled array of `size` bytes (a decoded picture) and
    // returns it. Size 0 leaves no data: the frame gave no picture. Returns nullptr and leaves
    // the item without data for a negative size or when memory runs out.
    uint8_t* resetData(int32_t size);
    // Takes over an array of `size` bytes as the payload.
    void setData(std::unique_ptr<uint8_t[]> data, int32_t size);

private:
    H26xFrameItem() = default;

    std::unique_ptr<uint8_t[]> data_;
    int32_t size_ = 0;
};

struct H26xFrameItemDeleter {
    void operator()(H26xFrameItem* item) const { H26xFrameItem::destroy(item); }
};
using H26xFrameItemPtr = std::unique_ptr<H26xFrameItem, H26xFrameItemDeleter>;

} // namespace korvex

Q_DECLARE_METATYPE(korvex::H26xFrameItem*)
