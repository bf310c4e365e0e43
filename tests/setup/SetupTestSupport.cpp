/*
 * Fixture support for the setup dialog tests. SetUp points HOME and the XDG folders at a fresh
 * temporary directory, so Qt's documents location resolves inside it, and resets the viewer and
 * shared settings. The card writers then use the forge to build a bank card or a per-recording
 * card under that directory and return the path of its settings file. bankContext or
 * recordingContext read that file back into a SetupContext whose viewer and shared pointers point
 * at the fixture's own members, so a context must not outlive its fixture. MessageCatcher,
 * differences and setFileSizeLimit let tests answer message boxes, compare bytes and force write
 * failures.
 */
#include "SetupTestSupport.h"

#include "CardSettingsWriter.h"
#include "DeviceConfigFile.h"
#include "Forge.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QStandardPaths>
#include <QWidget>

#include <csignal>
#include <cstdlib>
#include <sys/resource.h>

namespace korvex::setup::test {

MessageCatcher::MessageCatcher() {
    // Each 10 ms tick checks every top-level widget, records the text of any visible QMessageBox
    // and ends it with Ok. This lets a box opened by the code under test return instead of
    // blocking. The timer fires only while an event loop runs, for example the box's own exec
    // loop.
    QObject::connect(&timer_, &QTimer::timeout, [this] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* box = qobject_cast<QMessageBox*>(w);
            if (box && box->isVisible()) {
                texts << box->text();
                box->done(QMessageBox::Ok);
            }
        }
    });
    timer_.start(10);
}

// Destroying timer_ stops the polling, so boxes that open after the catcher is gone stay open.
MessageCatcher::~MessageCatcher() = default;

QByteArray readAll(const QString& path) {
    QFile f(path);
    // A file that cannot be opened yields an empty array, the same as an empty file.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

std::map<int, int> differences(const QByteArray& a, const QByteArray& b) {
    std::map<int, int> out;
    // Only the common prefix is compared, so a change in length alone gives no entries. For
    // example, a="ABC" and b="AXCD" give {1: 88}.
    for (int i = 0; i < std::min(a.size(), b.size()); ++i)
        if (a[i] != b[i])
            out[i] = uint8_t(b[i]);
    return out;
}

void SetupTest::SetUp() {
    tmp_ = std::make_unique<QTemporaryDir>();
    ASSERT_TRUE(tmp_->isValid());
    const QByteArray home = (tmp_->path() + "/home").toLocal8Bit();
    QDir().mkpath(tmp_->path() + "/home/Documents");
    setenv("HOME", home.constData(), 1);
    setenv("XDG_CONFIG_HOME", (home + "/.config").constData(), 1);
    setenv("XDG_DOCUMENTS_DIR", (home + "/Documents").constData(), 1);
    // This confirms Qt picked up the new variables, so anything the code under test writes under
    // documents lands in the temporary directory.
    ASSERT_EQ(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation),
              tmp_->path() + "/home/Documents");
    viewer = config::ViewerSettings();
    shared = config::setupDefaults(4);
}

QString SetupTest::writeBankCard(const QByteArray& settings) {
    forge::BankCardLayout card;
    card.settingsBlock = settings;
    forge::ForgeBank bank;
    bank.serial = 1;
    bank.startTime = 1800000000;
    bank.durationSec = 1;
    bank.framesPerChannel = 5;
    card.banks.push_back(bank);
    // EXPECT rather than ASSERT: on a forge failure the path is still returned and the test
    // carries on.
    EXPECT_EQ(0, forge::writeBankCard(root() + "/bank", card));
    return root() + "/bank/index.dav";
}

QString SetupTest::writeRecordingCard(const QByteArray& block, const QString& password) {
    forge::RecordingCardLayout card;
    card.configBlock = block;
    card.configPassword = password;
    card.recordings.push_back(forge::ForgeRecording{});
    EXPECT_EQ(0, forge::writeRecordingCard(root() + "/rec", card));
    return root() + "/rec/Config/DudadIda.cfg";
}

SetupContext SetupTest::bankContext(const QString& index) {
    SetupContext c;
    c.settingsFile = index;
    // The block must be sized before the reader fills it through a raw pointer.
    c.block.resize(431);
    EXPECT_TRUE(config::readBankSettings(index, c.block.data()));
    c.viewer = &viewer;
    c.shared = &shared;
    return c;
}

SetupContext SetupTest::recordingContext(const QString& config) {
    SetupContext c;
    c.settingsFile = config;
    c.block.resize(config::kDeviceConfigSize);
    EXPECT_EQ(0, config::readMediaConfig(config, c.block.data()));
    c.viewer = &viewer;
    c.shared = &shared;
    return c;
}

namespace {
// Holds the limit in force before the last lowering, for the restore call that follows it. Two
// lowerings without a restore in between would save the already-lowered limit.
rlimit savedLimit;
}

void setFileSizeLimit(long bytes) {
    if (bytes < 0) {
        setrlimit(RLIMIT_FSIZE, &savedLimit);
        return;
    }
    getrlimit(RLIMIT_FSIZE, &savedLimit);
    // With SIGXFSZ ignored, a write past the limit fails with an error instead of killing the test
    // process.
    signal(SIGXFSZ, SIG_IGN);
    rlimit limit = savedLimit;
    // Only the soft limit is lowered; the hard limit stays, so the restore can raise it back.
    limit.rlim_cur = rlim_t(bytes);
    setrlimit(RLIMIT_FSIZE, &limit);
}

void screenshot(QWidget& widget, const QString& name) {
    const QString dir = QString::fromLocal8Bit(qgetenv("KORVEX_SCREENSHOT_DIR"));
    if (!dir.isEmpty())
        widget.grab().save(dir + "/" + name + ".png");
}

} // namespace korvex::setup::test
