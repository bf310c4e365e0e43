// Hands the reader's catalogue to the event list, one entry per bank or recording.
#pragma once

namespace korvex {

class EventMenuWidget;
class Reader;

// Empties every list and files each catalogue entry of the reader's media kind into the All
// list and the lists of its classes, then shows the first rows. Returns the entries listed.
int fillEventList(EventMenuWidget& list, const Reader& reader);

} // namespace korvex
