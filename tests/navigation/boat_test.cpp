// The own boat on a pane: the scale-bar rows by distance unit, the symbol by
// speed, scale and fix, the course projection line styles with the ladder's
// label texts, the heading line and the cursor line.
#include <gtest/gtest.h>

#include <stdlib.h>

#include "core/u_lang_texts.h"
#include "navigation/t_nav_boat.h"
#include "navigation/t_nav_boat_internal.h"
#include "position/t_nmea.h"
#include "overlay_support.h"

using namespace ovtest;

namespace {

// Each test starts from a freshly initialised database with Unicode language output off, and
// TearDown clears the database again so values set by one test never reach the next.
class Boat : public ::testing::Test {
protected:
    void SetUp() override
    {
        InitOnce();
        H_DATABASE_vInit();
        U_WSTRING_vSetUnicodeLanguage(FALSE);
    }
    void TearDown() override { H_DATABASE_vInit(); }
    // Sets a fix indicator together with a zero position and heading; the no-fix rule test shows
    // that an indicator alone is not enough, since a position without a heading counts as no
    // usable fix.
    static void Fix(bool bFix)
    {
        SetU32(FCID_IPFI, bFix ? 1 : 0);
        SetS32(FCID_ILAT, 0);
        SetS32(FCID_ILON, 0);
        SetFloat(FCID_IHDG, 0.0f);
    }
};

// ---------------------------------------------------------------- scale bar

TEST_F(Boat, ScaleBarRowsByDistanceUnitAndScale)
{
    // Each row names the expected three labels, unit text and metre length. For example, nautical
    // miles shown with metres at scale 15 gives 0.25 nm, and 0.25 × 1852 = 463 metres.
    struct {
        S32 units; // -1: no unit item
        S32 scale;
        const char *n1, *n2, *n3;
        const ARRAY_OF_STRING_PTRS* unit;
        U32 metres;
    } cases[] = {
        {U_NAUT_MILES_M, 15, "0.25", "0.5", "0.75", &nm, 463},
        {U_KM, 15, "500", "1000", "1500", &m, 500},
        {U_KM, 16, "1", "2", "3", &km, 1000},
        {U_NAUT_MILES_M, 8, "5", "10", "15", &m, 5},
        {U_NAUT_MILES_FT, 8, "10", "20", "30", &ft, 3},
        {U_NAUT_MILES_FT, 14, "1000", "2000", "3000", &ft, 305},
        {U_NAUT_MILES_FT, 25, "250", "500", "750", &nm, 463000},
        {U_STAT_MILES, 21, "20", "40", "60", &sm, 32187},
        {U_STAT_MILES, 24, "150", "300", "450", &sm, 241402},
        {U_NAUT_MILES, 17, "1", "2", "3", &sm, 1609}, // any other unit: statute miles
        {-1, 17, "1", "2", "3", &sm, 1609},
        // Scales outside 8..25 take the nearest row.
        {U_KM, 3, "5", "10", "15", &m, 5},
        {U_KM, -2147483647, "5", "10", "15", &m, 5},
        {U_KM, 26, "500", "1000", "1500", &km, 500000},
        {U_NAUT_MILES_M, 2147483647, "250", "500", "750", &nm, 463000},
    };
    // The database is reset per row so that a unit stored by an earlier row cannot leak into the
    // -1 row, which must see no unit item at all.
    for (const auto& c : cases) {
        H_DATABASE_vInit();
        if (c.units >= 0)
            SetU32(FCID_SUDS, (U32)c.units);
        const SCALE_BAR_LENGTHS* p = T_NAV_pGetScaleBarLengths(c.scale);
        ASSERT_NE(p, nullptr);
        EXPECT_STREQ(p->sNumber, c.n1) << c.units << " " << c.scale;
        EXPECT_STREQ(p->sNumber2, c.n2) << c.units << " " << c.scale;
        EXPECT_STREQ(p->sNumber3, c.n3) << c.units << " " << c.scale;
        EXPECT_EQ(p->sUnits, c.unit) << c.units << " " << c.scale;
        EXPECT_EQ(p->nMeters, c.metres) << c.units << " " << c.scale;
    }
}

// Walks every in-range scale for the four units and checks that the second and third labels are
// twice and three times the first, that the metres strictly grow with scale, and that the metres
// match the first label converted from its unit.
TEST_F(Boat, EveryScaleBarRowIsConsistent)
{
    for (U32 units : {U_KM, U_NAUT_MILES_M, U_NAUT_MILES_FT, U_STAT_MILES}) {
        SetU32(FCID_SUDS, units);
        // Starting at zero means the first row must also have a positive length.
        U32 last = 0;
        for (S32 scale = 8; scale <= 25; scale++) {
            const SCALE_BAR_LENGTHS* p = T_NAV_pGetScaleBarLengths(scale);
            const double one = strtod(p->sNumber, nullptr);
            EXPECT_DOUBLE_EQ(strtod(p->sNumber2, nullptr), 2 * one) << units << " " << scale;
            EXPECT_DOUBLE_EQ(strtod(p->sNumber3, nullptr), 3 * one) << units << " " << scale;
            EXPECT_GT(p->nMeters, last) << units << " " << scale;
            last = p->nMeters;
            // The metres are the step in its own unit, to within rounding.
            const double perUnit = p->sUnits == &m ? 1 : p->sUnits == &km ? 1000 : p->sUnits == &ft ? 0.3048
                                   : p->sUnits == &nm ? 1852 : 1609.344;
            // The tolerance is one metre because nMeters is a whole number. For example, 10 ft is
            // 3.048 m and is stored as 3, and 0.25 nm is 463.0 m.
            EXPECT_NEAR(p->nMeters, one * perUnit, 1.0) << units << " " << scale;
        }
    }
}

// ---------------------------------------------------------------- symbol

TEST(BoatChoice, SymbolBySpeedScaleAndFix)
{
    // The choice is a pure function of stationary, no-fix and scale. No fix wins over stationary.
    // While moving, the boundary pairs 22/21 and 14/13 separate the small, medium and full-size
    // symbols.
    struct {
        BOOLEAN stationary, noFix;
        S32 scale;
        const ICON* want;
    } cases[] = {
        {TRUE, FALSE, 17, &boat_icon_stationary}, {TRUE, TRUE, 17, &boat_icon_no_gps},
        {FALSE, TRUE, 13, &boat_icon_no_gps},     {FALSE, FALSE, 22, &boat_icon_0_small},
        {FALSE, FALSE, 21, &boat_icon_0_medium},  {FALSE, FALSE, 14, &boat_icon_0_medium},
        {FALSE, FALSE, 13, &boat_icon_0},         {FALSE, FALSE, 8, &boat_icon_0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(T_NAV_BOAT_pChooseIcon(c.stationary, c.noFix, c.scale), c.want)
            << (int)c.stationary << (int)c.noFix << " " << c.scale;
}

// TestIcons gives each symbol its own solid colour, so the single pixel at the pane centre (400,
// 240) tells which symbol was drawn. At 0.2 the boat counts as at rest, and at 5.0 it is moving.
TEST_F(Boat, TheDrawnSymbolFollowsSpeedCompassScaleAndFix)
{
    TestIcons icons;
    struct {
        float speed;
        U32 gps;
        bool fix;
        S32 scale;
        const SolidIcon* want;
    } cases[] = {
        {0.2f, 0, true, 17, &icons.stationary}, {0.2f, 0, false, 17, &icons.noGps},
        {0.2f, 5, true, 17, &icons.medium},     // a GPS compass turns the symbol even at rest
        {5.0f, 0, true, 22, &icons.small},      {5.0f, 0, true, 14, &icons.medium},
        {5.0f, 0, true, 13, &icons.large},      {5.0f, 0, false, 13, &icons.noGps},
    };
    for (const auto& c : cases) {
        H_DATABASE_vInit();
        SetFloat(FCID_ISOG, c.speed);
        SetU32(FCID_GPSC, c.gps);
        SetFloat(FCID_IHDC, 45.0f);
        Fix(c.fix);
        // The first ViewSpec field is the chart scale, which picks the symbol size in the moving
        // cases.
        Page page(ViewSpec{c.scale, 0, 0, {1000, 2000}, {1000, 2000}, 30.0f});
        T_NAV_vRenderBoat(&page.nvi);
        EXPECT_EQ(page.At(400, 240), TestIcons::ColourOf(*c.want)) << c.speed << " " << c.gps << " " << c.scale;
    }
}

// The symbol at rest follows the chart's no-fix rule: a position without a
// heading has no usable fix; without a fix indicator the boat counts as fixed.
TEST_F(Boat, TheSymbolAtRestFollowsTheChartsNoFixRule)
{
    // The last row stores no fix indicator, position or heading, and still expects the stationary
    // symbol.
    TestIcons icons;
    struct {
        int fix; // "IPFI": -1 missing, else its value
        bool position, heading;
        const SolidIcon* want;
    } cases[] = {
        {1, true, true, &icons.stationary}, {1, true, false, &icons.noGps}, {1, false, true, &icons.noGps},
        {0, true, true, &icons.noGps},      {-1, false, false, &icons.stationary},
    };
    for (const auto& c : cases) {
        H_DATABASE_vInit();
        SetFloat(FCID_ISOG, 0.0f);
        // A negative fix value means the indicator item is left out of the database entirely.
        if (c.fix >= 0)
            SetU32(FCID_IPFI, (U32)c.fix);
        if (c.position) {
            SetS32(FCID_ILAT, 0);
            SetS32(FCID_ILON, 0);
        }
        if (c.heading)
            SetFloat(FCID_IHDG, 0.0f);
        Page page(ViewSpec{17});
        T_NAV_vRenderBoat(&page.nvi);
        EXPECT_EQ(page.At(400, 240), TestIcons::ColourOf(*c.want)) << c.fix << c.position << c.heading;
    }
}

// The drawn angle is the heading minus the view rotation, taken to a multiple of ten degrees. So
// 94.9 draws as 90 and stays square, 70 at rotation 30 gives 40 and is turned, and 120 at rotation
// 30 gives 90 and is square again.
TEST_F(Boat, ATurnedSymbolStepsByTenDegreesOfScreenHeading)
{
    TestIcons icons;
    SetFloat(FCID_ISOG, 5.0f);
    Fix(true);
    // A 50 x 50 square turned by 0 or 90 degrees covers its own box; by 40
    // degrees it reaches past it on the diagonal axes.
    struct {
        float heading;
        S32 rotation;
        bool square;
    } cases[] = {{0, 0, true}, {94.9f, 0, true}, {40, 0, false}, {70, 30, false}, {120, 30, true}, {4.9f, 0, true}};
    for (const auto& c : cases) {
        Page page(ViewSpec{13, 0, c.rotation, {0, 0}, {0, 0}, c.heading});
        T_NAV_vRenderBoat(&page.nvi);
        const COLOR k = TestIcons::ColourOf(icons.large);
        // A 50-pixel square reaches 25 pixels from its centre, so x+31 is only covered when the
        // square is turned. At 40 degrees its half-diagonal of about 35 reaches along the axis.
        EXPECT_EQ(page.At(400 + 31, 240) == k, !c.square) << c.heading << " " << c.rotation;
        // (+22, +22) lies inside the unturned square's corner but outside the square when it is
        // turned.
        EXPECT_EQ(page.At(400 + 22, 240 + 22) == k, c.square) << c.heading << " " << c.rotation;
    }
}

// The boat and the view centre sit 100 map metres either side of the same wrap value, so they are
// 200 metres apart. At one pixel per metre the boat is drawn at x = 600, not across the whole
// world.
TEST_F(Boat, AcrossTheAntimeridianTheBoatIsDrawnBesideTheCentre)
{
    TestIcons icons;
    SetFloat(FCID_ISOG, 0.0f);
    // One pixel per map metre.
    Page page(ViewSpec{12, 0, 0, {20038300 - 100, 0}, {-20038300 + 100, 0}});
    T_NAV_vRenderBoat(&page.nvi);
    EXPECT_EQ(page.At(600, 240), TestIcons::ColourOf(icons.stationary));
    // Exactly 2500 pixels of that colour means one full 50 × 50 symbol, drawn once.
    EXPECT_EQ(page.Count(TestIcons::ColourOf(icons.stationary)), 50 * 50);
}

// A zero or negative pixels-per-metre value must draw nothing. The view is built with the cursor
// flag set, so even the cursor line is skipped.
TEST_F(Boat, NoUsableScaleDrawsNoBoat)
{
    TestIcons icons;
    for (S32 ppm : {0, -1024}) {
        Page page(ViewSpec{17, 0, 0, {0, 0}, {0, 0}, 0, TRUE});
        page.nvi.nPixelsPerMMM = ppm;
        T_NAV_vRenderBoat(&page.nvi);
        EXPECT_TRUE(page.Blank()) << ppm;
    }
}

// ---------------------------------------------------------------- lines

TEST_F(Boat, CursorLineRunsToTheBoatOrTowardsItWhenItIsOffThePane)
{
    // The palette value chosen here sets which text colour the cursor line is expected in.
    SetU32(FCID_SPAL, 3);
    // At scale 16 a map metre is 65536/1048576 = 1/16 pixel, so the boat 3000 metres away sits
    // about 187 pixels left of the centre. The line covers x = 300 but nothing to the right of the
    // cursor at x = 450.
    Page near(ViewSpec{16, 0, 0, {0, 0}, {-3000, 0}, 0, TRUE}); // boat 187 pixels left of the cursor
    T_NAV_vRenderBoat(&near.nvi);
    EXPECT_EQ(near.At(300, 240), kText);
    EXPECT_NE(near.At(450, 240), kText);

    SetU32(FCID_SPAL, 1);
    // This boat is far off the pane, so the line runs from the cursor all the way to the pane's
    // left edge; both x = 10 and x = 399 are coloured.
    Page far(ViewSpec{16, 0, 0, {0, 0}, {-1000000, 0}, 0, TRUE});
    T_NAV_vRenderBoat(&far.nvi);
    EXPECT_EQ(far.At(10, 240), kTextDay);
    EXPECT_EQ(far.At(399, 240), kTextDay);

    // When the last ViewSpec flag is FALSE there is no cursor, so no cursor line is drawn and the
    // pane stays empty.
    Page noCursor(ViewSpec{16, 0, 0, {0, 0}, {-1000000, 0}, 0, FALSE});
    T_NAV_vRenderBoat(&noCursor.nvi);
    EXPECT_TRUE(noCursor.Blank());
}

// On this page y grows upward, so heading 0 draws toward larger y. Style 1 reaches 150 pixels
// along the heading. Style 2 reaches further, to 230 pixels up and 390 pixels left. Style 0 draws
// no projection at all.
TEST_F(Boat, ProjectionLineStylesAtSpeed)
{
    Fix(true);
    SetFloat(FCID_ISOG, 5.0f);
    struct {
        U32 style;
        float heading;
        S32 rotation;
        POINT on, off; // a pixel on the line, and one where no style draws
    } cases[] = {
        {1, 90, 0, {400 + 150, 240}, {400, 240 + 150}},
        {1, 30, 30, {400, 240 + 150}, {400 + 150, 240}}, // head-up: straight up on screen
        {2, 0, 0, {400, 240 + 230}, {400 + 150, 240}},
        {2, 270, 0, {400 - 390, 240}, {400, 240 + 150}},
        {0, 90, 0, {400 + 150, 240}, {400 + 150, 240}},
    };
    for (const auto& c : cases) {
        SetU32(FCID_SCCP, c.style);
        Page page(ViewSpec{16, 0, c.rotation, {0, 0}, {0, 0}, c.heading});
        T_NAV_vRenderBoat(&page.nvi);
        // Style 0 has no pixel that must be on the line, so only its off pixel is checked.
        if (c.style != 0) {
            EXPECT_EQ(page.At(c.on.x, c.on.y), kProjection) << c.style << " " << c.heading;
        }
        EXPECT_NE(page.At(c.off.x, c.off.y), kProjection) << c.style << " " << c.heading;
    }
    // At rest there is no projection line.
    SetU32(FCID_SCCP, 1);
    SetFloat(FCID_ISOG, 0.2f);
    Page rest(ViewSpec{16, 0, 0, {0, 0}, {0, 0}, 90});
    T_NAV_vRenderBoat(&rest.nvi);
    EXPECT_EQ(rest.Count(kProjection), 0);
}

TEST_F(Boat, TheLadderPutsTicksAtEachStepWithLabelsBesideThem)
{
    Fix(true);
    SetFloat(FCID_ISOG, 5.0f);
    SetU32(FCID_SCCP, 3);
    SetU32(FCID_SUDS, U_NAUT_MILES_M);
    SetU32(FCID_SCOR, 0);
    // Scale 16: a step of one statute mile, about 100 pixels.
    Page page(ViewSpec{16, 0, 0, {0, 0}, {0, 0}, 0});
    T_NAV_vRenderBoat(&page.nvi);
    // One statute mile at 1/16 pixel per metre is 1609.344 / 16 ≈ 100.6, which rounds to 101.
    // Ticks are expected at y = 341 and y = 442.
    const S32 step = (S32)lround(1609.344 * 65536 / 1048576.0);
    for (S32 i = 1; i <= 2; i++) {
        const S32 y = 240 + i * step;
        // Marks lie on the map's own distance, within a few pixels of the plain one.
        EXPECT_GT(page.Count(kProjection, 400 + 15, y - 3, 400 + 15, y + 3), 0) << i;
        EXPECT_GT(page.Count(kProjection, 400 - 15, y - 3, 400 - 15, y + 3), 0) << i;
        EXPECT_EQ(page.Count(kProjection, 400 + 15, y - 40, 400 + 15, y - 10), 0) << i;
        // Time to the right of the tick, distance to its left, just below.
        EXPECT_GT(page.Count(kText, 400 + 20, y - 30, 400 + 80, y + 5), 0) << i;
        EXPECT_GT(page.Count(kText, 400 - 80, y - 30, 400 - 20, y + 5), 0) << i;
    }
}

// The heading line is checked at two adjacent rows 200 pixels right of the centre. 0x9192 is
// simply the colour the test looks for.
TEST_F(Boat, HeadingLineFromACompassOnlyWhenAskedFor)
{
    Fix(true);
    // At 0.1 the boat is at rest, yet a GPS compass still supplies the heading line.
    SetFloat(FCID_ISOG, 0.1f);
    SetU32(FCID_GPSC, GPS_TYPE_COMPASS);
    SetFloat(FCID_IHDC, 90.0f);
    for (BOOLEAN bLine : {TRUE, FALSE}) {
        SetBool(FCID_SNHL, bLine);
        Page page(ViewSpec{16});
        T_NAV_vRenderBoat(&page.nvi);
        EXPECT_EQ(page.At(400 + 200, 240) == 0x9192, bLine == TRUE);
        EXPECT_EQ(page.At(400 + 200, 239) == 0x9192, bLine == TRUE);
    }
    // Without a GPS compass the line stays off.
    SetU32(FCID_GPSC, 0);
    SetFloat(FCID_ISOG, 5.0f);
    Page page(ViewSpec{16});
    T_NAV_vRenderBoat(&page.nvi);
    EXPECT_EQ(page.Count(0x9192), 0);
}

// ---------------------------------------------------------------- orientation box

// The box and arrow on their own: lower right of the pane, 86 pixels higher
// in the two instrument views, and placed from the window width alone in
// the view whose left pane has its own zoom.
TEST_F(Boat, TheOrientationBoxAloneSitsAtTheLowerRightOfItsPane)
{
    // The box's lower-left corner is expected at clipLeft + width − 108. For example, with width
    // 400 and clipLeft 400 that is 400 + 400 − 108 = 692. In the last view clipLeft is ignored,
    // giving 400 − 108.
    TestIcons icons;
    const COLOR box = TestIcons::ColourOf(icons.box), arrow = TestIcons::ColourOf(icons.arrow);
    struct {
        S32 view;
        S32 width, clipLeft;
        S32 x, y; // the box's lower-left corner
    } cases[] = {
        {CHART_VIEW_PRIORITY, 800, 0, 800 - 108, 25},
        {CHART_PLUS_CHART_VIEW_PRIORITY, 400, 400, 400 + 400 - 108, 25},
        {CHART_INSTRUMENT_VIEW_PRIORITY, 800, 0, 800 - 108, 25 + 86},
        {CHART_PLUS_BIRDS_EYE_INSTRUMENT_VIEW_PRIORITY, 400, 400, 400 + 400 - 108, 25 + 86},
        {CHART_ON_LEFT_PLUS_ORVEX_ON_RIGHT_VIEW_PRIORITY, 400, 100, 400 - 108, 25},
    };
    for (const auto& c : cases) {
        SetS32(FCID_CVEW, c.view);
        Page page(ViewSpec{17});
        page.nvi.nWindowWidth = c.width;
        page.bmp.s32ClipLeft = c.clipLeft;
        T_NAV_vRenderNupArrow(&page.nvi);
        EXPECT_EQ(page.At(c.x, c.y), box) << c.view;
        // The pixels just left of and just below the corner must not be box colour, which pins the
        // corner exactly.
        EXPECT_NE(page.At(c.x - 1, c.y), box) << c.view << ": no room kept for a label";
        EXPECT_NE(page.At(c.x, c.y - 1), box) << c.view;
        // The arrow's centre 4 pixels inside the box's right end, its middle
        // at the box's.
        EXPECT_EQ(page.At(c.x + 75 - 4, c.y + 15), arrow) << c.view;
    }
}

// ---------------------------------------------------------------- ladder texts

TEST(BoatLadder, StepByScale)
{
    // The step is one statute mile at scale 16, half a mile at 15 and two at 17. Scales beyond 25
    // keep the 500-mile step of scale 25, and scales below 8 give zero.
    struct {
        S32 scale;
        double sm;
    } cases[] = {{8, 0.0028409091755747795}, {15, 0.5}, {16, 1}, {17, 2}, {25, 500}, {7, 0}, {0, 0}, {-4, 0}, {40, 500}};
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(T_NAV_BOAT_dLadderStep(c.scale), c.sm) << c.scale;
}

TEST(BoatLadder, UnitAndFactorByDistanceUnitAndStep)
{
    struct {
        BOOLEAN known;
        U32 units;
        double step;
        const ARRAY_OF_STRING_PTRS* unit;
        double factor;
    } cases[] = {
        {TRUE, U_STAT_MILES, 0.29, &ft, 5280},       {TRUE, U_STAT_MILES, 0.5, &sm, 1},
        {TRUE, U_NAUT_MILES, 0.1, &ft, 5280},        {TRUE, U_NAUT_MILES, 1, &nm, 0.8689763},
        {TRUE, U_NAUT_MILES_FT, 0.29, &ft, 5280},    {TRUE, U_NAUT_MILES_FT, 2, &nm, 0.8689763},
        {TRUE, U_KM, 0.0625, &m, 1609.3472},         {TRUE, U_KM, 2, &km, 1.6093472},
        {TRUE, U_NAUT_MILES_M, 0.3, &m, 1609.3472},  {TRUE, U_NAUT_MILES_M, 0.5, &nm, 0.8689763},
        {TRUE, U_METRES, 1, &Unknown, 1},            {FALSE, U_KM, 1, &Unknown, 1},
    };
    for (const auto& c : cases) {
        const NAV_LADDER_UNIT u = T_NAV_BOAT_sLadderUnit(c.known, c.units, c.step);
        EXPECT_EQ(u.pUnit, c.unit) << c.units << " " << c.step;
        EXPECT_DOUBLE_EQ(u.dFactor, c.factor) << c.units << " " << c.step;
    }
}

// The speed is in metres per second, and the time is step × i × 1609.344 / speed / 60 minutes. For
// example, one mile at 5 m/s is 321.9 s, shown as "5.4". The distance is step × i × factor, so
// 0.869 nm shows as "0.9".
TEST(BoatLadder, LabelTexts)
{
    const NAV_LADDER_UNIT nmUnit = T_NAV_BOAT_sLadderUnit(TRUE, U_NAUT_MILES_M, 1.0);
    const NAV_LADDER_UNIT ftUnit = T_NAV_BOAT_sLadderUnit(TRUE, U_STAT_MILES, 0.29356059432029724);
    struct {
        double step;
        S32 i;
        float speed;
        const NAV_LADDER_UNIT* unit;
        const char* time; // ">1 Day" for the language text
        const char* distance;
    } cases[] = {
        // Scale 16 in nautical miles.
        {1, 1, 5.0f, &nmUnit, "5.4", "0.9"},
        {1, 2, 5.0f, &nmUnit, "10.7", "1.7"},
        {1, 3, 5.0f, &nmUnit, "16.1", "2.6"},
        {1, 4, 5.0f, &nmUnit, "21.5", "3.5"},
        {1, 1, 0.0f, &nmUnit, "0.0", "0.9"},
        // 1400 minutes or more is more than a day.
        {1, 1, 1609.344f / 1390.0f / 60.0f, &nmUnit, "1390.0", "0.9"},
        {1, 1, 1609.344f / 1410.0f / 60.0f, &nmUnit, ">1 Day", "0.9"},
        {15, 4, 0.3f, &nmUnit, ">1 Day", "52"},
        // Feet: whole numbers from ten on.
        {0.29356059432029724, 1, 2.0f, &ftUnit, "3.9", "1550"},
    };
    for (const auto& c : cases) {
        char acTime[24] = "", acDistance[24] = "";
        const ARRAY_OF_STRING_PTRS* pText = nullptr;
        T_NAV_BOAT_vLadderLabels(c.step, c.i, c.speed, c.unit, acTime, sizeof acTime, &pText, acDistance,
                                 sizeof acDistance);
        // When the time is too long, the function hands back a language text through pText instead
        // of filling the buffer.
        const char* time = pText != nullptr ? (*pText)[0] : acTime;
        EXPECT_STREQ(time, c.time) << c.step << " " << c.i << " " << c.speed;
        EXPECT_STREQ(acDistance, c.distance) << c.step << " " << c.i;
    }
    EXPECT_STREQ(More_Than_One_Day[0], ">1 Day");
    EXPECT_STREQ(Minutes_Short[0], "min");
}

} // namespace
