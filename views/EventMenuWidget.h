// The list of recordings beside the video: four filters over the catalogue entries of the
// opened media and a double-click that hands an entry to playback.
#pragma once

#include "EventItems.h"

#include <QList>
#include <QWidget>

#include <memory>
#include <unordered_set>

namespace Ui {
class EventMenuWidget;
}

namespace korvex {

class EventMenuWidget : public QWidget {
    Q_OBJECT
public:
    // Filter modes of the four buttons.
    enum Filter { kFilterAll = 0, kFilterEvent = 1, kFilterDriving = 3, kFilterParking = 4 };

    explicit EventMenuWidget(QWidget* parent = nullptr);
    ~EventMenuWidget() override;

    void setMediaKind(int kind);
    int mediaKind() const { return mediaKind_; }
    int filterMode() const { return filterMode_; }
    // A row of the current filter's list, -1 for none.
    int selectedRow() const { return selectedRow_; }

    // Bank media. The widget owns every entry handed to it, whatever list it went to, and
    // deletes it once; an entry may go into several lists.
    void appendAllItem(EventItem* item);
    void appendEventItem(EventItem* item);
    void appendNormalItem(EventItem* item); // no event flag: shown by Driving and Parking
    // Per-recording media.
    void appendVelsorAllItem(VelsorEventItem* item);
    void appendVelsorEventItem(VelsorEventItem* item);
    void appendVelsorDrivingItem(VelsorEventItem* item);
    void appendVelsorParkingItem(VelsorEventItem* item);
    // Files an entry into the All list and, by its own flags, into the other lists.
    void addItem(EventItem* item);
    void addItem(VelsorEventItem* item);

    // The entry at the selected row (the first one while none is selected), or null.
    EventItem* currentEventItem();
    VelsorEventItem* currentVelsorItem();
    // Every entry of the current media kind, in catalogue order.
    QList<EventItem*> allEventItems() const { return all_; }
    QList<VelsorEventItem*> allVelsorItems() const { return velsorAll_; }

    // Moves the highlight without starting playback.
    void selectRow(int index);
    // Empties the list of one filter mode of the current media kind and drops the selection.
    void clearList(int mode);
    // Empties every list of both media kinds; table and selection stay as they are.
    void clearAllLists();

public slots:
    void refreshTable();

signals:
    void itemSelected(korvex::EventItem* item);
    void itemVelsorSelected(korvex::VelsorEventItem* item);

private slots:
    void on_allBtn_clicked();
    void on_eventBtn_clicked();
    void on_normalBtn_clicked();
    void on_parkingBtn_clicked();
    void on_tableWidget_cellDoubleClicked(int row, int column);

private:
    void setFilter(int mode);
    QList<EventItem*>& bankListFor(int mode);
    QList<VelsorEventItem*>* velsorListFor(int mode); // null for a mode without a list
    int currentListSize();
    // A damaged entry is listed in its own colour with "(damaged)" and a tooltip saying why.
    void fillRow(int row, int number, uint32_t block, const QDateTime& start, const QString& label,
                 EntryDamage damage);
    void releaseUnlisted();

    std::unique_ptr<Ui::EventMenuWidget> ui;
    int mediaKind_ = kBankMedia;
    int filterMode_ = kFilterAll;
    int selectedRow_ = -1;

    QList<EventItem*> all_;
    QList<EventItem*> event_;
    QList<EventItem*> normal_;
    QList<VelsorEventItem*> velsorAll_;
    QList<VelsorEventItem*> velsorEvent_;
    QList<VelsorEventItem*> velsorDriving_;
    QList<VelsorEventItem*> velsorParking_;

    std::unordered_set<EventItem*> ownedBank_;
    std::unordered_set<VelsorEventItem*> ownedVelsor_;
};

} // namespace korvex
