/*
 * Keeps the catalogue entries of the opened media in per-filter lists and shows the list chosen by
 * the current filter and media kind in a four-column table. Bank media use three lists (all,
 * event, normal) and per-recording media use four; addItem or the append methods file the entries,
 * and the same pointer may sit in several lists. Ownership is tracked in one set per kind, so
 * clearing lists frees only the entries that no list still holds, and the destructor deletes each
 * entry once. refreshTable rebuilds every row from the chosen list, and the selection is a row
 * index into that list.
 */
#include "EventMenuWidget.h"

#include "ui_EventMenuWidget.h"

#include <QDebug>
#include <QHeaderView>

namespace korvex {

namespace {

const QColor kCellBackground(30, 30, 30);
const QColor kSelectedText(0, 255, 0);
const QColor kDamagedText(255, 150, 40);

// What the user is told about an entry listed although something is wrong with it.
QString damageText(EntryDamage damage) {
    switch (damage) {
    case EntryDamage::None:
        return QString();
    case EntryDamage::CutShort:
        return QStringLiteral("Damaged: its file ends inside it (cut short). What is there "
                              "plays.");
    case EntryDamage::ImpossibleTimes:
        return QStringLiteral("Damaged: its times cannot be right (it ends before it starts, "
                              "or the recorder's clock was never set).");
    }
    return QString();
}
constexpr int kBoldWeight = 75;
// Widths of the No., Block, DateTime and Event columns, in header order.
const int kColumnWidths[] = {45, 50, 165, 60};

// Bounds-checked lookup: a negative or too-large row, including any row of an empty list, yields
// null instead of reading out of range.
template <typename Item> Item* itemAt(const QList<Item*>& list, int row) {
    return row >= 0 && row < list.size() ? list[row] : nullptr;
}

// Deletes every owned entry that appears in none of the given lists and removes it from the set.
// The listed pointers are gathered into one set first, so an entry that any list still holds
// survives. For example, after only the event list is cleared, its entries are still in the All
// list and nothing is deleted.
template <typename Item>
void releaseUnlistedOf(std::unordered_set<Item*>& owned,
                       std::initializer_list<const QList<Item*>*> lists) {
    std::unordered_set<Item*> listed;
    for (const QList<Item*>* list : lists)
        listed.insert(list->begin(), list->end());
    for (auto it = owned.begin(); it != owned.end();) {
        if (listed.count(*it)) {
            ++it;
        } else {
            delete *it;
            it = owned.erase(it);
        }
    }
}

} // namespace

EventMenuWidget::EventMenuWidget(QWidget* parent)
    : QWidget(parent), ui(std::make_unique<Ui::EventMenuWidget>()) {
    ui->setupUi(this);
    ui->allBtn->setText(tr("All"));
    ui->eventBtn->setText(tr("Event"));
    ui->normalBtn->setText(tr("Driving"));
    ui->parkingBtn->setText(tr("Parking"));

    QTableWidget* table = ui->tableWidget;
    // Four columns, matching the four entries of kColumnWidths.
    for (int column = 0; column < 4; ++column)
        table->setColumnWidth(column, kColumnWidths[column]);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    QFont headerFont = table->horizontalHeader()->font();
    headerFont.setWeight(kBoldWeight);
    headerFont.setPointSize(7);
    table->horizontalHeader()->setFont(headerFont);
    QFont tableFont = table->font();
    tableFont.setPointSize(8);
    table->setFont(tableFont);
    // Builds the initially empty table and sets its header labels.
    refreshTable();
}

EventMenuWidget::~EventMenuWidget() {
    // Each set holds a pointer once, so an entry filed in several lists is deleted exactly once.
    for (EventItem* item : ownedBank_)
        delete item;
    for (VelsorEventItem* item : ownedVelsor_)
        delete item;
}

void EventMenuWidget::setMediaKind(int kind) {
    mediaKind_ = kind;
}

void EventMenuWidget::appendAllItem(EventItem* item) {
    // Ownership starts as soon as the entry is handed over; inserting an entry that is already
    // owned changes nothing.
    ownedBank_.insert(item);
    all_.append(item);
}

void EventMenuWidget::appendEventItem(EventItem* item) {
    ownedBank_.insert(item);
    event_.append(item);
}

void EventMenuWidget::appendNormalItem(EventItem* item) {
    ownedBank_.insert(item);
    normal_.append(item);
}

void EventMenuWidget::appendVelsorAllItem(VelsorEventItem* item) {
    ownedVelsor_.insert(item);
    velsorAll_.append(item);
}

void EventMenuWidget::appendVelsorEventItem(VelsorEventItem* item) {
    ownedVelsor_.insert(item);
    velsorEvent_.append(item);
}

void EventMenuWidget::appendVelsorDrivingItem(VelsorEventItem* item) {
    ownedVelsor_.insert(item);
    velsorDriving_.append(item);
}

void EventMenuWidget::appendVelsorParkingItem(VelsorEventItem* item) {
    ownedVelsor_.insert(item);
    velsorParking_.append(item);
}

void EventMenuWidget::addItem(EventItem* item) {
    // Every entry goes into All, then into Event for a nonzero event flag or into Normal
    // otherwise, so each bank entry ends up in exactly two lists.
    appendAllItem(item);
    if (item->entry.eventFlag != 0)
        appendEventItem(item);
    else
        appendNormalItem(item);
}

void EventMenuWidget::addItem(VelsorEventItem* item) {
    // A recording goes into All, into Event when it has an event code, and into exactly one of
    // Parking or Driving by its parking flag, so it sits in two or three lists.
    appendVelsorAllItem(item);
    if (item->eventCode != kEventNone)
        appendVelsorEventItem(item);
    if (item->descriptor.parking)
        appendVelsorParkingItem(item);
    else
        appendVelsorDrivingItem(item);
}

// Any mode other than All and Event, including values the enum does not name, falls to the normal
// list.
QList<EventItem*>& EventMenuWidget::bankListFor(int mode) {
    switch (mode) {
    case kFilterAll:
        return all_;
    case kFilterEvent:
        return event_;
    default: // bank media know no parking flag: Driving and Parking show the same entries
        return normal_;
    }
}

QList<VelsorEventItem*>* EventMenuWidget::velsorListFor(int mode) {
    switch (mode) {
    case kFilterAll:
        return &velsorAll_;
    case kFilterEvent:
        return &velsorEvent_;
    case kFilterDriving:
        return &velsorDriving_;
    case kFilterParking:
        return &velsorParking_;
    // A mode with no list gives null, and the callers here treat null as an empty list.
    default:
        return nullptr;
    }
}

int EventMenuWidget::currentListSize() {
    // The media kind chooses which family of lists the filter mode indexes.
    if (mediaKind_ == kRecordingMedia) {
        const auto* list = velsorListFor(filterMode_);
        return list ? list->size() : 0;
    }
    return bankListFor(filterMode_).size();
}

EventItem* EventMenuWidget::currentEventItem() {
    // Reads the bank lists whatever the current media kind is.
    const int row = selectedRow_ < 0 ? 0 : selectedRow_;
    qDebug("index:%d", row);
    return itemAt(bankListFor(filterMode_), row);
}

VelsorEventItem* EventMenuWidget::currentVelsorItem() {
    const int row = selectedRow_ < 0 ? 0 : selectedRow_;
    qDebug("index:%d", row);
    const auto* list = velsorListFor(filterMode_);
    return list ? itemAt(*list, row) : nullptr;
}

void EventMenuWidget::selectRow(int index) {
    selectedRow_ = index;
    // selectedRow_ already holds the index here, so an index outside the current list is kept as
    // the selection while the table is neither moved nor redrawn.
    if (index < 0 || index >= currentListSize())
        return;
    ui->tableWidget->setCurrentCell(index, 0);
    // Redraws so the green bold highlight follows the new row.
    refreshTable();
}

void EventMenuWidget::clearList(int mode) {
    if (mediaKind_ == kRecordingMedia) {
        if (auto* list = velsorListFor(mode))
            list->clear();
    } else {
        bankListFor(mode).clear();
    }
    // Runs after the clear, so the entries that only this list held are freed and those still in
    // another list stay.
    releaseUnlisted();
    // Row indices pointed into the old list, so the selection is dropped before the redraw.
    selectedRow_ = -1;
    refreshTable();
}

void EventMenuWidget::clearAllLists() {
    all_.clear();
    event_.clear();
    normal_.clear();
    velsorAll_.clear();
    velsorEvent_.clear();
    velsorDriving_.clear();
    velsorParking_.clear();
    // The table still shows the old rows until its next rebuild; their entries must live
    // until then, so the rows are emptied first.
    ui->tableWidget->setRowCount(0);
    // With every list empty, this deletes every owned entry of both kinds.
    releaseUnlisted();
}

// Entries that no list refers to any more can never be shown or handed out again.
void EventMenuWidget::releaseUnlisted() {
    releaseUnlistedOf(ownedBank_, {&all_, &event_, &normal_});
    releaseUnlistedOf(ownedVelsor_, {&velsorAll_, &velsorEvent_, &velsorDriving_, &velsorParking_});
}

void EventMenuWidget::setFilter(int mode) {
    // Choosing the active filter again skips the redraw; the selected row index is kept across a
    // filter change.
    if (filterMode_ == mode)
        return;
    filterMode_ = mode;
    refreshTable();
}

void EventMenuWidget::on_allBtn_clicked() {
    setFilter(kFilterAll);
}
void EventMenuWidget::on_eventBtn_clicked() {
    setFilter(kFilterEvent);
}
void EventMenuWidget::on_normalBtn_clicked() {
    // Driving mode; for bank media it shows the normal list, the same as Parking.
    setFilter(kFilterDriving);
}
void EventMenuWidget::on_parkingBtn_clicked() {
    setFilter(kFilterParking);
}

// A double-click on a row with no entry, such as a mode without a list or a row past the end, does
// nothing.
void EventMenuWidget::on_tableWidget_cellDoubleClicked(int row, int /*column*/) {
    if (mediaKind_ == kRecordingMedia) {
        const auto* list = velsorListFor(filterMode_);
        VelsorEventItem* item = list ? itemAt(*list, row) : nullptr;
        if (!item)
            return;
        selectedRow_ = row;
        refreshTable(); // the highlight shows before playback starts
        emit itemVelsorSelected(item);
    } else {
        EventItem* item = itemAt(bankListFor(filterMode_), row);
        if (!item)
            return;
        selectedRow_ = row;
        refreshTable();
        emit itemSelected(item);
    }
}

void EventMenuWidget::fillRow(int row, int number, uint32_t block, const QDateTime& start,
                              const QString& label, EntryDamage damage) {
    // For a damaged entry, an empty label becomes "Damaged" and a label X becomes "X (damaged)".
    const bool damaged = damage != EntryDamage::None;
    const QString event = !damaged          ? label
                          : label.isEmpty() ? QStringLiteral("Damaged")
                                            : QStringLiteral("%1 (damaged)").arg(label);
    const QString texts[] = {QString::number(number), QString::number(block),
                             start.toString(QStringLiteral("yyyy/MM/dd HH:mm:ss")), event};
    for (int column = 0; column < 4; ++column) {
        // The table takes ownership of each new cell and deletes the cell it replaces, so
        // redrawing does not pile up cells.
        auto* cell = new QTableWidgetItem(texts[column]);
        cell->setTextAlignment(Qt::AlignCenter);
        cell->setBackground(QBrush(kCellBackground));
        if (damaged) {
            cell->setForeground(QBrush(kDamagedText));
            cell->setToolTip(damageText(damage));
        }
        // Selection is applied after damage, so a selected damaged row shows green text but keeps
        // its damage tooltip.
        if (row == selectedRow_) {
            cell->setForeground(QBrush(kSelectedText));
            QFont font = cell->font();
            font.setWeight(kBoldWeight);
            cell->setFont(font);
        }
        ui->tableWidget->setItem(row, column, cell);
    }
}

void EventMenuWidget::refreshTable() {
    QTableWidget* table = ui->tableWidget;
    // The header labels are set again on every redraw.
    table->setHorizontalHeaderLabels({tr("No."), tr("Block"), tr("DateTime"), tr("Event")});
    if (mediaKind_ == kRecordingMedia) {
        // A shared empty list gives zero rows when the filter mode has no per-recording list.
        static const QList<VelsorEventItem*> none;
        const auto* found = velsorListFor(filterMode_);
        const QList<VelsorEventItem*>& list = found ? *found : none;
        // The row count is set first, so that fillRow can then write each row's cells.
        table->setRowCount(list.size());
        for (int row = 0; row < list.size(); ++row) {
            const VelsorEventItem* e = list[row];
            fillRow(row, int(e->index), e->block, e->start,
                    eventLabel(e->eventCode, &e->descriptor), e->descriptor.damage);
        }
    } else {
        const QList<EventItem*>& list = bankListFor(filterMode_);
        table->setRowCount(list.size());
        for (int row = 0; row < list.size(); ++row) {
            const EventItem* e = list[row];
            fillRow(row, int(e->index), e->block, e->start, eventLabel(e->eventCode),
                    e->entry.damage);
        }
    }
}

} // namespace korvex
