// What the stand-ins of the other navigation modules were asked to do.
#pragma once
#include "core/h_units.h"
#include "navdata/u_nav_records.h"

struct StandinTaskCalls {
    int tick = 0;
    int tickInit = 0;
    int alarmInit = 0;
    int gpsDetected = 0;
    int chartMenu = 0;
    int formatBusy = 0;
    int formatFailed = 0;
    int endNavigation = 0;
    int errors = 0;
    int cursorToWaypoint = 0;
    const ARRAY_OF_STRING_PTRS* lastError = nullptr;
};
extern StandinTaskCalls g_standinTask;

void T_NAV_TICK_vSetMOBWaypoint(U16 u16Waypoint);
U16 T_NAV_TICK_u16GetMOBWaypoint(void);
