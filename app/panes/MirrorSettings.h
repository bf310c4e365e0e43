// Where the per-channel mirror choices are kept between runs (the viewer settings'
// "Viewer/Mirror_*" keys). The main window implements it over its viewer settings.
#pragma once

namespace korvex {

class MirrorSettings {
public:
    virtual ~MirrorSettings() = default;

    // Whether the channel's picture is stored as mirrored; false for channels not kept.
    virtual bool isMirrored(int channel) const = 0;
    // Records a choice made in the mirror pop-up.
    virtual void setMirrored(int channel, bool mirrored) = 0;
};

} // namespace korvex
