// Ranges: rectangles of cells on one worksheet through which values and formats are read and
// written, and the font, fill and border facades they hand out. All indices of this interface are
// 1-based; the rectangle is kept 0-based.
//
// Getters read the effective format of the range's first cell; setters apply to every cell of the
// range (whole columns and whole rows go to the column and row tables; see XLSRange.cpp).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "runtime/Variant.h"
#include "xls/XLSStyles.h"

namespace plova::xls {

/// A 0-based rectangle.
struct TXLSRect {
    int32_t firstRow = 0, lastRow = 0, firstCol = 0, lastCol = 0;
    bool operator==(const TXLSRect&) const = default;
    int64_t rows() const { return int64_t(lastRow) - firstRow + 1; }
    int64_t cols() const { return int64_t(lastCol) - firstCol + 1; }
};

/// Object-model codes used by ranges (see also xlcode in XLSStyles.h).
namespace xlcode {
// horizontal alignment
inline constexpr int xlGeneral = 1;
inline constexpr int xlLeft = -4131;
inline constexpr int xlCenter = -4108;
inline constexpr int xlRight = -4152;
inline constexpr int xlFill = 5;
inline constexpr int xlJustify = -4130;
inline constexpr int xlCenterAcrossSelection = 7;
inline constexpr int xlDistributed = -4117;
// vertical alignment (xlCenter, xlJustify, xlDistributed as above)
inline constexpr int xlTop = -4160;
inline constexpr int xlBottom = -4107;
// border edges
inline constexpr int xlDiagonalDown = 5;
inline constexpr int xlDiagonalUp = 6;
inline constexpr int xlEdgeLeft = 7;
inline constexpr int xlEdgeTop = 8;
inline constexpr int xlEdgeBottom = 9;
inline constexpr int xlEdgeRight = 10;
inline constexpr int xlInsideVertical = 11;
inline constexpr int xlInsideHorizontal = 12;
inline constexpr int xlAround = 13;   ///< all four outer edges
inline constexpr int xlInside = 14;   ///< both inside kinds
// underline
inline constexpr int xlUnderlineStyleNone = -4142;
inline constexpr int xlUnderlineStyleSingle = 2;
inline constexpr int xlUnderlineStyleDouble = -4119;
inline constexpr int xlUnderlineStyleSingleAccounting = 4;
inline constexpr int xlUnderlineStyleDoubleAccounting = 5;
// fill pattern
inline constexpr int xlPatternSolid = 1;
}  // namespace xlcode

class IXLSRange;
class IXLSRowsRange;
class IXLSColsRange;
class IXLSFont;
class IXLSInterior;
class IXLSBorders;
class IXLSBorder;
/// Base of range and facade objects: they live as long as a TXLSPtr holds them. The count is a plain
/// integer, like the workbook's own handle count: a workbook with its ranges and facades is used from one
/// thread at a time, and an export makes and drops several of these objects per cell.
///
/// An object can also live inside another one (the facades a range hands out live inside the range): its
/// handles then count on that owner, which frees both when its last handle goes.
class TXLSCounted {
public:
    TXLSCounted() noexcept : m_owner(this) {}
    TXLSCounted(const TXLSCounted&) = delete;
    TXLSCounted& operator=(const TXLSCounted&) = delete;

    void AddHandle() const noexcept { ++m_owner->m_handles; }
    void ReleaseHandle() const noexcept {
        const TXLSCounted* owner = m_owner;
        if (--owner->m_handles == 0) const_cast<TXLSCounted*>(owner)->LastHandleGone();
    }

protected:
    virtual ~TXLSCounted() = default;
    /// The last handle went: frees the object, unless it keeps itself for another use.
    virtual void LastHandleGone() noexcept { delete this; }
    /// Makes this object a part of @p owner (before any handle to it exists).
    void CountOn(const TXLSCounted* owner) noexcept { m_owner = owner; }

private:
    const TXLSCounted* m_owner;
    mutable int32_t m_handles = 0;
};

/// Holds a range or facade object, as a shared pointer would (copies share it; the last one frees it).
template <class T>
class TXLSPtr {
public:
    TXLSPtr() noexcept = default;
    TXLSPtr(std::nullptr_t) noexcept {}
    /// Takes a new object (or one already held elsewhere: the count goes up either way).
    explicit TXLSPtr(T* p) noexcept : m_p(p) {
        if (m_p) m_p->AddHandle();
    }
    TXLSPtr(const TXLSPtr& o) noexcept : TXLSPtr(o.m_p) {}
    TXLSPtr(TXLSPtr&& o) noexcept : m_p(o.m_p) { o.m_p = nullptr; }
    template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    TXLSPtr(const TXLSPtr<U>& o) noexcept : TXLSPtr(static_cast<T*>(o.get())) {}
    template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    TXLSPtr(TXLSPtr<U>&& o) noexcept : m_p(o.detach()) {}
    ~TXLSPtr() {
        if (m_p) m_p->ReleaseHandle();
    }
    TXLSPtr& operator=(TXLSPtr o) noexcept {
        std::swap(m_p, o.m_p);
        return *this;
    }

    T* get() const noexcept { return m_p; }
    T* operator->() const noexcept { return m_p; }
    T& operator*() const noexcept { return *m_p; }
    explicit operator bool() const noexcept { return m_p != nullptr; }
    void reset() noexcept { TXLSPtr().swap(*this); }
    void swap(TXLSPtr& o) noexcept { std::swap(m_p, o.m_p); }
    /// Lets go of the object without releasing it (the caller takes over this pointer's count).
    T* detach() noexcept {
        T* p = m_p;
        m_p = nullptr;
        return p;
    }

    friend bool operator==(const TXLSPtr& a, const TXLSPtr& b) noexcept { return a.m_p == b.m_p; }
    friend bool operator==(const TXLSPtr& a, std::nullptr_t) noexcept { return a.m_p == nullptr; }

private:
    T* m_p = nullptr;
};

using IXLSRangePtr = TXLSPtr<IXLSRange>;
using IXLSRowsRangePtr = TXLSPtr<IXLSRowsRange>;
using IXLSColsRangePtr = TXLSPtr<IXLSColsRange>;
using IXLSFontPtr = TXLSPtr<IXLSFont>;
using IXLSInteriorPtr = TXLSPtr<IXLSInterior>;
using IXLSBordersPtr = TXLSPtr<IXLSBorders>;
using IXLSBorderPtr = TXLSPtr<IXLSBorder>;

class IXLSFont : public TXLSCounted {
public:
    virtual std::u16string Name() const = 0;
    virtual void setName(std::u16string_view name) = 0;
    /// Points.
    virtual double Size() const = 0;
    virtual void setSize(double points) = 0;
    virtual bool Bold() const = 0;
    virtual void setBold(bool v) = 0;
    virtual bool Italic() const = 0;
    virtual void setItalic(bool v) = 0;
    virtual bool Strikethrough() const = 0;
    virtual void setStrikethrough(bool v) = 0;
    /// -4142 none, 2 single, -4119 double, 4 single accounting, 5 double accounting; others ignored.
    virtual int Underline() const = 0;
    virtual void setUnderline(int code) = 0;
    /// RGB 0x00BBGGRR.
    virtual uint32_t Color() const = 0;
    virtual void setColor(uint32_t rgb) = 0;
    /// 1..56 palette positions; 0 and -4142 none; -4105 automatic; others ignored.
    virtual int ColorIndex() const = 0;
    virtual void setColorIndex(int index) = 0;
    virtual uint8_t Charset() const = 0;
    virtual void setCharset(uint8_t charset) = 0;
};

class IXLSInterior : public TXLSCounted {
public:
    /// The fill's main colour as RGB; setting it on a cell without fill makes the fill solid.
    virtual uint32_t Color() const = 0;
    virtual void setColor(uint32_t rgb) = 0;
    virtual int ColorIndex() const = 0;
    virtual void setColorIndex(int index) = 0;
    /// Pattern codes: 1 or -4105 solid, -4142 none, the pattern codes of the format tables.
    virtual int Pattern() const = 0;
    virtual void setPattern(int code) = 0;
    virtual uint32_t PatternColor() const = 0;
    virtual void setPatternColor(uint32_t rgb) = 0;
    virtual int PatternColorIndex() const = 0;
    virtual void setPatternColorIndex(int index) = 0;
};

class IXLSBorder : public TXLSCounted {
public:
    /// 1 continuous, -4115 dash, -4118 dot, -4119 double, 4 dash-dot, 5 dash-dot-dot,
    /// 13 slanted dash-dot, -4142 none.
    virtual int LineStyle() const = 0;
    virtual void setLineStyle(int style) = 0;
    /// 1 hairline, 2 thin, -4138 medium, 4 thick.
    virtual int Weight() const = 0;
    virtual void setWeight(int weight) = 0;
    virtual uint32_t Color() const = 0;
    virtual void setColor(uint32_t rgb) = 0;
    virtual int ColorIndex() const = 0;
    virtual void setColorIndex(int index) = 0;
};

/// All four edges of every cell of a range, and the single edges through Item.
class IXLSBorders : public TXLSCounted {
public:
    virtual void setLineStyle(int style) = 0;
    virtual void setWeight(int weight) = 0;
    virtual void setColor(uint32_t rgb) = 0;
    virtual void setColorIndex(int index) = 0;
    /// Edge codes 5..14 (xlDiagonalDown .. xlInside).
    virtual IXLSBorderPtr Item(int edge) = 0;
};

class IXLSRange : public TXLSCounted {
public:

    /// 0-based rectangle of the range.
    virtual const TXLSRect& Rect() const = 0;
    /// The single cell (FirstRow + row - 1, FirstCol + col - 1); raises "Invalid row/column index"
    /// outside the grid.
    virtual IXLSRangePtr Item(int row, int col) = 0;

    /// A scalar goes into every cell; an array of one or two dimensions is spread over the range.
    virtual void setValue(const rt::Variant& v) = 0;
    /// Null for a blank, missing or covered cell; a two-dimensional 0-based array for several cells.
    virtual rt::Variant Value() = 0;

    virtual IXLSRowsRangePtr Rows() = 0;
    virtual IXLSColsRangePtr Columns() = 0;
    virtual IXLSRowsRangePtr EntireRow() = 0;
    virtual IXLSColsRangePtr EntireColumn() = 0;
    virtual int Row() const = 0;
    virtual int Column() const = 0;
    /// Number of cells (the rows and columns views count rows or columns).
    virtual int64_t Count() const = 0;

    virtual IXLSFontPtr Font() = 0;
    virtual IXLSInteriorPtr Interior() = 0;
    virtual IXLSBordersPtr Borders() = 0;

    virtual std::u16string NumberFormat() = 0;
    virtual void setNumberFormat(std::u16string_view text) = 0;
    /// Object-model codes; codes outside the tables are ignored.
    virtual int HorizontalAlignment() = 0;
    virtual void setHorizontalAlignment(int code) = 0;
    virtual int VerticalAlignment() = 0;
    virtual void setVerticalAlignment(int code) = 0;
    virtual bool WrapText() = 0;
    virtual void setWrapText(bool v) = 0;

    /// Characters; values above 255 are stored as 255. An array of one dimension gives one width per
    /// column.
    virtual double ColumnWidth() = 0;
    virtual void setColumnWidth(const rt::Variant& width) = 0;
    /// Points, brought to a quarter point; 0 for a hidden row.
    virtual double RowHeight() = 0;
    virtual void setRowHeight(double points) = 0;

    /// across: each row becomes its own merged area.
    virtual void Merge(bool across = false) = 0;
    /// The argument form: true when v is true or a number above 0.
    virtual void Merge(const rt::Variant& across) = 0;
    virtual void UnMerge() = 0;
    virtual bool MergeCells() = 0;
    virtual IXLSRangePtr MergeArea() = 0;

    /// Stored cells become blank; formats stay.
    virtual void ClearContents() = 0;
    /// As ClearContents, and stored cells lose their own format.
    virtual void Clear() = 0;
};

/// Rows view: Count is the number of rows, Item(i) the i-th row (counting and indexing by columns).
class IXLSRowsRange : public IXLSRange {
public:
    using IXLSRange::Item;
    virtual IXLSColsRangePtr Item(int index) = 0;
    /// 1 clears, 2..8 set; reading gives the largest level, 1 when none.
    virtual int OutlineLevel() = 0;
    virtual void setOutlineLevel(int level) = 0;
};

/// Columns view: Count is the number of columns, Item(i) the i-th column (counting by rows).
class IXLSColsRange : public IXLSRange {
public:
    using IXLSRange::Item;
    virtual IXLSRowsRangePtr Item(int index) = 0;
    virtual int OutlineLevel() = 0;
    virtual void setOutlineLevel(int level) = 0;
};

/// Unit conversions of column widths and row heights (nearest integers go to the even one on halves).
namespace xlsunits {
/// Characters -> 1/256 of a character, values above 255 stored as 255 characters.
uint16_t ColumnWidthToStored(double chars);
/// 1/256 of a character -> characters to the nearest hundredth.
double StoredToColumnWidth(uint16_t stored);
/// Points -> twentieths of a point after bringing the height to a quarter point.
uint16_t RowHeightToStored(double points);
/// Twentieths of a point -> points to the nearest quarter point.
double StoredToRowHeight(uint16_t twips);
}  // namespace xlsunits

}  // namespace plova::xls
