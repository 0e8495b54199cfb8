// The chart task: its start-up, the palette sections, the wake-ups of its
// loop, the setting changes that reach it as mail and what each one drops,
// aborts or redraws, declutter, the manual-zoom hold and the base-map copy.
#include <gtest/gtest.h>
#include <stdio.h>
#include <unistd.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "chart/t_chart.h"
#include "chart/t_chart_state.h"
#include "chart/t_chart_state_support.h"
#include "chart/t_chart_task_support.h"
#include "chart/u_chart_generic.h"
#include "core/h_database.h"
#include "core/h_items.h"
#include "core/h_sysstate.h"
#include "core/u_task_mailbox.h"
#include "graphics/g_color.h"
#include "graphics/gr_art.h"
#include "kernel/h_memory.h"
#include "kernel/l_clock.h"
#include "kernel/l_kernel.h"
#include "kernel/l_mbox.h"
#include "kernel/l_sema.h"
#include "kernel/l_timer.h"
#include "platform/p_cmd_ids.h"
#include "platform/p_ids.h"
#include "support/t_clock_mode.h"

namespace {

// Holds the table argument of each call to the declutter-scan callback, in call order, and is
// cleared in every SetUp. The scale-change test expects {0, 1}: one scan per pane scale and none
// from the language key.
std::vector<S32> g_scans;
// Counts the calls to the detail-menu callback. The card-out and reload tests expect exactly one
// call.
int g_detailMenu = 0;

void RecordScan(S32 table) { g_scans.push_back(table); }
void RecordDetailMenu(void) { ++g_detailMenu; }

// Takes every queued message and frees it with H_MEMORY_vDumpMail. This lets a test start from an
// empty M_CHART and leaves nothing allocated behind.
void Drain(MBOX m)
{
    while (MsgHeader* h = L_MBOX_Receive(m))
        H_MEMORY_vDumpMail(h);
}

// The navigation task's side of the catalogue handshake: a reload sets "CSLR" and waits
// for it to be cleared, polling on the clock; this clears it and lets the poll's sleep end.
class NavigationAnswer {
public:
    // The worker loops until m_stop is set. Whenever "CSLR" reads TRUE it writes FALSE. Then, once
    // something waits on the manual clock, it advances the clock by 2 so that the reload's poll
    // wakes and sees the cleared flag.
    NavigationAnswer()
        : m_thread([this] {
              while (!m_stop) {
                  BOOLEAN busy = FALSE, valid = FALSE;
                  // Only a successful fetch that yields TRUE counts. An absent or FALSE entry is
                  // left alone, so nothing happens while no reload is asking.
                  if (H_DATABASE_bFetchBoolean(FCID_CSLR, &busy, &valid, nullptr) && busy == TRUE) {
                      H_DATABASE_bUpdateValueBoolean(FCID_CSLR, FALSE, P_NORMAL);
                      m_cleared = true;
                  }
                  // The clock moves only while a waiter exists. Advancing before the poll sleeps
                  // could not end that sleep, so m_cleared stays set until a waiter appears.
                  if (m_cleared && L_CLOCK_ManualWaiters() > 0) {
                      L_CLOCK_Advance(2);
                      m_cleared = false;
                  }
                  // Yields on every pass, because the loop has no sleep and would otherwise spin
                  // at full speed beside the test thread.
                  std::this_thread::yield();
              }
          })
    {
    }
    // Stops and joins the worker. TearDown resets this first, so the thread no longer touches the
    // database while the database and the chart state are reset.
    ~NavigationAnswer()
    {
        m_stop = true;
        m_thread.join();
    }

private:
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_cleared{false};
    // Declared after the two atomics so that they are built before the thread starts and reads
    // them; members are constructed in declaration order.
    std::thread m_thread;
};

class ChartTask : public ::testing::Test {
protected:
    // As a fixture member it is constructed before SetUp runs and destroyed after TearDown, so it
    // spans the whole test.
    tsupport::ClockMode m_clock{true};
    // Created last in SetUp and reset first in TearDown, so the helper thread only runs against a
    // fully set-up database.
    std::unique_ptr<NavigationAnswer> m_navigation;
    void SetUp() override
    {
        static std::once_flag once;
        // The kernel is started once per process. The database, the chart state, the chart switch
        // and the task statics are reset on every test instead.
        std::call_once(once, [] { L_KERNEL_vInit(); });
        H_DATABASE_vInit();
        T_CHART_vResetStateForTest();
        U_CHART_GENERIC_vResetForTest();
        T_CHART_vResetTaskForTest();
        // Zero-initialised, so every service except the two recording callbacks is null.
        T_CHART_SERVICES svc = {};
        svc.nav.pfnDeclutterWaypointsScan = RecordScan;
        svc.nav.pfnRegisterChartDetailMenuItem = RecordDetailMenu;
        T_CHART_vSetServices(&svc);
        g_scans.clear();
        g_detailMenu = 0;
        Drain(M_CHART);
        // Puts each semaphore that the tests inspect into the pending state. A later
        // L_SEMA_bSignalled then reflects only what the test itself caused.
        for (SEMA sm : {SEMA_VIEW_UPDATE, SEMA_KEYCLICK_GOOD, SEMA_CHART_REDRAW, SEMA_CHART_AUTOZOOM_CHECK,
                        SEMA_CHART_CHART_DECLUTTER})
            L_SEMA_SetPending(sm);
        m_navigation = std::make_unique<NavigationAnswer>();
    }
    void TearDown() override
    {
        m_navigation.reset();
        T_CHART_STATE* s = T_CHART_pState();
        // Both timers are stopped before they are released, and null ones are skipped because not
        // every test creates them.
        for (TIMER_INFO* t : {s->pAutozoomBlk, s->pClkChartDeclutter})
            if (t != nullptr) {
                L_TIMER_Stop(t);
                L_TIMER_Release(t);
            }
        T_CHART_vResetTaskForTest();
        T_CHART_vResetStateForTest();
        U_CHART_GENERIC_vResetForTest();
        Drain(M_CHART);
        H_DATABASE_vInit();
    }
    // Builds a new-data message, posts it to M_CHART and runs one mail pass on the test thread.
    // bDetailed tells the handler whether a detailed render is in progress. A failed send returns
    // from this helper only, not from the test.
    static void Mail(FOURCHARID id, DB_DATA_TYPE v, BOOLEAN bDetailed = FALSE)
    {
        auto* m = static_cast<MESSAGE_NEW_DATA*>(H_MEMORY_pvCalloc(1, sizeof(MESSAGE_NEW_DATA)));
        m->Header.Cmd = CMD_ID_NEW_DATA;
        m->FourCharId = id;
        m->dbValue = v;
        m->bValid = TRUE;
        ASSERT_EQ(lsOK, L_MBOX_Send(M_CHART, &m->Header.msghdr, 3, 0));
        T_CHART_vHandleMail(bDetailed);
    }
    static void MailU32(FOURCHARID id, U32 v, BOOLEAN bDetailed = FALSE) { Mail(id, DB_DATA_U32(v), bDetailed); }
    // Posts a bare command message and handles it in one mail pass, just as Mail does for data.
    static void Command(CMD_ID cmd, BOOLEAN bDetailed = FALSE)
    {
        auto* m = static_cast<GENERIC_MESSAGE*>(H_MEMORY_pvCalloc(1, sizeof(GENERIC_MESSAGE)));
        m->Cmd = cmd;
        ASSERT_EQ(lsOK, L_MBOX_Send(M_CHART, &m->msghdr, 3, 0));
        T_CHART_vHandleMail(bDetailed);
    }
    // Returns the U32 value of a key. The starting value stays if the fetch writes nothing, which
    // makes an absent key easy to tell apart from 0.
    static U32 U(FOURCHARID id)
    {
        U32 v = 0xDEADBEEF;
        H_DATABASE_bFetchU32(id, &v, nullptr, nullptr);
        return v;
    }
    // Float counterpart of U. It returns -1 when nothing is written.
    static float F(FOURCHARID id)
    {
        float v = -1;
        H_DATABASE_bFetchFloat(id, &v, nullptr, nullptr);
        return v;
    }
    // Compares n palette entries of gCOLOR_pcolColorTable, starting at index start, with the
    // expected array, byte for byte.
    static BOOLEAN Section(U32 start, const COLOR* expected, U32 n)
    {
        return memcmp(gCOLOR_pcolColorTable + start, expected, n * sizeof(COLOR)) == 0;
    }
};

TEST_F(ChartTask, StartUpPublishesTheMailboxMarksTheSlotsUnknownAndSubscribes)
{
    // Stored before start-up, so the test can show that start-up's default write keeps this value
    // while still filling in "SCYS".
    H_DATABASE_bUpdateValueBoolean(FCID_SCTS, TRUE, P_NORMAL); // a stored user choice
    H_DATABASE_bUpdateValueU32(FCID_SCSL, CHART_SELECT_CHART, P_NORMAL);
    H_DATABASE_bUpdateValueU32(FCID_SDBO, 2, P_NORMAL);
    T_CHART_vStartUp();

    EXPECT_EQ(M_CHART, U_TASK_MAILBOX_Find(FCID_TCRT));
    // The slots are marked unknown with -1, which the test reads back through the S32 cast.
    EXPECT_EQ(-1, (S32)U(FCID_CSL0));
    EXPECT_EQ(-1, (S32)U(FCID_CSL1));
    const T_CHART_STATE* s = T_CHART_pState();
    EXPECT_EQ(CHART_SELECT_CHART, s->ChartSelect);
    EXPECT_EQ(2u, (U32)s->eDataBoxOption);
    EXPECT_TRUE(s->bLargeText);
    EXPECT_FALSE(s->bLargeSymbol);
    // The default write does not beat the user's value, and fills the missing one.
    EXPECT_EQ(TRUE, (BOOLEAN)U(FCID_SCTS));
    EXPECT_EQ(FALSE, (BOOLEAN)U(FCID_SCYS));

    // Subscribed: changes reach the task as mail.
    Drain(M_CHART);
    // Each key is written after start-up, and exactly one mail carrying that key must follow.
    // ASSERT_NE stops the loop at the first key that brought no mail.
    for (FOURCHARID id : {FCID_SCDL, FCID_SPAL, FCID_CALT, FCID_SCSL, FCID_CSL0, FCID_SCYS, FCID_CS07}) {
        H_DATABASE_bUpdateValueU32(id, 4, P_NORMAL);
        MsgHeader* m = L_MBOX_Receive(M_CHART);
        ASSERT_NE(nullptr, m) << std::hex << id;
        EXPECT_EQ(id, reinterpret_cast<MESSAGE_NEW_DATA*>(m)->FourCharId);
        H_MEMORY_vDumpMail(m);
    }
}

TEST_F(ChartTask, TakenMailboxKeyIsFatalAndResets)
{
    H_DATABASE_bUpdateEverythingU32(FCID_TCRT, 3, P_HIGHEST, D_MAILBOX, nullptr, DB_NEVER_EXPIRES);
    auto start = [] {
        // The message is printed on stdout, but EXPECT_EXIT matches stderr. So stdout is flushed
        // and then pointed at stderr inside the child.
        fflush(stdout);
        dup2(STDERR_FILENO, STDOUT_FILENO);
        T_CHART_vStartUp();
    };
    EXPECT_EXIT(start(), ::testing::ExitedWithCode(10), "Somebody else registered the Chart Task Mailbox");
}

TEST_F(ChartTask, PaletteSectionsFollowTheBackgroundAndKeepThePointOfSaleColours)
{
    // Background setting 3 gives the black-background sections; value 1 switches to the white
    // ones.
    H_DATABASE_bUpdateValueU32(FCID_SPAL, 3, P_NORMAL);
    T_CHART_vStartUp();
    // The navigation palette starts at index 96 and the cartography palette at index 148.
    EXPECT_TRUE(Section(96, acNavPaletteBlackBackground, GR_ART_NAV_PALETTE_SIZE));
    EXPECT_TRUE(Section(148, acCartographyPaletteBlackBackground, GR_ART_CHART_PALETTE_SIZE));

    MailU32(FCID_SPAL, 1, TRUE);
    EXPECT_TRUE(Section(96, acNavPaletteWhiteBackground, GR_ART_NAV_PALETTE_SIZE));
    EXPECT_TRUE(Section(148, acCartographyPaletteWhiteBackground, GR_ART_CHART_PALETTE_SIZE));
    const T_CHART_STATE* s = T_CHART_pState();
    EXPECT_TRUE(s->bAbortDetailedRender);
    EXPECT_TRUE(s->stateMain.bInvalidateSavedBitmap);
    EXPECT_TRUE(L_SEMA_bSignalled(SEMA_VIEW_UPDATE));

    // Outside the point-of-sale state the section stands as loaded; in it,
    // the point-of-sale colour inside the section survives a palette load.
    MailU32(FCID_SPAL, 3);
    // Index 166 lies inside the cartography section at offset 166 - 148 = 18. Outside the
    // point-of-sale state it keeps the loaded palette's entry.
    EXPECT_EQ(acCartographyPaletteBlackBackground[166 - 148], gCOLOR_pcolColorTable[166]);
    // Enters the point-of-sale state and notes the point-of-sale colour at 166. It then returns to
    // the standard palette so that the next load has something to overwrite.
    H_SYSSTATE_bSet(STATE_POINT_OF_SALE, P_NORMAL);
    COLOR_vSetPOSPalette();
    const COLOR pos = gCOLOR_pcolColorTable[166];
    COLOR_vSetStandardPalette();
    MailU32(FCID_SPAL, 3);
    EXPECT_EQ(pos, gCOLOR_pcolColorTable[166]);
}

// Every key and the finishing steps it runs, in a detailed render: "CSMR"
// cleared (a), images dropped (b), render aborted (c), panes redrawn (e).
TEST_F(ChartTask, NewDataKeysRunTheirFinishingSteps)
{
    // One key with a value to mail, and which of the four finishing steps the handler is expected
    // to run for it.
    struct Case {
        FOURCHARID key;
        U32 value;
        bool clearsMarker, drops, aborts, redraws;
    };
    const Case cases[] = {
        {FCID_SLNG, 1, true, true, true, true},   {FCID_SCDL, 2, true, true, true, true},
        {FOURCC("JL05"), 1, true, true, true, true},   {FCID_SCBC, 1, true, true, true, true},
        {FCID_SCSS, 1, true, true, true, true},   {FCID_IPCG, 1, true, true, true, true},
        {FCID_SCRZ, 1, true, true, true, true},   {FCID_SCOC, 2, true, true, true, true},
        {FCID_SCRC, 1, true, true, true, true},   {FCID_SCCL, 1, true, true, true, true},
        {FCID_SPOT, 1, false, true, true, true},  {FCID_SPCO, 2, false, true, true, true},
        {FCID_SNCS, 9, false, false, true, true}, {FCID_SNCL, 9, false, false, true, true},
        {FCID_INCN, 9, false, false, true, true}, {FCID_SUDS, 1, false, false, false, true},
        {FCID_SCTS, 1, false, true, false, false}, {FCID_SCYS, 1, false, true, false, false},
        {FCID_CS07, 0, false, true, false, false}, {FCID_SDBO, 1, false, false, false, false},
        {FCID_CALT, 10, false, false, false, false}, {FCID_KZHD, 0, false, false, false, false},
        {FOURCC("JL40"), 1, false, false, false, false}, {FCID_ILAT, 1, false, false, false, false},
    };
    for (const Case& c : cases) {
        // State and services are reset for each case so that flags from the previous key cannot
        // carry over. The scan callback is set again after the reset.
        T_CHART_vResetStateForTest();
        T_CHART_SERVICES svc = {};
        svc.nav.pfnDeclutterWaypointsScan = RecordScan;
        T_CHART_vSetServices(&svc);
        // "CSMR" is set TRUE before each mail, so that a cleared marker reads as FALSE only when
        // this key cleared it.
        H_DATABASE_bUpdateValueBoolean(FCID_CSMR, TRUE, P_NORMAL);
        L_SEMA_SetPending(SEMA_VIEW_UPDATE);
        MailU32(c.key, c.value, TRUE);
        const T_CHART_STATE* s = T_CHART_pState();
        // Spells the key's four characters from its lowest byte upward, for the failure message.
        const char name[5] = {(char)c.key, (char)(c.key >> 8), (char)(c.key >> 16), (char)(c.key >> 24), 0};
        EXPECT_EQ(c.clearsMarker, U(FCID_CSMR) == FALSE) << name;
        EXPECT_EQ(c.drops, (bool)s->bInvalidateChartImages) << name;
        EXPECT_EQ(c.aborts, (bool)s->bAbortDetailedRender) << name;
        EXPECT_EQ(c.redraws, (bool)s->stateMain.bInvalidateSavedBitmap) << name;
        EXPECT_EQ(c.redraws, (bool)s->stateLeft.bInvalidateSavedBitmap) << name;
        EXPECT_EQ(c.redraws, (bool)L_SEMA_bSignalled(SEMA_VIEW_UPDATE)) << name;
    }
}

TEST_F(ChartTask, OutsideADetailedRenderNothingIsAborted)
{
    // Mailed with FALSE, so no detailed render is in progress. Neither this nor the shutdown sets
    // the abort flag; only the shutdown handled with TRUE does.
    MailU32(FCID_SLNG, 1, FALSE);
    Command(CMD_ID_SHUTDOWN, FALSE);
    EXPECT_FALSE(T_CHART_pState()->bAbortDetailedRender);
    Command(CMD_ID_SHUTDOWN, TRUE);
    EXPECT_TRUE(T_CHART_pState()->bAbortDetailedRender);
}

TEST_F(ChartTask, ScaleChangesScanTheWaypointDeclutterOfTheirPane)
{
    // The scale of the main pane scans table 0 and the scale of the left pane scans table 1. The
    // language change adds no scan.
    MailU32(FCID_SNCS, 9);
    MailU32(FCID_SNCL, 9);
    MailU32(FCID_SLNG, 1);
    EXPECT_EQ((std::vector<S32>{0, 1}), g_scans);
}

TEST_F(ChartTask, SettingCopiesAreWrittenThrough)
{
    // The value -1 is written to the copy "SCDC" as 0, while 3 is written as 3.
    MailU32(FCID_SCOC, (U32)-1);
    EXPECT_EQ(0u, U(FCID_SCDC));
    MailU32(FCID_SCOC, 3);
    EXPECT_EQ(3u, U(FCID_SCDC));
    MailU32(FCID_SCCL, 1);
    EXPECT_EQ(TRUE, (BOOLEAN)U(FCID_SCOL));
    // The float settings "SCHD", "SCHR" and "SCHZ" are copied to "SCOD", "SCOQ" and "SCOZ".
    Mail(FCID_SCHD, DB_DATA_FLOAT(12.5f));
    EXPECT_FLOAT_EQ(12.5f, F(FCID_SCOD));
    Mail(FCID_SCHR, DB_DATA_FLOAT(3.0f));
    EXPECT_FLOAT_EQ(3.0f, F(FCID_SCOQ));
    Mail(FCID_SCHZ, DB_DATA_FLOAT(7.0f));
    EXPECT_FLOAT_EQ(7.0f, F(FCID_SCOZ));
    MailU32(FCID_SPCO, 2);
    EXPECT_EQ(DERIZAVO_OVERLAY_LAND_AND_WATER, T_CHART_pState()->eOverlayStyle);
}

TEST_F(ChartTask, TransparencyBecomesOpacity)
{
    const struct {
        U32 percent;
        U8 alpha;
    } cases[] = {{0, 255}, {100, 0}, {40, 153}, {150, 0}, {(U32)-20, 255}};
    for (const auto& c : cases) {
        MailU32(FCID_CALT, c.percent);
        // "CALT" sets the first alpha and "CART" the second. Both get the same percentage here, so
        // both are checked against one value.
        MailU32(FCID_CART, c.percent);
        EXPECT_EQ(c.alpha, T_CHART_pState()->u8DepthweaveUserDataAlpha) << c.percent;
        EXPECT_EQ(c.alpha, T_CHART_pState()->u8DepthweaveUserDataAlphaR) << c.percent;
    }
}

TEST_F(ChartTask, ManualZoomHoldEndsOnTheTwentiethCheck)
{
    // The main pane holds manual zoom ("KZMC" 1) with its count "KTMC" at 0. The left pane has no
    // hold, so its count of 5 must stay untouched.
    H_DATABASE_bUpdateValueS32(FCID_KZMC, 1, P_NORMAL);
    H_DATABASE_bUpdateValueU32(FCID_KTMC, 0, P_NORMAL);
    H_DATABASE_bUpdateValueS32(FCID_KZLC, 0, P_NORMAL);
    H_DATABASE_bUpdateValueU32(FCID_KTLC, 5, P_NORMAL);
    // Checks 1 to 19 each raise the count by one and keep the hold. The 20th check clears the hold
    // and its count and asks for an auto-zoom scale update.
    for (int i = 1; i < 20; ++i) {
        T_CHART_vHandleWakeUp(SEMA_CHART_AUTOZOOM_CHECK);
        ASSERT_EQ(1u, U(FCID_KZMC)) << i;
        ASSERT_EQ((U32)i, U(FCID_KTMC));
        ASSERT_FALSE(T_CHART_pState()->bUpdateAutoZoomScale);
    }
    T_CHART_vHandleWakeUp(SEMA_CHART_AUTOZOOM_CHECK);
    EXPECT_EQ(0u, U(FCID_KZMC));
    EXPECT_EQ(0u, U(FCID_KTMC));
    EXPECT_TRUE(T_CHART_pState()->bUpdateAutoZoomScale);
    EXPECT_EQ(5u, U(FCID_KTLC)); // a pane without a hold is not counted
}

TEST_F(ChartTask, AutoZoomSettingStartsTheChecksAndClearsTheHolds)
{
    H_DATABASE_bUpdateValueS32(FCID_KZMC, 1, P_NORMAL);
    H_DATABASE_bUpdateValueU32(FCID_KTLC, 7, P_NORMAL);
    // Switching auto zoom on asks for a scale update and signals the check at once. It also clears
    // the main hold, the left count and "KSMC". Switching it off leaves the check timer unqueued.
    MailU32(FCID_SAZM, TRUE);
    EXPECT_TRUE(T_CHART_pState()->bUpdateAutoZoomScale);
    EXPECT_TRUE(L_SEMA_bSignalled(SEMA_CHART_AUTOZOOM_CHECK)); // at once
    EXPECT_EQ(0u, U(FCID_KZMC));
    EXPECT_EQ(0u, U(FCID_KTLC));
    EXPECT_FLOAT_EQ(0.0f, F(FCID_KSMC));
    MailU32(FCID_SAZM, FALSE);
    EXPECT_EQ(0, L_TIMER_IsQueued(T_CHART_pState()->pAutozoomBlk));
}

TEST_F(ChartTask, SecondDeclutterWithinTheTenSecondsDoesNotProlongIt)
{
    // The first declutter enables itself, drops the chart images, clicks and runs a 10000 ms
    // timer.
    T_CHART_vChartDeclutter();
    const T_CHART_STATE* s = T_CHART_pState();
    ASSERT_TRUE(s->bChartDeclutterEnable);
    EXPECT_TRUE(s->bInvalidateChartImages);
    EXPECT_TRUE(L_SEMA_bSignalled(SEMA_KEYCLICK_GOOD));
    EXPECT_EQ(10000u, (U32)L_TIMER_GetRemaining(s->pClkChartDeclutter));
    // After 6000 ms, a second declutter leaves 4000 ms remaining rather than restarting at 10000.
    // It does not drop the images again, which is why the flag is cleared here first.
    L_CLOCK_Advance(6000);
    T_CHART_pState()->bInvalidateChartImages = FALSE;
    T_CHART_vChartDeclutter();
    EXPECT_EQ(4000u, (U32)L_TIMER_GetRemaining(s->pClkChartDeclutter));
    EXPECT_FALSE(s->bInvalidateChartImages);
    EXPECT_TRUE(L_SEMA_bSignalled(SEMA_KEYCLICK_GOOD)); // the click every time

    // The declutter wake-up ends it. A declutter after that starts a fresh 10000 ms, and a zoom
    // ends it at once.
    T_CHART_vHandleWakeUp(SEMA_CHART_CHART_DECLUTTER);
    EXPECT_FALSE(s->bChartDeclutterEnable);
    T_CHART_vChartDeclutter(); // a new one after the end starts afresh
    EXPECT_EQ(10000u, (U32)L_TIMER_GetRemaining(s->pClkChartDeclutter));
    T_CHART_vChartDeclutterHandleZoom();
    EXPECT_FALSE(s->bChartDeclutterEnable);
}

TEST_F(ChartTask, OrientationCourseUpFreezesTheHeadingOnce)
{
    // The course value "IHDC" (2.0), not "IHDG" (1.0), is frozen on the first course-up mail. A
    // repeated course-up mail keeps 2.0 even after "IHDC" changes, and orientation 0 drops the
    // freeze.
    H_DATABASE_bUpdateValueFloat(FCID_IHDG, 1.0f, P_NORMAL);
    H_DATABASE_bUpdateValueFloat(FCID_IHDC, 2.0f, P_NORMAL);
    MailU32(FCID_SCOR, 2);
    const T_CHART_STATE* s = T_CHART_pState();
    EXPECT_TRUE(s->bGrabInstaneousHeading);
    EXPECT_FLOAT_EQ(2.0f, s->fGrabInstaneousHeading);
    H_DATABASE_bUpdateValueFloat(FCID_IHDC, 3.0f, P_NORMAL);
    MailU32(FCID_SCOR, 2);
    EXPECT_FLOAT_EQ(2.0f, s->fGrabInstaneousHeading);
    MailU32(FCID_SCOR, 0);
    EXPECT_FALSE(s->bGrabInstaneousHeading);
}

TEST_F(ChartTask, KeyHoldClearsTheAutoRangeOnlyWhenSet)
{
    H_DATABASE_bUpdateValueBoolean(FCID_IARO, TRUE, P_NORMAL);
    // Only a key hold that is TRUE clears the auto-range flag "IARO".
    MailU32(FCID_KZHD, FALSE);
    EXPECT_EQ(TRUE, (BOOLEAN)U(FCID_IARO));
    MailU32(FCID_KZHD, TRUE);
    EXPECT_EQ(FALSE, (BOOLEAN)U(FCID_IARO));
}

TEST_F(ChartTask, BaseMapCopyHoldsTheRedrawsUntilAnswered)
{
    const struct {
        U32 value;
        bool holding;
    } cases[] = {{1, true}, {0, false}, {5, true}, {3, false}, {2, false}};
    for (const auto& c : cases) {
        MailU32(FCID_IBMU, c.value);
        EXPECT_EQ(c.holding, (bool)T_CHART_pState()->bUpdatingBaseMap) << c.value;
    }
    // The confirmed copy ran and reported itself done.
    EXPECT_EQ(3u, U(FCID_IBMU));
}

TEST_F(ChartTask, RunSystemReloadsAndStartsTheRedrawTicks)
{
    T_CHART_vStartUp();
    // Running the system reloads the charts, clears "IPEN" and signals a redraw at once. With no
    // base map on a card, u8BaseMapSlot stays 0.
    Command(CMD_ID_RUN_SYSTEM);
    EXPECT_TRUE(T_CHART_bChartsAreLoaded());
    EXPECT_EQ(FALSE, (BOOLEAN)U(FCID_IPEN));
    EXPECT_TRUE(L_SEMA_bSignalled(SEMA_CHART_REDRAW)); // at once
    EXPECT_EQ(0u, T_CHART_pState()->u8BaseMapSlot);     // no card base map, no offer
    Drain(M_CHART);
    // After the run, a write to "CSD0" still reaches the task as mail.
    H_DATABASE_bUpdateValueBoolean(FCID_CSD0, TRUE, P_NORMAL);
    MsgHeader* m = L_MBOX_Receive(M_CHART);
    ASSERT_NE(nullptr, m);
    H_MEMORY_vDumpMail(m);
}

TEST_F(ChartTask, CardOutWithdrawsTheBaseMapOffer)
{
    // Stages a pending base-map offer from slot 1. The card-out mail clears the offer, reloads the
    // charts and aborts the detailed render.
    T_CHART_pState()->u8BaseMapSlot = 1;
    T_CHART_pState()->bBasemapUpdatePopuped = TRUE;
    MailU32(FCID_CSD0, FALSE, TRUE);
    const T_CHART_STATE* s = T_CHART_pState();
    EXPECT_EQ(0u, s->u8BaseMapSlot);
    EXPECT_FALSE(s->bBasemapUpdatePopuped);
    EXPECT_TRUE(s->bChartsAvailable);
    EXPECT_TRUE(s->bAbortDetailedRender);
    EXPECT_EQ(1, g_detailMenu);
}

// A card event makes the base map's remembered check stale: the set-up that
// follows checks the installed set again (here: there is none).
TEST_F(ChartTask, CardEventChecksTheBaseMapAgain)
{
    // Card out (FALSE) and card in (TRUE) each force the base map to be checked again. With no
    // base map installed, that check leaves it unusable.
    for (BOOLEAN in : {FALSE, TRUE}) {
        T_CHART_pState()->bBaseMapChecked = TRUE;
        T_CHART_pState()->bBaseMapUsable = TRUE;
        MailU32(FCID_CSD0, in, TRUE);
        EXPECT_FALSE(T_CHART_pState()->bBaseMapUsable) << (int)in;
    }
}

TEST_F(ChartTask, SlotKindAndChartSourceChangesReload)
{
    // The slot kind is stored for slot 1, and the charts count as loaded again afterwards.
    MailU32(FCID_CSL1, SHOALBOOK);
    EXPECT_EQ(SHOALBOOK, T_CHART_pState()->eSlotType[1]);
    EXPECT_TRUE(T_CHART_bChartsAreLoaded());
    // Cleared so that the loaded state seen next must come from the chart-source change itself.
    T_CHART_pState()->bChartsAvailable = FALSE;
    MailU32(FCID_SCSL, CHART_SELECT_VANTELO_BASEMAP);
    EXPECT_EQ(CHART_SELECT_VANTELO_BASEMAP, T_CHART_pState()->ChartSelect);
    EXPECT_TRUE(T_CHART_bChartsAreLoaded());
    EXPECT_EQ(1, g_detailMenu);
}

TEST_F(ChartTask, WakeUpDropsTheImagesItWasAskedTo)
{
    // T_CHART_vReRenderAll invalidates the saved copies of both panes and asks for the chart
    // images to be dropped. The redraw wake-up then drops them and clears the request.
    T_CHART_vReRenderAll();
    const T_CHART_STATE* s = T_CHART_pState();
    EXPECT_TRUE(s->stateMain.bInvalidateSavedBitmap);
    EXPECT_TRUE(s->stateLeft.bInvalidateSavedBitmap);
    ASSERT_TRUE(s->bInvalidateChartImages);
    T_CHART_vHandleWakeUp(SEMA_CHART_REDRAW);
    EXPECT_FALSE(s->bInvalidateChartImages);
}

// Another task's way to a reload: the request waits in the chart task's
// mailbox and the task reloads as it takes it, stopping its own detailed
// render, which reads the files about to close at their old places.
TEST_F(ChartTask, AReloadAskedOfTheChartTaskRunsOnIt)
{
    // Set TRUE first, so that reading FALSE later shows the reload's first step ran.
    // T_CHART_vAskReload leaves it TRUE on the asking thread.
    H_DATABASE_bUpdateValueBoolean(FCID_IPEN, TRUE, P_NORMAL);
    T_CHART_vAskReload();
    EXPECT_EQ(TRUE, (BOOLEAN)U(FCID_IPEN)) << "reloaded on the asking task";
    T_CHART_pState()->bDetailedRenderingInProgress = TRUE;
    // The reload runs in this mail pass. Because a detailed render is marked as running, the pass
    // also sets the abort flag.
    T_CHART_vHandleMail(TRUE);
    EXPECT_EQ(FALSE, (BOOLEAN)U(FCID_IPEN)) << "the reload's first step ran";
    EXPECT_TRUE(T_CHART_bChartsAreLoaded());
    EXPECT_TRUE(T_CHART_pState()->bAbortDetailedRender);
}

// A render that met a pulled card leaves its charts to be set up again.
TEST_F(ChartTask, CardGoneDuringARenderReloadsTheCharts)
{
    T_CHART_STATE* s = T_CHART_pState();
    H_DATABASE_bUpdateValueBoolean(FCID_IPEN, TRUE, P_NORMAL);
    // The flag marks a card pulled during a render. The redraw wake-up clears it and reloads,
    // which clears "IPEN" and makes the charts available again.
    s->bChartCardGone = TRUE;
    T_CHART_vHandleWakeUp(SEMA_CHART_REDRAW);
    EXPECT_FALSE(s->bChartCardGone);
    EXPECT_EQ(FALSE, (BOOLEAN)U(FCID_IPEN)) << "the reload's first step ran";
    EXPECT_TRUE(s->bChartsAvailable);
}

TEST_F(ChartTask, LayerChoiceWithoutACatalogueClearsTheCacheIds)
{
    // A non-null cache id that the layer choice must clear.
    T_CHART_pState()->pBaseCacheID = "X";
    // With no catalogue, the base layer index is stored for both panes and the cache id is
    // dropped. An overlay choice of 2 is stored as -1.
    MailU32(FCID_CLMB, 4);
    const T_CHART_STATE* s = T_CHART_pState();
    EXPECT_EQ(4u, s->u32BaseLayerIndex);
    EXPECT_EQ(4u, s->u32BaseLayerIndexR);
    EXPECT_EQ(nullptr, s->pBaseCacheID);
    MailU32(FCID_CLMO, 2);
    EXPECT_EQ(-1, s->s32OverlayLayerIndex);
    // An overlay choice of -1 writes 0 to both "CLMB" and "CLGB".
    MailU32(FCID_CLMO, (U32)-1);
    EXPECT_EQ(0u, U(FCID_CLMB));
    EXPECT_EQ(0u, U(FCID_CLGB));
}

} // namespace
