// End to end: three of four waypoints in the root are chosen through the
// options menu's "Select Multiple and . . ." > "Delete", one row after the
// other, and deleted with "Done" and Yes; their slot files leave the unit's
// flash folder and the fourth stays. The screens are written as PNG files
// (wpm-delete-*.png) in the test's working folder.
#include <gtest/gtest.h>

#include <signal.h>

#include <string>
#include <vector>

#include "wpm_scene.h"

namespace {

using namespace apptest;

class WpmDeleteScenario : public WpmScene {
protected:
    std::vector<U16> slots; // ALPHA, BRAVO, CHARLIE, DELTA

    void SetUp() override
    {
        MakeWpmScene("wpmdelete");
        OpenStore();
        PrepareStore();
        CloseStore();
    }

    // Four waypoints in the root.
    void PrepareStore()
    {
        const U16 rootGroup = T_NAV_GROUP_DATA_nGetRootGroup();
        int i = 0;
        for (const char* name : {"ALPHA", "BRAVO", "CHARLIE", "DELTA"}) {
            const U16 s = AddWaypoint(rootGroup, Wpt(name, 5560000 + 3000 * i++, 6380000));
            ASSERT_NE(s, NAV_ID_NONE);
            slots.push_back(s);
        }
    }

    void Shot(Unit& unit, const char* name) { ShotPng(unit, std::string("wpm-delete-") + name + ".png"); }
};

TEST_F(WpmDeleteScenario, ThreeSelectedWaypointsAreDeletedFromFlash)
{
    StartGps("50.0", "-1.0");
    TarrowRun run(root, {"nodisclaimer", "notone", "quit_sec", "90"});
    Unit unit(root);
    ASSERT_NO_FATAL_FAILURE(UpOnChartView(run, unit));
    for (U16 s : slots)
        ASSERT_TRUE(SlotFile(s));

    // MENU twice, three tabs left to Nav, its second entry opens the manager
    // in the default group, the root.
    OpenManager(unit);
    ASSERT_TRUE(run.WaitForOutput("waypoint manager: open in ", 5000)) << "the manager did not open";
    EXPECT_TRUE(run.WaitForOutput("lists 4 items", 2000));

    // EXIT puts the focus on the lower bar; right opens the options menu;
    // down to "Select Multiple and . . .", right into it, right on "Delete".
    EXPECT_TRUE(unit.Step(DKEY_EXIT));
    EXPECT_TRUE(unit.Step(DKEY_CURSOR_RIGHT)) << "no options menu";
    EXPECT_TRUE(unit.Step(DKEY_CURSOR_DOWN));
    EXPECT_TRUE(unit.Step(DKEY_CURSOR_RIGHT)) << "no selection menu";
    Shot(unit, "1-menu");
    EXPECT_TRUE(unit.Step(DKEY_CURSOR_RIGHT)) << "the selection did not start";
    Shot(unit, "2-selecting");

    // Rows in name order: ALPHA, BRAVO, CHARLIE selected with right, DELTA left.
    for (DKEY k : {DKEY_CURSOR_RIGHT, DKEY_CURSOR_DOWN, DKEY_CURSOR_RIGHT, DKEY_CURSOR_DOWN, DKEY_CURSOR_RIGHT})
        SelectionKey(unit, k);
    Shot(unit, "3-selected");

    // EXIT to the lower bar, right: "Done" asks "Confirm deletion"; right is Yes.
    EXPECT_TRUE(unit.Step(DKEY_EXIT));
    EXPECT_TRUE(unit.Step(DKEY_CURSOR_RIGHT)) << "no confirmation";
    Shot(unit, "4-confirm");
    ASSERT_TRUE(unit.PressUntil(
        DKEY_CURSOR_RIGHT, [&] { return run.HasOutput("waypoint manager: deleting 3 selected items"); }, 5000))
        << "not deleted";
    EXPECT_TRUE(run.WaitForOutput("lists 1 items", 5000));
    EXPECT_TRUE(apptest::Poll([&] { return !SlotFile(slots[0]) && !SlotFile(slots[1]) && !SlotFile(slots[2]); },
                              5000))
        << "the deleted waypoints are still on flash";
    EXPECT_TRUE(SlotFile(slots[3])) << "DELTA was not selected";
    Shot(unit, "5-deleted");

    StopUnit(run, unit);
}

} // namespace
