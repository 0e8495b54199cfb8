// State of the registrations, open to their tests.
#pragma once
#include "kernel/l_timer.h"
#include "navigation/t_nav_reg.h"

namespace tnavreg {

struct NAV_REG_STATE {
    BOOLEAN bGPSDetected;
    TIMER_INFO* pUpdateTimer;
    U_CHART_GENERIC_CHART_SOURCE_MODE eCurrentMapSource;
    BOOLEAN bCursorToWaypointMenuCreated;
    BOOLEAN bWPMRegistered;
    BOOLEAN bAISMenusRegistered;
    BOOLEAN bNavAndChartTabsRegistered;
    BOOLEAN bCvlCartographTabRegistered;
    BOOLEAN bNavKeysRegistered;
    NAV_REG_CHART_SERVICES chart;
};
extern NAV_REG_STATE s_reg;

// Releases the timer and puts the state back to a fresh start.
void ResetState(void);

} // namespace tnavreg
