// Flash files: round trip at full capacity, cut writes, damaged files.
#include "navstore_fixture.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

#include "core/h_items.h"
#include "navdata/t_nav_nvram_movinand_internal.h"
#include "navdata/u_nav_track.h"

namespace {

TEST_F(NavStoreTest, EmptyStartBuildsRootAtLowestSlotsAndLockBodyAtTop)
{
    // On an empty store the root header takes group id 0xC000 and its first body takes 0xC001, the
    // two lowest slots. The root lock body sits apart from them, at the top slot.
    EXPECT_EQ(T_NAV_GROUP_DATA_nGetRootGroup(), 0xC000);
    const GROUP_SLOT* root = T_NAV_pGetGroupSlot(0xC000);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->header.u16FirstBodyIndex, 0xC001);
    EXPECT_STREQ(root->header.sName, "Home");
    EXPECT_EQ(T_NAV_pGetGroupSlot(0xC001)->body.u16NextIndex, NAV_ID_ROOT_LOCK_BODY);
    const GROUP_SLOT* lock = T_NAV_pGetGroupSlot(NAV_ID_ROOT_LOCK_BODY);
    ASSERT_NE(lock, nullptr);
    EXPECT_EQ(lock->body.u16NextIndex, NAV_ID_NONE);
    EXPECT_EQ(reinterpret_cast<const U8*>(lock)[0], 0x91);
    // Starting at 99 shows that the fetch really wrote 0, rather than leaving the variable
    // untouched.
    U32 swid = 99;
    EXPECT_TRUE(H_DATABASE_bFetchU32(FCID_SWID, &swid, NULL, NULL));
    EXPECT_EQ(swid, 0u);
    // Slot 2999 is the top waypoint slot and holds the root lock body. Its file is 36 bytes: the
    // 8-byte header that Header builds, plus one packed slot.
    EXPECT_EQ(Read(Path("wpts", 2999)).size(), 36u);
}

TEST_F(NavStoreTest, FullStoreRoundTripsExactlyAndRefusesClearly)
{
    const U32 failures = T_NAV_NVRAM_u32GetWriteFailures(); // earlier tests' count
    U16 rootId = T_NAV_GROUP_DATA_nGetRootGroup();
    std::vector<U16> shared;
    // These 60 waypoints are shared by every route. Route r, point p uses shared[(r + p) % 60], so
    // route 3 ends with point 49 on shared[52].
    for (U32 i = 0; i < 60; i++)
        shared.push_back(AddLinked(Wpt("R", (S32)i * 10, 5)));
    // Every route slot, 50 points each; the separator slot is only handed
    // out while the ranges are off (bulk share or lock).
    T_NAV_TWR_bDisableShareLockSeperator(TRUE);
    for (U32 r = 0; r < NAV_MAX_ROUTES; r++) {
        ROUTE rt;
        memset(&rt, 0, sizeof rt);
        rt.nCount = NAV_MAX_ROUTE_POINTS;
        rt.u32DateTime = 1500000000 + r;
        snprintf(rt.sName, sizeof rt.sName, "Route %u", r);
        for (U32 p = 0; p < NAV_MAX_ROUTE_POINTS; p++)
            rt.anWaypoint[p] = shared[(r + p) % shared.size()];
        U16 slot = T_NAV_nAddRoute(&rt);
        ASSERT_NE(slot, NAV_ID_NONE) << r;
        // A route joins the tree under its route id, NAV_ID_ROUTE_BASE plus its slot, not under
        // the slot number itself.
        ASSERT_TRUE(T_NAV_GROUP_DATA_bAddLink(rootId, (U16)(NAV_ID_ROUTE_BASE + slot)));
    }
    ROUTE extra;
    memset(&extra, 0, sizeof extra);
    extra.nCount = 1;
    // Every route slot is now taken, so even a one-point route is refused.
    EXPECT_EQ(T_NAV_nAddRoute(&extra), NAV_ID_NONE);
    T_NAV_TWR_bDisableShareLockSeperator(FALSE);
    // Every track slot, a few points each.
    static TRACK t;
    for (U32 k = 0; k < NAV_MAX_TRACKS; k++) {
        memset(&t, 0, sizeof t);
        for (S32 p = 0; p < 20; p++)
            U_NAV_vAddTrackPoint(&t, POINT{(S32)k * 5000 + p * 100, p * 50}, (U16)p, p == 10);
        U16 slot = T_NAV_nAddTrack(&t, 1500000000 + k, NULL, FALSE);
        // On an empty track table, slots are handed out in order, so track k lands in slot k.
        ASSERT_EQ(slot, k);
        // A track's group id adds the unit id to the track base, so the same slot number from
        // another unit gives a different id.
        ASSERT_TRUE(T_NAV_GROUP_DATA_bAddLink(rootId, (U16)(NAV_ID_TRACK_BASE + T_NAV_GROUP_DATA_u16Getu7UnitID() + slot)));
    }
    EXPECT_EQ(T_NAV_nAddTrack(&t, 1, NULL, FALSE), NAV_ID_NONE);
    // Waypoints of both kinds until the table refuses; one the tree cannot
    // take is deleted again, as a caller must.
    S32 added = (S32)shared.size();
    for (U32 i = 0; i < NAV_MAX_WAYPOINTS; i++) {
        char name[12];
        snprintf(name, sizeof name, "P%05u", i);
        // Every third waypoint (i % 3 == 0) is not shared. This fills the root's not-shared chain
        // as well as its shared one.
        WAYPOINT w = Wpt(name, (S32)(i * 1000), (S32)(i * 37), i % 3 == 0);
        U16 s = T_NAV_nAddWaypoint(&w, TRUE);
        if (s == NAV_ID_NONE)
            break;
        // A waypoint the root cannot link is deleted, so the table keeps no record that no group
        // holds.
        if (!T_NAV_GROUP_DATA_bAddLink(rootId, s)) {
            T_NAV_bDeleteWaypoint(s, FALSE);
            break;
        }
        added++;
    }
    // added counts the 60 shared waypoints too.
    EXPECT_GT(added, 2700);
    EXPECT_GT(T_NAV_TWR_nGetGroupTotalCount() + added, 2980); // the separator and its margins stay free
    EXPECT_EQ(T_NAV_NVRAM_u32GetWriteFailures(), failures);

    // Snapshots pack every table byte for byte. Equality across Restart therefore means the files
    // rebuilt exactly what memory held.
    Snapshot before = Snap();
    Restart();
    Snapshot after = Snap();
    EXPECT_TRUE(before.slots == after.slots);
    EXPECT_TRUE(before.routes == after.routes);
    EXPECT_TRUE(before.tracks == after.tracks);
    EXPECT_EQ(T_NAV_TWR_nGetWaypointCount(), added);
    // A whole track comes back point for point.
    TRACK* loaded = T_NAV_NVRAM_pLoadTrack(7);
    U16 it = 0, depth = 0;
    POINT p{0, 0};
    int gaps = 0, points = 0;
    // Each call advances it and leaves the point in p. A zero type ends the loop, so p keeps the
    // last point: for track 7 that is x = 35000 + 1900.
    while (TRACKPOINT_TYPE ty = U_NAV_eScanTrack(loaded, &it, &p, &depth)) {
        gaps += ty == TRACKPOINT_GAP;
        points++;
    }
    T_NAV_NVRAM_vReleaseTrack();
    EXPECT_EQ(points, 20);
    EXPECT_EQ(gaps, 1);
    EXPECT_EQ(p.x, 7 * 5000 + 19 * 100);
}

TEST_F(NavStoreTest, CutWritesLoseAtMostTheChangeBeingMade)
{
    U16 a = AddLinked(Wpt("ALPHA", 100, 200));
    U16 b = AddLinked(Wpt("BRAVO", 300, 400));
    ASSERT_NE(b, NAV_ID_NONE);
    std::vector<U8> good = Read(Path("wpts", a));
    ASSERT_EQ(good.size(), 36u);
    WAYPOINT changed = *T_NAV_pGetWaypoint(a);
    strcpy(changed.sName, "CHANGED");
    // What the rewrite of slot a would put down, cut at every offset.
    std::vector<U8> next(good);
    // next is good with its body replaced after the 8-byte header, and the same header kept.
    T_NAV_DATA_vPackSlot(&changed, next.data() + 8);
    Snapshot before = Snap();
    // Cuts run from 0 to next.size() inclusive. At the last cut the temporary file is complete,
    // yet the slots must still match before, so a .tmp beside its record is removed and never
    // taken in at start.
    for (size_t cut = 0; cut <= next.size(); cut++) {
        Write(Path("wpts", a), good);
        Write(Path("wpts", a) + ".tmp", std::vector<U8>(next.begin(), next.begin() + (long)cut));
        Restart();
        EXPECT_FALSE(Exists(Path("wpts", a) + ".tmp")) << cut;
        Snapshot after = Snap();
        EXPECT_TRUE(before.slots == after.slots) << "cut at " << cut;
    }
    // A record file itself cut short (written by something else) is dropped
    // alone; every other record stays.
    for (size_t cut : {0u, 4u, 8u, 20u, 35u}) {
        Write(Path("wpts", a), std::vector<U8>(good.begin(), good.begin() + (long)cut));
        Restart();
        EXPECT_EQ(T_NAV_pGetWaypoint(a)->u8Status, WPT_STATUS_FREE) << cut;
        EXPECT_STREQ(T_NAV_pGetWaypoint(b)->sName, "BRAVO") << cut;
        EXPECT_FALSE(Exists(Path("wpts", a))) << cut;
        // The sound file is put back and loaded before the next cut, so each cut starts from the
        // same store.
        Write(Path("wpts", a), good);
        Restart();
    }
}

TEST_F(NavStoreTest, KilledWriterNeverLosesCompletedRecords)
{
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    // The child adds waypoints and reports each slot through the pipe only after AddLinked has
    // returned. Every slot the parent reads is therefore a completed write.
    if (pid == 0) {
        close(fds[0]);
        for (U32 i = 0; i < 400; i++) {
            char name[12];
            snprintf(name, sizeof name, "K%04u", i);
            WAYPOINT w = Wpt(name, (S32)i * 10, 0);
            U16 s = AddLinked(w);
            // _exit ends the child without running atexit handlers or flushing stdio buffers
            // inherited from the parent.
            if (write(fds[1], &s, sizeof s) != (ssize_t)sizeof s)
                _exit(1);
        }
        _exit(0);
    }
    close(fds[1]);
    std::vector<U16> done;
    U16 s;
    // Reading stops at 60 slots, or early on end of file or a short read. The assertion after
    // Restart catches the early case.
    while (done.size() < 60 && read(fds[0], &s, sizeof s) == (ssize_t)sizeof s)
        done.push_back(s);
    // The kill lands while the child is somewhere in a later add. Only that add may be lost.
    kill(pid, SIGKILL);
    waitpid(pid, NULL, 0);
    close(fds[0]);
    Restart();
    ASSERT_EQ(done.size(), 60u);
    // Pipe order matches add order, so done[i] must hold the waypoint named K followed by i as
    // four digits.
    for (size_t i = 0; i < done.size(); i++) {
        char name[12];
        snprintf(name, sizeof name, "K%04u", (unsigned)i);
        EXPECT_STREQ(T_NAV_pGetWaypoint(done[i])->sName, name);
        EXPECT_EQ(T_NAV_pGetWaypoint(done[i])->u8Status, WPT_STATUS_STORED);
    }
}

// Cut off at every file step of a closing batch (and just before it), a
// batch of rewrites, adds and deletes of waypoints, group slots and routes
// leaves the store as it was before or as the batch made it, never a mix.
U32 g_stepsLeft = 0, g_steps = 0;
// The batch close calls this at each file step. With g_stepsLeft at 0 it only counts. With
// g_stepsLeft at 3, the first two calls take it to 2 and then 1, and the third takes it to 0 and
// kills the process, so step 3 is where the cut falls.
void CountOrDie()
{
    g_steps++;
    if (g_stepsLeft != 0 && --g_stepsLeft == 0)
        raise(SIGKILL);
}

TEST_F(NavStoreTest, BatchCutAtAnyStepLeavesTheOldStoreOrTheNewOne)
{
    std::vector<U16> w;
    for (U32 i = 0; i < 8; i++)
        w.push_back(AddLinked(Wpt(("OLD" + std::to_string(i)).c_str(), (S32)i * 100, 50)));
    const U16 r0 = AddRoute(Rte("ROUTE0", {w[0], w[1]}));
    const U16 r1 = AddRoute(Rte("ROUTE1", {w[2], w[3]}));
    ASSERT_NE(r1, NAV_ID_NONE);
    for (U16 r : {r0, r1})
        ASSERT_TRUE(T_NAV_GROUP_DATA_bAddLink(Root(), (U16)(NAV_ID_ROUTE_BASE + r)));
    Restart(); // as loaded, the state every cut is compared with
    const Snapshot before = Snap();
    // One batch touches both tables: four renames, a delete and an add of waypoints, a route
    // rename and a route delete. Only T_NAV_NVRAM_bEndBatch puts them on flash.
    auto batch = [&] {
        T_NAV_NVRAM_vBeginBatch();
        for (U32 i = 0; i < 4; i++) {
            WAYPOINT c = *T_NAV_pGetWaypoint(w[i]);
            snprintf(c.sName, sizeof c.sName, "NEW%u", i);
            T_NAV_vSaveWaypoint(w[i], &c, FALSE, FALSE);
        }
        T_NAV_GROUP_DATA_bRemoveLink(Root(), w[6]);
        T_NAV_bDeleteWaypoint(w[6], FALSE);
        AddLinked(Wpt("ADDED", 7, 7));
        ROUTE c = *T_NAV_pGetRoute(r0);
        strcpy(c.sName, "CHANGED");
        T_NAV_bSaveRoute(r0, &c, FALSE);
        T_NAV_GROUP_DATA_bRemoveLink(Root(), (U16)(NAV_ID_ROUTE_BASE + r1));
        T_NAV_bDeleteRoute(r1, FALSE);
        return T_NAV_NVRAM_bEndBatch();
    };
    const std::string saved = root + "-saved";
    // The loaded root is copied once. putBack restores it and restarts, so each child begins from
    // the same files and memory.
    std::filesystem::copy(root, saved, std::filesystem::copy_options::recursive);
    auto putBack = [&] {
        std::filesystem::remove_all(root);
        std::filesystem::copy(saved, root, std::filesystem::copy_options::recursive);
        Restart();
    };
    // A full run with the hook counting gives the number of steps, and its reload gives the new
    // store every cut is compared with.
    tnavnvram::g_pfnBatchStep = CountOrDie;
    g_steps = 0;
    ASSERT_TRUE(batch());
    const U32 steps = g_steps;
    Restart();
    const Snapshot after = Snap();
    // If the batch changed neither table, old and new could not be told apart.
    ASSERT_FALSE(after.slots == before.slots);
    ASSERT_FALSE(after.routes == before.routes);
    ASSERT_GT(steps, 10u) << "files written, the list, renames and deletes";

    bool sawNew = false;
    // Cut 0 dies just before the batch closes, with every change in memory.
    for (U32 cut = 0; cut <= steps; cut++) {
        SCOPED_TRACE("cut after step " + std::to_string(cut));
        putBack();
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            g_stepsLeft = cut;
            // Cut 0 makes a different set of changes and dies before the batch ends, so only the
            // old store may come back.
            if (cut == 0) {
                T_NAV_NVRAM_vBeginBatch();
                T_NAV_vSaveWaypoint(w[0], T_NAV_pGetWaypoint(w[1]), FALSE, FALSE);
                T_NAV_bDeleteRoute(r0, FALSE);
                raise(SIGKILL);
            }
            batch();
            _exit(0);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        // Any other end means the hook never reached its cut.
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
        Restart();
        const Snapshot got = Snap();
        const bool isOld = got.slots == before.slots && got.routes == before.routes;
        const bool isNew = got.slots == after.slots && got.routes == after.routes;
        EXPECT_TRUE(isOld || isNew);
        // Cuts only grow, so a later cut coming back old after an earlier one came back new would
        // mean a batch undone after it counted as done.
        EXPECT_FALSE(sawNew && isOld) << "once the batch counts as done it stays done";
        sawNew = sawNew || isNew;
        // The start must remove every leftover temporary file and the batch list.
        for (const auto& e : std::filesystem::recursive_directory_iterator(root))
            EXPECT_NE(e.path().extension(), ".tmp") << e.path();
        EXPECT_FALSE(Exists(root + "/navbatch"));
    }
    EXPECT_TRUE(sawNew);
    // The hook is cleared so that later tests are never killed.
    tnavnvram::g_pfnBatchStep = NULL;
    std::filesystem::remove_all(saved);
}

// Each row is one file put into the store folder before a scan. It names its folder and index,
// gives the bytes, and says what the scan must leave.
struct Damage {
    const char* what;
    const char* dir;
    U32 index;
    std::vector<U8> bytes;
    bool kept;   // file still there afterwards
    bool loaded; // record in the table
};

std::vector<U8> Header(U32 magic, U8 type, U8 version, U16 index)
{
    // The header is 8 bytes, each field little-endian: a 4-byte magic, type, version, then a
    // 2-byte index. For example, index 300 is written as 0x2C, 0x01.
    return {(U8)magic, (U8)(magic >> 8), (U8)(magic >> 16), (U8)(magic >> 24), type, version, (U8)index, (U8)(index >> 8)};
}

// v is taken by value, so the caller's vector is untouched. An n past the end would pad it with
// zeros.
std::vector<U8> Cut(std::vector<U8> v, size_t n)
{
    v.resize(n);
    return v;
}

// The header is followed by one packed waypoint with the given status. extra pads the file with
// 0xEE bytes to make it too long.
std::vector<U8> SlotFile(U32 magic, U8 type, U8 version, U16 index, U8 status, size_t extra = 0)
{
    std::vector<U8> f = Header(magic, type, version, index);
    WAYPOINT w;
    memset(&w, 0, sizeof w);
    w.u8Status = status;
    w.u32DateTime = 7;
    strcpy(w.sName, "X");
    U8 b[NAV_WAYPOINT_BYTES];
    T_NAV_DATA_vPackSlot(&w, b);
    f.insert(f.end(), b, b + sizeof b);
    f.resize(f.size() + extra, 0xEE);
    return f;
}

std::vector<U8> RouteFile(U16 index, U32 count, U16 point)
{
    std::vector<U8> f = Header(NAV_FS_VERSION, 3, 3, index);
    ROUTE r;
    memset(&r, 0, sizeof r);
    r.nCount = count;
    r.u32DateTime = 9;
    r.anWaypoint[0] = point;
    U8 b[NAV_ROUTE_BYTES];
    T_NAV_DATA_vPackRoute(&r, b);
    f.insert(f.end(), b, b + sizeof b);
    return f;
}

TEST_F(NavStoreTest, DamagedFilesLoadWhatIsSoundAndDropTheRest)
{
    const U32 M = NAV_FS_VERSION;
    std::vector<Damage> cases = {
        {"sound slot", "wpts", 40, SlotFile(M, 2, 3, 40, 1), true, true},
        {"bad magic", "wpts", 41, SlotFile(0x00024211, 2, 3, 41, 1), false, false},
        {"index 3000", "wpts", 3000, SlotFile(M, 2, 3, 3000, 1), false, false},
        {"name differs from index", "wpts", 42, SlotFile(M, 2, 3, 43, 1), false, false},
        {"short", "wpts", 44, Cut(SlotFile(M, 2, 3, 44, 1), 20), false, false},
        {"too long", "wpts", 45, SlotFile(M, 2, 3, 45, 1, 10), true, true},
        {"free slot", "wpts", 46, SlotFile(M, 2, 3, 46, 0), false, false},
        {"reserved slot", "wpts", 47, SlotFile(M, 2, 3, 47, 63), false, false},
        {"another type", "wpts", 48, SlotFile(M, 3, 3, 48, 1), true, false},
        {"old version", "wpts", 49, SlotFile(M, 2, 2, 49, 1), true, true},
        {"stray name", "wpts", 50, {1, 2, 3}, false, false},
        {"route 49", "routes", 49, RouteFile(49, 1, 40), true, true},
        {"route of 51 points", "routes", 10, RouteFile(10, 51, 40), false, false},
        {"route point outside", "routes", 11, RouteFile(11, 1, 3000), false, false},
        {"route index 50", "routes", 50, RouteFile(50, 1, 40), false, false},
    };
    for (Damage& c : cases) {
        // The stray case writes a .tmp name instead of a record name.
        std::string p = std::string(c.dir) == "wpts" && std::string(c.what) == "stray name"
                            ? root + "/wpts/50.tmp"
                            : Path(c.dir, c.index);
        Write(p, c.bytes);
    }
    static WAYPOINT wpts[NAV_MAX_WAYPOINTS];
    static ROUTE routes[NAV_MAX_ROUTES];
    static TRACK_HEADER tracks[NAV_MAX_TRACKS];
    memset(wpts, 0, sizeof wpts);
    memset(routes, 0, sizeof routes);
    S32 used = 0;
    // This scans the files straight into local tables, without Restart.
    // T_NAV_DATA_vRewriteFlaggedWaypoints then handles the files the scan marked.
    T_NAV_NVRAM_vScan(tracks, wpts, &used, routes);
    T_NAV_DATA_vRewriteFlaggedWaypoints(wpts);
    for (Damage& c : cases) {
        std::string p = std::string(c.what) == "stray name" ? root + "/wpts/50.tmp" : Path(c.dir, c.index);
        EXPECT_EQ(Exists(p), c.kept) << c.what;
        // Indexes past the tables (3000 waypoints, 50 routes) have no entry to check. Only their
        // file's fate is tested.
        if (c.index >= 3000 || (std::string(c.dir) == "routes" && c.index >= 50))
            continue;
        bool loaded = std::string(c.dir) == "wpts" ? wpts[c.index].u8Status != 0 : T_NAV_bRouteUsed(&routes[c.index]) != 0;
        EXPECT_EQ(loaded, c.loaded) << c.what;
    }
    // Slot files from another version, or too long, are rewritten whole.
    std::vector<U8> old = Read(Path("wpts", 49));
    ASSERT_EQ(old.size(), 36u);
    // Byte 5 of the header is the version, now rewritten to 3.
    EXPECT_EQ(old[5], 3);
    EXPECT_EQ(Read(Path("wpts", 45)).size(), 36u);
}

TEST_F(NavStoreTest, PointOfSaleWritesOnlyWithOverride)
{
    // With FCID_CCST at 6 rather than the fixture's 3, an add keeps the waypoint in memory but
    // writes no file. Only the save passing TRUE writes one.
    H_DATABASE_bUpdateValueU32(FCID_CCST, 6, P_NORMAL);
    WAYPOINT w = Wpt("POS", 1, 2);
    U16 s = T_NAV_nAddWaypoint(&w, TRUE);
    ASSERT_NE(s, NAV_ID_NONE);
    EXPECT_FALSE(Exists(Path("wpts", s)));
    EXPECT_TRUE(T_NAV_vSaveWaypoint(s, &w, TRUE, FALSE));
    EXPECT_TRUE(Exists(Path("wpts", s)));
}

TEST_F(NavStoreTest, FailedFlashWriteIsReportedAndRefused)
{
    // The folder is gone and a file stands in its way: nothing can be written.
    tsupport::RemoveTree(root + "/wpts");
    // A plain file named like the folder makes every record write fail.
    Write(root + "/wpts", {0});
    U32 failures = T_NAV_NVRAM_u32GetWriteFailures();
    WAYPOINT w = Wpt("LOST", 1, 2);
    EXPECT_EQ(T_NAV_nAddWaypoint(&w, TRUE), NAV_ID_NONE);
    EXPECT_GT(T_NAV_NVRAM_u32GetWriteFailures(), failures);
    // A failed add leaves no waypoint behind in the table.
    EXPECT_EQ(T_NAV_TWR_nGetWaypointCount(), 0);
    // The blocking file is removed before TearDown clears the root.
    unlink((root + "/wpts").c_str());
}

// A store whose upper modules never installed their services starts empty,
// keeps the files it cannot read and refuses writes; installed again, it
// finds everything.
TEST_F(NavStoreTest, WithoutUpperServicesTheStoreStartsEmptyAndKeepsItsFiles)
{
    U16 s = AddLinked(Wpt("KEPT", 1, 2));
    ASSERT_NE(s, NAV_ID_NONE);
    U16 r = AddRoute(Rte("Way", {s}));
    ASSERT_NE(r, NAV_ID_NONE);
    ASSERT_TRUE(T_NAV_GROUP_DATA_bAddLink(Root(), (U16)(NAV_ID_ROUTE_BASE + r)));
    // All four hooks are cleared. After this, Restart loads nothing and writes are refused, but
    // the files themselves must survive.
    T_NAV_NVRAM_vSetServices(NULL);
    T_NAV_TWR_vSetRecordServices(NULL);
    T_NAV_TWR_vSetGroupServices(NULL);
    T_NAV_GROUP_DATA_vSetServices(NULL);
    Restart();
    EXPECT_EQ(T_NAV_pGetWaypoint(s)->u8Status, WPT_STATUS_FREE);
    EXPECT_FALSE(T_NAV_bRouteUsed(T_NAV_pGetRoute(r)));
    EXPECT_EQ(Root(), NAV_ID_NONE);
    EXPECT_TRUE(Exists(Path("wpts", s)));
    EXPECT_TRUE(Exists(Path("routes", r)));
    WAYPOINT w = Wpt("NEW", 3, 4);
    EXPECT_FALSE(T_NAV_NVRAM_vSaveWaypoint(&w, 7, TRUE));
    EXPECT_FALSE(Exists(Path("wpts", 7)));

    // Reinstalling the services and restarting must find the same waypoint, route and root again.
    T_NAV_DATA_vInstallServices();
    Restart();
    EXPECT_STREQ(T_NAV_pGetWaypoint(s)->sName, "KEPT");
    EXPECT_TRUE(T_NAV_bRouteUsed(T_NAV_pGetRoute(r)));
    EXPECT_NE(Root(), NAV_ID_NONE);
}

} // namespace

// Links in place of the files the store writes, pointing off the store: the
// file they name stays as it was, and the store's own files are written.
TEST_F(NavStoreTest, LinksInPlaceOfStoreFilesAreNotWrittenThrough)
{
    const std::string outside = root + "-outside";
    const std::vector<U8> kept = {'k', 'e', 'e', 'p'};
    // This puts eight links, for slots 0 to 7, each naming the outside file, in place of the
    // store's own files in dir.
    auto linkAll = [&](const std::string& dir, const char* suffix) {
        for (U32 i = 0; i < 8; i++)
            ASSERT_EQ(0, symlink(outside.c_str(), (root + "/" + dir + "/" + std::to_string(i) + suffix).c_str()));
    };
    struct Case {
        const char* what;
        std::function<void()> put;
        std::function<bool()> write; // true: the store took the write
        const char* log;
    };
    const Case cases[] = {
        {"record temporary", [&] { linkAll("wpts", ".tmp"); },
         [&] {
             U16 s = AddLinked(Wpt("ONE", 1, 2));
             return s != NAV_ID_NONE && Read(Path("wpts", s)).size() > 8;
         },
         ".tmp was a link, removed before writing"},
        {"batched record temporary", [&] { linkAll("wpts", ".tmp"); },
         [&] {
             T_NAV_NVRAM_vBeginBatch();
             U16 s = AddLinked(Wpt("TWO", 3, 4));
             return T_NAV_NVRAM_bEndBatch() && s != NAV_ID_NONE && Read(Path("wpts", s)).size() > 8;
         },
         ".tmp was a link, removed before writing"},
        {"live track", [&] { ASSERT_EQ(0, symlink(outside.c_str(), (root + "/cr_track/track.2").c_str())); },
         [&] {
             static TRACK t;
             memset(&t, 0, sizeof t);
             U_NAV_vClearTrack(&t.sHeader);
             U_NAV_vAddTrackPoint(&t, POINT{10, 20}, 3, FALSE);
             // The link in place of track.2 must not be followed. A current-track offset of 0
             // shows that nothing was counted as written.
             T_NAV_NVRAM_vAddCurrentTrackPoint(&t, 0, 0xFFFF, FALSE);
             // Not appended to what the link names, nor counted as written.
             return T_NAV_NVRAM_s32GetCurrentTrackOffset() == 0;
         },
         "track.2 is a link, not followed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts with an empty root, no current track and a fresh start, so links from
        // the previous case are gone.
        tsupport::RemoveTree(root);
        mkdir(root.c_str(), 0700);
        T_NAV_NVRAM_vEraseCurrentTrack();
        Restart();
        Write(outside, kept);
        c.put();
        // Standard output is captured so that the store's log line about the link can be checked.
        testing::internal::CaptureStdout();
        const bool wrote = c.write();
        const std::string log = testing::internal::GetCapturedStdout();
        EXPECT_TRUE(wrote);
        EXPECT_NE(std::string::npos, log.find(c.log)) << log;
        // The outside file must still hold its four bytes, whatever the store wrote.
        EXPECT_EQ(kept, Read(outside));
    }
    unlink(outside.c_str());
}
