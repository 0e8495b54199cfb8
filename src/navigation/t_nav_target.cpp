/*
 * Sets and clears two mutually exclusive waypoint markers, the target and the trolling-grid
 * centre, stored as waypoint slots in the database. Each one that is set gets a "remove" express
 * entry in every navigation pane. Set validates the slot, writes it, registers the entry, and then
 * clears the other marker if that one is set. The file also holds the route-leg bearing, the
 * installation of silent removals into the service table, and the lake-list and waypoint-list menu
 * actions that move the cursor or open the fishing-prediction menu.
 */
#include "navigation/t_nav_target.h"

#include <string.h>

#include "core/h_database.h"
#include "core/h_items.h"
#include "core/u_lang_texts.h"
#include "core/u_layer_ids.h"
#include "core/u_menu_ids.h"
#include "geo/nv_calc.h"
#include "kernel/l_log.h"
#include "platform/p_ids.h"
#include "kernel/l_mutex.h"
#include "kernel/l_sema.h"
#include "navdata/t_nav_twr.h"
#include "navigation/t_nav_alarm.h"
#include "navigation/t_nav_cursor.h"
#include "navigation/t_nav_reg_internal.h"
#include "navigation/t_nav_route.h"
#include "navigation/t_nav_snapshot.h"
#include "ui/t_menu.h"
#include "ui/u_menu.h"
#include "ui/u_menu_icons.h"

namespace {

// Stored in a marker's database item to mean "not set". FetchU32Or also returns it when an item is
// missing.
constexpr U32 kNone = 0xFFFF;


// The list hooks are fetched again on each call, and each hook may be null and is checked before
// use.
const T_NAV_LIST_HOOKS& hooks(void) { return *T_NAV_pGetListHooks(); }

void Click(bool bGood) { L_SEMA_Signal(bGood ? SEMA_KEYCLICK_GOOD : SEMA_KEYCLICK_BAD); }

U32 FetchU32Or(FOURCHARID id, U32 dflt)
{
    U32 v = 0;
    BOOLEAN valid = FALSE;
    // dflt is returned both when the fetch fails and when the stored value is marked invalid.
    return H_DATABASE_bFetchU32(id, &v, &valid, nullptr) && valid ? v : dflt;
}

bool WaypointStored(U32 n)
{
    if (n >= NAV_MAX_WAYPOINTS)
        return false;
    // Takes RES_NAV_DATA itself, only for reading the status.
    L_MUTEX_Scope<RES_NAV_DATA> lock;
    const U8 st = T_NAV_pGetWaypoint(n)->u8Status;
    return st == WPT_STATUS_STORED || st == WPT_STATUS_TEMPORARY || st == WPT_STATUS_MOB;
}

// One of the two exclusive items and its express entry.
struct Marker {
    FOURCHARID id;
    const ARRAY_OF_STRING_PTRS* text;
    const ICON* icon;
    MENU_PRIORITY menu;
    pFun remove;
};
const Marker kTarget = {FCID_ITWP, &Remove_Target, &RemoveTarg_icon, MENU_REMOVE_TARGET, T_NAV_vRemoveTarget};
const Marker kGrid = {FCID_IGWP, &Remove_Grid, &RemoveGrid_icon, MENU_REMOVE_GRID, T_NAV_vRemoveGrid};

void Write(const Marker& m, U32 nIndex)
{
    // Written with no expiry, so a marker persists until it is cleared.
    H_DATABASE_bUpdateEverythingU32(m.id, nIndex, P_NORMAL, D_WAYPOINT, nullptr, DB_NEVER_EXPIRES);
}

// The chart view's full window is the first of the navigation panes.
void ClearMarker(const Marker& m)
{
    // Cleared in the database first, then its express entry is removed from every pane in
    // kNavPanes.
    Write(m, kNone);
    for (const tnavreg::NAV_PANE& p : tnavreg::kNavPanes)
        U_MENU_bUnregisterHotMenuItem(m.text, p.view, p.split);
}

void Set(const Marker& m, const Marker& other, U32 nIndex)
{
    // An empty or out-of-range slot, including kNone from a missing FCID_ICWP or FCID_CLWC, is
    // refused with the bad click, and nothing changes.
    if (!WaypointStored(nIndex)) {
        Click(false);
        return;
    }
    Write(m, nIndex);
    for (const tnavreg::NAV_PANE& p : tnavreg::kNavPanes)
        U_MENU_bRegisterHotActionMenu(m.text, m.icon, m.menu, m.remove, FALSE, M_BASIC, p.view, p.split);
    // Example: with the grid at slot 5, setting the target clears the grid and its entry.
    // ClearMarker sounds no click, so none sounds.
    if (FetchU32Or(other.id, kNone) != kNone)
        ClearMarker(other);
    else
        Click(true);
}

BOOLEAN BoatPosition(POINT* pt)
{
    // y comes from FCID_ILAT and x from FCID_ILON. If the latitude fetch fails, x is left unset.
    return H_DATABASE_bFetchValidS32(FCID_ILAT, &pt->y) && H_DATABASE_bFetchValidS32(FCID_ILON, &pt->x);
}

void DropThumbnail(void) { T_NAV_SNAPSHOT_vDropThumbnail(); }

} // namespace

void T_NAV_vTargetCursorWaypoint(void) { Set(kTarget, kGrid, FetchU32Or(FCID_ICWP, kNone)); }
void T_NAV_vGridCursorWaypoint(void) { Set(kGrid, kTarget, FetchU32Or(FCID_ICWP, kNone)); }
void T_NAV_vTargetLastWaypoint(void) { Set(kTarget, kGrid, FetchU32Or(FCID_CLWC, kNone)); }
void T_NAV_vGridLastWaypoint(void) { Set(kGrid, kTarget, FetchU32Or(FCID_CLWC, kNone)); }
void T_NAV_vTargetWaypoint(U32 nIndex) { Set(kTarget, kGrid, nIndex); }
void T_NAV_vGridWaypoint(U32 nIndex) { Set(kGrid, kTarget, nIndex); }
void T_NAV_vAddWaypointTarget(U32 nIndex) { Set(kTarget, kGrid, nIndex); }
void T_NAV_vAddWaypointGrid(U32 nIndex) { Set(kGrid, kTarget, nIndex); }

void T_NAV_vRemoveTarget(void)
{
    ClearMarker(kTarget);
    Click(true);
}

void T_NAV_vRemoveGrid(void)
{
    ClearMarker(kGrid);
    Click(true);
}

void T_NAV_vRemoveTargetNow(void) { ClearMarker(kTarget); }
void T_NAV_vRemoveGridNow(void) { ClearMarker(kGrid); }

float T_NAV_vGetTargetBearing(U32 u32Leg)
{
    POINT boat;
    // A position of exactly (0,0) is treated as no fix here.
    if (!BoatPosition(&boat) || (boat.x == 0 && boat.y == 0))
        return 0.0f;
    L_MUTEX_Scope<RES_NAV_DATA> lock;
    const NAV_ACTIVE_ROUTE* r = T_NAV_pGetCurrentRoute();
    // u32Leg must be inside both the route's count and the array bound before it is used as an
    // index.
    if (r->nCount == 0 || u32Leg >= r->nCount || u32Leg >= NAV_ACTIVE_ROUTE_POINTS ||
        !WaypointStored(r->anWaypoint[u32Leg]))
        return 0.0f;
    POINT pt = {0, 0};
    T_NAV_vCopyWaypointPoint(r->anWaypoint[u32Leg], &pt);
    double d = 0.0;
    // The bearing comes from nv_RouteAngle, and its failure also yields 0.
    if (!NV_bSucceeded(nv_RouteAngle(&boat, &pt, &d)))
        return 0.0f;
    return (float)d;
}

void T_NAV_TARGET_vInstall(void)
{
    // The service table is copied and written back whole, so entries other than these two keep
    // their values.
    T_NAV_SERVICES svc = *T_NAV_pGetServices();
    svc.pfnRemoveTargetNow = T_NAV_vRemoveTargetNow;
    svc.pfnRemoveGridNow = T_NAV_vRemoveGridNow;
    T_NAV_vSetServices(&svc);
}

void T_NAV_vSelectLakeListToCursorTo(void)
{
    // A missing hook and a hook that returns FALSE both show "Lake_List_Empty" with the bad click.
    if (hooks().pfnSelectLakeList != nullptr &&
        hooks().pfnSelectLakeList(T_NAV_vCursorToLakeList, nullptr, &Select_Lake_To_Move_Cursor_To)) {
        Click(true);
        return;
    }
    T_NAV_vSetNavUIError(&Lake_List_Empty);
    Click(false);
}

void T_NAV_vCursorToLakeList(U32 nIndex)
{
    // Menus are removed before any check, so a refused choice still closes the list.
    T_MENU_vRemoveMenus();
    log_me("[%d]%s: nIndex = %d\n", __LINE__, __func__, (int)nIndex);
    POINT boat;
    float hdg = 0.0f, hdc = 0.0f;
    if (!BoatPosition(&boat) || !H_DATABASE_bFetchValidFloat(FCID_IHDG, &hdg)) {
        Click(false);
        return;
    }
    // The FCID_IHDC heading replaces FCID_IHDG when it is valid, but FCID_IHDG must still be valid
    // for the move to go ahead.
    if (H_DATABASE_bFetchValidFloat(FCID_IHDC, &hdc))
        hdg = hdc;
    POINT pt = {0, 0};
    S32 scale = 0;
    if (hooks().pfnCopyLakeListPoint == nullptr || !hooks().pfnCopyLakeListPoint(nIndex, &pt, &scale)) {
        Click(false);
        return;
    }
    // The cursor leaves its waypoint, so any thumbnail popup is dropped.
    DropThumbnail();
    // The chart is drawn shifted by the map offset: the lake's point moves with it.
    S32 east = 0, north = 0;
    if (H_DATABASE_bFetchValidS32(FCID_SCON, &east) && H_DATABASE_bFetchValidS32(FCID_SCOT, &north)) {
        // Example: the lake at x=1000 with an east offset of 200 places the cursor at x=800. The
        // offset applies only when both FCID_SCON and FCID_SCOT are valid.
        pt.x -= east;
        pt.y -= north;
    }
    // A scale of zero or less keeps the current zoom. Otherwise the scale goes to FCID_SNCL for
    // the left pane of the three listed two-chart views, and to FCID_SNCS for any other view.
    if (scale > 0) {
        S32 view = -1, split = -1;
        H_DATABASE_bFetchS32(FCID_CVEW, &view, nullptr, nullptr);
        H_DATABASE_bFetchS32(FCID_CVAS, &split, nullptr, nullptr);
        const bool leftOfTwo = (view == CHART_PLUS_CHART_VIEW_PRIORITY || view == CHART_PLUS_CHART_ICE_VIEW_PRIORITY ||
                                view == CHART_ON_LEFT_PLUS_ORVEX_ON_RIGHT_VIEW_PRIORITY) &&
                               split == SPLIT_LEFT_WINDOW;
        H_DATABASE_bUpdateValueU32(leftOfTwo ? FCID_SNCL : FCID_SNCS, (U32)scale, P_NORMAL);
    }
    T_NAV_vPlaceCursor(&pt, &boat, hdg);
    Click(true);
}

void T_NAV_vSelectGmqLakeListToCursorTo(void)
{
    if (hooks().pfnSelectGmqLakeList != nullptr &&
        hooks().pfnSelectGmqLakeList(T_NAV_vCursorToGmqLakeList, nullptr, &Select_Lake)) {
        Click(true);
        return;
    }
    T_NAV_vSetNavUIError(&Lake_List_Empty);
    Click(false);
}

void T_NAV_vCursorToGmqLakeList(S32 s32Index)
{
    log_me("[%d]%s: s32Index = %d\n", __LINE__, __func__, (int)s32Index);
    T_MENU_vRemoveMenus();
    // A missing setup hook leaves the choice with no effect after the menus are removed.
    if (hooks().pfnSetupGillmapMenu != nullptr)
        hooks().pfnSetupGillmapMenu(s32Index);
}

void T_NAV_vSelectGmqLake(void)
{
    char name[64] = {};
    if (hooks().pfnLoadedGmqLake != nullptr && hooks().pfnExistingGmqLakeIndex != nullptr &&
        hooks().pfnLoadedGmqLake(name, sizeof name)) {
        name[sizeof name - 1] = 0;
        // −1 is passed to the index lookup; only an index of 0 or more counts as found.
        const S32 i = hooks().pfnExistingGmqLakeIndex(name, -1);
        if (i >= 0) {
            log_me("[%d]%s: lake %s previously loaded at index %d\n", __LINE__, __func__, name, (int)i);
            T_NAV_vCursorToGmqLakeList(i);
            return;
        }
    }
    // Falls back to the full list when no lake is loaded, the hooks are absent, or the loaded lake
    // is not found.
    T_NAV_vSelectGmqLakeListToCursorTo();
}

void T_NAV_vSelectWaypointToCursorTo(void)
{
    // With no waypoints stored, the list is never opened.
    if (T_NAV_bWaypointsExist() && hooks().pfnSelectWaypoint != nullptr &&
        hooks().pfnSelectWaypoint(T_NAV_vCursorToWaypoint, nullptr, &Select_Waypoint_To_Move_Cursor_To, TRUE)) {
        Click(true);
        return;
    }
    T_NAV_vSetNavUIError(&Nav_No_Saved_Waypoints);
    Click(false);
}
