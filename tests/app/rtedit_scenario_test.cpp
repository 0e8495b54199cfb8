// End to end: the real program with three buoys and a route in the root
// group. From the manager's lower bar: "New", "New Route", "Plan Route";
// three buoys picked in the list and the route saved from the lower bar;
// the "routes" folder then holds the record. "Info" on the new route opens
// the route information window. The form, the planning and the information
// window are written as PNG files next to the test.
#include <gtest/gtest.h>

#include <png.h>
#include <signal.h>
#include <string.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "core/h_database.h"
#include "core/h_items.h"
#include "core/u_wstring.h"
#include "geo/nv_calc.h"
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

// An RGB565 page (little-endian) as a PNG file.
void WriteRoutePng(const std::string& page, const std::string& path)
{
    ASSERT_EQ(page.size(), 800u * 480u * 2u);
    std::vector<png_byte> rgb;
    rgb.reserve(800 * 480 * 3);
    for (size_t i = 0; i + 1 < page.size(); i += 2) {
        const unsigned v = (unsigned char)page[i] | ((unsigned)(unsigned char)page[i + 1] << 8);
        const unsigned r = v >> 11, g = (v >> 5) & 0x3F, b = v & 0x1F;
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

class RouteScenario : public apptest::Scene {
protected:
    std::string app;
    U16 buoys[3] = {NAV_ID_NONE, NAV_ID_NONE, NAV_ID_NONE};

    void SetUp() override
    {
        MakeScene("rteditscene");
        app = root + "/app";
        mkdir(app.c_str(), 0755);
        OpenStore();
        const U16 rootGroup = T_NAV_GROUP_DATA_nGetRootGroup();
        for (int i = 0; i < 3; i++) {
            WAYPOINT w;
            memset(&w, 0, sizeof w);
            w.u8Status = WPT_STATUS_STORED;
            w.u8Icon = 5;
            w.u32DateTime = 1500000000;
            // A mile or two north-east of the boat.
            POSITION pos = {50.02 + 0.015 * i, -0.98 + 0.01 * i};
            nv_DegrToMeter(&pos, &w.pt);
            snprintf(w.sName, sizeof w.sName, "BUOY%d", i);
            buoys[i] = T_NAV_nAddWaypoint(&w, TRUE);
            ASSERT_NE(buoys[i], NAV_ID_NONE);
            ASSERT_TRUE(T_NAV_GROUP_DATA_bAddLink(rootGroup, buoys[i]));
        }
        // Slot 0 is taken: the new route is RT002 in slot 1.
        ROUTE r;
        memset(&r, 0, sizeof r);
        r.nCount = 2;
        r.u32DateTime = 1500000000;
        strcpy(r.sName, "B ROUTE");
        r.anWaypoint[0] = buoys[0];
        r.anWaypoint[1] = buoys[1];
        ASSERT_EQ(T_NAV_nAddRoute(&r), 0);
        ASSERT_TRUE(T_NAV_GROUP_DATA_bAddLink(rootGroup, NAV_ID_ROUTE_BASE));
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
    void CloseStore()
    {
        T_NAV_NVRAM_vSetRoot(NULL);
        H_DATABASE_vInit();
    }
    static void Keys(Unit& unit, DKEY key, int n)
    {
        for (int i = 0; i < n; i++) {
            unit.Press(key);
            Pause(250);
        }
    }
};

TEST_F(RouteScenario, PlanARouteOfThreeBuoysSaveItAndShowItsInformation)
{
    StartGps("50.0", "-1.0");
    apptest::TarrowRun run(root, {"nodisclaimer", "notone", "quit_sec", "90"});
    Unit unit(root);
    ASSERT_TRUE(unit.OpenKeypad());
    ASSERT_TRUE(run.WaitForOutput("system state ", 30000));
    ASSERT_TRUE(apptest::ToChartView(run, unit)) << "VIEW never reached the chart view";

    // MENU, MENU, three tabs left to Nav, its second entry.
    unit.Press(DKEY_MENU);
    unit.Press(DKEY_MENU);
    Pause(600);
    Keys(unit, DKEY_CURSOR_LEFT, 3);
    unit.Press(DKEY_CURSOR_DOWN);
    unit.Press(DKEY_CURSOR_DOWN);
    Pause(600);
    unit.Press(DKEY_CURSOR_RIGHT);
    ASSERT_TRUE(run.WaitForOutput("waypoint manager: open in ", 5000)) << "the manager did not open";

    // EXIT to the lower bar; "Options", "New", two down to "New Route".
    Keys(unit, DKEY_EXIT, 1);
    Keys(unit, DKEY_CURSOR_RIGHT, 2);
    Keys(unit, DKEY_CURSOR_DOWN, 2);
    unit.Press(DKEY_CURSOR_RIGHT);
    ASSERT_TRUE(run.WaitForOutput("waypoint manager: new route form RT002", 5000)) << "no form";
    Pause(300);
    WriteRoutePng(unit.SettledPage(), "rtedit-new-route.png");

    // Two down to "Plan Route", right: the route exists, empty, and the list
    // takes the points. The root lists B ROUTE, BUOY0..2 and RT002 (A to Z),
    // RT002 highlighted: up three rows to BUOY0.
    Keys(unit, DKEY_CURSOR_DOWN, 2);
    unit.Press(DKEY_CURSOR_RIGHT);
    ASSERT_TRUE(run.WaitForOutput("waypoint manager: route 8801 planned in C000", 5000)) << "not planned";
    Pause(300);
    Keys(unit, DKEY_CURSOR_UP, 3);
    for (int i = 0; i < 3; i++) {
        Keys(unit, DKEY_CURSOR_RIGHT, 1);
        if (i < 2)
            Keys(unit, DKEY_CURSOR_DOWN, 1);
    }
    WriteRoutePng(unit.SettledPage(), "rtedit-planning.png");
    // EXIT to the lower bar ("Save RT002"), right saves.
    Keys(unit, DKEY_EXIT, 1);
    unit.Press(DKEY_CURSOR_RIGHT);
    ASSERT_TRUE(run.WaitForOutput("waypoint manager: route 8801 saved with 3 points", 5000)) << "not saved";
    EXPECT_TRUE(std::filesystem::exists(app + "/routes/1"));

    // Down into the list (B ROUTE first), four more to RT002; its menu, eight
    // down to "Info".
    Keys(unit, DKEY_CURSOR_DOWN, 5);
    Keys(unit, DKEY_CURSOR_RIGHT, 1);
    Keys(unit, DKEY_CURSOR_DOWN, 8);
    unit.Press(DKEY_CURSOR_RIGHT);
    ASSERT_TRUE(run.WaitForOutput("waypoint manager: route information of 8801", 5000)) << "no information";
    Pause(500);
    WriteRoutePng(unit.SettledPage(), "rtedit-route-info.png");
    Keys(unit, DKEY_EXIT, 1);

    run.Signal(SIGTERM);
    apptest::RunResult r = run.Wait(10000);
    EXPECT_EQ(2, r.status) << "the unit did not run on to the end";
    unit.CloseKeypad();

    // Read back from the unit's folder: RT002 in slot 1 over the three buoys
    // in the order picked, linked into the root.
    OpenStore();
    const ROUTE* saved = T_NAV_pGetRoute(1);
    ASSERT_NE(saved, nullptr);
    EXPECT_STREQ(saved->sName, "RT002");
    ASSERT_EQ(saved->nCount, 3u);
    for (int i = 0; i < 3; i++)
        EXPECT_EQ(saved->anWaypoint[i], buoys[i]) << i;
    bool linked = false;
    U16 b = T_NAV_pGetGroupSlot(T_NAV_GROUP_DATA_nGetRootGroup())->header.u16FirstBodyIndex;
    for (int n = 0; b != NAV_ID_NONE && n < 100 && !linked; n++) {
        const GROUP_SLOT* body = T_NAV_pGetGroupSlot(b);
        if (body == nullptr)
            break;
        for (U16 item : body->body.u16Item)
            linked = linked || item == (U16)(NAV_ID_ROUTE_BASE + 1);
        b = body->body.u16NextIndex;
    }
    EXPECT_TRUE(linked) << "the new route is not in the root";
    CloseStore();
}

} // namespace
