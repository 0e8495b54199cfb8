// Stand-ins for the alarm module's notes and alarm reset, the point list and
// the stored-route travel: they record.
#include "standin_route.h"
#include "navigation/t_nav_pending.h"

// The tests set and read this global record.
RouteStandins g_routeStandins;

void T_NAV_vSetNavUINote(const ARRAY_OF_STRING_PTRS* pText, const char* pParam, BOOLEAN)
{
    // Only the first string of pText is used. Its first "{XXX}" (5 characters) is replaced by
    // pParam, or by nothing when pParam is null, so "Saved {XXX}" with "R1" becomes "Saved R1".
    // Later braces stay as they are.
    std::string t = (*pText)[0];
    size_t at = t.find("{XXX}");
    if (at != std::string::npos)
        t.replace(at, 5, pParam ? pParam : "");
    g_routeStandins.notes.push_back(t);
}

// Errors keep the raw first string, with no name put in.
void T_NAV_vSetNavUIError(const ARRAY_OF_STRING_PTRS* pText) { g_routeStandins.errors.push_back((*pText)[0]); }

void T_NAV_ALARM_vResetArrival(void) { g_routeStandins.alarmResets++; }

// The timeout is dropped, so this records exactly like a plain note.
void T_NAV_vSetNavUINoteWithTimeout(const ARRAY_OF_STRING_PTRS* pText, const char* pParam, S32, BOOLEAN bName)
{
    T_NAV_vSetNavUINote(pText, pParam, bName);
}

// Layer and split are ignored; every pane answers with the test's setting.
BOOLEAN T_NAV_bIsMyChartCursorView(S32, S32) { return g_routeStandins.chartCursorView; }

BOOLEAN StandinSelectTWRPoint(NAV_POINT_SELECTED pfnSelected, const ARRAY_OF_STRING_PTRS*,
                              const ARRAY_OF_STRING_PTRS* pTitle, BOOLEAN, BOOLEAN bIncludeStartEnd, BOOLEAN)
{
    // The callback is kept so the test can call it later as a pick from the list. The return value
    // lets a test make the list fail to open.
    g_routeStandins.pointListStartEnd = bIncludeStartEnd != FALSE;
    g_routeStandins.pointListOpened++;
    g_routeStandins.pointListCallback = pfnSelected;
    g_routeStandins.pointListTitle = (*pTitle)[0];
    return g_routeStandins.pointListOpens;
}

void T_NAV_vTravelSavedRoute(U16 u16RouteNdx, U16 u16StartNdx, BOOLEAN bReverse)
{
    // Each travel is stored as {route, start, reverse}, widened to U32.
    g_routeStandins.travels.push_back({u16RouteNdx, u16StartNdx, bReverse});
}

// The task's state: the test hands in its timers.
T_NAV_TASK_STATE* T_NAV_pTaskState(void) { return &g_routeStandins.task; }

// The live track: recording as the test says.
BOOLEAN T_NAV_bTrackEnabled(void) { return g_routeStandins.recording; }
void T_NAV_vClearCurrentTrack(void) {}
void T_NAV_vSaveCurrentTrack(void) {}

// The routes-under-cursor entries: view, split, entry (and route) recorded.
void T_NAV_vRegister_Routes_Under_Cursor_Menu(U32 u32View, U32 u32Split, U32 u32Index, U32 u32Route)
{
    // A leading 1 marks a registration and 0 a removal. A removal has one element fewer, and its
    // S32 index is cast, so -1 is stored as 0xFFFFFFFF.
    g_routeStandins.routeEntries.push_back({1, u32View, u32Split, u32Index, u32Route});
}
void T_NAV_vUnregister_Routes_Under_Cursor_Menu(U32 u32View, U32 u32Split, S32 s32Index)
{
    g_routeStandins.routeEntries.push_back({0, u32View, u32Split, (U32)s32Index});
}
void T_NAV_vUnregister_Current_Traveling_Route_Menu(void) { g_routeStandins.reverseRemoved++; }

U16 T_NAV_TICK_u16GetMOBWaypoint(void) { return g_routeStandins.mobWaypoint; }
void T_NAV_TICK_vStartNavigation(const POINT* pptOrigin, U32 u32Time)
{
    // A leading 1 marks a navigation start and 0 a leg start. The coordinates are widened to S64
    // to share one vector with the time.
    g_routeStandins.legStarts.push_back({1, pptOrigin->x, pptOrigin->y, u32Time});
}
void T_NAV_TICK_vSetLegStart(const POINT* pptStart, U32 u32Time)
{
    g_routeStandins.legStarts.push_back({0, pptStart->x, pptStart->y, u32Time});
}
