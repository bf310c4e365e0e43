/*
 * Provides the test support: it points HOME and the XDG folders at temporary directories so
 * QStandardPaths never resolves into the real home. First a static object does this at program
 * load, then TempHomeTest::SetUp does it again with a new directory per test. The helpers build
 * seeded byte blocks, read and write whole files, build the configuration image (block, then the
 * MD5 hex of the block, then 96 zero bytes) and set or restore the process file-size limit.
 */
#include "TestHome.h"

#include <QCryptographicHash>
#include <QFile>
#include <QStandardPaths>

#include <csignal>
#include <cstdlib>
#include <sys/resource.h>

namespace korvex::config::test {

namespace {
// Before any test runs (and before any QStandardPaths call): never the real home.
struct InitialHome {
    // The directory is static, so it outlives the constructor and stays valid until the program
    // exits.
    InitialHome() {
        static QTemporaryDir dir;
        const QByteArray path = dir.path().toLocal8Bit();
        setenv("HOME", path.constData(), 1);
        setenv("XDG_CONFIG_HOME", (path + "/.config").constData(), 1);
        setenv("XDG_DOCUMENTS_DIR", (path + "/Documents").constData(), 1);
    }
} initialHome;

// Holds the limit read by the last call to setFileSizeLimit with a non-negative value; a negative
// call restores it. Calls must therefore come in pairs, set before restore.
rlimit savedLimit;
} // namespace

// Replacing dir_ destroys the previous test's QTemporaryDir, which removes that directory by
// default. The final check confirms that QStandardPaths now resolves Documents to this test's
// folder.
void TempHomeTest::SetUp() {
    dir_ = std::make_unique<QTemporaryDir>();
    ASSERT_TRUE(dir_->isValid());
    const QByteArray path = dir_->path().toLocal8Bit();
    setenv("HOME", path.constData(), 1);
    setenv("XDG_CONFIG_HOME", (path + "/.config").constData(), 1);
    setenv("XDG_DOCUMENTS_DIR", (path + "/Documents").constData(), 1);
    ASSERT_EQ(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation), documents());
}

std::vector<uint8_t> patternBlock(uint32_t seed) {
    std::vector<uint8_t> block(19008);
    // The seed is mixed once, then each byte comes from bits 16..23 of the next state of x = x * a
    // + c, so the same seed always gives the same bytes.
    uint32_t x = seed * 2654435761u + 1;
    for (auto& b : block) {
        x = x * 1103515245u + 12345u;
        b = uint8_t(x >> 16);
    }
    return block;
}

// Returns an empty array when the file cannot be opened, so a missing file and an empty one look
// alike.
QByteArray readAll(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray();
    return f.readAll();
}

bool writeAll(const QString& path, const QByteArray& data) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    // True only if every byte was written and the flush succeeded.
    return f.write(data) == data.size() && f.flush();
}

QByteArray configImage(const std::vector<uint8_t>& block) {
    QByteArray image(reinterpret_cast<const char*>(block.data()), int(block.size()));
    // The 16-byte MD5 digest becomes 32 hex characters, so the image is the block plus 32 + 96 =
    // 128 bytes.
    image += QCryptographicHash::hash(image, QCryptographicHash::Md5).toHex();
    image += QByteArray(96, '\0');
    return image;
}

void setFileSizeLimit(long bytes) {
    if (bytes >= 0) {
        // With SIGXFSZ ignored, a write past the limit fails with an error instead of ending the
        // test process.
        std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &savedLimit);
        rlimit limit = savedLimit;
        limit.rlim_cur = rlim_t(bytes);
        setrlimit(RLIMIT_FSIZE, &limit);
    } else {
        setrlimit(RLIMIT_FSIZE, &savedLimit);
    }
}

} // namespace korvex::config::test
