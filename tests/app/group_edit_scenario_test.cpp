// End to end: the real program over a store prepared in the unit's flash
// folder (a group and three loose waypoints in the root). Through the
// keypad: the manager opens in the root, "New" > "Group" shows "Create New
// Group" with GP001, "Add Items" makes the group and the three waypoints are
// added from the list, the lower bar keeps the group and EXIT closes the
// manager. Read back from flash afterwards, the new group's records hold the
// three waypoints. The screens are written as PNG (TARROW_SCREENS, default
// "screens" in the working folder).
#include <gtest/gtest.h>

#include <png.h>
#include <signal.h>
#include <string.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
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

// An RGB565 page (800 x 480, top row first) as a PNG file.
bool WritePng(const std::string& page, const std::string& path)
{
    if (page.size() < 800u * 480u * 2u)
        return false;
    std::vector<png_byte> rgb;
    rgb.reserve(800 * 480 * 3);
    for (size_t i = 0; i < 800u * 480u; i++) {
        const unsigned v = (U8)page[2 * i] | ((unsigned)(U8)page[2 * i + 1] << 8);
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
    return png_image_write_to_file(&img, path.c_str(), 0, rgb.data(), 0, nullptr) != 0;
}

class GroupEditScenario : public apptest::Scene {
protected:
    std::string app;
    std::vector<U16> buoys;

    void SetUp() override
    {
        MakeScene("grpscene");
        app = root + "/app";
        mkdir(app.c_str(), 0755);
        OpenStore();
        const U16 rootGroup = T_NAV_GROUP_DATA_nGetRootGroup();
        GROUP_HEADER g{};
        g.u8Status = WPT_STATUS_GROUP_HEADER;
        g.u16ParentIndex = rootGroup;
        g.u16FirstBodyIndex = NAV_ID_NONE;
        g.u32DateTime = 1500000000;
        strncpy(g.sName, "A HARBOUR", sizeof g.sName - 1);
        const U16 harbour = T_NAV_GROUP_DATA_nNewGroup(&g);
        ASSERT_NE(harbour, NAV_ID_NONE);
        ASSERT_TRUE(T_NAV_GROUP_DATA_bAddLink(rootGroup, harbour));
        WAYPOINT pier = Wpt("PIER", 5560000, 6380000);
        const U16 p = T_NAV_nAddWaypoint(&pier, TRUE);
        ASSERT_TRUE(T_NAV_GROUP_DATA_bAddLink(harbour, p));
        for (int i = 0; i < 3; i++) {
            WAYPOINT w = Wpt(("BUOY" + std::to_string(i)).c_str(), 5560000, 6382000 + 2000 * i);
            const U16 s = T_NAV_nAddWaypoint(&w, TRUE);
            ASSERT_NE(s, NAV_ID_NONE);
            ASSERT_TRUE(T_NAV_GROUP_DATA_bAddLink(rootGroup, s));
            buoys.push_back(s);
        }
        CloseStore();
    }

    // The store over the unit's flash folder, read as the unit reads it.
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

    void Shot(Unit& unit, const char* name)
    {
        const char* dir = getenv("TARROW_SCREENS");
        const std::string out = dir != nullptr ? dir : "screens";
        std::filesystem::create_directories(out);
        EXPECT_TRUE(WritePng(unit.SettledPage(), out + "/" + name + ".png")) << name;
    }
};

TEST_F(GroupEditScenario, NewGroupThenAddItemsKeepsTheGroupWithItsWaypointsOnFlash)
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
    for (int i = 0; i < 3; i++) {
        unit.Press(DKEY_CURSOR_LEFT);
        Pause(300);
    }
    unit.Press(DKEY_CURSOR_DOWN);
    unit.Press(DKEY_CURSOR_DOWN);
    Pause(600);
    unit.Press(DKEY_CURSOR_RIGHT);
    ASSERT_TRUE(run.WaitForOutput("waypoint manager: open in C000", 5000)) << "the manager did not open in the root";

    // EXIT to the lower bar; its menu: "New", then "Group".
    unit.Press(DKEY_EXIT);
    unit.Press(DKEY_CURSOR_RIGHT);
    Pause(300);
    unit.Press(DKEY_CURSOR_RIGHT);
    Pause(300);
    unit.Press(DKEY_CURSOR_RIGHT);
    ASSERT_TRUE(run.WaitForOutput("waypoint manager: new group form, name number 1", 5000));
    Shot(unit, "group-new-form");

    // Down twice to "Add Items": the group is made in the root and filled.
    unit.Press(DKEY_CURSOR_DOWN);
    unit.Press(DKEY_CURSOR_DOWN);
    unit.Press(DKEY_CURSOR_RIGHT);
    ASSERT_TRUE(run.WaitForOutput("waypoint manager: new group C", 5000)) << "no group made";
    Shot(unit, "group-add-items");
    // A to Z: A HARBOUR, BUOY0..2, GP001 (highlighted); up through the buoys.
    for (int i = 0; i < 3; i++) {
        unit.Press(DKEY_CURSOR_UP);
        Pause(200);
        unit.Press(DKEY_CURSOR_RIGHT);
        Pause(300);
    }
    Shot(unit, "group-items-added");
    // EXIT to the lower bar, "Save GP001", EXIT closes the manager.
    unit.Press(DKEY_EXIT);
    Pause(200);
    unit.Press(DKEY_CURSOR_RIGHT);
    Pause(300);
    unit.Press(DKEY_EXIT);
    EXPECT_TRUE(run.WaitForOutput("waypoint manager: closed with garbage collection", 5000));
    Pause(500);

    run.Signal(SIGTERM);
    apptest::RunResult r = run.Wait(10000);
    EXPECT_EQ(2, r.status) << "the unit did not run on to the end";
    unit.CloseKeypad();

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
