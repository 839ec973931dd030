#include "xls/XLSA1.h"

#include "xls/XLSCellHeap.h"

namespace plova::xls {

int ParseA1(std::u16string_view s, int32_t& row, int32_t& col) {
    if (s.size() < 2) return a1TooShort;
    size_t i = 0;
    if (s[i] == u'$') ++i;
    int64_t c = 0;
    size_t letters = 0;
    for (; i < s.size(); ++i, ++letters) {
        char16_t ch = s[i];
        int v;
        if (ch >= u'A' && ch <= u'Z') v = ch - u'A' + 1;
        else if (ch >= u'a' && ch <= u'z') v = ch - u'a' + 1;
        else break;
        // Stop growing once far outside the grid; the value only has to stay "too large".
        if (c <= kXLSMaxCol + 1) c = c * 26 + v;
    }
    if (letters == 0) return a1NoLetter;
    if (i < s.size() && s[i] == u'$') ++i;
    if (i >= s.size()) return a1NoRow;
    int64_t r = 0;
    for (; i < s.size(); ++i) {
        char16_t ch = s[i];
        if (ch < u'0' || ch > u'9') return a1NotDigits;
        if (r <= kXLSMaxRow + 1) r = r * 10 + (ch - u'0');
    }
    const int64_t r0 = r - 1, c0 = c - 1;
    int result = a1Ok;
    if (r0 < 0 || r0 > kXLSMaxRow) result = a1RowOutside;
    if (c0 < 0 || c0 > kXLSMaxCol) result = a1ColOutside;
    if (result != a1Ok) return result;
    row = static_cast<int32_t>(r0);
    col = static_cast<int32_t>(c0);
    return a1Ok;
}

}  // namespace plova::xls
