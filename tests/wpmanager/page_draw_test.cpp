// The manager page as drawn: reference pictures of a group, a route and an
// open menu, and the geometry the rows, the scroll bar and the bars follow.
#include "wpmanager/wpm_draw_support.h"

#include <algorithm>

#include "core/h_database.h"
#include "core/h_items.h"
#include "core/u_lang_texts.h"
#include "core/u_wstring.h"
#include "graphics/g_string.h"
#include "ui/u_menu_icons.h"
#include "wpmanager/t_nav_group_icons.h"
#include "wpmanager/t_nav_group_menu.h"
#include "wpmanager/t_nav_group_preview.h"

namespace {

class PageDrawTest : public WpmDrawTest {
protected:
    // Home: a sub-group "Lakes" with two waypoints, a route over three
    // waypoints, and waypoints enough for two pages.
    U16 lakes = NAV_ID_NONE, route = NAV_ID_NONE;
    std::vector<U16> wps;

    void Populate()
    {
        lakes = NewGroup("Lakes", Root());
        WptIn(lakes, "NorthBay", 1000000, 5000000, 3);
        WptIn(lakes, "Inlet", 1010000, 5004000, 8);
        const char* names[] = {"Anchorage", "Buoy7", "Channel", "Dock", "Fuel", "Harbour"};
        for (int i = 0; i < 6; i++)
            wps.push_back(WptIn(Root(), names[i], 1000000 + 3000 * i, 5000000 + 2000 * i, (U8)(i * 11)));
        route = RouteIn(Root(), "Evening run", {wps[0], wps[2], wps[5], wps[2]});
    }
};

TEST_F(PageDrawTest, GroupListing)
{
    Populate();
    Show(Root(), STATE_ITEM_LIST, 1);
    Render();
    ExpectMatchesReference("wpm_group_listing");
}

TEST_F(PageDrawTest, RouteListingWithReverseOnTheUpperBar)
{
    Populate();
    T_NAV_GROUP_pPage()->u16CurrentGroupPathDepth = 1;
    Show(Root(), STATE_ITEM_LIST, 0);
    T_NAV_GROUP_pPage()->u16CurrentGroupPathDepth = 2;
    T_NAV_GROUP_bEnterRoute(route, NAV_ID_NONE);
    T_NAV_GROUP_vSwitchToBrowseMode();
    T_NAV_GROUP_pPage()->eInputState = STATE_SORTBY_MENU;
    T_NAV_GROUP_pPage()->u16HighlightIndex = NAV_ID_NONE;
    Render();
    // Repeats keep their places: four rows for four points.
    EXPECT_EQ(T_NAV_GROUP_pPage()->u16ShowItemsCount, 4);
    ExpectMatchesReference("wpm_route_listing");
}

TEST_F(PageDrawTest, ItemMenuOpenOverThePage)
{
    Populate();
    Show(Root(), STATE_ITEM_LIST, 2);
    Render();
    const POINT at = T_NAV_GROUP_ptPopupAnchor(); // beside the highlighted row
    EXPECT_EQ(at.x, 2 + 393 - 3);
    EXPECT_EQ(at.y, 331 - 41 * 2);
    ASSERT_TRUE(T_NAV_GROUP_bOpenPopup(POPUP_WAYPOINT_EDIT, at, TRUE));
    MSG_KEY_CHANGE k = Key(KEY_CURSOR, CURSOR_SOUTH);
    T_NAV_GROUP_pPage()->pPopupWindow->pKeyHandleFunc(T_NAV_GROUP_pPage()->pPopupWindow, &k);
    k.cursor = CURSOR_EAST;
    T_NAV_GROUP_pPage()->pPopupWindow->pKeyHandleFunc(T_NAV_GROUP_pPage()->pPopupWindow, &k);
    Render();
    ExpectMatchesReference("wpm_popup_open");
}

TEST_F(PageDrawTest, EmptyGroupShowsItsTextOnTheBars)
{
    const U16 g = NewGroup("Empty", Root());
    Show(g, STATE_OPTIONS_MENU, NAV_ID_NONE);
    Render();
    // "Empty Group" is drawn in the list's middle, white on the background.
    bool white = false;
    for (int x = 100; x < 300; x++)
        for (int y = 205; y < 225; y++)
            white |= At(x, y) == Table(35);
    EXPECT_TRUE(white);
    // Focus on the lower bar: its amber frame; the hint replaces the rows.
    EXPECT_EQ(At(2, 331), Table(241));
    EXPECT_EQ(At(4, 333), Table(241));
}

TEST_F(PageDrawTest, NothingIsDrawnWhileClosed)
{
    Populate();
    Show(Root());
    T_NAV_GROUP_pPage()->eInputState = STATE_SLEEP;
    Render();
    EXPECT_EQ(At(400, 240), (COLOR)0x0010);
}

TEST_F(PageDrawTest, FrameRegionsWithoutDataBoxes)
{
    Populate();
    Show(Root(), STATE_ITEM_LIST, 0);
    Render();
    struct Probe {
        const char* what;
        int x, y;
        U32 colour;
    };
    const Probe probes[] = {
        {"left border black", 0, 200, 32},     {"left border grey", 1, 200, 236},
        {"background", 100, 400, 237},         {"title bar", 30, 460, 238},
        {"title top edge", 400, 479, 32},      {"right pane", 500, 20 + 60, 238},
        {"right pane edge", 799, 200, 32},     {"preview frame", 400 + 19, 300, 32},
        {"preview bevel top", 500, 422, 239},  {"preview bevel bottom", 500, 274, 236},
        {"instruction bar", 300, 20, 238},     {"path bar", 100, 60, 238},
        {"scroll tray", 2 + 393 - 2, 100, 239}, {"row 0 highlight", 2, 290, 241},
        {"row 0 highlight inner", 4, 292, 241}, {"separator under row 1", 2 + 10, 290 - 41, 236},
    };
    for (const Probe& p : probes)
        EXPECT_EQ(At(p.x, p.y), Table(p.colour)) << p.what;
    // Preview pane rectangle handed back to the caller.
    EXPECT_EQ(T_NAV_GROUP_u32XOriginOffset(), 2u);
}

TEST_F(PageDrawTest, SixthRowHasNoSeparator)
{
    for (int i = 0; i < 8; i++) {
        char n[8];
        snprintf(n, sizeof n, "W%d", i);
        WptIn(Root(), n, 100 * i, 100 * i);
    }
    Show(Root(), STATE_OPTIONS_MENU, NAV_ID_NONE);
    Render();
    for (int row = 0; row < 6; row++) {
        const int y = 290 - 41 * row;
        EXPECT_EQ(At(2 + 100, y) == Table(236), row < 5) << "row " << row;
    }
}

// Scroll thumb: lower edge and height by list length and first row.
TEST_F(PageDrawTest, ScrollThumbPlaces)
{
    struct Case {
        U16 count, first, rows;
        int bottom, height;
    };
    const Case cases[] = {
        {7, 0, 6, 83 + 249 * 1 / 7, 6 * 249 / 7}, // first page at the top
        {7, 6, 1, 83, 35},                        // last page at the bottom
        {1000, 0, 6, 331 - 5, 5},                 // at least 5 high, kept in the tray
        {6, 0, 6, 82, 249},                       // y + h past the tray top: y = top - h
    };
    const int trayX = 2 + 393 - 2;
    for (const Case& c : cases) {
        Clear();
        T_NAV_GROUP_PAGE* p = T_NAV_GROUP_pPage();
        p->eInputState = STATE_OPTIONS_MENU;
        p->u16ListCount = c.count;
        p->u16FirstShowItemIndexInList = c.first;
        p->u16ShowItemsCount = c.rows;
        for (auto& id : p->au16ShowItemIDs)
            id = 0x3FFE; // no record: rows stay blank
        POINT a = {2, 42};
        T_NAV_GROUP_vDrawItemList(bmp, &a, 393);
        // The outline's left column; the path bar's edge lines, drawn
        // later, cover the tray's two lowest rows.
        int lo = -1, hi = -1;
        for (int y = 0; y < 480; y++)
            if (At(trayX, y) == Table(240)) {
                lo = lo < 0 ? y : lo;
                hi = y;
            }
        EXPECT_EQ(hi, c.bottom + c.height - 1) << c.count << "/" << c.first;
        EXPECT_EQ(lo, std::max(c.bottom, 85)) << c.count << "/" << c.first;
    }
}

TEST_F(PageDrawTest, LongNamesAreCutToNineCharacters)
{
    char name[48] = "WWWWWWWWWWWWWWWWWWW";
    T_NAV_GROUP_vShortenName(name, sizeof name, myriad_pro_size17_font_def_ptr);
    EXPECT_STREQ(name, "WWWWWWWWW...");
    char shortName[48] = "Dock";
    T_NAV_GROUP_vShortenName(shortName, sizeof shortName, myriad_pro_size17_font_def_ptr);
    EXPECT_STREQ(shortName, "Dock");
    // Twenty wide characters: whole characters within 9 bytes, then "...".
    U_WSTRING_vSetUnicodeLanguage(TRUE);
    char wide[48] = {};
    for (int i = 0; i < 20; i++) {
        wide[2 * i] = 0x4E;
        wide[2 * i + 1] = 0x2D;
    }
    T_NAV_GROUP_vShortenName(wide, sizeof wide, arialuni_size17_font_def_ptr);
    U_WSTRING_vSetUnicodeLanguage(FALSE);
    const char want[] = {0x4E, 0x2D, 0x4E, 0x2D, 0x4E, 0x2D, 0x4E, 0x2D, 0, '.', 0, '.', 0, '.', 0, 0};
    EXPECT_EQ(memcmp(wide, want, sizeof want), 0);
}

TEST_F(PageDrawTest, WaypointIconOutsideTheSetDrawsTheDefault)
{
    const U16 odd = WptIn(Root(), "Odd", 0, 0, 200);
    const U16 zero = WptIn(Root(), "Zero", 0, 0, 0);
    (void)odd;
    (void)zero;
    Show(Root(), STATE_OPTIONS_MENU, NAV_ID_NONE);
    Render();
    // Both rows show the same icon (rows sorted A to Z: "Odd" first).
    for (int dy = 0; dy < 28; dy++)
        for (int dx = 0; dx < 28; dx++)
            ASSERT_EQ(At(2 + dx, 289 + dy), At(2 + dx, 289 - 41 + dy)) << dx << "," << dy;
}

TEST_F(PageDrawTest, SelectionCountsTheDirectoryTheItemAndEveryGroupAbove)
{
    const U16 a = NewGroup("A", Root());
    const U16 b = NewGroup("B", a);
    const U16 c = NewGroup("C", b);
    const U16 w = WptIn(c, "W", 0, 0);
    T_NAV_GROUP_PAGE* p = T_NAV_GROUP_pPage();
    struct Case {
        U16 selected, selectedIn;
        bool want;
    };
    const Case cases[] = {
        {w, c, true},      // the item, selected in this directory
        {w, b, false},     // the item, selected elsewhere
        {c, b, true},      // the directory itself
        {b, a, true},      // the grandparent
        {a, Root(), true}, // a group above it
        {NAV_ID_NONE, c, false},
    };
    for (const Case& k : cases) {
        p->u16SelectedCount = 1;
        p->au16SelectedIDs[0] = k.selected;
        p->au16SelectedIDParents[0] = k.selectedIn;
        EXPECT_EQ(T_NAV_GROUP_bItemSelected(w, c, b) != FALSE, k.want) << std::hex << k.selected;
    }
}

TEST_F(PageDrawTest, SelectionWalkEndsOnAParentLoop)
{
    const U16 a = NewGroup("A", Root());
    const U16 b = NewGroup("B", a);
    // A's parent is B: the walk above B loops.
    GROUP_SLOT s = *T_NAV_pGetGroupSlot(a);
    s.header.u16ParentIndex = b;
    ASSERT_TRUE(T_NAV_bSetGroupSlot(a, &s));
    T_NAV_GROUP_PAGE* p = T_NAV_GROUP_pPage();
    p->u16SelectedCount = 1;
    p->au16SelectedIDs[0] = Root();
    p->au16SelectedIDParents[0] = NAV_ID_NONE;
    EXPECT_FALSE(T_NAV_GROUP_bItemSelected(5, 0xC000 + 2999 - 1, b));
}

TEST_F(PageDrawTest, IconCategories)
{
    struct Case {
        U32 icon;
        ICONCATEGORY_MENU want;
    };
    const Case cases[] = {{4, ICONCATEGORY_ENVIRONMENT}, {11, ICONCATEGORY_ENVIRONMENT}, {0, ICONCATEGORY_NAVIGATION},
                          {30, ICONCATEGORY_ALERTS},     {77, ICONCATEGORY_ICE},         {71, ICONCATEGORY_DEFAULT},
                          {200, ICONCATEGORY_DEFAULT},   {21, ICONCATEGORY_GEOMETRY},    {16, ICONCATEGORY_SUPPLIES}};
    for (const Case& c : cases)
        EXPECT_EQ(T_NAV_GROUP_eIconCategory(c.icon), c.want) << c.icon;
    EXPECT_STREQ((*T_NAV_GROUP_pIconCategoryName(ICONCATEGORY_ICE))[0], "Ice Fishing");
    EXPECT_STREQ((*T_NAV_GROUP_pIconCategoryName((ICONCATEGORY_MENU)99))[0], "All");
}

} // namespace

namespace {

class PageFallbackTest : public WpmDrawTest {};

TEST_F(PageFallbackTest, VanishedDirectoryFallsBackToTheDefaultGroupBeforeDrawing)
{
    const U16 keep = NewGroup("Keep", Root());
    WptIn(keep, "K1", 0, 0);
    const U16 gone = NewGroup("Gone", Root());
    ASSERT_TRUE(T_NAV_GROUP_DATA_bSetDefaultGroup(keep));
    Show(gone, STATE_OPTIONS_MENU, NAV_ID_NONE);
    // The group's header turns into a body: it no longer hangs below the root.
    GROUP_SLOT s = *T_NAV_pGetGroupSlot(gone);
    s.header.u16ParentIndex = gone;
    *T_NAV_pGetGroupSlot(gone) = s;
    Render();
    EXPECT_EQ(T_NAV_GROUP_pPage()->u16CurrentGroupID, keep);
    EXPECT_EQ(T_NAV_GROUP_pPage()->u16HighlightIndex, NAV_ID_NONE);
    // A default group that no longer reaches the root: the root, which then
    // becomes the default.
    s = *T_NAV_pGetGroupSlot(keep);
    s.header.u16ParentIndex = keep;
    *T_NAV_pGetGroupSlot(keep) = s;
    Render();
    EXPECT_EQ(T_NAV_GROUP_pPage()->u16CurrentGroupID, Root());
    EXPECT_EQ(T_NAV_GROUP_DATA_nGetDefaultGroup(), Root());
}

} // namespace

namespace {

class PageUnicodeTest : public PageDrawTest {
protected:
    void SetUp() override
    {
        PageDrawTest::SetUp();
        H_DATABASE_vDeleteEntry(FCID_SLNG);
        H_DATABASE_bUpdateEverythingU32(FCID_SLNG, 26, P_DEFAULT_SETTING, D_UNSIGNED32, nullptr, DB_NEVER_EXPIRES);
        U_WSTRING_vSetUnicodeLanguage(TRUE);
    }
    void TearDown() override
    {
        U_WSTRING_vSetUnicodeLanguage(FALSE);
        H_DATABASE_vDeleteEntry(FCID_SLNG);
        PageDrawTest::TearDown();
    }
};

// Every text in the wide form and the Unicode face: names widened, labels,
// sort choice, title and the open menu.
TEST_F(PageUnicodeTest, GroupListingWithMenuInAUnicodeLanguage)
{
    Populate();
    Show(Root(), STATE_ITEM_LIST, 0);
    // The bar texts are the model's; here a fixed wide instruction.
    U_WSTRING_vAscii2Unicode(T_NAV_GROUP_pPage()->strInstructionText, "Instruction", GROUP_MGR_INSTRUCTION_TEXT, TRUE);
    Render();
    ASSERT_TRUE(T_NAV_GROUP_bOpenPopup(POPUP_WAYPOINT_EDIT, T_NAV_GROUP_ptPopupAnchor(), TRUE));
    Render();
    ExpectMatchesReference("wpm_unicode_listing");
}

} // namespace

namespace {

class SortBarTest : public PageDrawTest {
protected:
    // TRUE when the icon's opaque pixels are on the page with their lower-left
    // corner at (x, y): the pixels the icon paints alike on two grounds.
    bool IconAt(const ICON* icon, int x, int y)
    {
        BITMAP* a = G_BUFFERS_pCreateFullScreenBitmap();
        BITMAP* b = G_BUFFERS_pCreateFullScreenBitmap();
        for (int yy = 0; yy < 480; yy++)
            for (int xx = 0; xx < 800; xx++) {
                *G_BITMAP_pcolLogical(a, xx, yy) = 0x0000;
                *G_BITMAP_pcolLogical(b, xx, yy) = 0xFFFF;
            }
        POINT p = {(PIXEL)x, (PIXEL)y};
        G_ICON_vPut(a, icon, &p);
        p = {(PIXEL)x, (PIXEL)y};
        G_ICON_vPut(b, icon, &p);
        int opaque = 0, match = 0;
        for (int yy = y; yy < y + icon->nHeight; yy++)
            for (int xx = x; xx < x + icon->nWidth; xx++) {
                const COLOR c = *G_BITMAP_pcolLogical(a, xx, yy);
                if (c != *G_BITMAP_pcolLogical(b, xx, yy))
                    continue;
                opaque++;
                match += At(xx, yy) == c;
            }
        G_BUFFERS_vFreeFullScreenBitmap(a);
        G_BUFFERS_vFreeFullScreenBitmap(b);
        return opaque > 0 && match == opaque;
    }
    // Arrows beside the sort choice on the upper bar with the focus on it.
    std::pair<bool, bool> Arrows(S16 selection, GROUP_MGR_MODE mode)
    {
        T_NAV_GROUP_PAGE* p = T_NAV_GROUP_pPage();
        p->s16SortByMenuSelection = selection;
        p->eMode = mode;
        p->eInputState = STATE_SORTBY_MENU;
        Clear();
        Render();
        const ARRAY_OF_STRING_PTRS* names[] = {&Wpm_A_to_Z, &Wpm_Z_to_A, &Wpm_Newest,
                                               &Wpm_Oldest, &Wpm_Distance, &Wpm_Icon};
        const int cw = (int)G_STRING_u32GetWidth(myriad_pro_bold_size17_font_def_ptr,
                                                 reinterpret_cast<const BYTE*>((*names[selection])[0]));
        const int x = 2 + (400 - cw) / 2;
        return {IconAt(&Cvl_Tavro_Selection_Arrow_Left, x - 42, 387),
                IconAt(&Cvl_Tavro_Selection_Arrow_Right, x + cw + 13, 387)};
    }
};

TEST_F(SortBarTest, ArrowsShowWhereTheChoiceCanMove)
{
    Populate();
    Show(Root());
    EXPECT_EQ(Arrows(0, MODE_BROWSE), std::make_pair(false, true));
    EXPECT_EQ(Arrows(2, MODE_BROWSE), std::make_pair(true, true));
    EXPECT_EQ(Arrows(5, MODE_BROWSE), std::make_pair(true, false));
    EXPECT_EQ(Arrows(2, MODE_SEARCH), std::make_pair(false, false));
}

TEST_F(SortBarTest, RouteDirectoryShowsTheActionArrowInsteadOfAChoice)
{
    Populate();
    Show(Root());
    T_NAV_GROUP_bEnterRoute(route, NAV_ID_NONE);
    T_NAV_GROUP_vSwitchToBrowseMode();
    T_NAV_GROUP_pPage()->eInputState = STATE_SORTBY_MENU;
    Clear();
    Render();
    EXPECT_TRUE(IconAt(&Cvl_Tavro_Action_Arrow, 2 + 400 - 30, 392));
}

} // namespace
