// Per-recording media: marker, "Config/DudadIda.cfg", "record/REC_....mp4|MF2" with trailers.
#include "Forge.h"
#include "ForgeInternal.h"
#include "RecordFormat.h"

#include <QCryptographicHash>
#include <QDir>

namespace korvex::forge {
using namespace detail;

const char kConfigKeyText[] = "quindaQUINDAquindaQUINDAquinda";

namespace {

// In the placeholder MF2 body, each chunk has a 16-byte header followed by its payload. The info
// payload is 88 bytes, and each track descriptor takes 4128 bytes.
constexpr int kMf2ChunkHeader = 16;
constexpr int kMf2InfoSize = 88;
constexpr int kMf2TrackDescriptor = 4128;

// Same fallback as the encoder side: 1920x1080 for any channel without a valid configured size.
QSize pictureOf(const ForgeRecording& r, int c) {
    if (c < int(r.pictures.size()) && r.pictures[size_t(c)].isValid())
        return r.pictures[size_t(c)];
    return QSize(1920, 1080);
}

// Writes only the container's opening structures and no media. An MF2 body is an info chunk
// followed by one descriptor per track. Any other body is a minimal MP4 start.
class PlaceholderBodyWriter : public RecordingBodyWriter {
public:
    QByteArray body(const ForgeRecording& r) override {
        QByteArray out;
        if (r.mf2) {
            const int tracks = std::clamp(r.channels, 0, 8);
            QByteArray chunk(kMf2ChunkHeader + kMf2InfoSize, '\0');
            std::memcpy(chunk.data(), "MF2I", 4);
            put<uint32_t>(chunk, 4, 0);             // track index
            put<uint32_t>(chunk, 8, 0);             // time ms
            put<uint32_t>(chunk, 12, kMf2InfoSize); // payload size
            // The info payload gives the total descriptor bytes first and the track count at
            // offset 84. For example, two tracks give 8256 and 2.
            put<uint32_t>(chunk, kMf2ChunkHeader + 0, uint32_t(tracks * kMf2TrackDescriptor));
            put<uint32_t>(chunk, kMf2ChunkHeader + 84, uint32_t(tracks));
            out += chunk;
            for (int c = 0; c < tracks; ++c) {
                QByteArray d(kMf2TrackDescriptor, '\0');
                std::memcpy(d.data(), "MF2I", 4);
                std::memcpy(d.data() + 4, "MF2V", 4);
                // Width and height sit at offsets 20 and 24 of each descriptor, after its two
                // tags.
                put<uint32_t>(d, 20, uint32_t(pictureOf(r, c).width()));
                put<uint32_t>(d, 24, uint32_t(pictureOf(r, c).height()));
                out += d;
            }
        } else {
            // A 24-byte file-type box followed by an empty 16-byte free box whose size is stored
            // big-endian in byte 3.
            static const unsigned char ftyp[] = {0,   0,   0,   0x18, 'f', 't', 'y', 'p',
                                                 'i', 's', 'o', 'm',  0,   0,   2,   0,
                                                 'i', 's', 'o', 'm',  'm', 'p', '4', '1'};
            out.append(reinterpret_cast<const char*>(ftyp), int(sizeof ftyp));
            QByteArray fre(16, '\0');
            fre[3] = 16;
            std::memcpy(fre.data() + 4, "free", 4);
            out += fre;
        }
        return out;
    }
};

// Cuts the UTF-8 name to width - 1 bytes so at least one zero byte always ends it, then pads it
// with zeros to exactly `width`.
QByteArray nameField(const QString& name, int width) {
    QByteArray n = name.toUtf8().left(width - 1);
    n.append(QByteArray(width - n.size(), '\0'));
    return n;
}

QByteArray trailerBytes(const ForgeRecording& r, const QString& fileName) {
    // The explicit trailer name wins over the file name. A corrupt trailer replaces the first
    // three characters with "XXX", so the trailer no longer matches the file it belongs to.
    QString name = r.trailerName.isEmpty() ? fileName : r.trailerName;
    if (r.corruptTrailer)
        name = "XXX" + name.mid(3);
    const int channels = r.channels;
    // Events beyond the trailer's fixed slots are dropped.
    const size_t nEvents = std::min<size_t>(r.events.size(), kTrailerEventCount);
    // The legacy layout is written by offset: the name at 0, the channel count at 64, width and
    // height pairs 8 bytes apart from 68, and events 12 bytes apart from 160.
    if (r.legacyTrailer) {
        QByteArray t(kLegacyTrailerSize, '\0');
        t.replace(0, 64, nameField(name, 64));
        put<int32_t>(t, 64, channels);
        for (int c = 0; c < std::min(channels, kTrailerMaxChannels); ++c) {
            put<uint32_t>(t, 68 + 8 * c, uint32_t(pictureOf(r, c).width()));
            put<uint32_t>(t, 72 + 8 * c, uint32_t(pictureOf(r, c).height()));
        }
        // The legacy field holds milliseconds; for example, 60 seconds becomes 60000. A
        // non-negative rawDuration is written unchanged in both layouts.
        put<uint32_t>(t, 136, r.rawDuration >= 0 ? uint32_t(r.rawDuration) : r.durationSec * 1000u);
        for (size_t k = 0; k < nEvents; ++k) {
            put<uint32_t>(t, 160 + 12 * int(k), r.events[k].value);
            put<uint32_t>(t, 164 + 12 * int(k), uint32_t(r.events[k].wideValue));
        }
        // The legacy trailer carries the name a second time at kLegacyNameRepeatOffset.
        t.replace(kLegacyNameRepeatOffset, 64, nameField(name, 64));
        return t;
    }
    // The struct is zeroed first so padding and unused picture and event slots are written as
    // zeros. The channel count is stored unclamped, while only the first kTrailerMaxChannels sizes
    // are filled.
    FileTrailer t;
    std::memset(&t, 0, sizeof t);
    const QByteArray n = nameField(name, 64);
    std::memcpy(t.name, n.constData(), 64);
    t.channelCount = channels;
    for (int c = 0; c < std::min(channels, kTrailerMaxChannels); ++c) {
        t.picture[c].width = uint32_t(pictureOf(r, c).width());
        t.picture[c].height = uint32_t(pictureOf(r, c).height());
    }
    t.durationSec = r.rawDuration >= 0 ? uint32_t(r.rawDuration) : r.durationSec;
    for (size_t k = 0; k < nEvents; ++k) {
        t.events[k].value = r.events[k].value;
        t.events[k].wideValue = r.events[k].wideValue;
    }
    return bytesOf(t);
}

} // namespace

// A function-local static, so every caller shares one writer instance, created on first use.
std::shared_ptr<RecordingBodyWriter> placeholderBodyWriter() {
    static std::shared_ptr<RecordingBodyWriter> writer = std::make_shared<PlaceholderBodyWriter>();
    return writer;
}

std::shared_ptr<RecordingBodyWriter> defaultBodyWriter() {
    return placeholderBodyWriter();
}

// Without an explicit start, recordings start at a fixed local time, one minute apart per sequence
// number, so file names stay distinct and repeatable.
QDateTime recordingStart(const ForgeRecording& r) {
    if (r.start.isValid())
        return r.start;
    return QDateTime(QDate(2026, 12, 12), QTime(15, 30, 0), Qt::LocalTime)
        .addSecs(60 * qint64(r.sequence));
}

// For example, prefix "REC", sequence 42, flags "N" and an MF2 body give
// "REC_0000042_<yyyyMMdd-HHmmss>_N.MF2". The last arg call fills both the flags and the extension.
QString recordingFileName(const ForgeRecording& r) {
    const QString ext =
        !r.extension.isEmpty() ? r.extension : (r.mf2 ? QString("MF2") : QString("mp4"));
    return QString("%1_%2_%3_%4.%5")
        .arg(r.prefix)
        .arg(r.sequence, 7, 10, QChar('0'))
        .arg(recordingStart(r).toLocalTime().toString("yyyyMMdd-HHmmss"))
        .arg(r.flags, ext);
}

// The trailer is followed by zeros so that it starts a fixed distance, kTrailerFromEnd or
// kLegacyTrailerFromEnd, before the end of the file. Readers can then find it from the end.
QByteArray recordingFileBytes(const ForgeRecording& r) {
    const auto writer = r.body ? r.body : defaultBodyWriter();
    QByteArray out = writer->body(r);
    if (r.noTrailer)
        return out;
    if (r.legacyTrailer) {
        out += trailerBytes(r, recordingFileName(r));
        out.append(QByteArray(kLegacyTrailerFromEnd - kLegacyTrailerSize, '\0'));
    } else {
        out += trailerBytes(r, recordingFileName(r));
        out.append(QByteArray(kTrailerFromEnd - kTrailerSize, '\0'));
    }
    return out;
}

// The block is cut or zero-padded to kConfigBlockSize. A non-empty password's stored form
// overwrites bytes 8 to 23. The MD5 of the block is appended as hex, and zeros fill the file to
// kConfigFileSize.
QByteArray configFileBytes(const QByteArray& blockIn, const QString& password, bool badDigest) {
    QByteArray block = blockIn.left(kConfigBlockSize);
    block.append(QByteArray(kConfigBlockSize - block.size(), '\0'));
    if (!password.isEmpty())
        block.replace(8, 16, configPasswordStoredForm(password));
    QByteArray digested = block;
    // Only the hashed copy is altered, so the written block no longer matches its stored digest.
    if (badDigest)
        digested[100] = char(digested[100] ^ 0x5a);
    const QByteArray hex = QCryptographicHash::hash(digested, QCryptographicHash::Md5).toHex();
    QByteArray out = block;
    out += hex;                                                 // 32 lower-case hex characters
    out.append(QByteArray(kConfigFileSize - out.size(), '\0')); // 96 zero bytes
    return out;
}

// Creates the card's files in order: the empty marker, the configuration, then the record folder
// and each recording. It returns -1 at the first failure, leaving files already written in place,
// and returns 0 on success.
int writeRecordingCard(const QString& root, const RecordingCardLayout& card) {
    QDir dir;
    if (!dir.mkpath(root)) {
        warn(QString("cannot create folder %1").arg(root));
        return -1;
    }
    if (card.marker && writeWholeFile(root + "/.Velsor.cfg", QByteArray()) != 0)
        return -1;
    if (card.config) {
        if (!dir.mkpath(root + "/Config")) {
            warn(QString("cannot create folder %1/Config").arg(root));
            return -1;
        }
        if (writeWholeFile(
                root + "/Config/DudadIda.cfg",
                configFileBytes(card.configBlock, card.configPassword, card.badConfigDigest)) != 0)
            return -1;
    }
    // Any recording needs the record folder, even when recordFolder is not set.
    if (card.recordFolder || !card.recordings.empty()) {
        if (!dir.mkpath(root + "/record")) {
            warn(QString("cannot create folder %1/record").arg(root));
            return -1;
        }
    }
    for (const ForgeRecording& r : card.recordings) {
        // The flag letters are part of the file name, so a recording without them is refused.
        if (r.flags.isEmpty()) {
            warn("a recording needs flag letters");
            return -1;
        }
        if (writeWholeFile(root + "/record/" + recordingFileName(r), recordingFileBytes(r)) != 0)
            return -1;
    }
    return 0;
}

} // namespace korvex::forge
