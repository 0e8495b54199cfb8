// The shared-data exchange between units: hashes, the shared-data buffer,
// replacing the shared part of the store, backup and restore, and their
// files all or nothing across a power cut.
#include "navstore_fixture.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>

#include "navdata/t_nav_nvram_movinand_internal.h"

namespace {

class SharedDataTest : public NavStoreTest {
protected:
    std::vector<U16> shared;
    U16 locked = NAV_ID_NONE, route0 = NAV_ID_NONE, route1 = NAV_ID_NONE;

    // Five shared waypoints, a not-shared one and two shared routes.
    void Fill()
    {
        for (U32 i = 0; i < 5; i++)
            shared.push_back(AddLinked(Wpt(("SHARED" + std::to_string(i)).c_str(), (S32)i * 100, 50)));
        locked = AddLinked(Wpt("LOCKED", 7, 7, true));
        route0 = AddRoute(Rte("ROUTE0", {shared[0], shared[1]}));
        route1 = AddRoute(Rte("ROUTE1", {shared[2], shared[3], shared[4]}));
        ASSERT_NE(route1, NAV_ID_NONE);
        for (U16 r : {route0, route1})
            ASSERT_TRUE(T_NAV_GROUP_DATA_bAddLink(Root(), (U16)(NAV_ID_ROUTE_BASE + r)));
        T_NAV_TWR_vStatisticWaypointStore(TRUE);
        T_NAV_TWR_vStatisticRouteStore(TRUE);
    }
    static U32 SharedSlots() { return (U32)T_NAV_s16GetMaxShareWaypointIndex() + 1; }
    static U32 SharedRoutes() { return (U32)T_NAV_s16GetMaxShareRouteIndex() + 1; }
    // The records of the store in stream order, from slot 0 and route 0.
    static std::vector<U8> Records(U32 nSlots, U32 nRoutes)
    {
        std::vector<U8> out;
        U8 b[NAV_ROUTE_BYTES];
        for (U32 i = 0; i < nSlots; i++) {
            T_NAV_DATA_vEncodeSlot(T_NAV_pGetWaypoint(i), b);
            out.insert(out.end(), b, b + NAV_WAYPOINT_BYTES);
        }
        for (U32 i = 0; i < nRoutes; i++) {
            T_NAV_DATA_vEncodeRoute(T_NAV_pGetRoute(i), b);
            out.insert(out.end(), b, b + NAV_ROUTE_BYTES);
        }
        return out;
    }
    // The shared part as the exchange sends it, and as an image.
    struct SharedPart {
        std::vector<U8> buffer = std::vector<U8>(NAV_SHARED_BUFFER_MAX);
        U32 nSlots = 0, nRoutes = 0;
        std::vector<WAYPOINT> slots;
        std::vector<ROUTE> routes;
    };
    static SharedPart TakeSharedPart()
    {
        SharedPart p;
        T_NAV_pGetGroupNavData(p.buffer.data());
        p.nSlots = Be16(p.buffer.data() + 4), p.nRoutes = Be16(p.buffer.data() + 6);
        for (U32 i = 0; i < p.nSlots; i++)
            p.slots.push_back(*T_NAV_pGetWaypoint(i));
        for (U32 i = 0; i < p.nRoutes; i++)
            p.routes.push_back(*T_NAV_pGetRoute(i));
        return p;
    }
    static U32 Crc(const std::vector<U8>& b) { return (U32)crc32(crc32(0L, Z_NULL, 0), b.data(), (uInt)b.size()); }
    static U32 Be32(const U8* p) { return (U32)p[0] << 24 | (U32)p[1] << 16 | (U32)p[2] << 8 | p[3]; }
    static U16 Be16(const U8* p) { return (U16)(p[0] << 8 | p[1]); }
    // Slots and routes as the files hold them.
    std::pair<std::vector<U8>, std::vector<U8>> Stored()
    {
        Restart();
        Snapshot s = Snap();
        return {s.slots, s.routes};
    }
    // Changes the shared part in flash: a renamed waypoint, one more, a
    // route gone.
    void ChangeSharedPart()
    {
        WAYPOINT c = *T_NAV_pGetWaypoint(shared[0]);
        strcpy(c.sName, "CHANGED");
        T_NAV_vSaveWaypoint(shared[0], &c, FALSE, FALSE);
        AddLinked(Wpt("EXTRA", 900, 900));
        T_NAV_GROUP_DATA_bRemoveLink(Root(), (U16)(NAV_ID_ROUTE_BASE + route1));
        T_NAV_bDeleteRoute(route1, FALSE);
        T_NAV_TWR_vStatisticWaypointStore(TRUE);
        T_NAV_TWR_vStatisticRouteStore(TRUE);
    }
};

// Every operation of the exchange, case by case.
TEST_F(SharedDataTest, ExchangeOperations)
{
    ASSERT_NO_FATAL_FAILURE(Fill());
    const U32 nSlots = SharedSlots(), nRoutes = SharedRoutes();
    ASSERT_EQ(nRoutes, 2u);
    ASSERT_LT(nSlots, (U32)T_NAV_s16GetMinLockWaypointIndex());

    // Hashes: the zlib CRC-32 over the records in stream order.
    const std::vector<U8> records = Records(nSlots, nRoutes);
    EXPECT_EQ(T_NAV_u32HashAllSharedNavData(), Crc(records));
    EXPECT_EQ(T_NAV_u32HashAllNavData(), Crc(Records(NAV_MAX_WAYPOINTS, NAV_MAX_ROUTES)));
    EXPECT_EQ(T_NAV_u32HashAllSharedNavDataInBuffer(records.data()), Crc(records));
    EXPECT_NE(T_NAV_u32HashAllSharedNavData(), T_NAV_u32HashAllNavData()) << "the not-shared waypoint counts in one";

    // The buffer: CRC, the two counts, two zero words, the records.
    std::vector<U8> buffer(NAV_SHARED_BUFFER_MAX, 0xEE);
    for (auto write : {T_NAV_pGetGroupNavData, T_NAV_pBufferSendSyncedGroupNavDataBack,
                       T_NAV_pBufferSendSyncedGroupNavDataToQuorvane}) {
        std::fill(buffer.begin(), buffer.end(), 0xEE);
        const U8* end = write(buffer.data());
        ASSERT_EQ((size_t)(end - buffer.data()), NAV_SHARED_HEAD_BYTES + records.size());
        EXPECT_EQ(Be32(buffer.data()), Crc(records));
        EXPECT_EQ(Be16(buffer.data() + 4), nSlots);
        EXPECT_EQ(Be16(buffer.data() + 6), nRoutes);
        EXPECT_EQ(Be32(buffer.data() + 8), 0u);
        EXPECT_TRUE(std::equal(records.begin(), records.end(), buffer.begin() + NAV_SHARED_HEAD_BYTES));
    }
    const std::vector<U8> sent(buffer.begin() + NAV_SHARED_HEAD_BYTES, buffer.begin() + NAV_SHARED_HEAD_BYTES +
                                                                           (long)records.size());
    const auto original = Stored();
    ASSERT_STREQ(T_NAV_pGetRoute(route1)->sName, "ROUTE1");

    // Received records replace the shared part, files included; the
    // not-shared waypoint stays.
    ChangeSharedPart();
    ASSERT_NE(Stored(), original);
    EXPECT_TRUE(T_NAV_vStoreAllSyncedGroupNavDataReceived(sent.data(), nSlots, sent.data() + nSlots * 28, nRoutes));
    EXPECT_EQ(Snap().slots, original.first);
    EXPECT_EQ(Stored(), original);
    EXPECT_STREQ(T_NAV_pGetWaypoint(locked)->sName, "LOCKED");

    // Refused, and nothing changed: a slot that reads as nothing of ours,
    // and records reaching into the not-shared range.
    std::vector<U8> bad = sent;
    bad[2 * NAV_WAYPOINT_BYTES] = 0x05; // status 5
    EXPECT_FALSE(T_NAV_vStoreAllSyncedGroupNavDataReceived(bad.data(), nSlots, bad.data() + nSlots * 28, nRoutes));
    const std::vector<U8> many(NAV_MAX_WAYPOINTS * NAV_WAYPOINT_BYTES, 0);
    EXPECT_FALSE(T_NAV_vStoreAllSyncedGroupNavDataReceived(many.data(), NAV_MAX_WAYPOINTS, NULL, 0));
    EXPECT_EQ(Stored(), original);

    // An image replaces the shared part when it stays below the not-shared
    // marks.
    std::vector<WAYPOINT> slots(nSlots);
    std::vector<ROUTE> routes(nRoutes);
    for (U32 i = 0; i < nSlots; i++)
        slots[i] = *T_NAV_pGetWaypoint(i);
    for (U32 i = 0; i < nRoutes; i++)
        routes[i] = *T_NAV_pGetRoute(i);
    strcpy(slots[shared[1]].sName, "IMAGE");
    NAV_DATA_SPACE image{slots.data(), routes.data(), NULL, (U16)nSlots, (U16)nRoutes, 0};
    ChangeSharedPart();
    EXPECT_TRUE(T_NAV_bReplaceSharedNavDataSpace(&image));
    Restart();
    EXPECT_STREQ(T_NAV_pGetWaypoint(shared[1])->sName, "IMAGE");
    EXPECT_STREQ(T_NAV_pGetWaypoint(shared[0])->sName, "SHARED0");
    EXPECT_STREQ(T_NAV_pGetRoute(route1)->sName, "ROUTE1");
    EXPECT_STREQ(T_NAV_pGetWaypoint(locked)->sName, "LOCKED");
    NAV_DATA_SPACE tooBig = image;
    tooBig.u16RouteCount = (U16)T_NAV_s16GetMinLockRouteIndex();
    std::vector<ROUTE> manyRoutes(NAV_MAX_ROUTES);
    tooBig.pRoute = manyRoutes.data();
    const auto beforeRefusal = Stored();
    EXPECT_FALSE(T_NAV_bReplaceSharedNavDataSpace(&tooBig));
    EXPECT_EQ(Stored(), beforeRefusal);

    // One slot and one route at a time.
    WAYPOINT w = Wpt("SINGLE", 1, 2);
    U8 b[NAV_ROUTE_BYTES];
    T_NAV_DATA_vEncodeSlot(&w, b);
    T_NAV_vSaveGpWpSlot(40, b);
    ROUTE r = Rte("SINGLE", {shared[0], shared[4]});
    T_NAV_DATA_vEncodeRoute(&r, b);
    T_NAV_vSaveRouteSlot(7, b);
    // (Read back from the files: no group holds them, so a start would
    // collect them.)
    const std::vector<U8> wf = Read(Path("wpts", 40)), rf = Read(Path("routes", 7));
    ASSERT_EQ(wf.size(), 8 + NAV_WAYPOINT_BYTES);
    ASSERT_EQ(rf.size(), 8 + NAV_ROUTE_BYTES);
    WAYPOINT wBack;
    ROUTE rBack;
    T_NAV_DATA_vUnpackSlot(wf.data() + 8, &wBack);
    T_NAV_DATA_vUnpackRoute(rf.data() + 8, &rBack);
    EXPECT_EQ(0, memcmp(&wBack, &w, sizeof w));
    EXPECT_EQ(0, memcmp(&rBack, &r, sizeof r));
    EXPECT_EQ(0, memcmp(T_NAV_pGetWaypoint(40), &w, sizeof w));
    EXPECT_EQ(0, memcmp(T_NAV_pGetOldRoute(7), &r, sizeof r)) << "the route's backup";
    T_NAV_vDeleteRouteSlot(7);
    EXPECT_FALSE(Exists(Path("routes", 7)));
    EXPECT_FALSE(T_NAV_bRouteUsed(T_NAV_pGetRoute(7)));
    EXPECT_FALSE(T_NAV_bRouteUsed(T_NAV_pGetOldRoute(7)));
    T_NAV_vDeleteGpWpSlot(40);

    // Backup and restore.
    EXPECT_FALSE(T_NAV_bRestoreAllWaypointsRoutes()) << "no backup yet";
    const auto backedUp = Stored();
    EXPECT_TRUE(T_NAV_bBackupAllWaypointsRoutes());
    EXPECT_FALSE(T_NAV_bBackupAllWaypointsRoutes()) << "one backup at a time";
    ChangeSharedPart();
    ASSERT_NE(Stored(), backedUp);
    EXPECT_TRUE(T_NAV_bRestoreAllWaypointsRoutes());
    EXPECT_EQ(Snap().slots, backedUp.first);
    EXPECT_EQ(Stored(), backedUp);
    EXPECT_FALSE(T_NAV_bRestoreAllWaypointsRoutes()) << "the backup was used up";
}

U32 g_sharedStepsLeft = 0, g_sharedSteps = 0;
void CountSharedStepOrDie()
{
    g_sharedSteps++;
    if (g_sharedStepsLeft != 0 && --g_sharedStepsLeft == 0)
        raise(SIGKILL);
}

// A restore, a replacement by an image and a replacement by received
// records, each cut off at every file step of its batch: the store holds
// its old shared part or the new one after the next start, never a mix.
TEST_F(SharedDataTest, ReplacementsCutAtAnyStepLeaveTheOldSharedPartOrTheNewOne)
{
    ASSERT_NO_FATAL_FAILURE(Fill());
    const std::string base = root + "-base", changed = root + "-changed";
    auto copyRoot = [&](const std::string& to) {
        std::filesystem::remove_all(to);
        std::filesystem::copy(root, to, std::filesystem::copy_options::recursive);
    };
    auto useRoot = [&](const std::string& from) {
        std::filesystem::remove_all(root);
        std::filesystem::copy(from, root, std::filesystem::copy_options::recursive);
        Restart();
    };
    copyRoot(base);
    const auto baseStore = Stored();
    SharedPart part = TakeSharedPart();
    auto& [buffer, nSlots, nRoutes, slots, routes] = part;
    ChangeSharedPart();
    copyRoot(changed);

    struct Case {
        const char* what;
        std::function<void()> prepare; // in the changed store, before the cut
        std::function<BOOLEAN()> run;
    } cases[] = {
        {"restore",
         [&] {
             useRoot(base);
             T_NAV_bRestoreAllWaypointsRoutes(); // a backup left by the last round goes
             ASSERT_TRUE(T_NAV_bBackupAllWaypointsRoutes());
             useRoot(changed);
         },
         [] { return T_NAV_bRestoreAllWaypointsRoutes(); }},
        {"replace by an image", [&] { useRoot(changed); },
         [&] {
             NAV_DATA_SPACE image{slots.data(), routes.data(), NULL, (U16)slots.size(), (U16)routes.size(), 0};
             return T_NAV_bReplaceSharedNavDataSpace(&image);
         }},
        {"received records", [&] { useRoot(changed); },
         [&] {
             const U8* rec = buffer.data() + NAV_SHARED_HEAD_BYTES;
             return T_NAV_vStoreAllSyncedGroupNavDataReceived(rec, nSlots, rec + nSlots * NAV_WAYPOINT_BYTES, nRoutes);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NO_FATAL_FAILURE(c.prepare());
        const auto before = Stored();
        ASSERT_NE(before, baseStore);
        tnavnvram::g_pfnBatchStep = CountSharedStepOrDie;
        g_sharedSteps = 0;
        g_sharedStepsLeft = 0;
        ASSERT_TRUE(c.run());
        const U32 steps = g_sharedSteps;
        ASSERT_EQ(Stored(), baseStore);
        ASSERT_GT(steps, 5u) << "files written, the list, renames and deletes";
        bool sawNew = false;
        for (U32 cut = 1; cut <= steps; cut++) {
            SCOPED_TRACE("cut at step " + std::to_string(cut));
            ASSERT_NO_FATAL_FAILURE(c.prepare());
            pid_t pid = fork();
            ASSERT_GE(pid, 0);
            if (pid == 0) {
                g_sharedStepsLeft = cut;
                c.run();
                _exit(0);
            }
            int status = 0;
            waitpid(pid, &status, 0);
            ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
            const auto got = Stored();
            EXPECT_TRUE(got == before || got == baseStore);
            EXPECT_FALSE(sawNew && got == before) << "once the batch counts as done it stays done";
            sawNew = sawNew || got == baseStore;
            for (const auto& e : std::filesystem::recursive_directory_iterator(root))
                EXPECT_NE(e.path().extension(), ".tmp") << e.path();
        }
        EXPECT_TRUE(sawNew);
        tnavnvram::g_pfnBatchStep = NULL;
        // A backup left by a cut restore is the parent's own; drop it.
        T_NAV_bRestoreAllWaypointsRoutes();
    }
    std::filesystem::remove_all(base);
    std::filesystem::remove_all(changed);
}

// Not-shared items lying among the shared ones (below the highest shared
// marks) belong to no shared part: a replacement does not delete them and a
// restore does not put back what they were.
TEST_F(SharedDataTest, NotSharedItemsAmongTheSharedOnesAreLeftAlone)
{
    ASSERT_NO_FATAL_FAILURE(Fill());
    const U16 route2 = AddRoute(Rte("ROUTE2", {shared[4]}));
    ASSERT_TRUE(T_NAV_GROUP_DATA_bAddLink(Root(), (U16)(NAV_ID_ROUTE_BASE + route2)));
    WAYPOINT mine = *T_NAV_pGetWaypoint(shared[1]);
    mine.bWpNotShared = 1;
    strcpy(mine.sName, "MINE");
    ASSERT_TRUE(T_NAV_vSaveWaypoint(shared[1], &mine, FALSE, FALSE));
    ROUTE own = *T_NAV_pGetRoute(route1);
    own.bRtNotShared = 1;
    ASSERT_TRUE(T_NAV_bSaveRoute(route1, &own, FALSE));
    T_NAV_TWR_vStatisticWaypointStore(TRUE);
    T_NAV_TWR_vStatisticRouteStore(TRUE);
    ASSERT_EQ(T_NAV_s16GetMinLockWaypointIndex(), (S16)shared[1]);
    ASSERT_GT(T_NAV_s16GetMaxShareWaypointIndex(), (S16)shared[1]);
    ASSERT_EQ(T_NAV_s16GetMinLockRouteIndex(), (S16)route1);
    ASSERT_GT(T_NAV_s16GetMaxShareRouteIndex(), (S16)route1);

    // What the unit sends of its shared part carries them as free records,
    // and its hash is the hash of what it sends.
    {
        std::vector<U8> buffer(NAV_SHARED_BUFFER_MAX, 0xEE);
        T_NAV_pGetGroupNavData(buffer.data());
        const U8* recs = buffer.data() + NAV_SHARED_HEAD_BYTES;
        const U32 nSlots = Be16(buffer.data() + 4);
        const WAYPOINT freeSlot{};
        const ROUTE freeRoute{};
        U8 want[NAV_ROUTE_BYTES];
        T_NAV_DATA_vEncodeSlot(&freeSlot, want);
        EXPECT_TRUE(std::equal(want, want + NAV_WAYPOINT_BYTES, recs + shared[1] * NAV_WAYPOINT_BYTES));
        T_NAV_DATA_vEncodeSlot(T_NAV_pGetWaypoint(shared[0]), want);
        EXPECT_TRUE(std::equal(want, want + NAV_WAYPOINT_BYTES, recs + shared[0] * NAV_WAYPOINT_BYTES));
        T_NAV_DATA_vEncodeRoute(&freeRoute, want);
        EXPECT_TRUE(std::equal(want, want + NAV_ROUTE_BYTES, recs + nSlots * NAV_WAYPOINT_BYTES + route1 * NAV_ROUTE_BYTES));
        const std::string mineName = "MINE";
        EXPECT_EQ(std::search(buffer.begin(), buffer.end(), mineName.begin(), mineName.end()), buffer.end());
        EXPECT_EQ(Be32(buffer.data()), T_NAV_u32HashAllSharedNavData());
    }
    ASSERT_TRUE(T_NAV_bBackupAllWaypointsRoutes());

    // The slots below the first shared waypoint, and no routes.
    ASSERT_LT(shared[0], shared[1]);
    std::vector<WAYPOINT> slots(shared[0]);
    for (U32 i = 0; i < slots.size(); i++)
        slots[i] = *T_NAV_pGetWaypoint(i);
    NAV_DATA_SPACE image{slots.data(), NULL, NULL, (U16)slots.size(), 0, 0};
    const auto mineFile = Read(Path("wpts", shared[1])), ownFile = Read(Path("routes", route1));
    EXPECT_TRUE(T_NAV_bReplaceSharedNavDataSpace(&image));
    EXPECT_STREQ(T_NAV_pGetWaypoint(shared[1])->sName, "MINE");
    EXPECT_EQ(Read(Path("wpts", shared[1])), mineFile);
    EXPECT_TRUE(T_NAV_bRouteUsed(T_NAV_pGetRoute(route1)));
    EXPECT_EQ(Read(Path("routes", route1)), ownFile);
    for (U32 k : {0, 2, 3, 4}) {
        EXPECT_EQ(T_NAV_pGetWaypoint(shared[k])->u8Status, WPT_STATUS_FREE) << k;
        EXPECT_FALSE(Exists(Path("wpts", shared[k]))) << k;
    }
    for (U16 r : {route0, route2}) {
        EXPECT_FALSE(T_NAV_bRouteUsed(T_NAV_pGetRoute(r))) << r;
        EXPECT_FALSE(Exists(Path("routes", r))) << r;
    }

    // Changed since the backup: the restore keeps these as they are now.
    strcpy(mine.sName, "MINE2");
    ASSERT_TRUE(T_NAV_vSaveWaypoint(shared[1], &mine, FALSE, FALSE));
    strcpy(own.sName, "OWN2");
    ASSERT_TRUE(T_NAV_bSaveRoute(route1, &own, FALSE));
    const auto mine2File = Read(Path("wpts", shared[1])), own2File = Read(Path("routes", route1));
    EXPECT_TRUE(T_NAV_bRestoreAllWaypointsRoutes());
    EXPECT_STREQ(T_NAV_pGetWaypoint(shared[1])->sName, "MINE2");
    EXPECT_EQ(Read(Path("wpts", shared[1])), mine2File);
    EXPECT_STREQ(T_NAV_pGetRoute(route1)->sName, "OWN2");
    EXPECT_EQ(Read(Path("routes", route1)), own2File);
    for (U32 k : {0, 2, 3, 4}) {
        EXPECT_STREQ(T_NAV_pGetWaypoint(shared[k])->sName, ("SHARED" + std::to_string(k)).c_str());
        EXPECT_TRUE(Exists(Path("wpts", shared[k]))) << k;
    }
    EXPECT_STREQ(T_NAV_pGetRoute(route2)->sName, "ROUTE2");
    EXPECT_TRUE(Exists(Path("routes", route2)));
    EXPECT_STREQ(T_NAV_pGetWaypoint(locked)->sName, "LOCKED");
}

std::string s_sharedNote;
U32 s_lastRouteMenuDropped = 0;

// Everything the store holds of its records: the tables, what is kept
// beside them, and the files.
struct Whole {
    std::vector<U8> slots, routes, tracks, oldRoutes;
    std::vector<S32> declutter;
    std::vector<U16> hash;
    std::vector<S32> marks;
    std::map<FOURCHARID, U32> items;
    std::map<std::string, std::vector<U8>> files;
};

// A replacement by an image, by received records and a restore, each with
// the write of one of its records failing in turn: refused and reported,
// with nothing changed in memory, flash or the dictionary, the last saved
// route's menu entry kept, and the backup kept for another try.
TEST_F(SharedDataTest, AWriteFailingAtAnyRecordChangesNothing)
{
    T_NAV_SERVICES svc{};
    svc.pfnSetNavUIRawNote = [](const char* t) { s_sharedNote = t; };
    svc.pfnUnregisterLastSavedRouteMenu = [] { s_lastRouteMenuDropped++; };
    T_NAV_vSetServices(&svc);
    ASSERT_NO_FATAL_FAILURE(Fill());
    SharedPart part = TakeSharedPart();
    auto& [buffer, nSlots, nRoutes, slots, routes] = part;
    // What each operation writes: every slot and route in use it puts back.
    std::vector<std::string> writes;
    for (U32 i = 0; i < nSlots; i++)
        if (slots[i].u8Status != WPT_STATUS_FREE)
            writes.push_back("wpts/" + std::to_string(i));
    for (U32 i = 0; i < nRoutes; i++)
        if (T_NAV_bRouteUsed(&routes[i]))
            writes.push_back("routes/" + std::to_string(i));
    ASSERT_GT(writes.size(), 5u);
    ASSERT_TRUE(T_NAV_bBackupAllWaypointsRoutes());
    auto now = [&] {
        Whole w;
        const Snapshot s = Snap();
        w.slots = s.slots, w.routes = s.routes, w.tracks = s.tracks;
        w.oldRoutes = s.oldRoutes, w.declutter = s.declutter;
        w.items = StoreItems();
        w.hash.assign(T_NAV_TWR_pu16GetWaypointsHash(), T_NAV_TWR_pu16GetWaypointsHash() + NAV_MAX_WAYPOINTS);
        w.marks = {T_NAV_s16GetMaxShareWaypointIndex(), T_NAV_s16GetMinLockWaypointIndex(),
                   T_NAV_s16GetMaxShareRouteIndex(), T_NAV_s16GetMinLockRouteIndex(),
                   T_NAV_TWR_u16GetMaxUsedWaypoint()};
        for (const auto& e : std::filesystem::recursive_directory_iterator(root))
            if (e.is_regular_file())
                w.files[std::filesystem::relative(e.path(), root).string()] = Read(e.path().string());
        return w;
    };
    struct Case {
        const char* what;
        std::function<BOOLEAN()> run;
    } cases[] = {
        {"replace by an image",
         [&] {
             NAV_DATA_SPACE image{slots.data(), routes.data(), NULL, (U16)slots.size(), (U16)routes.size(), 0};
             return T_NAV_bReplaceSharedNavDataSpace(&image);
         }},
        {"received records",
         [&] {
             const U8* rec = buffer.data() + NAV_SHARED_HEAD_BYTES;
             return T_NAV_vStoreAllSyncedGroupNavDataReceived(rec, nSlots, rec + nSlots * NAV_WAYPOINT_BYTES, nRoutes);
         }},
        {"restore", [] { return T_NAV_bRestoreAllWaypointsRoutes(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ChangeSharedPart();
        // The last saved route lies beyond the part: the replacement deletes it.
        AddRoute(Rte("SPARE", {shared[0]}));
        ASSERT_GE(AddRoute(Rte("LAST", {shared[1]})), nRoutes);
        for (const std::string& w : writes) {
            SCOPED_TRACE("the write of " + w + " fails");
            const Whole before = now();
            const std::string blocker = root + "/" + w + ".tmp";
            ASSERT_EQ(0, mkdir(blocker.c_str(), 0777));
            s_sharedNote.clear();
            s_lastRouteMenuDropped = 0;
            EXPECT_FALSE(c.run());
            rmdir(blocker.c_str());
            EXPECT_EQ(s_sharedNote, "Could not save navigation data");
            EXPECT_EQ(s_lastRouteMenuDropped, 0u);
            const Whole after = now();
            EXPECT_TRUE(before.slots == after.slots && before.routes == after.routes && before.tracks == after.tracks)
                << "tables";
            EXPECT_TRUE(before.oldRoutes == after.oldRoutes) << "saved route copies";
            EXPECT_TRUE(before.declutter == after.declutter) << "declutter tables";
            EXPECT_EQ(before.items, after.items);
            EXPECT_TRUE(before.hash == after.hash) << "slot hashes";
            EXPECT_EQ(before.marks, after.marks);
            EXPECT_TRUE(before.files == after.files) << "files";
            EXPECT_FALSE(T_NAV_bBackupAllWaypointsRoutes()) << "the backup is still held";
        }
        s_lastRouteMenuDropped = 0;
        EXPECT_TRUE(c.run());
        EXPECT_EQ(s_lastRouteMenuDropped, 1u) << "the deleted last route's entry goes with the commit";
        Restart();
        EXPECT_STREQ(T_NAV_pGetWaypoint(shared[0])->sName, "SHARED0");
        EXPECT_STREQ(T_NAV_pGetRoute(route1)->sName, "ROUTE1");
    }
    EXPECT_TRUE(T_NAV_bBackupAllWaypointsRoutes()) << "the restore that went through used the backup up";
    T_NAV_bRestoreAllWaypointsRoutes();
}

} // namespace
