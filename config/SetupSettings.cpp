/*
 * Stores settings as a key-to-QVariant map with typed getters, and builds the default set for a
 * device variant. setupDefaults fills the device information and then one map entry per default
 * key, including the bank-media dialog's extra keys. Callers therefore start from a complete
 * settings object.
 */
#include "SetupSettings.h"

#include <utility>

namespace korvex::config {

QVariant SetupSettings::value(const QString& key, const QVariant& fallback) const {
    // The fallback applies only to an absent key; a stored value, even an invalid QVariant, is
    // returned as it is.
    return values_.value(key, fallback);
}

int SetupSettings::intValue(const QString& key, int fallback) const {
    // A present key whose value does not convert gives 0 rather than the fallback: a stored "abc"
    // yields 0 even with fallback 5.
    return values_.contains(key) ? values_.value(key).toInt() : fallback;
}

bool SetupSettings::boolValue(const QString& key, bool fallback) const {
    return values_.contains(key) ? values_.value(key).toBool() : fallback;
}

SetupSettings setupDefaults(int variant) {
    SetupSettings s;
    // Only variant 1 gets mode 0; 3, 4 and any other value get 3.
    s.info.mode = variant == 1 ? 0 : 3;
    // Taken when the defaults are built, so two calls differ in this field.
    s.info.dateTime = QDateTime::currentDateTime();
    s.info.productName = "Drive Recorder";
    s.info.maker = "ODM";
    s.info.firmwareVersion = "V1.0";
    s.info.hardwareVersion = "V1.0";
    // Overrides the member's default release date.
    s.info.releaseDate = "2020.06.01";

    // Each value keeps its QVariant type, so booleans here are stored as bool and numbers as int;
    // intValue and boolValue convert on reading.
    const std::pair<const char*, QVariant> defaults[] = {
        // "configbrix.ini" map
        {"System/GMT", 36}, // GMT +09:00
        {"System/Language", 0},
        {"System/Volume", 2},
        {"Record/TypCodec", 1},
        {"Record/QualityD", 2},   // High
        {"Record/FrameRateD", 0}, // Maximum
        {"Record/QualityP", 2},
        {"Record/FrameRateP", 4},
        {"Record/AudioSave", 1},
        {"System/ConnectedCamera_Front", true},
        {"System/ConnectedCamera_Cam2", false},
        {"System/ConnectedCamera_Cam3", false},
        {"System/ConnectedCamera_Cam4", false},
        {"Storage/Ratio", 10},
        {"Power/VoltageUsed", 0},
        {"Power/VoltageType", 0},
        {"Power/VoltageValue", 0},
        {"Power/TemperUsed", 0},
        {"Power/TemperExpress", 0},
        {"Power/TemperValue", 0},
        {"Power/AutoParkingUsed", 0},
        {"Power/AutoParkingValue", 0},
        {"Power/AutoShurtDownUsed", 0},
        {"Power/AutoShurtDownId", 0},
        {"Event/Diaplay_KM", true},
        {"Event/AdasLdws", false},
        {"Event/AdasFcw", false},
        {"Event/AdasStopGo", false},
        {"safety/SafetyAssit", false},
        {"safety/NotifyFcw", false},
        {"safety/NotifyLane", false},
        {"safety/NotifyDeparture", false},
        // fields of the bank media setup dialog
        {"System/RecordFrame", 0},
        {"System/RecordQuality", 2},
        {"System/VoiceRecord", true},
        {"System/LED_Driving_Type", 0},
        {"System/LED_Driving_Twinkling_Speed", 3},
        {"System/LED_Parking_Type", 0},
        {"System/LED_Parking_Twinkling_Speed", 3},
        {"System/Voltage", 0},
        {"System/AutoParking", 0},
        {"System/AutoShutdownTimer", 0},
        {"Event/EventRecordRatio", 10},
        {"Event/EventImpact", true},
        {"Event/EventPreEvent", true},
        {"Event/EventSuddenStop", true},
        {"Event/EventSuddenAcceleration", true},
        {"Event/EventSharpTurn", true},
        {"Event/EventEmergency", true},
        {"Event/EventOverspeed", true},
        {"Event/EventExternalSignal", true},
        {"Event/G-Sensor_Driving_X", 5},
        {"Event/G-Sensor_Driving_Y", 5},
        {"Event/G-Sensor_Driving_Z", 5},
        {"Event/G-Sensor_Parking_X", 5},
        {"Event/G-Sensor_Parking_Y", 5},
        {"Event/G-Sensor_Parking_Z", 5},
        {"Event/OverspeedLimit", 100},
        {"Event/SuddenStopSensitivity", 5},
        {"Event/SuddenAccelerationSensitivity", 5},
        {"Event/SharpTurn", 5},
    };
    // Keys are ASCII literals, so Latin-1 conversion gives the same text. setValue inserts, so a
    // repeated key would keep its last value.
    for (const auto& [key, value] : defaults)
        s.setValue(QString::fromLatin1(key), value);
    return s;
}

} // namespace korvex::config
