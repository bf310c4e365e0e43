// Finding a card among mounted volumes and opening what a user hands over.
#include "tests/reader/CardFixture.h"

#include "reader/MediaOpener.h"

#include <QFile>

using namespace korvex;
using namespace korvex::test;

TEST(MountedVolumes, RemovableFirstSystemMountsSkipped) {
    const std::vector<MountPoint> mounts = {
        {"/", "ext4"},
        {"/home", "ext4"},
        {"/boot", "vfat"},
        {"/boot/efi", "vfat"},
        {"/proc", "proc"},
        {"/run", "tmpfs"},
        {"/snap/core", "squashfs"},
        {"/var/lib/docker/overlay2/x/merged", "overlay"},
        {"/mnt/usb", "exfat"},
        {"/run/media/ann/CARD", "vfat"},
        {"/media/ann/SDCARD", "exfat"},
        {"/data", "xfs"},
        {"/media/ann/SDCARD", "exfat"}, // mounted twice
    };
    EXPECT_EQ(orderMediaRoots(mounts), QStringList({"/media/ann/SDCARD", "/mnt/usb",
                                                    "/run/media/ann/CARD", "/data", "/home"}));
}

class Discovery : public CardTest {};

TEST_F(Discovery, FirstMatchingRootDecides) {
    const QString nothing = makeDir("a-nothing");
    const QString recordings = makeDir("b-recordings");
    const QString banks = makeDir("c-banks");
    forge::RecordingCardSpec rspec;
    forge::ForgeRecording r;
    rspec.recordings = {r};
    ASSERT_EQ(forge::writeRecordingCard(recordings, rspec), 0);
    forge::BankCardSpec bspec;
    bspec.bankSize = kSmallBank;
    bspec.banks = {bank(0, 0, 1), bank(0, 1, 2)};
    ASSERT_EQ(forge::writeBankCard(banks, bspec), 0);

    struct Case {
        QStringList roots;
        bool found;
        int kind;
        QString root;
        int entries;
    } cases[] = {
        {{nothing, path("missing"), recordings, banks}, true, 2, recordings, 1},
        {{nothing, banks, recordings}, true, 1, banks, 2},
        {{nothing}, false, 1, QString(), 0},
        {{}, false, 1, QString(), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.roots.join(","));
        Reader reader;
        const FoundMedia found = findMedia(reader, c.roots);
        EXPECT_EQ(found.found, c.found);
        EXPECT_EQ(found.kind, c.kind);
        EXPECT_EQ(found.root, c.root);
        const OpenResult opened = openFoundMedia(reader, found);
        EXPECT_EQ(opened.ok, c.found);
        EXPECT_EQ(opened.count, c.entries);
        if (c.found) {
            EXPECT_EQ(reader.mediaKind(), c.kind);
        }
    }
}

TEST_F(Discovery, BankCardPasswordIsAskedOnce) {
    const QString banks = makeDir("locked");
    forge::BankCardSpec spec;
    spec.bankSize = kSmallBank;
    spec.password = "pw";
    spec.banks = {bank(0, 0, 1)};
    ASSERT_EQ(forge::writeBankCard(banks, spec), 0);
    Reader reader;
    TypingUser user{"pw"};
    reader.setPasswordPrompt(user.prompt());
    const OpenResult opened = openFoundMedia(reader, findMedia(reader, {banks}));
    EXPECT_TRUE(opened.ok);
    EXPECT_EQ(user.asked, 1);
}

TEST_F(Discovery, OpeningPathsLikeAUser) {
    const QString banks = makeDir("banks");
    forge::BankCardSpec bspec;
    bspec.bankSize = kSmallBank;
    bspec.banks = {bank(0, 0, 1), bank(0, 1, 2), bank(0, 2, 3)};
    ASSERT_EQ(forge::writeBankCard(banks, bspec), 0);

    const QString card = makeDir("card");
    forge::RecordingCardSpec rspec;
    forge::ForgeRecording one, two;
    two.sequence = 2;
    rspec.recordings = {one, two};
    ASSERT_EQ(forge::writeRecordingCard(card, rspec), 0);

    const QString noMarker = makeDir("nomarker");
    rspec.marker = false;
    rspec.config = false;
    ASSERT_EQ(forge::writeRecordingCard(noMarker, rspec), 0);

    const QString damagedConfig = makeDir("damagedconfig");
    rspec.marker = true;
    rspec.config = true;
    rspec.badConfigDigest = true;
    ASSERT_EQ(forge::writeRecordingCard(damagedConfig, rspec), 0);

    forge::SmbSpec sspec;
    sspec.bankSize = kSmallBank;
    sspec.banks = {bank(0, 0, 5)};
    ASSERT_EQ(forge::writeSmartBackup(path("backup0.smb"), sspec), 0);

    QFile text(path("notes.txt"));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("hello");
    text.close();

    struct Case {
        QString path;
        bool ok;
        int kind, count;
    } cases[] = {
        {banks, true, 1, 3},
        {card, true, 2, 2},
        {card + "/record", true, 2, 2}, // a folder holding the recordings itself
        {card + "/record/" + forge::recordingFileName(two), true, 2, 1},
        {noMarker, true, 2, 2},
        {damagedConfig, true, 2, 2}, // recordings stay reachable
        {path("backup0.smb"), true, 1, 1},
        {path("notes.txt"), false, 1, 0},
        {makeDir("empty"), false, 1, 0},
        {path("absent"), false, 1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        Reader reader;
        const OpenResult r = openMediaPath(reader, c.path);
        EXPECT_EQ(r.ok, c.ok) << r.message.toStdString();
        EXPECT_EQ(r.kind, c.kind);
        EXPECT_EQ(r.count, c.count);
        if (!c.ok) {
            EXPECT_FALSE(r.message.isEmpty());
        }
    }
}

TEST_F(Discovery, RefusedPasswordStopsTheOpening) {
    const QString card = makeDir("locked");
    forge::RecordingCardSpec spec;
    spec.configPassword = "right";
    spec.recordings = {forge::ForgeRecording{}};
    ASSERT_EQ(forge::writeRecordingCard(card, spec), 0);
    Reader reader;
    TypingUser user{"wrong"};
    reader.setPasswordPrompt(user.prompt());
    const OpenResult r = openMediaPath(reader, card);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.message, "password refused");
    EXPECT_TRUE(reader.recordingCatalogue().empty());
}
