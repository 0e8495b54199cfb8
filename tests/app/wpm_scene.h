// What the waypoint manager's end-to-end tests share: a store written into
// the unit's flash folder through the store's own functions, the unit started
// on the chart view and stopped, the key path that opens the manager, and the
// screens written as PNG files.
#pragma once
#include <png.h>
#include <signal.h>
#include <string.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "core/h_database.h"
#include "core/h_items.h"
#include "core/h_nvram.h"
#include "core/t_nvram.h"
#include "core/u_version.h"
#include "core/u_wstring.h"
#include "kernel/dd_util.h"
#include "kernel/l_kernel.h"
#include "navdata/t_nav_data.h"
#include "navdata/t_nav_group_data.h"
#include "navdata/t_nav_nvram_movinand.h"
#include "navdata/t_nav_twr.h"
#include "run_tarrow.h"
#include "unit_support.h"

namespace apptest {

// A key in a list of the selection mode: right marks or unmarks the row (and
// under load the mark is at times drawn only with the next key), up and down
// move; the screen settled after it. The selection itself is checked by
// what the unit does with it.
inline void SelectionKey(Unit& unit, DKEY key)
{
    unit.Press(key);
    unit.SettledPage();
}

// A note ("Total 1 items copied.") crosses the top of the screen for a few
// seconds and takes the next key: TRUE once the page's top-left corner is as
// on `without`, a page with no note.
inline bool NoteGone(const Unit& unit, const std::string& without)
{
    const auto corner = [](const std::string& page) {
        return page.size() == kPageBytes ? page.substr((5 * 800 + 5) * 2, 2) : std::string();
    };
    return Poll([&] { return corner(unit.ShownPage()) == corner(without); }, 10000);
}

// n presses of one key, each drawn before the next.
inline void Keys(Unit& unit, DKEY key, int n)
{
    for (int i = 0; i < n; i++)
        EXPECT_TRUE(unit.Step(key)) << "key " << i + 1 << " of " << n << " was not drawn";
}

// An RGB565 page (little-endian, top row first) as an 800 x 480 PNG.
inline bool WritePng(const std::string& page, const std::string& path)
{
    if (page.size() != kPageBytes)
        return false;
    std::vector<png_byte> rgb;
    rgb.reserve(800 * 480 * 3);
    for (size_t i = 0; i + 1 < page.size(); i += 2) {
        const unsigned v = (unsigned)(unsigned char)page[i] | ((unsigned)(unsigned char)page[i + 1] << 8);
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

// The settled screen as a PNG file.
inline void ShotPng(Unit& unit, const std::string& path)
{
    EXPECT_TRUE(WritePng(unit.SettledPage(), path)) << path;
}

// A stored waypoint with the fields the scenes do not care about fixed.
inline WAYPOINT Wpt(const char* name, S32 x, S32 y)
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

// A new group linked into dir: its id, NAV_ID_NONE when either step fails.
inline U16 AddGroup(U16 dir, const char* name)
{
    GROUP_HEADER g{};
    g.u8Status = WPT_STATUS_GROUP_HEADER;
    g.u16ParentIndex = dir;
    g.u16FirstBodyIndex = NAV_ID_NONE;
    g.u32DateTime = 1500000000;
    strncpy(g.sName, name, sizeof g.sName - 1);
    const U16 id = T_NAV_GROUP_DATA_nNewGroup(&g);
    if (id == NAV_ID_NONE || !T_NAV_GROUP_DATA_bAddLink(dir, id))
        return NAV_ID_NONE;
    return id;
}

// A waypoint added and linked into dir: its slot, NAV_ID_NONE when either step fails.
inline U16 AddWaypoint(U16 dir, const WAYPOINT& w)
{
    const U16 s = T_NAV_nAddWaypoint(&w, TRUE);
    if (s == NAV_ID_NONE || !T_NAV_GROUP_DATA_bAddLink(dir, s))
        return NAV_ID_NONE;
    return s;
}

// A route over the given points linked into dir: its id (NAV_ID_ROUTE_BASE +
// record), NAV_ID_NONE when either step fails.
inline U16 AddRoute(U16 dir, const char* name, const std::vector<U16>& points)
{
    ROUTE r;
    memset(&r, 0, sizeof r);
    r.nCount = (U32)points.size();
    r.u32DateTime = 1500000000;
    strncpy(r.sName, name, sizeof r.sName - 1);
    for (size_t i = 0; i < points.size(); i++)
        r.anWaypoint[i] = points[i];
    const U16 index = T_NAV_nAddRoute(&r);
    if (index >= NAV_MAX_ROUTES)
        return NAV_ID_NONE;
    const U16 id = (U16)(NAV_ID_ROUTE_BASE + index);
    return T_NAV_GROUP_DATA_bAddLink(dir, id) ? id : NAV_ID_NONE;
}

// Whether a group's bodies hold the item.
inline bool GroupHolds(U16 dir, U16 item)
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

// MENU twice, three tabs left to Nav (the main menu opens on Setup the first
// time), down to its n-th entry, right until the unit logs `opened`. seen(step)
// is called with the main menu up ("menu") and with the entry highlighted ("nav").
inline void MainMenuNav(Unit& unit, int downs, const char* opened,
                        const std::function<void(const char*)>& seen = nullptr)
{
    EXPECT_TRUE(unit.Step(DKEY_MENU)) << "no express menu";
    EXPECT_TRUE(unit.Step(DKEY_MENU)) << "no main menu";
    if (seen)
        seen("menu");
    Keys(unit, DKEY_CURSOR_LEFT, 3);
    Keys(unit, DKEY_CURSOR_DOWN, downs);
    if (seen)
        seen("nav");
    // The menu takes a sideways key only half a second after it took an up or
    // down one, which a loaded unit may do well after the key was drawn (a
    // screen that changed on its own answered the step): one held off is
    // pressed again.
    KeyGap(600);
    const size_t mark = unit.OutputSize();
    EXPECT_TRUE(unit.PressUntil(DKEY_CURSOR_RIGHT, [&] { return unit.SeenAfter(mark, opened); }))
        << "the entry did not open: no \"" << opened << "\" logged";
}

// "Waypoints, Routes, Tracks", the Nav tab's second entry after "Current Track".
inline void OpenManager(Unit& unit, const std::function<void(const char*)>& seen = nullptr)
{
    MainMenuNav(unit, 2, "waypoint manager: open in ", seen);
}

// The keypad open, the unit up and on the chart view.
inline void UpOnChartView(TarrowRun& run, Unit& unit)
{
    ASSERT_TRUE(unit.OpenKeypad());
    ASSERT_TRUE(run.WaitForOutput("system state ", 30000));
    ASSERT_TRUE(ToChartView(run, unit)) << "VIEW never reached the chart view";
}

// SIGTERM, and the unit runs on to its orderly end.
inline void StopUnit(TarrowRun& run, Unit& unit)
{
    run.Signal(SIGTERM);
    RunResult r = run.Wait(10000);
    EXPECT_EQ(2, r.status) << "the unit did not run on to the end";
    unit.CloseKeypad();
}

// The settings store of a unit that already runs this version, with only
// the version and the operating time (saved equal to the current one) in it:
// a unit without them takes its waypoint store for one of a version that
// kept no groups, and rebuilds the groups.
// Settings in `more` ("S..." keys) are stored beside them.
inline void WriteSettingsOfThisVersion(const std::string& app, const std::map<FOURCHARID, U32>& more = {})
{
    auto slot = [](FOURCHARID id) {
        return DD_UTIL_XlatCapNumeric((U8)(id >> 8)) * 1296 + DD_UTIL_XlatCapNumeric((U8)(id >> 16)) * 36 +
               DD_UTIL_XlatCapNumeric((U8)(id >> 24));
    };
    std::map<U32, U32> values = {{NVR_SLOT_NVER, NVR_STORE_VERSION},
                                 {slot(FCID_SFVR), VERSION_STORED},
                                 {slot(FCID_SAGE), 0},
                                 {slot(FCID_SAGS), 0}};
    for (const auto& [id, v] : more)
        values[slot(id)] = v;
    std::vector<U8> entries((size_t)(values.rbegin()->first + 1) * 4, 0);
    std::vector<U8> bits((size_t)NVR_STATBIT_WORDS * 4, 0);
    for (const auto& [s, v] : values) {
        for (int b = 0; b < 4; b++)
            entries[(size_t)s * 4 + (size_t)b] = (U8)(v >> (8 * b));
        bits[s / 8] |= (U8)(1u << (s % 8)); // little-endian words: bit s of the map
    }
    std::ofstream(app + "/nvr_entries.dat", std::ios::binary)
        .write(reinterpret_cast<const char*>(entries.data()), (std::streamsize)entries.size());
    std::ofstream(app + "/nvr_statbit.dat", std::ios::binary)
        .write(reinterpret_cast<const char*>(bits.data()), (std::streamsize)bits.size());
}

// A scene whose unit keeps its store in root/app.
class WpmScene : public Scene {
protected:
    std::string app;

    void MakeWpmScene(const char* tag)
    {
        MakeScene(tag);
        app = root + "/app";
        mkdir(app.c_str(), 0755);
        WriteSettingsOfThisVersion(app);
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
    static void CloseStore()
    {
        T_NAV_NVRAM_vSetRoot(NULL);
        H_DATABASE_vInit();
    }

    // The slot files of the store (waypoints and group records).
    std::set<std::string> SlotFiles() const
    {
        std::set<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(app + "/wpts"))
            names.insert(e.path().filename().string());
        return names;
    }
    bool SlotFile(U16 slot) const { return std::filesystem::exists(app + "/wpts/" + std::to_string(slot)); }
};

} // namespace apptest
