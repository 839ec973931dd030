#include <cstdlib>

#include <gtest/gtest.h>

#include "TestText.h"
#include "runtime/CodePage.h"
#include "runtime/Exceptions.h"

using namespace plova::rt;

namespace {

std::string hex(const std::string& bytes)
{
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

// Sets an environment variable for one test and restores it afterwards.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : m_name(name)
    {
        if (const char* old = std::getenv(name))
            m_old = old, m_had = true;
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~ScopedEnv()
    {
        if (m_had)
            setenv(m_name.c_str(), m_old.c_str(), 1);
        else
            unsetenv(m_name.c_str());
    }

private:
    std::string m_name, m_old;
    bool m_had = false;
};

} // namespace

TEST(CodePage, RoundTripsThroughCodePages)
{
    // Expected bytes are those of Python's codecs for the same code pages.
    struct Case {
        int codePage;
        const char* text;
        const char* bytesHex;
    } cases[] = {
        {1252, "Grüße €", "4772fcdf652080"},  {1251, "Привет", "cff0e8e2e5f2"},
        {932, "日本語ｱ", "93fa967b8ceab1"},   {936, "中文", "d6d0cec4"},
        {949, "한국", "c7d1b1b9"},             {950, "中文", "a4a4a4e5"},
        {1253, "αβγ", "e1e2e3"},               {10000, "é", "8e"},
        {437, "é", "82"},                      {874, "ภาษา", "c0d2c9d2"},
        {1250, "Łódź", "a3f3649f"},            {1361, "한", "d065"},
        {65001, "ü€", "c3bce282ac"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.codePage);
        const std::u16string text = u16(c.text);
        const std::string bytes = utf16ToAnsi(text, c.codePage);
        EXPECT_EQ(hex(bytes), c.bytesHex);
        EXPECT_EQ(ansiToUtf16(bytes, c.codePage), text);
        EXPECT_EQ(utf8ToAnsi(c.text, c.codePage), bytes);
        EXPECT_EQ(ansiToUtf8(bytes, c.codePage), c.text);
    }
}

TEST(CodePage, CharactersTheCodePageLacksBecomeQuestionMarks)
{
    struct Case {
        int codePage;
        const char* text;
        const char* expected;
    } cases[] = {
        {1252, "a日b", "a?b"},
        {1252, "x😀y", "x?y"},  // one mark for the whole surrogate pair
        {1251, "café", "caf?"},
        {932, "Ωé", "\x83\xb6?"},
        {1252, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(utf16ToAnsi(u16(c.text), c.codePage), c.expected);
    }
    // A lone surrogate is not a character of any code page.
    EXPECT_EQ(utf16ToAnsi(std::u16string(u"a") + char16_t(0xD800) + u"b", 1252), "a?b");
}

TEST(CodePage, UndefinedBytesDecodeWithoutLoss)
{
    // The five bytes 1252 leaves undefined come back as the C1 controls of the same number.
    EXPECT_EQ(ansiToUtf16("\x81\x8d\x8f\x90\x9d", 1252), (std::u16string{0x81, 0x8D, 0x8F, 0x90, 0x9D}));
    // A lead byte of 932 without its trail byte: a replacement character, the rest kept.
    EXPECT_EQ(ansiToUtf16("A\x93", 932), (std::u16string{u'A', 0xFFFD}));
    EXPECT_EQ(ansiToUtf16("", 932), u"");
}

TEST(CodePage, LongTextsConvertCompletely)
{
    std::u16string text;
    for (int i = 0; i < 20000; ++i)
        text += (i % 3) ? u'ü' : u'日';
    const std::string bytes = utf16ToAnsi(text, 932);
    EXPECT_EQ(ansiToUtf16(bytes, 932).size(), text.size());
    const std::string latin = utf16ToAnsi(text, 1252);
    ASSERT_EQ(latin.size(), text.size());
    EXPECT_EQ(latin.substr(0, 3), "?\xfc\xfc");
}

TEST(CodePage, UnknownCodePageFailsClearly)
{
    try {
        utf16ToAnsi(u"x", 12345);
        ADD_FAILURE() << "no error";
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), "Code page 12345 is not supported");
    }
    EXPECT_THROW(ansiToUtf16("x", 12345), Exception);
}

TEST(Utf, Utf8AndUtf16)
{
    EXPECT_EQ(utf8ToUtf16("a\xC3\xBC\xE2\x82\xAC\xF0\x9F\x98\x80"),
              (std::u16string{u'a', 0xFC, 0x20AC, 0xD83D, 0xDE00}));
    EXPECT_EQ(utf16ToUtf8(std::u16string{u'a', 0xFC, 0x20AC, 0xD83D, 0xDE00}),
              "a\xC3\xBC\xE2\x82\xAC\xF0\x9F\x98\x80");
    struct Bad {
        const char* bytes;
        std::u16string expected;
    } bad[] = {
        {"a\xFF" "b", {u'a', 0xFFFD, u'b'}},
        {"\xC3", {0xFFFD}},                  // truncated
        {"\xC0\xAF", {0xFFFD}},              // overlong
        {"\xED\xA0\x80", {0xFFFD}},          // an encoded surrogate
        {"\xE2\x82" "x", {0xFFFD, u'x'}},
    };
    for (const auto& b : bad) {
        SCOPED_TRACE(b.bytes);
        EXPECT_EQ(utf8ToUtf16(b.bytes), b.expected);
    }
    EXPECT_EQ(utf16ToUtf8(std::u16string{0xDC00}), "\xEF\xBF\xBD");
}

TEST(CodePage, CharsetTable)
{
    ScopedEnv env("PLOVA_ANSI_CODEPAGE", nullptr);
    const int table[][2] = {{0, 1252},   {77, 10000}, {128, 932},  {129, 949},  {130, 1361}, {134, 936},
                            {136, 950},  {161, 1253}, {162, 1254}, {163, 1258}, {177, 1255}, {178, 1256},
                            {186, 1257}, {204, 1251}, {222, 874},  {238, 1250}, {255, 437},  {1, 1252},
                            {2, 1252},   {200, 1252}};
    for (const auto& row : table) {
        SCOPED_TRACE(row[0]);
        EXPECT_EQ(codePageForCharset(row[0]), row[1]);
    }
}

TEST(CodePage, SystemAnsiCodePageFromTheEnvironment)
{
    struct Case {
        const char* value;
        int expected;
    } cases[] = {{nullptr, 1252}, {"1251", 1251}, {"932", 932}, {"", 1252}, {"abc", 1252}, {"12x", 1252},
                 {"-5", 1252},    {"70000", 1252}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value ? c.value : "(unset)");
        ScopedEnv env("PLOVA_ANSI_CODEPAGE", c.value);
        EXPECT_EQ(systemAnsiCodePage(), c.expected);
        EXPECT_EQ(codePageForCharset(1), c.expected);
    }
    EXPECT_EQ(systemOemCodePage(), 437);
    EXPECT_EQ(systemMacCodePage(), 10000);
}

TEST(CodePage, SystemCodePageNamesFollowTheSystem)
{
    ScopedEnv env("PLOVA_ANSI_CODEPAGE", "1251");
    EXPECT_EQ(utf16ToAnsi(u"Жé", CP_ACP), "\xc6?");
    EXPECT_EQ(utf16ToAnsi(u"é", CP_OEMCP), "\x82");
    EXPECT_EQ(utf16ToAnsi(u"é", CP_MACCP), "\x8e");
    EXPECT_EQ(ansiToUtf16("\xc6", CP_ACP), u"Ж");
}
