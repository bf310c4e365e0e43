// Catalogue of per-recording media: file names, flag letters, trailers of both forms.
#include "CardFixture.h"

#include "RecordingName.h"

#include <QFile>

using namespace korvex;
using namespace korvex::test;

namespace {

// Builds a recording whose start is 2026-12-12 15:30 plus one minute per sequence number. Sequence
// 3, for example, starts at 15:33:00, so different sequences get different start times. The
// default flag letters are "NDPP-------" with 2 channels.
forge::ForgeRecording recording(uint32_t sequence, const QString& flags = "NDPP-------",
                                int channels = 2) {
    forge::ForgeRecording r;
    r.sequence = sequence;
    r.start = QDateTime(QDate(2026, 12, 12), QTime(15, 30, 0)).addSecs(60 * sequence);
    r.flags = flags;
    r.channels = channels;
    return r;
}

} // namespace

// Names are REC_, a seven-digit sequence, a YYYYMMDD-HHMMSS local start time and the flag letters.
// The first letter sets the class: N is 0, E is 1, M and Q are 2, F is 3. Parking reads 0 only
// where the letters read back have D second. Dates or times that cannot exist, non-digits, wrong
// field lengths and a missing or nine-letter flag field are all refused.
TEST(RecordingName, FieldsFromTheName) {
    struct Case {
        const char* name;
        bool ok;
        uint32_t sequence, recordingClass, parking, impact, overspeed, externalSignal, mf2;
        const char* letters;
    } cases[] = {
        {"REC_0000012_20261212-153000_NDPP-------.mp4", true, 12, 0, 0, 0, 0, 0, 0, "NDPP-------"},
        {"REC_0000013_20261212-153100_EPPPI----OX.MF2", true, 13, 1, 1, 1, 1, 1, 1, "EPPPI----OX"},
        {"REC_0000014_20261212-153200_FD---------.mf2", true, 14, 3, 0, 0, 0, 0, 0, "FD---------"},
        {"REC_0000015_20261212-153300_MD---------.mp4", true, 15, 2, 0, 0, 0, 0, 0, "MD---------"},
        {"REC_0000016_20261212-153400_QD---------.mp4", true, 16, 2, 0, 0, 0, 0, 0, "QD---------"},
        // one letter: the other positions read as unset letters
        {"REC_0000017_20261212-153500_E.mp4", true, 17, 1, 1, 0, 0, 0, 0, "E"},
        {"REC_0000018_20261212-153600_NDPP.mp4", true, 18, 0, 1, 0, 0, 0, 0, "N"},
        {"REC_0000019_20261212-153700_NDPP-----.mp4", false, 0, 0, 0, 0, 0, 0, 0, ""},
        {"REC_abc_20261212-153000_NDPP-------.mp4", false, 0, 0, 0, 0, 0, 0, 0, ""},
        {"REC_0000012_20261312-153000_NDPP-------.mp4", false, 0, 0, 0, 0, 0, 0, 0, ""},
        // start times that do not exist or are not all digits
        {"REC_0000012_20260230-153000_NDPP-------.mp4", false, 0, 0, 0, 0, 0, 0, 0, ""},
        {"REC_0000012_20261212-156000_NDPP-------.mp4", false, 0, 0, 0, 0, 0, 0, 0, ""},
        {"REC_0000012_20261212-243000_NDPP-------.mp4", false, 0, 0, 0, 0, 0, 0, 0, ""},
        {"REC_0000012_2026121a-153000_NDPP-------.mp4", false, 0, 0, 0, 0, 0, 0, 0, ""},
        {"REC_0000012_2026121-21530000_NDPP-------.mp4", false, 0, 0, 0, 0, 0, 0, 0, ""},
        {"REC_0000012_20261212-15300_NDPP-------.mp4", false, 0, 0, 0, 0, 0, 0, 0, ""},
        {"REC_0000012_20261212-1530000_NDPP-------.mp4", false, 0, 0, 0, 0, 0, 0, 0, ""},
        {"REC_0000012_20241229-235959_NDPP-------.mp4", true, 12, 0, 0, 0, 0, 0, 0, "NDPP-------"},
        {"REC_0000012_20261212-153000.mp4", false, 0, 0, 0, 0, 0, 0, 0, ""},
        {"REC_0000012_20261212-153000_.mp4", false, 0, 0, 0, 0, 0, 0, 0, ""},
        {"REC0000012.mp4", false, 0, 0, 0, 0, 0, 0, 0, ""},
    };
    // Flag letters are checked even for refused names, where the expected value is an empty
    // string.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto d = parseRecordingName(c.name);
        ASSERT_EQ(d.has_value(), c.ok);
        EXPECT_EQ(recordingFlagLetters(c.name), QString(c.letters));
        if (!c.ok)
            continue;
        EXPECT_EQ(d->sequence, c.sequence);
        EXPECT_EQ(d->recordingClass, c.recordingClass);
        EXPECT_EQ(d->parking, c.parking);
        EXPECT_EQ(d->impact, c.impact);
        EXPECT_EQ(d->overspeed, c.overspeed);
        EXPECT_EQ(d->externalSignal, c.externalSignal);
        EXPECT_EQ(d->mf2, c.mf2);
        // Every accepted name reports source kind 2.
        EXPECT_EQ(d->sourceKind, 2u);
    }
    // Here all eleven letters are set. Each of the nine letters after the class and parking
    // letters sets one field, so the fields add up to 9.
    const auto d = parseRecordingName("REC_0000012_20261212-153000_NDPPISATEOX.mp4");
    ASSERT_TRUE(d);
    EXPECT_EQ(d->start, QDateTime(QDate(2026, 12, 12), QTime(15, 30, 0), Qt::LocalTime));
    EXPECT_EQ(d->firstP + d->secondP + d->impact + d->suddenStop + d->suddenAcceleration +
                  d->sharpTurn + d->emergency + d->overspeed + d->externalSignal,
              9u);
}

class RecordingCatalogue : public CardTest {};

// Recordings are written in sequence order 3, 1, 2, 4, so the catalogue's order must come from
// sorting by sequence. The legacy duration of 61000 reads back as 61 s. The first recording has
// only two pictures, so picture index 2 reads 0 even though the third recording has a 1920x1080
// picture there.
TEST_F(RecordingCatalogue, SortedBySequenceWithTrailerFields) {
    const QString root = makeDir("card");
    forge::RecordingCardLayout card;
    auto third = recording(3, "EPPPI------", 4);
    third.pictures = {{1280, 720}, {640, 360}, {1920, 1080}, {320, 240}};
    third.durationSec = 45;
    auto first = recording(1);
    first.pictures = {{1920, 1080}, {1280, 720}};
    auto second = recording(2);
    second.mf2 = true;
    second.legacyTrailer = true;
    second.rawDuration = 61000; // legacy durations are in milliseconds
    auto shortLegacy = recording(4);
    shortLegacy.legacyTrailer = true;
    shortLegacy.rawDuration = 900; // not above 1000: left as it is
    card.recordings = {third, first, second, shortLegacy};
    ASSERT_EQ(forge::writeRecordingCard(root, card), 0);

    Reader reader;
    // openConfig runs before the folder is read; after it, configPath points at the card's Config
    // file.
    ASSERT_EQ(reader.openConfig(root), 0);
    ASSERT_EQ(reader.openRecordFolder(root), 4);
    const auto list = reader.recordingCatalogue();
    ASSERT_EQ(list.size(), 4u);
    EXPECT_EQ(list[0].sequence, 1u);
    EXPECT_EQ(list[1].sequence, 2u);
    EXPECT_EQ(list[2].sequence, 3u);
    EXPECT_EQ(list[1].mf2, 1u);
    EXPECT_EQ(list[1].trailer.durationSec, 61u);
    // list[3] is shortLegacy, whose legacy duration of 900 stays 900.
    EXPECT_EQ(list[3].trailer.durationSec, 900u);
    EXPECT_EQ(list[2].trailer.durationSec, 45u);
    EXPECT_EQ(list[2].impact, 1u);
    EXPECT_EQ(list[2].parking, 1u);
    EXPECT_EQ(list[0].path, root + "/record/" + forge::recordingFileName(first));
    EXPECT_EQ(list[0].start, forge::recordingStart(first));
    // Channel sizes come from the first recording file in name order; the channel count is
    // the largest of all trailers.
    EXPECT_EQ(reader.recordingChannelCount(), 4);
    EXPECT_EQ(reader.pictureWidth(0), 1920u);
    EXPECT_EQ(reader.pictureHeight(1), 720u);
    EXPECT_EQ(reader.pictureWidth(2), 0u);
    EXPECT_EQ(reader.configPath(), root + "/Config/DudadIda.cfg");
}

// Writes 64 legacy-trailer events, each with a small value and a value near 0xA0000000. After
// reading, each event must expose both numbers, the second one through the 64-bit wideValue field.
TEST_F(RecordingCatalogue, LegacyEventEntriesAreWidened) {
    const QString root = makeDir("legacy");
    forge::RecordingCardLayout card;
    auto r = recording(1);
    r.legacyTrailer = true;
    for (uint32_t k = 0; k < 64; ++k)
        r.events.push_back({k + 1, 0xA0000000u + k});
    card.recordings = {r};
    ASSERT_EQ(forge::writeRecordingCard(root, card), 0);
    Reader reader;
    ASSERT_EQ(reader.openRecordFolder(root), 1);
    const auto list = reader.recordingCatalogue();
    const FileTrailer& t = list[0].trailer;
    for (uint32_t k = 0; k < 64; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(t.events[k].value, k + 1);
        EXPECT_EQ(t.events[k].wideValue, 0xA0000000ull + k);
    }
}

// The record folder holds seven files and only four are listed. These are sequence 1, the
// corrupt-trailer and trailer-less recordings 2 and 3, and the one-letter recording 6. The
// nine-channel recording, the short-named file and the text file are skipped.
TEST_F(RecordingCatalogue, FilesThatAreNotRecordingsAreSkippedAndCutOnesMarked) {
    const QString root = makeDir("mixed");
    forge::RecordingCardLayout card;
    auto corrupt = recording(2);
    corrupt.corruptTrailer = true;
    auto bare = recording(3);
    bare.noTrailer = true;
    auto tooMany = recording(4, "NDPP-------", 9);
    auto single = recording(6, "E");
    card.recordings = {recording(1), corrupt, bare, tooMany, single};
    ASSERT_EQ(forge::writeRecordingCard(root, card), 0);
    // A name shorter than the 28 characters a trailer is checked against, with that name in
    // its trailer area.
    const QByteArray shortName = "R_5_20261212-153500_N.mp4";
    QFile tiny(root + "/record/" + shortName);
    ASSERT_TRUE(tiny.open(QIODevice::WriteOnly));
    // A 4096-byte file of zeros, with the short name written 2048 and 1024 bytes before its end.
    QByteArray bytes(4096, '\0');
    bytes.replace(4096 - 2048, shortName.size(), shortName);
    bytes.replace(4096 - 1024, shortName.size(), shortName);
    tiny.write(bytes);
    tiny.close();
    QFile other(root + "/record/notes.txt");
    ASSERT_TRUE(other.open(QIODevice::WriteOnly));
    other.write("not a recording");
    other.close();

    Reader reader;
    ASSERT_EQ(reader.openRecordFolder(root), 4);
    const auto list = reader.recordingCatalogue();
    // A recording's name without its trailer is a recording cut short: listed, marked.
    const uint32_t sequences[] = {1, 2, 3, 6};
    const EntryDamage damage[] = {EntryDamage::None, EntryDamage::CutShort, EntryDamage::CutShort,
                                  EntryDamage::None};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(list[i].sequence, sequences[i]);
        EXPECT_EQ(list[i].damage, damage[i]) << i;
    }
    // The single-letter "E" name gives class 1.
    EXPECT_EQ(list[3].recordingClass, 1u);
    EXPECT_EQ(list[1].trailer.durationSec, 0u) << "unknown without a trailer";
    // The count is 2 because the nine-channel recording never enters the catalogue.
    EXPECT_EQ(reader.recordingChannelCount(), 2);
}

// Two recordings with the same sequence but start times ten minutes apart are both kept rather
// than merged.
TEST_F(RecordingCatalogue, SameSequenceTwiceKeepsBoth) {
    const QString root = makeDir("dupes");
    forge::RecordingCardLayout card;
    auto a = recording(7);
    auto b = recording(7);
    b.start = a.start.addSecs(600);
    card.recordings = {a, b};
    ASSERT_EQ(forge::writeRecordingCard(root, card), 0);
    Reader reader;
    EXPECT_EQ(reader.openRecordFolder(root), 2);
}

// openRecordFolder returns -1 for a folder that does not exist and for a card whose record folder
// is empty. openFolder returns 0 for an empty folder and for a path that is a file. On the record
// folder itself it returns 2 and sets no configuration path.
TEST_F(RecordingCatalogue, FolderOperationsAndTheirFailures) {
    const QString root = makeDir("folders");
    forge::RecordingCardLayout card;
    card.recordings = {recording(1), recording(2)};
    ASSERT_EQ(forge::writeRecordingCard(root, card), 0);
    const QString empty = makeDir("emptycard/record");

    Reader reader;
    EXPECT_EQ(reader.openRecordFolder(path("nothing-here")), -1);
    EXPECT_EQ(reader.openRecordFolder(path("emptycard")), -1);
    EXPECT_EQ(reader.openFolder(root + "/record/" + forge::recordingFileName(recording(1))), 0);
    EXPECT_EQ(reader.openFolder(root + "/record"), 2);
    EXPECT_TRUE(reader.configPath().isEmpty());
    EXPECT_EQ(reader.openFolder(empty), 0);
}

// openRecordingFile lists only the given file, even with other recordings beside it. Here S in
// sixth place sets suddenStop, and the channel count of 3 comes from this one file.
TEST_F(RecordingCatalogue, DroppedRecordingFile) {
    const QString root = makeDir("REC_folder");
    forge::RecordingCardLayout card;
    auto r = recording(42, "ENPPIS-----", 3);
    r.mf2 = true;
    card.recordings = {recording(1), r};
    ASSERT_EQ(forge::writeRecordingCard(root, card), 0);
    const QString file = root + "/record/" + forge::recordingFileName(r);

    Reader reader;
    ASSERT_EQ(reader.openRecordingFile(file), 1);
    const auto list = reader.recordingCatalogue();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].sequence, 42u);
    EXPECT_EQ(list[0].mf2, 1u);
    EXPECT_EQ(list[0].suddenStop, 1u);
    EXPECT_EQ(list[0].path, file);
    EXPECT_EQ(reader.recordingChannelCount(), 3);

    // Copied under another name, the file still carries its own name in the trailer, but a
    // path without "REC_" is not taken.
    const QString renamed = path("evidence.mp4");
    ASSERT_TRUE(QFile::copy(file, renamed));
    EXPECT_EQ(reader.openRecordingFile(renamed), 0);
    EXPECT_TRUE(reader.recordingCatalogue().empty());
    EXPECT_EQ(reader.openRecordingFile(path("REC_missing.mp4")), 0);
}

// Each openConfig asks for the password exactly once. Only the exact text is accepted: a shorter,
// longer or empty text returns -1 and leaves the reader unauthorised.
TEST_F(RecordingCatalogue, ConfigurationPassword) {
    const QString root = makeDir("locked");
    forge::RecordingCardLayout card;
    card.configPassword = "s3cret";
    card.recordings = {recording(1)};
    ASSERT_EQ(forge::writeRecordingCard(root, card), 0);

    struct Case {
        const char* typed;
        int expected;
    } cases[] = {{"s3cret", 0}, {"s3cre", -1}, {"s3crets", -1}, {"", -1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        Reader reader;
        TypingUser user{c.typed};
        reader.setPasswordPrompt(user.prompt());
        EXPECT_EQ(reader.openConfig(root), c.expected);
        EXPECT_EQ(user.asked, 1);
        EXPECT_EQ(reader.isAuthorised(), c.expected == 0);
    }
}

// A configuration with a bad digest is refused with the Damaged failure. A card with no
// configuration is also refused.
TEST_F(RecordingCatalogue, DamagedOrMissingConfiguration) {
    const QString damaged = makeDir("damaged");
    forge::RecordingCardLayout card;
    card.badConfigDigest = true;
    card.recordings = {recording(1)};
    ASSERT_EQ(forge::writeRecordingCard(damaged, card), 0);
    Reader reader;
    EXPECT_EQ(reader.openConfig(damaged), -1);
    EXPECT_EQ(reader.lastFailure(), OpenFailure::Damaged);

    const QString missing = makeDir("missing");
    card.badConfigDigest = false;
    card.config = false;
    ASSERT_EQ(forge::writeRecordingCard(missing, card), 0);
    // Fills the device configuration block with 0xEE first, so a later zero proves openConfig
    // overwrote it.
    std::fill(reader.deviceConfig(), reader.deviceConfig() + kDeviceConfigBlockSize, 0xEE);
    EXPECT_EQ(reader.openConfig(missing), -1);
    // No local copy either: the block falls back to zeros.
    EXPECT_EQ(reader.deviceConfig()[100], 0);
}
