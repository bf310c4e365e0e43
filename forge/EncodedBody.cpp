// The encoded body writer of per-recording media.
#include "Forge.h"
#include "ForgeInternal.h"
#include "RecordingMedia.h"

namespace korvex::forge {
namespace {

class EncodedBodyWriter : public RecordingBodyWriter {
public:
    // Returns an empty body when either step fails: a null result from encodeRecordingMedia leaves
    // out empty, and so does a failed MP4 or MF2 write. The warning names the file and whatever
    // error text the encoder or the MP4 writer left.
    QByteArray body(const ForgeRecording& r) override {
        QString error;
        const auto media = encodeRecordingMedia(r, error);
        QByteArray out;
        if (media)
            out = r.mf2 ? mf2Bytes(*media) : mp4Bytes(*media, error);
        if (out.isEmpty())
            detail::warn(QString("%1: no media: %2").arg(recordingFileName(r), error));
        return out;
    }
};

} // namespace

std::shared_ptr<RecordingBodyWriter> encodedBodyWriter() {
    // A function-local static, so every caller shares one writer, created on the first call; C++
    // makes that first initialization safe across threads.
    static std::shared_ptr<RecordingBodyWriter> writer = std::make_shared<EncodedBodyWriter>();
    return writer;
}

} // namespace korvex::forge
