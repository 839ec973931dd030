#include "runtime/CodePage.h"

#include <bit>
#include <cerrno>
#include <cstdlib>
#include <map>
#include <utility>

#include <iconv.h>

#include "runtime/Exceptions.h"

namespace plova::rt {

namespace {

constexpr char16_t kReplacement = 0xFFFD;

const char* nativeUtf16()
{
    return std::endian::native == std::endian::little ? "UTF-16LE" : "UTF-16BE";
}

void appendUtf8(std::string& out, char32_t cp)
{
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

int resolve(int codePage)
{
    switch (codePage) {
    case CP_ACP: return systemAnsiCodePage();
    case CP_OEMCP: return systemOemCodePage();
    case CP_MACCP: return systemMacCodePage();
    default: return codePage;
    }
}

// One iconv descriptor per direction and code page, kept for the thread's lifetime: the engine converts
// many short texts and opening a descriptor costs more than the conversion.
class IconvCache {
public:
    ~IconvCache()
    {
        for (auto& [key, cd] : m_handles)
            iconv_close(cd);
    }
    // toUnicode: code page -> UTF-16; otherwise UTF-16 -> code page.
    iconv_t get(int codePage, bool toUnicode)
    {
        const auto key = std::make_pair(codePage, toUnicode);
        if (auto it = m_handles.find(key); it != m_handles.end()) {
            iconv(it->second, nullptr, nullptr, nullptr, nullptr);  // reset the shift state
            return it->second;
        }
        const std::string name = iconvCodePageName(codePage);
        iconv_t cd = toUnicode ? iconv_open(nativeUtf16(), name.c_str())
                               : iconv_open(name.c_str(), nativeUtf16());
        if (cd == reinterpret_cast<iconv_t>(-1))
            throw Exception("Code page " + std::to_string(codePage) + " is not supported");
        m_handles.emplace(key, cd);
        return cd;
    }

private:
    std::map<std::pair<int, bool>, iconv_t> m_handles;
};

iconv_t descriptor(int codePage, bool toUnicode)
{
    thread_local IconvCache cache;
    return cache.get(codePage, toUnicode);
}

} // namespace

std::u16string utf8ToUtf16(std::string_view utf8)
{
    std::u16string out;
    out.reserve(utf8.size());
    const auto* s = reinterpret_cast<const unsigned char*>(utf8.data());
    const size_t n = utf8.size();
    size_t i = 0;
    while (i < n) {
        const unsigned char c = s[i];
        if (c < 0x80) {
            out += static_cast<char16_t>(c);
            ++i;
            continue;
        }
        int len = 0;
        char32_t cp = 0;
        char32_t min = 0;
        if ((c & 0xE0) == 0xC0) {
            len = 2, cp = c & 0x1F, min = 0x80;
        } else if ((c & 0xF0) == 0xE0) {
            len = 3, cp = c & 0x0F, min = 0x800;
        } else if ((c & 0xF8) == 0xF0) {
            len = 4, cp = c & 0x07, min = 0x10000;
        } else {
            out += kReplacement;
            ++i;
            continue;
        }
        int k = 1;
        for (; k < len && i + k < n && (s[i + k] & 0xC0) == 0x80; ++k)
            cp = (cp << 6) | (s[i + k] & 0x3F);
        if (k < len || cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            out += kReplacement;
            i += k;  // skip the malformed sequence as far as it went
            continue;
        }
        i += len;
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (cp >> 10));
            out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
        } else {
            out += static_cast<char16_t>(cp);
        }
    }
    return out;
}

std::string utf16ToUtf8(std::u16string_view utf16)
{
    std::string out;
    out.reserve(utf16.size());
    for (size_t i = 0; i < utf16.size(); ++i) {
        const char16_t c = utf16[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < utf16.size() && utf16[i + 1] >= 0xDC00
            && utf16[i + 1] <= 0xDFFF) {
            appendUtf8(out, 0x10000 + ((char32_t(c) - 0xD800) << 10) + (char32_t(utf16[i + 1]) - 0xDC00));
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            appendUtf8(out, kReplacement);
        } else {
            appendUtf8(out, c);
        }
    }
    return out;
}

std::string iconvCodePageName(int codePage)
{
    codePage = resolve(codePage);
    switch (codePage) {
    case 10000: return "MACINTOSH";
    case 65001: return "UTF-8";
    case 1200: return "UTF-16LE";
    case 1201: return "UTF-16BE";
    case 20127: return "ASCII";
    case 1361: return "JOHAB";
    default: break;
    }
    if (codePage >= 28591 && codePage <= 28599)
        return "ISO-8859-" + std::to_string(codePage - 28590);
    return "CP" + std::to_string(codePage);
}

std::u16string ansiToUtf16(std::string_view bytes, int codePage)
{
    codePage = resolve(codePage);
    if (codePage == CP_UTF8)
        return utf8ToUtf16(bytes);
    iconv_t cd = descriptor(codePage, true);
    std::u16string out;
    if (bytes.empty())
        return out;
    out.resize(bytes.size() + 4);
    char* in = const_cast<char*>(bytes.data());
    size_t inLeft = bytes.size();
    size_t written = 0;
    while (inLeft > 0) {
        // Every input byte yields at most one UTF-16 unit except for four-byte sequences (two units).
        if (out.size() - written < inLeft + 4)
            out.resize(written + inLeft + 4);
        char* outPtr = reinterpret_cast<char*>(out.data() + written);
        size_t outLeft = (out.size() - written) * sizeof(char16_t);
        const size_t rc = iconv(cd, &in, &inLeft, &outPtr, &outLeft);
        written = out.size() - outLeft / sizeof(char16_t);
        if (rc != static_cast<size_t>(-1))
            break;
        if (errno == E2BIG) {
            out.resize(out.size() * 2);
            continue;
        }
        // EILSEQ or EINVAL: a byte the code page does not define (or a truncated sequence at the end).
        const auto byte = static_cast<unsigned char>(*in);
        char16_t replacement = kReplacement;
        // Windows maps the five undefined bytes of 1252 onto the C1 controls of the same number.
        if (codePage == 1252 && (byte == 0x81 || byte == 0x8D || byte == 0x8F || byte == 0x90 || byte == 0x9D))
            replacement = byte;
        if (written >= out.size())
            out.resize(out.size() + 4);
        out[written++] = replacement;
        ++in;
        --inLeft;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
    out.resize(written);
    return out;
}

std::string utf16ToAnsi(std::u16string_view text, int codePage)
{
    codePage = resolve(codePage);
    if (codePage == CP_UTF8)
        return utf16ToUtf8(text);
    iconv_t cd = descriptor(codePage, false);
    std::string out;
    if (text.empty())
        return out;
    out.resize(text.size() * 2 + 8);
    char* in = reinterpret_cast<char*>(const_cast<char16_t*>(text.data()));
    size_t inLeft = text.size() * sizeof(char16_t);
    size_t written = 0;
    while (inLeft > 0) {
        char* outPtr = out.data() + written;
        size_t outLeft = out.size() - written;
        const size_t rc = iconv(cd, &in, &inLeft, &outPtr, &outLeft);
        written = out.size() - outLeft;
        if (rc != static_cast<size_t>(-1))
            break;
        if (errno == E2BIG) {
            out.resize(out.size() * 2);
            continue;
        }
        // A character the code page lacks (or a lone surrogate): one '?' for the whole character.
        const char16_t unit = *reinterpret_cast<const char16_t*>(in);
        size_t skip = sizeof(char16_t);
        if (unit >= 0xD800 && unit <= 0xDBFF && inLeft >= 2 * sizeof(char16_t)) {
            const char16_t next = *reinterpret_cast<const char16_t*>(in + sizeof(char16_t));
            if (next >= 0xDC00 && next <= 0xDFFF)
                skip = 2 * sizeof(char16_t);
        }
        if (written >= out.size())
            out.resize(out.size() * 2);
        out[written++] = '?';
        in += skip;
        inLeft -= skip;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
    // Close any shift state the code page keeps open.
    for (;;) {
        char* outPtr = out.data() + written;
        size_t outLeft = out.size() - written;
        if (iconv(cd, nullptr, nullptr, &outPtr, &outLeft) != static_cast<size_t>(-1)) {
            written = out.size() - outLeft;
            break;
        }
        if (errno != E2BIG)
            break;
        out.resize(out.size() * 2 + 8);
    }
    out.resize(written);
    return out;
}

std::string ansiToUtf8(std::string_view bytes, int codePage)
{
    return utf16ToUtf8(ansiToUtf16(bytes, codePage));
}

std::string utf8ToAnsi(std::string_view utf8, int codePage)
{
    return utf16ToAnsi(utf8ToUtf16(utf8), codePage);
}

int systemAnsiCodePage()
{
    if (const char* env = std::getenv("PLOVA_ANSI_CODEPAGE"); env && *env) {
        char* end = nullptr;
        const long cp = std::strtol(env, &end, 10);
        if (end && *end == '\0' && cp > 0 && cp <= 65535)
            return static_cast<int>(cp);
    }
    return 1252;
}

int systemOemCodePage()
{
    return 437;
}

int systemMacCodePage()
{
    return 10000;
}

int codePageForCharset(int charset)
{
    switch (charset) {
    case 0: return 1252;
    case 77: return systemMacCodePage();
    case 128: return 932;
    case 129: return 949;
    case 130: return 1361;
    case 134: return 936;
    case 136: return 950;
    case 161: return 1253;
    case 162: return 1254;
    case 163: return 1258;
    case 177: return 1255;
    case 178: return 1256;
    case 186: return 1257;
    case 204: return 1251;
    case 222: return 874;
    case 238: return 1250;
    case 255: return systemOemCodePage();
    default: return systemAnsiCodePage();
    }
}

} // namespace plova::rt
