// The event list filled from both kinds of catalogue entries: filters, labels, highlight,
// double-click and the entry handed to export.
#include "EventMenuWidget.h"

#include "MouseDriver.h"
#include "QtPrinters.h"

#include <QDir>
#include <QHeaderView>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTest>

#include <gtest/gtest.h>

using namespace korvex;

namespace {

// 2023-11-14 22:13:20 UTC, 07:13:20 the next morning in Seoul.
constexpr int64_t kFirstStart = 1700000000;

// Field order matches the brace initialisers in the tests, so {1, 1, 1, 0} means recordingClass 1,
// parking 1, impact 1 and overspeed 0.
struct Recording {
    uint32_t recordingClass;
    uint32_t parking;
    uint32_t impact;
    uint32_t overspeed;
};

// Each test gets one shown EventMenuWidget. The helpers fill it with bank or recording entries and
// read back the cells, colours and fonts that refreshTable drew.
class EventMenuWidgetTest : public ::testing::Test {
protected:
    void SetUp() override {
        widget.resize(350, 500);
        widget.show();
    }

    // Bank media with the given event flags, one bank a minute.
    void fillBanks(std::initializer_list<int> eventFlags) {
        std::vector<BankEntry> banks;
        // Serials count up from 700, so the Block column of the n-th bank reads 700 + n.
        uint32_t serial = 700;
        for (int flag : eventFlags) {
            BankEntry bank;
            // banks.size() is read before the push, so bank 0 starts at kFirstStart and bank 2
            // starts 120 seconds later.
            bank.startTime = kFirstStart + 60 * int64_t(banks.size());
            bank.endTime = bank.startTime + 60;
            bank.bankSerial = serial++;
            bank.eventFlag = uint8_t(flag);
            banks.push_back(bank);
        }
        // The media kind is set before any item is added, as in every test that fills the widget.
        widget.setMediaKind(kBankMedia);
        // Each item from makeEventItems is copied onto the heap before it is handed to addItem.
        for (const EventItem& item : makeEventItems(banks))
            widget.addItem(new EventItem(item));
        // Rows only appear after refreshTable, so the column helpers must not be called before it.
        widget.refreshTable();
    }

    void fillRecordings(std::initializer_list<Recording> recordings) {
        std::vector<RecordingDescriptor> list;
        for (const Recording& r : recordings) {
            RecordingDescriptor d;
            // Sequence numbers run 1..n, while the No. column checked by the tests counts from 0.
            d.sequence = uint32_t(list.size() + 1);
            d.recordingClass = r.recordingClass;
            d.parking = r.parking;
            d.impact = r.impact;
            d.overspeed = r.overspeed;
            // Recordings start 60 seconds apart and each lasts 60 seconds, the same spacing as
            // fillBanks.
            d.start = QDateTime::fromSecsSinceEpoch(kFirstStart + 60 * int64_t(list.size()));
            d.trailer.durationSec = 60;
            list.push_back(d);
        }
        widget.setMediaKind(kRecordingMedia);
        for (const VelsorEventItem& item : makeVelsorEventItems(list))
            widget.addItem(new VelsorEventItem(item));
        widget.refreshTable();
    }

    // Looked up by object name on every call; the form test asserts that this name exists.
    QTableWidget* table() { return widget.findChild<QTableWidget*>("tableWidget"); }
    void clickFilter(const char* button) {
        QTest::mouseClick(widget.findChild<QPushButton*>(button), Qt::LeftButton);
    }
    // Returns the texts of column c in row order; every row must have an item in that column.
    QStringList column(int c) {
        QStringList texts;
        for (int row = 0; row < table()->rowCount(); ++row)
            texts << table()->item(row, c)->text();
        return texts;
    }
    // Rows drawn as the highlight: green and bold in all four cells.
    std::vector<int> highlightedRows() {
        std::vector<int> rows;
        for (int row = 0; row < table()->rowCount(); ++row) {
            bool all = true;
            for (int c = 0; c < 4; ++c) {
                const QTableWidgetItem* cell = table()->item(row, c);
                // Weight 75 is the bold weight on Qt 5's font-weight scale; a row counts only if
                // all four cells match.
                all = all && cell->foreground().color() == QColor(0, 255, 0) &&
                      cell->font().weight() == 75;
            }
            if (all)
                rows.push_back(row);
        }
        return rows;
    }
    void doubleClickRow(int row) {
        // The centre of the Block cell lies inside the row whatever widths the other columns get.
        const QRect cell = table()->visualItemRect(table()->item(row, 1));
        // The sequence a window system delivers for a double-click.
        QWidget* viewport = table()->viewport();
        test::click(viewport, cell.center());
        test::sendMouse(viewport, QEvent::MouseButtonDblClick, cell.center(), Qt::LeftButton,
                        Qt::LeftButton);
        test::release(viewport, cell.center());
    }

    EventMenuWidget widget;
};

} // namespace

// These object names and captions are what the other tests, and clickFilter, use to find the
// controls.
TEST_F(EventMenuWidgetTest, FormShowsFourFiltersAndFourColumns) {
    EXPECT_EQ(widget.objectName(), "EventMenuWidget");
    EXPECT_EQ(widget.windowTitle(), "Form");
    const std::pair<const char*, const char*> buttons[] = {{"allBtn", "All"},
                                                           {"eventBtn", "Event"},
                                                           {"normalBtn", "Driving"},
                                                           {"parkingBtn", "Parking"}};
    for (const auto& [name, caption] : buttons) {
        auto* button = widget.findChild<QPushButton*>(name);
        ASSERT_TRUE(button) << name;
        EXPECT_EQ(button->text(), caption);
        EXPECT_EQ(button->height(), 30) << name;
    }
    ASSERT_TRUE(table());
    EXPECT_EQ(table()->columnCount(), 4);
    const char* headers[] = {"No.", "Block", "DateTime", "Event"};
    // Only three widths are fixed, because the last section stretches to fill the rest.
    const int widths[] = {45, 50, 165};
    for (int c = 0; c < 4; ++c)
        EXPECT_EQ(table()->horizontalHeaderItem(c)->text(), headers[c]);
    for (int c = 0; c < 3; ++c)
        EXPECT_EQ(table()->columnWidth(c), widths[c]) << c;
    EXPECT_TRUE(table()->horizontalHeader()->stretchLastSection());
    EXPECT_EQ(table()->editTriggers(), QAbstractItemView::NoEditTriggers);
    EXPECT_EQ(table()->selectionBehavior(), QAbstractItemView::SelectRows);
    EXPECT_EQ(table()->selectionMode(), QAbstractItemView::SingleSelection);
    // Nothing has been added yet, so the table starts empty.
    EXPECT_EQ(table()->rowCount(), 0);
}

TEST_F(EventMenuWidgetTest, BankMediaRowsAndFilters) {
    // Flag 1 marks an event, so entries 1, 3 and 4 are events and entries 0 and 2 are not.
    fillBanks({0, 1, 0, 1, 1});
    EXPECT_EQ(column(0), QStringList({"0", "1", "2", "3", "4"}));
    EXPECT_EQ(column(1), QStringList({"700", "701", "702", "703", "704"}));
    // kFirstStart is turned into local time, so this text only matches in the time zone named
    // beside kFirstStart.
    EXPECT_EQ(table()->item(0, 2)->text(), "2023/11/15 07:13:20") << "start in local time";
    // A flag of 1 gives the "Event" label; a flag of 0 leaves the cell empty.
    EXPECT_EQ(column(3), QStringList({"", "Event", "", "Event", "Event"}));
    EXPECT_EQ(table()->item(1, 0)->textAlignment(), int(Qt::AlignCenter));
    EXPECT_EQ(table()->item(1, 0)->background().color(), QColor(30, 30, 30));

    // The filters are clicked one after another on the same widget. Each list is the expected No.
    // column: Driving keeps the flag-0 entries, and the final All brings back all five.
    const std::pair<const char*, QStringList> filters[] = {
        {"eventBtn", {"1", "3", "4"}},
        {"normalBtn", {"0", "2"}},
        {"parkingBtn", {"0", "2"}}, // bank media have no parking flag
        {"allBtn", {"0", "1", "2", "3", "4"}},
    };
    for (const auto& [button, rows] : filters) {
        clickFilter(button);
        EXPECT_EQ(column(0), rows) << button;
    }
}

TEST_F(EventMenuWidgetTest, DamagedEntriesAreListedAndMarked) {
    // The banks are built by hand here so that each one can carry its own damage value. Serials
    // run 800..802 and only the middle bank is an event.
    std::vector<BankEntry> banks(3);
    const EntryDamage damages[] = {EntryDamage::None, EntryDamage::CutShort,
                                   EntryDamage::ImpossibleTimes};
    for (size_t i = 0; i < banks.size(); ++i) {
        banks[i].startTime = kFirstStart + 60 * int64_t(i);
        banks[i].endTime = banks[i].startTime + 60;
        banks[i].bankSerial = uint32_t(800 + i);
        banks[i].eventFlag = i == 1 ? 1 : 0;
        banks[i].damage = damages[i];
    }
    widget.setMediaKind(kBankMedia);
    for (const EventItem& item : makeEventItems(banks))
        widget.addItem(new EventItem(item));
    // Selecting row 0 before the refresh makes it the highlighted row, so the colour check on row
    // 0 at the end compares against a row that is not damaged.
    widget.selectRow(0);
    widget.refreshTable();
    const struct {
        const char* label;
        const char* tooltip;
    } rows[] = {{"", ""}, {"Event (damaged)", "cut short"}, {"Damaged", "clock was never set"}};
    for (int row = 0; row < 3; ++row) {
        EXPECT_EQ(table()->item(row, 3)->text(), rows[row].label) << row;
        for (int c = 0; c < 4; ++c)
            EXPECT_TRUE(table()->item(row, c)->toolTip().contains(rows[row].tooltip)) << row;
    }
    // The damaged row's number cell is drawn in orange.
    EXPECT_EQ(table()->item(1, 0)->foreground().color(), QColor(255, 150, 40));
    EXPECT_NE(table()->item(0, 2)->foreground().color(), QColor(255, 150, 40));
    // Damaged entries stay playable: a double-click hands them out like any other.
    QSignalSpy chosen(&widget, &EventMenuWidget::itemSelected);
    doubleClickRow(1);
    ASSERT_EQ(chosen.count(), 1);
    EXPECT_EQ(chosen.at(0).at(0).value<EventItem*>()->entry.damage, EntryDamage::CutShort);
    // The screenshot goes to the temporary folder so it can be looked at by hand; nothing asserts
    // on it.
    widget.grab().save(QDir::tempPath() + "/korvex-event-list-damaged.png");
}

TEST_F(EventMenuWidgetTest, RecordingMediaFilesEntriesByTheirFlags) {
    fillRecordings({
        {0, 0, 0, 0}, // normal recording while driving
        {1, 0, 1, 1}, // impact and overspeed while driving
        {1, 1, 1, 0}, // impact while parked
        {0, 1, 0, 0}, // normal recording while parked
    });
    EXPECT_EQ(column(0), QStringList({"0", "1", "2", "3"}));
    EXPECT_EQ(column(3), QStringList({"", "DE(I----O-)", "DE(I------)", ""}));

    // Event keeps recordingClass 1 (entries 1 and 2), Driving keeps parking 0 (entries 0 and 1),
    // and Parking keeps parking 1 (entries 2 and 3). Entry 1 is therefore in both Event and
    // Driving.
    const std::pair<const char*, QStringList> filters[] = {
        {"eventBtn", {"1", "2"}},
        {"normalBtn", {"0", "1"}},
        {"parkingBtn", {"2", "3"}},
    };
    for (const auto& [button, rows] : filters) {
        clickFilter(button);
        EXPECT_EQ(column(0), rows) << button;
    }
}

// The marker shows whether the table was rebuilt. Clicking All while it is already the active
// filter keeps the marker; switching away and back rebuilds the rows from the items and wipes it.
TEST_F(EventMenuWidgetTest, SameFilterAgainLeavesTheTableAlone) {
    fillBanks({0, 1});
    table()->item(0, 3)->setText("marker");
    clickFilter("allBtn");
    EXPECT_EQ(table()->item(0, 3)->text(), "marker");
    clickFilter("eventBtn");
    clickFilter("allBtn");
    EXPECT_EQ(table()->item(0, 3)->text(), "");
}

TEST_F(EventMenuWidgetTest, SelectionIsARowNumberAcrossFilters) {
    // The Event list holds entries 0, 2, 3 and 5. The selection keeps row number 3, which now
    // shows entry 5 rather than entry 3.
    fillBanks({1, 0, 1, 1, 0, 1});
    widget.selectRow(3);
    EXPECT_EQ(highlightedRows(), std::vector<int>{3});
    EXPECT_EQ(table()->currentRow(), 3);
    clickFilter("eventBtn");
    EXPECT_EQ(widget.selectedRow(), 3);
    EXPECT_EQ(highlightedRows(), std::vector<int>{3});
    EXPECT_EQ(table()->item(3, 0)->text(), "5") << "row 3 of the Event list";
}

// selectedRow reports the requested 10 even with only three rows, while the table keeps row 2
// current and highlighted.
TEST_F(EventMenuWidgetTest, SelectRowOutsideTheListKeepsTheTable) {
    fillBanks({0, 0, 0});
    widget.selectRow(2);
    widget.selectRow(10);
    EXPECT_EQ(widget.selectedRow(), 10);
    EXPECT_EQ(table()->currentRow(), 2);
    EXPECT_EQ(highlightedRows(), std::vector<int>{2}) << "the table was not rebuilt";
}

TEST_F(EventMenuWidgetTest, DoubleClickOnBankRowEmitsThatEntry) {
    // Under the Event filter the rows are entries 1 and 3, so row 1 is entry 3 with block 700 + 3
    // = 703.
    fillBanks({0, 1, 0, 1});
    QSignalSpy banks(&widget, &EventMenuWidget::itemSelected);
    // Bank media must only fire itemSelected; the recording signal is spied on to prove that it
    // stays silent.
    QSignalSpy recordings(&widget, &EventMenuWidget::itemVelsorSelected);
    clickFilter("eventBtn");
    doubleClickRow(1);
    ASSERT_EQ(banks.count(), 1);
    EXPECT_EQ(recordings.count(), 0);
    auto* item = banks.at(0).at(0).value<EventItem*>();
    ASSERT_TRUE(item);
    EXPECT_EQ(item->index, 3u);
    EXPECT_EQ(item->block, 703u);
    EXPECT_EQ(widget.selectedRow(), 1);
    EXPECT_EQ(highlightedRows(), std::vector<int>{1});
    // After the double-click, currentEventItem returns the same pointer that the signal carried.
    EXPECT_EQ(widget.currentEventItem(), item);
}

TEST_F(EventMenuWidgetTest, DoubleClickOnRecordingRowEmitsThatRecording) {
    // Entries 1 and 2 have the parking flag, so under Parking row 1 is entry 2, and only
    // itemVelsorSelected fires.
    fillRecordings({{0, 0, 0, 0}, {1, 1, 1, 0}, {0, 1, 0, 0}});
    QSignalSpy banks(&widget, &EventMenuWidget::itemSelected);
    QSignalSpy recordings(&widget, &EventMenuWidget::itemVelsorSelected);
    clickFilter("parkingBtn");
    doubleClickRow(1);
    ASSERT_EQ(recordings.count(), 1);
    EXPECT_EQ(banks.count(), 0);
    auto* item = recordings.at(0).at(0).value<VelsorEventItem*>();
    ASSERT_TRUE(item);
    EXPECT_EQ(item->index, 2u);
    EXPECT_EQ(widget.currentVelsorItem(), item);
}

// With no row selected, the current entry is the first row of the active filter: entry 0 under All
// and entry 1 under Event. A selected row past the end gives null instead of falling back.
TEST_F(EventMenuWidgetTest, CurrentEntryIsTheFirstWhileNoneIsSelected) {
    EXPECT_EQ(widget.currentEventItem(), nullptr) << "empty list";
    fillBanks({0, 1, 1});
    EventItem* first = widget.currentEventItem();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->index, 0u);
    clickFilter("eventBtn");
    ASSERT_TRUE(widget.currentEventItem());
    EXPECT_EQ(widget.currentEventItem()->index, 1u);
    widget.selectRow(5);
    EXPECT_EQ(widget.currentEventItem(), nullptr) << "row beyond the list";

    // A fresh widget switched to recording media has no items, so it also answers null.
    EventMenuWidget recordings;
    recordings.setMediaKind(kRecordingMedia);
    EXPECT_EQ(recordings.currentVelsorItem(), nullptr);
}

TEST_F(EventMenuWidgetTest, ClearingListsEmptiesThemAndDropsTheSelection) {
    fillBanks({0, 1, 1});
    widget.selectRow(1);
    // Clearing the All list also resets the selection to -1; the Event list still holds entries 1
    // and 2.
    widget.clearList(EventMenuWidget::kFilterAll);
    EXPECT_EQ(widget.selectedRow(), -1);
    EXPECT_EQ(table()->rowCount(), 0);
    clickFilter("eventBtn");
    EXPECT_EQ(column(0), QStringList({"1", "2"})) << "only the All list was emptied";

    // Newly opened media replace everything; nothing of the old media is listed any more.
    widget.clearAllLists();
    widget.clearList(EventMenuWidget::kFilterAll);
    // Only the new bank, entry 0, is listed. Driving is empty because that bank is an event and
    // the earlier non-event banks are gone.
    fillBanks({1});
    EXPECT_EQ(column(0), QStringList({"0"}));
    clickFilter("normalBtn");
    EXPECT_EQ(table()->rowCount(), 0);
}
