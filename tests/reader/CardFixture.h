// Temp-folder cards written by the forge, and password prompts that answer like a user.
#pragma once

#include "Forge.h"
#include "Reader.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <ostream>

// Readable QString values in test failure messages and traces.
inline std::ostream& operator<<(std::ostream& os, const QString& s) {
    return os << s.toStdString();
}
inline void PrintTo(const QString& s, std::ostream* os) {
    *os << s.toStdString();
}

namespace korvex::test {

class CardTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(tmp.isValid());
        // Configuration files must never reach the real documents folder.
        qputenv("HOME", tmp.path().toUtf8());
        qputenv("XDG_DOCUMENTS_DIR", (tmp.path() + "/Documents").toUtf8());
        qputenv("XDG_CONFIG_HOME", (tmp.path() + "/config").toUtf8());
    }
    QString path(const QString& name) const { return tmp.path() + "/" + name; }
    QString makeDir(const QString& name) const {
        QDir().mkpath(path(name));
        return path(name);
    }

    QTemporaryDir tmp;
};

// A prompt that types `answer` and counts how often it was asked.
struct TypingUser {
    QString answer;
    int asked = 0;
    PasswordPrompt prompt() {
        return [this](const PasswordRequest& r) {
            ++asked;
            return checkPassword(answer, r.stored, r.mode, r.key);
        };
    }
};

// A plain bank at (file, slot) with a serial and a start time.
inline forge::ForgeBank bank(int file, int slot, uint32_t serial, int32_t start = 1797000000,
                             int32_t duration = 60) {
    forge::ForgeBank b;
    b.file = file;
    b.slot = slot;
    b.serial = serial;
    b.startTime = start;
    b.durationSec = duration;
    b.framesPerChannel = 4;
    b.gps = false;
    b.gsensor = false;
    return b;
}

// Bank size small enough for quick sparse files, large enough for the version 2 layout.
constexpr uint32_t kSmallBank = 256 * 1024;

} // namespace korvex::test
