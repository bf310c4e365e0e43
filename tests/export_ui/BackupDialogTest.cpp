/*
 * Drives the export dialog through its widgets, found by object name, and checks the files, report
 * and status it leaves. The suite writes one two-channel card of four 3-second banks once; each
 * test opens it into its own Reader, with a fresh output folder and a dialog set to the whole card
 * as span and the first bank as range. Tests change the range with the slider or the time edits,
 * click export, pump events until exportEnded, then read lastReport, lastRouteResult, the report
 * text, the status label and the folder. Videos are probed and their decoded frames compared with
 * the source's. A last test uses a card of two recordings.
 */
#include "AVIBackupDialog.h"
#include "DialogDriving.h"
#include "ExportFixture.h"
#include "ExportPaths.h"
#include "MediaOpener.h"
#include "RangeSlider.h"
#include "Reader.h"

#include <QApplication>
#include <QCheckBox>
#include <QDateEdit>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeEdit>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

#include <memory>

namespace korvex {
namespace {

using test::keepScreenshot;
using test::pumpUntil;

// Takes the folder QDesktopServices would hand to the file manager.
class FolderOpener : public QObject {
    Q_OBJECT
public:
    // Each URL handed over by the desktop services, in order.
    QList<QUrl> opened;
public slots:
    void open(const QUrl& url) { opened << url; }
};

// The card lives for the whole suite; the output folder, Reader and dialog are rebuilt for each
// test in SetUp.
class BackupDialog : public ::testing::Test {
protected:
    static constexpr int kBanks = 4;
    static constexpr int kSecondsPerBank = 3;

    // The card is written once for every test; start_ keeps its first second, from which all
    // ranges below are measured.
    static void SetUpTestSuite() {
        card_ = std::make_unique<QTemporaryDir>();
        test::BankCardShape shape;
        shape.channels = 2;
        shape.banks = kBanks;
        shape.secondsPerBank = kSecondsPerBank;
        start_ = test::writeEncodedBankCard(card_->path(), shape);
    }
    // Removes the card folder after the suite's last test.
    static void TearDownTestSuite() { card_.reset(); }

    void SetUp() override {
        ASSERT_TRUE(out.isValid());
        const OpenResult opened = openMediaPath(store, card_->path());
        ASSERT_TRUE(opened.ok) << opened.message.toStdString();
        // The dialog is built only after the media opened, over the same store.
        dialog = std::make_unique<AVIBackupDialog>(store);
        // The whole card is the media's span; the first bank is the selected recording.
        dialog->init(QDateTime::fromSecsSinceEpoch(start_),
                     QDateTime::fromSecsSinceEpoch(start_ + kBanks * kSecondsPerBank), start_,
                     start_ + kSecondsPerBank, out.path(), "first");
        dialog->show();
        // Waits until shown so the slider's width used by dragLowerTo is real.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
    }

    template <typename T> T* child(const char* name) {
        // A missing widget fails the test with its name, yet null is still returned to the caller.
        T* widget = dialog->findChild<T*>(name);
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }
    QString status() { return child<QLabel>("labelStatus")->text(); }
    QString reportText() { return child<QPlainTextEdit>("reportText")->toPlainText(); }
    QStringList filesInOut() {
        return QDir(out.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    }
    void clickExport() { QTest::mouseClick(child<QPushButton>("makeAVIBtn"), Qt::LeftButton); }
    // The spy is attached before the click so an end reported during it is not missed; returns
    // false if pumpUntil gives up.
    bool exportAndWait() {
        QSignalSpy ended(dialog.get(), &AVIBackupDialog::exportEnded);
        clickExport();
        return pumpUntil([&] { return !ended.isEmpty(); });
    }
    // Drags the lower handle so that it stands for `seconds` after the media's start.
    void dragLowerTo(int seconds) {
        auto* slider = child<RangeSlider>("rangeSlider");
        // The handles take up part of the width, so a value v sits at v·usable/span pixels plus an
        // offset.
        const double usable = slider->width() - RangeSlider::kHandlesLength;
        // Presses inside the lower handle.
        const int from = slider->lowerHandleLeft() + 5;
        // A pixel past the value's own position, so truncation lands on it.
        const int to = int(seconds * usable / slider->span()) + 6 + 1;
        QTest::mousePress(slider, Qt::LeftButton, {}, QPoint(from, slider->height() / 2));
        // QTest's own move only places the cursor; a drag needs the button held.
        const QPoint at(to, slider->height() / 2);
        // Built by hand with LeftButton held in its button state, since the slider reads a drag
        // only while the button is down.
        QMouseEvent move(QEvent::MouseMove, at, slider->mapToGlobal(at), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(slider, &move);
        // Released at the same point, so the handle stays on the value.
        QTest::mouseRelease(slider, Qt::LeftButton, {}, QPoint(to, slider->height() / 2));
    }

    static std::unique_ptr<QTemporaryDir> card_;
    static int64_t start_;
    QTemporaryDir out;
    Reader store;
    std::unique_ptr<AVIBackupDialog> dialog;
};

std::unique_ptr<QTemporaryDir> BackupDialog::card_;
int64_t BackupDialog::start_ = 0;

TEST_F(BackupDialog, TheSliderAndTheEditsChooseTheRangeTogether) {
    auto* slider = child<RangeSlider>("rangeSlider");
    // Slider values are seconds from the media's start: 0 to 12 for four 3-second banks.
    EXPECT_EQ(slider->minimum(), 0);
    EXPECT_EQ(slider->maximum(), kBanks * kSecondsPerBank);
    EXPECT_EQ(dialog->rangeStart(), start_);
    EXPECT_EQ(dialog->rangeEnd(), start_ + kSecondsPerBank);
    EXPECT_EQ(child<QLineEdit>("lineEditFileName")->text(), "first");

    // Moving the lower handle moves the start and names the files after it.
    dragLowerTo(2);
    EXPECT_EQ(slider->lowerValue(), 2);
    EXPECT_EQ(dialog->rangeStart(), start_ + 2);
    // After the drag the file name follows the new start, formatted as yyyyMMdd_HHmmss.
    EXPECT_EQ(child<QLineEdit>("lineEditFileName")->text(),
              QDateTime::fromSecsSinceEpoch(start_ + 2).toString("yyyyMMdd_HHmmss"));

    // The end edit moves the upper handle; edits past the span are pulled back into it.
    auto* endTime = child<QTimeEdit>("endTimeEdit");
    endTime->setTime(QDateTime::fromSecsSinceEpoch(start_ + 7).time());
    EXPECT_EQ(slider->upperValue(), 7);
    EXPECT_EQ(dialog->rangeEnd(), start_ + 7);
    endTime->setTime(QDateTime::fromSecsSinceEpoch(start_ + 600).time());
    // start_+600 lies past the 12-second span, so the end is clamped to start_+12.
    EXPECT_EQ(dialog->rangeEnd(), start_ + kBanks * kSecondsPerBank);
    // An end at or before the start becomes one second after it.
    endTime->setTime(QDateTime::fromSecsSinceEpoch(start_ + 1).time());
    // With the start at start_+2, an end set to start_+1 becomes start_+3.
    EXPECT_EQ(dialog->rangeEnd(), start_ + 3);

    // A start before the media becomes its first second; one past the end, a second before it.
    auto* startTime = child<QTimeEdit>("startTimeEdit");
    startTime->setTime(QDateTime::fromSecsSinceEpoch(start_ - 100).time());
    EXPECT_EQ(dialog->rangeStart(), start_);
    EXPECT_EQ(slider->lowerValue(), 0);
    startTime->setTime(QDateTime::fromSecsSinceEpoch(start_ + 5).time());
    // With the end at start_+3, a start set to start_+5 becomes start_+2.
    EXPECT_EQ(dialog->rangeStart(), start_ + 2);
    EXPECT_EQ(slider->lowerValue(), 2);
}

TEST_F(BackupDialog, ExportsTheChosenRangeOfTwoChannelsWithCaptions) {
    keepScreenshot(*dialog, "backup-before");
    dragLowerTo(1);
    child<QTimeEdit>("endTimeEdit")->setTime(QDateTime::fromSecsSinceEpoch(start_ + 4).time());
    const int64_t from = start_ + 1;
    const int64_t to = start_ + 4;
    ASSERT_EQ(dialog->rangeStart(), from);
    ASSERT_EQ(dialog->rangeEnd(), to);
    EXPECT_EQ(dialog->chosenChannels(), (QList<int>{0, 1}));
    // Both channels are chosen by default.
    EXPECT_EQ(child<QLabel>("labelSelectChannel")->text(), "2/2");

    QSignalSpy ended(dialog.get(), &AVIBackupDialog::exportEnded);
    bool shotDuring = false;
    // Takes a screenshot once, at the first nonzero progress while the export still runs.
    QObject::connect(child<QProgressBar>("progressBar"), &QProgressBar::valueChanged, dialog.get(),
                     [&](int value) {
                         if (value > 0 && !shotDuring && dialog->isRunning()) {
                             shotDuring = true;
                             keepScreenshot(*dialog, "backup-during");
                         }
                     });
    clickExport();
    // The export runs asynchronously: right after the click it is running, export is disabled and
    // stop is enabled.
    EXPECT_TRUE(dialog->isRunning());
    EXPECT_FALSE(child<QPushButton>("makeAVIBtn")->isEnabled());
    EXPECT_TRUE(child<QPushButton>("stopBtn")->isEnabled());
    ASSERT_TRUE(pumpUntil([&] { return !ended.isEmpty(); }));
    keepScreenshot(*dialog, "backup-after");

    const ExportReport& report = dialog->lastReport();
    EXPECT_EQ(report.outcome(), ExportReport::Outcome::Complete);
    ASSERT_EQ(report.channels.size(), 2);
    // Files are named after the range's start; each channel's video and subtitle paths derive from
    // this base.
    const QString base =
        exportBasePath(out.path(), QDateTime::fromSecsSinceEpoch(from).toString("yyyyMMdd_HHmmss"));
    for (const ChannelOutcome& c : report.channels) {
        SCOPED_TRACE(c.channel);
        ASSERT_EQ(c.state, ChannelOutcome::State::Written);
        EXPECT_EQ(c.videoPath, channelVideoPath(base, c.channel));
        const test::Probe p = test::probe(c.videoPath);
        ASSERT_TRUE(p.ok);
        EXPECT_EQ(p.videoCodec, "h264");
        EXPECT_EQ(p.decodedVideoFrames, test::sourceFramesFromKeyFrame(store, from, to, c.channel));
        EXPECT_EQ(p.decodedVideoFrames, 4 * 30); // four whole seconds, a key frame every second
        EXPECT_EQ(test::decodeErrors(c.videoPath), "");
        const QStringList captions = test::samiCaptionTexts(channelSubtitlePath(base, c.channel));
        // One caption per second from start_+1 to start_+4, the first beginning with the start's
        // date and time.
        ASSERT_EQ(captions.size(), 4) << captions.join('|').toStdString(); // one per second
        EXPECT_TRUE(captions.first().startsWith(
            QDateTime::fromSecsSinceEpoch(from).toString("yyyy/MM/dd HH:mm:ss")))
            << captions.first().toStdString();
        EXPECT_TRUE(reportText().contains(QFileInfo(c.videoPath).fileName()));
    }
    EXPECT_TRUE(status().startsWith("Export complete")) << status().toStdString();
    EXPECT_EQ(child<QProgressBar>("progressBar")->value(), 100);
    EXPECT_FALSE(dialog->isRunning());
    EXPECT_TRUE(child<QPushButton>("makeAVIBtn")->isEnabled());

    // "Open folder" hands the export's folder to the desktop.
    FolderOpener opener;
    // File URLs go to opener.open for this click only; unsetting right after gives later tests the
    // default handler back.
    QDesktopServices::setUrlHandler("file", &opener, "open");
    auto* openFolder = child<QPushButton>("openFolderBtn");
    ASSERT_TRUE(openFolder->isEnabled());
    QTest::mouseClick(openFolder, Qt::LeftButton);
    QDesktopServices::unsetUrlHandler("file");
    ASSERT_EQ(opener.opened.size(), 1);
    // The folder opened is the output folder itself.
    EXPECT_EQ(opener.opened.first().toLocalFile(), out.path());
}

TEST_F(BackupDialog, BurnInDrawsTheTickedFieldsAndKeepsEveryPicture) {
    auto* burnIn = child<QCheckBox>("checkBoxBurnIn");
    auto* quality = child<QSpinBox>("spinBoxQuality");
    EXPECT_FALSE(burnIn->isChecked()) << "exports stay lossless unless asked";
    EXPECT_FALSE(quality->isEnabled());
    burnIn->setChecked(true);
    EXPECT_TRUE(quality->isEnabled());
    for (const char* name : {"checkBoxDateTime", "checkBoxSpeed", "checkBoxLocation"})
        child<QCheckBox>(name)->setChecked(false);
    clickExport();
    EXPECT_FALSE(dialog->isRunning());
    EXPECT_TRUE(status().contains("to burn them in")) << status().toStdString();
    // With burn-in on but no field ticked, export is refused at once and nothing is written.
    EXPECT_TRUE(filesInOut().isEmpty());

    child<QCheckBox>("checkBoxDateTime")->setChecked(true);
    quality->setValue(26);
    // The overlay shows speed in mph and time in UTC.
    dialog->setOverlayUnits(SpeedUnit::Mph, QTimeZone("UTC"));
    ASSERT_TRUE(exportAndWait());
    keepScreenshot(*dialog, "backup-burn-in");
    const ExportReport& report = dialog->lastReport();
    EXPECT_EQ(report.outcome(), ExportReport::Outcome::Complete) << reportText().toStdString();
    ASSERT_EQ(report.channels.size(), 2);
    for (const ChannelOutcome& c : report.channels) {
        SCOPED_TRACE(c.channel);
        ASSERT_EQ(c.state, ChannelOutcome::State::Written);
        EXPECT_TRUE(c.burnedIn);
        const test::Probe p = test::probe(c.videoPath);
        ASSERT_TRUE(p.ok);
        EXPECT_EQ(p.videoCodec, "h264");
        // Burning in re-encodes the video, yet every source picture must still be there.
        EXPECT_EQ(p.decodedVideoFrames,
                  test::sourceFramesFromKeyFrame(store, dialog->rangeStart(), dialog->rangeEnd(),
                                                 c.channel));
        EXPECT_EQ(test::decodeErrors(c.videoPath), "");
        EXPECT_TRUE(reportText().contains(
            QStringLiteral("%1 (%2 pictures, overlay burned in)")
                .arg(QFileInfo(c.videoPath).fileName())
                .arg(p.decodedVideoFrames)))
            << reportText().toStdString();
    }
    EXPECT_EQ(child<QProgressBar>("progressBar")->value(), 100);
}

TEST_F(BackupDialog, StopMidWayRemovesThePartialFilesAndSaysSo) {
    // The range is widened to the whole card so the export runs long enough to be stopped.
    child<QTimeEdit>("endTimeEdit")
        ->setTime(QDateTime::fromSecsSinceEpoch(start_ + kBanks * kSecondsPerBank).time());
    QSignalSpy ended(dialog.get(), &AVIBackupDialog::exportEnded);
    auto* bar = child<QProgressBar>("progressBar");
    clickExport();
    ASSERT_TRUE(pumpUntil([&] { return bar->value() > 0 || !ended.isEmpty(); }));
    // If the export ended before any progress, stopping cannot be tested, and this reports it.
    ASSERT_TRUE(ended.isEmpty()) << "the export ended before it could be stopped";
    QTest::mouseClick(child<QPushButton>("stopBtn"), Qt::LeftButton);
    ASSERT_TRUE(pumpUntil([&] { return !ended.isEmpty(); }));
    keepScreenshot(*dialog, "backup-stopped");

    EXPECT_TRUE(dialog->lastReport().stopped);
    EXPECT_TRUE(status().startsWith("Stopped")) << status().toStdString();
    EXPECT_TRUE(status().contains("removed")) << status().toStdString();
    // A stopped export leaves the bar at 0.
    EXPECT_EQ(bar->value(), 0); // not a bar that says "done"
    // Neither a video nor a hidden temporary of one is left behind.
    EXPECT_TRUE(filesInOut().filter(".mkv").isEmpty()) << filesInOut().join(' ').toStdString();
    EXPECT_FALSE(child<QPushButton>("openFolderBtn")->isEnabled());
}

TEST_F(BackupDialog, ClosingMidWayStopsTheExportAndLeavesNoPartialFile) {
    child<QTimeEdit>("endTimeEdit")
        ->setTime(QDateTime::fromSecsSinceEpoch(start_ + kBanks * kSecondsPerBank).time());
    QSignalSpy ended(dialog.get(), &AVIBackupDialog::exportEnded);
    auto* bar = child<QProgressBar>("progressBar");
    clickExport();
    ASSERT_TRUE(pumpUntil([&] { return bar->value() > 0 || !ended.isEmpty(); }));
    ASSERT_TRUE(ended.isEmpty()) << "the export ended before it could be closed";
    QTest::mouseClick(child<QPushButton>("closeBtn"), Qt::LeftButton);
    // Closing hides the dialog and stops the export before the click returns.
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_FALSE(dialog->isRunning());
    // Pumps 200 ms with a condition that never holds, giving a late finish time to arrive; the
    // files must still be gone.
    pumpUntil([] { return false; }, 200); // a late "finished" must find nothing to undo
    EXPECT_TRUE(filesInOut().filter(".mkv").isEmpty()) << filesInOut().join(' ').toStdString();
}

TEST_F(BackupDialog, NamesThatAreNoPlainFileNameAreRefusedBeforeAnythingIsWritten) {
    struct Case {
        QString name;
        QString says;
    };
    // Each name is refused with a status naming why: a slash, an empty name, "..", or a tab as a
    // control character.
    for (const Case& c : {Case{"clips/front", "\"/\""}, Case{"", "Enter a file name"},
                          Case{"..", "\"..\""}, Case{"a\tb", "control character"}}) {
        SCOPED_TRACE(c.name.toStdString());
        child<QLineEdit>("lineEditFileName")->setText(c.name);
        clickExport();
        EXPECT_FALSE(dialog->isRunning());
        EXPECT_TRUE(status().contains(c.says)) << status().toStdString();
    }
    // A folder that is not there is named, not created.
    child<QLineEdit>("lineEditFileName")->setText("clip");
    child<QLineEdit>("lineEditPath")->setText(out.path() + "/missing");
    clickExport();
    EXPECT_FALSE(dialog->isRunning());
    EXPECT_TRUE(status().contains("does not exist")) << status().toStdString();
    EXPECT_TRUE(filesInOut().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(out.path() + "/missing"));
}

TEST_F(BackupDialog, ExistingFilesStayWithoutOverwriteAndTheReportSaysWhichChannelWasWritten) {
    // first-0.mkv, the name channel 0 gets under the base "first".
    const QString kept = channelVideoPath(exportBasePath(out.path(), "first"), 0);
    {
        QFile file(kept);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("the user's own file");
    }
    ASSERT_FALSE(child<QCheckBox>("checkBoxOverwrite")->isChecked());
    ASSERT_TRUE(exportAndWait());
    const ExportReport& report = dialog->lastReport();
    ASSERT_EQ(report.channels.size(), 2);
    // Without overwrite channel 0 is skipped and keeps the user's bytes, while channel 1 is still
    // written.
    EXPECT_EQ(report.channels[0].state, ChannelOutcome::State::Skipped);
    EXPECT_EQ(report.channels[1].state, ChannelOutcome::State::Written);
    QFile file(kept);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), "the user's own file");
    const QStringList lines = reportText().split('\n');
    // One report line per channel, each starting with its number and name.
    ASSERT_EQ(lines.size(), 2) << reportText().toStdString();
    EXPECT_TRUE(lines[0].startsWith("Channel 0 (Front)")) << lines[0].toStdString();
    EXPECT_TRUE(lines[0].contains("already exists")) << lines[0].toStdString();
    EXPECT_TRUE(lines[1].startsWith("Channel 1 (Back): saved first-1.mkv"))
        << lines[1].toStdString();

    // With "Overwrite" the file is replaced by the export.
    child<QCheckBox>("checkBoxOverwrite")->setChecked(true);
    ASSERT_TRUE(exportAndWait());
    EXPECT_EQ(dialog->lastReport().outcome(), ExportReport::Outcome::Complete);
    // With overwrite the file is now a video the probe can open.
    EXPECT_TRUE(test::probe(kept).ok);
}

TEST_F(BackupDialog, AlsoSavingTheRouteWritesGpxCsvAndKmlBesideTheVideo) {
    child<QCheckBox>("checkBoxRoute")->setChecked(true);
    ASSERT_TRUE(exportAndWait());
    EXPECT_EQ(dialog->lastRouteResult().state, RouteFilesResult::State::Written);
    const QString base = exportBasePath(out.path(), "first");
    // The route files share the videos' base name, each with its own extension.
    for (const char* extension : {".gpx", ".csv", ".kml"})
        EXPECT_TRUE(QFileInfo::exists(base + extension)) << extension;
    EXPECT_GT(dialog->lastRouteResult().positions, 0);
    EXPECT_TRUE(reportText().contains("Route: saved first.gpx, first.csv, first.kml"))
        << reportText().toStdString();

    // The KML is well-formed and its line runs through the drive's positions (around Seoul).
    QFile kml(base + ".kml");
    ASSERT_TRUE(kml.open(QIODevice::ReadOnly));
    QXmlStreamReader xml(&kml);
    QStringList coordinates;
    while (!xml.atEnd()) {
        if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == "coordinates")
            coordinates << xml.readElementText();
    }
    ASSERT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    ASSERT_FALSE(coordinates.isEmpty());
    const QStringList points = coordinates.first().simplified().split(' ');
    ASSERT_GT(points.size(), 1);
    const QStringList first = points.first().split(',');
    ASSERT_GE(first.size(), 2);
    EXPECT_NEAR(first[0].toDouble(), 127.0, 0.3); // longitude first in KML
    EXPECT_NEAR(first[1].toDouble(), 37.5, 0.3);

    // The GPX is well-formed with a point per valid fix.
    QFile gpx(base + ".gpx");
    ASSERT_TRUE(gpx.open(QIODevice::ReadOnly));
    QXmlStreamReader gpxXml(&gpx);
    int trackPoints = 0;
    while (!gpxXml.atEnd())
        if (gpxXml.readNext() == QXmlStreamReader::StartElement && gpxXml.name() == "trkpt")
            ++trackPoints;
    ASSERT_FALSE(gpxXml.hasError()) << gpxXml.errorString().toStdString();
    // One trkpt per position counted in lastRouteResult.
    EXPECT_EQ(trackPoints, dialog->lastRouteResult().positions);
}

TEST_F(BackupDialog, ChannelBoxesOfferOnlyTheCardsChannelsAndKeepOneChosen) {
    auto* all = child<QCheckBox>("checkBoxAll");
    auto* front = child<QCheckBox>("checkBoxFront");
    auto* back = child<QCheckBox>("checkBoxBack");
    auto* label = child<QLabel>("labelSelectChannel");
    // Only the card's two channels are offered.
    EXPECT_FALSE(child<QCheckBox>("checkBoxLeft")->isEnabled()); // a two-channel card
    EXPECT_FALSE(child<QCheckBox>("checkBoxRight")->isEnabled());
    ASSERT_TRUE(all->isChecked());

    // Clicking All while it is ticked leaves only channel 0 chosen.
    QTest::mouseClick(all, Qt::LeftButton);
    EXPECT_EQ(dialog->chosenChannels(), (QList<int>{0}));
    EXPECT_EQ(label->text(), "1/2");
    QTest::mouseClick(back, Qt::LeftButton);
    EXPECT_EQ(dialog->chosenChannels(), (QList<int>{0, 1}));
    QTest::mouseClick(front, Qt::LeftButton);
    // Unticking the only chosen box is refused, so at least one channel stays chosen.
    QTest::mouseClick(back, Qt::LeftButton); // the last chosen box stays ticked
    EXPECT_TRUE(back->isChecked());
    EXPECT_EQ(dialog->chosenChannels(), (QList<int>{1}));

    child<QLineEdit>("lineEditFileName")->setText("back");
    ASSERT_TRUE(exportAndWait());
    ASSERT_EQ(dialog->lastReport().channels.size(), 1);
    EXPECT_EQ(dialog->lastReport().channels[0].channel, 1);
    // Only channel 1's video and subtitle are written, named after "back".
    EXPECT_EQ(filesInOut(), (QStringList{"back-1.mkv", "back-1.smi"}));
}

TEST(BackupDialogOnRecordings, ExportsEveryRecordingOfTheRangeAsH265) {
    QTemporaryDir card;
    QTemporaryDir out;
    ASSERT_TRUE(card.isValid() && out.isValid());
    test::RecordingCardShape shape;
    shape.channels = 2;
    shape.count = 2;
    shape.secondsEach = 3;
    // Two 3-second recordings, together spanning start to start+6.
    const int64_t start = test::writeEncodedRecordingCard(card.path(), shape);
    Reader store;
    const OpenResult opened = openMediaPath(store, card.path());
    ASSERT_TRUE(opened.ok) << opened.message.toStdString();
    AVIBackupDialog dialog(store);
    // The range asked for runs across both recordings.
    dialog.init(QDateTime::fromSecsSinceEpoch(start), QDateTime::fromSecsSinceEpoch(start + 6),
                start + 1, start + 5, out.path(), "drive");
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    QSignalSpy ended(&dialog, &AVIBackupDialog::exportEnded);
    QTest::mouseClick(dialog.findChild<QPushButton*>("makeAVIBtn"), Qt::LeftButton);
    ASSERT_TRUE(pumpUntil([&] { return !ended.isEmpty(); }));
    ASSERT_EQ(dialog.lastReport().outcome(), ExportReport::Outcome::Complete)
        << dialog.findChild<QPlainTextEdit*>("reportText")->toPlainText().toStdString();
    for (const ChannelOutcome& c : dialog.lastReport().channels) {
        SCOPED_TRACE(c.channel);
        const test::Probe p = test::probe(c.videoPath);
        ASSERT_TRUE(p.ok);
        // These recordings export as H.265 with AAC audio, unlike the bank card's H.264.
        EXPECT_EQ(p.videoCodec, "hevc");
        EXPECT_EQ(p.audioCodec, "aac");
        const int source = test::sourceFramesFromKeyFrame(store, start + 1, start + 5, c.channel);
        // Over 90 pictures, three seconds at 30, so frames must come from both recordings.
        EXPECT_GT(source, 3 * 30); // more than the first recording could give
        EXPECT_EQ(p.decodedVideoFrames, source);
    }
}

} // namespace
} // namespace korvex

#include "BackupDialogTest.moc"
