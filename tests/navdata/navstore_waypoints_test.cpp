// Waypoints: add, save, delete, automatic names, searches; slot hashes and
// the declutter tables.
#include "navstore_fixture.h"

#include <sys/stat.h>
#include <unistd.h>

#include <functional>

#include "core/h_items.h"
#include "core/u_crc16.h"
#include "geo/nv_calc.h"
#include "platform/p_ids.h"
#include "position/t_nmea_ais.h"

namespace {

// Navigation-engine hooks the deletion follow-up calls.
int g_targetRemoved = 0;
// Each counter counts calls to one of the three navigation-engine hooks. SetUp zeroes all three,
// so a test sees only the calls its own deletions cause.
int g_menuRefreshed = 0;
int g_lastWptMenu = 0;
// These hooks only count their calls. The deletion tests then check that each follow-up ran
// exactly once.
void OnRemoveTarget() { g_targetRemoved++; }
void OnMenuRefresh() { g_menuRefreshed++; }
void OnLastWptMenu() { g_lastWptMenu++; }

// SetUp installs the three counting hooks. TearDown switches off the two temporary store switches,
// so that a test which turns one on cannot leave it on for the next test.
class WaypointTest : public NavStoreTest {
protected:
    void SetUp() override
    {
        NavStoreTest::SetUp();
        // The counters are reset before the services are installed, so no call from an earlier
        // test is still counted.
        g_targetRemoved = g_menuRefreshed = g_lastWptMenu = 0;
        // The struct is value-initialised, so every hook except the three set below is null.
        T_NAV_SERVICES svc{};
        svc.pfnRemoveTargetNow = OnRemoveTarget;
        svc.pfnUpdateCursorToWaypointMenuRegistration = OnMenuRefresh;
        svc.pfnUnregisterLastWaypointMenu = OnLastWptMenu;
        T_NAV_vSetServices(&svc);
    }
    void TearDown() override
    {
        // Both switches go back to FALSE before the base fixture tears down. The tests in this
        // file turn them on and never turn them back off.
        T_NAV_TWR_vTemporarilyEnableCLWCUpdateForAllModels(FALSE);
        T_NAV_TWR_vTemporarilyDisableDeclutterWaypointsScan(FALSE);
        NavStoreTest::TearDown();
    }
};

TEST_F(WaypointTest, SharedAddKeepsMarginFromSeparatorButManOverboardDoesNot)
{
    // Shared waypoints in 2..8, a not-shared one at 22: separator 15, so the
    // lowest free slot 9 is exactly separator - 6.
    for (U32 s = 2; s <= 8; s++) {
        // Shared waypoints fill slots 2 to 8. The statistic run below then derives the separator
        // from these slots and slot 22.
        WAYPOINT w = Wpt("S", (S32)s, 0);
        ASSERT_TRUE(T_NAV_vSaveWaypoint(s, &w, FALSE, FALSE));
    }
    WAYPOINT lock = Wpt("L", 22, 0, true);
    ASSERT_TRUE(T_NAV_vSaveWaypoint(22, &lock, FALSE, FALSE));
    // The statistic pass must run after the saves. Before that, the separator read on the next
    // line would not reflect slots 2 to 8 and 22.
    T_NAV_TWR_vStatisticWaypointStore(TRUE);
    ASSERT_EQ(T_NAV_s16GetSeperateWaypointIndex(), 15);

    WAYPOINT w = Wpt("NEW", 1, 1);
    // The shared add is refused even though slot 9 is free, because slot 9 is only six slots below
    // the separator 15. The room check and the missing file confirm that nothing was written.
    EXPECT_EQ(T_NAV_nAddWaypoint(&w, TRUE), NAV_ID_NONE);
    EXPECT_FALSE(T_NAV_vRoomForWptOrGroup(FALSE));
    EXPECT_FALSE(Exists(Path("wpts", 9)));
    WAYPOINT mob = Wpt("MOB", 1, 1, false, WPT_STATUS_MOB);
    // A man-overboard waypoint ignores that margin and takes the lowest free slot, 9.
    EXPECT_EQ(T_NAV_nAddWaypoint(&mob, TRUE), 9);
    // Not-shared ones still find room above the separator.
    WAYPOINT ns = Wpt("NS", 2, 2, true);
    // A not-shared waypoint is placed at 2998, just under slot 2999. The hash test treats slot
    // 2999 as the not-shared root body.
    EXPECT_EQ(T_NAV_nAddWaypoint(&ns, TRUE), 2998);
}

TEST_F(WaypointTest, AddFillsDateFileHashAndHighWaterMark)
{
    // Each case gives a status and an input date. It also gives the date expected after the add
    // and whether a waypoint file should exist.
    struct Case {
        U8 status;
        U32 date;
        U32 wantDate;
        bool file;
    } cases[] = {
        {WPT_STATUS_STORED, 0, 1600000000, true},
        {WPT_STATUS_STORED, 1234, 1234, true},
        {WPT_STATUS_MOB, 0, 1600000000, true},
        {WPT_STATUS_TEMPORARY, 0, 1600000000, false},
    };
    // The update of the last-waypoint value is forced on for every model, so each case below can
    // check it. TearDown turns the switch off again.
    T_NAV_TWR_vTemporarilyEnableCLWCUpdateForAllModels(TRUE);
    // A preset of 777 means any slot number read back afterwards was written by the add.
    H_DATABASE_bUpdateValueU32(FCID_CLWC, 777, P_NORMAL);
    for (const Case& c : cases) {
        WAYPOINT w = Wpt("D", 5, 5, false, c.status);
        w.u32DateTime = c.date;
        U16 s = T_NAV_nAddWaypoint(&w, TRUE);
        ASSERT_NE(s, NAV_ID_NONE);
        const WAYPOINT* got = T_NAV_pGetWaypoint(s);
        // A zero date is replaced with 1600000000. A nonzero date such as 1234 is kept as given.
        EXPECT_EQ(got->u32DateTime, c.wantDate) << (int)c.status;
        EXPECT_EQ(Exists(Path("wpts", s)), c.file) << (int)c.status;
        // The slot's hash entry is refreshed on add, so it matches a fresh hash of the stored
        // record.
        EXPECT_EQ(T_NAV_TWR_pu16GetWaypointsHash()[s], T_NAV_TWR_u16HashWaypoint(got));
        // The high-water mark is one past the highest used slot. After adding at slot s it must be
        // at least s + 1.
        EXPECT_GE(T_NAV_TWR_u16GetMaxUsedWaypoint(), s + 1);
        U32 clwc = 0;
        H_DATABASE_bFetchU32(FCID_CLWC, &clwc, NULL, NULL);
        // Only the statuses that get a file move the last-waypoint value to the new slot. A
        // temporary waypoint leaves it at the previous value.
        if (c.file)
            EXPECT_EQ(clwc, s);
        else
            EXPECT_NE(clwc, s) << "a temporary waypoint must not become the last waypoint";
    }
    // Other statuses are refused outright.
    for (U8 st : {WPT_STATUS_FREE, WPT_STATUS_GROUP_HEADER, WPT_STATUS_GROUP_BODY, WPT_STATUS_RESERVED}) {
        // A free, group, or reserved status is refused, and no slot is taken.
        WAYPOINT w = Wpt("X", 1, 1, false, st);
        EXPECT_EQ(T_NAV_nAddWaypoint(&w, TRUE), NAV_ID_NONE) << (int)st;
    }
}

TEST_F(WaypointTest, AddBeforeFirstGpsTimeStillGetsADate)
{
    // Deleting the time entry imitates an add before any GPS time exists. The add must still
    // produce a nonzero date.
    H_DATABASE_vDeleteEntry(FCID_IDTM);
    WAYPOINT w = Wpt("EARLY", 1, 1);
    w.u32DateTime = 0;
    U16 s = T_NAV_nAddWaypoint(&w, TRUE);
    ASSERT_NE(s, NAV_ID_NONE);
    EXPECT_NE(T_NAV_pGetWaypoint(s)->u32DateTime, 0u);
    // The add also leaves valid group navigation data for the new slot.
    EXPECT_TRUE(T_NAV_GROUP_DATA_bIsValidGroupNavData(s));
}

TEST_F(WaypointTest, EmptyNameGetsNextAutomaticName)
{
    // With the counter at 41, the next automatic name uses 42 and is written with three digits, as
    // "WP042".
    H_DATABASE_bUpdateEverythingU32(FCID_SWID, 41, P_NORMAL, D_UNKNOWN, NULL, DB_NEVER_EXPIRES);
    WAYPOINT w = Wpt("", 1, 1);
    U16 s = T_NAV_nAddWaypoint(&w, FALSE);
    ASSERT_NE(s, NAV_ID_NONE);
    EXPECT_STREQ(T_NAV_pGetWaypoint(s)->sName, "WP042");
    // The same empty-named record is added again. The counter has moved on, so the second name is
    // "WP043".
    U16 s2 = T_NAV_nAddWaypoint(&w, FALSE);
    EXPECT_STREQ(T_NAV_pGetWaypoint(s2)->sName, "WP043");
    // An import keeps an empty name as it is.
    U16 s3 = T_NAV_nAddWaypoint(&w, TRUE);
    EXPECT_STREQ(T_NAV_pGetWaypoint(s3)->sName, "");
}

TEST_F(WaypointTest, KoreanNamesGetTheTypeCharacterOnce)
{
    H_DATABASE_bUpdateValueU32(FCID_SLNG, LANGUAGE_KOREAN, P_NORMAL);
    U_WSTRING_vSetUnicodeLanguage(TRUE);
    // Already typed (U+FDF0 'A'): unchanged.
    WAYPOINT typed = Wpt("", 1, 1);
    // These six bytes are the type character U+FDF0, 'A', and a two-byte terminator. The whole
    // block is compared, so the terminator must survive too.
    const U8 t[] = {0xFD, 0xF0, 0x00, 'A', 0, 0};
    memcpy(typed.sName, t, sizeof t);
    U16 a = T_NAV_nAddWaypoint(&typed, FALSE);
    ASSERT_NE(a, NAV_ID_NONE);
    EXPECT_EQ(memcmp(T_NAV_pGetWaypoint(a)->sName, t, sizeof t), 0);
    // "W..." gets U+FDFF in front and stays ended inside the 12 bytes.
    WAYPOINT plain = Wpt("WXYZABCDEF", 1, 1);
    U16 b = T_NAV_nAddWaypoint(&plain, FALSE);
    ASSERT_NE(b, NAV_ID_NONE);
    const U8* n = reinterpret_cast<const U8*>(T_NAV_pGetWaypoint(b)->sName);
    EXPECT_EQ(n[0], 0xFD);
    EXPECT_EQ(n[1], 0xFF);
    EXPECT_EQ(n[2], 0x00);
    EXPECT_EQ(n[3], 'W');
    EXPECT_EQ(n[10], 0);
    EXPECT_EQ(n[11], 0);
    // The Unicode language flag is global. It is switched back off so later tests see plain names.
    U_WSTRING_vSetUnicodeLanguage(FALSE);
}

TEST_F(WaypointTest, DeleteRemovesFileAndRunsTheFollowUp)
{
    U16 a = Add(Wpt("A", 1, 1), TRUE);
    U16 b = Add(Wpt("B", 2, 2), TRUE);
    // Slot b must be the top used slot, so that deleting it lowers the high-water mark to b, which
    // is a + 1.
    ASSERT_EQ(b, a + 1);
    // The target and last-waypoint values point at b. The deletion then runs each of the three
    // hooks once, as the counters below check.
    H_DATABASE_bUpdateValueU32(FCID_ITWP, b, P_NORMAL);
    H_DATABASE_bUpdateValueU32(FCID_CLWC, b, P_NORMAL);
    EXPECT_TRUE(T_NAV_bDeleteWaypoint(b, FALSE));
    EXPECT_FALSE(Exists(Path("wpts", b)));
    EXPECT_EQ(T_NAV_pGetWaypoint(b)->u8Status, WPT_STATUS_FREE);
    // A freed slot hashes to zero, like any free slot in the hash test.
    EXPECT_EQ(T_NAV_TWR_pu16GetWaypointsHash()[b], 0);
    EXPECT_EQ(T_NAV_TWR_u16GetMaxUsedWaypoint(), b) << "high-water mark comes down with the top slot";
    EXPECT_EQ(g_targetRemoved, 1);
    EXPECT_EQ(g_lastWptMenu, 1);
    EXPECT_EQ(g_menuRefreshed, 1);
    // Deleting an already free slot, or NAV_ID_NONE, answers FALSE and runs no hook.
    EXPECT_FALSE(T_NAV_bDeleteWaypoint(b, FALSE)) << "a free slot";
    EXPECT_FALSE(T_NAV_bDeleteWaypoint(NAV_ID_NONE, FALSE));
    // The mutex was released: another thread can take it.
    EXPECT_EQ(L_MUTEX_Lock(RES_NAV_DATA), 0);
    L_MUTEX_Unlock(RES_NAV_DATA);
    // Restart reloads the store from flash. The slot stays free because its file was removed.
    Restart();
    EXPECT_EQ(T_NAV_pGetWaypoint(b)->u8Status, WPT_STATUS_FREE);
}

TEST_F(WaypointTest, TemporaryWaypoints)
{
    U16 t = Add(Wpt("T", 1, 1, false, WPT_STATUS_TEMPORARY), TRUE);
    ASSERT_NE(t, NAV_ID_NONE);
    // Temporary waypoints are left out of the waypoint count. They still make
    // T_NAV_bWaypointsExist answer TRUE.
    EXPECT_EQ(T_NAV_TWR_nGetWaypointCount(), 0);
    EXPECT_TRUE(T_NAV_bWaypointsExist());
    // Deleting it the ordinary way answers FALSE but frees the slot.
    EXPECT_FALSE(T_NAV_bDeleteWaypoint(t, FALSE));
    EXPECT_EQ(T_NAV_pGetWaypoint(t)->u8Status, WPT_STATUS_FREE);

    U16 u = AddLinked(Wpt("U", 1, 1, false, WPT_STATUS_TEMPORARY));
    // NAV_ID_NONE is refused.
    EXPECT_FALSE(T_NAV_bClearTemporaryWaypoint(NAV_ID_NONE));
    // Making the waypoint permanent turns its status into STORED and writes its file. The deletion
    // of temporaries then rejects it.
    T_NAV_vMakeWaypointPermanent(u);
    EXPECT_EQ(T_NAV_pGetWaypoint(u)->u8Status, WPT_STATUS_STORED);
    EXPECT_TRUE(Exists(Path("wpts", u)));
    EXPECT_FALSE(T_NAV_bDeleteTemporaryWaypoint(u)) << "only temporary ones";

    U16 v = Add(Wpt("V", 1, 1, false, WPT_STATUS_TEMPORARY), TRUE);
    EXPECT_TRUE(T_NAV_bDeleteTemporaryWaypoint(v));
    // The temporary deletion zeroes the whole slot record, not just the status byte.
    U8 zero[NAV_WAYPOINT_BYTES] = {0};
    EXPECT_EQ(memcmp(T_NAV_pGetWaypoint(v), zero, sizeof zero), 0);
    U16 x = Add(Wpt("X", 1, 1, false, WPT_STATUS_TEMPORARY), TRUE);
    // Restart reads flash only. Temporary x had no file, so its slot comes back free while the
    // permanent u is still there.
    Restart();
    EXPECT_EQ(T_NAV_pGetWaypoint(x)->u8Status, WPT_STATUS_FREE) << "temporary waypoints do not survive a start";
    EXPECT_EQ(T_NAV_pGetWaypoint(u)->u8Status, WPT_STATUS_STORED);
}

TEST_F(WaypointTest, SaveRewritesSlotAndFile)
{
    U16 s = AddLinked(Wpt("OLD", 1, 1));
    WAYPOINT w = Wpt("NEW", 9, 9, false, WPT_STATUS_TEMPORARY);
    // The saved record carries a temporary status, yet the slot ends up STORED and its hash is
    // refreshed.
    EXPECT_TRUE(T_NAV_vSaveWaypoint(s, &w, FALSE, FALSE));
    EXPECT_EQ(T_NAV_pGetWaypoint(s)->u8Status, WPT_STATUS_STORED) << "a save makes it a stored waypoint";
    EXPECT_EQ(T_NAV_TWR_pu16GetWaypointsHash()[s], T_NAV_TWR_u16HashWaypoint(T_NAV_pGetWaypoint(s)));
    EXPECT_FALSE(T_NAV_vSaveWaypoint(NAV_ID_NONE, &w, FALSE, FALSE));
    // After a start the name and position come from the file, which shows the save rewrote it.
    Restart();
    EXPECT_EQ(T_NAV_pGetWaypoint(s)->u8Status, WPT_STATUS_STORED);
    EXPECT_STREQ(T_NAV_pGetWaypoint(s)->sName, "NEW");
    EXPECT_EQ(T_NAV_pGetWaypoint(s)->pt.x, 9);
}

// A rewrite the flash refuses changes nothing in memory either: the
// waypoint or route stays as flash holds it, now and after a start.
TEST_F(WaypointTest, ARewriteTheFlashRefusesLeavesTheRecordAsFlashHoldsIt)
{
    // The waypoint and a one-point route that uses it are both stored before flash starts refusing
    // writes.
    const U16 w = AddLinked(Wpt("OLD", 1, 1));
    ROUTE r = Rte("OLD", {w});
    const U16 ri = T_NAV_nAddRoute(&r);
    ASSERT_NE(ri, NAV_ID_NONE);
    T_NAV_GROUP_DATA_bAddLink(Root(), (U16)(NAV_ID_ROUTE_BASE + ri));
    {
        // The full-flash fault lasts only until the end of these braces. Both rewrites inside it
        // must fail.
        navfaults::FullFlash full;
        WAYPOINT nw = Wpt("NEW", 9, 9);
        EXPECT_FALSE(T_NAV_vSaveWaypoint(w, &nw, FALSE, FALSE));
        ROUTE nr = Rte("NEW", {w, w});
        EXPECT_FALSE(T_NAV_bSaveRoute(ri, &nr, FALSE));
    }
    // The first pass checks memory in the same run. The Restart at the end of that pass makes the
    // second pass check what flash holds.
    for (int start = 0; start <= 1; start++) {
        SCOPED_TRACE(start ? "after a start" : "in the run");
        EXPECT_STREQ(T_NAV_pGetWaypoint(w)->sName, "OLD");
        EXPECT_EQ(T_NAV_pGetWaypoint(w)->pt.x, 1);
        EXPECT_STREQ(T_NAV_pGetRoute(ri)->sName, "OLD");
        // A count of 1, not 2, shows the refused route save left the points untouched too.
        EXPECT_EQ(T_NAV_pGetRoute(ri)->nCount, 1u);
        Restart();
    }
}

// A man-overboard waypoint whose file cannot be written is added all the
// same and kept: the retry writes it once flash takes changes, as it then
// stands, and asks for a link when no group holds it. One deleted meanwhile
// is not brought back; a start meanwhile reads flash alone; an open batch
// is left alone until it closes.
TEST_F(WaypointTest, AKeptManOverboardWaypointIsWrittenAsItStandsOnceFlashTakesIt)
{
    // The vector is static so that the captureless lambda can reach it. That lambda has to convert
    // to the plain function pointer the retry takes.
    static std::vector<U16> s_linkAsked;
    auto link = [](U16 n) -> BOOLEAN {
        s_linkAsked.push_back(n);
        return T_NAV_GROUP_DATA_bAddLink(T_NAV_GROUP_DATA_nGetRootGroup(), n);
    };
    // The check requires a regular file, because the blocking directory also sits at the same
    // path.
    auto onFlash = [this](U16 slot) {
        struct stat st;
        return stat(Path("wpts", slot).c_str(), &st) == 0 && S_ISREG(st.st_mode);
    };
    const struct Case {
        const char* what;
        // Each case's meanwhile action runs while the fault lasts. It runs after the first retry
        // has failed.
        std::function<void(U16 mob)> meanwhile; // while the fault lasts
        bool inBatch;                           // a batch open at the first retry after
        const char* name;                       // written under it; nullptr: not written
        bool linkAsked;
    } cases[] = {
        {"left as it was", [](U16) {}, false, "MOB", true},
        {"linked into the root", [](U16 mob) { T_NAV_GROUP_DATA_bAddLink(Root(), mob); }, false, "MOB", false},
        // A rename the flash refuses is no change: it stands as it was.
        {"renamed",
         [](U16 mob) {
             WAYPOINT w = *T_NAV_pGetWaypoint(mob);
             w.sName[0] = 'R';
             EXPECT_FALSE(T_NAV_vSaveWaypoint(mob, &w, FALSE, FALSE));
             EXPECT_STREQ(T_NAV_pGetWaypoint(mob)->sName, "MOB");
         },
         false, "MOB", true},
        {"deleted", [](U16 mob) { T_NAV_bDeleteWaypoint(mob, FALSE); }, false, nullptr, false},
        {"a start", [this](U16) { Restart(); }, false, nullptr, false},
        {"a batch open", [](U16) {}, true, "MOB", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The loop finds the lowest free slot. A man-overboard add takes the lowest free slot, as
        // the separator test shows.
        U32 next = 0;
        while (T_NAV_pGetWaypoint(next)->u8Status != WPT_STATUS_FREE)
            ++next;
        const std::string blocked = Path("wpts", next);
        // A non-empty directory at the waypoint's file path makes the file write fail. The inner
        // directory also keeps the path from being removed as if it were an empty directory.
        ASSERT_EQ(0, mkdir(blocked.c_str(), 0777));
        ASSERT_EQ(0, mkdir((blocked + "/stuck").c_str(), 0777));
        WAYPOINT m = Wpt("MOB", 7, 7, false, WPT_STATUS_MOB);
        const U16 mob = T_NAV_nAddWaypoint(&m, TRUE);
        EXPECT_EQ(mob, next);
        // If the add landed elsewhere, the blocking directories are still removed below before the
        // case is skipped.
        if (mob == next) {
            EXPECT_EQ(WPT_STATUS_MOB, T_NAV_pGetWaypoint(mob)->u8Status);
            s_linkAsked.clear();
            // The link log is cleared first, so only requests from the retries of this case are
            // recorded.
            EXPECT_FALSE(T_NAV_TWR_bSaveKeptWaypoints(link)) << "not while the fault lasts";
            c.meanwhile(mob);
        }
        // Removing both directories ends the fault. From here on, writes to the path succeed.
        ASSERT_EQ(0, rmdir((blocked + "/stuck").c_str()));
        ASSERT_EQ(0, rmdir(blocked.c_str()));
        if (mob != next)
            continue;
        if (c.inBatch) {
            ASSERT_TRUE(T_NAV_TWR_bBeginBatch());
            // While a batch is open the retry answers FALSE and writes nothing. Closing the batch
            // does not write the waypoint either.
            EXPECT_FALSE(T_NAV_TWR_bSaveKeptWaypoints(link));
            EXPECT_TRUE(T_NAV_TWR_bEndBatch());
            EXPECT_FALSE(onFlash(mob)) << "not written into the batch";
        }
        EXPECT_TRUE(T_NAV_TWR_bSaveKeptWaypoints(link));
        EXPECT_EQ(c.name != nullptr, onFlash(mob));
        // A link is requested only for a waypoint that no group holds when the retry writes it.
        EXPECT_EQ(c.linkAsked ? std::vector<U16>{mob} : std::vector<U16>{}, s_linkAsked);
        Restart();
        // A written waypoint comes back after a start under its name and inside a group. One
        // deleted, or lost to a start before the write, comes back free.
        if (c.name != nullptr) {
            EXPECT_STREQ(c.name, T_NAV_pGetWaypoint(mob)->sName);
            EXPECT_TRUE(T_NAV_GROUP_DATA_bIsInAnyGroup(mob));
        } else {
            EXPECT_EQ(WPT_STATUS_FREE, T_NAV_pGetWaypoint(mob)->u8Status);
        }
        // The slot is deleted and the store restarted, so the next case starts from flash without
        // this waypoint.
        T_NAV_bDeleteWaypoint(mob, FALSE);
        Restart();
    }
}

TEST_F(WaypointTest, CounterReadsAutomaticNames)
{
    struct Case {
        const char* name;
        S32 want;
    } cases[] = {
        {"WP0042", 42}, {"WP12345", 1}, {"IC0077", 77}, {"WP9999", 9999}, {"HOME", 0}, {"XY123", 1},
    };
    for (const Case& c : cases) {
        // The counter goes back to 0 before each add, so only that one name decides the value
        // read.
        H_DATABASE_bUpdateEverythingU32(FCID_SWID, 0, P_NORMAL, D_UNKNOWN, NULL, DB_NEVER_EXPIRES);
        U16 s = Add(Wpt(c.name, 1, 1), TRUE);
        // A four-digit "WP" or "IC" number is read as written. Per the expected values, "WP12345"
        // and "XY123" give 1 and "HOME" gives 0.
        EXPECT_EQ(T_NAV_s32GetMaxWayPointCounter(), c.want) << c.name;
        T_NAV_bDeleteWaypoint(s, FALSE);
    }
}

TEST_F(WaypointTest, StartUpRaisesCounterToHighestName)
{
    AddLinked(Wpt("WP0120", 1, 1));
    AddLinked(Wpt("WP0007", 2, 2));
    // The counter is set to 50 after the waypoints are written. The start must then raise it to
    // the highest automatic name, 120, which WP0007 does not lower.
    H_DATABASE_bUpdateEverythingU32(FCID_SWID, 50, P_NORMAL, D_UNKNOWN, NULL, DB_NEVER_EXPIRES);
    Restart();
    U32 swid = 0;
    ASSERT_TRUE(H_DATABASE_bFetchU32(FCID_SWID, &swid, NULL, NULL));
    EXPECT_EQ(swid, 120u);
}

TEST_F(WaypointTest, NearbySearchTiesToLowerSlotAndCrossesDateLine)
{
    U16 a = Add(Wpt("A", 1000, 0), TRUE);
    U16 b = Add(Wpt("B", -1000, 0), TRUE);
    U16 c = Add(Wpt("C", 20038000, 0), TRUE);
    ASSERT_LT(a, b);
    // A and B are both 1000 m from the origin. The tie goes to the lower slot, a.
    EXPECT_EQ(T_NAV_nFindNearbyWaypoint(POINT{0, 0}, 2000, 10, 0), a);
    // From -900 m, B is 100 m away while A is 1900 m away.
    EXPECT_EQ(T_NAV_nFindNearbyWaypoint(POINT{-900, 0}, 2000, 10, 0), b);
    // With 500 in both limits, neither waypoint 1000 m away is found.
    EXPECT_EQ(T_NAV_nFindNearbyWaypoint(POINT{0, 0}, 500, 500, 0), NAV_ID_NONE);
    // Just across the meridian: 600 m the short way.
    EXPECT_EQ(T_NAV_nFindNearbyWaypoint(POINT{-20038000, 0}, 1000, 1000, 0), c);
    // The exact position of B finds it. A point one metre off finds nothing.
    EXPECT_EQ(T_NAV_nFindWaypointAtPosition(POINT{-1000, 0}, FALSE), b);
    EXPECT_EQ(T_NAV_nFindWaypointAtPosition(POINT{-1001, 0}, FALSE), NAV_ID_NONE);
}

TEST_F(WaypointTest, RoutesUsingAWaypointListsFiveNewest)
{
    U16 w = Add(Wpt("W", 1, 1), TRUE);
    // The route dates are added out of order. The listing must sort them newest first and drop the
    // oldest, 100.
    const U32 dates[] = {100, 600, 300, 500, 200, 400};
    std::vector<U16> slots;
    for (U32 d : dates)
        slots.push_back(AddRoute(Rte("R", {w}, d)));
    S32 list[5];
    EXPECT_EQ(T_NAV_vGetRoutesUsingWaypoint(w, list), 5);
    const U32 want[] = {600, 500, 400, 300, 200};
    for (int i = 0; i < 5; i++)
        EXPECT_EQ(T_NAV_pGetRoute((U32)list[i])->u32DateTime, want[i]) << i;
    EXPECT_TRUE(T_NAV_bWaypointUsedInSavedRoute(w));
    EXPECT_FALSE(T_NAV_bWaypointUsedInSavedRoute(w + 1));
    EXPECT_EQ(T_NAV_vGetRoutesUsingWaypoint(w + 1, list), 0);
    // With no route using the waypoint, the count is 0 and the first list entry is -1.
    EXPECT_EQ(list[0], -1);
}

TEST_F(WaypointTest, HashIsCrcOfSlotBytesAndZeroForFreeAndGroupSlots)
{
    U16 s = Add(Wpt("H", 1, 2), TRUE);
    U8 bytes[NAV_WAYPOINT_BYTES];
    // The hash is the CRC-16 of the slot's packed bytes, starting from a CRC of 0.
    T_NAV_DATA_vPackSlot(T_NAV_pGetWaypoint(s), bytes);
    U16 crc = 0;
    U_CRC16_vCrc16(&crc, bytes, sizeof bytes, TRUE);
    // Hashing all slots again must give the same value that the add stored.
    T_NAV_TWR_vHashWaypoints();
    const U16* hash = T_NAV_TWR_pu16GetWaypointsHash();
    EXPECT_EQ(hash[s], crc);
    EXPECT_NE(crc, 0);
    EXPECT_EQ(hash[0], 0) << "root header";
    EXPECT_EQ(hash[2999], 0) << "not-shared root body";
    EXPECT_EQ(hash[s + 1], 0) << "free";
    // Group slots 0 and 2999 are in use, yet the mark after a start is only s + 1.
    EXPECT_EQ(T_NAV_TWR_u16GetMaxUsedWaypoint(), s + 1) << "groups do not count for the mark at start";
}

// ---- declutter ----

class DeclutterTest : public WaypointTest {
protected:
    // The first scale goes to the right pane, the second to the left.
    void SetScales(U32 right, U32 left)
    {
        H_DATABASE_bUpdateValueU32(FCID_SNCS, right, P_NORMAL);
        H_DATABASE_bUpdateValueU32(FCID_SNCL, left, P_NORMAL);
    }
    // R reads the right-pane table (FALSE) and L reads the left-pane table (TRUE), both for slot
    // s.
    static S32 R(U16 s) { return T_NAV_TWR_pGetDeclutterWaypointTable(FALSE)[s]; }
    static S32 L(U16 s) { return T_NAV_TWR_pGetDeclutterWaypointTable(TRUE)[s]; }
};

// NONE is the table value for a waypoint with no neighbour within reach, as the expected values
// below show.
constexpr S32 NONE = 0x7FFFFFFF;

TEST_F(DeclutterTest, ValuesPerPane)
{
    // Scale 20: 1 pixel = 256 m, the icon box 24 x 24 pixels, reach 204,800 m.
    // Scale 12: reach 800 m.
    SetScales(20, 12);
    U16 a = Add(Wpt("A", 0, 0), TRUE);
    U16 b = Add(Wpt("B", 1000, 0), TRUE);
    // At 256 m a pixel, A and B are about 4 pixels apart, well inside the 24-pixel icon box, so
    // both get -1.
    EXPECT_EQ(R(a), -1) << "1 km is 4 pixels: icons overlap";
    EXPECT_EQ(R(b), -1);
    EXPECT_EQ(L(a), NONE) << "beyond the reach at the fine scale";
    EXPECT_EQ(L(b), NONE);
    U16 e = Add(Wpt("E", 100000, 0), TRUE);
    U16 c = Add(Wpt("C", 110000, 1000), TRUE);
    // E's entry is the eastward distance, 10000 m, to C. C lies only about 4 pixels north, inside
    // the icon-height band.
    EXPECT_EQ(R(e), 10000) << "C lies east of E within the icon-height band";
    // Nothing lies east of C within the band, so C gets NONE.
    EXPECT_EQ(R(c), NONE);
    U16 f = Add(Wpt("F", 100000, 10000), TRUE);
    // F at 10000 m north is about 39 pixels away. That is outside the band, so it neither gets a
    // value nor changes E's.
    EXPECT_EQ(R(f), NONE) << "40 pixels north: outside the band";
    EXPECT_EQ(R(e), 10000);
    U16 d = Add(Wpt("D", 110000, 1000), TRUE);
    // D sits exactly on C, so both turn to -1. That happens even at the fine left scale, since the
    // distance is zero.
    EXPECT_EQ(R(c), -1) << "same position";
    EXPECT_EQ(R(d), -1);
    EXPECT_EQ(L(c), -1);
}

TEST_F(DeclutterTest, ComparesAcrossTheDateLine)
{
    SetScales(20, 20);
    U16 a = Add(Wpt("A", 20038000, 0), TRUE);
    U16 b = Add(Wpt("B", -20030000, 0), TRUE);
    // The distance runs eastward across the date line. These numbers fit a wrap width of
    // 40,076,600 map units, since 20,038,000 + 8,600 = -20,030,000 + 40,076,600; the same width
    // gives the 600 m in the nearby search.
    EXPECT_EQ(R(a), 8600);
    // B is the easternmost point after the wrap, so it has nothing east of it.
    EXPECT_EQ(R(b), NONE);
}

TEST_F(DeclutterTest, DeletionRecomputesUnlessSuspended)
{
    SetScales(20, 20);
    U16 a = Add(Wpt("A", 0, 0), TRUE);
    U16 b = Add(Wpt("B", 0, 0), TRUE);
    U16 c = Add(Wpt("C", 20000, 0), TRUE);
    ASSERT_EQ(R(a), -1);
    // While the scan is disabled, neither the deletion nor the explicit scan touches the tables. A
    // keeps the -1 left by the deleted B.
    T_NAV_TWR_vTemporarilyDisableDeclutterWaypointsScan(TRUE);
    T_NAV_bDeleteWaypoint(b, FALSE);
    T_NAV_TWR_vDeclutterWaypointsScan(DCLTR_TABLE_BOTH);
    EXPECT_EQ(R(a), -1) << "suspended: tables untouched";
    T_NAV_TWR_vTemporarilyDisableDeclutterWaypointsScan(FALSE);
    // Once the scan is enabled again, deleting C triggers a recompute. That sees B and C both gone
    // and leaves A alone at NONE.
    T_NAV_bDeleteWaypoint(c, FALSE);
    EXPECT_EQ(R(a), NONE);
    EXPECT_EQ(L(a), NONE);
}

// After any sequence of adds, deletes and moves the tables equal a full
// recomputation from scratch.
TEST_F(DeclutterTest, IncrementalUpdatesEqualFullRecompute)
{
    SetScales(18, 22);
    std::vector<U16> slots;
    // A fixed seed and a fixed linear congruential step give the same add and delete sequence on
    // every run.
    U32 seed = 12345;
    auto rnd = [&](U32 n) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) % n;
    };
    for (int i = 0; i < 120; i++) {
        // About one step in three deletes a random added waypoint. The other steps add a waypoint,
        // shared or not, sometimes temporary.
        if (!slots.empty() && rnd(3) == 0) {
            size_t k = rnd((U32)slots.size());
            T_NAV_bDeleteWaypoint(slots[k], FALSE);
            slots.erase(slots.begin() + (long)k);
        } else {
            WAYPOINT w = Wpt("P", (S32)rnd(60000) - 30000, (S32)rnd(8000), rnd(4) == 0,
                             rnd(6) == 0 ? WPT_STATUS_TEMPORARY : WPT_STATUS_STORED);
            U16 s = T_NAV_nAddWaypoint(&w, TRUE);
            // A refused add returns NAV_ID_NONE and is not recorded, so later deletes only hit
            // real slots.
            if (s != NAV_ID_NONE)
                slots.push_back(s);
        }
        // Every 40 steps the last slot is cleared as a temporary. If that slot holds a stored
        // waypoint, the call may simply refuse.
        if (i % 40 == 39 && !slots.empty())
            T_NAV_bClearTemporaryWaypoint(slots.back());
    }
    // Both tables are copied before the full scan, because the scan overwrites the same arrays the
    // pointers refer to.
    std::vector<S32> right(T_NAV_TWR_pGetDeclutterWaypointTable(FALSE),
                           T_NAV_TWR_pGetDeclutterWaypointTable(FALSE) + NAV_MAX_WAYPOINTS);
    std::vector<S32> left(T_NAV_TWR_pGetDeclutterWaypointTable(TRUE),
                          T_NAV_TWR_pGetDeclutterWaypointTable(TRUE) + NAV_MAX_WAYPOINTS);
    // The full scan from scratch must reproduce every slot of both incrementally kept tables.
    T_NAV_TWR_vInitialScan();
    const S32* r = T_NAV_TWR_pGetDeclutterWaypointTable(FALSE);
    const S32* l = T_NAV_TWR_pGetDeclutterWaypointTable(TRUE);
    for (U32 i = 0; i < NAV_MAX_WAYPOINTS; i++) {
        ASSERT_EQ(right[i], r[i]) << "right slot " << i;
        ASSERT_EQ(left[i], l[i]) << "left slot " << i;
    }
}

TEST_F(DeclutterTest, AfterDeleteAllNewWaypointsStartFresh)
{
    SetScales(20, 20);
    Add(Wpt("A", 0, 0), TRUE);
    Add(Wpt("B", 0, 0), TRUE);
    // After deleting everything, the new C at the same spot as the old A and B must see no
    // neighbour left over from them.
    T_NAV_vDeleteAllTracksWaypointsRoutes(FALSE);
    U16 c = Add(Wpt("C", 0, 0), TRUE);
    EXPECT_EQ(R(c), NONE);
    EXPECT_EQ(L(c), NONE);
}

TEST_F(NavStoreTest, NearestAisTargetWithinTheLimit)
{
    AISPOOL* pool = T_NMEA_pGetAisPool();
    // The AIS pool is shared state. It is copied here and restored at the end.
    const AISPOOL saved = *pool;
    struct T {
        bool valid, hasPos;
        double lat, lon;
    } targets[] = {
        {true, true, 0.0, 0.5},   // 30 NM east
        {false, true, 0.0, 0.01}, // not a target
        {true, false, 0.0, 0.01}, // no position
        {true, true, 0.0, 0.2},   // 12 NM east
        {true, true, 0.0, 0.2},   // as near: the later one wins
    };
    // The pool is zeroed so the target count starts at 0 and only the five targets below exist.
    memset(pool, 0, sizeof *pool);
    for (const T& t : targets) {
        aisTargetINFO& i = pool->TargetStruct[pool->NumOfTargets++].aisInfo;
        i.validTarget = t.valid;
        i.validityFlag[SHIPPOS_FLAG_INDEX] = t.hasPos;
        i.Latitude = t.lat;
        i.Longitude = t.lon;
    }
    POINT origin{0, 0};
    // The pointer is preset to a non-null value, so the test can see the search clear it on
    // failure.
    ais_DeviceInfo* found = &pool->TargetStruct[0];
    H_DATABASE_bUpdateValueU32(FCID_SAIS, FALSE, P_NORMAL);
    // With AIS switched off, the search fails and sets the pointer to null.
    EXPECT_FALSE(T_NAV_bFindNearbyAisTarget(&origin, 0.0f, &found));
    EXPECT_EQ(nullptr, found);
    H_DATABASE_bUpdateValueU32(FCID_SAIS, TRUE, P_NORMAL);
    // A limit of 0.0 finds the nearest target with no distance bound. Of the two at 12 NM, the
    // later slot, 4, wins.
    ASSERT_TRUE(T_NAV_bFindNearbyAisTarget(&origin, 0.0f, &found));
    EXPECT_EQ(&pool->TargetStruct[4], found);
    EXPECT_TRUE(T_NAV_bFindNearbyAisTarget(&origin, 13.0f, &found));
    // At 10 NM even the 12 NM targets are beyond the limit, so the search fails and clears the
    // pointer.
    EXPECT_FALSE(T_NAV_bFindNearbyAisTarget(&origin, 10.0f, &found));
    EXPECT_EQ(nullptr, found);
    *pool = saved;
}

} // namespace

namespace {

U32 Swid()
{
    U32 v = 0;
    // When the counter entry cannot be fetched, 0xFFFFFFFF is returned. No case below expects that
    // value.
    return H_DATABASE_bFetchU32(FCID_SWID, &v, NULL, NULL) ? v : 0xFFFFFFFFu;
}

void SetSwid(U32 v) { H_DATABASE_bUpdateEverythingU32(FCID_SWID, v, P_NORMAL, D_UNKNOWN, NULL, DB_NEVER_EXPIRES); }

std::vector<U16> g_activeRoute;
// This copies at most nMax points but returns the full length of the active route. An empty vector
// reports no active route.
U32 CopyActiveRoute(U16* pPoints, U32 nMax)
{
    for (U32 i = 0; i < g_activeRoute.size() && i < nMax; i++)
        pPoints[i] = g_activeRoute[i];
    return (U32)g_activeRoute.size();
}

} // namespace

// The store's operations kept for callers to come: room for one more
// waypoint or group slot, the automatic-name counter's steps, a waypoint's
// place and distance, and the check of a route against the active route.
TEST_F(WaypointTest, OperationsOfferedWithoutACaller)
{
    // Room: the fresh store, then one whose only free slot is the
    // separator, then one where a reorganisation finds no room to move.
    EXPECT_TRUE(T_NAV_bThereIsMoreRoomForWP(FALSE));
    EXPECT_TRUE(T_NAV_bThereIsMoreRoomForWP(TRUE));
    EXPECT_TRUE(T_NAV_bThereIsMoreRoomForGroup(TRUE));
    // Every slot from 2 to 2998 except 1499 is filled. Those above 1499 are not-shared, so the
    // statistic puts the separator on the one free slot.
    for (U32 s = 2; s < 2999; s++)
        if (s != 1499)
            Poke(s, Wpt("P", (S32)s, 1, s > 1499));
    T_NAV_TWR_vStatisticWaypointStore(TRUE);
    ASSERT_EQ(T_NAV_s16GetSeperateWaypointIndex(), 1499);
    struct RoomCase {
        const char* what;
        BOOLEAN (*fn)(BOOLEAN);
        BOOLEAN notShared;
    } room[] = {
        {"shared waypoint", T_NAV_bThereIsMoreRoomForWP, FALSE},
        {"not-shared waypoint", T_NAV_bThereIsMoreRoomForWP, TRUE},
        {"shared group slot", T_NAV_bThereIsMoreRoomForGroup, FALSE},
        {"not-shared group slot", T_NAV_bThereIsMoreRoomForGroup, TRUE},
    };
    // The only free slot is the separator itself, so none of the four room checks finds space.
    for (const RoomCase& c : room)
        EXPECT_FALSE(c.fn(c.notShared)) << c.what << ": the free slot is the separator";
    // Filling slot 1499 as not-shared leaves no free slot at all. The separator then equals the
    // maximum shared index.
    Poke(1499, Wpt("P", 1499, 1, true));
    T_NAV_TWR_vStatisticWaypointStore(TRUE);
    ASSERT_EQ(T_NAV_s16GetSeperateWaypointIndex(), T_NAV_s16GetMaxShareWaypointIndex());
    for (const RoomCase& c : room)
        EXPECT_FALSE(c.fn(c.notShared)) << c.what << ": the separator stays on a mark";
    // All slots 2 to 2998 are freed and the statistics refreshed, so the cases below start with an
    // empty store.
    for (U32 s = 2; s < 2999; s++)
        Poke(s, Wpt("", 0, 0, false, WPT_STATUS_FREE));
    T_NAV_TWR_vStatisticWaypointStore(TRUE);

    // The counter, "SWID".
    struct CounterCase {
        const char* name;
        U8 status;
        const char* model;
        U32 before, after;
    } counter[] = {
        {"WP0042", WPT_STATUS_STORED, "ordinary", 10, 42},
        {"WP0042", WPT_STATUS_MOB, "ordinary", 50, 50},
        {"WP12345", WPT_STATUS_STORED, "ordinary", 10, 10},   // above 9999 counts as 1
        {"HOME", WPT_STATUS_STORED, "ordinary", 10, 10},      // not an automatic name
        {"WP0042", WPT_STATUS_TEMPORARY, "ordinary", 10, 10}, // not a stored waypoint
        {"WP0001", WPT_STATUS_STORED, "ordinary", 20000, 9999},
        {"WP0001", WPT_STATUS_STORED, "international 3", 20000, 20000},
        {"WP0001", WPT_STATUS_STORED, "international 3", 120000, 99999},
    };
    for (const CounterCase& c : counter) {
        // 471 selects the ordinary cases and 643 the "international 3" cases.
        H_DATABASE_bUpdateValueU32(FCID_SMDL, strcmp(c.model, "ordinary") == 0 ? 471 : 643, P_NORMAL);
        SetSwid(c.before);
        U16 s = Add(Wpt(c.name, 1, 1, false, c.status), TRUE);
        ASSERT_NE(s, NAV_ID_NONE);
        // A stored automatic name raises the counter to its number. MOB and temporary waypoints,
        // names above 9999, and non-automatic names leave it unchanged.
        T_NAV_vUpdateWaypointCounter(s);
        // A counter above the model's ceiling is lowered to it: to 9999 for the ordinary model,
        // and to 99999 for international 3, where 20000 stands.
        EXPECT_EQ(Swid(), c.after) << c.name << " " << c.model;
        // The slot is freed by writing its status directly, so the next case can reuse the store.
        T_NAV_pGetWaypoint(s)->u8Status = WPT_STATUS_FREE;
    }
    for (U32 before : {5u, 1u, 0u}) {
        SetSwid(before);
        T_NAV_vCancelWaypointCounterIncrease();
        // Cancelling steps the counter back by one but never below 0. For example, 5 gives 4, 1
        // gives 0, and 0 stays 0.
        EXPECT_EQ(Swid(), before > 0 ? before - 1 : 0) << before;
    }

    // Place and distance: one minute of latitude south of the boat, on its
    // meridian, is 1853.8 m along the meridian of the ellipsoid at 50 degrees
    // north (within the 0.6 % the unit's distances keep to).
    POSITION boat = {50.0 + 0.5 / 60, -1.0}, mark = {50.0 - 0.5 / 60, -1.0};
    POINT boatPt, markPt;
    // Both positions are converted to map points. The boat's point is stored as the own position
    // that the distance is measured from.
    nv_DegrToMeter(&boat, &boatPt);
    nv_DegrToMeter(&mark, &markPt);
    H_DATABASE_bUpdateValueS32(FCID_ILAT, boatPt.y, P_NORMAL);
    H_DATABASE_bUpdateValueS32(FCID_ILON, boatPt.x, P_NORMAL);
    U16 m = Add(Wpt("MARK", markPt.x, markPt.y), TRUE);
    double lat = 0, lon = 0;
    float dist = 0;
    T_NAV_TWR_vEvalWP(m, &lat, &lon, &dist);
    EXPECT_NEAR(lat, mark.lat, 1e-5) << "within a map metre";
    EXPECT_NEAR(lon, mark.lon, 1e-5);
    // The tolerance is 0.6 % of 1853.8 m, about 11.1 m, plus 1 m.
    EXPECT_NEAR(dist, 1853.8, 0.006 * 1853.8 + 1.0);

    // The check against the active route: its points from the second on are
    // the route's points copied as temporary waypoints.
    U16 a = Add(Wpt("A", 100, 100)), b = Add(Wpt("B", 200, 200));
    // Copies of A and B with a temporary status stand in for the active route's copied points.
    WAYPOINT ta = *T_NAV_pGetWaypoint(a), tb = *T_NAV_pGetWaypoint(b);
    ta.u8Status = tb.u8Status = WPT_STATUS_TEMPORARY;
    U16 tmpA = Add(ta, TRUE), tmpB = Add(tb, TRUE), origin = Add(Wpt("ORIGIN", 0, 0, false, WPT_STATUS_TEMPORARY));
    ROUTE r = Rte("R", {a, b});
    // The current services are copied so the counting hooks from SetUp stay installed next to the
    // route copier.
    T_NAV_SERVICES svc = *T_NAV_pGetServices();
    svc.pfnCopyCurrentRoutePoints = CopyActiveRoute;
    T_NAV_vSetServices(&svc);
    struct RouteCase {
        const char* what;
        std::vector<U16> active;
        BOOLEAN want;
    } routes[] = {
        {"the active route is the route", {origin, tmpA, tmpB}, TRUE},
        {"a point of the active route differs", {origin, tmpB, tmpA}, FALSE},
        {"another number of points", {origin, tmpA}, TRUE},
        {"no active route", {}, TRUE},
    };
    for (const RouteCase& c : routes) {
        g_activeRoute = c.active;
        EXPECT_EQ(T_NAV_bCheckCurrentRoute(&r), c.want) << c.what;
    }
}
