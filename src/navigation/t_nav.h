// The navigation task: start-up, the wait loop, its mailbox commands and
// semaphore events, the run-time registrations made on RUN_SYSTEM and the
// wipe of the navigation flash.
#pragma once
#include "kernel/l_seam.h"
#include "core/h_database.h"
#include "kernel/l_mbox.h"
#include "kernel/l_timer.h"
#include "navdata/u_nav_records.h"
#include "ui/u_menu.h"

// Services of modules that sit above the navigation library (the waypoint
// manager, the keyboard, the program) or have not arrived yet. A NULL entry
// is skipped; a NULL menu action is registered as a refused click.
typedef struct tag_T_NAV_TASK_HOOKS {
    // Waypoint manager.
    void (*pfnGroupShutdown)(void);
    void (*pfnGroupReset)(void);
    void (*pfnGroupCheckWaypointInVisibleGroup)(void);  // the 5 s rebuild of the visibility table
    BOOLEAN (*pfnGroupIsWaypointInVisibleGroup)(U16 u16Waypoint);
    void (*pfnGroupSetWaypointVisible)(U16 u16Waypoint);
    void (*pfnGroupSetCurrentHighlight)(U16 u16Item);
    void (*pfnGroupHandleNewData)(const MESSAGE_NEW_DATA* pMsg);
    // The icon window of a new mark (at the cursor or boat, or at the boat);
    // it completes the mark itself once the icon is chosen.
    void (*pfnGroupSelectWaypointIconForMark)(void);
    void (*pfnGroupSelectWaypointIconForVesselMark)(void);
    // The manager's forms for one waypoint slot or route number, opened
    // over the chart; FALSE when refused.
    BOOLEAN (*pfnGroupEditWaypoint)(U16 u16Waypoint);
    BOOLEAN (*pfnGroupEditRoute)(U16 u16Route);
    // Navigation edit and information screens.
    void (*pfnEditReset)(void);                    // closes without the screens' mutex
    void (*pfnEditResetSettings)(U32 u32Priority); // closes, list order back to its default
    void (*pfnInfoReset)(void);
    // Keys, cursor and views of the chart panes.
    void (*pfnHandleKeys)(MsgHeader* pMsg);
    void (*pfnHandleCursor)(MsgHeader* pLastCursorKey);
    BOOLEAN (*pfnIsMyView)(void);
    void (*pfnUpdateCursorWaypoint)(U16 nIndex);
    // Man overboard, simulator, live track recording.
    void (*pfnStartMOB)(void);
    void (*pfnInitSimulation)(void);
    void (*pfnStartTrack)(void);
    BOOLEAN (*pfnIsRecordingTrack)(void);
    // Menu actions of the info menus: chart info, snapshot, and per route
    // (0..4) forward from point, reverse from point, travel forward, travel
    // reverse.
    pFun pfnHandleInfo;
    // The information screen opened (photo, chart), for the built-in map's INFO.
    void (*pfnInfoSetup)(BOOLEAN bIsPhoto, BOOLEAN bIsChart);
    pFun pfnViewSnapshot;
    pFun apfnRouteAction[5][4];
    // The keyboard stops taking keys (the wipe); the program's exit.
    void (*pfnStopKeyboard)(void);
    void (*pfnExit)(const char* file, int line, int status);
} T_NAV_TASK_HOOKS;

// Copied; NULL empties the table.
void T_NAV_vSetTaskHooks(const T_NAV_TASK_HOOKS* pHooks);
const T_NAV_TASK_HOOKS* T_NAV_pGetTaskHooks(void);

// The task's state.
typedef struct tag_T_NAV_TASK_STATE {
    // The man-overboard waypoint, the start of navigation, the distance
    // travelled and the zoom-key time are the tick's (t_nav_tick).
    BOOLEAN bUpdateHideStatus;
    TIMER_INFO* pUpdateHideStatusTimer;
    TIMER_INFO* pClkAutoZoom;
    BOOLEAN bChartSnapEnable;
    TIMER_INFO* pClkChartSnap;
    BOOLEAN bCursorMoveKeyDown;
    MsgHeader* pLastCursorKeyChange;
    U32 u32CurrentLanguage;
    BOOLEAN bGPSDetected;
    // Hot-menu entries that exist: last waypoint, last route, current active
    // route ("Cursor To Waypoint" is the registrations', t_nav_reg).
    BOOLEAN bLastWaypointMenu;
    BOOLEAN bLastRouteMenu;
    BOOLEAN bCurrentActiveRouteMenu;
} T_NAV_TASK_STATE;

T_NAV_TASK_STATE* T_NAV_pTaskState(void);

void T_NAV_vMain(void);
void T_NAV_vInit(void);
// One event of the wait list (a semaphore number).
void T_NAV_vHandleEvent(SEMA s);
// One mailbox message; disposes of it.
void T_NAV_vHandleMessage(MsgHeader* pMsg);
void T_NAV_vHandleShutdown(void);
void T_NAV_vHandleRunSystem(void);
void T_NAV_vResetInteractiveNavSim(void);
// Wipes the navigation store and ends the process (status 5); when nothing
// could be wiped, says so first. FALSE then (seen only where the exit is a
// test's stand-in).
BOOLEAN T_NAV_bWipeFlash(void);
void T_NAV_vActivateUpdateHideStatus(void);
// The live track; readers hold RES_NAV_DATA.
TRACK* T_NAV_pGetCurrentTrack(void);

// Entries filled at start-up (kernel/l_seam.h).
extern const L_SEAM_TABLE T_NAV_TASK_SEAM;
