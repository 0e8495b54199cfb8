// End to end: a store prepared in the unit's flash folder (a group of
// waypoints and loose waypoints in the root), the real program, and the key
// path MENU, MENU, the Nav tab, "Waypoints, Routes, Tracks": the manager
// opens in the default group, a group is entered and scrolled, a route is
// entered, and EXIT twice closes it with the garbage collection, which keeps
// every linked record on flash.
#include <gtest/gtest.h>

#include <signal.h>
#include <stdio.h>

#include <fstream>
#include <set>
#include <string>

#include "wpm_scene.h"

namespace {

using namespace apptest;

class WpmScenario : public WpmScene {
protected:
    void SetUp() override
    {
        MakeWpmScene("wpmscene");
        OpenStore();
        PrepareStore();
        CloseStore();
    }

    // The group "A HARBOUR" of eight piers, three loose buoys and a route
    // that passes one buoy twice.
    void PrepareStore()
    {
        const U16 rootGroup = T_NAV_GROUP_DATA_nGetRootGroup();
        group = AddGroup(rootGroup, "A HARBOUR");
        ASSERT_NE(group, NAV_ID_NONE);
        for (int i = 0; i < 8; i++)
            ASSERT_NE(AddWaypoint(group, Wpt(("PIER" + std::to_string(i)).c_str(), 5560000 + 2000 * i, 6380000)),
                      NAV_ID_NONE);
        U16 buoys[3];
        for (int i = 0; i < 3; i++) {
            buoys[i] = AddWaypoint(rootGroup, Wpt(("BUOY" + std::to_string(i)).c_str(), 5560000, 6382000 + 2000 * i));
            ASSERT_NE(buoys[i], NAV_ID_NONE);
        }
        const U16 route = AddRoute(rootGroup, "B ROUTE", {buoys[0], buoys[1], buoys[0]});
        ASSERT_NE(route, NAV_ID_NONE);
        routeIndex = (U16)(route - NAV_ID_ROUTE_BASE);
    }

    // With KEEP_SCENE set, the page is kept as root/<name>.raw (RGB565, 800 x 480).
    void Keep(Unit& unit, const char* name)
    {
        if (getenv("KEEP_SCENE") == nullptr)
            return;
        const std::string page = unit.SettledPage();
        std::ofstream(root + "/" + name + ".raw", std::ios::binary).write(page.data(), (std::streamsize)page.size());
    }

    U16 group = NAV_ID_NONE;
    U16 routeIndex = NAV_ID_NONE;
};

TEST_F(WpmScenario, MainMenuOpensTheManagerKeysEnterAGroupAndExitCloses)
{
    StartGps("50.0", "-1.0");
    TarrowRun run(root, {"nodisclaimer", "notone", "quit_sec", "90"});
    Unit unit(root);
    ASSERT_NO_FATAL_FAILURE(UpOnChartView(run, unit));

    // MENU twice: the chart view's express menu, then the main menu on its
    // Setup tab. Nav is three tabs to the left (Cartography, Chart, Nav);
    // "Waypoints, Routes, Tracks" is its second entry, after "Current Track".
    Keep(unit, "0-chart");
    OpenManager(unit, [&](const char* step) { Keep(unit, step[0] == 'm' ? "1-menu" : "2-nav"); });
    Keep(unit, "3-manager");
    ASSERT_TRUE(run.WaitForOutput("waypoint manager: open in ", 5000)) << "the manager did not open";
    // The root lists the group, the route and three loose waypoints; "A
    // HARBOUR" sorts first, "B ROUTE" second.
    EXPECT_TRUE(run.WaitForOutput("lists 5 items", 2000));
    const std::set<std::string> atOpen = SlotFiles();
    EXPECT_GE(atOpen.size(), 12u); // 11 waypoints, the group header and its body

    // Down and up again on the list, then the group's menu: right opens it,
    // right again runs its first entry, "Open".
    EXPECT_TRUE(unit.Step(DKEY_CURSOR_DOWN));
    EXPECT_TRUE(unit.Step(DKEY_CURSOR_UP));
    EXPECT_TRUE(unit.Step(DKEY_CURSOR_RIGHT)) << "no item menu";
    unit.Press(DKEY_CURSOR_RIGHT);
    char entered[64];
    snprintf(entered, sizeof entered, "waypoint manager: group %04X lists 8 items", (unsigned)group);
    EXPECT_TRUE(run.WaitForOutput(entered, 5000)) << "the group was not entered";
    Keep(unit, "4-group");
    // Seven rows down scrolls the six-row page by one.
    Keys(unit, DKEY_CURSOR_DOWN, 7);
    Keep(unit, "5-scrolled");
    // Left: a level up, the group highlighted; down to the route and open it.
    EXPECT_TRUE(unit.PressUntil(
        DKEY_CURSOR_LEFT, [&] { return run.HasOutput("waypoint manager: group C000 lists 5 items"); }, 5000))
        << "not back in the root";
    EXPECT_TRUE(unit.Step(DKEY_CURSOR_DOWN));
    EXPECT_TRUE(unit.Step(DKEY_CURSOR_RIGHT)) << "no item menu";
    unit.Press(DKEY_CURSOR_RIGHT);
    snprintf(entered, sizeof entered, "waypoint manager: route %04X lists 3 points",
             (unsigned)(NAV_ID_ROUTE_BASE + routeIndex));
    EXPECT_TRUE(run.WaitForOutput(entered, 5000)) << "the route was not entered";
    Keep(unit, "6-route");

    // EXIT: the focus leaves the list; EXIT again closes with the collection,
    // which keeps every linked record on flash.
    EXPECT_TRUE(unit.Step(DKEY_EXIT));
    unit.Press(DKEY_EXIT);
    EXPECT_TRUE(run.WaitForOutput("waypoint manager: closed with garbage collection", 5000));
    Poll([&] { return SlotFiles() == atOpen; }, 2000);
    EXPECT_EQ(SlotFiles(), atOpen) << "the collection changed the linked records on flash";
    Keep(unit, "7-closed");

    StopUnit(run, unit);
}

} // namespace
