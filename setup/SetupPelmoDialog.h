// The setup dialog of per-recording media: the recorder's 19,008-byte device configuration
// as the card holds it in "Config/DudadIda.cfg", with ADAS, object detection and a
// recognition tab on which the lane lines and the object-detection area are set over a still
// of pane 0.
#pragma once

#include "SetupDialogBase.h"

#include <QPixmap>

#include <memory>

namespace Ui {
class SetupPelmoDialog;
}

namespace korvex::setup {

class SetupPelmoDialog : public SetupDialogBase {
    Q_OBJECT

public:
    enum class RecognitionMode { Bonnet = 0, Vanish = 1, DetectArea = 2 };

    explicit SetupPelmoDialog(SetupContext context, QWidget* parent = nullptr);
    ~SetupPelmoDialog() override;

    RecognitionMode recognitionMode() const { return mode_; }
    // The object-detection area in preview pixels (512 x 320).
    QRect detectAreaInPreview() const;
    // The picture the recognition tab shows (null before a still was taken).
    QPixmap recognitionPicture() const;

protected:
    const config::SettingsLayout& layout() const override;
    config::SetupSettings dialogValues(const config::SetupSettings& block) const override;
    config::SetupSettings blockValues(const config::SetupSettings& changed) const override;
    config::CardWriteResult writeToCard(const std::vector<uint8_t>& edited) const override;
    PasswordChange changePassword(uint8_t* block, const QString& current, const QString& fresh,
                                  const QString& confirmed) override;
    int passwordMaxLength() const override { return kConfigPasswordMax; }
    bool informationOnCard() const override { return false; }
    void readExtraValues(config::SetupSettings& values) const override;
    void loadExtraValues(const config::SetupSettings& values) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private slots:
    void on_main_menu_tabBarClicked(int index);
    void on_CenterLaneButton_clicked();
    void on_BonnetLineButton_clicked();
    void on_VanishLanesButton_clicked();
    void on_LaneButton_clicked();
    void on_ObjectDetectButton_clicked();
    void on_Centerlane_Slider_valueChanged(int value);
    void on_BonnetVanish_Slider_valueChanged(int value);

private:
    // Takes the still of pane 0 scaled to 512 x 320; false (and a word on the picture) while
    // pane 0 has shown no picture.
    bool grabStill();
    // Shows the still with the given drawing on it.
    void showStill(const std::function<void(QPainter&)>& draw);
    void drawVertical(int x);
    void drawHorizontal(int y);
    void drawArea(const QRect& area);

    std::unique_ptr<Ui::SetupPelmoDialog> ui;
    RecognitionMode mode_ = RecognitionMode::Bonnet;
    QPixmap still_;
    bool hasStill_ = false;
    int centreLane_ = 0;
    int bonnetLine_ = 0;
    int vanishLine_ = 0;
    QRect area_; // in the recorder's 448 x 288 grid, normalised
    QPoint begin_;
    bool dragging_ = false;
    bool loadingValues_ = false; // slider moves while loading are not the user's
};

} // namespace korvex::setup
