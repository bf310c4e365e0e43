// What both setup dialogs share: loading the controls from the card's settings block, the
// slots of the controls they have in common, and the save that writes the changed fields back
// to the card and the viewer's own settings. Each dialog brings its form (same object names),
// its block layout and its password form.
#pragma once

#include "CardSettingsWriter.h"
#include "SettingsFields.h"
#include "SetupContext.h"
#include "SetupPassword.h"

#include <QDialog>

class QLabel;

namespace korvex::setup {

class SetupDialogBase : public QDialog {
    Q_OBJECT

public:
    ~SetupDialogBase() override;

    // The block as written to the card by the last successful OK (the card's block before
    // that); the window copies it into the store's copy.
    const std::vector<uint8_t>& savedBlock() const { return saved_; }
    // Outcome of the last card write (Unchanged before any).
    const config::CardWriteResult& lastWrite() const { return lastWrite_; }
    // The message shown by the last failure, for those who drive the dialog without a user.
    QString lastError() const { return lastError_; }

    // Fills the controls from the card's block; showing the dialog calls it.
    void loadFromCard();
    // What OK does; false (dialog stays open, error shown) when something could not be saved.
    bool save();

protected:
    SetupDialogBase(SetupContext context, QWidget* parent);

    // Called by the subclass constructor once its form is set up.
    void initialiseControls();

    virtual const config::SettingsLayout& layout() const = 0;
    // Dialog keys from the block's fields (the per-recording block names some differently).
    virtual config::SetupSettings dialogValues(const config::SetupSettings& block) const;
    // The block fields for changed dialog keys.
    virtual config::SetupSettings blockValues(const config::SetupSettings& changed) const;
    virtual config::CardWriteResult writeToCard(const std::vector<uint8_t>& edited) const = 0;
    virtual PasswordChange changePassword(uint8_t* block, const QString& current,
                                          const QString& fresh, const QString& confirmed) = 0;
    virtual int passwordMaxLength() const = 0;
    // Text fields kept in the block (bank media): their edits are limited to the bytes the
    // block keeps.
    virtual bool informationOnCard() const = 0;
    // Values of what is not a plain control (the recognition geometry); part of the snapshot.
    virtual void readExtraValues(config::SetupSettings&) const {}
    virtual void loadExtraValues(const config::SetupSettings&) {}

    config::SetupSettings readControls() const;
    void loadControls(const config::SetupSettings& values, bool recorderOnly);
    void showError(const QString& message);
    template <typename T> T* control(const char* name) const {
        return findChild<T*>(QLatin1String(name));
    }

    SetupContext context_;
    std::vector<uint8_t> edited_; // the block with the password change applied

protected slots:
    void on_readGMTBtn_clicked();
    void on_eraseDataBtn_clicked();
    void on_avi_folder_clicked();
    void on_capture_folder_clicked();
    void on_smart_backup_folder_clicked();
    void on_buttonBox_accepted();
    void on_buttonBox_rejected();
    void on_defaultBtn_clicked();
    void on_defaultBtn_Viewer_clicked();
    void on_overSpeedLimit_Slider_valueChanged(int value);
    void on_kmRadio_pressed();
    void on_mileRadio_pressed();
    void on_event_save_ratio_valueChanged(int value);
    void on_volume_valueChanged(int value);
    void on_auto_park_time_valueChanged(int value);
    void on_g_sensor_sen_park_x_valueChanged(int value);
    void on_g_sensor_sen_park_y_valueChanged(int value);
    void on_g_sensor_sen_park_z_valueChanged(int value);
    void on_g_sensor_sen_dri_x_valueChanged(int value);
    void on_g_sensor_sen_dri_y_valueChanged(int value);
    void on_g_sensor_sen_dri_z_valueChanged(int value);
    void on_suddenStop_slider_valueChanged(int value);
    void on_suddenAcceleration_Slider_valueChanged(int value);
    void on_sharpTurn_slider_valueChanged(int value);
    void on_apply_password_btn_pressed();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void chooseFolder(const char* editName);
    void setValueLabel(const char* sliderName, int value);
    void showOverspeed(bool km);

    config::SetupSettings original_; // dialog keys as the card and the viewer settings hold them
    config::SetupSettings shown_;    // what the controls showed right after loading
    std::vector<uint8_t> saved_;
    config::CardWriteResult lastWrite_;
    QString lastError_;
    bool loaded_ = false;
};

} // namespace korvex::setup
