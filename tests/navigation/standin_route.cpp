// Stand-ins for the alarm module's notes and alarm reset, the point list and
// the stored-route travel: they record.
#include "standin_route.h"
#include "navigation/t_nav_pending.h"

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

BOOLEAN T_NAV_EDIT_bSelectTWRPointSetup(NAV_POINT_SELECTED pfnSelected, BOOLEAN, const ARRAY_OF_STRING_PTRS* pTitle,
                                        BOOLEAN, BOOLEAN, BOOLEAN)
{
    g_routeStandins.pointListOpened++;
    g_routeStandins.pointListCallback = pfnSelected;
    g_routeStandins.pointListTitle = (*pTitle)[0];
    return g_routeStandins.pointListOpens;
}

void T_NAV_vTravelSavedRoute(U16 u16RouteNdx, U16 u16StartNdx, BOOLEAN bReverse)
{
    g_routeStandins.travels.push_back({u16RouteNdx, u16StartNdx, bReverse});
}
