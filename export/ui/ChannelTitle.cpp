/*
 * Names a channel for the user, adding the camera's position only for channels 0 to 3.
 */
#include "ChannelTitle.h"

namespace korvex {

QString channelTitle(int channel) {
    static const char* const kCameras[] = {"Front", "Back", "Left", "Right"};
    if (channel >= 0 && channel < 4)
        return QStringLiteral("Channel %1 (%2)").arg(channel).arg(QLatin1String(kCameras[channel]));
    return QStringLiteral("Channel %1").arg(channel);
}

} // namespace korvex
