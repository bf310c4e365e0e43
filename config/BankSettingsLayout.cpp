#include "BankSettingsLayout.h"

#include "BlockBytes.h"
#include "MediaSettingsWriter.h"
#include "TimeZoneTable.h"

#include <cstdint>

namespace korvex::config {

namespace {

// Record frame byte: 3 for 30 FPS (setting 0), 2 for 15 FPS (1), 4 for 7.5 FPS (2).
SettingsField recordFrameField() {
    SettingsField f = byteField("System/RecordFrame", 10, 0, 2);
    f.read = [](const uint8_t* b) { return QVariant(b[10] == 3 ? 0 : b[10] == 2 ? 1 : 2); };
    f.write = [](uint8_t* b, const QVariant& v) {
        static const uint8_t kStored[3] = {3, 2, 4};
        b[10] = kStored[v.toInt()];
    };
    return f;
}

SettingsField gmtField(int offset) {
    SettingsField f;
    f.key = "System/GMT";
    for (const TimeZoneRow& row : timeZoneRows())
        f.allowed.push_back(row.code);
    f.read = [offset](const uint8_t* b) { return QVariant(int(int8_t(b[offset]))); };
    f.write = [offset](uint8_t* b, const QVariant& v) { b[offset] = uint8_t(int8_t(v.toInt())); };
    return f;
}

// An LED byte holds type and blink speed: 0 on, 1 off, speed + 2 blinking (3..7). A byte of
// 0..2 reads as that type with the same number as speed; both fields of one LED share it.
struct Led {
    int type;
    int speed;
};
Led readLed(uint8_t byte) {
    if (byte > 2)
        return {kLedBlink, byte - 2};
    return {byte, byte};
}
uint8_t ledByte(Led led) {
    return led.type == kLedBlink ? uint8_t(led.speed + 2) : uint8_t(led.type);
}

SettingsField ledTypeField(const QString& key, int offset) {
    SettingsField f = byteField(key, offset, 0, 2);
    f.read = [offset](const uint8_t* b) { return QVariant(readLed(b[offset]).type); };
    f.write = [offset](uint8_t* b, const QVariant& v) {
        Led led = readLed(b[offset]);
        led.type = v.toInt();
        if (led.speed < 1 || led.speed > 5)
            led.speed = 1; // a blink turned on from a byte without a speed: the slowest, as shown
        b[offset] = ledByte(led);
    };
    return f;
}

SettingsField ledSpeedField(const QString& key, int offset) {
    SettingsField f = byteField(key, offset, 1, 5);
    f.read = [offset](const uint8_t* b) { return QVariant(readLed(b[offset]).speed); };
    f.write = [offset](uint8_t* b, const QVariant& v) {
        Led led = readLed(b[offset]);
        if (led.type != kLedBlink)
            return; // the speed of an LED that does not blink is not stored
        led.speed = v.toInt();
        b[offset] = ledByte(led);
    };
    return f;
}

SettingsField autoShutdownField(const QString& key, int offset, bool int32) {
    SettingsField f = int32 ? int32Field(key, offset, 0, 0) : byteField(key, offset, 0, 0);
    for (const AutoShutdownChoice& c : autoShutdownChoices())
        f.allowed.push_back(c.stored);
    return f;
}

SettingsField firmwareField() {
    SettingsField f;
    f.key = "Information/FirmwareVersion";
    f.kind = FieldKind::Text;
    f.readOnly = true;
    f.read = [](const uint8_t* b) { return QVariant(QString::number(uint32_t(readI32(b, 1)))); };
    f.write = [](uint8_t*, const QVariant&) {};
    return f;
}

std::vector<SettingsField> bankFields() {
    std::vector<SettingsField> f;
    f.push_back(firmwareField());
    f.push_back(recordFrameField());
    f.push_back(boolByteField("System/VoiceRecord", 11));
    f.push_back(byteField("System/Volume", 12, 0, 4));
    f.push_back(byteField("Event/G-Sensor_Driving_X", 13, 1, 10));
    f.push_back(byteField("Event/G-Sensor_Driving_Y", 14, 1, 10));
    f.push_back(byteField("Event/G-Sensor_Driving_Z", 15, 1, 10));
    f.push_back(gmtField(28));
    f.push_back(byteField("Event/EventRecordRatio", 29, 0, 30));
    f.push_back(byteField("System/AutoParking", 30, 0, 30));
    f.push_back(byteField("System/RecordQuality", 81, 0, 2));
    f.push_back(byteField("System/Voltage", 83, 0, 9));
    f.push_back(byteField("Event/G-Sensor_Parking_X", 84, 1, 10));
    f.push_back(byteField("Event/G-Sensor_Parking_Y", 85, 1, 10));
    f.push_back(byteField("Event/G-Sensor_Parking_Z", 86, 1, 10));
    // A set bit means the camera is not connected.
    f.push_back(bitField("System/ConnectedCamera_Front", 88, 4, false));
    f.push_back(bitField("System/ConnectedCamera_Cam2", 88, 5, false));
    f.push_back(bitField("System/ConnectedCamera_Cam3", 88, 6, false));
    f.push_back(bitField("System/ConnectedCamera_Cam4", 88, 7, false));
    f.push_back(ledTypeField("System/LED_Parking_Type", 91));
    f.push_back(ledSpeedField("System/LED_Parking_Twinkling_Speed", 91));
    f.push_back(ledTypeField("System/LED_Driving_Type", 92));
    f.push_back(ledSpeedField("System/LED_Driving_Twinkling_Speed", 92));
    f.push_back(textField("Information/Company", 94, 12));
    f.push_back(textField("Information/VehicleType", 107, 10));
    f.push_back(textField("Information/LicensePlate", 118, 8));
    f.push_back(textField("Information/Driver", 127, 15));
    f.push_back(autoShutdownField("System/AutoShutdownTimer", 144, true));
    // A set bit means the event is off.
    const char* const events[8] = {"Event/EventImpact",     "Event/EventPreEvent",
                                   "Event/EventSuddenStop", "Event/EventSuddenAcceleration",
                                   "Event/EventSharpTurn",  "Event/EventEmergency",
                                   "Event/EventOverspeed",  "Event/EventExternalSignal"};
    for (int bit = 0; bit < 8; ++bit)
        f.push_back(bitField(events[bit], 308, bit, false));
    f.push_back(byteField("Event/OverspeedLimit", 310, 0, 200));
    f.push_back(byteField("Event/SuddenStopSensitivity", 353, 1, 10));
    f.push_back(byteField("Event/SuddenAccelerationSensitivity", 354, 1, 10));
    f.push_back(byteField("Event/SharpTurn", 355, 1, 10));
    return f;
}

} // namespace

const std::vector<AutoShutdownChoice>& autoShutdownChoices() {
    // "15 Min" stores 30 and so on: the recorder's own numbers, kept for the rows it knows.
    // "24 Hour" stores 2880, its minutes times two like "12 Hour" (1440), so that it reads
    // back as "24 Hour" instead of "Off".
    static const std::vector<AutoShutdownChoice> choices = {
        {"Off", 0},      {"15 Min", 30},  {"30 Min", 60},  {"60 Min", 90},    {"90 Min", 120},
        {"2 Hour", 180}, {"3 Hour", 360}, {"6 Hour", 720}, {"12 Hour", 1440}, {"24 Hour", 2880},
    };
    return choices;
}

int autoShutdownRow(int stored) {
    const auto& choices = autoShutdownChoices();
    for (size_t i = 0; i < choices.size(); ++i)
        if (choices[i].stored == stored)
            return int(i);
    return -1;
}

const SettingsLayout& bankSettingsLayout() {
    static const SettingsLayout layout(kMediaSettingsSize, bankFields());
    return layout;
}

} // namespace korvex::config
