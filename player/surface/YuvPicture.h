// The picture a video surface holds: planar YUV 4:2:0 in three separate planes.
#pragma once

#include <cstdint>
#include <vector>

namespace korvex {

class YuvPicture {
public:
    // Sizes that are not positive, or too large to address, give a picture without planes.
    YuvPicture(int width, int height);

    int width() const { return width_; }
    int height() const { return height_; }
    bool hasPlanes() const { return !y_.empty(); }

    int chromaWidth() const { return width_ / 2; }
    int chromaHeight() const { return height_ / 2; }
    // Byte counts of a packed picture as the decoder hands it over.
    int yPlaneSize() const { return yPlaneSize_; }
    int vPlaneOffset() const { return vPlaneOffset_; }
    int packedSize() const { return vPlaneOffset_ + chromaPlaneSize_; }

    const uint8_t* y() const { return y_.data(); }
    const uint8_t* u() const { return u_.data(); }
    const uint8_t* v() const { return v_.data(); }

    // Copies a packed picture (Y plane, then U, then V) into the planes; with `mirror` each
    // row is stored reversed. A payload shorter than a whole picture is refused and leaves
    // the planes untouched. Returns whether the planes changed.
    bool assign(const uint8_t* packed, int size, bool mirror);

private:
    int width_ = 0;
    int height_ = 0;
    int yPlaneSize_ = 0;
    int vPlaneOffset_ = 0;
    int chromaPlaneSize_ = 0;
    std::vector<uint8_t> y_;
    std::vector<uint8_t> u_;
    std::vector<uint8_t> v_;
};

} // namespace korvex
