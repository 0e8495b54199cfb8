/*
 * Keeps the active route record that navigation steers along and runs its life cycle: a go-to from
 * the boat or a given origin, adding waypoints, travelling a stored route forward or in reverse,
 * advancing on arrival, skipping, recalculating from the boat, saving and ending. The record holds
 * an origin at index 0 and then destinations, so leg k runs from point k-1 to point k. The current
 * leg, origin, destination and track are published as the INIP, IOWP, IDWP and ITRK items. A
 * parallel array of drawn points with a target index follows the same legs for the chart and gains
 * extra points where the route is recalculated from the boat. The state sits in one file-scope
 * struct, locked with RES_NAV_DATA in most methods, and every end goes through
 * T_NAV_vEndNavigationNow, which runs a completion stored beforehand in pEndComplete; the file
 * also builds the Go To key's menus and installs three navigation service hooks.
 */
#include "navigation/t_nav_route.h"
#include "navigation/t_nav_route_internal.h"
#include "navigation/t_nav_views.h"

#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <vector>

#include "core/h_database.h"
#include "core/h_items.h"
#include "core/u_lang_texts.h"
#include "geo/nv_calc.h"
#include "kernel/l_log.h"
#include "kernel/l_mutex.h"
#include "kernel/l_sema.h"
#include "kernel/l_timer.h"
#include "navdata/t_nav_group_data.h"
#include "navdata/t_nav_twr.h"
#include "navigation/t_nav.h"
#include "navigation/t_nav_alarm.h"
#include "navigation/t_nav_keys.h"
#include "navigation/t_nav_lists.h"
#include "navigation/t_nav_pending.h"
#include "navigation/t_nav_tick.h"
#include "platform/p_ids.h"
#include "core/u_layer_ids.h"
#include "core/u_menu_ids.h"
#include "core/u_wstring.h"
#include "ui/t_menu.h"
#include "ui/t_messagebox.h"
#include "ui/u_menu.h"
#include "ui/u_view.h"


namespace {

// Compared with the CCST item: while it holds this value, ending navigation does not ask whether
// to save the route.
constexpr U32 kStatePointOfSale = 6;
constexpr TICKS kAutoZoomRestoreMs = 5000;
// Icon given to the remembered BEGIN start waypoint.
constexpr U8 kFlagIcon = 23;

using RouteState = NAV_ROUTE_STATE;
constexpr U32 kRoutesUnderCursor = NAV_ROUTES_UNDER_CURSOR;

// The single route state: the record, the drawn points, the remembered start and the flags for
// reversal, changes and recalculation; the accessors below hand out pointers into it.
RouteState s;

// Empties the record except for bRtNotShared, which a fresh record starts with set; name, date,
// hide flag and points all become zero.
void clearRecord()
{
    memset(&s.route, 0, sizeof s.route);
    s.route.bRtNotShared = 1;
}

// Zeroes everything, then sets the sentinels the rest of the file tests: -1 meaning none for the
// route-point target, start waypoint slot, middle index, waypoint count and each
// routes-under-cursor slot, and NAV_ID_NONE for the pending unified save.
void resetState()
{
    memset(&s, 0, sizeof s);
    clearRecord();
    s.nRoutePointTarget = -1;
    s.s16RouteStartWPIndex = -1;
    s.u16UnifiedRouteSave = NAV_ID_NONE;
    s.s32MiddleWPIndex = -1;
    s.s16RouteWPCount = -1;
    for (S32& r : s.aRoutesUnderCursor)
        r = -1;
}

// Static object whose constructor runs resetState before any call, so the -1 and NAV_ID_NONE
// sentinels hold from start-up instead of the zeros of static storage.
struct Init {
    Init() { resetState(); }
} s_init;

using NavLock = L_MUTEX_Scope<RES_NAV_DATA>;

// Signals the good or bad key-click semaphore; many handlers report their outcome only through it.
void click(bool good) { L_SEMA_Signal(good ? SEMA_KEYCLICK_GOOD : SEMA_KEYCLICK_BAD); }

// True only when the fetch succeeds and the item is marked valid; otherwise *pv is not to be used.
bool fetchU32(FOURCHARID id, U32* pv)
{
    BOOLEAN valid = FALSE;
    return H_DATABASE_bFetchU32(id, pv, &valid, NULL) && valid;
}

// Falls back to dflt on a missing or invalid item; callers pass NAV_ID_NONE or 0 to mean none.
U32 fetchU32Or(FOURCHARID id, U32 dflt)
{
    U32 v;
    return fetchU32(id, &v) ? v : dflt;
}

// Both update at P_NORMAL priority and their results are not checked.
void writeU32(FOURCHARID id, U32 v) { H_DATABASE_bUpdateValueU32(id, v, P_NORMAL); }
void writeBool(FOURCHARID id, BOOLEAN v) { H_DATABASE_bUpdateValueBoolean(id, v, P_NORMAL); }

// Longitude goes to x and latitude to y; false unless both items are fetched and valid, in which
// case *pt is left untouched.
bool boatPosition(POINT* pt)
{
    S32 x = 0, y = 0;
    BOOLEAN vx = FALSE, vy = FALSE;
    if (!H_DATABASE_bFetchS32(FCID_ILON, &x, &vx, NULL) || !vx)
        return false;
    if (!H_DATABASE_bFetchS32(FCID_ILAT, &y, &vy, NULL) || !vy)
        return false;
    *pt = POINT{x, y};
    return true;
}

const char* text(const ARRAY_OF_STRING_PTRS& t) { return t[nCurrentLanguage()]; }

// A slot counts as an existing waypoint when stored, temporary or MOB; any other status, or an
// index at or past NAV_MAX_WAYPOINTS, does not.
bool waypointExists(U32 slot)
{
    if (slot >= NAV_MAX_WAYPOINTS)
        return false;
    U8 st = T_NAV_pGetWaypoint(slot)->u8Status;
    return st == WPT_STATUS_STORED || st == WPT_STATUS_TEMPORARY || st == WPT_STATUS_MOB;
}

// Starts from (0, 0), which stays if the copy writes nothing.
POINT waypointPoint(U32 slot)
{
    POINT pt{0, 0};
    T_NAV_vCopyWaypointPoint(slot, &pt);
    return pt;
}

// The name buffer has two zeroed bytes beyond sName, so a name filling the field, narrow or wide,
// still ends in a terminator.
void note(const ARRAY_OF_STRING_PTRS& t, U32 slot)
{
    char name[sizeof(WAYPOINT::sName) + 2] = {};
    T_NAV_vCopyWaypointName(slot, name, sizeof name);
    T_NAV_vSetNavUINote(&t, name, TRUE);
}

// nv_RouteAngle yields a double, narrowed here to the float that ITRK is written as.
float angle(const POINT& from, const POINT& to)
{
    double d = 0.0;
    nv_RouteAngle(&from, &to, &d);
    return (float)d;
}

// Depth item in centimetres, as a waypoint keeps it.
U16 depthCm()
{
    // Missing, invalid, zero or negative depth gives 0; anything over 655.35 m is clamped so the
    // rounded value fits a U16, e.g. 12.345 m gives 1235 cm and 700 m gives 65535.
    float m = 0.0f;
    BOOLEAN valid = FALSE;
    if (!H_DATABASE_bFetchFloat(FCID_IDEP, &m, &valid, NULL) || !valid || m <= 0.0f)
        return 0;
    if (m > 655.35f)
        m = 655.35f;
    return (U16)(m * 100.0f + 0.5f);
}

void appendDrawn(const POINT& pt)
{
    // Beyond NAV_MAX_ROUTE_POINTS a point is dropped without notice and is simply not drawn.
    if (s.nRoutePointUsed < (S32)NAV_MAX_ROUTE_POINTS)
        s.ptRoutePoint[s.nRoutePointUsed++] = pt;
}

S32 currentLeg()
{
    // INIP is the 1-based leg being steered; 0, or a missing item, means no navigation is running.
    U32 inip = 0;
    return fetchU32(FCID_INIP, &inip) ? (S32)inip : 0;
}

// Which leg is steered for, by name: the log is how a unit in the field
// tells what it navigated to.
void logLeg(U32 leg, U16 to)
{
    char name[sizeof(WAYPOINT::sName) + 2] = {};
    T_NAV_vCopyWaypointName(to, name, sizeof name);
    log_me("[%d]%s: leg %u toward %s (waypoint %u)\n", __LINE__, __func__, (unsigned)leg, name, (unsigned)to);
}

// Writes the leg items from the record for leg `leg`.
void publishLeg(U32 leg)
{
    // Precondition 1 <= leg < nCount: leg k runs from point k-1 to point k, so for the record {O,
    // A, B} leg 2 publishes IOWP=A and IDWP=B.
    U16 from = s.route.anWaypoint[leg - 1], to = s.route.anWaypoint[leg];
    writeU32(FCID_INIP, leg);
    writeU32(FCID_IOWP, from);
    writeU32(FCID_IDWP, to);
    // While recalculating, the track starts at the boat position stored by T_NAV_vRecalculate
    // instead of the origin waypoint, so ITRK points from where the boat was to the destination.
    POINT origin = s.bRecalculate ? s.ptRecalculateOrigin : waypointPoint(from);
    H_DATABASE_bUpdateValueFloat(FCID_ITRK, angle(origin, waypointPoint(to)), P_NORMAL);
    logLeg(leg, to);
}

// The chart zooms back to the boat 5 s after navigation ends.
void restartAutoZoom()
{
    // Nothing is started when the task state or its auto-zoom timer does not exist.
    T_NAV_TASK_STATE* task = T_NAV_pTaskState();
    if (task != NULL && task->pClkAutoZoom != NULL)
        L_TIMER_Start(task->pClkAutoZoom, kAutoZoomRestoreMs, 0, SEMA_NAVI_AUTOZOOM_RESTORE);
}

template <typename F> void forEachNavPane(F f)
{
    // Runs f on each view-and-split pair of the navigation pane table, so hot menu items are put
    // on or taken off every chart pane alike.
    U32 n = 0;
    const VIEW_AND_SPLIT* panes = T_NAV_pNavViews(&n);
    for (U32 i = 0; i < n; i++)
        f(panes[i]);
}

// A stored route travelled as it is stored is saved already: asking would
// only keep the navigation running past its end.
bool worthSaving()
{
    U32 state = 0;
    // Asks only when the record has more than one leg (a plain go-to has two points), the route is
    // not a stored route travelled unchanged, and CCST is readable and not kStatePointOfSale; an
    // unreadable CCST ends without asking.
    return s.route.nCount > 2 && !(s.pCurrentRoute != NULL && !s.bChanged) && fetchU32(FCID_CCST, &state) &&
           state != kStatePointOfSale;
}

void askSaveOrEnd(NAV_COMPLETION pComplete)
{
    // Stored before either path: T_NAV_vEndNavigationNow runs the completion from pEndComplete,
    // whether called here or later by either answer of the question.
    s.pEndComplete = pComplete;
    if (worthSaving())
        T_MESSAGEBOX_vSetupConfMessageWithTitle(text(Nav_Save_Current_Route), T_NAV_vEndNavigationOnly,
                                                T_NAV_vSaveRouteAndEndNavigation, TRUE, 0);
    else
        T_NAV_vEndNavigationNow();
    // The zoom timer restarts at once, even while the save question is still open.
    restartAutoZoom();
}

// MOB navigation runs while the tick holds a MOB waypoint; the MOB record
// itself stays in the store after "Cancel MOB Navigation".
bool mobWaypointExists() { return T_NAV_TICK_u16GetMOBWaypoint() != 0xFFFF; }

// The travelled route's routes-under-cursor entry on the current pane is
// made again, so it loses its navigating variant.
void refreshRouteUnderCursor(S32 oldRoute)
{
    // A route entry is put back only while a cursor waypoint exists; otherwise it is only removed.
    U32 cursor = fetchU32Or(FCID_ICWP, NAV_ID_NONE);
    S32 view = -1, split = SPLIT_FULL_WINDOW;
    // Priority and ice chart views keep the full-window split; other views read their split from
    // CVAS.
    H_DATABASE_bFetchS32(FCID_CVEW, &view, NULL, NULL);
    if (view != CHART_VIEW_PRIORITY && view != CHART_ICE_VIEW_PRIORITY)
        H_DATABASE_bFetchS32(FCID_CVAS, &split, NULL, NULL);
    // Each slot holding the old route index is redone; the other slots are left as they are.
    for (U32 i = 0; i < kRoutesUnderCursor; i++) {
        if (s.aRoutesUnderCursor[i] != oldRoute)
            continue;
        T_NAV_vUnregister_Routes_Under_Cursor_Menu((U32)view, (U32)split, (S32)i);
        if (cursor != NAV_ID_NONE) {
            log_me("[%d]%s: register route index \n", __LINE__, __func__);
            T_NAV_vRegister_Routes_Under_Cursor_Menu((U32)view, (U32)split, i, (U32)oldRoute);
        }
    }
}

// A travel from a point and its reversal are forgotten.
void resetTravelState()
{
    s.s32MiddleWPIndex = -1;
    s.bShortenedRoute = FALSE;
    s.bInitialTravelBackwards = FALSE;
    s.bStartedRouteInMiddle = FALSE;
    s.s16RouteWPCount = -1;
}

void deleteStartWaypoint()
{
    // Deletes the remembered start as a temporary waypoint, if one is remembered, and forgets its
    // slot so a second call does nothing.
    if (s.s16RouteStartWPIndex >= 0) {
        T_NAV_bDeleteTemporaryWaypoint((U32)s.s16RouteStartWPIndex);
        s.s16RouteStartWPIndex = -1;
    }
}

// The default name of a new stored route: "RT" and the free slot + 1.
bool defaultRouteName(char* out, size_t n)
{
    // Example: free slot 4 gives "RT005" in a narrow language, while a two-byte language gets the
    // shorter "RT05" turned into wide characters. No free slot, or one out of range, returns false
    // and the caller reports full route memory.
    U16 slot = T_NAV_u16FindAvailableRoute(FALSE);
    if (slot == NAV_ID_NONE || slot >= NAV_MAX_ROUTES)
        return false;
    if (!U_WSTRING_bIsUnicodeLanguage()) {
        snprintf(out, n, "RT%03u", (unsigned)slot + 1);
        return true;
    }
    char narrow[8];
    snprintf(narrow, sizeof narrow, "RT%02u", (unsigned)slot + 1);
    // The output is zeroed first and the conversion limited to n - 2 bytes, so the wide name keeps
    // a two-byte terminator.
    memset(out, 0, n);
    U_WSTRING_vAscii2Unicode(out, narrow, (U32)n - 2, TRUE);
    return true;
}

BOOLEAN usedByNavigation(U16 slot)
{
    // Installed as pfnIsWaypointUsedByNavigation: a waypoint is in use when it lies in the record,
    // is the MOB waypoint, or is the target (ITWP) or grid (IGWP) waypoint.
    NavLock lock;
    if (T_NAV_bWaypointInCurrentRoute(slot) || T_NAV_TICK_u16GetMOBWaypoint() == slot)
        return TRUE;
    return fetchU32Or(FCID_ITWP, NAV_ID_NONE) == slot || fetchU32Or(FCID_IGWP, NAV_ID_NONE) == slot;
}

// Installed as pfnWaypointDeleted, so the record drops a deleted slot at once.
void waypointDeleted(U16 slot) { T_NAV_vUpdateCurrentRouteArray(slot); }

U32 copyRoutePoints(U16* pu16Points, U32 nMax)
{
    NavLock lock;
    // Returns the record's count capped at NAV_ACTIVE_ROUTE_POINTS while copying at most nMax
    // entries, so with a smaller nMax the result exceeds what was written.
    const U32 n = std::min<U32>(s.route.nCount, NAV_ACTIVE_ROUTE_POINTS);
    for (U32 i = 0; i < n && i < nMax; i++)
        pu16Points[i] = s.route.anWaypoint[i];
    return n;
}

} // namespace

// Unlike the static initialiser, this reset runs under the navigation mutex.
void T_NAV_ROUTE_vResetState(void)
{
    NavLock lock;
    resetState();
}

// The slot is -1 when no start is remembered; the returned record is the BEGIN copy kept for a
// reversal and lives inside the shared state.
const WAYPOINT* T_NAV_ROUTE_pStartWaypoint(S16* pSlot)
{
    if (pSlot != NULL)
        *pSlot = s.s16RouteStartWPIndex;
    return &s.routeStartWaypoint;
}

const NAV_ACTIVE_ROUTE* T_NAV_pGetCurrentRoute(void) { return &s.route; }

NAV_ROUTE_STATE* T_NAV_ROUTE_pState(void) { return &s; }

void T_NAV_ROUTE_vRestartAutoZoom(void) { restartAutoZoom(); }

// Ignores leg 0 and any leg past the last point, keeping publishLeg's precondition.
void T_NAV_ROUTE_vPublishLeg(U32 leg)
{
    NavLock lock;
    if (leg == 0 || leg >= s.route.nCount)
        return;
    publishLeg(leg);
}

BOOLEAN T_NAV_bMOBInProgress(void) { return mobWaypointExists(); }

// While MOB navigation runs, shows a timed MOB note, gives a bad click and returns TRUE, and the
// caller then drops its own action.
BOOLEAN T_NAV_bRefusedDuringMOB(void)
{
    if (!mobWaypointExists())
        return FALSE;
    T_NAV_vSetNavUINoteWithTimeout(&Nav_MOB_In_Progress, NULL, 2, FALSE);
    click(false);
    return TRUE;
}

BOOLEAN T_NAV_bWaypointInCurrentRoute(U32 nIndex)
{
    NavLock lock;
    // Checks every point up to NAV_ACTIVE_ROUTE_POINTS, the origin at index 0 included.
    for (U32 i = 0; i < s.route.nCount && i < NAV_ACTIVE_ROUTE_POINTS; i++)
        if (s.route.anWaypoint[i] == nIndex)
            return TRUE;
    return FALSE;
}

void T_NAV_ROUTE_vInstall(void)
{
    // Copies the current service table, overrides three hooks and writes it back, so entries
    // filled by other installers are kept.
    T_NAV_SERVICES svc = *T_NAV_pGetServices();
    svc.pfnIsWaypointUsedByNavigation = usedByNavigation;
    svc.pfnWaypointDeleted = waypointDeleted;
    svc.pfnCopyCurrentRoutePoints = copyRoutePoints;
    T_NAV_vSetServices(&svc);
}

const POINT* T_NAV_pGetRoutePoints(S32* pnUsed, S32* pnTarget)
{
    if (pnUsed)
        *pnUsed = s.nRoutePointUsed;
    if (pnTarget)
        *pnTarget = s.nRoutePointTarget;
    return s.ptRoutePoint;
}

const ROUTE* T_NAV_pGetTravelledRoute(void) { return s.pCurrentRoute; }

BOOLEAN T_NAV_bCancelNavigationOffered(void)
{
    // No leg means nothing to cancel; with a leg, cancel is offered unless the IPNE item is valid
    // and TRUE.
    if (currentLeg() == 0)
        return FALSE;
    // A missing "IPNE" means no autopilot: nothing else would cancel.
    BOOLEAN pilot = FALSE, valid = FALSE;
    if (!H_DATABASE_bFetchBoolean(FCID_IPNE, &pilot, &valid, NULL) || !valid)
        return TRUE;
    return !pilot;
}

BOOLEAN T_NAV_bStartRouteWithWayptOrigin(U32 nIndex, const POINT* ptOrigin)
{
    NavLock lock;
    // Fails without any change when no origin is given or the destination slot holds no waypoint.
    if (ptOrigin == NULL || !waypointExists(nIndex))
        return FALSE;
    U32 sars = 0;
    // IAZR is written TRUE unless SARS is readable and nonzero.
    writeBool(FCID_IAZR, !(fetchU32(FCID_SARS, &sars) && sars != 0));
    U32 dateTime = fetchU32Or(FCID_IDTM, 0);

    // An existing waypoint at the origin position is reused as origin; otherwise a temporary one
    // with the start name and the current depth is added, which can fail when the store is full.
    U16 origin = T_NAV_nFindWaypointAtPosition(*ptOrigin, TRUE);
    if (origin == NAV_ID_NONE) {
        WAYPOINT w;
        memset(&w, 0, sizeof w);
        w.u8Status = WPT_STATUS_TEMPORARY;
        w.pt = *ptOrigin;
        w.u16Depth = depthCm();
        // Two-byte languages keep the name wide; the last unit stays zero.
        bool wide = U_WSTRING_bIsUnicodeLanguage() != FALSE;
        U_WSTRING_vw_strncpy(w.sName, text(Nav_Start_Name), wide ? sizeof w.sName - 2 : sizeof w.sName - 1, FALSE);
        origin = T_NAV_nAddWaypoint(&w, TRUE);
    }
    // Only the first start since the last reset records this; later starts keep the earlier slot
    // and BEGIN copy. It is recorded even when the origin is a reused existing waypoint.
    if (s.s16RouteStartWPIndex == -1 && origin != NAV_ID_NONE) {
        // Kept so that a reversal can put the start back.
        WAYPOINT& b = s.routeStartWaypoint;
        memset(&b, 0, sizeof b);
        b.u8Status = WPT_STATUS_TEMPORARY;
        b.pt = *ptOrigin;
        b.u16Depth = depthCm();
        b.u8Icon = kFlagIcon;
        strncpy(b.sName, "BEGIN", sizeof b.sName - 1);
        s.s16RouteStartWPIndex = (S16)origin;
    }
    if (origin == NAV_ID_NONE) {
        T_NAV_vSetNavUIError(&Nav_Out_Of_Waypoint_Memory);
        return FALSE;
    }
    T_NAV_ALARM_vResetArrival();
    note(Nav_Started_Toward_Waypoint, nIndex);

    // The record becomes exactly two points, origin and destination, i.e. one leg; the name and
    // other fields of an earlier record are left as they are.
    s.nRoutePointTarget = 1;
    s.nRoutePointUsed = 0;
    s.route.u32DateTime = dateTime;
    s.route.anWaypoint[0] = origin;
    s.route.anWaypoint[1] = (U16)nIndex;
    s.route.nCount = 2;
    // Drawn points mirror the record: index 0 the origin, index 1 the target being steered.
    appendDrawn(*ptOrigin);
    appendDrawn(waypointPoint(nIndex));
    s.bRecalculate = FALSE;
    // The tick measures the leg from the origin waypoint's stored point, which for a reused
    // waypoint can differ from ptOrigin, while ITRK below is taken from ptOrigin itself.
    const POINT legStart = waypointPoint(origin);
    T_NAV_TICK_vStartNavigation(&legStart, dateTime);
    writeBool(FCID_IARO, FALSE);
    // Leg 1 items are written here directly rather than through publishLeg, with IARO cleared
    // first.
    writeU32(FCID_INIP, 1);
    writeU32(FCID_IOWP, origin);
    writeU32(FCID_IDWP, nIndex);
    H_DATABASE_bUpdateValueFloat(FCID_ITRK, angle(*ptOrigin, waypointPoint(nIndex)), P_NORMAL);
    logLeg(1, (U16)nIndex);
    // Clear and Save Current Track leave every navigation pane when no track is being recorded.
    if (!T_NAV_bTrackEnabled())
        forEachNavPane([](const VIEW_AND_SPLIT& p) {
            U_MENU_bUnregisterHotMenuItem(&Clear_Current_Track, p.view, p.split);
            U_MENU_bUnregisterHotMenuItem(&Save_Current_Track, p.view, p.split);
        });
    // Registered with layer (LAYER_ID)-1 and the full window, the same pair
    // T_NAV_vEndNavigationNow unregisters.
    U_MENU_bRegisterHotActionMenu(&Nav_Cancel_Navigation, NULL, MENU_CANCEL_NAV, T_NAV_vCancelNavigation, TRUE, M_BASIC,
                                  (LAYER_ID)-1, SPLIT_FULL_WINDOW);
    return TRUE;
}

// A MOB route has the MOB waypoint at both ends, one leg of zero length and both drawn points at
// its position; it is no stored route, so it is neither reversed nor marked changed, and no leg
// items are written here.
void T_NAV_ROUTE_vStartMOBRoute(U16 u16Mob, U32 u32StartTime)
{
    NavLock lock;
    T_NAV_ALARM_vResetArrival();
    clearRecord();
    const POINT pt = waypointPoint(u16Mob);
    s.route.u32DateTime = u32StartTime;
    s.route.anWaypoint[0] = u16Mob;
    s.route.anWaypoint[1] = u16Mob;
    s.route.nCount = 2;
    s.nRoutePointTarget = 1;
    s.nRoutePointUsed = 0;
    appendDrawn(pt);
    appendDrawn(pt);
    s.bRecalculate = FALSE;
    T_NAV_TICK_vStartNavigation(&pt, u32StartTime);
    s.pCurrentRoute = NULL;
    s.bReverse = FALSE;
    s.bChanged = FALSE;
}

BOOLEAN T_NAV_bStartCurrentRouteWithWaypt(U32 nIndex)
{
    POINT boat;
    // Needs a valid position; the boat position becomes the origin of the new leg.
    if (!boatPosition(&boat)) {
        T_NAV_vSetNavUIError(&Nav_GPS_Fix_Required);
        return FALSE;
    }
    return T_NAV_bStartRouteWithWayptOrigin(nIndex, &boat);
}

BOOLEAN T_NAV_bWaypointToCurrentRoute(U32 nIndex)
{
    NavLock lock;
    // Rejects NAV_ID_NONE and empty slots; an empty record starts a new go-to from the boat
    // instead of appending.
    if (nIndex == NAV_ID_NONE || !waypointExists(nIndex))
        return FALSE;
    if (s.route.nCount == 0)
        return T_NAV_bStartCurrentRouteWithWaypt(nIndex);
    // Registered when the record has one leg, i.e. when this addition would make a route that
    // ending can offer to save.
    if (s.route.nCount == 2)
        // The pane table starts with the chart view's full window.
        forEachNavPane([](const VIEW_AND_SPLIT& p) {
            U_MENU_bRegisterHotActionMenu(&Nav_Save_Current_Route, NULL, MENU_SAVE_CROUTE, T_NAV_vSaveCurrentRoute,
                                          TRUE, M_BASIC, p.view, p.split);
        });
    // Adding the current last point again changes nothing and reports success, e.g. {O, A} plus A
    // stays {O, A}; an earlier repeat, as in {O, A, B} plus A, is appended.
    if (s.route.anWaypoint[s.route.nCount - 1] == nIndex) {
        note(Nav_Waypoint_Already_In_Route, nIndex);
        return TRUE;
    }
    if (s.route.nCount >= NAV_ACTIVE_ROUTE_POINTS) {
        T_NAV_vSetNavUIError(&Nav_No_More_Route_Waypoints);
        return FALSE;
    }
    // Appending leaves the leg items alone: the boat keeps steering its current leg and reaches
    // the new point later through T_NAV_vOnArrival.
    s.route.anWaypoint[s.route.nCount] = (U16)nIndex;
    s.route.nCount = s.route.nCount + 1;
    appendDrawn(waypointPoint(nIndex));
    note(Nav_Waypoint_Added_To_Route, nIndex);
    // Marks the route changed, so a stored route travelled with an addition is offered for saving.
    s.bChanged = TRUE;
    return TRUE;
}

void T_NAV_vGoToWaypoint(U32 nIndex)
{
    if (T_NAV_bRefusedDuringMOB()) {
        L_SEMA_Signal(SEMA_VIEW_UPDATE);
        return;
    }
    // The result reaches the user only as a good or bad click.
    click(T_NAV_bWaypointToCurrentRoute(nIndex) != FALSE);
    L_SEMA_Signal(SEMA_VIEW_UPDATE);
}

void T_NAV_vHandleGoTo_Waypoint(U32 nCursorWaypoint)
{
    // With no cursor waypoint, a temporary waypoint is made at the cursor's ICLN/ICLT position and
    // the cursor item, or the installed hook, is pointed at it before it is added to the route.
    if (nCursorWaypoint == NAV_ID_NONE) {
        S32 x = 0, y = 0;
        BOOLEAN vx = FALSE, vy = FALSE;
        if (!H_DATABASE_bFetchS32(FCID_ICLN, &x, &vx, NULL) || !H_DATABASE_bFetchS32(FCID_ICLT, &y, &vy, NULL)) {
            click(false);
            return;
        }
        WAYPOINT w;
        memset(&w, 0, sizeof w);
        w.u8Status = WPT_STATUS_TEMPORARY;
        w.pt = POINT{x, y};
        nCursorWaypoint = T_NAV_nAddWaypoint(&w, FALSE);
        if (nCursorWaypoint == NAV_ID_NONE) {
            T_NAV_vSetNavUIError(&Nav_Out_Of_Waypoint_Memory);
            click(false);
            return;
        }
        const T_NAV_SERVICES* svc = T_NAV_pGetServices();
        if (svc->pfnUpdateCursorWaypoint)
            svc->pfnUpdateCursorWaypoint((U16)nCursorWaypoint);
        else
            writeU32(FCID_ICWP, nCursorWaypoint);
    }
    click(T_NAV_bWaypointToCurrentRoute(nCursorWaypoint) != FALSE);
}

BOOLEAN T_NAV_bGoToRouteRecord(const ROUTE* pRoute)
{
    if (pRoute == NULL)
        return FALSE;
    NavLock lock;
    // The record may come from flash, a card or another unit.
    U32 count = pRoute->nCount > NAV_MAX_ROUTE_POINTS ? NAV_MAX_ROUTE_POINTS : pRoute->nCount;
    U16 points[NAV_MAX_ROUTE_POINTS];
    U32 n = 0;
    // Points whose waypoint is gone are left out, e.g. {A, deleted, B} gives {A, B}; if none
    // remain, nothing is stopped and FALSE is returned.
    for (U32 i = 0; i < count; i++)
        if (waypointExists(pRoute->anWaypoint[i]))
            points[n++] = pRoute->anWaypoint[i];
    if (n == 0)
        return FALSE;
    // Cleared so ending the old navigation runs no stale completion.
    s.pEndComplete = NULL;
    T_NAV_vEndNavigationNow();
    restartAutoZoom();
    // The first addition finds the record empty and starts from the boat, the rest append, so {A,
    // B} becomes the record {boat start, A, B}.
    for (U32 i = 0; i < n; i++) {
        if (!T_NAV_bWaypointToCurrentRoute(points[i])) {
            // Never leave part of the route running.
            T_NAV_vEndNavigationNow();
            return FALSE;
        }
    }
    // The name is copied and forced to end in zero in case the stored name fills the field.
    memcpy(s.route.sName, pRoute->sName, sizeof s.route.sName);
    s.route.sName[sizeof s.route.sName - 1] = 0;
    s.route.bHide = pRoute->bHide;
    // The stored date, not the start time: saving the route back keeps it.
    s.route.u32DateTime = pRoute->u32DateTime;
    s.bChanged = FALSE;
    return TRUE;
}

void T_NAV_vTravelRoute(const ROUTE* pRoute, U16 u16RouteNdx, U16 u16StartNdx, BOOLEAN bReverse,
                        const POINT* ptStart)
{
    if (pRoute == NULL)
        return;
    NavLock lock;
    // The record may be the store's own slot: work on a copy.
    ROUTE r = *pRoute;
    s.pEndComplete = NULL;
    T_NAV_vEndNavigationNow();
    restartAutoZoom();

    memcpy(s.route.sName, r.sName, sizeof s.route.sName);
    s.route.bHide = r.bHide;
    s.route.u32DateTime = r.u32DateTime;
    s.route.nCount = 0;
    s.bReverse = bReverse;
    s.u16UnifiedRouteSave = NAV_ID_NONE;
    // An index out of range travels the copy as an unstored route: pCurrentRoute stays NULL and
    // CCRT is not written.
    if (u16RouteNdx == NAV_ID_NONE || u16RouteNdx >= NAV_MAX_ROUTES) {
        s.pCurrentRoute = NULL;
    } else {
        s.pCurrentRoute = T_NAV_pGetRoute(u16RouteNdx);
        H_DATABASE_bUpdateValueS32(FCID_CCRT, u16RouteNdx, P_NORMAL);
    }
    s.nRoutePointTarget = 1;
    s.nRoutePointUsed = 0;

    // A start with either coordinate zero counts as unknown; the first point is then added as a
    // go-to from the boat's own position.
    bool boatKnown = ptStart != NULL && ptStart->x != 0 && ptStart->y != 0;
    S32 count = r.nCount > NAV_MAX_ROUTE_POINTS ? (S32)NAV_MAX_ROUTE_POINTS : (S32)r.nCount;
    S32 first, last, step;
    if (!bReverse) {
        // u16StartNdx is a 1-based position, 0 meaning the first. Forward with 3 starts at index 2
        // and runs to the end; reverse with 3 starts at index 2 and runs down to index 0, while 0
        // or 1 in reverse starts at the last point.
        first = u16StartNdx == 0 ? 0 : u16StartNdx - 1;
        last = count - 1;
        step = 1;
    } else {
        S32 from = u16StartNdx < 2 ? count : (S32)u16StartNdx;
        if (from > count)
            from = count;
        first = from - 1;
        last = 0;
        step = -1;
    }
    bool started = false;
    // Stops at the first refused point; points added before it stay in the record.
    for (S32 i = first; count > 0 && (step > 0 ? i <= last : i >= last); i += step) {
        U16 wp = r.anWaypoint[i];
        BOOLEAN ok = !started && boatKnown ? T_NAV_bStartRouteWithWayptOrigin(wp, ptStart)
                                           : T_NAV_bWaypointToCurrentRoute(wp);
        if (!ok)
            break;
        started = true;
    }
    // Starting stamped the record with the start time; a travelled route
    // keeps its stored date, which saving it back preserves.
    if (started)
        s.route.u32DateTime = r.u32DateTime;
    T_NAV_vSetNavUINote(bReverse ? &Nav_Route_Begun_Reverse : &Nav_Route_Begun, r.sName,
                        U_WSTRING_bIsUnicodeLanguage());
    // A stored route travelled without additions is not offered for saving when it ends.
    s.bChanged = FALSE;
}

// ---- arrival, skip and end ----

void T_NAV_vOnArrival(NAV_COMPLETION pComplete)
{
    NavLock lock;
    S32 leg = currentLeg();
    s.bStartedRouteInMiddle = FALSE;
    // Example: record {O, A, B}, arriving on leg 1 publishes leg 2 from A to B; arriving on leg 2
    // is the last leg and goes to askSaveOrEnd.
    if (leg > 0 && leg < (S32)s.route.nCount - 1 && leg + 1 < (S32)NAV_ACTIVE_ROUTE_POINTS) {
        s.nRoutePointTarget++;
        POINT boat{0, 0};
        // The next leg is measured from where the boat is on arrival; with no position it starts
        // at (0, 0).
        boatPosition(&boat);
        T_NAV_TICK_vSetLegStart(&boat, fetchU32Or(FCID_IDTM, 0));
        s.bRecalculate = FALSE;
        publishLeg((U32)leg + 1);
        // On a middle leg the completion runs here, with the lock held; on the final leg it is
        // stored for the end instead.
        if (pComplete)
            pComplete();
        writeBool(FCID_IARO, FALSE);
    } else {
        askSaveOrEnd(pComplete);
    }
    s.bRecalculate = FALSE;
}

void T_NAV_vRecalculate(void)
{
    NavLock lock;
    S32 leg = currentLeg();
    POINT boat;
    // Needs an active leg within the record and a valid position; otherwise nothing changes and
    // bRecalculate keeps its value.
    if (leg == 0 || leg >= (S32)s.route.nCount || !boatPosition(&boat))
        return;
    s.ptRecalculateOrigin = boat;
    s.bRecalculate = TRUE;
    // Only the track is redone from the boat; IOWP and the drawn route are left to the callers.
    H_DATABASE_bUpdateValueFloat(FCID_ITRK, angle(boat, waypointPoint(s.route.anWaypoint[leg])), P_NORMAL);
}

void T_NAV_vResetXTE(void)
{
    U_MENU_vClearMenus();
    {
        NavLock lock;
        T_NAV_vRecalculate();
        // When the recalculation took, the boat position is inserted before the target in the
        // drawn route and the target moves past it: drawn (O, A, B) with target 1 becomes (O,
        // boat, A, B) with target 2.
        if (s.bRecalculate && s.nRoutePointUsed < (S32)NAV_MAX_ROUTE_POINTS && s.nRoutePointTarget >= 0 &&
            s.nRoutePointTarget <= s.nRoutePointUsed) {
            memmove(&s.ptRoutePoint[s.nRoutePointTarget + 1], &s.ptRoutePoint[s.nRoutePointTarget],
                    (size_t)(s.nRoutePointUsed - s.nRoutePointTarget) * sizeof(POINT));
            s.ptRoutePoint[s.nRoutePointTarget] = s.ptRecalculateOrigin;
            s.nRoutePointUsed++;
            if (s.nRoutePointTarget < (S32)NAV_MAX_ROUTE_POINTS)
                s.nRoutePointTarget++;
        }
    }
    click(true);
}

// Drops point k (k >= 1) of the record.
static void removePoint(U32 k)
{
    // For {O, A, B, C} with k = 1 the record becomes {O, B, C}, and the freed last entry is
    // zeroed.
    memmove(&s.route.anWaypoint[k], &s.route.anWaypoint[k + 1], (s.route.nCount - k - 1) * sizeof(U16));
    s.route.nCount = s.route.nCount - 1;
    s.route.anWaypoint[s.route.nCount] = 0;
}

namespace {

// Drops the destination of the leg from the active route and steers to the
// next point, the recalculation point joining the drawn route.
void skipDestination(U32 leg)
{
    // INIP keeps its value because the next point slides into the leg's destination index: {O, A,
    // B} on leg 1 becomes {O, B}, still leg 1, now toward B.
    removePoint(leg);
    writeU32(FCID_IDWP, s.route.anWaypoint[leg]);
    T_NAV_vRecalculate();
    // The drawn point at the target is replaced by the boat position and the target moves on, so
    // drawn (O, A, B) with target 1 becomes (O, boat, B) with target 2.
    if (s.bRecalculate && s.nRoutePointTarget >= 0 && s.nRoutePointTarget < (S32)NAV_MAX_ROUTE_POINTS) {
        s.ptRoutePoint[s.nRoutePointTarget] = s.ptRecalculateOrigin;
        s.nRoutePointTarget++;
    }
}

} // namespace

void T_NAV_vSkipCurrentRouteWaypoint(void)
{
    NavLock lock;
    // No leg means nothing to skip; on the last leg skipping ends navigation like an arrival
    // would.
    S32 leg = currentLeg();
    if (leg == 0)
        return;
    if ((S32)s.route.nCount <= leg + 1) {
        askSaveOrEnd(NULL);
        s.bRecalculate = FALSE;
        return;
    }
    // A temporary destination is deleted since it is not steered to again; if the cursor waypoint
    // was that slot, it is cleared through the hook or the item.
    U16 dest = s.route.anWaypoint[leg];
    if (T_NAV_bDeleteTemporaryWaypoint(dest) && fetchU32Or(FCID_ICWP, NAV_ID_NONE) == dest) {
        const T_NAV_SERVICES* svc = T_NAV_pGetServices();
        if (svc->pfnUpdateCursorWaypoint)
            svc->pfnUpdateCursorWaypoint(NAV_ID_NONE);
        else
            writeU32(FCID_ICWP, NAV_ID_NONE);
    }
    skipDestination((U32)leg);
}

void T_NAV_vUnifiedNextRouteWaypoint(U16 u16RteNdx)
{
    NavLock lock;
    S32 leg = currentLeg();
    if (leg == 0)
        return;
    if ((S32)s.route.nCount > leg + 1) {
        // The destination is a point of the stored route: it stays.
        skipDestination((U32)leg);
        return;
    }
    if (u16RteNdx >= NAV_MAX_ROUTES)
        return;
    POINT boat{0, 0};
    // Without a position the start is (0, 0), which T_NAV_vTravelRoute treats as unknown.
    if (!boatPosition(&boat))
        boat = POINT{0, 0};
    // On the last leg the stored route is travelled again the other way: after a reverse run
    // forward from position 2, after a forward run in reverse from position nCount - 1, e.g. a
    // 5-point route restarts in reverse at index 3.
    const ROUTE* r = T_NAV_pGetRoute(u16RteNdx);
    // Turn round: the point just reached is not visited again.
    if (s.bReverse)
        T_NAV_vTravelRoute(r, u16RteNdx, 2, FALSE, &boat);
    else
        T_NAV_vTravelRoute(r, u16RteNdx, (U16)(r->nCount - 1), TRUE, &boat);
}

void T_NAV_vSkipNextWaypoint(void)
{
    if (currentLeg() == 0) {
        click(false);
        return;
    }
    // Menus close first; the skip then takes the navigation lock itself.
    T_MENU_vRemoveMenus();
    T_NAV_vSkipCurrentRouteWaypoint();
    click(true);
}

void T_NAV_vCancelNavigation(void)
{
    // The express menu stays: cancel may be its own item.
    if (T_MENU_eActiveMenu() != EXPRESS_MENU)
        T_MENU_vRemoveMenus();
    {
        NavLock lock;
        // With no question asked, the end happens inside this call and the record is empty right
        // after it.
        askSaveOrEnd(NULL);
        s.bRecalculate = FALSE;
        // While the question is open the start is still the origin.
        if (s.route.nCount == 0)
            deleteStartWaypoint();
        // The travel state is forgotten in either case, even while the question is open.
        resetTravelState();
    }
    click(true);
}

void T_NAV_vEndNavigationNow(void)
{
    NavLock lock;
    // A save question still on screen is withdrawn, since either of its answers would end
    // navigation again.
    T_MESSAGEBOX_vRemoveAllMatching(text(Nav_Save_Current_Route));
    U32 oldLeg = fetchU32Or(FCID_INIP, 0);
    writeU32(FCID_INIP, 0);
    if (oldLeg != 0)
        log_me("[%d]%s: navigation ended on leg %u\n", __LINE__, __func__, (unsigned)oldLeg);
    // CCRT, the travelled route's index, is read before being set to -1 so that route's
    // under-cursor entry can be redone.
    S32 oldRoute = -1;
    BOOLEAN valid = FALSE;
    if (!H_DATABASE_bFetchS32(FCID_CCRT, &oldRoute, &valid, NULL) || !valid)
        oldRoute = -1;
    H_DATABASE_bUpdateValueS32(FCID_CCRT, -1, P_NORMAL);
    T_NAV_ALARM_vResetArrival();
    if (oldRoute >= 0)
        refreshRouteUnderCursor(oldRoute);
    // Menus and temporary points are cleaned up only when a leg was active or the record held
    // points.
    if (oldLeg != 0 || s.route.nCount != 0) {
        bool mob = mobWaypointExists();
        bool recording = T_NAV_bTrackEnabled() != FALSE;
        // While a MOB waypoint exists, Skip and Save stay on the panes; track items come back only
        // while recording.
        forEachNavPane([mob, recording](const VIEW_AND_SPLIT& p) {
            if (!mob) {
                U_MENU_bUnregisterHotMenuItem(&Nav_Skip_Next_Waypoint, p.view, p.split);
                U_MENU_bUnregisterHotMenuItem(&Nav_Save_Current_Route, p.view, p.split);
            }
            if (recording) {
                U_MENU_bRegisterHotActionMenu(&Clear_Current_Track, NULL, MENU_CLEAR_CTRACK, T_NAV_vClearCurrentTrack,
                                              TRUE, M_BASIC, p.view, p.split);
                U_MENU_bRegisterHotActionMenu(&Save_Current_Track, NULL, MENU_SAVE_CTRACK, T_NAV_vSaveCurrentTrack,
                                              TRUE, M_BASIC, p.view, p.split);
            }
        });
        U32 cursor = fetchU32Or(FCID_ICWP, NAV_ID_NONE);
        U32 target = fetchU32Or(FCID_ITWP, NAV_ID_NONE);
        U32 grid = fetchU32Or(FCID_IGWP, NAV_ID_NONE);
        const T_NAV_SERVICES* svc = T_NAV_pGetServices();
        // Temporary waypoints of the record are deleted; each item or hook naming one (cursor,
        // target, grid, remembered start) is cleared, through the hook when installed and the item
        // otherwise. Points the delete refuses are passed over.
        U32 n = s.route.nCount > NAV_ACTIVE_ROUTE_POINTS ? NAV_ACTIVE_ROUTE_POINTS : s.route.nCount;
        for (U32 i = 0; i < n; i++) {
            U16 wp = s.route.anWaypoint[i];
            if (wp == NAV_ID_NONE || !T_NAV_bDeleteTemporaryWaypoint(wp))
                continue;
            if (wp == (S32)s.s16RouteStartWPIndex)
                s.s16RouteStartWPIndex = -1;
            if (wp == cursor) {
                if (svc->pfnUpdateCursorWaypoint)
                    svc->pfnUpdateCursorWaypoint(NAV_ID_NONE);
                else
                    writeU32(FCID_ICWP, NAV_ID_NONE);
            }
            if (wp == target) {
                if (svc->pfnRemoveTargetNow)
                    svc->pfnRemoveTargetNow();
                else
                    writeU32(FCID_ITWP, NAV_ID_NONE);
            }
            if (wp == grid) {
                if (svc->pfnRemoveGridNow)
                    svc->pfnRemoveGridNow();
                else
                    writeU32(FCID_IGWP, NAV_ID_NONE);
            }
        }
        s.nRoutePointTarget = 1;
        s.nRoutePointUsed = 0;
        U_MENU_bUnregisterHotMenuItem(&Nav_Cancel_Navigation, (LAYER_ID)-1, SPLIT_FULL_WINDOW);
    }
    // The completion is taken and cleared before it runs, so it runs once even if it ends
    // navigation again; only with a completion are the start waypoint and travel state dropped.
    NAV_COMPLETION done = s.pEndComplete;
    s.pEndComplete = NULL;
    if (done) {
        done();
        deleteStartWaypoint();
        resetTravelState();
    }
    // The record and its flags are reset on every call, whether or not navigation was running.
    clearRecord();
    s.pCurrentRoute = NULL;
    s.bReverse = FALSE;
    s.bChanged = FALSE;
    s.bRecalculate = FALSE;
    T_NAV_vUnregister_Current_Traveling_Route_Menu();
    writeBool(FCID_CCNC, FALSE);
    // A pending unified save that was not saved: when it names a temporary route, that route and
    // its temporary waypoints are deleted; the pending index is cleared in any case.
    if (s.u16UnifiedRouteSave != NAV_ID_NONE) {
        if (s.bUnifiedTempRoute && s.u16UnifiedRouteSave < NAV_MAX_ROUTES) {
            const ROUTE* r = T_NAV_pGetRoute(s.u16UnifiedRouteSave);
            U32 n = r->nCount > NAV_MAX_ROUTE_POINTS ? NAV_MAX_ROUTE_POINTS : r->nCount;
            for (U32 i = 0; i < n; i++)
                T_NAV_bDeleteTemporaryWaypoint(r->anWaypoint[i]);
            T_NAV_bDeleteRoute(s.u16UnifiedRouteSave, TRUE);
        }
        s.u16UnifiedRouteSave = NAV_ID_NONE;
    }
}

void T_NAV_vStopNavigating(BOOLEAN bStopNavConfirm, NAV_COMPLETION pComplete)
{
    NavLock lock;
    // With confirmation the save question may come up, askSaveOrEnd deciding; without it
    // navigation ends at once and the completion runs.
    if (bStopNavConfirm) {
        askSaveOrEnd(pComplete);
    } else {
        s.pEndComplete = pComplete;
        T_NAV_vEndNavigationNow();
        restartAutoZoom();
    }
}

void T_NAV_vSaveChangedRouteAndEndNav(BOOLEAN bConfirm, NAV_COMPLETION pComplete, U16 u16SaveIndex,
                                      BOOLEAN bTempRoute)
{
    NavLock lock;
    // The save slot is kept for T_NAV_vSaveCurrentRoute and T_NAV_vEndNavigationNow, an index at
    // or past NAV_MAX_ROUTES counting as none; confirmation is sought only when the route changed.
    s.bUnifiedTempRoute = bTempRoute;
    s.u16UnifiedRouteSave = u16SaveIndex < NAV_MAX_ROUTES ? u16SaveIndex : NAV_ID_NONE;
    T_NAV_vStopNavigating(bConfirm && s.bChanged, pComplete);
}

// The question's "no" answer.
void T_NAV_vEndNavigationOnly(void)
{
    T_NAV_vEndNavigationNow();
    click(true);
}

// The question's "yes" answer; navigation ends whether or not the save succeeded.
void T_NAV_vSaveRouteAndEndNavigation(void)
{
    T_NAV_vSaveCurrentRoute();
    T_NAV_vEndNavigationNow();
    click(true);
}

namespace {

// Makes the route's temporary waypoints permanent, listing each in *pMade;
// false at the first whose file cannot be written (it stays temporary).
bool makePermanent(const ROUTE& r, std::vector<U16>* pMade)
{
    // Example: {A temporary, B stored, C temporary} makes A then C permanent and lists both; if C
    // stays temporary, false is returned with only A listed, for the caller to turn back. Slots
    // past NAV_MAX_WAYPOINTS are passed over.
    for (U32 i = 0; i < r.nCount; i++) {
        const U16 w = r.anWaypoint[i];
        if (w >= NAV_MAX_WAYPOINTS || T_NAV_pGetWaypoint(w)->u8Status != WPT_STATUS_TEMPORARY)
            continue;
        T_NAV_vMakeWaypointPermanent(w);
        if (T_NAV_pGetWaypoint(w)->u8Status != WPT_STATUS_STORED)
            return false;
        pMade->push_back(w);
    }
    return true;
}

} // namespace

void T_NAV_vSaveCurrentRoute(void)
{
    NavLock lock;
    // An empty record gives a good click and saves nothing.
    if (s.route.nCount == 0) {
        click(true);
        return;
    }
    ROUTE r;
    memset(&r, 0, sizeof r);
    // A plain save gets a fresh default name; a unified save keeps the record's name and date.
    if (s.u16UnifiedRouteSave == NAV_ID_NONE) {
        if (!defaultRouteName(r.sName, sizeof r.sName)) {
            T_NAV_vSetNavUIError(&Nav_Out_Of_Route_Memory);
            click(false);
            return;
        }
    } else {
        memcpy(r.sName, s.route.sName, sizeof r.sName);
        r.u32DateTime = s.route.u32DateTime;
    }
    // The origin is dropped: the record {O, A, B} saves as the route {A, B}.
    U32 n = s.route.nCount - 1;
    if (n > NAV_MAX_ROUTE_POINTS)
        n = NAV_MAX_ROUTE_POINTS;
    for (U32 i = 0; i < n; i++)
        r.anWaypoint[i] = s.route.anWaypoint[i + 1];
    r.nCount = n;
    // A refused save changes nothing: what it made permanent is temporary
    // again, and a route no group names (the next start would sweep it
    // away) is taken back. A full store says so; otherwise the store's own
    // note stands.
    std::vector<U16> made;
    NAV_ADD_RESULT added = NAV_ADD_INVALID;
    // No route is added when any waypoint could not be made permanent.
    U16 slot = makePermanent(r, &made) ? T_NAV_nAddRouteResult(&r, &added) : NAV_ID_NONE;
    if (slot != NAV_ID_NONE &&
        !T_NAV_GROUP_DATA_bAddLink(T_NAV_GROUP_DATA_nGetDefaultGroup(), (U16)(NAV_ID_ROUTE_BASE | slot))) {
        T_NAV_TWR_vTakeBackRouteAdd(slot);
        slot = NAV_ID_NONE;
    }
    if (slot == NAV_ID_NONE) {
        for (U16 w : made)
            T_NAV_vMakeWaypointTemporary(w);
        if (added == NAV_ADD_FULL)
            T_NAV_vSetNavUIError(&Nav_Out_Of_Route_Memory);
        click(false);
        return;
    }
    // The record takes the new default name, so the note and later saves use it.
    if (s.u16UnifiedRouteSave == NAV_ID_NONE)
        memcpy(s.route.sName, r.sName, sizeof r.sName);
    T_NAV_vSetNavUINote(&Nav_Route_Saved, r.sName, U_WSTRING_bIsUnicodeLanguage());
    click(true);
    // After a unified save succeeds, the old slot is deleted with FALSE, where ending without
    // saving deletes a temporary route with TRUE.
    if (s.u16UnifiedRouteSave != NAV_ID_NONE) {
        T_NAV_bDeleteRoute(s.u16UnifiedRouteSave, FALSE);
        s.u16UnifiedRouteSave = NAV_ID_NONE;
    }
}

void T_NAV_vUpdateCurrentRouteArray(U32 uCheckWptIndex)
{
    NavLock lock;
    // A remembered start whose slot goes may come back as another waypoint.
    if (s.s16RouteStartWPIndex >= 0 && (U32)s.s16RouteStartWPIndex == uCheckWptIndex)
        s.s16RouteStartWPIndex = -1;
    if (s.route.nCount == 0)
        return;
    S32 leg = currentLeg();
    bool changed = false;
    // Every place of the slot goes: a freed slot is never steered to.
    for (U32 k = 1; k < s.route.nCount;) {
        if (s.route.anWaypoint[k] != uCheckWptIndex) {
            k++;
            continue;
        }
        removePoint(k);
        changed = true;
        // Points removed before the current leg shift it down: {O, A, X, B} steering leg 3 to B
        // loses X and steers leg 2 toward B. Removing the destination itself lets the next point
        // take its place and drops any recalculation.
        if ((S32)k < leg)
            leg--;
        else if ((S32)k == leg)
            s.bRecalculate = FALSE;
    }
    bool originGone = s.route.anWaypoint[0] == uCheckWptIndex;
    if (!changed && !originGone)
        return;
    // Ends navigation when fewer than two points remain or the leg no longer fits, e.g. {O, A}
    // steering to A when A is deleted.
    if (s.route.nCount < 2 || leg == 0 || leg >= (S32)s.route.nCount) {
        s.pEndComplete = NULL;
        T_NAV_vEndNavigationNow();
        restartAutoZoom();
        return;
    }
    if (originGone) {
        // The slot may be reused: the record no longer names it, and the
        // first leg runs from where the origin was.
        s.route.anWaypoint[0] = NAV_ID_NONE;
        // On the first leg the slot's recorded point becomes the recalculation origin, which
        // publishLeg then uses for the track.
        if (leg == 1) {
            s.ptRecalculateOrigin = T_NAV_pGetWaypoint(uCheckWptIndex)->pt;
            s.bRecalculate = TRUE;
        }
    }
    // The leg items are rewritten for the adjusted leg.
    publishLeg((U32)leg);
}

// ---- GOTO key and the "Go To" menu ----

namespace {

// True only for a valid ICAC item that is TRUE.
bool cursorActive()
{
    BOOLEAN on = FALSE, valid = FALSE;
    return H_DATABASE_bFetchBoolean(FCID_ICAC, &on, &valid, NULL) && valid && on;
}

} // namespace

void T_NAV_vClearGoToMenu(void) { s.bGoToMenu = FALSE; }

BOOLEAN T_NAV_bGoToMenuOpen(void) { return s.bGoToMenu; }

// Holds the RES_SBK_CVLIMAGE mutex for the whole action; menus are cleared before the MOB check,
// so a refusal leaves none open.
void T_NAV_vHandleGoTo_GoToCursorPosition(void)
{
    L_MUTEX_Scope<RES_SBK_CVLIMAGE> image;
    U_MENU_vClearMenus();
    if (T_NAV_bRefusedDuringMOB())
        return;
    T_NAV_vHandleGoTo_Waypoint(fetchU32Or(FCID_ICWP, NAV_ID_NONE));
}

void T_NAV_vHandleGoTo_Common(BOOLEAN bActiveCursor)
{
    // The floating menu is unregistered and built again, so items of an earlier opening do not
    // stay; its own action goes to the cursor only while the cursor is active.
    U_MENU_bUnregisterFloatingMenu(&GoTo_);
    U_MENU_bRegisterFloatingMenu(&GoTo_, bActiveCursor ? T_NAV_vHandleGoTo_GoToCursorPosition : NULL, NULL, FALSE,
                                 NULL);
    U_MENU_bRegisterFloatingActionMenu(&GoTo_, &Nav_Data, NULL, MENU_GOTO_NAV, T_NAV_vHandleGoTo_NavData, FALSE,
                                       M_BASIC);
    if (bActiveCursor)
        U_MENU_bRegisterFloatingMenuActionExtItem(&GoTo_, &Nav_GoTo_Position, NULL, NULL, FALSE, FALSE, MENU_GOTO_POS,
                                                  T_NAV_vHandleGoTo_GoToCursorPosition, FALSE, M_BASIC);
    // Leg-dependent items: Cancel when offered, Reset XTE with any record, Skip with more than one
    // leg.
    if (currentLeg() != 0) {
        if (T_NAV_bCancelNavigationOffered())
            U_MENU_bRegisterFloatingActionMenu(&GoTo_, &Nav_Cancel_Navigation, NULL, MENU_GOTO_CANCEL_NAV,
                                               T_NAV_vCancelNavigation, TRUE, M_BASIC);
        U32 n = s.route.nCount;
        if (n > 0)
            U_MENU_bRegisterFloatingActionMenu(&GoTo_, &Nav_Reset_XTE, NULL, MENU_GOTO_RESET_XTE, T_NAV_vResetXTE,
                                               FALSE, M_BASIC);
        if (n > 2)
            U_MENU_bRegisterFloatingActionMenu(&GoTo_, &Nav_Skip_Next_Waypoint, NULL, MENU_GOTO_SKIP_NEXT_WPT,
                                               T_NAV_vSkipNextWaypoint, TRUE, M_BASIC);
    }
    U_MENU_ActivateFloatingMenu(&GoTo_);
    // Marks the menu open so a second Go To key press acts on the cursor; T_NAV_vClearGoToMenu
    // resets it.
    s.bGoToMenu = TRUE;
}

void T_NAV_vHandleGoTo_NavData(void)
{
    // Refused while MOB navigation runs or when no waypoint exists, each with its message and a
    // bad click.
    if (mobWaypointExists()) {
        T_NAV_vSetNavUINoteWithTimeout(&Nav_MOB_In_Progress, NULL, 2, FALSE);
        click(false);
        return;
    }
    if (!T_NAV_bWaypointsExist()) {
        T_NAV_vSetNavUIError(&Nav_No_Saved_Waypoints);
        click(false);
        return;
    }
    // The list is the editing screens' own; a list that could not open is
    // a refused choice.
    click(T_NAV_bSelectTWRPoint(T_NAV_vGoToPoint, &Nav_Select_Point_To_GoTo) != FALSE);
}

// A waypoint is added to the route, a route is travelled from its start through
// T_NAV_vTravelSavedRoute, and any other type or a NULL choice is a bad click; the view updates in
// every case.
void T_NAV_vGoToPoint(ST_POINT_TYPE_INDEX* ptSelectedIndex)
{
    if (T_NAV_bRefusedDuringMOB()) {
        // nothing more: the man overboard keeps the active route
    } else if (ptSelectedIndex == NULL) {
        click(false);
    } else if (ptSelectedIndex->nType == TWR_POINT_TYPE_WPT) {
        click(T_NAV_bWaypointToCurrentRoute(ptSelectedIndex->nIndex) != FALSE);
    } else if (ptSelectedIndex->nType == TWR_POINT_TYPE_ROUTE) {
        // Mark 2 travels the route forward, any other mark in reverse.
        T_NAV_vTravelSavedRoute((U16)ptSelectedIndex->nIndex, 0, ptSelectedIndex->nRouteStartEnd != 2);
    } else {
        click(false);
    }
    L_SEMA_Signal(SEMA_VIEW_UPDATE);
}

void T_NAV_vHandleGoToKey(void)
{
    // A press while the Go To menu is open goes to the cursor position when the cursor is active.
    if (s.bGoToMenu) {
        if (cursorActive()) {
            T_NAV_vHandleGoTo_GoToCursorPosition();
            click(true);
        } else {
            click(false);
        }
        return;
    }
    // The press is clicked good first; a refusal below adds a bad click.
    click(true);
    if (mobWaypointExists()) {
        T_NAV_vSetNavUINoteWithTimeout(&Nav_MOB_In_Progress, NULL, 2, FALSE);
        click(false);
        return;
    }
    POINT boat;
    if (!boatPosition(&boat)) {
        T_NAV_vSetNavUIError(&Nav_GPS_Fix_Required);
        click(false);
        return;
    }
    // On a chart cursor view with the cursor active, the cursor coordinates must be readable; the
    // routes through the cursor waypoint fill aRoutesUnderCursor and, if any, get the route menu
    // instead of the floating one.
    if (T_NAV_bIsMyChartCursorView(-3, -3) && cursorActive()) {
        S32 v;
        if (!H_DATABASE_bFetchS32(FCID_ICLT, &v, NULL, NULL) || !H_DATABASE_bFetchS32(FCID_ICLN, &v, NULL, NULL)) {
            click(false);
            return;
        }
        U32 cursor = fetchU32Or(FCID_ICWP, NAV_ID_NONE);
        S32 n = 0;
        if (cursor != NAV_ID_NONE)
            n = T_NAV_vGetRoutesUsingWaypoint(cursor, s.aRoutesUnderCursor);
        if (n > 0)
            T_NAV_vActivateGoToMenu((U32)n);
        else
            T_NAV_vHandleGoTo_Common(TRUE);
        L_SEMA_Signal(SEMA_VIEW_UPDATE);
        return;
    }
    // Without an active cursor the floating menu has no cursor items.
    T_NAV_vHandleGoTo_Common(FALSE);
}

void T_NAV_vActivateGoToMenu(U32 u32RoutesUsingWP)
{
    // Indexed by slot in aRoutesUnderCursor; the _Nav variant marks the route being travelled.
    static const MENU_TEXT kRoute[kRoutesUnderCursor] = {&Route0, &Route1, &Route2, &Route3, &Route4};
    static const MENU_TEXT kRouteNav[kRoutesUnderCursor] = {&Route0_Nav, &Route1_Nav, &Route2_Nav, &Route3_Nav,
                                                            &Route4_Nav};
    // The menu task reads the list after this returns.
    static MENU_TEXT names[16];
    U8 n = 0;
    S32 travelled = -1;
    BOOLEAN valid = FALSE;
    if (!H_DATABASE_bFetchS32(FCID_CCRT, &travelled, &valid, NULL) || !valid)
        travelled = -1;
    // names fills with GoTo_Position, then the four travel choices or one entry per route up to
    // kRoutesUnderCursor, then Nav Data and up to three leg items.
    U32 count = u32RoutesUsingWP > kRoutesUnderCursor ? kRoutesUnderCursor : u32RoutesUsingWP;
    names[n++] = &GoTo_Position;
    // A single route offers forward and reverse from the cursor point, plus whole-route travel
    // unless it is the route being travelled.
    if (count == 1) {
        names[n++] = &Forward_from_Point;
        names[n++] = &Reverse_from_Point;
        // The route already travelled is not offered from its start again.
        if (travelled < 0 || travelled != s.aRoutesUnderCursor[0]) {
            names[n++] = &Travel_Forward;
            names[n++] = &Travel_Reverse;
        }
    } else {
        for (U32 i = 0; i < count; i++)
            names[n++] = travelled >= 0 && s.aRoutesUnderCursor[i] == travelled ? kRouteNav[i] : kRoute[i];
    }
    names[n++] = &Nav_Data;
    if (T_NAV_bCancelNavigationOffered())
        names[n++] = &Cancel_Navigation;
    {
        NavLock lock;
        if (s.route.nCount > 0)
            names[n++] = &Reset_XTE;
        if (s.route.nCount > 2)
            names[n++] = &Skip_Next_Waypoint;
    }
    const ROUTE* only = NULL;
    // The menu is titled with the route name only when exactly one valid route is listed; the
    // title has two zeroed bytes past the name so it ends in a terminator.
    if (count == 1 && s.aRoutesUnderCursor[0] >= 0 && s.aRoutesUnderCursor[0] < (S32)NAV_MAX_ROUTES)
        only = T_NAV_pGetRoute((U32)s.aRoutesUnderCursor[0]);
    if (only != NULL) {
        char title[sizeof only->sName + 2] = {};
        memcpy(title, only->sName, sizeof only->sName);
        U_MENU_ActivateInfoMenu(&GoTo_Menu, names, n, TRUE, title);
    } else {
        U_MENU_ActivateInfoMenu(&GoTo_Menu, names, n, FALSE, NULL);
    }
    click(true);
}

void T_NAV_vGoToWaypointInMenu(void)
{
    // Nothing happens without a cursor waypoint.
    U32 cursor = fetchU32Or(FCID_ICWP, NAV_ID_NONE);
    if (cursor == NAV_ID_NONE)
        return;
    T_MENU_vRemoveMenus();
    if (T_NAV_bRefusedDuringMOB())
        return;
    T_NAV_vHandleGoTo_Waypoint(cursor);
}

namespace {

// Shared by the cursor waypoint and last waypoint (CLWC) actions.
void goToHotAction(U32 nIndex)
{
    if (T_NAV_bRefusedDuringMOB()) {
        L_SEMA_Signal(SEMA_VIEW_UPDATE);
        return;
    }
    click(T_NAV_bWaypointToCurrentRoute(nIndex) != FALSE);
    L_SEMA_Signal(SEMA_VIEW_UPDATE);
    click(true);
}

} // namespace

void T_NAV_vGoToCursorWaypoint(void) { goToHotAction(fetchU32Or(FCID_ICWP, NAV_ID_NONE)); }

void T_NAV_vGoToLastWaypoint(void) { goToHotAction(fetchU32Or(FCID_CLWC, NAV_ID_NONE)); }

// TRUE with the origin while the current leg runs from a recalculated boat position; *pptOrigin is
// left alone otherwise.
BOOLEAN T_NAV_bGetRecalculateOrigin(POINT* pptOrigin)
{
    L_MUTEX_Scope<RES_NAV_DATA> lock;
    if (!s.bRecalculate)
        return FALSE;
    if (pptOrigin != NULL)
        *pptOrigin = s.ptRecalculateOrigin;
    return TRUE;
}
