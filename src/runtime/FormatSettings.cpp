#include "runtime/FormatSettings.h"

#include <cerrno>

#include <iconv.h>
#include <langinfo.h>
#include <locale.h>

#include "runtime/CodePage.h"

namespace plova::rt {

namespace {

enum class Kind { Date, Time };

// One strftime pattern turned into the runtime's pattern letters. The first punctuation character met
// between two fields becomes the separator ("/" or ":" in the result); other literal text is quoted.
struct Mapped {
    std::u16string pattern;
    char16_t separator = 0;
    bool twelveHour = false;
};

Mapped mapPattern(const std::string& posix, Kind kind, const std::string& tFmtAmPm, int depth = 0)
{
    Mapped out;
    std::u16string literal;
    auto flushLiteral = [&]() {
        if (literal.empty())
            return;
        bool plain = true;
        for (char16_t c : literal)
            plain = plain && (c == u' ' || c == u',' || c == u'.' || c == u'-');
        if (plain)
            out.pattern += literal;
        else
            out.pattern += u'"' + literal + u'"';
        literal.clear();
    };
    auto separator = [&](char16_t c) {
        if (out.separator == 0)
            out.separator = c;
        if (c == out.separator) {
            flushLiteral();
            out.pattern += kind == Kind::Date ? u'/' : u':';
        } else {
            literal += c;
        }
    };
    auto field = [&](std::u16string_view letters) {
        flushLiteral();
        out.pattern += letters;
    };
    auto nested = [&](const std::string& inner) {
        if (depth > 1)
            return;
        Mapped m = mapPattern(inner, kind, tFmtAmPm, depth + 1);
        flushLiteral();
        if (out.separator == 0)
            out.separator = m.separator;
        out.pattern += m.pattern;
        out.twelveHour = out.twelveHour || m.twelveHour;
    };

    const std::u16string text = utf8ToUtf16(posix);
    for (size_t i = 0; i < text.size(); ++i) {
        char16_t c = text[i];
        if (c != u'%' || i + 1 >= text.size()) {
            if (c == u'/' || c == u'.' || c == u'-' || c == u':')
                separator(c);
            else
                literal += c;
            continue;
        }
        c = text[++i];
        // Flags and widths of GNU strftime (%-d, %_H, %0e, %Ey, %Od): skipped.
        while ((c == u'-' || c == u'_' || c == u'0' || c == u'^' || c == u'#' || c == u'E' || c == u'O')
               && i + 1 < text.size())
            c = text[++i];
        switch (c) {
        case u'd': field(u"dd"); break;
        case u'e': field(u"d"); break;
        case u'm': field(u"mm"); break;
        case u'y': field(u"yy"); break;
        case u'Y': field(u"yyyy"); break;
        case u'b':
        case u'h': field(u"mmm"); break;
        case u'B': field(u"mmmm"); break;
        case u'a': field(u"ddd"); break;
        case u'A': field(u"dddd"); break;
        case u'D': nested("%m/%d/%y"); break;
        case u'F': nested("%Y-%m-%d"); break;
        case u'H': field(u"hh"); break;
        case u'k': field(u"h"); break;
        case u'I': field(u"hh"); out.twelveHour = true; break;
        case u'l': field(u"h"); out.twelveHour = true; break;
        case u'M': field(u"nn"); break;
        case u'S': field(u"ss"); break;
        case u'p':
        case u'P': field(u"AMPM"); out.twelveHour = true; break;
        case u'R': nested("%H:%M"); break;
        case u'T': nested("%H:%M:%S"); break;
        case u'r': nested(tFmtAmPm.empty() ? "%I:%M:%S %p" : tFmtAmPm); break;
        case u'n': literal += u' '; break;
        case u't': literal += u' '; break;
        case u'%': literal += u'%'; break;
        default: break;  // fields the runtime patterns cannot show (week numbers, zones...) are left out
        }
    }
    flushLiteral();
    return out;
}

// The short time pattern: the long one without its seconds, and without the separator before them or
// the quoted unit after them ("ss\"秒\"").
std::u16string withoutSeconds(std::u16string pattern)
{
    const auto pos = pattern.find(u"ss");
    if (pos == std::u16string::npos)
        return pattern;
    size_t start = pos;
    size_t end = pos + 2;
    if (start > 0 && pattern[start - 1] == u':') {
        --start;
    } else if (end < pattern.size() && pattern[end] == u'"') {
        const auto close = pattern.find(u'"', end + 1);
        if (close != std::u16string::npos)
            end = close + 1;
    }
    pattern.erase(start, end - start);
    return pattern;
}

char16_t firstChar(const std::string& utf8)
{
    const std::u16string s = utf8ToUtf16(utf8);
    return s.empty() ? char16_t(0) : s.front();
}

// A locale's texts are in its own character set (ISO-8859-1 for "de_DE", for example): turned into
// UTF-8 before mapping. Bytes the character set does not define are dropped.
std::string toUtf8(const char* text, const std::string& codeset)
{
    std::string in(text ? text : "");
    if (in.empty() || codeset.empty() || codeset == "UTF-8" || codeset == "ANSI_X3.4-1968")
        return in;
    iconv_t cd = iconv_open("UTF-8", codeset.c_str());
    if (cd == reinterpret_cast<iconv_t>(-1))
        return in;
    std::string out(in.size() * 4 + 4, '\0');
    char* inPtr = in.data();
    size_t inLeft = in.size();
    char* outPtr = out.data();
    size_t outLeft = out.size();
    while (inLeft > 0 && iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) == static_cast<size_t>(-1)) {
        if (errno != EILSEQ && errno != EINVAL)
            break;
        ++inPtr;
        --inLeft;
    }
    iconv_close(cd);
    out.resize(out.size() - outLeft);
    return out;
}

FormatSettings fromLocale(locale_t loc)
{
    const std::string codeset = nl_langinfo_l(CODESET, loc);
    auto text = [&](nl_item item) { return toUtf8(nl_langinfo_l(item, loc), codeset); };
    return formatSettingsFromPosix(text(D_FMT), text(T_FMT), text(T_FMT_AMPM), text(AM_STR), text(PM_STR),
                                   text(RADIXCHAR), text(THOUSEP));
}

} // namespace

FormatSettings formatSettingsFromPosix(const std::string& dFmt, const std::string& tFmt,
                                       const std::string& tFmtAmPm, const std::string& am,
                                       const std::string& pm, const std::string& radix,
                                       const std::string& thousands)
{
    FormatSettings s;
    const Mapped date = mapPattern(dFmt.empty() ? "%m/%d/%y" : dFmt, Kind::Date, tFmtAmPm);
    if (!date.pattern.empty()) {
        s.ShortDateFormat = date.pattern;
        if (date.separator != 0)
            s.DateSeparator = date.separator;
    }
    // The long date keeps the short date's order of day, month and year.
    const auto d = s.ShortDateFormat.find_first_of(u"dD");
    const auto m = s.ShortDateFormat.find_first_of(u"mM");
    const auto y = s.ShortDateFormat.find_first_of(u"yY");
    if (y < d && y < m)
        s.LongDateFormat = u"yyyy mmmm d, dddd";
    else if (d < m)
        s.LongDateFormat = u"dddd, d mmmm yyyy";
    else
        s.LongDateFormat = u"dddd, mmmm d, yyyy";

    const Mapped time = mapPattern(tFmt.empty() ? "%H:%M:%S" : tFmt, Kind::Time, tFmtAmPm);
    if (!time.pattern.empty()) {
        s.LongTimeFormat = time.pattern;
        s.ShortTimeFormat = withoutSeconds(time.pattern);
        if (time.separator != 0)
            s.TimeSeparator = time.separator;
    }
    s.TimeAMString = utf8ToUtf16(am);
    s.TimePMString = utf8ToUtf16(pm);

    if (const char16_t r = firstChar(radix); r != 0)
        s.DecimalSeparator = r;
    const char16_t t = firstChar(thousands);
    s.ThousandSeparator = t != 0 ? t : (s.DecimalSeparator == u',' ? u'.' : u',');
    return s;
}

bool formatSettingsForLocale(const std::string& localeName, FormatSettings& out)
{
    locale_t loc = newlocale(LC_CTYPE_MASK | LC_TIME_MASK | LC_NUMERIC_MASK, localeName.c_str(), locale_t(nullptr));
    if (loc == locale_t(nullptr))
        return false;
    out = fromLocale(loc);
    freelocale(loc);
    return true;
}

FormatSettings systemDefaultFormatSettings()
{
    FormatSettings s;
    if (formatSettingsForLocale("", s) || formatSettingsForLocale("C", s))
        return s;
    return FormatSettings{};
}

FormatSettings& formatSettings()
{
    static FormatSettings current = systemDefaultFormatSettings();
    return current;
}

} // namespace plova::rt
