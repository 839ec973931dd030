#include "runtime/Variant.h"

#include <cmath>
#include <limits>

#include "runtime/CodePage.h"
#include "runtime/Exceptions.h"

namespace plova::rt {

namespace {

constexpr const char16_t* kTypeNames[] = {
    u"Empty",    u"Null",     u"ShortInt", u"Byte",   u"SmallInt", u"Word",    u"Integer", u"LongWord",
    u"Int64",    u"UInt64",   u"Single",   u"Double", u"Currency", u"Date",    u"String",  u"Boolean",
    u"Array",
};

// Round half to even, as the runtime converts floating values to integers.
int64_t roundToInt64(double v, const Variant& from)
{
    if (!(v > -9.2233720368547758e18 && v < 9.2233720368547758e18))
        throw EConvertError(u"Could not convert variant of type (" + from.typeName() + u") into type (Int64)");
    return static_cast<int64_t>(std::nearbyint(v));
}

bool equalsNoCase(std::u16string_view a, std::u16string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char16_t x = a[i], y = b[i];
        if (x >= u'a' && x <= u'z')
            x -= 32;
        if (y >= u'a' && y <= u'z')
            y -= 32;
        if (x != y)
            return false;
    }
    return true;
}

} // namespace

Variant::Variant(const Variant& other) : m_storage(other.m_storage), m_type(other.m_type)
{
    // A copy of an array owns its own elements, so that a reference into one never reaches the other.
    if (auto* p = std::get_if<std::shared_ptr<VariantArray>>(&m_storage))
        *p = std::make_shared<VariantArray>(**p);
}

Variant& Variant::operator=(const Variant& other)
{
    if (this != &other) {
        Variant copy(other);
        *this = std::move(copy);
    }
    return *this;
}

Variant Variant::null()
{
    return Variant(VarType::Null, std::monostate{});
}

Variant::Variant(bool value) noexcept : m_storage(int64_t(value ? 1 : 0)), m_type(VarType::Boolean) {}
Variant::Variant(signed char value) noexcept : m_storage(int64_t(value)), m_type(VarType::Int8) {}
Variant::Variant(unsigned char value) noexcept : m_storage(uint64_t(value)), m_type(VarType::UInt8) {}
Variant::Variant(short value) noexcept : m_storage(int64_t(value)), m_type(VarType::Int16) {}
Variant::Variant(unsigned short value) noexcept : m_storage(uint64_t(value)), m_type(VarType::UInt16) {}
Variant::Variant(int value) noexcept : m_storage(int64_t(value)), m_type(VarType::Int32) {}
Variant::Variant(unsigned int value) noexcept : m_storage(uint64_t(value)), m_type(VarType::UInt32) {}
Variant::Variant(long value) noexcept
    : m_storage(int64_t(value)), m_type(sizeof(long) == 8 ? VarType::Int64 : VarType::Int32)
{
}
Variant::Variant(unsigned long value) noexcept
    : m_storage(uint64_t(value)), m_type(sizeof(long) == 8 ? VarType::UInt64 : VarType::UInt32)
{
}
Variant::Variant(long long value) noexcept : m_storage(int64_t(value)), m_type(VarType::Int64) {}
Variant::Variant(unsigned long long value) noexcept : m_storage(uint64_t(value)), m_type(VarType::UInt64) {}
Variant::Variant(float value) noexcept : m_storage(double(value)), m_type(VarType::Single) {}
Variant::Variant(double value) noexcept : m_storage(value), m_type(VarType::Double) {}
Variant::Variant(Currency value) noexcept : m_storage(value.scaled), m_type(VarType::Currency) {}
Variant::Variant(std::u16string value) noexcept : m_storage(std::move(value)), m_type(VarType::String) {}
Variant::Variant(std::u16string_view value) : m_storage(std::u16string(value)), m_type(VarType::String) {}
Variant::Variant(const char16_t* value)
    : m_storage(std::u16string(value ? value : u"")), m_type(VarType::String)
{
}

Variant Variant::fromDate(TDateTime serial) noexcept
{
    return Variant(VarType::Date, serial);
}

Variant Variant::fromUtf8(std::string_view utf8)
{
    return Variant(utf8ToUtf16(utf8));
}

Variant Variant::array1D(int low, int high)
{
    if (high < low - 1)
        throw Exception("Error creating variant or safe array");
    auto a = std::make_shared<VariantArray>();
    a->dims = 1;
    a->low[0] = low;
    a->high[0] = high;
    a->items.resize(size_t(int64_t(high) - low + 1));
    return Variant(VarType::Array, std::move(a));
}

Variant Variant::array2D(int low1, int high1, int low2, int high2)
{
    if (high1 < low1 - 1 || high2 < low2 - 1)
        throw Exception("Error creating variant or safe array");
    auto a = std::make_shared<VariantArray>();
    a->dims = 2;
    a->low[0] = low1;
    a->high[0] = high1;
    a->low[1] = low2;
    a->high[1] = high2;
    a->items.resize(size_t((int64_t(high1) - low1 + 1) * (int64_t(high2) - low2 + 1)));
    return Variant(VarType::Array, std::move(a));
}

std::u16string Variant::typeName() const
{
    return kTypeNames[static_cast<int>(m_type)];
}

void Variant::castError(std::u16string_view to) const
{
    throw EConvertError(u"Could not convert variant of type (" + typeName() + u") into type ("
                        + std::u16string(to) + u")");
}

double Variant::numericValue() const
{
    switch (m_type) {
    case VarType::Int8:
    case VarType::Int16:
    case VarType::Int32:
    case VarType::Int64:
    case VarType::Boolean:
        return double(std::get<int64_t>(m_storage));
    case VarType::UInt8:
    case VarType::UInt16:
    case VarType::UInt32:
    case VarType::UInt64:
        return double(std::get<uint64_t>(m_storage));
    case VarType::Single:
    case VarType::Double:
    case VarType::Date:
        return std::get<double>(m_storage);
    case VarType::Currency:
        return double(std::get<int64_t>(m_storage)) / 10000.0;
    default:
        return 0;
    }
}

double Variant::toDoubleOther() const
{
    switch (m_type) {
    case VarType::Empty: return 0;
    case VarType::Null:
    case VarType::Array: castError(u"Double");
    case VarType::Boolean: return std::get<int64_t>(m_storage) ? -1.0 : 0.0;
    case VarType::String: {
        double v;
        if (!TryStrToFloat(std::get<std::u16string>(m_storage), v))
            castError(u"Double");
        return v;
    }
    default: return numericValue();
    }
}

int64_t Variant::toInt64() const
{
    switch (m_type) {
    case VarType::Empty: return 0;
    case VarType::Null:
    case VarType::Array: castError(u"Int64");
    case VarType::Boolean: return std::get<int64_t>(m_storage) ? -1 : 0;
    case VarType::Int8:
    case VarType::Int16:
    case VarType::Int32:
    case VarType::Int64: return std::get<int64_t>(m_storage);
    case VarType::UInt8:
    case VarType::UInt16:
    case VarType::UInt32:
    case VarType::UInt64: {
        const uint64_t u = std::get<uint64_t>(m_storage);
        if (u > uint64_t(std::numeric_limits<int64_t>::max()))
            castError(u"Int64");
        return int64_t(u);
    }
    case VarType::Currency: {
        // Ten-thousandths, rounded half to even.
        const int64_t c = std::get<int64_t>(m_storage);
        int64_t q = c / 10000, r = c % 10000;
        if (r > 5000 || (r == 5000 && (q & 1)))
            ++q;
        else if (r < -5000 || (r == -5000 && (q & 1)))
            --q;
        return q;
    }
    case VarType::String: {
        const auto& s = std::get<std::u16string>(m_storage);
        int64_t i;
        if (TryStrToInt64(s, i))
            return i;
        double v;
        if (!TryStrToFloat(s, v))
            castError(u"Int64");
        return roundToInt64(v, *this);
    }
    default: return roundToInt64(numericValue(), *this);
    }
}

int32_t Variant::toInt32() const
{
    const int64_t v = toInt64();
    if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max())
        castError(u"Integer");
    return int32_t(v);
}

Currency Variant::toCurrency() const
{
    if (m_type == VarType::Currency)
        return Currency{std::get<int64_t>(m_storage)};
    if (isInteger()) {
        const int64_t v = toInt64();
        if (v > std::numeric_limits<int64_t>::max() / 10000 || v < std::numeric_limits<int64_t>::min() / 10000)
            castError(u"Currency");
        return Currency{v * 10000};
    }
    return Currency::fromDouble(toDouble());
}

TDateTime Variant::toDateTime() const
{
    switch (m_type) {
    case VarType::Date: return std::get<double>(m_storage);
    case VarType::String: {
        TDateTime v;
        if (!TryStrToDateTime(std::get<std::u16string>(m_storage), v))
            castError(u"Date");
        return v;
    }
    default: return toDouble();
    }
}

bool Variant::toBool() const
{
    switch (m_type) {
    case VarType::Empty: return false;
    case VarType::Null:
    case VarType::Array: castError(u"Boolean");
    case VarType::String: {
        const auto& s = std::get<std::u16string>(m_storage);
        if (equalsNoCase(s, u"True"))
            return true;
        if (equalsNoCase(s, u"False"))
            return false;
        double v;
        if (!TryStrToFloat(s, v))
            castError(u"Boolean");
        return v != 0;
    }
    default: return numericValue() != 0;
    }
}

std::u16string Variant::toText() const
{
    return toText(formatSettings());
}

std::u16string Variant::toText(const FormatSettings& settings) const
{
    switch (m_type) {
    case VarType::Empty:
    case VarType::Null: return {};
    case VarType::Int8:
    case VarType::Int16:
    case VarType::Int32:
    case VarType::Int64: return IntToStr(std::get<int64_t>(m_storage));
    case VarType::UInt8:
    case VarType::UInt16:
    case VarType::UInt32:
    case VarType::UInt64: return UIntToStr(std::get<uint64_t>(m_storage));
    case VarType::Single: return SingleToStr(float(std::get<double>(m_storage)), settings);
    case VarType::Double: return FloatToStr(std::get<double>(m_storage), settings);
    case VarType::Currency: return CurrToStr(Currency{std::get<int64_t>(m_storage)}, settings);
    case VarType::Date: return DateTimeToStr(std::get<double>(m_storage), settings);
    case VarType::String: return std::get<std::u16string>(m_storage);
    case VarType::Boolean: return std::get<int64_t>(m_storage) ? u"True" : u"False";
    case VarType::Array: castError(u"String");
    }
    return {};
}

std::string Variant::toUtf8() const
{
    return utf16ToUtf8(toText());
}

const std::u16string& Variant::text() const
{
    if (m_type != VarType::String)
        castError(u"String");
    return std::get<std::u16string>(m_storage);
}

const VariantArray& Variant::array() const
{
    if (m_type != VarType::Array)
        throw Exception("Variant is not an array");
    return *std::get<std::shared_ptr<VariantArray>>(m_storage);
}

VariantArray& Variant::mutableArray()
{
    if (m_type != VarType::Array)
        throw Exception("Variant is not an array");
    return *std::get<std::shared_ptr<VariantArray>>(m_storage);
}

int Variant::dimCount() const
{
    return array().dims;
}

int Variant::lowBound(int dim) const
{
    const auto& a = array();
    if (dim < 1 || dim > a.dims)
        throw Exception("Variant or safe array index out of bounds");
    return a.low[dim - 1];
}

int Variant::highBound(int dim) const
{
    const auto& a = array();
    if (dim < 1 || dim > a.dims)
        throw Exception("Variant or safe array index out of bounds");
    return a.high[dim - 1];
}

namespace {

size_t flatIndex(const VariantArray& a, int i, int j, int dims)
{
    if (a.dims != dims || i < a.low[0] || i > a.high[0] || (dims == 2 && (j < a.low[1] || j > a.high[1])))
        throw Exception("Variant or safe array index out of bounds");
    if (dims == 1)
        return size_t(int64_t(i) - a.low[0]);
    const int64_t columns = int64_t(a.high[1]) - a.low[1] + 1;
    return size_t((int64_t(i) - a.low[0]) * columns + (int64_t(j) - a.low[1]));
}

} // namespace

const Variant& Variant::at(int index) const
{
    const auto& a = array();
    return a.items[flatIndex(a, index, 0, 1)];
}

Variant& Variant::at(int index)
{
    auto& a = mutableArray();
    return a.items[flatIndex(a, index, 0, 1)];
}

const Variant& Variant::at(int index1, int index2) const
{
    const auto& a = array();
    return a.items[flatIndex(a, index1, index2, 2)];
}

Variant& Variant::at(int index1, int index2)
{
    auto& a = mutableArray();
    return a.items[flatIndex(a, index1, index2, 2)];
}

bool Variant::operator==(const Variant& other) const
{
    if (isNumeric() && other.isNumeric()) {
        // Integers of any width compare exactly; anything with a fraction compares as double.
        if (isInteger() && other.isInteger()) {
            const bool su = std::holds_alternative<uint64_t>(m_storage);
            const bool ou = std::holds_alternative<uint64_t>(other.m_storage);
            if (su == ou)
                return m_storage == other.m_storage;
            const uint64_t u = su ? std::get<uint64_t>(m_storage) : std::get<uint64_t>(other.m_storage);
            const int64_t s = su ? std::get<int64_t>(other.m_storage) : std::get<int64_t>(m_storage);
            return s >= 0 && uint64_t(s) == u;
        }
        if (m_type == VarType::Currency && other.m_type == VarType::Currency)
            return m_storage == other.m_storage;
        return numericValue() == other.numericValue();
    }
    if (m_type != other.m_type)
        return false;
    switch (m_type) {
    case VarType::Empty:
    case VarType::Null: return true;
    case VarType::Date:
    case VarType::Boolean:
    case VarType::String: return m_storage == other.m_storage;
    case VarType::Array: {
        const auto& a = array();
        const auto& b = other.array();
        if (&a == &b)
            return true;
        if (a.dims != b.dims || a.low[0] != b.low[0] || a.high[0] != b.high[0])
            return false;
        if (a.dims == 2 && (a.low[1] != b.low[1] || a.high[1] != b.high[1]))
            return false;
        return a.items == b.items;
    }
    default: return false;
    }
}

} // namespace plova::rt
