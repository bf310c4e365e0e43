/*
 * Builds test pictures in packed planar YUV 4:2:0 layout and wraps them in frame items.
 * packedPicture writes the whole luma plane row by row, then the U plane, then the V plane, each
 * chroma plane at half width and half height. solidPicture feeds it constant callbacks, and
 * pictureItem fills a video record header from the fields and hands the bytes to
 * H26xFrameItem::create.
 */
#include "TestPictures.h"

namespace korvex::test {

std::vector<uint8_t> packedPicture(int width, int height,
                                   const std::function<uint8_t(int, int)>& luma,
                                   const std::function<uint8_t(int, int)>& u,
                                   const std::function<uint8_t(int, int)>& v) {
    // Integer halving drops an odd last column or row: a 5 x 3 picture gets 2 x 1 chroma planes.
    const int cw = width / 2;
    const int ch = height / 2;
    // For 4 x 2 this is 8 + 2 * 2 * 1 = 12 bytes; the product is taken in int before the cast.
    std::vector<uint8_t> packed(static_cast<size_t>(width * height + 2 * cw * ch));
    uint8_t* out = packed.data();
    for (int row = 0; row < height; ++row)
        for (int col = 0; col < width; ++col)
            *out++ = luma(col, row);
    // U comes before V, matching the order the bytes are laid out.
    for (const auto* plane : {&u, &v})
        for (int row = 0; row < ch; ++row)
            for (int col = 0; col < cw; ++col)
                *out++ = (*plane)(col, row);
    return packed;
}

std::vector<uint8_t> solidPicture(int width, int height, Yuv colour) {
    // The lambdas capture colour by reference; they are only called inside packedPicture, while
    // colour is still alive.
    return packedPicture(
        width, height, [&](int, int) { return colour.y; }, [&](int, int) { return colour.u; },
        [&](int, int) { return colour.v; });
}

H26xFrameItem* pictureItem(const FrameFields& fields, const std::vector<uint8_t>& picture) {
    RecordHeader header{};
    header.type = kRecordVideo;
    header.channel = static_cast<uint8_t>(fields.channel);
    header.sec = fields.sec;
    header.usec = fields.usec;
    header.owner = fields.owner;
    // The payload length is the same byte count passed to create.
    header.payloadLength = static_cast<uint32_t>(picture.size());
    return H26xFrameItem::create(header, picture.data(), static_cast<int32_t>(picture.size()));
}

} // namespace korvex::test
