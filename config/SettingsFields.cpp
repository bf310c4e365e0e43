/*
 * Describes each setting as a SettingsField whose read and write closures, made by the builders at
 * the end, know its bytes, and whose kind, range or allowed values drive the checks. Command-line
 * text goes through parseFieldValue into checkFieldValue. SettingsLayout then decodes a whole
 * block into a SetupSettings, and encodeChanges writes back only the fields whose values differ.
 */
#include "SettingsFields.h"

#include "BlockBytes.h"

#include <QStringList>

#include <cstring>

namespace korvex::config {

namespace {

QString allowedText(const std::vector<int>& allowed) {
    QStringList values;
    for (int v : allowed)
        values << QString::number(v);
    return values.join(", ");
}

} // namespace

QString checkFieldValue(const SettingsField& field, const QVariant& value) {
    // The read-only refusal comes before any kind check, so even a valid value is rejected for
    // such a field.
    if (field.readOnly)
        return QStringLiteral("%1 is set by the recorder and cannot be changed").arg(field.key);
    switch (field.kind) {
    case FieldKind::Boolean:
        return QString();
    case FieldKind::Text: {
        const QString text = value.toString();
        // The limit is in UTF-8 bytes, not characters: with textBytes 15, eight "Ä" take 16 bytes
        // and are refused.
        const QByteArray bytes = text.toUtf8();
        // A zero byte would end the stored text early, since readFixedText stops at the first
        // zero.
        if (bytes.contains('\0'))
            return QStringLiteral("%1 cannot hold a zero character").arg(field.key);
        if (bytes.size() > field.textBytes)
            return QStringLiteral("%1 holds at most %2 bytes (\"%3\" takes %4)")
                .arg(field.key)
                .arg(field.textBytes)
                .arg(text)
                .arg(bytes.size());
        return QString();
    }
    case FieldKind::Integer: {
        bool ok = false;
        const int v = value.toInt(&ok);
        if (!ok)
            return QStringLiteral("%1 takes a whole number").arg(field.key);
        // A non-empty allowed list replaces min and max entirely; the range is checked only when
        // the list is empty.
        if (!field.allowed.empty()) {
            for (int a : field.allowed)
                if (a == v)
                    return QString();
            return QStringLiteral("%1 does not accept %2 (accepted: %3)")
                .arg(field.key)
                .arg(v)
                .arg(allowedText(field.allowed));
        }
        // Both bounds are inclusive: with min 0 and max 10, 10 passes and 11 is refused.
        if (v < field.min || v > field.max)
            return QStringLiteral("%1 must be from %2 to %3, not %4")
                .arg(field.key)
                .arg(field.min)
                .arg(field.max)
                .arg(v);
        return QString();
    }
    }
    return QString();
}

std::optional<QVariant> parseFieldValue(const SettingsField& field, const QString& text,
                                        QString* error) {
    QVariant value;
    switch (field.kind) {
    case FieldKind::Boolean: {
        // Spaces and case are ignored, so " Yes " parses as true.
        const QString t = text.trimmed().toLower();
        if (t == "true" || t == "1" || t == "on" || t == "yes")
            value = true;
        else if (t == "false" || t == "0" || t == "off" || t == "no")
            value = false;
        else {
            *error = QStringLiteral("%1 takes true or false, not \"%2\"").arg(field.key, text);
            return std::nullopt;
        }
        break;
    }
    case FieldKind::Integer: {
        bool ok = false;
        // The text is trimmed here as well; "1.5" or "12abc" fail to convert and are refused.
        const int v = text.trimmed().toInt(&ok);
        if (!ok) {
            *error = QStringLiteral("%1 takes a whole number, not \"%2\"").arg(field.key, text);
            return std::nullopt;
        }
        value = v;
        break;
    }
    // Text is kept untrimmed, blanks included.
    case FieldKind::Text:
        value = text;
        break;
    }
    // Parsed values go through the same checks as values from the dialogs, so read-only fields and
    // ranges are refused here too. `error` must be non-null whenever a value can be refused.
    const QString refused = checkFieldValue(field, value);
    if (!refused.isEmpty()) {
        *error = refused;
        return std::nullopt;
    }
    return value;
}

QString fieldValueText(const SettingsField& field, const QVariant& value) {
    switch (field.kind) {
    case FieldKind::Boolean:
        // Prints "true" or "false", which parseFieldValue reads back.
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case FieldKind::Integer:
        return QString::number(value.toInt());
    case FieldKind::Text:
        return value.toString();
    }
    return QString();
}

// Compares by the field's kind, so for a Boolean field an int 1 and a bool true count as equal.
bool sameFieldValue(const SettingsField& field, const QVariant& a, const QVariant& b) {
    switch (field.kind) {
    case FieldKind::Boolean:
        return a.toBool() == b.toBool();
    case FieldKind::Integer:
        return a.toInt() == b.toInt();
    case FieldKind::Text:
        return a.toString() == b.toString();
    }
    return false;
}

SettingsLayout::SettingsLayout(int blockSize, std::vector<SettingsField> fields)
    : blockSize_(blockSize), fields_(std::move(fields)) {}

const SettingsField* SettingsLayout::field(const QString& key) const {
    // A linear search that returns the first field with the key, or nullptr when no field has it.
    for (const SettingsField& f : fields_)
        if (f.key == key)
            return &f;
    return nullptr;
}

SetupSettings SettingsLayout::decode(const uint8_t* block) const {
    SetupSettings settings;
    for (const SettingsField& f : fields_)
        settings.setValue(f.key, f.read(block));
    return settings;
}

QStringList SettingsLayout::encodeChanges(const SetupSettings& settings, uint8_t* block) const {
    // Compared against the block as it was, so fields sharing a byte (a type and a speed)
    // each see their own old value.
    const SetupSettings before = decode(block);
    QStringList written;
    for (const SettingsField& f : fields_) {
        if (f.readOnly || !settings.contains(f.key))
            continue;
        const QVariant value = settings.value(f.key);
        // An unchanged value leaves its bytes alone, so a boolean byte holding 2 stays 2 when true
        // is written back.
        if (sameFieldValue(f, value, before.value(f.key)))
            continue;
        f.write(block, value);
        written << f.key;
    }
    return written;
}

// ---- field builders -------------------------------------------------------------------------

SettingsField byteField(const QString& key, int offset, int min, int max) {
    SettingsField f;
    f.key = key;
    f.min = min;
    f.max = max;
    f.read = [offset](const uint8_t* b) { return QVariant(int(b[offset])); };
    // Keeps only the low 8 bits: 257 is stored as 1.
    f.write = [offset](uint8_t* b, const QVariant& v) { b[offset] = uint8_t(v.toInt()); };
    return f;
}

SettingsField boolByteField(const QString& key, int offset) {
    SettingsField f;
    f.key = key;
    f.kind = FieldKind::Boolean;
    f.read = [offset](const uint8_t* b) { return QVariant(b[offset] != 0); };
    f.write = [offset](uint8_t* b, const QVariant& v) { b[offset] = v.toBool() ? 1 : 0; };
    return f;
}

SettingsField int32Field(const QString& key, int offset, int min, int max) {
    SettingsField f;
    f.key = key;
    f.min = min;
    f.max = max;
    // readI32 and writeI32 handle the four bytes starting at offset.
    f.read = [offset](const uint8_t* b) { return QVariant(int(readI32(b, offset))); };
    f.write = [offset](uint8_t* b, const QVariant& v) { writeI32(b, offset, v.toInt()); };
    return f;
}

SettingsField boolInt32Field(const QString& key, int offset) {
    SettingsField f;
    f.key = key;
    f.kind = FieldKind::Boolean;
    f.read = [offset](const uint8_t* b) { return QVariant(readI32(b, offset) != 0); };
    f.write = [offset](uint8_t* b, const QVariant& v) { writeI32(b, offset, v.toBool() ? 1 : 0); };
    return f;
}

SettingsField bitField(const QString& key, int offset, int bit, bool setMeansTrue) {
    SettingsField f;
    f.key = key;
    f.kind = FieldKind::Boolean;
    // For bit 3 the mask is 0x08. With setMeansTrue false, a set bit reads as false and writing
    // true clears it.
    const uint8_t mask = uint8_t(1u << bit);
    f.read = [=](const uint8_t* b) { return QVariant(((b[offset] & mask) != 0) == setMeansTrue); };
    // Only the masked bit changes, which lets several fields share one byte.
    f.write = [=](uint8_t* b, const QVariant& v) {
        if (v.toBool() == setMeansTrue)
            b[offset] |= mask;
        else
            b[offset] &= uint8_t(~mask);
    };
    return f;
}

QString readFixedText(const uint8_t* block, int offset, int width) {
    const auto* text = reinterpret_cast<const char*>(block + offset);
    // strnlen stops at width - 1, so with width 16 and no zero byte the text is the first 15
    // bytes.
    return QString::fromUtf8(text, int(strnlen(text, size_t(width - 1))));
}

SettingsField textField(const QString& key, int offset, int width) {
    SettingsField f;
    f.key = key;
    f.kind = FieldKind::Text;
    f.textBytes = width - 1;
    f.read = [=](const uint8_t* b) { return QVariant(readFixedText(b, offset, width)); };
    f.write = [=](uint8_t* b, const QVariant& v) {
        const QByteArray bytes = v.toString().toUtf8().left(width - 1);
        // The whole field is zeroed before copying, so a shorter new text leaves no tail of the
        // old one and the last byte stays zero.
        std::memset(b + offset, 0, size_t(width));
        std::memcpy(b + offset, bytes.constData(), size_t(bytes.size()));
    };
    return f;
}

} // namespace korvex::config
