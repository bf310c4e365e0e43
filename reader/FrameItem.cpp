/*
 * Builds and resizes frame items with non-throwing allocation, so every failure shows as nullptr
 * or an empty payload rather than an exception. The factories hold each new item in a unique_ptr
 * until it is filled, which frees it on any early return.
 */
#include "FrameItem.h"

#include <cstring>
#include <new>

namespace korvex {

H26xFrameItem* H26xFrameItem::create(const RecordHeader& header, const uint8_t* payload,
                                     int32_t size) {
    if (size < 0 || (size > 0 && payload == nullptr))
        return nullptr;
    std::unique_ptr<H26xFrameItem> item(new (std::nothrow) H26xFrameItem);
    if (!item)
        return nullptr;
    item->header = header;
    if (size > 0) {
        // resetData zero-fills the array before the copy overwrites it; if allocation fails, the
        // unique_ptr frees the item.
        if (item->resetData(size) == nullptr)
            return nullptr;
        std::memcpy(item->data_.get(), payload, static_cast<size_t>(size));
    }
    return item.release();
}

H26xFrameItem* H26xFrameItem::allocate(const RecordHeader& header, int32_t size) {
    if (size < 0)
        return nullptr;
    std::unique_ptr<H26xFrameItem> item(new (std::nothrow) H26xFrameItem);
    if (!item)
        return nullptr;
    item->header = header;
    if (size > 0) {
        // Not zero-filled: the caller writes every byte, and a picture is megabytes.
        item->data_.reset(new (std::nothrow) uint8_t[static_cast<size_t>(size)]);
        if (!item->data_)
            return nullptr;
        item->size_ = size;
    }
    return item.release();
}

void H26xFrameItem::shrink(int32_t size) {
    if (size < 0 || size > size_)
        return;
    // The array keeps its old length, so a later shrink can only go lower; at 0 it is freed and
    // data() becomes null.
    size_ = size;
    if (size_ == 0)
        data_.reset();
}

void H26xFrameItem::destroy(H26xFrameItem* item) {
    delete item;
}

uint8_t* H26xFrameItem::resetData(int32_t size) {
    // The old payload is freed before the new one is allocated, so a failure leaves the item with
    // no data at all.
    data_.reset();
    size_ = 0;
    if (size <= 0)
        return nullptr;
    data_.reset(new (std::nothrow) uint8_t[static_cast<size_t>(size)]());
    if (!data_)
        return nullptr;
    size_ = size;
    return data_.get();
}

void H26xFrameItem::setData(std::unique_ptr<uint8_t[]> data, int32_t size) {
    data_ = std::move(data);
    // A null array or a non-positive size leaves the item empty and frees any array handed in.
    size_ = data_ && size > 0 ? size : 0;
    if (size_ == 0)
        data_.reset();
}

} // namespace korvex
