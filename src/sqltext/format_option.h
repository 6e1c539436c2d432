#pragma once
// The SQL formatter's option record and its global instance, one of the program's option
// records (services/options.h): read and written there with the others.

namespace qv {

// The SQL formatter's layout, key FORMAT.
struct TFormatOption {
    int Indent = 4;
    int ItemReturn = 0;   // 0 one item per line, 1 no line break between items
    int ReservePos = 0;   // 0 reserved words right-aligned, 1 left-aligned
    int CommaPos = 0;     // 0 comma at the start of the line, 1 at the end
    int AndPos = 0;       // 0 AND/OR at the start of the line, 1 at the end
    int ReserveTrans = 0; // reserved words: 0 upper, 1 lower, 2 unchanged
    int ItemTrans = 0;    // other words: 0 upper, 1 lower, 2 unchanged

    bool operator==(const TFormatOption&) const = default;
};

extern TFormatOption FormatOption;

} // namespace qv
