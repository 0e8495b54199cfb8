// Listing a directory, the page over it, the group path, browse texts,
// opening, closing and the refreshes other subsystems ask for.
#include "wpmanager/wpm_support.h"

#include <string>

#include "core/h_items.h"

namespace {

// Adds nothing to WpmTest: each test pokes records into the store, calls the manager, and then
// reads the results back through Page() and List().
class ModelTest : public WpmTest {};

TEST_F(ModelTest, GroupListsEachValidMemberOnceSortedAndSkipsForeignIds)
{
    // The waypoints are poked out of name order (BRAVO before ALPHA) so that the sorted result in
    // the listing is not just the order in which they were poked.
    const U16 b = PokeWpt("BRAVO"), a = PokeWpt("ALPHA"), c = PokeWpt("CHARLIE");
    const U16 free = FreeSlot(); // never written: not a waypoint in use
    const U16 rt = PokeRoute(3, "DELTA", {a, b});
    const U16 trk = PokeTrack(4, "ECHO");
    // Keeps TrackId(0)'s bits outside NAV_ID_UNIT_MASK but shifts its unit field by 0x40 inside
    // the mask, so the result is a track ID from another unit that the listing must drop.
    const U16 otherUnit = (U16)(NAV_ID_TRACK_BASE + ((TrackId(0) + 0x40) & NAV_ID_UNIT_MASK) + 5);
    // These are 13 links, but only five distinct valid IDs should survive. Repeats of b, a and c
    // collapse to one entry each, and the unwritten slot, the raw numbers, the other-unit track
    // and NAV_ID_NONE are all skipped.
    const U16 g = PokeGroup("G", Root(), {b, a, b, free, 0x4123, otherUnit, rt, c, trk, a, 0x8FFF, NAV_ID_NONE, c});
    EXPECT_TRUE(T_NAV_GROUP_bEnterGroup(g, NAV_ID_NONE));
    // The names ALPHA to ECHO make name order and kind order agree here, so this check alone
    // cannot tell which one the sort uses.
    EXPECT_EQ(List(), (std::vector<U16>{a, b, c, rt, trk}));
    EXPECT_EQ(Page().u16ShowItemsCount, 5);
    EXPECT_EQ(Page().u16HighlightIndex, 0);
    // A group directory puts "Sort By" on the upper bar, where a route directory puts "Reverse".
    EXPECT_STREQ(Page().strHighSelectionBarText, "Sort By");
}

TEST_F(ModelTest, SelfLinkedBodyEndsTheListingBeforeItsItems)
{
    std::vector<U16> items;
    for (int i = 0; i < 24; i++)
        items.push_back(PokeWpt(("W" + std::to_string(100 + i)).c_str()));
    const U16 g = PokeGroup("G", Root(), items);
    // With 24 members, the expected 12 are the members linked before the second body. That body's
    // link now points at itself, so the walk stops before reading its items.
    const U16 second = Body(g, 1);
    T_NAV_pGetGroupSlot(second)->body.u16NextIndex = second;
    T_NAV_GROUP_bEnterGroup(g, NAV_ID_NONE);
    EXPECT_EQ(List().size(), 12u);
}

TEST_F(ModelTest, BodyChainThatLoopsBackEndsAfterOneRound)
{
    std::vector<U16> items;
    for (int i = 0; i < 36; i++)
        items.push_back(PokeWpt(("W" + std::to_string(100 + i)).c_str()));
    const U16 g = PokeGroup("G", Root(), items);
    // With 36 members, the third body now links back to the first. All 36 are still listed once,
    // so the walk stops at the body it has already visited instead of repeating it.
    T_NAV_pGetGroupSlot(Body(g, 2))->body.u16NextIndex = Body(g, 0); // three-body cycle
    T_NAV_GROUP_bEnterGroup(g, NAV_ID_NONE);
    EXPECT_EQ(List().size(), 36u);
}

// The fullest group the store allows, with every member linked twice.
TEST_F(ModelTest, FullestGroupListsEveryMemberOnce)
{
    std::vector<U16> items;
    for (int i = 0; i < 2700; i++)
        items.push_back(PokeWpt(("W" + std::to_string(1000 + i)).c_str()));
    // Route i links waypoint items[i], so each route refers to a member that is also in the group.
    for (U32 i = 0; i < NAV_MAX_ROUTES; i++)
        items.push_back(PokeRoute(i, ("R" + std::to_string(10 + i)).c_str(), {items[i]}));
    for (U32 i = 0; i < NAV_MAX_TRACKS; i++)
        items.push_back(PokeTrack(i, ("T" + std::to_string(10 + i)).c_str()));
    std::vector<U16> twice = items;
    // The first 100 IDs are linked a second time, which must not add any rows.
    twice.insert(twice.end(), items.begin(), items.begin() + 100);
    const U16 g = PokeGroup("FULL", Root(), twice);
    T_NAV_GROUP_bEnterGroup(g, NAV_ID_NONE);
    // The 2800 rows are 2700 waypoints plus NAV_MAX_ROUTES + NAV_MAX_TRACKS. This holds only when
    // those two limits add up to 100.
    ASSERT_EQ(List().size(), 2800u);
    const std::vector<U16> l = List();
    // Route names (R…) and track names (T…) compare below waypoint names (W…) under strcmp. So
    // this loop passes only if the whole list is sorted by name across kinds, not with routes and
    // tracks placed after the waypoints.
    for (size_t i = 1; i < l.size(); i++) {
        char x[24], y[24];
        T_NAV_GROUP_vItemName(l[i - 1], x, sizeof x);
        T_NAV_GROUP_vItemName(l[i], y, sizeof y);
        ASSERT_LE(strcmp(x, y), 0) << i;
    }
}

TEST_F(ModelTest, ChildToHighlightShowsItsPage)
{
    std::vector<U16> items;
    for (int i = 0; i < 20; i++)
        items.push_back(PokeWpt(("W" + std::to_string(100 + i)).c_str()));
    const U16 g = PokeGroup("G", Root(), items);
    // Pages hold six rows and start at multiples of 6. For index 14 the page starts at 12, the
    // highlight is 14 − 12 = 2, and rows 12 to 17 make six.
    T_NAV_GROUP_bEnterGroup(g, items[14]); // list index 14 in name order
    EXPECT_EQ(Page().u16FirstShowItemIndexInList, 12);
    EXPECT_EQ(Page().u16HighlightIndex, 2);
    EXPECT_EQ(Page().u16ShowItemsCount, 6);
    EXPECT_EQ(T_NAV_GROUP_u16HighlightedItem(), items[14]);
    // For index 19 the page starts at 18 and holds rows 18 and 19 only. The unused slots from 2
    // onward read NAV_ID_NONE.
    T_NAV_GROUP_bEnterGroup(g, items[19]);
    EXPECT_EQ(Page().u16FirstShowItemIndexInList, 18);
    EXPECT_EQ(Page().u16ShowItemsCount, 2);
    EXPECT_EQ(Page().au16ShowItemIDs[2], NAV_ID_NONE);
}

TEST_F(ModelTest, RouteListsItsPointsInOrderWithRepeats)
{
    const U16 a = PokeWpt("ZULU"), b = PokeWpt("ALPHA");
    const U16 g = PokeGroup("G", Root(), {});
    // A route keeps its own point order and repeats: ZULU stays ahead of ALPHA, and a appears
    // three times.
    const U16 r = PokeRoute(7, "LOOP", {a, b, a, a});
    Page().u16CurrentGroupID = g;
    // The page is preset to group g at depth 2. The route's name then lands in strGroupPath[1],
    // and g becomes the route's parent.
    Page().u16CurrentGroupPathDepth = 2;
    T_NAV_GROUP_bEnterRoute(r, NAV_ID_NONE);
    EXPECT_EQ(List(), (std::vector<U16>{a, b, a, a}));
    EXPECT_EQ(Page().u16ParentGroupID, g);
    EXPECT_STREQ(Page().strHighSelectionBarText, "Reverse");
    EXPECT_STREQ(Page().strGroupPath[1], "LOOP");
}

TEST_F(ModelTest, EmptyDirectoryMovesTheFocusToTheLowerBar)
{
    const U16 g = PokeGroup("EMPTY", Root(), {});
    Page().eInputState = STATE_ITEM_LIST;
    // With no members there is nothing to highlight, so the focus moves from the list to the
    // options menu.
    T_NAV_GROUP_bEnterGroup(g, NAV_ID_NONE);
    EXPECT_EQ(Page().eInputState, STATE_OPTIONS_MENU);
    EXPECT_EQ(Page().u16HighlightIndex, NAV_ID_NONE);
    EXPECT_EQ(Page().au16ShowItemIDs[0], NAV_ID_NONE);
    // Closed, the focus stays asleep.
    Page().eInputState = STATE_SLEEP;
    // Entering the same empty group while asleep must not wake the input.
    T_NAV_GROUP_bEnterGroup(g, NAV_ID_NONE);
    EXPECT_EQ(Page().eInputState, STATE_SLEEP);
}

// Groups nested 17 deep: the path keeps the 16 levels nearest the group.
TEST_F(ModelTest, DeepPathKeepsSixteenNearestLevels)
{
    U16 parent = Root();
    std::vector<U16> chain;
    for (int i = 0; i < 17; i++) {
        const U16 g = PokeGroup(("L" + std::to_string(i)).c_str(), parent, {});
        chain.push_back(g);
        parent = g;
    }
    // There are 17 groups below the root, 18 levels in all. Keeping the 16 nearest drops the root
    // and L0, so the path runs from L1 to L16.
    T_NAV_GROUP_vGenerateGroupPath(chain.back());
    EXPECT_EQ(Page().u16CurrentGroupPathDepth, 16);
    EXPECT_STREQ(Page().strGroupPath[15], "L16");
    EXPECT_STREQ(Page().strGroupPath[0], "L1");
    T_NAV_GROUP_vGenerateGroupPath(chain[2]);
    // A short chain keeps every level, the root included.
    EXPECT_EQ(Page().u16CurrentGroupPathDepth, 4); // root, L0, L1, L2
    EXPECT_STREQ(Page().strGroupPath[3], "L2");
}

TEST_F(ModelTest, ParentCycleEndsThePathAndTheDefaultGroupTexts)
{
    const U16 a = PokeGroup("A", Root(), {});
    const U16 b = PokeGroup("B", a, {});
    T_NAV_pGetGroupSlot(a)->header.u16ParentIndex = b; // a <-> b
    // The path walk goes B, then A, then meets B again and stops at depth 2 without reaching the
    // root.
    T_NAV_GROUP_vGenerateGroupPath(b);
    EXPECT_EQ(Page().u16CurrentGroupPathDepth, 2);
    ASSERT_TRUE(T_NAV_GROUP_DATA_bSetDefaultGroup(b));
    T_NAV_GROUP_vSwitchToBrowseMode();
    // The default-group text follows the same walk, so it shows only "A/B".
    EXPECT_STREQ(Page().strInstructionText, "Default Group: A/B");
    EXPECT_EQ(Page().eMode, MODE_BROWSE);
    EXPECT_STREQ(Page().strLowSelectionBarText, "Options");
}

TEST_F(ModelTest, DefaultGroupPathStopsBeforeSixtyThreeCharacters)
{
    U16 parent = Root();
    // Eight groups sit below the root, each with an 11-character name.
    for (int i = 0; i < 8; i++)
        parent = PokeGroup(("NAME" + std::to_string(1000000 + i)).c_str(), parent, {}); // 11 characters
    ASSERT_TRUE(T_NAV_GROUP_DATA_bSetDefaultGroup(parent));
    T_NAV_GROUP_vSwitchToBrowseMode();
    // Five names make 55 characters; a sixth would reach 66.
    EXPECT_STREQ(Page().strInstructionText,
                 "Default Group: NAME1000003/NAME1000004/NAME1000005/NAME1000006/NAME1000007");
}

TEST_F(ModelTest, OpenAndCloseWithAndWithoutCollection)
{
    const U16 kept = PokeWpt("KEPT");
    ASSERT_TRUE(T_NAV_GROUP_DATA_bAddLink(Root(), kept));
    // The root is the default group here, so setup opens it, with the one linked waypoint, in
    // browse mode and with the focus on the list.
    T_NAV_GROUP_vSetup();
    EXPECT_EQ(Page().eInputState, STATE_ITEM_LIST);
    EXPECT_EQ(Page().eMode, MODE_BROWSE);
    EXPECT_TRUE(T_NAV_GROUP_bIsWPMWindowUp());
    EXPECT_EQ(Page().u16CurrentGroupID, Root());
    EXPECT_EQ(List(), std::vector<U16>{kept});
    EXPECT_STREQ(Page().strInstructionText, (std::string("Default Group: ") + T_NAV_pGetGroupSlot(Root())->header.sName).c_str());
    EXPECT_TRUE(Clicks().good);
    T_NAV_GROUP_vShutdown();
    EXPECT_EQ(Page().eInputState, STATE_SLEEP);
    // Shutdown only puts the input to sleep. Only vReset clears the window flag.
    EXPECT_TRUE(T_NAV_GROUP_bIsWPMWindowUp()); // shutdown leaves the flag
    T_NAV_GROUP_vSetup();
    T_NAV_GROUP_vReset();
    EXPECT_FALSE(T_NAV_GROUP_bIsWPMWindowUp());
    // Reset leaves the waypoint's stored status unchanged.
    EXPECT_EQ(T_NAV_pGetWaypoint(kept)->u8Status, WPT_STATUS_STORED);
    // Closed: nothing more happens.
    T_NAV_GROUP_vReset();
    T_NAV_GROUP_vShutdown();
    EXPECT_EQ(Page().eInputState, STATE_SLEEP);
}

TEST_F(ModelTest, RefreshKeepsTheHighlightOnTheSameItem)
{
    std::vector<U16> items;
    for (int i = 0; i < 10; i++)
        items.push_back(PokeWpt(("W" + std::to_string(100 + i)).c_str()));
    const U16 g = PokeGroup("G", Root(), items);
    Page().eInputState = STATE_ITEM_LIST;
    T_NAV_GROUP_bEnterGroup(g, items[7]);
    // An import adds a member that sorts ahead of the highlighted one.
    const U16 first = PokeWpt("A00");
    // Slot 10 of the first body follows the ten members already linked. "A00" sorts first, pushing
    // items[7] from index 7 to 8, so the highlight must follow the item rather than stay on its
    // index.
    T_NAV_pGetGroupSlot(Body(g, 0))->body.u16Item[10] = first;
    T_NAV_GROUP_vRefreshDirectory();
    EXPECT_EQ(T_NAV_GROUP_u16HighlightedItem(), items[7]);
    EXPECT_EQ(List().size(), 11u);
    EXPECT_TRUE(Clicks().redraw);
}

TEST_F(ModelTest, RefreshOfAGoneGroupFallsBackToTheDefault)
{
    const U16 g = PokeGroup("G", Root(), {PokeWpt("A")});
    Page().eInputState = STATE_ITEM_LIST;
    T_NAV_GROUP_bEnterGroup(g, NAV_ID_NONE);
    // Freeing the header makes the current group invalid for the refresh that follows.
    T_NAV_pGetGroupSlot(g)->header.u8Status = WPT_STATUS_FREE;
    T_NAV_GROUP_vRefreshDirectory();
    EXPECT_EQ(Page().u16CurrentGroupID, T_NAV_GROUP_DATA_nGetDefaultGroup());
}

TEST_F(ModelTest, NewWaypointIsHighlightedAndRemovesTheNote)
{
    std::vector<U16> items;
    for (int i = 0; i < 8; i++)
        items.push_back(PokeWpt(("W" + std::to_string(100 + i)).c_str()));
    const U16 g = PokeGroup("G", Root(), items);
    Page().eInputState = STATE_OPTIONS_MENU;
    T_NAV_GROUP_bEnterGroup(g, NAV_ID_NONE);
    // A countdown of 0 keeps the note up until something removes it.
    T_NAV_GROUP_vSetNavUIRawNoteWithTimeout("note", 0);
    H_DATABASE_bUpdateValueU32(FCID_CLWC, items[7], P_NORMAL);
    MESSAGE_NEW_DATA m{};
    // New data for FCID_CLWC removes the note, moves the focus from the options menu to the list,
    // and highlights that waypoint.
    T_NAV_GROUP_vHandleNewData(&m);
    EXPECT_EQ(T_NAV_GROUP_pAlarmWindow(), nullptr);
    EXPECT_EQ(Page().eInputState, STATE_ITEM_LIST);
    EXPECT_EQ(T_NAV_GROUP_u16HighlightedItem(), items[7]);
}

TEST_F(ModelTest, EmptiedStoreShowsTheDefaultGroupWithoutHighlight)
{
    const U16 sub = PokeGroup("SUB", Root(), {PokeWpt("A")});
    const U16 def = PokeGroup("DEF", Root(), {PokeWpt("B"), PokeWpt("C")});
    ASSERT_TRUE(T_NAV_GROUP_DATA_bSetDefaultGroup(def));
    Page().eInputState = STATE_ITEM_LIST;
    T_NAV_GROUP_bEnterGroup(sub, NAV_ID_NONE);
    // After vRefreshData the page leaves the sub-group for the default group, with no highlight.
    T_NAV_GROUP_vRefreshData();
    EXPECT_EQ(Page().u16CurrentGroupID, def);
    EXPECT_EQ(List().size(), 2u);
    EXPECT_STREQ(Page().strInstructionText, "Default Group: DEF");
    EXPECT_EQ(Page().u16HighlightIndex, NAV_ID_NONE);
}

TEST_F(ModelTest, ExitDialogOnlyEndsTheInput)
{
    Page().eInputState = STATE_ITEM_LIST;
    Page().bWPMWindowUp = TRUE;
    // Only eInputState changes; bWPMWindowUp stays TRUE.
    T_NAV_GROUP_vExitDialog();
    EXPECT_EQ(Page().eInputState, STATE_SLEEP);
    EXPECT_TRUE(T_NAV_GROUP_bIsWPMWindowUp());
}

TEST_F(ModelTest, DeletedDefaultGroupFallsBackToTheRoot)
{
    const U16 g = PokeGroup("G", Root(), {});
    ASSERT_TRUE(T_NAV_GROUP_DATA_bSetDefaultGroup(g));
    // The parent becomes a group ID built from a free slot, so the default group no longer reaches
    // the root.
    T_NAV_pGetGroupSlot(g)->header.u16ParentIndex = (U16)(NAV_ID_GROUP_BASE + FreeSlot()); // cut from the root
    T_NAV_GROUP_vUpdateDefaultGroup();
    EXPECT_EQ(T_NAV_GROUP_DATA_nGetDefaultGroup(), Root());
    U32 sndg = 0;
    // The fallback is also written to FCID_SNDG in the database, not only to the page.
    EXPECT_TRUE(H_DATABASE_bFetchU32(FCID_SNDG, &sndg, nullptr, nullptr));
    EXPECT_EQ(sndg, Root());
    EXPECT_EQ(Page().u16CurrentGroupID, Root());
}

} // namespace
