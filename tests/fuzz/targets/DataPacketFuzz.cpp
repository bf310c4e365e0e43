// Telemetry packets of per-recording media: items, counts and lengths all hostile.
#include "DataPacket.h"
#include "FuzzInput.h"

using namespace korvex;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::InputCursor in(data, size);
    const bool mp4 = (in.take<uint8_t>() & 1) != 0;
    const std::vector<uint8_t> packet = in.rest();
    GSensorConverter gsensor(mp4 ? GSensorConverter::Container::Mp4
                                 : GSensorConverter::Container::Mf2);
    // Twice through one converter: the second packet runs with offsets fixed by the first.
    for (int i = 0; i < 2; ++i) {
        const DataPacketContents out =
            parseDataPacket(packet.data(), packet.size(), gsensor, 100, 200);
        for (const TelemetryItem& item : out.items)
            if (item.payload.empty())
                __builtin_trap(); // an item always carries bytes
    }
    return 0;
}
