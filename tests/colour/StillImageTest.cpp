// Stills written to files: the format a name asks for, what happens to an existing file and to
// an unwritable folder, and that the file read back is the picture.
#include "StillImage.h"

#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace korvex {
namespace {

// The extension is matched case-insensitively, and both jpg and jpeg give Jpg. gif and a name with
// no extension give no format. "dir.png/h" shows that only the last path component counts.
TEST(StillFormat, FollowsTheExtensionOfTheName) {
    const struct {
        const char* path;
        std::optional<StillFormat> format;
    } cases[] = {
        {"/tmp/a.png", StillFormat::Png},
        {"b.PNG", StillFormat::Png},
        {"c.jpg", StillFormat::Jpg},
        {"d.JPEG", StillFormat::Jpg},
        {"e.bmp", StillFormat::Bmp},
        {"f.gif", std::nullopt},
        {"g", std::nullopt},
        {"dir.png/h", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(stillFormatOfPath(QString::fromUtf8(c.path)), c.format) << c.path;
    // Each format's own extension maps back to that format.
    for (StillFormat f : {StillFormat::Bmp, StillFormat::Png, StillFormat::Jpg})
        EXPECT_EQ(stillFormatOfPath("x" + stillExtension(f)), f);
}

// An opaque gradient: red is 6x (up to 234), green 10y (up to 230), and blue changes from 200 to
// 30 at x = 20.
QImage testImage() {
    QImage image(40, 24, QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRgb(6 * x, 10 * y, x < 20 ? 200 : 30));
    return image;
}

// Mean absolute difference per colour channel.
double meanDifference(const QImage& a, const QImage& b) {
    double sum = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            sum += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) +
                   std::abs(qBlue(p) - qBlue(q));
        }
    return sum / (3.0 * a.width() * a.height());
}

// For each format the file is read back. The reader must detect the format from the content, the
// size must match, and the mean difference must stay within 0 for the lossless formats and 4 for
// JPEG.
TEST(SaveStill, WritesEachFormatSoThatAReaderGetsThePictureBack) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QImage image = testImage();
    const struct {
        StillFormat format;
        const char* readerFormat;
        double tolerance; // JPEG is lossy
    } cases[] = {
        {StillFormat::Bmp, "bmp", 0}, {StillFormat::Png, "png", 0}, {StillFormat::Jpg, "jpeg", 4}};
    for (const auto& c : cases) {
        const QString path = dir.filePath("still" + stillExtension(c.format));
        ASSERT_EQ(saveStill(image, path, c.format, false).outcome, StillSave::Saved)
            << c.readerFormat;
        QImageReader reader(path);
        EXPECT_EQ(reader.format(), QByteArray(c.readerFormat)) << "content, not just the name";
        const QImage back = reader.read();
        ASSERT_EQ(back.size(), image.size()) << c.readerFormat;
        EXPECT_LE(meanDifference(back, image), c.tolerance) << c.readerFormat;
    }
    // Exactly three files, one per format, shows that saving leaves nothing else in the folder.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 3) << "no temporary files left";
}

// An existing file holding text is kept byte for byte unless replace is true; with it the file
// becomes a 40 x 24 PNG.
TEST(SaveStill, KeepsAnExistingFileUnlessAskedToReplaceIt) {
    QTemporaryDir dir;
    const QString path = dir.filePath("kept.png");
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("not a picture");
    }
    const StillSaveResult kept = saveStill(testImage(), path, StillFormat::Png, false);
    EXPECT_EQ(kept.outcome, StillSave::Exists);
    EXPECT_TRUE(stillSaveMessage(kept, path).contains("already exists"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("not a picture"));
    f.close();

    EXPECT_EQ(saveStill(testImage(), path, StillFormat::Png, true).outcome, StillSave::Saved);
    EXPECT_EQ(QImageReader(path).read().size(), QSize(40, 24));
}

// A missing folder gives WriteFailed with a reason and the message "Could not write <path>: ...",
// and no file appears. A null QImage gives NoPicture and writes nothing.
TEST(SaveStill, ReportsWhatCouldNotBeWritten) {
    QTemporaryDir dir;
    const QString missing = dir.filePath("no/such/folder/x.bmp");
    const StillSaveResult failed = saveStill(testImage(), missing, StillFormat::Bmp, true);
    EXPECT_EQ(failed.outcome, StillSave::WriteFailed);
    EXPECT_FALSE(failed.reason.isEmpty());
    EXPECT_TRUE(stillSaveMessage(failed, missing).startsWith("Could not write " + missing + ": "));
    EXPECT_FALSE(QFile::exists(missing));

    const StillSaveResult none =
        saveStill(QImage(), dir.filePath("none.png"), StillFormat::Png, true);
    EXPECT_EQ(none.outcome, StillSave::NoPicture);
    EXPECT_FALSE(QFile::exists(dir.filePath("none.png")));
}

} // namespace
} // namespace korvex
