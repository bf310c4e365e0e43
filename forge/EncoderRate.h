// Rate control shared by the forge's H.264 and H.265 encoders.
#pragma once

#include <QByteArray>

#include <algorithm>
#include <cstdint>

namespace korvex::forge {

// Encoder parameters ("key=value" joined by ':', as libx264 and libx265 take them) for a
// constant bit rate of `bitsPerSecond`, the way a recorder fills its card at a steady rate:
// average rate and a one-second buffer at that rate. 0 or less: `constantQuality`.
inline QByteArray rateControlParams(int64_t bitsPerSecond, const QByteArray& constantQuality) {
    if (bitsPerSecond <= 0)
        return constantQuality;
    const QByteArray kbps = QByteArray::number(qint64(std::max<int64_t>(1, bitsPerSecond / 1000)));
    return "bitrate=" + kbps + ":vbv-maxrate=" + kbps + ":vbv-bufsize=" + kbps;
}

} // namespace korvex::forge
