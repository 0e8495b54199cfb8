// End to end: a card in slot 0, a store prepared in the unit's flash folder
// (five waypoints and a route over two of them in the root), the real
// program and its memory-card task. Through the keypad: the manager, "Select
// Multiple and . . ." > "Export", two waypoints and the route selected,
// "Export Selected", Yes. The card's "TARROW/DATA.CWR" is then read back
// record by record (big-endian) and holds exactly the chosen items: the two
// waypoints, the route and its two points, under the root "Home". Then
// "Waypoint Settings" from the main menu. The screens are written as PNG
// files (wpm-export-*.png) in the test's working folder.
#include <gtest/gtest.h>

#include <signal.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "wpm_scene.h"

namespace {

using namespace apptest;

unsigned Be16(const std::vector<unsigned char>& b, size_t at) { return (unsigned)b[at] << 8 | b[at + 1]; }
unsigned Be32(const std::vector<unsigned char>& b, size_t at) { return Be16(b, at) << 16 | Be16(b, at + 2); }

// The records of a data file as the card holds them.
struct CardData {
    bool ok = true;
    std::map<unsigned, std::string> slots;     // record index -> name (waypoints and group headers)
    std::map<unsigned, unsigned> slotStatus;   // record index -> status
    std::vector<std::string> routes;           // "name:point index,point index,..."
};

CardData ReadData(const std::string& path)
{
    CardData d;
    std::ifstream f(path, std::ios::binary);
    std::vector<unsigned char> b((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    d.ok = !b.empty();
    for (size_t at = 0; d.ok && at + 8 <= b.size();) {
        const unsigned type = b[at], version = b[at + 1], index = Be16(b, at + 4);
        const size_t body = at + 8;
        if (version != 3 || (type != 2 && type != 3)) {
            d.ok = false;
            break;
        }
        const size_t size = type == 2 ? 28 : 128;
        if (body + size > b.size()) {
            d.ok = false;
            break;
        }
        if (type == 2) {
            const unsigned status = b[body] & 0x3F;
            if (status != 17) {
                d.slots[index] = std::string((const char*)&b[body + 16], strnlen((const char*)&b[body + 16], 12));
                d.slotStatus[index] = status;
            }
        } else {
            const unsigned count = Be32(b, body) & 0x3FFFFFFF;
            std::string r = std::string((const char*)&b[body + 8], strnlen((const char*)&b[body + 8], 20)) + ":";
            for (unsigned p = 0; p < count && p < 50; p++)
                r += (p ? "," : "") + std::to_string(Be16(b, body + 28 + 2 * p));
            d.routes.push_back(r);
        }
        at = body + size;
    }
    return d;
}

class WpmExportScenario : public WpmScene {
protected:
    void SetUp() override
    {
        MakeWpmScene("wpmexport");
        ASSERT_EQ(0, mkdir((dev + "/cards/slot0").c_str(), 0755));
        CardIn(dev);
        OpenStore();
        PrepareStore();
        CloseStore();
    }

    // Five waypoints and "E TRIP" over BRAVO and DELTA, all in the root.
    void PrepareStore()
    {
        const U16 rootGroup = T_NAV_GROUP_DATA_nGetRootGroup();
        std::map<std::string, U16> slot;
        int i = 0;
        for (const char* name : {"ALPHA", "BRAVO", "CHARLIE", "DELTA", "FOXTROT"}) {
            WAYPOINT w = Wpt(name, 5560000 + 3000 * i, 6380000);
            w.u8Icon = (U8)(3 + i++);
            slot[name] = AddWaypoint(rootGroup, w);
            ASSERT_NE(slot[name], NAV_ID_NONE);
        }
        ASSERT_NE(AddRoute(rootGroup, "E TRIP", {slot["BRAVO"], slot["DELTA"]}), NAV_ID_NONE);
    }

    void Shot(Unit& unit, const char* name) { ShotPng(unit, std::string("wpm-export-") + name + ".png"); }
    static size_t Files(const std::string& dir)
    {
        size_t n = 0;
        for (const auto& e : std::filesystem::directory_iterator(dir))
            n += e.is_regular_file() ? 1 : 0;
        return n;
    }
    std::string DataFile() const { return dev + "/cards/slot0/TARROW/DATA.CWR"; }
};

TEST_F(WpmExportScenario, SelectedItemsAreExportedToTheCardAndNothingElse)
{
    StartGps("50.0", "-1.0");
    TarrowRun run(root, {"nodisclaimer", "notone", "quit_sec", "120"});
    Unit unit(root);
    ASSERT_NO_FATAL_FAILURE(UpOnChartView(run, unit));

    OpenManager(unit);
    ASSERT_TRUE(run.WaitForOutput("waypoint manager: open in ", 5000)) << "the manager did not open";
    EXPECT_TRUE(run.WaitForOutput("lists 6 items", 2000));

    // EXIT puts the focus on the lower bar; right opens the options menu;
    // down to "Select Multiple and . . .", right into it, down to "Export",
    // right starts the selection.
    EXPECT_TRUE(unit.Step(DKEY_EXIT));
    EXPECT_TRUE(unit.Step(DKEY_CURSOR_RIGHT)) << "no options menu";
    EXPECT_TRUE(unit.Step(DKEY_CURSOR_DOWN));
    EXPECT_TRUE(unit.Step(DKEY_CURSOR_RIGHT)) << "no selection menu";
    EXPECT_TRUE(unit.Step(DKEY_CURSOR_DOWN));
    Shot(unit, "1-menu");
    EXPECT_TRUE(unit.Step(DKEY_CURSOR_RIGHT)) << "the selection did not start";
    Shot(unit, "2-selecting");

    // Rows in name order: ALPHA, BRAVO, CHARLIE, DELTA, E TRIP, FOXTROT.
    // ALPHA and CHARLIE with right; the route's popup: "Open", then "Select".
    for (DKEY k : {DKEY_CURSOR_RIGHT, DKEY_CURSOR_DOWN, DKEY_CURSOR_DOWN, DKEY_CURSOR_RIGHT, DKEY_CURSOR_DOWN,
                   DKEY_CURSOR_DOWN})
        SelectionKey(unit, k);
    // The route's popup opens on right; down to "Select", right.
    EXPECT_TRUE(unit.Step(DKEY_CURSOR_RIGHT)) << "no route popup";
    EXPECT_TRUE(unit.Step(DKEY_CURSOR_DOWN));
    SelectionKey(unit, DKEY_CURSOR_RIGHT);
    Shot(unit, "3-selected");

    // EXIT to the lower bar, right: "Export Selected" asks; right is Yes.
    const std::string noNote = unit.SettledPage();
    EXPECT_TRUE(unit.Step(DKEY_EXIT));
    EXPECT_TRUE(unit.Step(DKEY_CURSOR_RIGHT)) << "no confirmation";
    Shot(unit, "4-confirm");
    const size_t confirmed = run.Output().size();
    unit.Press(DKEY_CURSOR_RIGHT);
    ASSERT_TRUE(Poll([&] { return access(DataFile().c_str(), F_OK) == 0; }, 10000))
        << "no data file on the card";
    // The card task lists the group again once the file is written.
    ASSERT_TRUE(run.WaitForOutputAfter(confirmed, "MMCTASK waypoint manager: group C000 lists 6 items", 10000))
        << "the export did not end";
    Shot(unit, "5-exported");

    const CardData d = ReadData(DataFile());
    ASSERT_TRUE(d.ok) << "the data file does not read as records";
    std::multiset<std::string> names;
    std::map<std::string, unsigned> indexOf;
    for (const auto& [index, name] : d.slots) {
        names.insert(name);
        indexOf[name] = index;
    }
    EXPECT_EQ((std::multiset<std::string>{"Home", "ALPHA", "CHARLIE", "BRAVO", "DELTA"}), names);
    EXPECT_EQ(16u, d.slotStatus.at(indexOf["Home"]));
    ASSERT_EQ(1u, d.routes.size());
    EXPECT_EQ("E TRIP:" + std::to_string(indexOf["BRAVO"]) + "," + std::to_string(indexOf["DELTA"]), d.routes[0]);
    // No tracks were chosen: the data file alone.
    EXPECT_FALSE(access((dev + "/cards/slot0/TARROW/000.CT").c_str(), F_OK) == 0);

    // "Waypoint Settings", the Nav tab's entry after the manager's.
    // The export's note would take the first EXIT.
    EXPECT_TRUE(NoteGone(unit, noNote)) << "the export's note stayed";
    EXPECT_TRUE(unit.Step(DKEY_EXIT));
    unit.Press(DKEY_EXIT);
    ASSERT_TRUE(run.WaitForOutput("waypoint manager: closed with garbage collection", 5000));
    // The main menu opens again on its last tab, Nav.
    unit.SettledPage();
    EXPECT_TRUE(unit.Step(DKEY_MENU)) << "no express menu";
    EXPECT_TRUE(unit.Step(DKEY_MENU)) << "no main menu";
    Keys(unit, DKEY_CURSOR_DOWN, 3);
    KeyGap(600);
    EXPECT_TRUE(unit.PressUntil(
        DKEY_CURSOR_RIGHT, [&] { return run.HasOutput("waypoint settings: open with icon 0"); }, 5000))
        << "no Waypoint Settings";
    // Down: the focus from the category to the icon.
    unit.SettledPage();
    EXPECT_TRUE(unit.Step(DKEY_CURSOR_DOWN));
    Shot(unit, "6-settings");
    // Down to "New Waypoint Icon", left to "Select", down to Save, right.
    unit.Press(DKEY_CURSOR_DOWN);
    unit.Press(DKEY_CURSOR_LEFT);
    unit.Press(DKEY_CURSOR_DOWN);
    EXPECT_TRUE(unit.PressUntil(
        DKEY_CURSOR_RIGHT, [&] { return run.HasOutput("waypoint settings: saved icon 0, choose 1"); }, 5000))
        << "settings not saved";
    unit.SettledPage();

    // MARK now asks for the icon first; the window keeps the boat's place.
    const size_t before = Files(app + "/wpts");
    unit.Press(DKEY_MARK);
    EXPECT_TRUE(run.WaitForOutput("waypoint icon: window for a mark at ", 5000)) << "no icon window";
    unit.SettledPage();
    // Category "Fish" (left steps to the next), down to its icons, left to the
    // second (BASS_ICON), down to Save, right.
    for (DKEY k : {DKEY_CURSOR_LEFT, DKEY_CURSOR_LEFT, DKEY_CURSOR_DOWN, DKEY_CURSOR_LEFT})
        EXPECT_TRUE(unit.Step(k)) << "key " << DD_KEYBOARD_u16CodeOfIndex(k) << " was not drawn";
    Shot(unit, "7-mark-icon");
    unit.Press(DKEY_CURSOR_DOWN);
    EXPECT_TRUE(unit.PressUntil(
        DKEY_CURSOR_RIGHT, [&] { return run.HasOutput("waypoint icon: mark with icon 32"); }, 5000))
        << "no mark with the chosen icon";
    EXPECT_TRUE(Poll([&] { return Files(app + "/wpts") == before + 1; }, 5000)) << "the mark is not on flash";
    Shot(unit, "8-marked");

    StopUnit(run, unit);
}

} // namespace
