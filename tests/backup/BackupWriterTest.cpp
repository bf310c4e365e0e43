// The archive writer and the copier on their own: the archive's bytes, progress by bytes, a
// stop, and sources that fail or change while the backup runs, each leaving nothing behind.
#include "BackupCards.h"

#include "Reader.h"
#include "RecordFormat.h"
#include "SmartBackupCopier.h"
#include "SmartBackupWriter.h"
#include "StoredPassword.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstring>

namespace {

using namespace korvex;
using namespace korvex::test;
using Outcome = BackupResult::Outcome;

// Collects the text of every Qt message sent while keepDebugLines is installed; the test clears it
// first so only the backup's own messages are searched for the password.
QStringList debugLines;

// Matches the qInstallMessageHandler signature; it keeps the text of every message whatever its
// type and drops the context.
void keepDebugLines(QtMsgType, const QMessageLogContext&, const QString& text) {
    debugLines << text;
}

// Reads a T at a byte offset through memcpy, so the offset need not be aligned; the value comes
// out in host byte order, and there is no bounds check, so callers assert the archive's size
// before reading.
template <typename T> T at(const QByteArray& bytes, int offset) {
    T value{};
    std::memcpy(&value, bytes.constData() + offset, sizeof value);
    return value;
}

// Builds a three-bank card in a temporary folder, opens it with the reader, and hashes every file
// on it; TearDown compares those hashes, so each test also proves the writer never touches its
// sources.
class BackupWriter : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        ASSERT_EQ(writeThreeBankCard(card(), false), 0);
        ASSERT_EQ(reader_.openIndex(card()), 0);
        ASSERT_EQ(reader_.scanBanks(card()), 3);
        QDir().mkpath(out());
        before_ = folderHashes(card());
    }
    void TearDown() override { EXPECT_EQ(folderHashes(card()), before_) << "the card changed"; }

    QString card() const { return dir_.path() + "/card"; }
    QString out() const { return dir_.path() + "/out"; }
    // Entries are indexes into the reader's bank catalogue, taken in the order given, so {2, 0}
    // puts catalogue bank 2 first in the archive; at() throws on an index past the catalogue.
    ArchiveRequest request(std::vector<int> entries, const QString& name = "b.smb") const {
        ArchiveRequest r;
        r.target = out() + "/" + name;
        for (const int e : entries)
            r.banks.push_back(reader_.bankCatalogue().at(size_t(e)));
        return r;
    }

    QTemporaryDir dir_;
    Reader reader_;
    QMap<QString, QByteArray> before_;
};

TEST_F(BackupWriter, HeaderIndexAndBanksInChosenOrder) {
    ArchiveRequest r = request({2, 0});
    r.password = "s3cret";
    std::vector<std::pair<uint64_t, uint64_t>> reports;
    BackupControl control;
    control.progress = [&](uint64_t done, uint64_t total) { reports.emplace_back(done, total); };
    debugLines.clear();
    qInstallMessageHandler(keepDebugLines);
    const BackupResult result = writeSmartBackupArchive(r, control);
    qInstallMessageHandler(nullptr);
    ASSERT_EQ(result.outcome, Outcome::Done) << backupResultText(result).toStdString();
    EXPECT_EQ(result.written, QStringList{r.target});
    EXPECT_FALSE(debugLines.join('\n').contains("s3cret")) << "the password must never be logged";

    const QByteArray a = fileBytes(r.target);
    // Data starts after a 556-byte header and one 72-byte record per entry: 556 + 2 * 72 = 700, so
    // the archive is 700 + 2 * kBankSize bytes.
    const int first = 556 + 2 * 72;
    ASSERT_EQ(a.size(), first + 2 * int(kBankSize));
    EXPECT_EQ(at<uint32_t>(a, 0), 0x1111u);
    EXPECT_EQ(at<uint32_t>(a, 4), 0x2222u);
    // Bytes 8 to 519 are all zero.
    EXPECT_EQ(a.mid(8, 512), QByteArray(512, '\0'));
    EXPECT_EQ(at<uint32_t>(a, 520), 1u);
    // The 12 bytes from 524 hold the stored form of the password.
    EXPECT_EQ(a.mid(524, 12), archiveStoredPassword("s3cret"));
    // Offsets 540 and 548 take their values from the first chosen bank, offset 544 holds the entry
    // count and offset 552 holds the bank size.
    EXPECT_EQ(at<uint32_t>(a, 540), uint32_t(r.banks[0].channelInfo));
    EXPECT_EQ(at<uint32_t>(a, 544), 2u);
    EXPECT_EQ(at<uint32_t>(a, 548), r.banks[0].dataLength);
    EXPECT_EQ(at<uint32_t>(a, 552), kBankSize);
    for (int k = 0; k < 2; ++k) {
        SCOPED_TRACE(k);
        const BankEntry& b = r.banks[size_t(k)];
        // Entry k's record sits at 556 + 72 * k; its first 32 bytes are not checked here.
        const int rec = 556 + 72 * k;
        EXPECT_EQ(at<int64_t>(a, rec + 32), b.startTime);
        EXPECT_EQ(at<int64_t>(a, rec + 40), b.endTime);
        EXPECT_EQ(at<uint32_t>(a, rec + 48), b.bankSerial);
        EXPECT_EQ(at<uint32_t>(a, rec + 56), b.dataLength);
        EXPECT_EQ(at<uint64_t>(a, rec + 64), b.fileOffset);
        QFile source(b.filePath);
        ASSERT_TRUE(source.open(QIODevice::ReadOnly));
        ASSERT_TRUE(source.seek(qint64(b.fileOffset)));
        // Archive slot k holds exactly kBankSize bytes read from the chosen bank's source file at
        // its fileOffset, so slot 0 carries catalogue bank 2.
        EXPECT_TRUE(a.mid(first + k * int(kBankSize), int(kBankSize)) == source.read(kBankSize));
    }
    // The two lengths differ, so the check at offset 548 shows the header took its length from the
    // first chosen bank and not from the second.
    EXPECT_NE(r.banks[0].dataLength, r.banks[1].dataLength);

    // Progress counts bytes, copying then checking, up to the total, never backwards.
    ASSERT_FALSE(reports.empty());
    // Each bank is counted once while copying and once while checking, so two banks give 4 *
    // kBankSize.
    const uint64_t total = 4 * uint64_t(kBankSize);
    for (size_t i = 0; i < reports.size(); ++i) {
        EXPECT_EQ(reports[i].second, total);
        if (i > 0) {
            EXPECT_GE(reports[i].first, reports[i - 1].first);
        }
    }
    EXPECT_EQ(reports.front().first, 0u);
    EXPECT_EQ(reports.back().first, total);
}

TEST_F(BackupWriter, FailuresWhileRunningKeepNothing) {
    const QString moved = card() + "/01.moved";
    struct Case {
        const char* what;
        Outcome expected;
        // Called once the first bank is copied.
        std::function<void(std::atomic<bool>&)> midway;
        std::function<void()> undo;
    } cases[] = {
        {"second source file vanishes", Outcome::SourceUnreadable,
         [&](std::atomic<bool>&) { QFile::rename(card() + "/01.dav", moved); },
         [&] { QFile::rename(moved, card() + "/01.dav"); }},
        {"stopped", Outcome::Stopped, [](std::atomic<bool>& stop) { stop = true; }, [] {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::atomic<bool> stop{false};
        bool fired = false;
        BackupControl control;
        control.stop = &stop;
        control.progress = [&](uint64_t done, uint64_t) {
            // With request {0, 2}, done reaching kBankSize means the first bank is fully copied;
            // fired makes midway run only once per case.
            if (!fired && done >= kBankSize) {
                fired = true;
                c.midway(stop);
            }
        };
        const BackupResult result = writeSmartBackupArchive(request({0, 2}), control);
        // Undoing before the checks restores the card, so the next case and TearDown's hash
        // comparison see the original files.
        c.undo();
        EXPECT_TRUE(fired);
        EXPECT_EQ(result.outcome, c.expected) << backupResultText(result).toStdString();
        EXPECT_FALSE(backupResultText(result).isEmpty());
        // The output folder must be empty, so the partly written archive was removed.
        EXPECT_TRUE(folderNames(out()).isEmpty()) << folderNames(out()).join(' ').toStdString();
    }
}

TEST_F(BackupWriter, RequestsRefusedBeforeWriting) {
    ArchiveRequest tooMany = request({});
    // Adds one more entry than kSmartBackupMaxEntries allows.
    for (int i = 0; i <= kSmartBackupMaxEntries; ++i)
        tooMany.banks.push_back(reader_.bankCatalogue().at(0));
    ArchiveRequest mixed = request({0, 1});
    // Only the second entry's bank size changes, so the two entries disagree.
    mixed.banks[1].bankSize *= 2;
    ArchiveRequest changed = request({1});
    changed.banks[0].bankSerial = 99; // the slot now holds another bank
    ArchiveRequest longPassword = request({0});
    // Thirteen characters, one more than the 12 bytes the archive's password field holds.
    longPassword.password = "0123456789abc";
    struct Case {
        const char* what;
        ArchiveRequest request;
        Outcome expected;
    } cases[] = {
        {"nothing", request({}), Outcome::NothingChosen},
        {"51 entries", tooMany, Outcome::TooManyEntries},
        {"mixed bank sizes", mixed, Outcome::MixedBankSizes},
        {"changed source", changed, Outcome::SourceChanged},
        {"password too long", longPassword, Outcome::PasswordUnfit},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A default BackupControl has no stop flag and no progress callback, so each refusal must
        // happen without either.
        const BackupResult result = writeSmartBackupArchive(c.request, BackupControl{});
        EXPECT_EQ(result.outcome, c.expected) << backupResultText(result).toStdString();
        EXPECT_TRUE(folderNames(out()).isEmpty());
    }
}

TEST(BackupCopier, AFailedCopyTakesBackTheCopiesBeforeIt) {
    QTemporaryDir dir;
    ASSERT_EQ(writeRecordingCard(dir.path() + "/card"), 0);
    Reader reader;
    ASSERT_EQ(reader.openRecordFolder(dir.path() + "/card"), 3);
    QDir().mkpath(dir.path() + "/out");
    CopyRequest request;
    request.folder = dir.path() + "/out";
    for (const RecordingDescriptor& r : reader.recordingCatalogue())
        request.files << r.path;
    // The last recording vanishes once the first one is copied.
    const QString last = request.files.last();
    bool fired = false;
    BackupControl control;
    control.progress = [&](uint64_t done, uint64_t) {
        // The first report with bytes done means the first recording's copy has begun; renaming
        // the last source then makes it unreadable when its turn comes.
        if (!fired && done > 0) {
            fired = true;
            QFile::rename(last, last + ".gone");
        }
    };
    const BackupResult result = copyRecordingFiles(request, control);
    // Restores the name so the temporary folder is left as it was found.
    QFile::rename(last + ".gone", last);
    EXPECT_TRUE(fired);
    EXPECT_EQ(result.outcome, Outcome::SourceUnreadable) << backupResultText(result).toStdString();
    // The copies that had succeeded before the failure are removed as well, leaving the target
    // folder empty.
    EXPECT_TRUE(folderNames(request.folder).isEmpty());
}

} // namespace
