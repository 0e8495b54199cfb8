// The start-up task: brings the user-interface tasks up in order, shows the
// start-up screens, chooses the operating state, tells every task that the
// system runs, then sweeps the data dictionary every 2 s. It also owns the
// System Status view.
#pragma once
#include "kernel/l_seam.h"
#include <atomic>

#include "core/h_databox.h"
#include "core/h_sysstate.h"
#include "ui/u_view.h"

typedef enum tag_DISCLAIMER : U32 {
    DISCLAIMER_INACTIVE = 0,
    DISCLAIMER_ACTIVE = 1,
    DISCLAIMER_FINISHED = 2,
} DISCLAIMER;

constexpr U32 STARTUP_RUN_SYSTEM_MAILBOXES = 29;
extern const MBOX mboxTaskMailboxes[STARTUP_RUN_SYSTEM_MAILBOXES];

// Set once the start-up task has made its objects; Main waits for it.
extern std::atomic<BOOLEAN> bStartupTaskInitialized;

// Task entry (STARTTASK, mailbox 17 published as "TTAR").
void T_STARTUP_vMain(void);
void T_STARTUP_vInit(void);
void T_STARTUP_vStartSystem(void);

// Draw callbacks (view task).
void T_STARTUP_vDisplaySplashScreen(BITMAP* pBitmap, WINDOW_SPECIFICATION_POINTER pWindow);
void T_STARTUP_vDisplayStartupMenu(BITMAP* pBitmap, WINDOW_SPECIFICATION_POINTER pWindow);
void T_STARTUP_vDisplayDisclaimer(BITMAP* pBitmap, WINDOW_SPECIFICATION_POINTER pWindow);
void T_STARTUP_vDrawSelfTestView(BITMAP* pBitmap, WINDOW_SPECIFICATION_POINTER pWindow);

// The built-in base map as the System Status view shows it; the chart display
// (above this library) fills the entries at start-up. Unset: no base map.
typedef struct tag_T_STARTUP_BASEMAP_HOOKS {
    U32 (*pfnDataVersion)(const char* pcFolder); // data version of the set in a folder; 0 when none
    const char* (*pfnSoftwareNumber)(void);      // build text of the installed set; NULL when none
} T_STARTUP_BASEMAP_HOOKS;
void T_STARTUP_vSetBaseMapHooks(const T_STARTUP_BASEMAP_HOOKS* pHooks);
// Called in the start-up task once the run-system message went to the tasks.
void T_STARTUP_vSetRunSystemHook(void (*pfnHook)(void));

void T_STARTUP_vRemoveQuickConfigMenu(void);
BOOLEAN T_STARTUP_bIsSonarTransducerDetected(void);
void T_STARTUP_vRegisterSplashScreen(void);
void T_STARTUP_vUnRegisterSplashScreen(void);

// The pieces of the task, in the task's thread (tests drive them): the
// initialisation without starting or awaiting any task, one message, the
// start-up timer (semaphore 76) and the 2 s poll (semaphore 68).
void T_STARTUP_vInitWithoutTasks(void);
void T_STARTUP_vHandleMessage(MsgHeader* pMsg);
void T_STARTUP_vStartupTimer(void);
void T_STARTUP_vPoll(void);
// Milliseconds a key waits before leaving the start-up phase at the
// free-running millisecond count `now`.
U32 T_STARTUP_u32LeaveDelay(SYSTEM_STATE eState, U32 now);

// Test support: the task's state.
typedef struct tag_STARTUP_STATUS {
    SYSTEM_STATE eState;
    DISCLAIMER eDisclaimer;
    BOOLEAN bInMenu;
    S32 s32MenuLine;
    BOOLEAN bSystemStarted;
    BOOLEAN bDisplayFullSplashScreen;
    int nDemoModeCounter;
    BOOLEAN bTransducerConnected;
} STARTUP_STATUS;
STARTUP_STATUS T_STARTUP_Status(void);

// Entries filled at start-up (kernel/l_seam.h).
extern const L_SEAM_TABLE T_STARTUP_BASEMAP_SEAM;
extern const L_SEAM_TABLE T_STARTUP_RUN_SYSTEM_SEAM;
