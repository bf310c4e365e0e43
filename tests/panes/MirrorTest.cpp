// Mirror choices kept in the viewer settings ("Viewer/Mirror_Front" ... "Viewer/Mirror_Cam4").
// The test main points the documents folder at a temporary home.
#include "ConfigPaths.h"
#include "ViewerMirrorSettings.h"
#include "ViewerSettings.h"

#include <QFile>
#include <QSettings>

#include <gtest/gtest.h>

namespace korvex {
namespace {

TEST(ViewerMirrorSettings, ReadsTheFourKeptChannels) {
    config::ViewerSettings settings;
    settings.mirror[1] = true;
    settings.mirror[3] = true;
    const ViewerMirrorSettings mirrors(settings);
    std::vector<bool> seen;
    for (int channel = -1; channel < 9; ++channel)
        seen.push_back(mirrors.isMirrored(channel));
    EXPECT_EQ(seen, (std::vector<bool>{false, false, true, false, true, false, false, false, false,
                                       false}));
}

TEST(ViewerMirrorSettings, SavesAChoiceToConfigIni) {
    QFile::remove(config::configIniPath());
    config::ViewerSettings settings;
    ViewerMirrorSettings mirrors(settings);
    mirrors.setMirrored(0, true);
    mirrors.setMirrored(3, true);
    mirrors.setMirrored(3, false);
    mirrors.setMirrored(6, true); // not kept: no key for it
    EXPECT_TRUE(settings.mirror[0]);
    EXPECT_FALSE(settings.mirror[3]);

    QSettings ini(config::configIniPath(), QSettings::IniFormat);
    EXPECT_EQ(ini.value("Viewer/Mirror_Front").toBool(), true);
    EXPECT_EQ(ini.value("Viewer/Mirror_Cam4").toBool(), false);
    config::ViewerSettings reread;
    ASSERT_TRUE(config::initViewerSettings(reread));
    EXPECT_TRUE(reread.mirror[0]);
    EXPECT_FALSE(reread.mirror[1]);
}

} // namespace
} // namespace korvex
