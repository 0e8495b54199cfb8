// The group tree: root group, unit id, links and membership, checks and
// garbage collection.
#include "navstore_fixture.h"

#include <functional>
#include <optional>

#include "core/h_items.h"
#include "navdata/u_nav_track.h"

namespace {

class GroupTest : public NavStoreTest {
protected:
    static U16 NewGroup(const char* name, bool notShared = false)
    {
        GROUP_HEADER g{};
        g.u8Status = WPT_STATUS_GROUP_HEADER;
        g.bWpNotShared = notShared;
        g.u32DateTime = 5;
        g.u16ParentIndex = NAV_ID_NONE;
        g.u16FirstBodyIndex = NAV_ID_NONE;
        strncpy(g.sName, name, sizeof g.sName - 1);
        return T_NAV_GROUP_DATA_nNewGroup(&g);
    }
    // Every member of one chain, walking at most 100 bodies.
    static std::vector<U16> Members(U16 group, bool rootLockChain = false)
    {
        std::vector<U16> out;
        const GROUP_SLOT* h = T_NAV_pGetGroupSlot(group);
        if (h == NULL)
            return out;
        U16 b = rootLockChain ? NAV_ID_ROOT_LOCK_BODY : h->header.u16FirstBodyIndex;
        for (int guard = 0; guard < 100 && b != NAV_ID_NONE && (rootLockChain || b != NAV_ID_ROOT_LOCK_BODY); guard++) {
            const GROUP_SLOT* s = T_NAV_pGetGroupSlot(b);
            if (s == NULL)
                break;
            for (U16 item : s->body.u16Item)
                if (item != NAV_ID_NONE)
                    out.push_back(item);
            b = s->body.u16NextIndex;
        }
        return out;
    }
    static void Gc() { T_NAV_GROUP_DATA_vScanGroupForGarbageCollection(Root()); }
    // Memory as flash holds it: a slot with a record (a stored waypoint or
    // a group slot) has its file with the same bytes, any other none.
    ::testing::AssertionResult SlotsAsOnFlash() const
    {
        for (U32 s = 0; s < NAV_MAX_WAYPOINTS; s++) {
            const WAYPOINT* w = T_NAV_pGetWaypoint(s);
            const U8 st = w->u8Status;
            const bool recorded = st == WPT_STATUS_STORED || st == WPT_STATUS_MOB || st == WPT_STATUS_GROUP_HEADER ||
                                  st == WPT_STATUS_GROUP_BODY;
            const std::vector<U8> file = Read(Path("wpts", s));
            if (!recorded) {
                if (Exists(Path("wpts", s)))
                    return ::testing::AssertionFailure() << "slot " << s << " is free in memory, not on flash";
                continue;
            }
            U8 b[NAV_WAYPOINT_BYTES];
            T_NAV_DATA_vPackSlot(w, b);
            if (file.size() != NAV_FILE_HEADER_BYTES + sizeof b ||
                memcmp(file.data() + NAV_FILE_HEADER_BYTES, b, sizeof b) != 0)
                return ::testing::AssertionFailure() << "slot " << s << " (status " << (int)st
                                                     << ") in memory is not what flash holds";
        }
        return ::testing::AssertionSuccess();
    }
    // The root's chain, its not-shared part included, leads only to bodies
    // that memory and flash both hold.
    ::testing::AssertionResult RootChainWhole() const
    {
        U16 b = T_NAV_pGetGroupSlot(Root())->header.u16FirstBodyIndex;
        for (int guard = 0; guard < 100 && b != NAV_ID_NONE; guard++) {
            const GROUP_SLOT* s = T_NAV_pGetGroupSlot(b);
            if (s == NULL || s->body.u8Status != WPT_STATUS_GROUP_BODY || !Exists(Path("wpts", NAV_u32GroupSlot(b))))
                return ::testing::AssertionFailure() << "the root's chain leads to " << std::hex << b << ", no body";
            b = s->body.u16NextIndex;
        }
        return ::testing::AssertionSuccess();
    }
    // Every member of the root, shared and not shared.
    static std::vector<U16> InRoot()
    {
        std::vector<U16> all = Members(Root()), notShared = Members(Root(), true);
        all.insert(all.end(), notShared.begin(), notShared.end());
        return all;
    }
    static bool Stored(U16 s)
    {
        const U8 st = T_NAV_pGetWaypoint(s)->u8Status;
        return st == WPT_STATUS_STORED || st == WPT_STATUS_MOB;
    }
    // A store from before groups, waypoints "A" and "B" in slots 0 and 1 and
    // no group files, read by a start: the root is built above them.
    void StoreFromBeforeGroups()
    {
        tsupport::RemoveTree(root + "/wpts");
        T_NAV_NVRAM_vInit();
        for (U16 s : {0, 1}) {
            WAYPOINT w = Wpt(s ? "B" : "A", s, s);
            T_NAV_NVRAM_vSaveWaypoint(&w, s, TRUE);
        }
        Restart();
    }
    // A group in the root holding 30 new waypoints (three bodies: 12, 12, 6).
    static U16 GroupOf30(std::vector<U16>* pAll)
    {
        const U16 g = NewGroup("G");
        if (!T_NAV_GROUP_DATA_bAddLink(Root(), g))
            return g;
        for (int i = 0; i < 30; i++) {
            pAll->push_back(Add(Wpt("W", i, i)));
            if (!T_NAV_GROUP_DATA_bAddLink(g, pAll->back()))
                break;
        }
        return g;
    }
    static void SetNext(U16 body, U16 next)
    {
        GROUP_SLOT s = *T_NAV_pGetGroupSlot(body);
        s.body.u16NextIndex = next;
        // Written around the self-link check, as a damaged file would be.
        memcpy(T_NAV_pGetWaypoint(NAV_u32GroupSlot(body)), &s, sizeof s);
        T_NAV_NVRAM_vSaveWaypoint(reinterpret_cast<WAYPOINT*>(&s), (U16)NAV_u32GroupSlot(body), TRUE);
    }
};

TEST_F(GroupTest, UnitIdFromSettingsOrModel)
{
    struct Case {
        bool haveSuid;
        U32 suid, smdl, senu, want;
    } cases[] = {
        {false, 0, 1, 0, 320}, {true, 0x7C0, 1, 0, 0x7C0}, {true, 0x7C1, 1, 0, 320}, {false, 0, 0, 30, 31 << 6},
    };
    for (const Case& c : cases) {
        H_DATABASE_vDeleteEntry(FCID_SUID);
        if (c.haveSuid)
            H_DATABASE_bUpdateValueU32(FCID_SUID, c.suid, P_NORMAL);
        H_DATABASE_bUpdateValueU32(FCID_SMDL, c.smdl, P_NORMAL);
        H_DATABASE_bUpdateValueU32(FCID_SENU, c.senu, P_NORMAL);
        Restart();
        EXPECT_EQ(T_NAV_GROUP_DATA_u16Getu7UnitID(), c.want) << c.suid;
        U32 stored = 0;
        H_DATABASE_bFetchU32(FCID_SUID, &stored, NULL, NULL);
        EXPECT_EQ(stored, c.want);
    }
}

TEST_F(GroupTest, DefaultGroup)
{
    U16 g = NewGroup("G");
    ASSERT_TRUE(T_NAV_GROUP_DATA_bAddLink(Root(), g));
    EXPECT_FALSE(T_NAV_GROUP_DATA_bSetDefaultGroup(0x0005));
    EXPECT_FALSE(T_NAV_GROUP_DATA_bSetDefaultGroup(0xCFFF));
    EXPECT_FALSE(T_NAV_GROUP_DATA_bSetDefaultGroup(0xC000 + 100)) << "no group there";
    EXPECT_TRUE(T_NAV_GROUP_DATA_bSetDefaultGroup(g));
    Restart();
    EXPECT_EQ(T_NAV_GROUP_DATA_nGetDefaultGroup(), g);
    H_DATABASE_bUpdateValueU32(FCID_SNDG, 0xC000 + 700, P_NORMAL); // stale
    Restart();
    EXPECT_EQ(T_NAV_GROUP_DATA_nGetDefaultGroup(), Root());
}

TEST_F(GroupTest, RebuildFindsRootAboveWaypointsAndLinksEverything)
{
    tsupport::RemoveTree(root + "/wpts");
    Restart(); // empty again
    StoreFromBeforeGroups();
    EXPECT_EQ(Root(), 0xC002);
    EXPECT_EQ(T_NAV_pGetGroupSlot(0xC002)->header.u16FirstBodyIndex, 0xC003);
    EXPECT_NE(T_NAV_pGetGroupSlot(NAV_ID_ROOT_LOCK_BODY), nullptr);
    EXPECT_EQ(Members(Root()), (std::vector<U16>{0, 1}));
    Restart();
    EXPECT_EQ(Root(), 0xC002) << "found again above slot 0";
    EXPECT_EQ(T_NAV_TWR_nGetWaypointCount(), 2);
}

// A group below the root that names no parent is no root: one whose
// parent could not be written as it was linked, and one deleted as the unit
// went off (its parent cleared, its collection not yet run). The start
// finds the root and keeps all it holds.
TEST_F(GroupTest, AGroupNamingNoParentBelowTheRootIsNoRoot)
{
    for (bool deleted : {false, true}) {
        SCOPED_TRACE(deleted ? "deleted as the unit went off" : "its parent could not be written");
        TearDown();
        SetUp();
        StoreFromBeforeGroups(); // the root above a waypoint
        const U16 home = Root();
        ASSERT_TRUE(T_NAV_GROUP_DATA_bRemoveLink(home, 0));
        Gc();
        const U16 g = NewGroup("G");
        ASSERT_LT(NAV_u32GroupSlot(g), NAV_u32GroupSlot(home));
        if (deleted) {
            ASSERT_TRUE(T_NAV_GROUP_DATA_bAddLink(home, g));
            ASSERT_TRUE(T_NAV_GROUP_DATA_bRemoveLink(home, g));
            GROUP_HEADER h = T_NAV_pGetGroupSlot(g)->header;
            h.u16ParentIndex = NAV_ID_NONE;
            ASSERT_TRUE(T_NAV_GROUP_DATA_bModifyGroup(g, &h));
        } else {
            navfaults::FailingWrite fault(root + "/wpts", 2);
            ASSERT_TRUE(T_NAV_GROUP_DATA_bAddLink(home, g));
            ASSERT_EQ(navfaults::FailingWrite::Tried(), 2) << "the place, then the group's parent";
        }
        for (int start = 1; start <= 2; start++) {
            SCOPED_TRACE("start " + std::to_string(start));
            Restart();
            EXPECT_EQ(Root(), home);
            EXPECT_EQ(T_NAV_pGetWaypoint(1)->u8Status, WPT_STATUS_STORED);
            EXPECT_TRUE(T_NAV_GROUP_DATA_bIsInAnyGroup(1));
            EXPECT_EQ(T_NAV_GROUP_DATA_bIsInAnyGroup(g), !deleted);
        }
    }
}

TEST_F(GroupTest, LinksFillPlacesAddBodiesAndRefuseDuplicates)
{
    U16 g = NewGroup("G");
    ASSERT_TRUE(T_NAV_GROUP_DATA_bAddLink(Root(), g));
    EXPECT_EQ(T_NAV_pGetGroupSlot(g)->header.u16ParentIndex, Root());
    EXPECT_FALSE(T_NAV_GROUP_DATA_bAddLink(g, Root())) << "the root is nobody's member";
    std::vector<U16> w;
    for (int i = 0; i < 13; i++)
        w.push_back(Add(Wpt("W", i, i)));
    for (U16 s : w)
        ASSERT_TRUE(T_NAV_GROUP_DATA_bAddLink(g, s));
    EXPECT_FALSE(T_NAV_GROUP_DATA_bAddLink(g, w[3])) << "already a member";
    EXPECT_EQ(Members(g), w);
    U16 first = T_NAV_pGetGroupSlot(g)->header.u16FirstBodyIndex;
    U16 second = T_NAV_pGetGroupSlot(first)->body.u16NextIndex;
    ASSERT_NE(second, NAV_ID_NONE) << "the 13th member needs a second body";
    // Removing the only member of the second body unchains it.
    EXPECT_TRUE(T_NAV_GROUP_DATA_bRemoveLink(g, w[12]));
    EXPECT_EQ(T_NAV_pGetGroupSlot(first)->body.u16NextIndex, NAV_ID_NONE);
    EXPECT_EQ(T_NAV_pGetGroupSlot(second), nullptr);
    // A freed place is reused before a new body.
    EXPECT_TRUE(T_NAV_GROUP_DATA_bRemoveLink(g, w[4]));
    EXPECT_TRUE(T_NAV_GROUP_DATA_bAddLink(g, w[12]));
    EXPECT_EQ(T_NAV_pGetGroupSlot(first)->body.u16Item[4], w[12]);
    EXPECT_EQ(T_NAV_pGetGroupSlot(first)->body.u16NextIndex, NAV_ID_NONE);
    // Not-shared members of the root go to slot 2999 first.
    U16 ns = Add(Wpt("NS", 0, 0, true));
    ASSERT_TRUE(T_NAV_GROUP_DATA_bAddLink(Root(), ns));
    EXPECT_EQ(Members(Root(), true), (std::vector<U16>{ns}));
    EXPECT_TRUE(T_NAV_GROUP_DATA_bIsInAnyGroup(ns));
    EXPECT_TRUE(T_NAV_GROUP_DATA_bIsInAnyGroup(w[0]));
    EXPECT_FALSE(T_NAV_GROUP_DATA_bIsInAnyGroup(w[4]));
}

TEST_F(GroupTest, MembershipThroughRoutesAndVisibleGroups)
{
    U16 p = Add(Wpt("P", 0, 0));
    U16 r = AddRoute(Rte("R", {p}));
    ROUTE hidden = *T_NAV_pGetRoute(r);
    hidden.bHide = 1;
    T_NAV_bSaveRoute(r, &hidden, FALSE);
    ASSERT_TRUE(T_NAV_GROUP_DATA_bAddLink(Root(), NAV_ID_ROUTE_BASE + r));
    EXPECT_TRUE(T_NAV_GROUP_DATA_bIsInAnyGroup(p));
    EXPECT_FALSE(T_NAV_GROUP_DATA_bIsInAnyVisibleGroup(p));
    EXPECT_FALSE(T_NAV_GROUP_DATA_bIsInAnyGroup(NAV_ID_NONE));
}

TEST_F(GroupTest, CollectionDeletesWhatNoGroupHolds)
{
    U16 orphan = Add(Wpt("ORPHAN", 0, 0));
    U16 kept = AddLinked(Wpt("KEPT", 1, 1));
    U16 viaRoute = Add(Wpt("VIA", 2, 2));
    U16 temp = Add(Wpt("TEMP", 3, 3, false, WPT_STATUS_TEMPORARY));
    U16 r = AddRoute(Rte("R", {viaRoute}));
    T_NAV_GROUP_DATA_bAddLink(Root(), NAV_ID_ROUTE_BASE + r);
    U16 lonely = AddRoute(Rte("LONELY", {kept}));
    static TRACK t;
    memset(&t, 0, sizeof t);
    U_NAV_vAddTrackPoint(&t, POINT{0, 0}, 0, FALSE);
    U16 own = T_NAV_nAddTrack(&t, 5, "OWN", FALSE);
    U16 linked = T_NAV_nAddTrack(&t, 5, "LINKED", FALSE);
    T_NAV_GROUP_DATA_bAddLink(Root(), TrackId(linked));
    U16 foreign = (U16)(NAV_ID_TRACK_BASE + ((T_NAV_GROUP_DATA_u16Getu7UnitID() + 64) & NAV_ID_UNIT_MASK) + 7);
    ASSERT_TRUE(T_NAV_GROUP_DATA_bAddLink(Root(), foreign));
    // A pass started from another group, with no pass running, does nothing.
    T_NAV_GROUP_DATA_vScanGroupForGarbageCollection(0xC001);
    EXPECT_EQ(T_NAV_pGetWaypoint(orphan)->u8Status, WPT_STATUS_STORED);
    Gc();
    EXPECT_EQ(T_NAV_pGetWaypoint(orphan)->u8Status, WPT_STATUS_FREE);
    EXPECT_FALSE(Exists(Path("wpts", orphan)));
    EXPECT_EQ(T_NAV_pGetWaypoint(kept)->u8Status, WPT_STATUS_STORED);
    EXPECT_EQ(T_NAV_pGetWaypoint(viaRoute)->u8Status, WPT_STATUS_STORED) << "a point of a linked route stays";
    EXPECT_EQ(T_NAV_pGetWaypoint(temp)->u8Status, WPT_STATUS_TEMPORARY);
    EXPECT_FALSE(T_NAV_bRouteUsed(T_NAV_pGetRoute(lonely)));
    EXPECT_EQ(T_NAV_pGetTrackHeader(own)->u16Count, 0);
    EXPECT_EQ(T_NAV_pGetTrackHeader(linked)->u16Count, 1);
    std::vector<U16> m = Members(Root());
    EXPECT_NE(std::find(m.begin(), m.end(), foreign), m.end()) << "another unit's track id is kept";
}

// Links to tracks whose files are gone (as a cut or another unit's store
// can leave them): the start's repair clears them, in the root and in a
// sub-group, and they stay cleared; another unit's track id and a track
// that is there stay.
TEST_F(GroupTest, StartDropsLinksToMissingTracks)
{
    static TRACK t;
    memset(&t, 0, sizeof t);
    U_NAV_vAddTrackPoint(&t, POINT{0, 0}, 0, FALSE);
    const U16 gone = T_NAV_nAddTrack(&t, 5, "GONE", FALSE);
    const U16 alsoGone = T_NAV_nAddTrack(&t, 5, "ALSO", FALSE);
    const U16 kept = T_NAV_nAddTrack(&t, 5, "KEPT", FALSE);
    const U16 g = NewGroup("G");
    ASSERT_TRUE(T_NAV_GROUP_DATA_bAddLink(Root(), g));
    ASSERT_TRUE(T_NAV_GROUP_DATA_bAddLink(Root(), TrackId(gone)));
    ASSERT_TRUE(T_NAV_GROUP_DATA_bAddLink(g, TrackId(alsoGone)));
    ASSERT_TRUE(T_NAV_GROUP_DATA_bAddLink(Root(), TrackId(kept)));
    const U16 foreign = (U16)(NAV_ID_TRACK_BASE + ((T_NAV_GROUP_DATA_u16Getu7UnitID() + 64) & NAV_ID_UNIT_MASK) + 7);
    ASSERT_TRUE(T_NAV_GROUP_DATA_bAddLink(Root(), foreign));
    for (U16 track : {gone, alsoGone})
        ASSERT_EQ(0, unlink(Path("tracks", track).c_str()));
    for (int start = 1; start <= 2; start++) {
        SCOPED_TRACE("start " + std::to_string(start));
        Restart();
        std::vector<U16> m = Members(Root()), inG = Members(g);
        m.insert(m.end(), inG.begin(), inG.end());
        EXPECT_EQ(std::count(m.begin(), m.end(), TrackId(gone)), 0);
        EXPECT_EQ(std::count(m.begin(), m.end(), TrackId(alsoGone)), 0);
        EXPECT_EQ(std::count(m.begin(), m.end(), TrackId(kept)), 1);
        EXPECT_EQ(std::count(m.begin(), m.end(), foreign), 1);
        EXPECT_EQ(T_NAV_pGetTrackHeader(kept)->u16Count, 1);
    }
}

TEST_F(GroupTest, ItemsMadeBeforeFirstGpsTimeSurvive)
{
    U16 s = AddLinked(Wpt("EARLY", 0, 0));
    WAYPOINT w = *T_NAV_pGetWaypoint(s);
    w.u32DateTime = 0; // as loaded from a store that had no time then
    T_NAV_vSaveWaypoint(s, &w, FALSE, FALSE);
    Restart();
    Gc();
    EXPECT_EQ(T_NAV_pGetWaypoint(s)->u8Status, WPT_STATUS_STORED);
    EXPECT_STREQ(T_NAV_pGetWaypoint(s)->sName, "EARLY");
}

TEST_F(GroupTest, GroupInTwoGroupsKeepsFirstReference)
{
    U16 a = NewGroup("A"), b = NewGroup("B"), c = NewGroup("C");
    ASSERT_TRUE(T_NAV_GROUP_DATA_bAddLink(Root(), a));
    ASSERT_TRUE(T_NAV_GROUP_DATA_bAddLink(Root(), b));
    ASSERT_TRUE(T_NAV_GROUP_DATA_bAddLink(a, c));
    ASSERT_TRUE(T_NAV_GROUP_DATA_bAddLink(b, c));
    U16 w = Add(Wpt("W", 0, 0));
    ASSERT_TRUE(T_NAV_GROUP_DATA_bAddLink(c, w));
    Gc();
    EXPECT_EQ(Members(a), (std::vector<U16>{c}));
    EXPECT_TRUE(Members(b).empty());
    EXPECT_EQ(T_NAV_pGetWaypoint(w)->u8Status, WPT_STATUS_STORED);
    Restart();
    EXPECT_TRUE(Members(b).empty()) << "the cleared place was written";
    EXPECT_EQ(T_NAV_pGetWaypoint(w)->u8Status, WPT_STATUS_STORED);
}

TEST_F(GroupTest, DuplicateWaypointsMerge)
{
    struct Case {
        bool notShared;
        bool lowerKept;
    } cases[] = {{false, true}, {true, false}};
    for (const Case& c : cases) {
        U16 x = Add(Wpt("SAME", 9, 9, c.notShared));
        U16 y = Add(Wpt("SAME", 9, 9, c.notShared));
        U16 lo = std::min(x, y), hi = std::max(x, y);
        U16 g = NewGroup("G", c.notShared);
        ASSERT_NE(g, NAV_ID_NONE);
        ASSERT_TRUE(T_NAV_GROUP_DATA_bAddLink(Root(), g));
        ASSERT_TRUE(T_NAV_GROUP_DATA_bAddLink(g, lo));
        // A link refuses a twin of a member; the twin comes in by a replace.
        EXPECT_FALSE(T_NAV_GROUP_DATA_bAddLink(g, hi));
        U16 stand = Add(Wpt("STAND", 1, 1, c.notShared));
        ASSERT_TRUE(T_NAV_GROUP_DATA_bAddLink(g, stand));
        ASSERT_TRUE(T_NAV_GROUP_DATA_bReplaceLink(g, stand, hi));
        ROUTE rt = Rte("R", {hi, lo}, 5, c.notShared);
        U16 rs = T_NAV_u16RouteAdd(&rt);
        ASSERT_TRUE(T_NAV_GROUP_DATA_bAddLink(Root(), NAV_ID_ROUTE_BASE + rs));
        Gc();
        U16 keep = c.lowerKept ? lo : hi, gone = c.lowerKept ? hi : lo;
        EXPECT_EQ(T_NAV_pGetWaypoint(gone)->u8Status, WPT_STATUS_FREE) << c.notShared;
        EXPECT_EQ(T_NAV_pGetWaypoint(keep)->u8Status, WPT_STATUS_STORED) << c.notShared;
        EXPECT_EQ(Members(g), (std::vector<U16>{keep})) << c.notShared;
        EXPECT_EQ(T_NAV_pGetRoute(rs)->anWaypoint[0], keep) << c.notShared;
        EXPECT_EQ(T_NAV_pGetRoute(rs)->anWaypoint[1], keep) << c.notShared;
        T_NAV_vDeleteAllTracksWaypointsRoutes(FALSE);
    }
}

// A merge of twins whose rewrite the flash refuses (a route's points, a
// group's places) deletes no twin: a route or place would name a freed
// slot, and the route would be swept. A later pass merges them; nothing is
// lost on the way. A route point the flash will not let go stays too.
TEST_F(GroupTest, AMergeOrARoutePointRemovalTheFlashRefusesLosesNothing)
{
    const struct Case {
        const char* what;
        const char* folder; // where the one failing write goes
    } cases[] = {
        {"the group's rewrite fails", "wpts"},
        {"the route's rewrite fails", "routes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        const U16 lo = Add(Wpt("SAME", 9, 9)), hi = Add(Wpt("SAME", 9, 9));
        ASSERT_LT(lo, hi);
        const U16 g = NewGroup("G");
        ASSERT_TRUE(T_NAV_GROUP_DATA_bAddLink(Root(), g));
        const U16 stand = Add(Wpt("STAND", 1, 1));
        ASSERT_TRUE(T_NAV_GROUP_DATA_bAddLink(g, stand));
        ASSERT_TRUE(T_NAV_GROUP_DATA_bReplaceLink(g, stand, hi)); // the twin, as a replace brings it
        ROUTE rt = Rte("R", {hi, lo});
        const U16 rs = T_NAV_u16RouteAdd(&rt);
        ASSERT_TRUE(T_NAV_GROUP_DATA_bAddLink(Root(), NAV_ID_ROUTE_BASE + rs));
        {
            navfaults::FailingWrite fault(root + "/" + c.folder, 1);
            Gc();
        }
        EXPECT_TRUE(Stored(hi)) << "the twin stays while something names it";
        EXPECT_TRUE(SlotsAsOnFlash());
        for (int start = 1; start <= 2; start++) {
            SCOPED_TRACE("start " + std::to_string(start));
            Restart();
            const ROUTE* r = T_NAV_pGetRoute(rs);
            ASSERT_TRUE(T_NAV_bRouteUsed(r)) << "the route stays";
            EXPECT_EQ(r->nCount, 2u);
            for (U32 p = 0; p < r->nCount && p < 2; p++)
                EXPECT_TRUE(Stored(r->anWaypoint[p])) << p;
            EXPECT_EQ(Members(g).size(), 1u);
            EXPECT_TRUE(T_NAV_GROUP_DATA_bIsInAnyGroup(NAV_ID_ROUTE_BASE + rs));
        }
    }
    // A point the flash will not let go of stays in the route, on flash and
    // in memory.
    const U16 w = AddLinked(Wpt("P", 3, 3));
    ROUTE two = Rte("TWO", {w, w});
    const U16 ri = T_NAV_u16RouteAdd(&two);
    ASSERT_TRUE(T_NAV_GROUP_DATA_bAddLink(Root(), NAV_ID_ROUTE_BASE + ri));
    {
        navfaults::FullFlash full;
        EXPECT_FALSE(T_NAV_GROUP_DATA_bRemoveLink(NAV_ID_ROUTE_BASE + ri, w));
    }
    EXPECT_EQ(T_NAV_pGetRoute(ri)->nCount, 2u);
    Restart();
    EXPECT_EQ(T_NAV_pGetRoute(ri)->nCount, 2u);
}

TEST_F(GroupTest, RouteWithFreedPointLeavesItsGroupThenGoes)
{
    U16 a = AddLinked(Wpt("A", 0, 0));
    U16 b = AddLinked(Wpt("B", 1, 1));
    ROUTE rt = Rte("R", {a, b});
    U16 r = T_NAV_u16RouteAdd(&rt);
    ASSERT_TRUE(T_NAV_GROUP_DATA_bAddLink(Root(), NAV_ID_ROUTE_BASE + r));
    T_NAV_GROUP_DATA_bRemoveLink(Root(), b);
    T_NAV_bDeleteWaypoint(b, FALSE);
    Gc();
    std::vector<U16> m = Members(Root());
    EXPECT_EQ(std::find(m.begin(), m.end(), NAV_ID_ROUTE_BASE + r), m.end()) << "place cleared";
    EXPECT_TRUE(T_NAV_bRouteUsed(T_NAV_pGetRoute(r))) << "still there after the first pass";
    Gc();
    EXPECT_FALSE(T_NAV_bRouteUsed(T_NAV_pGetRoute(r)));
    EXPECT_EQ(T_NAV_pGetWaypoint(a)->u8Status, WPT_STATUS_STORED);
}

TEST_F(GroupTest, LoopingChainsAndDeadLinksAreRepairedNotFollowedForEver)
{
    U16 g = NewGroup("G");
    ASSERT_TRUE(T_NAV_GROUP_DATA_bAddLink(Root(), g));
    std::vector<U16> w;
    for (int i = 0; i < 14; i++) {
        w.push_back(Add(Wpt("W", i, i)));
        ASSERT_TRUE(T_NAV_GROUP_DATA_bAddLink(g, w.back()));
    }
    U16 kept = AddLinked(Wpt("ROOTED", 5, 5));
    U16 first = T_NAV_pGetGroupSlot(g)->header.u16FirstBodyIndex;
    U16 second = T_NAV_pGetGroupSlot(first)->body.u16NextIndex;
    SetNext(second, first); // a loop back to the first body
    // A place naming a freed slot, and a group id naming a waypoint.
    GROUP_SLOT b = *T_NAV_pGetGroupSlot(first);
    b.body.u16Item[0] = 2500;
    b.body.u16Item[1] = (U16)(NAV_ID_GROUP_BASE + kept);
    memcpy(T_NAV_pGetWaypoint(NAV_u32GroupSlot(first)), &b, sizeof b);
    T_NAV_NVRAM_vSaveWaypoint(reinterpret_cast<WAYPOINT*>(&b), (U16)NAV_u32GroupSlot(first), TRUE);
    Restart(); // the collection at start meets it all
    EXPECT_EQ(T_NAV_pGetWaypoint(kept)->u8Status, WPT_STATUS_STORED);
    std::vector<U16> m = Members(g);
    EXPECT_EQ(m.size(), 12u) << "both bodies kept, the two bad places cleared";
    EXPECT_EQ(std::count(m.begin(), m.end(), 2500), 0);
    EXPECT_EQ(std::count(m.begin(), m.end(), (U16)(NAV_ID_GROUP_BASE + kept)), 0);
    for (size_t i = 2; i < w.size(); i++)
        EXPECT_EQ(T_NAV_pGetWaypoint(w[i])->u8Status, WPT_STATUS_STORED) << i;
    Restart();
    EXPECT_EQ(Members(g).size(), 12u);
}

TEST_F(GroupTest, BrokenRootChainLosesNothing)
{
    std::vector<U16> w;
    for (int i = 0; i < 30; i++)
        w.push_back(AddLinked(Wpt("W", i, i)));
    U16 first = T_NAV_pGetGroupSlot(Root())->header.u16FirstBodyIndex;
    SetNext(first, first); // the root's first body leads to itself
    Restart();
    for (U16 s : w)
        EXPECT_EQ(T_NAV_pGetWaypoint(s)->u8Status, WPT_STATUS_STORED) << s;
    for (U16 s : w)
        EXPECT_TRUE(T_NAV_GROUP_DATA_bIsInAnyGroup(s)) << s;
    Restart();
    EXPECT_EQ(T_NAV_TWR_nGetWaypointCount(), 30);
}

// A link writes one slot into a body with room, two for a new body at a
// chain's end (the body, then what leads to it), three for the root's first
// shared body (the body, the root header leading to it, the body holding
// the item). Whichever write fails, memory holds what flash holds, and two
// starts keep every member and every not-shared item.
TEST_F(GroupTest, ALinkFailingAtAnyOfItsWritesLeavesMemoryAsFlashHoldsIt)
{
    const struct Case {
        const char* what;
        int writes;
        std::function<U16()> prepare; // the group linked into
    } cases[] = {
        {"a body with room", 1,
         [this] {
             AddLinked(Wpt("SHARED", 1, 1));
             AddLinked(Wpt("NS", 2, 2, true));
             return Root();
         }},
        {"a new body at the root's chain end", 2,
         [this] {
             for (int i = 0; i < 12; i++)
                 AddLinked(Wpt("SHARED", i, i));
             AddLinked(Wpt("NS", 2, 2, true));
             return Root();
         }},
        {"a group's first body", 2,
         [this] {
             const U16 g = NewGroup("G");
             EXPECT_TRUE(T_NAV_GROUP_DATA_bAddLink(Root(), g));
             AddLinked(Wpt("NS", 2, 2, true));
             return g;
         }},
        // As a set received whole leaves the root: not-shared items only.
        {"the root's first shared body", 3,
         [this] {
             GROUP_SLOT h = *T_NAV_pGetGroupSlot(Root());
             const U16 shared = h.header.u16FirstBodyIndex;
             h.header.u16FirstBodyIndex = NAV_ID_ROOT_LOCK_BODY;
             EXPECT_TRUE(T_NAV_bSetGroupSlot(Root(), &h));
             T_NAV_vFreeGroupSlot(shared);
             AddLinked(Wpt("NS1", 1, 1, true));
             AddLinked(Wpt("NS2", 2, 2, true));
             return Root();
         }},
    };
    for (const Case& c : cases) {
        for (int fail = 1; fail <= c.writes + 1; fail++) {
            SCOPED_TRACE(std::string(c.what) + ", write " + std::to_string(fail) + " fails");
            TearDown();
            SetUp();
            const U16 g = c.prepare();
            const U16 w = Add(Wpt("LINKED", 50, 50));
            ASSERT_NE(w, NAV_ID_NONE);
            std::vector<U16> kept;
            for (U32 s = 0; s < NAV_MAX_WAYPOINTS; s++)
                if (s != w && T_NAV_pGetWaypoint(s)->u8Status == WPT_STATUS_STORED)
                    kept.push_back((U16)s);
            const std::vector<U16> members = Members(g), notShared = Members(Root(), true);
            BOOLEAN linked;
            {
                navfaults::FailingWrite fault(root + "/wpts", fail);
                linked = T_NAV_GROUP_DATA_bAddLink(g, w);
                EXPECT_EQ(navfaults::FailingWrite::Tried(), std::min(fail, c.writes)) << "the link's writes";
            }
            EXPECT_EQ(linked, fail > c.writes);
            EXPECT_TRUE(SlotsAsOnFlash());
            std::vector<U16> want = members;
            if (linked)
                want.push_back(w);
            for (int start = 1; start <= 2; start++) {
                SCOPED_TRACE("start " + std::to_string(start));
                Restart();
                EXPECT_EQ(Members(g), want);
                EXPECT_EQ(Members(Root(), true), notShared);
                for (U16 s : kept) {
                    EXPECT_EQ(T_NAV_pGetWaypoint(s)->u8Status, WPT_STATUS_STORED) << s;
                    EXPECT_TRUE(T_NAV_GROUP_DATA_bIsInAnyGroup(s)) << s;
                }
            }
        }
    }
}

// A chain leading to a body whose file is not there cannot be followed: the
// start deletes nothing on its account, and what it could not reach goes
// into the root: the members of the bodies past the missing one, a group
// the root's missing body named, and the root's not-shared chain.
TEST_F(GroupTest, AStartOverAChainLeadingToAMissingBodyDeletesNothing)
{
    const struct Case {
        const char* what;
        bool inGroup;  // the waypoints are the group's, else the root's
        int lost;      // which body of that chain loses its file
    } cases[] = {
        {"the root header", false, 0},
        {"a group's header", true, 0},
        {"a group's body", true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        const U16 g = NewGroup("G");
        ASSERT_TRUE(T_NAV_GROUP_DATA_bAddLink(Root(), g));
        const U16 dir = c.inGroup ? g : Root();
        std::vector<U16> all;
        for (int i = 0; i < 30; i++) {
            all.push_back(Add(Wpt("W", i, i)));
            ASSERT_TRUE(T_NAV_GROUP_DATA_bAddLink(dir, all.back()));
        }
        for (int i = 0; i < 2; i++)
            all.push_back(AddLinked(Wpt("NS", 100 + i, 100 + i, true)));
        U16 body = T_NAV_pGetGroupSlot(dir)->header.u16FirstBodyIndex;
        for (int i = 0; i < c.lost; i++)
            body = T_NAV_pGetGroupSlot(body)->body.u16NextIndex;
        ASSERT_TRUE(NAV_bIsGroupId(body));
        ASSERT_EQ(0, unlink(Path("wpts", NAV_u32GroupSlot(body)).c_str()));
        for (int start = 1; start <= 2; start++) {
            SCOPED_TRACE("start " + std::to_string(start));
            Restart();
            std::vector<U16> inRoot = Members(Root()), notShared = Members(Root(), true), inG = Members(g);
            inRoot.insert(inRoot.end(), notShared.begin(), notShared.end());
            EXPECT_EQ(std::count(inRoot.begin(), inRoot.end(), g), 1) << "the group stays";
            std::vector<U16> gone, unheld;
            for (U16 s : all) {
                if (T_NAV_pGetWaypoint(s)->u8Status != WPT_STATUS_STORED)
                    gone.push_back(s);
                else if (std::count(inG.begin(), inG.end(), s) + std::count(inRoot.begin(), inRoot.end(), s) != 1)
                    unheld.push_back(s);
            }
            EXPECT_EQ(gone, std::vector<U16>{}) << "deleted";
            EXPECT_EQ(unheld, std::vector<U16>{}) << "not in the group or the root once";
        }
    }
}

// A man-overboard waypoint no group names: one the boater deleted stays
// deleted, one whose link failed is linked by the retry or by a start.
TEST_F(GroupTest, AManOverboardWaypointInNoGroupStaysOnlyWhileItWaitsForItsLink)
{
    static const auto link = [](U16 n) -> BOOLEAN {
        return T_NAV_GROUP_DATA_bAddLink(T_NAV_GROUP_DATA_nGetRootGroup(), n);
    };
    const struct Case {
        const char* what;
        bool linkFails;
        void (*then)(U16 mob);
        bool kept;
    } cases[] = {
        {"deleted as the manager deletes", false, [](U16 m) { EXPECT_TRUE(T_NAV_GROUP_DATA_bRemoveLink(Root(), m)); },
         false},
        {"its link failed, a collection and a start before the retry", true, [](U16) { Gc(); }, true},
        {"its link failed, linked by the retry", true, [](U16) { EXPECT_TRUE(T_NAV_TWR_bSaveKeptWaypoints(link)); },
         true},
        {"linked by the retry, then deleted",
         true,
         [](U16 m) {
             EXPECT_TRUE(T_NAV_TWR_bSaveKeptWaypoints(link));
             EXPECT_TRUE(T_NAV_GROUP_DATA_bRemoveLink(Root(), m));
         },
         false},
        {"its link failed, then deleted from the waypoint list",
         true,
         [](U16 m) { EXPECT_TRUE(T_NAV_bDeleteWaypoint(m, FALSE)); },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        const U16 kept = AddLinked(Wpt("KEPT", 1, 1));
        const U16 mob = Add(Wpt("MOB", 7, 7, false, WPT_STATUS_MOB));
        ASSERT_NE(mob, NAV_ID_NONE);
        if (c.linkFails) {
            navfaults::FailingWrite fault(root + "/wpts", 1);
            ASSERT_FALSE(T_NAV_GROUP_DATA_bAddLink(Root(), mob));
            T_NAV_TWR_vKeepUnlinkedWaypoint(mob);
        } else {
            ASSERT_TRUE(T_NAV_GROUP_DATA_bAddLink(Root(), mob));
        }
        c.then(mob);
        for (int start = 1; start <= 2; start++) {
            SCOPED_TRACE("start " + std::to_string(start));
            Restart();
            const std::vector<U16> m = Members(Root());
            EXPECT_EQ(T_NAV_pGetWaypoint(mob)->u8Status, c.kept ? WPT_STATUS_MOB : WPT_STATUS_FREE);
            EXPECT_EQ(Exists(Path("wpts", mob)), c.kept);
            EXPECT_EQ(std::count(m.begin(), m.end(), mob), c.kept ? 1 : 0);
            EXPECT_EQ(std::count(m.begin(), m.end(), kept), 1);
            EXPECT_FALSE(T_NAV_NVRAM_bIsUnlinked(mob)) << "still listed as waiting";
        }
    }
}

// A start that links into a full root makes a new body: it is marked before
// the sweep, so the root's chain leads only to bodies that are there; the
// root takes the next link, and a second start finds nothing to link again
// (no member of a group lands in the root).
TEST_F(GroupTest, WhatAStartLinksIntoAFullRootStaysWithTheBodyItTook)
{
    const struct Case {
        const char* what;
        bool deleted; // the man-overboard waypoint was deleted, else its link failed
    } cases[] = {
        {"a man-overboard waypoint deleted from a full root body, then a mark", true},
        {"a man-overboard waypoint in no group, the root full", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        const U16 g = NewGroup("G");
        ASSERT_TRUE(T_NAV_GROUP_DATA_bAddLink(Root(), g));
        std::vector<U16> inG;
        for (int i = 0; i < 3; i++) {
            inG.push_back(Add(Wpt("IN_G", 200 + i, 200 + i)));
            ASSERT_TRUE(T_NAV_GROUP_DATA_bAddLink(g, inG.back()));
        }
        std::vector<U16> marks;
        for (int i = 0; i < (c.deleted ? 10 : 11); i++)
            marks.push_back(AddLinked(Wpt("MARK", i, i)));
        const U16 mob = Add(Wpt("MOB", 7, 7, false, WPT_STATUS_MOB));
        if (c.deleted) {
            ASSERT_TRUE(T_NAV_GROUP_DATA_bAddLink(Root(), mob));
            ASSERT_EQ(Members(Root()).size(), 12u) << "the root's body is full";
            ASSERT_TRUE(T_NAV_GROUP_DATA_bRemoveLink(Root(), mob));
            marks.push_back(AddLinked(Wpt("MARK", 50, 50)));
        } else {
            ASSERT_EQ(Members(Root()).size(), 12u) << "the root's body is full";
            navfaults::FailingWrite fault(root + "/wpts", 1);
            ASSERT_FALSE(T_NAV_GROUP_DATA_bAddLink(Root(), mob));
            T_NAV_TWR_vKeepUnlinkedWaypoint(mob);
        }
        Restart();
        EXPECT_TRUE(RootChainWhole());
        EXPECT_TRUE(SlotsAsOnFlash());
        EXPECT_EQ(T_NAV_pGetWaypoint(mob)->u8Status, c.deleted ? WPT_STATUS_FREE : WPT_STATUS_MOB);
        if (!c.deleted)
            marks.push_back(mob);
        const U16 next = AddLinked(Wpt("NEXT", 60, 60));
        EXPECT_TRUE(T_NAV_GROUP_DATA_bIsInAnyGroup(next)) << "the root takes the next link";
        marks.push_back(next);
        Restart();
        EXPECT_TRUE(RootChainWhole());
        const std::vector<U16> inRoot = InRoot();
        for (U16 w : inG)
            EXPECT_EQ(std::count(inRoot.begin(), inRoot.end(), w), 0) << w << " of the group is in the root";
        for (U16 w : marks)
            EXPECT_EQ(std::count(inRoot.begin(), inRoot.end(), w), 1) << w;
        EXPECT_EQ(std::count(inRoot.begin(), inRoot.end(), g), 1);
        EXPECT_EQ(Members(g), inG);
    }
}

// A group of 30 whose second body's file is gone: whichever of the start's
// writes fails, or with every write refused, what lay past the break is
// kept at that start and at every later one, each in the group or the root.
TEST_F(GroupTest, WhatAStartKeepsPastABreakNoLaterStartDeletes)
{
    const struct Case {
        const char* what;
        int failing; // the write into the slots that fails; -1: every write
    } cases[] = {
        {"no fault", 0},
        {"its first write fails", 1},
        {"its second write fails", 2},
        {"its third write fails", 3},
        {"every write refused", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        std::vector<U16> all;
        const U16 g = GroupOf30(&all);
        ASSERT_EQ(all.size(), 30u);
        const U16 second = T_NAV_pGetGroupSlot(T_NAV_pGetGroupSlot(g)->header.u16FirstBodyIndex)->body.u16NextIndex;
        ASSERT_EQ(0, unlink(Path("wpts", NAV_u32GroupSlot(second)).c_str()));
        for (int start = 1; start <= 3; start++) {
            SCOPED_TRACE("start " + std::to_string(start));
            {
                std::optional<navfaults::FailingWrite> one;
                std::optional<navfaults::FullFlash> full;
                if (start == 1 && c.failing > 0)
                    one.emplace(root + "/wpts", c.failing);
                if (start == 1 && c.failing < 0)
                    full.emplace();
                Restart();
            }
            std::vector<U16> gone, unheld;
            const std::vector<U16> inRoot = InRoot(), inG = Members(g);
            for (U16 s : all) {
                if (!Stored(s))
                    gone.push_back(s);
                else if (start > 1 &&
                         std::count(inG.begin(), inG.end(), s) + std::count(inRoot.begin(), inRoot.end(), s) != 1)
                    unheld.push_back(s);
            }
            EXPECT_EQ(gone, std::vector<U16>{}) << "deleted";
            EXPECT_EQ(unheld, std::vector<U16>{}) << "not in the group or the root once";
        }
    }
}

// The root's not-shared body (slot 2999) damaged, its file dropped: its
// items are kept, the body is made again and the root takes a not-shared
// link again; with or without a shared body before it.
TEST_F(GroupTest, ARootWhoseNotSharedBodyIsLostKeepsItsItemsAndGetsTheBodyBack)
{
    for (bool sharedBody : {false, true}) {
        SCOPED_TRACE(sharedBody ? "with a shared body" : "without a shared body");
        TearDown();
        SetUp();
        std::vector<U16> shared;
        if (sharedBody) {
            for (int i = 0; i < 2; i++)
                shared.push_back(AddLinked(Wpt("SHARED", 300 + i, 300 + i)));
        } else {
            // As a set received whole leaves the root: not-shared items only.
            GROUP_SLOT h = *T_NAV_pGetGroupSlot(Root());
            const U16 first = h.header.u16FirstBodyIndex;
            h.header.u16FirstBodyIndex = NAV_ID_ROOT_LOCK_BODY;
            ASSERT_TRUE(T_NAV_bSetGroupSlot(Root(), &h));
            T_NAV_vFreeGroupSlot(first);
        }
        std::vector<U16> notShared;
        for (int i = 0; i < 15; i++)
            notShared.push_back(AddLinked(Wpt("NS", i, i, true)));
        ASSERT_EQ(Members(Root(), true), notShared);
        Write(Path("wpts", NAV_MAX_WAYPOINTS - 1), {1, 2, 3}); // damaged: dropped at the start
        for (int start = 1; start <= 2; start++) {
            SCOPED_TRACE("start " + std::to_string(start));
            Restart();
            const std::vector<U16> inRoot = InRoot();
            for (U16 s : notShared) {
                EXPECT_TRUE(Stored(s)) << s;
                EXPECT_EQ(std::count(inRoot.begin(), inRoot.end(), s), 1) << s;
            }
            for (U16 s : shared)
                EXPECT_EQ(std::count(inRoot.begin(), inRoot.end(), s), 1) << s;
            EXPECT_TRUE(RootChainWhole());
        }
        const U16 more = AddLinked(Wpt("NS_MORE", 99, 99, true));
        const std::vector<U16> lock = Members(Root(), true);
        EXPECT_EQ(std::count(lock.begin(), lock.end(), more), 1) << "the root takes a not-shared link";
        Restart();
        EXPECT_TRUE(T_NAV_GROUP_DATA_bIsInAnyGroup(more));
    }
}

// An unlink the flash refuses changes nothing, in memory or on flash: a
// body it would have emptied stays in its chain, and starts on the full
// flash keep every member in its group.
TEST_F(GroupTest, AnUnlinkTheFlashRefusesChangesNothing)
{
    const struct Case {
        const char* what;
        int leftInSecond; // members the second body holds at the unlink
    } cases[] = {
        {"a place cleared", 12},
        {"a middle body emptied", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        std::vector<U16> all;
        const U16 g = GroupOf30(&all);
        ASSERT_EQ(all.size(), 30u);
        for (int i = 12; i < 24 - c.leftInSecond; i++)
            ASSERT_TRUE(T_NAV_GROUP_DATA_bRemoveLink(g, all[i]));
        const std::vector<U16> members = Members(g);
        const U16 target = all[23];
        {
            navfaults::FullFlash full;
            EXPECT_FALSE(T_NAV_GROUP_DATA_bRemoveLink(g, target));
            EXPECT_TRUE(SlotsAsOnFlash());
            EXPECT_EQ(Members(g), members);
            for (int start = 1; start <= 2; start++) {
                SCOPED_TRACE("start " + std::to_string(start));
                Restart();
                EXPECT_EQ(Members(g), members);
                for (U16 s : members)
                    EXPECT_TRUE(Stored(s)) << s;
            }
        }
    }
}

TEST_F(GroupTest, ValidityOfItemIds)
{
    U16 w = Add(Wpt("W", 0, 0));
    ROUTE bad = Rte("B", {w});
    bad.nCount = 51;
    T_NAV_vRouteStore(7, &bad, FALSE, FALSE);
    struct Case {
        U16 id;
        bool valid;
    } cases[] = {
        {NAV_ID_NONE, false}, {w, true}, {(U16)(w + 1), false}, {Root(), true},
        {NAV_ID_ROUTE_BASE + 7, false}, {NAV_ID_ROUTE_BASE + 50, false},
        {(U16)(NAV_ID_TRACK_BASE + ((T_NAV_GROUP_DATA_u16Getu7UnitID() + 64) & NAV_ID_UNIT_MASK) + 3), true},
        {TrackId(3), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(T_NAV_GROUP_DATA_bIsValidGroupNavData(c.id) != FALSE, c.valid) << std::hex << c.id;
}

TEST_F(GroupTest, SameContentTwinsInGroupsAndRoutes)
{
    U16 a = Add(Wpt("A", 1, 1));
    U16 twin = Add(Wpt("A", 1, 1));
    U16 other = Add(Wpt("B", 2, 2));
    U16 g = NewGroup("G");
    ASSERT_TRUE(T_NAV_GROUP_DATA_bAddLink(Root(), g));
    ASSERT_TRUE(T_NAV_GROUP_DATA_bAddLink(g, a));
    EXPECT_TRUE(T_NAV_bHasSameContentLinkInTargetGroup(g, twin));
    EXPECT_FALSE(T_NAV_bHasSameContentLinkInTargetGroup(g, other));
    EXPECT_FALSE(T_NAV_GROUP_DATA_bAddLink(g, twin));
    EXPECT_TRUE(T_NAV_GROUP_DATA_bAddLink(g, other));

    // A not-shared item against the root looks in the root's not-shared chain.
    U16 lockA = Add(Wpt("L", 3, 3, true)), lockB = Add(Wpt("L", 3, 3, true));
    ASSERT_TRUE(T_NAV_GROUP_DATA_bAddLink(Root(), lockA));
    EXPECT_EQ(std::vector<U16>{lockA}, Members(Root(), true));
    EXPECT_TRUE(T_NAV_bHasSameContentLinkInTargetGroup(Root(), lockB));

    // Groups by header; own tracks by header.
    U16 g2 = NewGroup("G");
    EXPECT_TRUE(T_NAV_bHasSameContentLinkInTargetGroup(Root(), g2));
    TRACK* t = static_cast<TRACK*>(calloc(1, sizeof(TRACK)));
    t->sHeader.u16Count = 2;
    U16 t1 = T_NAV_nAddTrack(t, 1500000000, "T", FALSE), t2 = T_NAV_nAddTrack(t, 1500000000, "T", FALSE);
    free(t);
    ASSERT_TRUE(T_NAV_GROUP_DATA_bAddLink(g, TrackId(t1)));
    EXPECT_TRUE(T_NAV_bHasSameContentLinkInTargetGroup(g, TrackId(t2)));

    ROUTE r = Rte("R", {other, a});
    U16 rid = (U16)(NAV_ID_ROUTE_BASE + AddRoute(r));
    EXPECT_TRUE(T_NAV_bHasSameContentLinkInTargetRoute(rid, twin)) << "the last point";
    EXPECT_FALSE(T_NAV_bHasSameContentLinkInTargetRoute(rid, other)) << "not the last point";
}

TEST_F(GroupTest, GroupCompareTakesStatusBitsIconDepthDateAndName)
{
    GROUP_HEADER base{};
    base.u8Status = WPT_STATUS_GROUP_HEADER;
    base.u8Icon = 4;
    base.u16Depth = 10;
    base.u32DateTime = 99;
    strcpy(base.sName, "NAME");
    base.u16ParentIndex = 1;
    struct Case {
        const char* what;
        void (*change)(GROUP_HEADER*);
        bool equal;
    } cases[] = {
        {"parent and bodies", [](GROUP_HEADER* h) { h->u16ParentIndex = 7, h->u16FirstBodyIndex = 8; }, true},
        {"hide", [](GROUP_HEADER* h) { h->bHide = 1; }, false},
        {"not shared", [](GROUP_HEADER* h) { h->bWpNotShared = 1; }, false},
        {"icon", [](GROUP_HEADER* h) { h->u8Icon = 5; }, false},
        {"depth", [](GROUP_HEADER* h) { h->u16Depth = 11; }, false},
        {"date", [](GROUP_HEADER* h) { h->u32DateTime = 98; }, false},
        {"name", [](GROUP_HEADER* h) { h->sName[3] = 'F'; }, false},
    };
    for (const Case& c : cases) {
        GROUP_HEADER other = base;
        c.change(&other);
        EXPECT_EQ(c.equal, T_NAV_bGroupCompare(&base, &other) != FALSE) << c.what;
    }
}

// The root is named as the current language names it, and an image's root
// is known by that name.
TEST_F(GroupTest, RootNameFollowsTheLanguage)
{
    U_WSTRING_vSetUnicodeLanguage(TRUE);
    H_DATABASE_bUpdateValueU32(FCID_SLNG, 22, P_NORMAL);
    T_NAV_vDeleteAllTracksWaypointsRoutes(FALSE);
    const GROUP_HEADER wideRoot = T_NAV_pGetGroupSlot(Root())->header;
    std::vector<WAYPOINT> slots(NAV_MAX_WAYPOINTS);
    memset(slots.data(), 0, slots.size() * sizeof(WAYPOINT));
    NAV_DATA_SPACE img{slots.data(), NULL, NULL, (U16)NAV_MAX_WAYPOINTS, 0, 0};
    memcpy(&slots[5], &wideRoot, sizeof(WAYPOINT));
    EXPECT_EQ(NAV_ID_GROUP_BASE + 5, T_NAV_vGetRootGroupIDEx(&img));
    H_DATABASE_bUpdateValueU32(FCID_SLNG, 0, P_NORMAL);
    U_WSTRING_vSetUnicodeLanguage(FALSE);
    EXPECT_EQ(NAV_ID_NONE, T_NAV_vGetRootGroupIDEx(&img)) << "a root named in another language";
    EXPECT_NE(0, memcmp(wideRoot.sName, "Home", 5)) << "wide text, not 8-bit";
}

} // namespace

namespace {

U32 Sndg()
{
    U32 v = 0;
    return H_DATABASE_bFetchU32(FCID_SNDG, &v, NULL, NULL) ? v : 0xFFFFFFFFu;
}

} // namespace

// The root operations offered for loading a whole tree: a root header
// without bodies, the root and default group set aside, and a reload that
// makes a new root holding every stored item.
TEST_F(GroupTest, RootForLoadingAndReload)
{
    U16 a = AddLinked(Wpt("A", 1, 1));
    U16 r = AddRoute(Rte("R", {a}));
    ASSERT_TRUE(T_NAV_GROUP_DATA_bAddLink(Root(), (U16)(NAV_ID_ROUTE_BASE + r)));
    static TRACK track;
    U_NAV_vClearTrack(&track.sHeader);
    U_NAV_vAddTrackPoint(&track, POINT{0, 0}, 0, FALSE);
    U_NAV_vAddTrackPoint(&track, POINT{50, 50}, 0, FALSE);
    const U16 t = T_NAV_nAddTrack(&track, 1500000000, "T", FALSE);
    ASSERT_TRUE(T_NAV_GROUP_DATA_bAddLink(Root(), TrackId(t)));
    const U16 fishing = NewGroup("Fishing");
    ASSERT_TRUE(T_NAV_GROUP_DATA_bAddLink(Root(), fishing));
    ASSERT_TRUE(T_NAV_GROUP_DATA_bSetDefaultGroup(fishing));
    const U16 oldRoot = Root();

    struct Case {
        const char* what;
        std::function<BOOLEAN()> run;
        BOOLEAN result;
        bool newRoot; // the root is a new header in the lowest free shared slot
        bool defaultIsRoot;
    } cases[] = {
        {"root for loading", [] { return T_NAV_GROUP_DATA_bCreateRootGroupForLoading(); }, TRUE, true, true},
        {"load root", [] { return T_NAV_GROUP_DATA_bLoadRootGroup(); }, TRUE, false, true},
        {"reload", [] { T_NAV_GROUP_DATA_vReloadGroups(); return TRUE; }, TRUE, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Restart();
        ASSERT_EQ(Root(), oldRoot);
        ASSERT_EQ(T_NAV_GROUP_DATA_nGetDefaultGroup(), fishing);
        U32 firstFree = 0;
        while (T_NAV_pGetWaypoint(firstFree)->u8Status != WPT_STATUS_FREE)
            firstFree++;
        EXPECT_EQ(c.run(), c.result);
        if (c.newRoot) {
            EXPECT_EQ(Root(), (U16)(NAV_ID_GROUP_BASE + firstFree));
            const GROUP_SLOT* h = T_NAV_pGetGroupSlot(Root());
            ASSERT_NE(h, nullptr);
            EXPECT_EQ(h->header.u8Status, WPT_STATUS_GROUP_HEADER);
            EXPECT_EQ(h->header.u16ParentIndex, NAV_ID_NONE);
            EXPECT_EQ(h->header.u8Icon, HOME1_ICON);
            EXPECT_STREQ(h->header.sName, "Home");
        } else {
            EXPECT_EQ(Root(), 0);
        }
        EXPECT_EQ(T_NAV_GROUP_DATA_nGetDefaultGroup(), c.defaultIsRoot ? Root() : fishing);
        EXPECT_EQ(Sndg(), (U32)T_NAV_GROUP_DATA_nGetDefaultGroup());
        if (std::string(c.what) == "root for loading") {
            EXPECT_EQ(T_NAV_pGetGroupSlot(Root())->header.u16FirstBodyIndex, NAV_ID_NONE) << "no bodies";
        }
        if (std::string(c.what) == "reload") {
            for (U16 id : {a, (U16)(NAV_ID_ROUTE_BASE + r), TrackId(t)})
                EXPECT_TRUE(T_NAV_GROUP_DATA_bIsInAnyGroup(id)) << id;
            EXPECT_FALSE(T_NAV_GROUP_DATA_bIsInAnyGroup(fishing)) << "groups are not linked again";
        }
        // Back to the store as it was.
        T_NAV_vDeleteGpWpSlot(firstFree);
        H_DATABASE_bUpdateValueU32(FCID_SNDG, fishing, P_NORMAL);
    }
}
