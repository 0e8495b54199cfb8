// AIS targets on a real 400 x 400 pane at one pixel per map metre near the
// equator: the image family and state, its 10-degree turn, the course line
// and its circle, the red closest-approach lines and crosses, the label with
// an unterminated call sign, and the images themselves.
#include <gtest/gtest.h>

#include <math.h>
#include <string.h>

#include <mutex>
#include <string>
#include <vector>

#include "core/h_database.h"
#include "core/h_items.h"
#include "core/u_wstring.h"
#include "geo/nv_calc.h"
#include "geo/u_convert.h"
#include "geo/u_nav.h"
#include "graphics/g_ais_icons.h"
#include "graphics/g_color.h"
#include "graphics/g_truetype.h"
#include "kernel/l_kernel.h"
#include "kernel/l_mutex.h"
#include "navigation/t_nav_ais.h"
#include "platform/p_ids.h"
#include "position/t_nmea_ais.h"
#include "trackdraw_support.h"

namespace {

using navdraw::Palette;
using navdraw::Pane;

constexpr S32 kSize = 400;

// RGB565 of an RGBA entry of a 32-bit picture.
COLOR Rgb565(const U8* e) { return (COLOR)(((e[0] >> 3) << 11) | ((e[1] >> 2) << 5) | (e[2] >> 3)); }
const U8* IconPixel(const ICON* icon, S32 x, S32 y)
{
    return static_cast<const U8*>(icon->pBitmap) + 4 * ((size_t)y * icon->nWidth + x);
}
// The hull colour of an upright image, read on its centre line ahead of the letter.
COLOR Hull(G_AIS_FAMILY f, G_AIS_STATE s) { return Rgb565(IconPixel(G_AIS_ICONS_pShip(f, s), 21, 34)); }

class AisChart : public ::testing::Test {
protected:
    Pane pane{kSize, kSize, POINT{0, 0}};
    const double scale = U_NAV_u16ScalingMMPerKm(0) / 1024.0; // map metres per metre here

    static void SetUpTestSuite()
    {
        static std::once_flag once;
        std::call_once(once, [] {
            L_KERNEL_vInit();
            U_CONVERT_vInitialiseConversionUtility();
            G_TRUETYPE_bInit();
            G_AIS_ICONS_vInit();
        });
    }
    void SetUp() override
    {
        H_DATABASE_vInit();
        U_WSTRING_vSetUnicodeLanguage(FALSE);
        navdraw::InstallDistinctColours();
        H_DATABASE_bUpdateValueBoolean(FCID_SAIS, TRUE, P_NORMAL);
        H_DATABASE_bUpdateValueS32(FCID_STCL, 0, P_NORMAL);
        H_DATABASE_bUpdateValueBoolean(FCID_SLBL, FALSE, P_NORMAL);
        H_DATABASE_bUpdateValueU32(FCID_IDTM, 1700000000, P_NORMAL);
        SetOwnKnots(0);
        L_MUTEX_LockWait(RES_AIS_DATA);
        ais_InitStruct(T_NMEA_pGetAisPool());
        L_MUTEX_Unlock(RES_AIS_DATA);
    }
    void TearDown() override
    {
        L_MUTEX_LockWait(RES_AIS_DATA);
        ais_InitStruct(T_NMEA_pGetAisPool());
        L_MUTEX_Unlock(RES_AIS_DATA);
        U_WSTRING_vSetUnicodeLanguage(FALSE);
    }
    static void SetOwnKnots(double kn)
    {
        H_DATABASE_bUpdateValueFloat(FCID_ISOG, (float)dConvertToInternal(kn, D_SPEED, U_KNOTS), P_NORMAL);
    }
    // A target at map offset (dx, dy) from the pane centre; returns its pixel.
    POINT Add(S32 dx, S32 dy, U8 type, double cog, double sog, bool cogKnown = true)
    {
        POSITION pos{};
        const POINT mm{dx, dy};
        nv_MeterToDegr(&mm, &pos);
        L_MUTEX_LockWait(RES_AIS_DATA);
        AISPOOL* pool = T_NMEA_pGetAisPool();
        ais_DeviceInfo& e = pool->TargetStruct[pool->NumOfTargets++];
        memset(&e, 0, sizeof e);
        e.aisInfo.validTarget = TRUE;
        e.aisInfo.MMSI = 244000000 + pool->NumOfTargets;
        e.aisInfo.Latitude = pos.lat;
        e.aisInfo.Longitude = pos.lon;
        e.aisInfo.ShipType = type;
        e.aisInfo.Cog = cog;
        e.aisInfo.Sog = sog;
        e.aisInfo.validityFlag[COG_FLAG_INDEX] = cogKnown;
        e.ReceiveLastTime = 1700000000;
        L_MUTEX_Unlock(RES_AIS_DATA);
        // Where the drawing will put it: the same conversion, one pixel per map metre.
        POINT back{};
        nv_DegrToMeter(&pos, &back);
        return POINT{kSize / 2 + back.x, kSize / 2 + back.y};
    }
    ais_DeviceInfo& Target(U32 i) { return T_NMEA_pGetAisPool()->TargetStruct[i]; }
    void Draw()
    {
        pane.Clear();
        T_NAV_vRenderAisTargets(&pane.nvi);
    }
    // The pane's 42 x 42 square with its lower-left at ll against a sprite
    // put alone there (the course circle in the middle left aside).
    bool Shows(const G_AIS_SPRITE* s, POINT ll) const
    {
        Pane ref{kSize, kSize, POINT{0, 0}};
        G_AIS_ICONS_vPut(&ref.bmp, s, &ll);
        for (S32 y = ll.y; y < ll.y + 42; y++)
            for (S32 x = ll.x; x < ll.x + 42; x++)
                if (abs(x - ll.x - 21) > 6 && abs(y - ll.y - 21) > 6 && ref.At(x, y) != 0 &&
                    ref.At(x, y) != pane.At(x, y))
                    return false;
        return true;
    }
    // Pixels of one colour within r of a point.
    S32 Near(POINT c, COLOR colour, S32 r) const
    {
        S32 n = 0;
        for (S32 y = c.y - r; y <= c.y + r; y++)
            for (S32 x = c.x - r; x <= c.x + r; x++)
                n += pane.At(x, y) == colour;
        return n;
    }
    static POINT Ahead(POINT p, double len, double deg)
    {
        const double r = deg * M_PI / 180.0;
        return POINT{(S32)lround(p.x + len * sin(r)), (S32)lround(p.y + len * cos(r))};
    }
};

TEST(AisFamily, ShipTypesFallIntoTheirFamiliesAtEveryBoundary)
{
    const struct {
        U32 type;
        G_AIS_FAMILY family;
    } cases[] = {
        {0, G_AIS_UNKNOWN},     {19, G_AIS_UNKNOWN},   {20, G_AIS_DREDGE},    {29, G_AIS_DREDGE},
        {30, G_AIS_PASSENGER},  {31, G_AIS_TOW},       {32, G_AIS_TOW},       {33, G_AIS_DREDGE},
        {34, G_AIS_DREDGE},     {35, G_AIS_LAW},       {36, G_AIS_SAIL},      {37, G_AIS_PASSENGER},
        {38, G_AIS_DREDGE},     {39, G_AIS_DREDGE},    {40, G_AIS_CARGO},     {49, G_AIS_CARGO},
        {50, G_AIS_TUG},        {51, G_AIS_UNKNOWN},   {52, G_AIS_TUG},       {53, G_AIS_CARGO},
        {54, G_AIS_DREDGE},     {55, G_AIS_DREDGE},    {59, G_AIS_DREDGE},    {60, G_AIS_PASSENGER},
        {69, G_AIS_PASSENGER},  {70, G_AIS_CARGO},     {89, G_AIS_CARGO},     {90, G_AIS_UNKNOWN},
        {99, G_AIS_UNKNOWN},    {255, G_AIS_UNKNOWN},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.family, T_NAV_AIS_eShipFamily(c.type)) << "type " << c.type;
}

TEST(AisState, RedInAlarmGreyFrom660SecondsOfSilence)
{
    const struct {
        BOOL alarm;
        U32 age;
        BOOLEAN clock;
        G_AIS_STATE state;
    } cases[] = {
        {FALSE, 0, TRUE, G_AIS_NORMAL}, {FALSE, 659, TRUE, G_AIS_NORMAL}, {FALSE, 660, TRUE, G_AIS_GREY},
        {FALSE, 959, TRUE, G_AIS_GREY}, {TRUE, 0, TRUE, G_AIS_RED},       {TRUE, 900, TRUE, G_AIS_RED},
        {FALSE, 900, FALSE, G_AIS_NORMAL},
    };
    for (const auto& c : cases) {
        ais_DeviceInfo t{};
        t.ReceiveLastTime = 1700000000;
        t.bAisAlarmActive = c.alarm;
        EXPECT_EQ(c.state, T_NAV_AIS_eShipState(&t, c.clock, 1700000000 + c.age))
            << "alarm " << c.alarm << " age " << c.age << " clock " << (int)c.clock;
    }
}

// The call sign field holds 8 characters with no room for an end: the label
// takes those 8 and nothing of the next field, in both text forms.
TEST(AisLabel, AnEightCharacterCallSignWithoutEndIsCutAndWidenedInItsBuffer)
{
    aisTargetINFO t{};
    t.MMSI = 4294967295u;
    memcpy(t.CallSign, "ABCDEFGH", 8);
    t.Eta.Date = 0x41414141; // what follows the field in memory
    EXPECT_STREQ("ABCDEFGH", T_NAV_AIS_pcLabel(&t));

    U_WSTRING_vSetUnicodeLanguage(TRUE);
    const char* wide = T_NAV_AIS_pcLabel(&t);
    for (int i = 0; i < 8; i++) {
        EXPECT_EQ(0, wide[2 * i]) << i;
        EXPECT_EQ("ABCDEFGH"[i], wide[2 * i + 1]) << i;
    }
    EXPECT_EQ(0, wide[16]);
    EXPECT_EQ(0, wide[17]);

    // Without a call sign the MMSI; its ten digits still fit widened.
    memset(t.CallSign, 0, sizeof t.CallSign);
    wide = T_NAV_AIS_pcLabel(&t);
    for (int i = 0; i < 10; i++)
        EXPECT_EQ("4294967295"[i], wide[2 * i + 1]) << i;
    EXPECT_EQ(0, wide[20]);
    EXPECT_EQ(0, wide[21]);
    U_WSTRING_vSetUnicodeLanguage(FALSE);
    EXPECT_STREQ("4294967295", T_NAV_AIS_pcLabel(&t));
}

// Every turned image has its bow (the narrow end) towards its step's course.
TEST(AisImages, EachStepPointsItsBowTenDegreesOnClockwise)
{
    G_AIS_ICONS_vInit();
    for (U32 k = 0; k < G_AIS_TURN_STEPS; k++) {
        Pane p{42, 42, POINT{0, 0}};
        const POINT ll{0, 0};
        G_AIS_ICONS_vPut(&p.bmp, G_AIS_ICONS_pTurnedShip(G_AIS_CARGO, G_AIS_NORMAL, k), &ll);
        // Wide at the stern, narrow at the bow: across the hull 15 behind and ahead.
        const double a = k * 10 * M_PI / 180.0;
        auto at = [&](double u, double v) {
            return p.At((S32)floor(21 + u * cos(a) + v * sin(a)), (S32)floor(21 - u * sin(a) + v * cos(a)));
        };
        EXPECT_NE(0, at(0, 15)) << k;
        EXPECT_NE(0, at(6, -15)) << k;
        EXPECT_EQ(0, at(6, 15)) << k;
        EXPECT_EQ(0, at(0, 20.5)) << k;
    }
    EXPECT_EQ(42, AIS_circle.nWidth);
    EXPECT_EQ(42, red_x_icon.nHeight);
    EXPECT_EQ(42, sail_boat_grey0.nWidth);
}

TEST_F(AisChart, TheImageIsTurnedToTheCourseOnScreenInTenDegreeSteps)
{
    const struct {
        double cog;
        S32 rotation;
        U32 step;
    } cases[] = {
        {0, 0, 0}, {4.9, 0, 0}, {5, 0, 1}, {94, 0, 9}, {95, 0, 10}, {355, 0, 0}, {354.9, 0, 35}, {34, 30, 0}, {20, 30, 35},
    };
    for (const auto& c : cases) {
        pane.nvi.nChartRotation = c.rotation;
        gr_ResetRotationContext(&pane.nvi.RotContext);
        SetUp();
        const POINT p = Add(0, 0, 70, c.cog, 0);
        Draw();
        EXPECT_TRUE(Shows(G_AIS_ICONS_pTurnedShip(G_AIS_CARGO, G_AIS_NORMAL, c.step), POINT{p.x - 21, p.y - 21}))
            << "cog " << c.cog << " rotation " << c.rotation;
    }
}

TEST_F(AisChart, FamilyAndStateChooseTheImageAnUnknownCourseStandsUpright)
{
    const POINT a = Add(-120, 0, 55, 0, 0);       // dredge, heard now
    const POINT b = Add(0, 0, 35, 0, 0);          // law enforcement, 660 s silent
    const POINT c = Add(120, 0, 99, 0, 0, false); // unknown, course unknown, in alarm
    Target(1).ReceiveLastTime = 1700000000 - 660;
    Target(2).bAisAlarmActive = TRUE;
    Draw();
    EXPECT_EQ(Hull(G_AIS_DREDGE, G_AIS_NORMAL), pane.At(a.x, a.y + 13));
    EXPECT_EQ(Hull(G_AIS_LAW, G_AIS_GREY), pane.At(b.x, b.y + 13));
    EXPECT_TRUE(Shows(G_AIS_ICONS_pTurnedShip(G_AIS_UNKNOWN, G_AIS_RED, 0), POINT{c.x - 22, c.y - 21}));
    EXPECT_NE(Hull(G_AIS_DREDGE, G_AIS_NORMAL), Hull(G_AIS_LAW, G_AIS_NORMAL));

    // 659 s is still normal.
    Target(1).ReceiveLastTime = 1700000000 - 659;
    Draw();
    EXPECT_EQ(Hull(G_AIS_LAW, G_AIS_NORMAL), pane.At(b.x, b.y + 13));
}

TEST_F(AisChart, TheCourseLineRunsTheDistanceOfItsSecondsAndEndsInTheCircle)
{
    H_DATABASE_bUpdateValueS32(FCID_STCL, 60, P_NORMAL);
    const POINT p = Add(-100, 0, 70, 90, 5); // 5 kn due east: 154 m in a minute
    Draw();
    const S32 len = (S32)lround(trunc(5 * 0.5144444444444445 * 60) * scale);
    const POINT end{p.x + len, p.y};
    const COLOR ring = Rgb565(IconPixel(&AIS_circle, 21, 25));
    EXPECT_EQ(ring, pane.At(end.x, end.y + 4));
    EXPECT_EQ(Palette(0), pane.At(p.x + len / 2, p.y));
    EXPECT_EQ(Palette(0), pane.At(end.x - 10, end.y));
    EXPECT_NE(Palette(0), pane.At(end.x + 10, end.y));

    // "STCL" 0: the circle sits on the target itself, no line.
    H_DATABASE_bUpdateValueS32(FCID_STCL, 0, P_NORMAL);
    Draw();
    EXPECT_EQ(ring, pane.At(p.x, p.y + 4));
    EXPECT_LE(pane.Count(Palette(0)), 1); // the line's one point under the circle
}

TEST_F(AisChart, InAlarmRedLinesRunToWhereTargetAndBoatWillBeAtTheClosestApproach)
{
    SetOwnKnots(4);
    pane.nvi.fBoatHeading = 0;
    const POINT p = Add(-150, 100, 70, 90, 6);
    Target(0).bAisAlarmActive = TRUE;
    Target(0).aisInfo.TCPA = 1.0; // one minute
    Draw();
    const COLOR red = Hull(G_AIS_CARGO, G_AIS_RED);
    EXPECT_EQ(red, pane.At(p.x + 13, p.y - 1)); // beside the red line along the keel
    const S32 run = (S32)lround(trunc(6 * 30.866666666666667) * scale);
    const S32 own = (S32)lround(trunc(4 * 30.866666666666667) * scale);
    const COLOR cross = Rgb565(IconPixel(&red_x_icon, 21, 21));
    EXPECT_EQ(cross, pane.At(p.x + run, p.y));
    EXPECT_EQ(Palette(9), pane.At(p.x + run - 12, p.y));
    // The boat at the centre heads north.
    EXPECT_EQ(cross, pane.At(kSize / 2, kSize / 2 + own));
    EXPECT_EQ(Palette(9), pane.At(kSize / 2, kSize / 2 + own / 2));

    // Below a quarter knot the boat's line has no length: the cross is on the boat.
    SetOwnKnots(0.2);
    Draw();
    EXPECT_EQ(cross, pane.At(kSize / 2, kSize / 2));
    EXPECT_EQ(0, Near(POINT{kSize / 2, kSize / 2 + own}, cross, 3));

    // Out of alarm: no red at all.
    Target(0).bAisAlarmActive = FALSE;
    Draw();
    EXPECT_EQ(0, pane.Count(Palette(9)));
    EXPECT_EQ(0, pane.Count(cross));
}

TEST_F(AisChart, LabelsShowAtScale17AndBelowWhenAsked)
{
    const COLOR text = 0x1234;
    gCOLOR_pcolColorTable[101] = text;
    const POINT p = Add(-180, 0, 70, 0, 0); // its long label clear of the boat
    memcpy(Target(0).aisInfo.CallSign, "ABCDEFGH", 8);
    const struct {
        BOOLEAN on;
        S32 scale;
        bool shown;
    } cases[] = {{TRUE, 17, true}, {TRUE, 8, true}, {TRUE, 18, false}, {FALSE, 17, false}};
    for (const auto& c : cases) {
        H_DATABASE_bUpdateValueBoolean(FCID_SLBL, c.on, P_NORMAL);
        pane.nvi.nChartScale = c.scale;
        Draw();
        S32 right = 0;
        for (S32 y = p.y - 12; y <= p.y + 10; y++)
            for (S32 x = p.x + 22; x < kSize; x++)
                right += pane.At(x, y) == text;
        EXPECT_EQ(c.shown, right > 20) << "on " << (int)c.on << " scale " << c.scale;
    }
}

// Labels are decluttered as the chart's own are: one that would overlap the
// own boat, a ship or a label already placed is left out.
TEST_F(AisChart, LabelsKeepClearOfTheBoatTheShipsAndEachOther)
{
    const COLOR text = 0x1234;
    gCOLOR_pcolColorTable[101] = text;
    H_DATABASE_bUpdateValueBoolean(FCID_SLBL, TRUE, P_NORMAL);
    struct {
        S32 dx, dy;
        const char* sign;
        bool shown;
    } const cases[] = {
        {-150, 100, "AAAA", true},  // placed first
        {-150, 88, "BBBB", false},  // its label would run into the first one's
        {-60, 0, "CCCC", false},    // its label would run over the boat
        {100, -100, "DDDD", true},  // clear of everything
    };
    std::vector<POINT> at;
    for (const auto& c : cases) {
        at.push_back(Add(c.dx, c.dy, 70, 0, 0, false));
        memcpy(Target((U32)at.size() - 1).aisInfo.CallSign, c.sign, 4);
    }
    Draw();
    for (size_t i = 0; i < at.size(); i++) {
        // The label's own rows: up to 2 above its foot, not into the next label up.
        S32 n = 0;
        for (S32 y = at[i].y - 9; y <= at[i].y + 2; y++)
            for (S32 x = at[i].x + 22; x < at[i].x + 100; x++)
                n += pane.At(x, y) == text;
        EXPECT_EQ(cases[i].shown, n > 20) << cases[i].sign << ": " << n;
    }
}

TEST_F(AisChart, NothingWithAisOffOrOffThePane)
{
    Add(0, 0, 70, 0, 0);
    H_DATABASE_bUpdateValueBoolean(FCID_SAIS, FALSE, P_NORMAL);
    Draw();
    EXPECT_EQ(0, pane.Drawn());

    H_DATABASE_bUpdateValueBoolean(FCID_SAIS, TRUE, P_NORMAL);
    SetUp();
    Add(0x32000000 / (1 << 20), 0, 70, 0, 0); // on the clip limit: off the pane
    Draw();
    EXPECT_EQ(0, pane.Drawn());
}

TEST_F(AisChart, AnImageOverThePanesEdgeIsCutNotDropped)
{
    const POINT p = Add(kSize / 2 - 5, 0, 70, 0, 0);
    Draw();
    EXPECT_EQ(Hull(G_AIS_CARGO, G_AIS_NORMAL), pane.At(p.x, p.y + 13));
}

} // namespace
