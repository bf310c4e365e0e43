/*
 * Shows the removable drives found through the injected sources in a six-column table, rebuilt on
 * every show and on Reload, with the Format button permanently disabled. The table rows and the
 * volumes() accessor both come from the same list of volumes. Closing by the window, the Close
 * button or reject is held back while busy_ is set.
 */
#include "FormatDialog.h"

#include "ui_FormatDialog.h"

#include <QCloseEvent>
#include <QDebug>
#include <QHeaderView>

namespace korvex::tools {

namespace {

const char* const kHeaders[] = {"Name",     "Mount Point", "Type",
                                "Capacity", "Free Space",  "Used Space"};

// The table takes ownership of the returned item once setItem stores it.
QTableWidgetItem* cell(const QString& text, Qt::Alignment alignment) {
    auto* item = new QTableWidgetItem(text);
    item->setTextAlignment(int(alignment));
    return item;
}

} // namespace

FormatDialog::FormatDialog(QWidget* parent, VolumeSources sources)
    : QDialog(parent), ui(std::make_unique<Ui::FormatDialog>()), sources_(std::move(sources)) {
    ui->setupUi(this);
    ui->formatBtn->setEnabled(false);
    ui->formatBtn->setToolTip(
        tr("Formatting is done in the recorder (its format menu) or with the system's disk "
           "tool. This viewer never formats a card."));
}

FormatDialog::~FormatDialog() = default;

void FormatDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    rebuildList();
}

void FormatDialog::rebuildList() {
    QTableWidget* table = ui->tableWidget;
    // clear() also drops the header labels, so they are set again below on every rebuild.
    table->clear();
    table->setColumnCount(int(std::size(kHeaders)));
    QStringList headers;
    for (const char* h : kHeaders)
        headers << tr(h);
    table->setHorizontalHeaderLabels(headers);

    // Kept in the member so volumes() matches the rows drawn below.
    volumes_ = removableVolumes(sources_);
    table->setRowCount(int(volumes_.size()));
    const Qt::Alignment centred = Qt::AlignHCenter | Qt::AlignVCenter;
    for (int row = 0; row < int(volumes_.size()); ++row) {
        const RemovableVolume& v = volumes_[size_t(row)];
        table->setItem(row, 0, cell(v.name, Qt::AlignLeft | Qt::AlignVCenter));
        table->setItem(row, 1, cell(v.mountPoint, Qt::AlignLeft | Qt::AlignVCenter));
        table->setItem(row, 2, cell(tr("Removable"), centred));
        table->setItem(row, 3, cell(gigabytesText(v.space.total), centred));
        table->setItem(row, 4, cell(gigabytesText(v.space.free), centred));
        // Used space is total minus the space available to users, so blocks reserved on the file
        // system count as used.
        table->setItem(row, 5, cell(gigabytesText(v.space.total - v.space.free), centred));
        qDebug() << "device =" << v.device;
    }
    table->resizeColumnToContents(0);
    table->resizeColumnToContents(1);
    // The text is set on every rebuild but shown only when no volume was found.
    ui->statusLabel->setText(tr("No removable drive is mounted. Insert the recorder's card and "
                                "press Reload."));
    ui->statusLabel->setVisible(volumes_.empty());
}

void FormatDialog::on_reloadBtn_clicked() {
    rebuildList();
}

void FormatDialog::on_formatBtn_clicked() {
    // The button stays disabled; its tooltip tells where formatting is done.
}

void FormatDialog::on_closeBtn_clicked() {
    close();
}

void FormatDialog::closeEvent(QCloseEvent* event) {
    // Ignoring the event keeps the dialog open while a drive operation runs.
    if (busy_) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void FormatDialog::reject() {
    // reject is also reached by the Escape key, which would otherwise bypass closeEvent.
    if (!busy_)
        QDialog::reject();
}

} // namespace korvex::tools
