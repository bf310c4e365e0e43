/*
 * Holds the fixed list of time-zone codes the recorder stores, each with its minute offset and the
 * label the dialogs show, and looks a row up by code.
 */
#include "TimeZoneTable.h"

namespace korvex::config {

// The function-local static is built on the first call, and the same vector is returned to every
// caller.
const std::vector<TimeZoneRow>& timeZoneRows() {
    // The code is the offset in quarter hours, but for "GMT +06:30", which the recorder stores
    // as 27.
    static const std::vector<TimeZoneRow> rows = {
        {-48, -720, "GMT -12:00"}, {-44, -660, "GMT -11:00"}, {-40, -600, "GMT -10:00"},
        {-38, -570, "GMT -09:30"}, {-36, -540, "GMT -09:00"}, {-32, -480, "GMT -08:00"},
        {-28, -420, "GMT -07:00"}, {-24, -360, "GMT -06:00"}, {-20, -300, "GMT -05:00"},
        {-18, -270, "GMT -04:30"}, {-16, -240, "GMT -04:00"}, {-14, -210, "GMT -03:30"},
        {-12, -180, "GMT -03:00"}, {-8, -120, "GMT -02:00"},  {-4, -60, "GMT -01:00"},
        {0, 0, "GMT  00:00"},      {4, 60, "GMT +01:00"},     {8, 120, "GMT +02:00"},
        {12, 180, "GMT +03:00"},   {14, 210, "GMT +03:30"},   {16, 240, "GMT +04:00"},
        {18, 270, "GMT +04:30"},   {20, 300, "GMT +05:00"},   {22, 330, "GMT +05:30"},
        {23, 345, "GMT +05:45"},   {24, 360, "GMT +06:00"},   {27, 390, "GMT +06:30"},
        {28, 420, "GMT +07:00"},   {32, 480, "GMT +08:00"},   {35, 525, "GMT +08:45"},
        {36, 540, "GMT +09:00"},   {38, 570, "GMT +09:30"},   {40, 600, "GMT +10:00"},
        {42, 630, "GMT +10:30"},   {44, 660, "GMT +11:00"},   {46, 690, "GMT +11:30"},
        {48, 720, "GMT +12:00"},   {51, 765, "GMT +12:45"},   {52, 780, "GMT +13:00"},
        {56, 840, "GMT +14:00"},
    };
    return rows;
}

std::optional<TimeZoneRow> timeZoneOfCode(int code) {
    // A linear scan of the rows; a code between rows, such as 26, finds none.
    for (const TimeZoneRow& row : timeZoneRows())
        if (row.code == code)
            return row;
    return std::nullopt;
}

} // namespace korvex::config
