/*
 * Starts and restarts travel along routes by rebuilding the shared current route in
 * NAV_ROUTE_STATE from a stored route, point by point, in forward or reverse order. Menu entry
 * points (a given slot, the slot in FCID_CLRT, a routes-under-cursor entry, a cursored waypoint,
 * reversal, an edited route) resolve a slot and go through T_NAV_vTravelSavedRoute to
 * T_NAV_vTravelMemoryRoute under the navigation data lock. Callers set fields such as
 * s32MiddleWPIndex, bReversalBuild and s16RouteStartWPIndex before travel begins; the loader reads
 * them to choose the point order and the first leg, then clears bChanged and bReversalBuild. A
 * successful travel from a slot is recorded in FCID_CCRT, which reversal reads back later.
 */
#include "navigation/t_nav_travel.h"

#include <stdio.h>
#include <string.h>

#include "core/h_database.h"
#include "core/h_items.h"
#include "core/u_lang_texts.h"
#include "core/u_wstring.h"
#include "kernel/l_log.h"
#include "kernel/l_mutex.h"
#include "kernel/l_sema.h"
#include "navdata/t_nav_twr.h"
#include "navigation/t_nav_alarm.h"
#include "navigation/t_nav_hotmenu.h"
#include "navigation/t_nav_route.h"
#include "navigation/t_nav_route_internal.h"
#include "platform/p_ids.h"

namespace {

using NavLock = L_MUTEX_Scope<RES_NAV_DATA>;

// Every refused request in this file that gives feedback ends with the bad click; a started travel
// gets the good one.
void click(bool good) { L_SEMA_Signal(good ? SEMA_KEYCLICK_GOOD : SEMA_KEYCLICK_BAD); }

// The item of routes-under-cursor entry n: "IRT" and the entry number.
FOURCHARID routeItem(U32 n, char key[8])
{
    // The entry number wraps modulo NAV_ROUTES_UNDER_CURSOR, and only the first four characters
    // form the id; the caller keeps the text in key for logging.
    snprintf(key, 8, "%s%u", "IRT", (unsigned)(n % NAV_ROUTES_UNDER_CURSOR));
    return MAKE_FOURCHARID(key[0], key[1], key[2], key[3]);
}

// True only when the fetch succeeds and the value is flagged valid, so callers keep their defaults
// otherwise.
bool fetchS32(FOURCHARID id, S32* pv)
{
    BOOLEAN valid = FALSE;
    return H_DATABASE_bFetchS32(id, pv, &valid, NULL) && valid;
}

// A stored slot that holds a route.
const ROUTE* storedRoute(S32 slot)
{
    // NULL for a slot out of range or a slot with no points.
    if (slot < 0 || slot >= (S32)NAV_MAX_ROUTES)
        return NULL;
    const ROUTE* r = T_NAV_pGetRoute((U32)slot);
    return r->nCount == 0 ? NULL : r;
}

// Clamped so that loops over anWaypoint never read past the array, even if nCount is larger.
U32 storedCount(const ROUTE* r) { return r->nCount > NAV_MAX_ROUTE_POINTS ? NAV_MAX_ROUTE_POINTS : r->nCount; }

// A missing or out-of-range slot in the entry gives a bad click; otherwise the whole route is
// travelled from point 0.
void travelWhole(U32 n, BOOLEAN bReverse)
{
    char key[8];
    S32 slot = -1;
    if (!fetchS32(routeItem(n, key), &slot))
        slot = -1;
    log_me("[%d]%s: (%c%c%c%c) travel route %d %s\n", __LINE__, __func__, key[0], key[1], key[2], key[3], (int)slot,
           bReverse ? "reverse" : "forward");
    if (slot < 0 || slot >= (S32)NAV_MAX_ROUTES) {
        click(false);
        return;
    }
    T_NAV_vTravelSavedRoute((U16)slot, 0, bReverse);
}

} // namespace

// Returns TRUE when nothing was started or a point failed to append (null route, empty route,
// failed append), and FALSE on success; callers treat TRUE as failure.
BOOLEAN T_NAV_vTravelMemoryRoute(const ROUTE* pRoute, U32 u32StartAt, BOOLEAN bReverse)
{
    if (pRoute == NULL)
        return TRUE;
    NavLock lock;
    NAV_ROUTE_STATE& s = *T_NAV_ROUTE_pState();
    log_me("[%d]%s: start from waypoint %d in list, s_s32MiddleWPIndex = %d, s_bReverse = %d, bReverse = %d, "
           "initial travel backwards = %d\n",
           __LINE__, __func__, (int)u32StartAt, (int)s.s32MiddleWPIndex, (int)s.bReversalBuild, (int)bReverse,
           (int)s.bInitialTravelBackwards);
    // The record may be the store's own slot, which ending navigation can
    // change (a temporary route is deleted): work on a copy.
    const ROUTE r = *pRoute;
    // Any running navigation ends before the state is rebuilt, so the new route starts from an
    // empty current route.
    s.pEndComplete = NULL;
    T_NAV_vEndNavigationNow();
    T_NAV_ROUTE_vRestartAutoZoom();
    T_NAV_vUnregister_Current_Traveling_Route_Menu();
    // A shortened route flagged by the previous load moves the start one point on, once, unless
    // travel began backwards.
    if (s.bShortenedRoute && !s.bInitialTravelBackwards) {
        log_me("[%d]%s: shortened route, increment start\n", __LINE__, __func__);
        s.bShortenedRoute = FALSE;
        u32StartAt++;
    }
    const U32 n = storedCount(&r);
    // Navigation has already ended here, so an empty route leaves nothing travelling.
    if (n == 0) {
        s.bChanged = FALSE;
        s.bReversalBuild = FALSE;
        return TRUE;
    }
    // The name is truncated and terminated. pCurrentRoute keeps the caller's pointer, not the
    // copy, because T_NAV_vUpdateCurrentRoute matches edits against it.
    memcpy(s.route.sName, r.sName, sizeof s.route.sName);
    s.route.sName[sizeof s.route.sName - 1] = 0;
    s.route.u32DateTime = r.u32DateTime;
    s.route.bHide = r.bHide;
    s.route.bRtNotShared = r.bRtNotShared;
    s.route.nCount = 0;
    s.nRoutePointTarget = 1;
    s.nRoutePointUsed = 0;
    s.bReverse = bReverse;
    s.pCurrentRoute = pRoute;
    s.u16UnifiedRouteSave = NAV_ID_NONE;

    // The order of the points: a reversal being built goes back only as far
    // as the point the travel from a point began at, then to the start.
    U16 order[NAV_MAX_ROUTE_POINTS + 1];
    U32 k = 0;
    // The middle index counts only when it lies inside this route.
    const bool middle = s.s32MiddleWPIndex >= 0 && s.s32MiddleWPIndex < (S32)n;
    const U16 start = (U16)s.s16RouteStartWPIndex;
    // Example with n = 5 and middle 2: a forward partial order is stored points 0, 1, 2 then the
    // start; a reverse partial order is 4, 3, 2 then the start. Without a partial build, forward
    // is 0 to 4 and reverse is 4 to 0.
    if (!bReverse) {
        const bool partial = middle && s.bReversalBuild && s.bInitialTravelBackwards;
        const U32 last = partial ? (U32)s.s32MiddleWPIndex : n - 1;
        for (U32 i = 0; i <= last; i++)
            order[k++] = r.anWaypoint[i];
        if (partial && s.s16RouteStartWPIndex >= 0)
            order[k++] = start;
    } else {
        const bool partial = middle && s.bReversalBuild && !s.bInitialTravelBackwards;
        const U32 last = partial ? (U32)s.s32MiddleWPIndex : 0;
        for (S32 i = (S32)n - 1; i >= (S32)last; i--)
            order[k++] = r.anWaypoint[i];
        if (partial && s.s16RouteStartWPIndex >= 0)
            order[k++] = start;
    }
    bool failed = false;
    // Appending stops at the first failure; the points already added stay in the current route.
    for (U32 i = 0; i < k; i++) {
        log_me("[%d]%s: add WP %d to route\n", __LINE__, __func__, (int)order[i]);
        if (!T_NAV_bWaypointToCurrentRoute(order[i])) {
            failed = true;
            break;
        }
    }
    // Starting stamped the record with the start time; a travelled route
    // keeps its stored date.
    s.route.u32DateTime = r.u32DateTime;
    if (s.route.nCount > 0)
        T_NAV_vSetNavUINote(bReverse ? &Nav_Route_Begun_Reverse : &Nav_Route_Begun, r.sName,
                            U_WSTRING_bIsUnicodeLanguage());
    // Position 0 is the first leg, except in reverse from a point, where the
    // first stored point is the last leg, and in a reversal, where the leg
    // always leads back to the point the boat came from (position 0 on the
    // second leg of a forward travel is the route's first point).
    const bool fromPointReverse = bReverse && s.bStartedRouteInMiddle && s.s32MiddleWPIndex >= 0;
    // With start 0 on a plain forward or reverse travel, the target stays at leg 1 as set above.
    // The leg needs at least two points.
    if ((u32StartAt != 0 || fromPointReverse || s.bReversalBuild) && s.route.nCount >= 2) {
        // s16RouteWPCount is set to n + 1 by travel from a point, so a five-point route gives 6,
        // and any load of five points or fewer marks the route shortened.
        if (s.s16RouteWPCount > 0 && (S32)s.route.nCount < s.s16RouteWPCount) {
            log_me("[%d]%s: shortened route = TRUE\n", __LINE__, __func__);
            s.bShortenedRoute = TRUE;
        }
        // Forward, n = 5, start 1: leg 2, stored point 2. Reverse, n = 5, start 1: order 4, 3, 2,
        // 1, 0 and leg 4, the position of stored point 0.
        S32 leg = bReverse ? (S32)n - (S32)u32StartAt : (S32)u32StartAt + 1;
        if (!bReverse)
            log_me("[%d]%s: start at %d, count = %d, point to target = %d, actual WP in route = %d\n", __LINE__,
                   __func__, (int)u32StartAt, (int)n, (int)leg, (int)s.route.nCount);
        else
            log_me("[%d]%s: start at %d, route WP count = %d, current route WP count = %d, point to target = %d, "
                   "actual WP in route = %d\n",
                   __LINE__, __func__, (int)u32StartAt, (int)n, (int)s.route.nCount, (int)leg,
                   (int)s.route.nCount);
        // A route loaded short (repeated points, a failed append) has fewer
        // legs than the stored positions count.
        if (leg < 1)
            leg = 1;
        // Example: with 3 loaded points, a leg of 4 becomes 2, the last leg.
        if (leg > (S32)s.route.nCount - 1)
            leg = (S32)s.route.nCount - 1;
        s.nRoutePointTarget = leg;
        // The chosen leg is published and navigation is recalculated only when the leg was chosen
        // here.
        T_NAV_ROUTE_vPublishLeg((U32)leg);
        T_NAV_vRecalculate();
    }
    s.bChanged = FALSE;
    s.bReversalBuild = FALSE;
    return failed ? TRUE : FALSE;
}

// During MOB the request is refused without a click. Navigation ends under the lock, then auto
// zoom and the menu are reset, and the lock is taken again to read the slot.
void T_NAV_vTravelSavedRoute(U16 u16RouteNdx, U16 u16StartNdx, BOOLEAN bReverse)
{
    if (T_NAV_bRefusedDuringMOB())
        return;
    NAV_ROUTE_STATE& s = *T_NAV_ROUTE_pState();
    {
        NavLock lock;
        s.pEndComplete = NULL;
        T_NAV_vEndNavigationNow();
    }
    T_NAV_ROUTE_vRestartAutoZoom();
    T_NAV_vUnregister_Current_Traveling_Route_Menu();
    NavLock lock;
    const ROUTE* r = storedRoute((S32)u16RouteNdx);
    if (r == NULL) {
        click(false);
        return;
    }
    if (T_NAV_vTravelMemoryRoute(r, u16StartNdx, bReverse)) {
        click(false);
        return;
    }
    // Recording the slot as the travelled route lets T_NAV_vReverseRoute and
    // T_NAV_vUpdateCurrentRoute find it again.
    H_DATABASE_bUpdateValueS32(FCID_CCRT, (S32)u16RouteNdx, P_NORMAL);
    click(true);
}

void T_NAV_vTravelSelectedRoute(U32 nIndex, U32 u32StartAt, BOOLEAN bReverse)
{
    // The bounds check makes the U16 casts below lossless.
    if (nIndex >= NAV_MAX_ROUTES || u32StartAt >= NAV_MAX_ROUTE_POINTS) {
        click(false);
        return;
    }
    T_NAV_vTravelSavedRoute((U16)nIndex, (U16)u32StartAt, bReverse);
}

void T_NAV_vTravelForward(void)
{
    S32 slot = -1;
    // The last route slot is travelled whole, from point 0.
    if (!fetchS32(FCID_CLRT, &slot) || slot < 0 || slot >= (S32)NAV_MAX_ROUTES) {
        click(false);
        return;
    }
    T_NAV_vTravelSavedRoute((U16)slot, 0, FALSE);
}

void T_NAV_vTravelReverse(void)
{
    S32 slot = -1;
    if (!fetchS32(FCID_CLRT, &slot) || slot < 0 || slot >= (S32)NAV_MAX_ROUTES) {
        click(false);
        return;
    }
    T_NAV_vTravelSavedRoute((U16)slot, 0, TRUE);
}

// Takes the waypoint under the cursor (FCID_ICWP) and the route of under-cursor entry u32Index,
// and travels that route from the cursored point.
void T_NAV_vTravelCursoredRouteFromPoint(U32 u32Index, BOOLEAN bReverse)
{
    if (T_NAV_bRefusedDuringMOB())
        return;
    char key[8];
    const FOURCHARID item = routeItem(u32Index, key);
    S32 cursor = 0xFFFF, slot = -1;
    if (!fetchS32(FCID_ICWP, &cursor))
        cursor = 0xFFFF;
    if (!fetchS32(item, &slot))
        slot = -1;
    log_me("[%d]%s: (%c%c%c%c) travel route %d (partial) %s\n", __LINE__, __func__, key[0], key[1], key[2], key[3],
           (int)slot, bReverse ? "reverse" : "forward");
    NavLock lock;
    const ROUTE* r = storedRoute(slot);
    // No route, or no cursored waypoint (0xFFFF), returns silently, with no click.
    if (r == NULL || cursor == 0xFFFF)
        return;
    const U32 n = storedCount(r);
    U32 i = 0;
    // The first occurrence of the waypoint sets the start; a waypoint not on the route also
    // returns silently.
    while (i < n && r->anWaypoint[i] != (U16)cursor)
        i++;
    if (i == n)
        return;
    log_me("[%d]%s: cursored waypoint is %d of %d\n", __LINE__, __func__, (int)(i + 1), (int)n);
    NAV_ROUTE_STATE& s = *T_NAV_ROUTE_pState();
    // These fields make the loader treat the travel as from a point; in reverse,
    // bInitialTravelBackwards also selects which direction a later reversal shortens.
    s.s32MiddleWPIndex = (S32)i;
    s.bStartedRouteInMiddle = TRUE;
    s.s16RouteWPCount = (S16)(n + 1);
    if (bReverse)
        s.bInitialTravelBackwards = TRUE;
    T_NAV_vTravelSavedRoute((U16)slot, (U16)i, bReverse);
}

// Only when a travelled route is recorded and MOB does not refuse. The current leg comes from
// FCID_INIP.
void T_NAV_vReverseRoute(void)
{
    S32 travelled = -1;
    if (!fetchS32(FCID_CCRT, &travelled) || travelled < 0)
        return;
    if (T_NAV_bRefusedDuringMOB())
        return;
    NavLock lock;
    NAV_ROUTE_STATE& s = *T_NAV_ROUTE_pState();
    S32 leg = 0;
    if (!fetchS32(FCID_INIP, &leg))
        leg = 0;
    // A start put back by an earlier reversal and not steered to goes first:
    // each reversal would otherwise leave one more temporary waypoint.
    if (s.s16RouteStartWPIndex >= 0 && !T_NAV_bWaypointInCurrentRoute((U32)s.s16RouteStartWPIndex))
        T_NAV_bDeleteTemporaryWaypoint((U32)s.s16RouteStartWPIndex);
    // The start comes back so that the way back can end where the boat began.
    const U16 slot = T_NAV_nAddWaypoint(&s.routeStartWaypoint, TRUE);
    // NAV_ID_NONE from the add leaves the index at -1, so the loader appends no start point.
    s.s16RouteStartWPIndex = slot == NAV_ID_NONE ? -1 : (S16)slot;
    s.bReversalBuild = TRUE;
    log_me("[%d]%s: current stop = %d, start WP index = %d, WP name = %s\n", __LINE__, __func__, (int)leg,
           (int)s.s16RouteStartWPIndex, s.routeStartWaypoint.sName);
    // On leg 0 or 1 there is nothing behind the boat to retrace: navigation just ends. The
    // restored start stays, and its index lets the next reversal delete it if unused.
    if (leg < 2) {
        s.pEndComplete = NULL;
        T_NAV_vEndNavigationNow();
        T_NAV_ROUTE_vRestartAutoZoom();
        s.bRecalculate = FALSE;
        s.bReversalBuild = FALSE;
        return;
    }
    // The count is that of the current route, which may include a restored start point.
    const U32 count = s.route.nCount;
    if (s.bReverse) {
        // Example: reverse travel with 5 points on leg 2 continues forward from stored index 3; a
        // negative result starts at 0.
        const S32 at = (S32)count - leg;
        log_me("[%d]%s: currently going reverse, forward to wp index = %d, total WP = %d\n", __LINE__, __func__,
               (int)at, (int)count);
        T_NAV_vTravelSavedRoute((U16)travelled, (U16)(at < 0 ? 0 : at), FALSE);
    } else {
        // Example: forward travel on leg 3 turns to reverse from stored index 1.
        const S32 at = leg - 2;
        log_me("[%d]%s: currently going forward, reverse to wp index = %d, total WP = %d\n", __LINE__, __func__,
               (int)at, (int)count);
        T_NAV_vTravelSavedRoute((U16)travelled, (U16)at, TRUE);
    }
}

BOOLEAN T_NAV_bIsRouteActive(U32 u32RteId)
{
    // Ids at or above NAV_ID_ROUTE_BASE are masked down to a slot; smaller values are slots
    // already.
    const U32 slot = u32RteId >= NAV_ID_ROUTE_BASE ? (u32RteId & 0x37FF) : u32RteId;
    NavLock lock;
    const ROUTE* r = storedRoute((S32)slot);
    if (r == NULL)
        return FALSE;
    const U32 n = storedCount(r);
    // A route counts as active if any of its points is in the current route, so one that shares a
    // waypoint with it does too.
    for (U32 i = 0; i < n; i++)
        if (T_NAV_bWaypointInCurrentRoute(r->anWaypoint[i]))
            return TRUE;
    return FALSE;
}

// Acts only when pRoute is the record being travelled, the current route has points and the leg in
// FCID_INIP is between 1 and nCount - 1.
void T_NAV_vUpdateCurrentRoute(const ROUTE* pRoute)
{
    if (pRoute == NULL)
        return;
    NavLock lock;
    NAV_ROUTE_STATE& s = *T_NAV_ROUTE_pState();
    if (s.route.nCount == 0 || s.pCurrentRoute != pRoute)
        return;
    S32 leg = 0;
    if (!fetchS32(FCID_INIP, &leg) || leg < 1 || leg >= (S32)s.route.nCount)
        return;
    const U32 n = storedCount(pRoute);
    const bool wholeForward = !s.bReverse && !s.bStartedRouteInMiddle && s.s32MiddleWPIndex < 0;
    // A whole forward travel whose current route holds one point more than the stored route takes
    // its stored points at positions 1 onward. A waypoint that is replaced is cleared as
    // temporary, and the leg stays the same.
    if (wholeForward && s.route.nCount == n + 1) {
        s.route.u32DateTime = pRoute->u32DateTime;
        for (U32 i = 1; i < s.route.nCount; i++) {
            if (s.route.anWaypoint[i] != pRoute->anWaypoint[i - 1])
                T_NAV_bClearTemporaryWaypoint(s.route.anWaypoint[i]);
            s.route.anWaypoint[i] = pRoute->anWaypoint[i - 1];
        }
        // The drawn route follows when it holds just the points.
        if (s.nRoutePointUsed == (S32)s.route.nCount)
            for (U32 i = 1; i < s.route.nCount; i++)
                T_NAV_vCopyWaypointPoint(s.route.anWaypoint[i], &s.ptRoutePoint[i]);
        T_NAV_ROUTE_vPublishLeg((U32)leg);
        return;
    }
    // Any other travel: again from the boat toward the same destination, if
    // the edited route still has it.
    const U16 dest = s.route.anWaypoint[leg];
    const bool reverse = s.bReverse != FALSE;
    S32 at = -1;
    if (!reverse) {
        for (U32 i = 0; i < n && at < 0; i++)
            if (pRoute->anWaypoint[i] == dest)
                at = (S32)i;
    } else {
        for (S32 i = (S32)n - 1; i >= 0 && at < 0; i--)
            if (pRoute->anWaypoint[i] == dest)
                at = i;
    }
    if (at < 0)
        return;
    S32 slot = -1;
    if (!fetchS32(FCID_CCRT, &slot))
        slot = -1;
    s.bShortenedRoute = FALSE;
    s.bReversalBuild = FALSE;
    // A reverse match at stored index 1 of a five-point route restarts at 3, the start index that
    // a reverse load takes.
    const U32 startAt = reverse ? n - 1 - (U32)at : (U32)at;
    if (!T_NAV_vTravelMemoryRoute(pRoute, startAt, reverse ? TRUE : FALSE) && slot >= 0)
        H_DATABASE_bUpdateValueS32(FCID_CCRT, slot, P_NORMAL);
}

// Fixed menu handlers for five under-cursor entries: whole route forward and reverse, then from
// the cursored point forward and reverse.
void T_NAV_vTravelForwardRoute0(void) { travelWhole(0, FALSE); }
void T_NAV_vTravelForwardRoute1(void) { travelWhole(1, FALSE); }
void T_NAV_vTravelForwardRoute2(void) { travelWhole(2, FALSE); }
void T_NAV_vTravelForwardRoute3(void) { travelWhole(3, FALSE); }
void T_NAV_vTravelForwardRoute4(void) { travelWhole(4, FALSE); }
void T_NAV_vTravelReverseRoute0(void) { travelWhole(0, TRUE); }
void T_NAV_vTravelReverseRoute1(void) { travelWhole(1, TRUE); }
void T_NAV_vTravelReverseRoute2(void) { travelWhole(2, TRUE); }
void T_NAV_vTravelReverseRoute3(void) { travelWhole(3, TRUE); }
void T_NAV_vTravelReverseRoute4(void) { travelWhole(4, TRUE); }
void T_NAV_vForwardFromPoint0(void) { T_NAV_vTravelCursoredRouteFromPoint(0, FALSE); }
void T_NAV_vForwardFromPoint1(void) { T_NAV_vTravelCursoredRouteFromPoint(1, FALSE); }
void T_NAV_vForwardFromPoint2(void) { T_NAV_vTravelCursoredRouteFromPoint(2, FALSE); }
void T_NAV_vForwardFromPoint3(void) { T_NAV_vTravelCursoredRouteFromPoint(3, FALSE); }
void T_NAV_vForwardFromPoint4(void) { T_NAV_vTravelCursoredRouteFromPoint(4, FALSE); }
void T_NAV_vReverseFromPoint0(void) { T_NAV_vTravelCursoredRouteFromPoint(0, TRUE); }
void T_NAV_vReverseFromPoint1(void) { T_NAV_vTravelCursoredRouteFromPoint(1, TRUE); }
void T_NAV_vReverseFromPoint2(void) { T_NAV_vTravelCursoredRouteFromPoint(2, TRUE); }
void T_NAV_vReverseFromPoint3(void) { T_NAV_vTravelCursoredRouteFromPoint(3, TRUE); }
void T_NAV_vReverseFromPoint4(void) { T_NAV_vTravelCursoredRouteFromPoint(4, TRUE); }
