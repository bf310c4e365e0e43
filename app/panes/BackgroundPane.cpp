/*
 * Paints the viewer's background picture stretched over the pane, or a plain dark fill when the
 * picture cannot be loaded, and turns presses and double clicks into the pane's own signals
 * carrying its index.
 */
#include "BackgroundPane.h"

#include "ui_BackgroundPane.h"

#include "ViewerResources.h"

#include <QDebug>
#include <QPainter>
#include <QPixmap>

namespace korvex {

namespace {

const char kBackgroundPicture[] = ":/resource/pelmo_bg.PNG";
// Shown when the picture is not among the compiled-in resources.
const QColor kPlainBackground(24, 24, 24);

const QPixmap& backgroundPicture() {
    // Loaded once, on the first paint of any pane, and shared by every pane afterwards; the viewer
    // resources are registered before the load so the resource path can resolve.
    static const QPixmap picture = [] {
        initViewerResources();
        return QPixmap(QString::fromLatin1(kBackgroundPicture));
    }();
    return picture;
}

} // namespace

BackgroundPane::BackgroundPane(int index, QWidget* parent)
    : QWidget(parent), ui(new Ui::BackgroundPane), index_(index) {
    ui->setupUi(this);
}

BackgroundPane::~BackgroundPane() {
    delete ui;
}

void BackgroundPane::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QPixmap& picture = backgroundPicture();
    if (picture.isNull()) {
        painter.fillRect(rect(), kPlainBackground);
        return;
    }
    // Rescaled to the widget's size on each paint, ignoring aspect ratio; fast scaling keeps
    // repaints cheap.
    painter.drawPixmap(0, 0, picture.scaled(size(), Qt::IgnoreAspectRatio, Qt::FastTransformation));
}

void BackgroundPane::mousePressEvent(QMouseEvent*) {
    emit clicked(index_, nullptr, QPoint(0, 0));
}

void BackgroundPane::mouseDoubleClickEvent(QMouseEvent*) {
    qDebug("mouseDoubleClickEvent\n");
    emit doubleClicked(index_);
}

} // namespace korvex
