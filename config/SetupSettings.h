// The setup settings object: one value per "configbrix.ini" key, plus the
// device information the setup dialogs show. The setup dialogs keep further keys of their own
// in it (the bank-media setup dialog's "System/..." and "Event/..." fields).
#pragma once

#include <QDateTime>
#include <QString>
#include <QVariant>
#include <QVariantMap>

namespace korvex::config {

struct DeviceInfo {
    int mode = 0;       // 3 for variants 3 and 4, 0 for variant 1
    QDateTime dateTime; // the defaults set it to the current date-time
    QString productName = "Drive Recorder";
    QString maker; // the defaults set "ODM"
    QString firmwareVersion = "V1.0";
    QString hardwareVersion = "V1.0";
    QString releaseDate = "2025.10.25";
};

class SetupSettings {
public:
    QVariant value(const QString& key, const QVariant& fallback = QVariant()) const;
    int intValue(const QString& key, int fallback = 0) const;
    bool boolValue(const QString& key, bool fallback = false) const;
    bool contains(const QString& key) const { return values_.contains(key); }
    void setValue(const QString& key, const QVariant& value) { values_.insert(key, value); }
    const QVariantMap& values() const { return values_; }

    DeviceInfo info;

private:
    QVariantMap values_;
};

// Default device settings of the variant (1, 3, 4; others take those of 4).
SetupSettings setupDefaults(int variant);

} // namespace korvex::config
