// End to end: a store with the names of the search and sort tables in the
// unit's flash folder, the real program, keys through the keypad stand-in.
// The options menu's "Search By" > "Name" opens the search window; the name
// "B" typed with the window's keys lists every item whose name holds a b;
// leaving the search shows the root, and the upper bar's step to "Z to A"
// reorders it. The screens are written as PNG files (wpm-search-*.png) in
// the test's working folder.
#include <gtest/gtest.h>

#include <png.h>
#include <signal.h>
#include <string.h>
#include <sys/stat.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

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

// The page (RGB565, little-endian, top row first) as an 800 x 480 PNG.
void WritePng(const std::string& page, const std::string& path)
{
    ASSERT_EQ(page.size(), 800u * 480u * 2u);
    std::vector<png_byte> rgb;
    rgb.reserve(800 * 480 * 3);
    for (size_t i = 0; i < page.size(); i += 2) {
        const unsigned v = (unsigned)(unsigned char)page[i] | ((unsigned)(unsigned char)page[i + 1] << 8);
        const unsigned r = v >> 11, g = (v >> 5) & 63, b = v & 31;
        rgb.push_back((png_byte)((r << 3) | (r >> 2)));
        rgb.push_back((png_byte)((g << 2) | (g >> 4)));
        rgb.push_back((png_byte)((b << 3) | (b >> 2)));
    }
    png_image img{};
    img.version = PNG_IMAGE_VERSION;
    img.width = 800;
    img.height = 480;
    img.format = PNG_FORMAT_RGB;
    ASSERT_TRUE(png_image_write_to_file(&img, path.c_str(), 0, rgb.data(), 0, nullptr)) << path;
}

class WpmSearchScenario : public apptest::Scene {
protected:
    std::string app;

    void SetUp() override
    {
        MakeScene("wpmsearch");
        app = root + "/app";
        mkdir(app.c_str(), 0755);
        PrepareStore();
    }

    // Root: the group "Reef" holding "Crab" and "aab", and the other names
    // loose; "Crab" also in the route "Trip".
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
        strncpy(g.sName, "Reef", sizeof g.sName - 1);
        const U16 reef = T_NAV_GROUP_DATA_nNewGroup(&g);
        ASSERT_NE(reef, NAV_ID_NONE);
        ASSERT_TRUE(T_NAV_GROUP_DATA_bAddLink(rootGroup, reef));
        const char* names[] = {"Crab", "aab", "ABBEY", "lab 2", "Zulu", "alpha", "zeta", "abc", "ab", "AB"};
        U16 crab = NAV_ID_NONE;
        for (int i = 0; i < 10; i++) {
            WAYPOINT w;
            memset(&w, 0, sizeof w);
            w.u8Status = WPT_STATUS_STORED;
            w.u8Icon = 5;
            w.u32DateTime = 1500000000 + i;
            w.pt = POINT{5560000 + 1500 * i, 6380000 + 700 * i};
            strncpy(w.sName, names[i], sizeof w.sName - 1);
            const U16 s = T_NAV_nAddWaypoint(&w, TRUE);
            ASSERT_NE(s, NAV_ID_NONE) << names[i];
            ASSERT_TRUE(T_NAV_GROUP_DATA_bAddLink(i < 2 ? reef : rootGroup, s)) << names[i];
            if (i == 0)
                crab = s;
        }
        ROUTE r;
        memset(&r, 0, sizeof r);
        r.nCount = 1;
        r.u32DateTime = 1500000000;
        strncpy(r.sName, "Trip", sizeof r.sName - 1);
        r.anWaypoint[0] = crab;
        const U16 route = T_NAV_nAddRoute(&r);
        ASSERT_LT(route, NAV_MAX_ROUTES);
        ASSERT_TRUE(T_NAV_GROUP_DATA_bAddLink(rootGroup, (U16)(NAV_ID_ROUTE_BASE + route)));
        T_NAV_NVRAM_vSetRoot(NULL);
        H_DATABASE_vInit();
    }

    void Shot(Unit& unit, const char* name) { WritePng(unit.SettledPage(), std::string("wpm-search-") + name + ".png"); }
};

TEST_F(WpmSearchScenario, NameSearchThenZToA)
{
    StartGps("50.0", "-1.0");
    apptest::TarrowRun run(root, {"nodisclaimer", "notone", "quit_sec", "90"});
    Unit unit(root);
    ASSERT_TRUE(unit.OpenKeypad());
    ASSERT_TRUE(run.WaitForOutput("system state ", 30000));
    ASSERT_TRUE(apptest::ToChartView(run, unit)) << "VIEW never reached the chart view";

    // MENU twice, three tabs left to Nav, its second entry opens the manager
    // in the default group, the root.
    unit.Press(DKEY_MENU);
    unit.Press(DKEY_MENU);
    Pause(600);
    for (int i = 0; i < 3; i++) {
        unit.Press(DKEY_CURSOR_LEFT);
        Pause(300);
    }
    unit.Press(DKEY_CURSOR_DOWN);
    unit.Press(DKEY_CURSOR_DOWN);
    Pause(600);
    unit.Press(DKEY_CURSOR_RIGHT);
    ASSERT_TRUE(run.WaitForOutput("waypoint manager: open in ", 5000)) << "the manager did not open";
    ASSERT_TRUE(run.WaitForOutput("lists 10 items", 2000)) << "the group, the route and eight waypoints";
    Shot(unit, "1-root");

    // EXIT: focus on the lower bar; right opens the options menu; two down
    // to "Search By", right into it, right on "Name".
    unit.Press(DKEY_EXIT);
    unit.Press(DKEY_CURSOR_RIGHT);
    Pause(300);
    unit.Press(DKEY_CURSOR_DOWN);
    unit.Press(DKEY_CURSOR_DOWN);
    unit.Press(DKEY_CURSOR_RIGHT);
    Pause(300);
    Shot(unit, "2-menu");
    unit.Press(DKEY_CURSOR_RIGHT);
    Pause(300);

    // Right starts the name at its first place, five ups step the blank
    // through "-", "/", "+", "A" to "B"; EXIT ends the name, down to "Enter".
    unit.Press(DKEY_CURSOR_RIGHT);
    for (int i = 0; i < 5; i++)
        unit.Press(DKEY_CURSOR_UP);
    Pause(300);
    Shot(unit, "3-window");
    unit.Press(DKEY_EXIT);
    unit.Press(DKEY_CURSOR_DOWN);
    unit.Press(DKEY_CURSOR_RIGHT);
    // Crab and aab in Reef, ABBEY, lab 2, abc, ab, AB, and Crab in Trip.
    ASSERT_TRUE(run.WaitForOutput("waypoint manager: search kind 0 found 8", 5000)) << "no search";
    Pause(300);
    Shot(unit, "4-results");

    // EXIT to the lower bar, EXIT leaves the search for the root's list; up
    // from its first row to the lower bar, up again to the upper bar, and
    // right: "Z to A".
    unit.Press(DKEY_EXIT);
    unit.Press(DKEY_EXIT);
    EXPECT_TRUE(run.WaitForOutput("lists 10 items", 5000)) << "not back in the root";
    unit.Press(DKEY_CURSOR_UP);
    unit.Press(DKEY_CURSOR_UP);
    Pause(300);
    const std::string atoz = unit.SettledPage();
    Shot(unit, "5-a-to-z");
    unit.Press(DKEY_CURSOR_RIGHT);
    Pause(500);
    const std::string ztoa = unit.SettledPage();
    Shot(unit, "6-z-to-a");
    EXPECT_NE(atoz, ztoa) << "the list did not change order";

    run.Signal(SIGTERM);
    apptest::RunResult r = run.Wait(10000);
    EXPECT_EQ(2, r.status) << "the unit did not run on to the end";
    unit.CloseKeypad();
}

} // namespace
