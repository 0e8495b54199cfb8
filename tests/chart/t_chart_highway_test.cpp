// The highway view's chart side: projection parameters against the writer's
// table, the visible ranges of the perspective grid, the palettes, the sky,
// and the whole view with its saved picture.
#include <gtest/gtest.h>

#include <math.h>
#include <stdio.h>
#include <stdlib.h>

#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "chart/t_chart_highway.h"
#include "chart/t_chart_state.h"
#include "core/h_database.h"
#include "core/h_items.h"
#include "geo/u_nav.h"
#include "graphics/g_buffers.h"
#include "graphics/g_color.h"
#include "graphics/g_fonts.h"
#include "graphics/gr_context.h"
#include "kernel/l_kernel.h"
#include "support/t_support.h"
#include "t_chart_state_support.h"

namespace {

// Sets up the kernel, the database and the TrueType fonts once per process. Every fixture's SetUp
// calls this, and std::call_once makes every call after the first do nothing.
void InitOnce()
{
    static std::once_flag once;
    std::call_once(once, [] {
        L_KERNEL_vInit();
        H_DATABASE_vInit();
        G_TRUETYPE_bInit();
    });
}

// The x origin that the XOrigin hook returns. The parameters test writes it from each table row
// before calculating, because the calculation reads the origin through the hook and not as an
// argument.
U32 s_xOrigin = 0;
U32 XOrigin(void) { return s_xOrigin; }
// These count how often the view calls the overlay and compass hooks. SetUp sets both back to
// zero, so each test counts only its own drawing.
int s_overlays = 0, s_compasses = 0;
void Overlay(NAV_VIEW_INFO*) { s_overlays++; }
void Compass(NAV_VIEW_INFO*) { s_compasses++; }
// The instrument hook answers true for the instrument layer alone. InstrumentViewHasNoCompassBand
// depends on this to switch off the compass band.
BOOLEAN Instrument(S32 layer) { return layer == BIRDS_EYE_INSTRUMENT_VIEW_PRIORITY; }

// The value is written with DB_NEVER_EXPIRES, so it stays readable for the whole test.
void SetS32(FOURCHARID id, S32 v) { H_DATABASE_bUpdateEverythingS32(id, v, P_NORMAL, D_SIGNED32, nullptr, DB_NEVER_EXPIRES); }
S32 GetS32(FOURCHARID id)
{
    // The -12345 sentinel survives a failed fetch, so a missing database entry shows up as a wrong
    // value rather than a plausible zero.
    S32 v = -12345;
    H_DATABASE_bFetchValidS32(id, &v);
    return v;
}

class Highway : public ::testing::Test {
protected:
    // Each test starts from reset chart state, no services, zeroed counters, these hooks and no
    // saved highway picture. The settings that follow are deleted so that each test begins with
    // them unreadable. Without the invalidation, a picture from an earlier test could be reused.
    void SetUp() override
    {
        InitOnce();
        T_CHART_vResetStateForTest();
        T_CHART_vSetServices(nullptr);
        s_xOrigin = 0;
        s_overlays = s_compasses = 0;
        // The third hook is left null.
        static const T_CHART_HIGHWAY_HOOKS hooks = {Overlay, Compass, nullptr, Instrument, XOrigin};
        T_CHART_HIGHWAY_vSetHooks(&hooks);
        T_CHART_vInvalidateHighwayPicture();
        for (FOURCHARID id : {FCID_SPAL, FCID_SDTM, FCID_SCOT, FCID_SCON, FCID_IHDC, FCID_ICAC})
            H_DATABASE_vDeleteEntry(id);
    }
    // TearDown removes the hooks so that later fixtures never call these counters.
    void TearDown() override { T_CHART_HIGHWAY_vSetHooks(nullptr); }
};

// ---- parameters ----

TEST_F(Highway, ParametersMatchTheWritersTable)
{
    const tsupport::TempTree dir("highway");
    // An empty path means the temporary directory could not be made.
    ASSERT_FALSE(dir.path.empty());
    const std::string out = dir.path + "/nvi.txt";
    const std::string cmd = std::string(TARROW_PYTHON) + " " + TARROW_NAVVIEWINFO_PY + " " + out;
    // The Python writer must exit with 0, and it leaves the expected table in out.
    ASSERT_EQ(0, system(cmd.c_str()));
    std::ifstream in(out);
    std::string line;
    int rows = 0;
    // Blank lines and lines starting with '#' are skipped. Each other row holds scale, x origin,
    // view layer, left and right clip, and then the expected centre x and y, eye offset, horizon
    // and pixels per MMM.
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream f(line);
        S32 scale, xo, view, cl, cr, cx, cy, eye, horizon, ppm;
        f >> scale >> xo >> view >> cl >> cr >> cx >> cy >> eye >> horizon >> ppm;
        // This has to be set before the calculation, which reads it through the XOrigin hook.
        s_xOrigin = (U32)xo;
        NAV_VIEW_INFO nvi{};
        nvi.nChartScale = scale;
        T_CHART_vCalculateHighwayParameters(&nvi, cl, cr, (LAYER_ID)view);
        SCOPED_TRACE(line);
        EXPECT_EQ(cx, nvi.CenterOffset.x);
        EXPECT_EQ(cy, nvi.CenterOffset.y);
        EXPECT_EQ(eye, nvi.nEyeOffsetMM);
        EXPECT_EQ(horizon, nvi.nHorizonMM);
        EXPECT_EQ(ppm, nvi.nPixelsPerMMM);
        // The calculation also publishes its results to the database, so those entries are checked
        // too. The horizon is not among them here, but the right clip is.
        EXPECT_EQ(cx, GetS32(FCID_IBCX));
        EXPECT_EQ(cy, GetS32(FCID_IBCY));
        EXPECT_EQ(eye, GetS32(FCID_IBEO));
        EXPECT_EQ(ppm, GetS32(FCID_IBPM));
        EXPECT_EQ(cr, GetS32(FCID_IBCR));
        rows++;
    }
    // Exactly 16 rows must be read, which catches a truncated or empty output file.
    EXPECT_EQ(16, rows);
}

TEST_F(Highway, FormulasStayInRangeAtTheEnds)
{
    // These results fit 1 << max(0, scale - 6). For example, scale 25 gives 1 << 19, and scale 2
    // stays at 1 instead of shifting by a negative amount.
    EXPECT_EQ(1, T_CHART_nCalculateHighwayEyeOffsetMM(6));
    EXPECT_EQ(1, T_CHART_nCalculateHighwayEyeOffsetMM(2)); // no negative shift
    EXPECT_EQ(1 << 19, T_CHART_nCalculateHighwayEyeOffsetMM(25));
    // These results fit 14 << (32 - scale). Scale 32 gives 14, and scale 0 gives 0. At scale 3, 14
    // << 29 is about 7.5e9, which is past S32, so the result is held at 0x7FFFFFFF.
    EXPECT_EQ(0, T_CHART_nCalculateHighwayPixelsPerMMM(0));
    EXPECT_EQ(14, T_CHART_nCalculateHighwayPixelsPerMMM(32));
    EXPECT_EQ(0x7FFFFFFF, T_CHART_nCalculateHighwayPixelsPerMMM(3)); // 14 << 29 saturates
}

// ---- visible ranges ----

GP_ROTCONTEXT Heading(double deg)
{
    // The context is reset first so that setting the angle in degrees starts from a clean state.
    GP_ROTCONTEXT r;
    gr_ResetRotationContext(&r);
    gr_SetRotationAngle(&r, deg);
    return r;
}

// This is an independent model of the visible region. The point is rotated into the view's frame,
// and it must then lie inside both side edges (2x - y <= E, 2x + y >= -E), not behind the near
// limit (2y >= -E), and within the horizon circle of radius 4E. The circle is tested on the
// unrotated point because rotation keeps distance. The sums are widened to 64 bits.
bool Visible(const GP_ROTCONTEXT& r, S32 E, S32 x, S32 y)
{
    POINT p{x, y}, q;
    U_NAV_vRotatePoint(&r, &p, &q);
    return 2LL * q.x - q.y <= E && 2LL * q.x + q.y >= -E && 2LL * q.y >= -E && (S64)x * x + (S64)y * y <= 16LL * E * E;
}

TEST_F(Highway, XRangeAtHeadingZeroIsTheWedgeAcrossTheLine)
{
    // At heading 0 the wedge needs no rotation. With E = 1000 and y = 0, the edges give |x| <=
    // 500. At y = 3999 the circle leaves x*x <= 16000000 - 15992001 = 7999, so |x| <= 89.
    const GP_ROTCONTEXT r = Heading(0);
    struct Case {
        S32 y, lo, hi;
        bool nonEmpty;
    } cases[] = {
        {0, -500, 500, true},    // the two edges through the eye
        {1000, -1000, 1000, true},
        {3000, -2000, 2000, true},
        {3999, -89, 89, true},   // the horizon circle cuts the wedge
        {4000, 0, 0, false},
    };
    for (const Case& c : cases) {
        S32 lo = 0, hi = 0;
        SCOPED_TRACE(c.y);
        // An empty row makes the function return FALSE. At y = 4000, which is 4E, the row is
        // expected to be empty.
        EXPECT_EQ(c.nonEmpty, T_CHART_bPerspectiveLimitsX(c.y, &lo, &hi, &r, 1000) != FALSE);
        if (c.nonEmpty) {
            EXPECT_EQ(c.lo, lo);
            EXPECT_EQ(c.hi, hi);
        }
    }
}

TEST_F(Highway, YRangeAlongTheLineIsTheWedgeAheadAndAbeam)
{
    // With E = 1000 and x = 1000, the right edge gives y >= 1000, and the circle gives y <=
    // sqrt(15000000) = 3872. At x = 2500 the edge needs y >= 4000, but the circle stops at about
    // 3122, so the range is empty.
    struct Case {
        double heading;
        S32 x, lo, hi;
        bool nonEmpty;
    } cases[] = {
        {0, 0, -500, 4000, true},     // from the near limit to the horizon
        {0, 1000, 1000, 3872, true},  // the right edge, then the circle
        {0, -1000, 1000, 3872, true}, // the left edge
        {0, 2000, 3000, 3464, true},
        {0, 2500, 0, 0, false},       // the edge passes beyond the circle
        {0, 4001, 0, 0, false},       // beyond the circle
        {90, 0, -500, 500, true},     // heading east: the line across the view
        {90, 1000, -1000, 1000, true},
    };
    for (const Case& c : cases) {
        const GP_ROTCONTEXT r = Heading(c.heading);
        S32 lo = 0, hi = 0;
        SCOPED_TRACE(testing::Message() << "heading " << c.heading << " x " << c.x);
        // The outputs lo and hi are compared only when a range is reported.
        EXPECT_EQ(c.nonEmpty, T_CHART_bPerspectiveLimitsY(c.x, &lo, &hi, &r, 1000) != FALSE);
        if (c.nonEmpty) {
            EXPECT_EQ(c.lo, lo);
            EXPECT_EQ(c.hi, hi);
        }
    }
}

TEST_F(Highway, RangesHoldOnlyVisiblePointsAtAnyHeading)
{
    // The slack of 16 lets these bounds differ from the exact wedge computed with doubles.
    const S32 E = 1000;
    // The bounds divide by small sums of the integer sine and cosine, so the
    // ends may sit a few map metres off the rounded rotation's edge.
    constexpr S32 kSlack = 16;
    // Six headings are checked, spread over every quadrant. For each one, k runs over 33 lines
    // from -4000 to 4000.
    for (double h : {0.0, 30.0, 90.0, 145.0, 200.0, 315.0}) {
        const GP_ROTCONTEXT r = Heading(h);
        for (S32 k = -4000; k <= 4000; k += 250) {
            S32 lo = 0, hi = 0;
            // A zero divisor drops the near bound: such a line is then
            // limited by the other axis' range alone.
            if (r.IntSinAngle != 0 && T_CHART_bPerspectiveLimitsX(k, &lo, &hi, &r, E)) {
                SCOPED_TRACE(testing::Message() << "heading " << h << " y " << k);
                // The midpoint of each reported range has to be visible. Points kSlack beyond
                // either end must not be.
                EXPECT_TRUE(Visible(r, E, (lo + hi) / 2, k));
                EXPECT_FALSE(Visible(r, E, lo - kSlack, k));
                EXPECT_FALSE(Visible(r, E, hi + kSlack, k));
            }
            if (r.IntCosAngle != 0 && T_CHART_bPerspectiveLimitsY(k, &lo, &hi, &r, E)) {
                SCOPED_TRACE(testing::Message() << "heading " << h << " x " << k);
                EXPECT_TRUE(Visible(r, E, k, (lo + hi) / 2));
                EXPECT_FALSE(Visible(r, E, k, lo - kSlack));
                EXPECT_FALSE(Visible(r, E, k, hi + kSlack));
            }
        }
    }
}

// ---- palette ----

TEST_F(Highway, BlackPaletteIsSetting3)
{
    // Palette setting 3 selects the black-background table. Settings 2 and 1, and an unreadable
    // setting, all fall back to the white table.
    struct Case {
        int spal; // -1 unreadable
        const COLOR* table;
    } cases[] = {{3, acDerizavoCustomPaletteBlackBackground},
                 {2, acDerizavoCustomPaletteWhiteBackground},
                 {1, acDerizavoCustomPaletteWhiteBackground},
                 {-1, acDerizavoCustomPaletteWhiteBackground}};
    for (const Case& c : cases) {
        // Setting -1 deletes the entry, so the palette setting cannot be read at all.
        if (c.spal < 0)
            H_DATABASE_vDeleteEntry(FCID_SPAL);
        else
            H_DATABASE_bUpdateValueU32(FCID_SPAL, (U32)c.spal, P_NORMAL);
        // Each of the eight custom colours is written into the one table entry
        // T_CHART_HIGHWAY_COLOR_ENTRY, so that entry is read straight after every call.
        for (U32 i = 0; i < 8; i++) {
            T_CHART_vSetDerizavoHighwayViewCustomColor(i);
            EXPECT_EQ(c.table[i], gCOLOR_pcolColorTable[T_CHART_HIGHWAY_COLOR_ENTRY]) << c.spal << " " << i;
        }
    }
}

// ---- the page ----

struct Page {
    // The bitmap draws into this vector's storage, which lives as long as the Page does.
    std::vector<U32> buf = std::vector<U32>(SCREEN_WIDTH * SCREEN_HEIGHT / 2 + 1, 0u);
    BITMAP bmp{};
    Page() { G_BUFFERS_pCreateBitmap(SCREEN_WIDTH, SCREEN_HEIGHT, &bmp, buf.data()); }
    COLOR At(S32 x, S32 y) const { return *G_BITMAP_pcolLogical(&bmp, x, y); }
};

TEST_F(Highway, SkyLeavesTheHorizonGapOpen)
{
    Page page;
    NAV_VIEW_INFO nvi{};
    // With the centre at (400, 551), the sky is drawn from row 375 upward.
    nvi.CenterOffset = {400, 551};
    T_CHART_vDrawHighwaySky(&nvi, &page.bmp, BIRDS_EYE_VIEW_PRIORITY);
    const COLOR sky = T_CHART_HIGHWAY_SKY_COLOR;
    // For each of the ten rows from 375, au32SkyStepX gives the half-width of the gap. The sky
    // reaches x = 400 - step on the left and 400 + step - 1 on the right, and the columns just
    // inside those stay unpainted. By row 385 the gap has closed at the centre.
    for (S32 n = 0; n < 10; n++) {
        const S32 step = (S32)au32SkyStepX[n], y = 375 + n;
        SCOPED_TRACE(n);
        EXPECT_EQ(sky, page.At(400 - step, y));
        EXPECT_NE(sky, page.At(400 - step + 1, y));
        EXPECT_EQ(sky, page.At(400 + step - 1, y));
        EXPECT_NE(sky, page.At(400 + step - 2, y));
    }
    EXPECT_EQ(sky, page.At(400, 385));
    EXPECT_EQ(sky, page.At(0, 479));
    // Row 374 is below the sky.
    EXPECT_NE(sky, page.At(400, 374));
}

class HighwayView : public Highway {
protected:
    Page page;
    WINDOW_SPECIFICATION ws{};

    void SetUp() override
    {
        Highway::SetUp();
        // The view is a full-screen birds-eye view with a fix, a heading of 10 degrees and SNBS =
        // 17. The no-scale test removes SNBS to see the view fall back to filling the window.
        ws.currentLayer = BIRDS_EYE_VIEW_PRIORITY;
        ws.activeWindow = SPLIT_FULL_WINDOW;
        ws.drawWindowType = SPLIT_FULL_WINDOW;
        ws.drawWindow = {0, SCREEN_HEIGHT - 1, SCREEN_WIDTH - 1, 0};
        H_DATABASE_bUpdateValueU32(FCID_IPFI, 1, P_NORMAL);
        SetS32(FCID_ILAT, 5000000);
        SetS32(FCID_ILON, 1000000);
        H_DATABASE_bUpdateValueFloat(FCID_IHDG, 10.0f, P_NORMAL);
        SetS32(FCID_SNBS, 17);
        // Entries 96 and 100 get distinct marker colours. A pixel of ground can then be told apart
        // from the plain window fill.
        gCOLOR_pcolColorTable[96] = 0x1234;
        gCOLOR_pcolColorTable[100] = 0x4321;
    }
    void Draw() { T_CHART_vDrawHighwayView(&page.bmp, &ws); }
};

TEST_F(HighwayView, WithoutAScaleTheWindowIsFilledAndNothingElse)
{
    H_DATABASE_vDeleteEntry(FCID_SNBS);
    Draw();
    // Without SNBS, the window is filled with entry 100, and neither the overlay hook nor the
    // compass hook runs.
    EXPECT_EQ(0x4321, page.At(400, 200));
    EXPECT_EQ(0, s_overlays);
    EXPECT_EQ(0, s_compasses);
}

TEST_F(HighwayView, GroundGridOverlaySkyAndCompassInThatPicture)
{
    Draw();
    EXPECT_EQ(1, s_overlays);
    EXPECT_EQ(1, s_compasses);
    // Point (5, 5) lies on the ground and shows entry 96.
    EXPECT_EQ(0x1234, page.At(5, 5));                        // ground
    EXPECT_EQ(T_CHART_HIGHWAY_SKY_COLOR, page.At(400, 470)); // sky
    // Grid lines only on the ground below the horizon.
    int grid = 0;
    // Any pixel below row 375 that is not the ground colour counts as grid. More than 100 such
    // pixels are required.
    for (S32 y = 0; y < 375; y++)
        for (S32 x = 0; x < SCREEN_WIDTH; x++)
            grid += page.At(x, y) != 0x1234;
    EXPECT_GT(grid, 100);
}

TEST_F(HighwayView, InstrumentViewHasNoCompassBand)
{
    ws.currentLayer = BIRDS_EYE_INSTRUMENT_VIEW_PRIORITY;
    Draw();
    EXPECT_EQ(1, s_overlays);
    EXPECT_EQ(0, s_compasses);
}

TEST_F(HighwayView, UnchangedViewReusesThePictureAndAHeadingChangeRedraws)
{
    Draw();
    // The colour is changed between draws. If the second draw showed the new colour, the picture
    // would have been drawn afresh instead of reused.
    gCOLOR_pcolColorTable[96] = 0x5678; // a fresh picture would show this
    Draw();
    EXPECT_EQ(0x1234, page.At(5, 5));
    // A change of 0.00005 degrees is below the 0.0001 threshold, so the picture is reused. A
    // change of 0.0002 degrees redraws it.
    H_DATABASE_bUpdateValueFloat(FCID_IHDG, 10.00005f, P_NORMAL);
    Draw();
    EXPECT_EQ(0x1234, page.At(5, 5)); // below 0.0001 degrees
    H_DATABASE_bUpdateValueFloat(FCID_IHDG, 10.0002f, P_NORMAL);
    Draw();
    EXPECT_EQ(0x5678, page.At(5, 5));
    gCOLOR_pcolColorTable[96] = 0x1111;
    // A change of scale also redraws, and so does a change of layer, as the next step shows.
    SetS32(FCID_SNBS, 16);
    Draw();
    EXPECT_EQ(0x1111, page.At(5, 5));
    gCOLOR_pcolColorTable[96] = 0x2222;
    ws.currentLayer = BIG_DIGITS_BIRDS_EYE_VIEW_PRIORITY;
    Draw();
    EXPECT_EQ(0x2222, page.At(5, 5));
}

} // namespace
