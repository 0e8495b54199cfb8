// Operations the page's keys reach that belong to the chart (above this
// library) or to the editing modules still to come: search, selection,
// paste, route and group editing, deletion, waypoint settings. Filled at
// start-up; a NULL entry is "nothing there": the key that needs it gets a
// bad click (or, for leaving a search, plain browsing).
#pragma once
#include "kernel/l_seam.h"
#include "kernel/l_types.h"

typedef struct tag_T_NAV_GROUP_OPS {
    // The chart task's rendering of the preview pane (T_CHART_vEnableChartInPopupWindow).
    void (*pfnEnableChartInPopupWindow)(BOOLEAN bEnable);
    void (*pfnExitSearch)(void);                       // T_NAV_GROUP_vExitSearch
    void (*pfnGetRootPath)(void);                      // T_NAV_GROUP_vGetRootPath
    void (*pfnSelectItem)(U16 u16Item);                // T_NAV_GROUP_vSelectItem
    void (*pfnPasteSelectedItems)(void);               // T_NAV_GROUP_vPasteSelectedItems
    void (*pfnEditWaypointSettingsDiag)(void);         // T_NAV_GROUP_vEditWaypointSettingsDiag
    // T_NAV_GROUP_vRouteEditChangeWaypointOrder: list index, direction (1 up, 0 down).
    void (*pfnRouteEditChangeWaypointOrder)(U16 u16ListIndex, U32 u32Direction);
    void (*pfnDiscardChangesConfirm)(void);            // T_NAV_GROUP_vDiscardChangesConfirm
    void (*pfnRemoveItemConfirm)(void);                // T_NAV_GROUP_vRemoveItemConfirm
} T_NAV_GROUP_OPS;

// Copied; NULL empties the table.
void T_NAV_GROUP_vSetOps(const T_NAV_GROUP_OPS* pOps);
const T_NAV_GROUP_OPS* T_NAV_GROUP_pOps(void);

// Entries filled at start-up (kernel/l_seam.h).
extern const L_SEAM_TABLE T_NAV_GROUP_OPS_SEAM;
