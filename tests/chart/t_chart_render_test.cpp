// Chart rendering against a fake layer walk: the walk paints one band per
// layer, calls the layer-code callback with a scripted code sequence and the
// checkpoint every 64 items, and can fail or lose its card at a chosen layer.
// Checked: the pixels, the callback chain as the walk sees it, the published
// scale, the abort paths, the pause handshake and the blend arithmetic.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <cstring>
#include <mutex>
#include <utility>
#include <vector>

#include "chart/t_chart.h"
#include "chart/t_chart_render.h"
#include "chart/t_chart_state.h"
#include "chart/t_chart_state_support.h"
#include "chart/t_chart_task_support.h"
#include "chart/u_chart_cache.h"
#include "chart/u_chart_generic.h"
#include "chart/u_chart_render.h"
#include "chartengine/ch2_layer.h"
#include "core/h_database.h"
#include "core/h_items.h"
#include "geo/u_convert.h"
#include "graphics/g_buffers.h"
#include "graphics/g_color.h"
#include "graphics/gr_art.h"
#include "graphics/gr_context.h"
#include "kernel/l_clock.h"
#include "kernel/l_kernel.h"
#include "kernel/l_sema.h"
#include "platform/p_ids.h"
#include "support/t_clock_drive.h"
#include "support/t_clock_mode.h"
#include "support/t_support.h"
#include "ui/t_view.h"
#include "ui/t_view_internal.h"

namespace {

constexpr S32 W = T_CHART_IMAGE_WIDTH, H = T_CHART_IMAGE_HEIGHT;
constexpr S32 kBand = 8; // rows painted per layer

// Packs 5-6-5 colour with no masking, so r sits in bits 11 to 15, g in bits 5 to 10 and b in bits
// 0 to 4. For example, Rgb(31, 0, 31) is 0xF81F and Rgb(31, 0, 0) is 0xF800. An out-of-range
// argument spills into the neighbouring field.
COLOR Rgb(U32 r, U32 g, U32 b) { return (COLOR)((r << 11) | (g << 5) | b); }

// The scripted walk.
struct FakeWalk {
    // One layer code per layer, in walk order; the walk ends when the list is used up.
    std::vector<UCHAR> codes;
    // Checkpoints fall on each 64th item, so the default of 10 never reaches one and 200 reaches
    // three per layer (items 64, 128 and 192).
    int itemsPerLayer = 10;
    int failAtLayer = -1;           // this layer answers failStatus instead of drawing
    ERRORCODE failStatus = 0;
    // What the walk saw.
    size_t next = 0;
    int checkpoints = 0;
    // Pushed only for layers that draw, after the callback has run, so a failing layer or the
    // closing call adds nothing.
    std::vector<PL_LAYERCODE_CALLBACK> after; // the window's callback after each layer's call
    UCHAR safety = 0;
    PL_CHARTDETAIL detail = PL_STANDARD;
    PL_DISPLAYMODE dispMode = PL_DISPMODE_BRIGHT;
};
// Shared by FakeDrawLayer and the tests, because the walk has a fixed signature and cannot carry a
// pointer to the fixture.
FakeWalk g_walk;

ERRORCODE FakeDrawLayer(PLTK_WINDOWINFO* wl, MAPCONTEXT2*, RESOURCECONTEXT2*, PLT_CONSTDBASE* cdb, BOOL bFirst,
                        PL_DRAW_FLAGS* pFlags)
{
    FakeWalk& w = g_walk;
    if (bFirst)
        w.next = 0;
    // Keeps the plot options from every call, so a test reads those of the last render.
    w.safety = cdb->ucSafetyContour;
    w.detail = cdb->ChartDetail;
    w.dispMode = cdb->DispMode;
    pFlags->bRequiredRedraw = 0;
    // Past the last code the walk reports the end and asks for a redraw, and it touches neither
    // the callback nor the pixels.
    if (w.next >= w.codes.size()) {
        pFlags->bRequiredRedraw = 1;
        return CH2_STATUS_NO_MORE_LAYERS;
    }
    const size_t layer = w.next++;
    // The failing layer still uses up its index but returns before the callback, the push and the
    // drawing.
    if ((int)layer == w.failAtLayer)
        return w.failStatus;
    const UCHAR code = w.codes[layer];
    if (wl->LayerCodeCallback != nullptr)
        wl->LayerCodeCallback(wl, code);
    w.after.push_back(wl->LayerCodeCallback);
    pFlags->ucLayerType = (UCHAR)ch2_GetLayerTypeFromLayerCode(code);
    gr_SetColor(wl->ptrGC, code % 16);
    // Layer n fills rows n*8 to n*8+7 across the full width in colour code % 16, so Pixel(x, n *
    // kBand) reads layer n's band.
    gr_DrawRectangle(wl->ptrGC, 0, (SINT)layer * kBand, W, kBand);
    for (int item = 1; item <= w.itemsPerLayer; item++)
        if (item % 64 == 0) {
            w.checkpoints++;
            // The abort comes back from inside the item loop, after the callback and the push for
            // this layer have already happened.
            if (wl->pCheckpointFunction())
                return CH2_STATUS_ABORTED;
        }
    return CH2_STATUS_SUCCESS;
}

void FreshChartTask()
{
    // The kernel and the unit conversion are set up once per process, while the database, the
    // cache and the chart state are reset on every call.
    static std::once_flag once;
    std::call_once(once, [] {
        L_KERNEL_vInit();
        U_CONVERT_vInitialiseConversionUtility();
    });
    H_DATABASE_vInit();
    U_CHART_CACHE_vInit();
    U_CHART_GENERIC_vResetForTest();
    T_CHART_vResetStateForTest();
    T_CHART_vResetRenderForTest();
    // Each of these semaphores is put back to pending so that a signal left by an earlier test is
    // not seen by the next one.
    for (SEMA s : {SEMA_MBOX_CHART, SEMA_CHART_SLEEP, SEMA_CHART_AWAKE, SEMA_VIEW_UPDATE})
        L_SEMA_SetPending(s);
}

class ChartDetailedRender : public ::testing::Test {
protected:
    tsupport::ClockMode m_clock{true};
    void SetUp() override
    {
        FreshChartTask();
        T_CHART_vSetDrawLayerFunction(FakeDrawLayer);
        U_CHART_GENERIC_vSetChartSourceRudiraras();
        // The detailed render draws only when the chart source is the cards, so the later tests
        // would say nothing if this failed.
        ASSERT_EQ(U_CHART_GENERIC_eGetChartSourceMode(), CSM_NORMAL) << "the chart-source switch selects the chart cards";
        g_walk = FakeWalk{};

        // 0x1234 marks pixels that nothing has drawn over.
        m_pixels.assign((size_t)W * H, 0x1234);
        G_BUFFERS_pCreateBitmap(W, H, &m_bitmap, m_pixels.data());
        std::memset(&m_image, 0, sizeof m_image);
        m_image.pBitmap = &m_bitmap;
        // A published render overwrites this marker with the view's scale, set to 14 below, so its
        // value tells whether publication happened.
        m_image.nChartScale = T_CHART_SCALE_PREPARING;
        m_image.bChartView = TRUE;
        std::memset(&m_nvi, 0, sizeof m_nvi);
        gr_InitGC(&m_nvi.GrContext, W, H, m_pixels.data());
        gr_ResetRotationContext(&m_nvi.RotContext);
        m_nvi.CenterOffset = POINT{W / 2, H / 2};
        m_nvi.nChartScale = 14;
        T_CHART_vSetRenderImage(&m_image);
        std::memset(&m_map, 0, sizeof m_map);
        m_map.sRecordContext.sChartContext.ChartId = -1;
    }
    void TearDown() override
    {
        T_CHART_vResetRenderForTest();
        U_CHART_GENERIC_vResetForTest();
        H_DATABASE_vInit();
    }
    ERRORCODE Render() { return T_CHART_eRenderDetailedMap(&m_map, nullptr, &m_nvi, CHART_TYPE_MAIN); }
    // y up, as the raster layer draws.
    COLOR Pixel(S32 x, S32 y) const { return m_pixels[(size_t)(H - 1 - y) * W + x]; }
    static void SetBool(FOURCHARID id, BOOLEAN v) { H_DATABASE_bUpdateValueBoolean(id, v, P_NORMAL); }

    std::vector<COLOR> m_pixels;
    BITMAP m_bitmap{};
    CHART_IMAGE m_image{};
    NAV_VIEW_INFO m_nvi{};
    MAPCONTEXT2 m_map{};
};

// ---- Callback chain and publication ----

TEST_F(ChartDetailedRender, GridThenPublishAtTheFirstLayerThatIsNeitherAreaNorCoastline)
{
    // Given the test name, 38 and 62 are area or coastline codes, 61 is the first other code, and
    // 92 and 60 come after it.
    g_walk.codes = {38, 62, 61, 92, 60};
    ASSERT_EQ(Render(), T_CHART_STATUS_DONE);
    const std::vector<PL_LAYERCODE_CALLBACK> want = {
        T_CHART_vLayerCodeCallbackLatLonLines, T_CHART_vLayerCodeCallbackLatLonLines,
        T_CHART_vLayerCodeCallbackHidden, // the grid ran at 61, the publish waits past 61
        nullptr, nullptr};
    EXPECT_EQ(g_walk.after, want);
    EXPECT_EQ(m_image.nChartScale, 14);
    EXPECT_TRUE(T_CHART_pState()->stateMain.bBitmapUpdateAvailable);
    EXPECT_TRUE(T_CHART_pState()->stateLeft.bBitmapUpdateAvailable);
    EXPECT_TRUE(L_SEMA_bSignalled(SEMA_VIEW_UPDATE));
}

TEST_F(ChartDetailedRender, AllAreaLayersPublishOnlyThroughTheFinalCall)
{
    g_walk.codes = {38, 62, 42};
    ASSERT_EQ(Render(), T_CHART_STATUS_DONE);
    for (auto cb : g_walk.after)
        EXPECT_EQ(cb, T_CHART_vLayerCodeCallbackLatLonLines);
    EXPECT_EQ(m_image.nChartScale, 14);
    EXPECT_EQ(T_CHART_pRenderWindow()->LayerCodeCallback, nullptr);
}

// The layers draw through the colour table's chart section, as on the unit; the
// background is the table's own entry 100. By day that is the deep-water white,
// which the deep depth areas (not filled by day) show through.
TEST_F(ChartDetailedRender, WithoutPhotosTheImageIsClearedToTheBackgroundFirst)
{
    T_CHART_vHandlePaletteChange(1);
    gr_SetColorPalette(gCOLOR_pcolColorTable + 148);
    g_walk.codes = {92};
    ASSERT_EQ(Render(), T_CHART_STATUS_DONE);
    EXPECT_EQ(Pixel(5, 0), gr_colResolve(92 % 16)); // the walk's band
    // These points lie outside layer 0's band, so they show whatever filled the image before the
    // walk drew.
    for (const auto& [x, y] : {std::pair{5, H - 1}, std::pair{W - 1, H / 2}}) {
        EXPECT_EQ(Pixel(x, y), gCOLOR_pcolColorTable[100]);
        EXPECT_EQ(Pixel(x, y), acCartographyPaletteWhiteBackground[15]) << "deep water";
    }
}

TEST_F(ChartDetailedRender, LandPhotoStyleWaitsPastLandThenFillsWhatNoAreaCovered)
{
    // The land overlay style, with the photo switch on and a "SPOT" value, chains in the photo
    // stage ahead of the fill, the grid and publication.
    T_CHART_pState()->eOverlayStyle = DERIZAVO_OVERLAY_LAND;
    SetBool(FCID_IPEN, TRUE);
    H_DATABASE_bUpdateValueU32(FCID_SPOT, 40, P_NORMAL);
    g_walk.codes = {62, 38, 62, 61, 92};
    ASSERT_EQ(Render(), T_CHART_STATUS_DONE);
    const std::vector<PL_LAYERCODE_CALLBACK> want = {
        T_CHART_vLayerCodeCallbackDrawAerialPhotos,     // 62 waits
        T_CHART_vLayerCodeCallbackFillUnfilledAreas,    // photos done (none), fill waits at 38
        T_CHART_vLayerCodeCallbackFillUnfilledAreas,    // and at 62
        T_CHART_vLayerCodeCallbackHidden,               // 61: fill, grid, publish waits
        nullptr};
    EXPECT_EQ(g_walk.after, want);
    // No background clear under land photos; the fill at 61 painted every uncovered pixel with entry 15.
    EXPECT_EQ(Pixel(5, H - 1), gr_colResolve(15));
    EXPECT_EQ(Pixel(5, 4 * kBand), gr_colResolve(92 % 16)); // drawn after the fill
}

// This calls the photo stage directly under the overlay style that the reset leaves.
TEST_F(ChartDetailedRender, PhotoStageInstalledUnderHiddenStyleDoesNothing)
{
    PLTK_WINDOWINFO wl{};
    wl.LayerCodeCallback = T_CHART_vLayerCodeCallbackDrawAerialPhotos;
    T_CHART_vLayerCodeCallbackDrawAerialPhotos(&wl, 92);
    // The stage neither advances itself nor publishes a scale.
    EXPECT_EQ(wl.LayerCodeCallback, T_CHART_vLayerCodeCallbackDrawAerialPhotos);
    EXPECT_EQ(m_image.nChartScale, T_CHART_SCALE_PREPARING);
}

// ---- Plot options ----

TEST_F(ChartDetailedRender, SafetyContourInTheDepthUnitTruncatedAndBounded)
{
    struct Case {
        bool present;
        float metres;
        U32 unit;
        UCHAR want;
    } cases[] = {
        {false, 0, U_METRES, 0}, {true, 10.0f, U_METRES, 10}, {true, 10.0f, U_FEET, 32},
        {true, 300.0f, U_METRES, 255}, {true, -5.0f, U_METRES, 0},
    };
    g_walk.codes = {92};
    for (const Case& c : cases) {
        // The database is wiped for each case so that no depth from an earlier case carries over;
        // this also wipes the depth unit, which is rewritten just after.
        H_DATABASE_vInit();
        H_DATABASE_bUpdateValueU32(FCID_SUDP, c.unit, P_NORMAL);
        if (c.present)
            H_DATABASE_bUpdateValueFloat(FCID_SCSD, c.metres, P_NORMAL);
        ASSERT_EQ(Render(), T_CHART_STATUS_DONE);
        EXPECT_EQ(g_walk.safety, c.want) << c.metres << " m, unit " << c.unit;
    }
}

// Under the black-background palette the engine is told night, so that its
// texts and lines take the palette's light colour (they were drawn in the
// dark colour 0 on dark ground).
TEST_F(ChartDetailedRender, DisplayModeFollowsThePalette)
{
    struct Case {
        bool present;
        U32 palette;
        PL_DISPLAYMODE want;
    } cases[] = {{false, 0, PL_DISPMODE_DAY}, {true, 1, PL_DISPMODE_DAY}, {true, 3, PL_DISPMODE_NIGHT}};
    g_walk.codes = {92};
    for (const Case& c : cases) {
        // The palette entry is deleted for each case so that the absent case really has no entry.
        H_DATABASE_vDeleteEntry(FCID_SPAL);
        if (c.present)
            H_DATABASE_bUpdateValueU32(FCID_SPAL, c.palette, P_NORMAL);
        ASSERT_EQ(Render(), T_CHART_STATUS_DONE);
        EXPECT_EQ(g_walk.dispMode, c.want) << "palette " << c.palette;
    }
}

TEST_F(ChartDetailedRender, SpotSoundingsSwitchLayer140AndGroup0)
{
    // The database keeps its values between the three renders, so each render sees every setting
    // made before it.
    g_walk.codes = {92};
    SetBool(FCID_SCSS, TRUE);
    ASSERT_EQ(Render(), T_CHART_STATUS_DONE);
    EXPECT_TRUE(ch2_IsLayerOn(&m_map, 140));
    EXPECT_TRUE(T_CHART_pRenderWindow()->pltGroupOn[0]);
    SetBool(FCID_SCSS, FALSE);
    ASSERT_EQ(Render(), T_CHART_STATUS_DONE);
    EXPECT_FALSE(ch2_IsLayerOn(&m_map, 140));
    EXPECT_FALSE(T_CHART_pRenderWindow()->pltGroupOn[0]);
    // With no detail level stored the engine is told user detail, and a stored level of 3 selects
    // detailed.
    EXPECT_EQ(g_walk.detail, PL_USER);
    H_DATABASE_bUpdateValueS32(FCID_SCDL, 3, P_NORMAL);
    ASSERT_EQ(Render(), T_CHART_STATUS_DONE);
    EXPECT_EQ(g_walk.detail, PL_DETAILED);
}

// ---- Abort paths ----

TEST_F(ChartDetailedRender, MailThatAbortsStopsTheRenderAtTheNextCheckpoint)
{
    g_walk.codes = {38, 38, 92};
    // The first checkpoint is item 64 of layer 0, so one checkpoint and one recorded layer mean
    // the abort was taken at the first chance.
    g_walk.itemsPerLayer = 200;
    T_CHART_pState()->bAbortDetailedRender = TRUE; // what the settings mail's handler leaves
    L_SEMA_Signal(SEMA_MBOX_CHART);
    EXPECT_EQ(Render(), T_CHART_STATUS_ABORTED);
    EXPECT_EQ(g_walk.checkpoints, 1);
    EXPECT_EQ(g_walk.after.size(), 1u);
    // The checkpoint clears the abort flag once it has acted on it, so the next render is not
    // stopped by the same request.
    EXPECT_FALSE(T_CHART_pState()->bAbortDetailedRender);
    EXPECT_EQ(m_image.nChartScale, T_CHART_SCALE_PREPARING); // never published
}

TEST_F(ChartDetailedRender, MailThatChangesNothingLetsTheRenderFinish)
{
    g_walk.codes = {38, 92};
    g_walk.itemsPerLayer = 200;
    // With the abort flag clear, the mail is only taken from the box and the walk goes on to the
    // end.
    L_SEMA_Signal(SEMA_MBOX_CHART);
    EXPECT_EQ(Render(), T_CHART_STATUS_DONE);
    EXPECT_FALSE(L_SEMA_bSignalled(SEMA_MBOX_CHART));
}

TEST_F(ChartDetailedRender, FailuresOfTheWalk)
{
    struct Case {
        ERRORCODE status;
        ERRORCODE want;
        bool cardGone;
    } cases[] = {
        {CH2_STATUS_CARD_REMOVED, T_CHART_STATUS_ABORTED, true},
        {CH2_STATUS_ABORTED, T_CHART_STATUS_ABORTED, false},
        {CH2_STATUS_BAD_RECORD, CH2_STATUS_BAD_RECORD, false},
    };
    for (const Case& c : cases) {
        T_CHART_pState()->bChartCardGone = FALSE;
        m_image.nChartScale = T_CHART_SCALE_PREPARING;
        // Each case resets the walk, the card flag and the scale, because all three cases share
        // one fixture.
        g_walk = FakeWalk{};
        g_walk.codes = {38, 38, 92};
        // Layer 0 draws and layer 1 fails, so the image is left part-drawn.
        g_walk.failAtLayer = 1;
        g_walk.failStatus = c.status;
        // A lost card and an engine abort both come back as an abort, but only a lost card sets
        // the card-gone flag. Any other status is passed back unchanged.
        EXPECT_EQ(Render(), c.want) << std::hex << c.status;
        EXPECT_EQ(T_CHART_pState()->bChartCardGone, c.cardGone ? TRUE : FALSE) << std::hex << c.status;
        EXPECT_EQ(m_image.nChartScale, T_CHART_SCALE_PREPARING) << "an incomplete image has no scale";
    }
}

// ---- Pause handshake with the view task ----

class ChartCheckpoint : public ::testing::Test {
protected:
    tsupport::ClockMode m_clock{true};
    void SetUp() override { FreshChartTask(); }
};

TEST_F(ChartCheckpoint, PauseRequestAnsweredGoesOn)
{
    // The awake signal is already there, so the checkpoint's wait for the view task returns at
    // once.
    L_SEMA_Signal(SEMA_CHART_SLEEP);
    L_SEMA_Signal(SEMA_CHART_AWAKE); // the view task finished at once
    EXPECT_FALSE(T_CHART_bCheckpointDetailed());
    EXPECT_FALSE(L_SEMA_bSignalled(SEMA_CHART_SLEEP));
    // The first call used up the sleep request, so the second finds nothing to answer.
    EXPECT_FALSE(T_CHART_bCheckpointDetailed()); // nothing pending any more
}

TEST_F(ChartCheckpoint, PauseRequestNeverAnsweredStopsAfter5000Ticks)
{
    L_SEMA_Signal(SEMA_CHART_SLEEP);
    std::atomic<int> result{-1};
    const U32 waiters = L_CLOCK_ManualWaiters();
    // The checkpoint runs on its own thread, because it blocks on the manual clock.
    tsupport::ClockThread chart([&] { result = T_CHART_bCheckpointDetailed() ? 1 : 0; },
                                [] { L_SEMA_Signal(SEMA_CHART_AWAKE); });
    // This waits until that thread is blocked on the manual clock, or has already finished, so
    // that the clock is not advanced before the wait starts.
    ASSERT_TRUE(tsupport::WaitUntil([&] { return L_CLOCK_ManualWaiters() > waiters || chart.Done(); }, 5000));
    L_CLOCK_Advance(4999);
    EXPECT_EQ(result.load(), -1);
    // The 5000th tick times the wait out, and a timed-out pause tells the render to stop.
    L_CLOCK_Advance(1);
    EXPECT_TRUE(chart.WaitUntilDone(5000)) << "still waiting at 5000 ticks";
    chart.Finish();
    EXPECT_EQ(result.load(), 1);
}

TEST_F(ChartCheckpoint, AbortFlagLeftByMailStopsOnceAndIsCleared)
{
    T_CHART_pState()->bAbortDetailedRender = TRUE;
    EXPECT_TRUE(T_CHART_bAbortDetailedRender());
    L_SEMA_Signal(SEMA_MBOX_CHART);
    // With the flag set and the mail pending, the checkpoint says stop once and clears the flag.
    EXPECT_TRUE(T_CHART_bCheckpointDetailed());
    EXPECT_FALSE(T_CHART_bAbortDetailedRender());
    EXPECT_FALSE(T_CHART_bCheckpointDetailed());
}

TEST_F(ChartCheckpoint, BackgroundRenderBelowScale8OrWithoutChartsDoesNothing)
{
    T_CHART_pState()->bChartsAvailable = TRUE;
    // A fixed position and heading, with the charts marked available, leave only the scale and the
    // chart type to decide the first two calls.
    H_DATABASE_bUpdateValueS32(FCID_SCOR, 0, P_NORMAL);
    H_DATABASE_bUpdateValueS32(FCID_ILAT, 1000, P_NORMAL);
    H_DATABASE_bUpdateValueS32(FCID_ILON, 1000, P_NORMAL);
    H_DATABASE_bUpdateValueFloat(FCID_IHDG, 0.0f, P_NORMAL);
    EXPECT_FALSE(T_CHART_bBackgroundRender(7, CHART_TYPE_POPUP));
    EXPECT_FALSE(T_CHART_bBackgroundRender(14, CHART_TYPE_WEATHER));
    T_CHART_pState()->bChartsAvailable = FALSE;
    EXPECT_FALSE(T_CHART_bBackgroundRender(14, CHART_TYPE_POPUP));
    // A refused background render never marks a detailed render as in progress.
    EXPECT_FALSE(T_CHART_pState()->bDetailedRenderingInProgress);
}

// ---- Quick outline render ----

// The outline of the writer's dense card, drawn once whole and once in slices.
// For the slices the view is flagged as changed while rendering, so every
// check every 64 vectors asks whether the chart view is still up; that answer
// (yes) costs 150 ms on the manual clock, and the slice ends there.
BOOLEAN StillAChartViewAfter150ms(S32)
{
    // The view change is only noticed after this time has passed, so each check that calls this
    // spends the slice's time and ends the slice.
    L_CLOCK_Advance(150);
    return TRUE;
}
// Answers at once without touching the clock, so the render has to stop on this answer alone.
BOOLEAN NoLongerAChartView(S32) { return FALSE; }

class ChartFastRender : public ::testing::Test {
protected:
    tsupport::ClockMode m_clock{true};
    void SetUp() override
    {
        FreshChartTask();
        m_dir = tsupport::MakeTempDir("chart_fast");
        const std::string cmd =
            std::string(TARROW_PYTHON) + " " + TARROW_CHARTCARD_PY + " --dense 200 " + m_dir + " > /dev/null";
        // The script writes the dense card into the temporary folder, and a non-zero exit fails
        // the fixture before any test runs.
        ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    }
    void TearDown() override
    {
        tview::ResetState();
        // The services table is a local in Draw, so it is unset here before the fixture goes away.
        T_CHART_vSetServices(nullptr);
        U_CHART_CACHE_vInit();
        tsupport::RemoveTree(m_dir);
    }
    // Opens the card afresh (nothing cached) and draws its outline; the calls it took.
    int Draw(std::vector<COLOR>* pPixels, bool bSliced)
    {
        U_CHART_CACHE_vInit();
        std::vector<MAPHEADER2> headers(16);
        SINT chartId = -1, maps = 0;
        EXPECT_EQ(U_CHART_RENDER_eOpenCardFolder(m_dir.c_str(), &chartId, headers.data(), 16, &maps),
                  CH2_STATUS_SUCCESS);
        U_CHART_RENDER_VIEW view;
        U_CHART_RENDER_vDefaultView(&view);
        // These are static so that the map and view stored in m_map and m_nvi are still valid
        // after Draw returns, when the second test renders with them.
        static MAPCONTEXT2 map;
        static RESOURCECONTEXT2 res;
        EXPECT_EQ(U_CHART_RENDER_eSetUpMap(chartId, &headers[0], &view, W, H, &map, &res), CH2_STATUS_SUCCESS);
        ch2_SetAllLayersOn(&map); // the card's three outline layers alone stay under one check
        pPixels->assign((size_t)W * H, 0x1234);
        static NAV_VIEW_INFO nvi;
        nvi = NAV_VIEW_INFO{};
        m_map = &map;
        m_nvi = &nvi;
        gr_InitGC(&nvi.GrContext, W, H, pPixels->data());
        gr_ResetRotationContext(&nvi.RotContext);
        nvi.ptCenterRel = POINT{W / 2, H / 2};
        nvi.CenterOffset = POINT{W / 2, H / 2};
        nvi.nWindowWidth = W;
        nvi.nWindowHeight = H;
        tview::ResetState();
        T_CHART_SERVICES services{};
        services.nav.pfnIsMyChartView = StillAChartViewAfter150ms;
        T_CHART_vSetServices(&services);
        if (bSliced)
            T_VIEW_vFlagViewChanged();
        int calls = 1;
        // The first call starts a fresh outline, and each later call with TRUE resumes the one
        // that was stopped.
        ERRORCODE e = T_CHART_eRenderFastMap(&map, &nvi, FALSE);
        // The cap of 10000 calls keeps a render that never finishes from hanging the test; the
        // check below then fails.
        while (e == T_CHART_STATUS_ABORTED && calls < 10000) {
            calls++;
            e = T_CHART_eRenderFastMap(&map, &nvi, TRUE);
        }
        EXPECT_EQ(e, T_CHART_STATUS_DONE);
        EXPECT_EQ(T_CHART_eRenderFastMap(&map, &nvi, TRUE), T_CHART_STATUS_DONE) << "a finished outline stays finished";
        return calls;
    }
    std::string m_dir;
    MAPCONTEXT2* m_map = nullptr;
    NAV_VIEW_INFO* m_nvi = nullptr;
};

TEST_F(ChartFastRender, SlicesResumeWhereTheyStoppedAndDrawTheSameOutline)
{
    std::vector<COLOR> whole, sliced;
    // With no view change flagged the outline never stops, so one call draws it whole.
    EXPECT_EQ(Draw(&whole, false), 1);
    const int calls = Draw(&sliced, true);
    EXPECT_GT(calls, 1);
    size_t inked = 0;
    for (COLOR c : whole)
        inked += c != 0x1234;
    EXPECT_GT(inked, 0u);
    // The sliced outline must match the whole one pixel for pixel, which shows that each slice
    // resumed exactly where the last one stopped.
    EXPECT_TRUE(whole == sliced);
}

TEST_F(ChartFastRender, LeavingTheChartViewStopsTheSliceWithoutWaitingForTheClock)
{
    std::vector<COLOR> pixels;
    // The pixels are not used; this call only opens the card and sets m_map and m_nvi.
    Draw(&pixels, false); // sets up the card; then a fresh outline with the view gone
    T_CHART_SERVICES services{};
    services.nav.pfnIsMyChartView = NoLongerAChartView;
    T_CHART_vSetServices(&services);
    T_VIEW_vFlagViewChanged();
    // A fresh outline, not a resumed one, stops as soon as the view is reported gone.
    EXPECT_EQ(T_CHART_eRenderFastMap(m_map, m_nvi, FALSE), T_CHART_STATUS_ABORTED);
}

// ---- Blends ----

TEST(ChartBlend, OverlayPixelCases)
{
    struct Case {
        COLOR base, overlay;
        U8 a;
        COLOR want;
    } cases[] = {
        {Rgb(3, 7, 9), 0xF81F, 255, Rgb(3, 7, 9)},            // magenta shows the base
        {Rgb(3, 7, 9), 0xF81F, 0, Rgb(3, 7, 9)},
        {Rgb(0, 0, 0), Rgb(31, 0, 0), 255, Rgb(30, 0, 0)},    // truncating division
        {Rgb(0, 0, 0), Rgb(31, 63, 31), 255, Rgb(30, 62, 30)},
        {Rgb(31, 63, 31), Rgb(0, 0, 0), 0, Rgb(31, 63, 31)},  // a = 0 keeps the base
        {Rgb(31, 0, 0), Rgb(0, 0, 31), 128, Rgb(15, 0, 15)},
        {Rgb(10, 20, 30), Rgb(20, 40, 10), 64, Rgb(12, 25, 25)},
        {Rgb(31, 63, 30), Rgb(31, 63, 31), 255, Rgb(31, 63, 30)}, // 0xFFFF is not magenta; 0xF81E neither
        {Rgb(0, 0, 0), 0xF81E, 255, Rgb(30, 0, 29)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(T_CHART_colBlendOverlayPixel(c.base, c.overlay, c.a), c.want)
            << std::hex << c.base << " " << c.overlay << " a=" << std::dec << (int)c.a;
        COLOR out = 0;
        // The one-pixel pass has to agree with the single-pixel rule.
        T_CHART_vBlendOverlay(&out, &c.base, &c.overlay, 1, c.a);
        EXPECT_EQ(out, c.want);
    }
}

TEST(ChartBlend, PassOverManyPixelsMatchesThePixelRule)
{
    // 4099 leaves a remainder for any batch width that is a power of two greater than 1.
    std::vector<COLOR> base(4099), over(4099), out(4099);
    for (size_t i = 0; i < base.size(); i++) {
        base[i] = (COLOR)(i * 7919u);
        // Every fifth overlay pixel is the transparent colour, so the pass also meets transparent
        // pixels at positions that keep shifting.
        over[i] = i % 5 == 0 ? T_CHART_OVERLAY_TRANSPARENT : (COLOR)(i * 104729u);
    }
    T_CHART_vBlendOverlay(out.data(), base.data(), over.data(), (U32)out.size(), 153);
    for (size_t i = 0; i < out.size(); i++)
        ASSERT_EQ(out[i], T_CHART_colBlendOverlayPixel(base[i], over[i], 153)) << i;
}

TEST(ChartBlend, PhotoPixelCases)
{
    // a = "SPOT" x 255 / 100: 0 takes the photo, 100 keeps the chart at 255/256.
    struct Case {
        COLOR chart, photo;
        S32 spot;
        COLOR want;
    } cases[] = {
        {Rgb(31, 63, 31), Rgb(1, 2, 3), 0, Rgb(1, 2, 3)},
        {Rgb(31, 63, 31), Rgb(0, 0, 0), 100, Rgb(30, 62, 30)},
        {Rgb(0, 0, 0), Rgb(31, 63, 31), 100, Rgb(0, 0, 0)},
        {Rgb(0, 0, 0), Rgb(31, 63, 31), 60, Rgb(12, 25, 12)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(T_CHART_colBlendPhotoPixel(c.chart, c.photo, c.spot * 255 / 100), c.want) << c.spot;
}

} // namespace
