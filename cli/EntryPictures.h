// Decodes one catalogue entry the way playback does: records in the read thread's order, the
// key-frame gate and the per-channel decoders of the decode thread, and for reverse play the
// group-by-group reversal the decode thread applies.
#pragma once

#include "Reader.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace korvex::cli {

// One frame as playback would show it. `size` is the packed YUV 4:2:0 picture's byte count, 0
// when the frame gave no picture (then `md5` is empty and the size is unknown).
struct EntryPicture {
    RecordHeader header{}; // of the compressed frame
    int size = 0;
    int width = 0;
    int height = 0;
    QByteArray md5; // 16 bytes of the packed picture
    // The packed picture itself, only when the walk asked for pictures.
    std::vector<uint8_t> picture;
};

struct PictureWalk {
    int entry = 0;
    bool backward = false;
    int onlyChannel = -1; // -1: every channel
    bool keepPictures = false;
};

// Calls `visit` with each frame in the order playback shows them until it returns false.
// Returns an error message when the entry cannot be loaded or a decoder will not open.
std::optional<QString> walkEntryPictures(Reader& reader, const PictureWalk& walk,
                                         const std::function<bool(const EntryPicture&)>& visit);

} // namespace korvex::cli
