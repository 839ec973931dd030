#pragma once
// A dataset of rows built in code: fixtures for tests and small in-memory tables.

#include <memory>
#include <vector>

#include "runtime/Dataset.h"

namespace plova::rt {

class MemoryDataset : public Dataset {
public:
    MemoryDataset();
    ~MemoryDataset() override;

    /// Adds a column (only while there are no rows). Returns it so that labels and formats can be set.
    Field& addField(std::u16string name, FieldKind kind, int size = 0, int precision = 0, int scale = 0);
    /// Adds a row; one value per field (a shorter row is padded with nulls; a longer one fails with
    /// Exception). Values are stored converted to the field's kind: a text for a BCD/FMT BCD field is read
    /// as an exact decimal ('.' as the point), so that 38-digit values stay exact.
    void appendRow(std::vector<Variant> values);
    void clearRows();

    void setActive(bool active);

    bool active() const override { return m_active; }
    int fieldCount() const override;
    Field& field(int index) override;
    void first() override;
    void next() override;
    bool eof() const override;
    int64_t recordCount() const override;
    Bookmark bookmark() const override;
    void gotoBookmark(Bookmark bookmark) override;

    /// 0-based current row (== recordCount() at the end).
    int64_t currentRow() const { return m_row; }

private:
    class MemoryField;
    struct Cell {
        Variant value;
        std::optional<ExactDecimal> exact;
    };
    const Cell& cell(int column) const;

    std::vector<std::unique_ptr<MemoryField>> m_fields;
    std::vector<std::vector<Cell>> m_rows;
    int64_t m_row = 0;
    bool m_active = true;
};

} // namespace plova::rt
