/*
 * Covers H26xFrameItem: create copies a header and payload into a new item and refuses
 * inconsistent sizes, resetData and setData replace the item's buffer, and destroy accepts a null
 * pointer. It also checks that registerItemMetaTypes makes the item pointer types known to Qt's
 * meta-type system under their signal names, with the same ids qMetaTypeId gives.
 */
#include "FrameItem.h"
#include "EventItems.h"

#include <QMetaType>

#include <gtest/gtest.h>

#include <cstring>

using namespace korvex;

namespace {

// Every field gets a distinct value, so the byte comparison below would catch any field the item
// loses or changes.
RecordHeader sampleHeader() {
    RecordHeader h{};
    h.type = kRecordVideo;
    h.serial = 0x0102030405060708ULL;
    h.payloadLength = 5;
    h.sec = 1700000000;
    h.usec = 999999;
    h.channel = 3;
    h.payloadOffset = 33837;
    return h;
}

TEST(FrameItem, CreateCopiesPayloadAndHeader) {
    uint8_t payload[] = {0, 0, 0, 1, 0x65};
    H26xFrameItemPtr item(H26xFrameItem::create(sampleHeader(), payload, sizeof payload));
    ASSERT_TRUE(item);
    payload[4] = 0; // the item keeps its own copy
    ASSERT_EQ(item->size(), 5);
    ASSERT_NE(item->data(), nullptr);
    EXPECT_EQ(item->data()[4], 0x65);
    const RecordHeader expected = sampleHeader();
    EXPECT_EQ(std::memcmp(&item->header, &expected, sizeof expected), 0);
}

TEST(FrameItem, RefusesInconsistentPayloads) {
    const uint8_t byte = 1;
    // A negative size, or a null payload with a positive size, yields no item. A null payload of
    // size 0 gives an empty item.
    EXPECT_EQ(H26xFrameItem::create(sampleHeader(), &byte, -1), nullptr);
    EXPECT_EQ(H26xFrameItem::create(sampleHeader(), nullptr, 4), nullptr);
    H26xFrameItemPtr empty(H26xFrameItem::create(sampleHeader(), nullptr, 0));
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->size(), 0);
    EXPECT_EQ(empty->data(), nullptr);
}

TEST(FrameItem, DecodedPictureReplacesPayload) {
    const uint8_t payload[] = {1, 2, 3};
    H26xFrameItemPtr item(H26xFrameItem::create(sampleHeader(), payload, sizeof payload));
    ASSERT_TRUE(item);
    // A 16x16 picture in 4:2:0 layout takes 256 luma plus 128 chroma bytes, 384 in all. The new
    // buffer reads zero at its first byte.
    uint8_t* picture = item->resetData(16 * 16 * 3 / 2);
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(item->size(), 384);
    EXPECT_EQ(picture[0], 0);
    EXPECT_EQ(item->resetData(0), nullptr); // no picture
    EXPECT_EQ(item->size(), 0);
    EXPECT_EQ(item->data(), nullptr);

    std::unique_ptr<uint8_t[]> data(new uint8_t[8]());
    // setData takes ownership of the buffer through the unique_ptr.
    item->setData(std::move(data), 8);
    EXPECT_EQ(item->size(), 8);
    item->setData(nullptr, 8); // a size without data is no data
    EXPECT_EQ(item->size(), 0);
    // Passing nullptr must return without effect.
    H26xFrameItem::destroy(nullptr);
}

TEST(FrameItem, PointersAreRegisteredUnderTheirSignalNames) {
    // Registration must run before the names can be looked up.
    registerItemMetaTypes();
    for (const char* name : {"H26xFrameItem*", "EventItem*", "VelsorEventItem*"})
        EXPECT_NE(QMetaType::type(name), QMetaType::UnknownType) << name;
    EXPECT_EQ(QMetaType::type("H26xFrameItem*"), qMetaTypeId<H26xFrameItem*>());
    EXPECT_EQ(QMetaType::type("EventItem*"), qMetaTypeId<EventItem*>());
    EXPECT_EQ(QMetaType::type("VelsorEventItem*"), qMetaTypeId<VelsorEventItem*>());
}

} // namespace
