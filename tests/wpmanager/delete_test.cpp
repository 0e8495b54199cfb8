// Deletion: one instance, all instances, a multi-selection and removal from
// an edited group; the refusals while navigation uses an item, the default
// group reset, and that a refused deletion leaves the store as it was.
#include "wpmanager/wpm_store_support.h"

#include <atomic>
#include <thread>

#include "navigation/t_nav.h"

namespace {

using Strings = std::vector<std::string>;

class DeleteTest : public WpmStoreTest {
protected:
    // Routes are stored under "rtes" by their route index; every other id is stored under "wpts"
    // by the id itself.
    std::string File(U16 id) const
    {
        if (NAV_bIsRouteId(id))
            return Path("rtes", NAV_u32RouteIndex(id));
        return Path("wpts", id);
    }
    // Selects as the row menu does, in the directory it is listed in.
    void Select(U16 dir, U16 item)
    {
        // At places the page in dir on item, and row 0 is then selected as the row menu would
        // select it.
        At(dir, item);
        T_NAV_GROUP_vSelectItem(0);
    }
    static U32 Sndg()
    {
        // The fetch result is ignored, so a missing SNDG reads as 0.
        U32 v = 0;
        H_DATABASE_bFetchU32(FCID_SNDG, &v, nullptr, nullptr);
        return v;
    }
};

TEST_F(DeleteTest, SelectedRemovesOneInstanceAllInstancesRemovesEveryLink)
{
    At(a, w);
    // Deleting one instance unlinks W only from A; W stays linked in B and stays stored.
    T_NAV_GROUP_vDeleteWaypointEX(0);
    EXPECT_EQ(Question(), "Delete Waypoint?");
    Answer(true);
    EXPECT_FALSE(Holds(a, w));
    EXPECT_TRUE(Holds(b, w));
    EXPECT_TRUE(Stored(w));
    EXPECT_EQ(List(), (std::vector<U16>{a1}));

    At(b, w);
    // All instances removes W from B and from both places in the route twice, then drops the
    // record and its file.
    T_NAV_GROUP_vDeleteAllInstancesWaypoint(0);
    EXPECT_EQ(Question(), "Delete All Waypoint Instances?");
    EXPECT_TRUE(Clicks().good);
    Answer(true);
    EXPECT_FALSE(Holds(b, w));
    EXPECT_EQ(Members(twice), (std::vector<U16>{x})) << "both occurrences in the route";
    EXPECT_FALSE(Stored(w));
    EXPECT_FALSE(Exists(File(w)));
    EXPECT_EQ(List(), (std::vector<U16>{twice}));
}

TEST_F(DeleteTest, NoKeepsEverything)
{
    const Snapshot before = Snap();
    At(a, w);
    T_NAV_GROUP_vDeleteWaypointEX(0);
    Answer(false);
    At(b, twice);
    T_NAV_GROUP_vDeleteAllInstancesRoute(0);
    // The route question has a space before '?', and the expectation matches it exactly.
    EXPECT_EQ(Question(), "Delete All Route Instances ?");
    Answer(false);
    const Snapshot after = Snap();
    EXPECT_EQ(after.slots, before.slots);
    EXPECT_EQ(after.routes, before.routes);
}

TEST_F(DeleteTest, SelectedInARouteThatPassesTwiceRemovesTheFirstOccurrence)
{
    AtRoute(b, twice);
    // The second W row is highlighted, yet the first occurrence in the route is the one removed,
    // leaving x then w.
    Page().u16HighlightIndex = 2; // the second W row
    ASSERT_EQ(T_NAV_GROUP_u16HighlightedItem(), w);
    T_NAV_GROUP_vDeleteWaypointEX(0);
    Answer(true);
    EXPECT_EQ(Members(twice), (std::vector<U16>{x, w}));
}

struct OneCase {
    const char* name;
    void (*ex)(U32);
    const char* question;
    bool collected; // the record goes at once
};

class DeleteOne : public DeleteTest, public ::testing::WithParamInterface<OneCase> {};

TEST_P(DeleteOne, UnlinksFromTheCurrentDirectory)
{
    const OneCase& c = GetParam();
    // The item follows the function: the route twice in B, the track trk in the root, or the
    // waypoint loose in the root.
    const U16 item = c.ex == T_NAV_GROUP_vDeleteRouteEX ? twice : c.ex == T_NAV_GROUP_vDeleteTrackEX ? trk : loose;
    const U16 dir = item == twice ? b : Root();
    At(dir, item);
    c.ex(0);
    EXPECT_EQ(Question(), c.question);
    Answer(true);
    EXPECT_FALSE(Holds(dir, item));
    // Only a route record goes at once; a waypoint or track stays stored until the scan below
    // collects it.
    EXPECT_EQ(Stored(item), !c.collected);
    EXPECT_TRUE(T_NAV_pTaskState()->bUpdateHideStatus);
    T_NAV_GROUP_DATA_vScanGroupForGarbageCollection(Root());
    EXPECT_FALSE(Stored(item));
}

INSTANTIATE_TEST_SUITE_P(Kinds, DeleteOne,
                         ::testing::Values(OneCase{"Waypoint", T_NAV_GROUP_vDeleteWaypointEX, "Delete Waypoint?", false},
                                           OneCase{"Route", T_NAV_GROUP_vDeleteRouteEX, "Delete Route?", true},
                                           OneCase{"Track", T_NAV_GROUP_vDeleteTrackEX, "Delete Track?", false}),
                         [](const ::testing::TestParamInfo<OneCase>& i) { return std::string(i.param.name); });

TEST_F(DeleteTest, AnItemOfAnotherKindOnTheRowDoesNothing)
{
    At(a, w);
    // W is a waypoint, so the route, group and track deletions and the route all-instances
    // deletion all leave it alone and ask nothing.
    T_NAV_GROUP_vDeleteRouteEX(0);
    T_NAV_GROUP_vDeleteGroupEX(0);
    T_NAV_GROUP_vDeleteTrackEX(0);
    T_NAV_GROUP_vDeleteAllInstancesRoute(0);
    EXPECT_EQ(Question(), "");
    T_NAV_GROUP_vDeleteAllInstancesFromGroup(Root(), a); // never a group
    T_NAV_GROUP_vDeleteAllInstancesFromGroup(w, a1);     // nor from a waypoint
    EXPECT_TRUE(Holds(Root(), a));
    EXPECT_TRUE(Holds(a, a1));
}

TEST_F(DeleteTest, WaypointOfTheNavigatedRouteIsRefusedBeforeAnyQuestion)
{
    NavigateTrip();
    // This Notes() call takes any earlier notes, so each check sees only the refusal note.
    Notes();
    for (auto ex : {T_NAV_GROUP_vDeleteWaypointEX, T_NAV_GROUP_vDeleteAllInstancesWaypoint}) {
        At(nav, n2);
        ex(0);
        EXPECT_EQ(Question(), "");
        EXPECT_EQ(Notes(), (Strings{"Waypoint cannot be deleted because it is used in a route"}));
        EXPECT_TRUE(Clicks().bad);
    }
    EXPECT_TRUE(Holds(nav, n2));
}

TEST_F(DeleteTest, NavigatedRouteIsRefusedAfterTheQuestion)
{
    NavigateTrip();
    Notes();
    for (auto ex : {T_NAV_GROUP_vDeleteRouteEX, T_NAV_GROUP_vDeleteAllInstancesRoute}) {
        At(nav, trip);
        ex(0);
        EXPECT_NE(Question(), "");
        // Discards the click made when the question appeared, so the check after the answer sees
        // only the refusal's click.
        Clicks();
        Answer(true);
        EXPECT_EQ(Notes(), (Strings{"This Route is in use and cannot be deleted"}));
        EXPECT_TRUE(Clicks().bad);
        EXPECT_TRUE(Holds(nav, trip));
        EXPECT_TRUE(Stored(trip));
    }
}

TEST_F(DeleteTest, DeletingTheDefaultGroupResetsItToTheRoot)
{
    At(mid, def);
    T_NAV_GROUP_vDeleteGroupEX(0);
    EXPECT_EQ(Question(), "Delete Group?");
    Answer(true);
    // The default group is reset to the root and SNDG is written too; its member d1 goes with it,
    // while its parent mid stays.
    EXPECT_EQ(Notes(), (Strings{"The default group will be deleted and reset to Home."}));
    EXPECT_EQ(T_NAV_GROUP_DATA_nGetDefaultGroup(), Root());
    EXPECT_EQ(Sndg(), Root());
    EXPECT_FALSE(Stored(def));
    EXPECT_FALSE(Stored(d1)) << "collected with its group";
    EXPECT_TRUE(Stored(mid));
}

TEST_F(DeleteTest, DeletingAGroupTwoLevelsAboveTheDefaultResetsItOnce)
{
    // outer holds mid, which holds the default group, and the reset note is still given only once.
    At(Root(), outer);
    T_NAV_GROUP_vDeleteGroupEX(0);
    Answer(true);
    EXPECT_EQ(Notes(), (Strings{"The default group will be deleted and reset to Home."}));
    EXPECT_EQ(T_NAV_GROUP_DATA_nGetDefaultGroup(), Root());
    EXPECT_EQ(Sndg(), Root());
    for (U16 id : {outer, mid, def, d1})
        EXPECT_FALSE(Stored(id));
    // The reset survives a restart: the root found again is the root.
    const U16 root = Root();
    Restart();
    EXPECT_EQ(Root(), root);
    EXPECT_EQ(T_NAV_GROUP_DATA_nGetDefaultGroup(), root);
}

TEST_F(DeleteTest, AGroupStillLinkedElsewhereKeepsItsParent)
{
    // A is also linked in B, so removing it from the root leaves its records and a parent link in
    // its header.
    ASSERT_TRUE(T_NAV_GROUP_DATA_bAddLink(b, a)); // A in the root and in B
    At(Root(), a);
    T_NAV_GROUP_vDeleteGroupEX(0);
    Answer(true);
    EXPECT_FALSE(Holds(Root(), a));
    EXPECT_TRUE(Holds(b, a));
    EXPECT_TRUE(Stored(a) && Stored(a1));
    EXPECT_NE(T_NAV_pGetGroupSlot(a)->header.u16ParentIndex, NAV_ID_NONE);
    // A header without a parent would be taken for the root at the next start.
    const U16 root = Root();
    Restart();
    EXPECT_EQ(Root(), root);
    EXPECT_TRUE(Stored(a1));
}

TEST_F(DeleteTest, MultiSelectionDeletedAfterConfirmation)
{
    At(Root());
    T_NAV_GROUP_vSelectMultipleAndDelete(0);
    // W is chosen in A but is also linked in B, so only the link goes, while a1 and loose are
    // collected along with a1's file.
    Select(a, w);
    Select(a, a1);
    Select(Root(), loose);
    Page().pfnMultiSelectDone();
    EXPECT_EQ(Question(), "Confirm deletion");
    Answer(true);
    EXPECT_FALSE(Holds(a, w));
    EXPECT_TRUE(Stored(w)) << "still in B";
    EXPECT_FALSE(Stored(a1));
    EXPECT_FALSE(Stored(loose));
    EXPECT_FALSE(Exists(File(a1)));
    // A confirmed deletion returns the page to browsing with no selection and no busy notice left
    // up.
    EXPECT_EQ(Page().eMode, MODE_BROWSE);
    EXPECT_EQ(Page().u16SelectedCount, 0);
    EXPECT_FALSE(T_NAV_bIsBusyNotice());
}

TEST_F(DeleteTest, MultiSelectionWithTheDefaultGroupResetsIt)
{
    T_NAV_GROUP_vSelectMultipleAndDelete(0);
    Select(Root(), outer);
    Page().pfnMultiSelectDone();
    Answer(true);
    EXPECT_EQ(Notes(), (Strings{"The default group will be deleted and reset to Home."}));
    EXPECT_EQ(T_NAV_GROUP_DATA_nGetDefaultGroup(), Root());
    EXPECT_FALSE(Stored(def));
}

TEST_F(DeleteTest, AnsweringNoKeepsTheSelectionForAnotherDone)
{
    T_NAV_GROUP_vSelectMultipleAndDelete(0);
    Select(a, a1);
    Page().pfnMultiSelectDone();
    // The key handler forgets the done action once it ran.
    Page().pfnMultiSelectDone = nullptr;
    Page().eMultiSelectMode = GROUP_MULTI_SELECT_INVALID;
    // Answering no puts the done action and the delete mode back, so the same selection can be
    // confirmed again.
    Answer(false);
    EXPECT_EQ(Page().pfnMultiSelectDone, T_NAV_GROUP_vDeleteSelectedConfirm);
    EXPECT_EQ(Page().eMultiSelectMode, GROUP_MULTI_SELECT_DELETE);
    EXPECT_EQ(Page().u16SelectedCount, 1);
    EXPECT_TRUE(Stored(a1));
}

// Ways to delete a selection or a group holding what navigation uses.
enum class Way { DoneYes, OptionsMenu, GroupDelete };
// The refusal is tried through each of the three ways, with either the trip being navigated or an
// MOB route.
struct InUseCase {
    const char* name;
    Way path;
    bool mobRoute; // MOB navigation instead of the trip
};

class DeleteInUse : public DeleteTest, public ::testing::WithParamInterface<InUseCase> {};

TEST_P(DeleteInUse, IsRefusedAndTheStoreStaysAsItWas)
{
    const InUseCase& c = GetParam();
    // The MOB route uses the mob waypoint in MARKS, so MARKS is the group in use; otherwise NAV
    // holds the navigated trip.
    const U16 group = c.mobRoute ? marks : nav;
    if (c.mobRoute)
        T_NAV_ROUTE_vStartMOBRoute(mob, 1600000000);
    else
        NavigateTrip();
    // The snapshot is taken after navigation starts, so only the deletion attempt can change the
    // store.
    const Snapshot before = Snap();
    Notes();
    if (c.path == Way::GroupDelete) {
        At(Root(), group);
        T_NAV_GROUP_vDeleteGroupEX(0);
        Answer(true);
    } else {
        T_NAV_GROUP_vSelectMultipleAndDelete(0);
        Select(Root(), loose);
        Select(Root(), group);
        if (c.path == Way::DoneYes) {
            Page().pfnMultiSelectDone();
            Answer(true);
            // After the refusal the done action stays installed, so the selection can be retried.
            EXPECT_EQ(Page().pfnMultiSelectDone, T_NAV_GROUP_vDeleteSelectedConfirm);
        } else {
            T_NAV_GROUP_vDeleteSelectedItems(0);
        }
        EXPECT_EQ(Page().u16SelectedCount, 2) << "the selection still on screen";
    }
    EXPECT_EQ(Notes(), (Strings{"Some of the selected data is in use and cannot be deleted"}));
    EXPECT_TRUE(Clicks().bad);
    const Snapshot after = Snap();
    EXPECT_EQ(after.slots, before.slots);
    EXPECT_EQ(after.routes, before.routes);
    EXPECT_EQ(after.tracks, before.tracks);
}

INSTANTIATE_TEST_SUITE_P(Paths, DeleteInUse,
                         ::testing::Values(InUseCase{"DoneYes", Way::DoneYes, false},
                                           InUseCase{"OptionsMenu", Way::OptionsMenu, false},
                                           InUseCase{"GroupDelete", Way::GroupDelete, false},
                                           InUseCase{"OptionsMenuMob", Way::OptionsMenu, true},
                                           InUseCase{"GroupDeleteMob", Way::GroupDelete, true}),
                         [](const ::testing::TestParamInfo<InUseCase>& i) { return std::string(i.param.name); });

TEST_F(DeleteTest, TargetAndGridStayWhileNavigationRefersToThem)
{
    TargetAndGrid();
    for (Way path : {Way::GroupDelete, Way::OptionsMenu}) {
        SCOPED_TRACE(path == Way::GroupDelete ? "group" : "options menu");
        // A new group M2 also links the target and the grid; it is deleted through both ways,
        // while the two items stay stored because MARKS still holds them.
        const U16 g = NewGroup("M2", Root(), {tgt, grid});
        if (path == Way::GroupDelete) {
            At(Root(), g);
            T_NAV_GROUP_vDeleteGroupEX(0);
            Answer(true);
        } else {
            T_NAV_GROUP_vSelectMultipleAndDelete(0);
            Select(Root(), g);
            T_NAV_GROUP_vDeleteSelectedItems(0);
            // The options-menu way leaves collection to the scan, so it is run before checking.
            T_NAV_GROUP_DATA_vScanGroupForGarbageCollection(Root());
        }
        EXPECT_FALSE(Stored(g));
        EXPECT_TRUE(Stored(tgt) && Stored(grid)) << "still in MARKS";
    }
    // Linked nowhere now: kept while referred to, collected after.
    At(Root(), marks);
    T_NAV_GROUP_vDeleteGroupEX(0);
    Answer(true);
    // Deleting MARKS collects mob, which nothing navigates to, but keeps the target and the grid
    // while ITWP and IGWP still name them.
    EXPECT_FALSE(Stored(marks));
    EXPECT_FALSE(Stored(mob)) << "not navigating to it";
    EXPECT_TRUE(Stored(tgt));
    EXPECT_TRUE(Stored(grid));
    EXPECT_TRUE(Exists(File(tgt)));
    // Setting ITWP and IGWP to NAV_ID_NONE removes the last references, so the next scan collects
    // both.
    H_DATABASE_bUpdateValueU32(FCID_ITWP, NAV_ID_NONE, P_NORMAL);
    H_DATABASE_bUpdateValueU32(FCID_IGWP, NAV_ID_NONE, P_NORMAL);
    T_NAV_GROUP_DATA_vScanGroupForGarbageCollection(Root());
    EXPECT_FALSE(Stored(tgt));
    EXPECT_FALSE(Stored(grid));
}

// A man-overboard waypoint deleted in the manager, the unit going off before
// anything collects it: it stays deleted over two starts.
TEST_F(DeleteTest, AManOverboardWaypointDeletedInTheManagerStaysDeleted)
{
    At(marks, mob);
    T_NAV_GROUP_vDeleteWaypointEX(0);
    Answer(true);
    ASSERT_FALSE(Holds(marks, mob));
    // Restarting twice checks that neither start brings the record, its file or a root link back,
    // while the target stays in MARKS.
    for (int start = 1; start <= 2; start++) {
        SCOPED_TRACE("start " + std::to_string(start));
        Restart();
        EXPECT_FALSE(Stored(mob));
        EXPECT_FALSE(Exists(File(mob)));
        EXPECT_FALSE(Holds(Root(), mob));
        EXPECT_TRUE(Stored(tgt) && Holds(marks, tgt));
    }
}

TEST_F(DeleteTest, AllInstancesOfATrackUnlinksWithoutCollecting)
{
    ASSERT_TRUE(T_NAV_GROUP_DATA_bAddLink(a, trk));
    At(a, trk);
    // A track's all-instances deletion asks nothing and only unlinks it from A and the root; the
    // record stays until the scan.
    T_NAV_GROUP_vDeleteAllInstancesTrack(0);
    EXPECT_EQ(Question(), "");
    EXPECT_FALSE(Holds(a, trk));
    EXPECT_FALSE(Holds(Root(), trk));
    EXPECT_TRUE(Stored(trk));
    T_NAV_GROUP_DATA_vScanGroupForGarbageCollection(Root());
    EXPECT_FALSE(Stored(trk));
}

TEST_F(DeleteTest, AllInstancesEndsOverALoopingTree)
{
    // A links B's parent chain back: A holds B, B holds A.
    ASSERT_TRUE(T_NAV_GROUP_DATA_bAddLink(a, b));
    // Writes a into one item slot of B's first body block, so B holds A as well as A holding B.
    T_NAV_pGetGroupSlot(T_NAV_pGetGroupSlot(b)->header.u16FirstBodyIndex)->body.u16Item[7] = a;
    // The call must still return and remove W from both groups and from the route.
    T_NAV_GROUP_vDeleteAllInstancesFromGroup(a, w);
    EXPECT_FALSE(Holds(a, w));
    EXPECT_FALSE(Holds(b, w));
    EXPECT_EQ(Members(twice), (std::vector<U16>{x}));
}

TEST_F(DeleteTest, RemovalFromTheEditedGroupIsRecordedForUndo)
{
    At(a, a1);
    Page().eMode = MODE_EDIT_GROUP;
    Page().u16CurrentEditGroupID = a;
    Page().u32GroupEditUndoListCount = 0;
    // A right press in edit-group mode on a1 asks to delete it; a yes answer unlinks and collects
    // a1 and records one undo entry.
    const MSG_KEY_CHANGE right = wpm::Key(KEY_CURSOR, CURSOR_EAST);
    T_NAV_GROUP_vInstallHooks();
    EXPECT_TRUE(T_NAV_GROUP_bHandleKeys(&right));
    EXPECT_EQ(Question(), "Delete Waypoint?");
    Answer(true);
    EXPECT_FALSE(Holds(a, a1));
    EXPECT_FALSE(Stored(a1));
    ASSERT_EQ(Page().u32GroupEditUndoListCount, 1u);
    // The undo entry is the item id with the top bit set, 0x80000000 | a1.
    EXPECT_EQ(Page().au32GroupEditUndoList[0], 0x80000000u | a1);
    EXPECT_EQ(List(), (std::vector<U16>{w}));
}

TEST_F(DeleteTest, RemovalOfTheTravelledRouteFromTheEditedGroupIsRefused)
{
    NavigateTrip();
    At(nav, trip);
    Page().eMode = MODE_EDIT_GROUP;
    Page().u16CurrentEditGroupID = nav;
    Notes();
    // The removal is refused with the route-in-use note, so the link stays and no undo entry is
    // written.
    T_NAV_GROUP_vRemoveItemConfirm();
    EXPECT_EQ(Notes(), (Strings{"This Route is in use and cannot be deleted"}));
    EXPECT_TRUE(Holds(nav, trip));
    EXPECT_EQ(Page().u32GroupEditUndoListCount, 0u);
}

TEST_F(DeleteTest, AllInstancesAnswerReadsThePageUnderTheStoreLock)
{
    At(a, w);
    T_NAV_GROUP_vDeleteAllInstancesWaypoint(0);
    // The yes action of the head confirmation is called on another thread while the test holds the
    // RES_NAV_DATA mutex.
    const MESSAGEBOX_ACTION yes = T_MESSAGEBOX_pHeadConf()->pYes;
    std::atomic<bool> done{false};
    std::thread answer;
    {
        // Another task holds the store and changes the page meanwhile.
        L_MUTEX_Scope<RES_NAV_DATA> held;
        answer = std::thread([&] {
            yes();
            done = true;
        });
        // Waits up to about 100 ms (20 x 5 ms); the answer must not finish while the lock is held.
        for (int i = 0; i < 20 && !done; i++)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        EXPECT_FALSE(done) << "the answer ran while another task held the store";
        // The page is moved onto a1 in A before the lock is released, so the answer must read the
        // row only after it has the lock.
        T_NAV_GROUP_bEnterDirectory(a, a1);
    }
    answer.join();
    // The row as it was once the answer had the lock, not a stale read.
    EXPECT_FALSE(Stored(a1));
    EXPECT_TRUE(Stored(w));
    EXPECT_TRUE(Holds(a, w));
}

} // namespace
