/*
 * Converts elapsed time into the timeline slider's integer positions and into the minute-second
 * read-out.
 */
#include "PlaybackPosition.h"

namespace korvex {

int32_t playbackPosition(int64_t seconds, int64_t microseconds) {
    // 12 s and 345678 µs give the text "12345678", which reads back as 12345678, the elapsed
    // microseconds.
    const QString text = QString::asprintf("%02lld%06lld", static_cast<long long>(seconds),
                                           static_cast<long long>(microseconds));
    bool ok = false;
    const int32_t value = text.toInt(&ok);
    return ok ? value : 0;
}

QString minutesSeconds(int64_t seconds) {
    const long long minutes = (seconds / 60) % 60;
    return QString::asprintf("%02lld:%02lld", minutes, static_cast<long long>(seconds % 60));
}

} // namespace korvex
