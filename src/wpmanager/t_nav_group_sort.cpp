// The order of a group directory's list. Keys are taken once per item, then
// the ids are sorted on them; the root group itself is never listed.
#include <math.h>
#include <string.h>

#include <algorithm>

#include "core/h_database.h"
#include "core/h_items.h"
#include "core/u_wstring.h"
#include "kernel/l_mutex.h"
#include "navdata/t_nav_group_data.h"
#include "navdata/t_nav_twr.h"
#include "platform/p_ids.h"
#include "wpmanager/t_nav_group_internal.h"

namespace {

struct SortKey {
    const char* pName; // into the store's record; not copied
    U32 u32Name;       // bytes the name may take
    U32 u32Key;        // date, icon key
    float fKey;        // distance
    U16 u16Id;
};
SortKey s_keys[GROUP_MGR_LIST_SIZE];

constexpr U32 kIconGroup = 200, kIconRoute = 201, kIconTrack = 202;
constexpr float kNoDistance = 40075004.0f;

POINT Boat()
{
    S32 x = 0, y = 0;
    if (H_DATABASE_bFetchS32(FCID_ILAT, &y, nullptr, nullptr) && H_DATABASE_bFetchS32(FCID_ILON, &x, nullptr, nullptr))
        return POINT{x, y};
    return POINT{0, 0};
}

// Map-metre distance: the order it gives is that of the distance on the
// water for the short ranges a list spans.
float Dist(POINT boat, POINT p)
{
    const double dx = (double)p.x - boat.x, dy = (double)p.y - boat.y;
    return (float)sqrt(dx * dx + dy * dy);
}

S32 CmpName(const SortKey& a, const SortKey& b)
{
    const U32 n = a.u32Name < b.u32Name ? a.u32Name : b.u32Name;
    return U_WSTRING_s32w_strncmp(a.pName != nullptr ? a.pName : "", b.pName != nullptr ? b.pName : "", n);
}

// Z to A: at the first differing byte, the same letter in two cases puts
// lower case first; otherwise the case-folded larger byte goes first; a
// text that ends goes after.
bool ZtoA(const SortKey& a, const SortKey& b)
{
    const char* x = a.pName != nullptr ? a.pName : "";
    const char* y = b.pName != nullptr ? b.pName : "";
    const U32 n = a.u32Name < b.u32Name ? a.u32Name : b.u32Name;
    for (U32 i = 0; i < n; i++) {
        const U8 cx = (U8)x[i], cy = (U8)y[i];
        if (cx == cy) {
            if (cx == 0)
                return false;
            continue;
        }
        if (cx == 0 || cy == 0)
            return cy == 0;
        auto fold = [](U8 c) { return (U8)(c >= 'A' && c <= 'Z' ? c + 32 : c); };
        if (fold(cx) == fold(cy) && fold(cx) >= 'a' && fold(cx) <= 'z')
            return cx > cy;
        return fold(cx) > fold(cy);
    }
    return false;
}

void KeyOf(U16 id, SortKey* k, POINT boat)
{
    *k = SortKey{nullptr, 0, 0, 0.0f, id};
    switch (T_NAV_GROUP_eItemKind(id)) {
    case ITEM_WAYPOINT: {
        const WAYPOINT* w = T_NAV_pGetWaypoint(id);
        if (w == nullptr)
            return;
        *k = SortKey{w->sName, sizeof w->sName, 0, Dist(boat, w->pt), id};
        k->u32Key = w->u8Icon;
        break;
    }
    case ITEM_GROUP: {
        const GROUP_SLOT* s = T_NAV_pGetGroupSlot(id);
        if (s == nullptr)
            return;
        *k = SortKey{s->header.sName, sizeof s->header.sName, kIconGroup, 0.0f, id};
        break;
    }
    case ITEM_ROUTE: {
        const ROUTE* r = T_NAV_pGetRoute(NAV_u32RouteIndex(id));
        if (r == nullptr)
            return;
        float best = kNoDistance;
        const U32 n = r->nCount < NAV_MAX_ROUTE_POINTS ? r->nCount : NAV_MAX_ROUTE_POINTS;
        for (U32 i = 0; i < n; i++)
            if (const WAYPOINT* w = NAV_bIsWaypointId(r->anWaypoint[i]) ? T_NAV_pGetWaypoint(r->anWaypoint[i]) : nullptr)
                best = std::min(best, Dist(boat, w->pt));
        *k = SortKey{r->sName, sizeof r->sName, kIconRoute, best, id};
        break;
    }
    case ITEM_TRACK: {
        const TRACK_HEADER* t = T_NAV_pGetTrackHeader(NAV_u32TrackIndex(id));
        if (t == nullptr)
            return;
        *k = SortKey{t->sName, sizeof t->sName, kIconTrack, 0.0f, id};
        break;
    }
    default:
        break;
    }
}

U32 DateOf(U16 id)
{
    switch (T_NAV_GROUP_eItemKind(id)) {
    case ITEM_WAYPOINT: {
        const WAYPOINT* w = T_NAV_pGetWaypoint(id);
        return w != nullptr ? w->u32DateTime : 0;
    }
    case ITEM_GROUP: {
        const GROUP_SLOT* g = T_NAV_pGetGroupSlot(id);
        return g != nullptr ? g->header.u32DateTime : 0;
    }
    case ITEM_ROUTE: {
        const ROUTE* r = T_NAV_pGetRoute(NAV_u32RouteIndex(id));
        return r != nullptr ? r->u32DateTime : 0;
    }
    case ITEM_TRACK: {
        const TRACK_HEADER* t = T_NAV_pGetTrackHeader(NAV_u32TrackIndex(id));
        return t != nullptr ? t->u32DateTime : 0;
    }
    default:
        return 0;
    }
}

} // namespace

void T_NAV_GROUP_vSortByOrder(SORTBY_ORDER eOrder)
{
    L_MUTEX_Scope<RES_NAV_DATA> lock;
    T_NAV_GROUP_PAGE* p = T_NAV_GROUP_pPage();
    const U32 n = p->u16ListCount < GROUP_MGR_LIST_SIZE ? p->u16ListCount : GROUP_MGR_LIST_SIZE;
    const POINT boat = eOrder == SORTBY_DISTANCE ? Boat() : POINT{0, 0};
    for (U32 i = 0; i < n; i++) {
        KeyOf(p->au16ListIDs[i], &s_keys[i], boat);
        if (eOrder == SORTBY_NEWEST || eOrder == SORTBY_OLDEST)
            s_keys[i].u32Key = DateOf(p->au16ListIDs[i]);
    }
    SortKey* b = s_keys;
    SortKey* e = s_keys + n;
    switch (eOrder) {
    case SORTBY_ATOZ:
        std::stable_sort(b, e, [](const SortKey& x, const SortKey& y) { return CmpName(x, y) < 0; });
        break;
    case SORTBY_ZTOA:
        std::stable_sort(b, e, ZtoA);
        break;
    case SORTBY_NEWEST:
        std::stable_sort(b, e, [](const SortKey& x, const SortKey& y) { return x.u32Key > y.u32Key; });
        break;
    case SORTBY_OLDEST:
        std::stable_sort(b, e, [](const SortKey& x, const SortKey& y) { return x.u32Key < y.u32Key; });
        break;
    case SORTBY_DISTANCE:
        std::stable_sort(b, e, [](const SortKey& x, const SortKey& y) { return x.fKey < y.fKey; });
        break;
    case SORTBY_ICON:
        // Icons descending (tracks, routes, groups, then waypoints 82..0), names ascending within one.
        std::stable_sort(b, e, [](const SortKey& x, const SortKey& y) {
            if (x.u32Key != y.u32Key)
                return x.u32Key > y.u32Key;
            return CmpName(x, y) < 0;
        });
        break;
    }
    const U16 root = T_NAV_GROUP_DATA_nGetRootGroup();
    U32 out = 0;
    for (U32 i = 0; i < n; i++) {
        const U16 id = s_keys[i].u16Id;
        if (id == root || (NAV_bIsGroupId(root) && id == (root & 0x0FFF)))
            continue;
        p->au16ListIDs[out++] = id;
    }
    for (U32 i = out; i < n; i++)
        p->au16ListIDs[i] = NAV_ID_NONE;
    p->u16ListCount = (U16)out;
}
