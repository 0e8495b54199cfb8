// Waypoints drawn into a real 800 x 480 page: icons and names, decluttering,
// shortened names, the cursor waypoint, proximity flags and their texts,
// target rings and the trolling grid. One map metre is one pixel, the pane
// centre at pixel (400, 240).
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "core/h_database.h"
#include "core/h_items.h"
#include "core/u_wstring.h"
#include "geo/u_nav.h"
#include "graphics/g_color.h"
#include "graphics/g_nav_icons.h"
#include "graphics/g_string.h"
#include "graphics/gfx_canvas.h"
#include "graphics/gr_context.h"
#include "kernel/l_kernel.h"
#include "navdata/t_nav_twr.h"
#include "navigation/t_nav_boat.h"
#include "navigation/t_nav_route.h"
#include "navigation/t_nav_wptdraw.h"

namespace {

using gfxtest::Canvas;

constexpr S32 W = 800, H = 480;
// CenterOffset is this pixel, and ptCenterMM is the origin with 1 << 20 pixels per map unit, so a
// waypoint at map (x, y) lands on pixel (400 + x, 240 + y). For example, (100, 50) in
// IconAndOutlinedName is pixel (500, 290).
constexpr POINT kCentrePx = {400, 240};
// The background is zero, so tests clear the page by filling its words with 0 and treat any pixel
// still equal to kBackground as untouched.
constexpr COLOR kBackground = 0x0000;

// Kernel, database and TrueType start only once per process through std::call_once. SetUp and
// TearDown still reinitialise the database for every test, so items written by one test do not
// carry into the next.
void InitOnce()
{
    static std::once_flag once;
    std::call_once(once, [] {
        L_KERNEL_vInit();
        H_DATABASE_vInit();
        G_TRUETYPE_bInit();
    });
}

// A solid 32-bit icon of one grey level.
struct SolidIcon {
    std::vector<U8> data;
    ICON icon{};
    // Builds w * h pixels of four bytes each, all one grey with full alpha; 20 x 20 gives 1600
    // bytes, which becomes the ICON's size field. The icon points into the vector, so the
    // SolidIcon must outlive every ICON copied from it.
    SolidIcon(S32 w, S32 h, U8 grey)
    {
        for (S32 i = 0; i < w * h; i++)
            data.insert(data.end(), {grey, grey, grey, 255});
        icon = ICON{data.data(), nullptr, w, h, ICON_PNG_IMAGE32, (U32)data.size(), 0};
    }
    // Draws the icon into a 4 x 4 canvas and reads back pixel (1, 1). The result is the exact
    // COLOR the drawing code produces for this grey, which the tests compare with page pixels.
    COLOR Colour()
    {
        Canvas c(4, 4, kBackground);
        POINT at = {1, 1};
        G_ICON_vPut(&c.bm, &icon, &at);
        return c.At(1, 1);
    }
};

class WptDraw : public ::testing::Test {
protected:
    Canvas page{W, H, kBackground};
    NAV_VIEW_INFO nvi{};
    COLOR* ct = gCOLOR_pcolColorTable;
    // Holds all 256 table entries as found, so TearDown can put back the entries SetUp overwrites.
    std::vector<COLOR> savedColours;

    // Each icon has its own grey level, so one pixel tells which icon covered it. The sizes give
    // each icon a known extent around its anchor.
    SolidIcon plain{20, 20, 0x40}, fish{20, 20, 0x50}, mob{24, 24, 0x60}, dctr{44, 44, 0x70}, start{54, 54, 0x80};
    SolidIcon boxR{32, 59, 0x90}, boxL{32, 59, 0xA0}, endR{13, 37, 0xB0}, endL{13, 37, 0xC0}, middle{5, 37, 0xD0};
    // Copies of the global icons as G_NAV_ICONS_vInit leaves them; TearDown restores from these
    // after the tests overwrite the globals.
    ICON savedLarge[G_NAV_ICON_COUNT];
    ICON savedOthers[7];

    void SetUp() override
    {
        InitOnce();
        H_DATABASE_vInit();
        U_WSTRING_vSetUnicodeLanguage(FALSE);
        savedColours.assign(ct, ct + 256);
        // Gives six entries the distinct non-zero colours 0x0840 + i. Entry 171 is 23 + 148, that
        // is entry 23 of the palette passed on the next line. Text is counted as ct[32] and
        // ct[35], boxes and labels as ct[238], rings as ct[37] and ct[171], and palette-2 text as
        // ct[40].
        for (U32 i : {23u + 148u, 32u, 35u, 37u, 40u, 238u})
            ct[i] = (COLOR)(0x0840u + i);
        gr_SetColorPalette(ct + 148);

        // Initialises before saving, so savedLarge and savedOthers hold the initialised icons that
        // TearDown restores and ProgramIconsAndFlagParts draws with.
        G_NAV_ICONS_vInit();
        memcpy(savedLarge, g_NAV_Icons_Large, sizeof savedLarge);
        ICON* others[7] = {&Waypoint_dctr_icon, &WaypointStart_icon, &PBox_R, &PBox_L, &PBox_End_R, &PBox_End_L,
                           &PBox_Middle};
        for (int i = 0; i < 7; i++)
            savedOthers[i] = *others[i];
        // Every large icon becomes the plain grey first, and then index 3 and MOB_ICON get their
        // own greys. Only those two can therefore be told apart from the rest.
        for (ICON& i : g_NAV_Icons_Large)
            i = plain.icon;
        g_NAV_Icons_Large[3] = fish.icon;
        g_NAV_Icons_Large[MOB_ICON] = mob.icon;
        Waypoint_dctr_icon = dctr.icon;
        WaypointStart_icon = start.icon;
        PBox_R = boxR.icon;
        PBox_L = boxL.icon;
        PBox_End_R = endR.icon;
        PBox_End_L = endL.icon;
        PBox_Middle = middle.icon;

        nvi.pBitmap = &page.bm;
        // The graphics context writes straight into the page's word buffer, so page.At and
        // page.Changed see everything the drawing functions put down.
        gr_InitGC(&nvi.GrContext, W, H, page.words.data());
        nvi.ptCenterMM = POINT{0, 0};
        nvi.ptBoatMM = POINT{0, 0};
        nvi.CenterOffset = kCentrePx;
        gr_ResetRotationContext(&nvi.RotContext);
        nvi.nChartScale = 10;
        // 1 << 20 is the same fixed-point form PixelsPerMMMForStep produces: px << 20 over one map
        // unit gives 1 << 20 for one pixel per unit.
        nvi.nPixelsPerMMM = 1 << 20;
        nvi.nWindowWidth = W;
        nvi.nWindowHeight = H;
        // Frees every waypoint slot so stored waypoints left by earlier tests are not drawn or
        // picked up by index.
        for (U32 s = 0; s < NAV_MAX_WAYPOINTS; s++)
            T_NAV_pGetWaypoint(s)->u8Status = WPT_STATUS_FREE;
    }
    void TearDown() override
    {
        // Undoes SetUp: large icons, the seven other icons and the colour table go back, and the
        // database is reset.
        memcpy(g_NAV_Icons_Large, savedLarge, sizeof savedLarge);
        ICON* others[7] = {&Waypoint_dctr_icon, &WaypointStart_icon, &PBox_R, &PBox_L, &PBox_End_R, &PBox_End_L,
                           &PBox_Middle};
        for (int i = 0; i < 7; i++)
            *others[i] = savedOthers[i];
        std::copy(savedColours.begin(), savedColours.end(), ct);
        H_DATABASE_vInit();
    }

    // The record starts zeroed, and strncpy copies at most sizeof sName - 1 bytes, so the name
    // always ends with a zero. Longer names are cut before any drawing code sees them.
    static WAYPOINT Wpt(const char* name, S32 x, S32 y, U8 icon = 0, U8 status = WPT_STATUS_STORED)
    {
        WAYPOINT w{};
        w.u8Status = status;
        w.u8Icon = icon;
        w.pt = POINT{x, y};
        strncpy(w.sName, name, sizeof w.sName - 1);
        return w;
    }
    static void SetU32(FOURCHARID id, U32 v) { H_DATABASE_bUpdateValueU32(id, v, P_NORMAL); }
    static void SetFloat(FOURCHARID id, float v) { H_DATABASE_bUpdateValueFloat(id, v, P_NORMAL); }
    // Pixels of a colour inside [x0, x1] x [y0, y1].
    int Count(COLOR c, int x0, int y0, int x1, int y1) const
    {
        int n = 0;
        for (int y = std::max(y0, 0); y <= std::min(y1, H - 1); y++)
            for (int x = std::max(x0, 0); x <= std::min(x1, W - 1); x++)
                n += page.At(x, y) == c;
        return n;
    }
    int TextPixels(int x0, int y0, int x1, int y1) const
    {
        // Names are drawn in ct[35] over an outline in ct[32], as IconAndOutlinedName checks, so
        // either colour marks text.
        return Count(ct[32], x0, y0, x1, y1) + Count(ct[35], x0, y0, x1, y1);
    }
    // The scale that makes one step of the row so many pixels.
    static S32 PixelsPerMMMForStep(const SCALE_BAR_LENGTHS* row, S32 px)
    {
        // stepMM is the map length of one row step: the scaling for index 0 times the row's
        // metres, shifted right by 10.
        const S64 stepMM = ((S64)U_NAV_u16ScalingMMPerKm(0) * row->nMeters) >> 10;
        // Divides px << 20 by the step, rounding to nearest by adding half the divisor. With
        // stepMM 1000 and px 60, (62914560 + 500) / 1000 gives 62915.
        return (S32)((((S64)px << 20) + stepMM / 2) / stepMM);
    }
};

// ---- distance texts ----

TEST(ProximityText, PerDistanceUnit)
{
    // Each row gives a distance in metres, the units value passed through as given, and the exact
    // text expected. 300 m reads 984ft while 310 m switches to miles, and short results are padded
    // to width three, as in " 50m".
    struct Case {
        float metres;
        U32 units;
        const char* text;
    } cases[] = {
        {300.0f, 2, "984ft"},    {300.0f, 32, "984ft"},   {310.0f, 32, "0.17nm"},  {310.0f, 2, "0.19sm"},
        {3218.688f, 2, "2.00sm"}, {999.0f, 4, "999m"},     {1000.0f, 4, "1.00km"},  {50.0f, 33, " 50m"},
        {1852.0f, 33, "1.00nm"}, {999.4f, 33, "999m"},    {300.0f, 7, "0.30km"},   {12.0f, 32, " 39ft"},
    };
    for (const Case& c : cases) {
        char text[32];
        T_NAV_vFormatProximityDistance(c.metres, c.units, text, sizeof text);
        EXPECT_STREQ(text, c.text) << c.metres << " m, units " << c.units;
    }
}

// ---- proximity flags ----

enum class Flag { Normal, Down, Left, DownLeft, None };

// p is the flag's anchor pixel, cursorActive is written to FCID_ICAC, and want is the placement
// the checks expect.
struct FlagCase {
    POINT p;
    bool cursorActive;
    Flag want;
};

class FlagCases : public WptDraw, public ::testing::WithParamInterface<FlagCase> {};

TEST_P(FlagCases, OpensWhereItFits)
{
    const FlagCase& c = GetParam();
    SetU32(FCID_SUDS, 4);
    H_DATABASE_bUpdateValueBoolean(FCID_ICAC, c.cursorActive, P_NORMAL);
    T_NAV_vDrawProximityFlag(&nvi, c.p, 123.0f);
    const S32 x = c.p.x, y = c.p.y;
    // Colours are read back per box part so the switch can tell which part covers each checked
    // pixel.
    const COLOR R = boxR.Colour(), L = boxL.Colour(), ER = endR.Colour(), EL = endL.Colour();
    switch (c.want) {
    case Flag::Normal: // PBox_R up and right of P, the right end after the bar
        EXPECT_EQ(page.At(x + 1, y + 1), R);
        EXPECT_EQ(page.At(x + 30, y + 58), R);
        EXPECT_GT(Count(ER, x + 31, y + 22, x + 200, y + 58), 0);
        // Finding no left end anywhere left of P shows the flag did not also open leftwards.
        EXPECT_EQ(Count(EL, 0, 0, x - 1, H), 0);
        break;
    case Flag::Down: // PBox_L turned, hanging below P
        EXPECT_EQ(page.At(x + 1, y), L);
        EXPECT_EQ(page.At(x + 32, y - 58), L);
        // The pixel just below-right of P stays background, so the box is not drawn in its normal
        // rows as well.
        EXPECT_EQ(page.At(x + 1, y + 1), kBackground);
        EXPECT_GT(Count(ER, x + 33, y - 58, x + 200, y - 22), 0);
        break;
    case Flag::Left: // PBox_L left of P, the left end before the bar
        EXPECT_EQ(page.At(x - 30, y), L);
        EXPECT_EQ(page.At(x + 1, y + 58), L);
        EXPECT_GT(Count(EL, x - 200, y + 22, x - 31, y + 58), 0);
        EXPECT_EQ(Count(ER, x + 2, 0, W, H), 0);
        break;
    case Flag::DownLeft: // PBox_R turned below and left of P
        EXPECT_EQ(page.At(x, y), R);
        EXPECT_EQ(page.At(x - 31, y - 58), R);
        EXPECT_EQ(page.At(x + 1, y), kBackground);
        EXPECT_GT(Count(EL, x - 200, y - 58, x - 32, y - 22), 0);
        break;
    case Flag::None:
        EXPECT_TRUE(page.Changed().empty());
        break;
    }
    // Every placed flag also carries its distance text in ct[35].
    if (c.want != Flag::None) {
        EXPECT_GT(Count(ct[35], 0, 0, W, H), 0) << "the distance text";
    }
}

// Normal placement covers rows y + 1 to y + 58. At y 450 that would pass row 479, so the flag
// turns. At y 380 it ends at 438 and stays normal unless the cursor is active, which turns it. At
// x 780 it opens left. At x -5, or at y 470 with the cursor active, nothing is drawn.
INSTANTIATE_TEST_SUITE_P(
    Cases, FlagCases,
    ::testing::Values(FlagCase{{200, 200}, false, Flag::Normal}, FlagCase{{200, 450}, false, Flag::Down},
                      FlagCase{{200, 380}, false, Flag::Normal}, FlagCase{{200, 380}, true, Flag::Down},
                      FlagCase{{780, 200}, false, Flag::Left}, FlagCase{{780, 450}, false, Flag::DownLeft},
                      FlagCase{{780, 380}, true, Flag::DownLeft}, FlagCase{{-5, 200}, false, Flag::None},
                      FlagCase{{200, 470}, true, Flag::None}));

TEST_F(WptDraw, FlagTextColourFollowsThePalette)
{
    // With FCID_SPAL at 2, the distance text moves from ct[35] to ct[40].
    SetU32(FCID_SPAL, 2);
    T_NAV_vDrawProximityFlag(&nvi, POINT{200, 200}, 50.0f);
    EXPECT_GT(Count(ct[40], 0, 0, W, H), 0);
    EXPECT_EQ(Count(ct[35], 0, 0, W, H), 0);
}

TEST_F(WptDraw, ProximityCandidatesOnlyAtCloseZoomAndLowSpeed)
{
    struct Case {
        bool flagsOn;
        S32 scale;
        float speed; // negative: no speed item
        bool want;
    } cases[] = {
        {true, 16, 15.0f, true}, {true, 17, 1.0f, false}, {true, 16, 15.1f, false},
        {false, 10, 1.0f, false}, {true, 10, -1.0f, false},
    };
    for (const Case& c : cases) {
        // Resets the database for each case so a speed written earlier cannot remain when the last
        // case writes none.
        H_DATABASE_vInit();
        H_DATABASE_bUpdateValueBoolean(FCID_SNWP, c.flagsOn, P_NORMAL);
        if (c.speed >= 0.0f)
            SetFloat(FCID_ISPD, c.speed);
        nvi.nChartScale = c.scale;
        EXPECT_EQ(T_NAV_bProximityFlagsWanted(&nvi), c.want) << c.scale << " " << c.speed;
    }
}

// ---- waypoints ----

TEST_F(WptDraw, IconAndOutlinedName)
{
    WAYPOINT w = Wpt("HOME", 100, 50, 3);
    T_NAV_vRenderWaypoint(7, &w, &nvi, 0x7FFFFFFF);
    const S32 x = kCentrePx.x + 100, y = kCentrePx.y + 50;
    // Pixel (x - 9, y - 10) is icon while (x - 10, y) is background. The 20 x 20 icon therefore
    // spans x - 9 to x + 10 and y - 10 to y + 9 around the waypoint pixel.
    EXPECT_EQ(page.At(x + 1 - 10, y - 10), fish.Colour()) << "lower-left corner";
    EXPECT_EQ(page.At(x + 10, y + 9), fish.Colour());
    EXPECT_EQ(page.At(x - 10, y), kBackground);
    // Name right of the icon, text colour over the outline.
    EXPECT_GT(Count(ct[35], x + 11, y - 30, x + 120, y), 0);
    EXPECT_GT(Count(ct[32], x + 11, y - 30, x + 120, y), 0);
}

TEST_F(WptDraw, IconChoice)
{
    struct Case {
        U8 icon;
        bool declutterOn;
        S32 declutter;
        SolidIcon* want;
        bool name;
    } cases[] = {
        {3, false, -1, &fish, true},   {3, true, -1, &dctr, false}, {3, true, 0x7FFFFFFF, &fish, true},
        {MOB_ICON, true, -1, &mob, false}, {200, false, 0, &plain, true}, {83, false, 0, &plain, true},
    };
    for (const Case& c : cases) {
        // Clears the page so each case sees only its own drawing.
        page.words.assign(page.words.size(), 0);
        H_DATABASE_bUpdateValueBoolean(FCID_SNWD, c.declutterOn, P_NORMAL);
        WAYPOINT w = Wpt("NAME", 0, 0, c.icon);
        T_NAV_vRenderWaypoint(1, &w, &nvi, c.declutter);
        EXPECT_EQ(page.At(kCentrePx.x, kCentrePx.y), c.want->Colour()) << (int)c.icon << " " << c.declutter;
        // The name box starts 23 pixels right of centre, past the right edge of the 44-wide dctr
        // icon at +22, so icon pixels are not counted as text.
        EXPECT_EQ(TextPixels(kCentrePx.x + 23, kCentrePx.y - 30, W, kCentrePx.y) > 0, c.name) << (int)c.icon;
    }
}

TEST_F(WptDraw, FirstPointOfTheActiveRouteGetsTheStartIcon)
{
    *T_NAV_pGetWaypoint(1) = Wpt("FROM", -100, 0, 3);
    *T_NAV_pGetWaypoint(2) = Wpt("TO", 100, 0, 3);
    const POINT from = T_NAV_pGetWaypoint(1)->pt;
    // Starts a route from waypoint 1's position toward waypoint 2. The route's first point is read
    // back rather than assumed, and must differ from slot 2.
    ASSERT_TRUE(T_NAV_bStartRouteWithWayptOrigin(2, &from));
    const U16 first = T_NAV_pGetCurrentRoute()->anWaypoint[0];
    ASSERT_LT(first, NAV_MAX_WAYPOINTS);
    ASSERT_NE(first, 2);
    H_DATABASE_bUpdateValueBoolean(FCID_SNWD, TRUE, P_NORMAL);
    // Drawn decluttered with FCID_SNWD on, yet it still shows the 54 x 54 start icon, checked at
    // (-26, -26) from its position.
    T_NAV_vRenderWaypoint(first, T_NAV_pGetWaypoint(first), &nvi, -1);
    T_NAV_vRenderWaypoint(2, T_NAV_pGetWaypoint(2), &nvi, 0x7FFFFFFF);
    // Ends navigation so the active route does not reach later tests.
    T_NAV_vEndNavigationNow();
    EXPECT_EQ(page.At(kCentrePx.x - 100 - 26, kCentrePx.y - 26), start.Colour()) << "even when decluttered";
    EXPECT_EQ(page.At(kCentrePx.x + 100, kCentrePx.y), fish.Colour());
}

TEST_F(WptDraw, NothingDrawnForOtherStatusesOffPaneOrWithoutScale)
{
    struct Case {
        U8 status;
        S32 x;
        S32 ppm;
    } cases[] = {
        {WPT_STATUS_FREE, 0, 1 << 20}, {4, 0, 1 << 20},           {WPT_STATUS_GROUP_HEADER, 0, 1 << 20},
        {WPT_STATUS_STORED, 800, 1 << 20}, {WPT_STATUS_STORED, -800, 1 << 20}, {WPT_STATUS_STORED, 0, 0},
        {WPT_STATUS_STORED, 0, -5},
    };
    nvi.CenterOffset = POINT{0, 240}; // the whole square right of the centre on the page
    for (const Case& c : cases) {
        nvi.nPixelsPerMMM = c.ppm;
        WAYPOINT w = Wpt("X", c.x, 0, 0, c.status);
        T_NAV_vRenderWaypoint(1, &w, &nvi, 0x7FFFFFFF);
        // With zero or negative pixels per map unit, the proximity flag draws nothing either.
        if (c.ppm <= 0)
            T_NAV_vDrawProximityFlag(&nvi, POINT{200, 200}, 10.0f);
        EXPECT_TRUE(page.Changed().empty()) << (int)c.status << " " << c.x << " " << c.ppm;
    }
    // The cursor item points at a stored waypoint, but nPixelsPerMMM is still -5 from the last
    // case, so nothing may appear.
    SetU32(FCID_ICWP, 1);
    *T_NAV_pGetWaypoint(1) = Wpt("X", 0, 0);
    T_NAV_vRenderCursorWaypoint(&nvi);
    EXPECT_TRUE(page.Changed().empty()) << "no scale";
    // Unlike statuses FREE, 4 and GROUP_HEADER, a temporary waypoint is drawn once the scale is
    // valid and its pixel, 799, lies inside the square.
    WAYPOINT w = Wpt("TEMP", 799, 0, 0, WPT_STATUS_TEMPORARY);
    nvi.nPixelsPerMMM = 1 << 20;
    T_NAV_vRenderWaypoint(1, &w, &nvi, 0x7FFFFFFF);
    EXPECT_FALSE(page.Changed().empty()) << "a temporary waypoint inside the square";
}

TEST_F(WptDraw, ProgramIconsAndFlagParts)
{
    // Restores the initialised icons so icon 250 and the flag parts draw real images. The checks
    // only require many changed pixels, more than half of PBox_R's area for the flag.
    memcpy(g_NAV_Icons_Large, savedLarge, sizeof savedLarge);
    PBox_R = savedOthers[2];
    PBox_L = savedOthers[3];
    PBox_End_R = savedOthers[4];
    PBox_End_L = savedOthers[5];
    PBox_Middle = savedOthers[6];
    WAYPOINT w = Wpt("NAME", 0, 0, 250);
    T_NAV_vRenderWaypoint(1, &w, &nvi, 0x7FFFFFFF);
    EXPECT_GT(page.Changed().size(), 50u);
    const size_t before = page.Changed().size();
    T_NAV_vDrawProximityFlag(&nvi, POINT{600, 100}, 500.0f);
    EXPECT_GT(page.Changed().size(), before + (size_t)(PBox_R.nWidth * PBox_R.nHeight / 2));
}

TEST_F(WptDraw, EmptyIconsDrawTheNameAlone)
{
    // With every icon empty, the name must still appear. The flag and the decluttered render after
    // it are only required to return.
    for (ICON& i : g_NAV_Icons_Large)
        i = ICON{};
    Waypoint_dctr_icon = PBox_R = PBox_L = PBox_End_R = PBox_End_L = PBox_Middle = ICON{};
    WAYPOINT w = Wpt("NAME", 0, 0, 3);
    T_NAV_vRenderWaypoint(1, &w, &nvi, 0x7FFFFFFF);
    EXPECT_GT(TextPixels(0, 0, W, H), 0);
    T_NAV_vDrawProximityFlag(&nvi, POINT{200, 200}, 10.0f);
    H_DATABASE_bUpdateValueBoolean(FCID_SNWD, TRUE, P_NORMAL);
    T_NAV_vRenderWaypoint(1, &w, &nvi, -1);
}

// A name cut to its room draws exactly as a waypoint named with the cut
// text and "..." does with room to spare.
TEST_F(WptDraw, NameShortenedToItsRoom)
{
    H_DATABASE_bUpdateValueBoolean(FCID_SNWD, TRUE, P_NORMAL);
    const FONT_DEF* f = myriad_pro_bold_size14_font_def_ptr;
    auto width = [&](const char* s) { return (S32)G_STRING_u32GetWidth(f, reinterpret_cast<const BYTE*>(s)); };
    const S32 icon = 20, dots = width("...");
    // Room for the icon, the dots and "ABC" with one pixel to spare, but not for "D".
    const S32 room = icon + dots + width("A") + width("B") + width("C") + 1;

    auto render = [&](const char* name, S32 declutter) {
        page.words.assign(page.words.size(), 0);
        WAYPOINT w = Wpt(name, 0, 0);
        T_NAV_vRenderWaypoint(1, &w, &nvi, declutter);
        return page.words;
    };
    const auto expected = render("ABC...", 0x7FFFFFFF);
    EXPECT_EQ(render("ABCDEFGHIJK", room), expected);
    // A name that fits exactly is drawn whole, without dots.
    EXPECT_EQ(render("ABCDEFGHIJ", icon + width("ABCDEFGHIJ")), render("ABCDEFGHIJ", 0x7FFFFFFF)) << "fits exactly";
    // With unlimited room, a twelve-character name draws the same as its first ten characters.
    EXPECT_EQ(render("ABCDEFGHIJKL", 0x7FFFFFFF), render("ABCDEFGHIJ", 0x7FFFFFFF)) << "ten characters";

    // Room for only the icon and the dots leaves no character, so no text is drawn, yet the icon
    // is still there.
    render("ABCDEFGHIJ", icon + dots);
    EXPECT_EQ(TextPixels(0, 0, W, H), 0) << "not even the icon and the dots fit";
    EXPECT_EQ(page.At(kCentrePx.x, kCentrePx.y), plain.Colour());
}

// Two-byte languages cut names a whole character (two bytes) at a time.
TEST_F(WptDraw, WideNameShortenedByWholeCharacters)
{
    U_WSTRING_vSetUnicodeLanguage(TRUE);
    H_DATABASE_bUpdateValueBoolean(FCID_SNWD, TRUE, P_NORMAL);
    const FONT_DEF* f = arialuni_size14_font_def_ptr;
    // Each ASCII byte becomes a zero byte followed by that byte, ending with two zero bytes; "AB"
    // gives 00 41 00 42 00 00.
    auto wide = [](const char* ascii) {
        std::string w;
        for (const char* c = ascii; *c; c++)
            w += std::string{'\0', *c};
        return w + std::string(2, '\0');
    };
    auto width = [&](const char* ascii) {
        std::string w = wide(ascii);
        return (S32)G_STRING_u32GetWidth(f, reinterpret_cast<const BYTE*>(w.data()));
    };
    auto render = [&](const char* ascii, S32 declutter) {
        page.words.assign(page.words.size(), 0);
        WAYPOINT w = Wpt("", 0, 0);
        std::string name = wide(ascii);
        // Copies at most sizeof sName bytes of the wide name into the zeroed record.
        memcpy(w.sName, name.data(), std::min(name.size(), sizeof w.sName));
        T_NAV_vRenderWaypoint(1, &w, &nvi, declutter);
        return page.words;
    };
    // Room for the icon, the dots, "A" and "B" plus one pixel, so "ABCDE" must draw like "AB...".
    const S32 room = 20 + width("...") + width("A") + width("B") + 1;
    const auto expected = render("AB...", 0x7FFFFFFF);
    EXPECT_EQ(render("ABCDE", room), expected);
    EXPECT_GT(TextPixels(0, 0, W, H), 0);
    page.words.assign(page.words.size(), 0);
    T_NAV_vDrawProximityFlag(&nvi, POINT{200, 200}, 123.0f);
    EXPECT_GT(Count(ct[35], 0, 0, W, H), 0);
    // Switches back to single-byte names here, since SetUp sets the language but TearDown does
    // not.
    U_WSTRING_vSetUnicodeLanguage(FALSE);
}

TEST_F(WptDraw, CursorWaypointBoxAndName)
{
    *T_NAV_pGetWaypoint(9) = Wpt("CURSOR", -100, 0, 3);
    // A cursor index of 0xFFFF draws nothing. Index 9 draws the waypoint with a ct[238] box
    // reaching from its icon to the right and around the name.
    SetU32(FCID_ICWP, 0xFFFF);
    T_NAV_vRenderCursorWaypoint(&nvi);
    EXPECT_TRUE(page.Changed().empty());
    SetU32(FCID_ICWP, 9);
    T_NAV_vRenderCursorWaypoint(&nvi);
    const S32 x = kCentrePx.x - 100, y = kCentrePx.y;
    EXPECT_EQ(page.At(x, y), fish.Colour());
    EXPECT_EQ(page.At(x - 9, y + 9), fish.Colour());
    EXPECT_EQ(page.At(x + 8, y + 9), ct[238]) << "the box over the icon";
    EXPECT_EQ(page.At(x + 11, y - 12), ct[238]);
    EXPECT_EQ(page.At(x + 11, y + 10), ct[238]);
    EXPECT_GT(Count(ct[35], x + 12, y - 12, x + 200, y + 10), 0);
}

// ---- rings and grid ----

TEST_F(WptDraw, CastingRingsBelowScale13WhileSet)
{
    ASSERT_NE(T_NAV_pGetScaleBarLengths(12), nullptr);
    // Casting rings appear in ct[37] at scale 12 with a radius set, and not at scale 13 or with
    // radius 0.
    SetFloat(FCID_SNCR, 30.0f);
    struct Case {
        S32 scale;
        float radius;
        bool drawn;
    } cases[] = {{12, 30.0f, true}, {13, 30.0f, false}, {12, 0.0f, false}};
    for (const Case& c : cases) {
        page.words.assign(page.words.size(), 0);
        SetFloat(FCID_SNCR, c.radius);
        nvi.nChartScale = c.scale;
        T_NAV_vDrawCastingRings(&nvi, kCentrePx);
        EXPECT_EQ(Count(ct[37], 0, 0, W, H) > 0, c.drawn) << c.scale << " " << c.radius;
    }
    // Decluttered waypoints have none.
    page.words.assign(page.words.size(), 0);
    SetFloat(FCID_SNCR, 30.0f);
    nvi.nChartScale = 12;
    // A decluttered waypoint under the same settings draws no ring pixels.
    H_DATABASE_bUpdateValueBoolean(FCID_SNWD, TRUE, P_NORMAL);
    WAYPOINT w = Wpt("W", 0, 0);
    T_NAV_vRenderWaypoint(1, &w, &nvi, -1);
    EXPECT_EQ(Count(ct[37], 0, 0, W, H), 0);
}

TEST_F(WptDraw, TargetRingsWithLabels)
{
    *T_NAV_pGetWaypoint(4) = Wpt("T", 0, 0);
    SetU32(FCID_ITWP, 4);
    const SCALE_BAR_LENGTHS* row = T_NAV_pGetScaleBarLengths(nvi.nChartScale);
    ASSERT_NE(row, nullptr);
    const S32 stepPx = 60;
    // Sets the scale so one ring step is 60 pixels; ring pixels are then found near x + 60 and x +
    // 180 on the centre row.
    nvi.nPixelsPerMMM = PixelsPerMMMForStep(row, stepPx);
    T_NAV_vRenderTargetRings(&nvi);
    EXPECT_GT(Count(ct[171], kCentrePx.x + stepPx - 2, kCentrePx.y - 3, kCentrePx.x + stepPx + 2, kCentrePx.y + 3), 0);
    EXPECT_GT(Count(ct[171], kCentrePx.x + 3 * stepPx - 2, kCentrePx.y - 3, kCentrePx.x + 3 * stepPx + 2,
                    kCentrePx.y + 3),
              0);
    const S32 s = (S32)G_STRING_u32GetWidth(myriad_pro_bold_size14_font_def_ptr, (const BYTE*)row->sNumber);
    // The label is centred on the ring's crossing at y - 60, its left edge 4 - s / 2 from the
    // centre column, and its top 3 pixels above.
    EXPECT_EQ(page.At(kCentrePx.x + 4 - s / 2, kCentrePx.y - stepPx - 3), ct[238]) << "label at the lowest point";
    // Index 0xFFFF removes the target, so a fresh page must stay untouched.
    SetU32(FCID_ITWP, 0xFFFF);
    page.words.assign(page.words.size(), 0);
    T_NAV_vRenderTargetRings(&nvi);
    EXPECT_TRUE(page.Changed().empty());
}

TEST_F(WptDraw, TrollingGridSixBySix)
{
    *T_NAV_pGetWaypoint(6) = Wpt("G", 0, 0);
    SetU32(FCID_IGWP, 6);
    // With FCID_SNGA at 0, the checks below find the lines along pixel rows and columns.
    SetFloat(FCID_SNGA, 0.0f);
    const SCALE_BAR_LENGTHS* row = T_NAV_pGetScaleBarLengths(nvi.nChartScale);
    ASSERT_NE(row, nullptr);
    const S32 s = 40;
    nvi.nPixelsPerMMM = PixelsPerMMMForStep(row, s);
    T_NAV_vRenderWaypointGrid(&nvi);
    const COLOR grid = ct[171];
    // For each k from -3 to 3, the last column, x + 119, and the last row, y + 119, are grid
    // colour. With nothing at x + 123, the grid spans three 40-pixel steps each way: six by six
    // cells.
    for (S32 k = -3; k <= 3; k++) {
        EXPECT_EQ(page.At(kCentrePx.x + 3 * s - 1, kCentrePx.y + k * s), grid) << k;
        EXPECT_EQ(page.At(kCentrePx.x + k * s, kCentrePx.y + 3 * s - 1), grid) << k;
    }
    EXPECT_EQ(page.At(kCentrePx.x + 3 * s + 3, kCentrePx.y + s), kBackground) << "nothing past the third line";
    const S32 w = (S32)G_STRING_u32GetWidth(myriad_pro_bold_size14_font_def_ptr, (const BYTE*)row->sNumber2);
    // This label uses the row's sNumber2 text, not the sNumber used for the target rings.
    EXPECT_EQ(page.At(kCentrePx.x + 4 - w / 2, kCentrePx.y - 2 * s - 3), ct[238]) << "label below the waypoint";
}

} // namespace
