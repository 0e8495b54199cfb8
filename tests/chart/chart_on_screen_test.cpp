// A chart card in slot 0 and the boat inside its chart, from the card's
// classification through the background render to the chart pane on the
// screen: the pane shows the chart, not the grid and "No Chart".
#include <gtest/gtest.h>

#include "graphics/gr_art.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>
#include <set>
#include <sstream>
#include <string>

#include "basemap/zuz_map_units.h"
#include "chart/t_chart.h"
#include "chart/t_chart_choose.h"
#include "chart/t_chart_deco.h"
#include "chart/t_chart_image.h"
#include "chart/t_chart_render.h"
#include "chart/t_chart_scale.h"
#include "chart/t_chart_setup.h"
#include "chart/t_chart_state.h"
#include "chart/t_chart_view.h"
#include "chart/u_chart_cache.h"
#include "chart/u_chart_generic.h"
#include "chart/u_chart_render.h"
#include "chartengine/pltr_layer.h"
#include "chartengine/xp_walk.h"
#include "chart_files.h"
#include "core/h_database.h"
#include "core/h_items.h"
#include "core/u_lang_texts.h"
#include "core/u_layer_ids.h"
#include "geo/nv_calc.h"
#include "geo/u_convert.h"
#include "graphics/g_buffers.h"
#include "graphics/g_color.h"
#include "graphics/g_truetype.h"
#include "kernel/h_memory.h"
#include "kernel/l_clock.h"
#include "kernel/l_kernel.h"
#include "kernel/l_mbox.h"
#include "kernel/l_sema.h"
#include "kernel/l_utils.h"
#include "platform/p_cmd_ids.h"
#include "platform/p_ids.h"
#include "support/t_card_reads.h"
#include "t_chart_state_support.h"
#include "t_chart_task_support.h"
#include "support/t_clock_mode.h"

using namespace chart_test;

namespace {

BOOLEAN Shown(S32) { return TRUE; }
BOOLEAN NotShown(S32, S32) { return FALSE; }

std::vector<const ARRAY_OF_STRING_PTRS*> g_strings;
void Strings(BITMAP* b, WINDOW_SPECIFICATION_POINTER w, S32 n, const ARRAY_OF_STRING_PTRS* a,
             const ARRAY_OF_STRING_PTRS* c, const ARRAY_OF_STRING_PTRS* d)
{
    for (auto* p : {a, c, d})
        if (p != nullptr)
            g_strings.push_back(p);
    T_CHART_vDrawUpperRightStrings(b, w, n, a, c, d);
}

class ChartOnScreen : public ::testing::Test {
protected:
    tsupport::ClockMode m_clock{true};
    SCREEN_BUFFER page;
    BITMAP bmp;
    WINDOW_SPECIFICATION ws{};
    T_CHART_SERVICES svc{};
    T_CHART_VIEW_CALLS calls{};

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
        svc.nav.pfnIsMyChartView = Shown;
        svc.nav.pfnIsMyChartMainView = Shown;
        svc.nav.pfnIsMyChartPlusChartView = NotShown;
        svc.nav.pfnIsMyChartPlusChartLeftView = NotShown;
        T_CHART_vSetServices(&svc);
        g_strings.clear();
        // Fonts, patterns and symbols as the platform set-up installs them, drawn
        // through the chart section of the colour table.
        ASSERT_FALSE(CH2_bIsError(U_CHART_RENDER_eInstallArt(PL_DISPMODE_DAY)));
        T_CHART_vHandlePaletteChange(0);
        gr_SetColorPalette(gCOLOR_pcolColorTable + 148);

        const std::string cmd = std::string(TARROW_PYTHON) + " " + TARROW_CHARTCARD_PY + " --presentation " +
                                m_dev.Card(0, "") + " > /dev/null";
        ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    }
    void TearDown() override
    {
        T_CHART_VIEW_vSetCalls(nullptr);
        U_CHART_CACHE_vCloseAllChartFiles();
        U_CHART_CACHE_vInit();
        T_CHART_vSetServices(nullptr);
        T_CHART_vResetStateForTest();
    }

    void PutS(FOURCHARID id, S32 v) { H_DATABASE_bUpdateEverythingS32(id, v, P_NORMAL, D_SIGNED32, nullptr, DB_NEVER_EXPIRES); }
    void PutU(FOURCHARID id, U32 v) { H_DATABASE_bUpdateEverythingU32(id, v, P_NORMAL, D_UNSIGNED32, nullptr, DB_NEVER_EXPIRES); }
    void PutF(FOURCHARID id, float v) { H_DATABASE_bUpdateEverythingFloat(id, v, P_NORMAL, D_HEADING, nullptr, DB_NEVER_EXPIRES); }

    // The boat at 47.67 N 9.43 E, heading north at 5 knots, with a fix.
    void Boat()
    {
        POSITION pos{47.67, 9.43};
        POINT mm{};
        ASSERT_EQ(nv_DegrToMeter(&pos, &mm), 0x80000000u);
        PutU(FCID_IPFI, 1);
        PutS(FCID_ILAT, mm.y);
        PutS(FCID_ILON, mm.x);
        PutF(FCID_IHDG, 0.0f);
        PutF(FCID_ISOG, 5.0f);
        PutS(FCID_SCOR, 0);
        PutS(FCID_SNCS, 17);
    }
    void Screen()
    {
        G_BUFFERS_pCreateBitmap(SCREEN_WIDTH, SCREEN_HEIGHT, &bmp, page);
        memset(page, 0, sizeof page);
        ws.currentLayer = CHART_VIEW_PRIORITY;
        ws.activeWindow = SPLIT_FULL_WINDOW;
        ws.drawWindowType = SPLIT_FULL_WINDOW;
        ws.drawWindow = {0, SCREEN_HEIGHT - 1, SCREEN_WIDTH - 1, 0};
    }
    // The card task's report of slot 0, and the charts set up after it.
    static void ReloadWithCard(BOOLEAN bCard)
    {
        H_DATABASE_bUpdateEverythingBoolean(FCID_CSD0, bCard, P_NORMAL, D_UNKNOWN, nullptr, DB_NEVER_EXPIRES);
        T_CHART_vEstablishChartTypesInSlots(FALSE);
        H_DATABASE_bUpdateValueBoolean(FCID_CSLR, FALSE, P_NORMAL);
        T_CHART_vReloadCharts(0);
    }
    // The card's chart and a copy of it beside it, both set up; the boat on them.
    void TwoChartsOnTheCard()
    {
        {
            std::ifstream in(m_dev.Card(0, "RUDIRARA/CHARTS/TESTCARD.NV2"), std::ios::binary);
            std::ofstream out(m_dev.Card(0, "RUDIRARA/CHARTS/SECOND.NV2"), std::ios::binary);
            out << in.rdbuf();
        }
        ReloadWithCard(TRUE);
        ASSERT_EQ(T_CHART_pState()->nNumCharts, 2);
        Boat();
    }
    // The chart modules as the unit has them, the status lines recorded.
    void RealCalls()
    {
        calls = {T_CHART_bCheckErrorConditions, T_CHART_s32GetChartOrientationAngle, T_CHART_bGetVesselOffsetAngle,
                 T_CHART_bGetVesselOffsetPixelDistance, T_CHART_sGetAutoRangeScale, T_CHART_bRenderingAvailable,
                 T_CHART_eChooseView, T_CHART_eRenderFastMap, Strings};
        T_CHART_VIEW_vSetCalls(&calls);
    }
    // The main pane drawn on a fresh screen; what the view logged.
    std::string DrawPane()
    {
        testing::internal::CaptureStdout();
        Screen();
        T_CHART_vDrawChartView(&bmp, &ws);
        return testing::internal::GetCapturedStdout();
    }
    // The image the pane over the boat would show at a scale; NULL for none.
    static const CHART_IMAGE* ImageOverTheBoat(S32 scale)
    {
        POINT boat{};
        H_DATABASE_bFetchS32(FCID_ILON, &boat.x, nullptr, nullptr);
        H_DATABASE_bFetchS32(FCID_ILAT, &boat.y, nullptr, nullptr);
        char path[64] = "";
        U_CHART_GENERIC_vGetCurrentPathName(path);
        POINT rel{};
        return T_CHART_pGetChartImage(&boat, 0, scale, &rel, nullptr, FALSE, path, 0, CHART_TYPE_MAIN, FALSE);
    }
    size_t Count(COLOR c) const
    {
        size_t n = 0;
        for (S32 y = 0; y < SCREEN_HEIGHT; y++)
            for (S32 x = 0; x < SCREEN_WIDTH; x++)
                n += *G_BITMAP_pcolLogical(const_cast<BITMAP*>(&bmp), x, y) == c;
        return n;
    }
    DeviceRoot m_dev;
};

TEST_F(ChartOnScreen, ChartCardInSlotZeroIsDrawnInTheChartView)
{
    // The card task reports the card in slot 0.
    H_DATABASE_bUpdateEverythingBoolean(FCID_CSD0, TRUE, P_NORMAL, D_UNKNOWN, nullptr, DB_NEVER_EXPIRES);
    T_CHART_vEstablishChartTypesInSlots(FALSE);
    ASSERT_EQ(T_CHART_pState()->eSlotType[0], RUDIRARAS);
    H_DATABASE_bUpdateValueBoolean(FCID_CSLR, FALSE, P_NORMAL); // the navigation task's catalogue is built
    T_CHART_vReloadCharts(0);
    ASSERT_GT(T_CHART_pState()->nNumCharts, 0);
    ASSERT_NE(T_CHART_pState()->MapDirectory[0], nullptr);
    EXPECT_EQ(U_CHART_GENERIC_eGetChartSourceMode(), CSM_NORMAL);
    U32 ipcs = 99;
    ASSERT_TRUE(H_DATABASE_bFetchU32(FCID_IPCS, &ipcs, nullptr, nullptr));
    EXPECT_EQ(ipcs, (U32)CSM_NORMAL);

    Boat();
    S32 scale = 0;
    ASSERT_TRUE(H_DATABASE_bFetchS32(FCID_SNCS, &scale, nullptr, nullptr));
    ASSERT_TRUE(T_CHART_bBackgroundRender((U32)scale, CHART_TYPE_MAIN));

    Screen();
    RealCalls();
    T_CHART_vDrawChartView(&bmp, &ws);

    // The chart palette's land colour covers part of the pane.
    const COLOR land = gCOLOR_pcolColorTable[148 + 3];
    EXPECT_GT(Count(land), (size_t)(SCREEN_WIDTH * SCREEN_HEIGHT / 100));
    for (const ARRAY_OF_STRING_PTRS* s : g_strings)
        EXPECT_NE(s, &No_Chart);
}

// Map borders over the card's own chart files: the edges of each map box
// near the pane, dotted in colour 24, and nothing with "SCMB" off.
TEST_F(ChartOnScreen, MapBordersOfTheOpenCardFollowTheSetting)
{
    H_DATABASE_bUpdateEverythingBoolean(FCID_CSD0, TRUE, P_NORMAL, D_UNKNOWN, nullptr, DB_NEVER_EXPIRES);
    T_CHART_vEstablishChartTypesInSlots(FALSE);
    H_DATABASE_bUpdateValueBoolean(FCID_CSLR, FALSE, P_NORMAL);
    T_CHART_vReloadCharts(0);
    const MAPDIRECTORY2* dir = T_CHART_pState()->MapDirectory[0];
    ASSERT_NE(dir, nullptr);
    ASSERT_GT(dir->iNumOfMaps, 0);
    const MAPHEADER2& h = dir->sMapHeader[0];
    // The dotted line the borders use is the navigation task's art.
    ASSERT_FALSE(GR_bIsError(GR_ART_eInstallNavigationArt()));

    const COLOR border = 0x0818;
    gCOLOR_pcolColorTable[148 + 24] = border;
    struct Case {
        U32 scmb;
        bool drawn;
    } cases[] = {{0, false}, {2, true}};
    for (const Case& c : cases) {
        Screen();
        PutU(FCID_SCMB, c.scmb);
        NAV_VIEW_INFO nvi{};
        nvi.pBitmap = &bmp;
        gr_InitGC(&nvi.GrContext, SCREEN_WIDTH, SCREEN_HEIGHT, bmp.pBuffer);
        gr_ResetRotationContext(&nvi.RotContext);
        // The pane centred on the map's lower-left corner: two edges cross it.
        nvi.ptOffsetCenterMM = {h.slLeftInMercatorMeters, h.slBottomInMercatorMeters};
        nvi.ptCenterMM = nvi.ptOffsetCenterMM;
        nvi.CenterOffset = {SCREEN_WIDTH / 2, SCREEN_HEIGHT / 2};
        nvi.nWindowWidth = SCREEN_WIDTH;
        nvi.nWindowHeight = SCREEN_HEIGHT;
        nvi.nPixelsPerMMM = (1 << 20) / 50;
        T_CHART_vRenderMapBorders(T_CHART_pState()->MapDirectory, &nvi);
        const size_t n = Count(border);
        if (c.drawn) {
            EXPECT_GT(n, (size_t)100) << "SCMB " << c.scmb;
            // Only along the two edges through the centre.
            EXPECT_EQ(*G_BITMAP_pcolLogical(&bmp, 10, 10), (COLOR)0);
        } else {
            EXPECT_EQ(n, (size_t)0) << "SCMB " << c.scmb;
        }
    }
}

// The drawing of the first chart file it meets fails on that file's own data;
// every other chart draws as it is.
struct BrokenChart {
    SINT device = -1;
    std::set<SINT> drawn; // devices whose layers were drawn
};
BrokenChart g_broken;

ERRORCODE DrawFailingOnFirstChart(PLTK_WINDOWINFO* wl, MAPCONTEXT2* pMap, RESOURCECONTEXT2* pRes,
                                  PLT_CONSTDBASE* cdb, BOOL bFirst, PL_DRAW_FLAGS* pFlags)
{
    const SINT device = pMap->sMapHeader.iChartDeviceId;
    if (g_broken.device < 0)
        g_broken.device = device;
    if (device == g_broken.device)
        return CH2_STATUS_BAD_RECORD;
    g_broken.drawn.insert(device);
    return pltr_DrawLayer(wl, pMap, pRes, cdb, bFirst, pFlags);
}

// A card of two charts over the boat whose first fails to draw: that chart is
// refused once, named once, and the redraw shows the other one.
TEST_F(ChartOnScreen, AChartThatFailsToDrawGivesWayToTheNextAtTheRedraw)
{
    ASSERT_NO_FATAL_FAILURE(TwoChartsOnTheCard());
    g_broken = BrokenChart{};
    T_CHART_vSetDrawLayerFunction(DrawFailingOnFirstChart);

    testing::internal::CaptureStdout();
    T_CHART_bBackgroundRender(17, CHART_TYPE_MAIN);
    const SINT broken = g_broken.device;
    ASSERT_GE(broken, 0) << "no chart drawn";
    EXPECT_FALSE(U_CHART_CACHE_bIsChartUsable(broken));
    EXPECT_TRUE(g_broken.drawn.empty());
    T_CHART_vFreeAll(); // the redraw starts from no saved image
    ASSERT_TRUE(T_CHART_bBackgroundRender(17, CHART_TYPE_MAIN));
    T_CHART_bBackgroundRender(17, CHART_TYPE_MAIN);
    const std::string log = testing::internal::GetCapturedStdout();
    T_CHART_vSetDrawLayerFunction(nullptr);

    EXPECT_EQ(g_broken.drawn, (std::set<SINT>{1 - broken}));
    const std::string said = "refused, not used";
    ASSERT_NE(log.find(said), std::string::npos) << log;
    EXPECT_EQ(log.find(said, log.find(said) + 1), std::string::npos) << "named once: " << log;

    Screen();
    RealCalls();
    T_CHART_vDrawChartView(&bmp, &ws);
    const COLOR land = gCOLOR_pcolColorTable[148 + 3];
    EXPECT_GT(Count(land), (size_t)(SCREEN_WIDTH * SCREEN_HEIGHT / 100));
}

// A chart refused after it was drawn at another scale: the images drawn from
// it before are not chosen again (their path and completeness say nothing of
// the refusal), and the view reports no card chart drawn until the other one
// is.
TEST_F(ChartOnScreen, TheImagesOfARefusedChartAreNotShownAgain)
{
    ASSERT_NO_FATAL_FAILURE(TwoChartsOnTheCard());
    POINT boat{};
    ASSERT_TRUE(H_DATABASE_bFetchS32(FCID_ILON, &boat.x, nullptr, nullptr));
    ASSERT_TRUE(H_DATABASE_bFetchS32(FCID_ILAT, &boat.y, nullptr, nullptr));
    const auto lookup = [&](S32 scale) {
        char path[64] = "";
        U_CHART_GENERIC_vGetCurrentPathName(path);
        POINT rel{};
        return T_CHART_pGetChartImage(&boat, 0, scale, &rel, nullptr, FALSE, path, 0, CHART_TYPE_MAIN, FALSE);
    };

    ASSERT_TRUE(T_CHART_bBackgroundRender(17, CHART_TYPE_MAIN));
    const CHART_IMAGE* drawn = lookup(17);
    ASSERT_NE(drawn, nullptr);
    ASSERT_TRUE(drawn->bRenderComplete);
    const SINT first = drawn->MapContext.sMapHeader.iChartDeviceId;
    // Shown, and kept as the pane's saved copy.
    RealCalls();
    PutS(FCID_SNCS, 17);
    testing::internal::CaptureStdout();
    Screen();
    T_CHART_vDrawChartView(&bmp, &ws);
    const std::string first17 = testing::internal::GetCapturedStdout();
    ASSERT_NE(first17.find("drawn whole at scale 17 (chart card"), std::string::npos) << first17;

    // At the next scale the same chart's drawing fails on its data.
    g_broken = BrokenChart{};
    g_broken.device = first;
    T_CHART_vSetDrawLayerFunction(DrawFailingOnFirstChart);
    testing::internal::CaptureStdout();
    T_CHART_bBackgroundRender(16, CHART_TYPE_MAIN);
    T_CHART_vSetDrawLayerFunction(nullptr);
    ASSERT_FALSE(U_CHART_CACHE_bIsChartUsable(first)) << "not refused";

    const CHART_IMAGE* again = lookup(17);
    EXPECT_TRUE(again == nullptr || again->MapContext.sMapHeader.iChartDeviceId != first)
        << "an image of the refused chart chosen again";
    // The pane's saved copy of it goes too: the pane is drawn anew, in part
    // until the other chart is drawn.
    Screen();
    T_CHART_vDrawChartView(&bmp, &ws);
    const std::string before = testing::internal::GetCapturedStdout();
    EXPECT_NE(before.find("main pane drawn in part at scale 17 (chart card"), std::string::npos) << before;

    // The other chart, drawn at 17, is the one shown whole.
    testing::internal::CaptureStdout();
    ASSERT_TRUE(T_CHART_bBackgroundRender(17, CHART_TYPE_MAIN));
    Screen();
    T_CHART_vDrawChartView(&bmp, &ws);
    const std::string after = testing::internal::GetCapturedStdout();
    EXPECT_NE(after.find("drawn whole at scale 17 (chart card"), std::string::npos) << after;
    const CHART_IMAGE* shown = lookup(17);
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->MapContext.sMapHeader.iChartDeviceId, 1 - first);
}

// The mail a zoom key's new scale of the main pane sends the chart task.
void MailScale(S32 scale)
{
    auto* m = static_cast<MESSAGE_NEW_DATA*>(H_MEMORY_pvCalloc(1, sizeof(MESSAGE_NEW_DATA)));
    m->Header.Cmd = CMD_ID_NEW_DATA;
    m->FourCharId = FCID_SNCS;
    m->dbValue = DB_DATA_S32(scale);
    m->bValid = TRUE;
    if (L_MBOX_Send(M_CHART, &m->Header.msghdr, 3, 0) != lsOK)
        H_MEMORY_vFree(m);
}

// The chart mailbox bound to its semaphore as the unit's kernel set-up binds
// it, for one test; left empty and unbound.
struct ChartMailbox {
    ChartMailbox()
    {
        Drain();
        L_MBOX_DefineSema(M_CHART, SEMA_MBOX_CHART);
    }
    ~ChartMailbox()
    {
        L_MBOX_DefineSema(M_CHART, 0);
        Drain();
        L_SEMA_SetPending(SEMA_MBOX_CHART);
    }
    static void Drain()
    {
        while (MsgHeader* h = L_MBOX_Receive(M_CHART))
            H_MEMORY_vDumpMail(h);
    }
};

// The drawing as it is, but a zoom key comes once the image is shown (the
// layer callback has removed itself): the drawing's next checkpoint meets it.
bool g_bZoomedWhileDrawing = false;
ERRORCODE DrawZoomedOnceShown(PLTK_WINDOWINFO* wl, MAPCONTEXT2* pMap, RESOURCECONTEXT2* pRes, PLT_CONSTDBASE* cdb,
                              BOOL bFirst, PL_DRAW_FLAGS* pFlags)
{
    const ERRORCODE e = pltr_DrawLayer(wl, pMap, pRes, cdb, bFirst, pFlags);
    if (!g_bZoomedWhileDrawing && wl->LayerCodeCallback == nullptr) {
        g_bZoomedWhileDrawing = true;
        MailScale(16);
    }
    return e;
}

// A zoom key stops the drawing of a scale after its image was shown, with
// the symbols still to come; the key back to that scale finds the stopped
// image. It is shown meanwhile, and the next redraw draws the scale anew:
// the pane is drawn whole, not left drawn in part for good.
TEST_F(ChartOnScreen, ADrawingAZoomKeyStoppedIsDrawnWholeWhenTheScaleComesBack)
{
    const ChartMailbox mailbox;
    ReloadWithCard(TRUE);
    ASSERT_GT(T_CHART_pState()->nNumCharts, 0);
    Boat();
    RealCalls();

    g_bZoomedWhileDrawing = false;
    T_CHART_vSetDrawLayerFunction(DrawZoomedOnceShown);
    T_CHART_bBackgroundRender(17, CHART_TYPE_MAIN);
    T_CHART_vSetDrawLayerFunction(nullptr);
    ASSERT_TRUE(g_bZoomedWhileDrawing) << "the image was never shown";
    const CHART_IMAGE* stopped = ImageOverTheBoat(17);
    ASSERT_NE(stopped, nullptr) << "the stopped drawing's image is not shown";
    ASSERT_FALSE(stopped->bRenderComplete) << "the zoom key did not stop the drawing";

    // Back at 17 before the next redraw: the stopped image, in part.
    MailScale(17);
    T_CHART_vHandleMail(FALSE);
    const std::string before = DrawPane();
    EXPECT_NE(before.find("main pane drawn in part at scale 17 (chart card"), std::string::npos) << before;
    const COLOR land = gCOLOR_pcolColorTable[148 + 3];
    EXPECT_GT(Count(land), (size_t)(SCREEN_WIDTH * SCREEN_HEIGHT / 100)) << "the stopped image is not shown";

    // The next redraw, and the view after it.
    testing::internal::CaptureStdout();
    const BOOLEAN bRendered = T_CHART_bBackgroundRender(17, CHART_TYPE_MAIN);
    const std::string rendered = testing::internal::GetCapturedStdout();
    ASSERT_TRUE(bRendered) << rendered;
    const std::string after = DrawPane();
    EXPECT_NE(after.find("main pane drawn whole at scale 17 (chart card"), std::string::npos) << after;
    const CHART_IMAGE* shown = ImageOverTheBoat(17);
    ASSERT_NE(shown, nullptr);
    EXPECT_TRUE(shown->bRenderComplete);
}

// The chart task inside a card read that hangs holds the chart files' cache
// all the while: the view's image lookup, which asks whether each image's
// chart was refused, still answers, and before the read ends.
TEST_F(ChartOnScreen, TheImageLookupDoesNotWaitForAHangingCardRead)
{
    ASSERT_NO_FATAL_FAILURE(TwoChartsOnTheCard());
    ASSERT_TRUE(T_CHART_bBackgroundRender(17, CHART_TYPE_MAIN));
    POINT boat{};
    ASSERT_TRUE(H_DATABASE_bFetchS32(FCID_ILON, &boat.x, nullptr, nullptr));
    ASSERT_TRUE(H_DATABASE_bFetchS32(FCID_ILAT, &boat.y, nullptr, nullptr));
    char path[64] = "";
    U_CHART_GENERIC_vGetCurrentPathName(path);
    // A file of the card no block of which is cached: its first read loads one.
    const U32 cold = U_CHART_CACHE_u32OpenChartFile(DEVICE_MMC, m_dev.Card(0, "RUDIRARA/CHARTS/SECOND.NV2").c_str(),
                                                    CHART_FILETYPE_NV2);
    ASSERT_NE(cold, U_CHART_CACHE_NO_SLOT);

    std::future<ERRORCODE> reading; // both outlive the let-go below
    std::future<SINT> lookingUp;
    {
        tsupport::HangingCardReads hanging;
        reading = std::async(std::launch::async, [cold] {
            CHARTCONTEXT2 c = {(SINT)cold, 0, CH2_READ_PLAIN};
            UINT v = 0;
            return ch2_ReadByte(&c, &v);
        });
        ASSERT_TRUE(hanging.ReadIsWaiting()) << "the block was not read on the reader thread";
        lookingUp = std::async(std::launch::async, [&boat, &path] {
            POINT rel{};
            const CHART_IMAGE* p =
                T_CHART_pGetChartImage(&boat, 0, 17, &rel, nullptr, FALSE, path, 0, CHART_TYPE_MAIN, FALSE);
            return p != nullptr ? p->MapContext.sMapHeader.iChartDeviceId : (SINT)-1;
        });
        EXPECT_EQ(lookingUp.wait_for(std::chrono::milliseconds(tsupport::ScaledMs(20000))), std::future_status::ready)
            << "the lookup waits for the card read";
        EXPECT_EQ(reading.wait_for(std::chrono::seconds(0)), std::future_status::timeout) << "the read was let go";
    }
    EXPECT_EQ(reading.get(), CH2_STATUS_SUCCESS);
    EXPECT_GE(lookingUp.get(), 0) << "the drawn image was not found";
}

// The drawing of one file of the card stops with a given status.
struct FailingFile {
    SINT slot = -1;
    ERRORCODE status = CH2_STATUS_SUCCESS;
};
FailingFile g_failing;

ERRORCODE DrawFailingOnOneFile(PLTK_WINDOWINFO* wl, MAPCONTEXT2* pMap, RESOURCECONTEXT2* pRes, PLT_CONSTDBASE* cdb,
                               BOOL bFirst, PL_DRAW_FLAGS* pFlags)
{
    if (pMap->sRecordContext.sChartContext.ChartId == g_failing.slot)
        return g_failing.status;
    return pltr_DrawLayer(wl, pMap, pRes, cdb, bFirst, pFlags);
}

// A chart and its port-service guide, whose damage the set-up's checks do not
// meet: when the guide's drawing stops on its damaged data, the guide is
// refused, not the chart, which is drawn again whole without it; a chart whose
// drawing stops on a status that says nothing of its data is not refused.
TEST_F(ChartOnScreen, OnlyTheFileWhoseDataIsDamagedIsRefused)
{
    const std::string cmd = std::string(TARROW_PYTHON) + " " + TARROW_CHARTCARD_PY + " --presentation --psg " +
                            m_dev.Card(0, "") + " > /dev/null";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    struct Case {
        const char* name;
        bool bGuide; // the guide's drawing fails, else the chart's
        ERRORCODE status;
        bool bChartRefused, bGuideRefused;
    } cases[] = {
        {"guide: a record that does not fit", true, CH2_STATUS_BAD_RECORD, false, true},
        {"guide: a read past its end", true, CH2_STATUS_BEYOND_FILE, false, true},
        {"chart: no layer", false, CH2_STATUS_NO_LAYER, false, false},
        {"chart: no pixel size", false, CH2_STATUS_NO_PIXEL_SIZE, false, false},
        {"chart: Mercator range", false, CH2_STATUS_MERCATOR_Y, false, false},
        {"chart: language directory", false, CH2_STATUS_NO_LANGUAGE_DIRECTORY, false, false},
        {"chart: a record that does not fit", false, CH2_STATUS_BAD_RECORD, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        T_CHART_vFreeAll();
        ReloadWithCard(FALSE); // the card put in anew: the last case's refusal forgotten
        ReloadWithCard(TRUE);
        Boat();
        PutU(FCID_SCDL, 3); // the guide is drawn at the full detail only
        SINT chart = -1;
        for (SINT i = 0; i < (SINT)U_CHART_CACHE_SLOTS && chart < 0; i++)
            if (U_CHART_CACHE_eGetChartFileType(i) == CHART_FILETYPE_NV2)
                chart = i;
        ASSERT_GE(chart, 0);
        const SINT guide = U_CHART_CACHE_s32GetPSGChartId(chart);
        ASSERT_GE(guide, 0) << "the guide is not linked to the chart";
        g_failing = FailingFile{c.bGuide ? guide : chart, c.status};
        T_CHART_vSetDrawLayerFunction(DrawFailingOnOneFile);
        testing::internal::CaptureStdout();
        T_CHART_bBackgroundRender(17, CHART_TYPE_MAIN);
        T_CHART_vSetDrawLayerFunction(nullptr);
        EXPECT_EQ(!U_CHART_CACHE_bIsChartUsable(chart), c.bChartRefused);
        EXPECT_EQ(!U_CHART_CACHE_bIsChartUsable(guide), c.bGuideRefused);
        // The redraw: a refused guide leaves the chart drawn whole without it.
        T_CHART_bBackgroundRender(17, CHART_TYPE_MAIN);
        const std::string log = testing::internal::GetCapturedStdout();
        if (c.bGuideRefused) {
            char path[64] = "";
            U_CHART_GENERIC_vGetCurrentPathName(path);
            POINT boat{}, rel{};
            H_DATABASE_bFetchS32(FCID_ILON, &boat.x, nullptr, nullptr);
            H_DATABASE_bFetchS32(FCID_ILAT, &boat.y, nullptr, nullptr);
            const CHART_IMAGE* img =
                T_CHART_pGetChartImage(&boat, 0, 17, &rel, nullptr, FALSE, path, 0, CHART_TYPE_MAIN, FALSE);
            ASSERT_NE(img, nullptr);
            EXPECT_TRUE(img->bRenderComplete);
            EXPECT_EQ(img->MapContext.sMapHeader.iChartDeviceId, chart);
            EXPECT_NE(log.find("TESTCARD.PSG refused"), std::string::npos) << log;
        }
        EXPECT_EQ(log.find("TESTCARD.NV2 refused") != std::string::npos, c.bChartRefused) << log;
    }
}

} // namespace

namespace {

// Counts what the information screen's object walk finds, loading nothing.
XP_WALK_ANSWER CountFound(void* pUser, const FEATURECONTEXT2*, FLOAT)
{
    ++*static_cast<int*>(pUser);
    return XP_WALK_SKIP;
}

// Every range the zoom keys offer, finest to coarsest, with the boat on one of
// a card's objects: wherever a map holds the boat, the chart image shows the
// card's objects and the information screen's walk finds them. The fine card
// holds a map of 0.8 m card units, whose own scale is among the finest ranges.
struct RangeCard {
    const char* name;
    const char* option; // of the card writer
    double lat, lon;    // the boat
};
constexpr S32 kCoarsestScale = 25; // the zoom keys' last step out
class ChartRanges : public ChartOnScreen, public ::testing::WithParamInterface<RangeCard> {};

TEST_P(ChartRanges, EveryRangeOverTheCardDrawsItsObjects)
{
    const RangeCard& card = GetParam();
    const std::string cmd = std::string(TARROW_PYTHON) + " " + TARROW_CHARTCARD_PY + " " + card.option + " " +
                            m_dev.Card(0, "") + " > /dev/null";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    H_DATABASE_bUpdateEverythingBoolean(FCID_CSD0, TRUE, P_NORMAL, D_UNKNOWN, nullptr, DB_NEVER_EXPIRES);
    T_CHART_vEstablishChartTypesInSlots(FALSE);
    H_DATABASE_bUpdateValueBoolean(FCID_CSLR, FALSE, P_NORMAL);
    T_CHART_vReloadCharts(0);
    ASSERT_GT(T_CHART_pState()->nNumCharts, 0);
    Boat();
    POSITION pos{card.lat, card.lon};
    POINT boat{};
    ASSERT_EQ(nv_DegrToMeter(&pos, &boat), 0x80000000u);
    PutS(FCID_ILAT, boat.y);
    PutS(FCID_ILON, boat.x);
    const COLOR background = gCOLOR_pcolColorTable[100];
    char path[64] = "";
    U_CHART_GENERIC_vGetCurrentPathName(path);
    static XP_OBJSLIST_CONTEXT list;
    int steps = 0;
    for (S32 scale = T_CHART_MIN_SCALE; scale <= kCoarsestScale; scale++) {
        T_CHART_vFreeAll();
        ASSERT_TRUE(T_CHART_bBackgroundRender((U32)scale, CHART_TYPE_MAIN)) << scale;
        POINT rel{};
        CHART_IMAGE* img =
            T_CHART_pGetChartImage(&boat, 0, scale, &rel, nullptr, FALSE, path, 0, CHART_TYPE_MAIN, FALSE);
        if (img == nullptr)
            continue; // no map holds the boat within the over-zoom allowed at this range
        steps++;
        EXPECT_TRUE(img->bRenderComplete) << scale;
        size_t drawn = 0;
        for (S32 y = 0; y < img->pBitmap->pixels_high; y++)
            for (S32 x = 0; x < img->pBitmap->pixels_wide; x++)
                drawn += *G_BITMAP_pcolLogical(img->pBitmap, x, y) != background;
        EXPECT_GT(drawn, (size_t)20) << "scale " << scale << ": the chart is blank";

        PutS(FCID_SNCS, scale);
        MAPCONTEXT2 map{};
        RESOURCECONTEXT2* res = nullptr;
        ASSERT_TRUE(T_CHART_bGetCurrentMapContext(CHART_FILETYPE_NV2, &boat, &map, &res)) << scale;
        ASSERT_NE(res, nullptr) << scale;
        int found = 0;
        const XP_WALK_VISITOR count = {CountFound, nullptr, &found};
        for (SINT kind : {XP_WALK_POINTS, XP_WALK_AREAS})
            EXPECT_FALSE(CH2_bIsError(xp_WalkKind(&map, &list, kind, boat, 0.0f, &count))) << scale;
        EXPECT_GT(found, 0) << "scale " << scale << ": INFO finds nothing at the boat";
    }
    EXPECT_GE(steps, 16) << "ranges with a map over the boat";
}

INSTANTIATE_TEST_SUITE_P(Cards, ChartRanges,
                         ::testing::Values(RangeCard{"presentation", "--presentation", 47.96117, 9.44541},
                                           RangeCard{"lake", "--lake", 47.635141, 9.461143},
                                           RangeCard{"fine", "--maps 3", 47.8526, 9.43895}),
                         [](const auto& i) { return std::string(i.param.name); });

} // namespace

namespace {

// The unit's world chart in its internal storage and the base map of the
// lake round the boat installed, a card in slot 0 or none; the chart task's
// renders and the view task's draws taking turns.
class ChartAndBaseMap : public ChartOnScreen {
protected:
    void SetUp() override
    {
        ChartOnScreen::SetUp();
        m_app = L_UTILS_cpGetPathnamePtr();
        ASSERT_NE(m_app, "/usr/tarrow") << "the test program must not write the unit's own folder";
        Clean();
        const std::string world = std::string(TARROW_PYTHON) + " " + TARROW_CHARTCARD_PY +
                                  " --world --internal world.nv2 --internal-root " + m_app + " " + m_dev.Root() +
                                  "/worldcard > /dev/null";
        ASSERT_EQ(std::system(world.c_str()), 0) << world;
        const std::string zuz =
            std::string(TARROW_PYTHON) + " " + TARROW_ZUZWRITER_PY + " --lake " + m_app + " > /dev/null";
        ASSERT_EQ(std::system(zuz.c_str()), 0) << zuz;
    }
    void TearDown() override
    {
        ChartOnScreen::TearDown();
        U_CHART_GENERIC_vResetForTest();
        Clean();
    }
    void Clean()
    {
        tsupport::RemoveTree(m_app + "/RUDIRARA");
        for (const auto& e : std::filesystem::directory_iterator(m_app))
            if (e.path().filename().string().rfind("zadadar", 0) == 0)
                std::filesystem::remove(e.path());
    }
    void Card(const std::string& options, const std::string& name)
    {
        const std::string tmp = m_dev.Root() + "/written";
        const std::string cmd = std::string(TARROW_PYTHON) + " " + TARROW_CHARTCARD_PY + " --presentation " +
                                options + " " + tmp + " > /dev/null";
        ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
        std::rename((tmp + "/RUDIRARA/CHARTS/TESTCARD.NV2").c_str(), m_dev.Card(0, "RUDIRARA/CHARTS/" + name).c_str());
        tsupport::RemoveTree(tmp);
    }
    // The charts set up with or without the card, the boat at 47.67 N 9.43 E.
    void SetUpCharts(BOOLEAN bCard)
    {
        ReloadWithCard(bCard);
        Boat();
        calls = {T_CHART_bCheckErrorConditions, T_CHART_s32GetChartOrientationAngle, T_CHART_bGetVesselOffsetAngle,
                 T_CHART_bGetVesselOffsetPixelDistance, T_CHART_sGetAutoRangeScale, T_CHART_bRenderingAvailable,
                 T_CHART_eChooseView, T_CHART_eRenderFastMap, Strings};
        T_CHART_VIEW_vSetCalls(&calls);
    }
    // Renders and views as the chart task and the view task take turns (the
    // view first when told: its quick outline then reads the chart first).
    void Turns(int n, S32 scale = 17, bool bViewFirst = false)
    {
        for (int i = 0; i < n; i++) {
            if (!bViewFirst)
                T_CHART_bBackgroundRender((U32)scale, CHART_TYPE_MAIN);
            Screen();
            T_CHART_vDrawChartView(&bmp, &ws);
            if (bViewFirst)
                T_CHART_bBackgroundRender((U32)scale, CHART_TYPE_MAIN);
        }
    }
    // The card in, n turns; the log.
    std::string Redraws(int n, bool bViewFirst = false)
    {
        testing::internal::CaptureStdout();
        SetUpCharts(TRUE);
        Turns(n, 17, bViewFirst);
        return testing::internal::GetCapturedStdout();
    }
    static std::string LastShown(const std::string& log)
    {
        const size_t at = log.rfind("main pane ");
        return at == std::string::npos ? "" : log.substr(at, log.find('\n', at) - at);
    }
    static size_t Named(const std::string& log, const std::string& file)
    {
        size_t n = 0;
        for (size_t at = log.find(file); at != std::string::npos; at = log.find(file, at + 1)) {
            const size_t bol = log.rfind('\n', at) + 1;
            const std::string line = log.substr(bol, log.find('\n', at) - bol);
            n += line.find("refused") != std::string::npos || line.find("beyond") != std::string::npos;
        }
        return n;
    }
    // The first line after the file was first named that reports a card
    // chart drawn whole; empty when there is none.
    static std::string CardChartDrawnAfterNaming(const std::string& log, const std::string& file)
    {
        bool named = false;
        std::istringstream in(log);
        for (std::string line; std::getline(in, line);) {
            if (named && line.find("drawn whole") != std::string::npos && line.find("(chart card") != std::string::npos)
                return line;
            named = named || Named(line, file) > 0;
        }
        return "";
    }
    std::string m_app;
};

// Zoomed out near and past 80 N, where the base map converts no further (the
// chart's own y limit holds the pane's centre there): the pane shows the base
// map within those latitudes and the chart's background past them, and it is
// never reported drawn whole, nor its image kept as complete.
TEST_F(ChartAndBaseMap, FarNorthZoomedOutTheBaseMapIsDrawnWithinItsLatitudesAndNeverCalledWhole)
{
    const COLOR background = gCOLOR_pcolColorTable[100];
    for (double lat : {79.5, 81.0, 83.0, 85.0}) {
        SCOPED_TRACE(lat);
        testing::internal::CaptureStdout();
        SetUpCharts(FALSE);
        const POSITION pos{lat, 9.43};
        POINT mm{};
        ASSERT_EQ(Quillon::fnv_DegrToMeter(&pos, &mm), Quillon::kZuzUnitsOk);
        PutS(FCID_ILAT, mm.y);
        PutS(FCID_ILON, mm.x);
        PutS(FCID_SNCS, 22);
        T_CHART_vFreeAll();
        Turns(3, 22);
        const std::string log = testing::internal::GetCapturedStdout();
        ASSERT_EQ(U_CHART_GENERIC_eGetChartSourceMode(), CSM_VANTELOBASEMAP);
        EXPECT_EQ(log.find("drawn whole"), std::string::npos) << log;
        EXPECT_NE(LastShown(log).find("main pane drawn in part at scale 22 (base map"), std::string::npos) << log;
        POINT centre{mm.x, std::min(mm.y, T_CHART_MAX_Y_MM)}, rel{};
        char path[64] = "";
        U_CHART_GENERIC_vGetCurrentPathName(path);
        const CHART_IMAGE* img =
            T_CHART_pGetChartImage(&centre, 0, 22, &rel, nullptr, FALSE, path, 0, CHART_TYPE_MAIN, FALSE);
        ASSERT_NE(img, nullptr) << "nothing drawn";
        EXPECT_FALSE(img->bRenderComplete);
        // The pane's lowest row lies within the latitudes, drawn; past 80 N its
        // top row lies past them, left as the chart's background.
        EXPECT_NE(*G_BITMAP_pcolLogical(&bmp, SCREEN_WIDTH / 2, 2), background);
        if (lat > 80)
            EXPECT_EQ(*G_BITMAP_pcolLogical(&bmp, SCREEN_WIDTH / 2, SCREEN_HEIGHT - 3), background);
        else
            EXPECT_NE(*G_BITMAP_pcolLogical(&bmp, SCREEN_WIDTH / 2, SCREEN_HEIGHT - 3), background);
    }
}

// A card whose chart file is damaged in slot 0: the chart that cannot be drawn
// is named once and the base map shows under the boat, not the world chart's
// empty map, whichever of the two tasks meets the damage first.
class ChartDamage : public ChartAndBaseMap, public ::testing::WithParamInterface<const char*> {};

TEST_P(ChartDamage, TheBaseMapShowsWhereTheDamagedChartCannotBeDrawn)
{
    Card(GetParam(), "TESTCARD.NV2");
    const std::string log = Redraws(4);
    EXPECT_EQ(U_CHART_GENERIC_eGetChartSourceMode(), CSM_VANTELOBASEMAP);
    EXPECT_NE(LastShown(log).find("drawn whole at scale 17 (base map"), std::string::npos) << log;
    EXPECT_EQ(Named(log, "TESTCARD.NV2"), 1u) << log;
    EXPECT_EQ(CardChartDrawnAfterNaming(log, "TESTCARD.NV2"), "") << log;
    // The lake's shore and the land round it, not a white pane.
    EXPECT_LT(Count(gCOLOR_pcolColorTable[100]), (size_t)(SCREEN_WIDTH * SCREEN_HEIGHT / 2));
}

// Random damage to 1 % of the bytes (one met by the drawing, one by the
// set-up), a zero or a too large resolution, a huge scaling factor, a
// degenerate extent.
INSTANTIATE_TEST_SUITE_P(Kinds, ChartDamage,
                         ::testing::Values("--damage 1 --damage-seed 1", "--damage 1 --damage-seed 8",
                                           "--defect res-zero", "--defect res-huge", "--defect scaling-huge",
                                           "--defect extent-degenerate"));

// Damage the drawing meets (a read past the file's end, feature records that
// do not hold together, a group of layers whose skip points back), the view
// task's quick outline reading the chart before the chart task does: the same
// refusal, named once, and the same base map.
class ChartDamageMetWhileDrawing : public ChartDamage {};

TEST_P(ChartDamageMetWhileDrawing, TheViewMeetingItFirstGivesTheSameResult)
{
    Card(GetParam(), "TESTCARD.NV2");
    const std::string log = Redraws(4, true);
    EXPECT_EQ(U_CHART_GENERIC_eGetChartSourceMode(), CSM_VANTELOBASEMAP);
    EXPECT_NE(LastShown(log).find("drawn whole at scale 17 (base map"), std::string::npos) << log;
    EXPECT_EQ(Named(log, "TESTCARD.NV2"), 1u) << log;
    EXPECT_EQ(CardChartDrawnAfterNaming(log, "TESTCARD.NV2"), "") << log;
}

INSTANTIATE_TEST_SUITE_P(Kinds, ChartDamageMetWhileDrawing,
                         ::testing::Values("--damage 1 --damage-seed 1", "--damage 1 --damage-seed 10",
                                           "--damage 1 --damage-seed 11", "--defect group-skip-back"));

// Damage the drawing meets, then the charts set up again: with the card still
// in, the refused file is not tried again, so it is named once and the base
// map stays; taken out and put in again, the card is read anew.
class ChartDamageAndReload : public ChartDamage {};

TEST_P(ChartDamageAndReload, ARefusalLastsWhileTheCardStaysIn)
{
    Card(GetParam(), "TESTCARD.NV2");
    struct Case {
        const char* name;
        bool bCardOut;
        size_t named;
    } cases[] = {{"a reload with the card in", false, 1}, {"the card out and in again", true, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ReloadWithCard(FALSE); // each case from a card just put in
        const std::string first = Redraws(4);
        ASSERT_EQ(Named(first, "TESTCARD.NV2"), 1u) << first;
        testing::internal::CaptureStdout();
        if (c.bCardOut)
            ReloadWithCard(FALSE);
        ReloadWithCard(TRUE);
        Turns(4);
        const std::string log = first + testing::internal::GetCapturedStdout();
        EXPECT_EQ(Named(log, "TESTCARD.NV2"), c.named) << log;
        EXPECT_EQ(U_CHART_GENERIC_eGetChartSourceMode(), CSM_VANTELOBASEMAP);
        EXPECT_NE(LastShown(log).find("drawn whole at scale 17 (base map"), std::string::npos) << log;
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, ChartDamageAndReload,
                         ::testing::Values("--damage 1 --damage-seed 1", "--damage 1 --damage-seed 10",
                                           "--damage 1 --damage-seed 11", "--defect group-skip-back"));

// The chart each of the view's draws composes its picture from (-1: no
// image), noted as the view looks its image up; a draw that shows the pane's
// saved copy looks nothing up.
std::vector<SINT> g_composedFrom;

BOOLEAN RenderingAvailableNoted(NAV_VIEW_INFO* pNVI, S32 nClipLeft, S32 nClipBottom, BOOLEAN* pbOverzoom,
                                BOOLEAN* pbCovered, BOOLEAN* pbComplete, BOOLEAN bHasOffset, U32 nLeftPane)
{
    char path[T_CHART_PATH_ID_SIZE] = {};
    const U8 transparency = T_CHART_u8ImagePath(nLeftPane, path);
    POINT rel{};
    const CHART_IMAGE* p = T_CHART_pGetChartImage(&pNVI->ptOffsetCenterMM, pNVI->nChartRotation, pNVI->nChartScale,
                                                  &rel, nullptr, bHasOffset, path, transparency,
                                                  nLeftPane != 0 ? (U8)CHART_TYPE_LEFT : (U8)CHART_TYPE_MAIN,
                                                  pNVI->bOldEyes);
    g_composedFrom.push_back(p != nullptr ? p->MapContext.sMapHeader.iChartDeviceId : -1);
    return T_CHART_bRenderingAvailable(pNVI, nClipLeft, nClipBottom, pbOverzoom, pbCovered, pbComplete, bHasOffset,
                                       nLeftPane);
}

SINT SlotOf(const char* pcName)
{
    char name[U_CHART_CACHE_NAME_SIZE];
    for (SINT i = 0; i < (SINT)U_CHART_CACHE_SLOTS; i++)
        if (U_CHART_CACHE_bGetChartFilename(i, name, sizeof name) && strcmp(name, pcName) == 0)
            return i;
    return -1;
}

// A card of two charts over the boat, the first damaged where only the next
// range reads it: drawn whole and shown at one range, then refused when the
// chart task draws the next. Back at the first range the view shows neither
// the refused chart's kept image nor the pane's saved copy of it, and once
// the other chart is drawn there, that one.
TEST_F(ChartAndBaseMap, TheRefusedChartsEarlierPicturesAreNotShownAgain)
{
    Card("--damage 1 --damage-seed 11", "DAMAGED.NV2");
    Card("", "TESTCARD.NV2");
    struct Case {
        const char* name;
        bool bViewAtNext;
    } cases[] = {{"the view drew the next range too", true}, {"the view stayed at the first", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        T_CHART_vFreeAll();
        ReloadWithCard(FALSE); // the card put in anew
        // Noted while the log is taken, checked after.
        SINT damaged = -1, sound = -1, shownFirst = -1;
        bool bRefused = false;
        std::vector<SINT> back; // what the view took back at the first range
        testing::internal::CaptureStdout();
        SetUpCharts(TRUE);
        calls.pfnRenderingAvailable = RenderingAvailableNoted;
        T_CHART_VIEW_vSetCalls(&calls);
        g_composedFrom.clear();
        PutS(FCID_SNCS, 15);
        Turns(2, 15);
        damaged = SlotOf("DAMAGED.NV2");
        sound = SlotOf("TESTCARD.NV2");
        shownFirst = g_composedFrom.empty() ? -1 : g_composedFrom.back();
        PutS(FCID_SNCS, 16);
        T_CHART_bBackgroundRender(16, CHART_TYPE_MAIN);
        bRefused = U_CHART_CACHE_bIsChartRefused(damaged);
        if (c.bViewAtNext)
            Turns(2, 16, true);
        PutS(FCID_SNCS, 15);
        const size_t before = g_composedFrom.size();
        Turns(1, 15, true);
        back.assign(g_composedFrom.begin() + (std::ptrdiff_t)before, g_composedFrom.end());
        Turns(2, 15);
        const std::string log = testing::internal::GetCapturedStdout();

        ASSERT_GE(damaged, 0);
        ASSERT_EQ(shownFirst, damaged) << "the damaged chart was not the one shown: " << log;
        ASSERT_TRUE(bRefused) << "the damage was not met: " << log;
        EXPECT_FALSE(back.empty()) << "the pane's saved copy of the refused chart shown";
        for (SINT taken : back)
            EXPECT_NE(taken, damaged) << "an image of the refused chart shown";
        EXPECT_EQ(g_composedFrom.back(), sound);
        EXPECT_NE(LastShown(log).find("drawn whole at scale 15 (chart card"), std::string::npos) << log;
        EXPECT_EQ(Named(log, "DAMAGED.NV2"), 1u) << log;
    }
}

// The rest of the card: beside the damaged file a sound one holds the same
// chart; the damaged one is named once and the sound one drawn.
TEST_F(ChartAndBaseMap, TheCardsOtherChartsAreStillDrawn)
{
    Card("", "TESTCARD.NV2");
    Card("--damage 1 --damage-seed 1", "DAMAGED.NV2");
    const std::string log = Redraws(4);
    EXPECT_EQ(U_CHART_GENERIC_eGetChartSourceMode(), CSM_NORMAL);
    EXPECT_NE(LastShown(log).find("drawn whole at scale 17 (chart card"), std::string::npos) << log;
    EXPECT_EQ(Named(log, "DAMAGED.NV2"), 1u) << log;
    EXPECT_EQ(Named(log, "TESTCARD.NV2"), 0u) << log;
    const COLOR land = gCOLOR_pcolColorTable[148 + 3];
    EXPECT_GT(Count(land), (size_t)(SCREEN_WIDTH * SCREEN_HEIGHT / 100));
}

} // namespace
