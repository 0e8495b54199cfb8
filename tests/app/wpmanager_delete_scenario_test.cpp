// End to end: three of four waypoints in the root are chosen through the
// options menu's "Select Multiple and . . ." > "Delete", one row after the
// other, and deleted with "Done" and Yes; their slot files leave the unit's
// flash folder and the fourth stays. The screens are written as PNG files
// (wpm-delete-*.png) in the test's working folder.
#include <gtest/gtest.h>

#include <png.h>
#include <signal.h>
#include <string.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <set>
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
    ASSERT_EQ(page.size(), apptest::kPageBytes);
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

class WpmDeleteScenario : public apptest::Scene {
protected:
    std::string app;
    std::vector<U16> slots; // ALPHA, BRAVO, CHARLIE, DELTA

    void SetUp() override
    {
        MakeScene("wpmdelete");
        app = root + "/app";
        mkdir(app.c_str(), 0755);
        PrepareStore();
    }

    // Four waypoints in the root, written through the store's own functions
    // into the folder the unit reads at start.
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
        int i = 0;
        for (const char* name : {"ALPHA", "BRAVO", "CHARLIE", "DELTA"}) {
            WAYPOINT w;
            memset(&w, 0, sizeof w);
            w.u8Status = WPT_STATUS_STORED;
            w.u8Icon = 5;
            w.u32DateTime = 1500000000;
            w.pt = POINT{5560000 + 3000 * i++, 6380000};
            strncpy(w.sName, name, sizeof w.sName - 1);
            const U16 s = T_NAV_nAddWaypoint(&w, TRUE);
            ASSERT_NE(s, NAV_ID_NONE);
            ASSERT_TRUE(T_NAV_GROUP_DATA_bAddLink(rootGroup, s));
            slots.push_back(s);
        }
        T_NAV_NVRAM_vSetRoot(NULL);
        H_DATABASE_vInit();
    }

    bool SlotFile(U16 slot) const { return std::filesystem::exists(app + "/wpts/" + std::to_string(slot)); }

    void Shot(Unit& unit, const char* name) { WritePng(unit.SettledPage(), std::string("wpm-delete-") + name + ".png"); }
};

TEST_F(WpmDeleteScenario, ThreeSelectedWaypointsAreDeletedFromFlash)
{
    StartGps("50.0", "-1.0");
    apptest::TarrowRun run(root, {"nodisclaimer", "notone", "quit_sec", "90"});
    Unit unit(root);
    ASSERT_TRUE(unit.OpenKeypad());
    ASSERT_TRUE(run.WaitForOutput("system state ", 30000));
    ASSERT_TRUE(apptest::ToChartView(run, unit)) << "VIEW never reached the chart view";
    for (U16 s : slots)
        ASSERT_TRUE(SlotFile(s));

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
    EXPECT_TRUE(run.WaitForOutput("lists 4 items", 2000));

    // EXIT puts the focus on the lower bar; right opens the options menu;
    // down to "Select Multiple and . . .", right into it, right on "Delete".
    unit.Press(DKEY_EXIT);
    unit.Press(DKEY_CURSOR_RIGHT);
    Pause(300);
    unit.Press(DKEY_CURSOR_DOWN);
    unit.Press(DKEY_CURSOR_RIGHT);
    Pause(300);
    Shot(unit, "1-menu");
    unit.Press(DKEY_CURSOR_RIGHT);
    Pause(300);
    Shot(unit, "2-selecting");

    // Rows in name order: ALPHA, BRAVO, CHARLIE selected with right, DELTA left.
    unit.Press(DKEY_CURSOR_RIGHT);
    unit.Press(DKEY_CURSOR_DOWN);
    unit.Press(DKEY_CURSOR_RIGHT);
    unit.Press(DKEY_CURSOR_DOWN);
    unit.Press(DKEY_CURSOR_RIGHT);
    Pause(300);
    Shot(unit, "3-selected");

    // EXIT to the lower bar, right: "Done" asks "Confirm deletion"; right is Yes.
    unit.Press(DKEY_EXIT);
    unit.Press(DKEY_CURSOR_RIGHT);
    Pause(500);
    Shot(unit, "4-confirm");
    unit.Press(DKEY_CURSOR_RIGHT);
    ASSERT_TRUE(run.WaitForOutput("waypoint manager: deleting 3 selected items", 5000)) << "not deleted";
    EXPECT_TRUE(run.WaitForOutput("lists 1 items", 5000));
    EXPECT_TRUE(apptest::Poll([&] { return !SlotFile(slots[0]) && !SlotFile(slots[1]) && !SlotFile(slots[2]); },
                              5000))
        << "the deleted waypoints are still on flash";
    EXPECT_TRUE(SlotFile(slots[3])) << "DELTA was not selected";
    Pause(1500); // the busy notice goes
    Shot(unit, "5-deleted");

    run.Signal(SIGTERM);
    apptest::RunResult r = run.Wait(10000);
    EXPECT_EQ(2, r.status) << "the unit did not run on to the end";
    unit.CloseKeypad();
}

} // namespace
