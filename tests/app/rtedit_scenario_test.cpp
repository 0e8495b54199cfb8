// End to end: the real program with three buoys and a route in the root
// group. From the manager's lower bar: "New", "New Route", "Plan Route";
// three buoys picked in the list and the route saved from the lower bar;
// the "routes" folder then holds the record. "Info" on the new route opens
// the route information window. The form, the planning and the information
// window are written as PNG files next to the test.
#include <gtest/gtest.h>

#include <signal.h>
#include <stdio.h>

#include <filesystem>
#include <string>

#include "geo/nv_calc.h"
#include "wpm_scene.h"

namespace {

using namespace apptest;

class RouteScenario : public WpmScene {
protected:
    U16 buoys[3] = {NAV_ID_NONE, NAV_ID_NONE, NAV_ID_NONE};

    void SetUp() override
    {
        MakeWpmScene("rteditscene");
        OpenStore();
        const U16 rootGroup = T_NAV_GROUP_DATA_nGetRootGroup();
        for (int i = 0; i < 3; i++) {
            char name[8];
            snprintf(name, sizeof name, "BUOY%d", i);
            WAYPOINT w = Wpt(name, 0, 0);
            // A mile or two north-east of the boat.
            POSITION pos = {50.02 + 0.015 * i, -0.98 + 0.01 * i};
            nv_DegrToMeter(&pos, &w.pt);
            buoys[i] = AddWaypoint(rootGroup, w);
            ASSERT_NE(buoys[i], NAV_ID_NONE);
        }
        // Slot 0 is taken: the new route is RT002 in slot 1.
        ASSERT_EQ(AddRoute(rootGroup, "B ROUTE", {buoys[0], buoys[1]}), NAV_ID_ROUTE_BASE);
        CloseStore();
    }
};

TEST_F(RouteScenario, PlanARouteOfThreeBuoysSaveItAndShowItsInformation)
{
    StartGps("50.0", "-1.0");
    TarrowRun run(root, {"nodisclaimer", "notone", "quit_sec", "90"});
    Unit unit(root);
    ASSERT_NO_FATAL_FAILURE(UpOnChartView(run, unit));

    // MENU, MENU, three tabs left to Nav, its second entry.
    OpenManager(unit);
    ASSERT_TRUE(run.WaitForOutput("waypoint manager: open in ", 5000)) << "the manager did not open";
    unit.SettledPage();

    // EXIT to the lower bar; "Options", "New", two down to "New Route".
    Keys(unit, DKEY_EXIT, 1);
    Keys(unit, DKEY_CURSOR_RIGHT, 2);
    Keys(unit, DKEY_CURSOR_DOWN, 2);
    ASSERT_TRUE(unit.PressUntil(
        DKEY_CURSOR_RIGHT, [&] { return run.HasOutput("waypoint manager: new route form RT002"); }, 5000))
        << "no form";
    ShotPng(unit, "rtedit-new-route.png");

    // Two down to "Plan Route", right: the route exists, empty, and the list
    // takes the points. The root lists B ROUTE, BUOY0..2 and RT002 (A to Z),
    // RT002 highlighted: up three rows to BUOY0.
    Keys(unit, DKEY_CURSOR_DOWN, 2);
    ASSERT_TRUE(unit.PressUntil(
        DKEY_CURSOR_RIGHT, [&] { return run.HasOutput("waypoint manager: route 8801 planned in C000"); }, 5000))
        << "not planned";
    unit.SettledPage();
    Keys(unit, DKEY_CURSOR_UP, 3);
    for (int i = 0; i < 3; i++) {
        SelectionKey(unit, DKEY_CURSOR_RIGHT);
        if (i < 2)
            Keys(unit, DKEY_CURSOR_DOWN, 1);
    }
    ShotPng(unit, "rtedit-planning.png");
    // EXIT to the lower bar ("Save RT002"), right saves.
    Keys(unit, DKEY_EXIT, 1);
    ASSERT_TRUE(unit.PressUntil(
        DKEY_CURSOR_RIGHT, [&] { return run.HasOutput("waypoint manager: route 8801 saved with 3 points"); }, 5000))
        << "not saved";
    EXPECT_TRUE(std::filesystem::exists(app + "/routes/1"));
    unit.SettledPage();

    // Down into the list (B ROUTE first), four more to RT002; its menu, eight
    // down to "Info".
    Keys(unit, DKEY_CURSOR_DOWN, 5);
    Keys(unit, DKEY_CURSOR_RIGHT, 1);
    Keys(unit, DKEY_CURSOR_DOWN, 8);
    ASSERT_TRUE(unit.PressUntil(
        DKEY_CURSOR_RIGHT, [&] { return run.HasOutput("waypoint manager: route information of 8801"); }, 5000))
        << "no information";
    ShotPng(unit, "rtedit-route-info.png");
    Keys(unit, DKEY_EXIT, 1);

    StopUnit(run, unit);

    // Read back from the unit's folder: RT002 in slot 1 over the three buoys
    // in the order picked, linked into the root.
    OpenStore();
    const ROUTE* saved = T_NAV_pGetRoute(1);
    ASSERT_NE(saved, nullptr);
    EXPECT_STREQ(saved->sName, "RT002");
    ASSERT_EQ(saved->nCount, 3u);
    for (int i = 0; i < 3; i++)
        EXPECT_EQ(saved->anWaypoint[i], buoys[i]) << i;
    EXPECT_TRUE(GroupHolds(T_NAV_GROUP_DATA_nGetRootGroup(), (U16)(NAV_ID_ROUTE_BASE + 1)))
        << "the new route is not in the root";
    CloseStore();
}

} // namespace
