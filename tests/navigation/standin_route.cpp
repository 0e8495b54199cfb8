// Stand-ins for the alarm module's notes and alarm reset: they record.
#include "standin_route.h"

RouteStandins g_routeStandins;

void T_NAV_vSetNavUINote(const ARRAY_OF_STRING_PTRS* pText, const char* pParam, BOOLEAN)
{
    std::string t = (*pText)[0];
    size_t at = t.find("{XXX}");
    if (at != std::string::npos)
        t.replace(at, 5, pParam ? pParam : "");
    g_routeStandins.notes.push_back(t);
}

void T_NAV_vSetNavUIError(const ARRAY_OF_STRING_PTRS* pText) { g_routeStandins.errors.push_back((*pText)[0]); }

void T_NAV_ALARM_vResetArrival(void) { g_routeStandins.alarmResets++; }

void T_NAV_vSetNavUINoteWithTimeout(const ARRAY_OF_STRING_PTRS* pText, const char* pParam, S32, BOOLEAN bName)
{
    T_NAV_vSetNavUINote(pText, pParam, bName);
}

BOOLEAN T_NAV_bIsMyChartCursorView(void) { return g_routeStandins.chartCursorView; }
