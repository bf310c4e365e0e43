// Test picture drawing straight into the Y, U and V planes, with a built-in 5x7 dot font.
#include "TestPattern.h"

#include <QDateTime>

extern "C" {
#include <libavutil/frame.h>
}

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

namespace korvex::forge {
namespace {

struct Yuv {
    uint8_t y, u, v;
};

// 75% colour bars in limited-range BT.601.
constexpr std::array<Yuv, 8> kBars{{{180, 128, 128},
                                    {162, 44, 142},
                                    {131, 156, 44},
                                    {112, 72, 58},
                                    {84, 184, 198},
                                    {65, 100, 212},
                                    {35, 212, 114},
                                    {16, 128, 128}}};

// Rows of a 5x7 glyph, most significant of the five bits on the left.
struct Glyph {
    char c;
    uint8_t rows[7];
};
constexpr Glyph kFont[] = {
    {'0', {0x0E, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0E}},
    {'1', {0x04, 0x0C, 0x04, 0x04, 0x04, 0x04, 0x0E}},
    {'2', {0x0E, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1F}},
    {'3', {0x1F, 0x02, 0x04, 0x02, 0x01, 0x11, 0x0E}},
    {'4', {0x02, 0x06, 0x0A, 0x12, 0x1F, 0x02, 0x02}},
    {'5', {0x1F, 0x10, 0x1E, 0x01, 0x01, 0x11, 0x0E}},
    {'6', {0x06, 0x08, 0x10, 0x1E, 0x11, 0x11, 0x0E}},
    {'7', {0x1F, 0x01, 0x02, 0x04, 0x08, 0x08, 0x08}},
    {'8', {0x0E, 0x11, 0x11, 0x0E, 0x11, 0x11, 0x0E}},
    {'9', {0x0E, 0x11, 0x11, 0x0F, 0x01, 0x02, 0x0C}},
    {':', {0x00, 0x0C, 0x0C, 0x00, 0x0C, 0x0C, 0x00}},
    {'-', {0x00, 0x00, 0x00, 0x1F, 0x00, 0x00, 0x00}},
    {'.', {0x00, 0x00, 0x00, 0x00, 0x00, 0x0C, 0x0C}},
    {'C', {0x0E, 0x11, 0x10, 0x10, 0x10, 0x11, 0x0E}},
    {'H', {0x11, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}},
};

// Linear search of the small font table; returns null for any character without a glyph.
const Glyph* glyphOf(char c) {
    for (const Glyph& g : kFont)
        if (g.c == c)
            return &g;
    return nullptr; // drawn as a blank cell
}

class Canvas {
public:
    explicit Canvas(AVFrame* f) : f_(f) {}
    int width() const { return f_->width; }
    int height() const { return f_->height; }

    // Fills a rectangle in luma and, on the covered chroma samples, in chroma.
    void fill(int x0, int y0, int w, int h, Yuv c) {
        // Clips the rectangle to the picture; a rectangle that lies fully outside draws nothing.
        const int x1 = std::min(width(), x0 + w), y1 = std::min(height(), y0 + h);
        x0 = std::max(0, x0);
        y0 = std::max(0, y0);
        if (x0 >= x1 || y0 >= y1)
            return;
        for (int y = y0; y < y1; ++y)
            std::memset(f_->data[0] + y * f_->linesize[0] + x0, c.y, size_t(x1 - x0));
        // Chroma covers every 2x2 block the rectangle touches. For example, x0 = 3 and w = 4 give
        // x1 = 7 and chroma columns 1 to 3.
        for (int y = y0 / 2; y < (y1 + 1) / 2; ++y) {
            std::memset(f_->data[1] + y * f_->linesize[1] + x0 / 2, c.u,
                        size_t((x1 + 1) / 2 - x0 / 2));
            std::memset(f_->data[2] + y * f_->linesize[2] + x0 / 2, c.v,
                        size_t((x1 + 1) / 2 - x0 / 2));
        }
    }

    // Writes `text` with dots of `dot` pixels on a dark box whose top left corner is (x, y).
    void text(int x, int y, const QString& text, int dot) {
        // Each cell is 5 dots of glyph plus 1 of spacing, and the box adds a 1-dot margin on each
        // side and is 9 dots high. For example, "CH1" with dot 2 gets a 40x18 box.
        const int cell = 6 * dot;
        const QByteArray chars = text.toLatin1();
        fill(x, y, cell * chars.size() + 2 * dot, 9 * dot, {16, 128, 128});
        for (int i = 0; i < chars.size(); ++i) {
            const Glyph* g = glyphOf(chars[i]);
            if (!g)
                continue;
            for (int row = 0; row < 7; ++row)
                for (int col = 0; col < 5; ++col)
                    if (g->rows[row] & (0x10 >> col))
                        fill(x + dot + i * cell + col * dot, y + dot + row * dot, dot, dot,
                             {235, 128, 128});
        }
    }

    // Vertical bars scrolled left by `shift` pixels, starting with bar `first`: one row is built
    // and copied to every row of the band.
    void bars(int y0, int h, int shift, int first) {
        std::vector<uint8_t> yRow(static_cast<size_t>(width()));
        std::vector<uint8_t> uRow(static_cast<size_t>(width() + 1) / 2), vRow(uRow.size());
        for (int x = 0; x < width(); ++x) {
            // For example, with width 1920 and shift 240, column 0 falls in bar 1. Adding `first`
            // gives each channel a different leading bar.
            const int bar = ((x + shift) % width()) * 8 / width();
            const Yuv c = kBars[size_t((bar + first) % 8)];
            yRow[size_t(x)] = c.y;
            if (x % 2 == 0) {
                uRow[size_t(x / 2)] = c.u;
                vRow[size_t(x / 2)] = c.v;
            }
        }
        for (int y = y0; y < std::min(height(), y0 + h); ++y)
            std::memcpy(f_->data[0] + y * f_->linesize[0], yRow.data(), yRow.size());
        // Chroma rows stop at (y0 + h) / 2, so an odd band end leaves its last chroma row to the
        // band below.
        for (int y = y0 / 2; y < std::min((height() + 1) / 2, (y0 + h) / 2); ++y) {
            std::memcpy(f_->data[1] + y * f_->linesize[1], uRow.data(), uRow.size());
            std::memcpy(f_->data[2] + y * f_->linesize[2], vRow.data(), vRow.size());
        }
    }

    // A grey ramp moving right by `shift` pixels.
    void ramp(int y0, int h, int shift) {
        std::vector<uint8_t> yRow(static_cast<size_t>(width()));
        for (int x = 0; x < width(); ++x)
            yRow[size_t(x)] =
                uint8_t(16 + (((x + width() - shift % width()) % width()) * 219) / width());
        for (int y = y0; y < std::min(height(), y0 + h); ++y)
            std::memcpy(f_->data[0] + y * f_->linesize[0], yRow.data(), yRow.size());
        for (int y = y0 / 2; y < std::min((height() + 1) / 2, (y0 + h) / 2); ++y) {
            std::memset(f_->data[1] + y * f_->linesize[1], 128, size_t(width() + 1) / 2);
            std::memset(f_->data[2] + y * f_->linesize[2], 128, size_t(width() + 1) / 2);
        }
    }

private:
    AVFrame* f_;
};

// Position on a path that runs 0..range and back.
int bounce(int step, int range) {
    // For example, range 100 and step 150 give 50 on the way back; the period is 2 * range steps.
    if (range <= 0)
        return 0;
    const int p = step % (2 * range);
    return p < range ? p : 2 * range - p;
}

} // namespace

QString captureTimeText(int64_t captureTimeUs) {
    // Local time to the millisecond, the same text that is burned into each picture.
    const QDateTime t = QDateTime::fromMSecsSinceEpoch(captureTimeUs / 1000, Qt::LocalTime);
    return t.toString("yyyy-MM-dd HH:mm:ss.zzz");
}

TextPlacement channelLabelPlacement(int h) {
    // The dot is 1/120 of the picture height, at least 1, and the label uses double dots. At a
    // height of 1080 this gives 9, with the label at (18, 18) in 18-pixel dots.
    const int dot = std::max(1, h / 120);
    return {dot * 2, dot * 2, dot * 2};
}

TextPlacement captureTimePlacement(int h) {
    const int dot = std::max(1, h / 120);
    // The 9-dot box plus a 2-dot margin from the bottom. At a height of 1080, y is 981 and the box
    // ends at row 1062.
    return {dot * 2, h - 11 * dot, dot};
}

// Answers from the same font the canvas draws with; unknown characters and positions outside 5x7
// give false.
bool glyphDot(char c, int row, int column) {
    const Glyph* g = glyphOf(c);
    return g && row >= 0 && row < 7 && column >= 0 && column < 5 &&
           (g->rows[row] & (0x10 >> column));
}

QString channelLabel(int channel) {
    // Channels are numbered from 1 in the label: channel 0 becomes "CH1".
    return QString("CH%1").arg(channel + 1);
}

void drawTestPattern(AVFrame* frame, int channel, int frameNumber, int64_t captureTimeUs) {
    Canvas canvas(frame);
    const int w = canvas.width(), h = canvas.height();
    // Motion scales with the picture so that every size looks alike.
    const int speed = std::max(2, w / 320);
    // Two thirds of the height rounded down to an even number, so bars and ramp split on a chroma
    // row boundary. A height of 1080 gives 720.
    const int barsHeight = h * 2 / 3 / 2 * 2;
    canvas.bars(0, barsHeight, frameNumber * speed, channel);
    canvas.ramp(barsHeight, h - barsHeight, frameNumber * speed);

    // The square is a sixth of the height rounded down to an even number, at least 8; a height of
    // 1080 gives 180.
    const int side = std::max(8, h / 6 / 2 * 2);
    // The square moves twice as fast horizontally and stays within the bar band vertically.
    const int bx = bounce(frameNumber * speed * 2, w - side);
    const int by = bounce(frameNumber * speed, barsHeight - side);
    canvas.fill(bx, by, side, side, {235, 128, 128});
    // Labels are drawn last so they stay readable over the moving square.
    burnInLabels(frame, channel, captureTimeUs);
}

// Draws the channel label at the top left and the capture time at the bottom left, each on its own
// dark box. Both pictures use it, so the text sits in the same place on either.
void burnInLabels(AVFrame* frame, int channel, int64_t captureTimeUs) {
    Canvas canvas(frame);
    const TextPlacement label = channelLabelPlacement(canvas.height());
    canvas.text(label.x, label.y, channelLabel(channel), label.dot);
    const TextPlacement time = captureTimePlacement(canvas.height());
    canvas.text(time.x, time.y, captureTimeText(captureTimeUs), time.dot);
}

} // namespace korvex::forge
