// The manager's popup menus: what each menu shows, their size and place on
// the page, their keys, and the actions that run once a menu closes.
#include "wpmanager/wpm_draw_support.h"

#include <algorithm>
#include <string>

#include "core/u_lang_texts.h"
#include "core/u_wstring.h"
#include "kernel/l_mutex.h"
#include "kernel/l_task.h"
#include "graphics/g_string.h"
#include "wpmanager/t_nav_group_menu.h"

namespace {

TASK s_ownerInAction = -1;
int s_actionRuns = 0;
// Called as the menu action; it samples which task holds RES_NAV_DATA at the moment it runs and
// counts runs, so a test can check that the action ran exactly once and ran under the lock.
void RecordOwner(U32)
{
    s_ownerInAction = L_MUTEX_GetOwnerTaskID(RES_NAV_DATA);
    s_actionRuns++;
}

// The text these tests compare is the first string in the item's name table, and every expected
// menu below is written against it.
std::string En(const GROUP_MGR_MENU_ITEM* it) { return (*it->strName)[0]; }

// One level as drawn: entries joined by "|", a submenu in brackets.
std::string Shown(const GROUP_MGR_MENU_ITEM* first)
{
    std::string s;
    // Siblings are followed through next and each submenu is rendered recursively inside brackets,
    // so a level X, Y where Y has children A and B reads "X|Y[A|B]".
    for (const GROUP_MGR_MENU_ITEM* it = first; it != nullptr; it = it->next) {
        if (!s.empty())
            s += "|";
        s += En(it);
        if (it->first_child != nullptr)
            s += "[" + Shown(it->first_child) + "]";
    }
    return s;
}

class PopupMenuTest : public WpmDrawTest {
protected:
    // Every helper fetches the page's current popup afresh, so a menu opened again by a test is
    // the one that is driven.
    POPUP_WINDOW* Popup() { return T_NAV_GROUP_pPage()->pPopupWindow; }
    // The key message comes from Key and goes to the popup's own key handler, whose answer is
    // returned; keys without a direction use the default position 0.
    BOOLEAN Press(U32 key, CURSOR_POSITION c = (CURSOR_POSITION)0)
    {
        MSG_KEY_CHANGE k = Key(key, c);
        return Popup()->pKeyHandleFunc(Popup(), &k);
    }
    BOOLEAN Cursor(CURSOR_POSITION c) { return Press(KEY_CURSOR, c); }
    // The walk starts at the menu head and goes down into first_child of an expanded entry,
    // otherwise along next. The first highlighted entry wins, and an open submenu's highlighted
    // row is found even though its parent row is marked expanded, not highlighted. The 100-step
    // cap ends the walk on a looping chain, and the result is "" when nothing is highlighted.
    std::string Highlighted()
    {
        auto* m = reinterpret_cast<POPUP_MENU_WINDOW*>(Popup());
        const GROUP_MGR_MENU_ITEM* it = m->pMenu;
        for (int n = 0; it != nullptr && n < 100; n++) {
            if (it->status == GROUP_MGR_MENU_ITEM_STATE_HIGHLIGHTED)
                return En(it);
            it = it->status == GROUP_MGR_MENU_ITEM_STATE_EXPANDED ? it->first_child : it->next;
        }
        return "";
    }
};

TEST_F(PopupMenuTest, EveryMenuShowsItsEntriesInOrder)
{
    struct Case {
        GROUP_MGR_MENU_ITEM* head;
        const char* shown;
    };
    const Case cases[] = {
        {&s_MenuNew, "New[New Group|New Waypoint|New Route]|Select Multiple and . . .[Delete|Export|Duplicate|Move|"
                     "Show|Hide|Set Waypoint Icon]|Search By[Name|Distance|Date|Icon|Icon Category]|Select All and. . "
                     ".[Delete|Export|Show|Hide]|Set As Default"},
        {&s_MenuNewShared, "New[New Group|New Waypoint|New Route]|Select Multiple and . . .[Delete|Export|Duplicate|"
                           "Move|Share|Lock|Show]|Search By[Name|Distance|Date|Icon|Icon Category]|Select All and. . "
                           ".[Delete|Delete All Shared Data|Export|Share|Lock|Show|Hide]|Set As Default"},
        {&s_MenuMSODelete, "Delete|Export|Duplicate|Move|Share[Yes|No]|Visibility[Hide|Show]|Set Icon"},
        {&s_WaypointMenuEdit,
         "Edit|Delete[Selected|All Instances]|Duplicate|Save As|Move|Cursor To|Go To|Target|Grid"},
        {&s_WaypointMenuReorderInRoute,
         "Reorder|Edit|Delete[Selected|All Instances]|Duplicate|Save As|Move|Cursor To|Go To|Target|Grid"},
        {&s_GroupMenuOpen, "Open|Add/Remove|Edit|Delete|Move"},
        {&s_RouteMenuOpen, "Open|Travel[Forward|Reverse]|Add/Remove|Edit|Delete[Selected|All Instances]|Duplicate|"
                           "Save As|Move|Info"},
        {&s_TrackMenuEdit, "Edit|Delete[Selected|All Instances]|Duplicate|Save As|Move"},
        {&s_RouteEditMenuReorder, "Reorder|Delete"},
        {&s_GroupSearchJumpTo, "Jump To|Delete"},
        {&s_MenuMSBOpenForDuplicate, "Open"},
        {&s_MenuMSBSelectForShareOrLock, "Select"},
        {&s_MenuMSBDeselectForShareOrLock, "Deselect"},
        {&s_sWaypointMenuCursorTo, "Cursor To|Go To|Target|Grid"},
        {&s_MenuMSBOpenTrackRoutGroup, "Open"},
    };
    // On a mismatch the head's name is streamed so the failing menu can be told apart.
    for (const Case& c : cases)
        EXPECT_EQ(Shown(c.head), c.shown) << En(c.head);
}

TEST_F(PopupMenuTest, MultiSelectionOpenRunsOnToSelectOrDeselect)
{
    // Both popup kinds reuse the s_MenuMSBOpen head, and only its second entry changes: "Deselect"
    // here, "Select" after the reopen.
    ASSERT_TRUE(T_NAV_GROUP_bOpenPopup(POPUP_MSB_OPEN_DESELECT, POINT{100, 300}, TRUE));
    EXPECT_EQ(Shown(&s_MenuMSBOpen), "Open|Deselect");
    Cursor(CURSOR_SOUTH);
    EXPECT_EQ(Highlighted(), "Deselect");
    Cursor(CURSOR_NORTH);
    EXPECT_EQ(Highlighted(), "Open");
    ASSERT_TRUE(T_NAV_GROUP_bOpenPopup(POPUP_MSB_OPEN_SELECT, POINT{100, 300}, TRUE));
    EXPECT_EQ(Shown(&s_MenuMSBOpen), "Open|Select");
    // North from the first entry wraps to the last one, here "Select".
    Cursor(CURSOR_NORTH);
    EXPECT_EQ(Highlighted(), "Select");
}

TEST_F(PopupMenuTest, UpAndDownWrapWithinTheLevelNeverOntoHiddenEntries)
{
    // Opening gives the pair (true, false) from Clicks; the later check at the end shows that the
    // wrapping moves add nothing to the second element.
    T_NAV_GROUP_vGeneralInitPopupMenu(&s_MenuNew, POINT{100, 385}, FALSE);
    EXPECT_EQ(Clicks(), std::make_pair(true, false));
    EXPECT_EQ(Highlighted(), "New");
    // Up from the first entry wraps to the last top-level entry, and down from there wraps back to
    // "New".
    Cursor(CURSOR_NORTH);
    EXPECT_EQ(Highlighted(), "Set As Default");
    Cursor(CURSOR_SOUTH);
    EXPECT_EQ(Highlighted(), "New");
    // Into "Select Multiple and . . ." and past "Move": "Show" follows, and
    // up from "Show" goes back to "Move".
    Cursor(CURSOR_SOUTH);
    Cursor(CURSOR_EAST);
    EXPECT_EQ(Highlighted(), "Delete");
    // Four steps down from "Delete" pass Export, Duplicate and Move and land on "Show".
    for (int i = 0; i < 4; i++)
        Cursor(CURSOR_SOUTH);
    EXPECT_EQ(Highlighted(), "Show");
    Cursor(CURSOR_NORTH);
    EXPECT_EQ(Highlighted(), "Move");
    // From "Move", four steps up pass Duplicate, Export and Delete, then wrap to the submenu's
    // last entry, "Set Waypoint Icon".
    Cursor(CURSOR_NORTH);
    Cursor(CURSOR_NORTH);
    Cursor(CURSOR_NORTH);
    Cursor(CURSOR_NORTH);
    EXPECT_EQ(Highlighted(), "Set Waypoint Icon");
    EXPECT_EQ(Clicks(), std::make_pair(true, false));
}

TEST_F(PopupMenuTest, LeftClosesASubmenuThenTheMenu)
{
    // Down to "Travel", then East opens its submenu at "Forward".
    T_NAV_GROUP_vGeneralInitPopupMenu(&s_RouteMenuOpen, POINT{300, 300}, TRUE);
    Cursor(CURSOR_SOUTH);
    Cursor(CURSOR_EAST);
    EXPECT_EQ(Highlighted(), "Forward");
    // The first West only closes the submenu, and the popup stays active on "Travel"; the second
    // West at the top level closes the popup.
    Cursor(CURSOR_WEST);
    EXPECT_EQ(Highlighted(), "Travel");
    EXPECT_TRUE(Popup()->bActive);
    Cursor(CURSOR_WEST);
    EXPECT_FALSE(Popup()->bActive);
    // After closing, every top-level entry is back to idle, including "Travel", which was
    // expanded.
    for (const GROUP_MGR_MENU_ITEM* it = &s_RouteMenuOpen; it != nullptr; it = it->next)
        EXPECT_EQ(it->status, GROUP_MGR_MENU_ITEM_STATE_IDLE) << En(it);
}

TEST_F(PopupMenuTest, ExitClosesFromAnyLevelAndDiagonalsAreRefused)
{
    T_NAV_GROUP_vGeneralInitPopupMenu(&s_TrackMenuEdit, POINT{300, 300}, TRUE);
    Cursor(CURSOR_SOUTH);
    Cursor(CURSOR_EAST);
    // Calling Clicks here drops the clicks so far, so the next check sees only what the diagonal
    // produced.
    Clicks();
    // The handler still answers TRUE for the diagonal, but the highlight stays on "Selected" and
    // only the second element of the pair is set.
    EXPECT_TRUE(Cursor(CURSOR_NORTH_EAST));
    EXPECT_EQ(Clicks(), std::make_pair(false, true));
    EXPECT_EQ(Highlighted(), "Selected");
    // EXIT from inside the submenu closes the whole popup, and the "Delete" parent row
    // (s_TrackMenuEdit.next) returns to idle.
    EXPECT_TRUE(Press(KEY_EXIT));
    EXPECT_FALSE(Popup()->bActive);
    EXPECT_EQ(s_TrackMenuEdit.next->status, GROUP_MGR_MENU_ITEM_STATE_IDLE);
    // Opening again starts at the first entry with the submenu closed.
    T_NAV_GROUP_vGeneralInitPopupMenu(&s_TrackMenuEdit, POINT{300, 300}, TRUE);
    EXPECT_EQ(Highlighted(), "Edit");
}

TEST_F(PopupMenuTest, LeafActionRunsAfterClosingUnderTheStoreLock)
{
    // Value-initialised, so children and the first entry's function stay null; the entries are
    // linked both ways by hand, and only "Delete" has an action.
    GROUP_MGR_MENU_ITEM a{}, b{};
    a.strName = &Edit;
    b.strName = &Delete;
    a.next = &b;
    b.last = &a;
    b.p2Function = RecordOwner;
    s_actionRuns = 0;
    // The owner reported while nobody holds the lock; the action must see a different owner, the
    // current task, and the owner must be back to this value afterwards.
    const TASK unowned = L_MUTEX_GetOwnerTaskID(RES_NAV_DATA);
    T_NAV_GROUP_vGeneralInitPopupMenu(&a, POINT{300, 300}, TRUE);
    // Down to the leaf "Delete", then East on a leaf runs its p2Function instead of opening a
    // submenu.
    Cursor(CURSOR_SOUTH);
    Cursor(CURSOR_EAST);
    EXPECT_EQ(s_actionRuns, 1);
    EXPECT_NE(s_ownerInAction, unowned);
    EXPECT_EQ(s_ownerInAction, L_TASK_GetCurrentID());
    EXPECT_EQ(L_MUTEX_GetOwnerTaskID(RES_NAV_DATA), unowned);
    EXPECT_FALSE(Popup()->bActive);
    EXPECT_EQ(a.status, GROUP_MGR_MENU_ITEM_STATE_IDLE);
    EXPECT_EQ(b.status, GROUP_MGR_MENU_ITEM_STATE_IDLE);
}

TEST_F(PopupMenuTest, HideUnderSelectAllIsFollowedByGarbageCollection)
{
    // A waypoint no group links: only the collection removes it.
    const U16 loose = Add(Wpt("LOOSE", 10, 10));
    const U16 kept = WptIn(Root(), "KEPT", 20, 20);
    ASSERT_NE(T_NAV_pGetWaypoint(loose)->u8Status, WPT_STATUS_FREE);
    // Three steps down from "New" reach "Select All and. . .", and East opens it at "Delete"; up
    // wraps to its last entry, "Hide", and East runs it.
    T_NAV_GROUP_vGeneralInitPopupMenu(&s_MenuNew, POINT{100, 385}, FALSE);
    for (int i = 0; i < 3; i++)
        Cursor(CURSOR_SOUTH);
    Cursor(CURSOR_EAST);
    EXPECT_EQ(Highlighted(), "Delete");
    Cursor(CURSOR_NORTH);
    EXPECT_EQ(Highlighted(), "Hide");
    Cursor(CURSOR_EAST);
    // The loose waypoint, linked by no group, is freed, while the one linked from the root stays
    // stored.
    EXPECT_EQ(T_NAV_pGetWaypoint(loose)->u8Status, WPT_STATUS_FREE);
    EXPECT_EQ(T_NAV_pGetWaypoint(kept)->u8Status, WPT_STATUS_STORED);
}

TEST_F(PopupMenuTest, OtherLeavesLeaveTheStoreAlone)
{
    const U16 loose = Add(Wpt("LOOSE", 10, 10));
    // Track menu, "Delete" submenu, then East on "Selected"; unlike "Hide" under Select All, this
    // leaves the unlinked waypoint stored.
    T_NAV_GROUP_vGeneralInitPopupMenu(&s_TrackMenuEdit, POINT{300, 300}, TRUE);
    Cursor(CURSOR_SOUTH);
    Cursor(CURSOR_EAST);
    Cursor(CURSOR_EAST); // "Selected"
    EXPECT_EQ(T_NAV_pGetWaypoint(loose)->u8Status, WPT_STATUS_STORED);
}

// The frame of a level: its black outline found by scanning the bitmap.
struct Extent {
    // The bounds start inverted, so the first black pixel sets all four of them, and a page with
    // no black keeps them inverted. top is the largest y and bottom the smallest.
    int left = 9999, right = -1, bottom = 9999, top = -1;
};

class PopupGeometryTest : public PopupMenuTest {
protected:
    Extent Outline()
    {
        Extent e;
        const COLOR black = Table(32);
        // Every pixel of the 800 by 480 page is scanned, so any stray black widens the extent;
        // DrawAt clears first for this reason.
        for (int y = 0; y < 480; y++)
            for (int x = 0; x < 800; x++)
                if (At(x, y) == black) {
                    e.left = std::min(e.left, x);
                    e.right = std::max(e.right, x);
                    e.bottom = std::min(e.bottom, y);
                    e.top = std::max(e.top, y);
                }
        return e;
    }
    Extent DrawAt(GROUP_MGR_MENU_ITEM* head, POINT at)
    {
        Clear();
        T_NAV_GROUP_vGeneralInitPopupMenu(head, at, TRUE);
        // The popup's own draw function paints into the shared bitmap that Outline then scans.
        Popup()->pDrawFunc(Popup(), bmp);
        return Outline();
    }
};

TEST_F(PopupGeometryTest, SizeAndPlaceOnThePage)
{
    struct Case {
        const char* what;
        GROUP_MGR_MENU_ITEM* head;
        POINT at;
        int left, top, width, height; // outer frame
    };
    // Short entries: 208 inside, 210 outside; 39 per row plus the frame.
    const Case cases[] = {
        {"short, free", &s_GroupMenuOpen, {300, 400}, 301, 400, 210, 5 * 39 + 2},
        // The last row's lower edge 2 above the page's, the frame one below it.
        {"near the bottom: raised", &s_GroupMenuOpen, {300, 100}, 301, 5 * 39 + 2, 210, 5 * 39 + 2},
        // The rows end at x 798; the frame, one pixel right of the rows, is
        // cut by the page edge.
        {"near the right edge: moved left", &s_GroupMenuOpen, {700, 400}, 700 - (700 + 208 - 799) + 1, 400, 208,
         5 * 39 + 2},
    };
    // Width and height are inclusive pixel counts; height is top minus bottom because top holds
    // the larger y. For {700, 400} the rows would overrun by 700 + 208 - 799 = 109, so the left
    // edge is 592 and the 208 columns end at 799.
    for (const Case& c : cases) {
        Extent e = DrawAt(c.head, c.at);
        EXPECT_EQ(e.left, c.left) << c.what;
        EXPECT_EQ(e.top, c.top) << c.what;
        EXPECT_EQ(e.right - e.left + 1, c.width) << c.what;
        EXPECT_EQ(e.top - e.bottom + 1, c.height) << c.what;
    }
}

TEST_F(PopupGeometryTest, WidthFollowsTheWidestEntry)
{
    S32 w = 0, h = 0;
    // The level's inner width and its row height: five rows of 39 for the five-entry group menu.
    T_NAV_GROUP_vMenuLevelSize(&s_GroupMenuOpen, &w, &h);
    EXPECT_EQ(w, 208);
    EXPECT_EQ(h, 5 * 39);
    // "Select Multiple and . . ." is wider than 177 with the margins.
    T_NAV_GROUP_vMenuLevelSize(&s_MenuNew, &w, &h);
    // The widest entry's text in the size-17 font, plus a quarter of the bold size-21 ascender, 12
    // and one space width, makes m.
    const S32 text = (S32)G_STRING_u32GetWidth(myriad_pro_size17_font_def_ptr,
                                               reinterpret_cast<const BYTE*>("Select Multiple and . . ."));
    const S32 m = text + (S32)myriad_pro_bold_size21_font_def_ptr->u32Ascender / 4 + 12 +
                  (S32)G_STRING_u32GetWidth(myriad_pro_size17_font_def_ptr, reinterpret_cast<const BYTE*>(" "));
    // With m above 177, the expected m + 30 is at least 208, the width the short group menu gets,
    // so this case checks the width taken from the text.
    ASSERT_GT(m, 177);
    EXPECT_EQ(w, m + 30);
}

TEST_F(PopupGeometryTest, SubmenuSitsRightOfItsRowAndOverIt)
{
    // Opened at (200, 400) with the "Travel" submenu open, then redrawn on a cleared page.
    T_NAV_GROUP_vGeneralInitPopupMenu(&s_RouteMenuOpen, POINT{200, 400}, TRUE);
    Cursor(CURSOR_SOUTH);
    Cursor(CURSOR_EAST);
    Clear();
    Popup()->pDrawFunc(Popup(), bmp);
    // Parent: inner 208 from x 200; the submenu's anchor is x 409, top at the
    // "Travel" row's top (400 - 39).
    const int subLeft = 200 + 208 + 1 + 1;
    // The submenu's frame at x 410 appears at the "Travel" row's top, y 361, and at y 361 - 78 - 1
    // = 282, the lower frame under its two rows.
    EXPECT_EQ(At(subLeft, 400 - 39), Table(32));
    EXPECT_EQ(At(subLeft, 400 - 39 - 2 * 39 - 1), Table(32));
    // The highlighted "Forward" row of the submenu carries the amber frame.
    EXPECT_EQ(At(200 + 208 + 1, 400 - 39 - 39 + 1), Table(241));
    // The whole bitmap is also compared with a stored reference image.
    ExpectMatchesReference("wpm_popup_submenu");
}

} // namespace
