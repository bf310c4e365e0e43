/*
 * Edits the recorder and viewer settings through a form whose controls are tied to settings keys
 * by the tables below. On first show, loadFromCard builds original_ from the viewer settings and
 * either the card's block or the shared settings, fills the controls and snapshots them in shown_.
 * save reads the controls again and keeps only the values that differ from shown_. It encodes them
 * into a copy of edited_ and writes that to the card, then stores the viewer settings and updates
 * the shared settings. Subclasses supply the layout, the card write and the password change, and
 * can remap values through the dialogValues, blockValues, loadExtraValues and readExtraValues
 * hooks.
 */
#include "SetupDialogBase.h"

#include "BankSettingsLayout.h"
#include "ConfigPaths.h"
#include "FormatDialog.h"
#include "TimeZoneTable.h"
#include "Utf8LengthValidator.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDateTime>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QRadioButton>
#include <QSlider>
#include <QTimeEdit>

namespace korvex::setup {

namespace {

// Ties a control's object name in the form to the settings key its value is kept under;
// control<T>(name) finds the widget.
struct ControlKey {
    const char* control;
    const char* key;
};

// Integer settings. loadControls sets them, readControls reads them, and each slider's
// "<name>_value" label shows the number.
constexpr ControlKey kSliders[] = {
    {"volume", "System/Volume"},
    {"auto_park_time", "System/AutoParking"},
    {"led_driving_slide", "System/LED_Driving_Twinkling_Speed"},
    {"led_parking_slide", "System/LED_Parking_Twinkling_Speed"},
    {"event_save_ratio", "Event/EventRecordRatio"},
    {"g_sensor_sen_park_x", "Event/G-Sensor_Parking_X"},
    {"g_sensor_sen_park_y", "Event/G-Sensor_Parking_Y"},
    {"g_sensor_sen_park_z", "Event/G-Sensor_Parking_Z"},
    {"g_sensor_sen_dri_x", "Event/G-Sensor_Driving_X"},
    {"g_sensor_sen_dri_y", "Event/G-Sensor_Driving_Y"},
    {"g_sensor_sen_dri_z", "Event/G-Sensor_Driving_Z"},
    {"overSpeedLimit_Slider", "Event/OverspeedLimit"},
    {"suddenStop_slider", "Event/SuddenStopSensitivity"},
    {"suddenAcceleration_Slider", "Event/SuddenAccelerationSensitivity"},
    {"sharpTurn_slider", "Event/SharpTurn"},
};

// Boolean settings, one per check box.
constexpr ControlKey kChecks[] = {
    {"connect_cam_front", "System/ConnectedCamera_Front"},
    {"connect_cam_cam2", "System/ConnectedCamera_Cam2"},
    {"connect_cam_cam3", "System/ConnectedCamera_Cam3"},
    {"connect_cam_cam4", "System/ConnectedCamera_Cam4"},
    {"impact_check", "Event/EventImpact"},
    {"preEvent_check", "Event/EventPreEvent"},
    {"suddenStop_check", "Event/EventSuddenStop"},
    {"suddenAcceleration_check", "Event/EventSuddenAcceleration"},
    {"sharpTurn_check", "Event/EventSharpTurn"},
    {"emergency_check", "Event/EventEmergency"},
    {"overspeed_check", "Event/EventOverspeed"},
    {"externalSignal_check", "Event/EventExternalSignal"},
    {"ldws_check", "Event/AdasLdws"},
    {"fcw_check", "Event/AdasFcw"},
    {"stopgo_check", "Event/AdasStopGo"},
    {"person", "ObjectDetect/Person"},
    {"vehicle", "ObjectDetect/Vehicle"},
    {"bike", "ObjectDetect/Bike"},
    {"stroller", "ObjectDetect/Stroller"},
    {"mirror_front", "Viewer/Mirror_Front"},
    {"mirror_cam2", "Viewer/Mirror_Cam2"},
    {"mirror_cam3", "Viewer/Mirror_Cam3"},
    {"mirror_cam4", "Viewer/Mirror_Cam4"},
};

// The value stored under the group's key while this radio is checked.
struct RadioValue {
    const char* control;
    QVariant value;
};
struct RadioGroup {
    const char* key;
    std::vector<RadioValue> radios;
};

// Built once on first use, since QVariant values cannot be constexpr. The frame radios run in
// reverse: "recordFrame_min" stores 2 and "recordFrame_max" stores 0.
const std::vector<RadioGroup>& radioGroups() {
    static const std::vector<RadioGroup> groups = {
        {"System/RecordFrame",
         {{"recordFrame_min", 2}, {"recordFrame_mid", 1}, {"recordFrame_max", 0}}},
        {"System/RecordQuality",
         {{"rec_quality_min", 0}, {"rec_quality_mid", 1}, {"rec_quality_max", 2}}},
        {"System/LED_Driving_Type",
         {{"led_driving_on", config::kLedOn},
          {"led_driving_off", config::kLedOff},
          {"led_driving_twinkling", config::kLedBlink}}},
        {"System/LED_Parking_Type",
         {{"led_parking_on", config::kLedOn},
          {"led_parking_off", config::kLedOff},
          {"led_parking_twinkling", config::kLedBlink}}},
        {"System/VoiceRecord", {{"autio_rec_off", false}, {"autio_rec_on", true}}},
        {"Event/Diaplay_KM", {{"kmRadio", true}, {"mileRadio", false}}},
    };
    return groups;
}

// Text settings. The folder and information keys count as viewer keys (see isViewerKey).
constexpr ControlKey kLineEdits[] = {
    {"lineEdit_avi", "Viewer/AVI_Folder"},
    {"lineEdit_capture", "Viewer/Capture_Folder"},
    {"lineEdit_smartBackup", "Viewer/SmartBackup_Folder"},
    {"company_lineEdit", "Information/Company"},
    {"vehicle_type_lineEdit", "Information/VehicleType"},
    {"license_plate_lineEdit", "Information/LicensePlate"},
    {"driver_lineEdit", "Information/Driver"},
};

constexpr char kGmtKey[] = "System/GMT";
constexpr char kShutdownKey[] = "System/AutoShutdownTimer";
constexpr char kVoltageKey[] = "System/Voltage";

// The stored voltage is the row index 0..9, not the text. "12.0 V", for example, is stored as 3.
const char* const kVoltages[] = {"Not Check", "11.6 V", "11.8 V", "12.0 V", "12.2 V",
                                 "12.4 V",    "23.8 V", "24.0 V", "24.2 V", "24.4 V"};

// Keys under Viewer/ and Information/. They are taken from a loaded block only when the card's
// block was read, they are never copied into the shared settings, and the recorder defaults leave
// them alone.
bool isViewerKey(const QString& key) {
    return key.startsWith("Viewer/") || key.startsWith("Information/");
}

// Invalid matches only invalid. Otherwise values match when they are equal or their string forms
// are, so 1 and "1" count as the same.
bool same(const QVariant& a, const QVariant& b) {
    if (!a.isValid() || !b.isValid())
        return a.isValid() == b.isValid();
    return a == b || a.toString() == b.toString();
}

// Puts the viewer's own settings under the keys the controls use, including the distance unit
// "Event/Diaplay_KM".
config::SetupSettings viewerValues(const config::ViewerSettings& v) {
    config::SetupSettings s;
    s.setValue("Viewer/AVI_Folder", v.aviFolder);
    s.setValue("Viewer/Capture_Folder", v.captureFolder);
    s.setValue("Viewer/SmartBackup_Folder", v.smartBackupFolder);
    for (int i = 0; i < 4; ++i)
        s.setValue(config::mirrorKey(i), v.mirror[i]);
    s.setValue("Information/Company", v.company);
    s.setValue("Information/VehicleType", v.vehicleType);
    s.setValue("Information/LicensePlate", v.licensePlate);
    s.setValue("Information/Driver", v.driver);
    s.setValue("Event/Diaplay_KM", v.displayKm);
    return s;
}

// A key missing from s keeps the member's current value, since that value is passed as the
// default.
void applyViewerValues(const config::SetupSettings& s, config::ViewerSettings& v) {
    v.aviFolder = s.value("Viewer/AVI_Folder", v.aviFolder).toString();
    v.captureFolder = s.value("Viewer/Capture_Folder", v.captureFolder).toString();
    v.smartBackupFolder = s.value("Viewer/SmartBackup_Folder", v.smartBackupFolder).toString();
    for (int i = 0; i < 4; ++i)
        v.mirror[i] = s.value(config::mirrorKey(i), v.mirror[i]).toBool();
    v.company = s.value("Information/Company", v.company).toString();
    v.vehicleType = s.value("Information/VehicleType", v.vehicleType).toString();
    v.licensePlate = s.value("Information/LicensePlate", v.licensePlate).toString();
    v.driver = s.value("Information/Driver", v.driver).toString();
    v.displayKm = s.value("Event/Diaplay_KM", v.displayKm).toBool();
}

} // namespace

// edited_ and saved_ start as copies of the block as read. They take it from context_ after the
// move, so context_ must be initialised before both of them.
SetupDialogBase::SetupDialogBase(SetupContext context, QWidget* parent)
    : QDialog(parent), context_(std::move(context)), edited_(context_.block),
      saved_(context_.block) {}

SetupDialogBase::~SetupDialogBase() = default;

// Must run once the form's controls exist. It fills the three combo boxes and sets the entry
// limits from the subclass's overrides.
void SetupDialogBase::initialiseControls() {
    auto* gmt = control<QComboBox>("gmt_combo");
    for (const config::TimeZoneRow& row : config::timeZoneRows())
        gmt->addItem(QString::fromLatin1(row.label), row.code);
    auto* shutdown = control<QComboBox>("autoShutdownTimer_comboBox");
    for (const config::AutoShutdownChoice& c : config::autoShutdownChoices())
        shutdown->addItem(tr(c.label), c.stored);
    auto* voltage = control<QComboBox>("voltage_comboBox");
    for (const char* v : kVoltages)
        voltage->addItem(tr(v));

    for (const char* name :
         {"current_password_lineEdit", "new_password_lineEdit", "confirm_password_lineEdit"})
        control<QLineEdit>(name)->setMaxLength(32); // longer entries are refused in words
    for (const char* name : {"new_password_lineEdit", "confirm_password_lineEdit"})
        control<QLineEdit>(name)->setPlaceholderText(
            tr("at most %1 characters: letters, digits, signs").arg(passwordMaxLength()));
    // Each information field is capped at the layout's textBytes twice: in characters by
    // setMaxLength and in UTF-8 bytes by the validator. Either way, text with multi-byte
    // characters cannot run past what the card keeps.
    if (informationOnCard()) {
        // The card keeps width - 1 bytes of each field: what is shown is what is kept.
        const std::pair<const char*, const char*> fields[] = {
            {"company_lineEdit", "Information/Company"},
            {"vehicle_type_lineEdit", "Information/VehicleType"},
            {"license_plate_lineEdit", "Information/LicensePlate"},
            {"driver_lineEdit", "Information/Driver"}};
        for (const auto& [name, key] : fields) {
            const int bytes = layout().field(key)->textBytes;
            auto* edit = control<QLineEdit>(name);
            edit->setMaxLength(bytes);
            edit->setValidator(new Utf8LengthValidator(bytes, edit));
        }
    }
}

// Loading is deferred to the first show, and loaded_ keeps later shows from reloading the controls
// and discarding the user's edits.
void SetupDialogBase::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!loaded_)
        loadFromCard();
}

// Default hook: block values go to the dialog unchanged; a subclass may rename or convert keys
// here.
config::SetupSettings SetupDialogBase::dialogValues(const config::SetupSettings& block) const {
    return block;
}

// Default hook, the reverse of dialogValues: changed values go into the block as they are.
config::SetupSettings SetupDialogBase::blockValues(const config::SetupSettings& changed) const {
    return changed;
}

// The block is used only when there is a settings file and the block has exactly the layout's size
// (431 bytes for bank media). Any other size falls back to the shared settings. In that case
// viewer keys from the shared settings are skipped and the unit comes from the viewer's own
// setting.
void SetupDialogBase::loadFromCard() {
    loaded_ = true;
    // The viewer's own settings first; the card's block overrides what it holds itself.
    original_ = viewerValues(*context_.viewer);
    const bool onCard =
        !context_.settingsFile.isEmpty() && int(context_.block.size()) == layout().blockSize();
    const config::SetupSettings fromMedia =
        onCard ? dialogValues(layout().decode(context_.block.data())) : *context_.shared;
    for (auto it = fromMedia.values().begin(); it != fromMedia.values().end(); ++it)
        if (!isViewerKey(it.key()) || onCard)
            original_.setValue(it.key(), it.value());
    if (!onCard)
        original_.setValue("Event/Diaplay_KM", context_.viewer->displayKm);

    loadControls(original_, false);
    control<QLineEdit>("software_version_lineEdit")->setText(context_.viewer->version);
    control<QLineEdit>("firmware_version_lineEdit")
        ->setText(original_.value("Information/FirmwareVersion").toString());
    // The date and time controls show the PC's clock and are set before shown_ is taken.
    const QDateTime now = QDateTime::currentDateTime();
    control<QDateEdit>("dateEdit")->setDate(now.date());
    control<QTimeEdit>("timeEdit")->setTime(now.time());
    // Snapshot of the controls as the user first sees them; save counts a value as changed only
    // against this snapshot, not against original_.
    shown_ = readControls();

    // The notice is visible only when the recorder settings cannot be saved.
    auto* notice = control<QLabel>("mediaNoticeLabel");
    notice->setVisible(!onCard);
    if (!onCard)
        notice->setText(
            tr("These media (an archive or a recording opened on its own) hold no recorder "
               "settings: the recorder settings cannot be saved for them. The viewer settings "
               "are saved."));
}

// A key absent from values, or invalid there, leaves its control as it is; with recorderOnly,
// viewer keys are also left alone, so the defaults button keeps the folders and information.
void SetupDialogBase::loadControls(const config::SetupSettings& values, bool recorderOnly) {
    auto skip = [&](const char* key) {
        return !values.contains(key) || !values.value(key).isValid() ||
               (recorderOnly && isViewerKey(key));
    };
    for (const ControlKey& c : kSliders)
        if (auto* s = control<QSlider>(c.control); s && !skip(c.key))
            s->setValue(values.intValue(c.key));
    for (const ControlKey& c : kChecks)
        if (auto* b = control<QCheckBox>(c.control); b && !skip(c.key))
            b->setChecked(values.boolValue(c.key));
    for (const RadioGroup& g : radioGroups()) {
        if (skip(g.key))
            continue;
        // The boolean comparison lets a stored value that is not a bool, such as a number, still
        // select the on or off radio through boolValue.
        for (const RadioValue& r : g.radios)
            if (auto* b = control<QRadioButton>(r.control))
                if (same(r.value, values.value(g.key)) ||
                    (r.value.type() == QVariant::Bool &&
                     r.value.toBool() == values.boolValue(g.key)))
                    b->setChecked(true);
    }
    for (const ControlKey& c : kLineEdits)
        if (auto* e = control<QLineEdit>(c.control); e && !skip(c.key))
            e->setText(values.value(c.key).toString());
    if (!skip(kGmtKey)) {
        // A code no row holds shows no row rather than a wrong one.
        auto* gmt = control<QComboBox>("gmt_combo");
        // findData gives -1 for a code no row holds, which clears the selection.
        gmt->setCurrentIndex(gmt->findData(values.intValue(kGmtKey)));
    }
    if (!skip(kShutdownKey))
        control<QComboBox>("autoShutdownTimer_comboBox")
            ->setCurrentIndex(config::autoShutdownRow(values.intValue(kShutdownKey)));
    if (!skip(kVoltageKey)) {
        const int v = values.intValue(kVoltageKey);
        // An index outside 0..9 clears the selection the same way.
        control<QComboBox>("voltage_comboBox")->setCurrentIndex(v >= 0 && v < 10 ? v : -1);
    }
    loadExtraValues(values);
    // Kilometres unless only the mile radio is checked: with neither radio checked, the label
    // still shows km/h.
    showOverspeed(control<QRadioButton>("kmRadio")->isChecked() ||
                  !control<QRadioButton>("mileRadio")->isChecked());
    // Refreshed explicitly because setting a slider to the value it already holds emits no
    // valueChanged, which would leave its label stale.
    for (const ControlKey& c : kSliders)
        if (auto* s = control<QSlider>(c.control))
            setValueLabel(c.control, s->value());
    on_event_save_ratio_valueChanged(control<QSlider>("event_save_ratio")->value());
}

// Any control missing from the form is skipped. A radio group with nothing checked, or a combo box
// with no row selected, yields an invalid value, which save ignores.
config::SetupSettings SetupDialogBase::readControls() const {
    config::SetupSettings s;
    for (const ControlKey& c : kSliders)
        if (auto* slider = control<QSlider>(c.control))
            s.setValue(c.key, slider->value());
    for (const ControlKey& c : kChecks)
        if (auto* b = control<QCheckBox>(c.control))
            s.setValue(c.key, b->isChecked());
    for (const RadioGroup& g : radioGroups()) {
        QVariant value; // none checked: invalid, the stored value stays
        for (const RadioValue& r : g.radios)
            if (auto* b = control<QRadioButton>(r.control); b && b->isChecked())
                value = r.value;
        s.setValue(g.key, value);
    }
    for (const ControlKey& c : kLineEdits)
        if (auto* e = control<QLineEdit>(c.control))
            s.setValue(c.key, e->text());
    s.setValue(kGmtKey, control<QComboBox>("gmt_combo")->currentData());
    s.setValue(kShutdownKey, control<QComboBox>("autoShutdownTimer_comboBox")->currentData());
    const int voltage = control<QComboBox>("voltage_comboBox")->currentIndex();
    s.setValue(kVoltageKey, voltage < 0 ? QVariant() : QVariant(voltage));
    readExtraValues(s);
    return s;
}

void SetupDialogBase::showError(const QString& message) {
    lastError_ = message;
    QMessageBox::warning(this, windowTitle(), message);
}

// Example: a stored value above a slider's maximum reads back as that maximum both in shown_ and
// now. It is skipped, so result keeps original_'s value. Only changed, valid values reach changed
// and result.
bool SetupDialogBase::save() {
    // A control the user left as it was shown keeps the stored value, even where the control
    // cannot show it exactly (a slider's range, a code no row holds).
    const config::SetupSettings now = readControls();
    config::SetupSettings changed;
    config::SetupSettings result = original_;
    for (auto it = now.values().begin(); it != now.values().end(); ++it) {
        if (same(it.value(), shown_.value(it.key())) || !it.value().isValid())
            continue;
        changed.setValue(it.key(), it.value());
        result.setValue(it.key(), it.value());
    }

    // Works on a copy of edited_, which may already hold a password change, so a failed write
    // leaves edited_ as it was.
    std::vector<uint8_t> edited = edited_;
    const bool onCard =
        !context_.settingsFile.isEmpty() && int(edited.size()) == layout().blockSize();
    if (onCard) {
        // Only the changed keys are encoded, on top of edited_. The card is written before the
        // viewer settings are saved.
        layout().encodeChanges(blockValues(changed), edited.data());
        lastWrite_ = writeToCard(edited);
        if (!lastWrite_.ok()) {
            showError(config::cardWriteMessage(lastWrite_));
            return false;
        }
        // Records the block now on the card.
        saved_ = edited;
    } else {
        // Without a usable block, a changed recorder setting or a pending password change gets a
        // warning, but the viewer settings are still saved and save can still succeed.
        bool recorderChanged = false;
        for (const QString& key : changed.values().keys())
            recorderChanged = recorderChanged || (!isViewerKey(key) && key != "Event/Diaplay_KM");
        if (recorderChanged || edited_ != context_.block)
            showError(config::cardWriteMessage(
                {config::CardWriteOutcome::NoSettingsFile, QString(), QString()}));
    }

    // Edits a copy and replaces the window's object only after the file write succeeds, so a
    // failure leaves it untouched.
    config::ViewerSettings viewer = *context_.viewer;
    applyViewerValues(result, viewer);
    if (!config::saveViewerSettings(viewer)) {
        showError(tr("Cannot write the viewer settings to %1.").arg(config::configIniPath()));
        return false;
    }
    *context_.viewer = viewer;
    // The shared settings take every recorder key of result, changed or not, plus the distance
    // unit.
    for (auto it = result.values().begin(); it != result.values().end(); ++it)
        if (!isViewerKey(it.key()))
            context_.shared->setValue(it.key(), it.value());
    context_.shared->setValue("Event/Diaplay_KM", viewer.displayKm);
    return true;
}

// ---- slots ------------------------------------------------------------------------------

void SetupDialogBase::on_buttonBox_accepted() {
    // On failure the dialog stays open with the user's edits.
    if (save())
        accept();
}

void SetupDialogBase::on_buttonBox_rejected() {
    reject();
}

// Picks the first row whose offset in minutes equals the PC's current offset; with no such row,
// the selection stays as it was.
void SetupDialogBase::on_readGMTBtn_clicked() {
    // The PC's offset from UTC, whatever the dates on both sides of midnight.
    const int minutes = QDateTime::currentDateTime().offsetFromUtc() / 60;
    for (const config::TimeZoneRow& row : config::timeZoneRows()) {
        if (row.minutes == minutes) {
            auto* gmt = control<QComboBox>("gmt_combo");
            gmt->setCurrentIndex(gmt->findData(row.code));
            return;
        }
    }
}

void SetupDialogBase::on_eraseDataBtn_clicked() {
    tools::FormatDialog dialog(this);
    dialog.exec();
}

// A cancelled folder choice returns an empty string and keeps the old text.
void SetupDialogBase::chooseFolder(const char* editName) {
    auto* edit = control<QLineEdit>(editName);
    const QString folder = QFileDialog::getExistingDirectory(
        this, tr("Browse For Folder"), edit->text(), QFileDialog::ShowDirsOnly);
    if (!folder.isEmpty())
        edit->setText(folder);
}

void SetupDialogBase::on_avi_folder_clicked() {
    chooseFolder("lineEdit_avi");
}

void SetupDialogBase::on_capture_folder_clicked() {
    chooseFolder("lineEdit_capture");
}

void SetupDialogBase::on_smart_backup_folder_clicked() {
    chooseFolder("lineEdit_smartBackup");
}

void SetupDialogBase::on_defaultBtn_clicked() {
    // Recorder defaults only; recorderOnly keeps the viewer and information controls as they are.
    loadControls(config::setupDefaults(1), true);
}

// Resets only the four information fields; the folders and mirror boxes are kept.
void SetupDialogBase::on_defaultBtn_Viewer_clicked() {
    const config::ViewerSettings defaults;
    control<QLineEdit>("company_lineEdit")->setText(defaults.company);
    control<QLineEdit>("vehicle_type_lineEdit")->setText(defaults.vehicleType);
    control<QLineEdit>("license_plate_lineEdit")->setText(defaults.licensePlate);
    control<QLineEdit>("driver_lineEdit")->setText(defaults.driver);
}

// The slider holds km/h, and miles are derived by integer division: 100 gives 100 * 1000 / 1609 =
// 62 MPH.
void SetupDialogBase::showOverspeed(bool km) {
    const int value = control<QSlider>("overSpeedLimit_Slider")->value();
    control<QLabel>("overSpeedLimit_label")
        ->setText(km ? QString::asprintf("%dKm/h", value)
                     : QString::asprintf("%dMPH", value * 1000 / 1609));
}

// Tests the mile radio alone, matching loadControls: with neither radio checked, the label shows
// km/h.
void SetupDialogBase::on_overSpeedLimit_Slider_valueChanged(int) {
    showOverspeed(!control<QRadioButton>("mileRadio")->isChecked());
}

// The unit is passed explicitly because pressed fires before the radio becomes checked, so its
// state is still the old one.
void SetupDialogBase::on_kmRadio_pressed() {
    showOverspeed(true);
}

void SetupDialogBase::on_mileRadio_pressed() {
    showOverspeed(false);
}

// A slider without a "<name>_value" label is silently passed over.
void SetupDialogBase::setValueLabel(const char* sliderName, int value) {
    if (auto* label = findChild<QLabel*>(QLatin1String(sliderName) + "_value"))
        label->setText(QString::number(value));
}

// The ratio label adds a percent sign: 30 shows as "30%".
void SetupDialogBase::on_event_save_ratio_valueChanged(int value) {
    control<QLabel>("event_save_ratio_value")->setText(QString::asprintf("%d%c", value, '%'));
}

void SetupDialogBase::on_volume_valueChanged(int v) {
    setValueLabel("volume", v);
}
void SetupDialogBase::on_auto_park_time_valueChanged(int v) {
    setValueLabel("auto_park_time", v);
}
void SetupDialogBase::on_g_sensor_sen_park_x_valueChanged(int v) {
    setValueLabel("g_sensor_sen_park_x", v);
}
void SetupDialogBase::on_g_sensor_sen_park_y_valueChanged(int v) {
    setValueLabel("g_sensor_sen_park_y", v);
}
void SetupDialogBase::on_g_sensor_sen_park_z_valueChanged(int v) {
    setValueLabel("g_sensor_sen_park_z", v);
}
void SetupDialogBase::on_g_sensor_sen_dri_x_valueChanged(int v) {
    setValueLabel("g_sensor_sen_dri_x", v);
}
void SetupDialogBase::on_g_sensor_sen_dri_y_valueChanged(int v) {
    setValueLabel("g_sensor_sen_dri_y", v);
}
void SetupDialogBase::on_g_sensor_sen_dri_z_valueChanged(int v) {
    setValueLabel("g_sensor_sen_dri_z", v);
}
void SetupDialogBase::on_suddenStop_slider_valueChanged(int v) {
    setValueLabel("suddenStop_slider", v);
}
void SetupDialogBase::on_suddenAcceleration_Slider_valueChanged(int v) {
    setValueLabel("suddenAcceleration_Slider", v);
}
void SetupDialogBase::on_sharpTurn_slider_valueChanged(int v) {
    setValueLabel("sharpTurn_slider", v);
}

// Requires a block of the layout's size. The change is made on a copy and kept in edited_ only
// when it succeeds, so save writes it with the other changes when the user presses OK. The three
// entries are cleared only on success.
void SetupDialogBase::on_apply_password_btn_pressed() {
    auto* current = control<QLineEdit>("current_password_lineEdit");
    auto* fresh = control<QLineEdit>("new_password_lineEdit");
    auto* confirm = control<QLineEdit>("confirm_password_lineEdit");
    if (int(edited_.size()) != layout().blockSize()) {
        showError(config::cardWriteMessage(
            {config::CardWriteOutcome::NoSettingsFile, QString(), QString()}));
        return;
    }
    std::vector<uint8_t> block = edited_;
    const PasswordChange change =
        changePassword(block.data(), current->text(), fresh->text(), confirm->text());
    if (change != PasswordChange::Changed) {
        lastError_ = passwordChangeMessage(change, passwordMaxLength());
        QMessageBox::warning(this, windowTitle(), lastError_, QMessageBox::Ok);
        return;
    }
    edited_ = block;
    lastError_.clear();
    current->clear();
    fresh->clear();
    confirm->clear();
    QMessageBox::information(this, windowTitle(),
                             tr("The new password is written to the card when you press OK."));
}

} // namespace korvex::setup
