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
    // Running number the read thread gives each record it hands out, in read order: what a
    // consumer compares to keep channels in step without knowing the read direction.
    uint64_t readOrder = 0;
    // A decoded picture's own size (its payload is packed planar YUV 4:2:0 of it); 0 x 0 while
    // the item holds a compressed record. The stream decides it: 1920 x 1080 channels code
    // 1920 x 1088 pictures.
    int32_t pictureWidth = 0;
    int32_t pictureHeight = 0;

    // Copies `size` payload bytes. Returns nullptr (and allocates nothing) for a negative size,
    // a null payload with a non-zero size, or when memory runs out.
    static H26xFrameItem* create(const RecordHeader& header, const uint8_t* payload, int32_t size);
    // An item with room for `size` payload bytes that the caller writes (the one copy of a
    // record or picture). Returns nullptr for a negative size or when memory runs out.
    static H26xFrameItem* allocate(const RecordHeader& header, int32_t size);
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
    // Keeps only the first `size` bytes of the payload as its size (the writer used less room
    // than it asked for); the memory stays. Ignored for sizes outside 0..size().
    void shrink(int32_t size);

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
