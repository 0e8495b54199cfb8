// End to end: the real program with a GPS fix opens the waypoint manager,
// "Options", "New", "New Waypoint" gives the new-waypoint form at the boat
// with the next automatic name; the name's first letter is stepped in the
// character editor and the form saved. The unit's "wpts" folder then holds
// the renamed waypoint at the boat, linked into the root. The form and the
// character editor are written as PNG files next to the test.
#include <gtest/gtest.h>

#include <signal.h>
#include <string.h>

#include <set>
#include <string>

#include "geo/nv_calc.h"
#include "wpm_scene.h"

namespace {

using namespace apptest;

class WpEditScenario : public WpmScene {
protected:
    void SetUp() override
    {
        MakeWpmScene("wpeditscene");
        OpenStore();
        // One automatic name on record: the next one is WP004.
        WAYPOINT w = Wpt("WP003", 5560000, 6380000);
        w.u8Icon = 0;
        ASSERT_NE(AddWaypoint(T_NAV_GROUP_DATA_nGetRootGroup(), w), NAV_ID_NONE);
        CloseStore();
    }
};

TEST_F(WpEditScenario, NewWaypointAtTheBoatIsRenamedAndSaved)
{
    StartGps("50.0", "-1.0");
    TarrowRun run(root, {"nodisclaimer", "notone", "quit_sec", "90"});
    Unit unit(root);
    ASSERT_NO_FATAL_FAILURE(UpOnChartView(run, unit));

    // MENU, MENU, three tabs left to Nav, its second entry.
    OpenManager(unit);
    ASSERT_TRUE(run.WaitForOutput("waypoint manager: open in ", 5000)) << "the manager did not open";
    const std::set<std::string> before = SlotFiles();

    // EXIT to the lower bar, right opens "Options": "New", then "New Waypoint".
    unit.SettledPage();
    EXPECT_TRUE(unit.Step(DKEY_EXIT));
    EXPECT_TRUE(unit.Step(DKEY_CURSOR_RIGHT)) << "no options menu";
    EXPECT_TRUE(unit.Step(DKEY_CURSOR_RIGHT)) << "no New menu";
    EXPECT_TRUE(unit.Step(DKEY_CURSOR_DOWN));
    ASSERT_TRUE(unit.PressUntil(
        DKEY_CURSOR_RIGHT, [&] { return run.HasOutput("waypoint manager: new waypoint form, counter 4"); }, 5000))
        << "no form";
    ShotPng(unit, "wpedit-new-waypoint.png");

    // Right: the character editor on the first letter; up steps W to X;
    // EXIT ends the editing.
    EXPECT_TRUE(unit.Step(DKEY_CURSOR_RIGHT)) << "no character editor";
    EXPECT_TRUE(unit.Step(DKEY_CURSOR_UP));
    ShotPng(unit, "wpedit-name-editor.png");
    EXPECT_TRUE(unit.Step(DKEY_EXIT));
    // Six rows down to Save, right saves.
    Keys(unit, DKEY_CURSOR_DOWN, 6);
    ASSERT_TRUE(unit.PressUntil(
        DKEY_CURSOR_RIGHT, [&] { return run.HasOutput("waypoint manager: waypoint form saved (FFFF)"); }, 5000))
        << "not saved";
    ShotPng(unit, "wpedit-saved.png");

    StopUnit(run, unit);

    // One new slot file; read back, it is the renamed waypoint at the boat,
    // linked into the root.
    const std::set<std::string> after = SlotFiles();
    ASSERT_EQ(after.size(), before.size() + 1);
    OpenStore();
    S32 it = -1;
    WAYPOINT* w = nullptr;
    U16 found = NAV_ID_NONE;
    while (T_NAV_bScanWaypoints(&it, &w, FALSE))
        if (w != nullptr && w->u8Status == WPT_STATUS_STORED && strncmp(w->sName, "XP004", 12) == 0)
            found = (U16)it;
    ASSERT_NE(found, NAV_ID_NONE) << "no waypoint XP004 in wpts";
    EXPECT_TRUE(after.count(std::to_string(found)));
    POSITION pos{};
    nv_MeterToDegr(&T_NAV_pGetWaypoint(found)->pt, &pos);
    EXPECT_NEAR(pos.lat, 50.0, 0.01); // the simulated boat moves on
    EXPECT_NEAR(pos.lon, -1.0, 0.01);
    EXPECT_TRUE(GroupHolds(T_NAV_GROUP_DATA_nGetRootGroup(), found)) << "the new waypoint is not in the root";
    CloseStore();
}

} // namespace
