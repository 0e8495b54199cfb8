// Stand-ins for the notes, the pane test, the cursor and the task's hooks
// around the marks: they record.
#include "standin_mark.h"

#include "navigation/t_nav_alarm.h"
#include "navigation/t_nav_cursor.h"
#include "navigation/t_nav_views.h"

MarkStandins g_markStandins;

void T_NAV_vSetNavUINote(const ARRAY_OF_STRING_PTRS* pText, const char* pParam, BOOLEAN)
{
    std::string t = (*pText)[0];
    size_t at = t.find("{XXX}");
    if (at != std::string::npos)
        t.replace(at, 5, pParam ? pParam : "");
    g_markStandins.notes.push_back(t);
}

void T_NAV_vSetNavUIError(const ARRAY_OF_STRING_PTRS* pText) { g_markStandins.errors.push_back((*pText)[0]); }

BOOLEAN T_NAV_bIsMyChartCursorView(S32 s32Layer, S32 s32Split)
{
    // Only ever asked about the current pane.
    return s32Layer == -3 && s32Split == -3 && g_markStandins.chartCursorPane;
}

void T_NAV_vUpdateCursorWaypoint(U32 nCursorWaypoint) { g_markStandins.cursorWaypoints.push_back(nCursorWaypoint); }

const T_NAV_TASK_HOOKS* T_NAV_pGetTaskHooks(void) { return &g_markStandins.hooks; }
