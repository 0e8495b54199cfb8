// The table of waypoints in visible groups: what a rebuild marks, loops in the
// group data, and the navigation task's hide-status timer that runs it.
#include "navdata/navstore_fixture.h"

#include "navigation/t_nav.h"
#include "platform/p_ids.h"
#include "wpmanager/t_nav_group.h"
#include "wpmanager/t_nav_group_internal.h"

namespace {

// Each test starts with a store from NavStoreTest and an empty table of waypoints in visible
// groups.
class VisibleGroupTest : public NavStoreTest {
protected:
    void SetUp() override
    {
        NavStoreTest::SetUp();
        // Every entry is cleared through its store call, so no mark from an earlier test remains.
        for (auto& e : T_NAV_GROUP_pState()->abWaypointInVisibleGroup)
            e.store(FALSE);
    }
    void TearDown() override
    {
        // The hooks are cleared here because the hook test points them at a struct that lives on
        // its own stack.
        T_NAV_vSetTaskHooks(nullptr);
        NavStoreTest::TearDown();
    }
    // Makes a group header with no body and a name cut short to leave room for its end byte, then
    // links it into parent.
    static U16 NewGroup(const char* name, U16 parent)
    {
        GROUP_HEADER g{};
        g.u8Status = WPT_STATUS_GROUP_HEADER;
        g.u16ParentIndex = parent;
        g.u16FirstBodyIndex = NAV_ID_NONE;
        strncpy(g.sName, name, sizeof g.sName - 1);
        U16 id = T_NAV_GROUP_DATA_nNewGroup(&g);
        EXPECT_NE(id, NAV_ID_NONE);
        EXPECT_TRUE(T_NAV_GROUP_DATA_bAddLink(parent, id));
        return id;
    }
    U16 WptIn(U16 group, const char* name, bool hidden = false)
    {
        WAYPOINT w = Wpt(name, 1000, 2000);
        w.bHide = hidden;
        U16 s = Add(w);
        EXPECT_NE(s, NAV_ID_NONE);
        EXPECT_TRUE(T_NAV_GROUP_DATA_bAddLink(group, s));
        return s;
    }
    // Changes the hide flag on a copy of the slot and writes the copy back through the setter.
    static void SetGroupHidden(U16 g, bool hidden)
    {
        GROUP_SLOT s = *T_NAV_pGetGroupSlot(g);
        s.header.bHide = hidden;
        ASSERT_TRUE(T_NAV_bSetGroupSlot(g, &s));
    }
    // Follows the chain of bodies to its last one. The guard of 100 steps keeps a looping chain
    // from hanging the helper.
    static U16 LastBody(U16 g)
    {
        U16 b = T_NAV_pGetGroupSlot(g)->header.u16FirstBodyIndex;
        for (int guard = 0; guard < 100 && T_NAV_pGetGroupSlot(b)->body.u16NextIndex != NAV_ID_NONE; guard++)
            b = T_NAV_pGetGroupSlot(b)->body.u16NextIndex;
        return b;
    }
    static bool Visible(U32 i) { return T_NAV_GROUP_bCheckWaypointIsInVisibleGroup(i); }
    static void Rebuild() { T_NAV_GROUP_vCheckWaypointInVisibleGroup(); }
};

TEST_F(VisibleGroupTest, HiddenSubgroupHidesOnlyWhatNoVisiblePathReaches)
{
    U16 shown = NewGroup("SHOWN", Root());
    U16 hidden = NewGroup("HIDDEN", shown);
    U16 onlyHidden = WptIn(hidden, "ONLYH");
    U16 both = WptIn(hidden, "BOTH");
    // BOTH is also linked straight into SHOWN, so a visible path reaches it while ONLYH has none.
    ASSERT_TRUE(T_NAV_GROUP_DATA_bAddLink(shown, both));
    U16 plain = WptIn(shown, "PLAIN");
    // A waypoint in a shown group stays not visible when its own hide flag is set.
    U16 hiddenWpt = WptIn(shown, "HIDWPT", true);
    SetGroupHidden(hidden, true);
    Rebuild();
    EXPECT_FALSE(Visible(onlyHidden));
    EXPECT_TRUE(Visible(both));
    EXPECT_TRUE(Visible(plain));
    EXPECT_FALSE(Visible(hiddenWpt));
}

TEST_F(VisibleGroupTest, VisibleRouteShowsItsHiddenPointsAndHiddenRouteShowsNone)
{
    U16 g = NewGroup("G", Root());
    // These waypoints are reached only through the routes, not through group links.
    U16 a = Add(Wpt("A", 0, 0)), b = Add(Wpt("B", 10, 0)), c = Add(Wpt("C", 20, 0));
    T_NAV_pGetWaypoint(a)->bHide = 1;
    U16 shownRoute = AddRoute(Rte("R1", {a, b}));
    ROUTE hr = Rte("R2", {c});
    hr.bHide = 1;
    U16 hiddenRoute = AddRoute(hr);
    ASSERT_NE(shownRoute, NAV_ID_NONE);
    ASSERT_NE(hiddenRoute, NAV_ID_NONE);
    // Routes are linked by NAV_ID_ROUTE_BASE plus their slot number.
    ASSERT_TRUE(T_NAV_GROUP_DATA_bAddLink(g, (U16)(NAV_ID_ROUTE_BASE + shownRoute)));
    ASSERT_TRUE(T_NAV_GROUP_DATA_bAddLink(g, (U16)(NAV_ID_ROUTE_BASE + hiddenRoute)));
    Rebuild();
    // A is hidden on its own but lies on the shown route, so it counts as visible; C lies only on
    // the hidden route.
    EXPECT_TRUE(Visible(a));
    EXPECT_TRUE(Visible(b));
    EXPECT_FALSE(Visible(c));
}

TEST_F(VisibleGroupTest, RootNotSharedChainCounts)
{
    U16 locked = AddLinked(Wpt("LOCKED", 5, 5, true));
    U16 shared = AddLinked(Wpt("SHARED", 6, 6));
    ASSERT_NE(locked, NAV_ID_NONE);
    Rebuild();
    EXPECT_TRUE(Visible(locked));
    EXPECT_TRUE(Visible(shared));
}

TEST_F(VisibleGroupTest, LoopingChainsEnd)
{
    U16 g = NewGroup("LOOP", Root());
    std::vector<U16> wpts;
    for (int i = 0; i < 30; i++) // three bodies
        wpts.push_back(WptIn(g, ("W" + std::to_string(i)).c_str()));
    U16 first = T_NAV_pGetGroupSlot(g)->header.u16FirstBodyIndex;
    U16 last = LastBody(g);
    ASSERT_NE(first, last);
    // The last body leads back to the first, and the group holds its parent:
    // a damaged file, written past the store's checks.
    T_NAV_pGetGroupSlot(last)->body.u16NextIndex = first;
    U16 sub = NewGroup("SUB", g);
    U16 inSub = WptIn(sub, "INSUB");
    ASSERT_TRUE(T_NAV_GROUP_DATA_bAddLink(sub, g));
    T_NAV_pGetGroupSlot(LastBody(sub))->body.u16NextIndex = T_NAV_pGetGroupSlot(sub)->header.u16FirstBodyIndex;
    // The rebuild must end despite both loops and still mark every waypoint reached.
    Rebuild();
    for (U16 w : wpts)
        EXPECT_TRUE(Visible(w)) << w;
    EXPECT_TRUE(Visible(inSub));
}

TEST_F(VisibleGroupTest, IndexesOutsideTheWaypointSlots)
{
    // -1 and NAV_MAX_WAYPOINTS are outside the slots and have no effect; 2999 lies inside and is
    // marked.
    T_NAV_GROUP_vSetWaypointVisible(-1);
    T_NAV_GROUP_vSetWaypointVisible((S32)NAV_MAX_WAYPOINTS);
    T_NAV_GROUP_vSetWaypointVisible(2999);
    EXPECT_TRUE(Visible(2999));
    EXPECT_FALSE(Visible(NAV_MAX_WAYPOINTS));
    // Ids past the waypoint slots read as not visible.
    EXPECT_FALSE(Visible(0xFFFF));
    EXPECT_FALSE(Visible(0xC005));
}

TEST_F(VisibleGroupTest, NewMarkVisibleAtOnceUntilTheNextRebuild)
{
    U16 g = NewGroup("G", Root());
    Rebuild();
    U16 mark = WptIn(g, "MARK");
    // A waypoint linked after a rebuild stays not visible until it is marked.
    EXPECT_FALSE(Visible(mark));
    T_NAV_GROUP_vSetWaypointVisible(mark);
    T_NAV_GROUP_vSetCurrentHighlight(mark);
    EXPECT_TRUE(Visible(mark));
    // After these two calls, the state records the new mark as its newly marked waypoint.
    EXPECT_EQ(T_NAV_GROUP_pState()->u16NewMarkedWpUid, mark);
    SetGroupHidden(g, true);
    Rebuild();
    // A rebuild recomputes from the groups, so the manual mark is gone once its group is hidden.
    EXPECT_FALSE(Visible(mark));
}

// The navigation task rebuilds at its hide-status timer only when asked.
TEST_F(VisibleGroupTest, HideRequestHonouredAtTheHideStatusTimer)
{
    // Only the rebuild hook is set; every other hook is zeroed.
    T_NAV_TASK_HOOKS h{};
    h.pfnGroupCheckWaypointInVisibleGroup = T_NAV_GROUP_vCheckWaypointInVisibleGroup;
    T_NAV_vSetTaskHooks(&h);
    U16 g = NewGroup("G", Root());
    U16 w = WptIn(g, "W");
    // A request followed by the timer event runs the rebuild.
    T_NAV_vActivateUpdateHideStatus();
    T_NAV_vHandleEvent(SEMA_TIMER_WAYPOINT_TIMER);
    ASSERT_TRUE(Visible(w));

    SetGroupHidden(g, true);
    T_NAV_vHandleEvent(SEMA_TIMER_WAYPOINT_TIMER);
    EXPECT_TRUE(Visible(w)) << "no request, no rebuild";
    T_NAV_vActivateUpdateHideStatus();
    // A request alone changes nothing; the table updates only at the next timer event.
    EXPECT_TRUE(Visible(w)) << "the rebuild waits for the timer";
    T_NAV_vHandleEvent(SEMA_TIMER_WAYPOINT_TIMER);
    EXPECT_FALSE(Visible(w));
}

} // namespace
