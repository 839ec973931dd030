// A1 cell addresses ("B2", "$C$5", "c7") as ranges take them.
#pragma once

#include <cstdint>
#include <string_view>

namespace plova::xls {

/// Results of ParseA1: 1 on success, otherwise the reason the address was refused.
enum TXLSA1Result : int {
    a1Ok = 1,
    a1TooShort = -1,     ///< fewer than 2 characters
    a1NoLetter = -2,     ///< no column letter
    a1NoRow = -3,        ///< nothing after the column
    a1NotDigits = -4,    ///< the row is not made of decimal digits
    a1RowOutside = -5,   ///< row outside 1..1048576
    a1ColOutside = -6,   ///< column outside A..XFD
};

/// Parses an address into a 0-based row and column. One "$" may stand before the letters and one
/// before the digits; letters are case-insensitive. row and col are set only on success. When both the
/// row and the column are outside the grid the column's code is returned.
int ParseA1(std::u16string_view text, int32_t& row, int32_t& col);

}  // namespace plova::xls
