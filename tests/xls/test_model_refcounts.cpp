// Use counts stay exact: after a long mixed run of edits every XF use count equals the number of cells,
// rows and columns that hold the XF, and every string's count the number of text cells that hold it.
#include <gtest/gtest.h>

#include <map>
#include <random>

#include "runtime/Variant.h"
#include "xls/XLSWorkbook.h"

using namespace plova::xls;
using plova::rt::Variant;

namespace {

// Tallies found by walking the sheet itself, keyed by XF index and by string index, to hold
// against the counts the workbook keeps.
struct Recount {
    std::map<int32_t, int> xf;
    std::map<int32_t, int> text;
};

// Counts each holder of an XF or a string once: every stored cell of the heap, then every row
// entry and column entry. XF 0 is not counted, so a cell in XF 0 adds nothing.
Recount recount(TXLSWorksheet& s) {
    Recount out;
    s.CellHeap().forEachBlock([&out](const TXLSCellBlock& block) {
        // A block has 64 slots, and has() tells which of them hold a cell, so empty slots are
        // skipped.
        for (int slot = 0; slot < 64; ++slot) {
            if (!block.has(slot)) continue;
            const TXLSCellRef& c = block.slots[slot];
            if (c.xf > 0) ++out.xf[c.xf];
            if (c.kind == TXLSCellKind::Text) ++out.text[c.textIndex];
        }
    });
    TXLSRowInfoList& rows = s.RowInfo();
    // firstAtOrAfter gives a negative value when no entry lies at or past the index, which ends
    // the walk; starting again from r + 1 visits each entry once.
    for (int32_t r = rows.firstAtOrAfter(0); r >= 0; r = rows.firstAtOrAfter(r + 1)) {
        const TXLSRowInfo* e = rows.entry(r);
        // A row entry holds its XF only when hasFormat is set, so an entry that only stores a
        // height adds nothing.
        if (e->hasFormat && e->xf > 0) ++out.xf[e->xf];
    }
    TXLSColumnInfoList& cols = s.ColumnInfo();
    for (int32_t c = cols.firstAtOrAfter(0); c >= 0; c = cols.firstAtOrAfter(c + 1)) {
        if (cols.entry(c)->xf > 0) ++out.xf[cols.entry(c)->xf];
    }
    return out;
}

// Stops at the first count that differs and names the index and the step. XFs below FixedCount are
// skipped, so only XFs added after the fixed ones must match exactly, and an XF that nothing holds
// must read zero.
void expectExact(TXLSWorkbook& book, TXLSWorksheet& s, int step) {
    const Recount rc = recount(s);
    TXLSStyleXFs& xfs = book.XFs();
    for (int32_t i = xfs.FixedCount(); i < xfs.Count(); ++i) {
        auto it = rc.xf.find(i);
        ASSERT_EQ(xfs.UseCount(i), it == rc.xf.end() ? 0 : it->second) << "XF " << i << " after step " << step;
    }
    TXLSStringTable& st = book.Strings();
    // String indices run from 1 to EntryCount inclusive.
    for (int32_t i = 1; i <= st.EntryCount(); ++i) {
        auto it = rc.text.find(i);
        ASSERT_EQ(st.RefCount(i), it == rc.text.end() ? 0 : it->second) << "string " << i << " after step " << step;
    }
    // The loop above would not catch a cell that points past the table, so each index found on the
    // sheet must also lie inside it.
    for (const auto& [idx, n] : rc.text) ASSERT_LE(idx, st.EntryCount());
}

TEST(UseCounts, StayExactThroughAMixedRunOfEdits) {
    auto book = TXLSWorkbook::create();
    auto* s = static_cast<TXLSWorksheet*>(book->Sheets().Add());
    // A fixed seed makes every run take the same 1500 edits, so a failing step number can be
    // replayed.
    std::mt19937 rng(0x504C4F56);
    auto pick = [&rng](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    // The texts cover a quote prefix, a line break, a leading equals sign and the empty text,
    // which the model stores in different ways.
    const std::u16string texts[] = {u"a", u"b", u"'c", u"baris\ndua", u"=X1", u""};
    const std::u16string formats[] = {u"0.00", u"dd/mm/yyyy", u"#,##0", u"General", u"@"};
    const uint32_t colours[] = {0x0000FF, 0x00FF00, 0xC0C0C0};

    for (int step = 0; step < 1500; ++step) {
        // 1-based corners in rows 1..24 and columns 1..12, widened by up to 4, so ranges overlap
        // often and merges touch one another.
        const int r1 = pick(1, 24), c1 = pick(1, 12);
        const int r2 = r1 + pick(0, 4), c2 = c1 + pick(0, 4);
        const IXLSRangePtr cells = s->Range(r1, c1, r2, c2);
        // Formats also go to whole rows and whole columns now and then.
        IXLSRangePtr r = cells;
        // Two of the eight shapes widen r to whole rows or whole columns; the value edits always
        // use cells.
        const int shape = pick(0, 7);
        if (shape == 0) r = cells->EntireRow();
        if (shape == 1) r = cells->EntireColumn();
        switch (pick(0, 16)) {
        case 0: cells->setValue(Variant(pick(-5, 5) * 0.5)); break;
        case 1: cells->setValue(Variant(texts[pick(0, 5)])); break;
        case 2: cells->setValue(Variant::null()); break;
        case 3: r->Font()->setBold(pick(0, 1) == 1); break;
        case 4: r->Font()->setItalic(pick(0, 1) == 1); break;
        case 5: r->Interior()->setColor(colours[pick(0, 2)]); break;
        case 6: r->setNumberFormat(formats[pick(0, 4)]); break;
        case 7: r->Borders()->setLineStyle(pick(0, 1) ? xlcode::xlContinuous : xlcode::xlLineStyleNone); break;
        case 8: cells->Borders()->Item(pick(5, 14))->setWeight(pick(0, 1) ? xlcode::xlThick : xlcode::xlThin); break;
        case 9: r->setHorizontalAlignment(pick(0, 1) ? xlcode::xlCenter : xlcode::xlRight); break;
        case 10: cells->Merge(pick(0, 1) == 1); break;
        case 11: cells->UnMerge(); break;
        case 12: cells->ClearContents(); break;
        case 13: cells->Clear(); break;
        case 14:
            // Removes cells straight from the heap at zero-based positions, some of which were
            // never written, so removal must release counts as well.
            for (int i = 0; i < 6; ++i) s->CellHeap().remove(pick(0, 30), pick(0, 18));
            break;
        // A single cell gets one of 21 texts, "xa" to "xu", so strings keep entering and leaving
        // the table.
        case 15: s->Range(r1, c1, r1, c1)->setValue(Variant(std::u16string(u"x") + char16_t(u'a' + pick(0, 20)))); break;
        case 16: r->setWrapText(pick(0, 1) == 1); break;
        }
        // Checking every 25 steps catches a drift close to the step that caused it; the final
        // check runs with step -1.
        if (step % 25 == 0) expectExact(*book, *s, step);
    }
    expectExact(*book, *s, -1);
    // The run must end with stored cells, or the counts would have been checked against an empty
    // sheet.
    EXPECT_GT(s->CellHeap().cellCount(), 0);
}

// Rows formatted cell by cell with the same calls, as an export does: from the second cell on, each
// setter finds its answer remembered. Every cell must still end with the full format, the cells of a
// merged area (whose covered cells take no format) must be left alone, and the use counts stay exact.
TEST(UseCounts, RowsFormattedCellByCellGetEveryAttribute) {
    auto book = TXLSWorkbook::create();
    auto* s = static_cast<TXLSWorksheet*>(book->Sheets().Add());
    // Merges row 2, columns 10 to 12 (1-based). find takes zero-based positions, so (1, 10) is
    // column 11, the first covered cell.
    s->Range(2, 10, 2, 12)->Merge(false);
    const int32_t coveredXF = s->CellHeap().find(1, 10)->xf;
    for (int row = 1; row <= 3; ++row) {
        for (int col = 1; col <= 40; ++col) {
            IXLSRangePtr cell = s->Range(row, col, row, col);
            // Columns 1 to 5 get text and the rest get numbers, so remembered answers must hold
            // across cells of two kinds.
            cell->setValue(col <= 5 ? Variant(u"t") : Variant(col));
            auto font = cell->Font();
            font->setCharset(0);
            font->setName(u"Arial");
            font->setSize(8);
            font->setColor(0x0000FF);
            font->setBold(true);
            font->setItalic(false);
            (void)cell->Borders()->Item(xlcode::xlEdgeTop)->LineStyle();
            cell->setHorizontalAlignment(col <= 5 ? xlcode::xlLeft : xlcode::xlRight);
            cell->setVerticalAlignment(xlcode::xlTop);
        }
    }
    for (int row = 1; row <= 3; ++row) {
        for (int col = 1; col <= 40; ++col) {
            SCOPED_TRACE("row " + std::to_string(row) + " column " + std::to_string(col));
            IXLSRangePtr cell = s->Range(row, col, row, col);
            // Columns 11 and 12 of row 2 are covered. The anchor in column 10 is checked like any
            // other cell.
            if (row == 2 && (col == 11 || col == 12)) {
                EXPECT_EQ(s->CellHeap().find(1, col - 1)->xf, coveredXF) << "a covered cell keeps its format";
                continue;
            }
            auto font = cell->Font();
            EXPECT_EQ(font->Name(), u"Arial");
            EXPECT_EQ(font->Size(), 8);
            EXPECT_EQ(font->Color(), 0x0000FFu);
            EXPECT_TRUE(font->Bold());
            EXPECT_FALSE(font->Italic());
            EXPECT_EQ(cell->HorizontalAlignment(), col <= 5 ? xlcode::xlLeft : xlcode::xlRight);
            EXPECT_EQ(cell->VerticalAlignment(), xlcode::xlTop);
        }
    }
    // The XFs shared through the repeated setters must also be counted once per cell.
    expectExact(*book, *s, 1);
}

}  // namespace
