#include "CardTimeZone.h"

#include "BlockBytes.h"
#include "DeviceConfigFile.h"
#include "Reader.h"
#include "TimeZoneTable.h"

#include <QDateTime>
#include <QFileInfo>

#include <algorithm>
#include <optional>
#include <vector>

namespace korvex {

namespace {

constexpr int kSettingsGmtOffset = 28; // signed byte of the index's settings block
constexpr int kConfigGmtOffset = 1720; // 32-bit value of "DudadIda.cfg"

bool allZero(const uint8_t* data, size_t size) {
    return std::all_of(data, data + size, [](uint8_t b) { return b == 0; });
}

CardTimeZone computerZone() {
    CardTimeZone z;
    z.source = CardTimeZone::Source::Computer;
    z.zone = QTimeZone::systemTimeZone();
    z.label = QString::fromUtf8(z.zone.id());
    return z;
}

// A block of zeros was never written by a recorder: it holds no setting, not "GMT 00:00".
std::optional<int> storedGmtCode(const Reader& reader) {
    if (reader.mediaKind() == kBankMedia) {
        const MediaInfo& info = reader.mediaInfo();
        if (allZero(info.settings, sizeof info.settings))
            return std::nullopt;
        return int(int8_t(info.settings[kSettingsGmtOffset]));
    }
    const QString path = reader.configPath();
    if (path.isEmpty() || !QFileInfo(path).isFile())
        return std::nullopt;
    std::vector<uint8_t> block(config::kDeviceConfigSize);
    if (config::readMediaConfig(path, block.data()) != 0 || allZero(block.data(), block.size()))
        return std::nullopt;
    return config::readI32(block.data(), kConfigGmtOffset);
}

} // namespace

QString CardTimeZone::description() const {
    if (source == Source::Card)
        return QStringLiteral("card setting %1").arg(label);
    return QStringLiteral("computer's zone %1").arg(label);
}

CardTimeZone cardTimeZone(const Reader& reader) {
    const std::optional<int> code = storedGmtCode(reader);
    if (!code)
        return computerZone();
    const std::optional<config::TimeZoneRow> row = config::timeZoneOfCode(*code);
    if (!row)
        return computerZone();
    CardTimeZone z;
    z.source = CardTimeZone::Source::Card;
    z.zone = QTimeZone(row->minutes * 60);
    z.label = QString::fromLatin1(row->label);
    z.gmtCode = row->code;
    return z;
}

RecorderClock::RecorderClock(const Reader& reader)
    : RecorderClock(reader.mediaKind(), cardTimeZone(reader)) {}

RecorderClock::RecorderClock(int mediaKind, CardTimeZone zone)
    : mediaKind_(mediaKind), zone_(std::move(zone)) {}

int64_t RecorderClock::utcMs(int64_t recordMs) const {
    if (mediaKind_ == kBankMedia)
        return recordMs;
    // The store read the recorder's wall clock in the computer's zone: take the wall clock back
    // and read it in the card's zone.
    const QDateTime wall = QDateTime::fromMSecsSinceEpoch(recordMs, Qt::LocalTime);
    return QDateTime(wall.date(), wall.time(), zone_.zone).toMSecsSinceEpoch();
}

} // namespace korvex
