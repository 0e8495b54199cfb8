// The waypoint actions of the item menus that leave the manager for the
// chart: Cursor To, Go To, Target and Grid.
#include "wpmanager/wpm_support.h"

#include "core/h_items.h"
#include "core/u_layer_ids.h"
#include "wpmanager/t_nav_group_settings.h"

namespace {

// Fixture: ALPHA sits directly in the default group G, BRAVO only inside route RTE and group SUB,
// and G is linked under the root. Position, heading and a chart view value of 30 are stored, so
// each action's writes can be compared against them.
class ItemActionsTest : public WpmTest {
protected:
    U16 wpt = NAV_ID_NONE, route = NAV_ID_NONE, group = NAV_ID_NONE, sub = NAV_ID_NONE;

    void SetUp() override
    {
        WpmTest::SetUp();
        wpt = PokeWpt("ALPHA");
        U16 other = PokeWpt("BRAVO");
        route = PokeRoute(0, "RTE", {wpt, other});
        sub = PokeGroup("SUB", NAV_ID_NONE, {other});
        group = PokeGroup("G", Root(), {wpt, route, sub});
        // SUB is made before G exists, so its parent is set once G has its id.
        T_NAV_pGetGroupSlot(sub)->header.u16ParentIndex = group;
        ASSERT_TRUE(T_NAV_GROUP_DATA_bAddLink(Root(), group));
        ASSERT_TRUE(T_NAV_GROUP_DATA_bSetDefaultGroup(group));
        H_DATABASE_bUpdateValueS32(FCID_ILAT, 2000, P_NORMAL);
        H_DATABASE_bUpdateValueS32(FCID_ILON, 900, P_NORMAL);
        H_DATABASE_bUpdateValueFloat(FCID_IHDG, 10.0f, P_NORMAL);
        H_DATABASE_bUpdateValueS32(FCID_CVEW, 30, P_NORMAL);
        // Target and grid items start at NAV_ID_NONE, so the checks see only what an action
        // writes.
        H_DATABASE_bUpdateEverythingU32(FCID_ITWP, NAV_ID_NONE, P_NORMAL, D_WAYPOINT, nullptr, DB_NEVER_EXPIRES);
        H_DATABASE_bUpdateEverythingU32(FCID_IGWP, NAV_ID_NONE, P_NORMAL, D_WAYPOINT, nullptr, DB_NEVER_EXPIRES);
        T_NAV_GROUP_vSetup();
        Clicks();
    }
    void Highlight(U16 id) { T_NAV_GROUP_bEnterDirectory(Page().u16CurrentGroupID, id); }
    static U32 U32Of(FOURCHARID id)
    {
        // Starts at a marker value that is returned unchanged if the fetch fails.
        U32 v = 0xDEAD;
        H_DATABASE_bFetchU32(id, &v, nullptr, nullptr);
        return v;
    }
    static S32 S32Of(FOURCHARID id)
    {
        S32 v = -1;
        H_DATABASE_bFetchS32(id, &v, nullptr, nullptr);
        return v;
    }
};

struct ActionCase {
    const char* what;
    void (*action)(U32);
};
// Each action takes a U32 argument; the tests pass 0.
const ActionCase kActions[] = {
    {"Cursor To", T_NAV_GROUP_vWaypointCursorTo},
    {"Go To", T_NAV_GROUP_vWaypointGoTo},
    {"Target", T_NAV_GROUP_vWaypointTarget},
    {"Grid", T_NAV_GROUP_vWaypointGrid},
};

} // namespace

// On a route or group row nothing happens and the manager stays open.
TEST_F(ItemActionsTest, OnlyAWaypointRowLeavesTheManager)
{
    // On the route and the subgroup, each action must leave the list focused and the manager up,
    // with neither a good nor a bad click.
    for (const ActionCase& c : kActions) {
        for (U16 id : {route, sub}) {
            Highlight(id);
            ASSERT_EQ(id, T_NAV_GROUP_u16HighlightedItem()) << c.what;
            Clicks();
            c.action(0);
            EXPECT_EQ(STATE_ITEM_LIST, Page().eInputState) << c.what;
            EXPECT_TRUE(T_NAV_GROUP_bIsWPMWindowUp()) << c.what;
            const auto k = Clicks();
            EXPECT_FALSE(k.good || k.bad) << c.what;
        }
    }
    // After all eight attempts, the chart view, the target and FCID_INIP are still at their
    // starting values.
    EXPECT_EQ(30, S32Of(FCID_CVEW));
    EXPECT_EQ(NAV_ID_NONE, U32Of(FCID_ITWP));
    EXPECT_LE(S32Of(FCID_INIP), 0);
}

TEST_F(ItemActionsTest, EachActionOnAWaypointDoesItsWorkAndClosesTheManager)
{
    struct Effect {
        const char* what;
        void (*action)(U32);
        FOURCHARID item;
        S32 want;
    } effects[] = {
        {"Cursor To", T_NAV_GROUP_vWaypointCursorTo, FCID_CVEW, CHART_VIEW_PRIORITY},
        {"Go To", T_NAV_GROUP_vWaypointGoTo, FCID_IDWP, -2},
        {"Target", T_NAV_GROUP_vWaypointTarget, FCID_ITWP, -2},
        {"Grid", T_NAV_GROUP_vWaypointGrid, FCID_IGWP, -2},
    };
    // The chart view is reset and the manager set up again each round, because every action on a
    // waypoint closes it.
    for (const Effect& e : effects) {
        H_DATABASE_bUpdateValueS32(FCID_CVEW, 30, P_NORMAL);
        T_NAV_GROUP_vSetup();
        Highlight(wpt);
        e.action(0);
        EXPECT_EQ(STATE_SLEEP, Page().eInputState) << e.what;
        EXPECT_FALSE(T_NAV_GROUP_bIsWPMWindowUp()) << e.what;
        // -2: the item names the waypoint.
        const S32 want = e.want == -2 ? (S32)wpt : e.want;
        EXPECT_EQ(want, S32Of(e.item)) << e.what;
        // Only Cursor To may change the chart view; the other three must leave it at 30.
        if (e.item != FCID_CVEW) {
            EXPECT_EQ(30, S32Of(FCID_CVEW)) << e.what;
        }
    }
    // After the four actions, FCID_ICAC is expected to read TRUE.
    BOOLEAN cursor = FALSE;
    H_DATABASE_bFetchBoolean(FCID_ICAC, &cursor, nullptr, nullptr);
    EXPECT_TRUE(cursor);
}
