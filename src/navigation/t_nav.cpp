/*
 * Runs the navigation task: T_NAV_vMain initialises once, then waits on a fixed list of semaphores
 * and dispatches each one that fires. Initialisation subscribes the task to data-dictionary items,
 * publishes starting values, allocates timers and builds tracks, waypoints and routes under
 * RES_NAV_DATA. The run-system message later registers the menus, scans the current track in
 * normal run and starts the hide-status timer. Calls into other modules go through s_hooks,
 * installed by T_NAV_vSetTaskHooks: empty entries are skipped, and menu actions without a hook
 * fall back to the refused key click. The task state s_nav is shared through T_NAV_pTaskState.
 */
#include "navigation/t_nav.h"
#include "kernel/l_seam.h"

#include <string.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "core/h_items.h"
#include "core/h_sysstate.h"
#include "core/u_lang_texts.h"
#include "core/u_menu_ids.h"
#include "core/u_shutdown.h"
#include "core/u_task_mailbox.h"
#include "graphics/gr_art.h"
#include "kernel/h_memory.h"
#include "kernel/l_log.h"
#include "kernel/l_mutex.h"
#include "kernel/l_sema.h"
#include "kernel/l_task.h"
#include "navdata/t_nav_group_data.h"
#include "navdata/t_nav_nvram_movinand.h"
#include "navdata/t_nav_twr.h"
#include "navdata/u_nav_track.h"
#include "navigation/t_nav_peers.h"
#include "navigation/t_nav_settings.h"
#include "navigation/t_nav_track.h"
#include "platform/p_cmd_ids.h"
#include "platform/p_ids.h"

namespace {

// The task's state, zero at start and handed out by pointer to the other navigation modules.
T_NAV_TASK_STATE s_nav;
// Starts with every entry NULL, and is back to that after T_NAV_vSetTaskHooks(NULL).
T_NAV_TASK_HOOKS s_hooks;

// The man-overboard waypoint index meaning none, checked on a long GOTO.
constexpr U16 kNoWaypoint = 0xFFFF;
// The hide-status timer fires first after 500 and then every 5000.
constexpr TICKS kHideStatusFirstMs = 500;
constexpr TICKS kHideStatusPeriodMs = 5000;

void RefusedClick(void) { L_SEMA_Signal(SEMA_KEYCLICK_BAD); }
// Gives each menu action a handler that is never NULL: a missing hook signals the refused key
// click.
pFun OrRefused(pFun fn) { return fn != nullptr ? fn : RefusedClick; }

// A kept man-overboard waypoint no group holds goes where its start put it.
BOOLEAN LinkIntoRoot(U16 nIndex) { return T_NAV_GROUP_DATA_bAddLink(T_NAV_GROUP_DATA_nGetRootGroup(), nIndex); }

void DefaultExit(const char* file, int line, int status) { lm_exit(file, line, status); }

void PublishBoolean(FOURCHARID id, BOOLEAN value)
{
    // Published values never expire.
    H_DATABASE_bUpdateEverythingBoolean(id, value, P_NORMAL, D_UNKNOWN, nullptr, DB_NEVER_EXPIRES);
}

void Subscribe(FOURCHARID id, BOOLEAN updated)
{
    H_DATABASE_bRegisterForDataWithConditions(id, M_NAV, TRUE, FALSE, updated);
}

U32 SystemState(void)
{
    // All ones stands for a missing or invalid "CCST".
    U32 state = 0;
    BOOLEAN valid = FALSE;
    if (!H_DATABASE_bFetchU32(FCID_CCST, &state, &valid, nullptr) || !valid)
        return 0xFFFFFFFFu;
    return state;
}

BOOLEAN SimulatingOrPointOfSale(void)
{
    const U32 state = SystemState();
    return state == STATE_SIMULATION || state == STATE_POINT_OF_SALE;
}

void RegisterWaypointInfoMenu(void)
{
    U_MENU_bRegisterInfoMenu(&Waypoint_Info);
    U_MENU_bRegisterInfoActionMenu(&Chart_Info, &Waypoint_Info, MENU_CHART_INFO, OrRefused(s_hooks.pfnHandleInfo),
                                   FALSE, M_BASIC);
    U_MENU_bRegisterInfoActionMenu(&View_Snapshot, &Waypoint_Info, MENU_SNAPSHOT_INFO,
                                   OrRefused(s_hooks.pfnViewSnapshot), FALSE, M_BASIC);
}

void RegisterGoToMenu(void)
{
    // These arrays are static and are passed to the menu registration below.
    static const ARRAY_OF_STRING_PTRS* const kRoute[5] = {&Route0, &Route1, &Route2, &Route3, &Route4};
    static const ARRAY_OF_STRING_PTRS* const kRouteNav[5] = {&Route0_Nav, &Route1_Nav, &Route2_Nav, &Route3_Nav,
                                                             &Route4_Nav};
    static const FOURCHARID kRouteKey[5] = {FCID_IRT0, FCID_IRT1, FCID_IRT2, FCID_IRT3, FCID_IRT4};
    static const MENU_TEXT kChoices[4] = {&Forward_from_Point, &Reverse_from_Point, &Travel_Forward,
                                          &Travel_Reverse};
    // The route lists ask for confirmation only where the menu flags say so.
    static BOOLEAN bConfirm[4] = {FALSE, FALSE, FALSE, FALSE};
    static BOOLEAN bConfirmNav[2] = {FALSE, FALSE};
    // Each route's four handlers, with missing hooks replaced by the refused click.
    static pFun apfnRoute[5][4];

    U_MENU_bRegisterInfoMenu(&GoTo_Menu);
    U_MENU_bRegisterInfoActionMenu(&GoTo_Position, &GoTo_Menu, MENU_GO_TO_WAYPOINT, T_NAV_vGoToWaypointInMenu, FALSE,
                                   M_BASIC);
    const MENU_PRIORITY kRoute0Ids[4] = {MENU_FORWARD_FROM_POINT, MENU_REVERSE_FROM_POINT, MENU_TRAVEL_FORWARD,
                                         MENU_TRAVEL_REVERSE};
    // Route 0's four choices are also registered directly in the GoTo menu, each under its own id.
    for (int i = 0; i < 4; ++i)
        U_MENU_bRegisterInfoActionMenu(kChoices[i], &GoTo_Menu, kRoute0Ids[i],
                                       OrRefused(s_hooks.apfnRouteAction[0][i]), FALSE, M_BASIC);
    U_MENU_bRegisterInfoActionMenu(&Nav_Data, &GoTo_Menu, MENU_GOTO_NAV, T_NAV_vHandleGoTo_NavData, FALSE, M_BASIC);
    for (int r = 0; r < 5; ++r) {
        for (int i = 0; i < 4; ++i)
            apfnRoute[r][i] = OrRefused(s_hooks.apfnRouteAction[r][i]);
        const MENU_PRIORITY id = (MENU_PRIORITY)(MENU_GOTO_ROUTE0 + r);
        // Each route gets two list entries under the same id: the full list with all four choices
        // and the "_Nav" list with only the first two.
        U_MENU_bRegisterInfoActionListMenu(kRoute[r], &GoTo_Menu, id, kChoices, apfnRoute[r], 4, M_BASIC,
                                           kRouteKey[r], bConfirm);
        U_MENU_bRegisterInfoActionListMenu(kRouteNav[r], &GoTo_Menu, id, kChoices, apfnRoute[r], 2, M_BASIC,
                                           kRouteKey[r], bConfirmNav);
    }
    // Cancel navigation is the only GoTo entry registered with TRUE in this argument.
    U_MENU_bRegisterInfoActionMenu(&Cancel_Navigation, &GoTo_Menu, MENU_GOTO_CANCEL_NAV, T_NAV_vCancelNavigation,
                                   TRUE, M_BASIC);
    U_MENU_bRegisterInfoActionMenu(&Skip_Next_Waypoint, &GoTo_Menu, MENU_GOTO_SKIP_NEXT_WPT, T_NAV_vSkipNextWaypoint,
                                   FALSE, M_BASIC);
    U_MENU_bRegisterInfoActionMenu(&Reset_XTE, &GoTo_Menu, MENU_GOTO_RESET_XTE, T_NAV_vResetXTE, FALSE, M_BASIC);
}

void EmptyMailbox(void)
{
    // Drains every waiting message; T_NAV_vHandleMessage also frees each one.
    while (MsgHeader* m = L_MBOX_Receive(M_NAV))
        T_NAV_vHandleMessage(m);
}

} // namespace

void T_NAV_vSetTaskHooks(const T_NAV_TASK_HOOKS* pHooks)
{
    // NULL clears every hook.
    if (pHooks != nullptr)
        s_hooks = *pHooks;
    else
        s_hooks = T_NAV_TASK_HOOKS{};
}

const T_NAV_TASK_HOOKS* T_NAV_pGetTaskHooks(void) { return &s_hooks; }

T_NAV_TASK_STATE* T_NAV_pTaskState(void) { return &s_nav; }

TRACK* T_NAV_pGetCurrentTrack(void) { return T_NAV_pGetCurrentTrackPtr(); }

void T_NAV_vActivateUpdateHideStatus(void) { s_nav.bUpdateHideStatus = TRUE; }

void T_NAV_vInit(void)
{
    log_me("[%d]%s: LWP ID %ld", __LINE__, __func__, (long)syscall(SYS_gettid));
    // Without this timer only the auto-zoom restore is lost.
    s_nav.pClkAutoZoom = L_TIMER_Allocate();
    U_TASK_MAILBOX_vPublish(FCID_TNAV, M_NAV, "Somebody else registered the Nav Task Mailbox", __FILE__, __LINE__);

    s_nav.bUpdateHideStatus = TRUE;
    // Start time 0, distance travelled -1, no man overboard.
    T_NAV_TICK_vInit();

    // This timer is required: without it the task logs an error and resets the unit.
    s_nav.pUpdateHideStatusTimer = L_TIMER_Allocate();
    if (s_nav.pUpdateHideStatusTimer == nullptr) {
        ERROR_error(__FILE__, __LINE__, "Could allocate waypoint management hide status timer");
        U_RESET_vReset(FALSE, FALSE);
    }

    BOOLEAN valid = FALSE;
    // The language is read before the default settings and alarms start up.
    H_DATABASE_bFetchU32(FCID_SLNG, &s_nav.u32CurrentLanguage, &valid, nullptr);
    Subscribe(FCID_SLNG, FALSE);

    T_NAV_vSetDefaultSettings(FALSE);
    T_NAV_ALARM_vInit();

    for (FOURCHARID id : {FCID_CVEW, FCID_CNDA, FCID_CVAS, FCID_SCCP, FCID_IPEN, FCID_IPPB, FCID_SPCO})
        Subscribe(id, FALSE);

    PublishBoolean(FCID_CCNC, FALSE);
    PublishBoolean(FCID_SCTV, TRUE);
    PublishBoolean(FCID_IARO, FALSE);
    PublishBoolean(FCID_IAZR, TRUE);
    H_DATABASE_bUpdateValueBoolean(FCID_KZHD, FALSE, P_NORMAL);
    Subscribe(FCID_SNHL, FALSE);

    // The current track is cleared and the nav data built while RES_NAV_DATA is held.
    L_MUTEX_LockWait(RES_NAV_DATA);
    // The active route starts empty and not shared in its own module.
    U_NAV_vClearTrack(&T_NAV_pGetCurrentTrackPtr()->sHeader);
    T_NAV_vInitTracksWaypointsRoutes();
    L_MUTEX_Unlock(RES_NAV_DATA);

    s_nav.bLastWaypointMenu = FALSE;
    s_nav.bLastRouteMenu = FALSE;
    s_nav.bCurrentActiveRouteMenu = FALSE;
    Subscribe(FCID_CLWC, TRUE);
    Subscribe(FCID_CLRT, TRUE);
    // "CCRT" gets -1 before the subscription; "CSDE" likewise starts at -1 below.
    H_DATABASE_bUpdateEverythingS32(FCID_CCRT, -1, P_NORMAL, D_SIGNED32, nullptr, DB_NEVER_EXPIRES);
    Subscribe(FCID_CCRT, TRUE);
    for (FOURCHARID id : {FCID_IRT0, FCID_IRT1, FCID_IRT2, FCID_IRT3, FCID_IRT4, FCID_CSD0, FCID_CSD1})
        Subscribe(id, TRUE);
    H_DATABASE_bUpdateEverythingS32(FCID_CSDE, -1, P_NORMAL, D_SIGNED32, nullptr, DB_NEVER_EXPIRES);

    Subscribe(FCID_CMNU, TRUE);
    T_NAV_SETTINGS_vReadMenuAndSlots();
    H_DATABASE_bUpdateEverythingU32(FCID_CSLR, 0, P_NORMAL, D_UNKNOWN, nullptr, DB_NEVER_EXPIRES);
    Subscribe(FCID_CSLR, FALSE);
    Subscribe(FCID_CSL0, TRUE);
    Subscribe(FCID_CSL1, TRUE);
    Subscribe(FCID_SCB1, FALSE);
    Subscribe(FCID_SCSL, FALSE);
    Subscribe(FCID_IPCS, FALSE); // the open chart decides the bird's-eye views

    // Missing navigation art is only logged; start-up carries on.
    if (GR_ART_eInstallNavigationArt() != GR_SUCCESS)
        log_me("[%d]%s: navigation patterns and bitmaps incomplete", __LINE__, __func__);
}

void T_NAV_vHandleShutdown(void)
{
    if (s_hooks.pfnGroupShutdown != nullptr)
        s_hooks.pfnGroupShutdown();
}

void T_NAV_vResetInteractiveNavSim(void)
{
    // Does nothing outside simulation and point of sale.
    if (!SimulatingOrPointOfSale())
        return;
    // Rebuilds the nav data under the lock exactly as start-up does, then restarts the simulator.
    L_MUTEX_LockWait(RES_NAV_DATA);
    U_NAV_vClearTrack(&T_NAV_pGetCurrentTrackPtr()->sHeader);
    T_NAV_vInitTracksWaypointsRoutes();
    L_MUTEX_Unlock(RES_NAV_DATA);
    // The simulator starts over on its square course at aim point 0.
    if (s_hooks.pfnInitSimulation != nullptr)
        s_hooks.pfnInitSimulation();
}

void T_NAV_vHandleRunSystem(void)
{
    // Menus are registered first; the flash scan of the current track runs only in normal run,
    // after any simulation start.
    RegisterWaypointInfoMenu();
    RegisterGoToMenu();
    if (SimulatingOrPointOfSale() && s_hooks.pfnInitSimulation != nullptr)
        s_hooks.pfnInitSimulation();
    if (SystemState() == STATE_NORMAL_RUN) {
        L_MUTEX_LockWait(RES_NAV_DATA);
        T_NAV_NVRAM_vScanCurrentTrack(T_NAV_pGetCurrentTrackPtr());
        L_MUTEX_Unlock(RES_NAV_DATA);
    }
    T_NAV_TWR_vInitialScan();
    // Started only if the allocation at start-up succeeded.
    if (s_nav.pUpdateHideStatusTimer != nullptr)
        L_TIMER_Start(s_nav.pUpdateHideStatusTimer, kHideStatusFirstMs, kHideStatusPeriodMs,
                      SEMA_TIMER_WAYPOINT_TIMER);
    U_MENU_bRegisterMainActionMenu(&Format_Nav, &Setup, MENU_WIPE_NAV_ALL, T_NAV_vWipeNav, FALSE, M_ADVANCED);
}

BOOLEAN T_NAV_bWipeFlash(void)
{
    // The order: good click, busy notice, keyboard stopped, flash erased and re-initialised under
    // the lock, failure notice if needed, shutdown, then exit with status 5.
    L_SEMA_Signal(SEMA_KEYCLICK_GOOD);
    T_NAV_vStartFormatBusy();
    // The keyboard stops delivering keys; ending its thread could leave a
    // lock held for the shutdown below.
    if (s_hooks.pfnStopKeyboard != nullptr)
        s_hooks.pfnStopKeyboard();
    L_MUTEX_LockWait(RES_NAV_DATA);
    const BOOLEAN erased = T_NAV_NVRAM_vErase();
    if (erased)
        T_NAV_NVRAM_vInit();
    L_MUTEX_Unlock(RES_NAV_DATA);
    // Nothing was wiped. The keys are gone for good, so the unit still
    // restarts, once the user has read why its data is all there.
    if (!erased)
        T_NAV_vShowFormatFailed();
    // The view and display tasks keep the notice on screen to the end.
    static const FOURCHARID kKeep[] = {FCID_TVUE, FCID_TDSP, FCID_TNAV, 0};
    // The list ends with 0.
    U_SHUTDOWN_vShutdown(kKeep);
    (s_hooks.pfnExit != nullptr ? s_hooks.pfnExit : DefaultExit)(__FILE__, __LINE__, 5);
    return erased;
}

void T_NAV_vHandleMessage(MsgHeader* pMsg)
{
    auto* gm = reinterpret_cast<GENERIC_MESSAGE*>(pMsg);
    switch (gm->Cmd) {
    case CMD_ID_SHUTDOWN:
        T_NAV_vHandleShutdown();
        break;
    case CMD_ID_NEW_DATA:
        T_NAV_vHandleNewData(reinterpret_cast<MESSAGE_NEW_DATA*>(gm));
        break;
    case CMD_ID_RESET_POS:
        T_NAV_vSetDefaultSettings(TRUE);
        // After the default settings with TRUE, the navigation data is rebuilt only in simulation
        // or point of sale.
        T_NAV_vResetInteractiveNavSim();
        break;
    case CMD_ID_KEY_CHANGE:
        if (s_hooks.pfnHandleKeys != nullptr)
            s_hooks.pfnHandleKeys(pMsg);
        break;
    case CMD_ID_RUN_SYSTEM:
        T_NAV_vHandleRunSystem();
        break;
    case CMD_ID_NAV_WIPE_FLASH:
        // The sender's acknowledgement first: the wipe ends the process.
        H_MEMORY_vDumpMail(pMsg);
        T_NAV_bWipeFlash();
        return;
    default:
        break;
    }
    H_MEMORY_vDumpMail(pMsg);
}

void T_NAV_vHandleEvent(SEMA s)
{
    switch (s) {
    case SEMA_MBOX_NAV:
        EmptyMailbox();
        break;
    case SEMA_TIMER_NAV:
        T_NAV_vHandleUpdateTimer();
        break;
    case SEMA_TIMER_WAYPOINT_TIMER:
        // A man-overboard waypoint flash could not take is tried again.
        T_NAV_TWR_bSaveKeptWaypoints(LinkIntoRoot);
        // A one-shot request set at start-up and by T_NAV_vActivateUpdateHideStatus; it is cleared
        // before the hook runs, so many timer ticks give one check per request.
        if (s_nav.bUpdateHideStatus) {
            s_nav.bUpdateHideStatus = FALSE;
            if (s_hooks.pfnGroupCheckWaypointInVisibleGroup != nullptr)
                s_hooks.pfnGroupCheckWaypointInVisibleGroup();
        }
        break;
    case SEMA_KEYBOARD_LONG_GOTO:
        // A second long GOTO while man overboard runs is ignored.
        if (T_NAV_TICK_u16GetMOBWaypoint() == kNoWaypoint && s_hooks.pfnStartMOB != nullptr)
            s_hooks.pfnStartMOB();
        break;
    case SEMA_GPS_DETECTED:
        T_NAV_vHandleGPSDetected();
        break;
    case SEMA_NAVI_AUTOZOOM_RESTORE:
        // Sets "IAZR" only if the auto-zoom timer was allocated.
        if (s_nav.pClkAutoZoom != nullptr)
            H_DATABASE_bUpdateValueBoolean(FCID_IAZR, TRUE, P_NORMAL);
        break;
    case SEMA_CURSOR_STOP:
        // Only with snapping enabled, a snap clock allocated and no cursor key held; the flag is
        // cleared first, so the last cursor key change is replayed once per enable.
        if (s_nav.bChartSnapEnable && s_nav.pClkChartSnap != nullptr && !s_nav.bCursorMoveKeyDown) {
            s_nav.bChartSnapEnable = FALSE;
            if (s_hooks.pfnHandleCursor != nullptr)
                s_hooks.pfnHandleCursor(s_nav.pLastCursorKeyChange);
        }
        break;
    default:
        break;
    }
}

void T_NAV_vMain(void)
{
    T_NAV_vInit();
    static const SEMA waitList[] = {SEMA_MBOX_NAV,           SEMA_TIMER_NAV,     SEMA_TIMER_WAYPOINT_TIMER,
                                    SEMA_KEYBOARD_LONG_GOTO, SEMA_GPS_DETECTED,  SEMA_NAVI_AUTOZOOM_RESTORE,
                                    SEMA_CURSOR_STOP,        0};
    for (;;) {
        const SEMA s = L_SEMA_WaitMultiple(waitList);
        // A result of 0 or less is not an event; the task then checks whether it has been told to
        // stop.
        if (s > 0)
            T_NAV_vHandleEvent(s);
        else
            L_TASK_ExitIfStopped();
    }
}

// The upward calls this module makes, for the start-up check of empty entries.
L_SEAM_DEFINE_AT(T_NAV_TASK_SEAM, T_NAV_TASK_HOOKS, &s_hooks,
    pfnGroupShutdown, pfnGroupReset, pfnGroupCheckWaypointInVisibleGroup, pfnGroupIsWaypointInVisibleGroup,
    pfnGroupSetWaypointVisible, pfnGroupSetCurrentHighlight, pfnGroupHandleNewData,
    pfnGroupSelectWaypointIconForMark, pfnGroupSelectWaypointIconForVesselMark, pfnGroupEditWaypoint,
    pfnGroupEditRoute, pfnEditReset, pfnEditResetSettings, pfnInfoReset, pfnHandleKeys, pfnHandleCursor, pfnIsMyView,
    pfnUpdateCursorWaypoint, pfnStartMOB, pfnInitSimulation, pfnStartTrack, pfnIsRecordingTrack, pfnHandleInfo,
    pfnInfoSetup, pfnViewSnapshot, apfnRouteAction, pfnStopKeyboard, pfnExit);
