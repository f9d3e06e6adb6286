// Runs under LANG=C / LC_ALL=C: the 8-bit form must still be UTF-8.
#include "src/util/StringConverter.h"

#include <gtest/gtest.h>

#include <string>

TEST(StringConverter, RoundTripsWhateverTheLocale)
{
    struct Case {
        std::string utf8;
        std::wstring wide;
    };
    const Case cases[] = {
        {"", L""},
        {"plain ASCII", L"plain ASCII"},
        {"\xe4\xb8\xad\xe6\x96\x87 \xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e", L"\u4e2d\u6587 \u65e5\u672c\u8a9e"},
        {"\xf0\x9f\x98\x80 emoji", std::wstring(1, wchar_t(0x1F600)) + L" emoji"},
        {std::string("a\0b", 3), std::wstring(L"a\0b", 3)},
        {"\xc3\xa4\xc3\x84", L"\u00e4\u00c4"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CStringConverter::Utf82Unicode(c.utf8), c.wide) << c.utf8;
        EXPECT_EQ(CStringConverter::Unicode2Utf8(c.wide), c.utf8) << c.utf8;
        EXPECT_EQ(CStringConverter::Unicode2Ansi(c.wide), c.utf8) << c.utf8;
        EXPECT_EQ(CStringConverter::Utf82Ansi(c.utf8), c.utf8) << c.utf8;
    }
    EXPECT_EQ(CStringConverter::Utf82Unicode("\xf0\x9f\x98\x80").size(), 1u);
}

TEST(StringConverter, MalformedInputBecomesReplacementCharacters)
{
    // Stray continuation bytes, a truncated sequence and an overlong form.
    const std::string bad = std::string("ok\x80\xff") + "\xe4\xb8" + "\xc0\xaf" + "end";
    const std::wstring wide = CStringConverter::Utf82Unicode(bad);
    EXPECT_EQ(wide.substr(0, 2), L"ok");
    EXPECT_EQ(wide.substr(wide.size() - 3), L"end");
    for (wchar_t c : wide.substr(2, wide.size() - 5))
        EXPECT_EQ(c, wchar_t(0xFFFD));
    EXPECT_EQ(CStringConverter::Utf82Ansi(bad), CStringConverter::Unicode2Utf8(wide));
    // Wide input that is no code point (past U+10FFFF, a lone surrogate)
    // gives well-formed UTF-8 all the same.
    const std::wstring odd = std::wstring(1, wchar_t(0x110000)) + wchar_t(0xD800) + L"x";
    const std::string out = CStringConverter::Unicode2Utf8(odd);
    EXPECT_EQ(out.back(), 'x');
    EXPECT_EQ(CStringConverter::Unicode2Utf8(CStringConverter::Utf82Unicode(out)), out);
}
