/*
 * Builds the event list from the reader's catalogue, using the catalogue and item type of the
 * reader's media kind. It also tells the list that media kind, and it refreshes the table once all
 * entries are added.
 */
#include "EventListFilling.h"

#include "EventItems.h"
#include "EventMenuWidget.h"
#include "Reader.h"

namespace korvex {

// Clears the lists before setting the kind, so entries of the previous media never mix with the
// new ones. Empty catalogues leave the lists empty and return 0.
int fillEventList(EventMenuWidget& list, const Reader& reader) {
    list.clearAllLists();
    const int kind = reader.mediaKind();
    list.setMediaKind(kind);
    int count = 0;
    if (kind == kRecordingMedia) {
        for (const VelsorEventItem& item : makeVelsorEventItems(reader.recordingCatalogue())) {
            // Each item made by makeVelsorEventItems is copied onto the heap and handed to
            // addItem.
            list.addItem(new VelsorEventItem(item));
            ++count;
        }
    } else {
        for (const EventItem& item : makeEventItems(reader.bankCatalogue())) {
            list.addItem(new EventItem(item));
            ++count;
        }
    }
    // Runs only once, after every item is in, rather than once per item.
    list.refreshTable();
    return count;
}

} // namespace korvex
