/*
 * Builds the express ("hot") menu entries for the stored routes through the cursor's waypoint, and
 * runs the edit and delete actions behind the waypoint and route entries. Each entry number
 * indexes parallel tables: the database item that holds the entry's route slot, the entry's menu
 * text, and the action row. s_aDisplayRoutesMenu records which entries are registered, so register
 * and unregister calls are skipped when nothing would change. Deletions take the navigation data
 * lock, refuse routes or waypoints that navigation still uses, and every action ends with a good
 * or bad key click. Main-menu registrations for chart detail, the alarm distances and the "Chart
 * Info" menu are here as well.
 */
#include "navigation/t_nav_hotmenu.h"

#include "chart/t_chart_info.h"
#include "chart/t_chart_layer.h"
#include "chart/t_chart_render.h"
#include "chart/u_chart_generic.h"
#include "core/h_database.h"
#include "core/h_items.h"
#include "core/h_units.h"
#include "core/u_lang_texts.h"
#include "core/u_menu_ids.h"
#include "kernel/l_log.h"
#include "kernel/l_mutex.h"
#include "kernel/l_sema.h"
#include "navdata/t_nav_group_data.h"
#include "navdata/t_nav_twr.h"
#include "navigation/t_nav.h"
#include "navigation/t_nav_alarm.h"
#include "navigation/t_nav_cursor.h"
#include "navigation/t_nav_reg.h"
#include "navigation/t_nav_pending.h"
#include "navigation/t_nav_reg_internal.h"
#include "navigation/t_nav_route.h"
#include "navigation/t_nav_route_internal.h"
#include "navigation/t_nav_settings.h"
#include "navigation/t_nav_travel.h"
#include "platform/p_ids.h"
#include "ui/t_menu.h"
#include "ui/u_menu.h"

namespace {

using NavLock = L_MUTEX_Scope<RES_NAV_DATA>;
using tnavreg::kNavPanes;
// Default for the waypoint items ICWP and CLWC when they cannot be read; registerRoutesUnderCursor
// and T_NAV_vUnregister_Last_Saved_Route_Menu treat it as "no waypoint".
constexpr U32 kNone = 0xFFFF;
constexpr U32 kEntries = NAV_ROUTES_UNDER_CURSOR;

// The menu text of an entry is its key for both registering and unregistering, so these two tables
// must stay in the same entry order.
const FOURCHARID kRouteItem[kEntries] = {FCID_IRT0, FCID_IRT1, FCID_IRT2, FCID_IRT3, FCID_IRT4};
const MENU_TEXT kRouteName[kEntries] = {&Route0, &Route1, &Route2, &Route3, &Route4};

const MENU_TEXT kAllChoices[] = {&Travel_Forward, &Travel_Reverse, &Edit, &Delete};
const MENU_TEXT kTravelledChoices[] = {&Edit, &Delete};
// Only Delete asks for confirmation; each flag lines up with the choice at the same index.
const BOOLEAN kAllConfirm[] = {FALSE, FALSE, FALSE, TRUE};
const BOOLEAN kTravelledConfirm[] = {FALSE, TRUE};
// One row per entry, with columns in the order of kAllChoices.
const pFun kAllActions[kEntries][4] = {
    {T_NAV_vTravelForwardRoute0, T_NAV_vTravelReverseRoute0, T_NAV_vEditCursoredRoute0, T_NAV_vDeleteCursoredRoute0},
    {T_NAV_vTravelForwardRoute1, T_NAV_vTravelReverseRoute1, T_NAV_vEditCursoredRoute1, T_NAV_vDeleteCursoredRoute1},
    {T_NAV_vTravelForwardRoute2, T_NAV_vTravelReverseRoute2, T_NAV_vEditCursoredRoute2, T_NAV_vDeleteCursoredRoute2},
    {T_NAV_vTravelForwardRoute3, T_NAV_vTravelReverseRoute3, T_NAV_vEditCursoredRoute3, T_NAV_vDeleteCursoredRoute3},
    {T_NAV_vTravelForwardRoute4, T_NAV_vTravelReverseRoute4, T_NAV_vEditCursoredRoute4, T_NAV_vDeleteCursoredRoute4},
};
// A route that is being travelled (its slot equals CCRT) gets no Travel choices, only Edit and
// Delete.
const pFun kTravelledActions[kEntries][2] = {
    {T_NAV_vEditCursoredRoute0, T_NAV_vDeleteCursoredRoute0}, {T_NAV_vEditCursoredRoute1, T_NAV_vDeleteCursoredRoute1},
    {T_NAV_vEditCursoredRoute2, T_NAV_vDeleteCursoredRoute2}, {T_NAV_vEditCursoredRoute3, T_NAV_vDeleteCursoredRoute3},
    {T_NAV_vEditCursoredRoute4, T_NAV_vDeleteCursoredRoute4},
};

// Entry N is registered (menu task and the tasks that register).
BOOLEAN s_aDisplayRoutesMenu[kEntries];

void click(bool good) { L_SEMA_Signal(good ? SEMA_KEYCLICK_GOOD : SEMA_KEYCLICK_BAD); }

// Falls back to dflt when the fetch fails or the item is invalid; for example, an unset ICWP read
// with kNone gives 0xFFFF.
S32 fetchS32Or(FOURCHARID id, S32 dflt)
{
    S32 v = 0;
    BOOLEAN valid = FALSE;
    return H_DATABASE_bFetchS32(id, &v, &valid, nullptr) && valid ? v : dflt;
}

// The pane of an entry of the current view: the chart views' full window,
// else the current split.
void currentPane(U32* view, U32* split)
{
    // An unset view reads as -1. The two chart priority views always use the full window, whatever
    // CVAS holds.
    const S32 v = fetchS32Or(FCID_CVEW, -1);
    *view = (U32)v;
    *split = (v == CHART_VIEW_PRIORITY || v == CHART_ICE_VIEW_PRIORITY) ? (U32)SPLIT_FULL_WINDOW
                                                                        : (U32)fetchS32Or(FCID_CVAS, SPLIT_FULL_WINDOW);
}

// The full chart window first, then every navigation pane (the table starts
// with that window).
template <typename F> void everyNavPane(F f)
{
    for (const VIEW_AND_SPLIT& p : kNavPanes)
        f(p.view, p.split);
}

// The routes through the cursor's waypoint counted again and their entries
// made for the pane.
void registerRoutesUnderCursor(U32 view, U32 split, U32 cursor)
{
    // The counted slots go into the shared route state. Clearing them to -1 first means a short
    // count leaves no stale slots behind.
    S32* routes = T_NAV_ROUTE_pState()->aRoutesUnderCursor;
    for (U32 i = 0; i < kEntries; i++)
        routes[i] = -1;
    // With no cursor waypoint the count is 0, so every slot stays -1 and no entry is registered.
    const S32 n = cursor == kNone ? 0 : T_NAV_vGetRoutesUsingWaypoint(cursor, routes);
    log_me("[%d]%s: %d routes using waypoint\n", __LINE__, __func__, (int)n);
    // At most kEntries entries are registered, and negative slots are skipped. Entry i always gets
    // slot routes[i].
    for (U32 i = 0; i < kEntries && (S32)i < n; i++)
        if (routes[i] >= 0)
            T_NAV_vRegister_Routes_Under_Cursor_Menu(view, split, i, (U32)routes[i]);
}

// A route that navigation uses stays: its slot must not be freed under it.
bool refuseRouteInUse(S32 slot)
{
    // A slot is in use when it equals CCRT or is an active route. Callers hold NavLock, so the
    // answer cannot change before they delete.
    if (fetchS32Or(FCID_CCRT, -1) != slot && !T_NAV_bIsRouteActive((U32)slot))
        return false;
    T_NAV_vSetNavUIError(&Nav_Route_In_Use);
    click(false);
    return true;
}

// The lock stays held from the status check to the delete, so route use cannot change in between.
// An index at or past NAV_MAX_WAYPOINTS counts as a free waypoint and gets a bad click.
void deleteWaypoint(U32 wp)
{
    NavLock lock;
    const U8 status = wp < NAV_MAX_WAYPOINTS ? T_NAV_pGetWaypoint(wp)->u8Status : WPT_STATUS_FREE;
    if (status != WPT_STATUS_STORED && status != WPT_STATUS_TEMPORARY && status != WPT_STATUS_MOB) {
        click(false);
        return;
    }
    const NAV_ACTIVE_ROUTE* active = T_NAV_pGetCurrentRoute();
    // Route use is checked three ways: the active route (read as a plain ROUTE), the current
    // route, and the saved routes. Any one of them blocks the delete.
    if (T_NAV_bWaypointUsedInRoute(wp, reinterpret_cast<const ROUTE*>(active)) ||
        T_NAV_bWaypointInCurrentRoute(wp) || T_NAV_bWaypointUsedInSavedRoute(wp)) {
        T_NAV_vSetNavUIError(&Nav_Waypoint_Used_In_Route);
        click(false);
        return;
    }
    // The root link is the one navigation made; links in the manager's own
    // groups are the manager's to remove.
    T_NAV_GROUP_DATA_bRemoveLink(T_NAV_GROUP_DATA_nGetRootGroup(), (U16)wp);
    // The click reports whether the delete succeeded.
    click(T_NAV_bDeleteWaypoint(wp, FALSE) != FALSE);
}

void editWaypoint(U32 wp)
{
    const auto edit = T_NAV_pGetTaskHooks()->pfnGroupEditWaypoint;
    // Short-circuit order means the hook is never called when it is missing or when wp is out of
    // range; otherwise the hook's answer sets the click.
    click(edit != nullptr && wp < NAV_MAX_WAYPOINTS && edit((U16)wp) != FALSE);
}

void editRoute(S32 slot)
{
    // This check rejects the -1 that callers pass when the slot item is unset.
    if (slot < 0 || slot >= (S32)NAV_MAX_ROUTES) {
        click(false);
        return;
    }
    const auto edit = T_NAV_pGetTaskHooks()->pfnGroupEditRoute;
    click(edit != nullptr && edit((U16)slot) != FALSE);
}

// n comes only from the numbered wrappers below, which pass 0 to 4.
void editCursoredRoute(U32 n) { editRoute(fetchS32Or(kRouteItem[n], -1)); }

} // namespace

// Registers entry u32Index for route slot u32RouteIndex on the given pane. For example, entry 2
// for slot 7 with CCRT = 7 gets priority MENU_CURSORED_ROUTE_0 + 2 and only Edit and Delete. With
// CCRT = 3 it gets all four choices.
void T_NAV_vRegister_Routes_Under_Cursor_Menu(U32 u32CurrentView, U32 u32CurrentSplit, U32 u32Index,
                                              U32 u32RouteIndex)
{
    if (u32Index >= kEntries)
        return;
    // The slot is stored before the shown check, so an entry that is already registered still has
    // its item point at the new route. The stored value never expires.
    H_DATABASE_bUpdateEverythingU32(kRouteItem[u32Index], u32RouteIndex, P_NORMAL, D_UNKNOWN, nullptr,
                                    DB_NEVER_EXPIRES);
    const S32 travelled = fetchS32Or(FCID_CCRT, -1);
    log_me("[%d]%s: register index %d(route index %d)\n", __LINE__, __func__, (int)u32Index, (int)u32RouteIndex);
    // An entry that is already shown keeps the choices it was registered with.
    if (s_aDisplayRoutesMenu[u32Index])
        return;
    // An unset CCRT (-1) never matches, even though it would become 0xFFFFFFFF as a U32.
    const bool navigating = travelled >= 0 && (U32)travelled == u32RouteIndex;
    if (navigating)
        U_MENU_bRegisterHotActionListMenu(kRouteName[u32Index], nullptr, (MENU_PRIORITY)(MENU_CURSORED_ROUTE_0 + u32Index),
                                          kTravelledChoices, kTravelledActions[u32Index], 2, M_BASIC,
                                          (LAYER_ID)u32CurrentView, (SPLIT_WINDOW_TYPE)u32CurrentSplit,
                                          kRouteItem[u32Index], kTravelledConfirm);
    else
        U_MENU_bRegisterHotActionListMenu(kRouteName[u32Index], nullptr, (MENU_PRIORITY)(MENU_CURSORED_ROUTE_0 + u32Index),
                                          kAllChoices, kAllActions[u32Index], 4, M_BASIC, (LAYER_ID)u32CurrentView,
                                          (SPLIT_WINDOW_TYPE)u32CurrentSplit, kRouteItem[u32Index], kAllConfirm);
    s_aDisplayRoutesMenu[u32Index] = TRUE;
}

void T_NAV_vUnregister_Routes_Under_Cursor_Menu(U32 u32CurrentView, U32 u32CurrentSplit, S32 s32Index)
{
    for (U32 i = 0; i < kEntries; i++) {
        // A negative index selects every entry. Entries not marked shown are skipped, so
        // unregister is called only for registered items, and it must be given the same pane they
        // were registered on.
        if ((s32Index >= 0 && (U32)s32Index != i) || !s_aDisplayRoutesMenu[i])
            continue;
        U_MENU_bUnregisterHotMenuItem(kRouteName[i], (LAYER_ID)u32CurrentView, (SPLIT_WINDOW_TYPE)u32CurrentSplit);
        s_aDisplayRoutesMenu[i] = FALSE;
    }
}

BOOLEAN T_NAV_bRoutesUnderCursorEntryShown(U32 u32Index)
{
    return u32Index < kEntries ? s_aDisplayRoutesMenu[u32Index] : FALSE;
}

void T_NAV_vUnregister_Last_Saved_Route_Menu(void)
{
    // Removes "Last Route" from every navigation pane. If the last saved route appears in any
    // entry's slot item, the cursor entries on the current pane are rebuilt from a fresh count.
    const S32 last = fetchS32Or(FCID_CLRT, -1);
    const U32 cursor = (U32)fetchS32Or(FCID_ICWP, kNone);
    everyNavPane([](LAYER_ID v, SPLIT_WINDOW_TYPE s) { U_MENU_bUnregisterHotMenuItem(&Last_Route, v, s); });
    if (cursor != kNone && last >= 0) {
        bool shown = false;
        for (U32 i = 0; i < kEntries; i++)
            shown = shown || fetchS32Or(kRouteItem[i], -1) == last;
        if (shown) {
            U32 view, split;
            currentPane(&view, &split);
            T_NAV_vUnregister_Routes_Under_Cursor_Menu(view, split, -1);
            registerRoutesUnderCursor(view, split, cursor);
        }
    }
    T_NAV_pTaskState()->bLastRouteMenu = FALSE;
}

void T_NAV_vUnregister_Last_Waypoint_Menu(void)
{
    // The two removals below work the same way: the item is unregistered from every navigation
    // pane, then the task flag is cleared.
    everyNavPane([](LAYER_ID v, SPLIT_WINDOW_TYPE s) { U_MENU_bUnregisterHotMenuItem(&Last_Waypoint, v, s); });
    T_NAV_pTaskState()->bLastWaypointMenu = FALSE;
}

void T_NAV_vUnregister_Current_Traveling_Route_Menu(void)
{
    everyNavPane([](LAYER_ID v, SPLIT_WINDOW_TYPE s) { U_MENU_bUnregisterHotMenuItem(&Reverse, v, s); });
    T_NAV_pTaskState()->bCurrentActiveRouteMenu = FALSE;
}

void T_NAV_HOTMENU_vInstall(void)
{
    // The whole service table is copied first, so every entry other than these two is written back
    // unchanged.
    T_NAV_SERVICES svc = *T_NAV_pGetServices();
    svc.pfnUnregisterLastSavedRouteMenu = T_NAV_vUnregister_Last_Saved_Route_Menu;
    svc.pfnUnregisterLastWaypointMenu = T_NAV_vUnregister_Last_Waypoint_Menu;
    T_NAV_vSetServices(&svc);
}

// Unset items reach the callees as kNone or -1, and the callees reject them with a bad click.
void T_NAV_vEditCursorWaypoint(void) { editWaypoint((U32)fetchS32Or(FCID_ICWP, kNone)); }
void T_NAV_vEditLastWaypoint(void) { editWaypoint((U32)fetchS32Or(FCID_CLWC, kNone)); }
void T_NAV_vDeleteCursorWaypoint(void) { deleteWaypoint((U32)fetchS32Or(FCID_ICWP, kNone)); }
void T_NAV_vDeleteLastWaypoint(void) { deleteWaypoint((U32)fetchS32Or(FCID_CLWC, kNone)); }
void T_NAV_vEditLastSavedRoute(void) { editRoute(fetchS32Or(FCID_CLRT, -1)); }

void T_NAV_vDeleteLastSavedRoute(void)
{
    const S32 slot = fetchS32Or(FCID_CLRT, -1);
    log_me("[%d]%s: index last route saved = %d\n", __LINE__, __func__, (int)slot);
    // The range check comes before the lock, so an unset CLRT never takes it.
    if (slot < 0 || slot >= (S32)NAV_MAX_ROUTES) {
        click(false);
        return;
    }
    NavLock lock;
    if (refuseRouteInUse(slot))
        return;
    click(T_NAV_bDeleteRoute((U32)slot, FALSE) != FALSE);
}

// Deletes the route behind cursor entry u32Index. All entries on the current pane are unregistered
// before the delete and counted again after it, so no entry points at the freed slot. The click
// comes last, with the delete's result.
void T_NAV_vDeleteCursoredRoute(U32 u32Index)
{
    if (u32Index >= kEntries) {
        click(false);
        return;
    }
    // The cursor is read before any change, so the recount uses the same waypoint.
    const U32 cursor = (U32)fetchS32Or(FCID_ICWP, kNone);
    const FOURCHARID item = kRouteItem[u32Index];
    const S32 slot = fetchS32Or(item, -1);
    // Logs the item's four characters, low byte first.
    log_me("[%d]%s: %c%c%c%c route index = %d\n", __LINE__, __func__, (char)(item & 0xFF), (char)((item >> 8) & 0xFF),
           (char)((item >> 16) & 0xFF), (char)(item >> 24), (int)slot);
    if (slot < 0 || slot >= (S32)NAV_MAX_ROUTES) {
        click(false);
        return;
    }
    NavLock lock;
    if (refuseRouteInUse(slot))
        return;
    U32 view, split;
    currentPane(&view, &split);
    log_me("[%d]%s: unregisterd all displayed routes\n", __LINE__, __func__);
    T_NAV_vUnregister_Routes_Under_Cursor_Menu(view, split, -1);
    const bool deleted = T_NAV_bDeleteRoute((U32)slot, FALSE) != FALSE;
    registerRoutesUnderCursor(view, split, cursor);
    click(deleted);
}

// Argument-free wrappers, because the action tables hold pFun entries.
void T_NAV_vEditCursoredRoute0(void) { editCursoredRoute(0); }
void T_NAV_vEditCursoredRoute1(void) { editCursoredRoute(1); }
void T_NAV_vEditCursoredRoute2(void) { editCursoredRoute(2); }
void T_NAV_vEditCursoredRoute3(void) { editCursoredRoute(3); }
void T_NAV_vEditCursoredRoute4(void) { editCursoredRoute(4); }
void T_NAV_vDeleteCursoredRoute0(void) { T_NAV_vDeleteCursoredRoute(0); }
void T_NAV_vDeleteCursoredRoute1(void) { T_NAV_vDeleteCursoredRoute(1); }
void T_NAV_vDeleteCursoredRoute2(void) { T_NAV_vDeleteCursoredRoute(2); }
void T_NAV_vDeleteCursoredRoute3(void) { T_NAV_vDeleteCursoredRoute(3); }
void T_NAV_vDeleteCursoredRoute4(void) { T_NAV_vDeleteCursoredRoute(4); }

void T_NAV_vRegisterChartDetailMenuItem(void)
{
    static const MENU_TEXT kLevels[] = {&Detail_Basic, &Detail_Navigation, &Detail_Underwater, &Detail_All, &Custom};
    static const U32 kValues[] = {0, 1, 2, 3, 4};
    // The old item is removed first, so a repeat call cannot register it twice.
    U_MENU_bUnregisterMainMenuItem(&Chart_Detail_Level, &Chart);
    U32 source = 0;
    BOOLEAN valid = FALSE;
    // The detail menu is offered only when IPCS is unreadable, invalid or 0. For any other chart
    // source, custom stays false.
    const bool vendorCard = !H_DATABASE_bFetchU32(FCID_IPCS, &source, &valid, nullptr) || !valid || source == 0;
    bool custom = false;
    if (vendorCard) {
        if (T_CHART_LAYER_bIsCustomNeeded()) {
            // Five levels include Custom in advanced mode; the four-level branch uses the first
            // four of the same tables.
            U_MENU_bRegisterMainSelectorMenu(&Chart_Detail_Level, &Chart, MENU_CHART_DETAIL_LEVEL, FCID_SCDL, 5,
                                             kLevels, kValues, M_ADVANCED);
            custom = fetchS32Or(FCID_SCDL, -1) == 4;
        } else {
            U_MENU_bRegisterMainSelectorMenu(&Chart_Detail_Level, &Chart, MENU_CHART_DETAIL_LEVEL, FCID_SCDL, 4,
                                             kLevels, kValues, M_BASIC);
        }
    }
    T_CHART_LAYER_vSetupCustomChartLayerMenu(custom ? TRUE : FALSE);
}

void T_NAV_vRegisterArrivalAlarms(BOOLEAN bRemove)
{
    // Slider limits per unit (minimum, maximum, step); the U_NONE row ends the list. Both alarms
    // share it.
    static const MENU_LIMITS kDistance[] = {
        {U_METRES, 0.0f, 1000.0f, 10.0f}, {U_FEET, 0.0f, 3000.0f, 25.0f}, {U_NONE, 0, 0, 0}};
    if (bRemove) {
        U_MENU_bUnregisterMainMenuItem(&Off_Course_Alarm, &Alarms);
        U_MENU_bUnregisterMainMenuItem(&Arrival_Alarm, &Alarms);
        return;
    }
    U_MENU_bRegisterMainSliderMenu(&Off_Course_Alarm, &Alarms, MENU_OFF_COURSE_ALARM, FCID_SNAO, kDistance, &Off,
                                   nullptr, nullptr, M_BASIC);
    U_MENU_bRegisterMainSliderMenu(&Arrival_Alarm, &Alarms, MENU_ARRIVAL_ALARM, FCID_SNAA, kDistance, &Off, nullptr,
                                   nullptr, M_BASIC);
}

void T_NAV_vSetupChartInfo(void)
{
    // Static, because the menu task reads the list after this returns. At most four names are
    // written (three plus AIS).
    static MENU_TEXT names[4]; // the menu task reads them after this returns
    // Cards are detected first, so the Gillmap check below is current.
    T_NAV_SETTINGS_vDetectGillmapCards();
    if (T_MENU_eActiveMenu() == INFO_MENU)
        T_MENU_vRemoveMenus();
    const bool fishing = T_NAV_bGillmapAvailable() != FALSE;
    const bool ais = T_NAV_bIsAISAvailable() != FALSE;
    const S32 source = fetchS32Or(FCID_IPCS, -1);
    const bool lakeChart = source == 1, builtIn = source == 4;
    U8 n = 0;
    // Source 1 with fishing data gives Gillmap alone. Otherwise, fishing data or a source that is
    // neither 1 nor 4 gives the three "Nearest" choices. For example, source 4 with no fishing
    // data and no AIS leaves n = 0 and gives a bad click.
    if (fishing && lakeChart) {
        names[n++] = &Gillmap;
    } else if (fishing || (!lakeChart && !builtIn)) {
        names[n++] = &Nearest_Port;
        names[n++] = &Nearest_Tide_Station;
        names[n++] = &Nearest_Current_Station;
    }
    if (ais)
        names[n++] = &Nearest_Target_Vessel;
    if (n == 0) {
        click(false);
        return;
    }
    S32 lat = 0;
    BOOLEAN valid = FALSE;
    // Only ILAT's validity stands for a GPS fix here.
    if (!H_DATABASE_bFetchS32(FCID_ILAT, &lat, &valid, nullptr) || !valid) {
        T_NAV_vSetNavUIError(&Nav_GPS_Fix_Required);
        click(false);
        return;
    }
    U_MENU_ActivateInfoMenu(&Chart_Info, names, n, FALSE, nullptr);
}

void T_NAV_vHandleInfo(void)
{
    BOOLEAN active = FALSE, valid = FALSE;
    // An active cursor needs all four cursor items valid. Latitude is read from ICTD and longitude
    // from ICND before the port information is passed on.
    if (H_DATABASE_bFetchBoolean(FCID_ICAC, &active, &valid, nullptr) && valid && active) {
        S32 x = 0, y = 0;
        float lat = 0.0f, lon = 0.0f;
        BOOLEAN vx = FALSE, vy = FALSE, vlat = FALSE, vlon = FALSE;
        H_DATABASE_bFetchS32(FCID_ICLN, &x, &vx, nullptr);
        H_DATABASE_bFetchS32(FCID_ICLT, &y, &vy, nullptr);
        H_DATABASE_bFetchFloat(FCID_ICND, &lon, &vlon, nullptr);
        H_DATABASE_bFetchFloat(FCID_ICTD, &lat, &vlat, nullptr);
        if (!vx || !vy || !vlat || !vlon) {
            click(false);
            return;
        }
        click(true);
        const POINT pt{x, y};
        const POSITION pos{lat, lon};
        T_CHART_INFO_vHandlePortInfoMenu(&pt, &pos);
        return;
    }
    // Off the built-in map, or with AIS available, the "Chart Info" menu is opened.
    if (!U_CHART_GENERIC_bIsChartVantelo() || T_NAV_bIsAISAvailable()) {
        T_NAV_vSetupChartInfo();
        click(true);
        return;
    }
    // The built-in map without AIS: what the map knows at the boat.
    S32 x = 0, y = 0;
    BOOLEAN vx = FALSE, vy = FALSE;
    // The boat's ILON and ILAT are metre coordinates, which nv_MeterToDegr turns into degrees for
    // the request.
    if (!H_DATABASE_bFetchS32(FCID_ILON, &x, &vx, nullptr) || !H_DATABASE_bFetchS32(FCID_ILAT, &y, &vy, nullptr) ||
        !vx || !vy) {
        T_NAV_vSetNavUIError(&Nav_GPS_Fix_Required);
        click(false);
        return;
    }
    const POINT boat{x, y};
    POSITION pos{0.0, 0.0};
    nv_MeterToDegr(&boat, &pos);
    // The info-setup hook is optional; the request goes out whether or not it exists.
    if (const auto setup = T_NAV_pGetTaskHooks()->pfnInfoSetup)
        setup(FALSE, TRUE);
    T_CHART_INFO_vRequest(&boat, &pos);
    click(true);
}

void T_NAV_vStayfixCursorWaypoint(void) {}
void T_NAV_vCircleCursorWaypoint(void) {}
void T_NAV_vStayfixLastWaypoint(void) {}
void T_NAV_vCircleLastWaypoint(void) {}
