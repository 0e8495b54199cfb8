// End to end: a route in the root is duplicated into a group through its
// item menu ("Duplicate", then the group opened and "Paste here" on the
// lower bar), and a waypoint is hidden through "Select Multiple and . . ." >
// "Hide". After the unit stops, the store read back from its flash folder
// has the route in the group as well as in the root, and the waypoint's
// hide flag set. The screens are written as PNG files (wpm-dupe-*.png) in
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
    for (size_t i = 0; i + 1 < page.size(); i += 2) {
        const unsigned v = (unsigned char)page[i] | ((unsigned char)page[i + 1] << 8);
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

class WpmDupeScenario : public apptest::Scene {
protected:
    std::string app;
    U16 group = NAV_ID_NONE, route = NAV_ID_NONE, buoy1 = NAV_ID_NONE;

    void SetUp() override
    {
        MakeScene("wpmdupe");
        app = root + "/app";
        mkdir(app.c_str(), 0755);
        OpenStore();
        PrepareStore();
        CloseStore();
    }

    void OpenStore()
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
    }
    static void CloseStore()
    {
        T_NAV_NVRAM_vSetRoot(NULL);
        H_DATABASE_vInit();
    }

    // Root: the group "A HARBOUR" (holding PIER), the route "B ROUTE" over
    // the buoys, and the waypoints BUOY0, BUOY1, C MARK.
    void PrepareStore()
    {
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
        WAYPOINT pier = Wpt("PIER", 5560000, 6380000);
        const U16 p = T_NAV_nAddWaypoint(&pier, TRUE);
        ASSERT_TRUE(T_NAV_GROUP_DATA_bAddLink(group, p));
        U16 buoys[2];
        for (int i = 0; i < 2; i++) {
            WAYPOINT w = Wpt(("BUOY" + std::to_string(i)).c_str(), 5562000, 6382000 + 2000 * i);
            buoys[i] = T_NAV_nAddWaypoint(&w, TRUE);
            ASSERT_NE(buoys[i], NAV_ID_NONE);
            ASSERT_TRUE(T_NAV_GROUP_DATA_bAddLink(rootGroup, buoys[i]));
        }
        buoy1 = buoys[1];
        WAYPOINT mark = Wpt("C MARK", 5566000, 6381000);
        ASSERT_TRUE(T_NAV_GROUP_DATA_bAddLink(rootGroup, T_NAV_nAddWaypoint(&mark, TRUE)));
        ROUTE r;
        memset(&r, 0, sizeof r);
        r.nCount = 2;
        r.u32DateTime = 1500000000;
        strncpy(r.sName, "B ROUTE", sizeof r.sName - 1);
        r.anWaypoint[0] = buoys[0];
        r.anWaypoint[1] = buoys[1];
        const U16 idx = T_NAV_nAddRoute(&r);
        ASSERT_LT(idx, NAV_MAX_ROUTES);
        route = (U16)(NAV_ID_ROUTE_BASE + idx);
        ASSERT_TRUE(T_NAV_GROUP_DATA_bAddLink(rootGroup, route));
    }

    static bool Holds(U16 dir, U16 item)
    {
        const GROUP_SLOT* h = T_NAV_pGetGroupSlot(dir);
        if (h == nullptr)
            return false;
        U16 bd = h->header.u16FirstBodyIndex;
        for (int n = 0; n < 3000 && bd != NAV_ID_NONE && bd != NAV_ID_ROOT_LOCK_BODY; n++) {
            const GROUP_SLOT* s = T_NAV_pGetGroupSlot(bd);
            if (s == nullptr)
                return false;
            for (U16 i : s->body.u16Item)
                if (i == item)
                    return true;
            bd = s->body.u16NextIndex;
        }
        return false;
    }

    void Shot(Unit& unit, const char* name) { WritePng(unit.SettledPage(), std::string("wpm-dupe-") + name + ".png"); }
};

TEST_F(WpmDupeScenario, RouteDuplicatedIntoAGroupAndAWaypointHidden)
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
    EXPECT_TRUE(run.WaitForOutput("lists 5 items", 2000));

    // Rows: A HARBOUR, B ROUTE, BUOY0, BUOY1, C MARK. The route's menu reads
    // Open, Travel, Add/Remove, Edit, Delete, Duplicate, ...
    unit.Press(DKEY_CURSOR_DOWN);
    unit.Press(DKEY_CURSOR_RIGHT);
    Pause(300);
    for (int i = 0; i < 5; i++)
        unit.Press(DKEY_CURSOR_DOWN);
    Pause(300);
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
    Pause(300);
    Shot(unit, "2-paste-here");
    unit.Press(DKEY_EXIT);
    unit.Press(DKEY_CURSOR_RIGHT);
    snprintf(text, sizeof text, "waypoint manager: 1 items copied into %04X", (unsigned)group);
    ASSERT_TRUE(run.WaitForOutput(text, 8000)) << "nothing pasted";
    snprintf(text, sizeof text, "waypoint manager: group %04X lists 2 items", (unsigned)group);
    EXPECT_TRUE(run.WaitForOutput(text, 5000));
    Pause(1500); // the busy notice goes
    Shot(unit, "3-pasted");

    // Left: back in the root. EXIT, right: the options menu; down to
    // "Select Multiple and . . .", right into it, down five to "Hide".
    unit.Press(DKEY_CURSOR_LEFT);
    EXPECT_TRUE(run.WaitForOutput("lists 5 items", 5000));
    unit.Press(DKEY_EXIT);
    unit.Press(DKEY_CURSOR_RIGHT);
    Pause(300);
    unit.Press(DKEY_CURSOR_DOWN);
    unit.Press(DKEY_CURSOR_RIGHT);
    Pause(300);
    for (int i = 0; i < 5; i++)
        unit.Press(DKEY_CURSOR_DOWN);
    Pause(300);
    Shot(unit, "4-hide-entry");
    unit.Press(DKEY_CURSOR_RIGHT);
    Pause(300);
    // BUOY1 is the fourth row; right selects it; EXIT, right: "Done".
    for (int i = 0; i < 3; i++)
        unit.Press(DKEY_CURSOR_DOWN);
    unit.Press(DKEY_CURSOR_RIGHT);
    Pause(300);
    Shot(unit, "5-selected");
    unit.Press(DKEY_EXIT);
    unit.Press(DKEY_CURSOR_RIGHT);
    ASSERT_TRUE(run.WaitForOutput("waypoint manager: 1 selected items hidden", 8000)) << "nothing hidden";
    Pause(1500);
    Shot(unit, "6-hidden");

    run.Signal(SIGTERM);
    apptest::RunResult r = run.Wait(10000);
    EXPECT_EQ(2, r.status) << "the unit did not run on to the end";
    unit.CloseKeypad();

    // The flash folder read back.
    OpenStore();
    EXPECT_TRUE(Holds(group, route)) << "the route is not in the group on flash";
    EXPECT_TRUE(Holds(T_NAV_GROUP_DATA_nGetRootGroup(), route)) << "a duplicate leaves the original";
    EXPECT_EQ(T_NAV_TWR_nGetWaypointCount(), 4) << "a duplicate is a link, not a copy";
    EXPECT_TRUE(T_NAV_pGetWaypoint(buoy1)->bHide) << "the hide flag is not on flash";
    EXPECT_FALSE(T_NAV_pGetWaypoint(buoy1)->bWpNotShared);
    CloseStore();
}

} // namespace
