// The AIS target pool: order, merging, time-out, a full pool, and the
// traps of real feeds (interleaved fragments, channels, lost fragments).
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "ais_encoder.h"
#include "core/h_database.h"
#include "core/h_items.h"
#include "position/t_nmea_ais.h"

using namespace aistest;

namespace {

// g_removed collects each (MMSI, index) pair passed to the removal hook; SetUp clears it.
std::vector<std::pair<ULONG, UINT>> g_removed;
void OnRemoved(ULONG mmsi, UINT index) { g_removed.push_back({mmsi, index}); }

class AisPool : public ::testing::Test {
protected:
    // SetUp resets the database, the pool, the fragment assembly and the hook. Tests that loop
    // over cases call it again, so each case starts from an empty pool.
    void SetUp() override
    {
        H_DATABASE_vInit();
        pool = T_NMEA_pGetAisPool();
        ais_InitStruct(pool);
        ais_ResetAssembly();
        g_removed.clear();
        T_NMEA_vSetAisTargetRemovedHook(OnRemoved);
    }
    // The hook is removed so that g_removed, a global, is not filled by code run after this
    // fixture.
    void TearDown() override { T_NMEA_vSetAisTargetRemovedHook(nullptr); }
    // The sentence is copied because the decoder gets a writable char pointer. total and number
    // are outputs that are dropped, and t is the receive time, 1000 unless given.
    U32 Feed(const std::string& s, ULONG t = 1000)
    {
        std::string copy = s;
        unsigned total = 0, number = 0;
        return ais_DecodeVDM(pool, &total, &number, copy.data(), &t);
    }
    // Only the status of the last sentence is returned, so an earlier failure shows only through
    // the pool's contents.
    U32 Feed(const std::vector<std::string>& v, ULONG t = 1000)
    {
        U32 r = 0;
        for (const std::string& s : v)
            r = Feed(s, t);
        return r;
    }
    // A fatal assertion here returns from this helper only, not from the calling test.
    void Position(uint32_t mmsi, ULONG t = 1000, double lat = 50.0)
    {
        PosA a;
        a.mmsi = mmsi;
        a.lat = Raw(lat);
        a.lon = Raw(4.0);
        ASSERT_EQ(AIS_OK, Feed(Sentences(Msg123(a)), t));
    }
    // This sets the database clock that the timeout check compares with each target's
    // ReceiveLastTime.
    void SetClock(U32 idtm) { H_DATABASE_bUpdateEverythingU32(FCID_IDTM, idtm, P_NORMAL, D_DATETIME, nullptr, DB_NEVER_EXPIRES); }
    // This reads the first NumOfTargets entries in storage order, which is what the ordering tests
    // compare.
    std::vector<ULONG> Mmsis() const
    {
        std::vector<ULONG> v;
        for (UINT i = 0; i < pool->NumOfTargets; ++i)
            v.push_back(pool->TargetStruct[i].aisInfo.MMSI);
        return v;
    }
    std::string Name(int i) const { return (const char*)pool->TargetStruct[i].aisInfo.Name; }

    AISPOOL* pool = nullptr;
};

// Every slot is checked, not just the used ones, so ais_InitStruct must prepare the whole array.
TEST_F(AisPool, InitialisedEntriesAreUndefinedAndAccurate)
{
    for (const ais_DeviceInfo& e : pool->TargetStruct) {
        EXPECT_EQ(NAV_STATUS_NOT_DEFINED, e.aisInfo.NavStatus);
        EXPECT_EQ(LOWER_TEN_METERS, e.aisInfo.PosAccuracy);
    }
    EXPECT_EQ(0u, T_NMEA_u32GetAisNumOfTargets());
}

TEST_F(AisPool, TargetsAreKeptInMmsiOrderAndUpdatedInPlace)
{
    // Targets arrive out of order but are stored in ascending MMSI order, so MMSI 300, received at
    // time 10, ends at index 2.
    Position(300, 10);
    Position(100, 20);
    Position(200, 30);
    EXPECT_EQ((std::vector<ULONG>{100, 200, 300}), Mmsis());
    EXPECT_EQ(10, pool->TargetStruct[2].ReceiveLastTime);
    // The flag is set on MMSI 200 so the next report shows whether an update rewrites the entry or
    // keeps it.
    pool->TargetStruct[1].bAisAlarmActive = TRUE;

    Position(200, 40, 51.0);
    EXPECT_EQ((std::vector<ULONG>{100, 200, 300}), Mmsis());
    EXPECT_EQ(40, pool->TargetStruct[1].ReceiveLastTime);
    EXPECT_NEAR(51.0, pool->TargetStruct[1].aisInfo.Latitude, 1e-9);
    EXPECT_EQ(TRUE, pool->TargetStruct[1].bAisAlarmActive); // alarm state survives an update
    EXPECT_EQ(1, T_NMEA_s32GetAisIndex(200));
    EXPECT_EQ(-1, T_NMEA_s32GetAisIndex(250));

    ais_DeviceInfo* p = nullptr;
    // Only indexes 0 to NumOfTargets - 1 are valid, so 3 and -1 both return false.
    EXPECT_TRUE(T_NMEA_bScanAisPoints(2, &p));
    EXPECT_EQ(&pool->TargetStruct[2], p);
    EXPECT_FALSE(T_NMEA_bScanAisPoints(3, &p));
    EXPECT_FALSE(T_NMEA_bScanAisPoints(-1, &p));
}

TEST_F(AisPool, UpdatesKeepTheGroupsTheyDoNotCarry)
{
    Static5 s;
    s.mmsi = 400;
    s.name = "KEEPER";
    s.callsign = "KP1";
    s.type = 70;
    s.a = 50, s.b = 10, s.c = 4, s.d = 4;
    // Message 5 carries no position, so the position from this earlier type 1 report must survive
    // it.
    Position(400, 1, 52.5);
    ASSERT_EQ(AIS_OK, Feed(Sentences(Msg5(s))));
    EXPECT_NEAR(52.5, pool->TargetStruct[0].aisInfo.Latitude, 1e-9); // message 5 keeps the position
    EXPECT_TRUE(pool->TargetStruct[0].aisInfo.validityFlag[SHIPPOS_FLAG_INDEX]);

    PosB b;
    b.mmsi = 400;
    b.sog = 55;
    b.lat = Raw(52.6);
    b.lon = Raw(4.1);
    ASSERT_EQ(AIS_OK, Feed(Sentences(Msg18(b))));
    const aisTargetINFO& t = pool->TargetStruct[0].aisInfo;
    EXPECT_EQ(18, t.LastMsg);
    EXPECT_EQ("KEEPER", Name(0));
    EXPECT_EQ("KP1", std::string((const char*)t.CallSign));
    EXPECT_EQ(50u, t.ShipDimension.DimBow_A);
    EXPECT_TRUE(t.validityFlag[NAME_FLAG_INDEX]);
    EXPECT_TRUE(t.validityFlag[SHIPDIM_FLAG_INDEX]);
    // Speed comes in tenths of a knot: 55 reads as 5.5.
    EXPECT_DOUBLE_EQ(5.5, t.Sog);
    // A group sent as "not available" is marked so; its old value stays.
    EXPECT_FALSE(t.validityFlag[TRUEHEAD_FLAG_INDEX]);
}

// A stored target with every group valid: each message replaces the groups
// it carries and leaves the others as they were.
TEST_F(AisPool, EachMessageReplacesOnlyTheGroupsItCarries)
{
    const uint32_t mmsi = 800;
    PosB b19;
    b19.type = 19;
    b19.mmsi = mmsi;
    b19.lat = Raw(51.0);
    b19.lon = Raw(4.0);
    b19.name = "NEW NAME";
    b19.shiptype = 37;
    b19.a = 8, b19.b = 4, b19.c = 2, b19.d = 2;
    // Each case starts from a fresh pool holding one target with a position at 50.0 and message 5
    // data. The case then feeds one more message and checks what changed.
    struct {
        const char* name;
        Bits message;
        std::function<void(const aisTargetINFO&)> check;
    } const cases[] = {
        {"aircraft", Msg9(mmsi, 300, 100, Raw(4.0), Raw(51.0), 0, 0),
         [](const aisTargetINFO& t) {
             EXPECT_EQ(300u, t.Altitude);
             EXPECT_TRUE(t.validityFlag[ALTITUDE_FLAG_INDEX]);
             EXPECT_NEAR(51.0, t.Latitude, 1e-9);
             EXPECT_STREQ("OLD NAME", (const char*)t.Name);
             EXPECT_TRUE(t.validityFlag[NAVSTATUS_FLAG_INDEX]);
             EXPECT_TRUE(t.validityFlag[TRUEHEAD_FLAG_INDEX]);
         }},
        {"class B extended", Msg19(b19),
         [](const aisTargetINFO& t) {
             EXPECT_STREQ("NEW NAME", (const char*)t.Name);
             EXPECT_EQ(37, t.ShipType);
             EXPECT_EQ(8u, t.ShipDimension.DimBow_A);
             EXPECT_NEAR(51.0, t.Latitude, 1e-9);
             EXPECT_STREQ("OLD1", (const char*)t.CallSign);
             EXPECT_STREQ("OLD PORT", (const char*)t.Destination);
             EXPECT_TRUE(t.validityFlag[NAVSTATUS_FLAG_INDEX]);
         }},
        {"static part A", Msg24A(mmsi, "NEW NAME"),
         [](const aisTargetINFO& t) {
             EXPECT_STREQ("NEW NAME", (const char*)t.Name);
             EXPECT_STREQ("OLD1", (const char*)t.CallSign);
             EXPECT_EQ(70, t.ShipType);
             EXPECT_NEAR(50.0, t.Latitude, 1e-9);
         }},
        {"static part B", Msg24B(mmsi, 36, "NEW2", 6, 3, 1, 2),
         [](const aisTargetINFO& t) {
             EXPECT_STREQ("NEW2", (const char*)t.CallSign);
             EXPECT_EQ(36, t.ShipType);
             EXPECT_EQ(6u, t.ShipDimension.DimBow_A);
             EXPECT_STREQ("OLD NAME", (const char*)t.Name);
             EXPECT_STREQ("OLD PORT", (const char*)t.Destination);
             EXPECT_NEAR(50.0, t.Latitude, 1e-9);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // This resets the pool for each case. Without it, a case would inherit the previous case's
        // target.
        SetUp();
        Static5 s;
        s.mmsi = mmsi;
        s.name = "OLD NAME";
        s.callsign = "OLD1";
        s.dest = "OLD PORT";
        s.type = 70;
        s.a = 50, s.b = 10, s.c = 4, s.d = 4;
        Position(mmsi, 1, 50.0);
        ASSERT_EQ(AIS_OK, Feed(Sentences(Msg5(s))));
        ASSERT_EQ(AIS_OK, Feed(Sentences(c.message)));
        ASSERT_EQ(1u, pool->NumOfTargets);
        c.check(pool->TargetStruct[0].aisInfo);
    }
}

TEST_F(AisPool, StaticDataBeforeThePositionReportIsOneTarget)
{
    // Both halves of message 24 arrive before any position, so they must create the target that
    // the later report joins.
    ASSERT_EQ(AIS_OK, Feed(Sentences(Msg24A(500, "EARLY BIRD"))));
    ASSERT_EQ(AIS_OK, Feed(Sentences(Msg24B(500, 36, "EB1", 5, 5, 2, 2))));
    Position(500, 1000, 43.0);
    ASSERT_EQ(1u, pool->NumOfTargets);
    const aisTargetINFO& t = pool->TargetStruct[0].aisInfo;
    EXPECT_EQ("EARLY BIRD", Name(0));
    EXPECT_EQ(36, t.ShipType);
    EXPECT_EQ(1, t.LastMsg);
    EXPECT_TRUE(t.validityFlag[SHIPPOS_FLAG_INDEX]);
    EXPECT_TRUE(t.validityFlag[NAME_FLAG_INDEX]);
    EXPECT_TRUE(t.validityFlag[CALLSIGN_FLAG_INDEX]);
}

TEST_F(AisPool, SilentTargetsAgeOutAndTheRestMoveDown)
{
    // The targets are received at times 1000, 1041 and 1100.
    Position(100, 1000);
    Position(200, 1041);
    Position(300, 1100);
    pool->TargetStruct[2].bAisAlarmActive = TRUE;
    pool->TargetStruct[2].bAisAlarmCleared = TRUE;

    // The elapsed time is 959 seconds, so nothing happens. At 960 the target at index 0 (received
    // at 1000) is removed.
    SetClock(1000 + 959);
    EXPECT_FALSE(T_NMEA_bAisCheckTimeout(&pool->TargetStruct[0], 0));
    SetClock(1000 + 960);
    EXPECT_TRUE(T_NMEA_bAisCheckTimeout(&pool->TargetStruct[0], 0));
    // Later entries move down one slot and keep their alarm flags, and the freed last slot is
    // marked invalid.
    EXPECT_EQ((std::vector<ULONG>{200, 300}), Mmsis());
    EXPECT_EQ(1041, pool->TargetStruct[0].ReceiveLastTime);
    EXPECT_EQ(1100, pool->TargetStruct[1].ReceiveLastTime);
    EXPECT_EQ(TRUE, pool->TargetStruct[1].bAisAlarmActive);
    EXPECT_EQ(TRUE, pool->TargetStruct[1].bAisAlarmCleared);
    EXPECT_EQ(FALSE, pool->TargetStruct[2].aisInfo.validTarget);
    ASSERT_EQ(1u, g_removed.size());
    EXPECT_EQ(100u, g_removed[0].first);
    EXPECT_EQ(0u, g_removed[0].second);
    // The sweep looks at index 0 again: it now holds 200, still live.
    EXPECT_FALSE(T_NMEA_bAisCheckTimeout(&pool->TargetStruct[0], 0));

    // A clock set back makes the difference huge: the target goes.
    SetClock(500);
    EXPECT_TRUE(T_NMEA_bAisCheckTimeout(&pool->TargetStruct[1], 1));
    EXPECT_EQ((std::vector<ULONG>{200}), Mmsis());
    EXPECT_EQ(FALSE, pool->TargetStruct[1].aisInfo.validTarget);
}

TEST_F(AisPool, WithoutAClockNothingTimesOut)
{
    // SetUp never sets the clock, and this target's receive time is 0.
    Position(100, 0);
    EXPECT_FALSE(T_NMEA_bAisCheckTimeout(&pool->TargetStruct[0], 0));
    EXPECT_EQ(1u, pool->NumOfTargets);
}

TEST_F(AisPool, AFullPoolKeepsItsTargetsAndStillUpdatesThem)
{
    // This fills every slot with MMSIs 10, 20, … up to 10 × AIS_MAX_TARGETS.
    for (uint32_t m = 1; m <= (uint32_t)AIS_MAX_TARGETS; ++m)
        Position(m * 10, 1000);
    ASSERT_EQ((UINT)AIS_MAX_TARGETS, pool->NumOfTargets);
    AISPOOL before;
    // A byte copy of the whole pool lets the rejected message be shown to change nothing at all.
    std::memcpy(&before, pool, sizeof before);

    PosA a;
    a.mmsi = 5; // would sort first
    a.lat = Raw(1);
    EXPECT_EQ(AIS_POOL_FULL, Feed(Sentences(Msg123(a))));
    EXPECT_EQ(0, std::memcmp(&before, pool, sizeof before));

    // MMSI 750 sits at index 74 (assuming AIS_MAX_TARGETS is at least 75), and an update of a
    // known target still works when the pool is full.
    Position(750, 1200, 10.0);
    EXPECT_EQ(1200, pool->TargetStruct[74].ReceiveLastTime);
    EXPECT_EQ((UINT)AIS_MAX_TARGETS, pool->NumOfTargets);
}

TEST_F(AisPool, InterleavedFragmentsOfTwoChannelsStayApart)
{
    Static5 x;
    x.mmsi = 601;
    x.name = "XRAY";
    x.dest = "XANTEN";
    Static5 y;
    y.mmsi = 602;
    y.name = "YANKEE";
    y.dest = "YSTAD";
    // Each 71-character message needs two fragments. Different sequence ids and channels let the
    // decoder keep the interleaved halves apart.
    auto sx = Sentences(Msg5(x), "1", "A");
    auto sy = Sentences(Msg5(y), "2", "B");
    ASSERT_EQ(2u, sx.size());
    EXPECT_EQ(AIS_OK, Feed(sx[0]));
    EXPECT_EQ(AIS_OK, Feed(sy[0]));
    EXPECT_EQ(AIS_OK, Feed(sx[1]));
    EXPECT_EQ(AIS_OK, Feed(sy[1]));
    ASSERT_EQ((std::vector<ULONG>{601, 602}), Mmsis());
    EXPECT_EQ("XRAY", Name(0));
    EXPECT_EQ("XANTEN", std::string((const char*)pool->TargetStruct[0].aisInfo.Destination));
    EXPECT_EQ("YANKEE", Name(1));
    EXPECT_EQ("YSTAD", std::string((const char*)pool->TargetStruct[1].aisInfo.Destination));
}

TEST_F(AisPool, BrokenAssembliesAreDropped)
{
    Static5 x;
    x.mmsi = 701;
    x.name = "FIRST";
    Static5 y;
    y.mmsi = 702;
    y.name = "SECOND";
    // a and b share sequence id "3" on channel A, and onB is a's message on channel B. p is the
    // full 71-character payload of x.
    auto a = Sentences(Msg5(x), "3", "A");
    auto b = Sentences(Msg5(y), "3", "A");
    auto onB = Sentences(Msg5(x), "3", "B");
    int fill = 0;
    std::string p = Armor(Msg5(x), &fill);
    struct {
        const char* name;
        std::vector<std::string> feed;
        U32 last;
        std::vector<ULONG> pool;
    } const cases[] = {
        {"second fragment alone", {a[1]}, AIS_BAD_HEADER, {}},
        {"second fragment on the other channel", {a[0], onB[1]}, AIS_BAD_HEADER, {}},
        {"second fragment repeated after completion", {a[0], a[1], a[1]}, AIS_BAD_HEADER, {701}},
        {"empty second fragment", {a[0], Sentence(2, 2, "3", "A", "", 2)}, AIS_BAD_HEADER, {}},
        {"empty fragment spoils the message", {a[0], Sentence(2, 2, "3", "A", "", 2), a[1]}, AIS_BAD_HEADER, {}},
        {"fragment count changes", {a[0], Sentence(3, 2, "3", "A", p.substr(60), 2)}, AIS_BAD_HEADER, {}},
        {"sequence id reused: the newer message wins", {a[0], b[0], b[1]}, AIS_OK, {702}},
        {"third fragment after 64 characters",
         {Sentence(3, 1, "4", "A", p.substr(0, 60), 0), Sentence(3, 2, "4", "A", p.substr(60, 6), 0),
          Sentence(3, 3, "4", "A", p.substr(66), 2)},
         AIS_BAD_HEADER,
         {}},
        {"damaged character in a fragment", {a[0], a[1].substr(0, 16) + "!" + a[1].substr(17)}, AIS_BAD_HEADER, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        EXPECT_EQ(c.last, Feed(c.feed));
        EXPECT_EQ(c.pool, Mmsis());
        // In the reused-id case, the completed target must carry the second message's name.
        if (!c.pool.empty() && c.pool[0] == 702) {
            EXPECT_EQ("SECOND", Name(0));
        }
    }
}

TEST_F(AisPool, ShipTypeTexts)
{
    struct {
        ULONG type;
        const char* text;
    } const cases[] = {
        {0, " "},          {19, " "},        {20, "Wing in ground"}, {30, "Fishing"},     {32, "Towing"},
        {35, "Millitary"}, {37, "Passenger"}, {51, " "},              {52, "Tugs"},        {59, "RR resolution N18"},
        {65, "Passenger"}, {79, "Cargo"},    {80, "Tanker"},         {99, "Unknown"},     {100, " "},
        {255, " "},
    };
    for (const auto& c : cases) {
        // The buffer starts non-empty so that a call which writes nothing fails the comparison.
        char out[64] = "garbage";
        T_NMEA_vGetShipTypeStr(c.type, 0, out);
        EXPECT_STREQ(c.text, out) << c.type;
    }
}

TEST_F(AisPool, CopyTargetOfAnInvalidRecordOnlyMarksTheDestination)
{
    // An invalid source only clears the destination's validTarget; its MMSI stays 77. A valid
    // source then copies its MMSI and name across.
    aisTargetINFO src{}, dst{};
    dst.MMSI = 77;
    dst.validTarget = TRUE;
    src.MMSI = 88;
    src.validTarget = FALSE;
    ais_CopyTarget(&dst, &src);
    EXPECT_EQ(FALSE, dst.validTarget);
    EXPECT_EQ(77u, dst.MMSI);
    src.validTarget = TRUE;
    std::strcpy((char*)src.Name, "COPY");
    ais_CopyTarget(&dst, &src);
    EXPECT_EQ(88u, dst.MMSI);
    EXPECT_STREQ("COPY", (const char*)dst.Name);
}

} // namespace
