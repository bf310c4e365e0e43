// The window's keys: each binding of the key table becomes a shortcut of the window, and each
// action calls the playback operations the buttons call.
#include "KorvexViewerMainDialog.h"

#include "CatalogueTypes.h"
#include "KeyboardHelpDialog.h"
#include "MapButtonWidget.h"
#include "PlayMode.h"
#include "PlaybackSession.h"
#include "RenderThread.h"

#include <QPushButton>
#include <QShortcut>

namespace korvex {

void KorvexViewerMainDialog::installKeyboardShortcuts() {
    for (const KeyBinding& binding : keyBindings()) {
        for (const QKeySequence& key : binding.keys) {
            // Window-wide: the keys work whichever panel has the focus. A shortcut is a
            // shortcut event, not a key press, so the filter that keeps Escape from closing
            // the window does not swallow it.
            auto* shortcut = new QShortcut(key, this);
            shortcut->setContext(Qt::WindowShortcut);
            // Held keys repeat only where repeating means something: stepping picture by
            // picture. A held toggle would flicker.
            const bool repeats = binding.action == KeyAction::StepForward ||
                                 binding.action == KeyAction::StepBackward;
            shortcut->setAutoRepeat(repeats);
            const KeyAction action = binding.action;
            connect(shortcut, &QShortcut::activated, this,
                    [this, action] { runKeyAction(action); });
        }
    }
}

void KorvexViewerMainDialog::runKeyAction(KeyAction action) {
    switch (action) {
    case KeyAction::PlayPause:
        togglePlayPause();
        break;
    case KeyAction::StepForward:
        stepForward();
        break;
    case KeyAction::StepBackward:
        stepBackward();
        break;
    case KeyAction::ShuttleReverse:
        shuttle(false);
        break;
    case KeyAction::ShuttlePause:
        pause();
        break;
    case KeyAction::ShuttleForward:
        shuttle(true);
        break;
    case KeyAction::PreviousFile:
        previousBank();
        break;
    case KeyAction::NextFile:
        nextBank();
        break;
    case KeyAction::FullScreen:
        toggleFullScreen();
        break;
    case KeyAction::LeaveFullScreen:
        if (fullScreen_)
            toggleFullScreen();
        break;
    case KeyAction::Map:
        // Through the button, so its own shown flag and the position reset stay in step.
        if (auto* button = mapButton_->findChild<QPushButton*>(QStringLiteral("MapButton")))
            button->click();
        break;
    case KeyAction::KeyboardHelp:
        showKeyboardHelp();
        break;
    }
}

void KorvexViewerMainDialog::togglePlayPause() {
    if (!session_ || !session_->hasMedia())
        return;
    const player::RenderThread& render = session_->renderThread();
    if (!render.isRunning() && !session_->isStartPending()) {
        // Nothing plays yet: Space starts the entry selected in the list.
        if (mediaKind_ == kRecordingMedia) {
            if (VelsorEventItem* item = currentVelsorItem())
                playDBItem(item);
        } else if (EventItem* item = currentEventItem()) {
            playDBItem(item);
        }
        return;
    }
    const int mode = render.playMode();
    const bool stepping = mode == player::kModeStepForward || mode == player::kModeStepBackward;
    if (render.isPaused() || stepping)
        resume();
    else
        pause();
}

// J and L: the first press plays in that direction at normal speed (from a pause, a step or
// the other direction); a press while already playing that way goes fast.
void KorvexViewerMainDialog::shuttle(bool forward) {
    if (!session_ || !session_->hasMedia())
        return;
    const player::RenderThread& render = session_->renderThread();
    if (!render.isRunning() && !session_->isStartPending()) {
        togglePlayPause(); // starts the selected entry, forwards
        if (!forward)
            playBackward();
        return;
    }
    const int normal = forward ? player::kModeForward : player::kModeReverse;
    const bool playingThatWay = !render.isPaused() && render.playMode() == normal;
    if (playingThatWay) {
        if (forward)
            fastForward();
        else
            fastBackward();
        return;
    }
    if (forward)
        play();
    else
        playBackward();
}

void KorvexViewerMainDialog::showKeyboardHelp() {
    if (keyboardHelp_ == nullptr)
        keyboardHelp_ = new KeyboardHelpDialog(this);
    keyboardHelp_->show();
    keyboardHelp_->raise();
    keyboardHelp_->activateWindow();
}

} // namespace korvex
