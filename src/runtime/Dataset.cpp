#include "runtime/Dataset.h"

#include "runtime/Exceptions.h"

namespace plova::rt {

namespace {

bool sameNameNoCase(std::u16string_view a, std::u16string_view b)
{
    if (a.size() != b.size())
        return false;
    auto fold = [](char16_t c) -> char16_t { return (c >= u'a' && c <= u'z') ? char16_t(c - 32) : c; };
    for (size_t i = 0; i < a.size(); ++i)
        if (fold(a[i]) != fold(b[i]))
            return false;
    return true;
}

} // namespace

bool isNumericKind(FieldKind kind)
{
    switch (kind) {
    case FieldKind::SmallInt:
    case FieldKind::Integer:
    case FieldKind::Word:
    case FieldKind::LargeInt:
    case FieldKind::Float:
    case FieldKind::Currency:
    case FieldKind::BCD:
    case FieldKind::FMTBCD: return true;
    default: return false;
    }
}

bool isDateTimeKind(FieldKind kind)
{
    return kind == FieldKind::Date || kind == FieldKind::Time || kind == FieldKind::DateTime
           || kind == FieldKind::TimeStamp;
}

int defaultDisplayWidth(FieldKind kind, int size, int precision)
{
    switch (kind) {
    case FieldKind::String:
    case FieldKind::WideString: return size;
    case FieldKind::SmallInt: return 6;
    case FieldKind::Integer: return 11;
    case FieldKind::Word: return 5;
    case FieldKind::LargeInt: return 15;
    case FieldKind::Float:
    case FieldKind::Currency: return 10;
    case FieldKind::BCD:
    case FieldKind::FMTBCD: return precision + 2;
    case FieldKind::Boolean: return 5;
    case FieldKind::Date:
    case FieldKind::Time: return 10;
    case FieldKind::DateTime:
    case FieldKind::TimeStamp: return 18;
    case FieldKind::Other: return 10;
    }
    return 10;
}

Alignment defaultAlignment(FieldKind kind)
{
    return isNumericKind(kind) ? Alignment::RightJustify : Alignment::LeftJustify;
}

Field::Field(std::u16string name, FieldKind kind, int size, int precision, int scale)
    : m_name(std::move(name)), m_kind(kind), m_size(size), m_precision(precision), m_scale(scale)
{
}

Field::~Field() = default;

int Field::displayWidth() const
{
    return m_displayWidth >= 0 ? m_displayWidth : defaultDisplayWidth(m_kind, m_size, m_precision);
}

std::u16string Field::asString() const
{
    const Variant v = value();
    if (v.isEmptyOrNull())
        return {};
    switch (m_kind) {
    case FieldKind::Float: return FloatToStr(v.toDouble());
    case FieldKind::Currency:
        return v.type() == VarType::Currency ? v.toText() : FloatToStr(v.toDouble());
    case FieldKind::BCD:
    case FieldKind::FMTBCD:
        if (const auto exact = exactValue())
            return exact->toText();
        return v.type() == VarType::Currency ? v.toText() : FloatToStr(v.toDouble());
    case FieldKind::Date: return DateToStr(v.toDateTime());
    case FieldKind::Time: return TimeToStr(v.toDateTime());
    case FieldKind::DateTime:
    case FieldKind::TimeStamp: return DateTimeToStr(v.toDateTime());
    case FieldKind::Boolean: return v.toBool() ? u"True" : u"False";
    default: return v.isArray() ? std::u16string() : v.toText();
    }
}

std::u16string Field::displayText() const
{
    if (!m_displayFormat.empty() && !isNull()) {
        if (m_kind == FieldKind::BCD || m_kind == FieldKind::FMTBCD) {
            if (const auto exact = exactValue())
                return FormatDecimal(m_displayFormat, *exact);
        }
        if (isNumericKind(m_kind))
            return FormatFloat(m_displayFormat, value().toDouble());
        if (isDateTimeKind(m_kind))
            return FormatDateTime(m_displayFormat, value().toDateTime());
    }
    return asString();
}

std::u16string Field::editText() const
{
    return asString();
}

Dataset::~Dataset() = default;

Field* Dataset::findField(std::u16string_view name)
{
    const int n = fieldCount();
    for (int i = 0; i < n; ++i) {
        Field& f = field(i);
        if (sameNameNoCase(f.fieldName(), name))
            return &f;
    }
    return nullptr;
}

Field& Dataset::fieldByName(std::u16string_view name)
{
    if (Field* f = findField(name))
        return *f;
    throw Exception(formatMessage(u"Field '%s' not found", name));
}

bool Dataset::isEmpty() const
{
    if (!active())
        return true;
    const int64_t count = recordCount();
    return count >= 0 ? count == 0 : eof();
}

void Dataset::enableControls()
{
    if (m_disableCount > 0)
        --m_disableCount;
}

} // namespace plova::rt
