/*
 * Checks the SettingsLayout tables for two blocks: the 431-byte bank block and the device block of
 * kDeviceConfigSize. A layout decodes a block into SetupSettings; encodeChanges writes back only
 * the fields whose value changed and returns their keys. The tests check that an unchanged decode
 * writes nothing, that each field changes only its own bytes and reads back equal, and how LED
 * type and blink speed share bytes. They also cover text widths, the wording of refused values,
 * the auto-shutdown choices, blink periods, a device block without profile entries and agreement
 * with the store's decode map.
 */
#include "BankSettingsLayout.h"
#include "BlockBytes.h"
#include "DeviceBlockLayout.h"
#include "DeviceConfigFile.h"
#include "DeviceConfigTransfer.h"
#include "DeviceSettingsMap.h"
#include "TestHome.h"

#include <cstring>
#include <map>

using namespace korvex::config;
using namespace korvex::config::test;
using testing::HasSubstr;

namespace {

// The first 431 pattern bytes, the size of a bank block.
std::vector<uint8_t> bankBlock(uint32_t seed) {
    auto raw = patternBlock(seed);
    raw.resize(431);
    return raw;
}

// A transferred pattern block given three profile entries, so the quality fields always have
// entries to read.
std::vector<uint8_t> deviceBlock(uint32_t seed) {
    const auto raw = patternBlock(seed);
    std::vector<uint8_t> block(kDeviceConfigSize);
    transferDeviceConfig(raw.data(), block.data());
    writeI32(block.data(), kProfileCountOffset, 3);
    for (int i = 0; i < 3; ++i) // kinds 1, 2, 1: the middle entry carries no quality
        writeI32(block.data(), kProfileEntriesOffset + i * kProfileEntrySize, i == 1 ? 2 : 1);
    return block;
}

// Byte offsets where two blocks differ, with the new byte.
std::map<int, int> differences(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    // Walks only a's length; both blocks are the same size here. The map holds just the offsets
    // that changed.
    std::map<int, int> out;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i])
            out[int(i)] = b[i];
    return out;
}

// One field change and the exact bytes it must leave behind.
struct Change {
    const char* key;
    QVariant value;
    std::map<int, int> bytes; // offset -> byte after the change
};

// The block is taken by value, so the caller's base is never altered. The EXPECT requires
// encodeChanges to report exactly the one edited key.
std::vector<uint8_t> applied(const SettingsLayout& layout, std::vector<uint8_t> block,
                             const char* key, const QVariant& value) {
    SetupSettings edit = layout.decode(block.data());
    edit.setValue(key, value);
    const QStringList written = layout.encodeChanges(edit, block.data());
    EXPECT_EQ(QStringList{key}, written);
    return block;
}

} // namespace

// For four seeds and both layouts, decoding and then encoding with no edits reports no keys and
// leaves every byte as read.
TEST(SettingsLayoutTest, UnchangedSettingsLeaveEveryBlockByteAsRead) {
    for (uint32_t seed : {1u, 2u, 3u, 77u}) {
        auto bank = bankBlock(seed);
        const auto bankCopy = bank;
        const SetupSettings b = bankSettingsLayout().decode(bank.data());
        EXPECT_TRUE(bankSettingsLayout().encodeChanges(b, bank.data()).isEmpty());
        EXPECT_EQ(bankCopy, bank) << seed;

        auto device = deviceBlock(seed);
        const auto deviceCopy = device;
        const SetupSettings d = deviceBlockLayout().decode(device.data());
        EXPECT_TRUE(deviceBlockLayout().encodeChanges(d, device.data()).isEmpty());
        EXPECT_EQ(deviceCopy, device) << seed;
    }
}

// The base is chosen so each case differs from it, and each case starts again from base.
// RecordFrame 0 and 2 store 3 and 4. GMT -38 is stored as the signed byte 0xDA (256 - 38 = 218).
// AutoShutdownTimer 2880 = 0x0B40 is stored low byte first. In byte 88 a connected camera clears a
// bit: 0xF0 becomes 0xE0 for Front and 0x70 for Cam4. In byte 308 a disabled event sets a bit:
// 0x40 for Overspeed, 0x01 for Impact.
TEST(SettingsLayoutTest, EachBankFieldChangesOnlyItsOwnBytes) {
    std::vector<uint8_t> base(431, 0);
    base[10] = 2;    // 15 FPS
    base[88] = 0xF0; // no camera connected
    base[91] = 1;    // parking LED off
    base[92] = 0;    // driving LED on
    base[308] = 0;   // every event on
    const std::vector<Change> cases = {
        {"System/RecordFrame", 0, {{10, 3}}},
        {"System/RecordFrame", 2, {{10, 4}}},
        {"System/VoiceRecord", true, {{11, 1}}},
        {"System/Volume", 4, {{12, 4}}},
        {"Event/G-Sensor_Driving_Y", 7, {{14, 7}}},
        {"System/GMT", 36, {{28, 36}}},    // GMT +09:00
        {"System/GMT", 27, {{28, 27}}},    // GMT +06:30
        {"System/GMT", -38, {{28, 0xDA}}}, // GMT -09:30, signed
        {"Event/EventRecordRatio", 30, {{29, 30}}},
        {"System/AutoParking", 12, {{30, 12}}},
        {"System/RecordQuality", 1, {{81, 1}}},
        {"System/Voltage", 9, {{83, 9}}},
        {"Event/G-Sensor_Parking_Z", 10, {{86, 10}}},
        {"System/ConnectedCamera_Front", true, {{88, 0xE0}}},
        {"System/ConnectedCamera_Cam4", true, {{88, 0x70}}},
        {"System/LED_Driving_Type", 2, {{92, 3}}}, // blink from "on": the slowest speed
        {"System/LED_Parking_Type", 0, {{91, 0}}},
        {"Information/Company",
         "ACME Trans",
         {{94, 'A'},
          {95, 'C'},
          {96, 'M'},
          {97, 'E'},
          {98, ' '},
          {99, 'T'},
          {100, 'r'},
          {101, 'a'},
          {102, 'n'},
          {103, 's'}}},
        {"Information/LicensePlate",
         "12GA345",
         {{118, '1'}, {119, '2'}, {120, 'G'}, {121, 'A'}, {122, '3'}, {123, '4'}, {124, '5'}}},
        {"System/AutoShutdownTimer", 30, {{144, 30}}},                  // "15 Min"
        {"System/AutoShutdownTimer", 2880, {{144, 0x40}, {145, 0x0B}}}, // "24 Hour"
        {"Event/EventOverspeed", false, {{308, 0x40}}},
        {"Event/EventImpact", false, {{308, 0x01}}},
        {"Event/OverspeedLimit", 200, {{310, 200}}},
        {"Event/SuddenStopSensitivity", 3, {{353, 3}}},
        {"Event/SharpTurn", 9, {{355, 9}}},
    };
    // Besides the bytes, decoding the changed block must give back the value that was set.
    for (const Change& c : cases) {
        const auto after = applied(bankSettingsLayout(), base, c.key, c.value);
        EXPECT_EQ(c.bytes, differences(base, after))
            << c.key << " " << c.value.toString().toStdString();
        EXPECT_TRUE(sameFieldValue(*bankSettingsLayout().field(c.key), c.value,
                                   bankSettingsLayout().decode(after.data()).value(c.key)))
            << c.key;
    }
}

// Blink at speed 5 stores 7 in byte 92, and a stored 2 reads back as Blink at speed 2. A speed
// change on byte 91, which is not blinking, writes nothing.
TEST(SettingsLayoutTest, BankLedBytesCarryTypeAndBlinkSpeed) {
    std::vector<uint8_t> block(431, 0);
    SetupSettings s = bankSettingsLayout().decode(block.data());
    s.setValue("System/LED_Driving_Type", kLedBlink);
    s.setValue("System/LED_Driving_Twinkling_Speed", 5);
    bankSettingsLayout().encodeChanges(s, block.data());
    EXPECT_EQ(7, block[92]);

    block[92] = 2; // a stored 2 shows Blink with speed 2
    const SetupSettings back = bankSettingsLayout().decode(block.data());
    EXPECT_EQ(kLedBlink, back.intValue("System/LED_Driving_Type"));
    EXPECT_EQ(2, back.intValue("System/LED_Driving_Twinkling_Speed"));
    // a speed change of an LED that does not blink stores nothing
    block[91] = 0;
    s = bankSettingsLayout().decode(block.data());
    s.setValue("System/LED_Parking_Twinkling_Speed", 4);
    bankSettingsLayout().encodeChanges(s, block.data());
    EXPECT_EQ(0, block[91]);
}

// Byte 10 values of 4 and of 9 both read as RecordFrame 2. The firmware version is the int32 at
// offset 1 shown as decimal text.
TEST(SettingsLayoutTest, BankRecordFrameAndTextReadBack) {
    std::vector<uint8_t> block(431, 0);
    block[10] = 4;
    EXPECT_EQ(2, bankSettingsLayout().decode(block.data()).intValue("System/RecordFrame"));
    block[10] = 9;
    EXPECT_EQ(2, bankSettingsLayout().decode(block.data()).intValue("System/RecordFrame"));
    // a full-width text keeps width - 1 bytes when read; the next field is not part of it
    std::memcpy(block.data() + 118, "ABCDEFGHIJ", 10);
    EXPECT_EQ("ABCDEFG",
              bankSettingsLayout().decode(block.data()).value("Information/LicensePlate"));
    writeI32(block.data(), 1, 1234567);
    EXPECT_EQ("1234567",
              bankSettingsLayout().decode(block.data()).value("Information/FirmwareVersion"));
}

// Each refused value makes parseFieldValue return an invalid value and explain why in error. Text
// width is counted in bytes: "Company Name" is 12 bytes against a limit of 11. The closing checks
// show accepted forms: "on" as true, "-38" as a signed GMT and an 11-byte company name.
TEST(SettingsLayoutTest, ValuesOutsideAFieldAreRefusedInWords) {
    struct Case {
        const char* key;
        const char* text;
        const char* message;
    };
    const Case cases[] = {
        {"System/Volume", "5", "System/Volume must be from 0 to 4, not 5"},
        {"System/Volume", "loud", "System/Volume takes a whole number, not \"loud\""},
        {"System/GMT", "26", "System/GMT does not accept 26"},
        {"System/AutoShutdownTimer", "15", "does not accept 15"},
        {"Event/EventImpact", "maybe", "takes true or false"},
        {"Information/Company", "Company Name", "holds at most 11 bytes"},
        // 6 characters, 12 bytes of UTF-8: counted in bytes, the way the card stores them
        {"Information/Company", "\xed\x95\x9c\xea\xb8\x80\xed\x95\x9c\xea\xb8\x80", "takes 12"},
        {"Information/FirmwareVersion", "7", "set by the recorder"},
        {"Event/G-Sensor_Parking_X", "0", "from 1 to 10"},
    };
    for (const Case& c : cases) {
        QString error;
        const SettingsField* field = bankSettingsLayout().field(c.key);
        ASSERT_NE(nullptr, field) << c.key;
        EXPECT_FALSE(parseFieldValue(*field, QString::fromUtf8(c.text), &error)) << c.key;
        EXPECT_THAT(error.toStdString(), HasSubstr(c.message));
    }
    QString error;
    EXPECT_EQ(QVariant(true),
              parseFieldValue(*bankSettingsLayout().field("Event/EventImpact"), "on", &error));
    EXPECT_EQ(QVariant(-38),
              parseFieldValue(*bankSettingsLayout().field("System/GMT"), "-38", &error));
    EXPECT_EQ(
        QVariant("ACME Trans1"),
        parseFieldValue(*bankSettingsLayout().field("Information/Company"), "ACME Trans1", &error));
}

// Ten choices, each stored value mapping back to its own row. 45 matches no choice and gives -1.
TEST(SettingsLayoutTest, AutoShutdownRowsReadBackAsThemselves) {
    const auto& choices = autoShutdownChoices();
    ASSERT_EQ(10u, choices.size());
    for (size_t row = 0; row < choices.size(); ++row)
        EXPECT_EQ(int(row), autoShutdownRow(choices[row].stored)) << choices[row].label;
    EXPECT_EQ(30, choices[1].stored); // "15 Min": the recorder's own number
    EXPECT_EQ(-1, autoShutdownRow(45));
}

// Entries 0 and 2 are kind 1 and entry 1 is kind 2, so quality lands only at e0 and e2. Byte 17676
// is set first so AreaLeft 100 changes only its low byte. Multi-byte values go low byte first: 300
// = 0x012C gives 44 and 1, 288 = 0x120 gives 32 and 1, and 256 changes only 17385. Blink speed 5
// for the driving LED stores 200 at 18336.
TEST(SettingsLayoutTest, EachDeviceFieldChangesOnlyItsOwnBytes) {
    std::vector<uint8_t> base(kDeviceConfigSize, 0);
    writeI32(base.data(), kProfileCountOffset, 3);
    for (int i = 0; i < 3; ++i)
        writeI32(base.data(), kProfileEntriesOffset + i * kProfileEntrySize, i == 1 ? 2 : 1);
    writeI32(base.data(), 17676, int32_t(0x80800000u)); // recorder bits above the x value
    const int e0 = kProfileEntriesOffset, e2 = kProfileEntriesOffset + 2 * kProfileEntrySize;
    const std::vector<Change> cases = {
        {"System/GMT", 36, {{1720, 36}}},
        {"System/Volume", 3, {{13552, 3}}},
        {"Record/AudioSave", true, {{13544, 1}}},
        // quality goes into the entries that carry it, not into the kind-2 entry
        {"Record/QualityD", 2, {{e0 + 16, 2}, {e2 + 16, 2}}},
        {"Record/FrameRateP", 6, {{e0 + 36, 6}, {e2 + 36, 6}}},
        {"System/ConnectedCamera_Cam3", true, {{12160, 1}}},
        {"Storage/Ratio", 20, {{4428, 20}}},
        {"Power/VoltageValue", 4, {{13592, 4}}},
        {"Power/AutoParkingValue", 30, {{13628, 30}}},
        {"Power/AutoShurtDownId", 2880, {{13636, 0x40}, {13637, 0x0B}}},
        {"Event/G-Sensor_Parking_Y", 8, {{13652, 8}}},
        {"Event/SharpTurn", 10, {{13672, 10}}},
        {"Event/Diaplay_KM", true, {{13684, 1}}},
        {"Event/OverspeedLimit", 120, {{13688, 120}}},
        {"Event/EventExternalSignal", true, {{17168, 0x80}}},
        {"Event/AdasFcw", true, {{17300, 1}}},
        {"Event/AdasStopGo", true, {{17302, 1}}},
        {"Recognition/CenterLane", 256, {{17385, 1}}},
        {"Recognition/BonnetLine", 300, {{17388, 44}, {17389, 1}}},
        {"ObjectDetect/Person", false, {{17664, 1}}}, // a box not ticked stores 1
        {"ObjectDetect/AreaLeft", 100, {{17676, 100}}},
        {"ObjectDetect/AreaBottom", 288, {{17688, 32}, {17689, 1}}},
        {"System/LED_Driving_Type", kLedBlink, {{18344, 2}}},
        {"System/LED_Parking_Type", kLedOn, {{18348, 1}}},
        {"System/LED_Driving_Twinkling_Speed", 5, {{18336, 200}}},
    };
    for (const Change& c : cases) {
        const auto after = applied(deviceBlockLayout(), base, c.key, c.value);
        EXPECT_EQ(c.bytes, differences(base, after)) << c.key;
        EXPECT_TRUE(sameFieldValue(*deviceBlockLayout().field(c.key), c.value,
                                   deviceBlockLayout().decode(after.data()).value(c.key)))
            << c.key;
    }
}

// Speeds 1..5 survive the trip to a period and back; for example speed 1 is 600 and speed 4 is
// 300. A period of 0 reads as speed 1 and 50 as speed 5. Frames 0..2 survive the trip through
// drivingFrameCode.
TEST(SettingsLayoutTest, BlinkSpeedsAndPeriodsMapBothWays) {
    for (int speed = 1; speed <= 5; ++speed)
        EXPECT_EQ(speed, blinkSpeedOfPeriod(blinkPeriodOfSpeed(speed)));
    EXPECT_EQ(600, blinkPeriodOfSpeed(1));
    EXPECT_EQ(300, blinkPeriodOfSpeed(4));
    EXPECT_EQ(1, blinkSpeedOfPeriod(0)); // unset: the slowest
    EXPECT_EQ(5, blinkSpeedOfPeriod(50));
    for (int frame = 0; frame < 3; ++frame)
        EXPECT_EQ(frame, recordFrameOfDrivingCode(drivingFrameCode(frame)));
}

// An all-zero block has a profile count of 0, so Record/QualityD and Record/TypCodec are left
// unset. TypCodec and TemperValue are read-only fields.
TEST(SettingsLayoutTest, DeviceBlockWithoutProfileHasNoQualityToShowOrChange) {
    std::vector<uint8_t> block(kDeviceConfigSize, 0);
    const SetupSettings s = deviceBlockLayout().decode(block.data());
    EXPECT_FALSE(s.value("Record/QualityD").isValid());
    EXPECT_FALSE(s.value("Record/TypCodec").isValid());
    EXPECT_TRUE(deviceBlockLayout().field("Record/TypCodec")->readOnly);
    EXPECT_TRUE(deviceBlockLayout().field("Power/TemperValue")->readOnly);
}

// For every key of the store map, the device layout has a field that decodes deviceBlock(9) to a
// matching value.
TEST(SettingsLayoutTest, DeviceLayoutAgreesWithTheStoreMap) {
    const auto block = deviceBlock(9);
    SetupSettings map;
    decodeDeviceSettings(block.data(), map);
    const SetupSettings layout = deviceBlockLayout().decode(block.data());
    for (const QString& key : deviceMapKeys()) {
        const SettingsField* f = deviceBlockLayout().field(key);
        ASSERT_NE(nullptr, f) << key.toStdString();
        EXPECT_TRUE(sameFieldValue(*f, map.value(key), layout.value(key))) << key.toStdString();
    }
}
