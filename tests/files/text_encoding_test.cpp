// UTF-8 and UTF-16 at the file-name edge: well-formed text both ways, ill-formed UTF-8 replaced
// one maximal subsequence at a time, and lone surrogates carried through as Windows names hold them.
#include "files/text_encoding.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// One row pairs UTF-8 bytes with the UTF-16 units they must correspond to; note is shown in the
// failure trace.
struct Conversion {
    std::string utf8;
    std::u16string utf16;
    const char* note;
};

// Each row must convert exactly in both directions, and the UTF-8 side must pass IsUtf8. This
// includes the rows with lone surrogates, so an unpaired surrogate unit is encoded on its own
// instead of being replaced, and IsUtf8 accepts that form. Only a high surrogate followed by a low
// one forms a pair; the reverse order stays as two separate units.
TEST(TextEncodingTest, WellFormedTextConvertsBothWaysUnchanged)
{
    const Conversion rows[] = {
        {"", u"", "empty"},
        {"C:\\models\\tank.ase", u"C:\\models\\tank.ase", "ASCII"},
        {"caf\xC3\xA9", u"caf\u00E9", "two bytes"},
        {"\xD0\xBC\xD0\xBE\xD0\xB4\xD0\xB5\xD0\xBB\xD1\x8C_\xE6\xA8\xA1\xE5\x9E\x8B.obj", u"\u043C\u043E\u0434\u0435\u043B\u044C_\u6A21\u578B.obj",
         "Cyrillic and CJK"},
        {"\xF0\x9F\x99\x82.stl", u"\xD83D\xDE42.stl", "emoji: a surrogate pair"},
        {"\xF4\x8F\xBF\xBF", u"\xDBFF\xDFFF", "U+10FFFF, the last code point"},
        {"\xEF\xBF\xBD", u"\uFFFD", "U+FFFD itself"},
        {"\xED\x9F\xBF", u"\uD7FF", "just below the surrogates"},
        {"\xED\xA0\x80x", u"\xD800x", "a lone high surrogate (WTF-8)"},
        {"x\xED\xBF\xBF", u"x\xDFFF", "a lone low surrogate (WTF-8)"},
        {"\xED\xB0\x80\xED\xA0\x80", u"\xDC00\xD800", "a low surrogate before a high one: no pair"},
    };
    for (const Conversion& row : rows) {
        SCOPED_TRACE(row.note);
        EXPECT_EQ(Utf8ToUtf16(row.utf8), row.utf16);
        EXPECT_EQ(Utf16ToUtf8(row.utf16), row.utf8);
        EXPECT_TRUE(IsUtf8(row.utf8));
    }
}

// Each row expects one U+FFFD per maximal ill-formed subsequence. A byte that can never begin a
// sequence, or whose follower is outside the lead byte's allowed range, is replaced alone. A
// sequence cut short is replaced once as a whole, and the byte that cut it is read afresh, so
// following ASCII or a complete sequence survives.
TEST(TextEncodingTest, IllFormedUtf8BecomesOneReplacementPerMaximalSubsequence)
{
    const Conversion rows[] = {
        {"a\x80" "b", u"a\uFFFDb", "a stray continuation byte"},
        {"\xC0\xAF", u"\uFFFD\uFFFD", "C0: never a lead byte (overlong '/')"},
        {"\xE0\x80\xAF", u"\uFFFD\uFFFD\uFFFD", "overlong three bytes: E0 takes A0-BF only"},
        {"\xF0\x8F\xBF\xBF", u"\uFFFD\uFFFD\uFFFD\uFFFD", "overlong four bytes"},
        {"\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD", "above U+10FFFF"},
        {"\xF5\x80", u"\uFFFD\uFFFD", "F5: never a lead byte"},
        {"\xE6\xA8", u"\uFFFD", "a cut sequence at the end: one replacement"},
        {"\xE6\xA8x", u"\uFFFDx", "a cut sequence before ASCII keeps the ASCII"},
        {"\xF0\x9F\x99" "\xC3\xA9", u"\uFFFD\u00E9", "a cut sequence before a whole one keeps it"},
        {"caf\xE9.ase", u"caf\uFFFD.ase", "a Windows-1252 name"},
        {std::string("a\0b", 3), std::u16string(u"a\0b", 3), "NUL is a character like any other"},
    };
    for (const Conversion& row : rows) {
        SCOPED_TRACE(row.note);
        EXPECT_EQ(Utf8ToUtf16(row.utf8), row.utf16);
        // Every row here is ill-formed except the embedded-NUL one, so the find expression expects
        // IsUtf8 to be false everywhere except that row, where NUL is a valid character.
        EXPECT_EQ(IsUtf8(row.utf8), row.utf8.find('\0') != std::string::npos);
    }
}

// Every unit from 1 to 0xFFFF appears once in ascending order, so the run holds every lone
// surrogate plus one valid pair where 0xDBFF meets 0xDC00. The tail adds a real pair, two high
// surrogates in a row and two low ones in a row.
TEST(TextEncodingTest, EveryUtf16UnitSequenceRoundTrips)
{
    // A file name on Windows is any sequence of units; each must come back as it was.
    std::u16string units;
    // The counter is char32_t because a char16_t counter would wrap to 0 after 0xFFFF and the loop
    // would never end.
    for (char32_t unit = 1; unit <= 0xFFFF; ++unit) {
        units += static_cast<char16_t>(unit);
    }
    units += u"\xD83D\xDE42\xD800\xD800\xDC00\xDC00";
    const std::string utf8 = Utf16ToUtf8(units);
    // The encoding of lone surrogates must still satisfy IsUtf8, and converting back must give
    // every unit unchanged.
    EXPECT_TRUE(IsUtf8(utf8));
    EXPECT_EQ(Utf8ToUtf16(utf8), units);
}

} // namespace
