// Vendor chart content in the highway view's perspective, over the card of
// tools/perspcard.py (the presentation card with a round lake inside the land
// and land elevation points): land beside the view axis on the side it lies,
// the lake in its own colour and filled whole, the far edge of the visible
// region, navaid symbols ahead, and the renders' statuses.
// TARROW_UPDATE_GOLDEN=1 rewrites the reference picture instead of comparing.
#include <gtest/gtest.h>
#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "chart/t_chart.h"
#include "chart/t_chart_choose.h"
#include "chart/t_chart_highway.h"
#include "chart/t_chart_persp.h"
#include "chart/t_chart_scale.h"
#include "chart/t_chart_setup.h"
#include "chart/t_chart_state.h"
#include "chart/u_chart_cache.h"
#include "chart/u_chart_generic.h"
#include "chart/u_chart_render.h"
#include "chart_files.h"
#include "core/h_database.h"
#include "core/h_items.h"
#include "geo/u_convert.h"
#include "geo/u_nav.h"
#include "graphics/g_buffers.h"
#include "graphics/g_color.h"
#include "graphics/g_truetype.h"
#include "graphics/gr_context.h"
#include "kernel/l_clock.h"
#include "kernel/l_kernel.h"
#include "t_chart_state_support.h"
#include "t_chart_task_support.h"
#include "support/t_clock_mode.h"
#include "support/t_support.h"
#include "ui/t_view.h"
#include "ui/t_view_internal.h"

using namespace chart_test;

namespace {

constexpr COLOR kGround = 0x1234;
constexpr COLOR kLake = 0x001F;
constexpr COLOR kLand = 0xFFE0;
constexpr COLOR kLine = 0xF800;
constexpr U32 kPalette = 148; // the raster layer's colours in the colour table

struct Facts {
    POINT lake{};
    S32 radius = 0;
    POINT land[2]{};
};

class Persp : public ::testing::Test {
protected:
    tsupport::ClockMode m_clock{true};
    DeviceRoot m_dev;
    Facts facts;
    std::vector<U32> buf = std::vector<U32>(SCREEN_WIDTH * SCREEN_HEIGHT / 2 + 1, 0u);
    BITMAP bmp{};
    NAV_VIEW_INFO nvi{};
    MAPCONTEXT2 map{};

    void SetUp() override
    {
        static std::once_flag once;
        std::call_once(once, [] {
            L_KERNEL_vInit();
            G_TRUETYPE_bInit();
            U_CONVERT_vInitialiseConversionUtility();
        });
        H_DATABASE_vInit();
        T_CHART_vResetStateForTest();
        T_CHART_vResetRenderForTest();
        U_CHART_GENERIC_vResetForTest();
        U_CHART_CACHE_vInit();
        T_CHART_HIGHWAY_vSetHooks(nullptr);
        T_CHART_vInvalidateHighwayPicture();
        ASSERT_FALSE(CH2_bIsError(U_CHART_RENDER_eInstallArt(PL_DISPMODE_DAY)));
        T_CHART_vHandlePaletteChange(0);
        gr_SetColorPalette(gCOLOR_pcolColorTable + kPalette);
        gCOLOR_pcolColorTable[96] = kGround;
        gCOLOR_pcolColorTable[kPalette + T_CHART_PERSP_COLOR_LAKE] = kLake;
        gCOLOR_pcolColorTable[kPalette + T_CHART_PERSP_COLOR_LAND] = kLand;
        gCOLOR_pcolColorTable[kPalette + T_CHART_PERSP_COLOR_LINE] = kLine;

        const std::string cmd =
            std::string(TARROW_PYTHON) + " " + TARROW_PERSPCARD_PY + " " + m_dev.Card(0, "");
        FILE* p = popen(cmd.c_str(), "r");
        ASSERT_NE(p, nullptr);
        char line[512] = {0};
        ASSERT_NE(fgets(line, sizeof line, p), nullptr);
        ASSERT_EQ(pclose(p), 0) << cmd;
        int n = 0;
        ASSERT_EQ(8, sscanf(line,
                            "{\"lake_centre\": [%d, %d], \"lake_radius\": %d, \"lake_points\": %d, "
                            "\"land_points\": [[%d, %d], [%d, %d]]}",
                            &facts.lake.x, &facts.lake.y, &facts.radius, &n, &facts.land[0].x, &facts.land[0].y,
                            &facts.land[1].x, &facts.land[1].y))
            << line;

        H_DATABASE_bUpdateEverythingBoolean(FCID_CSD0, TRUE, P_NORMAL, D_UNKNOWN, nullptr, DB_NEVER_EXPIRES);
        T_CHART_vEstablishChartTypesInSlots(FALSE);
        H_DATABASE_bUpdateValueBoolean(FCID_CSLR, FALSE, P_NORMAL);
        T_CHART_vReloadCharts(0);
        ASSERT_GT(T_CHART_pState()->nNumCharts, 0);
        ASSERT_TRUE(T_CHART_pState()->bChartsAvailable);
        G_BUFFERS_pCreateBitmap(SCREEN_WIDTH, SCREEN_HEIGHT, &bmp, buf.data());
    }
    void TearDown() override
    {
        U_CHART_CACHE_vCloseAllChartFiles();
        U_CHART_CACHE_vInit();
        T_CHART_vResetStateForTest();
    }

    void PutS(FOURCHARID id, S32 v) { H_DATABASE_bUpdateEverythingS32(id, v, P_NORMAL, D_SIGNED32, nullptr, DB_NEVER_EXPIRES); }

    // The pane of the highway view at the viewpoint, heading and scale, an
    // empty bitmap, and the map context the view chooses.
    void View(POINT at, double heading, S32 scale)
    {
        std::fill(buf.begin(), buf.end(), 0u);
        nvi = NAV_VIEW_INFO{};
        nvi.pBitmap = &bmp;
        gr_InitGC(&nvi.GrContext, SCREEN_WIDTH, SCREEN_HEIGHT, bmp.pBuffer);
        gr_SetClipBox(&nvi.GrContext, 0, 0, SCREEN_WIDTH - 1, SCREEN_HEIGHT - 1);
        gr_ResetRotationContext(&nvi.RotContext);
        gr_SetRotationAngle(&nvi.RotContext, heading);
        nvi.ptCenterMM = nvi.ptOffsetCenterMM = at;
        nvi.fHeading = (float)heading;
        nvi.nChartScale = scale;
        T_CHART_vCalculateHighwayParameters(&nvi, 0, SCREEN_WIDTH - 1, BIRDS_EYE_VIEW_PRIORITY);
        T_CHART_vInitializeMapContext(&map, 2048, 1536);
        POINT rel{};
        ASSERT_EQ(T_CHART_STATUS_DONE, T_CHART_eChooseView(CHART_FILETYPE_NV2, scale - 2, &at, &map, &rel, 8,
                                                           nullptr, nullptr, FALSE));
    }
    // Screen pixel of a map point in the current view.
    POINT Pixel(POINT mm) const
    {
        POINT o{mm.x - nvi.ptOffsetCenterMM.x, mm.y - nvi.ptOffsetCenterMM.y};
        U_NAV_vConvertMMToHighwayViewPixel(&o, 0, &nvi.RotContext, &nvi.CenterOffset, nvi.nPixelsPerMMM,
                                           nvi.nEyeOffsetMM);
        return o;
    }
    COLOR At(S32 x, S32 y) const { return *G_BITMAP_pcolLogical(const_cast<BITMAP*>(&bmp), x, y); }
    COLOR At(POINT p) const { return At(p.x, p.y); }
    size_t Count(COLOR c, S32 x0, S32 x1, S32 y0, S32 y1) const
    {
        size_t n = 0;
        for (S32 y = y0; y < y1; y++)
            for (S32 x = x0; x < x1; x++)
                n += At(x, y) == c;
        return n;
    }
};

// ---- reference picture ----

std::vector<png_byte> Rgb(const BITMAP* b)
{
    std::vector<png_byte> out;
    for (int y = SCREEN_HEIGHT - 1; y >= 0; y--)
        for (int x = 0; x < SCREEN_WIDTH; x++) {
            const COLOR v = *G_BITMAP_pcolLogical(const_cast<BITMAP*>(b), x, y);
            const unsigned r = v >> 11, g = (v >> 5) & 0x3F, bl = v & 0x1F;
            out.push_back((png_byte)((r << 3) | (r >> 2)));
            out.push_back((png_byte)((g << 2) | (g >> 4)));
            out.push_back((png_byte)((bl << 3) | (bl >> 2)));
        }
    return out;
}

void ExpectMatchesReference(const BITMAP* b, const std::string& name)
{
    std::string path = tsupport::SourceFile(__FILE__);
    path = path.substr(0, path.find_last_of('/')) + "/golden/" + name + ".png";
    std::vector<png_byte> got = Rgb(b);
    png_image img{};
    img.version = PNG_IMAGE_VERSION;
    if (getenv("TARROW_UPDATE_GOLDEN") != nullptr) {
        img.width = SCREEN_WIDTH;
        img.height = SCREEN_HEIGHT;
        img.format = PNG_FORMAT_RGB;
        ASSERT_TRUE(png_image_write_to_file(&img, path.c_str(), 0, got.data(), 0, nullptr)) << path;
        return;
    }
    ASSERT_TRUE(png_image_begin_read_from_file(&img, path.c_str())) << path;
    img.format = PNG_FORMAT_RGB;
    std::vector<png_byte> want(PNG_IMAGE_SIZE(img));
    ASSERT_TRUE(png_image_finish_read(&img, nullptr, want.data(), 0, nullptr));
    ASSERT_EQ(want.size(), got.size());
    size_t diff = 0;
    for (size_t i = 0; i < want.size(); i++)
        diff += want[i] != got[i];
    EXPECT_EQ(0u, diff) << name;
}

// ---- the whole view ----

// The boat 1.5 km east of the coast (which runs north there): land fills the
// side of the view axis it lies on, with the coastline drawn, and nothing on
// the other side.
TEST_F(Persp, HighwayViewShowsTheLandOnItsSideOfTheAxis)
{
    const POINT boat{1033000, 6050000};
    struct Case {
        float heading;
        bool landLeft;
        const char* reference;
    } cases[] = {{0.0f, true, "highway_land"}, {180.0f, false, nullptr}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.heading);
        H_DATABASE_bUpdateValueU32(FCID_IPFI, 1, P_NORMAL);
        PutS(FCID_ILAT, boat.y);
        PutS(FCID_ILON, boat.x);
        H_DATABASE_bUpdateValueFloat(FCID_IHDG, c.heading, P_NORMAL);
        PutS(FCID_SNBS, 18);
        std::fill(buf.begin(), buf.end(), 0u);
        WINDOW_SPECIFICATION ws{};
        ws.currentLayer = BIRDS_EYE_VIEW_PRIORITY;
        ws.activeWindow = ws.drawWindowType = SPLIT_FULL_WINDOW;
        ws.drawWindow = {0, SCREEN_HEIGHT - 1, SCREEN_WIDTH - 1, 0};
        T_CHART_vDrawHighwayView(&bmp, &ws);
        // The ground below the sky, halves by the boat's x.
        const size_t left = Count(kLand, 0, 400, 0, 375), right = Count(kLand, 400, SCREEN_WIDTH, 0, 375);
        const size_t coastLeft = Count(kLine, 0, 400, 0, 375), coastRight = Count(kLine, 400, SCREEN_WIDTH, 0, 375);
        EXPECT_GT(c.landLeft ? left : right, (size_t)2000);
        EXPECT_EQ(0u, c.landLeft ? right : left);
        EXPECT_GT(c.landLeft ? coastLeft : coastRight, (size_t)50);
        EXPECT_EQ(0u, c.landLeft ? coastRight : coastLeft);
        EXPECT_GT(Count(kGround, 0, SCREEN_WIDTH, 0, 375), (size_t)20000); // the sea stays ground
        if (c.reference != nullptr)
            ExpectMatchesReference(&bmp, c.reference);
    }
}

TEST_F(Persp, BelowScale8OrInAnExpeditedRedrawOnlyTheGridShows)
{
    const POINT boat{1033000, 6050000};
    struct Case {
        S32 scale;
        BOOLEAN expedited;
    } cases[] = {{7, FALSE}, {18, TRUE}};
    for (const Case& c : cases) {
        H_DATABASE_bUpdateValueU32(FCID_IPFI, 1, P_NORMAL);
        PutS(FCID_ILAT, boat.y);
        PutS(FCID_ILON, boat.x);
        H_DATABASE_bUpdateValueFloat(FCID_IHDG, 0.0f, P_NORMAL);
        PutS(FCID_SNBS, c.scale);
        T_CHART_vInvalidateHighwayPicture();
        std::fill(buf.begin(), buf.end(), 0u);
        WINDOW_SPECIFICATION ws{};
        ws.currentLayer = BIRDS_EYE_VIEW_PRIORITY;
        ws.activeWindow = ws.drawWindowType = SPLIT_FULL_WINDOW;
        ws.drawWindow = {0, SCREEN_HEIGHT - 1, SCREEN_WIDTH - 1, 0};
        ws.bExpedited = c.expedited;
        T_CHART_vDrawHighwayView(&bmp, &ws);
        EXPECT_EQ(0u, Count(kLand, 0, SCREEN_WIDTH, 0, SCREEN_HEIGHT)) << c.scale;
        EXPECT_EQ(0u, Count(kLine, 0, SCREEN_WIDTH, 0, SCREEN_HEIGHT)) << c.scale;
    }
}

// ---- areas and points ----

// The lake's ring of 180 points comes in several coordinate buffers: filled as
// one ring it covers its centre, in the lake's colour, with land beyond it.
TEST_F(Persp, LakeIsFilledWholeInItsOwnColour)
{
    View({facts.lake.x, facts.lake.y - 8192}, 0.0, 18); // E = 4096: the centre 2E ahead
    ASSERT_EQ(CH2_STATUS_SUCCESS, T_CHART_eRenderPerspectiveLand(&map, &nvi));
    EXPECT_EQ(kLake, At(Pixel(facts.lake)));
    EXPECT_EQ(kLake, At(Pixel({facts.lake.x, facts.lake.y - facts.radius + 300})));
    EXPECT_EQ(kLand, At(Pixel({facts.lake.x - facts.radius - 600, facts.lake.y})));
    EXPECT_GT(Count(kLake, 0, SCREEN_WIDTH, 0, SCREEN_HEIGHT), (size_t)5000);
}

// Above 0x40000 pixels per 2^20 map metres areas are clipped in sixteenths:
// the picture is the one of the whole-metre path just below that.
TEST_F(Persp, SixteenthsPathDrawsTheSamePicture)
{
    View({facts.lake.x, facts.lake.y - 8192}, 20.0, 18);
    std::vector<std::vector<U32>> pictures;
    for (S32 ppm : {0x40000, 0x40001}) {
        std::fill(buf.begin(), buf.end(), 0u);
        nvi.nPixelsPerMMM = ppm;
        ASSERT_EQ(CH2_STATUS_SUCCESS, T_CHART_eRenderPerspectiveLand(&map, &nvi));
        pictures.push_back(buf);
    }
    std::fill(buf.begin(), buf.end(), 0u);
    size_t filled = 0, diff = 0;
    for (size_t i = 0; i < buf.size(); i++) {
        for (int h = 0; h < 2; h++) {
            const U32 a = (pictures[0][i] >> (16 * h)) & 0xFFFF, b = (pictures[1][i] >> (16 * h)) & 0xFFFF;
            filled += a != 0;
            diff += a != b;
        }
    }
    EXPECT_GT(filled, (size_t)5000);
    EXPECT_LT(diff, filled / 100); // edge pixels only
}

// A land point straight ahead shows as a pixel at 4E and not one map metre
// further; the lake around it keeps its own colour.
TEST_F(Persp, PointAtTheFarEdgeOfTheVisibleRegion)
{
    const POINT pt = facts.land[0];
    const S32 E = 1024; // scale 16
    struct Case {
        S32 ahead;
        bool shown;
    } cases[] = {{4 * E - 300, true}, {4 * E, true}, {4 * E + 1, false}, {4 * E + 300, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ahead);
        View({pt.x, pt.y - c.ahead}, 0.0, 16);
        ASSERT_EQ(E, nvi.nEyeOffsetMM);
        ASSERT_EQ(CH2_STATUS_SUCCESS, T_CHART_eRenderPerspectiveLand(&map, &nvi));
        const POINT p = Pixel(pt);
        ASSERT_TRUE(p.x >= 0 && p.x < SCREEN_WIDTH && p.y >= 0 && p.y < SCREEN_HEIGHT);
        EXPECT_EQ(c.shown, At(p) == kLand);
        EXPECT_EQ(kLake, At(p.x - 3, p.y));
    }
}

// ---- navaids ----

TEST_F(Persp, NavaidAheadIsDrawnOnlyWithNavaidsOn)
{
    const POINT buoy{1002500, 6100000}; // the presentation card's first lateral buoy
    struct Case {
        BOOLEAN navaids;
        bool drawn;
    } cases[] = {{TRUE, true}, {FALSE, false}};
    for (const Case& c : cases) {
        View({buoy.x, buoy.y - 2048}, 0.0, 16);
        ASSERT_EQ(CH2_STATUS_SUCCESS, T_CHART_eRenderPerspectiveLandLineAndNavaids(&map, &nvi, FALSE, c.navaids));
        const POINT p = Pixel(buoy);
        size_t near = 0, all = 0;
        for (S32 y = 0; y < SCREEN_HEIGHT; y++)
            for (S32 x = 0; x < SCREEN_WIDTH; x++) {
                const bool set = At(x, y) != 0;
                all += set;
                near += set && std::abs(x - p.x) <= 24 && std::abs(y - p.y) <= 24;
            }
        EXPECT_EQ(c.drawn, near > 10) << near;
        if (!c.drawn) {
            EXPECT_EQ(0u, all);
        }
    }
}

// ---- statuses ----

TEST_F(Persp, CardPulledDuringTheReadsEndsWithSuccess)
{
    View({facts.lake.x, facts.lake.y - 8192}, 0.0, 18);
    U_CHART_CACHE_vCardRemoved(0);
    EXPECT_EQ(CH2_STATUS_SUCCESS, T_CHART_eRenderPerspectiveLand(&map, &nvi));
    EXPECT_EQ(CH2_STATUS_SUCCESS, T_CHART_eRenderPerspectiveLandLineAndNavaids(&map, &nvi, TRUE, TRUE));
}

TEST_F(Persp, CancelledViewUpdateStopsTheAreaFill)
{
    View({facts.lake.x, facts.lake.y - 8192}, 0.0, 18);
    T_VIEW_vFlagViewChanged();
    EXPECT_EQ(GR_STOPPED, T_CHART_eRenderPerspectiveLand(&map, &nvi));
    tview::ResetState();
    EXPECT_EQ(CH2_STATUS_SUCCESS, T_CHART_eRenderPerspectiveLand(&map, &nvi));
    EXPECT_GT(Count(kLake, 0, SCREEN_WIDTH, 0, SCREEN_HEIGHT), (size_t)5000);
}

// A highway picture whose land fill was cancelled is not reused: the next
// draw renders afresh.
TEST_F(Persp, CancelledHighwayPictureIsNotKept)
{
    H_DATABASE_bUpdateValueU32(FCID_IPFI, 1, P_NORMAL);
    PutS(FCID_ILAT, 6050000);
    PutS(FCID_ILON, 1033000);
    H_DATABASE_bUpdateValueFloat(FCID_IHDG, 0.0f, P_NORMAL);
    PutS(FCID_SNBS, 18);
    WINDOW_SPECIFICATION ws{};
    ws.currentLayer = BIRDS_EYE_VIEW_PRIORITY;
    ws.activeWindow = ws.drawWindowType = SPLIT_FULL_WINDOW;
    ws.drawWindow = {0, SCREEN_HEIGHT - 1, SCREEN_WIDTH - 1, 0};
    T_VIEW_vFlagViewChanged();
    T_CHART_vDrawHighwayView(&bmp, &ws);
    tview::ResetState();
    gCOLOR_pcolColorTable[96] = 0x5678; // a fresh picture shows this ground
    T_CHART_vDrawHighwayView(&bmp, &ws);
    EXPECT_EQ(0x5678, At(700, 100));
    EXPECT_GT(Count(kLand, 0, 400, 0, 375), (size_t)2000);
    gCOLOR_pcolColorTable[96] = kGround; // a complete picture is kept
    T_CHART_vDrawHighwayView(&bmp, &ws);
    EXPECT_EQ(0x5678, At(700, 100));
}

// ---- 3D panes ----

// A stand-in for the 3D chart view: the highway projection moved right by
// kShift3D, so a picture shows which projection drew it; the visibility
// answer and the clip are the test's.
constexpr S32 kShift3D = 30;
struct Fake3D {
    bool visible = true;
    bool westHidden = false; // the left-edge test fails west of the viewpoint
    int clips = 0;
    const NAV_VIEW_INFO* pane = nullptr;
} g3D;

BOOLEAN FakeIn3DView(const POINT* p, U32 mask, const NAV_VIEW_INFO* pNVI)
{
    g3D.pane = pNVI;
    if (!g3D.visible || ((mask == 4 || mask == 127) && g3D.westHidden && p->x < 0))
        return FALSE;
    return U_NAV_bDistanceLessThanOrEqual(p, 4 * pNVI->nEyeOffsetMM);
}
BOOLEAN FakeClip(POINT*, POINT*, const GP_ROTCONTEXT*, const NAV_VIEW_INFO*)
{
    g3D.clips++;
    return FALSE;
}
void FakeProject(POINT* p, S32, const POINT*, const POINT*)
{
    const NAV_VIEW_INFO* n = g3D.pane;
    U_NAV_vConvertMMToHighwayViewPixel(p, 0, &n->RotContext, &n->CenterOffset, n->nPixelsPerMMM, n->nEyeOffsetMM);
    p->x += kShift3D;
}
void NoColor(COLOR) {}
BOOLEAN NoLine(const POINT*, S32, const POINT*, S32, const NAV_VIEW_INFO*) { return FALSE; }

class Persp3D : public Persp {
protected:
    void SetUp() override
    {
        Persp::SetUp();
        g3D = Fake3D{};
        static const T_CHART_3D_VIEW_SERVICES services = {NoColor, NoLine, nullptr, FakeIn3DView, FakeClip,
                                                          FakeProject};
        T_CHART_vSet3DViewServices(&services);
    }
    void TearDown() override
    {
        T_CHART_vSet3DViewServices(nullptr);
        Persp::TearDown();
    }
    // Set pixels within 24 of p, and in the whole picture.
    std::pair<size_t, size_t> Around(POINT p) const
    {
        size_t near = 0, all = 0;
        for (S32 y = 0; y < SCREEN_HEIGHT; y++)
            for (S32 x = 0; x < SCREEN_WIDTH; x++) {
                const bool set = At(x, y) != 0;
                all += set;
                near += set && std::abs(x - p.x) <= 24 && std::abs(y - p.y) <= 24;
            }
        return {near, all};
    }
};

// Navaids and land lines of a 3D pane are placed by the 3D view's projection
// where its visibility tests let them show, segments leaving the view go
// through its clip; areas are never filled there.
TEST_F(Persp3D, NavaidsAndLinesGoThroughThe3DView)
{
    const POINT buoy{1002500, 6100000};
    struct Case {
        bool visible, westHidden;
    } cases[] = {{true, false}, {true, true}, {false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.visible);
        SCOPED_TRACE(c.westHidden);
        View({buoy.x, buoy.y - 2048}, 0.0, 16);
        nvi.bDerizavoRender = TRUE;
        g3D = Fake3D{c.visible, c.westHidden};
        ASSERT_EQ(CH2_STATUS_SUCCESS, T_CHART_eRenderPerspectiveLandLineAndNavaids(&map, &nvi, FALSE, TRUE));
        POINT p = Pixel(buoy);
        const auto highway = Around(p);
        p.x += kShift3D;
        const auto shifted = Around(p);
        EXPECT_EQ(c.visible, shifted.first > 10) << shifted.first;
        EXPECT_LT(highway.first, shifted.first + 1);
        if (!c.visible) {
            EXPECT_EQ(0u, shifted.second);
        }

        View({facts.lake.x, facts.lake.y - 8192}, 0.0, 18);
        nvi.bDerizavoRender = TRUE;
        g3D = Fake3D{c.visible, c.westHidden};
        ASSERT_EQ(CH2_STATUS_SUCCESS, T_CHART_eRenderPerspectiveLand(&map, &nvi));
        EXPECT_EQ((size_t)SCREEN_WIDTH * SCREEN_HEIGHT, Count(0, 0, SCREEN_WIDTH, 0, SCREEN_HEIGHT));
        ASSERT_EQ(CH2_STATUS_SUCCESS, T_CHART_eRenderPerspectiveLandLineAndNavaids(&map, &nvi, TRUE, FALSE));
        // The lake's rims, one radius west and east of its centre, sit
        // kShift3D right of their highway places.
        auto rimLines = [&](S32 dx, S32 shift) {
            POINT r = Pixel({facts.lake.x + dx, facts.lake.y});
            r.x += shift;
            return Count(kLine, r.x - 2, r.x + 3, r.y - 2, r.y + 3);
        };
        EXPECT_EQ(0u, rimLines(-facts.radius, 0));
        EXPECT_EQ(c.visible && !c.westHidden, rimLines(-facts.radius, kShift3D) > 0);
        EXPECT_EQ(c.visible, rimLines(facts.radius, kShift3D) > 0);
        EXPECT_EQ(c.westHidden, g3D.clips > 0); // the segments crossing the cut
        if (!c.visible) {
            EXPECT_EQ(0u, Count(kLine, 0, SCREEN_WIDTH, 0, SCREEN_HEIGHT));
        }
    }
}

// The overlay on a 3D frame draws the navaids when "SCSN" is set.
TEST_F(Persp3D, FrameOverlayShowsNavaidsWithTheSetting)
{
    const POINT buoy{1002500, 6100000};
    for (BOOLEAN scsn : {TRUE, FALSE}) {
        SCOPED_TRACE(scsn);
        H_DATABASE_bUpdateEverythingBoolean(FCID_SCSN, scsn, P_NORMAL, D_UNKNOWN, nullptr, DB_NEVER_EXPIRES);
        View({buoy.x, buoy.y - 1024}, 0.0, 16);
        nvi.bDerizavoRender = TRUE;
        T_CHART_vDrawDerizavoHighwayViewOverlay(&nvi, BIRDS_EYE_VIEW_PRIORITY);
        POINT p = Pixel(buoy);
        p.x += kShift3D;
        ASSERT_LT(p.y, 350); // below the sky
        EXPECT_EQ(scsn != FALSE, Around(p).first > 10) << Around(p).first;
    }
}

TEST_F(Persp, ThreeDimensionalPaneGetsNoContentWithoutThe3DView)
{
    View({facts.lake.x, facts.lake.y - 8192}, 0.0, 18);
    nvi.bDerizavoRender = TRUE;
    EXPECT_EQ(CH2_STATUS_SUCCESS, T_CHART_eRenderPerspectiveLand(&map, &nvi));
    EXPECT_EQ(CH2_STATUS_SUCCESS, T_CHART_eRenderPerspectiveLandLineAndNavaids(&map, &nvi, TRUE, TRUE));
    EXPECT_EQ((size_t)SCREEN_WIDTH * SCREEN_HEIGHT, Count(0, 0, SCREEN_WIDTH, 0, SCREEN_HEIGHT));
}

} // namespace
