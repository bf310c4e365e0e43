/*
 * Prints the pictures the panes show, one per page. printablePictures gathers the non-null pane
 * pictures in pane order, and printPanes checks there is something to print before showing the
 * print dialog. printPictures then paints each page with its caption and scaled picture.
 * PrintResult's outcome starts as Failed, so every early return that only sets a reason reports
 * failure, and printMessage turns the result into a sentence.
 */
#include "PanePrinting.h"

#include "ChannelTitle.h"

#include <QDateTime>
#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>

#include <algorithm>

namespace korvex {

namespace {

QString caption(const PanePicture& picture) {
    const QString when = QDateTime::fromSecsSinceEpoch(picture.captureSec)
                             .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    // A negative channel leaves only the capture time in the caption.
    return picture.channel >= 0
               ? QStringLiteral("%1    %2").arg(channelTitle(picture.channel), when)
               : when;
}

// Draws one picture into `page` (device pixels): the caption on top, the picture below it as
// large as it fits without changing its shape.
void drawPage(QPainter& painter, const QRect& page, const PanePicture& picture) {
    // The margin is a twentieth of the shorter page side and at least one pixel; e.g. a 4800x6600
    // viewport gets 240 pixels on every side.
    const int margin = std::max(1, std::min(page.width(), page.height()) / 20);
    const QRect area = page.adjusted(margin, margin, -margin, -margin);
    QFont font = painter.font();
    // Caption text scales with the page: a fortieth of the usable height but at least 8 pixels, in
    // a band one and a half lines tall.
    font.setPixelSize(std::max(8, area.height() / 40));
    painter.setFont(font);
    painter.setPen(Qt::black);
    const int captionHeight = QFontMetrics(font).height() * 3 / 2;
    painter.drawText(QRect(area.left(), area.top(), area.width(), captionHeight),
                     Qt::AlignLeft | Qt::AlignVCenter, caption(picture));

    // The picture gets the space under the caption, at least one pixel high even when the caption
    // takes it all.
    const QRect room(area.left(), area.top() + captionHeight, area.width(),
                     std::max(1, area.height() - captionHeight));
    QSize size = picture.image.size();
    size.scale(room.size(), Qt::KeepAspectRatio);
    // Centred horizontally but kept at the top of its room, right under the caption.
    const QRect target(room.left() + (room.width() - size.width()) / 2, room.top(), size.width(),
                       size.height());
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, picture.image);
}

} // namespace

QVector<PanePicture> printablePictures(const StillSource& source) {
    QVector<PanePicture> pictures;
    for (int pane = 0; pane < source.paneCount(); ++pane) {
        PanePicture picture = source.panePicture(pane);
        // Panes showing nothing are dropped, so page numbers need not match pane numbers.
        if (!picture.image.isNull())
            pictures << std::move(picture);
    }
    return pictures;
}

PrintResult printPictures(QPrinter& printer, const QVector<PanePicture>& pictures) {
    PrintResult result;
    if (pictures.isEmpty()) {
        result.outcome = PrintResult::Outcome::NothingToPrint;
        return result;
    }
    QPainter painter;
    // A failed start with an output file name set means printing to a file, so the reason names
    // that file.
    if (!painter.begin(&printer)) {
        result.reason =
            printer.outputFileName().isEmpty()
                ? QStringLiteral("the printer could not be started")
                : QStringLiteral("%1 could not be written").arg(printer.outputFileName());
        return result;
    }
    // The viewport is read once after begin and used for every page.
    const QRect page = painter.viewport();
    for (int i = 0; i < pictures.size(); ++i) {
        // Every page after the first needs newPage; a refusal ends the painter and reports the
        // 1-based page number, while pages keeps the count already drawn.
        if (i > 0 && !printer.newPage()) {
            painter.end();
            result.reason = QStringLiteral("the printer refused page %1").arg(i + 1);
            return result;
        }
        drawPage(painter, page, pictures[i]);
        ++result.pages;
    }
    // Either the painter's end failing or the printer being in its error state makes the whole
    // print Failed, even with all pages drawn.
    if (!painter.end() || printer.printerState() == QPrinter::Error) {
        result.reason = QStringLiteral("the printer reported an error");
        return result;
    }
    result.outcome = PrintResult::Outcome::Printed;
    return result;
}

PrintResult printPanes(QWidget* parent, const StillSource& source, QPrinter& printer) {
    const QVector<PanePicture> pictures = printablePictures(source);
    // Checked before the dialog, so the user is never asked to set up a print that would be empty.
    if (pictures.isEmpty()) {
        PrintResult result;
        result.outcome = PrintResult::Outcome::NothingToPrint;
        return result;
    }
    QPrintDialog dialog(&printer, parent);
    if (dialog.exec() != QDialog::Accepted) {
        PrintResult result;
        result.outcome = PrintResult::Outcome::Cancelled;
        return result;
    }
    return printPictures(printer, pictures);
}

QString printMessage(const PrintResult& result) {
    switch (result.outcome) {
    case PrintResult::Outcome::Printed:
        return result.pages == 1 ? QStringLiteral("Printed 1 page.")
                                 : QStringLiteral("Printed %1 pages.").arg(result.pages);
    case PrintResult::Outcome::Cancelled:
        // A cancelled print needs no message.
        return {};
    case PrintResult::Outcome::NothingToPrint:
        return QStringLiteral("No pane shows a picture yet; there is nothing to print.");
    case PrintResult::Outcome::Failed:
        return QStringLiteral("Printing failed: %1.").arg(result.reason);
    }
    return {};
}

} // namespace korvex
