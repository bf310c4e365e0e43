// The bar above the video: pane-layout buttons and the buttons that open media, the setup,
// export, smart backup, capture and print dialogs, and full screen.
#pragma once

#include <QWidget>

#include <array>
#include <functional>
#include <memory>

class QPushButton;

namespace Ui {
class TopMenuWidget;
}

namespace korvex {

class ViewerOperations;

class TopMenuWidget : public QWidget {
    Q_OBJECT
public:
    // Layout kinds of markLayoutButton, as the pane grid numbers its modes.
    enum LayoutKind { kSinglePane = 0, kLayout2X1 = 1, kLayout2X2 = 2, kLayout3X3 = 3 };
    static constexpr int kLayoutButtonCount = 11;

    explicit TopMenuWidget(ViewerOperations* operations, QWidget* parent = nullptr);
    ~TopMenuWidget() override;

    // Shows the layout buttons that suit `count` channels and marks the grid that fits them.
    void setChannelCount(int count);
    int channelCount() const { return channelCount_; }
    // Leaves exactly one layout button checked: the single pane `index` (0-7) while
    // `channelCount` has that channel, else channel 1; or the grid of `layoutKind`.
    void markLayoutButton(int channelCount, int index, int layoutKind);

    // btn1X1_1 ... btn1X1_8, btn2X1, btn2X2, btn3X3: the window connects their clicked()
    // to its layout slots in this order.
    const std::array<QPushButton*, kLayoutButtonCount>& layoutButtons() const {
        return layoutButtons_;
    }

    // How the Open button asks for a folder or a media file; returns an empty path on cancel.
    using FolderChooser = std::function<QString(QWidget* parent)>;
    void setFolderChooser(FolderChooser chooser);

signals:
    // The setup dialog closed; the speed unit may have changed.
    void setupDialogClosed();

private slots:
    void on_btn1X1_1_clicked();
    void on_btn1X1_2_clicked();
    void on_btn1X1_3_clicked();
    void on_btn1X1_4_clicked();
    void on_btn1X1_5_clicked();
    void on_btn1X1_6_clicked();
    void on_btn1X1_7_clicked();
    void on_btn1X1_8_clicked();
    void on_btn2X1_clicked();
    void on_btn2X2_clicked();
    void on_btn3X3_clicked();
    void on_btnFullScreen_clicked();
    void on_btnSetup_clicked();
    void on_btnAVI_clicked();
    void on_btnSmart_clicked();
    void on_btnOpen_clicked();
    void on_btnPrint_clicked();
    void on_btnCapture_clicked();

private:
    std::unique_ptr<Ui::TopMenuWidget> ui;
    ViewerOperations* operations_;
    std::array<QPushButton*, kLayoutButtonCount> layoutButtons_{};
    int channelCount_ = 1;
    FolderChooser chooseFolder_;
};

} // namespace korvex
