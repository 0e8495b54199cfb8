// One data box: the sixteen bars, where the value, units and title go, the
// blinking of invalid values, the tenths face and the titles' placement.
#include <gtest/gtest.h>

#include "core/u_lang_texts.h"
#include "core/u_language.h"
#include "graphics/g_string.h"
#include "info/t_info_box.h"
#include "info_scene.h"

namespace {

using namespace infoscene;

class InfoBox : public ::testing::Test {
protected:
    Page page;
    void SetUp() override
    {
        Reset();
        T_INFO_vSetAlpha(0x33);
    }
    // Highest row holding white text within columns x0..x1 (-1 when none).
    S32 Top(S32 x0, S32 x1, S32 y0, S32 y1) const
    {
        for (S32 y = y1; y >= y0; y--)
            for (S32 x = x0; x <= x1; x++)
                if (page.At(x, y) == Entry(35))
                    return y;
        return -1;
    }
};

TEST_F(InfoBox, EachStyleFillsWithItsColour)
{
    struct Case {
        INFO_BOX_STYLE style;
        int centre;  // colour-table entry at the centre, -1 nothing drawn, -2 blended
        bool square; // the corner pixel is filled
    } const cases[] = {
        {IBS_NONE, -1, false},
        {IBS_GRAY_ROUNDED_BORDER, 128, false},
        {IBS_GRAY_ROUNDED_BORDER_SANS_BACKGROUND, -1, false},
        {IBS_ALWAYS_BLACK_ROUNDED_BAR, 32, false},
        {IBS_DK_GRAY_ROUNDED_BAR, 130, false},
        {IBS_LT_GRAY_ROUNDED_BAR, 129, false},
        {IBS_WHITE_ROUNDED_BAR, 128, false},
        {IBS_BLACK_BAR, 131, true},
        {IBS_RED_BAR, 132, true},
        {IBS_WHITE_BAR, 128, true},
        {IBS_ALWAYS_WHITE_BAR, 35, true},
        {IBS_SEMITRANSPARENT_TAVRO_DARK_GRAY_BAR, -2, true},
        {IBS_SEMITRANSPARENT_GRAY_ROUNDED_BORDER, -2, false},
        {IBS_TAVRO_LIGHT_GRAY_BAR, 236, true},
        {IBS_TAVRO_DARK_GRAY_BAR, 238, true},
        {IBS_TAVRO_CORVELL_YELLOW_BAR, 241, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE((int)c.style);
        page.Clear();
        T_INFO_vDrawInfoBar(page.bm, 60, 30, 100, 100, c.style);
        const COLOR centre = page.At(130, 115);
        if (c.centre == -1) {
            EXPECT_EQ(0, page.Drawn(0, 0, 799, 479));
            continue;
        }
        if (c.centre == -2)
            EXPECT_TRUE(centre != page.ground && centre != Entry(238) && centre != Entry(128)) << std::hex << centre;
        else
            EXPECT_EQ(Entry((U32)c.centre), centre);
        // Bars above the bottom row reach a pixel further down and up.
        EXPECT_NE(page.ground, page.At(130, 99));
        EXPECT_NE(page.ground, page.At(130, 130));
        EXPECT_EQ(page.ground, page.At(130, 98));
        EXPECT_EQ(page.ground, page.At(130, 131));
        EXPECT_EQ(c.square, page.At(100, 99) != page.ground);
    }
    // The gray border's outline.
    page.Clear();
    T_INFO_vDrawInfoBar(page.bm, 60, 30, 100, 100, IBS_GRAY_ROUNDED_BORDER);
    EXPECT_EQ(Entry(130), page.At(100, 115));
}

TEST_F(InfoBox, NegativeCoordinatesCountFromTheFarEdges)
{
    struct Case {
        S32 x, y, h;
        S32 left, bottom, top; // drawn rectangle
    } const cases[] = {
        {10, 0, 10, 10, 0, 9},        // the bottom row is not extended
        {10, 5, 10, 10, 4, 15},       // a bar at y 5 starts at 4, 2 taller
        {-160, 5, 10, 640, 4, 15},    // 160 from the right edge
        {10, -24, 24, 10, 455, 479},  // 24 from the top
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x * 1000 + c.y);
        page.Clear();
        T_INFO_vDrawInfoBar(page.bm, 20, c.h, c.x, c.y, IBS_BLACK_BAR);
        const COLOR ink = Entry(131);
        EXPECT_EQ(ink, page.At(c.left, c.bottom));
        EXPECT_EQ(ink, page.At(c.left + 19, c.top));
        EXPECT_NE(ink, page.At(c.left - 1, c.bottom));
        EXPECT_NE(ink, page.At(c.left + 20, c.bottom));
        if (c.bottom > 0) {
            EXPECT_NE(ink, page.At(c.left, c.bottom - 1));
        }
        if (c.top < 479) {
            EXPECT_NE(ink, page.At(c.left, c.top + 1));
        }
    }
}

// A missing item draws nothing; "INVL" always its dashes; an invalid value
// blinks over its steady bar.
TEST_F(InfoBox, WhatABoxShowsByItemState)
{
    struct Case {
        const char* what;
        FOURCHARID key;
        bool write, valid, blink;
        bool width, bar, text;
    } const cases[] = {
        {"missing", FCID_IVLT, false, true, true, false, false, false},
        {"placeholder key", FCID_INVL, false, true, false, true, true, true},
        {"valid", FCID_IVLT, true, true, false, true, true, true},
        {"invalid, blink off", FCID_IVLT, true, false, false, true, true, false},
        {"invalid, blink on", FCID_IVLT, true, false, true, true, true, true},
    };
    const FONT_DEF* f62 = T_INFO_pFont(62);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Reset();
        page.Clear();
        if (c.write) {
            Item(c.key, 12.4f, D_VOLTAGE);
            if (!c.valid)
                TimeOut(c.key);
        }
        T_INFO_vSetBlinkState(c.blink);
        const S32 w = T_INFO_nDrawDigitsInfoBox(page.bm, 158, 94, 0, 193, c.key, f62, T_INFO_pFont(17), f62,
                                                DONT_FORCE, IBS_TAVRO_DARK_GRAY_BAR, INSTRUMENTATION_JUSTIFY_RIGHT, 0);
        EXPECT_EQ(c.width, w == 158) << w;
        EXPECT_EQ(c.width, w != 0);
        EXPECT_EQ(c.bar, page.At(2, 200) == Entry(238));
        EXPECT_EQ(c.text, page.Count(0, 193, 157, 286, Entry(35)) > 50);
    }
}

TEST_F(InfoBox, TenthsInTheSmallFaceOnlyWithSmallTenths)
{
    Item(FCID_IVLT, 12.3f, D_VOLTAGE);
    const FONT_DEF* f62 = T_INFO_pFont(62);
    auto tenthsTop = [&](DIGITS_FORMAT format) {
        Setting(FCID_SFMT, format);
        page.Clear();
        T_INFO_nDrawDigitsInfoBox(page.bm, 158, 94, 100, 0, FCID_IVLT, f62, T_INFO_pFont(17), T_INFO_pFont(32),
                                  DONT_FORCE, IBS_NONE, INSTRUMENTATION_JUSTIFY_RIGHT, 0);
        // The last digit is the right-most white ink on the value's rows.
        const auto cols = page.Columns(4, 60, Entry(35));
        return std::pair<S32, S32>{Top(cols.second - 6, cols.second, 0, 60), Top(cols.first, cols.first + 6, 0, 60)};
    };
    const auto small = tenthsTop(SMALL_TENTHS);
    const auto large = tenthsTop(LARGE_TENTHS);
    EXPECT_EQ(small.second, large.second) << "the whole part in the value face";
    EXPECT_LT(small.first + 10, large.first) << "the tenths smaller";
}

TEST_F(InfoBox, WideValuesStepDownFromTheLargestFaceOnly)
{
    Setting(FCID_SFMT, LARGE_TENTHS);
    auto draw = [&](float v, const FONT_DEF* font, S32* width) {
        Item(FCID_DDB1, v, D_FLOAT);
        page.Clear();
        *width = T_INFO_nDrawDigitsInfoBox(page.bm, 100, 94, 300, 0, FCID_DDB1, font, T_INFO_pFont(17), font,
                                           DONT_FORCE, IBS_NONE, INSTRUMENTATION_JUSTIFY_RIGHT, 0);
        return Top(0, 799, 0, 80);
    };
    S32 w62 = 0, w44 = 0, w = 0;
    const S32 narrow62 = draw(1.25f, T_INFO_pFont(62), &w);
    const S32 wide62 = draw(1234567.5f, T_INFO_pFont(62), &w62);
    const S32 wide44 = draw(1234567.5f, T_INFO_pFont(44), &w44);
    EXPECT_EQ(wide62, wide44) << "redrawn in the 44 px face";
    EXPECT_EQ(w62, w44);
    EXPECT_LT(wide44 + 8, narrow62);
    const S32 wide32 = draw(123456789.5f, T_INFO_pFont(32), &w);
    EXPECT_GT(w, 158) << "other faces keep their size";
    EXPECT_LT(wide32, wide44);
}

TEST_F(InfoBox, JustificationPlacesValueAndUnits)
{
    Item(FCID_IVLT, 12.4f, D_VOLTAGE);
    Setting(FCID_SFMT, LARGE_TENTHS);
    const FONT_DEF* f32 = T_INFO_pFont(32);
    struct Case {
        INFO_JUSTIFICATION j;
        bool valueAtLeft;  // value starts near x + 4, else ends near the right edge
        bool unitsAbove;   // unit text in the upper part of the box
        bool tick;
    } const cases[] = {
        {INSTRUMENTATION_JUSTIFY_RIGHT, false, true, true},
        {INSTRUMENTATION_JUSTIFY_RIGHT_NO_TICK, false, true, false},
        {JUSTIFY_LEFT, true, false, false},
        {JUSTIFY_RIGHT, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE((int)c.j);
        page.Clear();
        T_INFO_nDrawDigitsInfoBox(page.bm, 200, 94, 100, 100, FCID_IVLT, f32, T_INFO_pFont(17), f32, DONT_FORCE,
                                  IBS_NONE, c.j, 0);
        const auto value = page.Columns(104, 130, Entry(35));
        if (getenv("INFO_SAVE") != nullptr)
            page.Save("/tmp/infodraw_just" + std::to_string((int)c.j) + ".png");
        if (c.valueAtLeft)
            EXPECT_LE(value.first, 108);
        else
            EXPECT_GE(value.second, 300 - 10);
        EXPECT_EQ(c.unitsAbove, page.Count(260, 160, 299, 199, Entry(35)) > 5);
        EXPECT_EQ(c.tick, page.Count(200, 160, 299, 199, Entry(236)) >= 20);
    }
}

TEST_F(InfoBox, SmallTitlesEndAtTheColumnEdgeOrMoveRight)
{
    struct Case {
        bool wide;
        FOURCHARID key;
        U32 size;
        S32 x, y; // the point written back
    };
    constexpr S32 END = -1; // ends at x 156
    const Case cases[] = {
        {true, FCID_IXTE, 17, END, 301}, // wide text: always 14 px, listed keys end at 156
        {true, FCID_IHDG, 17, 402, 301},
        {false, FCID_IHDG, 14, 402, 301},
        {false, FCID_IHDG, 17, 400, 300}, // other faces: the point stays
        {false, FCID_DDB1, 14, 400, 300}, // no title
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.wide * 100 + (int)c.size);
        U_WSTRING_vSetUnicodeLanguage(c.wide);
        page.Clear();
        POINT pt = {400, 300};
        T_INFO_vDrawInfoBoxTitle(page.bm, &pt, c.key, T_INFO_pFont(c.size), c.wide ? LANGUAGE_ENGLISH_UNICODE : 0);
        const S32 xte = (S32)G_STRING_u32GetWidth(arialuni_size14_font_def_ptr,
                                                  reinterpret_cast<const BYTE*>(XTE[LANGUAGE_ENGLISH_UNICODE]));
        EXPECT_EQ(c.x == END ? 156 - xte : c.x, pt.x);
        EXPECT_EQ(c.y, pt.y);
    }
    U_WSTRING_vSetUnicodeLanguage(FALSE);
    // "Temp" becomes "Temp.1" with numbered temperatures.
    auto width = [&] {
        page.Clear();
        POINT pt = {10, 10};
        T_INFO_vDrawInfoBoxTitle(page.bm, &pt, FCID_ITMP, T_INFO_pFont(17), 0);
        return page.Columns(0, 479, Entry(35)).second;
    };
    const S32 plain = width();
    Setting(FCID_SFEF, TRUE);
    EXPECT_GT(width(), plain);
}

TEST_F(InfoBox, MeasureAddsTheBorderOfTheBorderedStyles)
{
    Item(FCID_IVLT, 12.4f, D_VOLTAGE);
    const FONT_DEF* f32 = T_INFO_pFont(32);
    const S32 plain = T_INFO_nMeasureInfoBox(0, FCID_IVLT, f32, T_INFO_pFont(14), IBS_NONE, 0);
    EXPECT_GT(plain, 1);
    EXPECT_EQ(plain + 12, T_INFO_nMeasureInfoBox(0, FCID_IVLT, f32, T_INFO_pFont(14), IBS_GRAY_ROUNDED_BORDER, 0));
    EXPECT_EQ(500, T_INFO_nMeasureInfoBox(500, FCID_IVLT, f32, T_INFO_pFont(14), IBS_NONE, 0));
    EXPECT_EQ(0, T_INFO_nMeasureInfoBox(500, FCID_DDB6, f32, T_INFO_pFont(14), IBS_NONE, 0));
}

// The language as the menu task switches it while the unit runs: the new
// text mode, then (in an 8-bit language) its font set.
void Switch(U32 lang)
{
    H_DATABASE_bUpdateEverythingU32(FCID_SLNG, lang, P_NORMAL, D_UNKNOWN, nullptr, DB_NEVER_EXPIRES);
    U_WSTRING_vUpdateCurrentLanguage();
    if (!U_WSTRING_bIsUnicodeLanguage())
        G_TRUETYPE_vSelectFontSet(lang == 15 || lang == 16 || lang == 17 ? 1 : 0);
}

// A new start with the language stored: the fonts set up while the text mode
// is still that of a fresh process, then the text mode and the font set the
// tasks take from the stored language.
void Restart(U32 lang)
{
    U_WSTRING_vSetUnicodeLanguage(FALSE);
    G_TRUETYPE_vDone();
    ASSERT_TRUE(G_TRUETYPE_bInit());
    Switch(lang);
}

// A data box and fixed-width numerals drawn after a switch into a language
// are those drawn after a start in it, both ways between the text modes.
TEST_F(InfoBox, DigitsAfterALanguageSwitchAreThoseOfAStartInIt)
{
    Item(FCID_IVLT, 12.3f, D_VOLTAGE);
    auto draw = [](Page& p) {
        p.Clear();
        T_INFO_nDrawDigitsInfoBox(p.bm, 158, 94, 100, 0, FCID_IVLT, T_INFO_pFont(62), T_INFO_pFont(17),
                                  T_INFO_pFont(32), DONT_FORCE, IBS_NONE, INSTRUMENTATION_JUSTIFY_RIGHT,
                                  nCurrentLanguage());
        char digits[] = "40.75";
        for (U32 style : {0u, 1u}) {
            POINT at = {300, 40 + 100 * (S32)style};
            G_TRUETYPE_vPutNumWidthFixed(p.bm, digits, &at, Entry(35), 44, style);
        }
    };
    const struct {
        U32 from, to;
    } cases[] = {{0, 22}, {22, 0}, {16, 24}, {24, 16}, {26, 17}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "language " << c.from << " to " << c.to);
        Restart(c.from);
        Switch(c.to);
        Page switched;
        draw(switched);
        Restart(c.to);
        Page started;
        draw(started);
        EXPECT_GT(started.Drawn(100, 0, 500, 240), 500);
        EXPECT_TRUE(started.Same(switched));
    }
    Restart(0);
}

TEST_F(InfoBox, AlphaIsTheLowByteOfTheUserWord)
{
    EXPECT_EQ(0x33, T_INFO_u8ConvertAlphaVector(0x333333));
    T_INFO_vSetAlpha(0x1234AB);
    EXPECT_EQ(0xAB, T_INFO_u8Alpha());
}

} // namespace
