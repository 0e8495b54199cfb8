// Flash changes that land whole or not at all: a batch whose renames or
// deletes fail after its list of changes is in place, the replacement of the
// whole set and a card import, each cut off at every file step.
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

#include "navdata/t_nav_data.h"
#include "navdata/t_nav_nvram_movinand_internal.h"
#include "navstore_set.h"

namespace {

std::function<void()> s_onStep;
std::function<void(const std::string&)> s_onEmptied; // a folder's files deleted, before the folder
U32 s_steps = 0, s_stepsLeft = 0;
void OnStep()
{
    s_steps++;
    if (s_onStep)
        s_onStep();
    if (s_stepsLeft != 0 && --s_stepsLeft == 0)
        raise(SIGKILL);
}

class FlashCommitTest : public NavSetTest {
protected:
    void SetUp() override
    {
        NavSetTest::SetUp();
        s_onStep = nullptr;
        s_onEmptied = nullptr;
        s_steps = s_stepsLeft = 0;
        tnavnvram::g_pfnBatchStep = OnStep;
        tnavnvram::g_pfnFolderEmptied = [](const char* pPath) {
            if (s_onEmptied)
                s_onEmptied(pPath);
        };
        T_NAV_NVRAM_vEraseCurrentTrack();
        memset(&live, 0, sizeof live);
    }
    void TearDown() override
    {
        tnavnvram::g_pfnBatchStep = NULL;
        tnavnvram::g_pfnFolderEmptied = NULL;
        tnavnvram::g_pfnMarkFlush = NULL;
        tnavnvram::g_pfnTopUnlink = NULL;
        s_onStep = nullptr;
        s_onEmptied = nullptr;
        for (const char* copy : {"-saved", "-done"})
            std::filesystem::remove_all(root + copy);
        NavSetTest::TearDown();
    }
    // A copy of the store's files, and the files put back from it.
    void SaveRoot(const char* copy = "-saved")
    {
        std::filesystem::remove_all(root + copy);
        std::filesystem::copy(root, root + copy, std::filesystem::copy_options::recursive);
    }
    void UseRoot(const char* copy = "-saved")
    {
        std::filesystem::remove_all(root);
        std::filesystem::copy(root + copy, root, std::filesystem::copy_options::recursive);
    }
    void PutRootBack()
    {
        UseRoot();
        Restart();
    }
    // A start after an upgrade links every record it finds into the root
    // (an ordinary start collects what no group holds), so what a cut left
    // on flash shows.
    void RestartAsUpgrade()
    {
        T_NAV_SERVICES svc = *T_NAV_pGetServices();
        svc.pfnIsUpgradingToGroupedWaypointManagement = [] { return (BOOLEAN)TRUE; };
        T_NAV_vSetServices(&svc);
        Restart();
        svc.pfnIsUpgradingToGroupedWaypointManagement = NULL;
        T_NAV_vSetServices(&svc);
    }
    // Runs `work` in a child killed right after file step `cut`.
    static void RunCutAt(U32 cut, const std::function<void()>& work)
    {
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            s_stepsLeft = cut;
            work();
            _exit(0);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
    }
    // Nothing a cut change leaves behind once the store has started.
    void ExpectNoLeftovers()
    {
        for (const auto& e : std::filesystem::recursive_directory_iterator(root)) {
            const std::string name = e.path().filename().string();
            EXPECT_NE(e.path().extension(), ".tmp") << e.path();
            EXPECT_NE(e.path().extension(), ".new") << e.path();
            EXPECT_NE(e.path().extension(), ".old") << e.path();
            EXPECT_NE(name, "navbatch");
            EXPECT_NE(name, "navreplace");
            EXPECT_NE(name, "naverase");
        }
    }
    // The store's start, with what it logged.
    std::string Restarted()
    {
        testing::internal::CaptureStdout();
        Restart();
        return testing::internal::GetCapturedStdout();
    }
    // The set the PC link replaces the filled store with: every waypoint and
    // route renamed and moved, the first track replaced, the second gone, a
    // third added.
    struct NewSet {
        std::vector<WAYPOINT> slots = std::vector<WAYPOINT>(NAV_MAX_WAYPOINTS);
        std::vector<ROUTE> routes = std::vector<ROUTE>(NAV_MAX_ROUTES);
        std::vector<std::unique_ptr<TRACK>> tracks;
        TRACK* set[NAV_MAX_TRACKS] = {};
        NewSet()
        {
            for (U32 s = 0; s < NAV_MAX_WAYPOINTS; s++) {
                slots[s] = *T_NAV_pGetWaypoint(s);
                if (slots[s].u8Status == WPT_STATUS_STORED || slots[s].u8Status == WPT_STATUS_MOB) {
                    slots[s].sName[0] = 'N';
                    slots[s].pt.x += 10;
                }
            }
            for (U32 r = 0; r < NAV_MAX_ROUTES; r++) {
                routes[r] = *T_NAV_pGetRoute(r);
                if (T_NAV_bRouteUsed(&routes[r]))
                    strcpy(routes[r].sName, "NEWTRIP");
            }
            for (U32 k : {0u, 2u}) {
                tracks.push_back(std::make_unique<TRACK>(*MakeTrack((S32)k * 7000, 40 + k)));
                tracks.back()->sHeader.u32DateTime = 1600000000 + k;
                set[k] = tracks.back().get();
            }
        }
        BOOLEAN Replace() { return T_NAV_NVRAM_bReplaceAll(slots.data(), routes.data(), set); }
    };
    static bool Same(const Snapshot& a, const Snapshot& b)
    {
        return a.slots == b.slots && a.routes == b.routes && a.tracks == b.tracks;
    }

    // A file whose rename over it or removal fails: a folder that is not
    // empty in its place, which the device will not let an erase remove.
    // Lifted, the place holds again what was there.
    std::map<std::string, std::optional<std::vector<U8>>> blocked;
    void Block(const std::string& path)
    {
        std::optional<std::vector<U8>>& was = blocked[path];
        if (Exists(path)) {
            was = Read(path);
            ASSERT_EQ(0, unlink(path.c_str()));
        }
        ASSERT_EQ(0, mkdir(path.c_str(), 0777));
        ASSERT_EQ(0, mkdir((path + "/stuck").c_str(), 0777));
        unremovable.push_back(path);
    }
    void Lift(const std::string& path)
    {
        Removable(path);
        ASSERT_EQ(0, rmdir((path + "/stuck").c_str()));
        ASSERT_EQ(0, rmdir(path.c_str()));
        if (blocked[path])
            Write(path, *blocked[path]);
        blocked.erase(path);
    }
    void LiftAll()
    {
        while (!blocked.empty())
            ASSERT_NO_FATAL_FAILURE(Lift(blocked.begin()->first));
    }
    // A batch that saves ONE_A into slot a (or deletes it) and ONE_B into
    // slot b, whose step for a fails twice once its list is on flash: it
    // counts as done, and the list keeps the step.
    void FirstBatch(U16 a, U16 b, bool deleteA)
    {
        bool planted = false;
        s_onStep = [&] {
            if (!planted && Exists(root + "/navbatch")) {
                planted = true;
                Block(Path("wpts", a));
            }
        };
        ASSERT_TRUE(T_NAV_TWR_bBeginBatch());
        if (deleteA) {
            T_NAV_GROUP_DATA_bRemoveLink(Root(), a);
            T_NAV_bDeleteWaypoint(a, FALSE);
        } else {
            WAYPOINT w = Wpt("ONE_A", 1, 1);
            T_NAV_vSaveWaypoint(a, &w, FALSE, FALSE);
        }
        WAYPOINT w = Wpt("ONE_B", 2, 2);
        T_NAV_vSaveWaypoint(b, &w, FALSE, FALSE);
        EXPECT_TRUE(T_NAV_TWR_bEndBatch());
        s_onStep = nullptr;
        ASSERT_TRUE(planted);
        ASSERT_TRUE(Exists(root + "/navbatch"));
    }
    // A replacement whose route folder cannot be swapped in, nor the old
    // one put back (something neither can clear is in both places): the new
    // set is read from beside its place. LiftBeside clears the way.
    void ReplaceReadBeside(NewSet& set)
    {
        const std::string routes = root + "/routes";
        bool done = false;
        s_onStep = [&] {
            if (done || !Exists(routes + ".old") || Exists(routes))
                return;
            done = true;
            mkdir(routes.c_str(), 0777);
            Write(routes + "/x", {1});
            for (const std::string& d : {routes, routes + ".old"})
                mkdir((d + "/stuck").c_str(), 0777);
        };
        ASSERT_TRUE(set.Replace());
        s_onStep = nullptr;
        ASSERT_TRUE(done);
        ASSERT_TRUE(Exists(routes + ".new")) << "the new routes wait beside their place";
    }
    void LiftBeside()
    {
        for (const char* d : {"/routes/stuck", "/routes.old/stuck"})
            ASSERT_EQ(0, rmdir((root + d).c_str())) << d;
    }
    // The files of the new set being read from beside their folders.
    void ReadBeside()
    {
        NewSet set;
        ASSERT_NO_FATAL_FAILURE(ReplaceReadBeside(set));
        Restart();
    }
    // What a test's live track holds on flash, and a point added to it.
    static U16 LiveCount()
    {
        static TRACK t;
        memset(&t, 0, sizeof t);
        T_NAV_NVRAM_vScanCurrentTrack(&t);
        return t.sHeader.u16Count;
    }
    static void LivePoint(POINT p)
    {
        static TRACK t;
        memset(&t, 0, sizeof t);
        U_NAV_vClearTrack(&t.sHeader);
        U_NAV_vAddTrackPoint(&t, p, 0, FALSE);
        T_NAV_NVRAM_vAddCurrentTrackPoint(&t, 0, 0xFFFF, FALSE);
    }
    // The navigation task's live track: read at each start, then each point
    // added to it and its record appended, as the task does.
    static inline TRACK live;
    static void LiveRead()
    {
        memset(&live, 0, sizeof live);
        T_NAV_NVRAM_vScanCurrentTrack(&live);
    }
    static void LiveAdd(POINT p)
    {
        U_NAV_vAddTrackPoint(&live, p, 0, FALSE);
        const TRACK_HEADER& h = live.sHeader;
        if (h.u16Count < 2) {
            T_NAV_NVRAM_vAddCurrentTrackPoint(&live, 0, 0xFFFF, FALSE);
            return;
        }
        const U32 newest = (h.u16FirstDelta + h.u16Count - 2u) % TRACK_DELTA_COUNT;
        T_NAV_NVRAM_vAddCurrentTrackPoint(&live, newest, newest, FALSE);
    }
    // `n` points going on from `*pNext`, each recorded and remembered.
    static void Record(std::vector<POINT>* pRecorded, U32 n, S32* pNext)
    {
        for (U32 i = 0; i < n; i++, (*pNext)++) {
            const POINT p{*pNext * 40, (*pNext % 9) * 30};
            LiveAdd(p);
            pRecorded->push_back(p);
        }
    }
    // The live track cleared, a start, and `n` points recorded from 0 on.
    void LiveAfresh(std::vector<POINT>* pRecorded, U32 n, S32* pNext)
    {
        T_NAV_NVRAM_vEraseCurrentTrack();
        Start();
        *pNext = 0;
        Record(pRecorded, n, pNext);
    }
    // The live track's points as a start reads them from flash.
    static std::vector<std::pair<S32, S32>> LiveOnFlash()
    {
        static TRACK t;
        memset(&t, 0, sizeof t);
        T_NAV_NVRAM_vScanCurrentTrack(&t);
        std::vector<std::pair<S32, S32>> out;
        U16 it = 0, depth = 0;
        POINT p{0, 0};
        while (U_NAV_eScanTrack(&t, &it, &p, &depth) != TRACKPOINT_INVALID && out.size() < 70000)
            out.emplace_back(p.x, p.y);
        return out;
    }
    static std::vector<std::pair<S32, S32>> Pairs(const std::vector<POINT>& pts)
    {
        std::vector<std::pair<S32, S32>> out;
        for (const POINT& p : pts)
            out.emplace_back(p.x, p.y);
        return out;
    }
    // "" when the live track on flash holds the points recorded, else where
    // it goes astray.
    static std::string LiveAstray(const std::vector<POINT>& recorded)
    {
        const auto got = LiveOnFlash(), want = Pairs(recorded);
        size_t i = 0;
        while (i < got.size() && i < want.size() && got[i] == want[i])
            i++;
        if (got.size() == want.size() && i == got.size())
            return "";
        auto at = [](const std::vector<std::pair<S32, S32>>& v, size_t k) {
            return k < v.size() ? "(" + std::to_string(v[k].first) + "," + std::to_string(v[k].second) + ")"
                                : std::string("none");
        };
        return std::to_string(got.size()) + " points for " + std::to_string(want.size()) + "; point " +
               std::to_string(i) + " is " + at(got, i) + " for " + at(want, i);
    }
    // A start, and the navigation task reading its live track.
    void Start()
    {
        Restart();
        LiveRead();
    }
    // Every place of every group names something that is there.
    static void ExpectGroupsNameOnlyWhatIsThere()
    {
        for (U32 s = 0; s < NAV_MAX_WAYPOINTS; s++) {
            const GROUP_SLOT* g = reinterpret_cast<const GROUP_SLOT*>(T_NAV_pGetWaypoint(s));
            if (g->body.u8Status != WPT_STATUS_GROUP_BODY)
                continue;
            for (U16 item : g->body.u16Item) {
                if (item != NAV_ID_NONE) {
                    EXPECT_TRUE(T_NAV_GROUP_DATA_bIsValidGroupNavData(item)) << "slot " << s << " names " << item;
                }
            }
        }
    }
    // A batch that saves TWO_A into slot a and TWO_C into slot c.
    static BOOLEAN LaterBatch(U16 a, U16 c)
    {
        if (!T_NAV_TWR_bBeginBatch())
            return FALSE;
        for (auto [slot, name] : {std::pair{a, "TWO_A"}, std::pair{c, "TWO_C"}}) {
            WAYPOINT w = Wpt(name, 4, 4);
            T_NAV_vSaveWaypoint(slot, &w, FALSE, FALSE);
        }
        return T_NAV_TWR_bEndBatch();
    }
    // A slot's name; "" for free.
    static std::string Name(U16 slot)
    {
        const WAYPOINT* w = T_NAV_pGetWaypoint(slot);
        return w->u8Status == WPT_STATUS_FREE ? "" : w->sName;
    }
    // Three waypoints A, B and C, as the store holds them after a start.
    void ThreeWaypoints(U16* a, U16* b, U16* c)
    {
        T_NAV_vDeleteAllTracksWaypointsRoutes(TRUE);
        *a = AddLinked(Wpt("A", 1, 1));
        *b = AddLinked(Wpt("B", 2, 2));
        *c = AddLinked(Wpt("C", 3, 3));
        ASSERT_NE(*c, NAV_ID_NONE);
        Restart();
    }
};

// A rename and a delete of a batch fail after its list of changes is on
// flash. Whatever comes next, the list is never played over a record
// written since, and nobody is told of a power loss that never happened.
// An add taken back inside a batch (as a share or lock change takes back a
// copy it could not link): once the batch commits, "CLWC" and "CLRT" hold
// what they held before it, though the add's own write waited for the
// commit too.
TEST_F(FlashCommitTest, TakeBacksInsideABatchLeaveTheLastItemsAsTheyWere)
{
    const struct Case {
        const char* what;
        FOURCHARID item;
        void (*addAndTakeBack)();
    } cases[] = {
        {"a route", FCID_CLRT,
         [] {
             ROUTE r = Rte("COPY", {});
             const U16 at = T_NAV_nAddRouteResult(&r, nullptr);
             ASSERT_NE(at, NAV_ID_NONE);
             T_NAV_TWR_vTakeBackRouteAdd(at);
         }},
        {"a waypoint", FCID_CLWC,
         [] {
             T_NAV_TWR_vTemporarilyEnableCLWCUpdateForAllModels(TRUE);
             const U16 at = Add(Wpt("COPY", 5, 5));
             T_NAV_TWR_vTemporarilyEnableCLWCUpdateForAllModels(FALSE);
             ASSERT_NE(at, NAV_ID_NONE);
             T_NAV_TWR_vTakeBackWaypointAdd(at);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (bool had : {true, false}) {
            SCOPED_TRACE(had ? "set before" : "not there before");
            if (had)
                H_DATABASE_bUpdateValueU32(c.item, 33, P_NORMAL);
            else
                H_DATABASE_vDeleteEntry(c.item);
            ASSERT_TRUE(T_NAV_TWR_bBeginBatch());
            c.addAndTakeBack();
            ASSERT_TRUE(T_NAV_TWR_bEndBatch());
            EXPECT_EQ(navfaults::StoreItem(c.item), std::make_pair(had, had ? 33u : 0u));
        }
    }
}

TEST_F(FlashCommitTest, BatchStepsThatFailNeverUndoALaterSave)
{
    struct Case {
        const char* what;
        std::function<void(U16 a, U16 b, U16 c)> next;
        const char* nameA; // slot a after a restart
        const char* nameB; // slot b after a restart; NULL for free
    } cases[] = {
        {"both slots saved again, a later write of a cut short",
         [&](U16 a, U16 b, U16) {
             WAYPOINT w = Wpt("SAVEDA", 5, 5);
             ASSERT_TRUE(T_NAV_vSaveWaypoint(a, &w, FALSE, FALSE));
             w = Wpt("SAVEDB", 6, 6);
             ASSERT_TRUE(T_NAV_bStoreSlotRecord(b, &w, FALSE));
             ASSERT_TRUE(T_NAV_GROUP_DATA_bAddLink(Root(), b));
             EXPECT_FALSE(Exists(root + "/navbatch")) << "every record it named was written anew";
             std::vector<U8> file = Read(Path("wpts", a));
             Write(Path("wpts", a) + ".tmp", std::vector<U8>(file.begin(), file.begin() + 20));
         },
         "SAVEDA", "SAVEDB"},
        {"a restart", [](U16, U16, U16) {}, "BATCHA", NULL},
        {"another batch",
         [&](U16, U16, U16 c) {
             T_NAV_NVRAM_vBeginBatch();
             WAYPOINT w = *T_NAV_pGetWaypoint(c);
             strcpy(w.sName, "OTHER");
             T_NAV_vSaveWaypoint(c, &w, FALSE, FALSE);
             testing::internal::CaptureStdout();
             EXPECT_TRUE(T_NAV_NVRAM_bEndBatch());
             EXPECT_EQ(std::string::npos, testing::internal::GetCapturedStdout().find("power loss"));
             EXPECT_FALSE(Exists(root + "/navbatch"));
         },
         "BATCHA", NULL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        T_NAV_vDeleteAllTracksWaypointsRoutes(TRUE);
        const U16 a = AddLinked(Wpt("A", 1, 1));
        const U16 b = AddLinked(Wpt("B", 2, 2));
        const U16 c3 = AddLinked(Wpt("C", 3, 3));
        ASSERT_NE(c3, NAV_ID_NONE);
        Restart();
        bool planted = false;
        s_onStep = [&] {
            if (planted || !Exists(root + "/navbatch"))
                return;
            // The list is in place: the rename over a and the delete of b fail.
            planted = true;
            for (U16 s : {a, b}) {
                unlink(Path("wpts", s).c_str());
                mkdir(Path("wpts", s).c_str(), 0777);
            }
        };
        T_NAV_NVRAM_vBeginBatch();
        WAYPOINT w = *T_NAV_pGetWaypoint(a);
        strcpy(w.sName, "BATCHA");
        T_NAV_vSaveWaypoint(a, &w, FALSE, FALSE);
        T_NAV_GROUP_DATA_bRemoveLink(Root(), b);
        T_NAV_bDeleteWaypoint(b, FALSE);
        EXPECT_TRUE(T_NAV_NVRAM_bEndBatch()) << "the batch is in force once its list is on flash";
        s_onStep = nullptr;
        ASSERT_TRUE(planted);
        EXPECT_STREQ(T_NAV_pGetWaypoint(a)->sName, "BATCHA");
        EXPECT_EQ(T_NAV_pGetWaypoint(b)->u8Status, WPT_STATUS_FREE);
        for (U16 s : {a, b})
            ASSERT_EQ(0, rmdir(Path("wpts", s).c_str()));

        ASSERT_NO_FATAL_FAILURE(c.next(a, b, c3));
        const std::string log = Restarted();
        EXPECT_EQ(std::string::npos, log.find("power loss")) << log;
        EXPECT_STREQ(T_NAV_pGetWaypoint(a)->sName, c.nameA);
        if (c.nameB != NULL)
            EXPECT_STREQ(T_NAV_pGetWaypoint(b)->sName, c.nameB);
        else
            EXPECT_EQ(T_NAV_pGetWaypoint(b)->u8Status, WPT_STATUS_FREE);
        ExpectNoLeftovers();
    }
}

// A later batch that changes a record whose step an earlier batch could not
// finish: the step is done first, or the later batch fails and leaves it
// listed. Whatever becomes of the later batch, the store in memory and after
// a restart holds the earlier batch's record, never the one from before it.
TEST_F(FlashCommitTest, ALaterBatchNeverDropsAnUnfinishedStepOfItsRecord)
{
    enum Fails { NOTHING, ANOTHER_RECORD, ITS_LIST };
    const struct {
        const char* what;
        bool lifted; // the first batch's rename works again before the later batch
        Fails fails;
        bool saved;
    } cases[] = {
        {"still blocked, another record fails", false, ANOTHER_RECORD, false},
        {"still blocked, its list fails", false, ITS_LIST, false},
        {"still blocked", false, NOTHING, false},
        {"lifted, another record fails", true, ANOTHER_RECORD, false},
        {"lifted, its list fails", true, ITS_LIST, false},
        {"lifted", true, NOTHING, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        U16 a, b, c3;
        ASSERT_NO_FATAL_FAILURE(ThreeWaypoints(&a, &b, &c3));
        ASSERT_NO_FATAL_FAILURE(FirstBatch(a, b, false));
        if (c.lifted) {
            ASSERT_NO_FATAL_FAILURE(Lift(Path("wpts", a)));
        }
        const std::string stuck = c.fails == ANOTHER_RECORD ? Path("wpts", c3) + ".tmp" : root + "/navbatch.tmp";
        if (c.fails == ANOTHER_RECORD) {
            ASSERT_EQ(0, mkdir(stuck.c_str(), 0777));
        }
        if (c.fails == ITS_LIST)
            s_onStep = [&] { mkdir(stuck.c_str(), 0777); };
        EXPECT_EQ(c.saved, (bool)LaterBatch(a, c3));
        s_onStep = nullptr;
        rmdir(stuck.c_str());
        if (!c.lifted) {
            ASSERT_NO_FATAL_FAILURE(Lift(Path("wpts", a)));
        }
        const std::vector<std::string> want = {c.saved ? "TWO_A" : "ONE_A", "ONE_B", c.saved ? "TWO_C" : "C"};
        EXPECT_EQ((std::vector<std::string>{Name(a), Name(b), Name(c3)}), want) << "in memory";
        Restart();
        EXPECT_EQ((std::vector<std::string>{Name(a), Name(b), Name(c3)}), want) << "after a restart";
        ExpectNoLeftovers();
    }
}

// The same later batch cut off at each of its steps, the earlier rename
// working again: after the next start the store holds the earlier batch
// whole or the later one whole.
TEST_F(FlashCommitTest, ALaterBatchCutAtEveryStepLeavesTheEarlierBatchWhole)
{
    U16 a, b, c3;
    ASSERT_NO_FATAL_FAILURE(ThreeWaypoints(&a, &b, &c3));
    SaveRoot();
    auto work = [&] {
        const U32 cut = s_stepsLeft;
        s_stepsLeft = 0;
        FirstBatch(a, b, false);
        Lift(Path("wpts", a));
        s_steps = 0;
        s_stepsLeft = cut;
        return LaterBatch(a, c3);
    };
    ASSERT_TRUE(work());
    const U32 steps = s_steps;
    ASSERT_GE(steps, 3u) << "two records and the list";
    const std::vector<std::string> first = {"ONE_A", "ONE_B", "C"}, later = {"TWO_A", "ONE_B", "TWO_C"};
    bool sawLater = false;
    for (U32 cut = 1; cut <= steps; cut++) {
        SCOPED_TRACE("cut after step " + std::to_string(cut));
        PutRootBack();
        ASSERT_NO_FATAL_FAILURE(RunCutAt(cut, [&] { work(); }));
        Restart();
        const std::vector<std::string> got = {Name(a), Name(b), Name(c3)};
        EXPECT_TRUE(got == first || got == later) << got[0] << " " << got[1] << " " << got[2];
        EXPECT_FALSE(sawLater && got == first) << "once the later batch counts it stays";
        sawLater = sawLater || got == later;
        ExpectNoLeftovers();
    }
    EXPECT_TRUE(sawLater);
}

// A record written or deleted directly while an earlier batch's step for it
// is unfinished and still fails: the change fails, and the step stays, so a
// restart neither brings back the record from before that batch nor one it
// deleted (a start after an upgrade would show it, unlinked as it is).
TEST_F(FlashCommitTest, ADirectChangeWaitsForAnUnfinishedStepOfItsRecord)
{
    auto write = [](U16 a) {
        WAYPOINT w = Wpt("NEW", 5, 5);
        return T_NAV_NVRAM_vSaveWaypoint(&w, a, FALSE);
    };
    auto erase = [](U16 a) { return T_NAV_NVRAM_vDeleteWaypoint(a, FALSE); };
    const struct {
        const char* what;
        bool stepDeletes;
        std::function<BOOLEAN(U16)> change;
        const char* after; // slot a after a restart; "" for free
    } cases[] = {
        {"a write after a write", false, write, "ONE_A"},
        {"a delete after a write", false, erase, "ONE_A"},
        {"a write after a delete", true, write, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        U16 a, b, c3;
        ASSERT_NO_FATAL_FAILURE(ThreeWaypoints(&a, &b, &c3));
        ASSERT_NO_FATAL_FAILURE(FirstBatch(a, b, c.stepDeletes));
        EXPECT_FALSE(c.change(a));
        ASSERT_NO_FATAL_FAILURE(Lift(Path("wpts", a)));
        RestartAsUpgrade();
        EXPECT_EQ(Name(a), c.after);
        EXPECT_EQ(Name(b), "ONE_B");
        ExpectNoLeftovers();
    }
}

// The PC link's replacement of the whole set, cut off at every step: after
// the next start the store holds the old set whole or the new set whole.
TEST_F(FlashCommitTest, ReplacementCutAtEveryStepLeavesTheOldSetOrTheNewOne)
{
    ASSERT_NO_FATAL_FAILURE(Fill());
    Restart();
    SaveRoot();
    const Snapshot old = Snap();
    NewSet set;
    auto replace = [&] { return set.Replace(); };

    ASSERT_TRUE(replace());
    const U32 steps = s_steps;
    Restart();
    const Snapshot neu = Snap();
    ASSERT_FALSE(neu.slots == old.slots || neu.routes == old.routes || neu.tracks == old.tracks);
    ASSERT_GE(steps, 7u) << "the set written, six renames";

    bool sawOld = false, sawNew = false;
    for (U32 cut = 1; cut <= steps; cut++) {
        SCOPED_TRACE("cut after step " + std::to_string(cut));
        PutRootBack();
        ASSERT_NO_FATAL_FAILURE(RunCutAt(cut, [&] { replace(); }));
        Restart();
        const Snapshot got = Snap();
        const bool isOld = Same(got, old), isNew = Same(got, neu);
        EXPECT_TRUE(isOld || isNew);
        EXPECT_FALSE(sawNew && isOld) << "once the new set counts it stays";
        sawOld = sawOld || isOld;
        sawNew = sawNew || isNew;
        ExpectNoLeftovers();
    }
    EXPECT_TRUE(sawOld);
    EXPECT_TRUE(sawNew);

    // A swap that fails after the mark puts the old folders back, and then
    // the mark goes: the next start keeps the old set too.
    PutRootBack();
    const std::string away = root + "-routes";
    U32 seen = 0;
    s_onStep = [&] {
        if (++seen == 4) // the slot folder swapped
            rename((root + "/routes.new").c_str(), away.c_str());
    };
    EXPECT_FALSE(replace());
    s_onStep = nullptr;
    std::filesystem::remove_all(away);
    ExpectNoLeftovers();
    Restart();
    EXPECT_TRUE(Same(Snap(), old));
    ExpectNoLeftovers();
}

// A start that finds the mark of a replacement cut off after it, with
// something it cannot remove where an old folder goes aside: it still runs
// on the new set whole, and a route saved in that run survives the next
// start, once the obstacle is gone too.
TEST_F(FlashCommitTest, StartThatCannotMoveAnOldFolderAsideStillRunsOnTheNewSet)
{
    ASSERT_NO_FATAL_FAILURE(Fill());
    Restart();
    SaveRoot();
    NewSet set;
    U32 mark = 0;
    s_onStep = [&] {
        if (mark == 0 && Exists(root + "/navreplace"))
            mark = s_steps;
    };
    ASSERT_TRUE(set.Replace());
    s_onStep = nullptr;
    const U32 steps = s_steps;
    Restart();
    const Snapshot neu = Snap();
    ASSERT_NE(mark, 0u);
    const std::string stuck = root + "/routes.old/stuck";
    for (U32 cut = mark; cut <= steps; cut++) {
        SCOPED_TRACE("cut after step " + std::to_string(cut));
        PutRootBack();
        ASSERT_NO_FATAL_FAILURE(RunCutAt(cut, [&] { set.Replace(); }));
        mkdir((root + "/routes.old").c_str(), 0777);
        ASSERT_EQ(0, mkdir(stuck.c_str(), 0777));
        Restart();
        EXPECT_TRUE(Same(Snap(), neu));
        const U16 r = AddRoute(Rte("SAVED", {T_NAV_pGetRoute(0)->anWaypoint[0]}));
        ASSERT_NE(r, NAV_ID_NONE);
        ASSERT_TRUE(T_NAV_GROUP_DATA_bAddLink(Root(), (U16)(NAV_ID_ROUTE_BASE + r)));
        const Snapshot saved = Snap();
        std::filesystem::remove_all(root + "/routes.old");
        Restart();
        EXPECT_TRUE(Same(Snap(), saved));
        EXPECT_STREQ(T_NAV_pGetRoute(r)->sName, "SAVED");
        ExpectNoLeftovers();
    }
}

// A card import with tracks, cut off at every step of its writes: after the
// next start, of either kind, the store holds nothing of the import or all
// of it.
TEST_F(FlashCommitTest, CardImportCutAtEveryStepLeavesNothingOrAll)
{
    struct Card {
        std::string devroot = tsupport::MakeTempDir("commitcard");
        Card() { setenv("TARROW_DEVROOT", devroot.c_str(), 1); }
        ~Card()
        {
            unsetenv("TARROW_DEVROOT");
            tsupport::RemoveTree(devroot);
        }
    } card;
    mkdir((card.devroot + "/mnt").c_str(), 0777);
    mkdir((card.devroot + "/mnt/mmc0").c_str(), 0777);
    T_NAV_DATA_vImportFromMMC(0); // the card the import reads
    ASSERT_NO_FATAL_FAILURE(Fill());
    ASSERT_TRUE(T_NAV_DATA_bExportAllTracksWaypointsRoutes());
    T_NAV_vDeleteAllTracksWaypointsRoutes(TRUE);
    AddLinked(Wpt("MINE", 9, 9));
    Restart();
    SaveRoot();
    s_steps = 0;
    T_NAV_DATA_vDoImportFromMMC();
    ASSERT_EQ(2, T_NAV_DATA_sGetImportCounts().nTracks);
    const U32 steps = s_steps;
    SaveRoot("-done");

    const struct {
        const char* what;
        std::function<void()> start;
    } starts[] = {
        {"a start", [&] { Restart(); }},
        {"a start after an upgrade", [&] { RestartAsUpgrade(); }},
    };
    for (const auto& st : starts) {
        SCOPED_TRACE(st.what);
        UseRoot();
        st.start();
        const auto before = Content(true);
        UseRoot("-done");
        st.start();
        const auto after = Content(true);
        ASSERT_NE(before, after);
        bool sawNew = false;
        for (U32 cut = 1; cut <= steps; cut++) {
            SCOPED_TRACE("cut after step " + std::to_string(cut));
            PutRootBack();
            ASSERT_NO_FATAL_FAILURE(RunCutAt(cut, [] { T_NAV_DATA_vDoImportFromMMC(); }));
            st.start();
            const auto got = Content(true);
            EXPECT_TRUE(got == before || got == after);
            EXPECT_FALSE(sawNew && got == before) << "once the import counts it stays";
            sawNew = sawNew || got == after;
            ExpectNoLeftovers();
        }
        EXPECT_TRUE(sawNew);
    }
}

// A batch whose step still fails when the unit is switched off and on: the
// start keeps the step as the run did, reads the record as the batch left
// it, and a later change to it waits; once the fault is gone a start
// finishes it. A start after an upgrade links every record it finds, so a
// deleted record that came back would show.
TEST_F(FlashCommitTest, AStartWhileAKeptStepStillFailsKeepsIt)
{
    const struct {
        const char* what;
        bool deleteA;
        bool upgrade;
    } cases[] = {
        {"a kept write", false, false},
        {"a kept write, starts after an upgrade", false, true},
        {"a kept delete", true, false},
        {"a kept delete, starts after an upgrade", true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        U16 a, b, c3;
        ASSERT_NO_FATAL_FAILURE(ThreeWaypoints(&a, &b, &c3));
        ASSERT_NO_FATAL_FAILURE(FirstBatch(a, b, c.deleteA));
        auto names = [&] { return std::vector<std::string>{Name(a), Name(b), Name(c3)}; };
        const std::vector<std::string> want = {c.deleteA ? "" : "ONE_A", "ONE_B", "C"};
        EXPECT_EQ(names(), want) << "in the run";
        auto start = [&] { c.upgrade ? RestartAsUpgrade() : Restart(); };
        for (int i = 1; i <= 2; i++) {
            start();
            EXPECT_EQ(names(), want) << "start " << i << " while the step still fails";
            EXPECT_TRUE(Exists(root + "/navbatch"));
            EXPECT_EQ(!c.deleteA, Exists(Path("wpts", a) + ".tmp"));
            WAYPOINT w = Wpt("LATER", 7, 7);
            EXPECT_FALSE(T_NAV_NVRAM_vSaveWaypoint(&w, a, FALSE)) << "a change to the record waits for the step";
        }
        ASSERT_NO_FATAL_FAILURE(Lift(Path("wpts", a)));
        start();
        EXPECT_EQ(names(), want) << "once the fault is gone";
        ExpectNoLeftovers();
        start();
        EXPECT_EQ(names(), want);
    }
}

// A start that finishes steps of a kept list but cannot change the list (it
// cannot go, or cannot be put back to the steps still failing) keeps every
// step; a record whose step it did finish is read from its place, not taken
// for missing, so the group that holds it keeps it through later starts.
TEST_F(FlashCommitTest, AStartThatCannotChangeItsListReadsWhatItsStepsDid)
{
    const struct {
        const char* what;
        bool bStillFails; // b's rename still fails at the start
    } cases[] = {
        {"every step done, the list cannot go", false},
        {"one step done, one still failing, the list cannot be rewritten", true},
    };
    const std::string list = root + "/navbatch";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        U16 a, b, c3;
        ASSERT_NO_FATAL_FAILURE(ThreeWaypoints(&a, &b, &c3));
        s_onStep = [&] {
            if (!blocked.count(Path("wpts", a)) && Exists(list)) {
                Block(Path("wpts", a));
                Block(Path("wpts", b));
            }
        };
        ASSERT_TRUE(T_NAV_TWR_bBeginBatch());
        for (auto [slot, name] : {std::pair{a, "ONE_A"}, std::pair{b, "ONE_B"}}) {
            WAYPOINT w = Wpt(name, 5, 5);
            T_NAV_vSaveWaypoint(slot, &w, FALSE, FALSE);
        }
        EXPECT_TRUE(T_NAV_TWR_bEndBatch());
        auto names = [&] { return std::vector<std::string>{Name(a), Name(b), Name(c3)}; };
        const std::vector<std::string> want = {"ONE_A", "ONE_B", "C"};
        EXPECT_EQ(names(), want) << "in the run";
        ASSERT_NO_FATAL_FAILURE(Lift(Path("wpts", a)));
        if (!c.bStillFails) {
            ASSERT_NO_FATAL_FAILURE(Lift(Path("wpts", b)));
        }
        // Once the start has done its steps, the list cannot change.
        s_onStep = [&] {
            if (!blocked.count(list))
                Block(list);
        };
        Restart();
        s_onStep = nullptr;
        ASSERT_TRUE(blocked.count(list));
        EXPECT_EQ(names(), want) << "after the start";
        ASSERT_NO_FATAL_FAILURE(LiftAll());
        Restart();
        EXPECT_EQ(names(), want) << "once nothing is in the way";
        ExpectNoLeftovers();
        Restart();
        EXPECT_EQ(names(), want);
    }
}

// A start cut off at every step of its own recovery (an erase, a swap or a
// list of changes it finishes), then started again: it ends where a start
// that was not cut ends, with nothing left over.
TEST_F(FlashCommitTest, AStartCutInItsRecoveryEndsAsOneNotCut)
{
    ASSERT_NO_FATAL_FAILURE(Fill());
    LivePoint(POINT{500, 500});
    Restart();
    SaveRoot();
    U16 a = 0, b = 0;
    for (U16 s = 0; s < NAV_MAX_WAYPOINTS; s++) {
        const WAYPOINT* w = T_NAV_pGetWaypoint(s);
        if (w->u8Status == WPT_STATUS_STORED && strcmp(w->sName, "ALPHA") == 0)
            a = s;
        if (w->u8Status == WPT_STATUS_STORED && strcmp(w->sName, "BRAVO") == 0)
            b = s;
    }
    ASSERT_NE(a, b);
    auto keptList = [&] {
        ASSERT_NO_FATAL_FAILURE(FirstBatch(a, b, false));
        ASSERT_NO_FATAL_FAILURE(Lift(Path("wpts", a)));
    };
    auto cutReplacement = [&] {
        NewSet set;
        ASSERT_NO_FATAL_FAILURE(RunCutAt(4, [&] { set.Replace(); }));
    };
    auto cutDeleteAll = [&] { ASSERT_NO_FATAL_FAILURE(RunCutAt(5, [] { T_NAV_vDeleteAllTracksWaypointsRoutes(FALSE); })); };
    const struct {
        const char* what;
        std::function<void()> leave;
    } states[] = {
        {"a kept list of changes", keptList},
        {"a kept list, then a replacement cut after its mark",
         [&] {
             ASSERT_NO_FATAL_FAILURE(keptList());
             ASSERT_NO_FATAL_FAILURE(cutReplacement());
         }},
        {"a kept list, then a delete-all cut after its mark",
         [&] {
             ASSERT_NO_FATAL_FAILURE(keptList());
             ASSERT_NO_FATAL_FAILURE(cutDeleteAll());
         }},
        {"a replacement read from beside its folders, then a delete-all cut after its mark",
         [&] {
             ASSERT_NO_FATAL_FAILURE(ReadBeside());
             ASSERT_NO_FATAL_FAILURE(LiftBeside());
             ASSERT_NO_FATAL_FAILURE(cutDeleteAll());
         }},
    };
    for (const auto& st : states) {
        SCOPED_TRACE(st.what);
        ASSERT_NO_FATAL_FAILURE(PutRootBack());
        ASSERT_NO_FATAL_FAILURE(st.leave());
        SaveRoot("-done");
        s_steps = 0;
        Restart();
        const U32 steps = s_steps;
        const Snapshot want = Snap();
        const U16 live = LiveCount();
        Restart();
        ASSERT_TRUE(Same(Snap(), want)) << "a second start changes nothing";
        ExpectNoLeftovers();
        ASSERT_GE(steps, 1u);
        for (U32 cut = 1; cut <= steps; cut++) {
            SCOPED_TRACE("start cut after step " + std::to_string(cut));
            UseRoot("-done");
            ASSERT_NO_FATAL_FAILURE(RunCutAt(cut, [&] { Restart(); }));
            Restart();
            EXPECT_TRUE(Same(Snap(), want)) << Content(true).size() << " items";
            EXPECT_EQ(LiveCount(), live);
            ExpectNoLeftovers();
        }
    }
}

// A batch's write of a track whose rename still fails: every load of the
// track, in the run and after a start, reads the batch's track.
TEST_F(FlashCommitTest, AKeptTrackWriteIsWhatLoadsRead)
{
    T_NAV_vDeleteAllTracksWaypointsRoutes(TRUE);
    const U16 t = T_NAV_nAddTrack(MakeTrack(0, 5), 1300000000, "OLD", FALSE);
    ASSERT_NE(t, NAV_ID_NONE);
    ASSERT_TRUE(T_NAV_GROUP_DATA_bAddLink(Root(), TrackId(t)));
    Restart();
    bool planted = false;
    s_onStep = [&] {
        if (!planted && Exists(root + "/navbatch")) {
            planted = true;
            Block(Path("tracks", t));
        }
    };
    TRACK* neu = MakeTrack(7000, 9);
    neu->sHeader.u32DateTime = 1300000100;
    strcpy(neu->sHeader.sName, "NEW");
    ASSERT_TRUE(T_NAV_TWR_bBeginBatch());
    ASSERT_TRUE(T_NAV_bStoreTrackRecord(t, neu, FALSE));
    EXPECT_TRUE(T_NAV_TWR_bEndBatch());
    s_onStep = nullptr;
    ASSERT_TRUE(planted);
    auto loaded = [&] {
        BOOLEAN ok = FALSE;
        const TRACK* got = T_NAV_NVRAM_pLoadTrackChecked(t, &ok);
        std::string s = std::string(ok ? "" : "not loaded ") + got->sHeader.sName + "/" + std::to_string(got->sHeader.u16Count);
        T_NAV_NVRAM_vReleaseTrack();
        return s + " header " + T_NAV_pGetTrackHeader(t)->sName;
    };
    EXPECT_EQ(loaded(), "NEW/9 header NEW") << "in the run";
    Restart();
    EXPECT_EQ(loaded(), "NEW/9 header NEW") << "after a start while the rename still fails";
    ASSERT_NO_FATAL_FAILURE(Lift(Path("tracks", t)));
    Restart();
    EXPECT_EQ(loaded(), "NEW/9 header NEW") << "once it works again";
    ExpectNoLeftovers();
}

// A mark or a list of changes that should be gone once its change has
// ended, whose removal fails once: it counts as pending, so changes fail
// while it stays and it goes before the next one. A start then never takes
// a later batch or save for part of the change the mark or list belonged
// to, whether that batch keeps a failing step, is cut off at any step, or
// is a plain save.
TEST_F(FlashCommitTest, AMarkOrListThatCannotGoIsPendingUntilItGoes)
{
    U16 a = 0, b = 0, c3 = 0;
    const std::string mark = root + "/navreplace", list = root + "/navbatch";
    auto swappedIn = [&] {
        return Exists(mark) && Exists(root + "/tracks") && !Exists(root + "/wpts.new") &&
               !Exists(root + "/routes.new") && !Exists(root + "/tracks.new");
    };
    // Blocks `path` at the first file step once every new folder is in.
    auto blockOnceSwappedIn = [&](const std::string& path) {
        s_onStep = [&, path] {
            if (!blocked.count(path) && swappedIn())
                Block(path);
        };
    };
    // Blocks `path` once the folder ending in `folder` is emptied.
    auto blockAtFolder = [&](const std::string& path, const char* folder) {
        s_onEmptied = [&, path, folder](const std::string& p) {
            if (!blocked.count(path) && p.ends_with(folder))
                Block(path);
        };
    };
    // A deleted waypoint whose step is still listed when the list should go.
    auto keptDelete = [&] {
        ASSERT_NO_FATAL_FAILURE(FirstBatch(a, b, true));
        ASSERT_NO_FATAL_FAILURE(Lift(Path("wpts", a)));
    };
    const struct {
        const char* what;
        std::function<void()> prepare; // leaves the block in place
    } cases[] = {
        {"the mark, as a replacement ends",
         [&] {
             NewSet set;
             blockOnceSwappedIn(mark);
             EXPECT_TRUE(set.Replace());
         }},
        {"the mark, as a swap that waited ends",
         [&] {
             ASSERT_NO_FATAL_FAILURE(ReadBeside());
             ASSERT_NO_FATAL_FAILURE(LiftBeside());
             blockAtFolder(mark, "/routes.old"); // the next change swaps the routes in
         }},
        {"the list, as a replacement ends",
         [&] {
             ASSERT_NO_FATAL_FAILURE(keptDelete());
             NewSet set;
             blockOnceSwappedIn(list);
             EXPECT_TRUE(set.Replace());
         }},
        {"the list, in an erase",
         [&] {
             ASSERT_NO_FATAL_FAILURE(keptDelete());
             blockAtFolder(list, "/cr_track");
             T_NAV_vDeleteAllTracksWaypointsRoutes(FALSE);
         }},
        {"a replacement's mark, in an erase",
         [&] {
             ASSERT_NO_FATAL_FAILURE(ReadBeside());
             blockAtFolder(mark, "/cr_track");
             T_NAV_vDeleteAllTracksWaypointsRoutes(FALSE);
             EXPECT_FALSE(Exists(root + "/routes.old")) << "what kept the swap waiting went with the rest";
         }},
    };
    auto prepared = [&](const std::function<void()>& prepare) {
        ASSERT_NO_FATAL_FAILURE(prepare());
        WAYPOINT w = Wpt("WAITS", 9, 9);
        EXPECT_FALSE(T_NAV_NVRAM_vSaveWaypoint(&w, b, FALSE)) << "a change while it stays";
        s_onStep = nullptr;
        s_onEmptied = nullptr;
        ASSERT_FALSE(blocked.empty());
        ASSERT_NO_FATAL_FAILURE(LiftAll());
    };
    auto names = [&] { return std::vector<std::string>{Name(a), Name(c3)}; };
    const std::vector<std::string> later = {"TWO_A", "TWO_C"};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // What a start finds after the change alone (a replacement is not
        // in memory before one).
        ASSERT_NO_FATAL_FAILURE(ThreeWaypoints(&a, &b, &c3));
        ASSERT_NO_FATAL_FAILURE(prepared(c.prepare));
        RestartAsUpgrade();
        const std::vector<std::string> before = names();
        {
            SCOPED_TRACE("a later batch whose step fails");
            ASSERT_NO_FATAL_FAILURE(ThreeWaypoints(&a, &b, &c3));
            ASSERT_NO_FATAL_FAILURE(prepared(c.prepare));
            s_onStep = [&] {
                if (!blocked.count(Path("wpts", a)) && Exists(list))
                    Block(Path("wpts", a));
            };
            EXPECT_TRUE(LaterBatch(a, c3));
            s_onStep = nullptr;
            EXPECT_EQ(names(), later) << "in the run";
            RestartAsUpgrade();
            EXPECT_EQ(names(), later) << "after a start";
            ASSERT_NO_FATAL_FAILURE(LiftAll());
            RestartAsUpgrade();
            EXPECT_EQ(names(), later) << "after a start once the step works";
            ExpectNoLeftovers();
        }
        {
            SCOPED_TRACE("a later save");
            ASSERT_NO_FATAL_FAILURE(ThreeWaypoints(&a, &b, &c3));
            ASSERT_NO_FATAL_FAILURE(prepared(c.prepare));
            WAYPOINT w = Wpt("LATER", 8, 8);
            EXPECT_TRUE(T_NAV_vSaveWaypoint(a, &w, FALSE, FALSE));
            RestartAsUpgrade();
            EXPECT_EQ(names(), (std::vector<std::string>{"LATER", before[1]}));
            ExpectNoLeftovers();
        }
        {
            SCOPED_TRACE("a later batch cut off");
            ASSERT_NO_FATAL_FAILURE(ThreeWaypoints(&a, &b, &c3));
            SaveRoot();
            ASSERT_NO_FATAL_FAILURE(prepared(c.prepare));
            s_steps = 0;
            EXPECT_TRUE(LaterBatch(a, c3));
            const U32 steps = s_steps;
            bool sawLater = false;
            for (U32 cut = 1; cut <= steps; cut++) {
                SCOPED_TRACE("cut after step " + std::to_string(cut));
                PutRootBack();
                ASSERT_NO_FATAL_FAILURE(prepared(c.prepare));
                ASSERT_NO_FATAL_FAILURE(RunCutAt(cut, [&] { LaterBatch(a, c3); }));
                RestartAsUpgrade();
                const std::vector<std::string> got = names();
                EXPECT_TRUE(got == before || got == later) << got[0] << " " << got[1];
                EXPECT_FALSE(sawLater && got == before) << "once the later batch counts it stays";
                sawLater = sawLater || got == later;
                ExpectNoLeftovers();
            }
            EXPECT_TRUE(sawLater);
        }
    }
}

// Delete-all cut off at every step, in the normal state and while a
// replaced set is read from beside its folders: after the next start
// everything is gone, no group names what is not there, and the live track
// starts afresh.
TEST_F(FlashCommitTest, DeleteAllCutAtEveryStepLeavesEverythingOrNothing)
{
    ASSERT_NO_FATAL_FAILURE(Fill());
    LivePoint(POINT{500, 500});
    Restart();
    SaveRoot();
    const struct {
        const char* what;
        bool beside;
    } states[] = {{"the normal state", false}, {"a replaced set read from beside its folders", true}};
    for (const auto& st : states) {
        SCOPED_TRACE(st.what);
        auto prepare = [&] {
            PutRootBack();
            if (st.beside) {
                ASSERT_NO_FATAL_FAILURE(ReadBeside());
                ASSERT_NO_FATAL_FAILURE(LiftBeside());
            }
        };
        ASSERT_NO_FATAL_FAILURE(prepare());
        const auto before = Content(true);
        s_steps = 0;
        T_NAV_vDeleteAllTracksWaypointsRoutes(FALSE);
        const U32 steps = s_steps;
        const auto empty = Content(true);
        ASSERT_EQ(empty.size(), 1u) << "the root group alone";
        ASSERT_GE(steps, 20u) << "a step for each file";
        bool sawEmpty = false;
        for (U32 cut = 1; cut <= steps; cut++) {
            SCOPED_TRACE("cut after step " + std::to_string(cut));
            ASSERT_NO_FATAL_FAILURE(prepare());
            ASSERT_NO_FATAL_FAILURE(RunCutAt(cut, [] { T_NAV_vDeleteAllTracksWaypointsRoutes(FALSE); }));
            Restart();
            const auto got = Content(true);
            EXPECT_TRUE(got == empty || got == before) << got.size() << " items";
            EXPECT_FALSE(sawEmpty && got == before) << "once gone, gone";
            sawEmpty = sawEmpty || got == empty;
            ExpectGroupsNameOnlyWhatIsThere();
            ExpectNoLeftovers();
            EXPECT_EQ(LiveCount(), got == before ? 1 : 0);
            LivePoint(POINT{700, 700});
            EXPECT_EQ(LiveCount(), got == before ? 2 : 1) << "the live track goes on";
        }
        EXPECT_TRUE(sawEmpty);
    }
}

// What delete-all reports is what happened: nothing deleted and a note when
// the erase cannot begin; everything deleted and no note when it ends, also
// while a replaced set is read from beside its folders. An erase that
// cannot remove everything yet keeps the store empty, in the run and after
// a start, and changes (the new root group's first) fail until it can.
TEST_F(FlashCommitTest, DeleteAllSaysWhatHappened)
{
    CatchNotes();
    ASSERT_NO_FATAL_FAILURE(Fill());
    Restart();
    SaveRoot();
    const auto before = Content(true);
    T_NAV_vDeleteAllTracksWaypointsRoutes(FALSE);
    const auto empty = Content(true);
    const std::string erase = root + "/naverase";
    const struct {
        const char* what;
        std::function<void()> prepare, lift;
        bool deleted, noted, waits;
    } cases[] = {
        {"the erase cannot begin",
         [&] {
             ASSERT_EQ(0, mkdir(erase.c_str(), 0777));
             ASSERT_EQ(0, mkdir((erase + "/stuck").c_str(), 0777));
         },
         [&] {
             ASSERT_EQ(0, rmdir((erase + "/stuck").c_str()));
             ASSERT_EQ(0, rmdir(erase.c_str()));
         },
         false, true, false},
        {"a replaced set read from beside its folders",
         [&] {
             ASSERT_NO_FATAL_FAILURE(ReadBeside());
             ASSERT_NO_FATAL_FAILURE(LiftBeside());
         },
         [] {}, true, false, false},
        {"something the erase cannot remove yet",
         [&] { ASSERT_NO_FATAL_FAILURE(Block(Path("routes", 0))); }, [&] { ASSERT_NO_FATAL_FAILURE(LiftAll()); },
         true, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        PutRootBack();
        ASSERT_NO_FATAL_FAILURE(c.prepare());
        const auto had = Content(true);
        note.clear();
        T_NAV_vDeleteAllTracksWaypointsRoutes(FALSE);
        EXPECT_EQ(note, c.noted ? "Could not save navigation data" : "");
        EXPECT_TRUE(Content(true) == (c.deleted ? empty : had)) << "in the run";
        if (c.waits) {
            WAYPOINT w = Wpt("NEW", 3, 3);
            EXPECT_FALSE(T_NAV_NVRAM_vSaveWaypoint(&w, 0, FALSE)) << "a change while the erase waits";
        }
        Restart();
        EXPECT_TRUE(Content(true) == (c.deleted ? empty : had)) << "after a start";
        ASSERT_NO_FATAL_FAILURE(c.lift());
        Restart();
        EXPECT_TRUE(Content(true) == (c.deleted ? empty : before)) << "once nothing is in the way";
        ExpectNoLeftovers();
    }
}

// A mark whose flush fails is removed, tried twice. One that still stays
// would be found by the next start, so it counts: the erase or the swap it
// marks goes on and reports what happened, and the start after agrees with
// the run. A mark is on flash only for work that counts.
TEST_F(FlashCommitTest, AMarkWhoseFlushFailedCountsWhileItCannotBeRemoved)
{
    CatchNotes();
    ASSERT_NO_FATAL_FAILURE(Fill());
    Restart();
    SaveRoot();
    const auto before = Content(true);
    const Snapshot old = Snap();
    NewSet set;
    ASSERT_TRUE(set.Replace());
    Restart();
    const Snapshot neu = Snap();
    PutRootBack();
    T_NAV_vDeleteAllTracksWaypointsRoutes(FALSE);
    const auto empty = Content(true);

    static int removalsToFail = 0; // -1: every one
    const int kEvery = -1;
    const struct {
        const char* what;
        bool erase;
        int failures;
    } cases[] = {
        {"an erase, its mark removed", true, 0},
        {"an erase, its mark removed when tried again", true, 1},
        {"an erase, its mark staying", true, kEvery},
        {"a replacement, its mark removed", false, 0},
        {"a replacement, its mark removed when tried again", false, 1},
        {"a replacement, its mark staying", false, kEvery},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        PutRootBack();
        note.clear();
        removalsToFail = c.failures;
        tnavnvram::g_pfnMarkFlush = [](int) {
            errno = EIO;
            return -1;
        };
        tnavnvram::g_pfnTopUnlink = [](const char* p) {
            const std::string name = std::filesystem::path(p).filename().string();
            if ((name == "naverase" || name == "navreplace") && removalsToFail != 0) {
                if (removalsToFail > 0)
                    removalsToFail--;
                errno = EIO;
                return -1;
            }
            return unlink(p);
        };
        const bool counts = c.failures == kEvery;
        const std::string mark = root + (c.erase ? "/naverase" : "/navreplace");
        if (c.erase) {
            EXPECT_EQ(T_NAV_vDeleteAllTracksWaypointsRoutes(FALSE), counts);
            EXPECT_EQ(note, "Could not save navigation data") << "nothing deleted, or the erase cannot end";
            EXPECT_TRUE(Content(true) == (counts ? empty : before)) << "in the run";
        } else {
            EXPECT_EQ(set.Replace(), counts);
        }
        tnavnvram::g_pfnMarkFlush = NULL;
        EXPECT_EQ(Exists(mark), counts) << "a mark on flash counts";
        if (counts) {
            WAYPOINT w = Wpt("NEW", 3, 3);
            EXPECT_FALSE(T_NAV_NVRAM_vSaveWaypoint(&w, 0, FALSE)) << "a change while the mark stays";
        }
        // What the run reported is what a start finds.
        auto holds = [&] { return c.erase ? Content(true) == (counts ? empty : before) : Same(Snap(), counts ? neu : old); };
        Restart();
        EXPECT_TRUE(holds()) << "after a start";
        tnavnvram::g_pfnTopUnlink = NULL;
        Restart();
        EXPECT_TRUE(holds()) << "once the mark can go";
        ExpectNoLeftovers();
    }
}

// A start while an erase waits (a file it must remove cannot go yet) reads
// nothing and cannot put its root group down. Once the erase can end,
// whatever ends it, the root is put down: a group saved in it then, and a
// waypoint in that group, are there after the next starts.
TEST_F(FlashCommitTest, ARootBuiltWhileAnEraseWaitsIsPutDownOnceItEnds)
{
    const struct {
        const char* what;
        std::function<void()> ends; // NULL: the group's own save ends it
    } cases[] = {
        {"the group's save", nullptr},
        {"a waypoint saved first", [&] { EXPECT_NE(AddLinked(Wpt("FIRST", 5, 5)), NAV_ID_NONE); }},
        {"a live-track point", [] { LiveAdd(POINT{100, 100}); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        T_NAV_vDeleteAllTracksWaypointsRoutes(TRUE);
        ASSERT_NO_FATAL_FAILURE(Fill());
        Restart();
        ASSERT_NO_FATAL_FAILURE(Block(Path("routes", 0)));
        T_NAV_vDeleteAllTracksWaypointsRoutes(FALSE);
        Start();
        ASSERT_TRUE(Exists(root + "/naverase")) << "the erase still waits";
        ASSERT_NO_FATAL_FAILURE(LiftAll());
        if (c.ends)
            c.ends();
        GROUP_HEADER g;
        memset(&g, 0, sizeof g);
        g.u8Status = WPT_STATUS_GROUP_HEADER;
        g.u32DateTime = 1400000000;
        strcpy(g.sName, "Later");
        g.u16ParentIndex = Root();
        g.u16FirstBodyIndex = NAV_ID_NONE;
        const U16 gid = T_NAV_GROUP_DATA_nNewGroup(&g);
        ASSERT_NE(gid, NAV_ID_NONE);
        EXPECT_FALSE(Exists(root + "/naverase")) << "the erase ended";
        EXPECT_TRUE(T_NAV_GROUP_DATA_bAddLink(Root(), gid)) << "the root " << Root();
        const U16 w = Add(Wpt("INSIDE", 7, 7));
        ASSERT_NE(w, NAV_ID_NONE);
        EXPECT_TRUE(T_NAV_GROUP_DATA_bAddLink(gid, w));
        const auto want = Content(true);
        EXPECT_EQ(want.count("G1400000000Later"), 1u);
        for (U32 s = 0; s < NAV_MAX_WAYPOINTS; s++) {
            const U8 st = T_NAV_pGetWaypoint(s)->u8Status;
            if (st == WPT_STATUS_GROUP_HEADER || st == WPT_STATUS_GROUP_BODY) {
                EXPECT_TRUE(Exists(Path("wpts", s))) << "group slot " << s << " is on flash";
            }
        }
        for (int i = 1; i <= 2; i++) {
            Start();
            EXPECT_EQ(Content(true), want) << "start " << i;
            ExpectGroupsNameOnlyWhatIsThere();
        }
        ExpectNoLeftovers();
    }
}

// Live-track points recorded while an erase waits are dropped (their file
// is among what it removes). Once the erase can end, the next point ends
// it, with no other change to the store, and every point from then on is
// kept: in the run of the delete-all, and after a start while it waited.
TEST_F(FlashCommitTest, LivePointsOnceAWaitingEraseCanEndAreKept)
{
    const struct {
        const char* what;
        bool start;
    } cases[] = {{"in the run of the delete-all", false}, {"after a start while the erase waited", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        T_NAV_vDeleteAllTracksWaypointsRoutes(TRUE);
        ASSERT_NO_FATAL_FAILURE(Fill());
        std::vector<POINT> recorded;
        S32 at = 0;
        Start();
        Record(&recorded, 4, &at);
        ASSERT_NO_FATAL_FAILURE(Block(Path("routes", 0)));
        T_NAV_vDeleteAllTracksWaypointsRoutes(FALSE);
        if (c.start)
            Start();
        std::vector<POINT> dropped, kept;
        Record(&dropped, 3, &at);
        ASSERT_NO_FATAL_FAILURE(LiftAll());
        Record(&kept, 5, &at);
        EXPECT_FALSE(Exists(root + "/naverase")) << "the erase ended";
        Start();
        EXPECT_EQ(LiveAstray(kept), "");
        Record(&kept, 2, &at);
        Start();
        EXPECT_EQ(LiveAstray(kept), "") << "the start after";
        ExpectNoLeftovers();
    }
}

// The newest points the live track holds: a ring's worth.
std::vector<POINT> Newest(std::vector<POINT> points)
{
    if (points.size() > TRACK_MAX_POINTS)
        points.erase(points.begin(), points.end() - TRACK_MAX_POINTS);
    return points;
}

// A full live file that cannot be set aside (a folder stands where its
// older part goes): the points after it are kept in order after the old
// ones, while the fault lasts (over a start and a further full file too)
// and once it is gone.
TEST_F(FlashCommitTest, LivePointsAfterARotationThatFailsAreKeptInOrder)
{
    CatchNotes();
    const std::string older = root + "/cr_track/track.1", newer = root + "/cr_track/track.2";
    const struct {
        const char* what;
        bool start; // a start while the fault lasts
        U32 after;  // points recorded after the failed rotation
    } cases[] = {
        {"the next hundred points", false, 100},
        {"a start, then a further full file", true, TRACK_DELTA_COUNT + 100},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<POINT> want;
        S32 at = 0;
        LiveAfresh(&want, TRACK_MAX_POINTS, &at);
        ASSERT_EQ(Read(newer).size(), (size_t)NAV_LIVE_TRACK_FILE_LIMIT) << "a full file";
        note.clear();
        ASSERT_NO_FATAL_FAILURE(Block(older));
        Record(&want, c.start ? 50 : c.after, &at);
        if (c.start) {
            Start();
            Record(&want, c.after - 50, &at);
        }
        ASSERT_NO_FATAL_FAILURE(Lift(older));
        EXPECT_EQ(note, "") << "every point was kept";
        for (int i = 1; i <= 2; i++) {
            Start();
            EXPECT_EQ(LiveAstray(Newest(want)), "") << "start " << i;
            Record(&want, 3, &at);
        }
    }
}

// A rotation of the live track cut off after any of its steps, of the live
// file and of a file begun beside it when a rotation failed: the starts
// after it read every point recorded before, and the new one once written.
TEST_F(FlashCommitTest, ALiveRotationCutAtAnyStepLosesNoPoint)
{
    const std::string older = root + "/cr_track/track.1";
    const struct {
        const char* what;
        bool beside;
    } cases[] = {{"the live file", false}, {"a file begun beside it", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<POINT> want;
        S32 at = 0;
        LiveAfresh(&want, TRACK_MAX_POINTS, &at);
        if (c.beside) {
            ASSERT_NO_FATAL_FAILURE(Block(older));
            Record(&want, 1, &at); // the rotation fails: a file beside it begins
            ASSERT_NO_FATAL_FAILURE(Lift(older));
            Record(&want, TRACK_DELTA_COUNT, &at); // and is full in its turn
        }
        Start();
        SaveRoot();
        std::vector<POINT> with = want;
        S32 next = at;
        s_steps = 0;
        Record(&with, 1, &next);
        const U32 steps = s_steps;
        ASSERT_GE(steps, c.beside ? 3u : 2u) << "each rename, and the new file written";
        for (U32 cut = 1; cut <= steps; cut++) {
            SCOPED_TRACE("cut after step " + std::to_string(cut));
            UseRoot();
            Start();
            ASSERT_NO_FATAL_FAILURE(RunCutAt(cut, [&] {
                std::vector<POINT> ignored;
                S32 n = at;
                Record(&ignored, 1, &n);
            }));
            for (int i = 1; i <= 2; i++) {
                Start();
                const std::string before = LiveAstray(Newest(want)), after = LiveAstray(Newest(with));
                EXPECT_TRUE(before.empty() || after.empty()) << "start " << i << ": " << before << " / " << after;
            }
        }
    }
}

// Delete-all over something that is not a file where a file of the store
// should be (a folder with more in it, as a fault can leave; a link to a
// folder outside the store): it goes with the rest (a link alone, never
// what it names), and the store is empty, takes changes and keeps them.
TEST_F(FlashCommitTest, DeleteAllRemovesAFolderWhereAFileShouldBe)
{
    CatchNotes();
    const std::string outside = root + "-outside";
    struct RemovedAtEnd {
        const std::string& path;
        ~RemovedAtEnd() { tsupport::RemoveTree(path); }
    } removed{outside};
    const struct {
        const char* what;
        std::string path;
        bool link;
    } cases[] = {
        {"a waypoint's place", Path("wpts", 3), false},
        {"a route's place", Path("routes", 0), false},
        {"a track's place", Path("tracks", 1), false},
        {"the live track's place", root + "/cr_track/track.2", false},
        {"the batch list's place", root + "/navbatch", false},
        {"a link to a folder outside, in a waypoint's place", Path("wpts", 4), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        T_NAV_vDeleteAllTracksWaypointsRoutes(TRUE);
        ASSERT_NO_FATAL_FAILURE(Fill());
        Start();
        unlink(c.path.c_str());
        if (c.link) {
            ASSERT_EQ(0, mkdir(outside.c_str(), 0777));
            Write(outside + "/kept", {1});
            ASSERT_EQ(0, symlink(outside.c_str(), c.path.c_str()));
        } else {
            ASSERT_EQ(0, mkdir(c.path.c_str(), 0777));
            ASSERT_EQ(0, mkdir((c.path + "/stuck").c_str(), 0777));
            Write(c.path + "/stuck/file", {1, 2, 3});
            Write(c.path + "/file", {4});
        }
        Start();
        note.clear();
        EXPECT_TRUE(T_NAV_vDeleteAllTracksWaypointsRoutes(FALSE));
        EXPECT_EQ(note, "") << "nothing stayed";
        EXPECT_FALSE(Exists(root + "/naverase")) << "the erase ended";
        EXPECT_FALSE(Exists(c.path));
        Start();
        EXPECT_EQ(Content(true).size(), 1u) << "the root group alone";
        EXPECT_NE(AddLinked(Wpt("AFTER", 5, 5)), NAV_ID_NONE) << "a change after the next start";
        std::vector<POINT> points;
        S32 at = 0;
        Record(&points, 3, &at);
        const auto want = Content(true);
        EXPECT_EQ(want.size(), 2u);
        for (int i = 1; i <= 2; i++) {
            Start();
            EXPECT_EQ(Content(true), want) << "start " << i;
            EXPECT_EQ(LiveAstray(points), "") << "start " << i;
        }
        if (c.link) {
            EXPECT_TRUE(Exists(outside + "/kept")) << "what the link names";
        }
        ExpectNoLeftovers();
    }
}

// ---- reads that fail at a start ----

// A read of the store's files that fails at a start, as a device would: the
// path it hits (with everything under it when `under`), and whether opening
// (or listing) fails, any read from the file, or only a read after its
// first bytes.
enum class Fails { OPENING, READING, PART_WAY };
struct ReadFault {
    std::string path;
    bool under = false;
    Fails when = Fails::OPENING;
};
ReadFault s_readFault;
int FailingRead(const char* pPath, long lOffset)
{
    const std::string p = pPath;
    if (s_readFault.path.empty() ||
        !(p == s_readFault.path || (s_readFault.under && p.rfind(s_readFault.path + "/", 0) == 0)))
        return 0;
    switch (s_readFault.when) {
    case Fails::OPENING:
        return lOffset < 0 ? EIO : 0;
    case Fails::READING:
        return lOffset >= 0 ? EIO : 0;
    case Fails::PART_WAY:
        return lOffset > 0 ? EIO : 0;
    }
    return 0;
}

class ReadFaultTest : public FlashCommitTest {
protected:
    void SetUp() override
    {
        FlashCommitTest::SetUp();
        s_readFault = ReadFault{};
        tnavnvram::g_pfnReadFault = FailingRead;
    }
    void TearDown() override
    {
        tnavnvram::g_pfnReadFault = NULL;
        s_readFault = ReadFault{};
        FlashCommitTest::TearDown();
    }
    static U16 SlotNamed(const char* name, U8 status = WPT_STATUS_STORED)
    {
        for (U16 s = 0; s < NAV_MAX_WAYPOINTS; s++) {
            const WAYPOINT* w = T_NAV_pGetWaypoint(s);
            if (w->u8Status == status && strcmp(w->sName, name) == 0)
                return s;
        }
        return NAV_ID_NONE;
    }
    static U16 RouteNamed(const char* name)
    {
        for (U16 r = 0; r < NAV_MAX_ROUTES; r++)
            if (T_NAV_bRouteUsed(T_NAV_pGetRoute(r)) && strcmp(T_NAV_pGetRoute(r)->sName, name) == 0)
                return r;
        return NAV_ID_NONE;
    }
    static U16 TrackNamed(const char* name)
    {
        for (U16 t = 0; t < NAV_MAX_TRACKS; t++)
            if (T_NAV_pGetTrackHeader(t)->u16Count != 0 && strcmp(T_NAV_pGetTrackHeader(t)->sName, name) == 0)
                return t;
        return NAV_ID_NONE;
    }
    // What the store shows: its tables (every slot, links included), every
    // track's points and the items it keeps beside them.
    struct Shown {
        Snapshot tables;
        std::multiset<std::string> content;
        std::map<FOURCHARID, U32> items;
    };
    static Shown Show() { return Shown{Snap(), Content(true), StoreItems()}; }
    // What one content has that the other has not, each item cut short.
    static std::string Missing(const std::multiset<std::string>& from, const std::multiset<std::string>& in)
    {
        std::string out;
        for (const std::string& item : from)
            if (in.count(item) < from.count(item) && out.find(item.substr(0, 40)) == std::string::npos)
                out += (out.empty() ? "" : " ") + item.substr(0, 40);
        return out;
    }
    static void ExpectShows(const Shown& got, const Shown& want, const char* when)
    {
        EXPECT_EQ(Missing(want.content, got.content), "") << when << ": lost";
        EXPECT_EQ(Missing(got.content, want.content), "") << when << ": not wanted";
        EXPECT_TRUE(Same(got.tables, want.tables)) << when << ": the tables, links included";
        EXPECT_EQ(got.items, want.items) << when;
    }
};

// One read that fails at a start, of a record, a folder, the list of a
// batch's changes or the live track's file, and then two starts that read
// everything: they show the store whole, as a start without the fault
// would, every link and route in place, and the live track's points in
// step; the same when the fault lasts over a second start. Meanwhile the
// store takes no change while it has not read everything (a fault at the
// live track alone keeps only its clearing off what it could not read).
TEST_F(ReadFaultTest, AStartThatCannotReadAnItemKeepsItForTheNextStart)
{
    ASSERT_NO_FATAL_FAILURE(Fill());
    const U16 fishing = SlotNamed("Fishing", WPT_STATUS_GROUP_HEADER);
    ASSERT_NE(fishing, NAV_ID_NONE);
    ASSERT_TRUE(T_NAV_GROUP_DATA_bSetDefaultGroup((U16)(NAV_ID_GROUP_BASE + fishing)));
    // The live track, long enough to be read in more than one go.
    std::vector<POINT> recorded;
    S32 next = 0;
    Record(&recorded, 700, &next);
    Start();
    const U16 alpha = SlotNamed("ALPHA"), bravo = SlotNamed("BRAVO"), charlie = SlotNamed("CHARLIE");
    const U16 trip = RouteNamed("TRIP"), bay = TrackNamed("BAY");
    const U16 rootSlot = (U16)NAV_u32GroupSlot(Root());
    ASSERT_TRUE(alpha != NAV_ID_NONE && bravo != NAV_ID_NONE && charlie != NAV_ID_NONE);
    ASSERT_TRUE(trip != NAV_ID_NONE && bay != NAV_ID_NONE);
    // A batch whose write of ALPHA is still listed, kept in its ".tmp".
    ASSERT_NO_FATAL_FAILURE(FirstBatch(alpha, bravo, false));
    ASSERT_NO_FATAL_FAILURE(Lift(Path("wpts", alpha)));
    ASSERT_TRUE(Exists(Path("wpts", alpha) + ".tmp"));
    SaveRoot();
    // The items the store keeps beside its files go back with them.
    const std::map<FOURCHARID, U32> items = StoreItems();
    auto useSaved = [&] {
        UseRoot();
        for (const auto& [key, value] : items)
            H_DATABASE_bUpdateValueU32(key, value, P_NORMAL);
    };

    // What starts show without a fault, with a waypoint saved in the first
    // run and without.
    auto later = [&] { return AddLinked(Wpt("LATER", 4444, 5555)); };
    useSaved();
    Start();
    Start();
    const Shown unchanged = Show();
    ASSERT_EQ(Name(alpha), "ONE_A");
    useSaved();
    Start();
    ASSERT_NE(later(), NAV_ID_NONE);
    Start();
    const Shown changed = Show();

    const std::string list = root + "/navbatch", liveFile = root + "/cr_track/track.2";
    const struct {
        const char* what;
        ReadFault fault;
        bool live; // the live track cannot be read: the store takes changes
    } cases[] = {
        {"a waypoint cannot be opened", {Path("wpts", charlie)}, false},
        {"a route cannot be read", {Path("routes", trip), false, Fails::READING}, false},
        {"a track cannot be opened", {Path("tracks", bay)}, false},
        {"a group cannot be read", {Path("wpts", fishing), false, Fails::READING}, false},
        {"the root group cannot be opened", {Path("wpts", rootSlot)}, false},
        {"the waypoint folder cannot be listed", {root + "/wpts"}, false},
        {"the route folder fails, its files too", {root + "/routes", true}, false},
        {"the track folder cannot be listed", {root + "/tracks"}, false},
        {"the live track's folder fails, its files too", {root + "/cr_track", true}, true},
        {"the list of changes cannot be opened", {list}, false},
        {"the list of changes cannot be read", {list, false, Fails::READING}, false},
        {"the live track's file cannot be opened", {liveFile}, true},
        {"the live track's file fails part-way", {liveFile, false, Fails::PART_WAY}, true},
    };
    for (const auto& c : cases) {
        for (int failingStarts = 1; failingStarts <= 2; failingStarts++) {
            SCOPED_TRACE(std::string(c.what) + ", " + std::to_string(failingStarts) + " start(s) with the fault");
            useSaved();
            std::vector<POINT> want = recorded;
            S32 at = next;
            for (int i = 0; i < failingStarts; i++) {
                s_readFault = c.fault;
                Start();
                if (i == 0) {
                    EXPECT_EQ(later() != NAV_ID_NONE, c.live) << "a change while the store is not read whole";
                }
                std::vector<POINT> meanwhile;
                Record(&meanwhile, 3, &at);
                if (c.live) {
                    // Cleared, as saving it as a track does: what this run
                    // could not read is not what it clears.
                    T_NAV_NVRAM_vEraseCurrentTrack();
                    U_NAV_vClearTrack(&live.sHeader);
                }
                s_readFault = ReadFault{};
                if (!c.live)
                    want.insert(want.end(), meanwhile.begin(), meanwhile.end());
            }
            Start();
            ExpectShows(Show(), c.live ? changed : unchanged, "the first start that reads everything");
            EXPECT_EQ(LiveAstray(want), "") << "the first start that reads everything";
            ExpectGroupsNameOnlyWhatIsThere();
            Record(&want, 2, &at);
            Start();
            ExpectShows(Show(), c.live ? changed : unchanged, "the start after");
            EXPECT_EQ(LiveAstray(want), "") << "the start after";
            ExpectNoLeftovers();
        }
    }
}

// A start that cannot read a file of the live track: the points of that
// run, and of each run while the fault lasts, are kept beside what it could
// not read, and the first start that reads everything shows the old points
// and the new in order. Where the run's own file cannot be read either,
// nothing of it can be kept, and the boater is told.
TEST_F(ReadFaultTest, LivePointsOfARunThatCannotReadTheLiveTrackAreKept)
{
    CatchNotes();
    const std::string folder = root + "/cr_track";
    const struct {
        const char* what;
        bool setAside; // the first points set aside as the older part first
        ReadFault fault;
        int failingStarts;
        bool kept;
    } cases[] = {
        {"the newer part cannot be opened", false, {folder + "/track.2"}, 1, true},
        {"the newer part cannot be opened at two starts", false, {folder + "/track.2"}, 2, true},
        {"the newer part fails part-way", false, {folder + "/track.2", false, Fails::PART_WAY}, 1, true},
        {"the older part cannot be opened at two starts", true, {folder + "/track.1"}, 2, true},
        {"nothing in the folder can be read", false, {folder, true}, 1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<POINT> want;
        S32 at = 0;
        LiveAfresh(&want, 5, &at);
        if (c.setAside) {
            // As a rotation leaves them.
            ASSERT_EQ(0, rename((folder + "/track.2").c_str(), (folder + "/track.1").c_str()));
            Start();
            Record(&want, 4, &at);
        }
        for (int i = 0; i < c.failingStarts; i++) {
            s_readFault = c.fault;
            Start();
            s_readFault = ReadFault{};
            note.clear();
            std::vector<POINT> run;
            Record(&run, 3, &at);
            EXPECT_EQ(note, c.kept ? "" : "Could not save navigation data") << "run " << i + 1;
            if (c.kept)
                want.insert(want.end(), run.begin(), run.end());
        }
        for (int i = 1; i <= 2; i++) {
            Start();
            EXPECT_EQ(LiveAstray(want), "") << "start " << i;
            if (c.kept && !c.setAside) {
                // The file the run began is read after a break: no line
                // joins its points to those it could not read.
                static TRACK t;
                memset(&t, 0, sizeof t);
                T_NAV_NVRAM_vScanCurrentTrack(&t);
                U16 it = 0, depth = 0;
                POINT p{0, 0};
                std::vector<TRACKPOINT_TYPE> types;
                while (TRACKPOINT_TYPE ty = U_NAV_eScanTrack(&t, &it, &p, &depth))
                    types.push_back(ty);
                ASSERT_GT(types.size(), 5u);
                EXPECT_EQ(types[5], TRACKPOINT_GAP) << "start " << i;
            }
            Record(&want, 2, &at);
        }
    }
}

} // namespace
