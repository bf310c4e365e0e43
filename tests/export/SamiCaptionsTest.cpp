// Captions of an exported channel and the SAMI file they go into.
#include "SamiCaptions.h"
#include "SamiFile.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace korvex {
namespace {

// 2026-12-12 15:30:00 in Seoul (the tests run with TZ=Asia/Seoul).
const int64_t kT0 =
    QDateTime(QDate(2026, 12, 12), QTime(15, 30, 0), Qt::LocalTime).toSecsSinceEpoch();
// Latitude, longitude and speed in km/h; held as a float, 48.1173 prints as 48.117298, which the
// expected texts rely on.
const CaptionTelemetry kMunich{48.1173f, 11.516666f, 41};

TEST(SamiCaptions, CaptionTextFollowsTheOptions) {
    struct Case {
        SubtitleOptions options;
        CaptionTelemetry telemetry;
        const char* text;
    };
    // Options are date-time, speed and location in that order; speed and location each begin with
    // a space, and location prints longitude before latitude with six decimals.
    const Case cases[] = {
        {{true, false, false}, kMunich, "2026/12/12 15:30:00"},
        {{false, true, false}, kMunich, " 41 KM"},
        {{false, false, true}, kMunich, " 11.516666 48.117298"},
        {{true, true, true}, kMunich, "2026/12/12 15:30:00 41 KM 11.516666 48.117298"},
        {{false, false, true}, CaptionTelemetry{}, " 0.000000 0.000000"},
        {{false, true, true}, CaptionTelemetry{-33.5f, -70.25f, 0}, " 0 KM -70.250000 -33.500000"},
    };
    for (const Case& c : cases) {
        // The date text is local time, matching the TZ=Asia/Seoul that kT0 assumes.
        const QDateTime t = QDateTime::fromSecsSinceEpoch(kT0, Qt::LocalTime);
        EXPECT_EQ(SamiCaptions::captionText(t, c.telemetry, c.options).toStdString(), c.text);
    }
}

TEST(SamiCaptions, OnePairPerSecondWithSyncFromTheFirstFrame) {
    SamiCaptions captions;
    captions.reset({false, true, false});
    // Three frames in the first second, one in the next, then a gap of three seconds.
    for (int64_t t : {kT0, kT0, kT0, kT0 + 1, kT0 + 4, kT0 + 4})
        captions.addVideoFrame(t, kMunich);
    EXPECT_EQ(captions.videoFrameCount(), 6);
    const QStringList expected = {
        "<SYNC Start=-1><P Class=KRCC>&nbsp;",   "<SYNC Start=0><P Class=KRCC> 41 KM<BR>",
        "<SYNC Start=999><P Class=KRCC>&nbsp;",  "<SYNC Start=1000><P Class=KRCC> 41 KM<BR>",
        "<SYNC Start=3999><P Class=KRCC>&nbsp;", "<SYNC Start=4000><P Class=KRCC> 41 KM<BR>",
    };
    // The first blank has Start=-1, one millisecond before the first caption at 0.
    EXPECT_EQ(captions.lines(), expected);
}

TEST(SamiCaptions, NoOptionsNoLinesButFramesCounted) {
    SamiCaptions captions;
    captions.reset({});
    captions.addVideoFrame(kT0, kMunich);
    captions.addVideoFrame(kT0 + 1, kMunich);
    // With no field chosen no lines are made, but frames are still counted.
    EXPECT_TRUE(captions.lines().isEmpty());
    EXPECT_EQ(captions.videoFrameCount(), 2);
}

TEST(SamiCaptions, ResetStartsANewTimeline) {
    SamiCaptions captions;
    captions.reset({true, false, false});
    captions.addVideoFrame(kT0, kMunich);
    captions.addVideoFrame(kT0 + 5, kMunich);
    // Lines from before the reset are dropped, so only the pair for the next frame remains.
    captions.reset({true, false, false});
    captions.addVideoFrame(kT0 + 5, kMunich);
    ASSERT_EQ(captions.lines().size(), 2);
    // After reset the next frame is time zero, so kT0+5 starts at 0, not at 5000.
    EXPECT_EQ(captions.lines()[1], "<SYNC Start=0><P Class=KRCC>2026/12/12 15:30:05<BR>");
}

TEST(SamiFile, DocumentAroundTheCaptions) {
    QTemporaryDir dir;
    const QString path = dir.path() + "/a-0.smi";
    QFile old(path);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    // The exact comparison below fails if any of these 10000 old bytes remain, so writing must
    // truncate.
    old.write(QByteArray(10000, 'x')); // longer than the new file: must not linger
    old.close();
    ASSERT_TRUE(writeSamiFile(path, {"<SYNC Start=0><P Class=KRCC>\xEC\x84\x9C<BR>"}));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // Each caption line is written unchanged, followed by a newline, between a fixed head and the
    // closing tags.
    EXPECT_EQ(f.readAll(), QByteArray("<sami>\n<head>\n<title></title>\n<STYLE TYPE=text/css>\n"
                                      "<!--\n"
                                      "P { margin-left:2pt; margin-right:2pt; margin-bottom:1pt;\n"
                                      "    margin-top:1pt; font-size:1pt; text-align:center;\n"
                                      "    font-family:gothic, Sans-serif; font-weight:bold; "
                                      "color:white;\n"
                                      "    }\n"
                                      ".KRCC { Name:Korean; lang:ko-KR; SAMIType:CC; }\n"
                                      "-->\n</STYLE>\n</head>\n<body>\n"
                                      "<SYNC Start=0><P Class=KRCC>\xEC\x84\x9C<BR>\n"
                                      "</body>\n</sami>\n"));
}

TEST(SamiFile, UnwritablePlaceFails) {
    QTemporaryDir dir;
    // The missing folder is not created, so writing fails.
    EXPECT_FALSE(writeSamiFile(dir.path() + "/missing/a-0.smi", {}));
}

} // namespace
} // namespace korvex
