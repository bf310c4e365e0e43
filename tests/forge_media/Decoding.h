// Decoding helpers for the forge media tests: libavcodec decoders that count every error the
// library reports, and luma pictures to compare and to read burned-in text from.
#pragma once

#include <QByteArray>
#include <QString>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <memory>
#include <vector>

namespace korvex::test {

struct Picture {
    int width = 0, height = 0;
    std::vector<uint8_t> luma;
    bool operator==(const Picture& o) const {
        return width == o.width && height == o.height && luma == o.luma;
    }
    uint8_t at(int x, int y) const { return luma[size_t(y) * size_t(width) + size_t(x)]; }
};

// Error messages libavcodec and libavformat logged since the process started.
int loggedErrors();

class Decoder {
public:
    explicit Decoder(AVCodecID codec, const QByteArray& extradata = QByteArray());
    ~Decoder();
    bool ok() const { return ctx_ != nullptr; }
    // Decodes one packet; pictures (video) or sample counts (audio) that came out are appended.
    // Returns false when libavcodec refused the packet or flagged a damaged picture.
    bool decode(const QByteArray& packet);
    bool flush();
    std::vector<Picture> pictures;
    int samples = 0; // audio samples decoded
    int sampleRate = 0;

private:
    bool receive();
    AVCodecContext* ctx_ = nullptr;
    AVFrame* frame_ = nullptr;
    AVPacket* packet_ = nullptr;
};

// Reads `count` characters of the 5x7 font from a picture at a placement, by the brightness at
// the centre of each dot; characters it cannot match come out as '?'.
QString readBurnedText(const Picture& p, int x, int y, int dot, int count);

} // namespace korvex::test
