// The service tables as the start-up fills them, used the way the running
// unit uses them: the chart menu that follows the chart source, auto range's
// waypoint, the base-map question that names the installed map, the store's
// groups after an upgrade and man overboard over an open waypoint manager.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "app/app_main.h"
#include "app/app_seams.h"
#include "chart/t_chart.h"
#include "chart/t_chart_state.h"
#include "chart/u_chart_generic.h"
#include "core/h_database.h"
#include "core/h_items.h"
#include "core/u_lang_texts.h"
#include "core/u_layer_ids.h"
#include "core/u_version.h"
#include "graphics/g_bmp.h"
#include "graphics/g_buffers.h"
#include "kernel/h_memory.h"
#include "kernel/l_kernel.h"
#include "kernel/l_mbox.h"
#include "kernel/l_utils.h"
#include "navdata/t_nav_group_data.h"
#include "navdata/t_nav_twr.h"
#include "navigation/t_nav.h"
#include "navigation/t_nav_mob.h"
#include "navigation/t_nav_reg.h"
#include "platform/p_cmd_ids.h"
#include "platform/p_ids.h"
#include "support/t_support.h"
#include "ui/t_messagebox.h"
#include "ui/t_messagebox_internal.h"
#include "ui/u_dialog.h"
#include "ui/u_menu.h"
#include "wpmanager/t_nav_group.h"
#include "wpmanager/t_nav_group_internal.h"
// Last: the keypad's input header defines KEY_ names of its own.
#include "wpm_scene.h"

namespace {

class InstalledServices : public ::testing::Test {
protected:
    std::string root;
    std::set<std::string> before;
    void SetUp() override
    {
        // The application root is read once per process (the program's own,
        // app_env.cpp) and other suites share it: each test leaves it as found.
        root = L_UTILS_cpGetPathnamePtr();
        ASSERT_NE(root, "/usr/tarrow") << "the test program must not write the unit's own folder";
        for (const auto& e : std::filesystem::directory_iterator(root))
            before.insert(e.path().string());
        L_KERNEL_vInit();
        H_DATABASE_vInit();
        APP_vInstallServices();
    }
    void TearDown() override
    {
        std::error_code ec;
        for (const auto& e : std::filesystem::directory_iterator(root, ec))
            if (before.count(e.path().string()) == 0)
                std::filesystem::remove_all(e.path(), ec);
    }

    // The store loaded as the navigation task loads it at start, in a
    // running unit (records reach flash).
    static void StartStore()
    {
        H_DATABASE_bUpdateValueU32(FCID_CCST, 3, P_NORMAL);
        T_NAV_GROUP_DATA_vResetModule();
        T_NAV_vInitTracksWaypointsRoutes();
    }

    static void Publish(FOURCHARID key, MBOX box)
    {
        H_DATABASE_bUpdateEverythingU32(key, (U32)box, P_NORMAL, D_MAILBOX, nullptr, DB_NEVER_EXPIRES);
    }
    // The menu items sent to the menu task since the last look.
    static std::vector<MSG_ADD_MENU_ITEM> MenuItems()
    {
        std::vector<MSG_ADD_MENU_ITEM> out;
        while (MsgHeader* m = L_MBOX_Receive(M_MENU)) {
            const auto* g = reinterpret_cast<GENERIC_MESSAGE*>(m);
            if (g->Cmd == CMD_ID_REGISTER_MENU_ITEM)
                out.push_back(*reinterpret_cast<const MSG_ADD_MENU_ITEM*>(g));
            H_MEMORY_vFree(m);
        }
        return out;
    }
};

// With a chart card the Chart menu gets the card's items, the map offset and
// the express "Chart Declutter" that starts the declutter.
TEST_F(InstalledServices, ChartMenuFollowsTheCardSource)
{
    Publish(FCID_TMNU, M_MENU);
    U_CHART_GENERIC_vSetChartSourceRudiraras();
    T_NAV_vHandleGPSDetected();
    bool datum = false, offset = false, declutter = false, textSize = false;
    for (const MSG_ADD_MENU_ITEM& m : MenuItems()) {
        datum = datum || m.descriptor.pMenuName == &Map_Datum;
        offset = offset || m.descriptor.pMenuName == &Set_Map_Offset;
        textSize = textSize || m.descriptor.pMenuName == &Text_Size;
        if (m.descriptor.pMenuName == &Chart_Declutter) {
            declutter = true;
            EXPECT_EQ(m.descriptor.parameters.action.pt2Function, T_CHART_vChartDeclutter);
        }
    }
    EXPECT_TRUE(datum) << "the card's items";
    EXPECT_TRUE(offset) << "\"Set Map Offset\"";
    EXPECT_TRUE(declutter) << "\"Chart Declutter\"";
    EXPECT_FALSE(textSize) << "a base-map item";
}

// Auto range aims at the destination's stored position; a free slot has none.
TEST_F(InstalledServices, AutoRangeFindsTheDestination)
{
    const auto pos = T_CHART_pServices()->nav.pfnGetWaypointPosition;
    ASSERT_NE(pos, nullptr);
    WAYPOINT w = {};
    w.u8Status = WPT_STATUS_STORED;
    w.pt = {123456, -654321};
    strcpy(w.sName, "DEST");
    const U16 slot = T_NAV_nAddWaypoint(&w, TRUE);
    ASSERT_LT(slot, NAV_MAX_WAYPOINTS);
    POINT p = {};
    ASSERT_TRUE(pos(slot, &p));
    EXPECT_EQ(p.x, 123456);
    EXPECT_EQ(p.y, -654321);
    // Whatever tests before left in the store, some slot is free.
    U16 free = 0;
    while (free < NAV_MAX_WAYPOINTS && T_NAV_pGetWaypoint(free)->u8Status == WPT_STATUS_STORED)
        free++;
    ASSERT_LT(free, NAV_MAX_WAYPOINTS);
    EXPECT_FALSE(pos(free, &p));
    EXPECT_FALSE(pos(0xFFFF, &p));
}

// The update question names the installed map with its data version.
TEST_F(InstalledServices, BaseMapQuestionNamesTheInstalledVersion)
{
    const std::string py = TARROW_PYTHON " " TARROW_SOURCE_DIR "/tools/zuzwriter.py " + root + " --part-minor 7 >/dev/null";
    ASSERT_EQ(0, system(py.c_str()));
    tmessagebox::ResetState();
    T_MESSAGEBOX_vSetupUpdateBaseMapDialog(1200, 1234, 8);
    BITMAP* bmp = G_BUFFERS_pCreateFullScreenBitmap();
    WINDOW_SPECIFICATION win = {};
    T_MESSAGEBOX_vDrawMessageBoxLayer(bmp, &win);
    const std::string text = T_MESSAGEBOX_pcBaseMapText();
    EXPECT_NE(text.find("Corvell Basemap 7 version 1.200 with Corvell Basemap 8 version 1.234"), std::string::npos)
        << text;
    tmessagebox::ResetState();
}

// Settings from a version that kept no groups (no version, or no saved
// operating time equal to the operating time) make the store drop its groups
// and link every item into a new root; settings of this version keep them.
TEST_F(InstalledServices, UpgradeRebuildsTheStoreGroups)
{
    ASSERT_NE(T_NAV_pGetServices()->pfnIsUpgradingToGroupedWaypointManagement, nullptr);
    struct Case {
        const char* what;
        bool version, saved;
        U32 savedAge;
        bool rebuilt;
    } const cases[] = {
        {"this version", true, true, 600, false},
        {"no version kept", false, true, 600, true},
        {"no saved operating time", true, false, 0, true},
        {"saved operating time differs", true, true, 1200, true},
    };
    StartStore();
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Names of their own: a group keeps one item of a name.
        const std::string tag = std::to_string(n++);
        const U16 fish = apptest::AddGroup(T_NAV_GROUP_DATA_nGetRootGroup(), ("FISH" + tag).c_str());
        ASSERT_NE(fish, NAV_ID_NONE);
        const U16 reef = apptest::AddWaypoint(fish, apptest::Wpt(("REEF" + tag).c_str(), 5560000, 6380000 + 100 * n));
        ASSERT_NE(reef, NAV_ID_NONE);
        H_DATABASE_vDeleteEntry(FCID_SFVR);
        H_DATABASE_vDeleteEntry(FCID_SAGS);
        if (c.version)
            H_DATABASE_bUpdateEverythingU32(FCID_SFVR, VERSION_STORED, P_NORMAL, D_UNKNOWN, nullptr, DB_NEVER_EXPIRES);
        H_DATABASE_bUpdateEverythingU32(FCID_SAGE, 600, P_NORMAL, D_TIME, nullptr, DB_NEVER_EXPIRES);
        if (c.saved)
            H_DATABASE_bUpdateEverythingU32(FCID_SAGS, c.savedAge, P_NORMAL, D_UNKNOWN, nullptr, DB_NEVER_EXPIRES);
        // The start-up task's comparison, then the navigation task's load.
        VERSION_bDetectVersionChange();
        StartStore();
        const U16 rootGroup = T_NAV_GROUP_DATA_nGetRootGroup();
        ASSERT_NE(rootGroup, NAV_ID_NONE);
        EXPECT_EQ(T_NAV_pGetWaypoint(reef)->u8Status, WPT_STATUS_STORED) << "the waypoint is kept";
        if (c.rebuilt) {
            EXPECT_TRUE(apptest::GroupHolds(rootGroup, reef)) << "linked into the new root";
            EXPECT_FALSE(apptest::GroupHolds(rootGroup, fish)) << "the group is gone";
        } else {
            EXPECT_TRUE(apptest::GroupHolds(rootGroup, fish)) << "the group is kept";
            EXPECT_TRUE(apptest::GroupHolds(fish, reef));
            EXPECT_FALSE(apptest::GroupHolds(rootGroup, reef));
        }
    }
}

// Man overboard with the waypoint manager open (from the main menu) keeps the
// manager and lists the new waypoint there; the view stays as it was.
TEST_F(InstalledServices, ManOverboardRefreshesAnOpenManager)
{
    Publish(FCID_TMNU, M_MENU);
    StartStore();
    T_NAV_vHandleGPSDetected();
    pFun open = nullptr;
    for (const MSG_ADD_MENU_ITEM& m : MenuItems())
        if (m.descriptor.pMenuName == &Waypoints_Routes_Tracks)
            open = m.descriptor.parameters.action.pt2Function;
    ASSERT_NE(open, nullptr) << "no \"Waypoints, Routes, Tracks\" in the main menu";
    H_DATABASE_bUpdateValueS32(FCID_CVEW, CHART_PLUS_BIRDS_EYE_VIEW_PRIORITY, P_NORMAL);
    open();
    ASSERT_TRUE(T_NAV_GROUP_vWindowExist()) << "the manager did not open";
    const U16 shown = T_NAV_GROUP_pPage()->u16CurrentGroupID;

    H_DATABASE_bUpdateEverythingS32(FCID_ILAT, 6380000, P_NORMAL, D_POSITION_LAT, nullptr, DB_NEVER_EXPIRES);
    H_DATABASE_bUpdateEverythingS32(FCID_ILON, 5560000, P_NORMAL, D_POSITION_LON, nullptr, DB_NEVER_EXPIRES);
    // What the navigation task does with a GOTO held past the long press.
    T_NAV_vHandleEvent(SEMA_KEYBOARD_LONG_GOTO);
    const U16 mob = T_NAV_u16GetMOBWaypoint();
    ASSERT_LT(mob, NAV_MAX_WAYPOINTS) << "no man-overboard waypoint";

    EXPECT_TRUE(T_NAV_GROUP_vWindowExist()) << "the manager was left";
    S32 view = 0;
    ASSERT_TRUE(H_DATABASE_bFetchS32(FCID_CVEW, &view, nullptr, nullptr));
    EXPECT_EQ(view, CHART_PLUS_BIRDS_EYE_VIEW_PRIORITY) << "the view changed under the manager";
    const T_NAV_GROUP_PAGE* page = T_NAV_GROUP_pPage();
    EXPECT_EQ(page->u16CurrentGroupID, shown);
    const U16* end = page->au16ListIDs + page->u16ListCount;
    EXPECT_NE(std::find(page->au16ListIDs, end, mob), end) << "the list does not show the MOB waypoint";
}

} // namespace

namespace {

// The alarm banner asks the navigation engine which panes show: the hooks
// are filled at start-up and the seam check lists them. Over the instrument
// bands and the cursor bar of the pane the banner leaves the rows free.
TEST_F(InstalledServices, AlarmBannerKeepsClearOfTheNavigationPanesBars)
{
    U32 n = 0;
    const L_SEAM_TABLE* const* seams = APP_ppSeams(&n);
    ASSERT_NE(std::find(seams, seams + n, &U_DIALOG_PANE_SEAM), seams + n) << "the seam check leaves it out";
    for (U32 i = 0; i < U_DIALOG_PANE_SEAM.u32Entries; i++)
        EXPECT_TRUE(L_SEAM_bFilled(&U_DIALOG_PANE_SEAM, &U_DIALOG_PANE_SEAM.pEntries[i]))
            << U_DIALOG_PANE_SEAM.pEntries[i].pcName;

    const struct {
        S32 view, split;
        U32 cursor;
        int gap;
    } cases[] = {
        {CHART_VIEW_PRIORITY, SPLIT_FULL_WINDOW, 1, 56},
        {BIRDS_EYE_VIEW_PRIORITY, SPLIT_FULL_WINDOW, 1, 0},
        {CHART_INSTRUMENT_VIEW_PRIORITY, SPLIT_FULL_WINDOW, 0, 85},
        {CHART_INSTRUMENT_VIEW_PRIORITY, SPLIT_FULL_WINDOW, 1, 143},
        {CHART_PLUS_BIRDS_EYE_INSTRUMENT_VIEW_PRIORITY, SPLIT_LEFT_WINDOW, 1, 87},
        {CHART_PLUS_BIRDS_EYE_INSTRUMENT_VIEW_PRIORITY, SPLIT_RIGHT_WINDOW, 1, 143},
    };
    BITMAP* page = G_BUFFERS_pCreateFullScreenBitmap();
    const COLOR ground = 0x1234;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "view " << c.view << " pane " << c.split << " cursor " << c.cursor);
        H_DATABASE_bUpdateEverythingS32(FCID_CVEW, c.view, P_NORMAL, D_SIGNED32, nullptr, DB_NEVER_EXPIRES);
        H_DATABASE_bUpdateEverythingS32(FCID_CVAS, c.split, P_NORMAL, D_SIGNED32, nullptr, DB_NEVER_EXPIRES);
        H_DATABASE_bUpdateEverythingU32(FCID_ICAC, c.cursor, P_NORMAL, D_UNSIGNED32, nullptr, DB_NEVER_EXPIRES);
        G_BMP_vSet(page, ground);
        U_DIALOG_vDrawDialogAlarm(page, "Shallow Water");
        int untouched = 0; // rows from the top left as they were
        for (bool same = true; same && untouched < 480;) {
            for (int x = 0; x < 800 && same; x++)
                same = *G_BITMAP_pcolLogical(page, x, 479 - untouched) == ground;
            untouched += same ? 1 : 0;
        }
        EXPECT_EQ(untouched, c.gap + 2);
    }
    G_BUFFERS_vFreeFullScreenBitmap(page);
}

} // namespace
