#pragma once
// Text conversions between code pages (Windows code page numbers, converted by iconv).

#include <string>
#include <string_view>

namespace plova::rt {

// The Windows names for "the system's" code pages; every conversion below accepts them.
constexpr int CP_ACP = 0;    ///< the system's ANSI code page
constexpr int CP_OEMCP = 1;  ///< the system's OEM code page
constexpr int CP_MACCP = 2;  ///< the system's Macintosh code page
constexpr int CP_UTF8 = 65001;

std::u16string utf8ToUtf16(std::string_view utf8);    ///< invalid sequences become U+FFFD
std::string utf16ToUtf8(std::u16string_view utf16);   ///< lone surrogates become U+FFFD

/// The iconv name of a Windows code page ("CP1252", "CP932", "MACINTOSH" for 10000, "UTF-8" for 65001).
std::string iconvCodePageName(int codePage);

/// Single- or multi-byte text of @p codePage to UTF-16. Bytes the code page does not define become
/// U+FFFD. Fails with Exception "Code page <n> is not supported" when iconv lacks the code page.
std::u16string ansiToUtf16(std::string_view bytes, int codePage);
/// UTF-16 to @p codePage. Characters the code page lacks become '?', as the Windows conversion does.
std::string utf16ToAnsi(std::u16string_view text, int codePage);
std::string ansiToUtf8(std::string_view bytes, int codePage);
std::string utf8ToAnsi(std::string_view utf8, int codePage);

/// The system's ANSI code page: 1252 unless the environment variable PLOVA_ANSI_CODEPAGE holds another
/// code page number.
int systemAnsiCodePage();
/// The system's OEM code page (437).
int systemOemCodePage();
/// The system's Macintosh code page (10000).
int systemMacCodePage();

/// Code page of a font character set (0 -> 1252, 128 -> 932, ..., 77 Mac, 255 OEM, others the ANSI one).
int codePageForCharset(int charset);

} // namespace plova::rt
