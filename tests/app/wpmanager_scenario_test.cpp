// End to end: a store prepared in the unit's flash folder (a group of
// waypoints and loose waypoints in the root), the real program, and the key
// path MENU, MENU, the Nav tab, "Waypoints, Routes, Tracks": the manager
// opens in the default group, a group is entered and scrolled, a route is
// entered, and EXIT twice closes it with the garbage collection, which keeps
// every linked record on flash.
#include <gtest/gtest.h>

#include <signal.h>
#include <string.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <set>
#include <fstream>
#include <string>
#include <thread>

#include "core/h_database.h"
#include "core/h_items.h"
#include "core/u_wstring.h"
#include "kernel/l_kernel.h"
#include "navdata/t_nav_data.h"
#include "navdata/t_nav_group_data.h"
#include "navdata/t_nav_nvram_movinand.h"
#include "navdata/t_nav_twr.h"
#include "run_tarrow.h"
#include "unit_support.h"

namespace {

using apptest::Unit;

void Pause(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

WAYPOINT Wpt(const char* name, S32 x, S32 y)
{
    WAYPOINT w;
    memset(&w, 0, sizeof w);
    w.u8Status = WPT_STATUS_STORED;
    w.u8Icon = 5;
    w.u32DateTime = 1500000000;
    w.pt = POINT{x, y};
    strncpy(w.sName, name, sizeof w.sName - 1);
    return w;
}

class WpmScenario : public apptest::Scene {
protected:
    std::string app;

    void SetUp() override
    {
        MakeScene("wpmscene");
        app = root + "/app";
        mkdir(app.c_str(), 0755);
        PrepareStore();
    }

    // The unit's store, written through the store's own functions into the
    // folder the unit reads at start.
    void PrepareStore()
    {
        L_KERNEL_vInit();
        H_DATABASE_vInit();
        H_DATABASE_bUpdateValueU32(FCID_CCST, 3, P_NORMAL);
        H_DATABASE_bUpdateValueU32(FCID_IDTM, 1600000000, P_NORMAL);
        U_WSTRING_vSetUnicodeLanguage(FALSE);
        T_NAV_NVRAM_vSetRoot(app.c_str());
        T_NAV_vSetServices(NULL);
        T_NAV_DATA_vInstallServices();
        T_NAV_GROUP_DATA_vResetModule();
        T_NAV_vInitTracksWaypointsRoutes();
        const U16 rootGroup = T_NAV_GROUP_DATA_nGetRootGroup();
        GROUP_HEADER g{};
        g.u8Status = WPT_STATUS_GROUP_HEADER;
        g.u16ParentIndex = rootGroup;
        g.u16FirstBodyIndex = NAV_ID_NONE;
        g.u32DateTime = 1500000000;
        strncpy(g.sName, "A HARBOUR", sizeof g.sName - 1);
        group = T_NAV_GROUP_DATA_nNewGroup(&g);
        ASSERT_NE(group, NAV_ID_NONE);
        ASSERT_TRUE(T_NAV_GROUP_DATA_bAddLink(rootGroup, group));
        for (int i = 0; i < 8; i++) {
            WAYPOINT w = Wpt(("PIER" + std::to_string(i)).c_str(), 5560000 + 2000 * i, 6380000);
            const U16 s = T_NAV_nAddWaypoint(&w, TRUE);
            ASSERT_NE(s, NAV_ID_NONE);
            ASSERT_TRUE(T_NAV_GROUP_DATA_bAddLink(group, s));
        }
        U16 buoys[3];
        for (int i = 0; i < 3; i++) {
            WAYPOINT w = Wpt(("BUOY" + std::to_string(i)).c_str(), 5560000, 6382000 + 2000 * i);
            buoys[i] = T_NAV_nAddWaypoint(&w, TRUE);
            ASSERT_NE(buoys[i], NAV_ID_NONE);
            ASSERT_TRUE(T_NAV_GROUP_DATA_bAddLink(rootGroup, buoys[i]));
        }
        // A route that passes one buoy twice.
        ROUTE r;
        memset(&r, 0, sizeof r);
        r.nCount = 3;
        r.u32DateTime = 1500000000;
        strncpy(r.sName, "B ROUTE", sizeof r.sName - 1);
        r.anWaypoint[0] = buoys[0];
        r.anWaypoint[1] = buoys[1];
        r.anWaypoint[2] = buoys[0];
        routeIndex = T_NAV_nAddRoute(&r);
        ASSERT_LT(routeIndex, NAV_MAX_ROUTES);
        ASSERT_TRUE(T_NAV_GROUP_DATA_bAddLink(rootGroup, (U16)(NAV_ID_ROUTE_BASE + routeIndex)));

        T_NAV_NVRAM_vSetRoot(NULL);
        H_DATABASE_vInit();
    }

    // With KEEP_SCENE set, the page is kept as root/<name>.raw (RGB565, 800 x 480).
    void Keep(Unit& unit, const char* name)
    {
        if (getenv("KEEP_SCENE") == nullptr)
            return;
        const std::string page = unit.SettledPage();
        std::ofstream(root + "/" + name + ".raw", std::ios::binary).write(page.data(), (std::streamsize)page.size());
    }

    // The slot files of the store (waypoints and group records).
    std::set<std::string> SlotFiles() const
    {
        std::set<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(app + "/wpts"))
            names.insert(e.path().filename().string());
        return names;
    }

    U16 group = NAV_ID_NONE;
    U16 routeIndex = NAV_ID_NONE;
};

TEST_F(WpmScenario, MainMenuOpensTheManagerKeysEnterAGroupAndExitCloses)
{
    StartGps("50.0", "-1.0");
    apptest::TarrowRun run(root, {"nodisclaimer", "notone", "quit_sec", "90"});
    Unit unit(root);
    ASSERT_TRUE(unit.OpenKeypad());
    ASSERT_TRUE(run.WaitForOutput("system state ", 30000));
    ASSERT_TRUE(apptest::ToChartView(run, unit)) << "VIEW never reached the chart view";

    // MENU twice: the chart view's express menu, then the main menu on its
    // Setup tab. Nav is three tabs to the left (Cartography, Chart, Nav);
    // "Waypoints, Routes, Tracks" is its second entry, after "Current Track".
    Keep(unit, "0-chart");
    unit.Press(DKEY_MENU);
    unit.Press(DKEY_MENU);
    Pause(600);
    Keep(unit, "1-menu");
    for (int i = 0; i < 3; i++) {
        unit.Press(DKEY_CURSOR_LEFT);
        Pause(300);
    }
    unit.Press(DKEY_CURSOR_DOWN);
    unit.Press(DKEY_CURSOR_DOWN);
    Keep(unit, "2-nav");
    // The menu takes a sideways key only half a second after an up or down one.
    Pause(600);
    unit.Press(DKEY_CURSOR_RIGHT);
    Keep(unit, "3-manager");
    ASSERT_TRUE(run.WaitForOutput("waypoint manager: open in ", 5000)) << "the manager did not open";
    // The root lists the group, the route and three loose waypoints; "A
    // HARBOUR" sorts first, "B ROUTE" second.
    EXPECT_TRUE(run.WaitForOutput("lists 5 items", 2000));
    const std::set<std::string> atOpen = SlotFiles();
    EXPECT_GE(atOpen.size(), 12u); // 11 waypoints, the group header and its body

    // Down and up again on the list, then the group's menu: right opens it,
    // right again runs its first entry, "Open".
    unit.Press(DKEY_CURSOR_DOWN);
    unit.Press(DKEY_CURSOR_UP);
    unit.Press(DKEY_CURSOR_RIGHT);
    Pause(300);
    unit.Press(DKEY_CURSOR_RIGHT);
    char entered[64];
    snprintf(entered, sizeof entered, "waypoint manager: group %04X lists 8 items", (unsigned)group);
    EXPECT_TRUE(run.WaitForOutput(entered, 5000)) << "the group was not entered";
    Keep(unit, "4-group");
    // Seven rows down scrolls the six-row page by one.
    for (int i = 0; i < 7; i++)
        unit.Press(DKEY_CURSOR_DOWN);
    Keep(unit, "5-scrolled");
    // Left: a level up, the group highlighted; down to the route and open it.
    unit.Press(DKEY_CURSOR_LEFT);
    EXPECT_TRUE(run.WaitForOutput("waypoint manager: group C000 lists 5 items", 5000)) << "not back in the root";
    unit.Press(DKEY_CURSOR_DOWN);
    unit.Press(DKEY_CURSOR_RIGHT);
    Pause(300);
    unit.Press(DKEY_CURSOR_RIGHT);
    snprintf(entered, sizeof entered, "waypoint manager: route %04X lists 3 points",
             (unsigned)(NAV_ID_ROUTE_BASE + routeIndex));
    EXPECT_TRUE(run.WaitForOutput(entered, 5000)) << "the route was not entered";
    Keep(unit, "6-route");

    // EXIT: the focus leaves the list; EXIT again closes with the collection,
    // which keeps every linked record on flash.
    unit.Press(DKEY_EXIT);
    unit.Press(DKEY_EXIT);
    EXPECT_TRUE(run.WaitForOutput("waypoint manager: closed with garbage collection", 5000));
    Pause(500);
    EXPECT_EQ(SlotFiles(), atOpen) << "the collection changed the linked records on flash";
    Keep(unit, "7-closed");

    run.Signal(SIGTERM);
    apptest::RunResult r = run.Wait(10000);
    EXPECT_EQ(2, r.status) << "the unit did not run on to the end";
    unit.CloseKeypad();
}

} // namespace
