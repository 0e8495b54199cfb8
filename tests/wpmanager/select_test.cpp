// Multi-selection: the toggle's deselection inside a selected ancestor and
// absorption, its cap, walks over trees that loop, the entry points and
// their texts, "Set As Default", and the search for an equal waypoint.
#include "wpmanager/wpm_store_support.h"

#include "navigation/t_nav.h"

namespace {

using Sel = GROUP_MGR_SELECTED;
using SelList = std::vector<Sel>;

// Each toggle first moves the page to the row with At or AtRoute, then calls
// T_NAV_GROUP_vSelectItem(0). The same call selects an unselected row and deselects a selected
// one. Each entry is a triple: item, the directory it was selected in, and that directory's
// parent.
class SelectTest : public WpmStoreTest {
protected:
    void SetUp() override
    {
        WpmStoreTest::SetUp();
        // This runs after WpmStoreTest::SetUp, so every test in the fixture starts with the store
        // built and the selection support installed.
        T_NAV_GROUP_SELECT_vInstall();
    }
    // Toggles the item as the row menu does, on the page at dir.
    void Toggle(U16 dir, U16 item)
    {
        At(dir, item);
        T_NAV_GROUP_vSelectItem(0);
    }
    void ToggleInRoute(U16 group, U16 route, U16 item)
    {
        // A point toggled on a route page is recorded with the route as its parent and the route's
        // group as the third field, for example {n1, trip, nav}.
        AtRoute(group, route, item);
        T_NAV_GROUP_vSelectItem(0);
    }
};

TEST_F(SelectTest, DeselectingInsideASelectedGroupSelectsItsOtherItems)
{
    Toggle(Root(), nav);
    EXPECT_EQ(Selection(), (SelList{{nav, Root(), NAV_ID_NONE}}));
    Toggle(nav, n1);
    // Deselecting N1 inside the selected NAV replaces NAV's entry with one entry per remaining NAV
    // item, in NAV's order. Each new entry is rooted one level lower.
    EXPECT_EQ(Selection(), (SelList{{trip, nav, Root()}, {n2, nav, Root()}, {n3, nav, Root()}}));
}

TEST_F(SelectTest, DeselectingInARouteOfASelectedGroupExpandsBothLevels)
{
    Toggle(Root(), nav);
    ToggleInRoute(nav, trip, n2);
    // TRIP is expanded into its other points, N1 and N3. NAV is then expanded into its other
    // items, N1, N2 and N3. TRIP itself is dropped because it no longer counts as wholly selected.
    EXPECT_EQ(Selection(), (SelList{{n1, trip, nav},
                                    {n3, trip, nav},
                                    {n1, nav, Root()},
                                    {n2, nav, Root()},
                                    {n3, nav, Root()}}));
}

TEST_F(SelectTest, DeselectingTwoLevelsBelowKeepsTheSiblingsOfEachLevel)
{
    const U16 sib = Add(Wpt("SIB", 7, 7));
    // SIB is linked as a second item of OUTER, so expanding OUTER leaves something behind.
    ASSERT_TRUE(T_NAV_GROUP_DATA_bAddLink(outer, sib));
    Toggle(Root(), outer);
    Toggle(def, d1);
    // DEF held only D1, MID only DEF; OUTER's other item stays.
    EXPECT_EQ(Selection(), (SelList{{sib, outer, Root()}}));
}

TEST_F(SelectTest, SelectingAGroupAbsorbsWhatWasSelectedBelowIt)
{
    Toggle(a, w);
    Toggle(a, a1);
    Toggle(Root(), loose);
    // Selecting A removes the entries for W and A1 because both lie in A. LOOSE stays, and A is
    // appended after it.
    Toggle(Root(), a);
    EXPECT_EQ(Selection(), (SelList{{loose, Root(), NAV_ID_NONE}, {a, Root(), NAV_ID_NONE}}));
    // Two levels below: absorbed by OUTER through DEF's parents.
    Toggle(def, d1);
    Toggle(Root(), outer);
    EXPECT_EQ(Selection().back(), (Sel{outer, Root(), NAV_ID_NONE}));
    // Three entries remain: LOOSE, A and OUTER. D1 was removed because DEF's parent chain reaches
    // OUTER.
    EXPECT_EQ(Selection().size(), 3u);
}

TEST_F(SelectTest, SelectingARouteAbsorbsItsPoints)
{
    ToggleInRoute(nav, trip, n1);
    Toggle(nav, n2);
    // N1 was recorded under TRIP and is absorbed. N2 was recorded directly under NAV, so it stays
    // even though TRIP holds it.
    Toggle(nav, trip);
    EXPECT_EQ(Selection(), (SelList{{n2, nav, Root()}, {trip, nav, Root()}}));
}

TEST_F(SelectTest, OneWaypointInTwoGroupsIsTwoInstances)
{
    Toggle(a, w);
    Toggle(b, w);
    EXPECT_EQ(Selection(), (SelList{{w, a, Root()}, {w, b, Root()}}));
    Toggle(b, w);
    // An instance is matched by item and parent. Toggling W under B removes only the B entry.
    EXPECT_EQ(Selection(), (SelList{{w, a, Root()}}));
}

TEST_F(SelectTest, AFullSelectionRefusesMoreButAGroupStillReplacesWhatItHolds)
{
    Toggle(a, a1);
    for (U16 i = 1; i < GROUP_MGR_SELECT_MAX; i++)
        ASSERT_TRUE(T_NAV_GROUP_SELECT_bAppend((U16)(i % 2000), def, mid));
    ASSERT_EQ(T_NAV_GROUP_SELECT_u16Count(), GROUP_MGR_SELECT_MAX);
    EXPECT_FALSE(T_NAV_GROUP_SELECT_bAppend(loose, Root(), NAV_ID_NONE));
    // Toggling an unselected row on a full list changes nothing; the count stays at the cap.
    Toggle(Root(), loose);
    EXPECT_EQ(T_NAV_GROUP_SELECT_u16Count(), GROUP_MGR_SELECT_MAX);
    EXPECT_NE(Selection().back().u16Item, loose);
    // A's entry goes, A takes its place: nothing A1 stood for is lost.
    Toggle(Root(), a);
    EXPECT_EQ(T_NAV_GROUP_SELECT_u16Count(), GROUP_MGR_SELECT_MAX);
    EXPECT_EQ(Selection().back(), (Sel{a, Root(), NAV_ID_NONE}));
    EXPECT_NE(Selection().front().u16Item, a1);
}

TEST_F(SelectTest, WalksOverLoopingParentsAndBodiesEnd)
{
    // OUTER's parent is DEF (a parent loop), and DEF also links OUTER (a
    // body loop).
    GROUP_HEADER h = T_NAV_pGetGroupSlot(outer)->header;
    // OUTER's parent becomes DEF while DEF already sits below MID under OUTER. Any upward walk
    // from DEF therefore cycles.
    h.u16ParentIndex = def;
    ASSERT_TRUE(T_NAV_GROUP_DATA_bModifyGroup(outer, &h));
    // One of DEF's body entries is overwritten to link OUTER, so a downward walk from OUTER cycles
    // as well.
    T_NAV_pGetGroupSlot(T_NAV_pGetGroupSlot(def)->header.u16FirstBodyIndex)->body.u16Item[5] = outer;
    Toggle(def, d1);
    Toggle(Root(), a); // absorption walks DEF -> MID -> OUTER -> DEF
    EXPECT_EQ(Selection().size(), 2u);
    Toggle(mid, def); // absorbs D1; the ancestor test walks the same loop
    // DEF's entry takes OUTER as its third field because MID's parent is OUTER.
    EXPECT_EQ(Selection(), (SelList{{a, Root(), NAV_ID_NONE}, {def, mid, outer}}));
    int visits = 0;
    T_NAV_GROUP_SELECT_bWalkBelow(
        outer, [](U16, U16, void* c) -> BOOLEAN { return ++*static_cast<int*>(c) < 100000; }, &visits);
    EXPECT_EQ(visits, 4) << "MID, DEF, D1, OUTER: each group entered once";
    EXPECT_FALSE(T_NAV_GROUP_SELECT_bUsedByNavigation(outer));
}

// This table holds one row per multi-select entry point. name becomes the test-name suffix, and
// rebuild is the expected state of bUpdateHideStatus afterwards.
struct StartCase {
    const char* name;
    void (*start)(U32);
    GROUP_MGR_MULTI_SELECT_MODE purpose;
    const char* bar;
    const char* instruction;
    bool rebuild;
};

class SelectStart : public SelectTest, public ::testing::WithParamInterface<StartCase> {};

TEST_P(SelectStart, EntersTheSelectionWithItsTexts)
{
    const StartCase& c = GetParam();
    At(Root(), loose);
    // A nonzero highlight, an existing entry and a cleared hide flag are set first. This shows
    // that the entry point itself resets the count and highlight, and that it sets the flag
    // itself.
    Page().u16HighlightIndex = 3;
    T_NAV_GROUP_SELECT_bAppend(loose, Root(), NAV_ID_NONE);
    T_NAV_pTaskState()->bUpdateHideStatus = FALSE;
    c.start(0);
    EXPECT_EQ(Page().eMode, MODE_MULTI_SELECT);
    EXPECT_EQ(Page().eInputState, STATE_ITEM_LIST);
    EXPECT_EQ(Page().eMultiSelectMode, c.purpose);
    EXPECT_NE(Page().pfnMultiSelectDone, nullptr);
    EXPECT_EQ(Page().u16SelectedCount, 0);
    EXPECT_EQ(Page().u16HighlightIndex, 0);
    EXPECT_STREQ(Page().strLowSelectionBarText, c.bar);
    EXPECT_STREQ(Page().strInstructionText, c.instruction);
    // Only Delete, Duplicate and Move set bUpdateHideStatus.
    EXPECT_EQ(T_NAV_pTaskState()->bUpdateHideStatus != FALSE, c.rebuild);
}

INSTANTIATE_TEST_SUITE_P(
    Purposes, SelectStart,
    ::testing::Values(
        StartCase{"Delete", T_NAV_GROUP_vSelectMultipleAndDelete, GROUP_MULTI_SELECT_DELETE, "Done",
                  "Select items to Delete", true},
        StartCase{"Export", T_NAV_GROUP_vSelectMultipleAndExport, GROUP_MULTI_SELECT_EXPORT, "Export Selected",
                  "Select items to Export", false},
        StartCase{"Duplicate", T_NAV_GROUP_vSelectMultipleAndDuplicate, GROUP_MULTI_SELECT_DUPLICATE, "Paste here",
                  "Select items to Duplicate", true},
        StartCase{"Move", T_NAV_GROUP_vSelectMultipleAndMove, GROUP_MULTI_SELECT_MOVE, "Paste here",
                  "Select items to Move", true},
        StartCase{"Show", T_NAV_GROUP_vSelectMultipleAndShow, GROUP_MULTI_SELECT_SHOW, "Done", "Select items to Show",
                  false},
        StartCase{"Hide", T_NAV_GROUP_vSelectMultipleAndHide, GROUP_MULTI_SELECT_HIDE, "Done", "Select items to Hide",
                  false},
        StartCase{"Share", T_NAV_GROUP_vSelectMultipleAndShare, GROUP_MULTI_SELECT_SHARE, "Done",
                  "Select items to Share", false},
        StartCase{"Lock", T_NAV_GROUP_vSelectMultipleAndLock, GROUP_MULTI_SELECT_LOCK, "Done", "Select items to Lock",
                  false}),
    [](const ::testing::TestParamInfo<StartCase>& i) { return std::string(i.param.name); });

struct ShareLockCase {
    const char* name;
    bool lockedDir; // directory is a not-shared group
    // When root is true the test runs at Root and lockedDir is not used.
    bool root;
    bool share;     // else Lock
    bool starts;
};

class ShareLockDirectory : public SelectTest, public ::testing::WithParamInterface<ShareLockCase> {};

TEST_P(ShareLockDirectory, StartsOnlyWhereTheItemsCanGo)
{
    const ShareLockCase& c = GetParam();
    U16 dir = Root();
    if (!c.root) {
        // The group header is built by hand with an empty body. It is linked under Root so that it
        // appears as an ordinary subdirectory.
        GROUP_HEADER h{};
        h.u8Status = WPT_STATUS_GROUP_HEADER;
        h.bWpNotShared = c.lockedDir;
        h.u16FirstBodyIndex = NAV_ID_NONE;
        h.u32DateTime = 1500000000;
        strcpy(h.sName, "G");
        dir = T_NAV_GROUP_DATA_nNewGroup(&h);
        ASSERT_TRUE(T_NAV_GROUP_DATA_bAddLink(Root(), dir));
    }
    At(dir);
    Notes();
    (c.share ? T_NAV_GROUP_vSelectMultipleAndShare : T_NAV_GROUP_vSelectMultipleAndLock)(0);
    // When the entry point refuses, the page stays out of MODE_MULTI_SELECT and exactly one note
    // is raised.
    EXPECT_EQ(Page().eMode == MODE_MULTI_SELECT, c.starts);
    if (c.starts)
        EXPECT_TRUE(Notes().empty());
    else
        EXPECT_EQ(Notes(), (std::vector<std::string>{c.share ? "Cannot be shared" : "Cannot be locked"}));
}

// Root accepts both Share and Lock. Share is refused only inside a not-shared group, and Lock only
// inside a shared group that is not the root.
INSTANTIATE_TEST_SUITE_P(Directories, ShareLockDirectory,
                         ::testing::Values(ShareLockCase{"ShareAtRoot", false, true, true, true},
                                           ShareLockCase{"ShareInShared", false, false, true, true},
                                           ShareLockCase{"ShareInLocked", true, false, true, false},
                                           ShareLockCase{"LockAtRoot", false, true, false, true},
                                           ShareLockCase{"LockInLocked", true, false, false, true},
                                           ShareLockCase{"LockInShared", false, false, false, false}),
                         [](const ::testing::TestParamInfo<ShareLockCase>& i) { return std::string(i.param.name); });

TEST_F(SelectTest, SetAsDefaultTakesTheCurrentGroup)
{
    // The cursor is on waypoint W. The current directory A, not the row, becomes the default.
    At(a, w);
    T_NAV_GROUP_vSetAsDefaultGroup(0);
    EXPECT_EQ(T_NAV_GROUP_DATA_nGetDefaultGroup(), a);
    U32 sndg = 0;
    // The default is also stored in the database under FCID_SNDG, and the stored value must equal
    // A's index.
    ASSERT_TRUE(H_DATABASE_bFetchU32(FCID_SNDG, &sndg, nullptr, nullptr));
    EXPECT_EQ(sndg, a);
    EXPECT_EQ(Page().eMode, MODE_BROWSE);
    // The confirmation is the instruction text with the group's path under Home, and the page
    // returns to MODE_BROWSE.
    EXPECT_STREQ(Page().strInstructionText, "Default Group: Home/A");
}

TEST_F(SelectTest, SetAsDefaultInARouteIsRefusedWithANote)
{
    // The lambda cannot capture because it is assigned to a plain function-pointer hook, so the
    // counter is static. It is reset here so that reruns start from zero.
    static int pauses = 0;
    pauses = 0;
    g_pfnNavGroupSelectPause = [](TICKS t) { pauses += (int)t; };
    AtRoute(nav, trip);
    Clicks();
    T_NAV_GROUP_vSetAsDefaultGroup(0);
    // DEF is the store's default beforehand and stays the default.
    EXPECT_EQ(T_NAV_GROUP_DATA_nGetDefaultGroup(), def);
    ASSERT_NE(T_NAV_GROUP_pAlarmWindow(), nullptr);
    EXPECT_STREQ(T_NAV_GROUP_pAlarmWindow()->pStrMessage, "Only groups can be set as the default");
    EXPECT_EQ(T_NAV_GROUP_pAlarmWindow()->nUINoteCountdown, 2u);
    // The pauses requested through the hook must add up to 250 ticks.
    EXPECT_EQ(pauses, 250);
    EXPECT_TRUE(Clicks().bad);
}

struct FindCase {
    const char* name;
    // change edits a copy of A1; found says whether the search should still return A1.
    void (*change)(WAYPOINT&);
    bool found;
};

class FindWaypoint : public SelectTest, public ::testing::WithParamInterface<FindCase> {};

TEST_P(FindWaypoint, ComparesEverythingButTheHideBit)
{
    // A copy is probed, so the stored waypoint is never changed.
    WAYPOINT probe = *T_NAV_pGetWaypoint(a1);
    GetParam().change(probe);
    EXPECT_EQ(T_NAV_GROUP_u16FindWaypoint(&probe), GetParam().found ? a1 : NAV_ID_NONE);
}

// Flipping bHide still finds A1. Each other single-field change, including a status change, makes
// the search return NAV_ID_NONE.
INSTANTIATE_TEST_SUITE_P(
    Fields, FindWaypoint,
    ::testing::Values(FindCase{"Same", [](WAYPOINT&) {}, true},
                      FindCase{"Hidden", [](WAYPOINT& p) { p.bHide = !p.bHide; }, true},
                      FindCase{"NotShared", [](WAYPOINT& p) { p.bWpNotShared = !p.bWpNotShared; }, false},
                      FindCase{"Icon", [](WAYPOINT& p) { p.u8Icon++; }, false},
                      FindCase{"Depth", [](WAYPOINT& p) { p.u16Depth++; }, false},
                      FindCase{"Date", [](WAYPOINT& p) { p.u32DateTime++; }, false},
                      FindCase{"X", [](WAYPOINT& p) { p.pt.x++; }, false},
                      FindCase{"Y", [](WAYPOINT& p) { p.pt.y++; }, false},
                      FindCase{"Name", [](WAYPOINT& p) { p.sName[0] = 'Z'; }, false},
                      FindCase{"Status", [](WAYPOINT& p) { p.u8Status = WPT_STATUS_MOB; }, false}),
    [](const ::testing::TestParamInfo<FindCase>& i) { return std::string(i.param.name); });

TEST_F(SelectTest, FindsTheManOverboardWaypointButNoGroupSlot)
{
    // The man-overboard waypoint is searchable like any stored waypoint.
    WAYPOINT probe = *T_NAV_pGetWaypoint(mob);
    EXPECT_EQ(T_NAV_GROUP_u16FindWaypoint(&probe), mob);
    // A group header's bytes never count, whatever they hold.
    WAYPOINT asSlot = *T_NAV_pGetWaypoint(NAV_u32GroupSlot(a));
    // A group slot read as a waypoint is compared against itself and still not returned. A null
    // probe also yields NAV_ID_NONE.
    EXPECT_EQ(T_NAV_GROUP_u16FindWaypoint(&asSlot), NAV_ID_NONE);
    EXPECT_EQ(T_NAV_GROUP_u16FindWaypoint(nullptr), NAV_ID_NONE);
}

TEST_F(SelectTest, RightOnAWaypointRowTogglesIt)
{
    At(a, a1);
    T_NAV_GROUP_vSelectMultipleAndDelete(0);
    // The cursor is placed on A1 again after the entry point, which moves the highlight to 0.
    At(a, a1);
    const MSG_KEY_CHANGE right = wpm::Key(KEY_CURSOR, CURSOR_EAST);
    EXPECT_TRUE(T_NAV_GROUP_bHandleKeys(&right));
    EXPECT_EQ(Selection(), (SelList{{a1, a, Root()}}));
    // The key is consumed both times. The first press adds the {a1, a, Root} instance, and the
    // second removes it.
    EXPECT_TRUE(T_NAV_GROUP_bHandleKeys(&right));
    EXPECT_TRUE(Selection().empty());
}

} // namespace
