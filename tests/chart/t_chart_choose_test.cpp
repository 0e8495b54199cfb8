/*
 * Tests how T_CHART_eChooseView picks one map for a view centre and scale. It checks the
 * suitability number, the coverage flag and the map context it fills in. The ChartChoose fixture
 * builds map directories in memory: Load opens the same pattern file once per chart slot, fills a
 * header and native scale per map, and points the chart state at the fixture's vectors. Choose
 * then resets a 1024 x 768 map context and asks for a view. ChartChooseCard instead builds a real
 * card and an internal copy with a script, loads them through the chart set-up and finds its maps
 * by left edge.
 */
#include "chart/t_chart_choose.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <mutex>
#include <string>
#include <vector>

#include "chart/t_chart.h"
#include "chart/t_chart_scale.h"
#include "chart/t_chart_setup.h"
#include "chart/t_chart_state.h"
#include "chart/u_chart_cache.h"
#include "chart/u_chart_generic.h"
#include "chart_files.h"
#include "core/h_database.h"
#include "core/h_items.h"
#include "kernel/l_clock.h"
#include "kernel/l_kernel.h"
#include "kernel/l_utils.h"
#include "support/t_clock_mode.h"
#include "support/t_support.h"
#include "t_chart_state_support.h"
#include "t_chart_task_support.h"

using namespace chart_test;

namespace {

constexpr S32 kMapSize = 1000000;  // metres, square, from (0, 0)
constexpr S32 kRes = 1 << 20;      // map pixels across
// Each header's largest over-zoom; the zoom and origin test expects the origin to be rounded to a
// multiple of 2^kOvz = 16 map pixels.
constexpr S32 kOvz = 4;

// One synthetic map: native scale, removable device, box.
struct Map {
    S32 nFile;
    S32 nScale;
    bool bRemovable = false;
    S32 l = 0, b = 0, r = kMapSize, t = kMapSize;
};

// The device id is the map's file index, so tests read the chosen file back from
// m_ctx.sMapHeader.iChartDeviceId.
MAPHEADER2 Header(S32 nDevice, const Map& m)
{
    MAPHEADER2 h{};
    h.iChartDeviceId = nDevice;
    h.iMapId = 0;
    h.iMaxScale = 20;
    h.slLeftInMercatorMeters = m.l;
    h.slRightInMercatorMeters = m.r;
    h.slBottomInMercatorMeters = m.b;
    h.slTopInMercatorMeters = m.t;
    h.slResolutionX = kRes;
    h.slResolutionY = kRes;
    h.fMinField = 1000.0f;
    h.fMaxField = 1000.0f * (1 << 20);
    h.sEnvLim.iMaxScale = 20;
    h.sEnvLim.iMaxOvz = kOvz;
    h.ulAddrOfTheFirstMapLayerRec = 0;
    return h;
}

// Open chart files (pattern files in block-cache slots 0..n-1) with map
// directories built from the maps' descriptions; a pane of 800 x 480.
class ChartChoose : public ::testing::Test {
protected:
    void SetUp() override
    {
        T_CHART_vResetStateForTest();
        U_CHART_CACHE_vInit();
        U_CHART_GENERIC_vSetChartSourceRudiraras();
        // One small pattern file serves as every chart slot's file; only the directories Load
        // builds tell the slots apart.
        m_file = m_dev.Card(0, "RUDIRARA/CHARTS/A.NV2");
        WriteFile(m_file, Pattern(3 * 16384));
        T_CHART_STATE* s = T_CHART_pState();
        s->nBorderPixelsLeft = 400;
        s->nBorderPixelsRight = 400;
        s->nBorderPixelsBottom = 240;
        s->nBorderPixelsTop = 240;
    }
    void TearDown() override
    {
        U_CHART_CACHE_vInit();
        T_CHART_vResetStateForTest();
    }
    // The slot count is the larger of nFiles and the highest nFile + 1, so the default of -1 lets
    // the maps alone decide it.
    void Load(const std::vector<Map>& maps, S32 nFiles = -1)
    {
        S32 n = nFiles;
        for (const Map& m : maps)
            n = std::max(n, m.nFile + 1);
        m_headers.assign(n, {});
        m_scales.assign(n, {});
        m_dirs.assign(n, MAPDIRECTORY2{});
        T_CHART_STATE* s = T_CHART_pState();
        for (S32 i = 0; i < n; i++)
            ASSERT_EQ(U_CHART_CACHE_u32OpenChartFile(DEVICE_MMC, m_file.c_str(), CHART_FILETYPE_NV2), (U32)i);
        for (const Map& m : maps) {
            m_headers[m.nFile].push_back(Header(m.nFile, m));
            m_scales[m.nFile].push_back(m.nScale);
            s->bChartDeviceIsRemovable[m.nFile] = m.bRemovable ? TRUE : FALSE;
        }
        for (S32 i = 0; i < n; i++) {
            // The state keeps raw pointers into m_headers, m_scales and m_dirs. Load must finish
            // before Choose, and the vectors must not be resized while a choice uses them.
            m_dirs[i].iNumOfMaps = m_dirs[i].iMaxMaps = (SINT)m_headers[i].size();
            m_dirs[i].sMapHeader = m_headers[i].data();
            s->MapDirectory[i] = &m_dirs[i];
            s->nBestChartScale[i] = m_scales[i].data();
        }
        s->nNumCharts = n;
    }
    // The context is re-initialised on every call, so results from an earlier case do not carry
    // over. The relative-position output is thrown away.
    ERRORCODE Choose(S32 nScale, POINT c, S32* pnSuit, BOOLEAN* pbCovered, S32 nOverzoom = 6)
    {
        T_CHART_vInitializeMapContext(&m_ctx, 1024, 768);
        m_ctx.sVideoSize.iWidth = 1024;
        m_ctx.sVideoSize.iHeight = 768;
        POINT rel{};
        return T_CHART_eChooseView(CHART_FILETYPE_NV2, nScale, &c, &m_ctx, &rel, nOverzoom, pnSuit, pbCovered, FALSE);
    }
    DeviceRoot m_dev;
    std::string m_file;
    std::vector<std::vector<MAPHEADER2>> m_headers;
    std::vector<std::vector<S32>> m_scales;
    std::vector<MAPDIRECTORY2> m_dirs;
    MAPCONTEXT2 m_ctx{};
};

const POINT kMiddle{kMapSize / 2, kMapSize / 2};

// In the expected values, suitability is minus the level difference for a finer map. A coarser map
// costs a further 50, and an internal map a further 25. For example, an internal map at 13 for
// view 12 gives -1 - 50 - 25 = -76.
TEST_F(ChartChoose, SuitabilityOfTheChosenMap)
{
    struct {
        const char* name;
        std::vector<Map> maps;
        S32 nChosenFile;
        S32 nSuit;
        bool bCovered;
    } cases[] = {
        {"card at the view's scale", {{0, 12, true}}, 0, 0, true},
        {"internal at the view's scale", {{0, 12, false}}, 0, -25, true},
        {"card one level finer", {{0, 11, true}}, 0, -1, true},
        {"card one level coarser", {{0, 13, true}}, 0, -51, true},
        {"internal one level coarser", {{0, 13, false}}, 0, -76, true},
        {"card first, internal as fine", {{0, 12, true}, {1, 12, false}}, 0, 0, true},
        {"finer covering map beats a coarser one", {{0, 14, true}, {1, 10, false}}, 1, -27, true},
        {"finest of several finer maps", {{0, 8, false}, {1, 11, false}}, 1, -26, true},
        {"nearest coarser of several", {{0, 15, false}, {1, 13, false}}, 1, -76, true},
        {"coarser card not replaced by a nearer internal map", {{0, 15, true}, {1, 13, false}}, 0, -53, true},
        {"coarsest of the uncovered maps",
         {{0, 9, false, 499950, 0, 1499950, kMapSize}, {1, 11, false, 499950, 0, 1499950, kMapSize}},
         1,
         11 - 125,
         false},
    };
    for (const auto& c : cases) {
        Load(c.maps);
        // Outputs start at values the chooser cannot leave in place by accident: 999, and the
        // opposite of the expected coverage. This shows that both are really written.
        S32 nSuit = 999;
        BOOLEAN bCovered = !c.bCovered;
        ASSERT_EQ(Choose(12, kMiddle, &nSuit, &bCovered), T_CHART_STATUS_DONE) << c.name;
        EXPECT_EQ(nSuit, c.nSuit) << c.name;
        EXPECT_EQ(bCovered, c.bCovered ? TRUE : FALSE) << c.name;
        EXPECT_EQ(m_ctx.sMapHeader.iChartDeviceId, c.nChosenFile) << c.name;
        // The cache is reset so the next case's Load opens its files from slot 0 again.
        U_CHART_CACHE_vInit();
    }
}

// Scale 19 is 7 levels coarser than the view's 12, more than the over-zoom of 6. The other two
// centres lie one metre outside the box.
TEST_F(ChartChoose, NoMapFits)
{
    struct {
        const char* name;
        std::vector<Map> maps;
        POINT c;
        S32 nOverzoom;
    } cases[] = {
        {"coarser than the allowed over-zoom", {{0, 19}}, kMiddle, 6},
        {"centre beside the box", {{0, 12}}, {kMapSize + 1, kMapSize / 2}, 6},
        {"centre above the box", {{0, 12}}, {kMapSize / 2, kMapSize + 1}, 6},
    };
    for (const auto& c : cases) {
        Load(c.maps);
        S32 nSuit = 999;
        EXPECT_EQ(Choose(12, c.c, &nSuit, nullptr, c.nOverzoom), T_CHART_STATUS_NO_MAP) << c.name;
        // When no map is found, the suitability output is left untouched.
        EXPECT_EQ(nSuit, 999) << c.name;
        U_CHART_CACHE_vInit();
    }
    // With no charts at all the result is NO_MAP, and null output pointers are accepted.
    T_CHART_pState()->nNumCharts = 0;
    EXPECT_EQ(Choose(12, kMiddle, nullptr, nullptr), T_CHART_STATUS_NO_MAP);
}

// Corners of the box still count as inside, so a map is chosen. The view reaches beyond the box,
// so it is reported as not covered.
TEST_F(ChartChoose, CentreOnTheBoxEdgeIsInside)
{
    for (POINT c : {POINT{0, 0}, POINT{kMapSize, kMapSize}, POINT{0, kMapSize}}) {
        Load({{0, 12}});
        BOOLEAN bCovered = TRUE;
        EXPECT_EQ(Choose(12, c, nullptr, &bCovered), T_CHART_STATUS_DONE) << c.x << "," << c.y;
        EXPECT_FALSE(bCovered);
        U_CHART_CACHE_vInit();
    }
}

// A left edge greater than the right edge marks a box that wraps across the date line. Centres
// near either world edge are inside it, while x = 0 lies between the edges the long way round.
TEST_F(ChartChoose, BoxAcrossTheDateLine)
{
    Load({{0, 12, false, 19000000, 0, -19000000, kMapSize}});
    for (S32 x : {19500000, -19500000, 20038300}) {
        EXPECT_EQ(Choose(12, POINT{x, kMapSize / 2}, nullptr, nullptr), T_CHART_STATUS_DONE) << x;
    }
    EXPECT_EQ(Choose(12, POINT{0, kMapSize / 2}, nullptr, nullptr), T_CHART_STATUS_NO_MAP);
}

TEST_F(ChartChoose, DamagedHeadersAreNotOffered)
{
    struct {
        const char* name;
        void (*damage)(MAPHEADER2*);
    } cases[] = {
        {"no resolution", [](MAPHEADER2* h) { h->slResolutionX = 0; }},
        {"negative resolution", [](MAPHEADER2* h) { h->slResolutionY = -5; }},
        {"zero field", [](MAPHEADER2* h) { h->fMinField = 0.0f; }},
        {"NaN field", [](MAPHEADER2* h) { h->fMinField = std::numeric_limits<float>::quiet_NaN(); }},
        {"infinite field", [](MAPHEADER2* h) { h->fMinField = std::numeric_limits<float>::infinity(); }},
        {"over-zoom 25", [](MAPHEADER2* h) { h->sEnvLim.iMaxOvz = 25; }},
        {"negative over-zoom", [](MAPHEADER2* h) { h->sEnvLim.iMaxOvz = -1; }},
        {"box beyond the world", [](MAPHEADER2* h) { h->slLeftInMercatorMeters = -30000000; }},
        {"upside-down box", [](MAPHEADER2* h) { std::swap(h->slBottomInMercatorMeters, h->slTopInMercatorMeters); }},
    };
    for (const auto& c : cases) {
        // The damaged map would be the better one; the sound one is chosen.
        Load({{0, 12, true}, {1, 13, false}});
        c.damage(&m_headers[0][0]);
        S32 nSuit = 0;
        ASSERT_EQ(Choose(12, kMiddle, &nSuit, nullptr), T_CHART_STATUS_DONE) << c.name;
        EXPECT_EQ(m_ctx.sMapHeader.iChartDeviceId, 1) << c.name;
        EXPECT_EQ(nSuit, -76) << c.name;
        U_CHART_CACHE_vInit();
    }
}

TEST_F(ChartChoose, ARefusedChartGivesWayToTheNextThatDraws)
{
    // File 0 holds the better map but its drawing failed; file 1 (the built-in
    // chart here) is taken, then nothing once it is refused as well.
    Load({{0, 12, true}, {1, 13, false}});
    ASSERT_EQ(Choose(12, kMiddle, nullptr, nullptr), T_CHART_STATUS_DONE);
    EXPECT_EQ(m_ctx.sMapHeader.iChartDeviceId, 0);
    testing::internal::CaptureStdout();
    // The chart is refused twice, but the check below expects the log line only once.
    U_CHART_CACHE_vRefuseChart(0, U_CHART_CACHE_u32Opening(0));
    U_CHART_CACHE_vRefuseChart(0, U_CHART_CACHE_u32Opening(0));
    const std::string log = testing::internal::GetCapturedStdout();
    const std::string said = "charts: A.NV2 refused, not used";
    ASSERT_NE(log.find(said), std::string::npos) << said << " in: " << log;
    EXPECT_EQ(log.find(said, log.find(said) + 1), std::string::npos) << "said once: " << log;
    ASSERT_EQ(Choose(12, kMiddle, nullptr, nullptr), T_CHART_STATUS_DONE);
    EXPECT_EQ(m_ctx.sMapHeader.iChartDeviceId, 1);
    // The record context's chart id must follow the chosen map's file, not stay on the refused
    // one.
    EXPECT_EQ(m_ctx.sRecordContext.sChartContext.ChartId, 1) << "the walk reads the chosen chart's file";
    testing::internal::CaptureStdout();
    U_CHART_CACHE_vRefuseChart(1, U_CHART_CACHE_u32Opening(1));
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(Choose(12, kMiddle, nullptr, nullptr), T_CHART_STATUS_NO_MAP);
}

// The centre is off the map's pixel grid, so the rounding of the origin is visible. For example, x
// = 500123 m is 500123 * 2^20 / 10^6, about 524416 map pixels.
TEST_F(ChartChoose, MapContextZoomOriginAndRange)
{
    Load({{0, 12, true}});
    // Centre off the pixel grid: the origin is brought down to a multiple of 2^iMaxOvz.
    const POINT c{kMapSize / 2 + 123, kMapSize / 3 + 77};
    POINT rel{};
    T_CHART_vInitializeMapContext(&m_ctx, 1024, 768);
    m_ctx.sVideoSize.iWidth = 1024;
    m_ctx.sVideoSize.iHeight = 768;
    ASSERT_EQ(T_CHART_eChooseView(CHART_FILETYPE_NV2, 10, &c, &m_ctx, &rel, 6, nullptr, nullptr, FALSE),
              T_CHART_STATUS_DONE);
    // z = S + iMaxOvz - M = 10 + 4 - 12.
    EXPECT_EQ(m_ctx.sMapZoom.iScaling, 2);
    const MAPVIEW2& v = m_ctx.sMapView;
    EXPECT_EQ(v.sPointScreenOrg.x % (1 << kOvz), 0);
    EXPECT_EQ(v.sPointScreenOrg.y % (1 << kOvz), 0);
    // With scaling 2 the graphics context covers 2^2 = 4 times the video size on each axis. The
    // expected fRange carries the same factor 4.
    const S32 gx = m_ctx.sMapZoom.slGCSizeX, gy = m_ctx.sMapZoom.slGCSizeY;
    EXPECT_EQ(gx, 4 * 1024);
    EXPECT_EQ(gy, 4 * 768);
    const S64 px = (S64)c.x * kRes / kMapSize, py = (S64)c.y * kRes / kMapSize;
    EXPECT_NEAR(v.sPointScreenOrg.x, px - gx / 2, 1 << kOvz);
    EXPECT_NEAR(v.sPointScreenOrg.y, py - gy / 2, 1 << kOvz);
    EXPECT_EQ(v.sPointRightTop.x, v.sPointLeftBottom.x + gx);
    EXPECT_EQ(v.sPointMiddle.y, v.sPointLeftBottom.y + gy / 2);
    EXPECT_FLOAT_EQ(v.fRange, (float)(1000.0 * 4 * 0.00026993904776301513));
    EXPECT_NEAR(v.sLeftBottomInMM.x, (double)v.sPointLeftBottom.x * kMapSize / kRes, 1);
    EXPECT_NEAR(v.sRightTopInMM.y, (double)v.sPointRightTop.y * kMapSize / kRes, 1);
}

TEST_F(ChartChoose, OriginClampedToTheMap)
{
    Load({{0, 12, true}});
    // A centre one metre from the map's corner would put half the view off the map. The origin is
    // expected to be clamped to 0, and at the far corner the right-top to stay within kRes.
    ASSERT_EQ(Choose(12, POINT{1, 1}, nullptr, nullptr), T_CHART_STATUS_DONE);
    EXPECT_EQ(m_ctx.sMapView.sPointScreenOrg.x, 0);
    EXPECT_EQ(m_ctx.sMapView.sPointScreenOrg.y, 0);
    ASSERT_EQ(Choose(12, POINT{kMapSize, kMapSize}, nullptr, nullptr), T_CHART_STATUS_DONE);
    EXPECT_LE(m_ctx.sMapView.sPointRightTop.x, kRes);
    EXPECT_LE(m_ctx.sMapView.sPointRightTop.y, kRes);
}

TEST_F(ChartChoose, AutoSourceChoiceNeverTakesFishingCards)
{
    ASSERT_EQ(U_CHART_GENERIC_eGetChartSourceMode(), CSM_NORMAL) << "the chart-source switch selects the vendor charts";
    Load({{0, 12, true}, {1, 14, false}});
    T_CHART_STATE* s = T_CHART_pState();
    // File 0 is the finer card but is of the fishing type. Under automatic selection only the
    // internal file 1 may be taken.
    s->eChartSelectFileType[0] = CHART_SELECT_FISHNCHIP;
    s->eChartSelectFileType[1] = CHART_SELECT_INTERNAL;
    s->ChartSelect = CHART_SELECT_AUTO;
    ASSERT_EQ(Choose(12, kMiddle, nullptr, nullptr), T_CHART_STATUS_DONE);
    EXPECT_EQ(m_ctx.sMapHeader.iChartDeviceId, 1);
    EXPECT_EQ(m_ctx.sRecordContext.sChartContext.ChartId, 1) << "the walk reads the chosen chart's file";
    // Only the fishing cards: no map.
    s->eChartSelectFileType[1] = CHART_SELECT_FISHNCHIP;
    EXPECT_EQ(Choose(12, kMiddle, nullptr, nullptr), T_CHART_STATUS_NO_MAP);
    // Choosing them by hand takes only them.
    s->ChartSelect = CHART_SELECT_FISHNCHIP;
    s->eChartSelectFileType[1] = CHART_SELECT_INTERNAL;
    ASSERT_EQ(Choose(12, kMiddle, nullptr, nullptr), T_CHART_STATUS_DONE);
    EXPECT_EQ(m_ctx.sMapHeader.iChartDeviceId, 0);
}

TEST_F(ChartChoose, DirectoryAndResourceContextLookups)
{
    Load({{0, 12}, {1, 12}});
    MAPDIRECTORY2* pDir = nullptr;
    EXPECT_TRUE(T_CHART_bGetMapDirectory(&pDir, 1));
    EXPECT_EQ(pDir, &m_dirs[1]);
    // Negative ids, ids at or past the slot count and ids past T_CHART_MAX_CHARTS all fail and set
    // the output pointer to null.
    for (int id : {-1, 2, T_CHART_MAX_CHARTS, 100000}) {
        pDir = &m_dirs[0];
        EXPECT_FALSE(T_CHART_bGetMapDirectory(&pDir, id)) << id;
        EXPECT_EQ(pDir, nullptr) << id;
    }
    RESOURCECONTEXT2 r0{}, r1{};
    r0.iChartDeviceId = 7;
    r1.iChartDeviceId = 9;
    T_CHART_pState()->pResourceContext[0] = &r0;
    T_CHART_pState()->pResourceContext[1] = &r1;
    RESOURCECONTEXT2* p = nullptr;
    // Resource contexts are found by the iChartDeviceId they hold, not by their slot: id 9 matches
    // the context in slot 1.
    EXPECT_TRUE(T_CHART_bGetResourceContext(&p, 9));
    EXPECT_EQ(p, &r1);
    EXPECT_FALSE(T_CHART_bGetResourceContext(&p, 8));
    EXPECT_EQ(p, nullptr);
    r0.iChartDeviceId = -1;
    // Even when a context holds -1, asking for -1 is expected to fail.
    EXPECT_FALSE(T_CHART_bGetResourceContext(&p, -1));
}

// A card from the test card writer holding a fine and a coarse map round the
// harbour, a fine map over its east edge, a box across the date line and a map
// of resolution 0, with the same file also in internal storage; opened through
// the chart set-up as the chart task does it.
class ChartChooseCard : public ::testing::Test {
protected:
    // Built with true; this setup must exist before SetUp runs for these tests.
    tsupport::ClockMode m_clock{true};
    void SetUp() override
    {
        static std::once_flag once;
        // The kernel is started once per process. The database and chart state are reset for every
        // test.
        std::call_once(once, [] { L_KERNEL_vInit(); });
        H_DATABASE_vInit();
        T_CHART_vResetStateForTest();
        U_CHART_GENERIC_vResetForTest();
        U_CHART_CACHE_vInit();
        m_internal = L_UTILS_cpGetPathnamePtr();
        tsupport::RemoveTree(m_internal + "/RUDIRARA");
        // The script writes the card into device 0's root and the internal file MI.nv2 under the
        // program's path. A non-zero exit fails the set-up at once.
        const std::string cmd = std::string(TARROW_PYTHON) + " " + TARROW_CHARTCARD_PY + " --choice --internal MI.nv2" +
                                " --internal-root " + m_internal + " " + m_dev.Card(0, "") + " > /dev/null";
        ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
        // The charts are established and reloaded only after these two database values are set.
        H_DATABASE_bUpdateEverythingBoolean(FCID_CSD0, TRUE, P_NORMAL, D_UNKNOWN, nullptr, DB_NEVER_EXPIRES);
        T_CHART_vEstablishChartTypesInSlots(FALSE);
        H_DATABASE_bUpdateValueBoolean(FCID_CSLR, FALSE, P_NORMAL);
        T_CHART_vReloadCharts(0);
        T_CHART_STATE* s = T_CHART_pState();
        s->nBorderPixelsLeft = 400;
        s->nBorderPixelsRight = 400;
        s->nBorderPixelsBottom = 240;
        s->nBorderPixelsTop = 240;
    }
    void TearDown() override
    {
        U_CHART_CACHE_vCloseAllChartFiles();
        U_CHART_CACHE_vInit();
        T_CHART_vResetStateForTest();
        tsupport::RemoveTree(m_internal + "/RUDIRARA");
    }
    // Native scale of the card's map of that left edge and resolution.
    S32 Scale(SLONG left, SLONG resx) const
    {
        const T_CHART_STATE* s = T_CHART_pState();
        for (S32 i = 0; i < s->nNumCharts; i++)
            for (SINT j = 0; s->MapDirectory[i] && j < s->MapDirectory[i]->iNumOfMaps; j++) {
                const MAPHEADER2& h = s->MapDirectory[i]->sMapHeader[j];
                if (h.slLeftInMercatorMeters == left && (h.slResolutionX == 0) == (resx == 0))
                    return s->nBestChartScale[i][j];
            }
        return T_CHART_BEST_SCALE_NONE;
    }
    std::string m_internal;
    DeviceRoot m_dev;
    MAPCONTEXT2 m_ctx{};
};

TEST_F(ChartChooseCard, FinerMapAtTheBoatCoarserWhereOnlyItCoversNeverResolutionZero)
{
    const T_CHART_STATE* s = T_CHART_pState();
    ASSERT_GE(s->nNumCharts, 2); // the card and its internal copy

    constexpr SLONG kFine = 1000000, kCoarse = 900000, kPartial = 1095000, kDateLine = 20000000;
    const S32 fine = Scale(kFine, 1), coarse = Scale(kCoarse, 1), partial = Scale(kPartial, 1),
              dateline = Scale(kDateLine, 1);
    ASSERT_LT(fine, T_CHART_BEST_SCALE_NONE);
    ASSERT_LT(partial, fine);
    ASSERT_GT(coarse, fine);
    // The coarse map must be reachable by over-zooming from the fine scale, so that the view still
    // finds it where the fine map ends.
    ASSERT_LE(coarse - fine, 6); // within the allowed over-zoom
    ASSERT_LT(dateline, T_CHART_BEST_SCALE_NONE);
    // The resolution-0 map is given no native scale at all.
    EXPECT_EQ(Scale(kFine, 0), T_CHART_BEST_SCALE_NONE);

    struct {
        const char* name;
        S32 nScale;
        POINT c;
        ERRORCODE e;
        SLONG left; // of the chosen map
        S32 nSuit;
        bool bCovered;
    } cases[] = {
        {"boat in the fine map, card beats its internal copy", fine, {1051200, 6051200}, T_CHART_STATUS_DONE, kFine,
         0, true},
        {"boat on the fine map's east edge, partial map uncovered", fine, {1102400, 6056400}, T_CHART_STATUS_DONE,
         kCoarse, fine - coarse - 50, true},
        {"only the coarse and the partial map hold the boat", fine, {1106000, 6056400}, T_CHART_STATUS_DONE,
         kCoarse, fine - coarse - 50, true},
        {"only the coarse map holds the boat", fine, {1200000, 6200000}, T_CHART_STATUS_DONE, kCoarse,
         fine - coarse - 50, true},
        {"zoomed in, the partial map covers", partial, {1101400, 6056400}, T_CHART_STATUS_DONE, kPartial, 0, true},
        {"date line, east of it", dateline, {20038000, -950000}, T_CHART_STATUS_DONE, kDateLine, 0, true},
        {"date line, west of it", dateline, {-19950000, -950000}, T_CHART_STATUS_DONE, kDateLine, 0, true},
        {"below the date-line box", dateline, {20038000, -1100000}, T_CHART_STATUS_NO_MAP, 0, 0, false},
        {"between the box's edges the long way round", dateline, {0, -950000}, T_CHART_STATUS_NO_MAP, 0, 0, false},
    };
    for (const auto& c : cases) {
        T_CHART_vInitializeMapContext(&m_ctx, 1024, 768);
        m_ctx.sVideoSize.iWidth = 1024;
        m_ctx.sVideoSize.iHeight = 768;
        POINT rel{};
        S32 nSuit = 999;
        BOOLEAN bCovered = FALSE;
        ASSERT_EQ(T_CHART_eChooseView(CHART_FILETYPE_NV2, c.nScale, &c.c, &m_ctx, &rel, 6, &nSuit, &bCovered, FALSE),
                  c.e)
            << c.name;
        if (c.e != T_CHART_STATUS_DONE)
            continue;
        EXPECT_EQ(m_ctx.sMapHeader.slLeftInMercatorMeters, c.left) << c.name;
        EXPECT_NE(m_ctx.sMapHeader.slResolutionX, 0) << c.name;
        EXPECT_EQ(nSuit, c.nSuit) << c.name;
        EXPECT_EQ(bCovered, c.bCovered ? TRUE : FALSE) << c.name;
        // Every chosen map is on the removable card, so the card is preferred to its internal copy
        // of the same maps.
        EXPECT_TRUE(s->bChartDeviceIsRemovable[m_ctx.sMapHeader.iChartDeviceId]) << c.name;
    }

    // However far it may over-zoom, the resolution-0 map over the boat is never taken.
    for (S32 nScale = fine - 8; nScale <= fine + 8; nScale++) {
        T_CHART_vInitializeMapContext(&m_ctx, 1024, 768);
        m_ctx.sVideoSize.iWidth = 1024;
        m_ctx.sVideoSize.iHeight = 768;
        POINT rel{};
        const POINT boat{1051200, 6051200};
        if (T_CHART_eChooseView(CHART_FILETYPE_NV2, nScale, &boat, &m_ctx, &rel, 24, nullptr, nullptr, FALSE) ==
            T_CHART_STATUS_DONE) {
            EXPECT_NE(m_ctx.sMapHeader.slResolutionX, 0) << nScale;
        }
    }
}

} // namespace
