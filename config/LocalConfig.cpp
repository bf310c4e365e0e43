// Reading the device configuration from the media and from the local copies.
#include "DeviceConfigFile.h"

#include <cstring>

namespace korvex::config {

int readMediaConfig(const QString& path, uint8_t* block) {
    return BRIX_Nolx2Viewer(path, block, 0);
}

void loadLocalConfig(int variant, uint8_t* block) {
    const QString path = localConfigPath(variant);
    if (path.isEmpty() || BRIX_Nolx2Viewer(path, block, 0) != 0)
        std::memset(block, 0, size_t(kDeviceConfigSize));
}

} // namespace korvex::config
