#include "runtime/Numbers.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <vector>

#include "runtime/CodePage.h"
#include "runtime/Exceptions.h"

namespace plova::rt {

namespace {

// A decimal number as 0.d1d2d3... x 10^exponent; digits has no trailing zeros and is empty for zero.
struct Decimal {
    bool negative = false;
    std::string digits;
    int exponent = 0;
};

void trimTrailingZeros(Decimal& d)
{
    while (!d.digits.empty() && d.digits.back() == '0')
        d.digits.pop_back();
    if (d.digits.empty())
        d.exponent = 0;
}

// @p precision significant digits, rounded half away from zero by the C library's exact conversion.
Decimal toDecimal(double value, int precision)
{
    Decimal d;
    d.negative = std::signbit(value) && value != 0;
    if (value == 0)
        return d;
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*e", precision - 1, std::fabs(value));
    // buf: d.ddddde[+-]xx
    std::string s(buf);
    const auto e = s.find('e');
    d.digits = s.substr(0, 1) + (e > 2 ? s.substr(2, e - 2) : std::string());
    d.exponent = std::stoi(s.substr(e + 1)) + 1;
    trimTrailingZeros(d);
    return d;
}

// Keeps @p keep leading digits, rounding half away from zero.
void roundDigits(Decimal& d, int keep)
{
    if (keep >= int(d.digits.size()))
        return;
    if (keep < 0) {
        d.digits.clear();
        d.exponent = 0;
        return;
    }
    const bool up = d.digits[keep] >= '5';
    d.digits.resize(keep);
    if (up) {
        int i = keep - 1;
        while (i >= 0 && d.digits[i] == '9') {
            d.digits[i] = '0';
            --i;
        }
        if (i >= 0) {
            ++d.digits[i];
        } else {
            d.digits.insert(d.digits.begin(), '1');
            ++d.exponent;
        }
    }
    trimTrailingZeros(d);
}

std::u16string ascii(std::string_view s)
{
    return std::u16string(s.begin(), s.end());
}

std::u16string generalText(double value, int precision, const FormatSettings& settings)
{
    if (std::isnan(value))
        return u"NAN";
    if (std::isinf(value))
        return value < 0 ? u"-INF" : u"INF";
    const Decimal d = toDecimal(value, precision);
    if (d.digits.empty())
        return u"0";
    std::u16string out;
    if (d.negative)
        out += u'-';
    if (d.exponent > precision || d.exponent < -3) {
        out += char16_t(d.digits[0]);
        if (d.digits.size() > 1) {
            out += settings.DecimalSeparator;
            out += ascii(std::string_view(d.digits).substr(1));
        }
        out += u'E';
        out += IntToStr(d.exponent - 1);
        return out;
    }
    if (d.exponent <= 0) {
        out += u'0';
        out += settings.DecimalSeparator;
        out.append(size_t(-d.exponent), u'0');
        out += ascii(d.digits);
        return out;
    }
    for (int i = 0; i < d.exponent; ++i)
        out += i < int(d.digits.size()) ? char16_t(d.digits[i]) : u'0';
    if (int(d.digits.size()) > d.exponent) {
        out += settings.DecimalSeparator;
        out += ascii(std::string_view(d.digits).substr(d.exponent));
    }
    return out;
}

template <typename T>
bool parseInteger(std::u16string_view text, T& result)
{
    using U = std::make_unsigned_t<T>;
    size_t i = 0;
    while (i < text.size() && text[i] == u' ')
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == u'-' || text[i] == u'+')) {
        negative = text[i] == u'-';
        ++i;
    }
    bool hex = false;
    if (i < text.size() && text[i] == u'$') {
        hex = true;
        ++i;
    } else if (i + 1 < text.size() && text[i] == u'0' && (text[i + 1] == u'x' || text[i + 1] == u'X')) {
        hex = true;
        i += 2;
    }
    if (i >= text.size())
        return false;
    const U unsignedMax = std::numeric_limits<U>::max();
    U value = 0;
    for (; i < text.size(); ++i) {
        const char16_t c = text[i];
        unsigned digit;
        if (c >= u'0' && c <= u'9')
            digit = c - u'0';
        else if (hex && c >= u'a' && c <= u'f')
            digit = c - u'a' + 10;
        else if (hex && c >= u'A' && c <= u'F')
            digit = c - u'A' + 10;
        else
            return false;
        const unsigned base = hex ? 16 : 10;
        if (value > (unsignedMax - digit) / base)
            return false;
        value = value * base + digit;
    }
    if (hex) {
        // Hexadecimal covers the whole unsigned range: "$FFFFFFFF" is -1 as a 32-bit integer.
        T v = static_cast<T>(value);
        result = negative ? static_cast<T>(U(0) - U(v)) : v;
        return true;
    }
    const U limit = negative ? U(std::numeric_limits<T>::max()) + 1 : U(std::numeric_limits<T>::max());
    if (value > limit)
        return false;
    result = negative ? static_cast<T>(U(0) - value) : static_cast<T>(value);
    return true;
}

// ---- FormatFloat ----

std::vector<std::u16string_view> splitSections(std::u16string_view pattern)
{
    std::vector<std::u16string_view> sections;
    size_t start = 0;
    char16_t quote = 0;
    for (size_t i = 0; i < pattern.size(); ++i) {
        const char16_t c = pattern[i];
        if (quote) {
            if (c == quote)
                quote = 0;
        } else if (c == u'\'' || c == u'"') {
            quote = c;
        } else if (c == u';' && sections.size() < 2) {
            sections.push_back(pattern.substr(start, i - start));
            start = i + 1;
        }
    }
    sections.push_back(pattern.substr(start));
    return sections;
}

struct SectionInfo {
    int intPlaceholders = 0;
    int forcedIntDigits = 0;  // placeholders from the first '0' of the integer part on
    int fracPlaceholders = 0;
    int fracMin = 0;          // placeholders up to the last '0' of the fraction
    bool grouping = false;
    bool hasPoint = false;
    bool scientific = false;
    bool hasPlaceholders = false;
};

bool isExponentAt(std::u16string_view s, size_t i)
{
    return (s[i] == u'E' || s[i] == u'e') && i + 1 < s.size() && (s[i + 1] == u'+' || s[i + 1] == u'-');
}

SectionInfo scanSection(std::u16string_view s)
{
    SectionInfo info;
    char16_t quote = 0;
    bool seenZero = false;
    for (size_t i = 0; i < s.size(); ++i) {
        const char16_t c = s[i];
        if (quote) {
            if (c == quote)
                quote = 0;
            continue;
        }
        if (c == u'\'' || c == u'"') {
            quote = c;
        } else if (info.scientific) {
            continue;  // the exponent's own digits
        } else if (c == u'0' || c == u'#') {
            info.hasPlaceholders = true;
            if (info.hasPoint) {
                ++info.fracPlaceholders;
                if (c == u'0')
                    info.fracMin = info.fracPlaceholders;
            } else {
                ++info.intPlaceholders;
                seenZero = seenZero || c == u'0';
                if (seenZero)
                    ++info.forcedIntDigits;
            }
        } else if (c == u'.' && !info.hasPoint) {
            info.hasPoint = true;
        } else if (c == u',') {
            info.grouping = true;
        } else if (isExponentAt(s, i) && info.hasPlaceholders) {
            info.scientific = true;
            ++i;
        }
    }
    return info;
}

class NumberWriter {
public:
    NumberWriter(std::u16string_view section, const SectionInfo& info, const Decimal& d, int exponentValue,
                 const FormatSettings& settings)
        : m_s(section), m_info(info), m_settings(settings), m_exponentValue(exponentValue)
    {
        // Integer and fraction digits of the (already rounded) value.
        const int intLen = std::max(d.exponent, 0);
        for (int i = 0; i < intLen; ++i)
            m_int += i < int(d.digits.size()) ? d.digits[i] : '0';
        if (d.exponent < 0)
            m_frac.assign(size_t(-d.exponent), '0');
        if (int(d.digits.size()) > intLen)
            m_frac += d.digits.substr(size_t(intLen));
        m_frac.resize(size_t(info.fracPlaceholders), '0');
        while (int(m_frac.size()) > info.fracMin && m_frac.back() == '0')
            m_frac.pop_back();
    }

    std::u16string write()
    {
        char16_t quote = 0;
        int intIndex = 0;
        int fracIndex = 0;
        bool afterPoint = false;
        bool exponentDone = false;
        for (size_t i = 0; i < m_s.size(); ++i) {
            const char16_t c = m_s[i];
            if (quote) {
                if (c == quote)
                    quote = 0;
                else
                    m_out += c;
                continue;
            }
            if (c == u'\'' || c == u'"') {
                quote = c;
            } else if (m_info.scientific && exponentDone) {
                m_out += c;
            } else if ((c == u'0' || c == u'#') && !afterPoint) {
                integerPlaceholder(intIndex++);
            } else if ((c == u'0' || c == u'#') && afterPoint) {
                if (fracIndex < int(m_frac.size()))
                    m_out += char16_t(m_frac[size_t(fracIndex)]);
                ++fracIndex;
            } else if (c == u'.' && !afterPoint && m_info.hasPoint) {
                afterPoint = true;
                if (intIndex == 0)
                    integerPlaceholderless();
                if (!m_frac.empty())
                    m_out += m_settings.DecimalSeparator;
            } else if (c == u',') {
                // grouping is placed by the digits themselves
            } else if (m_info.scientific && isExponentAt(m_s, i)) {
                i = writeExponent(i);
                exponentDone = true;
            } else {
                m_out += c;
            }
        }
        return m_out;
    }

private:
    // The integer part when the pattern has a point but no integer placeholders (".##").
    void integerPlaceholderless()
    {
        if (m_int != "" && m_int != "0")
            emitDigits(m_int, int(m_int.size()) - 1);
    }

    void emitDigits(const std::string& digits, int highestPosition)
    {
        int pos = highestPosition;
        for (char c : digits) {
            m_out += char16_t(c);
            if (m_info.grouping && !m_info.scientific && pos > 0 && pos % 3 == 0)
                m_out += m_settings.ThousandSeparator;
            --pos;
        }
    }

    void integerPlaceholder(int index)
    {
        const int n = m_info.intPlaceholders;
        const int position = n - 1 - index;  // digit position from the right
        const int len = int(m_int.size());
        if (index == 0 && len > n)
            emitDigits(m_int.substr(0, size_t(len - n)), len - 1);
        if (position < len) {
            emitDigits(std::string(1, m_int[size_t(len - 1 - position)]), position);
        } else if (position < m_info.forcedIntDigits) {
            emitDigits("0", position);
        }
    }

    size_t writeExponent(size_t i)
    {
        const bool plusShown = m_s[i + 1] == u'+';
        m_out += m_s[i];
        i += 2;
        int minDigits = 0;
        while (i < m_s.size() && m_s[i] == u'0') {
            ++minDigits;
            ++i;
        }
        if (m_exponentValue < 0)
            m_out += u'-';
        else if (plusShown)
            m_out += u'+';
        std::u16string digits = IntToStr(std::abs(m_exponentValue));
        if (int(digits.size()) < minDigits)
            digits.insert(0, size_t(minDigits) - digits.size(), u'0');
        m_out += digits;
        return i - 1;
    }

    std::u16string_view m_s;
    const SectionInfo& m_info;
    const FormatSettings& m_settings;
    int m_exponentValue;
    std::string m_int;
    std::string m_frac;
    std::u16string m_out;
};

} // namespace

bool TryStrToInt(std::u16string_view text, int32_t& result)
{
    return parseInteger<int32_t>(text, result);
}

bool TryStrToInt64(std::u16string_view text, int64_t& result)
{
    return parseInteger<int64_t>(text, result);
}

int32_t StrToInt(std::u16string_view text)
{
    int32_t result;
    if (!TryStrToInt(text, result))
        throw EConvertError(formatMessage(u"'%s' is not a valid integer value", text));
    return result;
}

int64_t StrToInt64(std::u16string_view text)
{
    int64_t result;
    if (!TryStrToInt64(text, result))
        throw EConvertError(formatMessage(u"'%s' is not a valid integer value", text));
    return result;
}

int32_t StrToIntDef(std::u16string_view text, int32_t fallback)
{
    int32_t result;
    return TryStrToInt(text, result) ? result : fallback;
}

std::u16string IntToStr(int64_t value)
{
    char buf[32];
    const auto r = std::to_chars(buf, buf + sizeof buf, value);
    return ascii(std::string_view(buf, size_t(r.ptr - buf)));
}

std::u16string UIntToStr(uint64_t value)
{
    char buf[32];
    const auto r = std::to_chars(buf, buf + sizeof buf, value);
    return ascii(std::string_view(buf, size_t(r.ptr - buf)));
}

std::u16string FloatToStr(double value, const FormatSettings& settings)
{
    return generalText(value, 15, settings);
}

std::u16string SingleToStr(float value, const FormatSettings& settings)
{
    return generalText(double(value), 7, settings);
}

namespace {

// The pattern engine of FormatFloat, on a decimal. @p maxSignificant caps the digits of the exponent
// form (15 for doubles, whose further digits are noise). std::nullopt: the fixed form would need more
// than @p maxIntegerDigits integer digits.
std::optional<std::u16string> formatDecimal(std::u16string_view pattern, const Decimal& d, int maxSignificant,
                                            int maxIntegerDigits, const FormatSettings& settings)
{
    const auto sections = splitSections(pattern);
    auto sectionOr0 = [&](size_t index) {
        return index < sections.size() && !sections[index].empty() ? sections[index] : sections[0];
    };
    size_t chosen = d.digits.empty() ? 2 : (d.negative ? 1 : 0);
    std::u16string_view section = sectionOr0(chosen);
    SectionInfo info = scanSection(section);

    int exponentValue = 0;
    auto roundFor = [&](const SectionInfo& si) {
        Decimal r = d;
        exponentValue = 0;
        if (si.scientific) {
            const int significant = std::max(1, std::min(maxSignificant, si.intPlaceholders + si.fracPlaceholders));
            roundDigits(r, significant);
            if (!r.digits.empty()) {
                const int intDigits = std::max(si.intPlaceholders, 1);
                exponentValue = r.exponent - intDigits;
                r.exponent = intDigits;
            }
        } else {
            roundDigits(r, r.exponent + si.fracPlaceholders);
        }
        return r;
    };
    Decimal rounded = roundFor(info);
    if (rounded.digits.empty() && chosen != 2) {
        // The value rounds to zero at this many decimals: it is shown as zero.
        chosen = 2;
        if (sections.size() > 2 && !sections[2].empty()) {
            section = sections[2];
            info = scanSection(section);
            rounded = roundFor(info);
        }
    }
    if (!info.scientific && rounded.exponent > maxIntegerDigits)
        return std::nullopt;
    std::u16string out;
    const bool ownNegativeSection = sections.size() > 1 && !sections[1].empty();
    if (chosen == 1 && !ownNegativeSection && !rounded.digits.empty())
        out += u'-';
    if (!info.hasPlaceholders)
        return out + NumberWriter(section, info, Decimal{}, 0, settings).write();
    return out + NumberWriter(section, info, rounded, exponentValue, settings).write();
}

} // namespace

std::u16string FormatFloat(std::u16string_view pattern, double value, const FormatSettings& settings)
{
    if (pattern.empty() || std::isnan(value) || std::isinf(value))
        return FloatToStr(value, settings);
    // More than 18 integer digits are beyond the fixed forms: the general form is used instead.
    if (auto text = formatDecimal(pattern, toDecimal(value, 15), 15, 18, settings))
        return *text;
    return FloatToStr(value, settings);
}

std::u16string FormatDecimal(std::u16string_view pattern, const ExactDecimal& value, const FormatSettings& settings)
{
    if (pattern.empty())
        return value.toText(settings);
    Decimal d;
    d.negative = value.negative();
    d.digits = value.digits();
    d.exponent = int(value.digits().size()) - value.scale();
    // Leading zeros of a pure fraction ("0.005" is kept as "005" with scale 3) move into the exponent.
    const size_t lead = d.digits.find_first_not_of('0');
    if (lead == std::string::npos) {
        d = Decimal{};
    } else {
        d.digits.erase(0, lead);
        d.exponent -= int(lead);
    }
    trimTrailingZeros(d);
    return *formatDecimal(pattern, d, std::numeric_limits<int>::max(), std::numeric_limits<int>::max(), settings);
}

bool TryStrToFloat(std::u16string_view text, double& result, const FormatSettings& settings)
{
    size_t b = 0, e = text.size();
    while (b < e && text[b] == u' ')
        ++b;
    while (e > b && text[e - 1] == u' ')
        --e;
    if (b == e)
        return false;
    // Rewritten in the C form ('.' as the point) for a conversion that ignores the process locale.
    std::string s;
    bool point = false, digits = false, exponent = false;
    for (size_t i = b; i < e; ++i) {
        const char16_t c = text[i];
        if (c >= u'0' && c <= u'9') {
            s += char(c);
            digits = true;
        } else if (c == settings.DecimalSeparator && !point && !exponent) {
            s += '.';
            point = true;
        } else if ((c == u'+' || c == u'-')
                   && (i == b || (exponent && (s.back() == 'E')))) {
            s += char(c);
        } else if ((c == u'e' || c == u'E') && digits && !exponent) {
            s += 'E';
            exponent = true;
        } else {
            return false;
        }
    }
    if (!digits || s.back() == 'E' || s.back() == '+' || s.back() == '-')
        return false;
    const char* first = s.data();
    if (*first == '+')
        ++first;
    double v = 0;
    const auto r = std::from_chars(first, s.data() + s.size(), v);
    if (r.ec != std::errc() || r.ptr != s.data() + s.size())
        return false;
    result = v;
    return true;
}

double StrToFloat(std::u16string_view text, const FormatSettings& settings)
{
    double result;
    if (!TryStrToFloat(text, result, settings))
        throw EConvertError(formatMessage(u"'%s' is not a valid floating point value", text));
    return result;
}

Currency Currency::fromDouble(double value)
{
    const double scaled = std::round(value * 10000.0);
    if (!(scaled >= -9.2233720368547758e18 && scaled < 9.2233720368547758e18))
        throw EConvertError("Floating point overflow in conversion to currency");
    return Currency{static_cast<int64_t>(scaled)};
}

std::u16string CurrToStr(Currency value, const FormatSettings& settings)
{
    const bool negative = value.scaled < 0;
    const uint64_t magnitude = negative ? uint64_t(0) - uint64_t(value.scaled) : uint64_t(value.scaled);
    std::u16string out;
    if (negative)
        out += u'-';
    out += UIntToStr(magnitude / 10000);
    uint64_t frac = magnitude % 10000;
    if (frac != 0) {
        std::u16string digits = UIntToStr(frac);
        digits.insert(0, 4 - digits.size(), u'0');
        while (digits.back() == u'0')
            digits.pop_back();
        out += settings.DecimalSeparator;
        out += digits;
    }
    return out;
}

// ---- ExactDecimal ----

std::optional<ExactDecimal> ExactDecimal::parse(std::string_view text)
{
    size_t b = 0, e = text.size();
    while (b < e && (text[b] == ' ' || text[b] == '\t'))
        ++b;
    while (e > b && (text[e - 1] == ' ' || text[e - 1] == '\t'))
        --e;
    bool negative = false;
    if (b < e && (text[b] == '+' || text[b] == '-')) {
        negative = text[b] == '-';
        ++b;
    }
    std::string digits;
    int scale = 0;
    bool point = false, any = false;
    for (size_t i = b; i < e; ++i) {
        const char c = text[i];
        if (c >= '0' && c <= '9') {
            digits += c;
            any = true;
            if (point)
                ++scale;
        } else if (c == '.' && !point) {
            point = true;
        } else {
            return std::nullopt;
        }
    }
    if (!any)
        return std::nullopt;
    return fromDigits(negative, digits, scale);
}

std::optional<ExactDecimal> ExactDecimal::parse(std::u16string_view text)
{
    std::string narrow;
    narrow.reserve(text.size());
    for (char16_t c : text) {
        if (c > 0x7F)
            return std::nullopt;
        narrow += char(c);
    }
    return parse(std::string_view(narrow));
}

ExactDecimal ExactDecimal::fromDigits(bool negative, std::string_view unscaled, int scale)
{
    if (unscaled.empty() || unscaled.find_first_not_of("0123456789") != std::string_view::npos)
        throw EConvertError("'" + std::string(unscaled) + "' is not a valid BCD value");
    ExactDecimal d;
    std::string digits(unscaled);
    if (scale < 0) {  // a negative scale multiplies by a power of ten
        digits.append(size_t(-scale), '0');
        scale = 0;
    }
    // Leading zeros of the integer part go; so do trailing zeros of the fraction beyond the scale kept.
    size_t lead = 0;
    const size_t intLen = digits.size() > size_t(scale) ? digits.size() - size_t(scale) : 0;
    while (lead < intLen && digits[lead] == '0')
        ++lead;
    digits.erase(0, lead);
    if (digits.size() < size_t(scale))
        digits.insert(0, size_t(scale) - digits.size(), '0');
    d.m_digits = digits;
    d.m_scale = scale;
    if (d.m_digits.find_first_not_of('0') == std::string::npos) {
        d.m_digits.clear();
        d.m_scale = 0;
    }
    d.m_negative = negative && !d.m_digits.empty();
    return d;
}

std::string ExactDecimal::toString() const
{
    if (m_digits.empty())
        return "0";
    std::string frac = m_digits.substr(m_digits.size() - size_t(m_scale));
    while (!frac.empty() && frac.back() == '0')
        frac.pop_back();
    std::string whole = m_digits.substr(0, m_digits.size() - size_t(m_scale));
    if (whole.empty())
        whole = "0";
    std::string out = m_negative ? "-" : "";
    out += whole;
    if (!frac.empty())
        out += "." + frac;
    return out;
}

std::u16string ExactDecimal::toText(const FormatSettings& settings) const
{
    std::u16string out = ascii(toString());
    for (char16_t& c : out)
        if (c == u'.')
            c = settings.DecimalSeparator;
    return out;
}

double ExactDecimal::toDouble() const
{
    double v = 0;
    const std::string s = toString();
    std::from_chars(s.data(), s.data() + s.size(), v);
    return v;
}

bool ExactDecimal::operator==(const ExactDecimal& other) const
{
    return toString() == other.toString();
}

} // namespace plova::rt
