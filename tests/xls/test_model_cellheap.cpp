// Cell store: blocks, walks, extent, row entries and the uses it takes and gives back.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>
#include <vector>

#include "xls/XLSCellHeap.h"
#include "xls/XLSRowColInfo.h"

using namespace plova::xls;

namespace {

/// Counts the uses the store takes and gives back, so tests can compare them with the cells.
class CountingRefs : public IXLSCellRefCounter {
public:
    void xfAddRef(int32_t xf) override { ++xf_[xf]; }
    void xfRelease(int32_t xf) override { --xf_[xf]; }
    void textRelease(int32_t t) override { ++textReleased_[t]; }
    int xf(int32_t i) const { auto it = xf_.find(i); return it == xf_.end() ? 0 : it->second; }
    std::map<int32_t, int> xf_;
    std::map<int32_t, int> textReleased_;
};

struct Store {
    CountingRefs refs;
    TXLSRowInfoList rows{refs};
    TXLSColumnInfoList cols{refs};
    TXLSCellHeap heap{rows, cols, refs};

    std::vector<int32_t> rowColumns(int32_t row) {
        std::vector<int32_t> out;
        for (TXLSCellRef* c = heap.firstInRow(row); c; c = heap.nextInRow(row, c)) out.push_back(c->col());
        return out;
    }
};

void expectExtent(const TXLSExtent& e, int32_t fr, int32_t lr, int32_t rs, int32_t fc, int32_t lc, int32_t cs) {
    EXPECT_EQ(e.firstRow, fr);
    EXPECT_EQ(e.lastRow, lr);
    EXPECT_EQ(e.rowSpan, rs);
    EXPECT_EQ(e.firstCol, fc);
    EXPECT_EQ(e.lastCol, lc);
    EXPECT_EQ(e.colSpan, cs);
}

TEST(CellHeap, FirstAndLastCellOfTheGridSpanTheWholeGrid) {
    Store s;
    s.heap.findOrCreate(0, 0);
    s.heap.findOrCreate(kXLSMaxRow, kXLSMaxCol);
    expectExtent(s.heap.extent(), 0, 1048575, 1048576, 0, 16383, 16384);
    EXPECT_EQ(s.heap.blockCount(), 2);
    ASSERT_NE(s.heap.find(kXLSMaxRow, kXLSMaxCol), nullptr);
    EXPECT_EQ(s.heap.find(kXLSMaxRow, kXLSMaxCol)->col(), kXLSMaxCol);
    EXPECT_EQ(s.rowColumns(kXLSMaxRow), std::vector<int32_t>{kXLSMaxCol});
}

struct BlockCase {
    std::vector<int32_t> cols;
    int blocks;
};

class CellHeapBlocks : public ::testing::TestWithParam<BlockCase> {};

TEST_P(CellHeapBlocks, ColumnsGroupIntoBlocksOf64AndWalkInOrder) {
    Store s;
    const BlockCase& c = GetParam();
    // A neighbouring row keeps the walk honest: it must not run into row 6.
    s.heap.findOrCreate(6, 0);
    for (auto it = c.cols.rbegin(); it != c.cols.rend(); ++it) s.heap.findOrCreate(5, *it);
    EXPECT_EQ(s.heap.blockCount(), c.blocks + 1);
    std::vector<int32_t> sorted(c.cols);
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(s.rowColumns(5), sorted);
    const TXLSRowInfo* ri = s.rows.entry(5);
    ASSERT_NE(ri, nullptr);
    EXPECT_EQ(ri->firstCol, sorted.front());
    EXPECT_EQ(ri->lastCol, sorted.back());
}

INSTANTIATE_TEST_SUITE_P(Cases, CellHeapBlocks,
                         ::testing::Values(BlockCase{{0, 1, 2}, 1}, BlockCase{{63, 64}, 2},
                                           BlockCase{{0, 63}, 1}, BlockCase{{0, 64, 128, 16383}, 4},
                                           BlockCase{{127, 200, 16320, 16383}, 3}));

TEST(CellHeap, NextInRowCrossesFromColumn63To64) {
    Store s;
    TXLSCellRef* a = s.heap.findOrCreate(3, 63);
    s.heap.findOrCreate(3, 64);
    TXLSCellRef* n = s.heap.nextInRow(3, a);
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(n->col(), 64);
    EXPECT_EQ(s.heap.nextInRow(3, n), nullptr);
}

TEST(CellHeap, DeletingTheOnlyCellResetsTheExtent) {
    Store s;
    s.heap.findOrCreate(7, 9);
    expectExtent(s.heap.extent(), 7, 7, 1, 9, 9, 1);
    s.heap.remove(7, 9);
    expectExtent(s.heap.extent(), 0, 0, 0, 0, 0, 0);
    EXPECT_EQ(s.heap.blockCount(), 0);
    EXPECT_EQ(s.heap.find(7, 9), nullptr);
}

TEST(CellHeap, DeletingNarrowsTheRowEntryAndKeepsANonDefaultEntry) {
    Store s;
    for (int32_t c : {2, 70, 140}) s.heap.findOrCreate(4, c);
    s.heap.remove(4, 2);
    EXPECT_EQ(s.rows.entry(4)->firstCol, 70);
    s.heap.remove(4, 140);
    EXPECT_EQ(s.rows.entry(4)->lastCol, 70);
    s.heap.remove(4, 70);
    // A new entry has no custom height and format 15, so it differs from the default entry and stays.
    ASSERT_NE(s.rows.entry(4), nullptr);
    EXPECT_EQ(s.rows.entry(4)->firstCol, -1);
    EXPECT_EQ(s.rows.entry(4)->lastCol, -1);
}

TEST(CellHeap, ARowEntryEqualToTheDefaultGoesWithItsLastCell) {
    Store s;
    s.heap.findOrCreate(4, 1);
    TXLSRowInfo* e = s.rows.entry(4);
    const TXLSRowInfo& d = s.rows.defaultEntry();
    e->customHeight = d.customHeight;
    e->explicitHeight = d.explicitHeight;
    e->xf = d.xf;
    s.heap.remove(4, 1);
    EXPECT_EQ(s.rows.entry(4), nullptr);
    EXPECT_EQ(s.rows.count(), 0);
}

struct ExtentCase {
    const char* name;
    std::vector<std::pair<int32_t, int32_t>> cells;
    std::pair<int32_t, int32_t> removed;
    TXLSExtent expected;
};

class CellHeapExtent : public ::testing::TestWithParam<ExtentCase> {};

TEST_P(CellHeapExtent, DeletingAnEdgeCellNarrowsTheExtent) {
    Store s;
    for (auto [r, c] : GetParam().cells) s.heap.findOrCreate(r, c);
    s.heap.remove(GetParam().removed.first, GetParam().removed.second);
    const TXLSExtent& x = GetParam().expected;
    expectExtent(s.heap.extent(), x.firstRow, x.lastRow, x.rowSpan, x.firstCol, x.lastCol, x.colSpan);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CellHeapExtent,
    ::testing::Values(
        ExtentCase{"first_row", {{2, 5}, {8, 6}, {20, 7}}, {2, 5}, {8, 20, 13, 6, 7, 2}},
        ExtentCase{"last_row", {{2, 5}, {8, 6}, {20, 7}}, {20, 7}, {2, 8, 7, 5, 6, 2}},
        ExtentCase{"middle_row_keeps_rows", {{2, 5}, {8, 3}, {20, 7}}, {8, 3}, {2, 20, 19, 5, 7, 3}},
        ExtentCase{"first_col_still_used", {{2, 5}, {9, 5}, {20, 7}}, {2, 5}, {9, 20, 12, 5, 7, 3}},
        ExtentCase{"last_col_in_same_row", {{2, 5}, {2, 300}, {20, 7}}, {2, 300}, {2, 20, 19, 5, 7, 3}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CellHeap, NewCellTakesTheRowFormatOrElseTheColumnFormat) {
    Store s;
    s.rows.setFormat(3, 20);
    s.cols.setFormat(1, 30);
    EXPECT_EQ(s.heap.findOrCreate(3, 1)->xf, 20);   // the row wins over the column
    EXPECT_EQ(s.heap.findOrCreate(4, 1)->xf, 30);
    EXPECT_EQ(s.heap.findOrCreate(4, 2)->xf, 15);
    EXPECT_EQ(s.refs.xf(20), 2);  // the row and the cell
    EXPECT_EQ(s.refs.xf(30), 2);  // the column and the cell
    s.heap.remove(3, 1);
    s.heap.remove(4, 1);
    EXPECT_EQ(s.refs.xf(20), 1);
    EXPECT_EQ(s.refs.xf(30), 1);
}

TEST(CellHeap, DeletingATextCellGivesBackItsString) {
    Store s;
    TXLSCellRef* c = s.heap.findOrCreate(0, 0);
    c->kind = TXLSCellKind::Text;
    c->textIndex = 42;
    s.heap.remove(0, 0);
    EXPECT_EQ(s.refs.textReleased_[42], 1);
}

TEST(CellHeap, WalksAndExtentFollowARandomSequenceOfEdits) {
    Store s;
    std::set<std::pair<int32_t, int32_t>> model;
    std::mt19937 rng(20170421);
    std::uniform_int_distribution<int32_t> row(0, 40), col(0, 300), op(0, 2);
    for (int i = 0; i < 4000; ++i) {
        const int32_t r = row(rng), c = col(rng);
        if (op(rng) == 0) {
            s.heap.remove(r, c);
            model.erase({r, c});
        } else {
            s.heap.findOrCreate(r, c);
            model.insert({r, c});
        }
        if (i % 97 != 0) continue;
        ASSERT_EQ(s.heap.cellCount(), static_cast<int32_t>(model.size()));
        // Emptied blocks are given back (and reused): one block per occupied run of 64 columns.
        std::set<std::pair<int32_t, int32_t>> blocks;
        for (auto [mr, mc] : model) blocks.insert({mr, mc / 64});
        ASSERT_EQ(s.heap.blockCount(), static_cast<int32_t>(blocks.size()));
        TXLSExtent want;
        if (!model.empty()) {
            want.firstRow = model.begin()->first;
            want.lastRow = model.rbegin()->first;
            want.firstCol = INT32_MAX;
            want.lastCol = -1;
            for (auto [mr, mc] : model) {
                want.firstCol = std::min(want.firstCol, mc);
                want.lastCol = std::max(want.lastCol, mc);
            }
            want.rowSpan = want.lastRow - want.firstRow + 1;
            want.colSpan = want.lastCol - want.firstCol + 1;
        }
        expectExtent(s.heap.extent(), want.firstRow, want.lastRow, want.rowSpan, want.firstCol, want.lastCol, want.colSpan);
        for (int32_t rr = 0; rr <= 40; ++rr) {
            std::vector<int32_t> cols;
            for (auto it = model.lower_bound({rr, 0}); it != model.end() && it->first == rr; ++it) cols.push_back(it->second);
            ASSERT_EQ(s.rowColumns(rr), cols) << "row " << rr;
            const TXLSRowInfo* e = s.rows.entry(rr);
            if (!cols.empty()) {
                ASSERT_NE(e, nullptr);
                EXPECT_EQ(e->firstCol, cols.front());
                EXPECT_EQ(e->lastCol, cols.back());
            } else if (e) {
                EXPECT_EQ(e->firstCol, -1);
            }
        }
        // Every cell holds one use of format 15.
        EXPECT_EQ(s.refs.xf(15), static_cast<int>(model.size()));
    }
}

TEST(CellHeap, AMovedCellKeepsItsUsesAndReplacesWhatWasThere) {
    Store s;
    TXLSCellRef* a = s.heap.findOrCreate(1, 1);
    a->kind = TXLSCellKind::Text;
    a->textIndex = 7;
    TXLSCellRef* target = s.heap.findOrCreate(4, 3);
    target->kind = TXLSCellKind::Text;
    target->textIndex = 8;
    s.heap.findOrCreate(9, 0);

    auto moved = s.heap.detach(1, 1);
    ASSERT_TRUE(moved.has_value());
    EXPECT_EQ(s.heap.find(1, 1), nullptr);
    EXPECT_EQ(s.rows.entry(1)->firstCol, -1);
    expectExtent(s.heap.extent(), 4, 9, 6, 0, 3, 4);
    EXPECT_EQ(s.refs.xf(15), 3);          // the detached cell still holds its use
    EXPECT_TRUE(s.refs.textReleased_.empty());

    TXLSCellRef* placed = s.heap.place(4, 3, std::move(*moved));
    EXPECT_EQ(placed->col(), 3);
    EXPECT_EQ(placed->textIndex, 7);
    EXPECT_EQ(s.refs.textReleased_[8], 1);  // the cell that stood there is gone
    EXPECT_EQ(s.refs.textReleased_.count(7), 0u);
    EXPECT_EQ(s.refs.xf(15), 2);
    EXPECT_EQ(s.heap.cellCount(), 2);

    s.heap.place(0, 200, std::move(*s.heap.detach(9, 0)));
    expectExtent(s.heap.extent(), 0, 4, 5, 3, 200, 198);
    EXPECT_EQ(s.rows.entry(0)->firstCol, 200);
    EXPECT_FALSE(s.heap.detach(9, 0).has_value());
}

TEST(RowInfoList, OutlineLevelOneOnlyTouchesAnExistingEntry) {
    CountingRefs refs;
    TXLSRowInfoList rows(refs);
    rows.setOutlineLevel(10, 1);
    EXPECT_EQ(rows.entry(10), nullptr);
    rows.setOutlineLevel(10, 3);
    rows.setOutlineLevel(11, 9);  // outside 1..8: ignored
    EXPECT_EQ(rows.outlineLevel(10), 3);
    EXPECT_EQ(rows.entry(11), nullptr);
    EXPECT_EQ(rows.scanOutline(), 2);
    rows.setOutlineLevel(10, 1);
    EXPECT_EQ(rows.outlineLevel(10), 1);
}

TEST(RowInfoList, WalkSkipsEmptyPagesAndNegativeRowsAreIgnored) {
    CountingRefs refs;
    TXLSRowInfoList rows(refs);
    for (int32_t r : {3, 70000, 1048575}) rows.entryCreate(r);
    EXPECT_EQ(rows.entryCreate(-1), nullptr);
    std::vector<int32_t> seen;
    for (int32_t r = rows.firstAtOrAfter(0); r >= 0; r = rows.firstAtOrAfter(r + 1)) seen.push_back(r);
    EXPECT_EQ(seen, (std::vector<int32_t>{3, 70000, 1048575}));
    EXPECT_EQ(rows.lastAtOrBefore(69999), 3);
    EXPECT_EQ(rows.firstRow(), 3);
    EXPECT_EQ(rows.lastRow(), 1048575);
    rows.remove(1048575);
    EXPECT_EQ(rows.lastRow(), 70000);
}

TEST(ColumnInfoList, EntryTakesAUseOfItsFormatAndEqualEntriesCompareEqual) {
    CountingRefs refs;
    TXLSColumnInfoList cols(refs);
    cols.setWidth(3, 1000);
    EXPECT_EQ(refs.xf(15), 1);
    cols.setFormat(3, 40);
    EXPECT_EQ(refs.xf(15), 0);
    EXPECT_EQ(refs.xf(40), 1);
    cols.copyFrom(*cols.entry(3), 4);
    EXPECT_TRUE(TXLSColumnInfoList::equal(*cols.entry(3), *cols.entry(4)));
    EXPECT_EQ(refs.xf(40), 2);
    cols.setHidden(4, true);
    EXPECT_FALSE(TXLSColumnInfoList::equal(*cols.entry(3), *cols.entry(4)));
    EXPECT_EQ(cols.entry(16384), nullptr);
    cols.setWidth(16384, 5);  // outside the grid: ignored
    EXPECT_EQ(cols.count(), 2);
    cols.remove(3);
    EXPECT_EQ(refs.xf(40), 1);
    EXPECT_EQ(cols.width(3), 2340);
}

}  // namespace
