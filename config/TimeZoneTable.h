// The recorder's time-zone setting ("System/GMT"): a code in quarter hours, one of the 40 rows
// the setup dialogs offer.
#pragma once

#include <QString>

#include <optional>
#include <vector>

namespace korvex::config {

struct TimeZoneRow {
    int code;          // as stored on the card
    int minutes;       // offset east of UTC
    const char* label; // "GMT +09:00"; "GMT  00:00" with two blanks
};

// The rows in the order the setup dialogs list them.
const std::vector<TimeZoneRow>& timeZoneRows();

// The row of a stored code; none for a code no row holds (a damaged or unset setting).
std::optional<TimeZoneRow> timeZoneOfCode(int code);

} // namespace korvex::config
