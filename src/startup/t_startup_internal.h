// State of the start-up task, and what it shares with its screens (read
// only there).
#pragma once
#include "kernel/l_timer.h"
#include "startup/t_startup.h"

namespace tstartup {

// Changed only in the start-up task's thread; the screens draw from a copy.
struct STARTUP_TASK_STATE {
    TIMER_INFO* pTimer;
    SYSTEM_STATE eState;
    DISCLAIMER eDisclaimerState;
    BOOLEAN bInMenu;
    S32 s32MenuLine;
    BOOLEAN bSystemStarted;
    BOOLEAN bQuickConfigMenuDisplayed;
    BOOLEAN bTransducerConnected, bIceTranducerConnected;
    S32 s32TransducerConnectedTimer;
    int nDemoModeCounter;
    char personalString[253]; // 252 bytes, lines split by 0x03
    DATA_BOXES_OPTION eDataBoxOption;
    BOOLEAN bIceModel;
    BOOLEAN bDiagnosticMode, bInitialState;
    U32 u32AgeCountdown;
    U32 numSequence, u32SuperUserCount;
    BOOLEAN bShutdown;
    // Priorities of the display and view tasks before start-up raised them.
    ERC displayPriority, viewPriority;
};
extern STARTUP_TASK_STATE s_startup;
// Releases the timer and puts the state back to its start, as in a fresh
// process (tests, while the task is not running).
void ResetState(void);

} // namespace tstartup

// What the screens draw from (view task).
struct STARTUP_SCREEN_STATE {
    BOOLEAN bDisplayFullSplashScreen;
    char acPersonalString[253]; // 252 bytes, lines split by 0x03
    S32 s32MenuLine;
    DISCLAIMER eDisclaimerState;
    SYSTEM_STATE eState;
    int nDemoModeCounter;
    DATA_BOXES_OPTION eDataBoxOption;
};
STARTUP_SCREEN_STATE T_STARTUP_ScreenState(void);

// The demonstration countdown line of the chart warning, "##" filled with
// the seconds as "%2d", in the current language's text form.
void T_STARTUP_vFormatDemoCountdown(int nSeconds, char* pOut, U32 u32Size);
