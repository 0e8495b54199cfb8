#include "navdata/t_nav_group_data.h"
#include "kernel/l_seam.h"

#include <string.h>

#include <algorithm>
#include <atomic>
#include <utility>
#include <vector>

#include "core/h_database.h"
#include "core/h_items.h"
#include "core/u_lang_texts.h"
#include "core/u_language.h"
#include "core/u_wstring.h"
#include "kernel/l_log.h"
#include "kernel/l_mutex.h"
#include "navdata/t_nav_nvram_movinand.h"
#include "navdata/t_nav_twr.h"
#include "platform/p_ids.h"

namespace {

U16 s_IdRootGroup = NAV_ID_NONE;
// The root was built while an erase of the store waited: it is in memory
// only, until the erase ends.
bool s_bRootToPutDown = false;
U16 s_DefaultGroupID = NAV_ID_NONE;
U16 s_u7UnitID = 0;
T_NAV_GROUP_DATA_SERVICES s_upper{};
// The collection runs as part of a start: what flash holds is all there is,
// and a link it cannot follow may lead to what only it names.
bool s_bAtStart = false;
std::atomic<bool> s_bMissingSaid{false};
// Items kept this run that flash could not list as waiting for a link: no
// collection of the run deletes them.
std::vector<U16> s_keptInRun;

// An entry the record module has not filled in is said once; the caller
// then does without it.
bool installed(bool bPresent, const char* pName)
{
    if (!bPresent && !s_bMissingSaid.exchange(true))
        log_me("nav groups: %s is not installed\n", pName);
    return bPresent;
}

// Ids met by the walk that runs now (under the lock); bounded so a corrupt
// tree can neither overrun them nor keep a walk going for ever.
struct MetList {
    U16 ids[NAV_GROUP_LIST_LIMIT];
    U32 n = 0;
    void reset(U16 first)
    {
        n = 0;
        ids[n++] = first;
    }
    bool contains(U16 id) const
    {
        for (U32 i = 0; i < n; i++)
            if (ids[i] == id)
                return true;
        return false;
    }
    bool add(U16 id)
    {
        if (n >= NAV_GROUP_LIST_LIMIT)
            return false;
        ids[n++] = id;
        return true;
    }
};
MetList s_u16GroupHeaderArray;
MetList s_u16GroupBodyArray;

using NavLock = L_MUTEX_Scope<RES_NAV_DATA>;

void keepAfterRebuild();

// The root group's name as a root built now carries it: the current
// language's `Home` in that language's text form. The form follows the
// language rather than the wide-text mode, which the menu task sets and may
// not have set yet when the store starts or the language has just changed.
void rootName(char* pName, U32 u32Size)
{
    const unsigned lang = nCurrentLanguage();
    memset(pName, 0, u32Size);
    if (g_eFontSet[lang] == FONT_SET_3 || g_eFontSet[lang] == FONT_SET_4)
        U_WSTRING_vw_strncpy(pName, Home[lang], u32Size, TRUE);
    else
        strncpy(pName, Home[lang], u32Size);
}

// The tables a tree operation works on: the store (NULL) or another image.
// One implementation serves both; where the two behave differently the code
// asks image().
struct Space {
    const NAV_DATA_SPACE* p;
    bool image() const { return p != NULL; }
    GROUP_SLOT* header(U16 id) const
    {
        GROUP_SLOT* g = T_NAV_pGetGroupSlotEX(p, id);
        return g && g->header.u8Status == WPT_STATUS_GROUP_HEADER ? g : NULL;
    }
    GROUP_SLOT* body(U16 id) const
    {
        GROUP_SLOT* g = T_NAV_pGetGroupSlotEX(p, id);
        return g && g->body.u8Status == WPT_STATUS_GROUP_BODY ? g : NULL;
    }
    // Writes a copy: the source may be the slot itself.
    BOOLEAN write(U16 id, const GROUP_SLOT* s) const
    {
        GROUP_SLOT copy;
        memcpy(&copy, s, sizeof copy);
        return T_NAV_bSetGroupSlotEX(p, id, &copy);
    }
    U16 alloc(bool notShared) const { return T_NAV_nAllocGroupSlotEX(p, notShared ? TRUE : FALSE); }
    void release(U16 id) const { T_NAV_vFreeGroupSlotEX(p, id); }
    WAYPOINT* waypoint(U32 s) const { return T_NAV_pGetWaypointEX(p, s); }
    ROUTE* route(U32 r) const { return T_NAV_pGetRouteEX(p, r); }
    TRACK_HEADER* track(U32 t) const { return T_NAV_pGetTrackHeaderEX(p, t); }
    bool notShared(U16 id) const { return T_NAV_bIsNotSharedLinkEX(p, id) != FALSE; }
    // The root of these tables: the store's, or the image's own.
    U16 root() const;
};
const Space kStore{NULL};

GROUP_SLOT* header(U16 id) { return kStore.header(id); }
GROUP_SLOT* body(U16 id) { return kStore.body(id); }
BOOLEAN writeSlot(U16 id, const GROUP_SLOT* p) { return kStore.write(id, p); }

void makeBody(GROUP_SLOT* s, bool notShared, U16 next)
{
    memset(s, 0, sizeof *s);
    s->body.u8Status = WPT_STATUS_GROUP_BODY;
    s->body.bWpNotShared = notShared ? 1 : 0;
    s->body.u16NextIndex = next;
    for (U16& p : s->body.u16Item)
        p = NAV_ID_NONE;
}

bool isOwnTrackId(U16 id)
{
    return NAV_bIsAnyTrackId(id) && (id & NAV_ID_UNIT_MASK) == s_u7UnitID;
}

void setParent(U16 id, U16 parent)
{
    if (!NAV_bIsGroupId(id) || id == s_IdRootGroup)
        return;
    GROUP_SLOT* g = header(id);
    if (g == NULL)
        return;
    GROUP_SLOT copy = *g;
    copy.header.u16ParentIndex = parent;
    writeSlot(id, &copy);
}

// Body that follows `id` in a chain walk, or NAV_ID_NONE at the end.
bool chainEnd(U16 next) { return next == NAV_ID_NONE || next == NAV_ID_ROOT_LOCK_BODY; }

U16 Space::root() const { return image() ? T_NAV_vGetRootGroupIDEx(p) : s_IdRootGroup; }

// "SNDG", NAV_ID_NONE when it is missing.
U32 fetchDefaultGroupItem()
{
    U32 sndg = NAV_ID_NONE;
    BOOLEAN valid = FALSE;
    if (!H_DATABASE_bFetchU32(FCID_SNDG, &sndg, &valid, NULL))
        return NAV_ID_NONE;
    return sndg;
}

// The default group stays the group "SNDG" named when that is still a group
// slot; otherwise the root takes its place. After a start that could not
// read all of the store the group may be one it could not read: "SNDG" then
// keeps naming it, for the start that can.
void keepDefaultGroup(U32 sndg)
{
    if (sndg <= 0xFFFF && T_NAV_pGetGroupSlot((U16)sndg) != NULL) {
        s_DefaultGroupID = (U16)sndg;
        if (fetchDefaultGroupItem() != sndg)
            H_DATABASE_bUpdateValueU32(FCID_SNDG, sndg, P_NORMAL);
    } else {
        s_DefaultGroupID = s_IdRootGroup;
        if (T_NAV_NVRAM_bReadWhole())
            H_DATABASE_bUpdateValueU32(FCID_SNDG, s_IdRootGroup, P_NORMAL);
    }
}

} // namespace

// ---------------------------------------------------------------- services

// Installed at start-up, before the tasks that use the store run.
void T_NAV_GROUP_DATA_vSetServices(const T_NAV_GROUP_DATA_SERVICES* pServices)
{
    s_upper = pServices ? *pServices : T_NAV_GROUP_DATA_SERVICES{};
}

void T_NAV_GROUP_DATA_vInstallServices(void)
{
    static const T_NAV_TWR_GROUP_SERVICES services = {
        T_NAV_GROUP_DATA_vInitGroups,
        T_NAV_GROUP_DATA_bBuildRootGroup,
        T_NAV_GROUP_DATA_u16Getu7UnitID,
        T_NAV_GROUP_DATA_vDisplayGroupNavDataError,
        T_NAV_GROUP_DATA_vScanGroupForGarbageCollectionEX,
        T_NAV_GROUP_DATA_nGetRootGroup,
    };
    T_NAV_TWR_vSetGroupServices(&services);
}

// ---------------------------------------------------------------- tree and root

U16 T_NAV_GROUP_DATA_nGetRootGroup(void) { return s_IdRootGroup; }
U16 T_NAV_GROUP_DATA_vGetRootGroupIndex(void) { return s_IdRootGroup; }
U16 T_NAV_GROUP_DATA_nGetDefaultGroup(void) { return s_DefaultGroupID; }
U16 T_NAV_GROUP_DATA_u16Getu7UnitID(void) { return s_u7UnitID; }
void T_NAV_GROUP_DATA_vDisplayGroupNavDataError(const char* /*pFileName*/, U32 /*nLine*/) {}

void T_NAV_GROUP_DATA_vResetModule(void)
{
    NavLock lock;
    s_IdRootGroup = s_DefaultGroupID = NAV_ID_NONE;
    s_bRootToPutDown = false;
    s_u7UnitID = 0;
    s_keptInRun.clear();
}

namespace {
void putDefaultGroupBack(U32 groupID) { s_DefaultGroupID = (U16)groupID; }
void writeDefaultGroupItem(U32 groupID) { H_DATABASE_bUpdateValueU32(FCID_SNDG, groupID, P_NORMAL); }
} // namespace

BOOLEAN T_NAV_GROUP_DATA_bSetDefaultGroup(U16 groupID)
{
    if ((groupID & 0xC000) != 0xC000 || (groupID & 0x0FFF) > NAV_MAX_WAYPOINTS - 1 || T_NAV_pGetGroupSlot(groupID) == NULL)
        return FALSE;
    // A store batch that is put back takes the default group back with it.
    T_NAV_TWR_vOnRollback(putDefaultGroupBack, s_DefaultGroupID);
    s_DefaultGroupID = groupID;
    T_NAV_TWR_vAfterCommit(writeDefaultGroupItem, groupID);
    return TRUE;
}

BOOLEAN T_NAV_GROUP_DATA_bAddShareLockBody(U16 indexGroup)
{
    if ((indexGroup & 0xC000) != 0xC000 || (indexGroup & 0x0FFF) > NAV_MAX_WAYPOINTS - 1)
        return TRUE;
    NavLock lock;
    GROUP_SLOT* g = T_NAV_pGetGroupSlot(indexGroup);
    if (g == NULL)
        return TRUE;
    U16 a = T_NAV_nAllocGroupSlot(FALSE);
    if (a == NAV_ID_NONE)
        return FALSE;
    U16 b = T_NAV_nAllocGroupSlot(TRUE);
    if (b == NAV_ID_NONE) {
        T_NAV_vFreeGroupSlot(a);
        return FALSE;
    }
    // Bodies first, then the header that leads to them: a cut write leaves
    // unreferenced bodies for the garbage collection, never a dangling link.
    GROUP_SLOT s;
    makeBody(&s, true, NAV_ID_NONE);
    BOOLEAN ok = T_NAV_bSetGroupSlot(b, &s);
    makeBody(&s, false, NAV_ID_ROOT_LOCK_BODY);
    ok = T_NAV_bSetGroupSlot(a, &s) && ok;
    GROUP_SLOT h = *g;
    h.header.u16FirstBodyIndex = a;
    ok = writeSlot(indexGroup, &h) && ok;
    return ok;
}

namespace {

// A new root header in the lowest free shared slot, without bodies; root,
// default group and "SNDG" become its id. NAV_ID_NONE when it could not be
// stored, unless bInMemory lets it stand in memory only.
U16 storeRootHeader(bool bInMemory = false)
{
    GROUP_SLOT h;
    memset(&h, 0, sizeof h);
    h.header.u8Status = WPT_STATUS_GROUP_HEADER;
    h.header.u8Icon = HOME1_ICON;
    h.header.u16ParentIndex = NAV_ID_NONE;
    h.header.u16FirstBodyIndex = NAV_ID_NONE;
    rootName(h.header.sName, sizeof h.header.sName);
    U16 id = T_NAV_nAllocGroupSlot(FALSE);
    if (id == NAV_ID_NONE)
        return NAV_ID_NONE;
    // A write that fails leaves the header in its slot in memory.
    if (!T_NAV_bSetGroupSlot(id, &h) && !(bInMemory && header(id) != NULL))
        return NAV_ID_NONE;
    s_IdRootGroup = s_DefaultGroupID = id;
    H_DATABASE_bUpdateValueU32(FCID_SNDG, id, P_NORMAL);
    return id;
}

} // namespace

BOOLEAN T_NAV_GROUP_DATA_bBuildRootGroup(void)
{
    NavLock lock;
    // While an erase waits nothing can be written, yet the run needs a root
    // to link into: it stands in memory until the erase ends.
    const bool waits = T_NAV_NVRAM_bEraseWaits() != FALSE;
    U16 id = storeRootHeader(waits);
    if (id == NAV_ID_NONE)
        return FALSE;
    s_bRootToPutDown = waits;
    return T_NAV_GROUP_DATA_bAddShareLockBody(id) && !waits ? TRUE : FALSE;
}

void T_NAV_GROUP_DATA_vPutRootDown(void)
{
    NavLock lock;
    if (!s_bRootToPutDown)
        return;
    s_bRootToPutDown = false;
    const GROUP_SLOT* h = header(s_IdRootGroup);
    if (h == NULL)
        return;
    // The bodies first, then the header that leads to them.
    std::vector<U16> bodies;
    for (U16 b = h->header.u16FirstBodyIndex; b != NAV_ID_NONE && bodies.size() < NAV_GROUP_LIST_LIMIT;) {
        const GROUP_SLOT* s = body(b);
        if (s == NULL || std::find(bodies.begin(), bodies.end(), b) != bodies.end())
            break;
        bodies.push_back(b);
        b = s->body.u16NextIndex;
    }
    bool ok = true;
    for (auto it = bodies.rbegin(); it != bodies.rend(); ++it)
        ok = writeSlot(*it, body(*it)) && ok;
    ok = writeSlot(s_IdRootGroup, h) && ok;
    log_me("nav groups: the root built while the store was being erased %s\n", ok ? "is saved" : "could not be saved");
}

BOOLEAN T_NAV_GROUP_DATA_bCreateRootGroupForLoading(void)
{
    NavLock lock;
    return storeRootHeader() != NAV_ID_NONE ? TRUE : FALSE;
}

BOOLEAN T_NAV_GROUP_DATA_bLoadRootGroup(void)
{
    NavLock lock;
    s_IdRootGroup = s_DefaultGroupID = 0;
    H_DATABASE_bUpdateValueU32(FCID_SNDG, 0, P_NORMAL);
    return TRUE;
}

void T_NAV_GROUP_DATA_vReloadGroups(void)
{
    NavLock lock;
    const U32 sndg = fetchDefaultGroupItem();
    if (storeRootHeader() == NAV_ID_NONE)
        return;
    T_NAV_GROUP_DATA_vLinkAllTwrIntoRootGroup();
    keepDefaultGroup(sndg);
}

// The store keeps its root by place, but a card image's root is known by
// its name: a root left in the language it was built in would bring this
// unit's own export back flat, without its groups, and would show the old
// language's word above the waypoint manager.
void T_NAV_GROUP_DATA_vRenameRootGroup(void)
{
    NavLock lock;
    const GROUP_SLOT* g = header(s_IdRootGroup);
    if (g == NULL || g->header.u16ParentIndex != NAV_ID_NONE)
        return;
    GROUP_SLOT h = *g;
    rootName(h.header.sName, sizeof h.header.sName);
    if (memcmp(h.header.sName, g->header.sName, sizeof h.header.sName) != 0)
        writeSlot(s_IdRootGroup, &h);
}

void T_NAV_GROUP_DATA_vLinkAllTwrIntoRootGroup(void)
{
    NavLock lock;
    std::vector<U16> list;
    list.reserve(NAV_MAX_WAYPOINTS);
    auto flush = [&]() {
        if (!list.empty())
            T_NAV_GROUP_DATA_bAddLinks(s_IdRootGroup, list.data(), (U32)list.size());
        list.clear();
    };
    for (U32 kind = 0; kind < 2; kind++) {
        for (U32 s = 0; s < NAV_MAX_WAYPOINTS; s++) {
            const WAYPOINT* w = T_NAV_pGetWaypoint(s);
            U8 st = w->u8Status;
            if ((st == WPT_STATUS_STORED || st == WPT_STATUS_TEMPORARY || st == WPT_STATUS_MOB) && w->bWpNotShared == kind)
                list.push_back((U16)s);
        }
        flush();
    }
    for (U32 kind = 0; kind < 2; kind++) {
        for (U32 r = 0; r < NAV_MAX_ROUTES; r++) {
            const ROUTE* rt = T_NAV_pGetRoute(r);
            // Every route that holds points or a date, 50 points included.
            if (T_NAV_bRouteUsed(rt) && rt->bRtNotShared == kind)
                list.push_back((U16)(NAV_ID_ROUTE_BASE + r));
        }
        flush();
    }
    for (U32 t = 0; t < NAV_MAX_TRACKS; t++)
        if (T_NAV_pGetTrackHeader(t)->u16Count != 0)
            list.push_back((U16)(NAV_ID_TRACK_BASE + s_u7UnitID + t));
    flush();
}

namespace {

// The chain from a header leads on to the root's not-shared chain, as only
// the root's does.
bool leadsToRootLockChain(const GROUP_SLOT* h)
{
    U16 b = h->header.u16FirstBodyIndex;
    for (U32 n = 0; n < NAV_GROUP_LIST_LIMIT && NAV_bIsGroupId(b); n++) {
        if (b == NAV_ID_ROOT_LOCK_BODY)
            return true;
        const GROUP_SLOT* s = body(b);
        if (s == NULL || s->body.u16NextIndex == b)
            return false;
        b = s->body.u16NextIndex;
    }
    return false;
}

// The root at a start: the first header that names no parent. A header
// whose parent could not be written, or a group deleted as the unit went
// off, names none either and may lie below the root: the first such header
// that no body names and whose chain leads on to the not-shared chain is
// taken before it.
U16 findRoot()
{
    std::vector<bool> named(NAV_MAX_WAYPOINTS, false);
    U16 first = NAV_ID_NONE;
    for (U32 s = 0; s < NAV_MAX_WAYPOINTS; s++) {
        const GROUP_SLOT* g = reinterpret_cast<const GROUP_SLOT*>(T_NAV_pGetWaypoint(s));
        if (g->body.u8Status == WPT_STATUS_GROUP_BODY)
            for (U16 id : g->body.u16Item)
                if (NAV_bIsGroupId(id) && id != NAV_ID_ROOT_LOCK_BODY)
                    named[NAV_u32GroupSlot(id)] = true;
    }
    for (U32 s = 0; s < NAV_MAX_WAYPOINTS; s++) {
        const GROUP_SLOT* g = reinterpret_cast<const GROUP_SLOT*>(T_NAV_pGetWaypoint(s));
        if (g->header.u8Status != WPT_STATUS_GROUP_HEADER || g->header.u16ParentIndex != NAV_ID_NONE)
            continue;
        const U16 id = (U16)(NAV_ID_GROUP_BASE + s);
        if (!named[s] && leadsToRootLockChain(g))
            return id;
        if (first == NAV_ID_NONE)
            first = id;
    }
    return first;
}

} // namespace

void T_NAV_GROUP_DATA_vInitGroups(void)
{
    NavLock lock;
    U32 suid = 0;
    BOOLEAN valid = FALSE;
    if (H_DATABASE_bFetchU32(FCID_SUID, &suid, &valid, NULL) && valid && suid <= 0x7C0) {
        s_u7UnitID = (U16)suid;
    } else {
        U32 mdl = 0, enu = 0;
        BOOLEAN v = FALSE;
        H_DATABASE_bFetchU32(FCID_SMDL, &mdl, &v, NULL);
        H_DATABASE_bFetchU32(FCID_SENU, &enu, &v, NULL);
        U64 n = ((U64)mdl << 32) | enu;
        s_u7UnitID = (U16)(((n % 31) + 1) << 6);
        H_DATABASE_bUpdateValueU32(FCID_SUID, s_u7UnitID, P_NORMAL);
    }
    U32 cgrp = 0;
    if (!H_DATABASE_bFetchU32(FCID_CGRP, &cgrp, &valid, NULL))
        H_DATABASE_bUpdateValueU32(FCID_CGRP, 1, P_NORMAL);
    const T_NAV_SERVICES* svc = T_NAV_pGetServices();
    bool upgrading = svc->pfnIsUpgradingToGroupedWaypointManagement && svc->pfnIsUpgradingToGroupedWaypointManagement();
    s_IdRootGroup = NAV_ID_NONE;
    s_bRootToPutDown = false;
    s_keptInRun.clear();
    if (!upgrading)
        s_IdRootGroup = findRoot();
    if (!T_NAV_NVRAM_bReadWhole()) {
        // What the start could not read may be a group, the root itself or
        // what a group names: nothing is renamed, collected, built or
        // deleted, and the store takes no change, until a start reads it.
        log_me("nav groups: the store was not read whole; its groups are left as they are\n");
        T_NAV_TWR_vStatisticWaypointStore(TRUE);
        T_NAV_TWR_vStatisticRouteStore(TRUE);
    } else if (s_IdRootGroup != NAV_ID_NONE) {
        // The language may have changed while the unit was off.
        T_NAV_GROUP_DATA_vRenameRootGroup();
        T_NAV_TWR_vStatisticWaypointStore(TRUE);
        T_NAV_TWR_vStatisticRouteStore(TRUE);
        s_bAtStart = true;
        T_NAV_GROUP_DATA_vScanGroupForGarbageCollection(s_IdRootGroup);
        s_bAtStart = false;
        T_NAV_TWR_vStatisticWaypointStore(TRUE);
        T_NAV_TWR_vStatisticRouteStore(TRUE);
    } else {
        for (U32 s = 0; s < NAV_MAX_WAYPOINTS; s++) {
            U8 st = T_NAV_pGetWaypoint(s)->u8Status;
            if (st == WPT_STATUS_GROUP_HEADER || st == WPT_STATUS_GROUP_BODY || st == WPT_STATUS_RESERVED)
                T_NAV_vDeleteGpWpSlot(s);
        }
        T_NAV_TWR_vStatisticWaypointStore(FALSE);
        T_NAV_TWR_vStatisticRouteStore(FALSE);
        if (T_NAV_GROUP_DATA_bBuildRootGroup() || header(s_IdRootGroup) != NULL) {
            T_NAV_GROUP_DATA_vLinkAllTwrIntoRootGroup();
            keepAfterRebuild();
        }
        T_NAV_TWR_vStatisticWaypointStore(TRUE);
    }
    keepDefaultGroup(fetchDefaultGroupItem());
}

namespace {

U16 newGroupIn(Space sp, const GROUP_HEADER* pNewGroup)
{
    if (pNewGroup == NULL)
        return NAV_ID_NONE;
    NavLock lock;
    U16 id = sp.alloc(pNewGroup->bWpNotShared);
    if (id == NAV_ID_NONE)
        return NAV_ID_NONE;
    GROUP_SLOT s;
    memcpy(&s.header, pNewGroup, sizeof s.header);
    if (!sp.write(id, &s)) {
        sp.release(id);
        return NAV_ID_NONE;
    }
    return id;
}

BOOLEAN modifyGroupIn(Space sp, U16 indexGroup, const GROUP_HEADER* pGroup)
{
    if (pGroup == NULL)
        return FALSE;
    GROUP_SLOT s;
    memcpy(&s.header, pGroup, sizeof s.header);
    return sp.write(indexGroup, &s);
}

BOOLEAN deleteGroupIn(Space sp, U16 indexGroup)
{
    NavLock lock;
    if (T_NAV_pGetGroupSlotEX(sp.p, indexGroup) == NULL)
        return FALSE;
    // Depth first with an explicit stack; each header once, so a group that
    // contains itself further down cannot make this run for ever.
    std::vector<U16> order, stack{indexGroup};
    std::vector<bool> seen(NAV_MAX_WAYPOINTS, false);
    seen[NAV_u32GroupSlot(indexGroup)] = true;
    while (!stack.empty()) {
        U16 g = stack.back();
        stack.pop_back();
        order.push_back(g);
        GROUP_SLOT* h = sp.header(g);
        if (h == NULL)
            continue;
        std::vector<bool> bodySeen(NAV_MAX_WAYPOINTS, false);
        for (U16 b = h->header.u16FirstBodyIndex; b != NAV_ID_NONE;) {
            GROUP_SLOT* bs = sp.body(b);
            U32 slot = NAV_u32GroupSlot(b);
            if (bs == NULL || bodySeen[slot])
                break;
            bodySeen[slot] = true;
            for (U16 item : bs->body.u16Item) {
                U32 cs = NAV_u32GroupSlot(item);
                if (item != NAV_ID_ROOT_LOCK_BODY && cs < NAV_MAX_WAYPOINTS && !seen[cs] && sp.header(item)) {
                    seen[cs] = true;
                    stack.push_back(item);
                }
            }
            b = bs->body.u16NextIndex;
        }
    }
    for (auto it = order.rbegin(); it != order.rend(); ++it)
        sp.release(*it);
    return TRUE;
}

} // namespace

U16 T_NAV_GROUP_DATA_nNewGroup(const GROUP_HEADER* pNewGroup) { return newGroupIn(kStore, pNewGroup); }

U16 T_NAV_GROUP_DATA_nNewGroupEX(NAV_DATA_SPACE* pData, const GROUP_HEADER* pNewGroup)
{
    return newGroupIn(Space{pData}, pNewGroup);
}

BOOLEAN T_NAV_GROUP_DATA_bModifyGroup(U16 indexGroup, const GROUP_HEADER* pGroup)
{
    return modifyGroupIn(kStore, indexGroup, pGroup);
}

BOOLEAN T_NAV_GROUP_DATA_bModifyGroupEX(NAV_DATA_SPACE* pData, U16 indexGroup, const GROUP_HEADER* pGroup)
{
    return modifyGroupIn(Space{pData}, indexGroup, pGroup);
}

BOOLEAN T_NAV_GROUP_DATA_bDeleteGroup(U16 indexGroup) { return deleteGroupIn(kStore, indexGroup); }

BOOLEAN T_NAV_GROUP_DATA_bDeleteGroupEX(NAV_DATA_SPACE* pData, U16 indexGroup)
{
    BOOLEAN done = deleteGroupIn(Space{pData}, indexGroup);
    return pData == NULL ? TRUE : done;
}

namespace {

// Searches the tree from the root with an explicit stack: every group and
// body once, at most 100,000 steps.
bool searchTree(U16 id, bool visibleOnly)
{
    if (s_IdRootGroup == NAV_ID_NONE)
        return false;
    U32 steps = 0;
    std::vector<bool> seen(NAV_MAX_WAYPOINTS, false);
    std::vector<U16> stack{s_IdRootGroup};
    seen[NAV_u32GroupSlot(s_IdRootGroup)] = true;
    while (!stack.empty()) {
        U16 g = stack.back();
        stack.pop_back();
        if (++steps >= 100000)
            return false;
        GROUP_SLOT* h = header(g);
        if (h == NULL || (visibleOnly && h->header.bHide))
            continue;
        for (U16 b = h->header.u16FirstBodyIndex; b != NAV_ID_NONE;) {
            if (++steps >= 100000)
                return false;
            GROUP_SLOT* bs = body(b);
            U32 slot = NAV_u32GroupSlot(b);
            if (bs == NULL || (seen[slot] && b != g))
                break;
            seen[slot] = true;
            for (U16 item : bs->body.u16Item) {
                if (++steps >= 100000)
                    return false;
                if (item == NAV_ID_NONE)
                    continue;
                if (item == id)
                    return true;
                U32 cs = NAV_u32GroupSlot(item);
                if (cs < NAV_MAX_WAYPOINTS && item != NAV_ID_ROOT_LOCK_BODY) {
                    if (!seen[cs]) {
                        seen[cs] = true;
                        stack.push_back(item);
                    }
                } else if (NAV_bIsWaypointId(id) && NAV_bIsRouteId(item)) {
                    const ROUTE* r = T_NAV_pGetRoute(NAV_u32RouteIndex(item));
                    if (r->nCount < 1 || r->nCount > NAV_MAX_ROUTE_POINTS || (visibleOnly && r->bHide))
                        continue;
                    for (U32 p = 0; p < r->nCount; p++) {
                        steps++;
                        if (r->anWaypoint[p] == id)
                            return true;
                    }
                }
            }
            b = bs->body.u16NextIndex;
        }
    }
    return false;
}

} // namespace

BOOLEAN T_NAV_GROUP_DATA_bIsInAnyGroup(U16 id)
{
    NavLock lock;
    return searchTree(id, false) ? TRUE : FALSE;
}

BOOLEAN T_NAV_GROUP_DATA_bIsInAnyVisibleGroup(U16 id)
{
    NavLock lock;
    return searchTree(id, true) ? TRUE : FALSE;
}

BOOLEAN T_NAV_GROUP_DATA_bChangeu7UnitID(U16 u7UnitID)
{
    if (s_IdRootGroup == NAV_ID_NONE || header(s_IdRootGroup) == NULL)
        return FALSE;
    NavLock lock;
    U16 old = s_u7UnitID;
    // Every body of the table: what the tree reaches and nothing else holds
    // track ids, and every body is visited once.
    for (U32 s = 0; s < NAV_MAX_WAYPOINTS; s++) {
        GROUP_SLOT* b = reinterpret_cast<GROUP_SLOT*>(T_NAV_pGetWaypoint(s));
        if (b->body.u8Status != WPT_STATUS_GROUP_BODY)
            continue;
        for (U16& item : b->body.u16Item)
            if (NAV_bIsAnyTrackId(item) && (item & NAV_ID_UNIT_MASK) == old)
                item = (U16)(NAV_ID_TRACK_BASE + u7UnitID + NAV_u32TrackIndex(item));
    }
    s_u7UnitID = u7UnitID;
    H_DATABASE_bUpdateValueU32(FCID_SUID, u7UnitID, P_NORMAL);
    return TRUE;
}

U16 T_NAV_GROUP_DATA_nGetGroupChildList(U16, U16, U16*, U32) { return 0; }

// ---------------------------------------------------------------- links

BOOLEAN T_NAV_GROUP_DATA_bIsUniqueLinkedGroupBodyEX(const NAV_DATA_SPACE* pData, U16 groupBody)
{
    if (groupBody == NAV_ID_NONE)
        return TRUE;
    U32 slot = NAV_u32GroupSlot(groupBody);
    if (slot >= NAV_MAX_WAYPOINTS)
        return FALSE;
    const WAYPOINT* w = NULL;
    if (pData != NULL)
        w = (pData->pWaypoint != NULL && slot < pData->u16WaypointCount) ? &pData->pWaypoint[slot] : NULL;
    else
        w = T_NAV_pGetWaypoint(slot);
    if (w == NULL)
        return pData != NULL && groupBody == NAV_ID_ROOT_LOCK_BODY ? TRUE : FALSE;
    if (w->u8Status != WPT_STATUS_GROUP_BODY)
        return FALSE;
    if (s_u16GroupBodyArray.contains(groupBody))
        return FALSE;
    return s_u16GroupBodyArray.add(groupBody) ? TRUE : FALSE;
}

namespace {

// Appends a waypoint to a route. The store copies a waypoint of the other
// shared state, refuses a repeat of the last point and saves the route; an
// image takes each waypoint once and keeps the route in memory.
BOOLEAN routeAppend(Space sp, U16 indexRoute, U16 indexWaypointToAdd)
{
    if (indexWaypointToAdd >= NAV_MAX_WAYPOINTS || !NAV_bIsRouteId(indexRoute))
        return FALSE;
    U32 ri = NAV_u32RouteIndex(indexRoute);
    if (!sp.image() && T_NAV_bIsNotSharedLink(indexRoute) != T_NAV_bIsNotSharedLink(indexWaypointToAdd) &&
        T_NAV_bHasSameContentLinkInTargetRoute(indexRoute, indexWaypointToAdd))
        return FALSE;
    NavLock lock;
    ROUTE* pr = sp.route(ri);
    const WAYPOINT* w = sp.waypoint(indexWaypointToAdd);
    if (pr == NULL || w == NULL || pr->nCount >= NAV_MAX_ROUTE_POINTS)
        return FALSE;
    ROUTE r = *pr;
    U16 slot = indexWaypointToAdd;
    if (sp.image()) {
        for (U32 p = 0; p < r.nCount; p++)
            if (r.anWaypoint[p] == slot)
                return FALSE;
    } else {
        if (!T_NAV_bRouteUsed(&r))
            return FALSE;
        if (w->bWpNotShared != r.bRtNotShared) {
            WAYPOINT copy = *w;
            copy.bWpNotShared = r.bRtNotShared;
            if (copy.u8Status == WPT_STATUS_TEMPORARY)
                copy.u8Status = WPT_STATUS_STORED;
            slot = T_NAV_nAddWaypoint(&copy, TRUE);
            if (slot == NAV_ID_NONE)
                return FALSE;
            w = T_NAV_pGetWaypoint(slot);
        }
        if (r.nCount > 0) {
            const WAYPOINT* last = T_NAV_pGetWaypoint(r.anWaypoint[r.nCount - 1]);
            if (last != NULL && T_NAV_bWaypointCompare(last, w))
                return FALSE;
        }
    }
    const ROUTE before = *pr;
    r.anWaypoint[r.nCount] = slot;
    r.nCount = r.nCount + 1;
    if (T_NAV_vSaveRouteEX(sp.p, ri, &r, FALSE))
        return TRUE;
    // Not on flash: memory keeps the route flash holds.
    if (ROUTE* now = sp.route(ri))
        *now = before;
    return FALSE;
}

// Removes the first occurrence of a waypoint from a route.
BOOLEAN routeRemove(Space sp, U16 indexRoute, U16 indexWaypointToRemove)
{
    if (!NAV_bIsRouteId(indexRoute))
        return FALSE;
    NavLock lock;
    U32 ri = NAV_u32RouteIndex(indexRoute);
    const ROUTE* pr = sp.route(ri);
    if (pr == NULL)
        return FALSE;
    ROUTE r = *pr;
    if (r.nCount == 0 || r.nCount > NAV_MAX_ROUTE_POINTS)
        return FALSE;
    U32 at = 0;
    while (at < r.nCount && r.anWaypoint[at] != indexWaypointToRemove)
        at++;
    if (at >= r.nCount)
        return FALSE;
    memmove(&r.anWaypoint[at], &r.anWaypoint[at + 1], (r.nCount - at - 1) * sizeof(U16));
    r.anWaypoint[r.nCount - 1] = NAV_ID_NONE;
    r.nCount = r.nCount - 1;
    // Refused by the flash: the route stays as flash holds it.
    return T_NAV_vSaveRouteEX(sp.p, ri, &r, FALSE);
}

// The group slots a link has changed, as they were, and the bodies it made:
// when one of its writes fails they are put back in memory and the new
// bodies freed, so that memory holds what flash holds. A member left behind
// in memory only would be collected at the next start, would stop the same
// slot from being linked again once reused, and would reach flash with the
// next write of its body.
class LinkUndo {
public:
    explicit LinkUndo(Space sp) : m_sp(sp) {}
    void keep(U16 id)
    {
        if (const GROUP_SLOT* g = T_NAV_pGetGroupSlotEX(m_sp.p, id))
            m_kept.push_back({id, *g});
    }
    void made(U16 id) { m_made.push_back(id); }
    // What was written so far is whole as flash holds it: a later failure
    // keeps it rather than undo it in memory only.
    void settled()
    {
        m_kept.clear();
        m_made.clear();
    }
    BOOLEAN fail()
    {
        for (auto it = m_kept.rbegin(); it != m_kept.rend(); ++it)
            if (GROUP_SLOT* g = T_NAV_pGetGroupSlotEX(m_sp.p, it->first))
                *g = it->second;
        for (U16 id : m_made)
            m_sp.release(id);
        return FALSE;
    }

private:
    Space m_sp;
    std::vector<std::pair<U16, GROUP_SLOT>> m_kept;
    std::vector<U16> m_made;
};

// Puts id into a group: the first empty place of its chain, or a new body.
// The root's not-shared members go into the chain from slot 2999. In the
// store a linked group learns its parent; in an image a chain that meets a
// body twice is cut there. FALSE leaves the group as it was.
BOOLEAN linkIntoChain(Space sp, U16 indexGroup, U16 id)
{
    GROUP_SLOT* hdr = sp.header(indexGroup);
    if (hdr == NULL)
        return FALSE;
    LinkUndo undo(sp);
    bool isRoot = indexGroup == sp.root();
    U16 start = isRoot && sp.notShared(id) ? NAV_ID_ROOT_LOCK_BODY : hdr->header.u16FirstBodyIndex;
    if (isRoot && !sp.notShared(id) && hdr->header.u16FirstBodyIndex == NAV_ID_ROOT_LOCK_BODY) {
        U16 nb = sp.alloc(false);
        if (nb == NAV_ID_NONE)
            return FALSE;
        undo.made(nb);
        GROUP_SLOT s;
        makeBody(&s, false, NAV_ID_ROOT_LOCK_BODY);
        if (!sp.write(nb, &s))
            return undo.fail();
        GROUP_SLOT h = *sp.header(indexGroup);
        h.header.u16FirstBodyIndex = nb;
        undo.keep(indexGroup);
        if (!sp.write(indexGroup, &h))
            return undo.fail();
        // The root now leads to an empty body on flash; it stays even when
        // the item's write fails, or the root would lead to no body.
        undo.settled();
        start = nb;
    }
    hdr = sp.header(indexGroup);
    s_u16GroupBodyArray.reset(start);
    U16 emptyBody = NAV_ID_NONE, last = NAV_ID_NONE;
    int emptyPlace = -1;
    for (U16 b = start; b != NAV_ID_NONE;) {
        GROUP_SLOT* bs = sp.body(b);
        if (bs == NULL)
            break;
        last = b;
        if (bs->body.u16NextIndex == b)
            break;
        for (int p = 0; p < 12; p++) {
            if (bs->body.u16Item[p] == id)
                return FALSE;
            if (bs->body.u16Item[p] == NAV_ID_NONE && emptyPlace < 0) {
                emptyBody = b;
                emptyPlace = p;
            }
        }
        U16 next = bs->body.u16NextIndex;
        if (chainEnd(next))
            break;
        if (!T_NAV_GROUP_DATA_bIsUniqueLinkedGroupBodyEX(sp.p, next)) {
            if (sp.image())
                bs->body.u16NextIndex = NAV_ID_NONE;
            break;
        }
        b = next;
    }
    if (emptyPlace >= 0) {
        GROUP_SLOT s = *sp.body(emptyBody);
        s.body.u16Item[emptyPlace] = id;
        undo.keep(emptyBody);
        if (!sp.write(emptyBody, &s))
            return undo.fail();
        if (!sp.image())
            setParent(id, indexGroup);
        return TRUE;
    }
    bool hasBody = start != NAV_ID_NONE;
    bool bit;
    if (last == NAV_ID_ROOT_LOCK_BODY)
        bit = true;
    else if (!hasBody)
        bit = hdr->header.bWpNotShared;
    else if (last == NAV_ID_NONE)
        return FALSE;
    else
        bit = sp.body(last)->body.bWpNotShared;
    if (hasBody) {
        U16 lastNext = sp.body(last)->body.u16NextIndex;
        if (!chainEnd(lastNext))
            return FALSE;
    }
    U16 nb = sp.alloc(bit);
    if (nb == NAV_ID_NONE)
        return undo.fail();
    undo.made(nb);
    GROUP_SLOT s;
    makeBody(&s, bit, (isRoot && !bit) ? NAV_ID_ROOT_LOCK_BODY : NAV_ID_NONE);
    s.body.u16Item[0] = id;
    // The new body is written before anything leads to it.
    if (!sp.write(nb, &s))
        return undo.fail();
    BOOLEAN ok;
    if (!hasBody) {
        GROUP_SLOT h = *sp.header(indexGroup);
        h.header.u16FirstBodyIndex = nb;
        undo.keep(indexGroup);
        ok = sp.write(indexGroup, &h);
    } else {
        GROUP_SLOT l = *sp.body(last);
        l.body.u16NextIndex = nb;
        undo.keep(last);
        ok = sp.write(last, &l);
    }
    if (!ok)
        return undo.fail();
    if (!sp.image())
        setParent(id, indexGroup);
    return TRUE;
}

} // namespace

BOOLEAN T_NAV_GROUP_DATA_bRouteAddLink(U16 indexRoute, U16 indexWaypointToAdd)
{
    return routeAppend(kStore, indexRoute, indexWaypointToAdd);
}

// The import fills a route it stored beforehand with its whole point count:
// each point goes to the place *pIndex names, and a point equal to the one
// before it is dropped and taken off that count.
BOOLEAN T_NAV_GROUP_DATA_bRouteAddLinkOnline(U16 indexRoute, U16 indexWaypointToAdd, U32 nCount, U32* pIndex,
                                             U16* pLastIndex)
{
    if (indexWaypointToAdd >= NAV_MAX_WAYPOINTS) {
        const T_NAV_SERVICES* svc = T_NAV_pGetServices();
        if (svc->pfnSetNavUIRawNoteWithTimeout != nullptr)
            svc->pfnSetNavUIRawNoteWithTimeout("CANNOT ADD this data!", 2);
        return FALSE;
    }
    if (!NAV_bIsRouteId(indexRoute) || pIndex == nullptr || pLastIndex == nullptr)
        return FALSE;
    if (T_NAV_bIsNotSharedLink(indexRoute) != T_NAV_bIsNotSharedLink(indexWaypointToAdd) &&
        T_NAV_bHasSameContentLinkInTargetRoute(indexRoute, indexWaypointToAdd))
        return FALSE;
    NavLock lock;
    const U32 ri = NAV_u32RouteIndex(indexRoute);
    const ROUTE* pr = T_NAV_pGetRoute(ri);
    const WAYPOINT* w = T_NAV_pGetWaypoint(indexWaypointToAdd);
    // The place must lie inside the route's points.
    if (pr == nullptr || w == nullptr || *pIndex >= NAV_MAX_ROUTE_POINTS)
        return FALSE;
    ROUTE r = *pr;
    U16 slot = indexWaypointToAdd;
    if (w->bWpNotShared != r.bRtNotShared) {
        WAYPOINT copy = *w;
        copy.bWpNotShared = r.bRtNotShared;
        slot = T_NAV_nAddWaypoint(&copy, TRUE);
        if (slot == NAV_ID_NONE)
            return FALSE;
        w = T_NAV_pGetWaypoint(slot);
    }
    if (nCount != 0) {
        const WAYPOINT* last = *pLastIndex < NAV_MAX_WAYPOINTS ? T_NAV_pGetWaypoint(*pLastIndex) : nullptr;
        if (last != nullptr && T_NAV_bWaypointCompare(last, w)) {
            if (r.nCount > 0) {
                r.nCount = r.nCount - 1;
                T_NAV_vRouteStore(ri, &r, TRUE, FALSE);
            }
            return FALSE;
        }
    }
    r.anWaypoint[*pIndex] = slot;
    *pIndex = *pIndex + 1;
    *pLastIndex = slot;
    return T_NAV_vRouteStore(ri, &r, TRUE, FALSE);
}

BOOLEAN T_NAV_GROUP_DATA_bRouteAddLinkEX(NAV_DATA_SPACE* pData, U16 indexRoute, U16 indexWaypointToAdd)
{
    BOOLEAN added = routeAppend(Space{pData}, indexRoute, indexWaypointToAdd);
    return pData == NULL ? TRUE : added;
}

BOOLEAN T_NAV_GROUP_DATA_bRouteRemoveLink(U16 indexRoute, U16 indexWaypointToRemove)
{
    return routeRemove(kStore, indexRoute, indexWaypointToRemove);
}

BOOLEAN T_NAV_GROUP_DATA_bRouteRemoveLinkEX(NAV_DATA_SPACE* pData, U16 indexRoute, U16 indexWaypointToRemove)
{
    BOOLEAN removed = routeRemove(Space{pData}, indexRoute, indexWaypointToRemove);
    return pData == NULL ? FALSE : removed;
}

BOOLEAN T_NAV_GROUP_DATA_bAddLink(U16 indexGroup, U16 indexLinkToAdd)
{
    if (NAV_bIsRouteId(indexGroup)) {
        if (indexLinkToAdd >= NAV_MAX_WAYPOINTS)
            return FALSE;
        U8 st = T_NAV_pGetWaypoint(indexLinkToAdd)->u8Status;
        if (st == WPT_STATUS_FREE || st == WPT_STATUS_GROUP_HEADER || st == WPT_STATUS_GROUP_BODY)
            return FALSE;
        return T_NAV_GROUP_DATA_bRouteAddLink(indexGroup, indexLinkToAdd);
    }
    if (!NAV_bIsGroupId(indexGroup) || indexGroup == NAV_ID_ROOT_LOCK_BODY)
        return FALSE;
    if (!T_NAV_GROUP_DATA_bIsValidGroupNavData(indexLinkToAdd) || indexLinkToAdd == s_IdRootGroup ||
        T_NAV_bHasSameContentLinkInTargetGroup(indexGroup, indexLinkToAdd))
        return FALSE;
    NavLock lock;
    GROUP_SLOT* hdr = header(indexGroup);
    if (hdr == NULL)
        return FALSE;
    U16 id = indexLinkToAdd;
    if (indexGroup != s_IdRootGroup && !NAV_bIsAnyTrackId(id)) {
        const T_NAV_SERVICES* svc = T_NAV_pGetServices();
        U16 answer =
            svc->pfnCopyContentForAddLink ? svc->pfnCopyContentForAddLink(hdr->header.bWpNotShared, indexGroup, id) : id;
        // No copy could be made (store full): nothing was linked.
        if (answer == NAV_ID_NONE)
            return FALSE;
        if (NAV_bIsGroupId(id) && answer != id)
            return TRUE;
        if ((T_NAV_bIsNotSharedLink(answer) ? 1 : 0) != hdr->header.bWpNotShared)
            return TRUE;
        id = answer;
    }
    return linkIntoChain(kStore, indexGroup, id);
}

BOOLEAN T_NAV_GROUP_DATA_bAddLinkEX(NAV_DATA_SPACE* pData, U16 indexGroup, U16 indexLinkToAdd)
{
    if (pData == NULL) {
        T_NAV_GROUP_DATA_bAddLink(indexGroup, indexLinkToAdd);
        return TRUE;
    }
    if (NAV_bIsRouteId(indexGroup))
        return T_NAV_GROUP_DATA_bRouteAddLinkEX(pData, indexGroup, indexLinkToAdd);
    if (!NAV_bIsGroupId(indexGroup) || indexGroup == NAV_ID_ROOT_LOCK_BODY || indexLinkToAdd == NAV_ID_NONE)
        return FALSE;
    NavLock lock;
    return linkIntoChain(Space{pData}, indexGroup, indexLinkToAdd);
}

BOOLEAN T_NAV_GROUP_DATA_bAddLinks(U16 indexGroup, U16* pLinksToAdd, U32 nLinksToAdd)
{
    if (nLinksToAdd == 0 || pLinksToAdd == NULL)
        return FALSE;
    if (NAV_bIsRouteId(indexGroup)) {
        for (U32 i = 0; i < nLinksToAdd; i++)
            if (!T_NAV_GROUP_DATA_bRouteAddLink(indexGroup, pLinksToAdd[i]))
                return FALSE;
        return TRUE;
    }
    if (!NAV_bIsGroupId(indexGroup) || indexGroup == NAV_ID_ROOT_LOCK_BODY)
        return FALSE;
    NavLock lock;
    GROUP_SLOT* hdr = header(indexGroup);
    if (hdr == NULL)
        return FALSE;
    bool isRoot = indexGroup == s_IdRootGroup;
    U16 start = (isRoot && T_NAV_bIsNotSharedLink(pLinksToAdd[0])) ? NAV_ID_ROOT_LOCK_BODY
                                                                    : hdr->header.u16FirstBodyIndex;
    // First walk: what is already a member leaves the list. A chain that
    // leads to no body takes no new body: past the break may lie members
    // only that link leads to.
    s_u16GroupBodyArray.reset(start);
    U16 firstEmpty = NAV_ID_NONE, last = NAV_ID_NONE;
    bool endsWhole = true;
    for (U16 b = start; b != NAV_ID_NONE;) {
        GROUP_SLOT* bs = body(b);
        if (bs == NULL) {
            endsWhole = false;
            break;
        }
        last = b;
        for (U16 item : bs->body.u16Item) {
            if (item == NAV_ID_NONE) {
                if (firstEmpty == NAV_ID_NONE)
                    firstEmpty = b;
                continue;
            }
            for (U32 i = 0; i < nLinksToAdd; i++)
                if (pLinksToAdd[i] == item)
                    pLinksToAdd[i] = NAV_ID_NONE;
        }
        U16 next = bs->body.u16NextIndex;
        if (chainEnd(next))
            break;
        if (next == b || !T_NAV_GROUP_DATA_bIsUniqueLinkedGroupBodyEX(NULL, next)) {
            endsWhole = false;
            break;
        }
        b = next;
    }
    U32 i = 0;
    auto nextEntry = [&]() {
        while (i < nLinksToAdd && pLinksToAdd[i] == NAV_ID_NONE)
            i++;
        return i < nLinksToAdd;
    };
    if (!nextEntry())
        return TRUE;
    // Second walk: fill the empty places from the first body that has one.
    // A write that fails leaves the body as flash holds it, and the rest
    // unlinked.
    if (firstEmpty != NAV_ID_NONE) {
        s_u16GroupBodyArray.reset(firstEmpty);
        for (U16 b = firstEmpty; b != NAV_ID_NONE;) {
            const GROUP_SLOT was = *body(b);
            GROUP_SLOT s = was;
            const U32 from = i;
            bool changed = false;
            for (U16& item : s.body.u16Item)
                if (item == NAV_ID_NONE && nextEntry()) {
                    item = pLinksToAdd[i++];
                    changed = true;
                }
            if (changed) {
                if (!writeSlot(b, &s)) {
                    *body(b) = was;
                    return FALSE;
                }
                for (U32 k = from; k < i; k++)
                    if (pLinksToAdd[k] != NAV_ID_NONE)
                        setParent(pLinksToAdd[k], indexGroup);
            }
            if (!nextEntry())
                return TRUE;
            U16 next = s.body.u16NextIndex;
            if (chainEnd(next) || body(next) == NULL || !T_NAV_GROUP_DATA_bIsUniqueLinkedGroupBodyEX(NULL, next))
                break;
            b = next;
        }
    }
    if (!endsWhole)
        return FALSE;
    // New bodies at the end of the chain: each written before anything
    // leads to it.
    while (nextEntry()) {
        bool hasBody = start != NAV_ID_NONE && last != NAV_ID_NONE;
        bool bit = last == NAV_ID_ROOT_LOCK_BODY ? true : (hasBody ? body(last)->body.bWpNotShared : hdr->header.bWpNotShared);
        U16 nb = T_NAV_nAllocGroupSlot(bit ? TRUE : FALSE);
        if (nb == NAV_ID_NONE)
            return FALSE;
        GROUP_SLOT s;
        makeBody(&s, bit, (isRoot && !bit) ? NAV_ID_ROOT_LOCK_BODY : NAV_ID_NONE);
        const U32 from = i;
        for (U16& item : s.body.u16Item) {
            if (!nextEntry())
                break;
            item = pLinksToAdd[i++];
        }
        if (!T_NAV_bSetGroupSlot(nb, &s)) {
            T_NAV_vFreeGroupSlot(nb);
            return FALSE;
        }
        const U16 leader = hasBody ? last : indexGroup;
        const GROUP_SLOT was = *T_NAV_pGetGroupSlot(leader);
        GROUP_SLOT l = was;
        if (hasBody)
            l.body.u16NextIndex = nb;
        else
            l.header.u16FirstBodyIndex = nb;
        if (!writeSlot(leader, &l)) {
            *T_NAV_pGetGroupSlot(leader) = was;
            T_NAV_vFreeGroupSlot(nb);
            return FALSE;
        }
        for (U32 k = from; k < i; k++)
            setParent(pLinksToAdd[k], indexGroup);
        if (!hasBody)
            start = nb;
        last = nb;
    }
    return TRUE;
}

namespace {

// Clears the first place holding the item; a body left empty is unchained
// and freed unless the root's chains need it. In the store a stale
// reference to a vanished group is passed over (the garbage collection
// writes those bodies).
BOOLEAN unlinkFromChain(Space sp, U16 indexGroup, U16 indexLinkToRemove)
{
    GROUP_SLOT* hdr = sp.header(indexGroup);
    if (hdr == NULL)
        return FALSE;
    U16 start = (indexGroup == sp.root() && sp.notShared(indexLinkToRemove)) ? NAV_ID_ROOT_LOCK_BODY
                                                                             : hdr->header.u16FirstBodyIndex;
    s_u16GroupBodyArray.reset(start);
    U16 prev = NAV_ID_NONE;
    for (U16 b = start; b != NAV_ID_NONE;) {
        GROUP_SLOT* bs = sp.body(b);
        if (bs == NULL)
            return FALSE;
        int at = -1;
        for (int p = 0; p < 12 && at < 0; p++)
            if (bs->body.u16Item[p] == indexLinkToRemove)
                at = p;
        if (at >= 0) {
            bool groupish = NAV_bIsGroupId(indexLinkToRemove) || indexLinkToRemove == s_DefaultGroupID;
            bool stale = !sp.image() && groupish && T_NAV_pGetGroupSlot(indexLinkToRemove) == NULL;
            if (stale) {
                bs->body.u16Item[at] = NAV_ID_NONE;
            } else {
                GROUP_SLOT cleared = *bs;
                cleared.body.u16Item[at] = NAV_ID_NONE;
                bool empty = true;
                for (U16 item : cleared.body.u16Item)
                    empty = empty && item == NAV_ID_NONE;
                U16 next = cleared.body.u16NextIndex;
                // A write that fails changes nothing: memory stays as flash
                // holds it, and the body stays in its chain.
                if (empty && b != NAV_ID_ROOT_LOCK_BODY && next != NAV_ID_ROOT_LOCK_BODY) {
                    const U16 leader = prev == NAV_ID_NONE ? indexGroup : prev;
                    GROUP_SLOT* lp = T_NAV_pGetGroupSlotEX(sp.p, leader);
                    const GROUP_SLOT was = *lp;
                    GROUP_SLOT l = was;
                    if (prev == NAV_ID_NONE)
                        l.header.u16FirstBodyIndex = next;
                    else
                        l.body.u16NextIndex = next;
                    if (!sp.write(leader, &l)) {
                        if (GROUP_SLOT* now = T_NAV_pGetGroupSlotEX(sp.p, leader))
                            *now = was;
                        return FALSE;
                    }
                    sp.release(b);
                    return TRUE;
                }
                const GROUP_SLOT was = *bs;
                if (!sp.write(b, &cleared)) {
                    if (GROUP_SLOT* now = sp.body(b))
                        *now = was;
                    return FALSE;
                }
                return TRUE;
            }
        }
        U16 next = bs->body.u16NextIndex;
        if (chainEnd(next))
            return FALSE;
        if (next == b || !T_NAV_GROUP_DATA_bIsUniqueLinkedGroupBodyEX(sp.p, next)) {
            bs->body.u16NextIndex = NAV_ID_NONE;
            return FALSE;
        }
        prev = b;
        b = next;
    }
    return FALSE;
}

BOOLEAN replaceInChain(Space sp, U16 indexGroup, U16 indexLinkToRemove, U16 indexLinkToAdd)
{
    NavLock lock;
    GROUP_SLOT* hdr = sp.header(indexGroup);
    if (hdr == NULL)
        return FALSE;
    s_u16GroupBodyArray.reset(hdr->header.u16FirstBodyIndex);
    for (U16 b = hdr->header.u16FirstBodyIndex; b != NAV_ID_NONE;) {
        GROUP_SLOT* bs = sp.body(b);
        if (bs == NULL)
            return FALSE;
        for (U16 item : bs->body.u16Item)
            if (item == indexLinkToRemove) {
                const GROUP_SLOT was = *bs;
                GROUP_SLOT s = was;
                for (U16& it : s.body.u16Item)
                    if (it == indexLinkToRemove) {
                        it = indexLinkToAdd;
                        break;
                    }
                if (sp.write(b, &s))
                    return TRUE;
                // Refused by the flash: the body stays as flash holds it.
                if (GROUP_SLOT* now = sp.body(b))
                    *now = was;
                return FALSE;
            }
        U16 next = bs->body.u16NextIndex;
        if (next == b || !T_NAV_GROUP_DATA_bIsUniqueLinkedGroupBodyEX(sp.p, next))
            return FALSE;
        b = next;
    }
    return FALSE;
}

} // namespace

BOOLEAN T_NAV_GROUP_DATA_bRemoveLink(U16 indexGroup, U16 indexLinkToRemove)
{
    if (NAV_bIsRouteId(indexGroup))
        return T_NAV_GROUP_DATA_bRouteRemoveLink(indexGroup, indexLinkToRemove);
    if (!NAV_bIsGroupId(indexGroup) || indexGroup == NAV_ID_ROOT_LOCK_BODY)
        return FALSE;
    NavLock lock;
    return unlinkFromChain(kStore, indexGroup, indexLinkToRemove);
}

BOOLEAN T_NAV_GROUP_DATA_bRemoveLinkEX(NAV_DATA_SPACE* pData, U16 indexGroup, U16 indexLinkToRemove)
{
    if (pData == NULL) {
        T_NAV_GROUP_DATA_bRemoveLink(indexGroup, indexLinkToRemove);
        return FALSE;
    }
    if (NAV_bIsRouteId(indexGroup))
        return T_NAV_GROUP_DATA_bRouteRemoveLinkEX(pData, indexGroup, indexLinkToRemove);
    if (!NAV_bIsGroupId(indexGroup) || indexGroup == NAV_ID_ROOT_LOCK_BODY)
        return FALSE;
    NavLock lock;
    return unlinkFromChain(Space{pData}, indexGroup, indexLinkToRemove);
}

BOOLEAN T_NAV_GROUP_DATA_bRemoveLinks(U16, U16*, U32) { return FALSE; }

BOOLEAN T_NAV_GROUP_DATA_bReplaceLink(U16 indexGroup, U16 indexLinkToRemove, U16 indexLinkToAdd)
{
    return replaceInChain(kStore, indexGroup, indexLinkToRemove, indexLinkToAdd);
}

BOOLEAN T_NAV_GROUP_DATA_bReplaceLinkEX(NAV_DATA_SPACE* pData, U16 indexGroup, U16 indexLinkToRemove, U16 indexLinkToAdd)
{
    BOOLEAN replaced = replaceInChain(Space{pData}, indexGroup, indexLinkToRemove, indexLinkToAdd);
    return pData == NULL ? FALSE : replaced;
}

// ---------------------------------------------------------------- checks and garbage collection

BOOLEAN T_NAV_GROUP_DATA_bIsValidGroupNavData(U16 id)
{
    if (id == NAV_ID_NONE)
        return FALSE;
    if ((id & 0xC000) == 0xC000 && (id & 0x0FFF) <= NAV_MAX_WAYPOINTS - 1) {
        U8 st = T_NAV_pGetWaypoint(id & 0x3FFF) ? T_NAV_pGetWaypoint(id & 0x3FFF)->u8Status : 0;
        return st == WPT_STATUS_GROUP_HEADER || st == WPT_STATUS_GROUP_BODY ? TRUE : FALSE;
    }
    if (NAV_bIsWaypointId(id)) {
        const WAYPOINT* w = T_NAV_pGetWaypoint(id);
        U8 st = w->u8Status;
        return (st == WPT_STATUS_STORED || st == WPT_STATUS_TEMPORARY || st == WPT_STATUS_MOB) && w->u32DateTime != 0
                   ? TRUE
                   : FALSE;
    }
    if (NAV_bIsRouteId(id)) {
        const ROUTE* r = T_NAV_pGetRoute(NAV_u32RouteIndex(id));
        return T_NAV_bRouteUsed(r) && r->u32DateTime != 0 ? TRUE : FALSE;
    }
    if (NAV_bIsAnyTrackId(id)) {
        if ((id & NAV_ID_UNIT_MASK) != s_u7UnitID)
            return TRUE;
        const TRACK_HEADER* h = T_NAV_pGetTrackHeader(NAV_u32TrackIndex(id));
        return h->u16Count != 0 && h->u32DateTime != 0 && h->sName[0] != 0 ? TRUE : FALSE;
    }
    return FALSE;
}

namespace {

U8 s_checkBlock[NAV_MAX_WAYPOINTS + NAV_MAX_ROUTES + NAV_MAX_TRACKS];
U8* s_pCheckBuffer = NULL;
U8* s_pWapointCheckBuffer = NULL;
U8* s_pRouteCheckBuffer = NULL;
U8* s_pTrackCheckBuffer = NULL;

bool isWaypointStatus(U8 st) { return st == WPT_STATUS_STORED || st == WPT_STATUS_TEMPORARY || st == WPT_STATUS_MOB; }

// Marks from one group, depth first with an explicit stack so that a deep or
// looping tree cannot exhaust the stack; each header is entered once.
// One pass's marks and findings. The store's pass repairs what it meets
// (clears places naming nothing, cuts loops, writes the bodies); a pass
// over an image only marks.
struct Pass {
    Space sp;
    U8* wpt;
    U8* route;
    U8* track;
    bool forceBreak = false;
    bool rootBroken = false;
    bool incomplete = false;
    // A link led to a body or group that is not there: what lay past it
    // cannot be told from what nothing names.
    bool broken = false;
    // A link to a body that is not there, to be cut (to `to`) only once
    // what lay past it is safe: in the root or listed as waiting on flash.
    // Until then memory and flash keep leading to nothing, so that every
    // start finds the break again.
    struct Cut {
        U16 slot; // the header or body that leads to nothing
        bool header;
        U16 was;
        U16 to;
    };
    std::vector<Cut> cuts{};
    // The root's not-shared body (slot 2999) is not there: made again, as
    // safe as a cut.
    bool remakeLock = false;
};

U8 slotStatus(Space sp, U32 s)
{
    const WAYPOINT* w = sp.waypoint(s);
    return w ? w->u8Status : (U8)WPT_STATUS_FREE;
}

// Where the root's shared chain goes on when a link of it leads to nothing
// or ends: its not-shared chain, unless that is gone or already met.
U16 rootLockBodyIfFree(Space sp)
{
    return sp.body(NAV_ID_ROOT_LOCK_BODY) != NULL && !s_u16GroupBodyArray.contains(NAV_ID_ROOT_LOCK_BODY)
               ? NAV_ID_ROOT_LOCK_BODY
               : NAV_ID_NONE;
}

void markFrom(Pass& pass, U16 start)
{
    const Space sp = pass.sp;
    const bool repair = !sp.image();
    const U16 root = sp.root();
    struct Frame {
        U16 group;
        U16 body;
        int place; // -1: body not yet entered
        bool dirty;
        bool isRoot;
        bool last = false; // the chain ends after this body
    };
    std::vector<Frame> stack;
    // A link from `from` (a header or body) to `to` leads to no body: the
    // walk goes on where the cut will lead, and the cut waits for the caller.
    auto missing = [&](U16 from, bool isHeader, U16 to, bool isRoot) -> U16 {
        pass.broken = true;
        pass.forceBreak = true;
        if (isRoot && to == NAV_ID_ROOT_LOCK_BODY) {
            // The root's not-shared body is made again; the link stays.
            pass.remakeLock = true;
            return NAV_ID_NONE;
        }
        const U16 next = isRoot ? rootLockBodyIfFree(sp) : NAV_ID_NONE;
        if (repair)
            pass.cuts.push_back(Pass::Cut{from, isHeader, to, next});
        if (next != NAV_ID_NONE)
            s_u16GroupBodyArray.add(next);
        return next;
    };
    auto enter = [&](U16 g) {
        GROUP_SLOT* h = sp.header(g);
        if (h == NULL)
            return false;
        pass.wpt[NAV_u32GroupSlot(g)] = 1;
        // The first body counts as met, so a chain leading back to it is
        // cut where it turns back, not one body later.
        U16 first = h->header.u16FirstBodyIndex;
        if (first != NAV_ID_NONE && sp.body(first) == NULL && !(sp.image() && first == NAV_ID_ROOT_LOCK_BODY))
            first = missing(g, true, first, g == root);
        else if (first == NAV_ID_NONE && g == root && repair && rootLockBodyIfFree(sp) != NAV_ID_NONE) {
            // The root leads nowhere while its not-shared chain is there:
            // it leads there again.
            GROUP_SLOT fixed = *h;
            fixed.header.u16FirstBodyIndex = first = NAV_ID_ROOT_LOCK_BODY;
            sp.write(g, &fixed);
        }
        if (sp.body(first) != NULL && !s_u16GroupBodyArray.contains(first))
            s_u16GroupBodyArray.add(first);
        stack.push_back(Frame{g, first, -1, false, g == root, false});
        return true;
    };
    if (!enter(start)) {
        if (start == root)
            pass.rootBroken = true;
        return;
    }
    while (!stack.empty()) {
        size_t top = stack.size() - 1;
        Frame f = stack[top];
        GROUP_SLOT* bs = f.body == NAV_ID_NONE ? NULL : sp.body(f.body);
        if (bs == NULL) {
            stack.pop_back();
            continue;
        }
        if (f.place < 0) {
            pass.wpt[NAV_u32GroupSlot(f.body)] = 1;
            if (bs->body.u16NextIndex == f.body) {
                // A body leading to itself: cut the loop, keep its members. In
                // the root's shared chain the cut leads on to the not-shared
                // chain.
                U16 to = NAV_ID_NONE;
                if (f.isRoot) {
                    pass.rootBroken = true;
                    if (f.body != NAV_ID_ROOT_LOCK_BODY)
                        to = rootLockBodyIfFree(sp);
                }
                pass.forceBreak = true;
                if (!repair) {
                    stack[top].place = 0;
                    stack[top].last = true;
                    continue;
                }
                bs->body.u16NextIndex = to;
                stack[top].dirty = true;
            }
            stack[top].place = 0;
            continue;
        }
        if (f.place < 12) {
            stack[top].place++;
            U16& item = bs->body.u16Item[f.place];
            U16 id = item;
            if (id == NAV_ID_NONE)
                continue;
            auto clear = [&]() {
                if (repair) {
                    item = NAV_ID_NONE;
                    stack[top].dirty = true;
                }
            };
            if (NAV_bIsWaypointId(id)) {
                // A waypoint in use stays, dated or not: one made before the
                // first GPS time is still the boater's.
                if (!isWaypointStatus(slotStatus(sp, id)))
                    clear();
                else
                    pass.wpt[id] = 1;
            } else if ((id & 0xC000) == 0xC000 && (id & 0x0FFF) <= NAV_MAX_WAYPOINTS - 1) {
                if (sp.header(id) == NULL) {
                    pass.broken = true; // a group not there: its members are kept by the caller
                    clear();
                } else if (s_u16GroupHeaderArray.contains(id)) {
                    clear();
                } else if (!s_u16GroupHeaderArray.add(id)) {
                    pass.incomplete = true; // more groups than the list holds: sweep nothing
                } else {
                    enter(id);
                }
            } else if (NAV_bIsRouteId(id)) {
                U32 ri = NAV_u32RouteIndex(id);
                const ROUTE* r = sp.route(ri);
                if (r == NULL || !T_NAV_bRouteUsed(r)) {
                    clear();
                } else {
                    pass.route[ri] = 1;
                    bool bad = false;
                    for (U32 p = 0; p < r->nCount; p++) {
                        U16 w = r->anWaypoint[p];
                        if (w >= NAV_MAX_WAYPOINTS || !isWaypointStatus(slotStatus(sp, w))) {
                            bad = true;
                            continue;
                        }
                        pass.wpt[w] = 1;
                    }
                    if (bad)
                        clear();
                }
            } else if (isOwnTrackId(id)) {
                const TRACK_HEADER* h = sp.track(NAV_u32TrackIndex(id));
                if (h == NULL || h->u16Count == 0)
                    clear();
                else
                    pass.track[NAV_u32TrackIndex(id)] = 1;
            }
            continue;
        }
        // End of this body.
        if (f.dirty)
            sp.write(f.body, bs);
        U16 next = f.last ? NAV_ID_NONE : bs->body.u16NextIndex;
        if (next == NAV_ID_NONE && f.isRoot && repair && !bs->body.bWpNotShared &&
            rootLockBodyIfFree(sp) != NAV_ID_NONE) {
            // The root's shared chain ends short of its not-shared chain:
            // it leads there again.
            GROUP_SLOT fixed = *bs;
            fixed.body.u16NextIndex = next = NAV_ID_ROOT_LOCK_BODY;
            sp.write(f.body, &fixed);
        }
        if (next == NAV_ID_NONE) {
            stack.pop_back();
            continue;
        }
        if (!T_NAV_GROUP_DATA_bIsUniqueLinkedGroupBodyEX(sp.p, next)) {
            if (sp.body(next) == NULL) {
                // Past a link to no body lie bodies only it led to: what they
                // hold is kept by the caller before the link is cut.
                next = missing(f.body, false, next, f.isRoot);
                if (next == NAV_ID_NONE) {
                    stack.pop_back();
                    continue;
                }
            } else {
                // A loop, or a body met before: cut it so the next pass gets
                // past it; nothing lies past it that the walk has not met.
                // The root's shared chain is cut back to its not-shared chain.
                pass.forceBreak = true;
                if (repair) {
                    GROUP_SLOT fixed = *bs;
                    U16 to = NAV_ID_NONE;
                    if (f.isRoot && next != NAV_ID_ROOT_LOCK_BODY)
                        to = rootLockBodyIfFree(sp);
                    fixed.body.u16NextIndex = to;
                    sp.write(f.body, &fixed);
                }
                if (f.isRoot)
                    pass.rootBroken = true;
                stack.pop_back();
                continue;
            }
        }
        stack[top].body = next;
        stack[top].place = -1;
        stack[top].dirty = false;
    }
}

bool sameSlot(U32 a, U32 b)
{
    if (!installed(s_upper.pfnPackSlot != NULL, "T_NAV_DATA_vPackSlot"))
        return false;
    U8 x[NAV_WAYPOINT_BYTES], y[NAV_WAYPOINT_BYTES];
    s_upper.pfnPackSlot(T_NAV_pGetWaypoint(a), x);
    s_upper.pfnPackSlot(T_NAV_pGetWaypoint(b), y);
    return memcmp(x, y, sizeof x) == 0;
}

bool sameRoute(U32 a, U32 b)
{
    if (!installed(s_upper.pfnPackRoute != NULL, "T_NAV_DATA_vPackRoute"))
        return false;
    U8 x[NAV_ROUTE_BYTES], y[NAV_ROUTE_BYTES];
    s_upper.pfnPackRoute(T_NAV_pGetRoute(a), x);
    s_upper.pfnPackRoute(T_NAV_pGetRoute(b), y);
    return memcmp(x, y, sizeof x) == 0;
}

bool mergeable(U32 slot)
{
    U8 st = T_NAV_pGetWaypoint(slot)->u8Status;
    return st == WPT_STATUS_STORED || st == WPT_STATUS_MOB;
}

void mergeDuplicates()
{
    const U16* hash = T_NAV_TWR_pu16GetWaypointsHash();
    S32 maxShare = T_NAV_s16GetMaxShareWaypointIndex();
    S32 minLock = T_NAV_s16GetMinLockWaypointIndex();
    for (S32 i = 0; i <= maxShare && i < (S32)NAV_MAX_WAYPOINTS; i++) {
        if (!s_pWapointCheckBuffer[i] || hash[i] == 0 || !mergeable((U32)i))
            continue;
        for (S32 j = i + 1; j <= maxShare && j < (S32)NAV_MAX_WAYPOINTS; j++)
            if (hash[j] == hash[i] && mergeable((U32)j) && sameSlot((U32)i, (U32)j))
                T_NAV_GROUP_DATA_bRemoveDuplicateItemReference(FALSE, TRUE, (U32)i, (U32)j);
    }
    for (S32 i = (S32)NAV_MAX_WAYPOINTS - 2; i >= minLock && i >= 0; i--) {
        if (!s_pWapointCheckBuffer[i] || hash[i] == 0 || !mergeable((U32)i))
            continue;
        for (S32 j = i - 1; j >= minLock && j >= 0; j--)
            if (hash[j] == hash[i] && mergeable((U32)j) && sameSlot((U32)i, (U32)j))
                T_NAV_GROUP_DATA_bRemoveDuplicateItemReference(TRUE, TRUE, (U32)i, (U32)j);
    }
    S32 maxShareR = T_NAV_s16GetMaxShareRouteIndex(), minLockR = T_NAV_s16GetMinLockRouteIndex();
    for (S32 i = 0; i <= maxShareR && i < (S32)NAV_MAX_ROUTES; i++) {
        if (!s_pRouteCheckBuffer[i] || !T_NAV_bRouteUsed(T_NAV_pGetRoute(i)))
            continue;
        for (S32 j = i + 1; j <= maxShareR && j < (S32)NAV_MAX_ROUTES; j++)
            if (T_NAV_bRouteUsed(T_NAV_pGetRoute(j)) && sameRoute((U32)i, (U32)j))
                T_NAV_GROUP_DATA_bRemoveDuplicateItemReference(FALSE, FALSE, NAV_ID_ROUTE_BASE + i, NAV_ID_ROUTE_BASE + j);
    }
    for (S32 i = NAV_MAX_ROUTES - 1; i >= minLockR && i >= 0; i--) {
        if (!s_pRouteCheckBuffer[i] || !T_NAV_bRouteUsed(T_NAV_pGetRoute(i)))
            continue;
        for (S32 j = i - 1; j >= minLockR && j >= 0; j--)
            if (T_NAV_bRouteUsed(T_NAV_pGetRoute(j)) && sameRoute((U32)i, (U32)j))
                T_NAV_GROUP_DATA_bRemoveDuplicateItemReference(TRUE, FALSE, NAV_ID_ROUTE_BASE + i, NAV_ID_ROUTE_BASE + j);
    }
}

// Slots the navigation engine steers to (active route, target, grid) stay
// while it does, linked or not.
bool navigationUses(U32 slot)
{
    const T_NAV_SERVICES* svc = T_NAV_pGetServices();
    return svc != NULL && svc->pfnIsWaypointUsedByNavigation != NULL && svc->pfnIsWaypointUsedByNavigation((U16)slot);
}

// Deletes what the pass did not reach; temporary waypoints stay.
bool sweep(const Pass& pass)
{
    const Space sp = pass.sp;
    bool any = false;
    for (U32 r = 0; r < NAV_MAX_ROUTES; r++) {
        const ROUTE* rt = sp.route(r);
        if (!pass.route[r] && rt != NULL && T_NAV_bRouteUsed(rt))
            any |= T_NAV_bDeleteRouteEX(sp.p, r, FALSE) != FALSE || sp.image();
    }
    for (U32 s = 0; s < NAV_MAX_WAYPOINTS; s++) {
        U8 st = slotStatus(sp, s);
        if (pass.wpt[s] || st == WPT_STATUS_FREE || st == WPT_STATUS_TEMPORARY)
            continue;
        if (!sp.image() && navigationUses(s))
            continue;
        any = true;
        if (st == WPT_STATUS_GROUP_HEADER || st == WPT_STATUS_GROUP_BODY || st == WPT_STATUS_RESERVED)
            sp.release(s == NAV_MAX_WAYPOINTS - 1 ? NAV_ID_ROOT_LOCK_BODY : (U16)(NAV_ID_GROUP_BASE + s));
        else
            T_NAV_bDeleteWaypointEX(sp.p, s, FALSE);
    }
    for (U32 t = 0; t < NAV_MAX_TRACKS; t++) {
        const TRACK_HEADER* h = sp.track(t);
        if (!pass.track[t] && h != NULL && h->u16Count != 0) {
            T_NAV_vDeleteTrackEX(sp.p, t, FALSE);
            any = true;
        }
    }
    return any;
}

// Whether the item is there to be kept, and whether the pass reached it.
bool itemThere(U16 id)
{
    if (NAV_bIsWaypointId(id)) {
        const U8 st = slotStatus(kStore, id);
        return st == WPT_STATUS_STORED || st == WPT_STATUS_MOB;
    }
    if (NAV_bIsRouteId(id))
        return T_NAV_bRouteUsed(T_NAV_pGetRoute(NAV_u32RouteIndex(id))) != FALSE;
    if (isOwnTrackId(id))
        return T_NAV_pGetTrackHeader(NAV_u32TrackIndex(id))->u16Count != 0;
    return NAV_bIsGroupId(id) && id != NAV_ID_ROOT_LOCK_BODY && header(id) != NULL;
}

bool reached(const Pass& pass, U16 id)
{
    if (NAV_bIsWaypointId(id))
        return pass.wpt[id] != 0;
    if (NAV_bIsRouteId(id))
        return pass.route[NAV_u32RouteIndex(id)] != 0;
    if (isOwnTrackId(id))
        return pass.track[NAV_u32TrackIndex(id)] != 0;
    return NAV_bIsGroupId(id) && pass.wpt[NAV_u32GroupSlot(id)] != 0;
}

// Marks an item the pass did not reach, a group with all it holds.
void keepMarked(Pass& pass, U16 id)
{
    if (NAV_bIsWaypointId(id))
        pass.wpt[id] = 1;
    else if (NAV_bIsRouteId(id))
        pass.route[NAV_u32RouteIndex(id)] = 1;
    else if (isOwnTrackId(id))
        pass.track[NAV_u32TrackIndex(id)] = 1;
    else if (s_u16GroupHeaderArray.add(id))
        markFrom(pass, id);
    else
        pass.incomplete = true;
}

// What no chain reaches and must stay: with `all`, after a link the pass
// could not follow, every group (with all it holds), waypoint, route and
// track; else the items waiting for a link. Each is marked, so that no
// sweep takes it.
std::vector<U16> unreachedToKeep(Pass& pass, bool all)
{
    const U16 root = s_IdRootGroup;
    std::vector<U16> keep;
    if (!all) {
        std::vector<U16> ids = T_NAV_NVRAM_vUnlinked();
        ids.insert(ids.end(), s_keptInRun.begin(), s_keptInRun.end());
        for (U32 s = 0; s < NAV_MAX_WAYPOINTS; s++)
            if (T_NAV_TWR_bKeptForRetry(s))
                ids.push_back((U16)s);
        for (U16 id : ids)
            if (id != root && itemThere(id) && !reached(pass, id) &&
                std::find(keep.begin(), keep.end(), id) == keep.end()) {
                keepMarked(pass, id);
                keep.push_back(id);
            }
        return keep;
    }
    // Groups first, each with what it holds; one whose parent is itself
    // kept comes along with it.
    std::vector<U16> tops;
    for (U32 s = 0; s < NAV_MAX_WAYPOINTS; s++) {
        const U16 g = (U16)(NAV_ID_GROUP_BASE + s);
        const GROUP_SLOT* h = pass.wpt[s] || g == root ? NULL : header(g);
        if (h == NULL)
            continue;
        const U16 parent = h->header.u16ParentIndex;
        const GROUP_SLOT* ph = NAV_bIsGroupId(parent) ? header(parent) : NULL;
        if (ph == NULL || parent == root || pass.wpt[NAV_u32GroupSlot(parent)])
            tops.push_back(g);
    }
    for (U16 g : tops) {
        if (pass.wpt[NAV_u32GroupSlot(g)])
            continue;
        keepMarked(pass, g);
        keep.push_back(g);
    }
    for (U32 s = 0; s < NAV_MAX_WAYPOINTS; s++) {
        const U8 st = slotStatus(kStore, s);
        if (!pass.wpt[s] && (st == WPT_STATUS_MOB || st == WPT_STATUS_STORED)) {
            keep.push_back((U16)s);
            pass.wpt[s] = 1;
        }
    }
    for (U32 r = 0; r < NAV_MAX_ROUTES; r++)
        if (!pass.route[r] && T_NAV_bRouteUsed(T_NAV_pGetRoute(r))) {
            keep.push_back((U16)(NAV_ID_ROUTE_BASE + r));
            pass.route[r] = 1;
        }
    for (U32 t = 0; t < NAV_MAX_TRACKS; t++)
        if (!pass.track[t] && T_NAV_pGetTrackHeader(t)->u16Count != 0) {
            keep.push_back((U16)(NAV_ID_TRACK_BASE + s_u7UnitID + t));
            pass.track[t] = 1;
        }
    return keep;
}

// The root's not-shared body made again in slot 2999, empty; FALSE when the
// slot holds something else or the body cannot be written.
bool remakeRootLockBody()
{
    if (body(NAV_ID_ROOT_LOCK_BODY) != NULL)
        return true;
    if (slotStatus(kStore, NAV_MAX_WAYPOINTS - 1) != WPT_STATUS_FREE)
        return false;
    const U16 b = T_NAV_nAllocGroupSlot(TRUE);
    if (NAV_u32GroupSlot(b) != NAV_MAX_WAYPOINTS - 1) {
        if (b != NAV_ID_NONE)
            T_NAV_vFreeGroupSlot(b);
        return false;
    }
    GROUP_SLOT s;
    makeBody(&s, true, NAV_ID_NONE);
    if (writeSlot(b, &s))
        return true;
    T_NAV_vFreeGroupSlot(b);
    return false;
}

// The links the pass found leading to nothing are cut, and the root's
// not-shared body made again: once what lay past them is safe. The next
// pass leads the root's chain to that body again.
void repairBreaks(Pass& pass)
{
    if (pass.remakeLock)
        log_me("nav groups: the root's not-shared body was not there; %s\n",
               remakeRootLockBody() ? "made again" : "it could not be made again");
    for (const Pass::Cut& c : pass.cuts) {
        const GROUP_SLOT* now = T_NAV_pGetGroupSlot(c.slot);
        if (now == NULL)
            continue;
        GROUP_SLOT fixed = *now;
        U16& link = c.header ? fixed.header.u16FirstBodyIndex : fixed.body.u16NextIndex;
        if (link != c.was)
            continue;
        link = c.to;
        // A write that fails leaves the link leading to nothing on flash:
        // the next start finds the break again.
        writeSlot(c.slot, &fixed);
    }
    pass.forceBreak = true;
}

// Links into the root what the pass did not reach and must keep (at a
// start, or after a link it could not follow), after listing it on flash as
// waiting, so that no later start deletes it should its link fail; the
// breaks are cut only then. How many it linked.
U32 keepInRoot(Pass& pass, bool all, bool atStart)
{
    const std::vector<U16> keep = unreachedToKeep(pass, all);
    if (!atStart)
        return 0;
    bool safe = true;
    if (!keep.empty() && !T_NAV_NVRAM_bSetUnlinked(keep.data(), (U32)keep.size(), TRUE)) {
        safe = false;
        for (U16 id : keep)
            if (std::find(s_keptInRun.begin(), s_keptInRun.end(), id) == s_keptInRun.end())
                s_keptInRun.push_back(id);
    }
    if (safe && (pass.broken || !pass.cuts.empty()))
        repairBreaks(pass);
    std::vector<U16> linked;
    for (U16 id : keep) {
        if (linkIntoChain(kStore, s_IdRootGroup, id))
            linked.push_back(id);
        else
            log_me("nav groups: %04X no group names could not be linked into the root; kept\n", (unsigned)id);
    }
    if (!safe && linked.size() == keep.size() && (pass.broken || !pass.cuts.empty()))
        repairBreaks(pass);
    if (!linked.empty()) {
        T_NAV_NVRAM_bSetUnlinked(linked.data(), (U32)linked.size(), FALSE);
        std::erase_if(s_keptInRun,
                      [&](U16 id) { return std::find(linked.begin(), linked.end(), id) != linked.end(); });
    }
    if (all && !keep.empty())
        log_me("nav groups: a chain led to a body or group that is not there; %u items it could not "
               "reach are kept in the root\n",
               (unsigned)keep.size());
    return (U32)linked.size();
}

// Listings of items that are linked now or gone go (one that stays is
// harmless: its item is found linked).
void dropSettledListings()
{
    std::vector<U16> settled;
    for (U16 id : T_NAV_NVRAM_vUnlinked())
        if (!itemThere(id) || T_NAV_GROUP_DATA_bIsInAnyGroup(id))
            settled.push_back(id);
    if (!settled.empty())
        T_NAV_NVRAM_bSetUnlinked(settled.data(), (U32)settled.size(), FALSE);
}

// The lighter pass over an image: mark from its root, sweep the rest; no
// repairs, no duplicate merge. A broken root chain sweeps nothing.
void collectImage(const NAV_DATA_SPACE* pData)
{
    NavLock lock;
    Space sp{pData};
    U16 root = sp.root();
    if (root == NAV_ID_NONE)
        return;
    std::vector<U8> block(sizeof s_checkBlock, 0);
    Pass pass{sp, block.data(), block.data() + NAV_MAX_WAYPOINTS, block.data() + NAV_MAX_WAYPOINTS + NAV_MAX_ROUTES};
    s_u16GroupHeaderArray.reset(root);
    s_u16GroupBodyArray.reset(root);
    pass.wpt[NAV_u32GroupSlot(root)] = 1;
    markFrom(pass, root);
    if (!pass.rootBroken && !pass.incomplete && !pass.broken)
        sweep(pass);
}

// A pass over the store from its root: the marks cleared but the root's,
// the lists of met headers and bodies holding the root alone. The block is
// the pass's until s_pCheckBuffer is cleared.
Pass storePass()
{
    s_pCheckBuffer = s_checkBlock;
    s_pWapointCheckBuffer = s_checkBlock;
    s_pRouteCheckBuffer = s_checkBlock + NAV_MAX_WAYPOINTS;
    s_pTrackCheckBuffer = s_pRouteCheckBuffer + NAV_MAX_ROUTES;
    memset(s_checkBlock, 0, sizeof s_checkBlock);
    s_pWapointCheckBuffer[NAV_u32GroupSlot(s_IdRootGroup)] = 1;
    s_u16GroupHeaderArray.reset(s_IdRootGroup);
    s_u16GroupBodyArray.reset(s_IdRootGroup);
    return Pass{kStore, s_pWapointCheckBuffer, s_pRouteCheckBuffer, s_pTrackCheckBuffer};
}

// After the root was built anew and everything linked into it: what no
// link took is kept, listed as waiting, and linked one by one.
void keepAfterRebuild()
{
    Pass pass = storePass();
    markFrom(pass, s_IdRootGroup);
    if (!pass.incomplete)
        keepInRoot(pass, true, true);
    s_pCheckBuffer = NULL;
}

} // namespace

void T_NAV_GROUP_DATA_vScanGroupForGarbageCollection(U16 groupID)
{
    NavLock lock;
    if (s_pCheckBuffer != NULL) {
        if (groupID != s_IdRootGroup) {
            Pass pass{kStore, s_pWapointCheckBuffer, s_pRouteCheckBuffer, s_pTrackCheckBuffer};
            markFrom(pass, groupID);
        }
        return;
    }
    if (groupID != s_IdRootGroup || groupID == NAV_ID_NONE)
        return;
    // What a start could not read is not gone: nothing is taken for missing.
    if (!T_NAV_NVRAM_bReadWhole())
        return;
    T_NAV_TWR_vTemporarilyDisableDeclutterWaypointsScan(TRUE);
    bool changed = false;
    // A start keeps everything no chain reaches when it cannot tell what
    // was deleted from what was cut off: the list of items waiting for a
    // link is damaged.
    bool keepAll = s_bAtStart && T_NAV_NVRAM_bUnlinkedUnknown();
    // A pass that repairs or links something is followed by another, so a
    // sweep sees what the repair and the links left; a few passes settle.
    for (int round = 0; round < 4; round++) {
        Pass pass = storePass();
        if (body(NAV_ID_ROOT_LOCK_BODY) == NULL && header(s_IdRootGroup) != NULL) {
            // The root's not-shared chain is gone: what it held lies in no
            // chain.
            pass.broken = true;
            pass.remakeLock = true;
        }
        markFrom(pass, s_IdRootGroup);
        if (pass.incomplete || header(s_IdRootGroup) == NULL) {
            s_pCheckBuffer = NULL;
            break;
        }
        const bool all = keepAll || pass.broken || pass.rootBroken;
        const U32 linked = keepInRoot(pass, all, s_bAtStart);
        changed |= linked != 0;
        // A sweep only from marks that hold everything the start linked,
        // and never past a link that leads to nothing.
        const bool settled = !pass.incomplete && !(s_bAtStart ? all || linked != 0 : pass.broken || pass.rootBroken);
        if (settled) {
            mergeDuplicates();
            changed |= sweep(pass);
        }
        s_pCheckBuffer = NULL;
        if (settled && s_bAtStart)
            dropSettledListings();
        keepAll = false;
        if (settled && !pass.forceBreak)
            break;
    }
    T_NAV_TWR_vTemporarilyDisableDeclutterWaypointsScan(FALSE);
    if (changed && !T_NAV_TWR_bGetMultiWaypointFlag())
        T_NAV_TWR_vDeclutterWaypointsScan(DCLTR_TABLE_BOTH);
}

void T_NAV_GROUP_DATA_vScanGroupForGarbageCollectionEX(const NAV_DATA_SPACE* pData, U16 groupID)
{
    if (pData == NULL) {
        T_NAV_GROUP_DATA_vScanGroupForGarbageCollection(groupID);
        return;
    }
    // An image is collected from its own root, whichever root id it is
    // asked with; one without a root is left alone rather than emptied.
    if (groupID == s_IdRootGroup || groupID == T_NAV_vGetRootGroupIDEx(pData))
        collectImage(pData);
}

BOOLEAN T_NAV_GROUP_DATA_bIsGroupNavDataIntegralEX(NAV_DATA_SPACE* pData, U16 groupID)
{
    NavLock lock;
    Space sp{pData};
    U16 root = sp.root();
    if (groupID == root && root == NAV_ID_NONE)
        return TRUE;
    if (groupID == NAV_ID_NONE)
        return FALSE;
    s_u16GroupHeaderArray.reset(groupID);
    s_u16GroupBodyArray.reset(groupID);
    // An explicit stack: each group once, each chain until it ends or loops.
    std::vector<U16> stack{groupID};
    while (!stack.empty()) {
        GROUP_SLOT* h = sp.header(stack.back());
        stack.pop_back();
        if (h == NULL)
            return FALSE;
        U16 b = h->header.u16FirstBodyIndex;
        if (b != NAV_ID_NONE && !s_u16GroupBodyArray.contains(b) && !s_u16GroupBodyArray.add(b))
            return FALSE;
        while (b != NAV_ID_NONE) {
            GROUP_SLOT* bs = sp.body(b);
            if (bs == NULL || bs->body.u16NextIndex == b)
                return FALSE;
            for (U16 id : bs->body.u16Item) {
                if (id == NAV_ID_NONE)
                    continue;
                if ((id & 0xC000) == 0xC000 && (id & 0x0FFF) <= NAV_MAX_WAYPOINTS - 1) {
                    if (sp.header(id) == NULL || s_u16GroupHeaderArray.contains(id) || !s_u16GroupHeaderArray.add(id))
                        return FALSE;
                    stack.push_back(id);
                } else if (NAV_bIsWaypointId(id)) {
                    if (!isWaypointStatus(slotStatus(sp, id)))
                        return FALSE;
                } else if (NAV_bIsRouteId(id)) {
                    const ROUTE* r = sp.route(NAV_u32RouteIndex(id));
                    if (r == NULL || r->nCount > NAV_MAX_ROUTE_POINTS || r->u32DateTime == 0)
                        return FALSE;
                    for (U32 p = 0; p < r->nCount; p++)
                        if (r->anWaypoint[p] >= NAV_MAX_WAYPOINTS || !isWaypointStatus(slotStatus(sp, r->anWaypoint[p])))
                            return FALSE;
                }
            }
            U16 next = bs->body.u16NextIndex;
            if (next == NAV_ID_NONE)
                break;
            if (!T_NAV_GROUP_DATA_bIsUniqueLinkedGroupBodyEX(sp.p, next))
                return FALSE;
            b = next;
        }
    }
    return TRUE;
}

BOOLEAN T_NAV_GROUP_DATA_bRemoveDuplicateItemReference(BOOLEAN bNotShared, BOOLEAN bItemType, U32 originID,
                                                       U32 duplicateID)
{
    NavLock lock;
    U16 origin = (U16)originID, dup = (U16)duplicateID;
    // The duplicate goes only once nothing on flash names it any more: a
    // place or route point still naming it after a refused write would name
    // a freed slot, and a route would be lost with it.
    bool allWritten = true;
    auto fixChain = [&](U16 first) {
        s_u16GroupBodyArray.reset(first);
        bool seen = false;
        for (U16 b = first; b != NAV_ID_NONE;) {
            GROUP_SLOT* bs = body(b);
            if (bs == NULL)
                break;
            const GROUP_SLOT was = *bs;
            GROUP_SLOT s = was;
            bool changed = false;
            for (U16& item : s.body.u16Item) {
                if (item != origin && item != dup)
                    continue;
                if (!seen) {
                    seen = true;
                    changed |= item != origin;
                    item = origin;
                } else {
                    item = NAV_ID_NONE;
                    changed = true;
                }
            }
            if (changed && !writeSlot(b, &s)) {
                allWritten = false;
                *bs = was;
            }
            U16 next = s.body.u16NextIndex;
            if (next == b || (!bNotShared && next == NAV_ID_ROOT_LOCK_BODY) ||
                !T_NAV_GROUP_DATA_bIsUniqueLinkedGroupBodyEX(NULL, next))
                break;
            b = next;
        }
    };
    S32 maxShare = T_NAV_s16GetMaxShareWaypointIndex(), minLock = T_NAV_s16GetMinLockWaypointIndex();
    if (bNotShared) {
        fixChain(NAV_ID_ROOT_LOCK_BODY);
        for (S32 s = (S32)NAV_MAX_WAYPOINTS - 2; s >= minLock && s >= 0; s--)
            if (GROUP_SLOT* h = header((U16)(NAV_ID_GROUP_BASE + s)))
                fixChain(h->header.u16FirstBodyIndex);
    } else {
        for (S32 s = 0; s <= maxShare && s < (S32)NAV_MAX_WAYPOINTS; s++)
            if (GROUP_SLOT* h = header((U16)(NAV_ID_GROUP_BASE + s)))
                fixChain(h->header.u16FirstBodyIndex);
    }
    if (bItemType) {
        S32 lo = bNotShared ? T_NAV_s16GetMinLockRouteIndex() : 0;
        S32 hi = bNotShared ? (S32)NAV_MAX_ROUTES - 1 : T_NAV_s16GetMaxShareRouteIndex();
        for (S32 r = std::max<S32>(lo, 0); r <= hi && r < (S32)NAV_MAX_ROUTES; r++) {
            ROUTE rt = *T_NAV_pGetRoute(r);
            bool changed = false;
            for (U32 p = 0; p < rt.nCount && p < NAV_MAX_ROUTE_POINTS; p++)
                if (rt.anWaypoint[p] == dup) {
                    rt.anWaypoint[p] = origin;
                    changed = true;
                }
            if (changed && !T_NAV_bSaveRoute(r, &rt, FALSE))
                allWritten = false;
        }
        if (allWritten)
            T_NAV_bDeleteWaypoint(dup, FALSE);
    } else if (allWritten) {
        T_NAV_bDeleteRoute(NAV_u32RouteIndex(dup), FALSE);
    }
    return FALSE;
}

// ---------------------------------------------------------------- merging another image

namespace {

bool imageWaypointStatus(U8 st) { return st == WPT_STATUS_STORED || st == WPT_STATUS_MOB; }

// What the store keeps of an image's waypoint.
WAYPOINT storeCopyOf(const WAYPOINT* w)
{
    WAYPOINT c;
    memset(&c, 0, sizeof c);
    c.u8Status = w->u8Status == WPT_STATUS_MOB ? WPT_STATUS_MOB : WPT_STATUS_STORED;
    c.bHide = w->bHide;
    c.bWpNotShared = w->bWpNotShared;
    c.u8Icon = w->u8Icon;
    c.u16Depth = w->u16Depth;
    c.u32DateTime = w->u32DateTime;
    c.pt = w->pt;
    memcpy(c.sName, w->sName, sizeof c.sName);
    return c;
}

// The stored waypoint equal to image slot w, or a new copy of it.
U16 storeWaypointFor(const WAYPOINT* w)
{
    WAYPOINT c = storeCopyOf(w);
    U16 found = T_NAV_TWR_u16FindStoredWaypoint(&c);
    return found != NAV_ID_NONE ? found : T_NAV_nAddWaypoint(&c, FALSE);
}

// A route of the image rebuilt in the store with its points mapped to
// store slots; NAV_ID_NONE when the store has no room.
U16 copyImageRoute(const NAV_DATA_SPACE* pData, const ROUTE* r, U16 group)
{
    ROUTE n;
    memset(&n, 0, sizeof n);
    n.bHide = r->bHide;
    n.bRtNotShared = r->bRtNotShared;
    n.u32DateTime = r->u32DateTime;
    memcpy(n.sName, r->sName, sizeof n.sName);
    U16 idx = T_NAV_nAddRoute(&n);
    if (idx == NAV_ID_NONE)
        return NAV_ID_NONE;
    U16 rid = (U16)(NAV_ID_ROUTE_BASE + idx);
    if (!T_NAV_GROUP_DATA_bAddLink(group, rid))
        return rid; // left unlinked: the next garbage collection takes it
    for (U32 p = 0; p < r->nCount && p < NAV_MAX_ROUTE_POINTS; p++) {
        U16 id = r->anWaypoint[p];
        const WAYPOINT* w = NAV_bIsWaypointId(id) ? T_NAV_pGetWaypointEX(pData, id) : NULL;
        if (w == NULL || !imageWaypointStatus(w->u8Status))
            continue;
        U16 slot = storeWaypointFor(w);
        if (slot == NAV_ID_NONE)
            return NAV_ID_NONE;
        T_NAV_GROUP_DATA_bAddLink(rid, slot);
    }
    T_NAV_bSaveRoute(idx, T_NAV_pGetRoute(idx), FALSE);
    return rid;
}

// An image route with the points its copy keeps: waypoints of the image,
// each different from the point before it (a route refuses a repeat).
ROUTE routeAsCopied(const NAV_DATA_SPACE* pData, const ROUTE* r)
{
    ROUTE out = *r;
    U32 k = 0;
    const WAYPOINT* prev = NULL;
    for (U32 p = 0; p < r->nCount && p < NAV_MAX_ROUTE_POINTS; p++) {
        U16 id = r->anWaypoint[p];
        const WAYPOINT* w = NAV_bIsWaypointId(id) ? T_NAV_pGetWaypointEX(pData, id) : NULL;
        if (w == NULL || !imageWaypointStatus(w->u8Status) || (prev != NULL && T_NAV_bWaypointCompare(prev, w)))
            continue;
        out.anWaypoint[k++] = id;
        prev = w;
    }
    for (U32 p = k; p < NAV_MAX_ROUTE_POINTS; p++)
        out.anWaypoint[p] = NAV_ID_NONE;
    out.nCount = k;
    return out;
}

struct GroupMerge {
    const NAV_DATA_SPACE* pData;
    // Image groups being merged: a group that holds one of its ancestors
    // would otherwise recurse without end.
    std::vector<bool> open = std::vector<bool>(NAV_MAX_WAYPOINTS, false);

    bool member(U16 id, U16 parent)
    {
        if (NAV_bIsGroupId(id)) {
            U32 s = NAV_u32GroupSlot(id);
            GROUP_SLOT* g = T_NAV_pGetGroupSlotEX(pData, id);
            // Only a header names a group; a body as a member is skipped.
            if (g == NULL || g->header.bWpNotShared || g->header.u8Status != WPT_STATUS_GROUP_HEADER || open[s])
                return true;
            U16 target = T_NAV_u16FindInGroup(FIND_GROUPHEADER_IN_GROUP, &g->header, parent);
            if (target == NAV_ID_NONE) {
                GROUP_HEADER n;
                memset(&n, 0, sizeof n);
                n.u8Status = WPT_STATUS_GROUP_HEADER;
                n.bHide = g->header.bHide;
                n.bWpNotShared = g->header.bWpNotShared;
                n.u8Icon = g->header.u8Icon;
                // The depth too: the search above compares it, so a group
                // made without it would be made again on every merge.
                n.u16Depth = g->header.u16Depth;
                n.u32DateTime = g->header.u32DateTime;
                memcpy(n.sName, g->header.sName, sizeof n.sName);
                n.u16ParentIndex = parent;
                n.u16FirstBodyIndex = NAV_ID_NONE;
                target = T_NAV_GROUP_DATA_nNewGroup(&n);
                if (target == NAV_ID_NONE)
                    return false;
                if (const auto counter = T_NAV_pGetServices()->pfnUpdateGroupNameCounter)
                    counter();
                T_NAV_GROUP_DATA_bAddLink(parent, target);
            }
            NavLock lock;
            return merge(&g->header, s, target);
        }
        if (NAV_bIsWaypointId(id)) {
            const WAYPOINT* w = T_NAV_pGetWaypointEX(pData, id);
            if (w == NULL || w->bWpNotShared || !imageWaypointStatus(w->u8Status) ||
                T_NAV_u16FindInGroup(FIND_WAYPOINT_IN_GROUP, w, parent) != NAV_ID_NONE)
                return true;
            U16 slot = storeWaypointFor(w);
            if (slot == NAV_ID_NONE)
                return false;
            T_NAV_GROUP_DATA_bAddLink(parent, slot);
            return true;
        }
        if (NAV_bIsRouteId(id)) {
            const ROUTE* r = T_NAV_pGetRouteEX(pData, NAV_u32RouteIndex(id));
            if (r == NULL || r->bRtNotShared || r->u32DateTime == 0 || r->nCount > NAV_MAX_ROUTE_POINTS)
                return true;
            // Compared as it would be copied, or a route naming a slot the
            // image lacks would be copied again on every merge.
            ROUTE asCopied = routeAsCopied(pData, r);
            if (T_NAV_bFindRouteInGroup(&asCopied, pData, parent))
                return true;
            return copyImageRoute(pData, r, parent) != NAV_ID_NONE;
        }
        if (NAV_bIsAnyTrackId(id) && (id & NAV_ID_UNIT_MASK) != s_u7UnitID)
            T_NAV_GROUP_DATA_bAddLink(parent, id);
        return true;
    }

    bool merge(const GROUP_HEADER* h, U32 slot, U16 parent)
    {
        if (h == NULL || h->bWpNotShared || h->u16FirstBodyIndex == NAV_ID_NONE)
            return true;
        if (slot < NAV_MAX_WAYPOINTS)
            open[slot] = true;
        std::vector<bool> seen(NAV_MAX_WAYPOINTS, false);
        bool ok = true;
        for (U16 b = h->u16FirstBodyIndex; ok && b != NAV_ID_NONE && NAV_bIsGroupId(b);) {
            GROUP_SLOT* bs = T_NAV_pGetGroupSlotEX(pData, b);
            U32 bslot = NAV_u32GroupSlot(b);
            if (bs == NULL || bs->body.u8Status != WPT_STATUS_GROUP_BODY || seen[bslot])
                break;
            seen[bslot] = true;
            for (int p = 0; ok && p < 12; p++)
                if (bs->body.u16Item[p] != NAV_ID_NONE)
                    ok = member(bs->body.u16Item[p], parent);
            b = bs->body.u16NextIndex;
        }
        if (slot < NAV_MAX_WAYPOINTS)
            open[slot] = false;
        return ok;
    }
};

U32 imageSlotOf(const NAV_DATA_SPACE* pData, const GROUP_HEADER* h)
{
    if (pData == NULL || pData->pWaypoint == NULL || h == NULL)
        return NAV_MAX_WAYPOINTS;
    const WAYPOINT* w = reinterpret_cast<const WAYPOINT*>(h);
    if (w < pData->pWaypoint || w >= pData->pWaypoint + pData->u16WaypointCount)
        return NAV_MAX_WAYPOINTS;
    return (U32)(w - pData->pWaypoint);
}

} // namespace

BOOLEAN T_NAV_GROUP_DATA_vDoMergeGroupedNavDataToLocal(NAV_DATA_SPACE* pDataForMerge, GROUP_HEADER* pGroupHeader,
                                                       U16 u16ParentIndex)
{
    if (pDataForMerge == NULL)
        return TRUE;
    GroupMerge m{pDataForMerge};
    return m.merge(pGroupHeader, imageSlotOf(pDataForMerge, pGroupHeader), u16ParentIndex) ? TRUE : FALSE;
}

BOOLEAN T_NAV_GROUP_DATA_vMergeGroupedNavDataToLocal(NAV_DATA_SPACE* pDataForMerge, GROUP_HEADER* pGroupHeader,
                                                     U16 u16ParentIndex)
{
    NavLock lock;
    return T_NAV_GROUP_DATA_vDoMergeGroupedNavDataToLocal(pDataForMerge, pGroupHeader, u16ParentIndex);
}

namespace {

struct ImageMarks {
    const NAV_DATA_SPACE* pData;
    std::vector<bool> slot = std::vector<bool>(NAV_MAX_WAYPOINTS, false);
    std::vector<bool> route = std::vector<bool>(NAV_MAX_ROUTES, false);

    void group(U16 groupID)
    {
        U32 s = NAV_u32GroupSlot(groupID);
        if (s >= NAV_MAX_WAYPOINTS || slot[s])
            return; // met before: a loop in the image's tree
        slot[s] = true;
        GROUP_SLOT* h = T_NAV_pGetGroupSlotEX(pData, groupID);
        if (h == NULL || h->header.u8Status != WPT_STATUS_GROUP_HEADER)
            return;
        std::vector<bool> seen(NAV_MAX_WAYPOINTS, false);
        for (U16 b = h->header.u16FirstBodyIndex; b != NAV_ID_NONE && NAV_bIsGroupId(b);) {
            U32 bs = NAV_u32GroupSlot(b);
            GROUP_SLOT* body = T_NAV_pGetGroupSlotEX(pData, b);
            if (body == NULL || body->body.u8Status != WPT_STATUS_GROUP_BODY || seen[bs])
                break;
            seen[bs] = true;
            slot[bs] = true;
            for (U16 id : body->body.u16Item)
                item(id);
            if (body->body.u16NextIndex == b)
                break;
            b = body->body.u16NextIndex;
        }
    }

    void item(U16 id)
    {
        if (id == NAV_ID_NONE)
            return;
        if (NAV_bIsGroupId(id)) {
            group(id);
        } else if (NAV_bIsWaypointId(id)) {
            slot[id] = true;
        } else if (NAV_bIsRouteId(id)) {
            U32 r = NAV_u32RouteIndex(id);
            const ROUTE* rt = T_NAV_pGetRouteEX(pData, r);
            if (rt == NULL)
                return;
            route[r] = true;
            if (rt->nCount >= 1 && rt->nCount <= NAV_MAX_ROUTE_POINTS)
                for (U32 p = 0; p < rt->nCount; p++)
                    if (NAV_bIsWaypointId(rt->anWaypoint[p]))
                        slot[rt->anWaypoint[p]] = true;
        }
    }
};

} // namespace

void T_NAV_GROUP_DATA_vScanGroupForAddLinkIndependentNavData(U16 groupID, NAV_DATA_SPACE* pDataForAdd)
{
    // Only the root's scan copies anything; the walk below covers the rest.
    if (groupID == NAV_ID_NONE || groupID != s_IdRootGroup || pDataForAdd == NULL)
        return;
    NavLock lock;
    ImageMarks marks{pDataForAdd};
    marks.group(groupID);
    for (U32 s = 0; s < NAV_MAX_WAYPOINTS; s++) {
        const WAYPOINT* w = T_NAV_pGetWaypointEX(pDataForAdd, s);
        if (marks.slot[s] || w == NULL || !imageWaypointStatus(w->u8Status))
            continue;
        WAYPOINT c = storeCopyOf(w);
        T_NAV_GROUP_DATA_bAddLink(s_IdRootGroup, T_NAV_nAddWaypoint(&c, FALSE));
    }
    for (U32 r = 0; r < NAV_MAX_ROUTES; r++) {
        const ROUTE* rt = T_NAV_pGetRouteEX(pDataForAdd, r);
        if (marks.route[r] || rt == NULL || rt->nCount < 1 || rt->nCount > NAV_MAX_ROUTE_POINTS || rt->u32DateTime == 0)
            continue;
        copyImageRoute(pDataForAdd, rt, s_IdRootGroup);
    }
}

// The upward calls this module makes, for the start-up check of empty entries.
L_SEAM_DEFINE_AT(T_NAV_GROUP_DATA_SEAM, T_NAV_GROUP_DATA_SERVICES, &s_upper,
    pfnPackSlot, pfnPackRoute);
