// How the dialogs name a camera channel to the user.
#pragma once

#include <QString>

namespace korvex {

// "Channel 0 (Front)", "Channel 3 (Right)", "Channel 5".
QString channelTitle(int channel);

} // namespace korvex
