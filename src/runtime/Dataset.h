#pragma once
// The dataset and field interface through which the sales file writer and the spreadsheet exporter read
// query results. The SQL query implements it over ODBC; MemoryDataset implements it over rows built in code.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "runtime/Numbers.h"
#include "runtime/Variant.h"

namespace plova::rt {

enum class FieldKind {
    String,
    WideString,
    SmallInt,
    Integer,
    Word,
    LargeInt,
    Boolean,
    Float,
    Currency,
    BCD,
    FMTBCD,
    Date,
    Time,
    DateTime,
    TimeStamp,
    Other,
};

enum class Alignment { LeftJustify, RightJustify, Center };

/// Integer, floating-point, fixed-point and currency kinds.
bool isNumericKind(FieldKind kind);
/// Date, Time, DateTime and TimeStamp.
bool isDateTimeKind(FieldKind kind);
/// Display width of a kind when the database gives none: @p size for text kinds; 6 small integer,
/// 11 integer, 5 word, 15 large integer, 10 float and currency, precision + 2 for BCD and FMT BCD,
/// 5 boolean, 10 date, 10 time, 18 date-time and timestamp, 10 for other kinds.
int defaultDisplayWidth(FieldKind kind, int size, int precision);
/// Right for numeric kinds, left for the others.
Alignment defaultAlignment(FieldKind kind);

/// One column of a dataset; its value is that of the dataset's current row.
class Field {
public:
    /// @param size declared character length of text kinds (0 otherwise)
    /// @param precision digits of BCD and FMT BCD kinds; @param scale digits after their point
    Field(std::u16string name, FieldKind kind, int size = 0, int precision = 0, int scale = 0);
    virtual ~Field();
    Field(const Field&) = delete;
    Field& operator=(const Field&) = delete;

    const std::u16string& fieldName() const { return m_name; }
    /// The display label, or the field name when no label is set.
    const std::u16string& displayLabel() const { return m_label.empty() ? m_name : m_label; }
    void setDisplayLabel(std::u16string label) { m_label = std::move(label); }
    FieldKind kind() const { return m_kind; }
    int size() const { return m_size; }
    int precision() const { return m_precision; }
    int scale() const { return m_scale; }
    bool visible() const { return m_visible; }
    void setVisible(bool visible) { m_visible = visible; }
    /// Characters; defaultDisplayWidth until set.
    int displayWidth() const;
    void setDisplayWidth(int width) { m_displayWidth = width; }
    Alignment alignment() const { return m_alignment.value_or(defaultAlignment(m_kind)); }
    void setAlignment(Alignment alignment) { m_alignment = alignment; }
    /// Number pattern (FormatFloat) for numeric kinds, date pattern (FormatDateTime) for date kinds.
    const std::u16string& displayFormat() const { return m_displayFormat; }
    void setDisplayFormat(std::u16string format) { m_displayFormat = std::move(format); }

    /// The current row's value: Null when the value is null; integers for integer kinds, Double for
    /// Float and FMT BCD, Currency for Currency and BCD, Date for the date kinds, String for the text
    /// kinds, Boolean for Boolean.
    virtual Variant value() const = 0;
    virtual bool isNull() const { return value().isNull(); }
    /// The exact value of BCD and FMT BCD fields when the source keeps it (std::nullopt otherwise, and
    /// when null).
    virtual std::optional<ExactDecimal> exactValue() const { return std::nullopt; }

    /// The standard text without the display format: "" for null; integers in decimal; floats FloatToStr;
    /// currency CurrToStr; BCD/FMT BCD the exact decimal when known, else as floats; dates DateToStr,
    /// times TimeToStr, date-times DateTimeToStr; booleans "True"/"False"; texts as they are.
    virtual std::u16string asString() const;
    /// The text a grid shows: asString, except that a display format, when set, formats numbers
    /// (FormatFloat; FormatDecimal for exact BCD values) and dates (FormatDateTime).
    virtual std::u16string displayText() const;
    /// The text an editor starts with: asString (display formats are for showing only).
    virtual std::u16string editText() const;

    double asFloat() const { return value().toDouble(); }
    int64_t asLargeInt() const { return value().toInt64(); }
    TDateTime asDateTime() const { return value().toDateTime(); }

private:
    std::u16string m_name;
    std::u16string m_label;
    std::u16string m_displayFormat;
    FieldKind m_kind;
    int m_size;
    int m_precision;
    int m_scale;
    int m_displayWidth = -1;
    std::optional<Alignment> m_alignment;
    bool m_visible = true;
};

using Bookmark = int64_t;

/// Rows read through a cursor: first(), then next() until eof().
class Dataset {
public:
    virtual ~Dataset();

    virtual bool active() const = 0;
    virtual int fieldCount() const = 0;
    /// @param index 0-based; fails with Exception "List index out of bounds (<index>)" when outside.
    virtual Field& field(int index) = 0;
    const Field& field(int index) const { return const_cast<Dataset*>(this)->field(index); }
    /// Case-insensitive name look-up; nullptr when there is no such field.
    Field* findField(std::u16string_view name);
    /// As findField, failing with Exception "Field '<name>' not found".
    Field& fieldByName(std::u16string_view name);

    virtual void first() = 0;
    virtual void next() = 0;
    /// True when the cursor is past the last row (and always for an empty or inactive dataset).
    virtual bool eof() const = 0;
    /// Number of rows, or -1 when the dataset does not know it.
    virtual int64_t recordCount() const = 0;
    /// No rows (or not active). The default asks recordCount(), and eof() when the count is unknown;
    /// datasets that cannot count rows override it.
    virtual bool isEmpty() const;

    virtual Bookmark bookmark() const = 0;
    /// Fails with Exception "Record not found" for a bookmark this dataset did not give.
    virtual void gotoBookmark(Bookmark bookmark) = 0;

    /// Attached controls stop following the cursor until as many enableControls() calls have been made.
    void disableControls() { ++m_disableCount; }
    void enableControls();
    bool controlsDisabled() const { return m_disableCount > 0; }

private:
    int m_disableCount = 0;
};

} // namespace plova::rt
