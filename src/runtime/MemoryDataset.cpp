#include "runtime/MemoryDataset.h"

#include "runtime/Exceptions.h"

namespace plova::rt {

class MemoryDataset::MemoryField : public Field {
public:
    MemoryField(const MemoryDataset& owner, int column, std::u16string name, FieldKind kind, int size,
                int precision, int scale)
        : Field(std::move(name), kind, size, precision, scale), m_owner(owner), m_column(column)
    {
    }
    Variant value() const override { return m_owner.cell(m_column).value; }
    bool isNull() const override { return m_owner.cell(m_column).value.isEmptyOrNull(); }
    std::optional<ExactDecimal> exactValue() const override { return m_owner.cell(m_column).exact; }

private:
    const MemoryDataset& m_owner;
    int m_column;
};

namespace {

// A value stored in the form a database column of that kind delivers.
Variant convertTo(FieldKind kind, const Variant& v)
{
    if (v.isEmptyOrNull())
        return Variant::null();
    switch (kind) {
    case FieldKind::String:
    case FieldKind::WideString: return Variant(v.toText());
    case FieldKind::SmallInt: {
        const int32_t i = v.toInt32();
        if (i < -32768 || i > 32767)
            throw EConvertError(u"Could not convert variant of type (" + v.typeName() + u") into type (SmallInt)");
        return Variant(short(i));
    }
    case FieldKind::Word: {
        const int32_t i = v.toInt32();
        if (i < 0 || i > 65535)
            throw EConvertError(u"Could not convert variant of type (" + v.typeName() + u") into type (Word)");
        return Variant(static_cast<unsigned short>(i));
    }
    case FieldKind::Integer: return Variant(v.toInt32());
    case FieldKind::LargeInt: return Variant(static_cast<long long>(v.toInt64()));
    case FieldKind::Boolean: return Variant(v.toBool());
    case FieldKind::Float:
    case FieldKind::FMTBCD: return Variant(v.toDouble());
    case FieldKind::Currency:
    case FieldKind::BCD: return Variant(v.toCurrency());
    case FieldKind::Date:
    case FieldKind::Time:
    case FieldKind::DateTime:
    case FieldKind::TimeStamp: return Variant::fromDate(v.toDateTime());
    case FieldKind::Other: return v;
    }
    return v;
}

} // namespace

MemoryDataset::MemoryDataset() = default;
MemoryDataset::~MemoryDataset() = default;

Field& MemoryDataset::addField(std::u16string name, FieldKind kind, int size, int precision, int scale)
{
    if (!m_rows.empty())
        throw Exception("Cannot add a field to a dataset that has rows");
    m_fields.push_back(std::make_unique<MemoryField>(*this, int(m_fields.size()), std::move(name), kind,
                                                     size, precision, scale));
    return *m_fields.back();
}

void MemoryDataset::appendRow(std::vector<Variant> values)
{
    if (values.size() > m_fields.size())
        throw Exception("Row has " + std::to_string(values.size()) + " values for "
                        + std::to_string(m_fields.size()) + " fields");
    std::vector<Cell> row(m_fields.size(), Cell{Variant::null(), std::nullopt});
    for (size_t i = 0; i < values.size(); ++i) {
        const FieldKind kind = m_fields[i]->kind();
        const Variant& v = values[i];
        if ((kind == FieldKind::BCD || kind == FieldKind::FMTBCD) && v.isText()) {
            auto exact = ExactDecimal::parse(std::u16string_view(v.text()));
            if (!exact)
                throw EConvertError(formatMessage(u"'%s' is not a valid BCD value", v.text()));
            row[i].exact = exact;
            row[i].value = kind == FieldKind::BCD ? Variant(Currency::fromDouble(exact->toDouble()))
                                                  : Variant(exact->toDouble());
        } else {
            row[i].value = convertTo(kind, v);
        }
    }
    m_rows.push_back(std::move(row));
}

void MemoryDataset::clearRows()
{
    m_rows.clear();
    m_row = 0;
}

void MemoryDataset::setActive(bool active)
{
    m_active = active;
    m_row = 0;
}

int MemoryDataset::fieldCount() const
{
    return int(m_fields.size());
}

Field& MemoryDataset::field(int index)
{
    if (index < 0 || index >= int(m_fields.size()))
        throw Exception("List index out of bounds (" + std::to_string(index) + ")");
    return *m_fields[size_t(index)];
}

void MemoryDataset::first()
{
    m_row = 0;
}

void MemoryDataset::next()
{
    if (m_row < int64_t(m_rows.size()))
        ++m_row;
}

bool MemoryDataset::eof() const
{
    return !m_active || m_row >= int64_t(m_rows.size());
}

int64_t MemoryDataset::recordCount() const
{
    return m_active ? int64_t(m_rows.size()) : 0;
}

Bookmark MemoryDataset::bookmark() const
{
    return m_row;
}

void MemoryDataset::gotoBookmark(Bookmark bookmark)
{
    if (!m_active || bookmark < 0 || bookmark > int64_t(m_rows.size()))
        throw Exception("Record not found");
    m_row = bookmark;
}

const MemoryDataset::Cell& MemoryDataset::cell(int column) const
{
    static const Cell nullCell{Variant::null(), std::nullopt};
    if (!m_active || m_rows.empty())
        return nullCell;
    // Past the last row the cursor still shows the last row, as a database cursor does.
    const size_t row = size_t(std::min<int64_t>(m_row, int64_t(m_rows.size()) - 1));
    return m_rows[row][size_t(column)];
}

} // namespace plova::rt
