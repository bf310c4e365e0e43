// File names of per-recording media, as the folder listing hands them over.
#include "FuzzInput.h"
#include "RecordingName.h"

using namespace korvex;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString name = QString::fromUtf8(reinterpret_cast<const char*>(data), int(size));
    const std::optional<RecordingDescriptor> parsed = parseRecordingName(name);
    const QString letters = recordingFlagLetters(name);
    if (parsed && letters.isEmpty())
        __builtin_trap(); // a name that parsed has its flag letters
    return 0;
}
