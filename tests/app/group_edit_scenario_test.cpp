// End to end: the real program over a store prepared in the unit's flash
// folder (a group and three loose waypoints in the root). Through the
// keypad: the manager opens in the root, "New" > "Group" shows "Create New
// Group" with GP001, "Add Items" makes the group and the three waypoints are
// added from the list, the lower bar keeps the group and EXIT closes the
// manager. Read back from flash afterwards, the new group's records hold the
// three waypoints. With TARROW_TEST_SHOTS set to a folder, the screens are
// written there as PNG.
#include <gtest/gtest.h>

#include <signal.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "wpm_scene.h"

namespace {

using namespace apptest;

class GroupEditScenario : public WpmScene {
protected:
    std::vector<U16> buoys;

    void SetUp() override
    {
        MakeWpmScene("grpscene");
        OpenStore();
        const U16 rootGroup = T_NAV_GROUP_DATA_nGetRootGroup();
        const U16 harbour = AddGroup(rootGroup, "A HARBOUR");
        ASSERT_NE(harbour, NAV_ID_NONE);
        ASSERT_NE(AddWaypoint(harbour, Wpt("PIER", 5560000, 6380000)), NAV_ID_NONE);
        for (int i = 0; i < 3; i++) {
            const U16 s = AddWaypoint(rootGroup, Wpt(("BUOY" + std::to_string(i)).c_str(), 5560000, 6382000 + 2000 * i));
            ASSERT_NE(s, NAV_ID_NONE);
            buoys.push_back(s);
        }
        CloseStore();
    }

    void Shot(Unit& unit, const char* name)
    {
        const char* dir = getenv("TARROW_TEST_SHOTS");
        if (dir == nullptr)
            return;
        std::filesystem::create_directories(dir);
        ShotPng(unit, std::string(dir) + "/" + name + ".png");
    }
};

TEST_F(GroupEditScenario, NewGroupThenAddItemsKeepsTheGroupWithItsWaypointsOnFlash)
{
    StartGps("50.0", "-1.0");
    TarrowRun run(root, {"nodisclaimer", "notone", "quit_sec", "90"});
    Unit unit(root);
    ASSERT_NO_FATAL_FAILURE(UpOnChartView(run, unit));

    // MENU, MENU, three tabs left to Nav, its second entry.
    OpenManager(unit);
    ASSERT_TRUE(run.WaitForOutput("waypoint manager: open in C000", 5000)) << "the manager did not open in the root";

    // EXIT to the lower bar; its menu: "New", then "Group".
    unit.SettledPage();
    EXPECT_TRUE(unit.Step(DKEY_EXIT));
    EXPECT_TRUE(unit.Step(DKEY_CURSOR_RIGHT)) << "no lower bar menu";
    EXPECT_TRUE(unit.Step(DKEY_CURSOR_RIGHT)) << "no New menu";
    ASSERT_TRUE(unit.PressUntil(
        DKEY_CURSOR_RIGHT, [&] { return run.HasOutput("waypoint manager: new group form, name number 1"); }, 5000));
    Shot(unit, "group-new-form");

    // Down twice to "Add Items": the group is made in the root and filled.
    Keys(unit, DKEY_CURSOR_DOWN, 2);
    ASSERT_TRUE(unit.PressUntil(
        DKEY_CURSOR_RIGHT, [&] { return run.HasOutput("waypoint manager: new group C"); }, 5000))
        << "no group made";
    Shot(unit, "group-add-items");
    // A to Z: A HARBOUR, BUOY0..2, GP001 (highlighted); up through the buoys.
    unit.SettledPage();
    for (int i = 0; i < 3; i++) {
        EXPECT_TRUE(unit.Step(DKEY_CURSOR_UP));
        SelectionKey(unit, DKEY_CURSOR_RIGHT);
    }
    Shot(unit, "group-items-added");
    // EXIT to the lower bar, "Save GP001", EXIT closes the manager.
    EXPECT_TRUE(unit.Step(DKEY_EXIT));
    EXPECT_TRUE(unit.Step(DKEY_CURSOR_RIGHT)) << "not saved";
    unit.Press(DKEY_EXIT);
    EXPECT_TRUE(run.WaitForOutput("waypoint manager: closed with garbage collection", 5000));

    StopUnit(run, unit);

    // Flash: a group GP001 in the root holding the three buoys.
    OpenStore();
    U16 made = NAV_ID_NONE;
    for (U32 s = 0; s < NAV_MAX_WAYPOINTS; s++) {
        const GROUP_SLOT* g = reinterpret_cast<const GROUP_SLOT*>(T_NAV_pGetWaypoint(s));
        if (g->header.u8Status == WPT_STATUS_GROUP_HEADER && strncmp(g->header.sName, "GP001", 12) == 0)
            made = (U16)(NAV_ID_GROUP_BASE + s);
    }
    ASSERT_NE(made, NAV_ID_NONE) << "no group GP001 on flash";
    const GROUP_HEADER& h = T_NAV_pGetGroupSlot(made)->header;
    EXPECT_EQ(h.u16ParentIndex, T_NAV_GROUP_DATA_nGetRootGroup());
    EXPECT_EQ(h.bHide, 0);
    std::vector<U16> items;
    for (U16 b = h.u16FirstBodyIndex; b != NAV_ID_NONE && items.size() < 100;) {
        const GROUP_BODY& body = T_NAV_pGetGroupSlot(b)->body;
        ASSERT_EQ(body.u8Status, WPT_STATUS_GROUP_BODY);
        for (U16 item : body.u16Item)
            if (item != NAV_ID_NONE)
                items.push_back(item);
        b = body.u16NextIndex;
    }
    std::sort(items.begin(), items.end());
    EXPECT_EQ(items, buoys);
    // The record files themselves: the header's slot file is there.
    EXPECT_TRUE(std::filesystem::exists(app + "/wpts/" + std::to_string(NAV_u32GroupSlot(made))));
    CloseStore();
}

} // namespace
