// What the fuzz entry points share: hostile bytes put where the code under test expects them
// (a file on disk, one of several inputs) without reading past what the fuzzer handed over.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace korvex::fuzz {

// Reads the input front to back; a read past the end gives zeros and an empty tail, so an entry
// point can take what it needs from inputs of any length.
class InputCursor {
public:
    InputCursor(const uint8_t* data, size_t size) : data_(data), size_(size) {}

    template <typename T> T take() {
        T value{};
        uint8_t* out = reinterpret_cast<uint8_t*>(&value);
        for (size_t i = 0; i < sizeof value && pos_ < size_; ++i)
            out[i] = data_[pos_++];
        return value;
    }
    // Up to `length` bytes.
    std::vector<uint8_t> bytes(size_t length) {
        const size_t n = length < size_ - pos_ ? length : size_ - pos_;
        std::vector<uint8_t> out(data_ + pos_, data_ + pos_ + n);
        pos_ += n;
        return out;
    }
    std::vector<uint8_t> rest() { return bytes(size_ - pos_); }
    size_t remaining() const { return size_ - pos_; }

private:
    const uint8_t* data_;
    size_t size_;
    size_t pos_ = 0;
};

// A folder of this process for the files an entry point hands to file-reading code; removed at
// exit. Each call of writeFile replaces the file of that name.
class ScratchFolder {
public:
    static ScratchFolder& instance();
    const std::string& path() const { return path_; }
    // Writes `bytes` to `<folder>/<relative>` (creating sub-folders) and returns the full path.
    std::string writeFile(const std::string& relative, const uint8_t* data, size_t size);
    // Removes everything in the folder, for entry points that lay out a card of several files.
    void clear();

private:
    ScratchFolder();
    ~ScratchFolder();
    std::string path_;
};

} // namespace korvex::fuzz
