// The recorder settings a card holds, as named fields of a byte block: how each is read from
// and written into the block, and which values it accepts. The setup dialogs and
// `korvex-tool settings` share these tables, so both read and write the same bytes.
#pragma once

#include "SetupSettings.h"

#include <QString>
#include <QVariant>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace korvex::config {

enum class FieldKind { Integer, Boolean, Text };

struct SettingsField {
    QString key; // the configuration store's key ("System/Volume")
    FieldKind kind = FieldKind::Integer;
    int min = 0; // Integer: accepted range
    int max = 0;
    std::vector<int> allowed; // Integer: when not empty, the only accepted values
    int textBytes = 0;        // Text: most UTF-8 bytes the field keeps
    bool readOnly = false;    // shown, never written (the recorder sets it)
    std::function<QVariant(const uint8_t* block)> read;
    // Writes the value; may read the block for bytes it shares with another field.
    std::function<void(uint8_t* block, const QVariant& value)> write;
};

// Why a value was refused, in words for the user; empty when it is accepted.
QString checkFieldValue(const SettingsField& field, const QVariant& value);

// Parses the text of a command-line value for the field ("true", "12", "ACME"); none (and
// `error` set) when it is not one the field accepts.
std::optional<QVariant> parseFieldValue(const SettingsField& field, const QString& text,
                                        QString* error);

// The value as text, as `korvex-tool settings` prints it.
QString fieldValueText(const SettingsField& field, const QVariant& value);

// Equality of stored values: integers and booleans by value, texts by content.
bool sameFieldValue(const SettingsField& field, const QVariant& a, const QVariant& b);

class SettingsLayout {
public:
    SettingsLayout(int blockSize, std::vector<SettingsField> fields);

    int blockSize() const { return blockSize_; }
    const std::vector<SettingsField>& fields() const { return fields_; }
    const SettingsField* field(const QString& key) const;

    // Every field of the block, by key.
    SetupSettings decode(const uint8_t* block) const;
    // Writes the fields whose value in `settings` differs from what `block` holds now; fields
    // missing from `settings`, read-only fields and equal values leave their bytes as they
    // are, so a block written back without changes stays byte for byte what was read. Values
    // are expected to have passed checkFieldValue. Returns the keys written.
    QStringList encodeChanges(const SetupSettings& settings, uint8_t* block) const;

private:
    int blockSize_;
    std::vector<SettingsField> fields_;
};

// Field builders shared by the layouts.
SettingsField byteField(const QString& key, int offset, int min, int max);
SettingsField boolByteField(const QString& key, int offset); // non-zero = true, writes 0 or 1
SettingsField int32Field(const QString& key, int offset, int min, int max);
SettingsField boolInt32Field(const QString& key, int offset); // non-zero = true, writes 0 or 1
// One bit of a byte; `setMeansTrue` false when a set bit means off.
SettingsField bitField(const QString& key, int offset, int bit, bool setMeansTrue);
// Zero-terminated UTF-8 text in a field of `width` bytes; keeps at most width - 1 bytes, so
// the text always ends inside its field.
SettingsField textField(const QString& key, int offset, int width);

// The UTF-8 bytes of a fixed-width text field up to its first zero, at most width - 1.
QString readFixedText(const uint8_t* block, int offset, int width);

} // namespace korvex::config
