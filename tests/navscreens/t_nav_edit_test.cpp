// Names as the editing screens draw and measure them (a leading waypoint-type
// code shown as the type's name in the two-byte languages) and the name
// alphabets of those languages.
#include <gtest/gtest.h>

#include <string.h>

#include <mutex>
#include <vector>

#include "core/h_database.h"
#include "core/h_items.h"
#include "core/u_lang_texts.h"
#include "core/u_wstring.h"
#include "graphics/g_buffers.h"
#include "graphics/g_color.h"
#include "graphics/g_string.h"
#include "graphics/g_truetype.h"
#include "kernel/l_kernel.h"
#include "navscreens/t_nav_edit.h"

namespace {

// Kernel and TrueType start once for the whole process through call_once. Each test then sets the
// interface language to Korean and turns on Unicode strings, and TearDown undoes both, so later
// suites see neither.
class NavEditNameTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        static std::once_flag once;
        std::call_once(once, [] {
            L_KERNEL_vInit();
            G_TRUETYPE_bInit();
        });
    }
    void SetUp() override
    {
        // Starts from no entry, then writes Korean as a never-expiring default setting.
        H_DATABASE_vDeleteEntry(FCID_SLNG);
        H_DATABASE_bUpdateEverythingU32(FCID_SLNG, LANGUAGE_KOREAN, P_DEFAULT_SETTING, D_UNSIGNED32, nullptr,
                                        DB_NEVER_EXPIRES);
        U_WSTRING_vSetUnicodeLanguage(TRUE);
    }
    void TearDown() override
    {
        U_WSTRING_vSetUnicodeLanguage(FALSE);
        H_DATABASE_vDeleteEntry(FCID_SLNG);
    }
    // Packs UTF-16 units big-endian, high byte first, and ends with two zero bytes as the
    // terminator. For example, {0xFDD5, 'A'} becomes FD D5 00 41 00 00.
    static std::vector<char> Wide(std::initializer_list<U16> units)
    {
        std::vector<char> v;
        for (U16 u : units) {
            v.push_back((char)(u >> 8));
            v.push_back((char)(u & 0xFF));
        }
        v.push_back(0);
        v.push_back(0);
        return v;
    }
};

// A name led by a type code measures as that type's name plus the rest of the text. Codes with no
// type, such as 0xFDFF or 0xFDEE, and a plain letter all measure 2.
TEST_F(NavEditNameTest, ATypeCodeIsMeasuredAsItsTypeName)
{
    const FONT_DEF* f = arialuni_size17_font_def_ptr;
    const std::vector<char> typed = Wide({0xFDD5, 'A', 'B'});
    const std::vector<char> plain = Wide({'A', 'B'});
    const U32 type = T_NAV_EDIT_u32GetWidthChineseWypt(f, 0xFDD5);
    EXPECT_GT(type, 0u);
    const U32 rest = G_STRING_u32GetWidth(f, reinterpret_cast<const BYTE*>(plain.data()));
    EXPECT_EQ(T_NAV_EDIT_u32GetWidthWaypointName(f, typed.data()), type + rest);
    for (U16 none : {0xFDFF, 0xFDEE, 0x0041})
        EXPECT_EQ(T_NAV_EDIT_u32GetWidthChineseWypt(f, none), 2u) << "no type: " << none;
    const std::vector<char> untyped = Wide({'X', 'A', 'B'});
    // Here "XAB" measures 2 plus the width of "AB". The first unit is always taken as the code
    // slot, so the X itself adds no width.
    EXPECT_EQ(T_NAV_EDIT_u32GetWidthWaypointName(f, untyped.data()), 2 + rest)
        << "without a code the first character is measured as none";
}

TEST_F(NavEditNameTest, TypeRecordsByIndex)
{
    // Row 0 holds id 0xFDD0. Row 30 holds id 0xFDFF with a null name and ends the table.
    EXPECT_EQ(T_NAV_EDIT_sGetChineseWyptType(0)->u16Id, 0xFDD0);
    EXPECT_EQ(T_NAV_EDIT_sGetChineseWyptType(5)->sName, &Wypt_Buoy);
    EXPECT_EQ(T_NAV_EDIT_sGetChineseWyptType(29)->sName, &Wypt_Wreck);
    EXPECT_EQ(T_NAV_EDIT_sGetChineseWyptType(30)->u16Id, 0xFDFF);
    EXPECT_EQ(T_NAV_EDIT_sGetChineseWyptType(30)->sName, nullptr);
    // The manager's row rule, (second byte + 48) mod 256, reaches rows past the table.
    for (U32 row : {31u, 47u, 255u})
        EXPECT_EQ(T_NAV_EDIT_sGetChineseWyptType(row), nullptr) << row;
    // The names the two-byte languages show.
    const struct {
        U32 row, lang;
        std::vector<U16> name;
    } names[] = {
        {0, LANGUAGE_KOREAN, {0xACF5, 0xD56D}},                 // 공항
        {4, LANGUAGE_KOREAN, {0xBCF4, 0xD2B8, '_', 0xC9C4, 0xC218, 0xB85C}}, // 보트_진수로
        {5, LANGUAGE_CHINESE_SIMPLIFIED, {0x6D6E, 0x6807}},     // 浮标
        {29, LANGUAGE_CHINESE_TRADITIONAL, {0x6C89, 0x8239}},   // 沉船
    };
    for (const auto& n : names) {
        // Builds the expected text the same way Wide does. Because memcmp runs over want.size(),
        // it also checks the two-byte terminator.
        std::vector<char> want;
        for (U16 u : n.name) {
            want.push_back((char)(u >> 8));
            want.push_back((char)(u & 0xFF));
        }
        want.push_back(0);
        want.push_back(0);
        const char* got = (*T_NAV_EDIT_sGetChineseWyptType(n.row)->sName)[n.lang];
        EXPECT_EQ(0, memcmp(want.data(), got, want.size())) << n.row;
    }
    EXPECT_STREQ("/Wypt_Airport", (*T_NAV_EDIT_sGetChineseWyptType(0)->sName)[LANGUAGE_ENGLISH]);
}

// Both pages are zeroed first, so any difference comes from the drawing alone. The name drawn at
// (100, 200) must match G_STRING_vPut at (100, 203) byte for byte across 800 × 480 × 2 bytes.
TEST_F(NavEditNameTest, DrawnThreePixelsAboveTheAnchorAndAdvanced)
{
    BITMAP* a = G_BUFFERS_pCreateFullScreenBitmap();
    BITMAP* b = G_BUFFERS_pCreateFullScreenBitmap();
    for (BITMAP* m : {a, b})
        for (int y = 0; y < 480; y++)
            for (int x = 0; x < 800; x++)
                *G_BITMAP_pcolLogical(m, x, y) = 0;
    const std::vector<char> name = Wide({0xFDD5, 'A', 'B'});
    const FONT_DEF* f = arialuni_size17_font_def_ptr;
    POINT at = {100, 200};
    T_NAV_EDIT_vRenderWyptRteTrkName(a, 0xFFFF, &at, f, name.data());
    POINT ref = {100, 203};
    G_STRING_vPut(b, 0xFFFF, &ref, f, reinterpret_cast<const BYTE*>(name.data()));
    EXPECT_EQ(memcmp(a->pBuffer, b->pBuffer, 800u * 480u * 2u), 0);
    // The render writes back through the anchor. x ends where vPut left the reference after
    // drawing, and y keeps the 3-pixel raise.
    EXPECT_EQ(at.x, ref.x);
    EXPECT_EQ(at.y, 203) << "the caller's anchor is raised";
    // Near the edge nothing is written outside the page.
    POINT edge = {790, 2};
    // No pixel is checked here. Only the call's completion at (790, 2) is exercised.
    T_NAV_EDIT_vRenderWyptRteTrkName(a, 0xFFFF, &edge, f, name.data());
    G_BUFFERS_vFreeFullScreenBitmap(a);
    G_BUFFERS_vFreeFullScreenBitmap(b);
}

TEST_F(NavEditNameTest, AlphabetsStepAndWrap)
{
    // Forward from '+' wraps to the first letter, and back from 'A' wraps to '+'. A unit outside
    // the language's alphabet steps forward to that alphabet's start and back to '+', for example
    // 0x3042 under English or 'A' under Japanese.
    const struct {
        U32 lang;
        U16 from;
        bool next;
        U16 want;
    } cases[] = {
        {LANGUAGE_ENGLISH_UNICODE, '+', true, 'A'},
        {LANGUAGE_ENGLISH_UNICODE, 'A', false, '+'},
        {LANGUAGE_KOREAN, u'가', true, 'A'}, // Korean steps through English
        {LANGUAGE_KOREAN, u'가', false, '+'},
        {LANGUAGE_KOREAN, '+', true, 'A'},
        {LANGUAGE_JAPANESE, u'ン', true, u'ガ'}, // then the voiced forms
        {LANGUAGE_JAPANESE, u'ヮ', true, '0'},   // the small ones, then the digits
        {LANGUAGE_JAPANESE, '+', true, u'ア'},
        {LANGUAGE_JAPANESE, 'A', true, u'ア'},   // no Latin letters
        {LANGUAGE_ENGLISH_UNICODE, 'Z', true, 'a'},
        {LANGUAGE_ENGLISH_UNICODE, 0x3042, true, 'A'},
        {LANGUAGE_ENGLISH_UNICODE, 0x3042, false, '+'},
        {LANGUAGE_CHINESE_TRADITIONAL, u'港', true, 'A'},
    };
    for (const auto& c : cases) {
        // c.next picks the forward or backward step. A failure prints the language and the
        // starting unit.
        const U16 got = c.next ? T_NAV_u16NextWCharInAlphabet(c.lang, c.from) : T_NAV_u16PrevWCharInAlphabet(c.lang, c.from);
        EXPECT_EQ(got, c.want) << c.lang << " " << c.from;
    }
}

// The 8-bit steps use the given language's own alphabet whatever the
// interface language; the wide-text languages step through English.
TEST(NarrowAlphabet, StepsAndWraps)
{
    // English runs A to Z, then a to z, then the digits, with '+' last. Danish puts its three
    // extra capitals after Z and its three lower-case letters after z. Any byte outside the
    // alphabet, including 0, steps forward to 'A' and back to '+'.
    const struct {
        U32 lang;
        char from;
        bool next;
        char want;
    } cases[] = {
        {LANGUAGE_ENGLISH, '+', true, 'A'},    {LANGUAGE_ENGLISH, 'A', false, '+'},
        {LANGUAGE_ENGLISH, 'Z', true, 'a'},    {LANGUAGE_ENGLISH, 'z', true, '0'},
        {LANGUAGE_ENGLISH, 'a', false, 'Z'},   {LANGUAGE_ENGLISH, '#', true, 'A'}, // not in the alphabet
        {LANGUAGE_ENGLISH, '#', false, '+'},   {LANGUAGE_ENGLISH, 0, true, 'A'},
        {LANGUAGE_ENGLISH, '\xC6', true, 'A'}, // a Danish letter is not an English one
        {LANGUAGE_DANISH, 'Z', true, '\xC6'}, {LANGUAGE_DANISH, '\xC5', true, 'a'},
        {LANGUAGE_DANISH, '\xE5', true, '0'}, {LANGUAGE_DANISH, 'a', false, '\xC5'},
        {LANGUAGE_DANISH, '+', true, 'A'},     {LANGUAGE_DANISH, 'A', false, '+'},
        {LANGUAGE_JAPANESE, 'Z', true, 'a'},   {LANGUAGE_JAPANESE, 'A', false, '+'},
        {LANGUAGE_ENGLISH_UNICODE, '+', true, 'A'},
    };
    for (const auto& c : cases) {
        const char got = c.next ? T_NAV_cNextCharInAlphabet(c.lang, c.from) : T_NAV_cPrevCharInAlphabet(c.lang, c.from);
        // Casting to U8 makes bytes above 0x7F compare and print as 0 to 255 rather than as
        // negative chars.
        EXPECT_EQ((U8)got, (U8)c.want) << c.lang << " " << (int)(U8)c.from << (c.next ? " next" : " prev");
    }
}

} // namespace
