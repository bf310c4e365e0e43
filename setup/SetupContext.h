// What a setup dialog edits: the card's settings block as read, and the window's settings
// objects it updates after a successful save.
#pragma once

#include "SetupSettings.h"
#include "ViewerSettings.h"

#include <QImage>
#include <QString>

#include <cstdint>
#include <functional>
#include <vector>

namespace korvex::setup {

struct SetupContext {
    // Where the card keeps the block: its index file (bank media) or "Config/DudadIda.cfg"
    // (per-recording media); empty when the open media have none (an archive, a recording
    // handed over on its own): the recorder settings cannot be saved then.
    QString settingsFile;
    std::vector<uint8_t> block; // as read from the card; empty without a settings file
    // The window's objects (they outlive the dialog); written only when OK succeeds.
    config::ViewerSettings* viewer = nullptr;
    config::SetupSettings* shared = nullptr;
    // The picture pane 0 shows, as 32-bit ARGB; null while it has shown none. Called on the
    // interface thread, never blocks.
    std::function<QImage()> still;
};

} // namespace korvex::setup
