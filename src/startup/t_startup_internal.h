// State the start-up task shares with its screens (read only there).
#pragma once
#include "startup/t_startup.h"

struct STARTUP_SCREEN_STATE {
    BOOLEAN bDisplayFullSplashScreen;
    const char* pPersonalString; // 252 bytes, lines split by 0x03
    S32 s32MenuLine;
    DISCLAIMER eDisclaimerState;
    SYSTEM_STATE eState;
    int nDemoModeCounter;
    DATA_BOXES_OPTION eDataBoxOption;
};
STARTUP_SCREEN_STATE T_STARTUP_ScreenState(void);
