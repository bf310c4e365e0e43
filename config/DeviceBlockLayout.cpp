/*
 * Describes the device configuration block as a list of SettingsField entries, each a key with
 * read and write lambdas over byte offsets plus optional limits or allowed values;
 * deviceBlockLayout() builds the list once into a static SettingsLayout. Most fields come from the
 * shared int32, bool, byte and bit helpers. The custom ones translate stored values, such as LED
 * type codes, blink periods, inverted detection flags and masked horizontal edges, or spread one
 * value over the recording-profile entries. The frame-rate and blink helpers convert between
 * setting values and stored codes.
 */
#include "DeviceBlockLayout.h"

#include "BankSettingsLayout.h"
#include "BlockBytes.h"
#include "DeviceConfigFile.h"
#include "DeviceSettingsMap.h"
#include "TimeZoneTable.h"

#include <algorithm>
#include <cstdlib>

namespace korvex::config {

namespace {

// Indexed by speed - 1: speed 3 stores 400, speed 5 stores 200.
constexpr int kBlinkPeriods[5] = {600, 500, 400, 300, 200}; // speed 1 (slow) .. 5 (fast)
// Only these bits hold the edge; detectXField writes keep the higher bits as the block had them.
constexpr uint32_t kDetectXMask = 0x7FFFFF;                 // x edges: the low 23 bits

// The count is clamped to 0..kMaxProfileEntries, so a damaged count never reads or writes past the
// eighth entry.
int profileCount(const uint8_t* b) {
    return std::clamp(readI32(b, kProfileCountOffset), 0, kMaxProfileEntries);
}

// For example index 2 lies at 1748 + 2 * 304 = 2356.
int entryAt(int index) {
    return kProfileEntriesOffset + index * kProfileEntrySize;
}

// The last entry that carries quality and frame rate; -1 when there is none.
int lastQualityEntry(const uint8_t* b) {
    // Walking from the end returns the last qualifying entry: with types {1, 2}, i = 1 is skipped
    // as type 2 and entry 0 at 1748 is returned.
    for (int i = profileCount(b) - 1; i >= 0; --i)
        if (readI32(b, entryAt(i)) != kProfileTypeNoQuality)
            return entryAt(i);
    return -1;
}

// Quality and frame rate: read from the last entry that has them, written into every entry
// that has them. Invalid when the block lists no such entry (nothing to show or change).
SettingsField profileField(const QString& key, int within, std::vector<int> allowed) {
    SettingsField f;
    f.key = key;
    f.allowed = std::move(allowed);
    // Returns an invalid QVariant when no entry qualifies, so the field shows nothing rather than
    // a stray number.
    f.read = [within](const uint8_t* b) {
        const int entry = lastQualityEntry(b);
        return entry < 0 ? QVariant() : QVariant(int(readI32(b, entry + within)));
    };
    // Entries of type 2 are skipped, so when none qualifies the write changes no byte.
    f.write = [within](uint8_t* b, const QVariant& v) {
        for (int i = 0; i < profileCount(b); ++i)
            if (readI32(b, entryAt(i)) != kProfileTypeNoQuality)
                writeI32(b, entryAt(i) + within, v.toInt());
    };
    return f;
}

// Shows the codec type of the last entry whatever that type is; the write lambda does nothing, so
// edits never reach the block through this field.
SettingsField codecField() {
    SettingsField f;
    f.key = "Record/TypCodec";
    f.readOnly = true;
    f.read = [](const uint8_t* b) {
        const int count = profileCount(b);
        return count == 0 ? QVariant() : QVariant(int(readI32(b, entryAt(count - 1))));
    };
    f.write = [](uint8_t*, const QVariant&) {};
    return f;
}

SettingsField readOnlyInt32(const QString& key, int offset) {
    SettingsField f = int32Field(key, offset, 0, 0);
    f.readOnly = true;
    return f;
}

// The allowed values are the code of each timeZoneRows() row, in table order.
SettingsField gmtField() {
    SettingsField f = int32Field("System/GMT", 1720, 0, 0);
    for (const TimeZoneRow& row : timeZoneRows())
        f.allowed.push_back(row.code);
    return f;
}

// A ticked detection box stores 0; the recorder keeps a flag for a class it ignores.
SettingsField detectClassField(const QString& key, int offset) {
    SettingsField f;
    f.key = key;
    f.kind = FieldKind::Boolean;
    // The flag is inverted: byte 0 reads true, any other byte reads false, and writing false
    // stores 1 whatever non-zero value was there before.
    f.read = [offset](const uint8_t* b) { return QVariant(b[offset] == 0); };
    f.write = [offset](uint8_t* b, const QVariant& v) { b[offset] = v.toBool() ? 0 : 1; };
    return f;
}

// Horizontal edges keep the recorder's bits above the low 23.
SettingsField detectXField(const QString& key, int offset) {
    SettingsField f = int32Field(key, offset, 0, kDetectGridWidth);
    f.read = [offset](const uint8_t* b) {
        // Only the low 23 bits are shown: a stored 0x00800010 reads as 16, and writing 20 back
        // gives 0x00800014, the bit above the mask kept.
        return QVariant(int(uint32_t(readI32(b, offset)) & kDetectXMask));
    };
    f.write = [offset](uint8_t* b, const QVariant& v) {
        const uint32_t old = uint32_t(readI32(b, offset));
        writeI32(b, offset, int32_t((old & ~kDetectXMask) | (uint32_t(v.toInt()) & kDetectXMask)));
    };
    return f;
}

// LED type: the block stores On 1, Off 0, Blink 2; the setting is on 0, off 1, blink 2.
SettingsField ledTypeField(const QString& key, int offset) {
    SettingsField f = int32Field(key, offset, 0, 2);
    f.read = [offset](const uint8_t* b) {
        const int32_t v = readI32(b, offset);
        // Any stored value other than 1 or 2 reads as off, and writing it back stores 0.
        return QVariant(v == 1 ? kLedOn : v == 2 ? kLedBlink : kLedOff);
    };
    f.write = [offset](uint8_t* b, const QVariant& v) {
        const int type = v.toInt();
        writeI32(b, offset, type == kLedOn ? 1 : type == kLedBlink ? 2 : 0);
    };
    return f;
}

SettingsField ledSpeedField(const QString& key, int offset) {
    SettingsField f = int32Field(key, offset, 1, 5);
    f.read = [offset](const uint8_t* b) {
        // Reading rounds to the nearest speed while writing stores that speed's exact period, so a
        // stored 450 reads as speed 2 and is saved back as 500.
        return QVariant(blinkSpeedOfPeriod(readI32(b, offset)));
    };
    f.write = [offset](uint8_t* b, const QVariant& v) {
        writeI32(b, offset, blinkPeriodOfSpeed(v.toInt()));
    };
    return f;
}

// The configuration store's map comes first, in the same key order as deviceMapKeys(), then the
// setup dialog's further fields.
std::vector<SettingsField> deviceFields() {
    std::vector<SettingsField> f;
    // The configuration store's map.
    f.push_back(gmtField());
    f.push_back(readOnlyInt32("System/Language", 1728));
    f.push_back(int32Field("System/Volume", 13552, 0, 4));
    f.push_back(codecField());
    f.push_back(profileField("Record/QualityD", 16, {0, 1, 2}));
    f.push_back(profileField("Record/FrameRateD", 20, {0, 1, 3}));
    f.push_back(profileField("Record/QualityP", 32, {0, 1, 2}));
    f.push_back(profileField("Record/FrameRateP", 36, {4, 5, 6}));
    f.push_back(boolInt32Field("Record/AudioSave", 13544));
    f.push_back(boolInt32Field("System/ConnectedCamera_Front", 12032));
    f.push_back(boolInt32Field("System/ConnectedCamera_Cam2", 12096));
    f.push_back(boolInt32Field("System/ConnectedCamera_Cam3", 12160));
    f.push_back(boolInt32Field("System/ConnectedCamera_Cam4", 12224));
    f.push_back(int32Field("Storage/Ratio", 4428, 0, 30));
    f.push_back(readOnlyInt32("Power/VoltageUsed", 13584));
    f.push_back(readOnlyInt32("Power/VoltageType", 13588));
    f.push_back(int32Field("Power/VoltageValue", 13592, 0, 9));
    f.push_back(readOnlyInt32("Power/TemperUsed", 13600));
    f.push_back(readOnlyInt32("Power/TemperExpress", 13604));
    f.push_back(readOnlyInt32("Power/TemperValue", 13608));
    f.push_back(readOnlyInt32("Power/AutoParkingUsed", 13624));
    f.push_back(int32Field("Power/AutoParkingValue", 13628, 0, 30));
    f.push_back(readOnlyInt32("Power/AutoShurtDownUsed", 13632));
    // The allowed values are the stored value of each autoShutdownChoices() entry.
    SettingsField shutdown = int32Field("Power/AutoShurtDownId", 13636, 0, 0);
    for (const AutoShutdownChoice& c : autoShutdownChoices())
        shutdown.allowed.push_back(c.stored);
    f.push_back(shutdown);
    // The setup dialog's further fields.
    f.push_back(int32Field("Event/G-Sensor_Driving_X", 13640, 1, 10));
    f.push_back(int32Field("Event/G-Sensor_Parking_X", 13644, 1, 10));
    f.push_back(int32Field("Event/G-Sensor_Driving_Y", 13648, 1, 10));
    f.push_back(int32Field("Event/G-Sensor_Parking_Y", 13652, 1, 10));
    f.push_back(int32Field("Event/G-Sensor_Driving_Z", 13656, 1, 10));
    f.push_back(int32Field("Event/G-Sensor_Parking_Z", 13660, 1, 10));
    f.push_back(int32Field("Event/SuddenAccelerationSensitivity", 13664, 1, 10));
    f.push_back(int32Field("Event/SuddenStopSensitivity", 13668, 1, 10));
    f.push_back(int32Field("Event/SharpTurn", 13672, 1, 10));
    f.push_back(boolInt32Field("Event/Diaplay_KM", 13684));
    f.push_back(int32Field("Event/OverspeedLimit", 13688, 0, 200));
    // A set bit means the event is on.
    const char* const events[8] = {"Event/EventImpact",     "Event/EventPreEvent",
                                   "Event/EventSuddenStop", "Event/EventSuddenAcceleration",
                                   "Event/EventSharpTurn",  "Event/EventEmergency",
                                   "Event/EventOverspeed",  "Event/EventExternalSignal"};
    // All eight events share the 32-bit value at 17168: bit 0 is EventImpact, bit 7
    // EventExternalSignal, in the order of the events array.
    for (int bit = 0; bit < 8; ++bit)
        f.push_back(bitField(events[bit], 17168, bit, true));
    f.push_back(boolByteField("Event/AdasFcw", 17300));
    f.push_back(boolByteField("Event/AdasLdws", 17301));
    f.push_back(boolByteField("Event/AdasStopGo", 17302));
    // Recognition lines are bounded by the preview picture: vertical positions by its height, the
    // centre lane by its width.
    f.push_back(int32Field("Recognition/VanishLine", 17380, 0, kPreviewHeight));
    f.push_back(int32Field("Recognition/CenterLane", 17384, 0, kPreviewWidth));
    f.push_back(int32Field("Recognition/BonnetLine", 17388, 0, kPreviewHeight));
    f.push_back(detectClassField("ObjectDetect/Person", 17664));
    f.push_back(detectClassField("ObjectDetect/Vehicle", 17665));
    f.push_back(detectClassField("ObjectDetect/Bike", 17666));
    f.push_back(detectClassField("ObjectDetect/Stroller", 17667));
    f.push_back(detectXField("ObjectDetect/AreaLeft", 17676));
    // Top and bottom edges are plain 32-bit values bounded by the detection grid height; only the
    // horizontal edges carry masked bits.
    f.push_back(int32Field("ObjectDetect/AreaTop", 17680, 0, kDetectGridHeight));
    f.push_back(detectXField("ObjectDetect/AreaRight", 17684));
    f.push_back(int32Field("ObjectDetect/AreaBottom", 17688, 0, kDetectGridHeight));
    f.push_back(ledSpeedField("System/LED_Driving_Twinkling_Speed", 18336));
    f.push_back(ledSpeedField("System/LED_Parking_Twinkling_Speed", 18340));
    f.push_back(ledTypeField("System/LED_Driving_Type", 18344));
    f.push_back(ledTypeField("System/LED_Parking_Type", 18348));
    return f;
}

} // namespace

// The speed is clamped first, so 0 or less stores 600 and 6 or more stores 200.
int blinkPeriodOfSpeed(int speed) {
    return kBlinkPeriods[std::clamp(speed, 1, 5) - 1];
}

int blinkSpeedOfPeriod(int period) {
    if (period <= 0)
        return 1; // unset: the slowest
    int best = 1;
    // The strict comparison keeps the slower speed on a tie: for 450, speed 2 (distance 50) beats
    // speed 1 (150), and speed 3 (also 50) does not replace it.
    for (int s = 1; s <= 5; ++s)
        if (std::abs(kBlinkPeriods[s - 1] - period) < std::abs(kBlinkPeriods[best - 1] - period))
            best = s;
    return best;
}

// Out-of-range values are clamped: 2 gives code 3, -1 gives code 0, 7 gives code 3.
int drivingFrameCode(int recordFrame) {
    static const int codes[3] = {0, 1, 3};
    return codes[std::clamp(recordFrame, 0, 2)];
}

int parkingFrameCode(int recordFrame) {
    static const int codes[3] = {4, 5, 6};
    return codes[std::clamp(recordFrame, 0, 2)];
}

// The inverse of drivingFrameCode for codes 0, 1 and 3; parking codes 4 to 6 and unknown codes all
// give 0.
int recordFrameOfDrivingCode(int code) {
    return code == 3 ? 2 : code == 1 ? 1 : 0;
}

// The static local is built on the first call only; C++ guarantees its initialisation runs once
// even with concurrent callers.
const SettingsLayout& deviceBlockLayout() {
    static const SettingsLayout layout(kDeviceConfigSize, deviceFields());
    return layout;
}

} // namespace korvex::config
