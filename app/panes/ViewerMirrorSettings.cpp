/*
 * Reads and writes the per-channel mirror flags of the shared viewer settings, bounded by the size
 * of their mirror array, and saves the whole settings object after each real change.
 */
#include "ViewerMirrorSettings.h"

#include "ViewerSettings.h"

#include <QDebug>

#include <iterator>

namespace korvex {

namespace {

// Channels outside the mirror array are not kept; they read as not mirrored, and their changes are
// dropped.
bool kept(const config::ViewerSettings& settings, int channel) {
    return channel >= 0 && channel < static_cast<int>(std::size(settings.mirror));
}

} // namespace

bool ViewerMirrorSettings::isMirrored(int channel) const {
    return kept(settings_, channel) && settings_.mirror[channel];
}

void ViewerMirrorSettings::setMirrored(int channel, bool mirrored) {
    // An unchanged value returns before saving, so repeating a choice writes nothing.
    if (!kept(settings_, channel) || settings_.mirror[channel] == mirrored)
        return;
    settings_.mirror[channel] = mirrored;
    if (!config::saveViewerSettings(settings_))
        qDebug("[%s::%d]mirror setting of channel %d not saved", "setMirrored", __LINE__, channel);
}

} // namespace korvex
