// The viewer's keys: one table that binds them in the window, lists them in the "Keyboard"
// help window and names them in the controls' tooltips.
#pragma once

#include <QKeySequence>
#include <QList>
#include <QString>

#include <vector>

namespace korvex {

enum class KeyAction {
    PlayPause,       // Space
    StepForward,     // Right: one picture on (pauses)
    StepBackward,    // Left: one picture back (pauses)
    ShuttleReverse,  // J: play backwards; again: fast reverse
    ShuttlePause,    // K
    ShuttleForward,  // L: play; again: fast forward
    PreviousFile,    // Page Up
    NextFile,        // Page Down
    FullScreen,      // F, F11
    LeaveFullScreen, // Escape (never closes the window)
    Map,             // M
    KeyboardHelp,    // F1
};

struct KeyBinding {
    KeyAction action;
    QList<QKeySequence> keys;
    QString keyNames;    // the keys as people call them: "Page Up", "F, F11"
    QString description; // what the key does, as the help window says it
};

const std::vector<KeyBinding>& keyBindings();

// The key names of `action` ("Space", "F, F11").
QString keyNames(KeyAction action);

} // namespace korvex
