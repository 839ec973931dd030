#pragma once
// Numbers to and from text, in the forms of the original platform's runtime library.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "runtime/FormatSettings.h"

namespace plova::rt {

/// Decimal ("-12", "+7") or hexadecimal ("$1F", "0x1F", "-$10") integer; leading blanks are skipped,
/// anything after the digits (trailing blanks included) is an error.
/// Fails with EConvertError "'<text>' is not a valid integer value" (also when out of range).
int32_t StrToInt(std::u16string_view text);
int64_t StrToInt64(std::u16string_view text);
bool TryStrToInt(std::u16string_view text, int32_t& result);
bool TryStrToInt64(std::u16string_view text, int64_t& result);
/// StrToInt, or @p fallback when the text is not an integer.
int32_t StrToIntDef(std::u16string_view text, int32_t fallback);

std::u16string IntToStr(int64_t value);
std::u16string UIntToStr(uint64_t value);

/// Shortest text of @p value with 15 significant digits: no grouping, the settings' decimal separator,
/// exponent form ("1E15", "1.5E-7") for 16 or more integer digits and for magnitudes below 0.0001;
/// "NAN", "INF", "-INF" for the special values.
std::u16string FloatToStr(double value, const FormatSettings& settings = formatSettings());
/// As FloatToStr with 7 significant digits (the precision of a single).
std::u16string SingleToStr(float value, const FormatSettings& settings = formatSettings());

/// Formats by a pattern of up to three sections "positive;negative;zero":
///  0 a digit (zero when none)   # a digit (nothing when none)   . the decimal separator
///  , (anywhere among the digits) digit grouping by the thousand separator
///  E+ E- e+ e- exponent form (the 0s after it: least exponent digits)   '...' "..." literal text;
///  any other character itself. Literals between digit placeholders keep their place ("000-0000").
/// An empty pattern, and a value of more than 18 integer digits in a fixed pattern, give FloatToStr.
/// The negative section shows no minus of its own; with no negative section a negative value gets a
/// leading minus. A value that rounds to zero uses the zero section (and never shows a minus).
std::u16string FormatFloat(std::u16string_view pattern, double value,
                           const FormatSettings& settings = formatSettings());

/// Reads a floating-point number written with the settings' decimal separator (blanks around allowed;
/// exponent allowed; no grouping). Fails with EConvertError "'<text>' is not a valid floating point value".
double StrToFloat(std::u16string_view text, const FormatSettings& settings = formatSettings());
bool TryStrToFloat(std::u16string_view text, double& result,
                   const FormatSettings& settings = formatSettings());

/// Currency: a signed 64-bit count of ten-thousandths.
struct Currency {
    int64_t scaled = 0;
    static Currency fromDouble(double value);  ///< rounded half away from zero to 4 decimals
    double toDouble() const { return static_cast<double>(scaled) / 10000.0; }
    bool operator==(const Currency&) const = default;
    auto operator<=>(const Currency&) const = default;
};
/// Shortest text of a currency value (up to 4 decimals, no grouping, no exponent).
std::u16string CurrToStr(Currency value, const FormatSettings& settings = formatSettings());

/// An exact decimal number kept as digits (fixed-point database values up to 38 digits and beyond),
/// rendered without going through a double.
class ExactDecimal {
public:
    ExactDecimal() = default;  ///< zero

    /// Parses "[blanks][+|-]digits[.digits][blanks]" (also ".5" and "5."), '.' as the point.
    /// std::nullopt when the text is not of that form.
    static std::optional<ExactDecimal> parse(std::string_view text);
    static std::optional<ExactDecimal> parse(std::u16string_view text);
    /// @param unscaled the digits without point, e.g. "12345" (anything else fails with EConvertError
    /// "'<digits>' is not a valid BCD value"); @param scale digits after the point (negative: zeros added).
    static ExactDecimal fromDigits(bool negative, std::string_view unscaled, int scale);

    bool negative() const { return m_negative; }
    bool isZero() const { return m_digits.empty(); }
    /// Significant integer-part and fraction digits, e.g. "1234500" with scale 4 for 123.4500.
    const std::string& digits() const { return m_digits; }
    int scale() const { return m_scale; }

    /// Text with the settings' decimal separator, no grouping; trailing zeros of the fraction dropped
    /// (and the separator with them when none is left); "0" for zero, "-0.5" for minus a half.
    std::u16string toText(const FormatSettings& settings = formatSettings()) const;
    /// As toText with '.' as the point.
    std::string toString() const;
    /// Nearest double (for the engine, which stores numbers as doubles).
    double toDouble() const;

    bool operator==(const ExactDecimal& other) const;

private:
    bool m_negative = false;
    std::string m_digits;  // no leading zeros of the integer part
    int m_scale = 0;       // digits of m_digits after the point
};

/// FormatFloat for an exact decimal: every digit is kept (no 15-digit limit, no general-form fallback);
/// an empty pattern gives value.toText(settings).
std::u16string FormatDecimal(std::u16string_view pattern, const ExactDecimal& value,
                             const FormatSettings& settings = formatSettings());

} // namespace plova::rt
