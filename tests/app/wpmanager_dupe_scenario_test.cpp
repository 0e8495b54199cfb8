// End to end: a route in the root is duplicated into a group through its
// item menu ("Duplicate", then the group opened and "Paste here" on the
// lower bar), and a waypoint is hidden through "Select Multiple and . . ." >
// "Hide". After the unit stops, the store read back from its flash folder
// has the route in the group as well as in the root, and the waypoint's
// hide flag set. The screens are written as PNG files (wpm-dupe-*.png) in
// the test's working folder.
#include <gtest/gtest.h>

#include <signal.h>
#include <stdio.h>

#include <string>

#include "wpm_scene.h"

namespace {

using namespace apptest;

class WpmDupeScenario : public WpmScene {
protected:
    U16 group = NAV_ID_NONE, route = NAV_ID_NONE, buoy1 = NAV_ID_NONE;

    void SetUp() override
    {
        MakeWpmScene("wpmdupe");
        OpenStore();
        PrepareStore();
        CloseStore();
    }

    // Root: the group "A HARBOUR" (holding PIER), the route "B ROUTE" over
    // the buoys, and the waypoints BUOY0, BUOY1, C MARK.
    void PrepareStore()
    {
        const U16 rootGroup = T_NAV_GROUP_DATA_nGetRootGroup();
        group = AddGroup(rootGroup, "A HARBOUR");
        ASSERT_NE(group, NAV_ID_NONE);
        ASSERT_NE(AddWaypoint(group, Wpt("PIER", 5560000, 6380000)), NAV_ID_NONE);
        U16 buoys[2];
        for (int i = 0; i < 2; i++) {
            buoys[i] = AddWaypoint(rootGroup, Wpt(("BUOY" + std::to_string(i)).c_str(), 5562000, 6382000 + 2000 * i));
            ASSERT_NE(buoys[i], NAV_ID_NONE);
        }
        buoy1 = buoys[1];
        ASSERT_NE(AddWaypoint(rootGroup, Wpt("C MARK", 5566000, 6381000)), NAV_ID_NONE);
        route = AddRoute(rootGroup, "B ROUTE", {buoys[0], buoys[1]});
        ASSERT_NE(route, NAV_ID_NONE);
    }

    void Shot(Unit& unit, const char* name) { ShotPng(unit, std::string("wpm-dupe-") + name + ".png"); }
};

TEST_F(WpmDupeScenario, RouteDuplicatedIntoAGroupAndAWaypointHidden)
{
    StartGps("50.0", "-1.0");
    TarrowRun run(root, {"nodisclaimer", "notone", "quit_sec", "90"});
    Unit unit(root);
    ASSERT_NO_FATAL_FAILURE(UpOnChartView(run, unit));

    // MENU twice, three tabs left to Nav, its second entry opens the manager
    // in the default group, the root.
    OpenManager(unit);
    ASSERT_TRUE(run.WaitForOutput("waypoint manager: open in ", 5000)) << "the manager did not open";
    EXPECT_TRUE(run.WaitForOutput("lists 5 items", 2000));

    // Rows: A HARBOUR, B ROUTE, BUOY0, BUOY1, C MARK. The route's menu reads
    // Open, Travel, Add/Remove, Edit, Delete, Duplicate, ...
    EXPECT_TRUE(unit.Step(DKEY_CURSOR_DOWN));
    EXPECT_TRUE(unit.Step(DKEY_CURSOR_RIGHT)) << "no route menu";
    Keys(unit, DKEY_CURSOR_DOWN, 5);
    Shot(unit, "1-route-menu");
    unit.Press(DKEY_CURSOR_RIGHT);
    char text[80];
    snprintf(text, sizeof text, "waypoint manager: %04X taken to duplicate", (unsigned)route);
    ASSERT_TRUE(run.WaitForOutput(text, 5000)) << "the route was not taken";

    // Paste mode highlights row 0, the group: right opens it; EXIT to the
    // lower bar, right pastes.
    unit.Press(DKEY_CURSOR_RIGHT);
    snprintf(text, sizeof text, "waypoint manager: group %04X lists 1 items", (unsigned)group);
    ASSERT_TRUE(run.WaitForOutput(text, 5000)) << "the group was not opened";
    Shot(unit, "2-paste-here");
    EXPECT_TRUE(unit.Step(DKEY_EXIT));
    const std::string noNote = unit.SettledPage();
    unit.Press(DKEY_CURSOR_RIGHT);
    snprintf(text, sizeof text, "waypoint manager: 1 items copied into %04X", (unsigned)group);
    ASSERT_TRUE(run.WaitForOutput(text, 8000)) << "nothing pasted";
    snprintf(text, sizeof text, "waypoint manager: group %04X lists 2 items", (unsigned)group);
    EXPECT_TRUE(run.WaitForOutput(text, 5000));
    Shot(unit, "3-pasted");
    EXPECT_TRUE(NoteGone(unit, noNote)) << "the copy note stayed";

    // Left: back in the root. EXIT, right: the options menu; down to
    // "Select Multiple and . . .", right into it, down five to "Hide".
    const size_t left = run.Output().size();
    unit.Press(DKEY_CURSOR_LEFT);
    EXPECT_TRUE(run.WaitForOutputAfter(left, "lists 5 items", 5000)) << "not back in the root";
    unit.SettledPage();
    EXPECT_TRUE(unit.Step(DKEY_EXIT));
    EXPECT_TRUE(unit.Step(DKEY_CURSOR_RIGHT)) << "no options menu";
    EXPECT_TRUE(unit.Step(DKEY_CURSOR_DOWN));
    EXPECT_TRUE(unit.Step(DKEY_CURSOR_RIGHT)) << "no selection menu";
    Keys(unit, DKEY_CURSOR_DOWN, 5);
    Shot(unit, "4-hide-entry");
    EXPECT_TRUE(unit.Step(DKEY_CURSOR_RIGHT)) << "the selection did not start";
    // BUOY1 is the fourth row; right selects it; EXIT, right: "Done".
    Keys(unit, DKEY_CURSOR_DOWN, 3);
    SelectionKey(unit, DKEY_CURSOR_RIGHT);
    Shot(unit, "5-selected");
    EXPECT_TRUE(unit.Step(DKEY_EXIT));
    ASSERT_TRUE(unit.PressUntil(
        DKEY_CURSOR_RIGHT, [&] { return run.HasOutput("waypoint manager: 1 selected items hidden"); }, 8000))
        << "nothing hidden";
    Shot(unit, "6-hidden");

    StopUnit(run, unit);

    // The flash folder read back.
    OpenStore();
    EXPECT_TRUE(GroupHolds(group, route)) << "the route is not in the group on flash";
    EXPECT_TRUE(GroupHolds(T_NAV_GROUP_DATA_nGetRootGroup(), route)) << "a duplicate leaves the original";
    EXPECT_EQ(T_NAV_TWR_nGetWaypointCount(), 4) << "a duplicate is a link, not a copy";
    EXPECT_TRUE(T_NAV_pGetWaypoint(buoy1)->bHide) << "the hide flag is not on flash";
    EXPECT_FALSE(T_NAV_pGetWaypoint(buoy1)->bWpNotShared);
    CloseStore();
}

} // namespace
