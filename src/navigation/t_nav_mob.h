// Man overboard: a long GOTO drops a waypoint at the boat and navigates back
// to it at once. All MOB state hangs on one slot, kept by the tick (which
// publishes "MOBT" and mutes the leg alarms while it is set).
#pragma once
#include "kernel/l_seam.h"
#include "kernel/l_types.h"

// Services of the waypoint manager above this library; NULL entries mean
// the manager is closed.
typedef struct tag_T_NAV_MOB_HOOKS {
    BOOLEAN (*pfnManagerOpen)(void);
    void (*pfnRefreshManager)(void);
} T_NAV_MOB_HOOKS;
void T_NAV_MOB_vSetHooks(const T_NAV_MOB_HOOKS* pHooks);

// The long GOTO (navigation task); ignored while a MOB runs.
void T_NAV_vStartMOB(void);
// MOB navigation to a stored waypoint; refused for a slot that holds none.
void T_NAV_vInitiateMOB(U16 u16Index);
// The active route [MOB, MOB] and the "Cancel MOB Navigation" entry.
void T_NAV_vStartMOBNavigation(void);
// Express "Cancel MOB Navigation" (menu task); T_NAV_vStopMOB without the
// menu and the click.
void T_NAV_vCancelMOB(void);
void T_NAV_vStopMOB(void);

// TRUE while a MOB navigation runs: every GoTo and travel refuses then.
BOOLEAN T_NAV_bIsMOBInProgress(void);
// TRUE while a man overboard runs: GOTO's menus do not open then (asked by
// the menu task).
BOOLEAN T_NAV_bGoToRefused(void);
U16 T_NAV_u16GetMOBWaypoint(void);
// FALSE only for the diagnostic and accessory views; -3 is the current view.
BOOLEAN T_NAV_bDoesMyViewShowMOBandWaypoint(S32 s32View);

// "MOB" and the local month, day, hour and minute (the minute alone in the
// two-byte languages), cut at a whole character and ended within u32Size bytes.
void T_NAV_vCreateMOBName(char* pName, U32 u32Size);

// Entries filled at start-up (kernel/l_seam.h).
extern const L_SEAM_TABLE T_NAV_MOB_SEAM;
