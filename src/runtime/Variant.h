#pragma once
// Variant: a tagged value as the original platform's runtime keeps it (empty, null, integers of every
// width and sign, single, double, currency, date, text, boolean, arrays of one or two dimensions).
// Value semantics: copies are independent (copying an array copies its elements; moving is cheap).

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "runtime/DateTime.h"
#include "runtime/Numbers.h"

namespace plova::rt {

enum class VarType : uint8_t {
    Empty,
    Null,
    Int8,
    UInt8,
    Int16,
    UInt16,
    Int32,
    UInt32,
    Int64,
    UInt64,
    Single,
    Double,
    Currency,
    Date,
    String,
    Boolean,
    Array,
};

struct VariantArray;

class Variant {
public:
    Variant() noexcept = default;  ///< empty
    Variant(const Variant& other);
    Variant(Variant&& other) noexcept = default;
    Variant& operator=(const Variant& other);
    Variant& operator=(Variant&& other) noexcept = default;
    ~Variant() = default;
    static Variant null();

    Variant(bool value) noexcept;
    Variant(signed char value) noexcept;
    Variant(unsigned char value) noexcept;
    Variant(short value) noexcept;
    Variant(unsigned short value) noexcept;
    Variant(int value) noexcept;
    Variant(unsigned int value) noexcept;
    Variant(long value) noexcept;                 ///< Int64 (or Int32 where long has 32 bits)
    Variant(unsigned long value) noexcept;        ///< UInt64 (or UInt32)
    Variant(long long value) noexcept;
    Variant(unsigned long long value) noexcept;
    Variant(float value) noexcept;
    Variant(double value) noexcept;
    Variant(Currency value) noexcept;
    Variant(std::u16string value) noexcept;
    Variant(std::u16string_view value);
    Variant(const char16_t* value);
    Variant(const char*) = delete;  // narrow text has no code page: use fromUtf8
    Variant(char) = delete;         // a character is not a number: pass a one-character text
    Variant(char16_t) = delete;

    static Variant fromDate(TDateTime serial) noexcept;
    static Variant fromUtf8(std::string_view utf8);
    /// A one-dimensional array of empty values with indexes low..high (high = low - 1 gives no elements).
    static Variant array1D(int low, int high);
    /// A two-dimensional array of empty values, [low1..high1, low2..high2].
    static Variant array2D(int low1, int high1, int low2, int high2);

    VarType type() const noexcept { return m_type; }
    bool isEmpty() const noexcept { return m_type == VarType::Empty; }
    bool isNull() const noexcept { return m_type == VarType::Null; }
    bool isEmptyOrNull() const noexcept { return m_type <= VarType::Null; }
    bool isInteger() const noexcept { return m_type >= VarType::Int8 && m_type <= VarType::UInt64; }
    bool isFloat() const noexcept { return m_type == VarType::Single || m_type == VarType::Double; }
    /// Integers, single, double and currency.
    bool isNumeric() const noexcept { return m_type >= VarType::Int8 && m_type <= VarType::Currency; }
    bool isDate() const noexcept { return m_type == VarType::Date; }
    bool isText() const noexcept { return m_type == VarType::String; }
    bool isBool() const noexcept { return m_type == VarType::Boolean; }
    bool isArray() const noexcept { return m_type == VarType::Array; }

    /// The kind's name as the runtime's messages write it ("Null", "Double", "String", ...).
    std::u16string typeName() const;

    // Conversions. A value that cannot be converted fails with EConvertError
    // "Could not convert variant of type (<from>) into type (<to>)". Empty converts to 0 / "" / false;
    // Null fails for numbers and booleans and gives "" as text.
    /// Booleans convert to numbers as the runtime stores them: true is -1, false 0.
    double toDouble() const {
        // Inline for the kinds a dataset hands out most.
        if (m_type == VarType::Double) return *std::get_if<double>(&m_storage);
        if (m_type == VarType::Int32) return double(*std::get_if<int64_t>(&m_storage));
        return toDoubleOther();
    }
    int64_t toInt64() const;         ///< floating values round half to even
    int32_t toInt32() const;         ///< as toInt64, failing outside the 32-bit range
    Currency toCurrency() const;
    TDateTime toDateTime() const;    ///< numbers as serials; text through StrToDateTime
    bool toBool() const;             ///< numbers: non-zero; text: "True"/"False" (any case) or a number
    /// Text through the process-wide formats: integers in decimal, single/double FloatToStr, currency
    /// CurrToStr, dates DateTimeToStr, booleans "True"/"False"; empty and null give "".
    std::u16string toText() const;
    std::u16string toText(const FormatSettings& settings) const;
    std::string toUtf8() const;

    /// The text of a String variant (fails with EConvertError for other kinds; use toText for those).
    const std::u16string& text() const;

    // Arrays (fail with Exception "Variant is not an array" / "Variant or safe array index out of
    // bounds"). Dimensions are numbered from 1.
    int dimCount() const;
    int lowBound(int dim = 1) const;
    int highBound(int dim = 1) const;
    const Variant& at(int index) const;
    Variant& at(int index);
    const Variant& at(int index1, int index2) const;
    Variant& at(int index1, int index2);

    /// Equal kinds compare by value. Numbers (integers, single, double, currency) compare by numeric value
    /// across kinds; dates equal dates; texts compare exactly; arrays by bounds and elements.
    /// Any other pair of kinds (a number and a text, null and empty) is unequal.
    bool operator==(const Variant& other) const;

private:
    using Storage = std::variant<std::monostate, int64_t, uint64_t, double, std::u16string,
                                 std::shared_ptr<VariantArray>>;
    Variant(VarType type, Storage storage) noexcept : m_storage(std::move(storage)), m_type(type) {}
    const VariantArray& array() const;
    VariantArray& mutableArray();
    double numericValue() const;  // for numeric kinds and dates
    double toDoubleOther() const;
    [[noreturn]] void castError(std::u16string_view to) const;

    Storage m_storage;
    VarType m_type = VarType::Empty;
};

struct VariantArray {
    int dims = 1;
    int low[2] = {0, 0};
    int high[2] = {-1, -1};
    std::vector<Variant> items;  // row-major: the last index runs fastest
};

} // namespace plova::rt
