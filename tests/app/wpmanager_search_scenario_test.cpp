// End to end: a store with the names of the search and sort tables in the
// unit's flash folder, the real program, keys through the keypad stand-in.
// The options menu's "Search By" > "Name" opens the search window; the name
// "B" typed with the window's keys lists every item whose name holds a b;
// leaving the search shows the root, and the upper bar's step to "Z to A"
// reorders it. The screens are written as PNG files (wpm-search-*.png) in
// the test's working folder.
#include <gtest/gtest.h>

#include <signal.h>

#include <string>

#include "wpm_scene.h"

namespace {

using namespace apptest;

class WpmSearchScenario : public WpmScene {
protected:
    void SetUp() override
    {
        MakeWpmScene("wpmsearch");
        OpenStore();
        PrepareStore();
        CloseStore();
    }

    // Root: the group "Reef" holding "Crab" and "aab", and the other names
    // loose; "Crab" also in the route "Trip".
    void PrepareStore()
    {
        const U16 rootGroup = T_NAV_GROUP_DATA_nGetRootGroup();
        const U16 reef = AddGroup(rootGroup, "Reef");
        ASSERT_NE(reef, NAV_ID_NONE);
        const char* names[] = {"Crab", "aab", "ABBEY", "lab 2", "Zulu", "alpha", "zeta", "abc", "ab", "AB"};
        U16 crab = NAV_ID_NONE;
        for (int i = 0; i < 10; i++) {
            WAYPOINT w = Wpt(names[i], 5560000 + 1500 * i, 6380000 + 700 * i);
            w.u32DateTime += i;
            const U16 s = AddWaypoint(i < 2 ? reef : rootGroup, w);
            ASSERT_NE(s, NAV_ID_NONE) << names[i];
            if (i == 0)
                crab = s;
        }
        ASSERT_NE(AddRoute(rootGroup, "Trip", {crab}), NAV_ID_NONE);
    }

    void Shot(Unit& unit, const char* name) { ShotPng(unit, std::string("wpm-search-") + name + ".png"); }
};

TEST_F(WpmSearchScenario, NameSearchThenZToA)
{
    StartGps("50.0", "-1.0");
    TarrowRun run(root, {"nodisclaimer", "notone", "quit_sec", "90"});
    Unit unit(root);
    ASSERT_NO_FATAL_FAILURE(UpOnChartView(run, unit));

    // MENU twice, three tabs left to Nav, its second entry opens the manager
    // in the default group, the root.
    OpenManager(unit);
    ASSERT_TRUE(run.WaitForOutput("waypoint manager: open in ", 5000)) << "the manager did not open";
    ASSERT_TRUE(run.WaitForOutput("lists 10 items", 2000)) << "the group, the route and eight waypoints";
    Shot(unit, "1-root");

    // EXIT: focus on the lower bar; right opens the options menu; two down
    // to "Search By", right into it, right on "Name".
    EXPECT_TRUE(unit.Step(DKEY_EXIT));
    EXPECT_TRUE(unit.Step(DKEY_CURSOR_RIGHT)) << "no options menu";
    Keys(unit, DKEY_CURSOR_DOWN, 2);
    EXPECT_TRUE(unit.Step(DKEY_CURSOR_RIGHT)) << "no search menu";
    Shot(unit, "2-menu");
    EXPECT_TRUE(unit.Step(DKEY_CURSOR_RIGHT)) << "no name window";

    // Right starts the name at its first place, five ups step the blank
    // through "-", "/", "+", "A" to "B"; EXIT ends the name, down to "Enter".
    EXPECT_TRUE(unit.Step(DKEY_CURSOR_RIGHT));
    Keys(unit, DKEY_CURSOR_UP, 5);
    Shot(unit, "3-window");
    EXPECT_TRUE(unit.Step(DKEY_EXIT));
    EXPECT_TRUE(unit.Step(DKEY_CURSOR_DOWN));
    const std::string window = unit.SettledPage();
    unit.Press(DKEY_CURSOR_RIGHT);
    // Crab and aab in Reef, ABBEY, lab 2, abc, ab, AB: Crab once, though
    // Trip links it too.
    ASSERT_TRUE(run.WaitForOutput("waypoint manager: search kind 0 found 7", 5000)) << "no search";
    EXPECT_TRUE(unit.Redrawn(window)) << "the results were not drawn";
    Shot(unit, "4-results");

    // EXIT to the lower bar, EXIT leaves the search for the root's list; up
    // from its first row to the lower bar, up again to the upper bar, and
    // right: "Z to A".
    EXPECT_TRUE(unit.Step(DKEY_EXIT));
    const size_t left = run.Output().size();
    unit.Press(DKEY_EXIT);
    EXPECT_TRUE(run.WaitForOutputAfter(left, "lists 10 items", 5000)) << "not back in the root";
    unit.SettledPage();
    Keys(unit, DKEY_CURSOR_UP, 2);
    const std::string atoz = unit.SettledPage();
    Shot(unit, "5-a-to-z");
    EXPECT_TRUE(unit.Step(DKEY_CURSOR_RIGHT)) << "Z to A did not redraw the list";
    const std::string ztoa = unit.SettledPage();
    Shot(unit, "6-z-to-a");
    EXPECT_NE(atoz, ztoa) << "the list did not change order";

    StopUnit(run, unit);
}

} // namespace
