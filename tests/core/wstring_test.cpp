/*
 * Tests for the wide-text helpers, where a wide text is 16-bit units stored high byte first and
 * ended by two zero bytes. The helpers W, Bytes and WideAt build and read such byte strings, and
 * the WStringTest fixture turns wide mode on before each of its tests and back off after. Most
 * tests first fill the output with 0x7E, so the first byte still holding 0x7E shows where a
 * function stopped writing. Later tests cover filling '#' slots in templates, conversion to and
 * from the device character set through U_UNICODE, and how the SLNG setting switches wide mode.
 */
#include "core/u_wstring.h"

#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "core/h_database.h"
#include "core/h_items.h"
#include "core/u_lang_texts.h"
#include "core/u_unicode.h"

namespace {

// Wide text of the given units, with its 16-bit terminator.
std::string W(std::initializer_list<U16> units)
{
    std::string s;
    for (U16 u : units) {
        // Each unit gives two bytes, high byte first: 0xFF21 becomes FF 21 and 0x0041 becomes 00
        // 41.
        s.push_back((char)(u >> 8));
        s.push_back((char)(u & 0xFF));
    }
    s.append(2, '\0');
    return s;
}

// Wide text of an ASCII string, with its terminator.
std::string W(const char* ascii)
{
    std::string s;
    for (const char* p = ascii; *p; p++) {
        // An ASCII text widens by putting a zero byte before each character: "AB" gives 00 41 00
        // 42 00 00.
        s.push_back('\0');
        s.push_back(*p);
    }
    s.append(2, '\0');
    return s;
}

std::string Bytes(const char* p, size_t n)
{
    // The explicit length keeps embedded zero bytes, which a plain const char* constructor would
    // treat as the end of the text.
    return std::string(p, n);
}

// The wide text at p, terminator included.
std::string WideAt(const char* p)
{
    size_t n = 0;
    // The scan steps two bytes at a time and stops only at a pair of zero bytes, so a zero high
    // byte such as the one in 00 41 does not stop it. For "\0A\0\0", n ends at 2 and four bytes
    // are returned.
    while (p[n] || p[n + 1])
        n += 2;
    return std::string(p, n + 2);
}

class WStringTest : public ::testing::Test {
protected:
    // Wide mode is set through U_WSTRING and not reset by any test, so TearDown restores 8-bit
    // mode for the tests that follow.
    void SetUp() override { U_WSTRING_vSetUnicodeLanguage(TRUE); }
    void TearDown() override { U_WSTRING_vSetUnicodeLanguage(FALSE); }
};

TEST_F(WStringTest, WideningWritesHighByteFirstAndKeepsWideSources)
{
    char out[16];
    // Seven bytes are compared so that the byte after the two-byte terminator is checked too.
    memset(out, 0x7E, sizeof out);
    U_WSTRING_vAscii2Unicode(out, "12", 0, FALSE);
    EXPECT_EQ(Bytes(out, 7), Bytes("\x00\x31\x00\x32\x00\x00\x7E", 7));

    std::string wide = W("AB");
    memset(out, 0x7E, sizeof out);
    // A source that already reads as wide is copied as it is, not widened a second time.
    U_WSTRING_vAscii2Unicode(out, wide.data(), 0, FALSE);
    EXPECT_EQ(Bytes(out, 6), wide);
}

TEST_F(WStringTest, WideningLimitDecidesTheTerminator)
{
    struct Case {
        const char* src;
        U32 limit;
        std::string expect; // bytes written; the next byte stays untouched
    } cases[] = {
        {"ABCDEF", 6, Bytes("\0A\0B\0C", 6)},
        {"AB", 6, Bytes("\0A\0B\0\0", 6)},
        {"ABC", 5, Bytes("\0A\0B", 4)},
        {"A", 1, ""},
        {"", 2, Bytes("\0\0", 2)},
    };
    // The limit counts output bytes and only whole characters are written. "ABCDEF" with limit 6
    // gives three characters and no terminator, "ABC" with limit 5 rounds down to 4 bytes, and "A"
    // with limit 1 writes nothing.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.src) + " limit " + std::to_string(c.limit));
        char out[16];
        memset(out, 0x7E, sizeof out);
        // A text of exactly the length, without room for more: reads stay inside.
        std::unique_ptr<char[]> src(new char[strlen(c.src) + 2]);
        memcpy(src.get(), c.src, strlen(c.src) + 1);
        // The buffer holds the text, its NUL and one extra zero, so even the empty text has two
        // bytes to read.
        src[strlen(c.src) + 1] = 0;
        U_WSTRING_vAscii2Unicode(out, src.get(), c.limit, FALSE);
        EXPECT_EQ(Bytes(out, c.expect.size()), c.expect);
        EXPECT_EQ(out[c.expect.size()], 0x7E);
    }
}

TEST_F(WStringTest, WideCopyRoundsOddLimitsDownToWholeCharacters)
{
    std::string src = W("ABC");
    char out[16];
    memset(out, 0x7E, sizeof out);
    // The limit 5 rounds down to 4 bytes: two characters, no room for the terminator, and the
    // fifth byte is left alone.
    U_WSTRING_vw_strncpy(out, src.data(), 5, FALSE);
    EXPECT_EQ(Bytes(out, 5), Bytes("\0A\0B\x7E", 5));

    memset(out, 0x7E, sizeof out);
    // With 10 bytes allowed, three characters and the terminator take 8 bytes, and the ninth stays
    // 0x7E.
    U_WSTRING_vw_strncpy(out, src.data(), 10, FALSE);
    EXPECT_EQ(Bytes(out, 9), Bytes("\0A\0B\0C\0\0\x7E", 9));

    // A wide source with no terminator inside its buffer: the limit keeps the read inside.
    std::unique_ptr<char[]> raw(new char[4]{0, 'X', 0, 'Y'});
    memset(out, 0x7E, sizeof out);
    U_WSTRING_vw_strncpy(out, raw.get(), 4, FALSE);
    EXPECT_EQ(Bytes(out, 5), Bytes("\0X\0Y\x7E", 5));
}

TEST_F(WStringTest, WideConcatenationAppendsBehindTheWideText)
{
    char out[32];
    std::string head = W("AB");
    memcpy(out, head.data(), head.size());
    std::string tail = W("CD");
    // A limit of 0 puts no bound on the copy.
    U_WSTRING_vw_strncat(out, tail.data(), 0, FALSE);
    EXPECT_EQ(WideAt(out), W("ABCD"));

    U_WSTRING_vAscii2UnicodeCat(out, "EF", 2);
    // Only the first ten bytes are checked: the four characters already there and the appended E.
    EXPECT_EQ(Bytes(out, 10), Bytes("\0A\0B\0C\0D\0E", 10));
}

TEST_F(WStringTest, NarrowingMapsFullwidthSpacesAndUnknownUnits)
{
    std::string src = W({0xFF21, 0x3000, 0x4E2D, 0x0041, 0xFDD5, 0x00FE, 0x00FF, 0xFF5E});
    char out[16];
    U_WSTRING_vUnicode2Ascii(out, src.data(), 0, FALSE);
    // Fullwidth A, the ideographic space and the fullwidth tilde map to A, space and ~. The CJK
    // unit 0x4E2D, which has no narrow form, becomes '_'.
    EXPECT_STREQ(out, "A _A\xFE_~");

    // The limit is the output size: 5 bytes hold two characters and the zero.
    memset(out, 0x7E, sizeof out);
    U_WSTRING_vUnicode2Ascii(out, W("ABCD").data(), 5, FALSE);
    EXPECT_EQ(Bytes(out, 4), Bytes("AB\0\x7E", 4));

    memset(out, 0x7E, sizeof out);
    U_WSTRING_vUnicode2Ascii(out, W("ABCD").data(), 1, FALSE);
    // A limit of 1 leaves room only for the zero byte.
    EXPECT_EQ(Bytes(out, 2), Bytes("\0\x7E", 2));

    // A source that does not read as wide is copied as it is.
    U_WSTRING_vUnicode2Ascii(out, "plain", 0, FALSE);
    EXPECT_STREQ(out, "plain");
}

TEST_F(WStringTest, ReadsAsWideLooksAtTheFirstCharacterOnly)
{
    struct Case {
        std::string text;
        bool wide;
    } cases[] = {
        {Bytes("\0A\0", 3), true},
        {Bytes("\xFF\x21\0\0", 4), true},
        {Bytes("\x30\xA2\0\0", 4), true},
        {Bytes("\xFD\xD0\0\0", 4), true},
        {"A", false},
        {"\xFE\x01", false},
        // Digit zero and the device set's degree sign look like katakana.
        {"0\xBA", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Only the first two bytes decide. "0\xBA" reads as the unit 0x30BA, so a narrow text that
        // starts with that pair is taken for wide.
        EXPECT_EQ(U_WSTRING_bReadsAsWide(c.text.c_str()), c.wide ? TRUE : FALSE);
    }
}

TEST_F(WStringTest, CompareGivesTheUnitDifference)
{
    struct Case {
        std::string a, b;
        U32 limit;
        S32 result;
    } cases[] = {
        {W("AB"), W("AD"), 0, -2},
        {W("A"), W("AB"), 0, -0x42},
        {W("A"), W("AB"), 2, 0},
        {W(""), W(""), 0, 0},
        {W({0xFF01}), W("A"), 0, 0xFF01 - 0x41},
    };
    // The result is the difference of the first unequal units: 'B' minus 'D' is -2, and "A"
    // against "AB" gives 0 minus 0x42. The limit counts bytes, so 2 compares only the first
    // character and gives 0. Units compare as unsigned, so 0xFF01 comes out above 'A'.
    for (const Case& c : cases)
        EXPECT_EQ(U_WSTRING_s32w_strncmp(c.a.data(), c.b.data(), c.limit), c.result);
}

TEST_F(WStringTest, SearchesWorkOnWholeCharacters)
{
    std::string ab = W("AB"), xab = W("XAB"), abc = W("ABC"), empty = W("");
    EXPECT_EQ(U_WSTRING_pw_strstr(ab.data(), ab.data()), ab.data());
    // Results point at bytes: xab + 2 is the second wide character.
    EXPECT_EQ(U_WSTRING_pw_strstr(xab.data(), ab.data()), xab.data() + 2);
    EXPECT_EQ(U_WSTRING_pw_strstr(ab.data(), abc.data()), nullptr);
    EXPECT_EQ(U_WSTRING_pw_strstr(ab.data(), empty.data()), ab.data());
    // "A" followed by "B" must not be found across the byte boundary of 0x4100.
    std::string odd = W({0x0041, 0x4200});
    // The match is made only on whole units, so the bytes 41 42 inside 00 41 42 00 do not count as
    // "AB".
    EXPECT_EQ(U_WSTRING_pw_strstr(odd.data(), ab.data()), nullptr);

    EXPECT_EQ(U_WSTRING_pw_strchr(xab.data(), 'B'), xab.data() + 4);
    EXPECT_EQ(U_WSTRING_pw_strchr(xab.data(), 0), xab.data() + 6);
    // Only the low 16 bits of the character are compared, so 0x10000 + 'A' finds 'A'.
    EXPECT_EQ(U_WSTRING_pw_strchr(xab.data(), 0x10000 + 'A'), xab.data() + 2);
    EXPECT_EQ(U_WSTRING_pw_strchr(xab.data(), 'Z'), nullptr);
    // Length is given in bytes: three characters give 6.
    EXPECT_EQ(U_WSTRING_u32w_strlen(xab.data(), FALSE), 6u);
}

TEST_F(WStringTest, EightBitModeBehavesAsTheCLibrary)
{
    U_WSTRING_vSetUnicodeLanguage(FALSE);
    char out[16];
    memset(out, 0x7E, sizeof out);
    U_WSTRING_vAscii2Unicode(out, "12", 0, FALSE);
    EXPECT_STREQ(out, "12");
    EXPECT_EQ(U_WSTRING_u32w_strlen("abc", FALSE), 3u);
    // TRUE forces wide counting in 8-bit mode, so three wide characters again give 6 bytes.
    EXPECT_EQ(U_WSTRING_u32w_strlen(W("abc").data(), TRUE), 6u);
    EXPECT_LT(U_WSTRING_s32w_strncmp("AB", "AD", 0), 0);
    // A limit of one byte compares only 'A'.
    EXPECT_EQ(U_WSTRING_s32w_strncmp("AB", "AD", 1), 0);
    const char* hay = "xaby";
    EXPECT_EQ(U_WSTRING_pw_strstr(hay, "ab"), hay + 1);
    EXPECT_TRUE(U_WSTRING_bIsStringNull(""));
    char text[8] = "ab";
    U_WSTRING_vReplaceNarrowWithWide(text, sizeof text);
    EXPECT_STREQ(text, "ab");
    // Forced widening works in 8-bit mode.
    U_WSTRING_vAscii2Unicode(out, "1", 0, TRUE);
    EXPECT_EQ(Bytes(out, 4), W("1"));
}

TEST_F(WStringTest, InPlaceWideningFitsTheBuffer)
{
    // Longer than the old 157-character scratch space.
    std::string text(300, 'q');
    // The buffer is exactly 2 * 300 + 2 = 602 bytes, just enough for 300 wide characters and their
    // terminator.
    std::vector<char> buf(2 * text.size() + 2, 0x7E);
    memcpy(buf.data(), text.c_str(), text.size() + 1);
    U_WSTRING_vReplaceNarrowWithWide(buf.data(), (U32)buf.size());
    std::string expect;
    for (char c : text) {
        expect.push_back(0);
        expect.push_back(c);
    }
    expect.append(2, '\0');
    EXPECT_EQ(std::string(buf.begin(), buf.end()), expect);

    // Too small, and no terminator in the field: cut to whole characters
    // with the terminator inside.
    char small[7] = {'a', 'b', 'c', 'd', 'e', 'f', 'g'};
    U_WSTRING_vReplaceNarrowWithWide(small, sizeof small);
    // Seven bytes hold two characters and the terminator (6 bytes), and the leftover 'g' stays as
    // it was.
    EXPECT_EQ(Bytes(small, 7), Bytes("\0a\0b\0\0g", 7));

    // Already wide: unchanged.
    std::string wide = W("ab");
    std::string copy = wide;
    U_WSTRING_vReplaceNarrowWithWide(copy.data(), (U32)copy.size());
    EXPECT_EQ(copy, wide);
}

TEST_F(WStringTest, NullTestAndFullwidthEquality)
{
    EXPECT_TRUE(U_WSTRING_bIsStringNull(W("").data()));
    EXPECT_FALSE(U_WSTRING_bIsStringNull(W("A").data()));
    // The fullwidth digit zero equals ASCII '0' only as the first argument. The reverse order on
    // the last line is not equal.
    EXPECT_TRUE(U_WSTRING_bIsCharEqual(0xFF10, 0x30));
    EXPECT_TRUE(U_WSTRING_bIsCharEqual(0x30, 0x30));
    EXPECT_FALSE(U_WSTRING_bIsCharEqual(0x31, 0x30));
    EXPECT_FALSE(U_WSTRING_bIsCharEqual(0x30, 0xFF10));
}

std::string Fill(const std::string& tmpl, std::vector<std::string> args, int n, bool fixed, bool brace,
                 U32 size = 256)
{
    // The arguments are taken by value, so data() gives the writable char pointers the function
    // expects.
    std::vector<char*> ptrs;
    for (std::string& a : args)
        ptrs.push_back(a.data());
    // One byte more than size is allocated, and the check on that extra byte catches any write
    // past the given size.
    std::vector<char> out(size + 1, 0x7E);
    U_WSTRING_vReplaceCrossHatchWithWString(tmpl.data(), out.data(), ptrs.data(), n, fixed, brace, size);
    EXPECT_EQ(out[size], 0x7E) << "wrote past the output size";
    return WideAt(out.data());
}

TEST_F(WStringTest, ValueSlotsAreFilled)
{
    const char* shutdown = Shutdown_in_seconds[LANGUAGE_ENGLISH_UNICODE];
    std::string tmpl = WideAt(shutdown);
    // A count of 0 fills no slot and returns the template unchanged.
    EXPECT_EQ(Fill(tmpl, {W("5")}, 1, false, true), W("Shutdown in 5 seconds"));
    EXPECT_EQ(Fill(tmpl, {W("5")}, 0, false, true), tmpl);

    struct Case {
        const char* what;
        std::string tmpl;
        std::vector<std::string> args;
        int n;
        bool fixed, brace;
        std::string expect;
    } cases[] = {
        {"fixed width keeps the full stop", W("v#.###."), {W("1.234")}, 1, true, false, W("v1.234.")},
        {"free width keeps the placeholder", W("v#.###."), {W("1.234")}, 1, false, false, W("v1.234.###.")},
        {"fixed width stops at the end", W("#."), {W("1.234")}, 1, true, false, W("1.234")},
        {"surplus slots stay", W("# and #"), {W("x")}, 1, false, false, W("x and #")},
        {"surplus arguments are ignored", W("#"), {W("x"), W("y")}, 2, false, false, W("x")},
        {"fullwidth marks", W({0xFF03, 0xFF5D, 0xFF5B, 0x23, 0xFF5D, 0x21}), {W("a"), W("b")}, 2, false, true, W("ab!")},
        {"unclosed brace drops the rest", W("a{# b"), {W("z")}, 1, false, true, W("az")},
        {"negative count copies", W("#"), {}, -1, false, false, W("#")},
    };
    // In fixed width the whole "#.###" run is replaced and the final full stop kept, while free
    // width replaces only the first '#'. With brace set, braces around a slot are dropped, the
    // fullwidth ones included.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Fill(c.tmpl, c.args, c.n, c.fixed, c.brace), c.expect);
    }
}

TEST_F(WStringTest, ValueSlotOutputIsCutAtItsSize)
{
    // 8 bytes: three characters and the terminator.
    EXPECT_EQ(Fill(W("ab#cd"), {W("XYZ")}, 1, false, false, 8), W("abX"));
    // A size of 7 rounds down to 6 bytes: two characters and the terminator.
    EXPECT_EQ(Fill(W("abcdef"), {}, 0, false, false, 7), W("ab"));
    // A size of 2 holds only the terminator.
    EXPECT_EQ(Fill(W("abc"), {}, 0, false, false, 2), W(""));
}

TEST_F(WStringTest, NarrowArgumentsAreWidenedAndBounded)
{
    // Eleven slots and eleven arguments: only ten are taken.
    std::string tmpl = W("###########");
    std::vector<std::string> args;
    // The eleven one-letter narrow arguments are 'a' to 'k'.
    for (int i = 0; i < 11; i++)
        args.push_back(std::string(1, (char)('a' + i)));
    std::vector<char*> ptrs;
    for (std::string& a : args)
        ptrs.push_back(a.data());
    char out[64];
    U_WSTRING_vReplaceCrossHatchWithNString(tmpl.data(), out, ptrs.data(), 11, FALSE, FALSE, sizeof out);
    EXPECT_EQ(WideAt(out), W("abcdefghij#"));

    // A long argument is cut to 15 characters.
    std::string longArg(40, 'L');
    char* one[] = {longArg.data()};
    U_WSTRING_vReplaceCrossHatchWithNString(W("<#>").data(), out, one, 1, FALSE, FALSE, sizeof out);
    EXPECT_EQ(WideAt(out), W(("<" + std::string(15, 'L') + ">").c_str()));

    // Widened whatever the mode: the template is always wide.
    U_WSTRING_vSetUnicodeLanguage(FALSE);
    std::string five = "5";
    char* arg[] = {five.data()};
    U_WSTRING_vReplaceCrossHatchWithNString(WideAt(Shutdown_in_seconds[LANGUAGE_ENGLISH_UNICODE]).data(), out, arg,
                                             1, FALSE, TRUE, sizeof out);
    EXPECT_EQ(WideAt(out), W("Shutdown in 5 seconds"));
}

TEST(UnicodeTest, DeviceSetConversions)
{
    UCHAR16 in[] = {0x0416, 0x0041, 0};
    char out[8];
    U_UNICODE_vToCvl(out, in, sizeof out, LANGUAGE_RUSSIAN);
    EXPECT_STREQ(out, "\x81" "A");

    UCHAR16 cyrillic[] = {0x0416, 0x0436, 0};
    // Under English the Cyrillic units have no code, so the whole output becomes the marker
    // "U-ERR".
    U_UNICODE_vToCvl(out, cyrillic, sizeof out, LANGUAGE_ENGLISH);
    EXPECT_STREQ(out, "U-ERR");
    // The marker is cut to a small buffer.
    memset(out, 0x7E, sizeof out);
    U_UNICODE_vToCvl(out, cyrillic, 3, LANGUAGE_ENGLISH);
    // With size 3 the marker is cut to "U-" plus its NUL, and the fourth byte stays 0x7E.
    EXPECT_EQ(Bytes(out, 4), Bytes("U-\0\x7E", 4));
    U_UNICODE_vToCvl(out, in, sizeof out, LANGUAGE_JAPANESE);
    EXPECT_STREQ(out, "U-ERR");
    U_UNICODE_vToCvl(out, in, sizeof out, 27);
    EXPECT_STREQ(out, "U-ERR");

    // 0x24 is not "$": the first row holding it in set 1 is U+0116.
    UCHAR16 u[8];
    U_UNICODE_vFromCvl(u, "\x24\xBA" "a\x7F", 8, LANGUAGE_GERMAN);
    EXPECT_EQ(std::vector<UCHAR16>(u, u + 5), (std::vector<UCHAR16>{0x0116, 0x00B0, 'a', 0x039E, 0}));
    U_UNICODE_vFromCvl(u, "\x7F\xFF", 8, LANGUAGE_RUSSIAN);
    EXPECT_EQ(std::vector<UCHAR16>(u, u + 3), (std::vector<UCHAR16>{0x0415, '.', 0}));
    // At most nMaxLen - 1 characters.
    U_UNICODE_vFromCvl(u, "abcdef", 3, LANGUAGE_ENGLISH);
    EXPECT_EQ(std::vector<UCHAR16>(u, u + 3), (std::vector<UCHAR16>{'a', 'b', 0}));
    u[0] = 0x55;
    U_UNICODE_vFromCvl(u, "abc", 8, LANGUAGE_KOREAN);
    // Under Korean no character is converted, and only the terminator is written.
    EXPECT_EQ(u[0], 0);
}

TEST(UnicodeTest, TableIsOrderedAndCoversItsLetters)
{
    for (int i = 1; i < UNICODE_TABLE_ROWS; i++)
        EXPECT_LT(Unicode_Table_Hex[i - 1].u16Unicode, Unicode_Table_Hex[i].u16Unicode) << i;
    // Every set-1 row survives a round trip through a set-1 language.
    for (const UNICODE_TABLE_ROW& row : Unicode_Table_Hex) {
        // Rows with zero in u8FontSet1 have no set-1 code and are skipped.
        if (row.u8FontSet1 == 0)
            continue;
        UCHAR16 in[] = {row.u16Unicode, 0};
        char out[4];
        U_UNICODE_vToCvl(out, in, sizeof out, LANGUAGE_ENGLISH);
        EXPECT_EQ((U8)out[0], row.u8FontSet1) << std::hex << row.u16Unicode;
    }
}

TEST(WideModeTest, FollowsTheLanguageSetting)
{
    struct Case {
        U32 slng;
        BOOLEAN wide;
    } cases[] = {{22, TRUE}, {26, TRUE}, {21, FALSE}, {0, FALSE}, {27, FALSE}};
    // The database is reset so that SLNG starts from its initial value, which the last check shows
    // gives 8-bit mode.
    H_DATABASE_vInit();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.slng);
        H_DATABASE_bUpdateValueU32(FCID_SLNG, c.slng, P_NORMAL);
        // Writing SLNG alone does not change the mode. It changes only when vUpdateCurrentLanguage
        // reads the setting.
        U_WSTRING_vUpdateCurrentLanguage();
        EXPECT_EQ(U_WSTRING_bIsUnicodeLanguage(), c.wide);
    }
    H_DATABASE_vInit();
    U_WSTRING_vUpdateCurrentLanguage();
    EXPECT_FALSE(U_WSTRING_bIsUnicodeLanguage());
}

} // namespace
