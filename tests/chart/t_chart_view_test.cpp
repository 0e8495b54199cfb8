// The chart pane draw: position checks, pop-up, auto zoom, data-box centre,
// saved-copy reuse and the status lines, with the cache and renderers stood in.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "chart/t_chart.h"
#include "chart/t_chart_state.h"
#include "chart/t_chart_view.h"
#include "chart/u_chart_cache.h"
#include "chart_files.h"
#include "chart/u_chart_generic.h"
#include "core/h_database.h"
#include "core/h_items.h"
#include "core/u_lang_texts.h"
#include "geo/u_convert.h"
#include "graphics/g_buffers.h"
#include "graphics/g_color.h"
#include "graphics/g_truetype.h"
#include "kernel/l_kernel.h"
#include "kernel/l_sema.h"
#include "platform/p_ids.h"
#include "t_chart_state_support.h"
#include "t_chart_task_support.h"

using namespace chart_test;

namespace {

// The colour that the fake lookup paints over the clip area. PaneIs(kImage) therefore shows that a
// lookup's pixels reached the pane.
constexpr COLOR kImage = 0x1234;

struct Fake {
    BOOLEAN bPositionOk = TRUE;
    S32 nRotation = 0;
    S32 dx = 0;                 // boat moved east, map metres
    BOOLEAN bImage = TRUE;      // the cache has a covering image
    S32 nImagePpm = -1;         // pixels per MMM the image reports; -1: keep the pane's
    int lookups = 0;
    POINT lastLookupCentre{};
    // The non-null string arrays passed to the last status-line call, in argument order.
    std::vector<const ARRAY_OF_STRING_PTRS*> strings;
} g;

// Reports a fixed position of lat 5000000 and lon 1000000 + dx, with heading 90. The return value
// decides whether the pane treats the position as usable.
BOOLEAN CheckErrors(S32* lat, S32* lon, float* hdg)
{
    *lat = 5000000;
    *lon = 1000000 + g.dx;
    *hdg = 90.0f;
    return g.bPositionOk;
}
S32 Orientation(BOOLEAN) { return g.nRotation; }
BOOLEAN NoOffsetAngle(BOOLEAN, float, BOOLEAN, float*) { return FALSE; }
BOOLEAN NoOffsetDistance(NAV_VIEW_INFO*, float*, float*, BOOLEAN) { return FALSE; }
S32 NoAutoRange(const POINT*, const POINT*, U32, U32) { return 0; }
// Counts the call and notes the centre it was asked for. When an image exists, it paints the
// inclusive clip rectangle with kImage, optionally replaces the pixels per MMM, and reports the
// image as covered and complete.
BOOLEAN Lookup(NAV_VIEW_INFO* nvi, S32, S32, BOOLEAN* over, BOOLEAN* covered, BOOLEAN* complete, BOOLEAN, U32)
{
    g.lookups++;
    g.lastLookupCentre = nvi->ptCenterMM;
    if (!g.bImage)
        return FALSE;
    BITMAP* b = nvi->pBitmap;
    for (S32 y = b->s32ClipBottom; y <= b->s32ClipTop; y++)
        for (S32 x = b->s32ClipLeft; x <= b->s32ClipRight; x++)
            *G_BITMAP_pcolLogical(b, x, y) = kImage;
    if (g.nImagePpm >= 0)
        nvi->nPixelsPerMMM = g.nImagePpm;
    *over = FALSE;
    *covered = TRUE;
    *complete = TRUE;
    return TRUE;
}
// View finder that always reports no map.
ERRORCODE NoView(CHART_FILETYPE, S32, const POINT*, MAPCONTEXT2*, POINT*, S32, S32*, BOOLEAN*, BOOLEAN)
{
    return T_CHART_STATUS_NO_MAP;
}
// Fast render that finishes in its first slice.
ERRORCODE FastDone(MAPCONTEXT2*, NAV_VIEW_INFO*, BOOLEAN) { return T_CHART_STATUS_DONE; }
// Records which of the three string arrays were passed, dropping the null ones.
void Strings(BITMAP*, WINDOW_SPECIFICATION_POINTER, S32, const ARRAY_OF_STRING_PTRS* a, const ARRAY_OF_STRING_PTRS* b,
             const ARRAY_OF_STRING_PTRS* c)
{
    g.strings.clear();
    for (auto* p : {a, b, c})
        if (p != nullptr)
            g.strings.push_back(p);
}

// Positional aggregate, so the order here must match the field order of T_CHART_VIEW_CALLS.
const T_CHART_VIEW_CALLS kFake = {CheckErrors, Orientation, NoOffsetAngle, NoOffsetDistance, NoAutoRange,
                                  Lookup,      NoView,      FastDone,      Strings};

// The quick outline of slot 0's chart, drawn in slices: each slice's
// bContinue, and how many slices stop short before it ends.
struct Outline {
    std::vector<BOOLEAN> slices;
    // Slices left to return T_CHART_STATUS_ABORTED before the slices start returning done.
    int nShort = 0;
    std::function<void()> duringSlice; // run inside the next slice
} g_outline;

// Chooses chart id 0 with a view height of 1 and reports done, so that the quick outline draws
// slot 0's chart.
ERRORCODE ChooseSlotZero(CHART_FILETYPE, S32, const POINT*, MAPCONTEXT2* ctx, POINT*, S32, S32*, BOOLEAN*, BOOLEAN)
{
    ctx->sRecordContext.sChartContext.ChartId = 0;
    ctx->sChartView.ulViewSizeY = 1;
    return T_CHART_STATUS_DONE;
}
ERRORCODE OutlineSlice(MAPCONTEXT2*, NAV_VIEW_INFO*, BOOLEAN bContinue)
{
    g_outline.slices.push_back(bContinue);
    // std::exchange empties duringSlice before it runs, so the hook fires in one slice only.
    if (auto run = std::exchange(g_outline.duringSlice, nullptr))
        run();
    if (g_outline.nShort > 0) {
        g_outline.nShort--;
        return T_CHART_STATUS_ABORTED;
    }
    return T_CHART_STATUS_DONE;
}
// Same as kFake apart from the view finder and the fast render, which drive the slot-0 outline.
const T_CHART_VIEW_CALLS kOutline = {CheckErrors, Orientation,    NoOffsetAngle, NoOffsetDistance, NoAutoRange,
                                     Lookup,      ChooseSlotZero, OutlineSlice,  Strings};


class ChartView : public ::testing::Test {
protected:
    // The pixel storage behind bmp. Tests clear it with memset to tell new drawing from old.
    SCREEN_BUFFER page;
    BITMAP bmp;
    WINDOW_SPECIFICATION ws{};

    void SetUp() override
    {
        static std::once_flag once;
        // Kernel, database, font and conversion setup run once per process. The database is not
        // reset between tests, so SetUp deletes the keys the tests read instead.
        std::call_once(once, [] {
            L_KERNEL_vInit();
            H_DATABASE_vInit();
            G_TRUETYPE_bInit();
            U_CONVERT_vInitialiseConversionUtility();
        });
        g = Fake{};
        T_CHART_vResetStateForTest();
        U_CHART_GENERIC_vResetForTest();
        T_CHART_vSetServices(nullptr);
        T_CHART_VIEW_vSetCalls(&kFake);
        G_BUFFERS_pCreateBitmap(SCREEN_WIDTH, SCREEN_HEIGHT, &bmp, page);
        memset(page, 0, sizeof page);
        // The tests compare the background against entry 100, so it gets a fixed non-zero colour
        // that a zeroed page does not match.
        gCOLOR_pcolColorTable[100] = 0x0841;
        // Deleted so that each test starts with these keys absent.
        for (FOURCHARID f : {FCID_SAZM, FCID_IAZR, FCID_IARO, FCID_ISOG, FCID_CMNU, FCID_SCON, FCID_SCOT, FCID_ICAC,
                             FCID_INIP, FCID_ICPM})
            H_DATABASE_vDeleteEntry(f);
        H_DATABASE_bUpdateValueU32(FCID_SCOR, 0, P_NORMAL);
        H_DATABASE_bUpdateValueS32(FCID_SNCS, 20, P_NORMAL);
        T_CHART_pState()->bChartsAvailable = TRUE;
        ws.currentLayer = CHART_VIEW_PRIORITY;
        ws.activeWindow = SPLIT_FULL_WINDOW;
        ws.drawWindowType = SPLIT_FULL_WINDOW;
        // The draw window spans the whole screen.
        ws.drawWindow = {0, SCREEN_HEIGHT - 1, SCREEN_WIDTH - 1, 0};
    }
    void TearDown() override { T_CHART_VIEW_vSetCalls(nullptr); }
    void Draw() { T_CHART_vDrawChartView(&bmp, &ws); }
    COLOR At(S32 x, S32 y) const { return *G_BITMAP_pcolLogical(&bmp, x, y); }
    // Samples every 7th pixel in each direction, which is enough to tell a filled pane from a
    // background one.
    BOOLEAN PaneIs(COLOR c) const
    {
        for (S32 y = 0; y < SCREEN_HEIGHT; y += 7)
            for (S32 x = 0; x < SCREEN_WIDTH; x += 7)
                if (At(x, y) != c)
                    return FALSE;
        return TRUE;
    }
};

TEST_F(ChartView, WithoutAPositionThePaneIsBackgroundOnly)
{
    g.bPositionOk = FALSE;
    Draw();
    // With no usable position, the pane gets only the background: no lookup and no status line.
    EXPECT_TRUE(PaneIs(gCOLOR_pcolColorTable[100]));
    EXPECT_EQ(0, g.lookups);
    EXPECT_TRUE(g.strings.empty());
}

TEST_F(ChartView, PopUpChartKeepsThePaneBlankWhileItsMenuIsUp)
{
    struct {
        U32 menu;
        BOOLEAN stillEnabled;
    } cases[] = {{13, TRUE}, {7, FALSE}};
    for (auto& c : cases) {
        memset(page, 0, sizeof page);
        g.lookups = 0;
        T_CHART_vEnableChartInPopupWindow(TRUE);
        H_DATABASE_bUpdateValueU32(FCID_CMNU, c.menu, P_NORMAL);
        Draw();
        EXPECT_EQ(c.stillEnabled, T_CHART_pState()->bHasChartInPopupWindow) << c.menu;
        EXPECT_EQ(c.stillEnabled ? 0 : 1, g.lookups) << c.menu;
        EXPECT_TRUE(PaneIs(c.stillEnabled ? gCOLOR_pcolColorTable[100] : kImage)) << c.menu;
    }
}

TEST_F(ChartView, AutoZoomBySpeed)
{
    struct {
        double mph;
        S32 scale; // 20 = left as it was
    } cases[] = {{5.9, 20}, {6.0, 13}, {20.0, 13}, {20.5, 14}, {49.0, 14}, {49.1, 15}};
    H_DATABASE_bUpdateValueBoolean(FCID_SAZM, TRUE, P_NORMAL);
    H_DATABASE_bUpdateValueBoolean(FCID_IAZR, TRUE, P_NORMAL);
    for (auto& c : cases) {
        H_DATABASE_bUpdateValueS32(FCID_SNCS, 20, P_NORMAL);
        // Converts mph to metres per second by dividing by the mph in one metre per second.
        H_DATABASE_bUpdateValueFloat(FCID_ISOG, (float)(c.mph / 2.2369362920544025), P_NORMAL);
        T_CHART_pState()->bUpdateAutoZoomScale = TRUE;
        Draw();
        S32 s = 0;
        H_DATABASE_bFetchS32(FCID_SNCS, &s, nullptr, nullptr);
        EXPECT_EQ(c.scale, s) << c.mph;
        EXPECT_EQ(c.scale == 20, T_CHART_pState()->bUpdateAutoZoomScale) << c.mph;
    }
}

TEST_F(ChartView, DataBoxesMoveTheCentreRight)
{
    struct {
        DATA_BOXES_OPTION option;
        S32 left, right;
    } cases[] = {{DATA_BOXES_ON, 320, 320}, {DATA_BOXES_OFF, 400, 400}, {DATA_BOXES_OVERLAY, 400, 400}};
    for (auto& c : cases) {
        T_CHART_pState()->eDataBoxOption = c.option;
        Draw();
        EXPECT_EQ(c.left, T_CHART_pState()->nBorderPixelsLeft) << c.option;
        EXPECT_EQ(c.right, T_CHART_pState()->nBorderPixelsRight) << c.option;
        EXPECT_EQ(240, T_CHART_pState()->nBorderPixelsBottom);
        EXPECT_EQ(240, T_CHART_pState()->nBorderPixelsTop);
    }
}

TEST_F(ChartView, SavedCopyServesAnUnchangedPane)
{
    // The first draw looks the image up and marks the saved copy complete. A second draw with the
    // page zeroed must refill the pane from that copy.
    Draw();
    ASSERT_EQ(1, g.lookups);
    EXPECT_TRUE(PaneIs(kImage));
    EXPECT_EQ(SBS_COMPLETE, T_CHART_pState()->stateMain.eSavedBitmapState);
    memset(page, 0, sizeof page);
    Draw();
    EXPECT_EQ(1, g.lookups);        // no second lookup
    EXPECT_TRUE(PaneIs(kImage));    // the pixels came from the saved copy
    // New pixels from the chart task force a lookup.
    T_CHART_pState()->stateMain.bBitmapUpdateAvailable = TRUE;
    Draw();
    EXPECT_EQ(2, g.lookups);
    // So does an invalidated copy.
    T_CHART_pState()->stateMain.bInvalidateSavedBitmap = TRUE;
    Draw();
    EXPECT_EQ(3, g.lookups);
}

TEST_F(ChartView, SavedCopyRulesForMovesTurnsAndScale)
{
    // Scale 20: 2^12 pixels per 2^20 map metres, half a pixel is 128 map metres.
    struct {
        const char* what;
        S32 dx;
        S32 rotation;
        S32 scale;
        bool redrawn;
    } cases[] = {
        {"still", 0, 0, 20, false},
        {"127 m east", 127, 0, 20, false},
        {"128 m east", 128, 0, 20, true},
        {"127 m west", -127, 0, 20, false},
        {"turned 4 degrees", 0, 4, 20, false},
        {"turned 5 degrees", 0, 5, 20, true},
        {"turned -4 degrees", 0, 356, 20, false},
        {"zoomed", 0, 0, 19, true},
    };
    for (auto& c : cases) {
        // The calls are set again for each case, which keeps every case on kFake.
        T_CHART_VIEW_vSetCalls(&kFake);
        g.dx = 0;
        g.nRotation = 0;
        g.lookups = 0;
        H_DATABASE_bUpdateValueS32(FCID_SNCS, 20, P_NORMAL);
        Draw();
        ASSERT_EQ(1, g.lookups);
        g.dx = c.dx;
        g.nRotation = c.rotation;
        H_DATABASE_bUpdateValueS32(FCID_SNCS, c.scale, P_NORMAL);
        // Up to 4 degrees of turn in either direction keeps the copy (356 counts as -4), 5 degrees
        // redraws it, and any scale change redraws it.
        Draw();
        EXPECT_EQ(c.redrawn ? 2 : 1, g.lookups) << c.what;
        // A kept picture keeps its centre, so the next lookup (forced) asks for the old one.
        if (!c.redrawn) {
            T_CHART_pState()->stateMain.bBitmapUpdateAvailable = TRUE;
            Draw();
            // The first draw's centre was lon 1000000 with dx 0, so a kept picture still asks for
            // that x.
            EXPECT_EQ(1000000, g.lastLookupCentre.x) << c.what;
        }
    }
}

TEST_F(ChartView, StatusStrings)
{
    // Charts reloading: "Loading Charts"; a map offset adds its line first.
    T_CHART_pState()->bChartsAvailable = FALSE;
    Draw();
    ASSERT_EQ(1u, g.strings.size());
    EXPECT_EQ(&Loading_Charts, g.strings[0]);
    T_CHART_pState()->bChartsAvailable = TRUE;
    // The map offset line replaces the single status string once the charts are available again.
    H_DATABASE_bUpdateValueS32(FCID_SCON, 5000, P_NORMAL);
    H_DATABASE_bUpdateValueS32(FCID_SCOT, 0, P_NORMAL);
    Draw();
    ASSERT_EQ(1u, g.strings.size());
    EXPECT_EQ(&Map_Offset_Active, g.strings[0]);
}

TEST_F(ChartView, NoImageOnTheVendorSourceShowsGridAndNoChart)
{
    U_CHART_GENERIC_vSetChartSourceRudiraras();
    ASSERT_TRUE(U_CHART_GENERIC_bIsChartRudiraras());
    g.bImage = FALSE;
    // Both pause and wake are set pending, so that seeing both signalled after one draw shows the
    // task was paused and then woken within that draw.
    L_SEMA_SetPending(SEMA_CHART_SLEEP);
    L_SEMA_SetPending(SEMA_CHART_AWAKE);
    Draw();
    // The chart task was paused for the quick render and woken again in the same call.
    EXPECT_TRUE(L_SEMA_bSignalled(SEMA_CHART_SLEEP));
    EXPECT_TRUE(L_SEMA_bSignalled(SEMA_CHART_AWAKE));
    // With no image on this source, the quick render finishes (SBS_COMPLETE) and the pane shows
    // "No Chart" as its only string.
    EXPECT_EQ(SBS_COMPLETE, T_CHART_pState()->stateMain.eSavedBitmapState);
    ASSERT_EQ(1u, g.strings.size());
    EXPECT_EQ(&No_Chart, g.strings[0]);
}

TEST_F(ChartView, NoImageOnTheBaseMapIsLoading)
{
    ASSERT_TRUE(U_CHART_GENERIC_bIsChartVantelo());
    g.bImage = FALSE;
    // On the base map, a missing image leaves the background and the string "Loading Charts".
    Draw();
    EXPECT_TRUE(PaneIs(gCOLOR_pcolColorTable[100]));
    ASSERT_EQ(1u, g.strings.size());
    EXPECT_EQ(&Loading_Charts, g.strings[0]);
}

// The quick outline's context holds places in the file it began on. Once a
// reload opened another file in its slot, the next draw does not go on where
// the outline stopped (at the old file's places in the new one) but starts it
// again.
TEST_F(ChartView, TheQuickOutlineGoesOnOnlyOnTheFileItBeganOn)
{
    DeviceRoot dev;
    // Two chart files of different sizes. In each round one is opened into slot 0, which the
    // asserts check by expecting slot 0 back.
    const std::string first = dev.Root() + "/app/FIRST.NV2", second = dev.Root() + "/app/SECOND.NV2";
    WriteFile(first, Pattern(40000));
    WriteFile(second, Pattern(4096));
    U_CHART_GENERIC_vSetChartSourceRudiraras();
    g.bImage = FALSE;
    for (const bool reopened : {false, true}) {
        U_CHART_CACHE_vInit();
        ASSERT_EQ(U_CHART_CACHE_u32OpenChartFile(DEVICE_MOVINAND, first.c_str(), CHART_FILETYPE_NV2), 0u);
        T_CHART_VIEW_vSetCalls(&kOutline);
        T_CHART_pState()->stateMain.bInvalidateSavedBitmap = TRUE;
        g_outline = Outline{};
        // One slice stops short, so the first draw leaves the outline in progress
        // (SBS_FAST_IN_PROGRESS).
        g_outline.nShort = 1;
        Draw();
        ASSERT_EQ(SBS_FAST_IN_PROGRESS, T_CHART_pState()->stateMain.eSavedBitmapState) << reopened;
        if (reopened) {
            U_CHART_CACHE_vCloseChartFile(0);
            ASSERT_EQ(U_CHART_CACHE_u32OpenChartFile(DEVICE_MOVINAND, second.c_str(), CHART_FILETYPE_NV2), 0u);
        }
        // Set pending, so that the reopened case can show the draw asked for another draw.
        L_SEMA_SetPending(SEMA_VIEW_UPDATE);
        Draw();
        if (reopened) {
            EXPECT_TRUE(L_SEMA_bSignalled(SEMA_VIEW_UPDATE)) << "a draw again at once";
            Draw();
        }
        // In the resumed case, the second draw continues with bContinue TRUE. Once the file is
        // reopened, the draws record only FALSE: the outline starts again.
        const std::vector<BOOLEAN> started = {FALSE, FALSE}, resumed = {FALSE, TRUE};
        EXPECT_EQ(g_outline.slices, reopened ? started : resumed) << reopened;
    }
    // Resets the cache so that no file opened here stays open for later tests.
    U_CHART_CACHE_vInit();
}

// A reload of the charts waits for the chart reads of a quick outline's
// slice under way: the tables and files stay as they were until the slice
// ends, and a draw meanwhile does not wait but goes without charts.
TEST_F(ChartView, AReloadWaitsForTheSliceOfAQuickOutlineUnderWay)
{
    DeviceRoot dev;
    U_CHART_GENERIC_vSetChartSourceRudiraras();
    g.bImage = FALSE;
    T_CHART_VIEW_vSetCalls(&kOutline);
    std::atomic<bool> reloaded{false};
    std::thread reload;
    bool heldOff = false, turnedAway = false;
    // Runs inside the outline's slice. It starts a reload on another thread and waits until that
    // reload has begun or finished. It then records whether the tables were still held and whether
    // new chart reads are refused.
    g_outline.duringSlice = [&] {
        reload = std::thread([&reloaded] {
            T_CHART_vReloadCharts(0);
            reloaded = true;
        });
        // Until the reload waits, or ran (a guard, not a timing).
        tsupport::WaitUntil([&] { return !T_CHART_bChartsAreLoaded() || reloaded.load(); }, 60000);
        heldOff = !reloaded.load() && T_CHART_pState()->bChartsAvailable;
        turnedAway = !T_CHART_bBeginChartReads();
    };
    // Captures the reload's printed output. The captured text itself is discarded.
    testing::internal::CaptureStdout();
    Draw();
    // Joined only after Draw returns, since the reload can finish only once the slice has ended.
    reload.join();
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(heldOff) << "the tables were set up anew under the slice";
    EXPECT_TRUE(turnedAway);
    EXPECT_TRUE(reloaded.load());
    EXPECT_TRUE(T_CHART_bChartsAreLoaded());
}

TEST_F(ChartView, PixelsPerMetreArePublishedOnlyWhenUsable)
{
    struct {
        S32 imagePpm;
        bool published;
        S32 value;
    } cases[] = {{-1, true, 1 << 12}, {5000, true, 5000}, {0, false, 0}};
    for (auto& c : cases) {
        // Deleted before each case, so that a failed fetch shows nothing was published.
        H_DATABASE_vDeleteEntry(FCID_ICPM);
        T_CHART_pState()->stateMain.bInvalidateSavedBitmap = TRUE;
        g.nImagePpm = c.imagePpm;
        Draw();
        S32 v = 0;
        EXPECT_EQ(c.published, (bool)H_DATABASE_bFetchS32(FCID_ICPM, &v, nullptr, nullptr)) << c.imagePpm;
        if (c.published) {
            EXPECT_EQ(c.value, v);
        }
    }
}

} // namespace
