// The fishing-prediction menu model: keys through the four levels, the
// reactions to changed criteria, the popup window, clearing, the advanced
// search's record and the presets, over the writer's package (deepest cell
// 40 ft).
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/h_database.h"
#include "core/h_items.h"
#include "chart/u_sfs.h"
#include "fishing/sfs.h"
#include "fishing/t_gillmap.h"
#include "fishing/t_gillmap_internal.h"
#include "gillmap_golden.h"
#include "core/h_databox.h"
#include "graphics/g_buffers.h"
#include "graphics/g_color.h"
#include "graphics/g_gillmap_icons.h"
#include "graphics/g_string.h"
#include "graphics/g_truetype.h"
#include "geo/u_convert.h"
#include "kernel/h_memory.h"
#include "kernel/l_kernel.h"
#include "kernel/l_mbox.h"
#include "kernel/l_mutex.h"
#include "kernel/l_sema.h"
#include "platform/h_keyboard.h"
#include "platform/p_ids.h"
#include "core/u_layer_ids.h"
#include "support/t_support.h"

namespace {

using namespace tgillmap;

class GillmapMenu : public ::testing::Test {
protected:
    std::string m_root;
    T_GILLMAP_STATE& g = *T_GILLMAP_pState();

    void SetUp() override
    {
        static std::once_flag once;
        std::call_once(once, [] {
            L_KERNEL_vInit();
            L_MBOX_DefineSema(M_GILLMAP, SEMA_MBOX_GILLMAP);
        });
        H_DATABASE_vInit();
        U_CONVERT_vInitialiseConversionUtility();
        m_root = tsupport::MakeTempDir("gillmap");
        setenv("TARROW_DEVROOT", m_root.c_str(), 1);
        const std::string cmd =
            std::string(TARROW_PYTHON) + " " + TARROW_FISHPKG_PY + " '" + m_root + "/mnt/mmc0/lakes' l1";
        ASSERT_EQ(0, system(cmd.c_str())) << cmd;
        testing::internal::CaptureStdout();
        Reset();
        T_GILLMAP_vInit();
        ASSERT_TRUE(Sfs_LoadLakeData("/mnt/mmc0/lakes", "l1", "Test Lake"));
        g.pFishSearch = pGetSearchCondition();
        T_GILLMAP_vSetupSpeciesTab();
        testing::internal::GetCapturedStdout();
        g.bGillmapMenuUp = TRUE;
        T_GILLMAP_vSetSearchWaitPolls(5);
        Pump();
        Clicks();
    }
    void TearDown() override
    {
        testing::internal::CaptureStdout();
        Sfs_ClearSearchResult();
        Reset();
        testing::internal::GetCapturedStdout();
        unsetenv("TARROW_DEVROOT");
        tsupport::RemoveTree(m_root);
    }
    void Reset()
    {
        for (S16 t = 0; t < NUM_TAB_PRIORITIES; t++)
            T_GILLMAP_vFreeTab(t);
        H_MEMORY_vFree(g.pAdvancedSearch);
        g.pAdvancedSearch = nullptr;
        g.pSelectedMenuItem = g.pFirstSubmenu = g.pSelectedSubmenuItem = nullptr;
        g.pFirstFlyoutSubmenu = g.pSelectedFlyoutSubmenuItem = nullptr;
        g.s16CurrentTab = 0;
        g.bGillmapMenuUp = FALSE;
        g.bSearching = FALSE;
        g.bNoResults = FALSE;
        Pump();
    }
    // The task's item reactions, as its mailbox delivers them.
    void Pump()
    {
        while (MsgHeader* m = L_MBOX_Receive(M_GILLMAP))
            T_GILLMAP_vHandleMessage(m);
        L_SEMA_SetPending(SEMA_MBOX_GILLMAP);
    }
    // "G" good, "B" refused, "-" none, per key since the last call.
    std::string Clicks()
    {
        std::string s = L_SEMA_bSignalled(SEMA_KEYCLICK_GOOD) ? "G" : L_SEMA_bSignalled(SEMA_KEYCLICK_BAD) ? "B" : "-";
        L_SEMA_SetPending(SEMA_KEYCLICK_GOOD);
        L_SEMA_SetPending(SEMA_KEYCLICK_BAD);
        L_SEMA_SetPending(SEMA_VIEW_UPDATE);
        return s;
    }
    // One key, then the item reactions and, unless sent back to back with
    // the next, a frame of the drawing.
    void Key(char k, U32 count = 1, bool frame = true)
    {
        MSG_KEY_CHANGE m{};
        m.state = KEY_DOWN;
        m.count = count;
        m.key = k == 'X' ? KEY_EXIT : KEY_CURSOR;
        m.cursor = k == 'U' ? CURSOR_NORTH : k == 'D' ? CURSOR_SOUTH : k == 'R' ? CURSOR_EAST : CURSOR_WEST;
        testing::internal::CaptureStdout();
        T_GILLMAP_vHandleKeys(&m);
        Pump();
        if (frame)
            Frame();
        testing::internal::GetCapturedStdout();
    }
    void Keys(const char* ks, bool frames = true)
    {
        for (; *ks != 0; ks++)
            Key(*ks, 1, frames);
        if (!frames)
            Frame();
    }
    void Frame() { T_GILLMAP_vDrawGillmapMenu(nullptr, nullptr); }
    static U32 Item(FOURCHARID id)
    {
        U32 v = 0;
        H_DATABASE_bFetchU32(id, &v, nullptr, nullptr);
        return v;
    }
    SFS_menu_item* Node(const ARRAY_OF_STRING_PTRS* t, const ARRAY_OF_STRING_PTRS* parent)
    {
        return T_GILLMAP_pFindNode(t, parent, ADVANCED);
    }
    // Where the highlight stands: tab, row, open list's row, flyout row.
    std::string Where()
    {
        const SFS_TAB& tab = g.tabs[g.s16CurrentTab];
        std::string s = std::to_string(g.s16CurrentTab) + "/" + std::to_string(tab.s16CurrentMenuIndex);
        if (g.pSelectedSubmenuItem != nullptr)
            s += "/" + std::to_string(g.pSelectedMenuItem->s16CurrentSubMenuIndex);
        if (g.pSelectedFlyoutSubmenuItem != nullptr)
            s += "/" + std::to_string(g.pSelectedSubmenuItem->s16CurrentFlyoutSubMenuIndex);
        return s;
    }
};

TEST_F(GillmapMenu, KeysMoveThroughTabsListsAndFlyouts)
{
    const struct {
        const char* keys;
        const char* where; // tab/row[/list row[/flyout row]]
        bool up;
    } cases[] = {
        {"", "0/0", true},
        {"U", "0/4", true},          // the tab row wraps to the last item
        {"UD", "0/0", true},         // past the last item back to the tab row
        {"LL", "1/0", true},         // OPTIONS wraps to ADVANCED, then SPECIES
        {"LR", "0/0", true},         // ADVANCED wraps to OPTIONS
        {"LDRDD", "2/1/3", true},    // the flyout list of presets
        {"LDRUU", "2/1/3", true},    // its rows wrap upwards
        {"LDRR", "2/1/1/1", true},   // "Shallow"'s presets
        {"LDRRDDD", "2/1/1/1", true}, // three rows wrap
        {"LDRRX", "2/1/1", true},    // EXIT from the third level: back to the flyout list
        {"LDRRXX", "2/1", true},     // then to the top-level item
        {"LDRRXXX", "2/0", true},    // then to the tab row
        {"LDRRXXXX", "2/0", false},  // EXIT on the tab row closes the menu
    };
    // Keys sent back to back, faster than the view task redraws, act as the
    // same keys with a frame after each.
    for (const bool frames : {true, false})
        for (const auto& c : cases) {
            TearDown();
            SetUp();
            Keys(c.keys, frames);
            EXPECT_EQ(c.where, Where()) << c.keys << (frames ? "" : " back to back");
            EXPECT_EQ(c.up, T_GILLMAP_bMenuIsUp() != FALSE) << c.keys << (frames ? "" : " back to back");
        }
}

TEST_F(GillmapMenu, LakeRegionBoxesKeepEntireLakeConsistent)
{
    Keys("LDDR"); // ADVANCED "Lake Region" open on "Entire Lake"
    ASSERT_EQ("2/2/1", Where());
    EXPECT_EQ(1u, Item(FCID_CS08));
    Keys("DR"); // check "Inlets"
    EXPECT_EQ(1u, Item(FCID_CS09));
    EXPECT_EQ(0u, Item(FCID_CS08));
    Keys("DR"); // and "Main Lake/Channel"
    Keys("UR"); // uncheck "Inlets": one of the three still set
    EXPECT_EQ(0u, Item(FCID_CS08));
    Keys("DR"); // uncheck the last: "Entire Lake" again
    EXPECT_EQ(1u, Item(FCID_CS08));
    EXPECT_EQ(1, Node(&Entire_Lake, &Lake_Region)->s16CurrentSelection);
    Keys("DDR"); // "Coves/Bays/Side Channel" is not followed
    EXPECT_EQ(1u, Item(FCID_CS12));
    EXPECT_EQ(1u, Item(FCID_CS08));
    Keys("UR"); // "Coves/Bays with Inlets" clears "Entire Lake"
    EXPECT_EQ(0u, Item(FCID_CS08));
    Keys("UUUR"); // checking "Entire Lake" clears all four
    EXPECT_EQ(1u, Item(FCID_CS08));
    for (FOURCHARID id : {FCID_CS09, FCID_CS10, FCID_CS11, FCID_CS12})
        EXPECT_EQ(0u, Item(id)) << id;
}

TEST_F(GillmapMenu, DepthRangeShowsItsSlidersAndStartDragsEnd)
{
    Keys("LDDDR"); // "Depth/Slope" open on "Depth Range"
    ASSERT_EQ("2/3/1", Where());
    const struct {
        int range;
        bool depth, start, end;
    } shown[] = {{1, true, false, false}, {2, true, false, false}, {3, false, true, true}, {3, false, true, true}};
    for (const auto& c : shown) {
        Key('R');
        EXPECT_EQ((U32)c.range, Item(FCID_CS39));
        EXPECT_EQ(c.depth, Node(&Depth, &Depth_Slope)->bActive != FALSE) << c.range;
        EXPECT_EQ(c.start, Node(&Depth_Start, &Depth_Slope)->bActive != FALSE) << c.range;
        EXPECT_EQ(c.end, Node(&Depth_End, &Depth_Slope)->bActive != FALSE) << c.range;
    }
    Keys("DRRR"); // "Depth Start" to 3: "Depth End" follows
    EXPECT_EQ(3u, Item(FCID_CS13));
    EXPECT_EQ(3u, Item(FCID_CS14));
    Keys("DL"); // "Depth End" at 2 pulls "Depth Start" down
    EXPECT_EQ(2u, Item(FCID_CS14));
    EXPECT_EQ(2u, Item(FCID_CS13));
}

TEST_F(GillmapMenu, HeldSliderCountsSilentlyAndStopsAtTheMaximumDepth)
{
    Keys("LDDDRRRRD"); // "Between"; on "Depth Start"
    Clicks();
    Key('R', 1);
    EXPECT_EQ("G", Clicks());
    std::string repeats;
    for (U32 n = 2; n <= 41; n++) {
        Key('R', n);
        repeats += Clicks();
    }
    EXPECT_EQ(std::string(39, '-') + "B", repeats);
    EXPECT_EQ(40u, Item(FCID_CS13));
    Key('L', 1);
    EXPECT_EQ(39u, Item(FCID_CS13));
}

TEST_F(GillmapMenu, DepthUnitChangeConvertsTheDepthsOnce)
{
    T_GILLMAP_vResetValue(&Depth_Start, &Depth_Slope, ADVANCED, 10);
    T_GILLMAP_vResetValue(&Depth_End, &Depth_Slope, ADVANCED, 33);
    Pump();
    for (int i = 0; i < 2; i++) { // the same unit again changes nothing
        H_DATABASE_bUpdateValueU32(FCID_SUDP, U_METRES, P_NORMAL);
        Pump();
        EXPECT_EQ(3u, Item(FCID_CS13));
        EXPECT_EQ(10u, Item(FCID_CS14));
        EXPECT_EQ(0u, Item(FCID_CS40)) << "zero stays";
        EXPECT_EQ(10, Node(&Depth_End, &Depth_Slope)->s16CurrentSelection);
    }
    H_DATABASE_bUpdateValueU32(FCID_SUDP, U_FEET, P_NORMAL);
    Pump();
    EXPECT_EQ(10u, Item(FCID_CS13));
    EXPECT_EQ(33u, Item(FCID_CS14));
}

TEST_F(GillmapMenu, PopupOfNineRowsShowsSevenAndScrolls)
{
    Keys("LDDDDR"); // "Sun and Direction": "Exposure" and eight directions
    ASSERT_EQ("2/4/1", Where());
    EXPECT_EQ(9, g.s16ActiveSubMenus);
    const struct {
        const char* keys;
        int top, bottom;
        bool up, down;
    } cases[] = {
        {"", 1, 7, false, true},
        {"DDDDDD", 1, 7, false, true}, // row 7
        {"D", 2, 8, true, true},       // row 8
        {"D", 3, 9, true, false},      // the last row
        {"D", 1, 7, false, true},      // wraps to row 1
        {"U", 3, 9, true, false},      // and back to the last
    };
    for (const auto& c : cases) {
        Keys(c.keys);
        EXPECT_EQ(c.top, g.s16TopMenuIndex) << c.keys;
        EXPECT_EQ(c.bottom, g.s16BottomMenuIndex) << c.keys;
        EXPECT_EQ(c.up, g.bScrollUp != FALSE) << c.keys;
        EXPECT_EQ(c.down, g.bScrollDown != FALSE) << c.keys;
    }
    Keys("UUUUUUUUR"); // "Exposure" on: "Season" and "Time of Day" shown
    EXPECT_EQ(1u, Item(FCID_CS28));
    EXPECT_EQ(11, g.s16ActiveSubMenus);
}

// The view task derives the highlights while this task handles a key, which
// derives them too: a preset chosen meanwhile leaves "Execute Search" the
// highlighted item, not the item the drawing had just looked up.
std::function<void()> s_whileDeriving;

TEST_F(GillmapMenu, PresetChosenWhileTheDrawingDerivesStandsOnExecute)
{
    Keys("LDRR"); // "Preset Searches" / "Shallow" / "Structure"
    ASSERT_EQ("2/1/1/1", Where());
    std::atomic<bool> done{false};
    std::thread keys;
    s_whileDeriving = [&] {
        keys = std::thread([&] {
            MSG_KEY_CHANGE m{};
            m.key = KEY_CURSOR;
            m.state = KEY_DOWN;
            m.cursor = CURSOR_EAST;
            m.count = 1;
            T_GILLMAP_vHandleKeys(&m);
            done = true;
        });
        // On until the key has been handled or waits its turn.
        EXPECT_TRUE(tsupport::WaitUntil([&] { return done || L_MUTEX_u32Waiters(RES_SFS) > 0; }, 20000));
    };
    T_GILLMAP_vSetDeriveHook([] {
        if (auto run = std::exchange(s_whileDeriving, nullptr))
            run();
    });
    testing::internal::CaptureStdout();
    Frame();
    if (keys.joinable())
        keys.join();
    testing::internal::GetCapturedStdout();
    T_GILLMAP_vSetDeriveHook(nullptr);
    ASSERT_FALSE(s_whileDeriving) << "the drawing derived nothing";
    Pump();
    EXPECT_EQ(3u, Item(FCID_CS39)) << "the preset ran";
    EXPECT_EQ("2/7", Where());
    ASSERT_NE(nullptr, g.pSelectedMenuItem);
    EXPECT_STREQ("Execute Search", (*g.pSelectedMenuItem->pMenuTitle)[0]);
    EXPECT_EQ(nullptr, g.pFirstSubmenu);
}

TEST_F(GillmapMenu, ClearCriteriaRestoresStartValuesAndHidesTheDependentRows)
{
    T_GILLMAP_vLoadShallowShelves();
    T_GILLMAP_vLoadShallowSpots();
    Pump();
    H_DATABASE_bUpdateValueU32(FCID_CS07, 0, P_NORMAL);
    Pump();
    testing::internal::CaptureStdout();
    T_GILLMAP_vClearCriteria();
    testing::internal::GetCapturedStdout();
    Pump();
    const struct {
        FOURCHARID id;
        U32 v;
    } items[] = {{FCID_CS07, 1}, {FCID_CS08, 1}, {FCID_CS13, 0}, {FCID_CS14, 0}, {FCID_CS15, 0}, {FCID_CS31, 0},
                 {FCID_CS32, 0}, {FCID_CS33, 0}, {FCID_CS37, 1}, {FCID_CS39, 0}};
    for (const auto& c : items)
        EXPECT_EQ(c.v, Item(c.id)) << c.id;
    for (const auto& [t, p] : {std::pair{&Depth_Start, &Depth_Slope}, std::pair{&Distance, &Proximity},
                               std::pair{&Distance_From, &Proximity},
                               std::pair{&Limit_Search_to_Spot_on_Spots, &Structure}})
        EXPECT_FALSE(Node(t, p)->bActive) << (*t)[0];
}

TEST_F(GillmapMenu, PresetsFillTheCriteriaCappedAtTheLakeAndStandOnExecute)
{
    const struct {
        void (*preset)(void);
        UNIT_TYPE unit;
        U32 start, end;
        std::vector<FOURCHARID> set;
    } cases[] = {
        {T_GILLMAP_vLoadShallowStructure, U_FEET, 0, 15, {FCID_CS33, FCID_CS34, FCID_CS35}},
        {T_GILLMAP_vLoadDeepStructure, U_FEET, 31, 40, {FCID_CS33, FCID_CS34, FCID_CS35}},
        {T_GILLMAP_vLoadDeepStructure, U_METRES, 9, 12, {FCID_CS33}},
        {T_GILLMAP_vLoadOtherDrops, U_FEET, 5, 40, {FCID_CS18, FCID_CS19}},
        {T_GILLMAP_vLoadDeepShelves, U_FEET, 16, 25, {FCID_CS15, FCID_CS16, FCID_CS17, FCID_CS31, FCID_CS38}},
    };
    for (const auto& c : cases) {
        TearDown();
        SetUp();
        H_DATABASE_bUpdateValueU32(FCID_SUDP, c.unit, P_NORMAL);
        Pump();
        Keys("LDRRDD"); // "Preset Searches" / "Shallow" open, as a user would have it
        c.preset();
        Pump();
        Frame();
        EXPECT_EQ(c.start, Item(FCID_CS13));
        EXPECT_EQ(c.end, Item(FCID_CS14));
        EXPECT_EQ(3u, Item(FCID_CS39));
        for (FOURCHARID id : c.set)
            EXPECT_EQ(1u, Item(id)) << id;
        EXPECT_EQ("2/7", Where()) << "on \"Execute Search\", no list open";
        EXPECT_EQ(nullptr, g.pFirstSubmenu);
        EXPECT_TRUE(Node(&Depth_End, &Depth_Slope)->bActive);
        EXPECT_FALSE(Node(&Depth, &Depth_Slope)->bActive);
    }
    EXPECT_EQ(8u, Item(FCID_CS32)) << "shelves: distance from ledges";
    EXPECT_TRUE(Node(&Distance_From, &Proximity)->bActive);
}

TEST_F(GillmapMenu, AdvancedSearchRecordFromTheItems)
{
    const struct {
        const char* what;
        std::vector<std::pair<FOURCHARID, U32>> items;
        UNIT_TYPE unit;
        CAdvancedSearchData want;
    } cases[] = {
        {"entire lake hides three regions, not the side channel",
         {{FCID_CS09, 1}, {FCID_CS08, 1}, {FCID_CS12, 1}},
         U_FEET,
         [] {
             CAdvancedSearchData a{};
             a.bEntireLake = a.bCovesBaysSideChannel = 1;
             a.s32ProximitySearchType = 99;
             return a;
         }()},
        {"between 5 m and 10 m in feet",
         {{FCID_CS39, 3}, {FCID_CS13, 5}, {FCID_CS14, 10}},
         U_METRES,
         [] {
             CAdvancedSearchData a{};
             a.bEntireLake = 1;
             a.s32DepthEnum = 3;
             a.s32DepthLower = 16;
             a.s32DepthHigher = 33;
             a.s32ProximitySearchType = 99;
             return a;
         }()},
        {"no proximity whatever the distance shows",
         {{FCID_CS31, 0}, {FCID_CS38, 3}, {FCID_CS32, 4}},
         U_FEET,
         [] {
             CAdvancedSearchData a{};
             a.bEntireLake = 1;
             a.s32ProximitySearchType = 99;
             return a;
         }()},
        {"proximity 250 m from deep areas",
         {{FCID_CS31, 2}, {FCID_CS38, 3}, {FCID_CS32, 4}},
         U_FEET,
         [] {
             CAdvancedSearchData a{};
             a.bEntireLake = 1;
             a.s32ProximityEnum = 2;
             a.s32ProximityDistance = 250;
             a.s32ProximitySearchType = 4;
             return a;
         }()},
        {"sunniest spring mornings",
         {{FCID_CS28, 1}, {FCID_CS29, 0}, {FCID_CS30, 0}},
         U_FEET,
         [] {
             CAdvancedSearchData a{};
             a.bEntireLake = 1;
             a.s32SunExposure = a.s32Season = a.s32TimeOfDay = 1;
             a.s32ProximitySearchType = 99;
             return a;
         }()},
        {"no exposure, no season",
         {{FCID_CS28, 0}, {FCID_CS29, 2}, {FCID_CS30, 2}},
         U_FEET,
         [] {
             CAdvancedSearchData a{};
             a.bEntireLake = 1;
             a.s32ProximitySearchType = 99;
             return a;
         }()},
        {"spots on spots only with structure",
         {{FCID_CS37, 1}, {FCID_CS36, 1}},
         U_FEET,
         [] {
             CAdvancedSearchData a{};
             a.bEntireLake = 1;
             a.bBasesOfDropoffs = a.bSpotsOnSpots = 1;
             a.s32ProximitySearchType = 99;
             return a;
         }()},
    };
    for (const auto& c : cases) {
        TearDown();
        SetUp();
        H_DATABASE_bUpdateValueU32(FCID_SUDP, c.unit, P_NORMAL);
        Pump();
        for (const auto& [id, v] : c.items)
            H_DATABASE_bUpdateValueU32(id, v, P_NORMAL);
        testing::internal::CaptureStdout();
        T_GILLMAP_vExecAdvancedSearch();
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(0, memcmp(&c.want, g.pAdvancedSearch, sizeof c.want)) << c.what;
    }
}

TEST_F(GillmapMenu, SearchWithMatchesClosesTheMenuWithoutKeepsIt)
{
    // No cell lies below 41 ft: nothing found, the menu stays.
    H_DATABASE_bUpdateValueU32(FCID_CS39, 2, P_NORMAL);
    H_DATABASE_bUpdateValueU32(FCID_CS40, 41, P_NORMAL);
    testing::internal::CaptureStdout();
    T_GILLMAP_vExecAdvancedSearch();
    EXPECT_TRUE(T_GILLMAP_bMenuIsUp());
    EXPECT_FALSE(g.bNoResults) << "read and cleared by the action";
    // Shallower than 20 ft: two cells, the menu closes.
    H_DATABASE_bUpdateValueU32(FCID_CS39, 1, P_NORMAL);
    H_DATABASE_bUpdateValueU32(FCID_CS40, 20, P_NORMAL);
    T_GILLMAP_vExecAdvancedSearch();
    testing::internal::GetCapturedStdout();
    EXPECT_FALSE(T_GILLMAP_bMenuIsUp());
    EXPECT_EQ(2, Sfs_GetTotalSearchResultPoints());
    EXPECT_FALSE(g.bSearching);
}

TEST_F(GillmapMenu, TheMenusDrawingEndsTheWaitForASearch)
{
    T_GILLMAP_vSetSearchWaitPolls(1000000); // only a drawing can end the wait
    const struct {
        U32 below; // "Depth" "Less Than"
        bool up;
    } cases[] = {{5, true}, {20, false}};
    for (const auto& c : cases) {
        g.bGillmapMenuUp = TRUE;
        H_DATABASE_bUpdateValueU32(FCID_CS39, 1, P_NORMAL);
        H_DATABASE_bUpdateValueU32(FCID_CS40, c.below, P_NORMAL);
        std::atomic<bool> done{false};
        std::thread view([&] {
            while (!done.load())
                T_GILLMAP_vDrawGillmapMenu(nullptr, nullptr);
        });
        testing::internal::CaptureStdout();
        T_GILLMAP_vExecAdvancedSearch();
        testing::internal::GetCapturedStdout();
        done = true;
        view.join();
        EXPECT_EQ(c.up, T_GILLMAP_bMenuIsUp() != FALSE) << c.below;
        EXPECT_FALSE(g.bSearching);
        EXPECT_FALSE(g.bNoResults);
    }
}

// A search started after one without matches: a frame drawn as it starts
// sees it running, not the last search's empty end, so its matches close
// the menu.
TEST_F(GillmapMenu, AFrameAsASearchStartsDoesNotEndItWithTheLastResult)
{
    H_DATABASE_bUpdateValueU32(FCID_CS39, 1, P_NORMAL); // "Depth" "Less Than"
    H_DATABASE_bUpdateValueU32(FCID_CS40, 5, P_NORMAL);
    testing::internal::CaptureStdout();
    T_GILLMAP_vExecAdvancedSearch();
    ASSERT_TRUE(T_GILLMAP_bMenuIsUp());
    ASSERT_EQ(0, Sfs_GetTotalSearchResultPoints());
    H_DATABASE_bUpdateValueU32(FCID_CS40, 20, P_NORMAL);
    T_GILLMAP_vSetSearchStartHook([] { T_GILLMAP_vDrawGillmapMenu(nullptr, nullptr); });
    T_GILLMAP_vExecAdvancedSearch();
    T_GILLMAP_vSetSearchStartHook(nullptr);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(2, Sfs_GetTotalSearchResultPoints());
    EXPECT_FALSE(T_GILLMAP_bMenuIsUp()) << "the frame took the search for an empty one";
    EXPECT_FALSE(g.bNoResults);
}

// The drawing ends a search without matches while the action waits for
// it: the action reads the outcome the drawing records, not the flag as it
// stood a moment before.
std::atomic<bool> s_bActionReturned{false};

TEST_F(GillmapMenu, TheActionWaitsForTheOutcomeTheDrawingRecords)
{
    T_GILLMAP_vSetSearchWaitPolls(1000000); // only a drawing can end the wait
    H_DATABASE_bUpdateValueU32(FCID_CS39, 1, P_NORMAL);
    H_DATABASE_bUpdateValueU32(FCID_CS40, 5, P_NORMAL);
    s_bActionReturned = false;
    T_GILLMAP_vSetSearchEndHook([] {
        // On once the action has returned or waits its turn.
        EXPECT_TRUE(tsupport::WaitUntil(
            [] { return s_bActionReturned.load() || L_MUTEX_u32Waiters(RES_SFS) > 0; }, 20000));
    });
    std::thread view([&] {
        while (!s_bActionReturned.load())
            T_GILLMAP_vDrawGillmapMenu(nullptr, nullptr);
    });
    testing::internal::CaptureStdout();
    T_GILLMAP_vExecAdvancedSearch();
    s_bActionReturned = true;
    view.join();
    testing::internal::GetCapturedStdout();
    T_GILLMAP_vSetSearchEndHook(nullptr);
    EXPECT_TRUE(T_GILLMAP_bMenuIsUp()) << "nothing found, yet the menu closed";
    EXPECT_FALSE(g.bNoResults) << "left over for the next search";
}

TEST_F(GillmapMenu, SpeciesIndexesOutsideTheRulesAreRefused)
{
    H_DATABASE_bUpdateValueU32(FCID_CS01, 99, P_NORMAL);
    testing::internal::CaptureStdout();
    T_GILLMAP_vExecSpeciesSearch();
    testing::internal::GetCapturedStdout();
    EXPECT_EQ("B", Clicks());
    EXPECT_TRUE(T_GILLMAP_bMenuIsUp());
}

} // namespace

namespace {

class GillmapSpecies : public GillmapMenu {
protected:
    std::vector<std::string> Choices(const ARRAY_OF_STRING_PTRS* title)
    {
        std::vector<std::string> out;
        const SFS_menu_item* n = T_GILLMAP_pFindNode(title, nullptr, SPECIES);
        for (int i = 0; n != nullptr && i < n->s16NumChoices; i++)
            out.push_back((*n->pChoices[i])[0]);
        return out;
    }
};

TEST_F(GillmapSpecies, ChoicesFollowTheLakesRulesByName)
{
    using V = std::vector<std::string>;
    EXPECT_EQ((V{"Walleye", "UNKNOWN"}), Choices(&Target_Species)) << "\"Bass\" is not a known kind";
    EXPECT_EQ((V{"Spring", "Fall"}), Choices(&Time_of_Year));
    EXPECT_EQ((V{"Morning"}), Choices(&Time_of_Day));
    EXPECT_EQ((V{"Select", "Clear Skies", "Hazy Skies"}), Choices(&Weather));
    Keys("RDDDDRR"); // SPECIES; "Weather" to "Hazy Skies"
    EXPECT_EQ(2u, Item(FCID_CS04));
    Keys("UUUR"); // "Target Species" to the second species: the later lists follow
    EXPECT_EQ(1u, Item(FCID_CS01));
    EXPECT_EQ((V{"Summer"}), Choices(&Time_of_Year));
    EXPECT_EQ((V{"UNKNOWN"}), Choices(&Time_of_Day));
    EXPECT_EQ(0u, Item(FCID_CS04)) << "conditions reset with the lists";
}

TEST_F(GillmapSpecies, ConditionsMoveEveryDepthRangeByTheirSummedAdjustments)
{
    // Walleye, Spring, Morning: 0-15 ft and 10-30 ft; "Clear Skies" +5,
    // "Windy" -3. Of the writer's cells only 25 ft passes the second's other
    // ranges, and 33 ft as well once the depths move by 5.
    const struct {
        U32 weather, wind, water;
        int matches;
    } cases[] = {
        {0, 0, 0, 1}, {1, 0, 0, 2}, {1, 0, 1, 2}, // water "Clear" is no "Clear Skies"
        {1, 2, 0, 1},                             // +5 - 3
        {2, 0, 0, 1},                             // "Hazy Skies": no such adjustment
    };
    for (const auto& c : cases) {
        testing::internal::CaptureStdout();
        Sfs_ClearSearchResult();
        g.bGillmapMenuUp = TRUE;
        H_DATABASE_bUpdateValueU32(FCID_CS04, c.weather, P_NORMAL);
        H_DATABASE_bUpdateValueU32(FCID_CS05, c.wind, P_NORMAL);
        H_DATABASE_bUpdateValueU32(FCID_CS06, c.water, P_NORMAL);
        T_GILLMAP_vExecSpeciesSearch();
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(c.matches, Sfs_GetTotalSearchResultPoints()) << c.weather << c.wind << c.water;
        EXPECT_FALSE(T_GILLMAP_bMenuIsUp()) << "matches close the menu";
    }
    EXPECT_EQ(10, pGetSearchCondition()->sFishInfo[0].sFishSeason[0].sFishTimeofDay[0]
                      .sSpeciesCondition.sFishSpeciesSearchInfo.sSearchInfo[1].m_minDepth)
        << "the lake's rules stay as read";
}

} // namespace

namespace {

// Opening the menu from the cards' lake list: "Test Lake" (l1, loaded by
// the fixture), "Other Lake" (l2) and "Broken Lake" (l3, no package).
class GillmapOpening : public GillmapMenu {
protected:
    void SetUp() override
    {
        GillmapMenu::SetUp();
        const std::string lakes = m_root + "/mnt/mmc0/lakes";
        const std::string cmd = std::string(TARROW_PYTHON) + " " + TARROW_FISHPKG_PY + " '" + lakes + "' l2";
        ASSERT_EQ(0, system(cmd.c_str())) << cmd;
        ASSERT_EQ(0, system(("mkdir -p '" + lakes + "/l3'").c_str()));
        FILE* f = fopen((lakes + "/lakelist.txt").c_str(), "w");
        for (const char* name : {"Test Lake", "Other Lake", "Broken Lake"})
            fprintf(f, "%s| -93.3 | 44.9 | -93.2 | 44.9 | -93.2 | 45.0 | -93.3 | 45.0\n", name);
        fclose(f);
        f = fopen((lakes + "/shcvlgmq.bin").c_str(), "w");
        fputs("marker", f);
        fclose(f);
        ASSERT_TRUE(U_SFS_bLoadLakeList(0));
        g.bGillmapMenuUp = FALSE;
    }
    void Open(const char* name)
    {
        const S32 i = U_SFS_s32ExistingLakeIndex(name, -1);
        ASSERT_GE(i, 0) << name;
        testing::internal::CaptureStdout();
        T_GILLMAP_vSetupGillmapMenu((U32)i);
        m_log = testing::internal::GetCapturedStdout();
        Pump();
    }
    std::string Loaded()
    {
        char name[64] = {};
        return T_GILLMAP_bLoadedGmqLake(name, sizeof name) ? name : "";
    }
    std::string m_log;
};

TEST_F(GillmapOpening, SameLakeKeepsTheCriteriaAnotherClearsThemAndAFailedLoadClosesAgain)
{
    Open("Test Lake"); // the first opening after start rebuilds the SPECIES tab
    ASSERT_TRUE(T_GILLMAP_bMenuIsUp());
    EXPECT_TRUE(g.bSFSLoadingComplete);
    EXPECT_FALSE(g.bFirstBoot);
    Keys("RDDDDRR"); // "Weather" "Hazy Skies"
    H_DATABASE_bUpdateValueU32(FCID_CS15, 1, P_NORMAL);
    Keys("UUUUX"); // back to the tab row, and EXIT closes
    ASSERT_FALSE(T_GILLMAP_bMenuIsUp());

    Open("Test Lake");
    EXPECT_TRUE(T_GILLMAP_bMenuIsUp());
    EXPECT_EQ(2u, Item(FCID_CS04)) << "the same lake keeps its criteria";
    EXPECT_EQ(1u, Item(FCID_CS15));
    EXPECT_EQ(0, g.s16CurrentTab) << "opens on OPTIONS";

    Open("Other Lake");
    EXPECT_TRUE(T_GILLMAP_bMenuIsUp());
    EXPECT_EQ("Other Lake", Loaded());
    EXPECT_EQ(0u, Item(FCID_CS04)) << "another lake clears every criterion";
    EXPECT_EQ(0u, Item(FCID_CS15));
    EXPECT_EQ("Walleye", std::string((*T_GILLMAP_pFindNode(&Target_Species, nullptr, SPECIES)->pChoices[0])[0]));

    g.bGillmapMenuUp = FALSE;
    Open("Broken Lake");
    EXPECT_FALSE(T_GILLMAP_bMenuIsUp());
    EXPECT_NE(std::string::npos, m_log.find("no lake data")) << m_log;
    EXPECT_NE(std::string::npos, m_log.find("unregister NAV_GILLMAP_LAYER")) << m_log;
}

} // namespace

namespace {

// The menu drawn into an 800 x 480 page, with or without the data-box column.
class GillmapDrawing : public GillmapMenu {
protected:
    std::vector<U32> m_words = std::vector<U32>(800 * 480 / 2);
    BITMAP m_bm{};

    void SetUp() override
    {
        GillmapMenu::SetUp();
        G_TRUETYPE_bInit();
        G_GILLMAP_ICONS_vInit();
        G_BUFFERS_pCreateBitmap(800, 480, &m_bm, m_words.data());
        g.bSFSLoadingComplete = TRUE;
        snprintf(g.cLakeName, sizeof g.cLakeName, "%s", "Test Lake");
    }
    void Column(bool on)
    {
        auto put = [](FOURCHARID id, U32 v, DATA_TYPE t) {
            H_DATABASE_bUpdateEverythingU32(id, v, P_NORMAL, t, nullptr, DB_NEVER_EXPIRES);
        };
        put(FCID_SDBO, on ? DATA_BOXES_ON : DATA_BOXES_OFF, D_UNSIGNED32);
        H_DATABASE_bUpdateEverythingS32(FCID_CVEW, CHART_VIEW_PRIORITY, P_NORMAL, D_SIGNED32, nullptr,
                                        DB_NEVER_EXPIRES);
        put(FCID_SIS1, FCID_BHDG, D_FCID);
        put(FCID_BHDG, FCID_IHDG, D_FCID);
        ASSERT_EQ(on ? 160u : 0u, T_INFO_u32XOrigin());
    }
    // On a page of one colour.
    void Draw(COLOR ground = 0)
    {
        for (int y = 0; y < 480; y++)
            for (int x = 0; x < 800; x++)
                *G_BITMAP_pcolLogical(&m_bm, x, y) = ground;
        T_GILLMAP_vDrawGillmapMenu(&m_bm, nullptr);
    }
    COLOR At(int x, int y) { return *G_BITMAP_pcolLogical(&m_bm, x, y); }
    static COLOR Entry(U32 n) { return gCOLOR_pcolColorTable[n]; }
    static COLOR Rgb565(U8 r, U8 g, U8 b) { return (COLOR)(((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3)); }
    // Pixels of one colour in [x0, x1] x [y0, y1].
    int Count(COLOR c, int x0, int y0, int x1, int y1)
    {
        int n = 0;
        for (int y = y0; y <= y1; y++)
            for (int x = x0; x <= x1; x++)
                n += At(x, y) == c ? 1 : 0;
        return n;
    }
};

// The reference pictures: a popup with the slider, a selector of the SPECIES
// tab, and the preset flyouts at both menu origins.
TEST_F(GillmapDrawing, MenusMatchTheirReferencePictures)
{
    const struct {
        bool column;
        const char* keys;
        const char* name;
    } cases[] = {
        {false, "", "gillmap_options_x0"},
        {true, "", "gillmap_options_x160"},
        {false, "LD", "gillmap_advanced_x0"}, // "Lake Region" sums up "Entire Lake"
        {false, "LDDDRRRRD", "gillmap_depth_slider_x0"}, // "Between", on "Depth Start"
        {true, "LDDDRRRRD", "gillmap_depth_slider_x160"},
        {false, "LDDDDR", "gillmap_popup_scroll_x0"},    // nine rows, seven shown
        {true, "LLDDDD", "gillmap_species_selector_x160"},
        {false, "LDRR", "gillmap_presets_x0"},           // "Shallow"'s presets
        {true, "LDRR", "gillmap_presets_x160"},
    };
    for (const auto& c : cases) {
        TearDown();
        SetUp();
        Column(c.column);
        Keys(c.keys);
        Draw();
        gmgolden::ExpectMatches(m_bm, c.name);
    }
}

// The menu follows the data-box column; the lake panel is always its
// right-most 152 pixels and the closing line sits just left of it.
TEST_F(GillmapDrawing, MenuSpansFollowTheDataBoxColumn)
{
    const struct {
        bool column;
        int left, right;
    } cases[] = {{false, 80, 720}, {true, 160, 800}};
    for (const auto& c : cases) {
        const COLOR ground = 0x1111;
        Column(c.column);
        Draw(ground);
        EXPECT_EQ(Entry(0x20), At(c.left - 1, 100)) << c.left;
        EXPECT_EQ(Entry(0x20), At(c.left - 1, 479)) << c.left;
        EXPECT_EQ((c.left - 1) * 480, Count(ground, 0, 0, c.left - 2, 479)) << "nothing left of the menu";
        EXPECT_EQ(Entry(0xEE), At(c.right - 150, 30)) << "lake panel";
        EXPECT_EQ(Entry(0xEE), At(c.right - 1, 30));
        EXPECT_EQ(Entry(0xED), At(c.right - 160, 30)) << "body";
        EXPECT_EQ((COLOR)0x0400, At(c.right - 151, 290)) << "preview ground";
        EXPECT_EQ((800 - c.right) * 480, Count(ground, c.right, 0, 799, 479)) << "nothing right of the menu";
    }
}

// A popup's list is 54 pixels a shown row plus 2 under its title bar, at
// most 404 (then seven rows and a scroll mark).
TEST_F(GillmapDrawing, PopupListHeightFollowsItsShownRows)
{
    const struct {
        const char* keys;
        int shown, height;
        bool mark;
    } cases[] = {
        {"LDDDDDRR", 3, 164, false}, // "Proximity" with a distance: two more rows
        {"LDDR", 5, 272, false},     // "Lake Region"
        {"LDDDDR", 9, 404, true},    // "Sun and Direction"
    };
    const int P = 195; // no column
    for (const auto& c : cases) {
        TearDown();
        SetUp();
        Column(false);
        Keys(c.keys);
        Draw();
        ASSERT_EQ(c.shown, g.s16ActiveSubMenus) << c.keys;
        EXPECT_EQ(Entry(0xED), At(P + 405, 440 - c.height)) << c.keys;
        EXPECT_NE(Entry(0xED), At(P + 405, 440 - c.height - 1)) << c.keys;
        // The scroll mark: something other than the panel and its last line
        // in the middle of the panel's lowest 24 rows.
        const int x0 = P + 150, x1 = P + 260, y0 = 440 - c.height, y1 = y0 + 23;
        const int plain = Count(Entry(0xED), x0, y0, x1, y1) + Count(Entry(0xEF), x0, y0, x1, y1);
        EXPECT_EQ(c.mark, plain < (x1 - x0 + 1) * 24) << c.keys;
    }
}

// A highlighted selector shows an arrow only towards the choices it has.
TEST_F(GillmapDrawing, SelectorArrowsOnlyTowardsFurtherChoices)
{
    Column(false);
    Keys("LLDDDD"); // SPECIES "Weather", row 4
    SFS_menu_item* n = g.pSelectedMenuItem;
    ASSERT_NE(nullptr, n);
    ASSERT_EQ(SELECTOR, n->eMenuType);
    ASSERT_GT(n->s16NumChoices, 2);
    const COLOR orange = Rgb565(255, 185, 33);
    const int X = 81, y = 353 - 54 * 3;
    const struct {
        S16 value;
        bool left, right;
    } cases[] = {{0, false, true}, {1, true, true}, {(S16)(n->s16NumChoices - 1), true, false}};
    for (const auto& c : cases) {
        n->s16CurrentSelection = c.value;
        Draw();
        // Inside the row's frame (of the same colour).
        EXPECT_EQ(c.left, Count(orange, X + 3, y - 4, X + 243, y + 36) > 0) << c.value;
        EXPECT_EQ(c.right, Count(orange, X + 244, y - 4, X + 481, y + 36) > 0) << c.value;
    }
}

// A slider's fill is a share of 126 pixels of the lake's maximum depth.
TEST_F(GillmapDrawing, SliderFillIsTheShareOfTheMaximumDepth)
{
    Column(false);
    Keys("LDDDRRRRD"); // "Depth Start" highlighted (deepest cell 40 ft)
    SFS_menu_item* n = g.pSelectedSubmenuItem;
    ASSERT_NE(nullptr, n);
    ASSERT_EQ(SLIDER, n->eMenuType);
    const COLOR orange = Rgb565(255, 185, 33);
    const struct {
        S16 value;
        int pixels; // per fill row
    } cases[] = {{0, 0}, {1, 3}, {20, 63}, {40, 126}};
    // The tray of row 2 (base 332) of the popup at 195.
    auto fill = [&] { return Count(orange, 195 + 139, 332 + 3, 195 + 139 + 131, 332 + 22); };
    for (const auto& c : cases) {
        n->s16CurrentSelection = c.value;
        Draw();
        EXPECT_EQ(c.pixels * 10, fill()) << c.value;
    }
}

// The view task draws the page while this task handles the keys (each key
// lands while a frame is being drawn): the keys end where the same keys end
// with a frame drawn after each, and the page shows the same. The drawing
// thread is paced as the view task is: it draws a frame when one is asked
// for and waits in between, so a key waits on the frame in progress only (a
// thread that took RES_SFS back at once could keep the keys out).
TEST_F(GillmapDrawing, KeysHandledWhileThePageIsDrawnEndAsTheyDoAlone)
{
    // Tabs, a selector that rebuilds the SPECIES lists, the presets' flyouts
    // and a preset, a scrolling popup, a selector that shows more rows, a slider.
    const char* const keys = "LLDDRRLXRDRRDRUUURRDDDDDDDDDDDDRXURDRRRLXURDRXX";
    Column(false);
    std::mutex frameMutex;
    std::condition_variable changed;
    bool pending = false, stop = false;
    int started = 0, drawn = 0;
    // Asks for a frame; true once a frame begun after the ask has reached
    // what is waited for (its start or its end).
    const auto frame = [&](bool bToTheEnd) {
        std::unique_lock<std::mutex> lock(frameMutex);
        const int before = started;
        pending = true;
        changed.notify_all();
        return changed.wait_for(lock, std::chrono::milliseconds(tsupport::ScaledMs(20000)),
                                [&] { return (bToTheEnd ? drawn : started) > before; });
    };
    testing::internal::CaptureStdout();
    std::thread view([&] {
        std::unique_lock<std::mutex> lock(frameMutex);
        for (;;) {
            changed.wait(lock, [&] { return pending || stop; });
            if (stop)
                return;
            pending = false;
            started++;
            changed.notify_all();
            lock.unlock();
            T_GILLMAP_vDrawGillmapMenu(&m_bm, nullptr);
            lock.lock();
            drawn++;
            changed.notify_all();
        }
    });
    for (const char* k = keys; *k != 0; k++) {
        MSG_KEY_CHANGE m{};
        m.state = KEY_DOWN;
        m.count = 1;
        m.key = *k == 'X' ? KEY_EXIT : KEY_CURSOR;
        m.cursor = *k == 'U' ? CURSOR_NORTH : *k == 'D' ? CURSOR_SOUTH : *k == 'R' ? CURSOR_EAST : CURSOR_WEST;
        EXPECT_TRUE(frame(false)) << k - keys; // the key lands while it is drawn
        T_GILLMAP_vHandleKeys(&m);
        Pump();
        // A whole frame after the key before the next one.
        EXPECT_TRUE(frame(true)) << k - keys;
    }
    {
        std::lock_guard<std::mutex> lock(frameMutex);
        stop = true;
    }
    changed.notify_all();
    view.join();
    testing::internal::GetCapturedStdout();
    Draw();
    const std::string where = Where();
    const std::vector<U32> page = m_words;

    TearDown();
    SetUp();
    Column(false);
    Keys(keys);
    Draw();
    EXPECT_EQ(Where(), where);
    EXPECT_TRUE(m_words == page) << "the page differs from the one the keys draw alone";
}

// While a search runs the progress window "Searching" shows and the search
// stays open; the engine's finish ends it on the next frame.
TEST_F(GillmapDrawing, RunningSearchShowsItsProgress)
{
    Column(true);
    const COLOR green = Rgb565(60, 190, 80);
    Sfs_ClearSearchResult(); // not finished
    g.bSearching = TRUE;
    Draw();
    EXPECT_TRUE(g.bSearching);
    const int B = 160 + (380 - 160) / 2;
    EXPECT_EQ(Entry(0xF1), At(B + 3, 200)) << "frame of the window";
    testing::internal::CaptureStdout();
    CAdvancedSearchData a;
    Sfs_InitAdvanceSearch(&a);
    Sfs_SearchLakeAdvanceSearch(&a);
    g.bSearching = TRUE;
    Draw();
    testing::internal::GetCapturedStdout();
    EXPECT_FALSE(g.bSearching);
    EXPECT_NE(Entry(0xF1), At(B + 3, 200)) << "no window once finished";
    EXPECT_EQ(0, Count(green, 0, 0, 799, 479));
}

TEST(GillmapText, ThousandsAreGroupedWithCommas)
{
    const struct {
        S32 v;
        const char* want;
    } cases[] = {{0, "0"}, {999, "999"}, {1000, "1,000"}, {1234, "1,234"}, {123456, "123,456"},
                 {1234567, "1,234,567"}, {-1234, "-1,234"}, {-2147483647 - 1, "-2,147,483,648"}};
    for (const auto& c : cases)
        EXPECT_EQ(c.want, T_GILLMAP_strGroupThousands(c.v)) << c.v;
}

// The summary lists the checked shown entries that fit, "..." when one is
// left out; "Limit Search to Spot on Spots" never shows.
TEST(GillmapText, SummaryKeepsWhatFitsAndMarksTheRest)
{
    G_TRUETYPE_bInit();
    const FONT_DEF* f = myriad_pro_bold_size17_font_def_ptr;
    const ARRAY_OF_STRING_PTRS* titles[] = {&Points_Humps, &Inside_Bends_Holes, &Ledge_Drop_offs, &Base_of_Drop_offs,
                                            &Limit_Search_to_Spot_on_Spots};
    SFS_menu_item nodes[5] = {};
    for (int i = 0; i < 5; i++) {
        nodes[i].pMenuTitle = titles[i];
        nodes[i].eMenuType = CHECKBOX;
        nodes[i].bActive = TRUE;
        nodes[i].pNextMenu = i < 4 ? &nodes[i + 1] : nullptr;
    }
    SFS_menu_item parent{};
    parent.pSubMenu = &nodes[0];
    const std::string all = "Points/Humps, Inside Bends/Holes, Ledge/Drop-offs, Base of Drop-offs";
    const struct {
        const char* checked; // per node
        const char* shown;
        std::string want;
    } cases[] = {
        {"00000", "11111", ""},
        {"10000", "11111", "Points/Humps"},
        {"10001", "11111", "Points/Humps"},
        {"10100", "11111", "Points/Humps, Ledge/Drop-offs"},
        {"11010", "10111", "Points/Humps, Base of Drop-offs"}, // hidden ones skipped
    };
    for (const auto& c : cases) {
        for (int i = 0; i < 5; i++) {
            nodes[i].s16CurrentSelection = c.checked[i] == '1';
            nodes[i].bActive = c.shown[i] == '1';
        }
        EXPECT_EQ(c.want, T_GILLMAP_strSummary(&parent, f)) << c.checked;
    }
    // Too wide for 468 pixels: those that fit with "..." after them.
    for (int i = 0; i < 5; i++)
        nodes[i].s16CurrentSelection = nodes[i].bActive = 1;
    const std::string s = T_GILLMAP_strSummary(&parent, f);
    const U32 full = G_STRING_u32GetWidth(f, (const BYTE*)all.c_str());
    if (full > 468) {
        ASSERT_GE(s.size(), 3u);
        EXPECT_EQ("...", s.substr(s.size() - 3));
        EXPECT_EQ(0u, all.rfind(s.substr(0, s.size() - 3), 0)) << s;
        EXPECT_LE(G_STRING_u32GetWidth(f, (const BYTE*)s.c_str()), 468u);
    } else {
        EXPECT_EQ(all, s);
    }
}

// A name of 41 characters or more shows its first 39 and "...".
TEST_F(GillmapDrawing, LongLakeNamesAreCut)
{
    Column(false);
    auto title = [&](const std::string& name) {
        snprintf(g.cLakeName, sizeof g.cLakeName, "%s", name.c_str());
        Draw();
        std::vector<COLOR> v;
        for (int y = 441; y < 479; y++)
            for (int x = 81; x < 800; x++)
                v.push_back(At(x, y));
        return v;
    };
    const std::string w39(39, 'i');
    EXPECT_EQ(title(w39 + "..."), title(w39 + "ii")) << "41 characters";
    EXPECT_EQ(title(w39 + "..."), title(w39 + "iiiiiiii"));
    EXPECT_NE(title(w39 + "..."), title(w39 + "i")) << "40 characters stay whole";
}

// While the lake loads only the progress window shows, filled by the
// engine's loading percentage (100 after a load: all 364 pixels).
TEST_F(GillmapDrawing, LoadingShowsOnlyTheProgressWindow)
{
    Column(false);
    g.bSFSLoadingComplete = FALSE;
    Draw();
    const int B = 190;
    EXPECT_EQ(0, Count(Entry(0xEE), 0, 400, 799, 479)) << "no title bar";
    EXPECT_EQ(364 * 26, Count(Rgb565(60, 190, 80), B + 28, 212, B + 28 + 370, 240));
    EXPECT_EQ(0, Count(Rgb565(60, 190, 80), 0, 0, 799, 211));
}

// Nothing under the menu shows through it: every pixel from its closing line
// to its right edge, from the lake panel's foot to the top, is the menu's own.
TEST_F(GillmapDrawing, NothingUnderTheMenuShowsThroughIt)
{
    const COLOR ground = 0x1234;
    for (bool column : {false, true})
        for (const char* keys : {"", "L", "LL"}) { // OPTIONS, ADVANCED, SPECIES
            TearDown();
            SetUp();
            Column(column);
            Keys(keys);
            Draw(ground);
            const int L = column ? 160 : 80, R = L + 640;
            std::string holes;
            for (int y = 20; y < 480; y++)
                for (int x = L - 1; x < R; x++)
                    if (At(x, y) == ground && (x == L - 1 || At(x - 1, y) != ground)) {
                        int e = x;
                        while (e + 1 < R && At(e + 1, y) == ground)
                            e++;
                        holes += " y" + std::to_string(y) + ":" + std::to_string(x) + "-" + std::to_string(e);
                    }
            EXPECT_EQ("", holes) << "column " << column << " keys \"" << keys << "\"";
        }
}

} // namespace
