// The order of a group directory's list. Keys are taken once per item (each
// waypoint's distance once per sort), then the ids are sorted on them with
// comparators that give a total order; the root group itself is never listed.
#include "wpmanager/t_nav_group_sort.h"

#include <stdlib.h>
#include <string.h>

#include "core/h_database.h"
#include "core/h_items.h"
#include "core/u_wstring.h"
#include "geo/nv_calc.h"
#include "kernel/l_mutex.h"
#include "navdata/t_nav_group_data.h"
#include "navdata/t_nav_twr.h"
#include "platform/p_ids.h"
#include "wpmanager/t_nav_group_internal.h"

namespace {

// Icon keys for the non-waypoint kinds. They sit above every waypoint icon, so the icon order puts
// these kinds before waypoints.
constexpr U32 kIconGroup = 200, kIconRoute = 201, kIconTrack = 202;

// Scratch keys, one per listed item. They are filled before the sort and zeroed after it, so no
// pointer into the store outlives the call.
CMP_DATA s_CmpDataList[GROUP_MGR_LIST_SIZE];

// The boat as one sort or one group walk sees it, and each waypoint's
// distance worked out at most once while it lasts.
struct DistanceContext {
    POINT boatMM;
    POSITION boatDeg;
    // Factor applied to every cached distance: the result of UnitFactor when the sort or walk
    // began.
    double dUnit;
    float afWaypoint[NAV_MAX_WAYPOINTS];
    // Nonzero where afWaypoint already holds that slot's distance. It is cleared only by
    // BeginDistances, so a value is reused until the next sort or group distance starts.
    U8 abKnown[NAV_MAX_WAYPOINTS];
};
DistanceContext s_dist;

// The group walk: each group once, without recursion (the navigation task
// has a small stack and the tree may loop).
BOOLEAN s_abGroupSeen[NAV_MAX_WAYPOINTS];
// Marks body slots already followed, so a body chain that loops back on itself ends instead of
// cycling.
BOOLEAN s_abBodySeen[NAV_MAX_WAYPOINTS];
// Explicit stack of groups still to visit. Each group slot is marked seen before it is pushed, so
// at most one entry per slot is ever on the stack.
U16 s_au16GroupStack[NAV_MAX_WAYPOINTS];

double UnitFactor()
{
    U32 unit = 0;
    // If the fetch fails, unit keeps its value of 0, and the factor falls back to 1.0.
    H_DATABASE_bFetchU32(FCID_SUDS, &unit, nullptr, nullptr);
    if (unit == 2)
        return 1.15078;
    if (unit == 4)
        return 1.852;
    return 1.0;
}

void BeginDistances()
{
    POINT boat{0, 0};
    // Without a valid boat position, distances are measured from map position (0, 0), as
    // T_NAV_GROUP_vCalDistance also does.
    if (!T_NAV_GROUP_bBoatPosition(&boat))
        boat = POINT{0, 0};
    s_dist.boatMM = boat;
    s_dist.boatDeg = POSITION{0.0, 0.0};
    nv_MeterToDegr(&boat, &s_dist.boatDeg);
    s_dist.dUnit = UnitFactor();
    // Drops every cached distance. This call must come before any WaypointDistance use in a new
    // sort, or stale values from an earlier boat position would be read.
    memset(s_dist.abKnown, 0, sizeof s_dist.abKnown);
}

double DistanceFromBoat(POINT pt)
{
    double bearing = 0.0;
    // The bearing is taken on map points, then both ends are converted to degrees for the distance
    // routine, which needs that bearing.
    nv_RouteAngle(&s_dist.boatMM, &pt, &bearing);
    POSITION p{0.0, 0.0};
    nv_MeterToDegr(&pt, &p);
    double d = 0.0;
    nv_CalcDistance(&s_dist.boatDeg, &p, bearing, &d);
    return d * s_dist.dUnit;
}

// A waypoint slot's distance; FALSE for an id that holds no waypoint.
bool WaypointDistance(U16 id, float* pf)
{
    if (!NAV_bIsWaypointId(id))
        return false;
    // Only ids that NAV_bIsWaypointId accepts reach the cache. A free slot or a group record is
    // rejected each time and is never cached.
    if (!s_dist.abKnown[id]) {
        const WAYPOINT* w = T_NAV_pGetWaypoint(id);
        if (w == nullptr || w->u8Status == WPT_STATUS_FREE || w->u8Status >= WPT_STATUS_GROUP_HEADER)
            return false;
        s_dist.afWaypoint[id] = (float)DistanceFromBoat(w->pt);
        s_dist.abKnown[id] = 1;
    }
    *pf = s_dist.afWaypoint[id];
    return true;
}

const GROUP_HEADER* Header(U16 id)
{
    // The root lock body id is excluded even though it passes the group-id test.
    if (!NAV_bIsGroupId(id) || id == NAV_ID_ROOT_LOCK_BODY)
        return nullptr;
    const GROUP_SLOT* s = T_NAV_pGetGroupSlot(id);
    return s != nullptr && s->header.u8Status == WPT_STATUS_GROUP_HEADER ? &s->header : nullptr;
}

const ROUTE* RouteOf(U16 id)
{
    if (!NAV_bIsRouteId(id))
        return nullptr;
    const ROUTE* r = T_NAV_pGetRoute(NAV_u32RouteIndex(id));
    // A route record that is not in use counts as no route.
    return r != nullptr && T_NAV_bRouteUsed(r) ? r : nullptr;
}

float RouteDistance(const ROUTE* r)
{
    // This is the smallest distance over the route's points. For example, known points at 3.0 and
    // 5.0 give 3.0. A route with no known waypoint keeps GROUP_MGR_NO_DISTANCE, so it sorts after
    // every reachable item.
    float best = (float)GROUP_MGR_NO_DISTANCE;
    const U32 n = r->nCount < NAV_MAX_ROUTE_POINTS ? r->nCount : NAV_MAX_ROUTE_POINTS;
    for (U32 i = 0; i < n; i++) {
        float d = 0.0f;
        if (WaypointDistance(r->anWaypoint[i], &d) && d < best)
            best = d;
    }
    return best;
}

// The running maximum over the group's subtree; 0 for none.
float GroupDistance(U16 group)
{
    // Both seen-sets are cleared on every call, because they hold walk state and are not a cache.
    // Only the distances carry over between calls.
    memset(s_abGroupSeen, 0, sizeof s_abGroupSeen);
    memset(s_abBodySeen, 0, sizeof s_abBodySeen);
    float best = 0.0f;
    U32 top = 0;
    // A group id whose slot would fall outside the seen-set gives 0 without any walk.
    if (NAV_u32GroupSlot(group) >= NAV_MAX_WAYPOINTS)
        return best;
    s_abGroupSeen[NAV_u32GroupSlot(group)] = TRUE;
    s_au16GroupStack[top++] = group;
    while (top > 0) {
        const GROUP_HEADER* h = Header(s_au16GroupStack[--top]);
        if (h == nullptr)
            continue;
        for (U16 b = h->u16FirstBodyIndex; b != NAV_ID_NONE;) {
            const U32 bs = NAV_u32GroupSlot(b);
            const GROUP_SLOT* body = bs < NAV_MAX_WAYPOINTS ? T_NAV_pGetGroupSlot(b) : nullptr;
            // A missing body, a wrong status or an already-followed body ends this group's chain.
            // Items gathered before that point still count.
            if (body == nullptr || body->body.u8Status != WPT_STATUS_GROUP_BODY || s_abBodySeen[bs])
                break;
            s_abBodySeen[bs] = TRUE;
            for (U16 item : body->body.u16Item) {
                float d = 0.0f;
                if (WaypointDistance(item, &d)) {
                    // Unlike RouteDistance, this keeps the largest value, for waypoints and route
                    // points alike.
                    best = d > best ? d : best;
                } else if (const ROUTE* r = RouteOf(item)) {
                    const U32 n = r->nCount < NAV_MAX_ROUTE_POINTS ? r->nCount : NAV_MAX_ROUTE_POINTS;
                    for (U32 i = 0; i < n; i++)
                        if (WaypointDistance(r->anWaypoint[i], &d) && d > best)
                            best = d;
                } else if (const U32 gs = NAV_u32GroupSlot(item);
                           gs < NAV_MAX_WAYPOINTS && Header(item) != nullptr && !s_abGroupSeen[gs] && top < NAV_MAX_WAYPOINTS) {
                    s_abGroupSeen[gs] = TRUE;
                    s_au16GroupStack[top++] = item;
                }
            }
            b = body->body.u16NextIndex;
        }
    }
    return best;
}

void KeyOf(U16 id, SORTBY_ORDER order, CMP_DATA* k)
{
    *k = CMP_DATA{};
    k->u16ListIDs = id;
    k->puff.pBuff = nullptr;
    switch (T_NAV_GROUP_eItemKind(id)) {
    case ITEM_WAYPOINT: {
        const WAYPOINT* w = T_NAV_pGetWaypoint(id);
        if (w == nullptr)
            return;
        k->pName = w->sName;
        // The length is the full field size, not the text length, because a stored name need not
        // end in 0.
        k->u16NameLen = sizeof w->sName;
        if (order == SORTBY_NEWEST || order == SORTBY_OLDEST)
            k->puff.u32Buff = w->u32DateTime;
        else if (order == SORTBY_ICON)
            k->puff.u32Buff = w->u8Icon;
        else if (order == SORTBY_DISTANCE) {
            float d = 0.0f;
            // If the waypoint is gone, d stays 0.0 and the key is 0.
            WaypointDistance(id, &d);
            k->puff.fBuff = d;
        }
        break;
    }
    case ITEM_GROUP: {
        const GROUP_HEADER* h = Header(id);
        if (h == nullptr)
            return;
        k->pName = h->sName;
        k->u16NameLen = sizeof h->sName;
        if (order == SORTBY_NEWEST || order == SORTBY_OLDEST)
            k->puff.u32Buff = h->u32DateTime;
        else if (order == SORTBY_ICON)
            k->puff.u32Buff = kIconGroup;
        else if (order == SORTBY_DISTANCE)
            k->puff.fBuff = GroupDistance(id);
        break;
    }
    case ITEM_ROUTE: {
        const ROUTE* r = T_NAV_pGetRoute(NAV_u32RouteIndex(id));
        if (r == nullptr)
            return;
        k->pName = r->sName;
        k->u16NameLen = sizeof r->sName;
        if (order == SORTBY_NEWEST || order == SORTBY_OLDEST)
            k->puff.u32Buff = r->u32DateTime;
        else if (order == SORTBY_ICON)
            k->puff.u32Buff = kIconRoute;
        else if (order == SORTBY_DISTANCE)
            k->puff.fBuff = RouteDistance(r);
        break;
    }
    case ITEM_TRACK: {
        const TRACK_HEADER* t = T_NAV_pGetTrackHeader(NAV_u32TrackIndex(id));
        if (t == nullptr)
            return;
        k->pName = t->sName;
        k->u16NameLen = sizeof t->sName;
        if (order == SORTBY_NEWEST || order == SORTBY_OLDEST)
            k->puff.u32Buff = t->u32DateTime;
        else if (order == SORTBY_ICON)
            k->puff.u32Buff = kIconTrack;
        else if (order == SORTBY_DISTANCE)
            k->puff.fBuff = 0.0f;
        break;
    }
    default:
        break;
    }
    if (order == SORTBY_ATOZ || order == SORTBY_ZTOA)
        k->puff.pBuff = k->pName;
}

int ById(const CMP_DATA* x, const CMP_DATA* y)
{
    return x->u16ListIDs < y->u16ListIDs ? -1 : x->u16ListIDs > y->u16ListIDs ? 1 : 0;
}

// A vanished record's name is empty (ended in either text form).
constexpr char kNoName[4] = {0, 0, 0, 0};

int NameCmp(const char* x, U32 nx, const char* y, U32 ny)
{
    if (x == nullptr)
        x = kNoName, nx = sizeof kNoName;
    if (y == nullptr)
        y = kNoName, ny = sizeof kNoName;
    // Comparison runs over the shorter field only, so names that agree up to that length fall
    // through to the id.
    const U32 n = nx < ny ? nx : ny;
    return U_WSTRING_s32w_strncmp(x, y, n);
}

template <int (*F)(const CMP_DATA*, const CMP_DATA*)>
int QsortForm(const void* a, const void* b)
{
    return F(static_cast<const CMP_DATA*>(a), static_cast<const CMP_DATA*>(b));
}

} // namespace

// ---- comparators ----

int T_NAV_GROUP_iCmpA2Z(const CMP_DATA* pDataX, const CMP_DATA* pDataY)
{
    const int c = NameCmp(pDataX->puff.pBuff, pDataX->u16NameLen, pDataY->puff.pBuff, pDataY->u16NameLen);
    if (c != 0)
        return c < 0 ? -1 : 1;
    return ById(pDataX, pDataY);
}

// At the first differing byte, the same letter in two cases puts lower case
// first whatever follows; otherwise the larger byte folded to lower case goes
// first; a text that ends there goes after the other.
int T_NAV_GROUP_iiCmpZ2A(const CMP_DATA* pDataX, const CMP_DATA* pDataY)
{
    // A missing name is read as an empty text in both forms: two zero bytes, with length 2.
    const char* x = pDataX->puff.pBuff != nullptr ? pDataX->puff.pBuff : "\0";
    const char* y = pDataY->puff.pBuff != nullptr ? pDataY->puff.pBuff : "\0";
    const U32 nx = pDataX->puff.pBuff != nullptr ? pDataX->u16NameLen : 2;
    const U32 ny = pDataY->puff.pBuff != nullptr ? pDataY->u16NameLen : 2;
    const U32 n = nx < ny ? nx : ny;
    // Characters: bytes, or 16-bit units (high byte first) in the Unicode languages.
    const U32 w = U_WSTRING_bIsUnicodeLanguage() ? 2 : 1;
    auto at = [w](const char* t, U32 i) {
        return w == 1 ? (U16)(U8)t[i] : (U16)(((U8)t[i] << 8) | (U8)t[i + 1]);
    };
    auto fold = [](U16 c) { return (U16)(c >= 'A' && c <= 'Z' ? c + 0x20 : c); };
    // Each step covers one whole character, and the loop stops when fewer than w bytes remain.
    // Worked cases: "ab" against "aB" differ at 'b' and 'B'; they fold alike and 'b' is the
    // larger, so "ab" goes first. "b" against "a": the folded 'b' is larger, so "b" goes first.
    // "a" then 0 against "ab": the folded 0 is smaller than 'b', so "a" goes after.
    for (U32 i = 0; i + w <= n; i += w) {
        const U16 cx = at(x, i), cy = at(y, i);
        if (cx == cy) {
            if (cx == 0)
                break;
            continue;
        }
        if (fold(cx) == fold(cy))
            return cx > cy ? -1 : 1;
        return fold(cx) > fold(cy) ? -1 : 1;
    }
    return ById(pDataX, pDataY);
}

int T_NAV_GROUP_iCmpNewest(const CMP_DATA* pDataX, const CMP_DATA* pDataY)
{
    if (pDataX->puff.u32Buff != pDataY->puff.u32Buff)
        return pDataX->puff.u32Buff > pDataY->puff.u32Buff ? -1 : 1;
    return ById(pDataX, pDataY);
}

int T_NAV_GROUP_iCmpOldest(const CMP_DATA* pDataX, const CMP_DATA* pDataY)
{
    if (pDataX->puff.u32Buff != pDataY->puff.u32Buff)
        return pDataX->puff.u32Buff < pDataY->puff.u32Buff ? -1 : 1;
    return ById(pDataX, pDataY);
}

int T_NAV_GROUP_iCmpDistance(const CMP_DATA* pDataX, const CMP_DATA* pDataY)
{
    if (pDataX->puff.fBuff < pDataY->puff.fBuff)
        return -1;
    if (pDataX->puff.fBuff > pDataY->puff.fBuff)
        return 1;
    return ById(pDataX, pDataY);
}

// Icons from 202 down (tracks, routes, groups, then waypoints 82..0), one
// icon's items by name.
int T_NAV_GROUP_iCmpIcon(const CMP_DATA* pDataX, const CMP_DATA* pDataY)
{
    // The larger key goes first. Routes, groups and tracks each share a single key, so within a
    // kind the items fall back to name order.
    if (pDataX->puff.u32Buff != pDataY->puff.u32Buff)
        return pDataX->puff.u32Buff > pDataY->puff.u32Buff ? -1 : 1;
    const int c = NameCmp(pDataX->pName, pDataX->u16NameLen, pDataY->pName, pDataY->u16NameLen);
    if (c != 0)
        return c < 0 ? -1 : 1;
    return ById(pDataX, pDataY);
}

// ---- distances ----

BOOLEAN T_NAV_GROUP_bBoatPosition(POINT* pptBoatMM)
{
    S32 x = 0, y = 0;
    BOOLEAN vx = FALSE, vy = FALSE;
    // The latitude goes into y and the longitude into x. Both the fetch and its valid flag must
    // succeed for each value.
    if (!H_DATABASE_bFetchS32(FCID_ILAT, &y, &vy, nullptr) || !vy)
        return FALSE;
    if (!H_DATABASE_bFetchS32(FCID_ILON, &x, &vx, nullptr) || !vx)
        return FALSE;
    // A null pointer is allowed, which lets a caller only test whether a position exists.
    if (pptBoatMM != nullptr)
        *pptBoatMM = POINT{x, y};
    return TRUE;
}

double T_NAV_GROUP_dDistanceNM(POINT ptFromMM, POINT ptToMM)
{
    double bearing = 0.0;
    nv_RouteAngle(&ptFromMM, &ptToMM, &bearing);
    POSITION a{0.0, 0.0}, b{0.0, 0.0};
    nv_MeterToDegr(&ptFromMM, &a);
    nv_MeterToDegr(&ptToMM, &b);
    double d = 0.0;
    // No unit factor is applied here. T_NAV_GROUP_vCalDistance and the sort's cache apply it
    // afterwards.
    nv_CalcDistance(&a, &b, bearing, &d);
    return d;
}

void T_NAV_GROUP_vCalDistance(POINT ptWaypointMM, double* fdistance)
{
    if (fdistance == nullptr)
        return;
    POINT boat{0, 0};
    if (!T_NAV_GROUP_bBoatPosition(&boat))
        boat = POINT{0, 0};
    *fdistance = T_NAV_GROUP_dDistanceNM(boat, ptWaypointMM) * UnitFactor();
}

void T_NAV_GROUP_vCalGroupDistance(U16 indexGroup, double* fdistance)
{
    L_MUTEX_Scope<RES_NAV_DATA> lock;
    if (fdistance == nullptr || Header(indexGroup) == nullptr)
        return;
    // Each call recomputes distances from the current boat position, because the cache is reset
    // first.
    BeginDistances();
    *fdistance = GroupDistance(indexGroup);
}

// ---- the sort ----

void T_NAV_GROUP_vSortByOrder(SORTBY_ORDER eOrder)
{
    L_MUTEX_Scope<RES_NAV_DATA> lock;
    T_NAV_GROUP_PAGE* p = T_NAV_GROUP_pPage();
    // The count is clamped to the size of the scratch list.
    const U32 n = p->u16ListCount < GROUP_MGR_LIST_SIZE ? p->u16ListCount : GROUP_MGR_LIST_SIZE;
    // Without a position there is no distance to order by: by name instead.
    if (eOrder == SORTBY_DISTANCE && !T_NAV_GROUP_bBoatPosition(nullptr))
        eOrder = SORTBY_ATOZ;
    // Only the distance order needs the boat position and the cache reset.
    if (eOrder == SORTBY_DISTANCE)
        BeginDistances();
    // All keys are built before the sort. This way each comparison reads only the scratch entries
    // and never the store, and a group's subtree walk happens once rather than once per
    // comparison.
    for (U32 i = 0; i < n; i++)
        KeyOf(p->au16ListIDs[i], eOrder, &s_CmpDataList[i]);
    // A name order is the default, so any order outside the cases below sorts A to Z.
    int (*cmp)(const void*, const void*) = QsortForm<T_NAV_GROUP_iCmpA2Z>;
    switch (eOrder) {
    case SORTBY_ATOZ:
        break;
    case SORTBY_ZTOA:
        cmp = QsortForm<T_NAV_GROUP_iiCmpZ2A>;
        break;
    case SORTBY_NEWEST:
        cmp = QsortForm<T_NAV_GROUP_iCmpNewest>;
        break;
    case SORTBY_OLDEST:
        cmp = QsortForm<T_NAV_GROUP_iCmpOldest>;
        break;
    case SORTBY_DISTANCE:
        cmp = QsortForm<T_NAV_GROUP_iCmpDistance>;
        break;
    case SORTBY_ICON:
        cmp = QsortForm<T_NAV_GROUP_iCmpIcon>;
        break;
    }
    // Because every comparator ends on the item id, qsort's lack of stability cannot make equal
    // keys come out in a varying order.
    if (n > 1)
        qsort(s_CmpDataList, n, sizeof s_CmpDataList[0], cmp);
    const U16 root = T_NAV_GROUP_DATA_nGetRootGroup();
    U32 out = 0;
    for (U32 i = 0; i < n; i++) {
        const U16 id = s_CmpDataList[i].u16ListIDs;
        // The root group is dropped whether it is listed under its full id or, when it is a group
        // id, under its masked form.
        if (id == root || (NAV_bIsGroupId(root) && id == (root & 0x0FFF)))
            continue;
        p->au16ListIDs[out++] = id;
    }
    // The list is compacted. Slots freed by the dropped root become NAV_ID_NONE and the count
    // shrinks to match.
    for (U32 i = out; i < n; i++)
        p->au16ListIDs[i] = NAV_ID_NONE;
    p->u16ListCount = (U16)out;
    memset(s_CmpDataList, 0, n * sizeof s_CmpDataList[0]);
}
