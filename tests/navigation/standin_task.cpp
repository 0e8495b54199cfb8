// Stand-ins for the tick, alarms, registrations and active route modules.
#include "standin_task.h"

#include <string.h>

StandinTaskCalls g_standinTask;

namespace {
U16 s_mob = 0xFFFF;
}

void T_NAV_vHandleUpdateTimer(void) { g_standinTask.tick++; }
void T_NAV_ALARM_vInit(void) { g_standinTask.alarmInit++; }
void T_NAV_vSetNavUIError(const ARRAY_OF_STRING_PTRS* pText)
{
    g_standinTask.errors++;
    g_standinTask.lastError = pText;
}
void T_NAV_vHandleGPSDetected(void) { g_standinTask.gpsDetected++; }
BOOLEAN T_NAV_bGPSDetected(void) { return g_standinTask.gpsDetected > 0 ? TRUE : FALSE; }
void T_NAV_vUpdateChartMenu(void) { g_standinTask.chartMenu++; }
void T_NAV_vWipeNav(void) {}
void T_NAV_vStartFormatBusy(void) { g_standinTask.formatBusy++; }
void T_NAV_vShowFormatFailed(void) { g_standinTask.formatFailed++; }
void T_NAV_TICK_vInit(void)
{
    g_standinTask.tickInit++;
    s_mob = 0xFFFF;
}
void T_NAV_TICK_vSetMOBWaypoint(U16 u16Waypoint) { s_mob = u16Waypoint; }
U16 T_NAV_TICK_u16GetMOBWaypoint(void) { return s_mob; }
void T_NAV_vEndNavigationNow(void) { g_standinTask.endNavigation++; }
void T_NAV_vGoToWaypointInMenu(void) {}
void T_NAV_vHandleGoTo_NavData(void) {}
void T_NAV_vCancelNavigation(void) {}
void T_NAV_vSkipNextWaypoint(void) {}
void T_NAV_vResetXTE(void) {}
// The registrations' cursor-to-waypoint rule and lake-chart reset action, and
// the active route's hot GoTo of the last waypoint.
void T_NAV_vUpdateCursorToWaypointMenuRegistration(void) { g_standinTask.cursorToWaypoint++; }
void T_NAV_vResetBaseOverlaySelections(void) {}
void T_NAV_vGoToLastWaypoint(void) {}
// The target and grid of the last created waypoint.
void T_NAV_vTargetLastWaypoint(void) {}
void T_NAV_vGridLastWaypoint(void) {}
