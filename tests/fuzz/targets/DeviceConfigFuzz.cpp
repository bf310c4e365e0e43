// "Config/DudadIda.cfg" read from the card: size, digest and the settings block decoded into the
// setup dialog's values.
#include "DeviceConfigFile.h"
#include "DeviceSettingsMap.h"
#include "FuzzInput.h"
#include "SetupSettings.h"

#include <vector>

using namespace korvex;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString path = QString::fromStdString(
        fuzz::ScratchFolder::instance().writeFile("Config/DudadIda.cfg", data, size));
    std::vector<uint8_t> block(config::kDeviceConfigSize);
    if (config::readMediaConfig(path, block.data()) != 0)
        return 0;
    config::SetupSettings settings;
    config::decodeDeviceSettings(block.data(), settings);
    return 0;
}
