/*
 * Copies the configuration store's keys between the device block and a SetupSettings object.
 * Fixed-offset 32-bit fields come from kFields; the codec type and the quality and frame-rate
 * values live in the recording-profile entries, walked up to the clamped entry count. Decoding
 * overwrites keys entry by entry, so later entries win, and leaves keys without a source
 * untouched; encoding writes only the keys the settings contain, so every other block byte stays
 * as it was.
 */
#include "DeviceSettingsMap.h"

#include "BlockBytes.h"

#include <algorithm>

namespace korvex::config {

namespace {

struct Field {
    const char* key;
    int offset;
    // True decodes from any non-zero value and encodes as exactly 1; false encodes as 0.
    bool boolean; // non-zero = true
};

// Fixed-offset fields of the map (32-bit values).
constexpr Field kFields[] = {
    {"System/GMT", 1720, false},
    {"System/Language", 1728, false},
    {"System/Volume", 13552, false},
    {"Record/AudioSave", 13544, false},
    {"System/ConnectedCamera_Front", 12032, true},
    {"System/ConnectedCamera_Cam2", 12096, true},
    {"System/ConnectedCamera_Cam3", 12160, true},
    {"System/ConnectedCamera_Cam4", 12224, true},
    {"Storage/Ratio", 4428, false},
    {"Power/VoltageUsed", 13584, false},
    {"Power/VoltageType", 13588, false},
    {"Power/VoltageValue", 13592, false},
    {"Power/TemperUsed", 13600, false},
    {"Power/TemperExpress", 13604, false},
    {"Power/TemperValue", 13608, false},
    {"Power/AutoParkingUsed", 13624, false},
    {"Power/AutoParkingValue", 13628, false},
    {"Power/AutoShurtDownUsed", 13632, false},
    {"Power/AutoShurtDownId", 13636, false},
};

struct EntryField {
    const char* key;
    int offset; // within the entry
};

constexpr EntryField kQualityFields[] = {
    {"Record/QualityD", 16},
    {"Record/FrameRateD", 20},
    {"Record/QualityP", 32},
    {"Record/FrameRateP", 36},
};
// The codec key is not in kFields because its value sits in each profile entry rather than at one
// fixed offset.
constexpr char kCodecKey[] = "Record/TypCodec";

int profileCount(const uint8_t* block) {
    return std::clamp(readI32(block, kProfileCountOffset), 0, kMaxProfileEntries);
}

int entryOffset(int index) {
    return kProfileEntriesOffset + index * kProfileEntrySize;
}

} // namespace

const QStringList& deviceMapKeys() {
    static const QStringList keys = {
        "System/GMT",
        "System/Language",
        "System/Volume",
        "Record/TypCodec",
        "Record/QualityD",
        "Record/FrameRateD",
        "Record/QualityP",
        "Record/FrameRateP",
        "Record/AudioSave",
        "System/ConnectedCamera_Front",
        "System/ConnectedCamera_Cam2",
        "System/ConnectedCamera_Cam3",
        "System/ConnectedCamera_Cam4",
        "Storage/Ratio",
        "Power/VoltageUsed",
        "Power/VoltageType",
        "Power/VoltageValue",
        "Power/TemperUsed",
        "Power/TemperExpress",
        "Power/TemperValue",
        "Power/AutoParkingUsed",
        "Power/AutoParkingValue",
        "Power/AutoShurtDownUsed",
        "Power/AutoShurtDownId",
    };
    return keys;
}

void decodeDeviceSettings(const uint8_t* block, SetupSettings& settings) {
    for (const Field& f : kFields) {
        const int32_t v = readI32(block, f.offset);
        settings.setValue(f.key, f.boolean ? QVariant(v != 0) : QVariant(int(v)));
    }
    const int count = profileCount(block);
    for (int i = 0; i < count; ++i) {
        const int entry = entryOffset(i);
        const int32_t type = readI32(block, entry);
        // Every entry sets the codec key, but only entries of a type other than 2 set the quality
        // keys: with types {1, 2} the codec reads 2 while quality comes from entry 0. With a count
        // of 0 these keys keep their previous values.
        settings.setValue(kCodecKey, int(type));
        if (type == kProfileTypeNoQuality)
            continue;
        for (const EntryField& f : kQualityFields)
            settings.setValue(f.key, int(readI32(block, entry + f.offset)));
    }
}

void encodeDeviceSettings(const SetupSettings& settings, uint8_t* block) {
    for (const Field& f : kFields) {
        if (!settings.contains(f.key))
            continue;
        const int32_t v =
            f.boolean ? (settings.boolValue(f.key) ? 1 : 0) : settings.intValue(f.key);
        writeI32(block, f.offset, v);
    }
    // Without a codec key no profile entry is touched, even when the quality keys are present.
    if (!settings.contains(kCodecKey))
        return;
    const int32_t type = settings.intValue(kCodecKey);
    const int count = profileCount(block);
    for (int i = 0; i < count; ++i) {
        const int entry = entryOffset(i);
        // The one codec type goes into every entry; when it is 2 the entries' quality and
        // frame-rate bytes are left as they were.
        writeI32(block, entry, type);
        if (type == kProfileTypeNoQuality)
            continue;
        for (const EntryField& f : kQualityFields) {
            if (settings.contains(f.key))
                writeI32(block, entry + f.offset, settings.intValue(f.key));
        }
    }
}

} // namespace korvex::config
