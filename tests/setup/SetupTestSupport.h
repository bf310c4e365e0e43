// Shared pieces of the setup dialog tests: a private home, cards written by the forge, a
// catcher for message boxes and byte comparisons.
#pragma once

#include "SetupContext.h"

#include <QByteArray>
#include <QStringList>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

#include <map>
#include <memory>

namespace korvex::setup::test {

// Closes every message box that opens while it lives, keeping its text.
class MessageCatcher {
public:
    MessageCatcher();
    ~MessageCatcher();
    QStringList texts;

private:
    QTimer timer_;
};

QByteArray readAll(const QString& path);
// Offsets where b differs from a, with b's byte.
std::map<int, int> differences(const QByteArray& a, const QByteArray& b);

class SetupTest : public ::testing::Test {
protected:
    void SetUp() override;
    QString root() const { return tmp_->path(); }
    // Bank card with the given 431-byte settings block; returns the index file's path.
    QString writeBankCard(const QByteArray& settings);
    // Per-recording card with the given device block; returns "Config/DudadIda.cfg".
    QString writeRecordingCard(const QByteArray& block, const QString& password = QString());
    // What the window hands the dialog for the card.
    SetupContext bankContext(const QString& index);
    SetupContext recordingContext(const QString& config);

    config::ViewerSettings viewer;
    config::SetupSettings shared;

private:
    std::unique_ptr<QTemporaryDir> tmp_;
};

// Runs fn with a file-size limit (binds root too) and SIGXFSZ ignored.
void setFileSizeLimit(long bytes); // < 0 restores

// Saves a grab of the widget when KORVEX_SCREENSHOT_DIR is set.
void screenshot(QWidget& widget, const QString& name);

} // namespace korvex::setup::test
