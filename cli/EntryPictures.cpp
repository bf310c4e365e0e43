#include "EntryPictures.h"

#include "ChannelTable.h"
#include "DecodedPicture.h"
#include "H265Decoder.h"
#include "ReadThread.h"

#include <QCryptographicHash>

#include <deque>
#include <map>
#include <memory>
#include <vector>

namespace korvex::cli {

namespace {

using player::H265Decoder;

// A decoder hands out a picture at most this many frames after its own (frame threads, at most
// 16 by FFmpeg's automatic choice, plus up to 16 frames of reordering): a frame still without a
// picture after this many later ones of its channel gave none. So a walk that stops early never
// waits for the end of the entry to settle a frame.
constexpr size_t kMaxDecoderDelay = 64;

struct ChannelState {
    std::unique_ptr<H265Decoder> decoder;
    bool keyFrameSeen = false;
    int framesInFlight = 0;
    std::deque<uint64_t> recent; // reading numbers of the channel's last frames, oldest first
    // Pictures of the group being reversed, newest first.
    std::deque<EntryPicture> reverseGroup;
};

// Decoders hand pictures out late (frame threading), and a damaged frame gives none at all;
// this puts every frame back in the order it was read, with size 0 for those without a picture,
// so the output does not depend on the machine's thread count.
class Walker {
public:
    Walker(const PictureWalk& walk, std::vector<ChannelState>& channels,
           const std::function<bool(const EntryPicture&)>& visit)
        : walk_(walk), channels_(channels), visit_(visit) {}

    bool stopped() const { return stopped_; }

    void feed(const RecordHeader& header, const uint8_t* data, uint32_t size) {
        ChannelState& ch = channels_[header.channel];
        if (header.frameIndex == 0)
            ch.keyFrameSeen = true;
        else if (!ch.keyFrameSeen)
            return; // undecodable without its key frame, as in playback

        const uint64_t number = nextNumber_++;
        Slot& slot = slots_[number];
        slot.picture.header = header;
        ++ch.framesInFlight;
        RecordHeader tagged = header;
        tagged.serial = number;
        // A failure reported here may belong to an earlier frame (frame threading reports
        // errors late), so only the final drain decides which frames gave no picture.
        ch.decoder->decode(data, int(size), tagged, sinkFor(header.channel));
        ch.recent.push_back(number);
        while (ch.recent.size() > kMaxDecoderDelay) {
            resolveWithoutPicture(ch.recent.front());
            ch.recent.pop_front();
        }
        release();
    }

    // Brings out what the decoders still hold; frames that never gave a picture get size 0.
    void finish() {
        for (size_t c = 0; c < channels_.size(); ++c) {
            ChannelState& ch = channels_[c];
            if (!ch.decoder)
                continue;
            ch.decoder->drain(sinkFor(int(c)));
        }
        std::vector<uint64_t> unsettled;
        for (const auto& [number, slot] : slots_)
            if (!slot.done)
                unsettled.push_back(number);
        for (uint64_t number : unsettled)
            resolveWithoutPicture(number);
        release();
        // The oldest group of each channel has no later key frame to close it.
        for (ChannelState& ch : channels_)
            flushGroup(ch);
    }

private:
    struct Slot {
        EntryPicture picture;
        bool done = false;
    };

    H265Decoder::PictureSink sinkFor(int channel) {
        return [this, channel](H26xFrameItemPtr decoded) {
            const RecordHeader& h = decoded->header;
            const uint8_t* data = decoded->data();
            const int size = decoded->size();
            const uint64_t number = h.serial; // a packed field: no reference to it
            const auto it = slots_.find(number);
            if (it == slots_.end() || it->second.done)
                return;
            EntryPicture& p = it->second.picture;
            const uint64_t serial = p.header.serial;
            p.header = h;
            p.header.serial = serial;
            p.size = size;
            const player::PictureSize dims = player::pictureSizeOf(*decoded);
            p.width = dims.width;
            p.height = dims.height;
            p.md5 = QCryptographicHash::hash(
                QByteArray::fromRawData(reinterpret_cast<const char*>(data), size),
                QCryptographicHash::Md5);
            if (walk_.keepPictures)
                p.picture.assign(data, data + size);
            it->second.done = true;
            --channels_[size_t(channel)].framesInFlight;
        };
    }

    void resolveWithoutPicture(uint64_t number) {
        const auto it = slots_.find(number);
        if (it == slots_.end() || it->second.done)
            return; // handed on already, or settled by its picture
        Slot& slot = it->second;
        slot.done = true;
        slot.picture.header.payloadLength = 0;
        --channels_[slot.picture.header.channel].framesInFlight;
    }

    // Hands on every frame whose turn has come.
    void release() {
        while (!slots_.empty() && slots_.begin()->second.done && !stopped_) {
            show(std::move(slots_.begin()->second.picture));
            slots_.erase(slots_.begin());
        }
    }

    void show(EntryPicture picture) {
        if (!walk_.backward) {
            hand(picture);
            return;
        }
        // Groups arrive newest group first, each in forward order; a key frame closes the
        // group read before it, which then leaves newest picture first.
        ChannelState& ch = channels_[picture.header.channel];
        if (picture.header.frameIndex == 0)
            flushGroup(ch);
        ch.reverseGroup.push_front(std::move(picture));
    }

    void flushGroup(ChannelState& ch) {
        for (const EntryPicture& p : ch.reverseGroup)
            hand(p);
        ch.reverseGroup.clear();
    }

    void hand(const EntryPicture& picture) {
        if (!stopped_ && !visit_(picture))
            stopped_ = true;
    }

    const PictureWalk& walk_;
    std::vector<ChannelState>& channels_;
    const std::function<bool(const EntryPicture&)>& visit_;
    std::map<uint64_t, Slot> slots_; // by reading order
    uint64_t nextNumber_ = 0;
    bool stopped_ = false;
};

} // namespace

std::optional<QString> walkEntryPictures(Reader& reader, const PictureWalk& walk,
                                         const std::function<bool(const EntryPicture&)>& visit) {
    const int kind = reader.mediaKind();
    player::ReadThread readThread(&reader);
    readThread.setMediaKind(kind);
    if (readThread.prepare(walk.entry, walk.backward) != 0)
        return QStringLiteral("entry %1 cannot be read").arg(walk.entry);

    const ChannelTable table = channelTableOf(reader);
    const int channelCount = std::min<int>(int(table.size()), player::kVideoSlots);
    if (walk.onlyChannel >= channelCount)
        return QStringLiteral("channel %1 does not exist: entry %2 has %3 channels")
            .arg(walk.onlyChannel)
            .arg(walk.entry)
            .arg(channelCount);

    const int codec = kind == kBankMedia ? player::kCodecH264 : player::kCodecH265;
    std::vector<ChannelState> channels(size_t(std::max(channelCount, 0)));
    for (int c = 0; c < channelCount; ++c) {
        if (walk.onlyChannel >= 0 && c != walk.onlyChannel)
            continue;
        auto decoder = std::make_unique<H265Decoder>(c);
        const ChannelInfo& info = table[size_t(c)];
        const int result = decoder->initCodec(codec, info.width, info.height);
        if (result != 0)
            return result == -2 ? QStringLiteral("this FFmpeg has no %1 decoder")
                                      .arg(codec == player::kCodecH264 ? "H.264" : "H.265")
                                : QStringLiteral("the decoder of channel %1 (%2x%3) will not open")
                                      .arg(c)
                                      .arg(info.width)
                                      .arg(info.height);
        channels[size_t(c)].decoder = std::move(decoder);
    }

    Walker walker(walk, channels, visit);
    // The read thread's own buffer size: a larger record is skipped in playback too.
    const std::unique_ptr<uint8_t[]> frame(new uint8_t[player::ReadThread::kFrameBufferSize]);
    RecordHeader header{};
    while (!walker.stopped()) {
        uint32_t size = 0;
        if (walk.backward) {
            bool key = false;
            size = reader.readPrevRecord(frame.get(), player::ReadThread::kFrameBufferSize, &header,
                                         &key);
            if (size == 0)
                break;
        } else {
            size =
                reader.readNextRecord(frame.get(), player::ReadThread::kFrameBufferSize, &header);
            if (size == Reader::kEndOfPlayList)
                break;
        }
        if (header.type != kRecordVideo || header.channel >= channelCount || size == 0)
            continue;
        if (!channels[header.channel].decoder)
            continue; // not asked for: playback does not decode channels it does not show
        walker.feed(header, frame.get(), size);
    }
    if (!walker.stopped())
        walker.finish();
    return std::nullopt;
}

} // namespace korvex::cli
