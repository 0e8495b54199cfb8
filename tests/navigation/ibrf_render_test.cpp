// The navigation data boxes drawn into bitmaps: what each shows and when it
// shows nothing, the AM/PM rule, the local date of the sun boxes, and a
// reference picture per box (golden/databox_*.png; TARROW_UPDATE_GOLDEN=1
// rewrites them). Item values are drawn by a stand-in of the information
// task that prints the key, so the pictures show where each value goes.
#include <gtest/gtest.h>
#include <png.h>

#include <stdlib.h>
#include <string.h>

#include <mutex>
#include <string>
#include <vector>

#include "astro_support.h"
#include "core/h_database.h"
#include "core/h_items.h"
#include "core/u_lang_texts.h"
#include "core/u_wstring.h"
#include "geo/u_convert.h"
#include "geo/u_nav.h"
#include "graphics/g_buffers.h"
#include "graphics/g_color.h"
#include "graphics/g_nav_icons.h"
#include "graphics/g_string.h"
#include "graphics/gfx_canvas.h"
#include "kernel/l_clock.h"
#include "kernel/l_kernel.h"
#include "navdata/t_nav_twr.h"
#include "navigation/astro_info.h"
#include "navigation/ibrf_render.h"
#include "navigation/t_nav_route.h"
#include "support/t_support.h"

namespace {

using gfxtest::Canvas;

constexpr COLOR kSea = 0x2A7F; // a light chart blue under the translucent boxes
constexpr POINT kCorner = {6, 6};
constexpr S32 W = 170, H = 106;

void InitOnce()
{
    static std::once_flag once;
    std::call_once(once, [] {
        L_KERNEL_vInit();
        H_DATABASE_vInit();
        G_TRUETYPE_bInit();
        U_CONVERT_vInitialiseConversionUtility();
    });
}

struct BoxCall {
    U32 w, h;
    S32 x, y;
    FOURCHARID fcid;
    const FONT_DEF* valueFont;
    const FONT_DEF* unitsFont;
    U32 style, justify;
};
std::vector<BoxCall> s_calls;
BOOLEAN s_blink = TRUE;

// Stand-in of the information task's item drawing: the key at the top left of
// its rectangle in the units font, "88.8" below it in the value font.
S32 DrawItem(BITMAP* pBitmap, S32 w, S32 h, S32 x, S32 y, FOURCHARID fcid, const FONT_DEF* pValue,
             const FONT_DEF* pUnits, INFO_BOX_STYLE style, INFO_JUSTIFICATION justify, U32)
{
    s_calls.push_back({(U32)w, (U32)h, x, y, fcid, pValue, pUnits, style, justify});
    char key[5] = {(char)(fcid >> 24), (char)(fcid >> 16), (char)(fcid >> 8), (char)fcid, 0};
    POINT at = {x + 4, y + (S32)h - (S32)G_STRING_u32GetHeight(pUnits)};
    G_STRING_vPut(pBitmap, 0xFFE0, &at, pUnits, reinterpret_cast<const BYTE*>(key));
    at = {x + 40, y + 4};
    G_STRING_vPut(pBitmap, 0xFFFF, &at, pValue, reinterpret_cast<const BYTE*>("88.8"));
    return (S32)w;
}
BOOLEAN Blink() { return s_blink; }

std::string ReferencePath(const std::string& name)
{
    std::string here = tsupport::SourceFile(__FILE__);
    return here.substr(0, here.find_last_of('/')) + "/golden/" + name + ".png";
}

std::vector<png_byte> Rgb(const Canvas& c)
{
    std::vector<png_byte> out;
    for (int y = (int)c.bm.pixels_high - 1; y >= 0; y--)
        for (int x = 0; x < (int)c.bm.pixels_wide; x++) {
            COLOR v = c.At(x, y);
            unsigned r = v >> 11, g = (v >> 5) & 0x3F, b = v & 0x1F;
            out.push_back((png_byte)((r << 3) | (r >> 2)));
            out.push_back((png_byte)((g << 2) | (g >> 4)));
            out.push_back((png_byte)((b << 3) | (b >> 2)));
        }
    return out;
}

void ExpectMatchesReference(const Canvas& c, const std::string& name)
{
    std::vector<png_byte> got = Rgb(c);
    std::string path = ReferencePath(name);
    png_image img{};
    img.version = PNG_IMAGE_VERSION;
    if (getenv("TARROW_UPDATE_GOLDEN") != nullptr) {
        img.width = c.bm.pixels_wide;
        img.height = c.bm.pixels_high;
        img.format = PNG_FORMAT_RGB;
        ASSERT_TRUE(png_image_write_to_file(&img, path.c_str(), 0, got.data(), 0, nullptr)) << path;
        return;
    }
    ASSERT_TRUE(png_image_begin_read_from_file(&img, path.c_str())) << path;
    img.format = PNG_FORMAT_RGB;
    std::vector<png_byte> want(PNG_IMAGE_SIZE(img));
    ASSERT_TRUE(png_image_finish_read(&img, nullptr, want.data(), 0, nullptr));
    ASSERT_EQ(img.width, c.bm.pixels_wide);
    ASSERT_EQ(img.height, c.bm.pixels_high);
    size_t diff = 0;
    for (size_t i = 0; i < want.size(); i++)
        diff += want[i] != got[i];
    EXPECT_EQ(diff, 0u) << name << ": " << diff << " bytes differ";
}

bool SamePixels(const Canvas& a, const Canvas& b) { return a.words == b.words; }

class DataBox : public ::testing::Test {
protected:
    Canvas canvas{W, H, kSea};

    void SetUp() override
    {
        InitOnce();
        H_DATABASE_vInit();
        astrotest::Reset();
        U_WSTRING_vSetUnicodeLanguage(FALSE);
        s_calls.clear();
        s_blink = TRUE;
        IBRF_INFO_SERVICES svc{};
        svc.pfnDrawInfoBox = DrawItem;
        svc.pfnBlinkState = Blink;
        IBRF_vSetInfoServices(&svc);
        SetU32(FCID_SITF, 3); // 12-hour
        SetU32(FCID_SIDF, 1); // day.month.year
        SetS32(FCID_SLTZ, 0);
        SetU32(FCID_SDST, 0);
        SetU32(FCID_SIPF, 6);
        for (U32 s = 0; s < NAV_MAX_WAYPOINTS; s++)
            T_NAV_pGetWaypoint(s)->u8Status = WPT_STATUS_FREE;
    }
    void TearDown() override
    {
        IBRF_vSetInfoServices(nullptr);
        astrotest::Reset();
        H_DATABASE_vInit();
    }
    static void SetU32(FOURCHARID id, U32 v) { H_DATABASE_bUpdateValueU32(id, v, P_NORMAL); }
    static void SetS32(FOURCHARID id, S32 v) { H_DATABASE_bUpdateValueS32(id, v, P_NORMAL); }
    static void SetFloat(FOURCHARID id, float v) { H_DATABASE_bUpdateValueFloat(id, v, P_NORMAL); }
    static void Position(float lat, float lon)
    {
        SetFloat(FCID_ILTD, lat);
        SetFloat(FCID_ILND, lon);
    }
    // 2024-03-10 18:05:30 UTC.
    static constexpr U32 kTime = 1710093930;
    static void Navigate(U32 destination)
    {
        SetU32(FCID_INIP, 1);
        SetU32(FCID_IDWP, destination);
    }
    static void StoreWaypoint(U32 slot, const char* name, U8 icon)
    {
        WAYPOINT* w = T_NAV_pGetWaypoint(slot);
        memset(w, 0, sizeof *w);
        w->u8Status = WPT_STATUS_STORED;
        w->u8Icon = icon;
        strncpy(w->sName, name, sizeof w->sName - 1);
    }
    Canvas Blank() const { return Canvas(W, H, kSea); }
};

TEST_F(DataBox, TwoValueBoxesDrawOnlyWhileNavigating)
{
    IBRF_vRenderCrossTrackOverErrorDistanceToGoInfoBox(&canvas.bm, kCorner, VIBD_DOWN, 0);
    EXPECT_TRUE(canvas.Changed().empty());
    EXPECT_TRUE(s_calls.empty());

    SetU32(FCID_INIP, 2);
    struct Case {
        NAV_INFOBOX_RENDER render;
        FOURCHARID upper, lower;
    } cases[] = {
        {IBRF_vRenderCrossTrackOverErrorDistanceToGoInfoBox, FCID_IXTE, FCID_IDTG},
        {IBRF_vRenderTimeToGoOverSpeedInfoBox, FCID_ITTG, FCID_ISPD},
        {IBRF_vRenderCourseMadeGoodOverSpeedMadeGoodInfoBox, FCID_ICMG, FCID_ISMG},
        {IBRF_vRenderCurrentTrackOverCourseMadeGoodInfoBox, FCID_ITRK, FCID_ICMG},
    };
    for (const Case& c : cases) {
        s_calls.clear();
        Canvas box = Blank();
        c.render(&box.bm, kCorner, VIBD_DOWN, 0);
        ASSERT_EQ(s_calls.size(), 2u);
        EXPECT_EQ(s_calls[0].fcid, c.upper);
        EXPECT_EQ(s_calls[1].fcid, c.lower);
        EXPECT_EQ(s_calls[0].w, 158u);
        EXPECT_EQ(s_calls[0].h, 44u);
        EXPECT_EQ(s_calls[0].x, kCorner.x);
        EXPECT_EQ(s_calls[0].y, kCorner.y + 50);
        EXPECT_EQ(s_calls[1].h, 49u);
        EXPECT_EQ(s_calls[1].y, kCorner.y - 1);
        EXPECT_EQ(s_calls[0].valueFont, myriad_pro_bold_size26_font_def_ptr);
        // The separator: two rows of system colour 236 across the box.
        EXPECT_EQ(box.At(kCorner.x + 80, kCorner.y + 48), gCOLOR_pcolColorTable[236]);
        EXPECT_EQ(box.At(kCorner.x + 80, kCorner.y + 49), gCOLOR_pcolColorTable[236]);
    }
    IBRF_vRenderCrossTrackOverErrorDistanceToGoInfoBox(&canvas.bm, kCorner, VIBD_DOWN, 0);
    ExpectMatchesReference(canvas, "databox_xte_dtg");
}

// The waypoint boxes name the leg's destination (eight characters at most)
// or the route's last point; while not navigating "NEXT" with no name and
// icon 0.
TEST_F(DataBox, WaypointBoxesShowTheDestinationOrNothing)
{
    IBRF_vRenderDistanceToGoOverEstimatedTimeArrivalInfoBox(&canvas.bm, kCorner, VIBD_DOWN, 0);
    Canvas idle = Blank();
    IBRF_vRender3RowWaypointInfoBox955(&idle.bm, kCorner, 0, NEXT[0], "", FCID_IETA, FCID_IDTG, 0);
    EXPECT_TRUE(SamePixels(canvas, idle));
    ASSERT_EQ(s_calls.size(), 4u);
    EXPECT_EQ(s_calls[0].fcid, FCID_IETA);
    EXPECT_EQ(s_calls[1].fcid, FCID_IDTG);
    EXPECT_EQ(s_calls[0].y, kCorner.y + 64);
    EXPECT_EQ(s_calls[1].y, kCorner.y - 1);

    StoreWaypoint(12, "HARBOUR12", 5);
    Navigate(12);
    Canvas next = Blank(), want = Blank();
    IBRF_vRenderDistanceToGoOverTimeToGoInfoBox(&next.bm, kCorner, VIBD_DOWN, 0);
    IBRF_vRender3RowWaypointInfoBox955(&want.bm, kCorner, 0, "NEXT", "HARBOUR1", FCID_ITTG, FCID_IDTG, 5);
    EXPECT_TRUE(SamePixels(next, want));
    ExpectMatchesReference(next, "databox_next_ttg_dtg");

    // The final boxes: the active route's last point.
    StoreWaypoint(20, "END PT", 9);
    const POINT origin = {1000, 1000};
    ASSERT_TRUE(T_NAV_bStartRouteWithWayptOrigin(12, &origin));
    ASSERT_TRUE(T_NAV_bWaypointToCurrentRoute(20));
    Canvas fin = Blank(), wantFin = Blank();
    IBRF_vRenderDistanceToGoOverEstimatedTimeArrivalFinalInfoBox(&fin.bm, kCorner, VIBD_DOWN, 0);
    IBRF_vRender3RowWaypointInfoBox955(&wantFin.bm, kCorner, 0, "END", "END PT", FCID_IETF, FCID_IDTF, 9);
    EXPECT_TRUE(SamePixels(fin, wantFin));
    T_NAV_vEndNavigationNow();
}

TEST_F(DataBox, WaypointOverTimeToGoMovesRightForARow)
{
    Canvas wide(2 * W, H, kSea), down(2 * W, H, kSea);
    IBRF_vRenderWayPointOverTimeToGoInfoBox(&wide.bm, kCorner, VIBD_RIGHT, 0);
    IBRF_vRenderWayPointOverTimeToGoInfoBox(&down.bm, POINT{kCorner.x + 158, kCorner.y}, VIBD_DOWN, 0);
    EXPECT_TRUE(SamePixels(wide, down));
    ASSERT_EQ(s_calls.size(), 2u);
    EXPECT_EQ(s_calls[0].fcid, FCID_ITTG);
    EXPECT_EQ(s_calls[0].x, kCorner.x + 158);
    EXPECT_EQ(s_calls[0].valueFont, myriad_pro_bold_size32_font_def_ptr);
    StoreWaypoint(3, "MARINA", 2);
    Navigate(3);
    IBRF_vRenderWayPointOverTimeToGoInfoBox(&canvas.bm, kCorner, VIBD_DOWN, 0);
    ExpectMatchesReference(canvas, "databox_waypoint_ttg");
}

// An invalid position blinks: shown in the on phase only; no position item,
// no box at all.
TEST_F(DataBox, PositionBlinksWhenInvalid)
{
    IBRF_vRenderPositionInfoBox(&canvas.bm, kCorner, VIBD_DOWN, 0);
    EXPECT_TRUE(canvas.Changed().empty());

    Position(47.6062f, -122.3321f);
    Canvas valid = Blank();
    IBRF_vRenderPositionInfoBox(&valid.bm, kCorner, VIBD_DOWN, 0);
    ExpectMatchesReference(valid, "databox_position");

    // Items with a short life, expired by the driven clock.
    L_CLOCK_UseManualClock(TRUE);
    H_DATABASE_bUpdateEverythingFloat(FCID_ILTD, 47.6062f, P_NORMAL, D_POSITION_LAT, nullptr, 2);
    H_DATABASE_bUpdateEverythingFloat(FCID_ILND, -122.3321f, P_NORMAL, D_POSITION_LON, nullptr, 2);
    L_CLOCK_Advance(5000);
    DB_DATA_TYPE v;
    BOOLEAN bValid = TRUE;
    ASSERT_TRUE(H_DATABASE_bFetch(FCID_ILTD, &v, &bValid, nullptr));
    ASSERT_FALSE(bValid);
    s_blink = TRUE;
    Canvas on = Blank();
    IBRF_vRenderPositionInfoBox(&on.bm, kCorner, VIBD_DOWN, 0);
    EXPECT_TRUE(SamePixels(on, valid));
    s_blink = FALSE;
    Canvas off = Blank();
    IBRF_vRenderPositionInfoBox(&off.bm, kCorner, VIBD_DOWN, 0);
    L_CLOCK_UseManualClock(FALSE);
    // The panel without any text of colour 35.
    EXPECT_FALSE(off.Changed().empty());
    int text = 0;
    for (int y = 0; y < H; y++)
        for (int x = 0; x < W; x++)
            text += off.At(x, y) == gCOLOR_pcolColorTable[35];
    EXPECT_EQ(text, 0);
}

// In the column a box's corner is the screen's left edge. A text wider than
// the box in its face (the widest longitude, the widest time) steps down to a
// face in which it fits and stays inside the box, instead of starting left of
// the screen, where nothing is drawn.
TEST_F(DataBox, WideTextsStayInsideABoxAtTheScreenEdge)
{
    constexpr POINT kAtEdge = {0, 6};
    const COLOR white = gCOLOR_pcolColorTable[35];
    auto textRows = [&](const Canvas& c, int y0, int y1) {
        int n = 0;
        for (int y = y0; y <= y1; y++)
            for (int x = 0; x < W; x++)
                if (c.At(x, y) == white) {
                    EXPECT_LT(x, IBRF_BOX_WIDTH) << "text right of the box at row " << y;
                    n++;
                }
        return n;
    };
    SetU32(FCID_SIPF, F_DD_MM_MMM);
    Position(-80.999f, -80.9997f); // "S 80°59.940'" over "W 080°59.982'"
    Canvas position = Blank();
    IBRF_vRenderPositionInfoBox(&position.bm, kAtEdge, VIBD_DOWN, 0);
    EXPECT_GT(textRows(position, kAtEdge.y + 55, kAtEdge.y + 93), 50) << "no latitude";
    EXPECT_GT(textRows(position, kAtEdge.y, kAtEdge.y + 47), 50) << "no longitude";

    SetU32(FCID_SITF, 4); // 24-hour
    for (U32 hhmm : {2000u, 2358u, 1040u}) {
        SetU32(FCID_IDTM, 1710028800u + hhmm / 100 * 3600 + hhmm % 100 * 60);
        Canvas time = Blank();
        IBRF_vRenderTimeOnlyInfoBox(&time.bm, kAtEdge, VIBD_DOWN, 0);
        EXPECT_GT(textRows(time, kAtEdge.y, kAtEdge.y + 60), 200) << "no digits for " << hhmm;
    }
}

TEST_F(DataBox, TimeBoxesNeedAValidTime)
{
    IBRF_vRenderTimeDateInfoBox(&canvas.bm, kCorner, VIBD_DOWN, 0);
    IBRF_vRenderTimeOnlyInfoBox(&canvas.bm, kCorner, VIBD_DOWN, 0);
    EXPECT_TRUE(canvas.Changed().empty());
    SetU32(FCID_IDTM, kTime);
    SetS32(FCID_SLTZ, -300);
    IBRF_vRenderTimeDateInfoBox(&canvas.bm, kCorner, VIBD_DOWN, 0);
    ExpectMatchesReference(canvas, "databox_time_date");
    Canvas only = Blank();
    IBRF_vRenderTimeOnlyInfoBox(&only.bm, kCorner, VIBD_DOWN, 0);
    ExpectMatchesReference(only, "databox_time_only");
}

TEST_F(DataBox, AmPmFollowsTheHourAndTheTimeFormat)
{
    struct Case {
        U32 format;
        int hour;
        const char* want;
    } cases[] = {{3, 0, "AM"}, {3, 11, "AM"}, {3, 12, "PM"}, {3, 23, "PM"}, {4, 13, ""}};
    for (const Case& c : cases) {
        SetU32(FCID_SITF, c.format);
        struct tm t {};
        t.tm_hour = c.hour;
        char unit[20];
        memset(unit, 'x', sizeof unit);
        IBRF_vAddAmPm(unit, &t);
        EXPECT_STREQ(unit, c.want) << c.format << " " << c.hour;
    }
    H_DATABASE_vDeleteEntry(FCID_SITF);
    struct tm t {};
    char unit[20] = "junk";
    IBRF_vAddAmPm(unit, &t);
    EXPECT_STREQ(unit, "");
    // A Unicode language: the language's own 16-bit text.
    SetU32(FCID_SITF, 3);
    SetU32(FCID_SLNG, 26);
    U_WSTRING_vSetUnicodeLanguage(TRUE);
    t.tm_hour = 15;
    IBRF_vAddAmPm(unit, &t);
    EXPECT_EQ(memcmp(unit, pm[26], 6), 0);
    U_WSTRING_vSetUnicodeLanguage(FALSE);
}

// Sunset 18:05 UTC in the 12-hour format with "SLTZ" -300 reads 1:05 PM;
// with the 24-hour format the rows carry no suffix.
TEST_F(DataBox, SunriseSunsetBoxWithAmPm)
{
    SetU32(FCID_IDTM, kTime);
    Position(25.77f, -80.19f); // Miami
    IBRF_vRenderSunriseSunsetInfoBox(&canvas.bm, kCorner, VIBD_DOWN, 0);
    EXPECT_TRUE(canvas.Changed().size() > 0);
    SetS32(FCID_SLTZ, -300);
    Canvas local = Blank();
    IBRF_vRenderSunriseSunsetInfoBox(&local.bm, kCorner, VIBD_DOWN, 0);
    ExpectMatchesReference(local, "databox_sunrise_sunset");
    SetU32(FCID_SITF, 4);
    Canvas h24 = Blank();
    IBRF_vRenderSunriseSunsetInfoBox(&h24.bm, kCorner, VIBD_DOWN, 0);
    ExpectMatchesReference(h24, "databox_sunrise_sunset_24h");
    // No time or no position: nothing.
    H_DATABASE_vDeleteEntry(FCID_ILND);
    Canvas none = Blank();
    IBRF_vRenderSunriseSunsetInfoBox(&none.bm, kCorner, VIBD_DOWN, 0);
    EXPECT_TRUE(none.Changed().empty());
}

// In the evening west of Greenwich the UTC date is already tomorrow; the box
// shows the local day's sun.
TEST_F(DataBox, SunBoxTakesTheLocalDate)
{
    SetU32(FCID_IDTM, 1717207200); // 2024-06-01 02:00 UTC = 31 May 19:00 PDT
    SetS32(FCID_SLTZ, -480);
    SetU32(FCID_SDST, 1);
    Position(34.05f, -118.24f);
    IBRF_vRenderSunriseSunsetInfoBox(&canvas.bm, kCorner, VIBD_DOWN, 0);
    const CAstroInfo* a = ASTRO_pCachedInfo();
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->m_u32Month, 5u);
    EXPECT_EQ(a->m_u32Day, 31u);
}

// Polar night and the midnight sun: the box says there is no sunrise or
// sunset, both drawn alike.
TEST_F(DataBox, PolarNightShowsDashes)
{
    struct {
        const char* what;
        U32 utc;
        float lat, lon;
    } const cases[] = {
        {"polar night", 1734782400, 78.22f, 15.65f},  // 2024-12-21 12:00 UTC
        {"midnight sun", 1718971200, 78.22f, 15.65f}, // 2024-06-21 12:00 UTC
        {"midnight sun in the south", 1734782400, -77.85f, 166.67f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SetU32(FCID_IDTM, c.utc);
        Position(c.lat, c.lon);
        Canvas box = Blank();
        IBRF_vRenderSunriseSunsetInfoBox(&box.bm, kCorner, VIBD_DOWN, 0);
        EXPECT_FALSE(box.Changed().empty());
        ExpectMatchesReference(box, "databox_sunrise_polar_night");
    }
}

// The moon's next phases, month and day in the order of the date format
// (day.month here; month/day for "mm/dd/yy" and without a format), in the
// quadrants new, first, full, third.
TEST_F(DataBox, MoonPhaseBox)
{
    SetU32(FCID_IDTM, kTime);
    Position(25.77f, -80.19f);
    IBRF_vRenderMoonPhaseInfoBox(&canvas.bm, kCorner, VIBD_DOWN, 0);
    ExpectMatchesReference(canvas, "databox_moon_phase");
    SetU32(FCID_SIDF, 0);
    Canvas monthFirst = Blank();
    IBRF_vRenderMoonPhaseInfoBox(&monthFirst.bm, kCorner, VIBD_DOWN, 0);
    ExpectMatchesReference(monthFirst, "databox_moon_phase_month_day");
    H_DATABASE_vDeleteEntry(FCID_SIDF);
    Canvas other = Blank();
    IBRF_vRenderMoonPhaseInfoBox(&other.bm, kCorner, VIBD_DOWN, 0);
    EXPECT_TRUE(SamePixels(monthFirst, other));
    // The separators: a cross of system colour 236.
    EXPECT_EQ(canvas.At(kCorner.x + 78, kCorner.y + 20), gCOLOR_pcolColorTable[236]);
    EXPECT_EQ(canvas.At(kCorner.x + 79, kCorner.y + 70), gCOLOR_pcolColorTable[236]);
    EXPECT_EQ(canvas.At(kCorner.x + 30, kCorner.y + 46), gCOLOR_pcolColorTable[236]);
}

// The trip log: time across the top, distance and average speed below,
// right-aligned with their units above; nothing before the speed task's
// first speed.
TEST_F(DataBox, TripLogBox)
{
    SetFloat(FCID_STLD, 1852.0f * 0.01f);
    IBRF_vRenderTripLogInfoBox(&canvas.bm, kCorner, VIBD_DOWN, 0);
    EXPECT_TRUE(canvas.Changed().empty());
    EXPECT_TRUE(s_calls.empty());

    SetFloat(FCID_ISPD, 2.0f);
    SetU32(FCID_SUDS, U_NAUT_MILES_FT);
    IBRF_vRenderTripLogInfoBox(&canvas.bm, kCorner, VIBD_DOWN, 0);
    ASSERT_EQ(s_calls.size(), 3u);
    const struct {
        FOURCHARID fcid;
        U32 w, h;
        S32 x, y;
        const FONT_DEF *value, *units;
    } want[] = {
        {FCID_STLT, 158, 33, 0, 61, myriad_pro_bold_size21_font_def_ptr, myriad_pro_bold_size21_font_def_ptr},
        {FCID_STLD, 78, 59, 0, 0, myriad_pro_bold_size21_font_def_ptr, myriad_pro_bold_size17_font_def_ptr},
        {FCID_ITLS, 78, 59, 80, 0, myriad_pro_bold_size21_font_def_ptr, myriad_pro_bold_size17_font_def_ptr},
    };
    for (size_t i = 0; i < 3; i++) {
        EXPECT_EQ(s_calls[i].fcid, want[i].fcid) << i;
        EXPECT_EQ(s_calls[i].w, want[i].w) << i;
        EXPECT_EQ(s_calls[i].h, want[i].h) << i;
        EXPECT_EQ(s_calls[i].x, kCorner.x + want[i].x) << i;
        EXPECT_EQ(s_calls[i].y, kCorner.y + want[i].y) << i;
        EXPECT_EQ(s_calls[i].valueFont, want[i].value) << i;
        EXPECT_EQ(s_calls[i].unitsFont, want[i].units) << i;
        EXPECT_EQ(s_calls[i].style, IBS_NONE) << i;
        EXPECT_EQ(s_calls[i].justify, INSTRUMENTATION_JUSTIFY_RIGHT) << i;
    }
    // The rules in system colour 236: across under the time, and up between
    // the two lower values.
    for (POINT p : {POINT{4, 59}, POINT{153, 60}, POINT{78, 40}, POINT{79, 58}})
        EXPECT_EQ(canvas.At(kCorner.x + p.x, kCorner.y + p.y), gCOLOR_pcolColorTable[236]) << p.x << "," << p.y;
    ExpectMatchesReference(canvas, "databox_trip_log");
}

// The distance's value font by the number shown: in the distance unit, or
// below a tenth (a kilometre) in its small unit; more than 99.95 takes 19.
TEST_F(DataBox, TripLogDistanceFontByTheNumberShown)
{
    SetFloat(FCID_ISPD, 2.0f);
    const struct {
        UNIT_TYPE unit;
        double metres;
        int size;
    } cases[] = {
        {U_NAUT_MILES_FT, 0.01 * 1852, 21}, // 61 ft
        {U_NAUT_MILES_FT, 0.05 * 1852, 19}, // 304 ft
        {U_NAUT_MILES_FT, 99.9 * 1852, 21},
        {U_NAUT_MILES_FT, 100.0 * 1852, 19},
        {U_KM, 150000, 19},
        {U_KM, 50, 21},   // 50 m
        {U_KM, 500, 19},  // 500 m
        {U_KM, 5000, 21}, // 5 km
        {U_NAUT_MILES_M, 0.05 * 1852, 21}, // 93 m
        {U_NAUT_MILES_M, 0.09 * 1852, 19}, // 167 m
        {U_STAT_MILES, 0.01 * 1609.344, 21}, // 53 ft
        {U_STAT_MILES, 0.02 * 1609.344, 19}, // 106 ft
        {U_STAT_MILES, 50 * 1609.344, 21},
    };
    for (const auto& c : cases) {
        SetU32(FCID_SUDS, c.unit);
        SetFloat(FCID_STLD, (float)c.metres);
        s_calls.clear();
        Canvas box = Blank();
        IBRF_vRenderTripLogInfoBox(&box.bm, kCorner, VIBD_DOWN, 0);
        ASSERT_EQ(s_calls.size(), 3u);
        EXPECT_EQ(s_calls[1].valueFont, c.size == 19 ? myriad_pro_bold_size19_font_def_ptr
                                                     : myriad_pro_bold_size21_font_def_ptr)
            << c.unit << " " << c.metres;
    }
    // A wide-text language: the same sizes in the Unicode face (the calls
    // only recorded: the stand-in's texts are 8-bit).
    IBRF_INFO_SERVICES svc{};
    svc.pfnDrawInfoBox = [](BITMAP*, S32 w, S32 h, S32 x, S32 y, FOURCHARID fcid, const FONT_DEF* pValue,
                            const FONT_DEF* pUnits, INFO_BOX_STYLE style, INFO_JUSTIFICATION justify, U32) -> S32 {
        s_calls.push_back({(U32)w, (U32)h, x, y, fcid, pValue, pUnits, style, justify});
        return w;
    };
    IBRF_vSetInfoServices(&svc);
    U_WSTRING_vSetUnicodeLanguage(TRUE);
    s_calls.clear();
    IBRF_vRenderTripLogInfoBox(&canvas.bm, kCorner, VIBD_DOWN, 0);
    U_WSTRING_vSetUnicodeLanguage(FALSE);
    ASSERT_EQ(s_calls.size(), 3u);
    EXPECT_EQ(s_calls[0].valueFont, arialuni_size21_font_def_ptr);
    EXPECT_EQ(s_calls[1].unitsFont, arialuni_size17_font_def_ptr);
}

} // namespace
