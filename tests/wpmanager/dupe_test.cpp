// Duplicate, move and paste: the clipboard, links for duplicates, converted
// copies where the sharing differs, the refusals (man-overboard waypoint,
// a move into itself, items navigation uses), trees that loop, and copies
// that run out of room leaving the store as it was.
#include "wpmanager/wpm_dupe_support.h"

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

#include "navdata/store_faults.h"
#include "navdata/u_nav_track.h"
#include "navigation/t_nav_alarm.h"
#include "navigation/t_nav_tick.h"

namespace {

using Strings = std::vector<std::string>;

// DupeTest adds one helper to the dupe fixture; every test below runs against the tree of groups,
// routes, waypoints and tracks that the fixture sets up.
class DupeTest : public WpmDupeTest {
protected:
    // Takes the highlighted item of dir with the menu action, then walks to
    // dest and pastes.
    void PasteInto(U16 dest)
    {
        // An ASSERT inside a helper returns only from the helper, so a menu action that did not
        // reach paste mode skips the paste here while the calling test goes on and reports its own
        // failures.
        ASSERT_EQ(Page().eMode, MODE_PASTE);
        At(dest);
        // Pastes the recorded selection into whatever group or route At just opened.
        T_NAV_GROUP_vPasteSelectedItems();
    }
};

TEST_F(DupeTest, TakingTheHighlightedItemEntersPasteMode)
{
    // Each case names the folder the item is highlighted in, the menu action that takes it and
    // whether that action is a cut rather than a duplicate.
    struct Case {
        const char* what;
        U16 dir, item;
        void (*action)(U32);
        bool cut;
    } cases[] = {
        {"waypoint duplicate", a, a1, T_NAV_GROUP_vCopyHighlightedItem, false},
        {"waypoint move", a, a1, T_NAV_GROUP_vCutHighlightedItem, true},
        {"route duplicate", b, twice, T_NAV_GROUP_vDupicateRoute, false},
        {"route move", b, twice, T_NAV_GROUP_vMoveRoute, true},
        {"group move", Root(), outer, T_NAV_GROUP_vMoveGroup, true},
        {"track duplicate", Root(), trk, T_NAV_GROUP_vDupicateTrack, false},
        {"track move", Root(), trk, T_NAV_GROUP_vMoveTrack, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        At(c.dir, c.item);
        // The actions take a U32 argument that none of these tests use; 0 is passed throughout.
        c.action(0);
        EXPECT_TRUE(Clicks().good);
        EXPECT_EQ(Page().eMode, MODE_PASTE);
        // The flag is a BOOLEAN, so it is compared with TRUE or FALSE rather than with a bool.
        EXPECT_EQ(T_NAV_GROUP_bCutSelectedItems(), c.cut ? TRUE : FALSE);
        EXPECT_STREQ(Page().strLowSelectionBarText, "Paste here");
        EXPECT_STREQ(Page().strInstructionText, "Select Directory to Paste Items");
        ASSERT_EQ(Page().u16SelectedCount, 1);
        EXPECT_EQ(Page().au16SelectedIDs[0], c.item);
        EXPECT_EQ(Page().au16SelectedIDParents[0], c.dir);
        // Going back to browse mode drops the selection, so the next case starts with nothing
        // selected.
        T_NAV_GROUP_vSwitchToBrowseMode();
    }
}

TEST_F(DupeTest, ManOverboardWaypointIsRefusedFromItsMenu)
{
    for (auto action : {T_NAV_GROUP_vCopyHighlightedItem, T_NAV_GROUP_vCutHighlightedItem}) {
        At(marks, mob);
        // Drains any earlier clicks, so the clicks read after the action belong to the refusal
        // alone.
        Clicks();
        action(0);
        const auto c = Clicks();
        EXPECT_TRUE(c.bad);
        EXPECT_FALSE(c.good);
        EXPECT_EQ(Page().eMode, MODE_BROWSE);
        EXPECT_EQ(Page().u16SelectedCount, 0);
    }
}

TEST_F(DupeTest, DuplicateLinksTheSameRecordAndCountsOnlyNewLinks)
{
    const U32 before = StoredWaypoints();
    At(a, w);
    T_NAV_GROUP_vCopyHighlightedItem(0);
    // w is already linked in b, so the paste adds no link; the total counts only new links, which
    // gives 0 here.
    PasteInto(b); // b already holds w
    EXPECT_EQ(Notes(), Strings{"Total 0 items copied."});
    EXPECT_EQ(Page().eMode, MODE_BROWSE);
    EXPECT_EQ(Page().u16SelectedCount, 0);
    EXPECT_EQ(Page().u16CurrentGroupID, b);

    At(a, a1);
    T_NAV_GROUP_vCopyHighlightedItem(0);
    PasteInto(marks);
    EXPECT_EQ(Notes(), Strings{"Total 1 items copied."});
    EXPECT_TRUE(Holds(a, a1));
    EXPECT_TRUE(Holds(marks, a1));
    // The record count does not change because a1 is now the same record linked from two groups.
    EXPECT_EQ(StoredWaypoints(), before) << "a duplicate is a link";
    // The busy notice raised for the paste must be cleared once the paste ends.
    EXPECT_FALSE(tnavconfirm::s_confirm.bProcessingData) << "busy notice removed";
}

TEST_F(DupeTest, DuplicateIntoAGroupOfTheOtherSharingMakesAConvertedCopy)
{
    At(a, a1);
    T_NAV_GROUP_vCopyHighlightedItem(0);
    // a1 is shared and locked is not, so the paste has to make a copy of the other sharing instead
    // of a link.
    PasteInto(locked);
    EXPECT_EQ(Notes(), Strings{"Total 1 items copied."});
    const U16 copy = Named(locked, "A1");
    ASSERT_NE(copy, NAV_ID_NONE);
    // A different id means a new record; the original stays shared and stays linked in a, as the
    // last two checks show.
    EXPECT_NE(copy, a1);
    EXPECT_TRUE(NotShared(copy));
    EXPECT_TRUE(Holds(a, a1));
    EXPECT_FALSE(NotShared(a1));
}

TEST_F(DupeTest, DuplicatedSelectionWithAGroupCopiesTheRestWithoutTotal)
{
    At(marks);
    // Take selects items with their parents; outer is a group, which a duplicate skips, while w
    // and a1 are still copied.
    Take({{w, a}, {outer, Root()}, {a1, a}});
    T_NAV_GROUP_vCopySelectedItems(0);
    T_NAV_GROUP_vPasteSelectedItems();
    // When a group is left out, only this note is shown and no "Total" line follows.
    EXPECT_EQ(Notes(), Strings{"All items except groups will be copied"});
    EXPECT_TRUE(Holds(marks, w));
    EXPECT_TRUE(Holds(marks, a1));
    EXPECT_FALSE(Holds(marks, outer));
}

TEST_F(DupeTest, DuplicateIntoARouteAppendsOnlyWaypoints)
{
    AtRoute(b, twice);
    // The selection mixes a waypoint, a route and a waypoint from the root; only the two waypoints
    // are appended.
    Take({{a1, a}, {trip, nav}, {loose, Root()}});
    T_NAV_GROUP_vCopySelectedItems(0);
    T_NAV_GROUP_vPasteSelectedItems();
    // twice already held w, x, w; a route may hold the same waypoint more than once, and the new
    // members go on its end in selection order.
    EXPECT_EQ(Members(twice), (std::vector<U16>{w, x, w, a1, loose}));
    EXPECT_EQ(Notes(), Strings{"Total 2 items copied."});
    EXPECT_EQ(Page().u16CurrentGroupID, twice);
}

TEST_F(DupeTest, DuplicateARouteIntoAGroupThroughTheKeys)
{
    At(b, twice);
    T_NAV_GROUP_vDupicateRoute(0);
    At(Root(), a);
    // In paste mode, cursor east on a highlighted group opens that group rather than pasting into
    // the folder that holds it.
    MSG_KEY_CHANGE right = wpm::Key(KEY_CURSOR, CURSOR_EAST);
    EXPECT_TRUE(T_NAV_GROUP_bHandleKeys(&right)) << "a group opens in paste mode";
    EXPECT_EQ(Page().u16CurrentGroupID, a);
    T_NAV_GROUP_vPasteSelectedItems();
    EXPECT_TRUE(Holds(a, twice));
    // The route is now linked in both groups: one record, two links.
    EXPECT_TRUE(Holds(b, twice));
    EXPECT_EQ(Notes(), Strings{"Total 1 items copied."});
}

TEST_F(DupeTest, MoveLinksIntoTheDestinationAndUnlinksFromTheSource)
{
    At(a, a1);
    T_NAV_GROUP_vCutHighlightedItem(0);
    PasteInto(marks);
    EXPECT_EQ(Notes(), Strings{"Total 1 items moved."});
    EXPECT_TRUE(Holds(marks, a1));
    EXPECT_FALSE(Holds(a, a1));

    At(Root(), outer);
    // Moving a group moves its link together with everything below it, so ids below it do not
    // change.
    T_NAV_GROUP_vMoveGroup(0);
    PasteInto(a);
    EXPECT_TRUE(Holds(a, outer));
    EXPECT_FALSE(RootHolds(outer));
    // def sits two levels below outer, so the default group's id must survive the move unchanged.
    EXPECT_EQ(T_NAV_GROUP_DATA_nGetDefaultGroup(), def) << "the default group moved with its parent";
}

TEST_F(DupeTest, MoveIntoItselfOrBelowIsRefusedWhole)
{
    struct Case {
        const char* what;
        U16 dest;
    } cases[] = {{"into itself", outer}, {"into its child", mid}, {"two levels down", def}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        At(c.dest);
        Take({{a1, a}, {outer, Root()}});
        T_NAV_GROUP_vCutSelectedItems(0);
        // The snapshot is taken after the cut so it can show that the refused paste changed no
        // slot.
        const Snapshot before = Snap();
        T_NAV_GROUP_vPasteSelectedItems();
        EXPECT_EQ(Notes(), Strings{"The items cannot be moved into the desired directory."});
        EXPECT_TRUE(Snap().slots == before.slots);
        // The refusal covers the whole selection: a1 could have moved on its own but stays in a.
        EXPECT_TRUE(Holds(a, a1));
        EXPECT_EQ(Page().eMode, MODE_BROWSE);
        EXPECT_EQ(Page().u16SelectedCount, 0);
    }
}

TEST_F(DupeTest, MoveIntoAGroupReachedOnlyThroughAnotherLinkIsRefused)
{
    // MID is also linked in A; its parent field still names OUTER. Moving A
    // into MID would make A contain itself.
    ASSERT_TRUE(T_NAV_GROUP_DATA_bAddLink(a, mid));
    T_NAV_GROUP_pPage()->u16CurrentGroupID = mid;
    At(mid);
    // a is taken from the root and pasted into mid, which after the extra link sits inside a.
    Take({{a, Root()}});
    T_NAV_GROUP_vCutSelectedItems(0);
    T_NAV_GROUP_vPasteSelectedItems();
    EXPECT_EQ(Notes(), Strings{"The items cannot be moved into the desired directory."});
    // a is still linked at the root, so nothing was moved.
    EXPECT_TRUE(RootHolds(a));
}

TEST_F(DupeTest, MovingANotSharedGroupIntoASharedGroupMakesOneSharedCopy)
{
    At(Root(), locked);
    // locked is a not-shared group and marks a shared one, so the move must convert.
    T_NAV_GROUP_vMoveGroup(0);
    PasteInto(marks);
    EXPECT_EQ(Notes(), Strings{"Total 1 items moved."});
    EXPECT_FALSE(RootHolds(locked));
    std::vector<U16> copies;
    // Exactly one group among marks' members means the move made a single copy rather than a link
    // plus a copy.
    for (U16 m : Members(marks))
        if (NAV_bIsGroupId(m))
            copies.push_back(m);
    ASSERT_EQ(copies.size(), 1u);
    const U16 copy = copies[0];
    EXPECT_FALSE(NotShared(copy));
    // The old group is gone once its only link, at the root, has been removed.
    EXPECT_FALSE(Stored(locked)) << "collected once nothing links it";
    const U16 c1 = Named(copy, "NSW1"), c2 = Named(copy, "NSW2"), cr = Named(copy, "NSR");
    ASSERT_NE(c1, NAV_ID_NONE);
    ASSERT_NE(cr, NAV_ID_NONE);
    EXPECT_FALSE(NotShared(c1));
    EXPECT_FALSE(NotShared(cr));
    // The copied route lists the copied waypoints in their original order, not the not-shared
    // originals.
    EXPECT_EQ(Members(cr), (std::vector<U16>{c1, c2})) << "the route names the shared copies";
    EXPECT_FALSE(NotShared(Named(copy, "SW5"))) << "a shared member stays itself";
    // sw5 already has the shared sharing, so it is linked as it is and keeps its id.
    EXPECT_EQ(Named(copy, "SW5"), sw5);
}

TEST_F(DupeTest, MovingANotSharedGroupIntoTheRootLinksItAsItIs)
{
    ASSERT_TRUE(T_NAV_GROUP_DATA_bAddLink(outer, locked));
    // locked is first moved under outer so that the move below starts from a group and ends at the
    // root.
    ASSERT_TRUE(T_NAV_GROUP_DATA_bRemoveLink(Root(), locked));
    At(Root());
    Take({{locked, outer}});
    T_NAV_GROUP_vCutSelectedItems(0);
    T_NAV_GROUP_vPasteSelectedItems();
    EXPECT_EQ(Notes(), Strings{"Total 1 items moved."});
    EXPECT_TRUE(RootHolds(locked));
    EXPECT_FALSE(Holds(outer, locked));
    // Pasting into the root keeps the group's sharing: no copy is made and locked stays not
    // shared.
    EXPECT_TRUE(NotShared(locked));
}

TEST_F(DupeTest, AConvertingMoveOfTheTravelledRouteIsRefused)
{
    NavigateTrip();
    // Drains the notes raised by starting navigation, so only the paste's note is compared.
    Notes();
    struct Case {
        const char* what;
        U16 item, parent;
    } cases[] = {{"travelled route", trip, nav}, {"group holding it", nav, Root()}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // locked is not shared, so moving either item into it would need a converted copy.
        At(locked);
        Take({{c.item, c.parent}, {a1, a}});
        T_NAV_GROUP_vCutSelectedItems(0);
        const auto before = Content();
        T_NAV_GROUP_vPasteSelectedItems();
        EXPECT_EQ(Notes(), Strings{"Some of the selected data is in use and cannot be deleted"});
        EXPECT_TRUE(Clicks().bad);
        // a1 was selected with it and is not moved either: the refusal leaves all content as it
        // was.
        EXPECT_EQ(Content(), before);
    }
}

TEST_F(DupeTest, WaypointsNavigationSteersToOutliveAConvertingMove)
{
    NavigateTrip();
    TargetAndGrid();
    // Adds the man-overboard waypoint to the targets and grid that navigation uses.
    T_NAV_TICK_vSetMOBWaypoint(mob);
    Notes();
    // MARKS (target, grid, MOB) and the active route's N1 go into the
    // not-shared LOCKED: converted copies there, the old records stay.
    At(locked);
    Take({{marks, Root()}, {n1, nav}});
    T_NAV_GROUP_vCutSelectedItems(0);
    T_NAV_GROUP_vPasteSelectedItems();
    // Two items moved: the marks group and n1, each as a converted copy in locked.
    EXPECT_EQ(Notes(), Strings{"Total 2 items moved."});
    EXPECT_NE(Named(locked, "N1"), NAV_ID_NONE);
    EXPECT_FALSE(Holds(nav, n1));
    // The originals stay stored after the move because navigation still uses them.
    for (U16 kept : {n1, tgt, grid, mob})
        EXPECT_TRUE(Stored(kept)) << kept;
    // A garbage collection from the root does not take them either.
    T_NAV_GROUP_DATA_vScanGroupForGarbageCollection(Root());
    for (U16 kept : {n1, tgt, grid, mob})
        EXPECT_TRUE(Stored(kept)) << kept;
    T_NAV_TICK_vSetMOBWaypoint(0xFFFF);
}

TEST_F(DupeTest, CopyOfATreeThatLoopsCopiesEachGroupOnce)
{
    // LOOP1 holds LOOP2 which holds LOOP1 again.
    const U16 l1 = NewGroup("LOOP1", Root(), {nsw3}, true);
    const U16 l2 = NewGroup("LOOP2", l1, {}, true);
    // Linking LOOP1 into LOOP2 closes the loop, so a copy that follows every group member would
    // never end.
    PutMember(l2, l1);
    At(Root());
    // FALSE is passed to the group copy directly, bypassing the menu and paste mode.
    const U16 copy = T_NAV_GROUP_u16CopySelectedGroupContent(l1, marks, FALSE);
    ASSERT_NE(copy, NAV_ID_NONE);
    EXPECT_TRUE(Holds(marks, copy));
    std::vector<U16> sub;
    for (U16 m : Members(copy))
        if (NAV_bIsGroupId(m))
            sub.push_back(m);
    // Exactly one subgroup: the copy of LOOP2.
    ASSERT_EQ(sub.size(), 1u);
    EXPECT_EQ(Named(copy, "NSW3") != NAV_ID_NONE, true);
    // The copy of LOOP2 holds no group, so the link back to LOOP1 was not followed a second time.
    for (U16 m : Members(sub[0]))
        EXPECT_FALSE(NAV_bIsGroupId(m)) << "the loop back is not copied again";
}

TEST_F(DupeTest, AGroupCopyThatRunsOutOfRoomLeavesTheStoreAsItWas)
{
    // LOCKED needs two waypoint copies; only one slot is left.
    // Room for the copy's header, its body and one waypoint, not two.
    FillSlots(3, false);
    At(Root());
    const auto before = Content();
    const U16 def0 = T_NAV_GROUP_DATA_nGetDefaultGroup();
    // NAV_ID_NONE reports the failed copy; the parts already written must be taken back.
    EXPECT_EQ(T_NAV_GROUP_u16CopySelectedGroupContent(locked, marks, FALSE), NAV_ID_NONE);
    EXPECT_EQ(Content(), before);
    // The default group is unchanged too, so the failed copy left no trace of its own.
    EXPECT_EQ(T_NAV_GROUP_DATA_nGetDefaultGroup(), def0);
}

// A converting move copies the group, then lets the old one go: a member
// whose link into the copy cannot be written would be lost with it. The
// copy is taken back and the group stays where it was, with the store's
// note; two starts later it still holds its member. The member is a track
// (linked as it is) or a waypoint (linked as a converted copy).
TEST_F(DupeTest, AMoveWhoseMemberLinkCannotBeWrittenLeavesTheGroupWhereItWas)
{
    // Held for the whole test, so the store's failed-save note is recorded and can be found among
    // Notes().
    navfaults::StoreNotesTo storeNotes(T_NAV_ALARM_vSetNavUIRawNote);
    const struct Case {
        const char* what;
        const char* group;         // the group moved
        std::function<U16()> make; // its member, stored and linked nowhere yet
        // Slots the copy takes before its member's body: 1 for the track, 2 for the waypoint.
        U32 slotsBefore;           // slots the copy takes before the body its link writes
    } cases[] = {
        {"a track", "TRACKS",
         [] {
             // unique_ptr frees the TRACK when the lambda returns, after T_NAV_nAddTrack has been
             // handed its pointer.
             std::unique_ptr<TRACK> t(new TRACK{});
             U_NAV_vClearTrack(&t->sHeader);
             // Five points along y = 300 at x = 0, 100, 200, 300 and 400.
             for (S32 i = 0; i < 5; i++)
                 U_NAV_vAddTrackPoint(t.get(), POINT{i * 100, 300}, 0, FALSE);
             return TrackId(T_NAV_nAddTrack(t.get(), 1400000000, "SHORE", FALSE));
         },
         1},
        {"a waypoint", "BUOYS",
         [] {
             WAYPOINT w = Wpt("BUOY", 123000, 456, false);
             return T_NAV_nAddWaypoint(&w, TRUE);
         },
         2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Resets the page between cases so the second case does not start in the first one's mode.
        wpm::ResetPage();
        const U16 member = c.make();
        ASSERT_TRUE(Stored(member));
        // The group is created with the member as its only link; the member was linked nowhere
        // before this.
        const U16 g = NewGroup(c.group, Root(), {member});
        // The copy goes below LOCKED, not shared: its slots are taken from
        // the top down.
        std::vector<U32> top;
        // Walks from the highest slot down, skipping used ones, until top holds slotsBefore + 1
        // free slots; slot 0 is never taken. For the waypoint case, with slotsBefore 2, top.back()
        // is the third free slot from the top.
        for (U32 s = NAV_MAX_WAYPOINTS - 1; s > 0 && top.size() <= c.slotsBefore; s--)
            if (T_NAV_pGetWaypoint(s)->u8Status == WPT_STATUS_FREE)
                top.push_back(s);
        navfaults::BlockedFiles blocked;
        // Blocking that slot's file makes the member's link write fail while the slots before it
        // are written; the case stops if the block cannot be set up.
        ASSERT_NO_FATAL_FAILURE(blocked.Block(Path("wpts", top.back())));
        At(Root(), g);
        T_NAV_GROUP_vMoveGroup(0);
        // Drains notes from the move menu, so the notes read after the paste come from the paste
        // alone.
        Notes();
        PasteInto(locked);
        const Strings notes = Notes();
        EXPECT_NE(std::find(notes.begin(), notes.end(), "Could not save navigation data"), notes.end());
        // The last note reports nothing moved, after the store's failed-save note.
        EXPECT_EQ(notes.back(), "Total 0 items moved.");
        // What a start would find: the group where it was, with its member.
        auto inPlace = [&] {
            EXPECT_TRUE(Stored(member));
            if (!Stored(g) || !RootHolds(g))
                return testing::AssertionFailure() << "the group is gone from the root";
            EXPECT_EQ(Members(g), std::vector<U16>{member});
            return testing::AssertionSuccess();
        };
        if (!inPlace()) {
            ADD_FAILURE() << "in the run";
            // With the group already lost, the restart checks would only repeat the same failure.
            continue;
        }
        // Lifting the block lets the restarts read every file again.
        blocked.Lift();
        // Two starts in a row: the group and its member must be found on each, not only on the
        // first.
        for (int start = 1; start <= 2; ++start) {
            SCOPED_TRACE(start);
            Restart();
            EXPECT_TRUE(inPlace());
        }
    }
}

TEST_F(DupeTest, ADuplicateThatCannotBeConvertedIsNotCounted)
{
    // No free slot is left, so the converted copy cannot be written at all.
    FillSlots(0, true);
    At(a, a1);
    T_NAV_GROUP_vCopyHighlightedItem(0);
    PasteInto(locked);
    // A conversion that fails is not counted, and no A1 appears in locked.
    EXPECT_EQ(Notes(), Strings{"Total 0 items copied."});
    EXPECT_EQ(Named(locked, "A1"), NAV_ID_NONE);
}

TEST_F(DupeTest, AddRemoveStartsEditingTheGroup)
{
    At(Root(), outer);
    // Add/remove on a group opens it for editing in place of paste mode.
    T_NAV_GROUP_vAddRemoveGroup(0);
    EXPECT_EQ(Page().eMode, MODE_EDIT_GROUP);
    EXPECT_EQ(Page().u16CurrentEditGroupID, outer);
    EXPECT_STREQ(Page().strLowSelectionBarText, "Save OUTER");
    EXPECT_STREQ(Page().strInstructionText, "Edit Group: OUTER, then select Save");
}

} // namespace

namespace {

// -1 until the thread runs; 1 if it took the lock, 0 if not.
std::atomic<int> g_otherTaskLocked{-1};

// The busy notice's wait: another thread tries the store's lock meanwhile.
void TryLockFromAnotherThread(TICKS)
{
    // The test thread already holds the lock twice, so only an attempt from another thread shows
    // whether the lock is free.
    std::thread t([] {
        const ERC rc = L_MUTEX_Lock(RES_NAV_DATA);
        g_otherTaskLocked = rc == 0 ? 1 : 0;
        if (rc == 0)
            L_MUTEX_Unlock(RES_NAV_DATA);
    });
    // Joining makes sure the result is written before the caller reads it.
    t.join();
}

TEST_F(DupeTest, PasteGivesUpTheStoreLockOnlyWhileTheBusyNoticeStarts)
{
    At(a, a1);
    T_NAV_GROUP_vCopyHighlightedItem(0);
    At(marks);
    // Putting this in the busy notice's wait makes the lock attempt run at the moment the notice
    // starts.
    tnavconfirm::s_confirm.pfnWait = TryLockFromAnotherThread;
    {
        // Held twice, as a menu action under the menu's own lock.
        L_MUTEX_Scope<RES_NAV_DATA> outer, inner;
        T_NAV_GROUP_vPasteSelectedItems();
        EXPECT_EQ(g_otherTaskLocked.load(), 1) << "the view task could not have drawn the notice";
        g_otherTaskLocked = -1;
        // A direct attempt after the paste fails, showing both levels were taken back.
        TryLockFromAnotherThread(0);
        EXPECT_EQ(g_otherTaskLocked.load(), 0) << "both levels are held again after the start";
    }
    // Restores the wait so later tests do not start threads.
    tnavconfirm::s_confirm.pfnWait = nullptr;
    EXPECT_TRUE(Holds(marks, a1));
}

} // namespace

namespace {

TEST_F(DupeTest, TheStoresCopyHookConvertsOnlyInTheLinkingModes)
{
    struct Case {
        GROUP_MGR_MODE mode;
        bool converts;
    } cases[] = {{MODE_BROWSE, true},        {MODE_EDIT_GROUP, true}, {MODE_EDIT_ROUTE, true},
                 {MODE_PASTE, true},         {MODE_MULTI_SELECT, false}, {MODE_SEARCH, false},
                 {MODE_WAYPOINTSETTINGS, false}};
    At(Root());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        Page().eMode = c.mode;
        // TRUE with locked and a1: locked is not shared and a1 is, so a converting mode returns a
        // new id.
        const U16 got = T_NAV_GROUP_u16CopyContentForAddLink(TRUE, locked, a1);
        EXPECT_EQ(got != a1, c.converts);
        if (c.converts) {
            EXPECT_TRUE(NotShared(got));
            // Deleting the copy each time stops copies from piling up in the store across cases.
            EXPECT_TRUE(T_NAV_bDeleteWaypoint(got, FALSE));
        }
    }
    Page().eMode = MODE_BROWSE;
    EXPECT_EQ(T_NAV_GROUP_u16CopyContentForAddLink(TRUE, locked, nsw1), nsw1) << "same sharing: itself";
    EXPECT_EQ(T_NAV_GROUP_u16CopyContentForAddLink(TRUE, locked, trk), trk) << "tracks have no sharing";
    // A route id with no stored record yields NAV_ID_NONE rather than an id.
    EXPECT_EQ(T_NAV_GROUP_u16CopyContentForAddLink(TRUE, locked, (U16)(NAV_ID_ROUTE_BASE + 30)), NAV_ID_NONE)
        << "a missing route";
}

} // namespace
