// Finding a card among mounted volumes and opening what a user hands over.
#include "CardFixture.h"

#include "MediaOpener.h"

#include <QFile>

using namespace korvex;
using namespace korvex::test;

// Expects removable-media mounts first, in the order /media, /mnt, /run/media, then other data
// mounts. Root, boot, proc, tmpfs, squashfs and overlay mounts are dropped, and the volume mounted
// twice appears once. /data comes before /home even though /home is listed earlier, so the result
// does not keep input order; the test expects exactly this list.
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

// The roots are tried in the given order and the first one holding a recognisable card wins, even
// when a later root also holds one. Kind 2 is the recording card and kind 1 the bank card, as the
// setups above show. A root that does not exist is passed over.
TEST_F(Discovery, FirstMatchingRootDecides) {
    const QString nothing = makeDir("a-nothing");
    const QString recordings = makeDir("b-recordings");
    const QString banks = makeDir("c-banks");
    forge::RecordingCardLayout recordingCard;
    forge::ForgeRecording r;
    recordingCard.recordings = {r};
    ASSERT_EQ(forge::writeRecordingCard(recordings, recordingCard), 0);
    forge::BankCardLayout bankCard;
    bankCard.bankSize = kSmallBank;
    bankCard.banks = {bank(0, 0, 1), bank(0, 1, 2)};
    ASSERT_EQ(forge::writeBankCard(banks, bankCard), 0);

    // Per case: the roots to search, whether a card is found, its expected kind and root, and how
    // many entries opening it yields.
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
    // A fresh Reader per case, so nothing opened in one case carries into the next.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.roots.join(","));
        Reader reader;
        // When nothing is found, the case table still expects kind 1 and an empty root.
        const FoundMedia found = findMedia(reader, c.roots);
        EXPECT_EQ(found.found, c.found);
        EXPECT_EQ(found.kind, c.kind);
        EXPECT_EQ(found.root, c.root);
        // openFoundMedia is called even for a failed search; it must then report failure with a
        // count of 0 rather than open anything.
        const OpenResult opened = openFoundMedia(reader, found);
        EXPECT_EQ(opened.ok, c.found);
        EXPECT_EQ(opened.count, c.entries);
        if (c.found) {
            EXPECT_EQ(reader.mediaKind(), c.kind);
        }
    }
}

// findMedia and openFoundMedia together must prompt for the bank card's password exactly once;
// TypingUser counts the prompts and answers with its text.
TEST_F(Discovery, BankCardPasswordIsAskedOnce) {
    const QString banks = makeDir("locked");
    forge::BankCardLayout layout;
    layout.bankSize = kSmallBank;
    layout.password = "pw";
    layout.banks = {bank(0, 0, 1)};
    ASSERT_EQ(forge::writeBankCard(banks, layout), 0);
    Reader reader;
    TypingUser user{"pw"};
    reader.setPasswordPrompt(user.prompt());
    const OpenResult opened = openFoundMedia(reader, findMedia(reader, {banks}));
    EXPECT_TRUE(opened.ok);
    EXPECT_EQ(user.asked, 1);
}

// openMediaPath takes whatever path a user hands over and works out its kind: a bank card, a
// recording card or its record folder, a single recording file, or a .smb backup. Its count is the
// number of banks or recordings opened. A plain file, an empty folder or an absent path fails with
// a non-empty message.
TEST_F(Discovery, OpeningPathsLikeAUser) {
    const QString banks = makeDir("banks");
    forge::BankCardLayout bankCard;
    bankCard.bankSize = kSmallBank;
    bankCard.banks = {bank(0, 0, 1), bank(0, 1, 2), bank(0, 2, 3)};
    ASSERT_EQ(forge::writeBankCard(banks, bankCard), 0);

    const QString card = makeDir("card");
    forge::RecordingCardLayout recordingCard;
    forge::ForgeRecording one, two;
    two.sequence = 2;
    recordingCard.recordings = {one, two};
    ASSERT_EQ(forge::writeRecordingCard(card, recordingCard), 0);

    // Reuses the two-recording layout without its marker and configuration; the table expects it
    // still to open as a recording card.
    const QString noMarker = makeDir("nomarker");
    recordingCard.marker = false;
    recordingCard.config = false;
    ASSERT_EQ(forge::writeRecordingCard(noMarker, recordingCard), 0);

    // Restores the marker and configuration, then writes a configuration whose digest does not
    // match.
    const QString damagedConfig = makeDir("damagedconfig");
    recordingCard.marker = true;
    recordingCard.config = true;
    recordingCard.badConfigDigest = true;
    ASSERT_EQ(forge::writeRecordingCard(damagedConfig, recordingCard), 0);

    forge::SmbLayout archive;
    archive.bankSize = kSmallBank;
    archive.banks = {bank(0, 0, 5)};
    ASSERT_EQ(forge::writeSmartBackup(path("backup0.smb"), archive), 0);

    // A file of plain text that is neither a card nor a backup.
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
    // A fresh Reader for each path.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        Reader reader;
        const OpenResult r = openMediaPath(reader, c.path);
        // The message is printed on mismatch to show why an opening failed.
        EXPECT_EQ(r.ok, c.ok) << r.message.toStdString();
        EXPECT_EQ(r.kind, c.kind);
        EXPECT_EQ(r.count, c.count);
        if (!c.ok) {
            EXPECT_FALSE(r.message.isEmpty());
        }
    }
}

// The wrong password must end the opening with the message "password refused", and no recordings
// may be listed, so listing comes after the password check.
TEST_F(Discovery, RefusedPasswordStopsTheOpening) {
    const QString card = makeDir("locked");
    forge::RecordingCardLayout layout;
    layout.configPassword = "right";
    layout.recordings = {forge::ForgeRecording{}};
    ASSERT_EQ(forge::writeRecordingCard(card, layout), 0);
    Reader reader;
    TypingUser user{"wrong"};
    reader.setPasswordPrompt(user.prompt());
    const OpenResult r = openMediaPath(reader, card);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.message, "password refused");
    EXPECT_TRUE(reader.recordingCatalogue().empty());
}
