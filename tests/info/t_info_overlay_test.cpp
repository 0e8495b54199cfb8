// The overlays' colours by view, their lines from the bottom up and the
// tenths rule; the cursor bar's place and columns; the cursor symbol.
#include <gtest/gtest.h>

#include <algorithm>

#include "chart/u_chart_generic.h"
#include "chart/u_chart_generic_internal.h"
#include "graphics/g_icon.h"
#include "graphics/g_nav_icons.h"
#include "info/t_info_box.h"
#include "info/t_info_cursor.h"
#include "info/t_info_overlay.h"
#include "info_scene.h"

namespace {

using namespace infoscene;

class Overlay : public ::testing::Test {
protected:
    Page page{0x0010};
    void SetUp() override
    {
        Reset();
        View(CHART_VIEW_PRIORITY);
        Setting(FCID_SDBO, DATA_BOXES_OVERLAY);
        Setting(FCID_SUSP, U_KNOTS);
        Descriptor(FCID_BHDG, FCID_IHDG);
        Descriptor(FCID_BSOG, FCID_ISOG);
    }
    void Draw(S32 view = CHART_VIEW_PRIORITY)
    {
        page.Clear();
        T_INFO_vDrawChartDataBoxOverlay_Chartplotter(page.bm, (LAYER_ID)view);
    }
    // Rows holding any drawing in the overlay's corner.
    std::pair<S32, S32> Rows() const
    {
        S32 lo = -1, hi = -1;
        for (S32 y = 0; y < 300; y++)
            if (page.Drawn(0, y, 300, y) > 0) {
                if (lo < 0)
                    lo = y;
                hi = y;
            }
        return {lo, hi};
    }
    S32 Right(S32 y0, S32 y1) const
    {
        S32 r = -1;
        for (S32 x = 0; x < 400; x++)
            if (page.Drawn(x, y0, x, y1) > 0)
                r = x;
        return r;
    }
};

TEST_F(Overlay, ColoursByView)
{
    const U32 dark = Entry(32), light = Entry(35);
    struct Case {
        S32 view;
        FOURCHARID setting;
        U32 value;
        U32 text, outline;
    } const cases[] = {
        {21, FCID_SSPL, 8, light, dark},    {21, FCID_SSPL, 18, dark, light}, {38, FCID_SSPL, 22, light, dark},
        {23, FCID_SSSC, 2, dark, light},    {23, FCID_SSSC, 1, light, dark},  {27, FCID_SDSC, 2, dark, light},
        {52, FCID_SDSC, 0, light, dark},    {160, 0, 0, light, dark},         {151, 0, 0, dark, light},
        {39, FCID_SPAL, 1, dark, light},    {39, FCID_SPAL, 3, 0x94B2, light},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.view * 100 + (S32)c.value);
        Reset();
        if (c.setting != 0)
            Setting(c.setting, c.value);
        U32 outline = 0;
        EXPECT_EQ(c.text, T_INFO_u32GetDataBoxOverlayColor((LAYER_ID)c.view, &outline));
        EXPECT_EQ(c.outline, outline);
    }
    // On a lake chart the default colours, whatever the palette.
    Setting(FCID_SPAL, 3);
    U_CHART_GENERIC_vSetSourceModeInternal(CSM_SHOALBOOK);
    EXPECT_EQ(dark, T_INFO_u32GetDataBoxOverlayColor(CHART_VIEW_PRIORITY, nullptr));
    U_CHART_GENERIC_vSetSourceModeInternal(CSM_VANTELOBASEMAP);
    EXPECT_EQ(0x94B2u, T_INFO_u32GetDataBoxOverlayColor(CHART_VIEW_PRIORITY, nullptr));
    U_CHART_GENERIC_vSetSourceModeInternal(CSM_NORMAL);
}

TEST_F(Overlay, LinesStackUpFromTheCorner)
{
    Item(FCID_IHDG, 90.0f, D_HEADING);
    Item(FCID_ISOG, 12.96f / 1.943844f, D_SPEED);
    ItemU32(FCID_IDTM, 1600000000, D_DATETIME);
    Setting(FCID_SITF, 4);
    Draw();
    // Time, heading and speed at 11, 58 and 105: three lines of 44 px digits.
    auto rows = Rows();
    EXPECT_GE(rows.first, 8);
    EXPECT_LE(rows.first, 12);
    EXPECT_GT(page.Drawn(0, 105, 300, 140), 0);
    EXPECT_EQ(0, page.Drawn(0, 160, 300, 300));
    // Without a valid speed the overlay ends after the heading.
    TimeOut(FCID_ISOG);
    Draw();
    EXPECT_EQ(0, page.Drawn(0, 105, 300, 150));
    // In the instrument views 86 higher.
    Draw(CHART_INSTRUMENT_VIEW_PRIORITY);
    EXPECT_GE(Rows().first, 8 + 86);
    Setting(FCID_SDBO, DATA_BOXES_OFF);
    Draw();
    EXPECT_EQ(0, page.Drawn(0, 0, 799, 479));
}

// 12.96 knots: "13" and ".0" small with small tenths, "13" alone without.
TEST_F(Overlay, SpeedTenthsFollowTheDigitsFormat)
{
    Item(FCID_ISOG, (float)(12.96 / 1.9438444924), D_SPEED);
    auto width = [&](DIGITS_FORMAT f) {
        Setting(FCID_SFMT, f);
        Draw();
        return Right(11, 60);
    };
    const S32 none = width(NO_TENTHS), small = width(SMALL_TENTHS), large = width(LARGE_TENTHS);
    EXPECT_EQ(none, width(DONT_FORCE));
    EXPECT_LT(none, small);
    EXPECT_LT(small, large);
}

// In a wide language the units after the speed are the language's wide
// texts: an 8-bit "mph" read as wide ran past its end (the sanitizer build
// catches that).
TEST_F(Overlay, SpeedUnitsDrawnInAWideLanguage)
{
    Item(FCID_ISOG, 5.0f, D_SPEED);
    for (U32 lang : {LANGUAGE_ENGLISH_UNICODE, LANGUAGE_JAPANESE})
        for (UNIT_TYPE unit : {U_KNOTS, U_MPH, U_KPH}) {
            SCOPED_TRACE(lang * 100 + unit);
            Setting(FCID_SLNG, lang);
            Setting(FCID_SUSP, unit);
            U_WSTRING_vSetUnicodeLanguage(TRUE);
            Draw();
            U_WSTRING_vSetUnicodeLanguage(FALSE);
            EXPECT_GT(Right(11, 60), 60);
        }
    Setting(FCID_SLNG, LANGUAGE_ENGLISH);
}

TEST_F(Overlay, MagneticHeadingWithoutVariationShowsDashes)
{
    Item(FCID_IHDG, 90.0f, D_HEADING);
    Setting(FCID_SUHD, U_DEG_MAGNETIC);
    Draw();
    const S32 dashes = Right(11, 60);
    Item(FCID_IMGV, 10.0f, D_HEADING);
    Draw();
    EXPECT_NE(dashes, Right(11, 60));
    EXPECT_GT(dashes, 0);
}

class CursorBar : public ::testing::Test {
protected:
    Page page;
    WINDOW_SPECIFICATION ws{};
    void SetUp() override
    {
        Reset();
        View(CHART_VIEW_PRIORITY);
        H_DATABASE_bUpdateEverythingBoolean(FCID_ICAC, TRUE, P_NORMAL, D_UNKNOWN, nullptr, 60);
        Setting(FCID_SIPF, 1);
        Item(FCID_ICBH, 45.0f, D_HEADING);
        Item(FCID_ICBD, 1852.0f, D_DISTANCE);
        Item(FCID_ICTD, 47.5f, D_POSITION_LAT);
        Item(FCID_ICND, -122.25f, D_POSITION_LON);
        ws.currentLayer = CHART_VIEW_PRIORITY;
        ws.activeWindow = SPLIT_FULL_WINDOW;
    }
    void Draw()
    {
        page.Clear();
        T_INFO_vDrawInfoLayer_ActiveCursor(page.bm, &ws, POINT{-2, 0});
    }
};

TEST_F(CursorBar, StartsRightOfTheColumnInBoxesMode)
{
    struct Case {
        DATA_BOXES_OPTION option;
        S32 view;
        S32 x0, y0;
    } const cases[] = {
        {DATA_BOXES_ON, CHART_VIEW_PRIORITY, 159, 423},
        {DATA_BOXES_OVERLAY, CHART_VIEW_PRIORITY, 0, 423},
        {DATA_BOXES_ON, CHART_INSTRUMENT_VIEW_PRIORITY, 159, 337},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x0 * 1000 + c.y0);
        Setting(FCID_SDBO, c.option);
        View(c.view);
        ws.currentLayer = (LAYER_ID)c.view;
        Draw();
        EXPECT_EQ(Entry(239), page.At(c.x0, c.y0 + 30)) << "left edge";
        EXPECT_EQ(Entry(238), page.At(799, c.y0 + 30)) << "to the right edge";
        EXPECT_EQ(Entry(238), page.At(c.x0 + 3, c.y0 + 3));
        if (c.x0 > 0) {
            EXPECT_EQ(0, page.Drawn(0, c.y0, c.x0 - 1, std::min(c.y0 + 57, 479)));
        }
    }
    // "HACH" lowers it.
    Setting(FCID_SDBO, DATA_BOXES_OVERLAY);
    View(CHART_VIEW_PRIORITY);
    ws.currentLayer = CHART_VIEW_PRIORITY;
    Signed(FCID_HACH, 30);
    Draw();
    EXPECT_EQ(Entry(239), page.At(0, 393 + 30));
    EXPECT_EQ(page.ground, page.At(0, 393 + 60));
}

// In a wide language the position boxes have no units: the empty units text
// must read as empty in the wide form too, not as whatever follows it.
TEST_F(CursorBar, DrawnInAWideLanguage)
{
    Setting(FCID_SLNG, LANGUAGE_ENGLISH_UNICODE);
    U_WSTRING_vSetUnicodeLanguage(TRUE);
    Draw();
    U_WSTRING_vSetUnicodeLanguage(FALSE);
    EXPECT_EQ(Entry(239), page.At(0, 423 + 30)) << "left edge";
    EXPECT_GT(page.Drawn(0, 423, 799, 479), 0);
}

TEST_F(CursorBar, NothingWhileTheCursorIsInOrTimedOut)
{
    Draw();
    EXPECT_GT(page.Drawn(0, 0, 799, 479), 0);
    TimeOut(FCID_ICAC);
    Draw();
    EXPECT_EQ(0, page.Drawn(0, 0, 799, 479));
    H_DATABASE_bUpdateEverythingBoolean(FCID_ICAC, FALSE, P_NORMAL, D_UNKNOWN, nullptr, 60);
    Draw();
    EXPECT_EQ(0, page.Drawn(0, 0, 799, 479));
}

// A missing bearing: its box is not drawn, its label and separator are.
TEST_F(CursorBar, AMissingValueLeavesLabelAndSeparator)
{
    Draw();
    G_NAV_ICONS_vInit();
    const S32 w = WhiteCursor_icon.nWidth, C = (783 - 0 - w) / 3, x1 = 18 + w + 2 * C;
    // The label's letters along the top, the value's digits below.
    auto label = [&] { return 30 * 14 - page.Count(x1 + 5, 466, x1 + 34, 479, Entry(238)); };
    EXPECT_GT(label(), 20);
    EXPECT_GT(page.Count(x1, 424, 799, 450, Entry(35)), 50);
    EXPECT_EQ(Entry(236), page.At(x1 - 2, 430));
    H_DATABASE_vDeleteEntry(FCID_ICBH);
    Draw();
    EXPECT_GT(label(), 20);
    EXPECT_EQ(0, page.Count(x1, 424, 799, 450, Entry(35)));
    EXPECT_EQ(Entry(236), page.At(x1 - 2, 430));
}

// The symbol centred on the cursor pixel while the cursor is out on a chart
// pane: dark by day, white under the black-background palette; nothing on
// a bird's-eye pane.
TEST_F(CursorBar, TheSymbolAtTheCursorPixel)
{
    G_NAV_ICONS_vInit();
    struct Case {
        const char* what;
        S32 view;
        U32 palette;
        const ICON* icon;
    } const cases[] = {
        {"day", CHART_VIEW_PRIORITY, 1, &Cursor_icon},
        {"night", CHART_VIEW_PRIORITY, 3, &WhiteCursor_icon},
        {"bird's-eye view", BIRDS_EYE_VIEW_PRIORITY, 1, nullptr},
    };
    Signed(FCID_ICPX, 300);
    Signed(FCID_ICPY, 200);
    Page want;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Setting(FCID_SPAL, c.palette);
        View(c.view);
        ws.currentLayer = (LAYER_ID)c.view;
        Draw();
        want.Clear();
        if (c.icon != nullptr) {
            const POINT at{300 + 1 - c.icon->nWidth / 2, 200 - c.icon->nHeight / 2};
            G_ICON_vPut(want.bm, c.icon, &at);
        }
        for (S32 y = 150; y < 250; y++)
            for (S32 x = 250; x < 350; x++)
                ASSERT_EQ(want.At(x, y), page.At(x, y)) << x << "," << y;
    }
}

} // namespace
