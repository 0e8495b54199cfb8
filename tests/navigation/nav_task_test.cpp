// The navigation task: its start-up, its commands, its wait-list events,
// the run-time registrations and the wipe of the navigation flash.
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "core/u_lang_texts.h"
#include "core/u_menu_ids.h"
#include "core/u_task_mailbox.h"
#include "graphics/gr_symbol.h"
#include "kernel/l_sema.h"
#include "nav_fixture.h"
#include "ui/u_menu.h"

using namespace navtest;

namespace {

// Adds nothing to NavTaskTest; it only gives these tests their own suite name, so each one starts
// from whatever state that fixture sets up.
class NavTask : public NavTaskTest {};

TEST_F(NavTask, StartUpPublishesTheMailboxAndTheTaskItemsAndLoadsTheStore)
{
    // A waypoint in flash before the start.
    T_NAV_vInitTracksWaypointsRoutes();
    WAYPOINT w = {};
    w.u8Status = WPT_STATUS_STORED;
    w.u8Icon = 5;
    w.pt = POINT{1000, 2000};
    memcpy(w.sName, "FLASH", 5);
    const U16 slot = T_NAV_nAddWaypoint(&w, TRUE);
    ASSERT_NE(NAV_ID_NONE, slot);
    T_NAV_GROUP_DATA_bAddLink(T_NAV_GROUP_DATA_nGetRootGroup(), slot);
    // Zeroing the record in memory leaves the flash copy as the only source, so the later check on
    // u8Status shows that T_NAV_vInit read the store back rather than keeping the copy in memory.
    memset(T_NAV_pGetWaypoint(slot), 0, sizeof(WAYPOINT));

    T_NAV_vInit();

    // Start-up must publish its mailbox under FCID_TNAV, and the item must be typed D_MAILBOX.
    EXPECT_EQ(M_NAV, U_TASK_MAILBOX_Find(FCID_TNAV));
    DB_ATTRIBUTES attr = {};
    DB_DATA_TYPE v = {};
    ASSERT_TRUE(Fetch(FCID_TNAV, &v, &attr));
    EXPECT_EQ(D_MAILBOX, attr.DataType);
    EXPECT_EQ(FALSE, U(FCID_CCNC));
    EXPECT_EQ(TRUE, U(FCID_SCTV));
    EXPECT_EQ(FALSE, U(FCID_IARO));
    EXPECT_EQ(TRUE, U(FCID_IAZR));
    EXPECT_EQ(FALSE, U(FCID_KZHD));
    // U returns the value unsigned; the cast to S32 makes an all-bits-set word compare equal to
    // -1.
    EXPECT_EQ(-1, (S32)U(FCID_CCRT));
    EXPECT_EQ(-1, (S32)U(FCID_CSDE));
    EXPECT_EQ(0u, U(FCID_CSLR));
    // Defaults (step 7) before the alarms, and the store read back from flash.
    EXPECT_EQ(1, g_standinTask.alarmInit);
    EXPECT_NEAR(100.0f, F(FCID_SNAO), 0.01f);
    EXPECT_EQ(WPT_STATUS_STORED, T_NAV_pGetWaypoint(slot)->u8Status);
    // Start-up leaves a hide-status rebuild requested and a timer allocated for it, which
    // WaitListEvents later depends on.
    const T_NAV_TASK_STATE* s = T_NAV_pTaskState();
    EXPECT_TRUE(s->bUpdateHideStatus);
    EXPECT_EQ(1, g_standinTask.tickInit);
    EXPECT_NE(nullptr, s->pUpdateHideStatusTimer);
    // The overlay's raster art: the last of the seven point bitmaps is there.
    ASSERT_NE(nullptr, gr_pGetBitmapSet(12));
    EXPECT_EQ(20, gr_pGetBitmapSet(12)->nWidth);
}

TEST_F(NavTask, StartUpSubscribesSoThatSettingChangesReachTheTask)
{
    T_NAV_vInit();
    // Start-up may already have queued mail, so the mailbox is emptied first and the next message
    // received is the one caused by the language change.
    DrainMailbox(M_NAV);
    H_DATABASE_bUpdateValueU32(FCID_SLNG, 7, P_NORMAL);
    MsgHeader* m = L_MBOX_Receive(M_NAV);
    ASSERT_NE(nullptr, m);
    // The item change reaches the task only as a message, so the test hands it to the task itself;
    // 7 must then show as the current language.
    T_NAV_vHandleMessage(m);
    EXPECT_EQ(7u, T_NAV_pTaskState()->u32CurrentLanguage);
}

TEST_F(NavTask, TakenMailboxKeyIsFatalAndResets)
{
    // Taking FCID_TNAV as a mailbox before start-up makes the task's own registration find the key
    // in use.
    H_DATABASE_bUpdateEverythingU32(FCID_TNAV, 3, P_HIGHEST, D_MAILBOX, nullptr, DB_NEVER_EXPIRES);
    auto start = [] {
        fflush(stdout);
        // The death-test matcher reads stderr, so stdout is flushed and then pointed at stderr,
        // letting the printed message be matched.
        dup2(STDERR_FILENO, STDOUT_FILENO);
        T_NAV_vInit();
    };
    // The child process must end with exit code 10 and print the given message.
    EXPECT_EXIT(start(), ::testing::ExitedWithCode(10), "Somebody else registered the Nav Task Mailbox");
}

// Each command and what it must reach; an unknown command reaches nothing.
TEST_F(NavTask, CommandsReachTheirHandlers)
{
    // Pairs a command with a pointer to the Hooked counter it should raise, so that one loop
    // checks every routing.
    struct Case {
        CMD_ID cmd;
        int Hooked::*counter;
    };
    const Case cases[] = {
        {CMD_ID_SHUTDOWN, &Hooked::groupShutdown},
        {CMD_ID_KEY_CHANGE, &Hooked::keys},
        {CMD_ID_RESET_POS, &Hooked::groupReset},
    };
    for (const Case& c : cases) {
        // Each command must raise its own counter by exactly one.
        const int before = g_hooked.*c.counter;
        T_NAV_vHandleMessage(&Command(c.cmd)->msghdr);
        EXPECT_EQ(before + 1, g_hooked.*c.counter) << "command " << (int)c.cmd;
    }
    // Copies all counters so that one unknown command can be shown to touch none of the three.
    const Hooked snapshot = g_hooked;
    T_NAV_vHandleMessage(&Command(CMD_ID_PING_START)->msghdr);
    EXPECT_EQ(snapshot.groupShutdown, g_hooked.groupShutdown);
    EXPECT_EQ(snapshot.keys, g_hooked.keys);
    EXPECT_EQ(snapshot.groupReset, g_hooked.groupReset);
}

TEST_F(NavTask, MessagesAreAcknowledgedToTheirSender)
{
    GENERIC_MESSAGE* m = Command(CMD_ID_SHUTDOWN);
    // The semaphore is set pending first, so that a signalled state afterwards can only come from
    // the task's acknowledgement.
    L_SEMA_SetPending(SEMA_SHUTDOWN_KEYB);
    ASSERT_EQ(lsOK, L_MBOX_Send(M_NAV, &m->msghdr, 3, SEMA_SHUTDOWN_KEYB));
    // The mailbox semaphore event drains M_NAV; afterwards the sender's semaphore is signalled and
    // the queue is empty.
    T_NAV_vHandleEvent(SEMA_MBOX_NAV);
    EXPECT_TRUE(L_SEMA_bSignalled(SEMA_SHUTDOWN_KEYB));
    EXPECT_EQ(nullptr, L_MBOX_Receive(M_NAV));
    H_MEMORY_vFree(m);
}

TEST_F(NavTask, ResetPositionRestartsTheSimulatorOnlyInSimulationAndPointOfSale)
{
    struct Case {
        U32 state;
        int simulations;
    };
    // Only states 4 and 6 restart the simulator. With a track count of 5 preset, a restart empties
    // the current track: state 4 expects 1 simulation and count 0, state 3 expects none and count
    // 5.
    for (const Case c : {Case{3, 0}, Case{4, 1}, Case{6, 1}}) {
        g_hooked.simulation = 0;
        H_DATABASE_bUpdateValueU32(FCID_CCST, c.state, P_NORMAL);
        T_NAV_pGetCurrentTrack()->sHeader.u16Count = 5;
        T_NAV_vHandleMessage(&Command(CMD_ID_RESET_POS)->msghdr);
        EXPECT_EQ(c.simulations, g_hooked.simulation) << "state " << c.state;
        EXPECT_EQ(c.simulations ? 0 : 5, T_NAV_pGetCurrentTrack()->sHeader.u16Count) << "state " << c.state;
    }
}

TEST_F(NavTask, WaitListEvents)
{
    T_NAV_vInit();
    T_NAV_vHandleEvent(SEMA_TIMER_NAV);
    EXPECT_EQ(1, g_standinTask.tick);
    T_NAV_vHandleEvent(SEMA_GPS_DETECTED);
    EXPECT_EQ(1, g_standinTask.gpsDetected);

    // Two requests in one period, one rebuild; none without a request.
    T_NAV_vActivateUpdateHideStatus();
    T_NAV_vActivateUpdateHideStatus();
    T_NAV_vHandleEvent(SEMA_TIMER_WAYPOINT_TIMER);
    T_NAV_vHandleEvent(SEMA_TIMER_WAYPOINT_TIMER);
    EXPECT_EQ(1, g_hooked.visibleRebuild);

    // Man overboard only while none runs.
    T_NAV_vHandleEvent(SEMA_KEYBOARD_LONG_GOTO);
    EXPECT_EQ(1, g_hooked.mob);
    // Marks a man-overboard waypoint as set, so the second long GoTo press must not start another.
    T_NAV_TICK_vSetMOBWaypoint(12);
    T_NAV_vHandleEvent(SEMA_KEYBOARD_LONG_GOTO);
    EXPECT_EQ(1, g_hooked.mob);

    H_DATABASE_bUpdateValueBoolean(FCID_IAZR, FALSE, P_NORMAL);
    T_NAV_vHandleEvent(SEMA_NAVI_AUTOZOOM_RESTORE);
    // The restore event puts FCID_IAZR back to TRUE, which needs the timer that start-up
    // allocated.
    EXPECT_EQ(TRUE, U(FCID_IAZR));
}

TEST_F(NavTask, AutoZoomRestoreNeedsItsTimer)
{
    H_DATABASE_bUpdateValueBoolean(FCID_IAZR, FALSE, P_NORMAL);
    // With no auto-zoom timer the event must leave FCID_IAZR as FALSE.
    T_NAV_pTaskState()->pClkAutoZoom = nullptr;
    T_NAV_vHandleEvent(SEMA_NAVI_AUTOZOOM_RESTORE);
    EXPECT_EQ(FALSE, U(FCID_IAZR));
}

TEST_F(NavTask, ChartSnapRunsTheCursorOnceWhenNoCursorKeyIsHeld)
{
    T_NAV_TASK_STATE* s = T_NAV_pTaskState();
    TIMER_INFO* t = L_TIMER_Allocate();
    s->pClkChartSnap = t;
    s->bChartSnapEnable = TRUE;
    // While a cursor key is held the stop event runs no cursor. After release, two events together
    // yield one cursor run.
    s->bCursorMoveKeyDown = TRUE;
    T_NAV_vHandleEvent(SEMA_CURSOR_STOP);
    EXPECT_EQ(0, g_hooked.cursor);
    s->bCursorMoveKeyDown = FALSE;
    T_NAV_vHandleEvent(SEMA_CURSOR_STOP);
    T_NAV_vHandleEvent(SEMA_CURSOR_STOP);
    EXPECT_EQ(1, g_hooked.cursor);
    // The timer was allocated by the test, so the test releases it.
    L_TIMER_Release(t);
}

// A registration message flattened into one record that the test can compare. Info-menu entries
// carry only a name, priority 0 and M_BASIC.
struct MenuItem {
    CMD_ID cmd;
    MENU_TEXT name, tab, info;
    MENU_PRIORITY id;
    MENU_USER_LEVEL level;
};

// Receives every message until the mailbox is empty and keeps the two registration kinds in the
// order received; the first and last checks in the test rely on that order. It returns every
// message, kept or not, through H_MEMORY_vDumpMail.
std::vector<MenuItem> DrainMenus(MBOX m)
{
    std::vector<MenuItem> out;
    while (MsgHeader* h = L_MBOX_Receive(m)) {
        auto* g = reinterpret_cast<GENERIC_MESSAGE*>(h);
        if (g->Cmd == CMD_ID_REGISTER_MENU_ITEM) {
            auto* a = reinterpret_cast<MSG_ADD_MENU_ITEM*>(g);
            out.push_back({g->Cmd, a->descriptor.pMenuName, a->pTabName, a->pInfoMenuName, a->descriptor.menuPriority,
                           a->descriptor.menuUserLevel});
        } else if (g->Cmd == CMD_ID_REGISTER_INFO_MENU) {
            // An info-menu registration has no tab or info parent, so both are null.
            out.push_back({g->Cmd, reinterpret_cast<MSG_ADD_INFO_MENU*>(g)->pInfoMenuName, nullptr, nullptr,
                           (MENU_PRIORITY)0, M_BASIC});
        }
        H_MEMORY_vDumpMail(h);
    }
    return out;
}

TEST_F(NavTask, RunSystemRegistersTheInfoMenusAndTheFormatActionAndStartsTheHideTimer)
{
    T_NAV_vInit();
    // Pointing FCID_TMNU at M_PLUMEO routes the task's menu registrations into a mailbox that the
    // test reads.
    H_DATABASE_bUpdateEverythingU32(FCID_TMNU, M_PLUMEO, P_NORMAL, D_MAILBOX, nullptr, DB_NEVER_EXPIRES);
    DrainMailbox(M_PLUMEO);
    T_NAV_vHandleMessage(&Command(CMD_ID_RUN_SYSTEM)->msghdr);
    const std::vector<MenuItem> items = DrainMenus(M_PLUMEO);

    // Finds an item by the address of its text table, whose parent may be given as either its info
    // menu or its tab.
    auto find = [&](MENU_TEXT name, MENU_TEXT where) -> const MenuItem* {
        for (const MenuItem& i : items)
            if (i.name == name && (i.info == where || i.tab == where))
                return &i;
        return nullptr;
    };
    ASSERT_GE(items.size(), 2u);
    EXPECT_EQ(&Waypoint_Info, items[0].name);
    ASSERT_NE(nullptr, find(&Chart_Info, &Waypoint_Info));
    EXPECT_EQ(MENU_CHART_INFO, find(&Chart_Info, &Waypoint_Info)->id);
    ASSERT_NE(nullptr, find(&View_Snapshot, &Waypoint_Info));
    ASSERT_NE(nullptr, find(&GoTo_Position, &GoTo_Menu));
    EXPECT_EQ(MENU_GO_TO_WAYPOINT, find(&GoTo_Position, &GoTo_Menu)->id);
    ASSERT_NE(nullptr, find(&Route4_Nav, &GoTo_Menu));
    // The route entries count up from MENU_GOTO_ROUTE0, so Route4_Nav must carry MENU_GOTO_ROUTE0
    // + 4.
    EXPECT_EQ(MENU_GOTO_ROUTE0 + 4, find(&Route4_Nav, &GoTo_Menu)->id);
    ASSERT_NE(nullptr, find(&Reset_XTE, &GoTo_Menu));
    const MenuItem* format = find(&Format_Nav, &::Setup);
    ASSERT_NE(nullptr, format);
    EXPECT_EQ(MENU_WIPE_NAV_ALL, format->id);
    EXPECT_EQ(M_ADVANCED, format->level);
    // The format action comes last.
    EXPECT_EQ(&Format_Nav, items.back().name);

    // Running the system must also arm the hide-status timer, so some time is left on it.
    EXPECT_GT(L_TIMER_GetRemaining(T_NAV_pTaskState()->pUpdateHideStatusTimer), 0u);
}

bool Exists(const std::string& p)
{
    struct stat st;
    // Any stat success counts, so this is true for folders as well as files.
    return stat(p.c_str(), &st) == 0;
}

// The wipe empties the folders and ends with status 5, the view and display
// tasks spared. When nothing can be wiped the data stays whole and the
// unit says so before it ends all the same (its keys are gone).
TEST_F(NavTask, WipeEmptiesTheNavigationFoldersOrSaysItCouldNotAndExitsWithFive)
{
    T_NAV_vInit();
    WAYPOINT w = {};
    w.u8Status = WPT_STATUS_STORED;
    w.pt = POINT{10, 20};
    memcpy(w.sName, "GONE", 4);
    ASSERT_NE(NAV_ID_NONE, T_NAV_nAddWaypoint(&w, TRUE));
    const std::string wpFolder = root + "/wpts";
    // The stored waypoint's file lies at wpts/0 under the root; its presence tells whether the
    // wipe happened.
    ASSERT_TRUE(Exists(wpFolder + "/0"));
    const std::string erase = root + "/naverase";

    for (bool blocked : {true, false}) {
        SCOPED_TRACE(blocked ? "the erase cannot begin" : "the erase goes through");
        // Counters are reset on each pass so that both passes expect exact counts.
        g_hooked = Hooked{};
        g_standinTask = StandinTaskCalls{};
        if (blocked) {
            ASSERT_EQ(0, mkdir(erase.c_str(), 0777));
            // A non-empty folder at the erase path makes the erase unable to begin; it is removed
            // at the end of the pass so the second pass can go through.
            ASSERT_EQ(0, mkdir((erase + "/stuck").c_str(), 0777));
        }
        H_DATABASE_bUpdateEverythingU32(FCID_TVUE, M_VIEW, P_NORMAL, D_MAILBOX, nullptr, DB_NEVER_EXPIRES);
        H_DATABASE_bUpdateEverythingU32(FCID_TDSP, M_DISPLAY, P_NORMAL, D_MAILBOX, nullptr, DB_NEVER_EXPIRES);
        DrainMailbox(M_VIEW);
        // Both mailboxes are registered and emptied, so that the later empty receives show the
        // wipe sent them nothing.
        DrainMailbox(M_DISPLAY);

        L_SEMA_SetPending(SEMA_KEYCLICK_GOOD);
        T_NAV_vHandleMessage(&Command(CMD_ID_NAV_WIPE_FLASH)->msghdr);

        // Both passes must end with status 5 and nothing else. The format-failed call is made only
        // when blocked, and the key click is acknowledged either way.
        ASSERT_EQ(std::vector<int>{5}, g_hooked.exitStatus);
        EXPECT_EQ(1, g_standinTask.formatBusy);
        EXPECT_EQ(blocked ? 1 : 0, g_standinTask.formatFailed);
        EXPECT_EQ(1, g_hooked.keyboardStopped);
        EXPECT_TRUE(L_SEMA_bSignalled(SEMA_KEYCLICK_GOOD));
        EXPECT_TRUE(Exists(wpFolder));
        // The wpts folder itself stays in both passes; its file survives only the blocked pass,
        // which leaves it for the second pass to remove.
        EXPECT_EQ(Exists(wpFolder + "/0"), blocked);
        EXPECT_EQ(nullptr, L_MBOX_Receive(M_VIEW));
        EXPECT_EQ(nullptr, L_MBOX_Receive(M_DISPLAY));
        if (blocked) {
            ASSERT_EQ(0, rmdir((erase + "/stuck").c_str()));
            ASSERT_EQ(0, rmdir(erase.c_str()));
        }
    }
}

} // namespace
