// Mirror choices kept in the viewer's own settings ("Viewer/Mirror_Front" ... "_Cam4" of
// "config.ini"), which hold the first four channels.
#pragma once

#include "MirrorSettings.h"

namespace korvex {

namespace config {
struct ViewerSettings;
}

class ViewerMirrorSettings : public MirrorSettings {
public:
    // The settings object must outlive this one.
    explicit ViewerMirrorSettings(config::ViewerSettings& settings) : settings_(settings) {}

    bool isMirrored(int channel) const override;
    // Channels beyond the fourth are not kept. A kept change is written to "config.ini" at
    // once; a failed write is logged and the choice still holds for this run.
    void setMirrored(int channel, bool mirrored) override;

private:
    config::ViewerSettings& settings_;
};

} // namespace korvex
