#include "xls/XLSRange.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <memory>
#include <new>
#include <optional>
#include <vector>

#include "runtime/Exceptions.h"
#include "xls/XLSWorkbook.h"

namespace plova::xls {

namespace {

using rt::Variant;
using rt::VarType;

constexpr TXLSRect kWholeGrid{0, kXLSMaxRow, 0, kXLSMaxCol};

[[noreturn]] void invalidIndex() { throw rt::Exception("Invalid row/column index"); }

/// Nearest integer, a value exactly halfway going to the even one.
double roundEven(double v) { return std::nearbyint(v); }

// ---------------------------------------------------------------------------------------------
// Recycling range objects

// A caller formats a cell through a range and its facades that live for a statement each, so an export
// makes a range per cell. Ranges are counted by TXLSPtr (no separate control block, no atomic count) and
// carry their facades inside (TXLSFacades); a sheet keeps the last released range for its next one
// (TXLSRange::LastHandleGone), and the memory of the others is kept in a short per-thread list of free
// blocks by size and handed out again, instead of going back to the heap each time.
// Address sanitizer builds use the heap directly, so that a use after release is still reported,
// unless PLOVA_XLS_RECYCLE is given (the tests also run the model with recycling on).
#ifndef PLOVA_XLS_RECYCLE
#if defined(__SANITIZE_ADDRESS__)
#define PLOVA_XLS_RECYCLE 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define PLOVA_XLS_RECYCLE 0
#endif
#endif
#endif
#ifndef PLOVA_XLS_RECYCLE
#define PLOVA_XLS_RECYCLE 1
#endif

#if PLOVA_XLS_RECYCLE
class FreeBlocks {
public:
    static constexpr std::size_t kGranule = 16;  // operator new's alignment
    static constexpr std::size_t kClasses = 33;  // blocks up to 512 bytes (a range with its facades)
    static constexpr std::size_t kKeep = 64;     // free blocks kept per size

    ~FreeBlocks() {
        for (Node*& head : m_head) {
            while (head) {
                Node* n = head;
                head = n->next;
                ::operator delete(n);
            }
        }
    }
    void* take(std::size_t bytes) {
        const std::size_t c = (bytes + kGranule - 1) / kGranule;
        if (c >= kClasses) return ::operator new(bytes);
        if (Node* n = m_head[c]) {
            m_head[c] = n->next;
            --m_count[c];
            return n;
        }
        return ::operator new(c * kGranule);
    }
    void give(void* p, std::size_t bytes) noexcept {
        const std::size_t c = (bytes + kGranule - 1) / kGranule;
        if (c < kClasses && m_count[c] < kKeep) {
            m_head[c] = ::new (p) Node{m_head[c]};
            ++m_count[c];
            return;
        }
        ::operator delete(p);
    }

private:
    struct Node {
        Node* next;
    };
    Node* m_head[kClasses] = {};
    std::size_t m_count[kClasses] = {};
};

thread_local FreeBlocks t_freeBlocks;

/// Range and facade classes take their memory from the per-thread free blocks.
struct Recycled {
    static void* operator new(std::size_t bytes) { return t_freeBlocks.take(bytes); }
    static void operator delete(void* p, std::size_t bytes) noexcept { t_freeBlocks.give(p, bytes); }
};
#else
struct Recycled {};
#endif

template <class T, class... Args>
TXLSPtr<T> makeObject(Args&&... args) {
    return TXLSPtr<T>(new T(std::forward<Args>(args)...));
}

// ---------------------------------------------------------------------------------------------
// Walking a rectangle

/// Calls fn(row, cell) for every stored cell of a rectangle, row by row.
template <class Fn>
void forEachStored(TXLSWorksheet& s, const TXLSRect& r, Fn&& fn) {
    TXLSRowInfoList& rows = s.RowInfo();
    TXLSCellHeap& heap = s.CellHeap();
    for (int32_t rr = rows.firstAtOrAfter(r.firstRow); rr >= 0 && rr <= r.lastRow; rr = rows.firstAtOrAfter(rr + 1)) {
        const TXLSRowInfo* ri = rows.entry(rr);
        if (!ri->hasCells() || ri->lastCol < r.firstCol || ri->firstCol > r.lastCol) continue;
        for (TXLSCellRef* c = heap.firstInRowFrom(rr, r.firstCol); c && c->col() <= r.lastCol; c = heap.nextInRow(rr, c)) {
            fn(rr, *c);
        }
    }
}

bool isCoveredMerged(TXLSCellHeap& heap, int32_t row, const TXLSCellRef& c) {
    const TXLSMergeInfo* m = heap.mergeInfo(row, c.col());
    return m && !m->isAnchor(row, c.col());
}

inline bool isCovered(TXLSCellHeap& heap, int32_t row, const TXLSCellRef& c) {
    return c.merged() && isCoveredMerged(heap, row, c);
}

// ---------------------------------------------------------------------------------------------
// Applying a format attribute

/// Derives cell formats through one XF setter and remembers the last source and result, so a run
/// of equally formatted cells costs one look-up. The source passed in holds one use for the caller;
/// the result returned holds it afterwards.
template <class F>
class Deriver {
public:
    Deriver(TXLSStyleXFs& xfs, F f) : m_xfs(xfs), m_f(std::move(f)) {}
    int32_t operator()(int32_t a) {
        if (a == m_from) {
            if (a != m_to) m_xfs.MoveRef(a, m_to);
            return m_to;
        }
        const int32_t b = m_f(a);
        m_from = a;
        m_to = b;
        return b;
    }

private:
    TXLSStyleXFs& m_xfs;
    F m_f;
    int32_t m_from = -1;
    int32_t m_to = -1;
};

/// Gives a position without an own format of the cell the format it inherits (the row's when it
/// carries one, else the column's) by deriving from that and storing the result in a cell; a
/// position whose inherited format is `skipFormat` already has the attribute and is left alone.
template <class D>
void deriveInherited(TXLSWorksheet& s, int32_t row, int32_t col, TXLSCellRef* cell, int32_t skipFormat, D& d) {
    TXLSCellHeap& heap = s.CellHeap();
    TXLSWorkbook& book = s.Workbook();
    int32_t a = heap.inheritedFormat(row, col);
    if (a == skipFormat) return;
    if (a <= 0) a = kXLSDefaultXF;
    book.xfAddRef(a);
    const int32_t b = d(a);
    if (b == a) {
        book.xfRelease(a);
        return;
    }
    if (!cell) {
        cell = heap.findOrCreate(row, col);
        if (cell->xf > 0) book.xfRelease(cell->xf);  // the use taken on creation; b carries ours
    }
    cell->xf = b;
}

/// Any rectangle but a single cell: whole columns go through the column table, whole rows through the
/// row table, any other rectangle cell by cell. Kept out of line, so the single-cell path stays small.
template <class F>
[[gnu::noinline]] void applyFormatRect(TXLSWorksheet& s, const TXLSRect& r, F f) {
    TXLSWorkbook& book = s.Workbook();
    TXLSStyleXFs& xfs = book.XFs();
    TXLSCellHeap& heap = s.CellHeap();
    TXLSRowInfoList& rows = s.RowInfo();
    TXLSColumnInfoList& cols = s.ColumnInfo();
    Deriver<F> d(xfs, std::move(f));
    const bool wholeColumns = r.firstRow == 0 && (r.lastRow == kXLSMaxRow97 || r.lastRow == kXLSMaxRow);
    const bool wholeRows = !wholeColumns && r.firstCol == 0 && (r.lastCol == kXLSMaxCol97 || r.lastCol == kXLSMaxCol);

    if (wholeColumns) {
        for (int32_t c = r.firstCol; c <= r.lastCol; ++c) {
            TXLSColumnInfo* ce = cols.entryCreate(c);
            int32_t a = ce->xf;
            if (a <= 0) {
                a = kXLSDefaultXF;
                book.xfAddRef(a);
            }
            const int32_t colFormat = d(a);
            cols.setFormat(c, colFormat, false);
            // Only rows with an entry can hold a cell or carry a format of their own; every other
            // position inherits the column's new format.
            for (int32_t rr = rows.firstAtOrAfter(r.firstRow); rr >= 0 && rr <= r.lastRow; rr = rows.firstAtOrAfter(rr + 1)) {
                TXLSCellRef* cell = heap.find(rr, c);
                if (cell && cell->xf > 0) {
                    cell->xf = d(cell->xf);
                } else {
                    deriveInherited(s, rr, c, cell, colFormat, d);
                }
            }
        }
        return;
    }

    if (wholeRows) {
        for (int32_t rr = r.firstRow; rr <= r.lastRow; ++rr) {
            const TXLSRowInfo* re = rows.entry(rr);
            const int32_t oldRowFormat = re && re->hasFormat ? re->xf : -1;
            // Stored cells of the row. Positions inheriting the row's format get the row's new one.
            if (re && re->hasCells()) {
                for (TXLSCellRef* c = heap.firstInRowFrom(rr, r.firstCol); c && c->col() <= r.lastCol; c = heap.nextInRow(rr, c)) {
                    if (c->xf > 0) {
                        c->xf = d(c->xf);
                    } else if (oldRowFormat < 0) {
                        deriveInherited(s, rr, c->col(), c, -1, d);
                    }
                }
            }
            // Positions of columns with settings: the row's format will hide the column's, so
            // they keep the column's attributes in a cell of their own.
            if (oldRowFormat < 0) {
                for (int32_t cc = cols.firstAtOrAfter(r.firstCol); cc >= 0 && cc <= r.lastCol; cc = cols.firstAtOrAfter(cc + 1)) {
                    if (!heap.find(rr, cc)) deriveInherited(s, rr, cc, nullptr, -1, d);
                }
            }
            TXLSRowInfo* e = rows.entryCreate(rr);
            int32_t a = e->hasFormat ? e->xf : 0;
            if (a <= 0) {
                a = kXLSDefaultXF;
                book.xfAddRef(a);  // the row takes its first use of a format
            }
            rows.setFormat(rr, d(a), false);
        }
        return;
    }

    for (int32_t rr = r.firstRow; rr <= r.lastRow; ++rr) {
        for (int32_t cc = r.firstCol; cc <= r.lastCol; ++cc) {
            TXLSCellRef* cell = heap.findOrCreate(rr, cc);
            if (isCovered(heap, rr, *cell)) continue;
            int32_t a = cell->xf;
            if (a <= 0) {
                a = heap.inheritedFormat(rr, cc);
                if (a <= 0) a = kXLSDefaultXF;
                book.xfAddRef(a);
            }
            cell->xf = d(a);
        }
    }
}

/// The one routine behind every format setter. One cell, the exporter's case, takes the same steps as
/// the rectangle walk without its remembered pair (whole rows and whole columns always span more than
/// one cell).
template <class F>
void applyFormat(TXLSWorksheet& s, const TXLSRect& r, F f) {
    if (r.firstRow != r.lastRow || r.firstCol != r.lastCol) {
        applyFormatRect(s, r, std::move(f));
        return;
    }
    TXLSCellHeap& heap = s.CellHeap();
    TXLSCellRef* cell = heap.findOrCreate(r.firstRow, r.firstCol);
    if (isCovered(heap, r.firstRow, *cell)) return;
    int32_t a = cell->xf;
    if (a <= 0) {
        a = heap.inheritedFormat(r.firstRow, r.firstCol);
        if (a <= 0) a = kXLSDefaultXF;
        s.Workbook().xfAddRef(a);
    }
    cell->xf = f(a);
}

// ---------------------------------------------------------------------------------------------
// Values

void assignCell(TXLSWorksheet& s, int32_t row, int32_t col, const Variant& v) {
    TXLSCellHeap& heap = s.CellHeap();
    TXLSWorkbook& book = s.Workbook();
    TXLSCellRef* c = heap.findOrCreate(row, col);  // a new cell is never a covered one
    if (isCovered(heap, row, *c)) return;
    heap.makeBlank(row, *c);
    switch (v.type()) {
    case VarType::Empty:
    case VarType::Null:
        return;
    case VarType::Int8: case VarType::UInt8: case VarType::Int16: case VarType::UInt16:
    case VarType::Int32: case VarType::UInt32: case VarType::Int64: case VarType::UInt64:
    case VarType::Single: case VarType::Double: case VarType::Currency:
        c->number = v.toDouble();
        c->kind = TXLSCellKind::Number;
        return;
    case VarType::Date: {
        // The file counts days as if 1900 had a 29 February: serials before 1 March 1900 move by one.
        double x = v.toDouble();
        if (x >= 1 && x < 61) x -= 1;
        c->number = x;
        c->kind = TXLSCellKind::Date;
        return;
    }
    case VarType::Boolean:
        c->number = v.toBool() ? 1.0 : 0.0;
        c->kind = TXLSCellKind::Boolean;
        return;
    case VarType::String: {
        std::u16string_view t = v.text();
        if (t.empty()) return;
        if (t.front() == u'=') {
            if (auto f = book.CompileFormula(t.substr(1), s.Identifier())) {
                heap.setFormula(row, *c, std::move(f));
                return;
            }
        } else {
            if (t.front() == u'\'') t.remove_prefix(1);
            if (t.find(u'\n') != std::u16string_view::npos) {
                int32_t a = c->xf;
                if (a <= 0) {
                    a = kXLSDefaultXF;
                    book.xfAddRef(a);
                }
                c->xf = book.XFs().SetWrapText(a, true);
            }
        }
        c->textIndex = book.Strings().AddString(t);
        c->kind = TXLSCellKind::Text;
        return;
    }
    default:
        return;
    }
}

const Variant& noValue() {
    static const Variant v = Variant(std::u16string(u"#N/D"));
    return v;
}

Variant readCell(TXLSWorksheet& s, int32_t row, int32_t col) {
    TXLSCellHeap& heap = s.CellHeap();
    TXLSCellRef* c = heap.find(row, col);
    if (!c || isCovered(heap, row, *c)) return Variant::null();
    TXLSWorkbook& book = s.Workbook();
    TXLSCellKind kind = c->kind;
    double x = c->number;
    // Back from the file's day count (see assignCell). A number under a date format may come from
    // anywhere, so every serial below 60 moves; a stored date below 1 was a bare time of day when it
    // was assigned and stays as it is, so that dates read back as they were written.
    if (kind == TXLSCellKind::Number && book.XFs().IsDateFormat(s.EffectiveFormat(row, col))) {
        if (x >= 0 && x < 60) x += 1;
        return Variant::fromDate(x);
    }
    if (kind == TXLSCellKind::Date) {
        if (x >= 1 && x < 60) x += 1;
        return Variant::fromDate(x);
    }
    switch (kind) {
    case TXLSCellKind::Text:
        return Variant(book.Strings().GetString(c->textIndex));
    case TXLSCellKind::Number:
        return Variant(x);
    case TXLSCellKind::Boolean:
        return Variant(c->number > 0.0);
    default:
        return Variant::null();
    }
}

// ---------------------------------------------------------------------------------------------
// Codes

int horizontalToStored(int code) {
    switch (code) {
    case xlcode::xlGeneral: return 0;
    case xlcode::xlLeft: return 1;
    case xlcode::xlCenter: return 2;
    case xlcode::xlRight: return 3;
    case xlcode::xlFill: return 4;
    case xlcode::xlJustify: return 5;
    case xlcode::xlCenterAcrossSelection: return 6;
    case xlcode::xlDistributed: return 7;
    default: return -1;
    }
}

int horizontalFromStored(int v) {
    static const int codes[8] = {xlcode::xlGeneral, xlcode::xlLeft, xlcode::xlCenter, xlcode::xlRight,
                                 xlcode::xlFill, xlcode::xlJustify, xlcode::xlCenterAcrossSelection,
                                 xlcode::xlDistributed};
    return v >= 0 && v < 8 ? codes[v] : xlcode::xlGeneral;
}

int verticalToStored(int code) {
    switch (code) {
    case xlcode::xlTop: return 0;
    case xlcode::xlCenter: return 1;
    case xlcode::xlBottom: return 2;
    case xlcode::xlJustify: return 3;
    case xlcode::xlDistributed: return 4;
    default: return -1;
    }
}

int verticalFromStored(int v) {
    static const int codes[5] = {xlcode::xlTop, xlcode::xlCenter, xlcode::xlBottom, xlcode::xlJustify,
                                 xlcode::xlDistributed};
    return v >= 0 && v < 5 ? codes[v] : xlcode::xlBottom;
}

int underlineToStored(int code) {
    switch (code) {
    case xlcode::xlUnderlineStyleNone: return 0;
    case xlcode::xlUnderlineStyleSingle: return 1;
    case xlcode::xlUnderlineStyleDouble: return 2;
    case xlcode::xlUnderlineStyleSingleAccounting: return 0x21;
    case xlcode::xlUnderlineStyleDoubleAccounting: return 0x22;
    default: return -1;
    }
}

int underlineFromStored(int v) {
    switch (v) {
    case 1: return xlcode::xlUnderlineStyleSingle;
    case 2: return xlcode::xlUnderlineStyleDouble;
    case 0x21: return xlcode::xlUnderlineStyleSingleAccounting;
    case 0x22: return xlcode::xlUnderlineStyleDoubleAccounting;
    default: return xlcode::xlUnderlineStyleNone;
    }
}

bool isPaletteIndex(int n) { return n >= 1 && n <= 56; }

// ---------------------------------------------------------------------------------------------
// The sheet a facade or range works on

/// Keeps a workbook alive, as a shared pointer would, through the workbook's own handle count.
class WorkbookPin {
public:
    explicit WorkbookPin(TXLSWorkbook& b) : m_book(&b) { m_book->pinHandle(); }
    WorkbookPin(const WorkbookPin& o) : m_book(o.m_book) { m_book->pinHandle(); }
    /// Takes the other's pin over (a new range takes the one its maker made for it).
    WorkbookPin(WorkbookPin&& o) noexcept : m_book(o.m_book) { o.m_book = nullptr; }
    WorkbookPin& operator=(const WorkbookPin& o) {
        WorkbookPin copy(o);
        std::swap(m_book, copy.m_book);
        return *this;
    }
    ~WorkbookPin() {
        if (m_book) m_book->unpinHandle();
    }
    TXLSWorkbook* operator->() const { return m_book; }
    TXLSWorkbook& operator*() const { return *m_book; }
    /// Hands the pin over to the caller, who lets go of it.
    TXLSWorkbook* release() noexcept {
        TXLSWorkbook* b = m_book;
        m_book = nullptr;
        return b;
    }
    /// Pins @p b (this pin holds nothing).
    void pin(TXLSWorkbook& b) {
        m_book = &b;
        b.pinHandle();
    }

private:
    TXLSWorkbook* m_book;
};

struct SheetRef {
    WorkbookPin book;  // keeps the sheet alive as long as the range
    TXLSWorksheet* sheet;
    TXLSRect r;

    TXLSStyleXFs& xfs() const { return book->XFs(); }
    int32_t firstFormat() const { return sheet->EffectiveFormat(r.firstRow, r.firstCol); }
    template <class F> void apply(F f) const { applyFormat(*sheet, r, std::move(f)); }
    template <class F> void applyTo(const TXLSRect& sub, F f) const { applyFormat(*sheet, sub, std::move(f)); }

    /// A format setter's fast path, for the usual case of one stored cell with a format of its own, in
    /// a cached block, whose answer the format table remembers (@p tryFast: the setter's Try form). Calls
    /// nothing; false leaves the whole work to apply().
    template <class T> [[gnu::always_inline]] bool applyRemembered(T tryFast) const {
        if (r.firstRow != r.lastRow || r.firstCol != r.lastCol) return false;
        TXLSCellRef* cell = sheet->CellHeap().findCached(r.firstRow, r.firstCol);
        if (!cell || cell->merged() || cell->xf <= 0) return false;
        int32_t result;
        if (!tryFast(cell->xf, result)) return false;
        cell->xf = result;
        return true;
    }
};

/// apply() behind a call of its own, so that a setter's fast path keeps no registers for it.
template <class F> [[gnu::noinline]] void applySlow(const SheetRef& s, F f) { s.apply(std::move(f)); }

// ---------------------------------------------------------------------------------------------
// Borders

uint32_t edgeMaskOf(int edge) {
    switch (edge) {
    case xlcode::xlEdgeLeft: return emLeft;
    case xlcode::xlEdgeRight: return emRight;
    case xlcode::xlEdgeTop: return emTop;
    case xlcode::xlEdgeBottom: return emBottom;
    case xlcode::xlDiagonalDown: return emDiagonalDown;
    case xlcode::xlDiagonalUp: return emDiagonalUp;
    default: return 0;
    }
}

/// The stored cells along one side of a rectangle lose the line they share with it: the edge between
/// two neighbours belongs to the cell written last.
void clearFacing(const SheetRef& s, const TXLSRect& line, uint32_t facingMask) {
    if (line.firstRow < 0 || line.firstCol < 0 || line.lastRow > kXLSMaxRow || line.lastCol > kXLSMaxCol) return;
    TXLSStyleXFs& xfs = s.xfs();
    Deriver d(xfs, [&xfs, facingMask](int32_t a) { return xfs.SetBorderLineStyle(a, facingMask, xlcode::xlLineStyleNone); });
    forEachStored(*s.sheet, line, [&](int32_t, TXLSCellRef& c) {
        if (c.xf > 0 && xfs.GetBorderIndex(c.xf) != 0) c.xf = d(c.xf);
    });
}

/// Applies one border setter (given an edge mask) to an edge code of a range.
template <class Op>
void applyEdge(const SheetRef& s, int edge, Op op) {
    const TXLSRect& r = s.r;
    auto withMask = [&op](uint32_t mask) { return [&op, mask](int32_t a) { return op(a, mask); }; };
    switch (edge) {
    case xlcode::xlEdgeLeft:
        s.applyTo(TXLSRect{r.firstRow, r.lastRow, r.firstCol, r.firstCol}, withMask(emLeft));
        clearFacing(s, TXLSRect{r.firstRow, r.lastRow, r.firstCol - 1, r.firstCol - 1}, emRight);
        break;
    case xlcode::xlEdgeRight:
        s.applyTo(TXLSRect{r.firstRow, r.lastRow, r.lastCol, r.lastCol}, withMask(emRight));
        clearFacing(s, TXLSRect{r.firstRow, r.lastRow, r.lastCol + 1, r.lastCol + 1}, emLeft);
        break;
    case xlcode::xlEdgeTop:
        s.applyTo(TXLSRect{r.firstRow, r.firstRow, r.firstCol, r.lastCol}, withMask(emTop));
        clearFacing(s, TXLSRect{r.firstRow - 1, r.firstRow - 1, r.firstCol, r.lastCol}, emBottom);
        break;
    case xlcode::xlEdgeBottom:
        s.applyTo(TXLSRect{r.lastRow, r.lastRow, r.firstCol, r.lastCol}, withMask(emBottom));
        clearFacing(s, TXLSRect{r.lastRow + 1, r.lastRow + 1, r.firstCol, r.lastCol}, emTop);
        break;
    case xlcode::xlDiagonalDown:
    case xlcode::xlDiagonalUp:
        s.apply(withMask(edgeMaskOf(edge)));
        break;
    case xlcode::xlInsideVertical:
        if (r.lastCol > r.firstCol) {
            s.applyTo(TXLSRect{r.firstRow, r.lastRow, r.firstCol, r.firstCol}, withMask(emRight));
            if (r.lastCol - r.firstCol > 1)
                s.applyTo(TXLSRect{r.firstRow, r.lastRow, r.firstCol + 1, r.lastCol - 1}, withMask(emLeft | emRight));
            s.applyTo(TXLSRect{r.firstRow, r.lastRow, r.lastCol, r.lastCol}, withMask(emLeft));
        }
        break;
    case xlcode::xlInsideHorizontal:
        if (r.lastRow > r.firstRow) {
            s.applyTo(TXLSRect{r.firstRow, r.firstRow, r.firstCol, r.lastCol}, withMask(emBottom));
            if (r.lastRow - r.firstRow > 1)
                s.applyTo(TXLSRect{r.firstRow + 1, r.lastRow - 1, r.firstCol, r.lastCol}, withMask(emTop | emBottom));
            s.applyTo(TXLSRect{r.lastRow, r.lastRow, r.firstCol, r.lastCol}, withMask(emTop));
        }
        break;
    case xlcode::xlAround:
        for (int e : {xlcode::xlEdgeRight, xlcode::xlEdgeTop, xlcode::xlEdgeBottom, xlcode::xlEdgeLeft}) applyEdge(s, e, op);
        break;
    case xlcode::xlInside:
        applyEdge(s, xlcode::xlInsideHorizontal, op);
        applyEdge(s, xlcode::xlInsideVertical, op);
        break;
    default:
        break;
    }
}

/// All four edges of every cell, and the neighbours around the range lose their facing lines.
template <class Op>
void applyAllEdges(const SheetRef& s, Op op) {
    const TXLSRect& r = s.r;
    s.apply([&op](int32_t a) { return op(a, emLeft | emRight | emTop | emBottom); });
    clearFacing(s, TXLSRect{r.firstRow - 1, r.firstRow - 1, r.firstCol, r.lastCol}, emBottom);
    clearFacing(s, TXLSRect{r.lastRow + 1, r.lastRow + 1, r.firstCol, r.lastCol}, emTop);
    clearFacing(s, TXLSRect{r.firstRow, r.lastRow, r.firstCol - 1, r.firstCol - 1}, emRight);
    clearFacing(s, TXLSRect{r.firstRow, r.lastRow, r.lastCol + 1, r.lastCol + 1}, emLeft);
}

/// The format whose line counts for a side of an edge: only positions inside the grid whose
/// format has borders.
[[gnu::always_inline]] inline int32_t bordered(const SheetRef& s, int32_t row, int32_t col) {
    if (row < 0 || col < 0 || row > kXLSMaxRow || col > kXLSMaxCol) return -1;
    const int32_t xf = s.sheet->EffectiveFormat(row, col);
    return s.xfs().GetBorderIndex(xf) != 0 ? xf : -1;
}

/// The two (format, edge) pairs that share an edge of a range, in reading order.
struct EdgeSides {
    int32_t xf1;
    uint32_t edge1;
    int32_t xf2;
    uint32_t edge2;
};

[[gnu::always_inline]] inline EdgeSides sidesOf(const SheetRef& s, int edge) {
    const TXLSRect& r = s.r;
    switch (edge) {
    case xlcode::xlEdgeTop:
        return {bordered(s, r.firstRow - 1, r.firstCol), emBottom, bordered(s, r.firstRow, r.firstCol), emTop};
    case xlcode::xlEdgeLeft:
        return {bordered(s, r.firstRow, r.firstCol - 1), emRight, bordered(s, r.firstRow, r.firstCol), emLeft};
    case xlcode::xlEdgeBottom:
        return {bordered(s, r.lastRow, r.lastCol), emBottom, bordered(s, r.lastRow + 1, r.lastCol), emTop};
    case xlcode::xlEdgeRight:
        return {bordered(s, r.lastRow, r.lastCol), emRight, bordered(s, r.lastRow, r.lastCol + 1), emLeft};
    case xlcode::xlInsideVertical:
        return {-1, 0, bordered(s, r.firstRow, r.firstCol), emRight};
    case xlcode::xlInsideHorizontal:
        return {-1, 0, bordered(s, r.firstRow, r.firstCol), emBottom};
    case xlcode::xlDiagonalDown:
    case xlcode::xlDiagonalUp:
        return {-1, 0, bordered(s, r.firstRow, r.firstCol), edgeMaskOf(edge)};
    default:
        return {-1, 0, bordered(s, r.firstRow, r.firstCol), emLeft};
    }
}

const TXLSStyleBorderLine& lineOf(const TXLSStyleBorder& b, uint32_t edge) {
    switch (edge) {
    case emLeft: return b.Left;
    case emRight: return b.Right;
    case emTop: return b.Top;
    case emBottom: return b.Bottom;
    default: return b.Diagonal;
    }
}

// ---------------------------------------------------------------------------------------------
// Facades

// The facades live inside the range that hands them out (TXLSFacades) and count on it.

class TXLSFont final : public IXLSFont {
public:
    TXLSFont(const TXLSCounted* range, const SheetRef& s) : m_s(s) { CountOn(range); }
    const TXLSStyleFont& font() const { return m_s.xfs().GetFont(m_s.firstFormat()); }

    std::u16string Name() const override { return font().Name; }
    void setName(std::u16string_view name) override {
        TXLSStyleXFs& x = m_s.xfs();
        if (m_s.applyRemembered([&x, name](int32_t a, int32_t& r) { return x.TryFontName(a, name, r); })) return;
        applySlow(m_s, [&x, name](int32_t a) { return x.SetFontName(a, name); });
    }
    double Size() const override { return font().Size(); }
    void setSize(double points) override {
        TXLSStyleXFs& x = m_s.xfs();
        if (m_s.applyRemembered([&x, points](int32_t a, int32_t& r) { return x.TryFontSize(a, points, r); })) return;
        applySlow(m_s, [&x, points](int32_t a) { return x.SetFontSize(a, points); });
    }
    bool Bold() const override { return font().Bold != 0; }
    void setBold(bool v) override {
        TXLSStyleXFs& x = m_s.xfs();
        if (m_s.applyRemembered([&x, v](int32_t a, int32_t& r) { return x.TryFontBold(a, v, r); })) return;
        applySlow(m_s, [&x, v](int32_t a) { return x.SetFontBold(a, v); });
    }
    bool Italic() const override { return font().Italic != 0; }
    void setItalic(bool v) override {
        TXLSStyleXFs& x = m_s.xfs();
        if (m_s.applyRemembered([&x, v](int32_t a, int32_t& r) { return x.TryFontItalic(a, v, r); })) return;
        applySlow(m_s, [&x, v](int32_t a) { return x.SetFontItalic(a, v); });
    }
    bool Strikethrough() const override { return font().Strikethrough != 0; }
    void setStrikethrough(bool v) override {
        TXLSStyleXFs& x = m_s.xfs();
        m_s.apply([&x, v](int32_t a) { return x.SetFontStrikethrough(a, v); });
    }
    int Underline() const override { return underlineFromStored(font().Underline); }
    void setUnderline(int code) override {
        const int stored = underlineToStored(code);
        if (stored < 0) return;
        TXLSStyleXFs& x = m_s.xfs();
        m_s.apply([&x, stored](int32_t a) { return x.SetFontUnderline(a, static_cast<uint8_t>(stored)); });
    }
    uint32_t Color() const override { return m_s.book->Palette().RGBOf(font().Color); }
    void setColor(uint32_t rgb) override {
        TXLSStyleXFs& x = m_s.xfs();
        rgb &= 0xFFFFFF;
        if (m_s.applyRemembered([&x, rgb](int32_t a, int32_t& r) { return x.TryFontColor(a, rgb, r); })) return;
        applySlow(m_s, [&x, rgb](int32_t a) { return x.SetFontColor(a, rgb); });
    }
    int ColorIndex() const override { return m_s.xfs().GetFontColorIndex(m_s.firstFormat()); }
    void setColorIndex(int index) override {
        if (!isPaletteIndex(index) && index != 0 && index != xlcode::xlNone && index != xlcode::xlAutomatic) return;
        TXLSStyleXFs& x = m_s.xfs();
        m_s.apply([&x, index](int32_t a) { return x.SetFontColorIndex(a, index); });
    }
    uint8_t Charset() const override { return font().Charset; }
    void setCharset(uint8_t charset) override {
        TXLSStyleXFs& x = m_s.xfs();
        if (m_s.applyRemembered([&x, charset](int32_t a, int32_t& r) { return x.TryFontCharset(a, charset, r); }))
            return;
        applySlow(m_s, [&x, charset](int32_t a) { return x.SetFontCharset(a, charset); });
    }

private:
    const SheetRef& m_s;
};

class TXLSInterior final : public IXLSInterior {
public:
    TXLSInterior(const TXLSCounted* range, const SheetRef& s) : m_s(s) { CountOn(range); }
    const TXLSStyleFill& fill() const { return m_s.xfs().GetFill(m_s.firstFormat()); }
    const TXLSStyleColor& mainColor() const { const auto& f = fill(); return f.Pattern == 1 ? f.ForeColor : f.BackColor; }
    const TXLSStyleColor& patternColor() const { const auto& f = fill(); return f.Pattern == 1 ? f.BackColor : f.ForeColor; }

    uint32_t Color() const override { return m_s.book->Palette().RGBOf(mainColor()); }
    void setColor(uint32_t rgb) override {
        TXLSStyleXFs& x = m_s.xfs();
        rgb &= 0xFFFFFF;
        m_s.apply([&x, rgb](int32_t a) { return x.SetFillColor(a, rgb); });
    }
    int ColorIndex() const override { return m_s.xfs().GetFillColorIndex(m_s.firstFormat()); }
    void setColorIndex(int index) override {
        uint32_t biff;
        if (isPaletteIndex(index)) biff = static_cast<uint32_t>(index + 7);
        else if (index == 0 || index == xlcode::xlNone) biff = 0;
        else if (index == xlcode::xlAutomatic) biff = xlsColorAutoFillBack;
        else return;
        TXLSStyleXFs& x = m_s.xfs();
        m_s.apply([&x, biff](int32_t a) { return x.SetFillColorIndex(a, biff); });
    }
    int Pattern() const override { return TXLSStyleFill::CodeFromPattern(fill().Pattern); }
    void setPattern(int code) override {
        const uint8_t p = TXLSStyleFill::PatternFromCode(code);
        TXLSStyleXFs& x = m_s.xfs();
        m_s.apply([&x, p](int32_t a) { return x.SetFillPattern(a, p); });
    }
    uint32_t PatternColor() const override { return m_s.book->Palette().RGBOf(patternColor()); }
    void setPatternColor(uint32_t rgb) override {
        TXLSStyleXFs& x = m_s.xfs();
        rgb &= 0xFFFFFF;
        m_s.apply([&x, rgb](int32_t a) { return x.SetFillPatternColor(a, rgb); });
    }
    int PatternColorIndex() const override {
        if (fill().Pattern == 0) return xlcode::xlNone;
        return m_s.book->Palette().ColorIndexOf(patternColor(), TXLSColorUse::Fill);
    }
    void setPatternColorIndex(int index) override {
        uint32_t biff;
        if (isPaletteIndex(index)) biff = static_cast<uint32_t>(index + 7);
        else if (index == 0 || index == xlcode::xlNone) biff = 0;
        else if (index == xlcode::xlAutomatic) biff = xlsColorAutoLine;
        else return;
        TXLSStyleXFs& x = m_s.xfs();
        m_s.apply([&x, biff](int32_t a) { return x.SetFillPatternColorIndex(a, biff); });
    }

private:
    const SheetRef& m_s;
};

class TXLSBorder final : public IXLSBorder {
public:
    TXLSBorder(const TXLSCounted* range, const SheetRef& s, int edge) : m_s(s), m_edge(edge) { CountOn(range); }
    int Edge() const { return m_edge; }

    int LineStyle() const override {
        const EdgeSides e = sidesOf(m_s, m_edge);
        for (auto [xf, edge] : {std::pair{e.xf1, e.edge1}, std::pair{e.xf2, e.edge2}}) {
            if (xf < 0) continue;
            const int v = m_s.xfs().GetBorderLineStyle(xf, edge);
            if (v != xlcode::xlLineStyleNone) return v;
        }
        return xlcode::xlLineStyleNone;
    }
    int Weight() const override {
        const EdgeSides e = sidesOf(m_s, m_edge);
        for (auto [xf, edge] : {std::pair{e.xf1, e.edge1}, std::pair{e.xf2, e.edge2}}) {
            if (xf < 0) continue;
            const int v = m_s.xfs().GetBorderWeight(xf, edge);
            if (v != xlcode::xlThin) return v;
        }
        return xlcode::xlThin;
    }
    /// The colour of the first side that has a line (black when neither has one).
    uint32_t Color() const override {
        const TXLSStyleBorderLine* l = visibleLine();
        return l ? m_s.book->Palette().RGBOf(l->Color) : 0;
    }
    int ColorIndex() const override {
        const TXLSStyleBorderLine* l = visibleLine();
        return l ? m_s.book->Palette().ColorIndexOf(l->Color, TXLSColorUse::Line) : xlcode::xlNone;
    }
    void setLineStyle(int style) override {
        TXLSStyleXFs& x = m_s.xfs();
        applyEdge(m_s, m_edge, [&x, style](int32_t a, uint32_t mask) { return x.SetBorderLineStyle(a, mask, style); });
    }
    void setWeight(int weight) override {
        TXLSStyleXFs& x = m_s.xfs();
        applyEdge(m_s, m_edge, [&x, weight](int32_t a, uint32_t mask) { return x.SetBorderWeight(a, mask, weight); });
    }
    void setColor(uint32_t rgb) override {
        TXLSStyleXFs& x = m_s.xfs();
        rgb &= 0xFFFFFF;
        applyEdge(m_s, m_edge, [&x, rgb](int32_t a, uint32_t mask) { return x.SetBorderColor(a, mask, rgb); });
    }
    void setColorIndex(int index) override {
        TXLSStyleXFs& x = m_s.xfs();
        applyEdge(m_s, m_edge, [&x, index](int32_t a, uint32_t mask) { return x.SetBorderColorIndex(a, mask, index); });
    }

private:
    const TXLSStyleBorderLine* visibleLine() const {
        const EdgeSides e = sidesOf(m_s, m_edge);
        for (auto [xf, edge] : {std::pair{e.xf1, e.edge1}, std::pair{e.xf2, e.edge2}}) {
            if (xf < 0) continue;
            const TXLSStyleBorderLine& l = lineOf(m_s.xfs().GetBorder(xf), edge);
            if (l.LineStyle != 0) return &l;
        }
        return nullptr;
    }

    const SheetRef& m_s;
    int m_edge;
};

class TXLSFacades;

class TXLSBorders final : public IXLSBorders {
public:
    TXLSBorders(const TXLSCounted* range, const SheetRef& s, TXLSFacades& facades) : m_s(s), m_facades(facades) {
        CountOn(range);
    }
    void setLineStyle(int style) override {
        TXLSStyleXFs& x = m_s.xfs();
        applyAllEdges(m_s, [&x, style](int32_t a, uint32_t mask) { return x.SetBorderLineStyle(a, mask, style); });
    }
    void setWeight(int weight) override {
        TXLSStyleXFs& x = m_s.xfs();
        applyAllEdges(m_s, [&x, weight](int32_t a, uint32_t mask) { return x.SetBorderWeight(a, mask, weight); });
    }
    void setColor(uint32_t rgb) override {
        TXLSStyleXFs& x = m_s.xfs();
        rgb &= 0xFFFFFF;
        applyAllEdges(m_s, [&x, rgb](int32_t a, uint32_t mask) { return x.SetBorderColor(a, mask, rgb); });
    }
    void setColorIndex(int index) override {
        TXLSStyleXFs& x = m_s.xfs();
        applyAllEdges(m_s, [&x, index](int32_t a, uint32_t mask) { return x.SetBorderColorIndex(a, mask, index); });
    }
    IXLSBorderPtr Item(int edge) override;

private:
    const SheetRef& m_s;
    TXLSFacades& m_facades;
};

/// The facades of one range, made when first asked for and kept inside the range: a caller asks for a
/// cell's font and borders once per cell, and this way that costs neither memory nor a count of their own.
class TXLSFacades {
public:
    TXLSFacades(const TXLSCounted* range, const SheetRef& s) : m_range(range), m_s(s) {}
    TXLSFacades(const TXLSFacades&) = delete;
    TXLSFacades& operator=(const TXLSFacades&) = delete;
    ~TXLSFacades() {
        if (m_made & kFont) std::launder(reinterpret_cast<TXLSFont*>(m_font))->~TXLSFont();
        if (m_made & kInterior) std::launder(reinterpret_cast<TXLSInterior*>(m_interior))->~TXLSInterior();
        if (m_made & kBorders) std::launder(reinterpret_cast<TXLSBorders*>(m_borders))->~TXLSBorders();
        for (int i = 0; i < kEdgeSlots; ++i)
            if (m_made & (kFirstEdge << i)) std::launder(reinterpret_cast<TXLSBorder*>(m_edges[i]))->~TXLSBorder();
    }

    TXLSFont* font() {
        if (!(m_made & kFont)) {
            ::new (m_font) TXLSFont(m_range, m_s);
            m_made |= kFont;
        }
        return std::launder(reinterpret_cast<TXLSFont*>(m_font));
    }
    TXLSInterior* interior() {
        if (!(m_made & kInterior)) {
            ::new (m_interior) TXLSInterior(m_range, m_s);
            m_made |= kInterior;
        }
        return std::launder(reinterpret_cast<TXLSInterior*>(m_interior));
    }
    TXLSBorders* borders() {
        if (!(m_made & kBorders)) {
            ::new (m_borders) TXLSBorders(m_range, m_s, *this);
            m_made |= kBorders;
        }
        return std::launder(reinterpret_cast<TXLSBorders*>(m_borders));
    }
    /// One facade per edge code: the four edges and the inside lines have a slot here, any other code
    /// (a diagonal, say) gets a facade of its own the first time it is asked for.
    TXLSBorder* border(int edge) {
        const int i = edge - kFirstEdgeCode;
        if (i < 0 || i >= kEdgeSlots) return otherBorder(edge);
        if (!(m_made & (kFirstEdge << i))) {
            ::new (m_edges[i]) TXLSBorder(m_range, m_s, edge);
            m_made |= kFirstEdge << i;
        }
        return std::launder(reinterpret_cast<TXLSBorder*>(m_edges[i]));
    }

private:
    static constexpr uint32_t kFont = 1, kInterior = 2, kBorders = 4, kFirstEdge = 8;
    static constexpr int kFirstEdgeCode = xlcode::xlEdgeLeft;  // 7 .. 12: the four edges and the inside lines
    static constexpr int kEdgeSlots = xlcode::xlInsideHorizontal - kFirstEdgeCode + 1;

    TXLSBorder* otherBorder(int edge) {
        for (const auto& b : m_otherEdges)
            if (b->Edge() == edge) return b.get();
        m_otherEdges.push_back(std::make_unique<TXLSBorder>(m_range, m_s, edge));
        return m_otherEdges.back().get();
    }

    const TXLSCounted* m_range;
    const SheetRef& m_s;
    uint32_t m_made = 0;
    alignas(TXLSFont) unsigned char m_font[sizeof(TXLSFont)];
    alignas(TXLSInterior) unsigned char m_interior[sizeof(TXLSInterior)];
    alignas(TXLSBorders) unsigned char m_borders[sizeof(TXLSBorders)];
    alignas(TXLSBorder) unsigned char m_edges[kEdgeSlots][sizeof(TXLSBorder)];
    std::vector<std::unique_ptr<TXLSBorder>> m_otherEdges;
};

IXLSBorderPtr TXLSBorders::Item(int edge) { return IXLSBorderPtr(m_facades.border(edge)); }

// ---------------------------------------------------------------------------------------------
// Merging

/// Widens a rectangle until it holds every merged area it touches.
TXLSRect widenToMerges(TXLSWorksheet& s, TXLSRect r) {
    TXLSCellHeap& heap = s.CellHeap();
    for (bool grown = true; grown;) {
        grown = false;
        TXLSRect w = r;
        forEachStored(s, r, [&](int32_t row, TXLSCellRef& c) {
            if (!c.merged()) return;
            const TXLSMergeInfo* m = heap.mergeInfo(row, c.col());
            if (!m) return;
            const TXLSMergeInfo* a = heap.mergeInfo(m->anchorRow, m->anchorCol);
            const int32_t rows = a ? a->rows : 1, cols = a ? a->cols : 1;
            w.firstRow = std::min(w.firstRow, m->anchorRow);
            w.firstCol = std::min(w.firstCol, m->anchorCol);
            w.lastRow = std::max(w.lastRow, m->anchorRow + rows - 1);
            w.lastCol = std::max(w.lastCol, m->anchorCol + cols - 1);
        });
        if (!(w == r)) {
            r = w;
            grown = true;
        }
    }
    return r;
}

void mergeArea(TXLSWorksheet& s, const TXLSRect& r) {
    TXLSCellHeap& heap = s.CellHeap();
    const TXLSMergeInfo info{r.firstRow, r.firstCol, static_cast<int32_t>(r.rows()), static_cast<int32_t>(r.cols())};
    for (int32_t rr = r.firstRow; rr <= r.lastRow; ++rr) {
        for (int32_t cc = r.firstCol; cc <= r.lastCol; ++cc) {
            TXLSCellRef* c = heap.findOrCreate(rr, cc);
            heap.setMerge(rr, *c, info);
            if (rr != r.firstRow || cc != r.firstCol) heap.makeBlank(rr, *c);
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Ranges

template <class Base>
class TXLSRangeT : public Base {
public:
    explicit TXLSRangeT(SheetRef&& s) : m_s(std::move(s)), m_facades(this, m_s) {}

    const TXLSRect& Rect() const override { return m_s.r; }

    IXLSRangePtr Item(int row, int col) override {
        const int64_t r = int64_t(m_s.r.firstRow) + row - 1;
        const int64_t c = int64_t(m_s.r.firstCol) + col - 1;
        if (r < 0 || r > kXLSMaxRow || c < 0 || c > kXLSMaxCol) invalidIndex();
        return make(TXLSRect{int32_t(r), int32_t(r), int32_t(c), int32_t(c)});
    }

    void setValue(const Variant& v) override {
        const TXLSRect& r = m_s.r;
        TXLSWorksheet& s = *m_s.sheet;
        if (v.isArray()) {
            spreadArray(v);
        } else {
            for (int32_t rr = r.firstRow; rr <= r.lastRow; ++rr)
                for (int32_t cc = r.firstCol; cc <= r.lastCol; ++cc) assignCell(s, rr, cc, v);
        }
        m_s.book->Touch();
    }

    Variant Value() override {
        const TXLSRect& r = m_s.r;
        if (r.rows() == 1 && r.cols() == 1) return readCell(*m_s.sheet, r.firstRow, r.firstCol);
        Variant a = Variant::array2D(0, int(r.rows() - 1), 0, int(r.cols() - 1));
        for (int32_t rr = r.firstRow; rr <= r.lastRow; ++rr)
            for (int32_t cc = r.firstCol; cc <= r.lastCol; ++cc)
                a.at(rr - r.firstRow, cc - r.firstCol) = readCell(*m_s.sheet, rr, cc);
        return a;
    }

    IXLSRowsRangePtr Rows() override { return makeRows(m_s.r); }
    IXLSColsRangePtr Columns() override { return makeCols(m_s.r); }
    IXLSRowsRangePtr EntireRow() override { return makeRows(TXLSRect{m_s.r.firstRow, m_s.r.lastRow, 0, kXLSMaxCol}); }
    IXLSColsRangePtr EntireColumn() override { return makeCols(TXLSRect{0, kXLSMaxRow, m_s.r.firstCol, m_s.r.lastCol}); }
    int Row() const override { return m_s.r.firstRow + 1; }
    int Column() const override { return m_s.r.firstCol + 1; }
    int64_t Count() const override { return m_s.r.rows() * m_s.r.cols(); }

    IXLSFontPtr Font() override { return IXLSFontPtr(m_facades.font()); }
    IXLSInteriorPtr Interior() override { return IXLSInteriorPtr(m_facades.interior()); }
    IXLSBordersPtr Borders() override { return IXLSBordersPtr(m_facades.borders()); }

    std::u16string NumberFormat() override { return m_s.xfs().GetNumberFormat(m_s.firstFormat()); }
    void setNumberFormat(std::u16string_view text) override {
        std::u16string t(text);
        TXLSStyleXFs& x = m_s.xfs();
        m_s.apply([&x, &t](int32_t a) { return x.SetNumberFormat(a, t); });
    }
    int HorizontalAlignment() override {
        return horizontalFromStored(m_s.xfs().GetAlignmentSource(m_s.firstFormat()).HorizontalAlignment);
    }
    void setHorizontalAlignment(int code) override {
        const int v = horizontalToStored(code);
        if (v < 0) return;
        TXLSStyleXFs& x = m_s.xfs();
        if (m_s.applyRemembered([&x, v](int32_t a, int32_t& r) { return x.TryHorizontalAlignment(a, uint8_t(v), r); }))
            return;
        applySlow(m_s, [&x, v](int32_t a) { return x.SetHorizontalAlignment(a, uint8_t(v)); });
    }
    int VerticalAlignment() override {
        return verticalFromStored(m_s.xfs().GetAlignmentSource(m_s.firstFormat()).VerticalAlignment);
    }
    void setVerticalAlignment(int code) override {
        const int v = verticalToStored(code);
        if (v < 0) return;
        TXLSStyleXFs& x = m_s.xfs();
        if (m_s.applyRemembered([&x, v](int32_t a, int32_t& r) { return x.TryVerticalAlignment(a, uint8_t(v), r); }))
            return;
        applySlow(m_s, [&x, v](int32_t a) { return x.SetVerticalAlignment(a, uint8_t(v)); });
    }
    bool WrapText() override { return m_s.xfs().GetAlignmentSource(m_s.firstFormat()).WrapText != 0; }
    void setWrapText(bool v) override {
        TXLSStyleXFs& x = m_s.xfs();
        m_s.apply([&x, v](int32_t a) { return x.SetWrapText(a, v); });
    }

    double ColumnWidth() override {
        return xlsunits::StoredToColumnWidth(m_s.sheet->ColumnInfo().width(m_s.r.firstCol));
    }
    void setColumnWidth(const Variant& width) override {
        TXLSColumnInfoList& cols = m_s.sheet->ColumnInfo();
        const TXLSRect& r = m_s.r;
        if (width.isArray()) {
            if (width.dimCount() != 1) return;
            const int low = width.lowBound(), high = width.highBound();
            for (int32_t c = r.firstCol; c <= r.lastCol && low + (c - r.firstCol) <= high; ++c)
                cols.setWidth(c, xlsunits::ColumnWidthToStored(width.at(low + (c - r.firstCol)).toDouble()));
            return;
        }
        const uint16_t w = xlsunits::ColumnWidthToStored(width.toDouble());
        for (int32_t c = r.firstCol; c <= r.lastCol; ++c) cols.setWidth(c, w);
    }
    double RowHeight() override {
        TXLSRowInfoList& rows = m_s.sheet->RowInfo();
        if (rows.hidden(m_s.r.firstRow)) return 0;
        return xlsunits::StoredToRowHeight(rows.height(m_s.r.firstRow));
    }
    void setRowHeight(double points) override {
        const uint16_t h = xlsunits::RowHeightToStored(points);
        TXLSRowInfoList& rows = m_s.sheet->RowInfo();
        for (int32_t rr = m_s.r.firstRow; rr <= m_s.r.lastRow; ++rr) rows.setHeight(rr, h);
    }

    void Merge(bool across) override {
        const TXLSRect r = widenToMerges(*m_s.sheet, m_s.r);
        if (!across) {
            mergeArea(*m_s.sheet, r);
            return;
        }
        for (int32_t rr = r.firstRow; rr <= r.lastRow; ++rr) mergeArea(*m_s.sheet, TXLSRect{rr, rr, r.firstCol, r.lastCol});
    }
    void Merge(const Variant& across) override {
        bool a = false;
        if (across.isBool()) a = across.toBool();
        else if (across.isNumeric()) a = across.toDouble() > 0;
        Merge(a);
    }
    void UnMerge() override {
        const TXLSRect r = widenToMerges(*m_s.sheet, m_s.r);
        TXLSCellHeap& heap = m_s.sheet->CellHeap();
        forEachStored(*m_s.sheet, r, [&heap](int32_t row, TXLSCellRef& c) {
            if (c.merged()) heap.clearMerge(row, c);
        });
    }
    bool MergeCells() override { return mergedAreaOfFirst().has_value(); }
    IXLSRangePtr MergeArea() override {
        if (auto a = mergedAreaOfFirst()) return make(*a);
        return make(m_s.r);
    }

    void ClearContents() override {
        TXLSCellHeap& heap = m_s.sheet->CellHeap();
        forEachStored(*m_s.sheet, m_s.r, [&heap](int32_t row, TXLSCellRef& c) { heap.makeBlank(row, c); });
    }
    void Clear() override {
        TXLSCellHeap& heap = m_s.sheet->CellHeap();
        TXLSWorkbook& book = *m_s.book;
        forEachStored(*m_s.sheet, m_s.r, [&heap, &book](int32_t row, TXLSCellRef& c) {
            heap.makeBlank(row, c);
            if (c.xf > 0) book.xfRelease(c.xf);
            c.xf = 0;
        });
    }

protected:
    IXLSRangePtr make(const TXLSRect& r) const;
    IXLSRowsRangePtr makeRows(const TXLSRect& r) const;
    IXLSColsRangePtr makeCols(const TXLSRect& r) const;

    int rowsOutlineLevel() const {
        TXLSRowInfoList& rows = m_s.sheet->RowInfo();
        int best = 1;
        for (int32_t rr = rows.firstAtOrAfter(m_s.r.firstRow); rr >= 0 && rr <= m_s.r.lastRow; rr = rows.firstAtOrAfter(rr + 1))
            best = std::max(best, rows.outlineLevel(rr));
        return best;
    }
    int colsOutlineLevel() const {
        TXLSColumnInfoList& cols = m_s.sheet->ColumnInfo();
        int best = 1;
        for (int32_t c = cols.firstAtOrAfter(m_s.r.firstCol); c >= 0 && c <= m_s.r.lastCol; c = cols.firstAtOrAfter(c + 1))
            best = std::max(best, cols.outlineLevel(c));
        return best;
    }

    SheetRef m_s;

private:
    TXLSFacades m_facades;  // after m_s, which the facades refer to

    std::optional<TXLSRect> mergedAreaOfFirst() const {
        TXLSCellHeap& heap = m_s.sheet->CellHeap();
        const TXLSRect& r = m_s.r;
        TXLSCellRef* c = heap.find(r.firstRow, r.firstCol);
        if (!c || !c->merged()) return std::nullopt;
        const TXLSMergeInfo* m = heap.mergeInfo(r.firstRow, r.firstCol);
        const TXLSMergeInfo* a = m ? heap.mergeInfo(m->anchorRow, m->anchorCol) : nullptr;
        if (!a) return std::nullopt;
        const TXLSRect area{a->anchorRow, a->anchorRow + a->rows - 1, a->anchorCol, a->anchorCol + a->cols - 1};
        if (r.lastRow > area.lastRow || r.lastCol > area.lastCol) return std::nullopt;
        return area;
    }

    void spreadArray(const Variant& v) {
        const TXLSRect& r = m_s.r;
        TXLSWorksheet& s = *m_s.sheet;
        const int dims = v.dimCount();
        if (dims == 1) {
            const int low = v.lowBound(1), len = v.highBound(1) - low + 1;
            for (int32_t rr = r.firstRow; rr <= r.lastRow; ++rr) {
                for (int32_t cc = r.firstCol; cc <= r.lastCol; ++cc) {
                    const int64_t j = cc - r.firstCol;
                    const Variant& e = len == 1 ? v.at(low) : (j < len ? v.at(low + int(j)) : noValue());
                    assignCell(s, rr, cc, e);
                }
            }
        } else if (dims == 2) {
            const int low1 = v.lowBound(1), len1 = v.highBound(1) - low1 + 1;
            const int low2 = v.lowBound(2), len2 = v.highBound(2) - low2 + 1;
            for (int32_t rr = r.firstRow; rr <= r.lastRow; ++rr) {
                const int64_t i = rr - r.firstRow;
                for (int32_t cc = r.firstCol; cc <= r.lastCol; ++cc) {
                    const int64_t j = cc - r.firstCol;
                    const int64_t ei = len1 == 1 ? 0 : i, ej = len2 == 1 ? 0 : j;
                    const Variant& e = (ei < len1 && ej < len2 && len1 > 0 && len2 > 0)
                                           ? v.at(low1 + int(ei), low2 + int(ej))
                                           : noValue();
                    assignCell(s, rr, cc, e);
                }
            }
        }
    }
};

class TXLSRange final : public TXLSRangeT<IXLSRange>, public Recycled {
public:
    using TXLSRangeT::TXLSRangeT;

    /// Back in use after its sheet kept it: a new rectangle, and the workbook pinned again. The facades
    /// made before stay: they hold nothing of the old rectangle.
    void Reuse(TXLSWorkbook& book, const TXLSRect& r) {
        m_s.book.pin(book);
        m_s.r = r;
    }

protected:
    /// The sheet keeps one range object for the next range it makes; an export makes one per cell.
    void LastHandleGone() noexcept override {
        if (!m_s.sheet->KeepSpareRange(this)) {
            delete this;
            return;
        }
        // Kept without a pin. Letting go of it may free the workbook, its sheets and this range with
        // them, so nothing of this object is touched after it.
        m_s.book.release()->unpinHandle();
    }
};

class TXLSRowsRange final : public TXLSRangeT<IXLSRowsRange>, public Recycled {
public:
    using TXLSRangeT::TXLSRangeT;
    using TXLSRangeT::Item;
    int64_t Count() const override { return m_s.r.rows(); }
    IXLSColsRangePtr Item(int index) override {
        const int64_t r = int64_t(m_s.r.firstRow) + index - 1;
        if (r < 0 || r > kXLSMaxRow) invalidIndex();
        return makeCols(TXLSRect{int32_t(r), int32_t(r), m_s.r.firstCol, m_s.r.lastCol});
    }
    int OutlineLevel() override { return rowsOutlineLevel(); }
    void setOutlineLevel(int level) override {
        if (level < 1 || level > 8) return;
        TXLSRowInfoList& rows = m_s.sheet->RowInfo();
        for (int32_t rr = m_s.r.firstRow; rr <= m_s.r.lastRow; ++rr) rows.setOutlineLevel(rr, level);
    }
};

class TXLSColsRange final : public TXLSRangeT<IXLSColsRange>, public Recycled {
public:
    using TXLSRangeT::TXLSRangeT;
    using TXLSRangeT::Item;
    int64_t Count() const override { return m_s.r.cols(); }
    IXLSRowsRangePtr Item(int index) override {
        const int64_t c = int64_t(m_s.r.firstCol) + index - 1;
        if (c < 0 || c > kXLSMaxCol) invalidIndex();
        return makeRows(TXLSRect{m_s.r.firstRow, m_s.r.lastRow, int32_t(c), int32_t(c)});
    }
    int OutlineLevel() override { return colsOutlineLevel(); }
    void setOutlineLevel(int level) override {
        if (level < 1 || level > 8) return;
        TXLSColumnInfoList& cols = m_s.sheet->ColumnInfo();
        for (int32_t c = m_s.r.firstCol; c <= m_s.r.lastCol; ++c) cols.setOutlineLevel(c, level);
    }
};

template <class Base>
IXLSRangePtr TXLSRangeT<Base>::make(const TXLSRect& r) const {
    return makeObject<TXLSRange>(SheetRef{m_s.book, m_s.sheet, r});
}
template <class Base>
IXLSRowsRangePtr TXLSRangeT<Base>::makeRows(const TXLSRect& r) const {
    return makeObject<TXLSRowsRange>(SheetRef{m_s.book, m_s.sheet, r});
}
template <class Base>
IXLSColsRangePtr TXLSRangeT<Base>::makeCols(const TXLSRect& r) const {
    return makeObject<TXLSColsRange>(SheetRef{m_s.book, m_s.sheet, r});
}

}  // namespace

// Ranges with their facades fit the free blocks' largest size.
static_assert(sizeof(TXLSRange) <= 512 && sizeof(TXLSRowsRange) <= 512 && sizeof(TXLSColsRange) <= 512);
IXLSRangePtr TXLSWorksheet::MakeRange(const TXLSRect& r) {
    if (m_spareRange) {
        auto* range = static_cast<TXLSRange*>(m_spareRange);  // only TXLSRange objects are kept
        m_spareRange = nullptr;
        range->Reuse(m_book, r);
        return IXLSRangePtr(range);
    }
    return makeObject<TXLSRange>(SheetRef{WorkbookPin(m_book), this, r});
}

// ---------------------------------------------------------------------------------------------
// Units

namespace xlsunits {

uint16_t ColumnWidthToStored(double w) {
    if (!(w >= 0)) w = 0;  // negative and NaN
    if (w > 255) w = 255;
    if (w < 1) return static_cast<uint16_t>(roundEven(460.8 * w));
    const double whole = std::floor(w);
    return static_cast<uint16_t>(256 * whole + roundEven(256 * (w - whole)) + 182);
}

double StoredToColumnWidth(uint16_t v) {
    const double w = v < 438 ? v / 460.8 : (v - 182) / 256.0;
    return roundEven(w * 100) / 100;
}

uint16_t RowHeightToStored(double h) {
    if (!(h >= 0)) h = 0;
    const double whole = std::floor(h);
    const double quarter = whole + roundEven(4 * (h - whole)) / 4;
    const double twips = roundEven(quarter * 20);
    return static_cast<uint16_t>(std::min(twips, 65535.0));
}

double StoredToRowHeight(uint16_t twips) { return roundEven(twips / 20.0 * 4) / 4; }

}  // namespace xlsunits

void FreeSpareRange(IXLSRange* range) noexcept { delete static_cast<TXLSRange*>(range); }

}  // namespace plova::xls
