// The page's keys: what each key does in each focus and mode.
#include "wpmanager/wpm_support.h"

#include <string>

#include "core/h_items.h"
#include "navigation/t_nav.h"

namespace {

using wpm::Key;

// Records the last popup request made through the page parts hook. These are globals because the
// hooks are captureless lambdas turned into function pointers, which cannot capture the fixture.
struct PopupCall {
    int count = 0;
    GROUP_MGR_POPUP_KIND kind{};
    POINT anchor{};
    BOOLEAN centred = FALSE;
};
PopupCall s_popup;
BOOLEAN s_selected = FALSE;
int s_selectCalls = 0;

class KeysTest : public WpmTest {
protected:
    std::vector<U16> items;
    U16 group = NAV_ID_NONE, sub = NAV_ID_NONE, route = NAV_ID_NONE, track = NAV_ID_NONE;

    void SetUp() override
    {
        WpmTest::SetUp();
        // Reset on each setup so no count or answer carries over from an earlier test.
        s_popup = PopupCall{};
        s_selected = FALSE;
        s_selectCalls = 0;
        T_NAV_GROUP_PAGE_PARTS parts{};
        parts.pfnOpenPopup = [](GROUP_MGR_POPUP_KIND k, POINT a, BOOLEAN c) -> BOOLEAN {
            s_popup.count++;
            s_popup.kind = k;
            s_popup.anchor = a;
            s_popup.centred = c;
            return TRUE;
        };
        // Reports every item as selected or not, depending on s_selected, whatever ids are passed.
        parts.pfnItemSelected = [](U16, U16, U16) -> BOOLEAN { return s_selected; };
        T_NAV_GROUP_vSetPageParts(&parts);
        T_NAV_GROUP_OPS ops{};
        ops.pfnSelectItem = [](U16) { s_selectCalls++; };
        T_NAV_GROUP_vSetOps(&ops);
        // Nine waypoints W100 to W108. Route 2 runs W100, W101, W100, and G holds all nine plus
        // SUB, RTE and TRK.
        for (int i = 0; i < 9; i++)
            items.push_back(PokeWpt(("W" + std::to_string(100 + i)).c_str()));
        sub = PokeGroup("SUB", NAV_ID_NONE, {items[0]});
        route = PokeRoute(2, "RTE", {items[0], items[1], items[0]});
        track = PokeTrack(1, "TRK");
        std::vector<U16> members = items;
        members.insert(members.end(), {sub, route, track});
        group = PokeGroup("G", Root(), members);
        T_NAV_pGetGroupSlot(sub)->header.u16ParentIndex = group;
        ASSERT_TRUE(T_NAV_GROUP_DATA_bAddLink(Root(), group));
        ASSERT_TRUE(T_NAV_GROUP_DATA_bSetDefaultGroup(group));
        // A zoom level in the middle of the 8 to 25 range.
        H_DATABASE_bUpdateValueS32(FCID_INCN, 16, P_NORMAL);
        T_NAV_GROUP_vSetup();
        Clicks();
    }
    // Builds a key message with an optional cursor direction and returns whether the page claimed
    // it.
    BOOLEAN Press(U32 key, CURSOR_POSITION c = (CURSOR_POSITION)0)
    {
        MSG_KEY_CHANGE m = Key(key, c);
        return T_NAV_GROUP_bHandleKeys(&m);
    }
    // Highlights the item on the page (list in name order).
    void HighlightItem(U16 id) { T_NAV_GROUP_bEnterDirectory(Page().u16CurrentGroupID, id); }
};

TEST_F(KeysTest, ClosedManagerTakesNoKeyButANoteStillGoes)
{
    // After shutdown, EXIT is not claimed and the note call opens no alarm window.
    T_NAV_GROUP_vShutdown();
    T_NAV_GROUP_vSetNavUIRawNoteWithTimeout("x", 0);
    EXPECT_FALSE(Press(KEY_EXIT));
    EXPECT_EQ(T_NAV_GROUP_pAlarmWindow(), nullptr);
}

TEST_F(KeysTest, ExitFromListThenExitFromBarClosesWithCollection)
{
    const U16 orphan = Add(Wpt("ORPHAN", 1, 2)); // on flash, linked nowhere: collected
    ASSERT_TRUE(Exists(Path("wpts", orphan)));
    // The first EXIT moves focus to the lower bar with no row highlighted. The second closes the
    // manager and runs the collection, which frees the orphan and deletes its file while linked
    // waypoints stay stored.
    EXPECT_TRUE(Press(KEY_EXIT));
    EXPECT_EQ(Page().eInputState, STATE_OPTIONS_MENU);
    EXPECT_EQ(Page().u16HighlightIndex, NAV_ID_NONE);
    EXPECT_TRUE(Clicks().good);
    EXPECT_TRUE(Press(KEY_EXIT));
    EXPECT_EQ(Page().eInputState, STATE_SLEEP);
    EXPECT_FALSE(T_NAV_GROUP_bIsWPMWindowUp());
    EXPECT_EQ(T_NAV_pGetWaypoint(orphan)->u8Status, WPT_STATUS_FREE);
    EXPECT_FALSE(Exists(Path("wpts", orphan)));
    for (U16 w : items)
        EXPECT_EQ(T_NAV_pGetWaypoint(w)->u8Status, WPT_STATUS_STORED);
}

// EXIT on a bar, by mode.
struct ExitCase {
    GROUP_MGR_MODE mode;
    GROUP_MGR_INPUT_STATE state;
    GROUP_MGR_MODE modeAfter;
    bool good;
};
class ExitOnBar : public KeysTest, public ::testing::WithParamInterface<ExitCase> {};
TEST_P(ExitOnBar, LeavesTheModeAsTheTableSays)
{
    const ExitCase c = GetParam();
    Page().eMode = c.mode;
    Page().eInputState = STATE_OPTIONS_MENU;
    // A non-zero selection, so each mode is left with items selected.
    Page().u16SelectedCount = 3;
    EXPECT_TRUE(Press(KEY_EXIT));
    EXPECT_EQ(Page().eMode, c.modeAfter);
    EXPECT_EQ(Page().eInputState, c.state);
    EXPECT_EQ(Clicks().good, c.good);
}
// Paste, multi-select and waypoint settings fall back to browsing in the list. Group and route
// editing stay on the bar in their mode. Search falls back without a good click.
INSTANTIATE_TEST_SUITE_P(Modes, ExitOnBar,
                         ::testing::Values(ExitCase{MODE_PASTE, STATE_ITEM_LIST, MODE_BROWSE, true},
                                           ExitCase{MODE_MULTI_SELECT, STATE_ITEM_LIST, MODE_BROWSE, true},
                                           ExitCase{MODE_WAYPOINTSETTINGS, STATE_ITEM_LIST, MODE_BROWSE, true},
                                           ExitCase{MODE_EDIT_GROUP, STATE_OPTIONS_MENU, MODE_EDIT_GROUP, true},
                                           ExitCase{MODE_EDIT_ROUTE, STATE_OPTIONS_MENU, MODE_EDIT_ROUTE, true},
                                           ExitCase{MODE_SEARCH, STATE_ITEM_LIST, MODE_BROWSE, false}));

struct ZoomCase {
    S32 before;
    U32 key;
    S32 after;
    bool good;
};
class Zoom : public KeysTest, public ::testing::WithParamInterface<ZoomCase> {};
// ZOOM IN lowers the level by one down to 8 and ZOOM OUT raises it up to 25; at either limit the
// level stays and a bad click sounds.
TEST_P(Zoom, StaysWithinEightToTwentyFive)
{
    const ZoomCase c = GetParam();
    H_DATABASE_bUpdateValueS32(FCID_INCN, c.before, P_NORMAL);
    EXPECT_TRUE(Press(c.key));
    S32 v = 0;
    H_DATABASE_bFetchS32(FCID_INCN, &v, nullptr, nullptr);
    EXPECT_EQ(v, c.after);
    const auto k = Clicks();
    EXPECT_EQ(k.good, c.good);
    EXPECT_EQ(k.bad, !c.good);
}
INSTANTIATE_TEST_SUITE_P(Levels, Zoom,
                         ::testing::Values(ZoomCase{16, KEY_ZOOM_IN, 15, true}, ZoomCase{9, KEY_ZOOM_IN, 8, true},
                                           ZoomCase{8, KEY_ZOOM_IN, 8, false}, ZoomCase{24, KEY_ZOOM_OUT, 25, true},
                                           ZoomCase{25, KEY_ZOOM_OUT, 25, false}));

TEST_F(KeysTest, ListUpDownScrollsAndStopsAtTheEnds)
{
    // 12 items: W100..W108, RTE, SUB, TRK in name order.
    ASSERT_EQ(List().size(), 12u);
    // Six rows per page: five DOWNs reach row 5 and the sixth scrolls by one. Five more bring the
    // first shown index to 6 with row 5 on item 11, the last, so the next DOWN is refused.
    for (int i = 0; i < 5; i++)
        Press(KEY_CURSOR, CURSOR_SOUTH);
    EXPECT_EQ(Page().u16HighlightIndex, 5);
    Press(KEY_CURSOR, CURSOR_SOUTH); // scrolls by one
    EXPECT_EQ(Page().u16FirstShowItemIndexInList, 1);
    EXPECT_EQ(Page().u16HighlightIndex, 5);
    EXPECT_EQ(Page().au16ShowItemIDs[0], List()[1]);
    for (int i = 0; i < 5; i++)
        Press(KEY_CURSOR, CURSOR_SOUTH);
    EXPECT_EQ(Page().u16FirstShowItemIndexInList, 6);
    Clicks();
    Press(KEY_CURSOR, CURSOR_SOUTH); // last item
    EXPECT_TRUE(Clicks().bad);
    EXPECT_EQ(Page().u16FirstShowItemIndexInList, 6);
    // Eleven UPs: five move the highlight from row 5 to 0, and six scroll the first index from 6
    // back to 0.
    for (int i = 0; i < 11; i++)
        Press(KEY_CURSOR, CURSOR_NORTH);
    EXPECT_EQ(Page().u16FirstShowItemIndexInList, 0);
    EXPECT_EQ(Page().u16HighlightIndex, 0);
    Press(KEY_CURSOR, CURSOR_NORTH); // top of the first page: to the lower bar
    EXPECT_EQ(Page().eInputState, STATE_OPTIONS_MENU);
    EXPECT_EQ(Page().u16HighlightIndex, NAV_ID_NONE);
}

TEST_F(KeysTest, RightOpensTheItemMenuOfEachKind)
{
    // Each kind of row opens its own item menu, always centred.
    struct {
        U16 item;
        GROUP_MGR_POPUP_KIND kind;
    } cases[] = {{items[3], POPUP_WAYPOINT_EDIT}, {sub, POPUP_GROUP_OPEN}, {route, POPUP_ROUTE_OPEN},
                 {track, POPUP_TRACK_EDIT}};
    for (auto c : cases) {
        HighlightItem(c.item);
        Press(KEY_CURSOR, CURSOR_EAST);
        EXPECT_EQ(s_popup.kind, c.kind);
        EXPECT_TRUE(s_popup.centred);
    }
    EXPECT_EQ(s_popup.count, 4);
}

// The item menu opens beside the row the keys reached, whether or not the
// page was drawn since: DOWN and RIGHT sent back to back.
TEST_F(KeysTest, ItemMenuOpensBesideTheRowMovedToBeforeAnyRedraw)
{
    HighlightItem(sub); // near the top: groups are listed first
    const U16 start = Page().u16HighlightIndex;
    ASSERT_LT(start, 3);
    // DOWN and RIGHT back to back, with no redraw between them. The anchor follows the row just
    // reached: row 1 gives y 290, row 2 gives 249.
    for (U16 row = start + 1; row <= start + 3; row++) {
        Press(KEY_CURSOR, CURSOR_SOUTH);
        ASSERT_EQ(Page().u16HighlightIndex, row);
        Press(KEY_CURSOR, CURSOR_EAST);
        EXPECT_EQ(s_popup.anchor.x, 2 + 393 - 3) << "the list's right end";
        EXPECT_EQ(s_popup.anchor.y, 331 - 41 * row);
        // Cleared before the next row's keys.
        Page().pPopupWindow = nullptr;
    }
}

TEST_F(KeysTest, EnterAGroupAndComeBackUpHighlightingIt)
{
    HighlightItem(sub);
    // Opens the highlighted group. WEST then climbs back to G with SUB highlighted and a good
    // click.
    T_NAV_GROUP_vOpenDirectory(0);
    EXPECT_EQ(Page().u16CurrentGroupID, sub);
    EXPECT_EQ(List(), std::vector<U16>{items[0]});
    Press(KEY_CURSOR, CURSOR_WEST);
    EXPECT_EQ(Page().u16CurrentGroupID, group);
    EXPECT_EQ(T_NAV_GROUP_u16HighlightedItem(), sub);
    EXPECT_TRUE(Clicks().good);
}

TEST_F(KeysTest, RouteReverseIsSavedAndRefusedWhileTravelled)
{
    HighlightItem(route);
    T_NAV_GROUP_vOpenDirectory(0);
    ASSERT_EQ(Page().u16CurrentGroupID, route);
    // Focus on the upper bar of route 2, with FCID_CCRT naming route 2, the travelled case. RIGHT
    // is refused and the order stays.
    Page().eInputState = STATE_SORTBY_MENU;
    H_DATABASE_bUpdateValueS32(FCID_CCRT, 2, P_NORMAL);
    Clicks();
    Press(KEY_CURSOR, CURSOR_EAST);
    EXPECT_TRUE(Clicks().bad);
    EXPECT_EQ(T_NAV_pGetRoute(2)->anWaypoint[1], items[1]);
    EXPECT_EQ(T_NAV_pGetRoute(2)->anWaypoint[2], items[0]);
    H_DATABASE_bUpdateValueS32(FCID_CCRT, -1, P_NORMAL);
    // A route of three points, reversed: b and a swap ends.
    T_NAV_pGetRoute(2)->anWaypoint[2] = items[2];
    // Re-entered so the list is built from the changed route.
    T_NAV_GROUP_bEnterRoute(route, NAV_ID_NONE);
    Press(KEY_CURSOR, CURSOR_EAST);
    EXPECT_TRUE(Clicks().good);
    EXPECT_EQ(List(), (std::vector<U16>{items[2], items[1], items[0]}));
    EXPECT_EQ(T_NAV_pGetRoute(2)->anWaypoint[0], items[2]);
    EXPECT_EQ(T_NAV_pGetRoute(2)->anWaypoint[2], items[0]);
    // Left on the upper bar of a route is refused.
    Press(KEY_CURSOR, CURSOR_WEST);
    EXPECT_TRUE(Clicks().bad);
}

TEST_F(KeysTest, SortChoicesStopAtBothEnds)
{
    // WEST on the first sort choice is refused. EAST steps from A to Z to Z to A, where W108 leads
    // and RTE ends.
    Page().eInputState = STATE_SORTBY_MENU;
    Press(KEY_CURSOR, CURSOR_WEST);
    EXPECT_TRUE(Clicks().bad);
    Press(KEY_CURSOR, CURSOR_EAST); // Z to A
    EXPECT_EQ(Page().eSortByOrder, SORTBY_ZTOA);
    EXPECT_EQ(List().front(), items[8]); // W108
    EXPECT_EQ(List().back(), route);     // RTE
    EXPECT_EQ(Page().u16HighlightIndex, NAV_ID_NONE);
    // Four more steps reach choice 5, the icon order; a further EAST is refused.
    for (int i = 0; i < 4; i++)
        Press(KEY_CURSOR, CURSOR_EAST);
    EXPECT_EQ(Page().s16SortByMenuSelection, 5);
    EXPECT_EQ(List().front(), track); // icon order: tracks, routes, groups, waypoints
    EXPECT_EQ(List()[1], route);
    EXPECT_EQ(List()[2], sub);
    Clicks();
    Press(KEY_CURSOR, CURSOR_EAST);
    EXPECT_TRUE(Clicks().bad);
    // Puts the sort back to A to Z at choice 0.
    Page().eSortByOrder = SORTBY_ATOZ;
    Page().s16SortByMenuSelection = 0;
}

TEST_F(KeysTest, MarkFromTheManagerHighlightsTheNewWaypoint)
{
    // The hook passes the nav task's highlight request back into the manager, so the new mark can
    // end up highlighted.
    T_NAV_TASK_HOOKS h{};
    h.pfnGroupSetCurrentHighlight = [](U16 id) { T_NAV_GROUP_vSetCurrentHighlight(id); };
    T_NAV_vSetTaskHooks(&h);
    H_DATABASE_bUpdateValueS32(FCID_ILAT, 6000000, P_NORMAL);
    H_DATABASE_bUpdateValueS32(FCID_ILON, 500000, P_NORMAL);
    // Cursor position taken as TRUE before the mark; the mark is expected to clear it.
    H_DATABASE_bUpdateValueBoolean(FCID_ICAC, TRUE, P_NORMAL);
    Press(KEY_EXIT); // focus on the lower bar: MARK brings it back to the list
    EXPECT_TRUE(Press(KEY_MARK));
    T_NAV_vSetTaskHooks(nullptr);
    BOOLEAN cursor = TRUE;
    H_DATABASE_bFetchBoolean(FCID_ICAC, &cursor, nullptr, nullptr);
    EXPECT_FALSE(cursor); // marked at the boat
    const U16 made = T_NAV_GROUP_pState()->u16NewMarkedWpUid;
    // The new mark's id is expected to be a waypoint id, placed at the stored latitude.
    ASSERT_TRUE(NAV_bIsWaypointId(made));
    EXPECT_EQ(T_NAV_pGetWaypoint(made)->pt.y, 6000000);
    EXPECT_EQ(Page().eInputState, STATE_ITEM_LIST);
    EXPECT_EQ(T_NAV_GROUP_u16HighlightedItem(), made);
}

TEST_F(KeysTest, GotoOnAWaypointClosesTheManager)
{
    // A stored position, then GOTO on W105 closes the manager and leaves the waypoint stored.
    H_DATABASE_bUpdateValueS32(FCID_ILAT, 6000000, P_NORMAL);
    H_DATABASE_bUpdateValueS32(FCID_ILON, 500000, P_NORMAL);
    HighlightItem(items[5]);
    EXPECT_TRUE(Press(KEY_GOTO));
    EXPECT_EQ(Page().eInputState, STATE_SLEEP);
    EXPECT_FALSE(T_NAV_GROUP_bIsWPMWindowUp());
    EXPECT_EQ(T_NAV_pGetWaypoint(items[5])->u8Status, WPT_STATUS_STORED);
}

TEST_F(KeysTest, GotoOnAGroupIsRefused)
{
    // GOTO on a group row is refused, and focus stays in the list.
    HighlightItem(sub);
    Press(KEY_GOTO);
    EXPECT_TRUE(Clicks().bad);
    EXPECT_EQ(Page().eInputState, STATE_ITEM_LIST);
}

TEST_F(KeysTest, BarsMoveTheFocus)
{
    // From the lower bar, NORTH reaches the sort bar and a second NORTH is refused. SOUTH returns,
    // EAST opens the "New" options popup uncentred, and SOUTH enters the list at row 0.
    Press(KEY_EXIT);
    Press(KEY_CURSOR, CURSOR_NORTH);
    EXPECT_EQ(Page().eInputState, STATE_SORTBY_MENU);
    Clicks();
    Press(KEY_CURSOR, CURSOR_NORTH);
    EXPECT_TRUE(Clicks().bad);
    Press(KEY_CURSOR, CURSOR_SOUTH);
    EXPECT_EQ(Page().eInputState, STATE_OPTIONS_MENU);
    Press(KEY_CURSOR, CURSOR_EAST);
    EXPECT_EQ(s_popup.kind, POPUP_OPTIONS_NEW);
    EXPECT_EQ(s_popup.anchor.x, 2 + 400 - 3) << "3 px inside the options bar's end";
    EXPECT_EQ(s_popup.anchor.y, 385);
    EXPECT_FALSE(s_popup.centred);
    Press(KEY_CURSOR, CURSOR_SOUTH);
    EXPECT_EQ(Page().eInputState, STATE_ITEM_LIST);
    EXPECT_EQ(Page().u16HighlightIndex, 0);
    // Keys other than the cursor are refused in the list.
    Clicks();
    Press(KEY_INFO);
    EXPECT_TRUE(Clicks().bad);
}

TEST_F(KeysTest, OpenPopupTakesEveryKey)
{
    // Statics, because the key handler is a captureless lambda. While the popup is active it takes
    // both keys, and the page's highlight and focus stay unchanged.
    static int seen = 0;
    seen = 0;
    static POPUP_WINDOW pop{};
    pop.bActive = TRUE;
    pop.pKeyHandleFunc = [](POPUP_WINDOW*, const MSG_KEY_CHANGE*) -> BOOLEAN {
        seen++;
        return TRUE;
    };
    Page().pPopupWindow = &pop;
    const U16 before = Page().u16HighlightIndex;
    Press(KEY_CURSOR, CURSOR_SOUTH);
    Press(KEY_EXIT);
    EXPECT_EQ(seen, 2);
    EXPECT_EQ(Page().u16HighlightIndex, before);
    EXPECT_EQ(Page().eInputState, STATE_ITEM_LIST);
    Page().pPopupWindow = nullptr;
}

TEST_F(KeysTest, EditGroupAddsWithNoteAndRefusesSecondLink)
{
    // An empty target group. The first RIGHT adds W104 with a note and one undo entry; the second
    // gives the "already in" note and adds no entry.
    const U16 target = PokeGroup("TARGET", Root(), {});
    Page().eMode = MODE_EDIT_GROUP;
    Page().u16CurrentEditGroupID = target;
    HighlightItem(items[4]);
    Press(KEY_CURSOR, CURSOR_EAST);
    ASSERT_NE(T_NAV_GROUP_pAlarmWindow(), nullptr);
    EXPECT_STREQ(T_NAV_GROUP_pAlarmWindow()->pStrMessage, "Waypoint W104 added to Group TARGET");
    EXPECT_EQ(Page().u32GroupEditUndoListCount, 1u);
    Press(KEY_CURSOR, CURSOR_EAST);
    EXPECT_STREQ(T_NAV_GROUP_pAlarmWindow()->pStrMessage, "Waypoint W104 is already in the Group TARGET");
    EXPECT_EQ(Page().u32GroupEditUndoListCount, 1u);
}

TEST_F(KeysTest, LongNamesInANoteAreCutWholeInTheUnicodeLanguages)
{
    // A two-byte language throughout: its texts are 16-bit like the names.
    H_DATABASE_vDeleteEntry(FCID_SLNG);
    H_DATABASE_bUpdateEverythingU32(FCID_SLNG, 26, P_DEFAULT_SETTING, D_UNSIGNED32, nullptr, DB_NEVER_EXPIRES);
    U_WSTRING_vSetUnicodeLanguage(TRUE);
    const U16 target = PokeGroup("", Root(), {});
    // 11-unit wide names, 22 bytes: the joined note is longer than 64 bytes.
    GROUP_HEADER& h = T_NAV_pGetGroupSlot(target)->header;
    // Five 16-bit units are written into both the group name and the waypoint name.
    for (int i = 0; i < 5; i++) {
        h.sName[2 * i] = 0x4E;
        h.sName[2 * i + 1] = (char)(0x01 + i);
    }
    WAYPOINT* w = T_NAV_pGetWaypoint(items[4]);
    for (int i = 0; i < 5; i++) {
        w->sName[2 * i] = 0x4E;
        w->sName[2 * i + 1] = (char)(0x10 + i);
    }
    Page().eMode = MODE_EDIT_GROUP;
    Page().u16CurrentEditGroupID = target;
    HighlightItem(items[4]);
    Press(KEY_CURSOR, CURSOR_EAST);
    const char* note = T_NAV_GROUP_pAlarmWindow()->pStrMessage;
    size_t n = 0;
    // Walks the note in 16-bit units for up to 64 bytes and stops at a 16-bit zero.
    while (n < 64 && (note[n] != 0 || note[n + 1] != 0))
        n += 2;
    EXPECT_LT(n, 64u); // ended by a 16-bit zero inside the buffer
    EXPECT_EQ(n % 2, 0u);
    // Restores the one-byte language and deletes the language item again.
    U_WSTRING_vSetUnicodeLanguage(FALSE);
    H_DATABASE_vDeleteEntry(FCID_SLNG);
}

TEST_F(KeysTest, EditRouteAddsAWaypointAndRefusesTheLastOneAgain)
{
    // Editing route 2, whose last point is W100. Adding W100 again is refused with a note and the
    // count stays 3; W103 is appended as point 3 with a good click.
    Page().eMode = MODE_EDIT_ROUTE;
    Page().u16CurrentEditGroupID = route;
    HighlightItem(items[0]); // already the route's last point
    Press(KEY_CURSOR, CURSOR_EAST);
    auto k = Clicks();
    EXPECT_TRUE(k.bad);
    ASSERT_NE(T_NAV_GROUP_pAlarmWindow(), nullptr);
    EXPECT_STREQ(T_NAV_GROUP_pAlarmWindow()->pStrMessage,
                 "Waypoint W100 was the last added, please select a different waypoint ");
    EXPECT_EQ(T_NAV_pGetRoute(2)->nCount, 3u);
    HighlightItem(items[3]);
    Press(KEY_CURSOR, CURSOR_EAST);
    EXPECT_TRUE(Clicks().good);
    EXPECT_STREQ(T_NAV_GROUP_pAlarmWindow()->pStrMessage, "Waypoint W103 added to route RTE");
    EXPECT_EQ(T_NAV_pGetRoute(2)->nCount, 4u);
    EXPECT_EQ(T_NAV_pGetRoute(2)->anWaypoint[3], items[3]);
}

TEST_F(KeysTest, ExitInReorderModeShowsTheSaveTexts)
{
    HighlightItem(route);
    T_NAV_GROUP_vOpenDirectory(0);
    // Reorder mode is set by hand. NORTH on row 0 of the first page leaves focus in the list,
    // unlike browsing, where it goes to the bar.
    Page().eMode = MODE_REORDER_WAYPOINT_IN_ROUTE;
    Press(KEY_CURSOR, CURSOR_NORTH); // first row of the first page: the highlight stays
    EXPECT_EQ(Page().u16HighlightIndex, 0);
    EXPECT_EQ(Page().eInputState, STATE_ITEM_LIST);
    Press(KEY_EXIT);
    EXPECT_EQ(Page().eInputState, STATE_OPTIONS_MENU);
    EXPECT_EQ(Page().eMode, MODE_REORDER_WAYPOINT_IN_ROUTE);
    EXPECT_STREQ(Page().strInstructionText, "Edit Route: RTE, then select Save");
    EXPECT_STREQ(Page().strLowSelectionBarText, "Save RTE");
    // Back in the list, the texts change to the moving hints; EAST places the waypoint and returns
    // to route editing.
    Press(KEY_CURSOR, CURSOR_SOUTH);
    EXPECT_STREQ(Page().strInstructionText, "Up/Down to move waypoint, right arrow to place");
    EXPECT_STREQ(Page().strLowSelectionBarText, "Options");
    Press(KEY_CURSOR, CURSOR_EAST); // place: back to editing the route
    EXPECT_EQ(Page().eMode, MODE_EDIT_ROUTE);
}

TEST_F(KeysTest, MultiSelectPopupsFollowTheSelection)
{
    // Duplicate multi-select with every item reported as selected. RTE opens the deselect popup,
    // SUB the duplicate popup, and W102 calls the select op once.
    Page().eMode = MODE_MULTI_SELECT;
    Page().eMultiSelectMode = GROUP_MULTI_SELECT_DUPLICATE;
    HighlightItem(route);
    s_selected = TRUE;
    Press(KEY_CURSOR, CURSOR_EAST);
    EXPECT_EQ(s_popup.kind, POPUP_MSB_OPEN_DESELECT);
    HighlightItem(sub);
    Press(KEY_CURSOR, CURSOR_EAST);
    EXPECT_EQ(s_popup.kind, POPUP_MSB_OPEN_DUPLICATE);
    HighlightItem(items[2]);
    Press(KEY_CURSOR, CURSOR_EAST);
    EXPECT_EQ(s_selectCalls, 1);
}

TEST_F(KeysTest, ConfirmationRunsItsActionOnce)
{
    static int runs = 0;
    runs = 0;
    // The stored action runs only on the first "yes", so a second "yes" does nothing; "no" is then
    // called with no action stored.
    Page().pfnNavConfYes = [] { runs++; };
    T_NAV_GROUP_vNavConfYes();
    T_NAV_GROUP_vNavConfYes();
    EXPECT_EQ(runs, 1);
    T_NAV_GROUP_vNavConfNo(); // nothing stored: nothing happens
}

} // namespace
