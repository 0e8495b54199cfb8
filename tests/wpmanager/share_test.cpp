// Share, lock, hide and show: converted copies replace items in their
// group, old records go when nothing refers to them, what navigation uses is
// never replaced, hide flags and track bits, the all-items variants with the
// man-overboard waypoint and a store that runs out of room.
#include "wpmanager/wpm_dupe_support.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>

#include "core/h_items.h"
#include "navigation/t_nav.h"
#include "navigation/t_nav_alarm.h"
#include "navigation/t_nav_tick.h"

namespace {

using Strings = std::vector<std::string>;

class ShareTest : public WpmDupeTest {
protected:
    void Lock(U16 item, U16 parent)
    {
        Take({{item, parent}});
        T_NAV_GROUP_vNoShareSelectedItems(0);
    }
    void Share(U16 item, U16 parent)
    {
        Take({{item, parent}});
        T_NAV_GROUP_vShareSelectedItems(0);
    }
    // The not-shared copy in the root of a waypoint named so.
    static U16 LockedCopy(const char* name)
    {
        for (U16 m : RootMembers()) {
            char n[24];
            T_NAV_GROUP_vItemName(m, n, sizeof n);
            if (strcmp(n, name) == 0 && NotShared(m))
                return m;
        }
        return NAV_ID_NONE;
    }
    static U32 Setting(FOURCHARID id)
    {
        U32 v = 0xFFFFFFFF;
        H_DATABASE_bFetchU32(id, &v, nullptr, nullptr);
        return v;
    }
};

TEST_F(ShareTest, LockingAWaypointOnlyInTheRootReplacesItThere)
{
    At(Root());
    const std::string file = Path("wpts", loose);
    ASSERT_TRUE(Exists(file));
    Lock(loose, Root());
    const U16 copy = LockedCopy("LOOSE");
    ASSERT_NE(copy, NAV_ID_NONE);
    EXPECT_FALSE(RootHolds(loose));
    EXPECT_FALSE(Stored(loose)) << "the shared record is deleted";
    EXPECT_FALSE(Exists(file));
    EXPECT_EQ(Page().eMode, MODE_BROWSE);
    EXPECT_EQ(Page().u16CurrentGroupID, Root());
    EXPECT_EQ(Page().u16SelectedCount, 0);
    EXPECT_FALSE(tnavconfirm::s_confirm.bProcessingData);
}

TEST_F(ShareTest, LockingInTheRootKeepsTheRecordOtherGroupsHold)
{
    ASSERT_TRUE(T_NAV_GROUP_DATA_bAddLink(Root(), a1));
    At(Root());
    Lock(a1, Root());
    EXPECT_NE(LockedCopy("A1"), NAV_ID_NONE);
    EXPECT_FALSE(RootHolds(a1));
    EXPECT_TRUE(Holds(a, a1)) << "the shared group keeps the shared record";
    EXPECT_TRUE(Stored(a1));
}

TEST_F(ShareTest, AWaypointAStoredRouteUsesStaysForTheRoute)
{
    // X is used by the route TWICE, and linked in the root only.
    ASSERT_TRUE(T_NAV_GROUP_DATA_bAddLink(Root(), x));
    At(Root());
    Lock(x, Root());
    EXPECT_NE(LockedCopy("X"), NAV_ID_NONE);
    EXPECT_TRUE(Stored(x));
    EXPECT_EQ(Members(twice), (std::vector<U16>{w, x, w}));
}

TEST_F(ShareTest, SharingANotSharedDefaultGroupMovesTheDefaultToItsCopy)
{
    ASSERT_TRUE(T_NAV_GROUP_DATA_bSetDefaultGroup(locked));
    At(Root());
    Share(locked, Root());
    EXPECT_FALSE(RootHolds(locked));
    const U16 copy = Named(Root(), "LOCKED");
    ASSERT_NE(copy, NAV_ID_NONE);
    EXPECT_FALSE(NotShared(copy));
    EXPECT_EQ(T_NAV_GROUP_DATA_nGetDefaultGroup(), copy);
    const U16 r = Named(copy, "NSR");
    ASSERT_NE(r, NAV_ID_NONE);
    EXPECT_FALSE(NotShared(r));
    for (U16 p : Members(r))
        EXPECT_FALSE(NotShared(p));
    EXPECT_FALSE(Stored(locked));
}

TEST_F(ShareTest, AnItemInAGroupOfTheOtherSharingKeepsItsSharing)
{
    // A shared group holds only shared items: locking A1 inside A changes nothing.
    At(a);
    const auto before = Content();
    Lock(a1, a);
    EXPECT_EQ(Content(), before);
    // The not-shared waypoint in the shared group MIXED is made shared there.
    Share(nsw4, mixed);
    const U16 copy = Named(mixed, "NSW4");
    ASSERT_NE(copy, NAV_ID_NONE);
    EXPECT_FALSE(NotShared(copy));
}

TEST_F(ShareTest, TheTravelledRouteIsNeverReplaced)
{
    NavigateTrip();
    Notes();
    struct Case {
        const char* what;
        U16 item;
    } cases[] = {{"travelled route", trip}, {"group holding it", nav}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(T_NAV_GROUP_DATA_bAddLink(Root(), c.item) || RootHolds(c.item));
        At(Root());
        const auto before = Content();
        Lock(c.item, Root());
        EXPECT_EQ(Notes(), Strings{"Some of the selected data is in use and cannot be deleted"});
        EXPECT_TRUE(Clicks().bad);
        EXPECT_EQ(Content(), before);
    }
    // Lock all is refused as a whole while the root holds NAV.
    const auto before = Content();
    T_NAV_GROUP_vSelectAllAndLock(0);
    EXPECT_EQ(Notes(), Strings{"Some of the selected data is in use and cannot be deleted"});
    EXPECT_EQ(Content(), before);
}

TEST_F(ShareTest, WaypointsNavigationSteersToAreKeptWhenReplaced)
{
    NavigateTrip();
    TargetAndGrid();
    T_NAV_TICK_vSetMOBWaypoint(mob);
    for (U16 item : {n1, tgt, grid})
        ASSERT_TRUE(T_NAV_GROUP_DATA_bAddLink(Root(), item));
    At(Root());
    for (U16 item : {n1, tgt, grid}) {
        SCOPED_TRACE(item);
        Lock(item, Root());
        char name[24];
        T_NAV_GROUP_vItemName(item, name, sizeof name);
        EXPECT_NE(LockedCopy(name), NAV_ID_NONE);
        EXPECT_FALSE(RootHolds(item));
    }
    Lock(marks, Root()); // its MOB waypoint is copied too
    EXPECT_NE(Named(Root(), "MARKS"), NAV_ID_NONE);
    EXPECT_FALSE(RootHolds(marks));
    for (U16 kept : {n1, tgt, grid, mob})
        EXPECT_TRUE(Stored(kept)) << kept;
    U32 itwp = 0;
    H_DATABASE_bFetchU32(FCID_ITWP, &itwp, nullptr, nullptr);
    EXPECT_EQ(itwp, tgt) << "the target is not dropped";
    T_NAV_TICK_vSetMOBWaypoint(0xFFFF);
}

TEST_F(ShareTest, HideAllSetsTheGroupFlagNotItsItems)
{
    At(Root());
    T_NAV_GROUP_vSelectAllAndHide(0);
    const GROUP_SLOT* h = T_NAV_pGetGroupSlot(a);
    EXPECT_TRUE(h->header.bHide);
    EXPECT_FALSE(T_NAV_pGetWaypoint(a1)->bHide);
    EXPECT_TRUE(T_NAV_pGetWaypoint(loose)->bHide);
    EXPECT_TRUE(T_NAV_pGetRoute(NAV_u32RouteIndex(nsr))->bHide == 0) << "below a group: its own flag";
    EXPECT_FALSE(T_NAV_bGetTrackVisibility(0));
    T_NAV_GROUP_vCheckWaypointInVisibleGroup();
    EXPECT_FALSE(T_NAV_GROUP_bCheckWaypointIsInVisibleGroup(a1));

    // Shown again in one visible group, A1 is drawn although A is hidden.
    ASSERT_TRUE(T_NAV_GROUP_DATA_bAddLink(Root(), a1));
    T_NAV_GROUP_vCheckWaypointInVisibleGroup();
    EXPECT_TRUE(T_NAV_GROUP_bCheckWaypointIsInVisibleGroup(a1));

    T_NAV_GROUP_vSelectAllAndShow(0);
    EXPECT_FALSE(T_NAV_pGetGroupSlot(a)->header.bHide);
    EXPECT_TRUE(T_NAV_bGetTrackVisibility(0));
    EXPECT_EQ(Page().eMode, MODE_BROWSE);
}

TEST_F(ShareTest, HidingATrackClearsItsVisibilityBit)
{
    struct Case {
        U32 index;
        FOURCHARID key;
        U32 bit;
    } cases[] = {{0, FCID_SNTV, 0}, {31, FCID_SNTV, 31}, {32, FCID_SNV2, 0}, {49, FCID_SNV2, 17}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        const U16 t = PokeTrack(c.index, "T");
        T_NAV_vSetTrackVisibility(c.index, TRUE);
        T_NAV_GROUP_vHideOneItem(t);
        EXPECT_EQ(Setting(c.key) & (1u << c.bit), 0u);
        T_NAV_GROUP_vShowOneItem(t);
        EXPECT_NE(Setting(c.key) & (1u << c.bit), 0u);
    }
}

TEST_F(ShareTest, HideAndShowOfASelectionKeepTheDirectory)
{
    At(b);
    Take({{w, b}, {twice, b}});
    T_NAV_GROUP_vHideSelectedItems(0);
    EXPECT_TRUE(T_NAV_pGetWaypoint(w)->bHide);
    EXPECT_TRUE(T_NAV_pGetRoute(NAV_u32RouteIndex(twice))->bHide);
    EXPECT_EQ(Page().u16CurrentGroupID, b);
    EXPECT_EQ(Page().u16SelectedCount, 0);
    Take({{w, b}, {twice, b}});
    T_NAV_GROUP_vShowSelectedItems(0);
    EXPECT_FALSE(T_NAV_pGetWaypoint(w)->bHide);
    EXPECT_FALSE(T_NAV_pGetRoute(NAV_u32RouteIndex(twice))->bHide);
}

TEST_F(ShareTest, LockAllSkipsTheManOverboardWaypointWithABadClick)
{
    ASSERT_TRUE(T_NAV_GROUP_DATA_bAddLink(Root(), mob));
    At(Root());
    Clicks();
    T_NAV_GROUP_vSelectAllAndLock(0);
    EXPECT_TRUE(Clicks().bad);
    EXPECT_FALSE(NotShared(mob));
    EXPECT_TRUE(RootHolds(mob));
    for (U16 m : RootMembers()) {
        if (m != mob && !NAV_bIsAnyTrackId(m)) {
            EXPECT_TRUE(NotShared(m)) << std::hex << m;
        }
    }
    EXPECT_TRUE(Notes().empty());
    EXPECT_GT(wpmdupe::g_nPauses, 5u) << "one pause per item";
    EXPECT_EQ(Page().u16CurrentGroupID, Root());
    EXPECT_FALSE(tnavconfirm::s_confirm.bProcessingData);
    EXPECT_FALSE(T_NAV_TWR_bGetMultiWaypointFlag());
}

TEST_F(ShareTest, ShareAllOutOfRoomStopsAtTheItemWithItsNote)
{
    // NSW3 (in the root) needs a shared slot; there is none. LOCKED comes
    // first in the walk only when it is before NSW3; either way the item
    // that stops the walk keeps its sharing whole.
    FillSlots(0, false);
    At(Root());
    Notes();
    T_NAV_GROUP_vSelectAllAndShare(0);
    EXPECT_EQ(Notes(), Strings{"Out of waypoint/route memory."});
    EXPECT_TRUE(RootHolds(nsw3));
    EXPECT_TRUE(NotShared(nsw3));
    EXPECT_TRUE(Stored(nsw3));
    EXPECT_FALSE(tnavconfirm::s_confirm.bProcessingData) << "the note comes after the busy notice";
    EXPECT_EQ(Page().u16CurrentGroupID, Root());
    EXPECT_EQ(Page().eMode, MODE_BROWSE);
}

// Every record file of the store, by path.
std::map<std::string, std::vector<U8>> FilesUnder(const std::string& dir)
{
    std::map<std::string, std::vector<U8>> out;
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir))
        if (e.is_regular_file())
        {
            std::ifstream in(e.path(), std::ios::binary);
            out[e.path().string()] = std::vector<U8>(std::istreambuf_iterator<char>(in), {});
        }
    return out;
}

// The store's folder as the files say, and the store loaded from it.
void PutBack(const std::string& dir, const std::map<std::string, std::vector<U8>>& files)
{
    std::filesystem::remove_all(dir);
    std::filesystem::create_directory(dir);
    for (const auto& [path, bytes] : files) {
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), (std::streamsize)bytes.size());
    }
}

U32 g_pausesLeft = 0;
void PauseOrDie(TICKS)
{
    if (--g_pausesLeft == 0)
        raise(SIGKILL);
}

// The walk's changes reach flash together at its end: a unit switched off
// during the walk finds every record file as it was, and one that finished
// loads what it had in memory.
TEST_F(ShareTest, LockAllCutDuringTheWalkLeavesEveryFileAsItWas)
{
    Restart(); // the store as flash holds it
    At(Root());
    const auto before = FilesUnder(root);
    T_NAV_GROUP_vSelectAllAndLock(0);
    const U32 pauses = wpmdupe::g_nPauses;
    ASSERT_GT(pauses, 5u);
    auto sharing = [] {
        std::map<std::string, bool> out;
        for (U16 m : RootMembers()) {
            char n[24];
            T_NAV_GROUP_vItemName(m, n, sizeof n);
            out[n] = NotShared(m);
        }
        return out;
    };
    const auto done = sharing();
    ASSERT_TRUE(done.at("LOOSE"));
    Restart();
    EXPECT_EQ(sharing(), done) << "the finished walk is on flash whole";
    EXPECT_NE(FilesUnder(root), before);

    for (U32 cut : {1u, 2u, pauses / 2, pauses}) {
        SCOPED_TRACE("cut at pause " + std::to_string(cut));
        PutBack(root, before);
        Restart();
        At(Root());
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            g_pausesLeft = cut;
            tnavgroupshare::g_pfnPause = PauseOrDie;
            T_NAV_GROUP_vSelectAllAndLock(0);
            _exit(0);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
        EXPECT_EQ(FilesUnder(root), before);
    }
}

// A share or lock whose records cannot all be written leaves memory, flash
// and the dictionary as they were (the default group and the last saved
// route included) and says so, the clean-up of the all-items variants
// included; an edit made afterwards is where a restart finds it.
TEST_F(ShareTest, AChangeThatCannotBeWrittenChangesNothing)
{
    T_NAV_SERVICES svc = *T_NAV_pGetServices();
    svc.pfnSetNavUIRawNote = T_NAV_ALARM_vSetNavUIRawNote;
    T_NAV_vSetServices(&svc);
    Restart(); // the store as flash holds it
    const auto files = FilesUnder(root);
    struct Case {
        const char* what;
        std::function<void()> run;
        const char* edited; // a root waypoint the change would replace
    } cases[] = {
        {"lock selection",
         [&] {
             Take({{loose, Root()}, {a, Root()}});
             T_NAV_GROUP_vNoShareSelectedItems(0);
         },
         "LOOSE"},
        {"share selection",
         [&] {
             Take({{nsw3, Root()}, {locked, Root()}});
             T_NAV_GROUP_vShareSelectedItems(0);
         },
         "NSW3"},
        {"lock all", [] { T_NAV_GROUP_vSelectAllAndLock(0); }, "LOOSE"},
        {"share all", [] { T_NAV_GROUP_vSelectAllAndShare(0); }, "NSW3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PutBack(root, files);
        Restart();
        T_NAV_TWR_vInitialScan(); // as the unit does once started
        At(Root());
        const Snapshot tables = Snap();
        const auto items = StoreItems();
        ASSERT_EQ(T_NAV_GROUP_DATA_nGetDefaultGroup(), def);
        const U16 item = Named(Root(), c.edited);
        ASSERT_NE(item, NAV_ID_NONE);
        const bool itemNotShared = NotShared(item);
        // No record file can be written aside.
        std::vector<std::string> blockers;
        for (U32 s = 0; s < NAV_MAX_WAYPOINTS; s++)
            blockers.push_back(Path("wpts", s) + ".tmp");
        for (U32 r = 0; r < NAV_MAX_ROUTES; r++)
            blockers.push_back(Path("routes", r) + ".tmp");
        for (const std::string& b : blockers)
            ASSERT_EQ(0, mkdir(b.c_str(), 0777)) << b;
        Notes();
        c.run();
        for (const std::string& b : blockers)
            rmdir(b.c_str());
        EXPECT_EQ(Notes(), Strings{"Could not save navigation data"});
        const Snapshot after = Snap();
        EXPECT_TRUE(tables.slots == after.slots) << "slots";
        EXPECT_TRUE(tables.routes == after.routes) << "routes";
        EXPECT_TRUE(tables.tracks == after.tracks) << "tracks";
        EXPECT_TRUE(tables.oldRoutes == after.oldRoutes) << "saved route copies";
        EXPECT_TRUE(tables.declutter == after.declutter) << "declutter tables";
        EXPECT_EQ(StoreItems(), items);
        EXPECT_EQ(T_NAV_GROUP_DATA_nGetDefaultGroup(), def);
        EXPECT_EQ(FilesUnder(root), files);
        EXPECT_EQ(Page().u16CurrentGroupID, Root());
        EXPECT_FALSE(T_NAV_TWR_bGetMultiWaypointFlag());

        // Edited as the manager shows it, and found so after a restart.
        const U16 shown = Named(Root(), c.edited);
        ASSERT_NE(shown, NAV_ID_NONE);
        WAYPOINT w = *T_NAV_pGetWaypoint(shown);
        memset(w.sName, 0, sizeof w.sName);
        strcpy(w.sName, "EDITED");
        ASSERT_TRUE(T_NAV_vSaveWaypoint(shown, &w, FALSE, FALSE));
        Restart();
        const U16 edited = Named(Root(), "EDITED");
        EXPECT_EQ(edited, item);
        ASSERT_NE(edited, NAV_ID_NONE);
        EXPECT_EQ(NotShared(edited), itemNotShared);
        EXPECT_EQ(Named(Root(), c.edited), NAV_ID_NONE);
    }
}

TEST_F(ShareTest, ATreeThatLoopsIsSharedOnce)
{
    const U16 l1 = NewGroup("LOOP1", Root(), {nsw3}, true);
    const U16 l2 = NewGroup("LOOP2", l1, {}, true);
    PutMember(l2, l1);
    At(Root());
    Share(l1, Root());
    const U16 copy = Named(Root(), "LOOP1");
    ASSERT_NE(copy, NAV_ID_NONE);
    EXPECT_FALSE(NotShared(copy));
    EXPECT_FALSE(RootHolds(l1));
}

} // namespace
