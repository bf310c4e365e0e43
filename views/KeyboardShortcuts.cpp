/*
 * Holds the viewer's key table and looks up the names of an action's keys. keyBindings builds the
 * table once, on its first call, and every later call returns the same instance. keyNames searches
 * that table in order.
 */
#include "KeyboardShortcuts.h"

namespace korvex {

const std::vector<KeyBinding>& keyBindings() {
    // A function-local static is initialised only once, and the language makes that first
    // initialisation thread-safe. FullScreen is the only entry with two key sequences.
    static const std::vector<KeyBinding> table = {
        {KeyAction::PlayPause,
         {QKeySequence(Qt::Key_Space)},
         QStringLiteral("Space"),
         QStringLiteral("Play or pause")},
        {KeyAction::StepForward,
         {QKeySequence(Qt::Key_Right)},
         QStringLiteral("Right"),
         QStringLiteral("Pause and step one picture forward")},
        {KeyAction::StepBackward,
         {QKeySequence(Qt::Key_Left)},
         QStringLiteral("Left"),
         QStringLiteral("Pause and step one picture back")},
        {KeyAction::ShuttleReverse,
         {QKeySequence(Qt::Key_J)},
         QStringLiteral("J"),
         QStringLiteral("Play backwards; press again for fast reverse")},
        {KeyAction::ShuttlePause,
         {QKeySequence(Qt::Key_K)},
         QStringLiteral("K"),
         QStringLiteral("Pause")},
        {KeyAction::ShuttleForward,
         {QKeySequence(Qt::Key_L)},
         QStringLiteral("L"),
         QStringLiteral("Play forwards; press again for fast forward")},
        {KeyAction::PreviousFile,
         {QKeySequence(Qt::Key_PageUp)},
         QStringLiteral("Page Up"),
         QStringLiteral("Previous bank or recording")},
        {KeyAction::NextFile,
         {QKeySequence(Qt::Key_PageDown)},
         QStringLiteral("Page Down"),
         QStringLiteral("Next bank or recording")},
        {KeyAction::FullScreen,
         {QKeySequence(Qt::Key_F), QKeySequence(Qt::Key_F11)},
         QStringLiteral("F, F11"),
         QStringLiteral("Full screen on or off")},
        {KeyAction::LeaveFullScreen,
         {QKeySequence(Qt::Key_Escape)},
         QStringLiteral("Escape"),
         QStringLiteral("Leave full screen")},
        {KeyAction::Map,
         {QKeySequence(Qt::Key_M)},
         QStringLiteral("M"),
         QStringLiteral("Show or hide the map")},
        {KeyAction::KeyboardHelp,
         {QKeySequence(Qt::Key_F1)},
         QStringLiteral("F1"),
         QStringLiteral("This list of keys")},
    };
    return table;
}

QString keyNames(KeyAction action) {
    // Linear search over the twelve entries; the first binding with a matching action wins.
    for (const KeyBinding& binding : keyBindings())
        if (binding.action == action)
            return binding.keyNames;
    // An action missing from the table gives an empty string.
    return QString();
}

} // namespace korvex
