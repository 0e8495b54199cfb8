// The view task run as a real task thread over the frame-buffer stand-in.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>

#include <atomic>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/h_database.h"
#include "core/h_items.h"
#include "core/h_sysstate.h"
#include "core/u_lang_texts.h"
#include "graphics/dd_lcd.h"
#include "graphics/g_box.h"
#include "graphics/g_truetype.h"
#include "graphics/h_display.h"
#include "graphics/dd_omapfb.h"
#include "kernel/h_memory.h"
#include "kernel/l_clock.h"
#include "kernel/l_mbox.h"
#include "kernel/l_mutex.h"
#include "kernel/l_sema.h"
#include "kernel/l_task.h"
#include "keys_support.h"
#include "platform/p_cmd_ids.h"
#include "platform/p_ids.h"
#include "support/t_support.h"
#include "card/t_capture.h"
#include "ui/t_view.h"
#include "ui/t_view_internal.h"
#include "ui/u_menu.h"
#include "ui/u_view.h"

namespace {

constexpr SEMA REPLY = SEMA_GDC2;

std::mutex g_mu;
std::vector<int> g_calls; // layer ids (pane-coded) in draw order
std::atomic<int> g_frames{0};

void Record(int v)
{
    std::lock_guard<std::mutex> lock(g_mu);
    g_calls.push_back(v);
}

std::vector<int> Calls()
{
    std::lock_guard<std::mutex> lock(g_mu);
    return g_calls;
}

void ClearCalls()
{
    std::lock_guard<std::mutex> lock(g_mu);
    g_calls.clear();
}

// Fills its window with the colour in the user word and records who drew.
void Draw(BITMAP* bmp, WINDOW_SPECIFICATION_POINTER w)
{
    POINT at = {w->drawWindow.s32ClipLeft, w->drawWindow.s32ClipBottom};
    G_BOX_vDrawFilled(bmp, (COLOR)(w->u32User & 0xFFFF), &at,
                      (U32)(w->drawWindow.s32ClipRight - w->drawWindow.s32ClipLeft + 1),
                      (U32)(w->drawWindow.s32ClipTop - w->drawWindow.s32ClipBottom + 1));
    Record((int)(w->u32User >> 16) * 10 + (int)w->drawWindowType);
}

// A small overlay: a 10x10 square at the lower-left corner.
void DrawSmall(BITMAP* bmp, WINDOW_SPECIFICATION_POINTER w)
{
    POINT at = {0, 0};
    G_BOX_vDrawFilled(bmp, (COLOR)(w->u32User & 0xFFFF), &at, 10, 10);
    Record((int)(w->u32User >> 16) * 10);
}

// The user word: layer id in the high half, colour in the low half.
U32 User(int id, COLOR c)
{
    return ((U32)id << 16) | c;
}

class ViewTask : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        keystest::InitKernelOnce();
        G_TRUETYPE_bInit();
        L_MBOX_DefineSema(M_VIEW, SEMA_MBOX_VIEW);
    }

    void SetUp() override
    {
        root = tsupport::MakeTempDir("views");
        ASSERT_FALSE(root.empty());
        mkdir((root + "/dev").c_str(), 0755);
        const bool hadRoot = getenv("TARROW_DEVROOT") != nullptr;
        const std::string savedRoot = hadRoot ? getenv("TARROW_DEVROOT") : "";
        setenv("TARROW_DEVROOT", root.c_str(), 1);
        H_DISPLAY_vInitScreen(0);
        if (hadRoot)
            setenv("TARROW_DEVROOT", savedRoot.c_str(), 1);
        else
            unsetenv("TARROW_DEVROOT");
        // As in a fresh process: a deleted item keeps its mailboxes, and a
        // view task left its own on them (a new task's first write of "CVEW"
        // would come back to it as a change and draw a frame).
        keystest::ForgetViewTask();
        H_DATABASE_vDeleteEntry(FCID_CMNU);
        H_DATABASE_vDeleteEntry(FCID_CCST);
        H_DATABASE_vDeleteEntry(FCID_ICAC);
        tview::ResetState();
        ClearCalls();
    }

    void TearDown() override
    {
        if (started) {
            L_TASK_Terminate(VIEWTASK);
            EXPECT_TRUE(keystest::WaitUntil([] { return L_SEMA_GetWaitingTaskID(SEMA_MBOX_VIEW) != VIEWTASK; }));
            // The task may still be drawing: a start succeeds only once its
            // thread has ended, and with the stub entry the probe ends at once.
            L_TASK_SetEntry(VIEWTASK, L_TASK_StubEntry);
            EXPECT_TRUE(keystest::WaitUntil([] { return L_TASK_Start(VIEWTASK) != -lsTASK_START; }));
        }
        keystest::ForgetViewTask();
        H_DATABASE_vDeleteEntry(FCID_CCST);
        tview::ResetState();
        DD_LCD_vRelease();
        tsupport::RemoveTree(root);
    }

    void Start()
    {
        L_TASK_SetEntry(VIEWTASK, T_VIEW_vMain);
        ASSERT_EQ(L_TASK_Start(VIEWTASK), 0);
        started = true;
        ASSERT_TRUE(keystest::WaitUntil([] {
            U32 v = 0;
            BOOLEAN valid = FALSE;
            return H_DATABASE_bFetchU32(FCID_TVUE, &v, &valid, nullptr) && valid &&
                   L_SEMA_GetWaitingTaskID(SEMA_MBOX_VIEW) == VIEWTASK;
        }));
    }

    // Registers through the mailbox and waits for the view task's answer.
    BOOLEAN Register(LAYER_ID layer, LAYER_ID whereUsed, U32 user, SPLIT_WINDOW_TYPE pane = SPLIT_FULL_WINDOW,
                     FOURCHARID split = 0, FOURCHARID flag = 0, DRAW_FUNCTION* fn = Draw)
    {
        auto* m = static_cast<MSG_REGISTER_LAYER*>(H_MEMORY_pvMalloc(sizeof(MSG_REGISTER_LAYER)));
        memset(m, 0, sizeof *m);
        m->header.Cmd = CMD_ID_REGISTER_LAYER;
        m->layer = layer;
        m->where_used = whereUsed;
        m->pDrawFunction = fn;
        m->user = user;
        m->eLocation = pane;
        m->fcidSplitControl = split;
        m->fcidDisplayFlag = flag;
        m->bDisplay = TRUE;
        if (!Request(&m->header.msghdr))
            return FALSE;
        BOOLEAN flagOut = m->flag;
        H_MEMORY_vFree(m);
        return flagOut;
    }

    BOOLEAN Unregister(LAYER_ID layer, SPLIT_WINDOW_TYPE pane = SPLIT_FULL_WINDOW)
    {
        auto* m = static_cast<MSG_UNREGISTER_LAYER*>(H_MEMORY_pvMalloc(sizeof(MSG_UNREGISTER_LAYER)));
        memset(m, 0, sizeof *m);
        m->header.Cmd = CMD_ID_UNREGISTER_LAYER;
        m->layer = layer;
        m->eLocation = pane;
        if (!Request(&m->header.msghdr))
            return FALSE;
        BOOLEAN flagOut = m->flag;
        H_MEMORY_vFree(m);
        return flagOut;
    }

    // A request to the view task, answered within 5 s (stretched with the
    // load); FALSE when it was not: a message not answered in time is the
    // view task's to free, one not sent is freed here.
    static bool Request(MsgHeader* h)
    {
        const ERC rc = L_MBOX_SendWaitTicks(M_VIEW, h, 3, REPLY, (TICKS)tsupport::ScaledMs(5000));
        EXPECT_EQ(rc, 0) << "the view task did not answer";
        if (rc == -lsMBOX_INVALID)
            H_MEMORY_vFree(h);
        return rc == 0;
    }

    U32 Pans() { return OMAPFB_pHostState()->u32PanCount; }

    // Asks for a frame and waits until a new page is shown.
    void Frame()
    {
        const U32 before = Pans();
        L_SEMA_Signal(SEMA_VIEW_UPDATE);
        ASSERT_TRUE(keystest::WaitUntil([&] { return Pans() > before; }));
    }

    std::vector<U16> Shown()
    {
        std::vector<U16> px(800 * 480);
        std::ifstream f(root + "/dev/fb0", std::ios::binary);
        f.seekg((std::streamoff)(OMAPFB_pHostState()->varInfo.yoffset / 480) * 800 * 480 * 2);
        f.read(reinterpret_cast<char*>(px.data()), (std::streamsize)(px.size() * 2));
        return px;
    }
    // Logical (x, y), y up.
    U16 At(const std::vector<U16>& px, int x, int y) { return px[(size_t)(479 - y) * 800 + (size_t)x]; }

    void SetView(LAYER_ID v) { H_DATABASE_bUpdateValueS32(FCID_CVEW, v, P_NORMAL); }
    S32 CurrentView()
    {
        S32 v = 0;
        H_DATABASE_bFetchS32(FCID_CVEW, &v, nullptr, nullptr);
        return v;
    }


    // The disclaimer view goes as the run starts, while the view-key task
    // restores the saved chart view (not registered yet: no GPS). With
    // `during` the restore lands between the view task's reading of the
    // current view and its writing of a stand-in: the test holds the
    // dictionary until the view task waits for it, then writes.
    void RestoreWhileTheDisclaimerGoes(bool during)
    {
        Start();
        H_DATABASE_bUpdateEverythingU32(FCID_CCST, STATE_NORMAL_RUN, P_NORMAL, D_UNSIGNED32, nullptr,
                                        DB_NEVER_EXPIRES);
        ASSERT_TRUE(Register(CAPTURE_REVIEW_VIEW_PRIORITY, USED_BY_NONE, User(CAPTURE_REVIEW_VIEW_PRIORITY, 0x0022)));
        ASSERT_TRUE(Register(STARTUP_CHART_DISCLAIMER, USED_BY_NONE, User(STARTUP_CHART_DISCLAIMER, 0x0044)));
        SetView(STARTUP_CHART_DISCLAIMER);
        ASSERT_TRUE(keystest::WaitUntil([&] { return At(Shown(), 400, 240) == 0x0044; }));
        if (!during) {
            ASSERT_TRUE(Unregister(STARTUP_CHART_DISCLAIMER));
            SetView(CHART_VIEW_PRIORITY);
        } else {
            auto* m = static_cast<MSG_UNREGISTER_LAYER*>(H_MEMORY_pvMalloc(sizeof(MSG_UNREGISTER_LAYER)));
            memset(m, 0, sizeof *m);
            m->header.Cmd = CMD_ID_UNREGISTER_LAYER;
            m->layer = STARTUP_CHART_DISCLAIMER;
            m->eLocation = SPLIT_FULL_WINDOW;
            ASSERT_EQ(L_MUTEX_LockWait(RES_DATABASE), 0);
            const ERC sent = L_MBOX_Send(M_VIEW, &m->header.msghdr, 3, REPLY);
            // The view task holds its list from taking the layer off until it
            // has written the stand-in, and the dictionary is all it can wait
            // for in between: holding the one and waiting for the other is
            // the view task at its write, not any thread that waits.
            const bool waiting = sent == 0 && keystest::WaitUntil([] {
                return L_MUTEX_GetOwnerTaskID(RES_VIEW_LIST) == VIEWTASK && L_MUTEX_u32Waiters(RES_DATABASE) > 0;
            });
            SetView(CHART_VIEW_PRIORITY);
            L_MUTEX_Unlock(RES_DATABASE);
            if (sent != 0)
                H_MEMORY_vFree(m);
            ASSERT_EQ(sent, 0);
            // The answer, not just a signal of REPLY: a request answered
            // before its sender came to wait leaves REPLY signalled. Not
            // answered in time, the message is the view task's to free.
            ASSERT_EQ(L_MBOX_WaitAnswerTicks(&m->header.msghdr, REPLY, (TICKS)tsupport::ScaledMs(5000)), 0);
            EXPECT_TRUE(waiting) << "the view task never waited to write";
            EXPECT_TRUE(m->flag);
            H_MEMORY_vFree(m);
        }
        Frame();
        EXPECT_EQ(CurrentView(), CHART_VIEW_PRIORITY) << "the restored view stays asked for";
        ASSERT_TRUE(Register(CHART_VIEW_PRIORITY, USED_BY_NONE, User(CHART_VIEW_PRIORITY, 0x001F)));
        EXPECT_EQ(CurrentView(), CHART_VIEW_PRIORITY);
        EXPECT_TRUE(keystest::WaitUntil([&] { return At(Shown(), 400, 240) == 0x001F; }));
    }

    std::string root;
    bool started = false;
};

TEST_F(ViewTask, RegisteringBeforeTheTaskRunsSendsNothing)
{
    EXPECT_EQ(U_VIEW_eCurrentView(), NO_VIEW_PRIORITY);
    EXPECT_EQ(U_VIEW_eCurrentSplit(), NO_SPLIT_WINDOW);
    EXPECT_FALSE(U_VIEW_bRegisterLayer(Draw, CHART_VIEW_PRIORITY, USED_BY_NONE, 0, 0, TRUE, nullptr, nullptr,
                                       nullptr));
    EXPECT_EQ(L_MBOX_Receive(M_VIEW), nullptr);
    Start();
    EXPECT_FALSE(T_VIEW_bIsLayerActive(CHART_VIEW_PRIORITY));
    EXPECT_EQ(U_VIEW_eCurrentView(), NO_VIEW_PRIORITY);
    EXPECT_EQ(U_VIEW_eCurrentSplit(), SPLIT_RIGHT_WINDOW);
}

TEST_F(ViewTask, RegistrationRulesForDuplicatesAndPanes)
{
    Start();
    const FOURCHARID split = FOURCC("SPLT");
    H_DATABASE_bUpdateEverythingS32(split, 50, P_NORMAL, D_SIGNED32, nullptr, DB_NEVER_EXPIRES);
    struct Case {
        LAYER_ID layer;
        SPLIT_WINDOW_TYPE pane;
        FOURCHARID split;
        BOOLEAN expected;
    } cases[] = {
        {CHART_VIEW_PRIORITY, SPLIT_FULL_WINDOW, 0, TRUE},
        {CHART_VIEW_PRIORITY, SPLIT_FULL_WINDOW, 0, FALSE},                // same id twice
        {CHART_PLUS_CHART_VIEW_PRIORITY, SPLIT_LEFT_WINDOW, split, TRUE},  // first pane
        {CHART_PLUS_CHART_VIEW_PRIORITY, SPLIT_RIGHT_WINDOW, 0, FALSE},    // other split setting
        {CHART_PLUS_CHART_VIEW_PRIORITY, SPLIT_RIGHT_WINDOW, split, TRUE}, // second pane
        {CHART_PLUS_CHART_VIEW_PRIORITY, SPLIT_RIGHT_WINDOW, split, FALSE}, // pane taken
        {CHART_PLUS_CHART_VIEW_PRIORITY, SPLIT_FULL_WINDOW, split, FALSE},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Register(c.layer, USED_BY_NONE, User(c.layer, 0x001F), c.pane, c.split), c.expected)
            << c.layer << " pane " << c.pane;

    // The first registration stays in place; both panes draw, left then right.
    SetView(CHART_PLUS_CHART_VIEW_PRIORITY);
    Frame();
    ClearCalls();
    Frame();
    EXPECT_EQ(Calls(), (std::vector<int>{CHART_PLUS_CHART_VIEW_PRIORITY * 10 + 2, CHART_PLUS_CHART_VIEW_PRIORITY * 10 + 3}));
    std::vector<U16> px = Shown();
    // 50 % of 800: left pane ends at 397, right starts at 403, divider between.
    EXPECT_EQ(At(px, 397, 200), 0x001F);
    EXPECT_EQ(At(px, 403, 200), 0x001F);
    EXPECT_EQ(At(px, 400, 200), gCOLOR_pcolColorTable[131]);
    EXPECT_EQ(At(px, 398, 200), gCOLOR_pcolColorTable[128]);

    // Unregistering something absent changes nothing.
    EXPECT_FALSE(Unregister(CHART_PLUS_CHART_VIEW_PRIORITY, SPLIT_QUICK_WINDOW));
    EXPECT_FALSE(Unregister(SONAR_VIEW_PRIORITY));
    // Removing the first pane keeps the view with its other pane.
    EXPECT_TRUE(Unregister(CHART_PLUS_CHART_VIEW_PRIORITY, SPLIT_LEFT_WINDOW));
    EXPECT_TRUE(T_VIEW_bIsLayerActive(CHART_PLUS_CHART_VIEW_PRIORITY));
    EXPECT_TRUE(Unregister(CHART_PLUS_CHART_VIEW_PRIORITY, SPLIT_RIGHT_WINDOW));
    EXPECT_FALSE(T_VIEW_bIsLayerActive(CHART_PLUS_CHART_VIEW_PRIORITY));
    H_DATABASE_vDeleteEntry(split);
}

TEST_F(ViewTask, OverlaysDrawInIdOrderOverTheirViewOnly)
{
    Start();
    const FOURCHARID hidden = FOURCC("SVXX");
    H_DATABASE_bUpdateEverythingBoolean(hidden, FALSE, P_NORMAL, D_UNKNOWN, nullptr, DB_NEVER_EXPIRES);
    ASSERT_TRUE(Register(MENU0_LAYER, USED_BY_ALL, User(MENU0_LAYER, 1), SPLIT_FULL_WINDOW, 0, 0, DrawSmall));
    ASSERT_TRUE(Register(CHART_VIEW_PRIORITY, USED_BY_NONE, User(CHART_VIEW_PRIORITY, 0x07E0)));
    ASSERT_TRUE(Register(INFO_CHART_LAYER, CHART_VIEW_PRIORITY, User(INFO_CHART_LAYER, 2), SPLIT_FULL_WINDOW, 0, 0,
                         DrawSmall));
    ASSERT_TRUE(Register(INFO_BIRDS_EYE_LAYER, BIRDS_EYE_VIEW_PRIORITY, User(INFO_BIRDS_EYE_LAYER, 3),
                         SPLIT_FULL_WINDOW, 0, 0, DrawSmall));
    // An overlay whose display flag is off is still drawn.
    ASSERT_TRUE(Register(ALARM_LAYER, USED_BY_ALL, User(ALARM_LAYER, 4), SPLIT_FULL_WINDOW, 0, hidden, DrawSmall));
    ASSERT_TRUE(Register(BIRDS_EYE_VIEW_PRIORITY, USED_BY_NONE, User(BIRDS_EYE_VIEW_PRIORITY, 0xF800)));

    SetView(CHART_VIEW_PRIORITY);
    Frame();
    ClearCalls();
    Frame();
    EXPECT_EQ(Calls(), (std::vector<int>{CHART_VIEW_PRIORITY * 10 + 1, INFO_CHART_LAYER * 10, MENU0_LAYER * 10,
                                         ALARM_LAYER * 10}));
    std::vector<U16> px = Shown();
    EXPECT_EQ(At(px, 400, 240), 0x07E0);
    EXPECT_EQ(At(px, 5, 5), 4); // the alarm, drawn last

    // On the chart disclaimer no overlay is drawn, not even a global one.
    ASSERT_TRUE(Register(STARTUP_CHART_DISCLAIMER, USED_BY_NONE, User(STARTUP_CHART_DISCLAIMER, 0x1234)));
    SetView(STARTUP_CHART_DISCLAIMER);
    ASSERT_TRUE(keystest::WaitUntil([&] {
        std::vector<int> c = Calls();
        return !c.empty() && c.back() == STARTUP_CHART_DISCLAIMER * 10 + 1;
    }));
    ClearCalls();
    Frame();
    EXPECT_EQ(Calls(), (std::vector<int>{STARTUP_CHART_DISCLAIMER * 10 + 1}));
    H_DATABASE_vDeleteEntry(hidden);
}

TEST_F(ViewTask, NoVisibleViewShowsTheNoReceiverPageWithGlobalOverlays)
{
    Start();
    const FOURCHARID off = FOURCC("SVYY");
    H_DATABASE_bUpdateEverythingBoolean(off, FALSE, P_NORMAL, D_UNKNOWN, nullptr, DB_NEVER_EXPIRES);
    ASSERT_TRUE(Register(CHART_VIEW_PRIORITY, USED_BY_NONE, User(CHART_VIEW_PRIORITY, 0x07E0), SPLIT_FULL_WINDOW, 0,
                         off));
    ASSERT_TRUE(Register(MENU0_LAYER, USED_BY_ALL, User(MENU0_LAYER, 1), SPLIT_FULL_WINDOW, 0, 0, DrawSmall));
    ASSERT_TRUE(Register(INFO_CHART_LAYER, CHART_VIEW_PRIORITY, User(INFO_CHART_LAYER, 2), SPLIT_FULL_WINDOW, 0, 0,
                         DrawSmall));
    Frame();
    EXPECT_EQ(Calls(), (std::vector<int>{MENU0_LAYER * 10}));
    std::vector<U16> px = Shown();
    EXPECT_EQ(At(px, 100, 400), gCOLOR_pcolColorTable[34]);
    EXPECT_EQ(At(px, 5, 5), 1);
    // The dialog sits in the middle: its frame is not the page colour.
    EXPECT_NE(At(px, 400, 240), gCOLOR_pcolColorTable[34]);
    EXPECT_EQ(CurrentView(), NO_VIEW_PRIORITY); // the hidden view is never made current
    H_DATABASE_vDeleteEntry(off);
}

TEST_F(ViewTask, RemovingTheCurrentViewMovesToTheNextAndWraps)
{
    Start();
    for (LAYER_ID v : {CHART_VIEW_PRIORITY, BIRDS_EYE_VIEW_PRIORITY, CHART_PLUS_BIRDS_EYE_VIEW_PRIORITY})
        ASSERT_TRUE(Register(v, USED_BY_NONE, User(v, 5)));
    ASSERT_TRUE(Register(MENU0_LAYER, USED_BY_ALL, User(MENU0_LAYER, 1)));
    SetView(BIRDS_EYE_VIEW_PRIORITY);
    EXPECT_TRUE(Unregister(BIRDS_EYE_VIEW_PRIORITY));
    EXPECT_EQ(CurrentView(), CHART_PLUS_BIRDS_EYE_VIEW_PRIORITY);
    EXPECT_TRUE(Unregister(CHART_PLUS_BIRDS_EYE_VIEW_PRIORITY)); // last: wraps past the overlay
    EXPECT_EQ(CurrentView(), CHART_VIEW_PRIORITY);
    EXPECT_EQ(T_VIEW_ePreviousBackgroundLayer(CHART_VIEW_PRIORITY), CHART_VIEW_PRIORITY);
    EXPECT_TRUE(Unregister(CHART_VIEW_PRIORITY));
    EXPECT_EQ(CurrentView(), NO_VIEW_PRIORITY);
}

// A chart source that changes takes its views away and registers them again:
// the view shown comes back with them unless another was chosen meanwhile.
TEST_F(ViewTask, ACurrentViewTakenAwayComesBackWhenRegisteredAgain)
{
    Start();
    for (LAYER_ID v : {CHART_VIEW_PRIORITY, CAPTURE_REVIEW_VIEW_PRIORITY})
        ASSERT_TRUE(Register(v, USED_BY_NONE, User(v, 5)));
    SetView(CHART_VIEW_PRIORITY);
    ASSERT_TRUE(keystest::WaitUntil([] { return T_VIEW_eLastMainView() == CHART_VIEW_PRIORITY; }));
    ASSERT_TRUE(Unregister(CHART_VIEW_PRIORITY));
    EXPECT_EQ(CurrentView(), CAPTURE_REVIEW_VIEW_PRIORITY);
    ASSERT_TRUE(Register(CHART_VIEW_PRIORITY, USED_BY_NONE, User(CHART_VIEW_PRIORITY, 5)));
    EXPECT_EQ(CurrentView(), CHART_VIEW_PRIORITY);

    // Chosen away from in between: the choice stays.
    ASSERT_TRUE(Unregister(CHART_VIEW_PRIORITY));
    ASSERT_TRUE(Register(DIAGNOSTIC_SELF_TEST, USED_BY_NONE, User(DIAGNOSTIC_SELF_TEST, 5)));
    SetView(DIAGNOSTIC_SELF_TEST);
    ASSERT_TRUE(keystest::WaitUntil([&] {
        Frame();
        return CurrentView() == DIAGNOSTIC_SELF_TEST;
    }));
    ASSERT_TRUE(Register(CHART_VIEW_PRIORITY, USED_BY_NONE, User(CHART_VIEW_PRIORITY, 5)));
    EXPECT_EQ(CurrentView(), DIAGNOSTIC_SELF_TEST);
}

TEST_F(ViewTask, PreviousViewWrapsToTheLast)
{
    Start();
    for (LAYER_ID v : {CHART_VIEW_PRIORITY, BIRDS_EYE_VIEW_PRIORITY, CHART_PLUS_BIRDS_EYE_VIEW_PRIORITY})
        ASSERT_TRUE(Register(v, USED_BY_NONE, User(v, 5)));
    EXPECT_EQ(T_VIEW_ePreviousBackgroundLayer(CHART_VIEW_PRIORITY), CHART_PLUS_BIRDS_EYE_VIEW_PRIORITY);
    EXPECT_EQ(T_VIEW_ePreviousBackgroundLayer(CHART_PLUS_BIRDS_EYE_VIEW_PRIORITY), BIRDS_EYE_VIEW_PRIORITY);
}

// The view restored at start registers only once a GPS is detected (and
// the bird's-eye views not at all over the base map): a stand-in is shown
// meanwhile, the first chart view to come replaces a service screen as the
// stand-in, and the restored view takes over when it comes, unless a view
// was chosen in between.
TEST_F(ViewTask, AViewAskedForBeforeItRegistersTakesOverWhenItComes)
{
    Start();
    ASSERT_TRUE(Register(DIAGNOSTIC_SELF_TEST, USED_BY_NONE, User(DIAGNOSTIC_SELF_TEST, 0x0011)));
    ASSERT_TRUE(Register(CAPTURE_REVIEW_VIEW_PRIORITY, USED_BY_NONE, User(CAPTURE_REVIEW_VIEW_PRIORITY, 0x0022)));
    SetView(CHART_PLUS_BIRDS_EYE_VIEW_PRIORITY);
    ASSERT_TRUE(keystest::WaitUntil([&] { return CurrentView() == DIAGNOSTIC_SELF_TEST; })) << "no stand-in";
    ASSERT_TRUE(Register(CHART_VIEW_PRIORITY, USED_BY_NONE, User(CHART_VIEW_PRIORITY, 0x001F)));
    EXPECT_EQ(CurrentView(), CHART_VIEW_PRIORITY) << "a chart view stands in for the one asked for";
    ASSERT_TRUE(Register(BIRDS_EYE_VIEW_PRIORITY, USED_BY_NONE, User(BIRDS_EYE_VIEW_PRIORITY, 0xF800)));
    EXPECT_EQ(CurrentView(), CHART_VIEW_PRIORITY);
    ASSERT_TRUE(Register(CHART_PLUS_BIRDS_EYE_VIEW_PRIORITY, USED_BY_NONE,
                         User(CHART_PLUS_BIRDS_EYE_VIEW_PRIORITY, 0x07E0)));
    EXPECT_EQ(CurrentView(), CHART_PLUS_BIRDS_EYE_VIEW_PRIORITY);
    EXPECT_TRUE(keystest::WaitUntil([&] { return At(Shown(), 400, 240) == 0x07E0; }));

    // Asked for again while missing; the user picks the capture review
    // meanwhile, and keeps it when the view registers.
    SetView(CHART_INSTRUMENT_VIEW_PRIORITY);
    ASSERT_TRUE(keystest::WaitUntil([&] { return CurrentView() == CHART_VIEW_PRIORITY; }));
    SetView(CAPTURE_REVIEW_VIEW_PRIORITY);
    ASSERT_TRUE(keystest::WaitUntil([&] { return At(Shown(), 400, 240) == 0x0022; }));
    ASSERT_TRUE(Register(CHART_INSTRUMENT_VIEW_PRIORITY, USED_BY_NONE, User(CHART_INSTRUMENT_VIEW_PRIORITY, 0x0033)));
    Frame();
    EXPECT_EQ(CurrentView(), CAPTURE_REVIEW_VIEW_PRIORITY);
}

// Running, with no chart view yet (no GPS detected): the page that says so
// instead of a service screen, until the first chart view comes.
TEST_F(ViewTask, ARunningUnitWaitsForItsChartViewOnTheNoReceiverPage)
{
    Start();
    H_DATABASE_bUpdateEverythingU32(FCID_CCST, STATE_NORMAL_RUN, P_NORMAL, D_UNSIGNED32, nullptr, DB_NEVER_EXPIRES);
    ASSERT_TRUE(Register(CAPTURE_REVIEW_VIEW_PRIORITY, USED_BY_NONE, User(CAPTURE_REVIEW_VIEW_PRIORITY, 0x0022)));
    SetView(CHART_PLUS_BIRDS_EYE_VIEW_PRIORITY);
    ASSERT_TRUE(keystest::WaitUntil([&] { return At(Shown(), 100, 400) == gCOLOR_pcolColorTable[34]; }));
    Frame();
    EXPECT_EQ(CurrentView(), CHART_PLUS_BIRDS_EYE_VIEW_PRIORITY);
    ASSERT_TRUE(Register(CHART_VIEW_PRIORITY, USED_BY_NONE, User(CHART_VIEW_PRIORITY, 0x001F)));
    EXPECT_EQ(CurrentView(), CHART_VIEW_PRIORITY);
    ASSERT_TRUE(Register(CHART_PLUS_BIRDS_EYE_VIEW_PRIORITY, USED_BY_NONE,
                         User(CHART_PLUS_BIRDS_EYE_VIEW_PRIORITY, 0x07E0)));
    EXPECT_EQ(CurrentView(), CHART_PLUS_BIRDS_EYE_VIEW_PRIORITY);
    EXPECT_TRUE(keystest::WaitUntil([&] { return At(Shown(), 400, 240) == 0x07E0; }));
}

// Both orders of the disclaimer's removal and the restored view end on the
// restored view, never on the stand-in (the capture review here).
TEST_F(ViewTask, RestoredViewWrittenAfterTheDisclaimerWentStays)
{
    RestoreWhileTheDisclaimerGoes(false);
}

TEST_F(ViewTask, RestoredViewWrittenWhileTheDisclaimerGoesStays)
{
    RestoreWhileTheDisclaimerGoes(true);
}

// VIEW steps on from the view it read. A view another task writes before
// that read is stepped on from; one written between the read and the write
// stays (the restore of the saved view at start, a view chosen meanwhile).
TEST_F(ViewTask, AViewWrittenWhileVIEWStepsOnIsNotLost)
{
    // From the bird's-eye view, its successor the split view; the list wraps
    // after that to the chart view.
    const struct {
        bool between;
        LAYER_ID written;
    } cases[] = {{false, CHART_PLUS_BIRDS_EYE_VIEW_PRIORITY}, {true, CHART_VIEW_PRIORITY}};
    Start();
    ASSERT_TRUE(Register(CHART_VIEW_PRIORITY, USED_BY_NONE, User(CHART_VIEW_PRIORITY, 0x07E0)));
    ASSERT_TRUE(Register(BIRDS_EYE_VIEW_PRIORITY, USED_BY_NONE, User(BIRDS_EYE_VIEW_PRIORITY, 0xF800)));
    ASSERT_TRUE(Register(CHART_PLUS_BIRDS_EYE_VIEW_PRIORITY, USED_BY_NONE,
                         User(CHART_PLUS_BIRDS_EYE_VIEW_PRIORITY, 0x001F)));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.between ? "written between the read and the write" : "written before the read");
        SetView(BIRDS_EYE_VIEW_PRIORITY);
        ASSERT_TRUE(keystest::WaitUntil([&] { return At(Shown(), 400, 240) == 0xF800; }));
        // Nothing else in the process writes to the dictionary while it is held.
        ASSERT_TRUE(keystest::WaitUntil([] {
            return L_SEMA_GetWaitingTaskID(SEMA_MBOX_VIEW) == VIEWTASK && !L_SEMA_bSignalled(SEMA_VIEW_UPDATE);
        }));
        if (!c.between) {
            SetView(c.written);
            std::thread(T_VIEW_vSetNextBackgroundLayer).join();
        } else {
            // The step has read the bird's-eye view and waits to write its
            // successor when the other view is written.
            ASSERT_EQ(L_MUTEX_LockWait(RES_DATABASE), 0);
            std::thread step(T_VIEW_vSetNextBackgroundLayer);
            const bool waiting = keystest::WaitUntil([] { return L_MUTEX_u32Waiters(RES_DATABASE) > 0; });
            SetView(c.written);
            L_MUTEX_Unlock(RES_DATABASE);
            step.join();
            ASSERT_TRUE(waiting) << "the step never wrote";
        }
        EXPECT_EQ(CurrentView(), CHART_VIEW_PRIORITY);
        EXPECT_TRUE(keystest::WaitUntil([&] { return At(Shown(), 400, 240) == 0x07E0; }));
    }
}

// EXIT steps back through the chart views and stops at the first; from a
// service screen it goes home to the chart view last shown.
TEST_F(ViewTask, ExitGoesBackThroughTheChartViewsAndHomeFromServiceScreens)
{
    Start();
    for (LAYER_ID v : {CHART_VIEW_PRIORITY, BIRDS_EYE_VIEW_PRIORITY, CHART_PLUS_BIRDS_EYE_VIEW_PRIORITY,
                       DIAGNOSTIC_SELF_TEST, CAPTURE_REVIEW_VIEW_PRIORITY})
        ASSERT_TRUE(Register(v, USED_BY_NONE, User(v, 5)));
    EXPECT_EQ(T_VIEW_eExitView(CAPTURE_REVIEW_VIEW_PRIORITY), CHART_VIEW_PRIORITY) << "no chart view shown yet";
    SetView(BIRDS_EYE_VIEW_PRIORITY);
    ASSERT_TRUE(keystest::WaitUntil([] { return T_VIEW_eLastMainView() == BIRDS_EYE_VIEW_PRIORITY; }));
    SetView(CAPTURE_REVIEW_VIEW_PRIORITY);
    ASSERT_TRUE(keystest::WaitUntil([&] { return At(Shown(), 400, 240) == 5; }));
    EXPECT_EQ(T_VIEW_eLastMainView(), BIRDS_EYE_VIEW_PRIORITY);
    const struct {
        LAYER_ID from;
        LAYER_ID to;
    } cases[] = {
        {CHART_PLUS_BIRDS_EYE_VIEW_PRIORITY, BIRDS_EYE_VIEW_PRIORITY},
        {BIRDS_EYE_VIEW_PRIORITY, CHART_VIEW_PRIORITY},
        {CHART_VIEW_PRIORITY, CHART_VIEW_PRIORITY}, // the first: stays
        {CAPTURE_REVIEW_VIEW_PRIORITY, BIRDS_EYE_VIEW_PRIORITY},
        {DIAGNOSTIC_SELF_TEST, BIRDS_EYE_VIEW_PRIORITY},
    };
    for (const auto& c : cases)
        EXPECT_EQ(T_VIEW_eExitView(c.from), c.to) << c.from;

    // The chart view last shown is gone: the first one left.
    ASSERT_TRUE(Unregister(BIRDS_EYE_VIEW_PRIORITY));
    EXPECT_EQ(T_VIEW_eExitView(CAPTURE_REVIEW_VIEW_PRIORITY), CHART_VIEW_PRIORITY);
    // No chart view at all: back through the list as it stands, wrapping.
    ASSERT_TRUE(Unregister(CHART_VIEW_PRIORITY));
    ASSERT_TRUE(Unregister(CHART_PLUS_BIRDS_EYE_VIEW_PRIORITY));
    EXPECT_EQ(T_VIEW_eExitView(CAPTURE_REVIEW_VIEW_PRIORITY), DIAGNOSTIC_SELF_TEST);
    EXPECT_EQ(T_VIEW_eExitView(DIAGNOSTIC_SELF_TEST), CAPTURE_REVIEW_VIEW_PRIORITY);
}

TEST_F(ViewTask, TwoRequestsWithinTheIntervalGiveOneRefreshAtItsEnd)
{
    keystest::ManualClock clock;
    Start();
    ASSERT_TRUE(Register(CHART_VIEW_PRIORITY, USED_BY_NONE, User(CHART_VIEW_PRIORITY, 5)));
    SetView(CHART_VIEW_PRIORITY); // expedited first frame
    ASSERT_TRUE(keystest::WaitUntil([] { return Calls().size() == 1; }));
    ClearCalls();
    T_VIEW_s32RefreshesSinceLastRequest();

    L_CLOCK_Advance(30);
    L_SEMA_Signal(SEMA_VIEW_UPDATE);
    ASSERT_TRUE(keystest::WaitUntil([] { return L_SEMA_GetWaitingTaskID(SEMA_VIEW_UPDATE) == VIEWTASK; }));
    L_CLOCK_Advance(30);
    L_SEMA_Signal(SEMA_VIEW_UPDATE);
    ASSERT_TRUE(keystest::WaitUntil([] { return L_SEMA_GetWaitingTaskID(SEMA_VIEW_UPDATE) == VIEWTASK; }));
    L_CLOCK_Advance(39);
    keystest::WaitUntil([] { return false; }, 5);
    EXPECT_TRUE(Calls().empty());
    L_CLOCK_Advance(1); // 100 ms after the previous start
    ASSERT_TRUE(keystest::WaitUntil([] { return Calls().size() == 1; }));
    L_CLOCK_Advance(200);
    keystest::WaitUntil([] { return false; }, 5);
    EXPECT_EQ(Calls().size(), 1u);
    EXPECT_EQ(T_VIEW_s32RefreshesSinceLastRequest(), 1);
}

// A long draw that waits until the view changes, polling the cancel flag.
std::atomic<bool> g_inLongDraw{false};
void DrawLong(BITMAP* bmp, WINDOW_SPECIFICATION_POINTER w)
{
    g_inLongDraw = true;
    for (int i = 0; i < 5000 && !T_VIEW_bViewUpdateCancelled(); i++)
        L_CLOCK_Sleep(1);
    Draw(bmp, w);
}

TEST_F(ViewTask, AViewChangeDropsTheLongDrawAndShowsTheNewViewAtOnce)
{
    g_inLongDraw = false;
    Start();
    ASSERT_TRUE(Register(CHART_VIEW_PRIORITY, USED_BY_NONE, User(CHART_VIEW_PRIORITY, 0x07E0), SPLIT_FULL_WINDOW, 0,
                         0, DrawLong));
    ASSERT_TRUE(Register(BIRDS_EYE_VIEW_PRIORITY, USED_BY_NONE, User(BIRDS_EYE_VIEW_PRIORITY, 0xF800)));
    ASSERT_TRUE(Register(MENU0_LAYER, USED_BY_ALL, User(MENU0_LAYER, 1), SPLIT_FULL_WINDOW, 0, 0, DrawSmall));
    const U32 before = Pans();
    SetView(CHART_VIEW_PRIORITY);
    ASSERT_TRUE(keystest::WaitUntil([] { return g_inLongDraw.load(); }));
    T_VIEW_vSetBackgroundLayer(BIRDS_EYE_VIEW_PRIORITY);
    ASSERT_TRUE(keystest::WaitUntil([&] { return Pans() > before; }));
    keystest::WaitUntil([] { return Calls().size() >= 4; }, 50);
    // The chart page was dropped unseen and its overlays never drawn.
    EXPECT_EQ(Pans(), before + 1);
    EXPECT_EQ(Calls(), (std::vector<int>{CHART_VIEW_PRIORITY * 10 + 1, BIRDS_EYE_VIEW_PRIORITY * 10 + 1,
                                         MENU0_LAYER * 10}));
    EXPECT_EQ(At(Shown(), 400, 240), 0xF800);
    for (int k = 0; k < 4; k++)
        EXPECT_NE(DD_LCD_eGetBufferStatus(k), BUFFER_IS_ALLOCATED) << k; // no page leaked
}

// The view-key task writes "CVEW" and then flags the change; the view task
// may already be drawing the new view when the flag comes.
std::atomic<int> g_lateFlagDraws{0};
void DrawWithLateFlag(BITMAP* bmp, WINDOW_SPECIFICATION_POINTER w)
{
    if (g_lateFlagDraws.fetch_add(1) == 0)
        T_VIEW_vFlagViewChanged();
    Draw(bmp, w);
}

TEST_F(ViewTask, AViewChangeFlaggedDuringTheNewViewsDrawStillShowsIt)
{
    Start();
    ASSERT_TRUE(Register(CHART_VIEW_PRIORITY, USED_BY_NONE, User(CHART_VIEW_PRIORITY, 0x07E0)));
    ASSERT_TRUE(Register(BIRDS_EYE_VIEW_PRIORITY, USED_BY_NONE, User(BIRDS_EYE_VIEW_PRIORITY, 0xF800),
                         SPLIT_FULL_WINDOW, 0, 0, DrawWithLateFlag));
    SetView(CHART_VIEW_PRIORITY);
    ASSERT_TRUE(keystest::WaitUntil([&] { return At(Shown(), 400, 240) == 0x07E0; }));
    g_lateFlagDraws = 0;
    T_VIEW_vSetNextBackgroundLayer();
    ASSERT_TRUE(keystest::WaitUntil([] { return g_lateFlagDraws.load() > 0; }));
    EXPECT_TRUE(keystest::WaitUntil([&] { return At(Shown(), 400, 240) == 0xF800; }))
        << "the dropped page was never drawn again";
    EXPECT_EQ(CurrentView(), BIRDS_EYE_VIEW_PRIORITY);
}

// A draw that waits at a gate the test opens, so that signals can be lined
// up while the view task is busy.
std::atomic<bool> g_gateClosed{false};
std::atomic<bool> g_atGate{false};
void DrawGated(BITMAP* bmp, WINDOW_SPECIFICATION_POINTER w)
{
    g_atGate = true;
    keystest::WaitUntil([] { return !g_gateClosed.load(); }, 5000);
    g_atGate = false;
    Draw(bmp, w);
}

// The view task waits with nothing pending.
bool ViewIdle()
{
    return L_SEMA_GetWaitingTaskID(SEMA_MBOX_VIEW) == VIEWTASK && !L_SEMA_bSignalled(SEMA_VIEW_UPDATE) &&
           !L_SEMA_bSignalled(SEMA_TIMER_VIEW_UPDATE);
}

TEST_F(ViewTask, RemovingAnOverlayBringsAFrameWithoutIt)
{
    keystest::ManualClock clock;
    Start();
    ASSERT_TRUE(Register(CHART_VIEW_PRIORITY, USED_BY_NONE, User(CHART_VIEW_PRIORITY, 0x07E0)));
    ASSERT_TRUE(Register(MENU0_LAYER, USED_BY_ALL, User(MENU0_LAYER, 0x001F), SPLIT_FULL_WINDOW, 0, 0, DrawSmall));
    SetView(CHART_VIEW_PRIORITY);
    ASSERT_TRUE(keystest::WaitUntil([&] { return At(Shown(), 5, 5) == 0x001F; }));
    ASSERT_TRUE(keystest::WaitUntil(ViewIdle));
    L_CLOCK_Advance(100);
    EXPECT_TRUE(Unregister(MENU0_LAYER));
    EXPECT_TRUE(keystest::WaitUntil([&] { return At(Shown(), 5, 5) == 0x07E0; })) << "the overlay stays on screen";
}

// A menu task opening a menu posts the layer and then asks for a frame; when
// another task asked a moment earlier, that request is served first and the
// menu's own one merges into it, so the frame drawn is without the layer.
TEST_F(ViewTask, AnOverlayRegisteredJustAfterAFrameRequestIsDrawn)
{
    keystest::ManualClock clock;
    Start();
    ASSERT_TRUE(Register(CHART_VIEW_PRIORITY, USED_BY_NONE, User(CHART_VIEW_PRIORITY, 0x07E0), SPLIT_FULL_WINDOW, 0,
                         0, DrawGated));
    SetView(CHART_VIEW_PRIORITY);
    ASSERT_TRUE(keystest::WaitUntil([&] { return At(Shown(), 400, 240) == 0x07E0; }));
    ASSERT_TRUE(keystest::WaitUntil(ViewIdle));
    L_CLOCK_Advance(100);
    g_gateClosed = true;
    L_SEMA_Signal(SEMA_VIEW_UPDATE);
    ASSERT_TRUE(keystest::WaitUntil([] { return g_atGate.load(); }));
    L_CLOCK_Advance(100);
    L_SEMA_Signal(SEMA_VIEW_UPDATE); // another task's request
    L_CLOCK_Advance(1);
    ASSERT_TRUE(U_VIEW_bRegisterLayer(DrawSmall, MENU0_LAYER, USED_BY_ALL, User(MENU0_LAYER, 0x001F), 0, TRUE,
                                      nullptr, nullptr, nullptr));
    L_SEMA_Signal(SEMA_VIEW_UPDATE); // the menu's, merged into the pending one
    g_gateClosed = false;
    ASSERT_TRUE(keystest::WaitUntil([] { return ViewIdle() && !L_MBOX_bHasMail(M_VIEW); }));
    L_CLOCK_Advance(100);
    EXPECT_TRUE(keystest::WaitUntil([&] { return At(Shown(), 5, 5) == 0x001F; })) << "the new overlay is not drawn";
}

TEST_F(ViewTask, AnExpeditedRequestQueuedBehindTheRefreshTimerIsServed)
{
    keystest::ManualClock clock;
    Start();
    ASSERT_TRUE(Register(CHART_VIEW_PRIORITY, USED_BY_NONE, User(CHART_VIEW_PRIORITY, 0x07E0), SPLIT_FULL_WINDOW, 0,
                         0, DrawGated));
    ASSERT_TRUE(Register(BIRDS_EYE_VIEW_PRIORITY, USED_BY_NONE, User(BIRDS_EYE_VIEW_PRIORITY, 0xF800)));
    SetView(CHART_VIEW_PRIORITY);
    ASSERT_TRUE(keystest::WaitUntil([&] { return At(Shown(), 400, 240) == 0x07E0; }));
    ASSERT_TRUE(keystest::WaitUntil(ViewIdle));
    L_CLOCK_Advance(100);
    // While a frame draws, the refresh timer fires and an expedited request
    // follows it: both wait for the task, the timer's first.
    g_gateClosed = true;
    L_SEMA_Signal(SEMA_VIEW_UPDATE);
    ASSERT_TRUE(keystest::WaitUntil([] { return g_atGate.load(); }));
    L_SEMA_Signal(SEMA_TIMER_VIEW_UPDATE);
    T_VIEW_vRequestExpeditedViewUpdate();
    g_gateClosed = false;
    ASSERT_TRUE(keystest::WaitUntil(ViewIdle));
    L_CLOCK_Advance(100);
    // A later view change is a request of its own and is drawn.
    SetView(BIRDS_EYE_VIEW_PRIORITY);
    EXPECT_TRUE(keystest::WaitUntil([&] { return At(Shown(), 400, 240) == 0xF800; })) << "no frame for the new view";
}

TEST_F(ViewTask, SetViewMessageAndSelectableViewName)
{
    Start();
    const FOURCHARID flag = FCID_SVNA;
    H_DATABASE_bUpdateEverythingBoolean(flag, FALSE, P_NORMAL, D_UNKNOWN, &Chart_View, DB_NEVER_EXPIRES);
    ASSERT_TRUE(Register(CHART_VIEW_PRIORITY, USED_BY_NONE, User(CHART_VIEW_PRIORITY, 5), SPLIT_FULL_WINDOW, 0, flag));
    char bad[] = "SONAR VIEW";
    EXPECT_EQ(T_VIEW_GetSelectableView(bad), UNKNOWN_VIEW);
    char name[] = "CHART VIEW";
    EXPECT_EQ(T_VIEW_GetSelectableView(name), CHART_VIEW_PRIORITY);
    BOOLEAN on = FALSE;
    H_DATABASE_bFetchBoolean(flag, &on, nullptr, nullptr);
    EXPECT_TRUE(on);

    auto* m = static_cast<MSG_LAYER_FROM_HOT*>(H_MEMORY_pvMalloc(sizeof(MSG_LAYER_FROM_HOT)));
    m->header.Cmd = CMD_ID_SET_VIEW;
    m->layer = CHART_VIEW_PRIORITY;
    ASSERT_TRUE(Request(&m->header.msghdr));
    H_MEMORY_vFree(m);
    EXPECT_EQ(CurrentView(), CHART_VIEW_PRIORITY);
    H_DATABASE_vDeleteEntry(flag);
}

// Factory defaults put every view's display flag back, except in the in-line
// test and in System Status, whose page the start-up task has just chosen.
TEST_F(ViewTask, FactoryDefaultsLeaveTheDisplayFlagsAloneInSystemStatus)
{
    Start();
    const FOURCHARID flag = FCID_SVNA;
    H_DATABASE_bUpdateEverythingBoolean(flag, TRUE, P_NORMAL, D_UNKNOWN, &Chart_View, DB_NEVER_EXPIRES);
    ASSERT_TRUE(Register(CHART_VIEW_PRIORITY, USED_BY_NONE, User(CHART_VIEW_PRIORITY, 5), SPLIT_FULL_WINDOW, 0, flag));
    const struct {
        U32 state;
        BOOLEAN expect;
    } cases[] = {{STATE_NORMAL_RUN, TRUE}, {STATE_INLINE_TEST, FALSE}, {STATE_DIAGNOSTIC, FALSE}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.state);
        H_DATABASE_bUpdateEverythingU32(FCID_CCST, c.state, P_NORMAL, D_UNKNOWN, nullptr, DB_NEVER_EXPIRES);
        H_DATABASE_bUpdateValueBoolean(flag, FALSE, P_NORMAL);
        auto* m = static_cast<GENERIC_MESSAGE*>(H_MEMORY_pvMalloc(sizeof(GENERIC_MESSAGE)));
        memset(m, 0, sizeof *m);
        m->Cmd = CMD_ID_RESET_POS;
        ASSERT_TRUE(Request(&m->msghdr));
        H_MEMORY_vFree(m);
        BOOLEAN on = 2;
        H_DATABASE_bFetchBoolean(flag, &on, nullptr, nullptr);
        EXPECT_EQ(on, c.expect);
    }
    H_DATABASE_vDeleteEntry(flag);
}

// Each view with a display flag gets its Hidden/Visible row in the Views tab,
// named by the flag's text; a flag without a text gets no blank row.
TEST_F(ViewTask, ViewsTabRowOnlyForANamedFlag)
{
    constexpr MBOX kFakeMenu = 63;
    H_DATABASE_vDeleteEntry(FCID_TMNU);
    ASSERT_FALSE(H_DATABASE_bUpdateEverythingU32(FCID_TMNU, kFakeMenu, P_NORMAL, D_MAILBOX, nullptr,
                                                 DB_NEVER_EXPIRES));
    Start();
    const struct {
        LAYER_ID layer;
        FOURCHARID flag;
        const ARRAY_OF_STRING_PTRS* text;
    } cases[] = {{CHART_VIEW_PRIORITY, FCID_SVNA, &Chart_View}, {DIAGNOSTIC_GPS_CARTOGRAPHY, FCID_SVGD, nullptr}};
    for (const auto& c : cases) {
        H_DATABASE_vDeleteEntry(c.flag);
        H_DATABASE_bUpdateEverythingBoolean(c.flag, TRUE, P_NORMAL, D_UNKNOWN, c.text, DB_NEVER_EXPIRES);
        ASSERT_TRUE(Register(c.layer, USED_BY_NONE, User(c.layer, 5), SPLIT_FULL_WINDOW, 0, c.flag));
        std::vector<const ARRAY_OF_STRING_PTRS*> rows;
        for (MsgHeader* m : keystest::Drain(kFakeMenu)) {
            auto* item = reinterpret_cast<MSG_ADD_MENU_ITEM*>(m);
            if (item->header.Cmd == CMD_ID_REGISTER_MENU_ITEM && item->pTabName == &Views)
                rows.push_back(item->descriptor.pMenuName);
            H_MEMORY_vFree(m);
        }
        if (c.text != nullptr)
            EXPECT_EQ(rows, std::vector<const ARRAY_OF_STRING_PTRS*>{c.text});
        else
            EXPECT_TRUE(rows.empty()) << rows.size() << " rows without a name";
        ASSERT_TRUE(Unregister(c.layer));
        for (MsgHeader* m : keystest::Drain(kFakeMenu))
            H_MEMORY_vFree(m);
        H_DATABASE_vDeleteEntry(c.flag);
    }
    H_DATABASE_vDeleteEntry(FCID_TMNU);
}

TEST(ViewGeometry, SplitPaneHelpers)
{
    EXPECT_EQ(T_VIEW_s32SplitViewLeftWidth(800, 50), 398);
    EXPECT_EQ(T_VIEW_s32SplitViewRightWidth(800, 50), 397);
    EXPECT_EQ(T_VIEW_s32SplitViewClipLeft(800, 30, SPLIT_RIGHT_WINDOW), 243);
    EXPECT_EQ(T_VIEW_s32SplitViewClipLeft(800, 30, SPLIT_LEFT_WINDOW), 0);
    EXPECT_EQ(T_VIEW_s32SplitViewClipRight(800, 30, SPLIT_LEFT_WINDOW), 237);
    EXPECT_EQ(T_VIEW_s32SplitViewClipRight(800, 30, SPLIT_RIGHT_WINDOW), 799);
}

} // namespace

namespace {

// A capture whose release never comes: frozen for 30 s, then live again.
TEST_F(ViewTask, FrozenScreenGoesLiveAfterThirtySecondsWithoutARelease)
{
    keystest::ManualClock clock;
    T_CAPTURE_vInstall();
    H_DATABASE_bUpdateEverythingU32(FCID_TMMC, (U32)M_MMC, P_NORMAL, D_MAILBOX, nullptr, DB_NEVER_EXPIRES);
    Start();
    ASSERT_TRUE(Register(CHART_VIEW_PRIORITY, USED_BY_NONE, User(CHART_VIEW_PRIORITY, 0x07E0)));
    SetView(CHART_VIEW_PRIORITY);
    ASSERT_TRUE(keystest::WaitUntil([&] { return At(Shown(), 400, 240) == 0x07E0; }));

    L_SEMA_Signal(SEMA_KEYBOARD_LONG_MARK);
    ASSERT_TRUE(keystest::WaitUntil([] { return T_VIEW_bScreenFrozen() != FALSE; }));
    // The dump request may follow the freeze by a moment; the memory-card task never answers it.
    MsgHeader* dump = nullptr;
    ASSERT_TRUE(keystest::WaitUntil([&] { return (dump = L_MBOX_Receive(M_MMC)) != nullptr; }));
    H_MEMORY_vFree(dump);

    for (int tick = 1; tick < 60; ++tick) {
        const U32 before = Pans();
        L_CLOCK_Advance(500);
        ASSERT_TRUE(keystest::WaitUntil([&] { return Pans() > before; })) << "frozen tick " << tick;
        ASSERT_TRUE(T_VIEW_bScreenFrozen()) << tick;
    }
    L_CLOCK_Advance(500);
    ASSERT_TRUE(keystest::WaitUntil([] { return T_VIEW_bScreenFrozen() == FALSE; }));
    for (int k = 0; k < 4; k++)
        keystest::WaitUntil([k] { return DD_LCD_eGetBufferStatus(k) != BUFFER_IS_ALLOCATED; }, 200);
    for (int k = 0; k < 4; k++)
        EXPECT_NE(DD_LCD_eGetBufferStatus(k), BUFFER_IS_ALLOCATED) << k; // frozen page returned
    EXPECT_FALSE(T_VIEW_bCaptureAllowed()) << "the stuck capture still blocks the next";
    T_VIEW_vSnapshotSaveComplete();
    T_VIEW_vSetCaptureHooks(nullptr);
    H_DATABASE_vDeleteEntry(FCID_TMMC);
}

} // namespace
