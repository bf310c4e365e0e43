// Printing the panes: one page per pane that holds a picture, each picture scaled to the page
// under a line naming its channel and capture time.
#pragma once

#include "StillSource.h"

#include <QString>
#include <QVector>

class QPrinter;
class QWidget;

namespace korvex {

struct PrintResult {
    enum class Outcome {
        Printed,
        Cancelled,      // the user closed the print dialog
        NothingToPrint, // no pane in use holds a picture
        Failed,         // the printer (or the file printed to) could not take the pages
    };
    Outcome outcome = Outcome::Failed;
    int pages = 0;
    QString reason;
};

// The pictures of the panes in use that hold one, in pane order.
QVector<PanePicture> printablePictures(const StillSource& source);

// Prints the pictures on `printer`, one page each.
PrintResult printPictures(QPrinter& printer, const QVector<PanePicture>& pictures);

// Shows the print dialog for `printer` and prints the panes' pictures when the user accepts.
// Nothing to print is said before the dialog is shown.
PrintResult printPanes(QWidget* parent, const StillSource& source, QPrinter& printer);

// The outcome in words; empty for a cancelled print.
QString printMessage(const PrintResult& result);

} // namespace korvex
