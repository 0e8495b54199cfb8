// End to end: the real program with a GPS fix opens the waypoint manager,
// "Options", "New", "New Waypoint" gives the new-waypoint form at the boat
// with the next automatic name; the name's first letter is stepped in the
// character editor and the form saved. The unit's "wpts" folder then holds
// the renamed waypoint at the boat, linked into the root. The form and the
// character editor are written as PNG files next to the test.
#include <gtest/gtest.h>

#include <math.h>
#include <png.h>
#include <signal.h>
#include <string.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>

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
void WritePng(const std::string& page, const std::string& path)
{
    ASSERT_EQ(page.size(), 800u * 480u * 2u);
    std::vector<png_byte> rgb;
    rgb.reserve(800 * 480 * 3);
    for (size_t i = 0; i + 1 < page.size(); i += 2) {
        const unsigned v = (unsigned char)page[i] | (unsigned char)page[i + 1] << 8;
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

class WpEditScenario : public apptest::Scene {
protected:
    std::string app;

    void SetUp() override
    {
        MakeScene("wpeditscene");
        app = root + "/app";
        mkdir(app.c_str(), 0755);
        OpenStore();
        // One automatic name on record: the next one is WP004.
        WAYPOINT w;
        memset(&w, 0, sizeof w);
        w.u8Status = WPT_STATUS_STORED;
        w.u32DateTime = 1500000000;
        w.pt = POINT{5560000, 6380000};
        strcpy(w.sName, "WP003");
        const U16 s = T_NAV_nAddWaypoint(&w, TRUE);
        ASSERT_NE(s, NAV_ID_NONE);
        ASSERT_TRUE(T_NAV_GROUP_DATA_bAddLink(T_NAV_GROUP_DATA_nGetRootGroup(), s));
        CloseStore();
    }

    // The store in the unit's flash folder, through the store's own functions.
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
    std::set<std::string> SlotFiles() const
    {
        std::set<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(app + "/wpts"))
            names.insert(e.path().filename().string());
        return names;
    }
};

TEST_F(WpEditScenario, NewWaypointAtTheBoatIsRenamedAndSaved)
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
    ASSERT_TRUE(run.WaitForOutput("waypoint manager: open in ", 5000)) << "the manager did not open";
    const std::set<std::string> before = SlotFiles();

    // EXIT to the lower bar, right opens "Options": "New", then "New Waypoint".
    unit.Press(DKEY_EXIT);
    Pause(300);
    unit.Press(DKEY_CURSOR_RIGHT);
    Pause(300);
    unit.Press(DKEY_CURSOR_RIGHT);
    Pause(300);
    unit.Press(DKEY_CURSOR_DOWN);
    Pause(300);
    unit.Press(DKEY_CURSOR_RIGHT);
    ASSERT_TRUE(run.WaitForOutput("waypoint manager: new waypoint form, counter 4", 5000)) << "no form";
    WritePng(unit.SettledPage(), "wpedit-new-waypoint.png");

    // Right: the character editor on the first letter; up steps W to X;
    // EXIT ends the editing.
    unit.Press(DKEY_CURSOR_RIGHT);
    Pause(300);
    unit.Press(DKEY_CURSOR_UP);
    Pause(300);
    WritePng(unit.SettledPage(), "wpedit-name-editor.png");
    unit.Press(DKEY_EXIT);
    Pause(300);
    // Six rows down to Save, right saves.
    for (int i = 0; i < 6; i++) {
        unit.Press(DKEY_CURSOR_DOWN);
        Pause(200);
    }
    unit.Press(DKEY_CURSOR_RIGHT);
    ASSERT_TRUE(run.WaitForOutput("waypoint manager: waypoint form saved (FFFF)", 5000)) << "not saved";
    Pause(500);
    WritePng(unit.SettledPage(), "wpedit-saved.png");

    run.Signal(SIGTERM);
    apptest::RunResult r = run.Wait(10000);
    EXPECT_EQ(2, r.status) << "the unit did not run on to the end";
    unit.CloseKeypad();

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
    bool linked = false;
    U16 b = T_NAV_pGetGroupSlot(T_NAV_GROUP_DATA_nGetRootGroup())->header.u16FirstBodyIndex;
    for (int n = 0; b != NAV_ID_NONE && n < 100 && !linked; n++) {
        const GROUP_SLOT* body = T_NAV_pGetGroupSlot(b);
        if (body == nullptr)
            break;
        for (U16 item : body->body.u16Item)
            linked = linked || item == found;
        b = body->body.u16NextIndex;
    }
    EXPECT_TRUE(linked) << "the new waypoint is not in the root";
    CloseStore();
}

} // namespace
