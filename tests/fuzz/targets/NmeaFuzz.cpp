// "$GPRMC" text cut into GPS records at places the input chooses, through one carry.
#include "FuzzInput.h"
#include "Telemetry.h"

#include <cmath>
#include <memory>

using namespace korvex;

namespace {

void checkFix(const GpsFix& fix) {
    if (fix.status != 'A')
        return;
    // A valid fix is a position on Earth.
    if (!(std::fabs(fix.latitude) <= 90.0f) || !(std::fabs(fix.longitude) <= 180.0f))
        __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static std::unique_ptr<NmeaCarry> first = std::make_unique<NmeaCarry>();
    static std::unique_ptr<NmeaCarry> every = std::make_unique<NmeaCarry>();
    first->clear();
    every->clear();
    fuzz::InputCursor in(data, size);
    while (in.remaining() > 0) {
        const std::vector<uint8_t> record = in.bytes(in.take<uint8_t>() + 1u);
        const char* text = reinterpret_cast<const char*>(record.data());
        checkFix(parseGprmc(*first, text, record.size()));
        for (const NmeaFix& fix : takeGprmcFixes(*every, text, record.size()))
            checkFix(fix.fix);
    }
    return 0;
}
