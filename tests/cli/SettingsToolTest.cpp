// korvex-tool settings: reading and changing a card's recorder settings from a script.
#include "Forge.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstring>
#include <map>

namespace {

using namespace korvex::forge;

// Result of one settings run, with both outputs decoded as UTF-8.
struct ToolResult {
    int exitCode = -1;
    QString out, err;
};

// Every call is prefixed with the settings subcommand and waits up to 120 seconds. Standard input
// is the null device, so a prompt cannot block the run.
ToolResult tool(const QStringList& args) {
    QProcess p;
    p.setProgram(KORVEX_TOOL_EXE);
    p.setArguments(QStringList{"settings"} + args);
    p.setStandardInputFile(QProcess::nullDevice());
    p.start();
    EXPECT_TRUE(p.waitForFinished(120000));
    return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()),
            QString::fromUtf8(p.readAllStandardError())};
}

// A file that cannot be opened reads as an empty array, which differs from any non-empty snapshot.
QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Maps each offset where the two arrays differ to b's byte at that offset, looking only within the
// shorter length. For example, "AB" against "AC" gives {1: 67}. An empty map means no byte
// changed.
std::map<int, int> differences(const QByteArray& a, const QByteArray& b) {
    std::map<int, int> out;
    for (int i = 0; i < std::min(a.size(), b.size()); ++i)
        if (a[i] != b[i])
            out[i] = uint8_t(b[i]);
    return out;
}

// The card's own settings: every field readable and distinct from its neighbours.
QByteArray bankSettings() {
    // All bytes not set below stay zero.
    QByteArray s(431, '\0');
    s[10] = 2; // 15 FPS
    s[11] = 1; // voice on
    s[12] = 2; // volume
    s[13] = 4; // driving X
    s[17] = 0x22;
    s[28] = 36; // GMT +09:00
    s[29] = 10;
    s[88] = 0x60; // Cam2 and Cam3 not connected
    s[92] = 5;    // driving LED blinking at speed 3
    // The name is six bytes with no terminator written, so the following byte is the zero from
    // initialisation.
    std::memcpy(s.data() + 94, "Korvex", 6);
    s[144] = 60;   // "30 Min"
    s[308] = 0x40; // overspeed off
    s[310] = 100;
    s[353] = 5;
    return s;
}

// The tests compare index.dav bytes at this offset plus a field's offset in bankSettings, e.g.
// volume at 512000 + 12 = 512012.
constexpr int kSettingsAt = 512000;

class SettingsTool : public ::testing::Test {
protected:
    // Builds three cards per test. Two bank cards come from one layout and differ only in the
    // password, so both keep their settings at the same offsets. The third is a per-recording card
    // with its own configuration block. A failed assertion here ends the test before its body
    // runs.
    void SetUp() override {
        ASSERT_TRUE(tmp.isValid());
        BankCardLayout card;
        card.settingsBlock = bankSettings();
        ForgeBank bank;
        bank.serial = 1;
        bank.startTime = 1800000000;
        bank.durationSec = 1;
        bank.framesPerChannel = 5;
        card.banks.push_back(bank);
        ASSERT_EQ(0, writeBankCard(bankRoot(), card));
        card.password = "pin";
        ASSERT_EQ(0, writeBankCard(lockedRoot(), card));

        RecordingCardLayout rec;
        // Only a few bytes are non-zero. The tests read them back as System/GMT 36,
        // Record/QualityD 2 at 1748 + 16 and Event/OverspeedLimit 80 at 13688.
        QByteArray block(kConfigBlockSize, '\0');
        block[1720] = 36;
        block[13552] = 2;
        block[13688] = 80;
        block[1736] = 1; // one recording profile of kind 1
        block[1748] = 1;
        block[1748 + 16] = 2;
        rec.configBlock = block;
        // A default recording, so the card holds one file under record.
        rec.recordings.push_back(ForgeRecording{});
        ASSERT_EQ(0, writeRecordingCard(recordingRoot(), rec));
    }
    QString bankRoot() const { return tmp.path() + "/bank"; }
    QString lockedRoot() const { return tmp.path() + "/locked"; }
    QString recordingRoot() const { return tmp.path() + "/rec"; }
    // Bank settings are read from and written to this index file.
    QString index(const QString& root) const { return root + "/index.dav"; }
    // The per-recording settings file. Its ".mod" companion is the marker that a successful write
    // leaves.
    QString config() const { return recordingRoot() + "/Config/DudadIda.cfg"; }

    QTemporaryDir tmp;
};

} // namespace

TEST_F(SettingsTool, PrintsTheBankSettingsUnderTheStoreKeys) {
    const ToolResult r = tool({bankRoot()});
    ASSERT_EQ(0, r.exitCode) << r.err.toStdString();
    const QStringList lines = r.out.split('\n', Qt::SkipEmptyParts);
    // Each expected line must appear exactly as written somewhere in the output; the order of
    // lines does not matter.
    for (const char* line :
         {"System/RecordFrame=1", "System/VoiceRecord=true", "System/Volume=2", "System/GMT=36",
          "Event/G-Sensor_Driving_X=4", "Event/EventRecordRatio=10",
          "System/ConnectedCamera_Front=true", "System/ConnectedCamera_Cam2=false",
          "System/LED_Driving_Type=2", "System/LED_Driving_Twinkling_Speed=3",
          "Information/Company=Korvex", "System/AutoShutdownTimer=60", "Event/EventOverspeed=false",
          "Event/EventImpact=true", "Event/OverspeedLimit=100"})
        EXPECT_TRUE(lines.contains(line)) << line << "\n" << r.out.toStdString();

    // The JSON form also names the media kind and the file read, and lists the keys that cannot be
    // set.
    const ToolResult j = tool({bankRoot(), "--json"});
    ASSERT_EQ(0, j.exitCode);
    const QJsonObject o = QJsonDocument::fromJson(j.out.toUtf8()).object();
    EXPECT_EQ("bank", o["media"].toString());
    EXPECT_EQ(index(bankRoot()), o["file"].toString());
    const QJsonObject s = o["settings"].toObject();
    EXPECT_EQ(36, s["System/GMT"].toInt());
    // The default of true makes a missing key fail the check.
    EXPECT_FALSE(s["Event/EventOverspeed"].toBool(true));
    EXPECT_EQ("Korvex", s["Information/Company"].toString());
    EXPECT_TRUE(o["readOnly"].toArray().contains("Information/FirmwareVersion"));
}

TEST_F(SettingsTool, SetOnBankMediaRewritesOnlyTheChangedBytes) {
    const QByteArray before = readAll(index(bankRoot()));
    const ToolResult r = tool({bankRoot(), "--set", "System/Volume=4", "--set",
                               "Event/EventOverspeed=true", "--set", "System/GMT=27"});
    ASSERT_EQ(0, r.exitCode) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains("System/Volume=4\n"));
    // Exactly three bytes may change. Turning overspeed on leaves 0 at offset 308, where
    // bankSettings put 0x40.
    const std::map<int, int> expected = {
        {kSettingsAt + 12, 4}, {kSettingsAt + 28, 27}, {kSettingsAt + 308, 0}};
    EXPECT_EQ(expected, differences(before, readAll(index(bankRoot()))));

    // The same values again change nothing.
    const QByteArray after = readAll(index(bankRoot()));
    // Setting a value the card already holds must leave every byte of the file as it was.
    EXPECT_EQ(0, tool({bankRoot(), "--set", "System/Volume=4"}).exitCode);
    EXPECT_EQ(after, readAll(index(bankRoot())));
}

TEST_F(SettingsTool, OneBadValueWritesNothing) {
    const QByteArray bank = readAll(index(bankRoot()));
    const QByteArray cfg = readAll(config());
    struct Case {
        QString root;
        QStringList sets;
        const char* error;
    };
    // In the cases with two settings, the first one is valid. This checks that an accepted change
    // is not written when a later one is refused.
    const Case cases[] = {
        {bankRoot(), {"System/Volume=3", "System/GMT=26"}, "System/GMT does not accept 26"},
        {bankRoot(), {"Event/OverspeedLimit=201"}, "from 0 to 200, not 201"},
        {bankRoot(), {"Information/Company=A company name"}, "at most 11 bytes"},
        {bankRoot(), {"System/Nothing=1"}, "System/Nothing is not a setting of bank media"},
        {bankRoot(), {"System/Volume"}, "--set takes KEY=VALUE"},
        {bankRoot(), {"Information/FirmwareVersion=9"}, "set by the recorder"},
        {recordingRoot(), {"System/Volume=2", "Event/SharpTurn=11"}, "from 1 to 10, not 11"},
        {recordingRoot(), {"Power/TemperValue=3"}, "set by the recorder"},
    };
    for (const Case& c : cases) {
        QStringList args{c.root};
        for (const QString& s : c.sets)
            args << "--set" << s;
        const ToolResult r = tool(args);
        // Every refusal exits with 1, names the cause, says nothing was written and prints nothing
        // on standard output.
        EXPECT_EQ(1, r.exitCode) << c.error;
        EXPECT_TRUE(r.err.contains(c.error)) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains("nothing was written")) << r.err.toStdString();
        EXPECT_TRUE(r.out.isEmpty());
    }
    // Both cards are compared only after all cases have run, so no case wrote anything.
    EXPECT_EQ(bank, readAll(index(bankRoot())));
    EXPECT_EQ(cfg, readAll(config()));
    // A refused write must not leave the change marker either.
    EXPECT_FALSE(QFile::exists(config() + ".mod"));
}

TEST_F(SettingsTool, SetOnPerRecordingMediaWritesTheBlockWithDigestAndMarker) {
    const ToolResult shown = tool({recordingRoot()});
    ASSERT_EQ(0, shown.exitCode) << shown.err.toStdString();
    EXPECT_TRUE(shown.out.contains("System/GMT=36\n"));
    EXPECT_TRUE(shown.out.contains("Record/QualityD=2\n"));
    EXPECT_TRUE(shown.out.contains("Event/OverspeedLimit=80\n"));

    const QByteArray before = readAll(config());
    const ToolResult r =
        tool({recordingRoot(), "--set", "Event/OverspeedLimit=120", "--set", "Record/QualityD=0"});
    ASSERT_EQ(0, r.exitCode) << r.err.toStdString();
    const QByteArray after = readAll(config());
    // The rewritten file is 19136 bytes. The first 19008 hold the settings, and the next 32 hold
    // the hexadecimal MD5 of those bytes. The remaining 96 bytes are not checked.
    ASSERT_EQ(19136, after.size());
    const std::map<int, int> expected = {{13688, 120}, {1748 + 16, 0}};
    // The digest region is left out of the comparison, because it changes with any setting.
    EXPECT_EQ(expected, differences(before.left(19008), after.left(19008)));
    EXPECT_EQ(QCryptographicHash::hash(after.left(19008), QCryptographicHash::Md5).toHex(),
              after.mid(19008, 32));
    // The marker's contents must match exactly, trailing space included.
    EXPECT_EQ(QByteArray("config::1 "), readAll(config() + ".mod"));
    EXPECT_TRUE(tool({recordingRoot()}).out.contains("Event/OverspeedLimit=120\n"));
}

TEST_F(SettingsTool, ProtectedCardsAndMediaWithoutSettings) {
    const QByteArray locked = readAll(index(lockedRoot()));
    // The refused and wrong-password runs come before the correct one, so the snapshot taken above
    // is still the card's state when they are checked.
    const ToolResult refused = tool({lockedRoot(), "--set", "System/Volume=1"});
    EXPECT_EQ(1, refused.exitCode);
    EXPECT_TRUE(refused.err.contains("password")) << refused.err.toStdString();
    const ToolResult wrong = tool({lockedRoot(), "--password", "nip", "--set", "System/Volume=1"});
    EXPECT_EQ(1, wrong.exitCode);
    EXPECT_EQ(locked, readAll(index(lockedRoot())));
    const ToolResult right = tool({lockedRoot(), "--password", "pin", "--set", "System/Volume=1"});
    EXPECT_EQ(0, right.exitCode) << right.err.toStdString();
    // The right password changes only the volume byte.
    EXPECT_EQ((std::map<int, int>{{kSettingsAt + 12, 1}}),
              differences(locked, readAll(index(lockedRoot()))));

    // A recording handed over on its own has no settings to show or save.
    const QStringList files = QDir(recordingRoot() + "/record").entryList(QDir::Files);
    ASSERT_FALSE(files.isEmpty());
    // A single recording file is passed instead of the card's root.
    const ToolResult dropped = tool({recordingRoot() + "/record/" + files.first()});
    EXPECT_EQ(1, dropped.exitCode);
    EXPECT_TRUE(dropped.err.contains("hold no recorder settings")) << dropped.err.toStdString();
}

TEST_F(SettingsTool, FailedWriteIsReportedAndTheCardKeepsItsSettings) {
    // A file-size limit below the settings block's offset makes the write itself fail.
    const QByteArray before = readAll(index(bankRoot()));
    QProcess p;
    p.setProgram("/bin/sh");
    // trap '' XFSZ ignores the signal, so exceeding the limit makes the write fail with an error
    // instead of killing the tool. The two arguments after the script become $0 (the tool) and $1
    // (the card root).
    p.setArguments({"-c",
                    "trap '' XFSZ; ulimit -f 100; exec \"$0\" settings \"$1\" --set "
                    "System/Volume=4",
                    KORVEX_TOOL_EXE, bankRoot()});
    p.start();
    ASSERT_TRUE(p.waitForFinished(120000));
    const QString err = QString::fromUtf8(p.readAllStandardError());
    EXPECT_EQ(1, p.exitCode()) << err.toStdString();
    EXPECT_TRUE(err.contains("Cannot write the settings to")) << err.toStdString();
    EXPECT_TRUE(err.contains("keeps its previous settings"));
    // The card must be byte for byte as it was.
    EXPECT_EQ(before, readAll(index(bankRoot())));
}
