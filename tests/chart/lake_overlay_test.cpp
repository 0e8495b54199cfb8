// Lake-chart layers through the chart task: a chart-select card's layer
// folders ("shoalbk", as the card names them) open, the closest lake's chart
// is blended over its aerial picture with the transparency "CALT", a
// lake-chart-plus card's overlay follows each pane's own setting copies in
// the chart+chart view, every lake image carries the card's scale, and the
// chart pane reports each new transparency it shows.
#include <gtest/gtest.h>

#include <math.h>
#include <stdio.h>

#include <cstdlib>
#include <iterator>
#include <mutex>
#include <string>
#include <vector>

#include "chart/t_chart.h"
#include "chart/t_chart_image.h"
#include "chart/t_chart_render.h"
#include "chart/t_chart_setup.h"
#include "chart/t_chart_state.h"
#include "chart/t_chart_view.h"
#include "chart/u_chart_cache.h"
#include "chart/u_chart_catalog.h"
#include "chart/u_chart_generic.h"
#include "chart/u_chart_shoalbook.h"
#include "chart_files.h"
#include "core/h_database.h"
#include "core/h_items.h"
#include "geo/nv_calc.h"
#include "geo/u_convert.h"
#include "geo/u_nav.h"
#include "graphics/g_buffers.h"
#include "graphics/g_bitmap.h"
#include "graphics/g_truetype.h"
#include "kernel/h_memory.h"
#include "kernel/l_clock.h"
#include "kernel/l_kernel.h"
#include "kernel/l_mbox.h"
#include "kernel/l_utils.h"
#include "platform/p_cmd_ids.h"
#include "platform/p_ids.h"
#include "support/t_clock_mode.h"
#include "support/t_support.h"
#include "t_chart_state_support.h"
#include "t_chart_task_support.h"

using namespace chart_test;

namespace {

constexpr double kLat = 49.66154, kLon = 9.01387; // the lake card's centre
constexpr S32 kScale = 16;                         // about 16 m per pixel
constexpr S32 kViewChart = 39, kViewChartPlusChart = 45;
constexpr U32 kPixels = (U32)T_CHART_IMAGE_WIDTH * T_CHART_IMAGE_HEIGHT;

BOOLEAN Yes(S32) { return TRUE; }
BOOLEAN Yes2(S32, S32) { return TRUE; }
BOOLEAN No2(S32, S32) { return FALSE; }

const COLOR* Pixels(const CHART_IMAGE* p) { return G_BITMAP_pcolPhysical(p->pBitmap, 0, 0); }

size_t Count(const CHART_IMAGE* p, COLOR c)
{
    size_t n = 0;
    for (U32 i = 0; i < kPixels; ++i)
        n += Pixels(p)[i] == c;
    return n;
}

class LakeOverlay : public ::testing::Test {
protected:
    tsupport::ClockMode m_clock{true};
    T_CHART_SERVICES svc{};
    std::string internal;
    POINT boat{};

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
        svc = *T_CHART_pServices();
        svc.nav.pfnIsMyChartView = Yes;
        svc.nav.pfnIsMyChartMainView = Yes;
        svc.nav.pfnIsMyChartPlusChartView = Yes2;
        svc.nav.pfnIsMyChartPlusChartLeftView = No2;
        T_CHART_vSetServices(&svc);
        // The built-in world chart gives the lake images their map.
        internal = L_UTILS_cpGetPathnamePtr();
        tsupport::RemoveTree(internal + "/RUDIRARA");
        const std::string world = std::string(TARROW_PYTHON) + " " + TARROW_CHARTCARD_PY + " --world " +
                                  std::to_string(kLat) + "," + std::to_string(kLon) +
                                  " --internal world.nv2 --internal-root " + internal + " " + m_dev.Root() +
                                  "/worldcard > /dev/null";
        ASSERT_EQ(std::system(world.c_str()), 0) << world;
    }
    void TearDown() override
    {
        EmptyCatalogue();
        U_CHART_GENERIC_vResetForTest();
        U_CHART_CACHE_vCloseAllChartFiles();
        U_CHART_CACHE_vInit();
        T_CHART_vSetServices(nullptr);
        T_CHART_vResetStateForTest();
        tsupport::RemoveTree(internal + "/RUDIRARA");
        T_CHART_VIEW_vSetCalls(nullptr);
    }

    static void PutS(FOURCHARID id, S32 v) { H_DATABASE_bUpdateEverythingS32(id, v, P_NORMAL, D_SIGNED32, nullptr, DB_NEVER_EXPIRES); }
    static void PutU(FOURCHARID id, U32 v) { H_DATABASE_bUpdateEverythingU32(id, v, P_NORMAL, D_UNSIGNED32, nullptr, DB_NEVER_EXPIRES); }
    static void PutF(FOURCHARID id, float v) { H_DATABASE_bUpdateEverythingFloat(id, v, P_NORMAL, D_HEADING, nullptr, DB_NEVER_EXPIRES); }

    // A setting as it reaches the chart task: written, and its mail handled.
    static void Mail(FOURCHARID id, DB_DATA_TYPE v)
    {
        auto* m = static_cast<MESSAGE_NEW_DATA*>(H_MEMORY_pvCalloc(1, sizeof(MESSAGE_NEW_DATA)));
        m->Header.Cmd = CMD_ID_NEW_DATA;
        m->FourCharId = id;
        m->dbValue = v;
        m->bValid = TRUE;
        ASSERT_EQ(lsOK, L_MBOX_Send(M_CHART, &m->Header.msghdr, 3, 0));
        T_CHART_vHandleMail(FALSE);
    }

    // The card in slot 0, classified and catalogued as the chart and
    // navigation tasks do it, and the charts set up with the boat on the lake.
    void InsertLakeCard(const std::string& options, SH_MAP_CARD_TYPE eKind)
    {
        const std::string cmd = std::string(TARROW_PYTHON) + " " + TARROW_LAKECARD_PY + " --fonts-only " + options +
                                " " + m_dev.Card(0, "") + " > /dev/null";
        ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
        POSITION pos{kLat, kLon};
        ASSERT_EQ(nv_DegrToMeter(&pos, &boat), 0x80000000u);
        PutU(FCID_IPFI, 1);
        PutS(FCID_ILAT, boat.y);
        PutS(FCID_ILON, boat.x);
        PutF(FCID_IHDG, 0.0f);
        PutS(FCID_SCOR, 0);
        PutS(FCID_CVEW, kViewChart);
        H_DATABASE_bUpdateEverythingBoolean(FCID_CSD0, TRUE, P_NORMAL, D_UNKNOWN, nullptr, DB_NEVER_EXPIRES);
        T_CHART_vEstablishChartTypesInSlots(FALSE);
        const SH_MAP_CARD_TYPE kind = T_CHART_pState()->eSlotType[0];
        // The navigation task's part: a card of no whole kind is offered to
        // the chart-select scan, a whole card is added as it is.
        BOOLEAN cs0 = FALSE, cs1 = FALSE, g0 = FALSE, g1 = FALSE;
        testing::internal::CaptureStdout();
        U_CHART_GENERIC_vSetupChartSelect(kind == UNKNOWN ? 1 : 0, 0, &cs0, &cs1, &g0, &g1);
        if (kind > 0)
            U_CHART_GENERIC_vAddCard(kind, 0);
        H_DATABASE_bUpdateValueBoolean(FCID_CSLR, FALSE, P_NORMAL);
        if (cs0)
            Mail(FCID_CSL0, DB_DATA_S32(CHARTSELECT)); // the chart task sets up again
        else
            T_CHART_vReloadCharts(0);
        testing::internal::GetCapturedStdout();
        ASSERT_EQ(T_CHART_pState()->eSlotType[0], eKind);
    }

    // A finished image of the pane by its path and transparency; NULL when none.
    CHART_IMAGE* Image(const char* pcPath, U8 u8Transparency, CHART_TYPE eType)
    {
        char path[64];
        snprintf(path, sizeof path, "%s", pcPath);
        POINT centre = boat, rel{};
        BOOLEAN covered = FALSE;
        CHART_IMAGE* p = T_CHART_pGetChartImage(&centre, 0, kScale, &rel, &covered, FALSE, path, u8Transparency,
                                                (U8)eType, FALSE);
        return p != nullptr && p->bRenderComplete ? p : nullptr;
    }
    static bool Render(CHART_TYPE eType)
    {
        testing::internal::CaptureStdout();
        const BOOLEAN done = T_CHART_bBackgroundRender((U32)kScale, eType);
        testing::internal::GetCapturedStdout();
        return done == TRUE;
    }
    DeviceRoot m_dev;
};

TEST_F(LakeOverlay, ChartSelectLakeBlendsItsChartOverItsPictureWithTheTransparency)
{
    // Lake000: its own chart "2D" (record 0, "0AA") and an aerial picture
    // (record 1, "0AB"), both in "shoalbk" folders.
    InsertLakeCard("--lakes 1 --layers AER2010 --layer-charts", CHARTSELECT);
    const T_CHART_STATE* st = T_CHART_pState();
    ASSERT_EQ(U_CHART_GENERIC_eGetChartSourceMode(), CSM_SHOALBOOK) << "the picture's folder did not open";
    ASSERT_EQ(st->u32BaseLayerIndex, 1u);
    ASSERT_EQ(st->s32OverlayLayerIndex, 0);
    ASSERT_STREQ(st->pBaseCacheID, "0AB");
    ASSERT_STREQ(st->pOverlayCacheID, "0AA");

    std::vector<COLOR> previous;
    for (U32 calt : {0u, 60u}) {
        Mail(FCID_CALT, DB_DATA_U32(calt));
        const U8 alpha = st->u8DepthweaveUserDataAlpha;
        ASSERT_TRUE(Render(CHART_TYPE_MAIN)) << calt;
        CHART_IMAGE* base = Image("0AB", 0, CHART_TYPE_MAIN);
        CHART_IMAGE* over = Image("0AA", alpha, CHART_TYPE_MAIN);
        CHART_IMAGE* blend = Image("0AB0AAO", alpha, CHART_TYPE_MAIN);
        ASSERT_NE(base, nullptr) << calt;
        ASSERT_NE(over, nullptr) << calt;
        ASSERT_NE(blend, nullptr) << calt;
        // Every pixel is the blend of the two layers at the pane's opacity.
        // Where the card lies (its 2 km square) picture and chart differ, and
        // there the blend is neither.
        size_t layersDiffer = 0, fromBase = 0, fromOver = 0;
        for (U32 i = 0; i < kPixels; ++i) {
            const COLOR b = Pixels(base)[i], o = Pixels(over)[i], m = Pixels(blend)[i];
            ASSERT_EQ(m, T_CHART_colBlendOverlayPixel(b, o, alpha)) << "pixel " << i << " CALT " << calt;
            if (b == o)
                continue;
            layersDiffer++;
            fromBase += m != b;
            fromOver += m != o;
        }
        EXPECT_GT(layersDiffer, (size_t)10000) << calt;
        EXPECT_GT(fromBase, layersDiffer * 9 / 10) << "the chart is not over the picture, CALT " << calt;
        if (calt > 0) {
            EXPECT_GT(fromOver, layersDiffer * 9 / 10) << "the picture does not show through, CALT " << calt;
        }
        std::vector<COLOR> now(Pixels(blend), Pixels(blend) + kPixels);
        if (!previous.empty()) {
            size_t changed = 0;
            for (U32 i = 0; i < kPixels; ++i)
                changed += now[i] != previous[i];
            EXPECT_GT(changed, layersDiffer * 9 / 10) << "CALT 0 and 60 look alike";
        }
        previous = now;
    }
}

TEST_F(LakeOverlay, SplitViewPanesDrawTheOverlayWithTheirOwnSettings)
{
    // A lake-chart-plus card: the overlay (record 0, "aer/Shoalbk") holds
    // the chart too, so that it follows the depth settings.
    InsertLakeCard("--whole plus --layer-charts", SHOALBOOK_PLUS);
    ASSERT_EQ(U_CHART_GENERIC_eGetChartSourceMode(), CSM_SHOALBOOK);
    const T_CHART_STATE* st = T_CHART_pState();
    ASSERT_EQ(st->s32OverlayLayerIndex, 0);
    Mail(FCID_CLRO, DB_DATA_S32(0)); // the right pane's overlay, chosen as the chart-select lists write it
    ASSERT_EQ(st->s32OverlayLayerIndexR, 0);
    Mail(FCID_CALT, DB_DATA_U32(50));
    Mail(FCID_CART, DB_DATA_U32(50));
    // Contours: on in the main settings and the left pane's copy, off in the right pane's.
    PutU(FCID_SCCL, 1);
    PutU(FCID_SCOL, 1);
    PutU(FCID_SCRL, 0);
    PutS(FCID_CVEW, kViewChartPlusChart);

    ASSERT_TRUE(Render(CHART_TYPE_LEFT));
    ASSERT_TRUE(Render(CHART_TYPE_MAIN)); // the right pane
    const char* overPath = st->pOverlayCacheID;
    const char* basePath = st->pBaseCacheID;
    ASSERT_NE(overPath, nullptr);
    ASSERT_NE(basePath, nullptr);
    const U8 alpha = st->u8DepthweaveUserDataAlpha;
    CHART_IMAGE* overLeft = Image(overPath, alpha, CHART_TYPE_LEFT);
    CHART_IMAGE* overRight = Image(overPath, alpha, CHART_TYPE_MAIN);
    CHART_IMAGE* baseLeft = Image(basePath, 0, CHART_TYPE_LEFT);
    CHART_IMAGE* baseRight = Image(basePath, 0, CHART_TYPE_MAIN);
    ASSERT_NE(overLeft, nullptr);
    ASSERT_NE(overRight, nullptr);
    ASSERT_NE(baseLeft, nullptr);
    ASSERT_NE(baseRight, nullptr);
    // The contours are black: the right pane's overlay has none, the left's
    // has them, and both base images (main settings) have them alike.
    const COLOR kContour = 0x0000;
    EXPECT_GT(Count(overLeft, kContour), (size_t)300);
    EXPECT_EQ(Count(overRight, kContour), 0u);
    EXPECT_GT(Count(baseRight, kContour), (size_t)300);
    EXPECT_EQ(Count(baseLeft, kContour), Count(baseRight, kContour));
}

TEST_F(LakeOverlay, LakeImagesCarryTheCardsScale)
{
    InsertLakeCard("", SHOALBOOK);
    ASSERT_EQ(U_CHART_GENERIC_eGetChartSourceMode(), CSM_SHOALBOOK);
    ASSERT_TRUE(Render(CHART_TYPE_MAIN));
    CHART_IMAGE* img = Image(T_CHART_pState()->pBaseCacheID, 0, CHART_TYPE_MAIN);
    ASSERT_NE(img, nullptr);
    // The image's pixels per 2^20 map metres are those of one of the card's
    // levels (31.25 and 15.625 m per pixel), whatever scale the map asked for.
    const double s = U_NAV_u16ScalingMMPerKm(boat.y);
    const double mpp = 1024.0 / s * 1048576.0 / img->nPixelsPerMMM;
    EXPECT_NEAR(ClAdjustToClosestScale(mpp), mpp, mpp * 1e-4);
    EXPECT_NEAR(mpp, 15.625, 1e-2);
    // The ratio the image was drawn with is the one kept for the pane.
    EXPECT_DOUBLE_EQ(img->dVantlScaleAdjustment, U_CHART_GENERIC_fScaleAdjustment(nullptr));
    EXPECT_NE(img->dVantlScaleAdjustment, 1.0);
}

// The view task logs the main pane each time what it shows changes; the run
// and the scenario tests wait on that line. A new transparency is a new
// picture even when the chart task renders it in one go (overlay and blend
// before the view task looks again): it must be reported all the same.
TEST_F(LakeOverlay, EachTransparencyShownIsReportedOnceItsPictureIsWhole)
{
    InsertLakeCard("--lakes 1 --layers AER2010 --layer-charts", CHARTSELECT);
    ASSERT_STREQ(T_CHART_pState()->pOverlayCacheID, "0AA");
    PutS(FCID_SNCS, kScale);
    static SCREEN_BUFFER page; // too big for the stack under the sanitizers
    BITMAP bmp;
    G_BUFFERS_pCreateBitmap(SCREEN_WIDTH, SCREEN_HEIGHT, &bmp, page);
    WINDOW_SPECIFICATION ws{};
    ws.currentLayer = CHART_VIEW_PRIORITY;
    ws.activeWindow = ws.drawWindowType = SPLIT_FULL_WINDOW;
    ws.drawWindow = {0, SCREEN_HEIGHT - 1, SCREEN_WIDTH - 1, 0};
    T_CHART_VIEW_vSetCalls(nullptr);
    struct {
        U32 calt;
        const char* line;
    } steps[] = {{0, "main pane drawn whole at scale 16 (lake chart, image 0AB0AAO, opacity 255, palette "},
                 {60, "main pane drawn whole at scale 16 (lake chart, image 0AB0AAO, opacity 102, palette "},
                 {100, "main pane drawn whole at scale 16 (lake chart, image 0AB0AAO, opacity 0, palette "}};
    std::vector<U32> previous;
    for (const auto& s : steps) {
        Mail(FCID_CALT, DB_DATA_U32(s.calt));
        ASSERT_TRUE(Render(CHART_TYPE_MAIN)) << s.calt;
        testing::internal::CaptureStdout();
        T_CHART_vDrawChartView(&bmp, &ws);
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_NE(out.find(s.line), std::string::npos) << "CALT " << s.calt << ", logged: " << out;
        // The pane shows the new blend, not the last one.
        std::vector<U32> now(page, page + std::size(page));
        EXPECT_NE(now, previous) << "CALT " << s.calt;
        previous = now;
    }
    // Drawn again unchanged, the pane is not reported again.
    T_CHART_pState()->stateMain.bBitmapUpdateAvailable = TRUE;
    testing::internal::CaptureStdout();
    T_CHART_vDrawChartView(&bmp, &ws);
    EXPECT_EQ(testing::internal::GetCapturedStdout().find("main pane"), std::string::npos);
}

} // namespace
