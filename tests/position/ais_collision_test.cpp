// CPA/TCPA of the pool's targets and of a given run of records against the
// relative-motion formula on a flat local chart, and the alarm test.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

#include "core/h_database.h"
#include "core/h_items.h"
#include "geo/nv_calc.h"
#include "geo/u_convert.h"
#include "position/t_nmea_ais.h"

namespace {

constexpr double kLat0 = 50.0, kLon0 = 4.0;
constexpr double kPi = 3.14159265358979323846;

struct Motion {
    double eastNm, northNm; // offset from the own boat
    double knots, course;
};

// Independent reference: straight-line relative motion in nautical miles; an
// own speed within the GPS's noise (0.25 knots or less) counts as stopped.
void Reference(const Motion& own, const Motion& tgt, double* tcpaMin, double* cpaNm)
{
    const double ownKn = own.knots <= 0.25 ? 0.0 : own.knots;
    double px = tgt.eastNm, py = tgt.northNm;
    double vx = tgt.knots * std::sin(tgt.course * kPi / 180) - ownKn * std::sin(own.course * kPi / 180);
    double vy = tgt.knots * std::cos(tgt.course * kPi / 180) - ownKn * std::cos(own.course * kPi / 180);
    double v2 = vx * vx + vy * vy;
    double th = v2 > 1e-12 ? -(px * vx + py * vy) / v2 : 0.0;
    if (th <= 0) {
        *tcpaMin = 0;
        *cpaNm = std::hypot(px, py);
        return;
    }
    *tcpaMin = th * 60;
    *cpaNm = std::hypot(px + vx * th, py + vy * th);
}

// A target at an offset in nautical miles from the own boat's position.
void Place(aisTargetINFO& t, const Motion& m)
{
    t.validTarget = TRUE;
    t.Latitude = kLat0 + m.northNm / 60.0;
    t.Longitude = kLon0 + m.eastNm / (60.0 * std::cos(kLat0 * kPi / 180));
    t.Sog = m.knots;
    t.Cog = m.course;
    t.validityFlag[MMSI_FLAG_INDEX] = TRUE;
    t.validityFlag[SHIPPOS_FLAG_INDEX] = TRUE;
    t.validityFlag[SOG_FLAG_INDEX] = TRUE;
    t.validityFlag[COG_FLAG_INDEX] = TRUE;
}

class AisCollision : public ::testing::Test {
protected:
    void SetUp() override
    {
        H_DATABASE_vInit();
        pool = T_NMEA_pGetAisPool();
        ais_InitStruct(pool);
        SetFloat("SCPA", 1.0f);
        SetTcpaLimit(600); // ten minutes
    }
    void SetTcpaLimit(U32 seconds)
    {
        H_DATABASE_bUpdateEverythingU32(FCID_STCP, seconds, P_NORMAL, D_TIME, nullptr, DB_NEVER_EXPIRES);
    }
    void SetFloat(const char (&k)[5], float v, DATA_TYPE type = D_FLOAT)
    {
        H_DATABASE_bUpdateEverythingFloat(FOURCC(k), v, P_NORMAL, type, nullptr, DB_NEVER_EXPIRES);
    }
    void Own(double knots, double course)
    {
        POSITION pos = {kLat0, kLon0};
        POINT pt;
        ASSERT_TRUE(NV_bSucceeded(nv_DegrToMeter(&pos, &pt)));
        H_DATABASE_bUpdateEverythingS32(FCID_ILAT, pt.y, P_NORMAL, D_POSITION_LAT_MM, nullptr, DB_NEVER_EXPIRES);
        H_DATABASE_bUpdateEverythingS32(FCID_ILON, pt.x, P_NORMAL, D_POSITION_LON_MM, nullptr, DB_NEVER_EXPIRES);
        SetFloat("ISOG", (float)(knots * 1852.0 / 3600.0), D_SPEED);
        SetFloat("IHDG", (float)course, D_HEADING);
    }
    ais_DeviceInfo& Target(int i, const Motion& m)
    {
        pool->NumOfTargets = (UINT)std::max<int>((int)pool->NumOfTargets, i + 1);
        Place(pool->TargetStruct[i].aisInfo, m);
        pool->TargetStruct[i].aisInfo.MMSI = 1000 + i;
        return pool->TargetStruct[i];
    }
    AISPOOL* pool = nullptr;
};

TEST_F(AisCollision, ValuesMatchTheRelativeMotionFormula)
{
    struct {
        const char* name;
        Motion own, target;
    } const cases[] = {
        {"head-on, 5 knots each", {0, 0, 5, 0}, {0, 2, 5, 180}},
        {"crossing from starboard", {0, 0, 10, 0}, {3, 1, 10, 270}},
        {"overtaking a slow boat", {0, 0, 8, 0}, {0.1, 1, 2, 0}},
        {"oblique approach", {0, 0, 6, 30}, {2, 4, 12, 225}},
        {"fast and far", {0, 0, 25, 90}, {12, -3, 30, 300}},
        {"own boat slow, 0.2 knots", {0, 0, 0.2, 0}, {0, 2, 5, 180}},
        {"parallel at the same speed", {0, 0, 7, 45}, {1, -1, 7, 45}},
        {"moving away", {0, 0, 5, 0}, {0, -2, 8, 180}},
        {"own boat stopped, target heading at it", {0, 0, 0, 0}, {0, 2, 10, 180}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        Own(c.own.knots, c.own.course);
        Target(0, c.target);
        T_NMEA_vAisCalculateCollisionValue();
        double tcpa, cpa;
        Reference(c.own, c.target, &tcpa, &cpa);
        const aisTargetINFO& t = pool->TargetStruct[0].aisInfo;
        EXPECT_NEAR(tcpa, t.TCPA, 0.2 + 0.03 * tcpa);
        EXPECT_NEAR(cpa, t.CPA, 0.03 + 0.02 * cpa);
        if (tcpa == 0) {
            EXPECT_EQ(0.0, t.TCPA);
        }
    }
}

// The routine given the own boat's figures, against cases worked out on a
// flat chart in nautical miles and knots: p = target offset, v = target
// velocity - own velocity; t = -(p.v) / |v|^2 hours, TCPA = 60 t and
// CPA = |p + v t|; with t <= 0 or |v| below 0.1 knots TCPA = 0 and
// CPA = |p|. A degree off in the relative direction moves CPA by up to
// 1.7 % of the present distance; the tolerance is a quarter of that.
TEST(AisCollisionRun, WorkedCases)
{
    struct {
        const char* name;
        double ownKnots, ownCourse;
        Motion target;
        double tcpa, cpa;
    } const cases[] = {
        // p = (0, 2), v = (0, -10): t = 0.2 h.
        {"head-on, 5 knots each", 5, 0, {0, 2, 5, 180}, 12.0, 0.0},
        // p = (3, 1), v = (-10, -10): t = 40 / 200 = 0.2 h, p + vt = (1, -1).
        {"crossing from starboard", 10, 0, {3, 1, 10, 270}, 12.0, 1.414},
        // v = (-8.485 - 3, -8.485 - 5.196) = (-11.485, -13.681): t = 0.2435 h.
        {"oblique approach", 6, 30, {2, 4, 12, 225}, 14.609, 1.040},
        {"own boat stopped, target heading at it", 0, 0, {0, 2, 10, 180}, 12.0, 0.0},
        // p = (0, -2), v = (0, -13): t < 0.
        {"moving away", 5, 0, {0, -2, 8, 180}, 0.0, 2.0},
        // v = (0, -7): t = 1 / 7 h.
        {"overtaking a slower boat dead ahead", 10, 0, {0, 1, 3, 0}, 8.571, 0.0},
        // v = (0.1, -10): t = 0.19998 h, p + vt = (0.020, 0.000).
        {"target drifting across dead ahead", 10, 0, {0, 2, 0.1, 90}, 11.999, 0.020},
        // v = (-5, 8.660 - 5) = (-5, 3.660), the target 1.86 miles back along it.
        {"overtaken from the quarter", 5, 0, {1.5, -1.1, 10, 330}, 18.011, 0.002},
        // v = (0, 0): the distance stays.
        {"following at the same speed", 7, 45, {-std::sqrt(0.5), -std::sqrt(0.5), 7, 45}, 0.0, 1.0},
        {"both stopped", 0, 0, {0, 2, 0, 0}, 0.0, 2.0},
        // v = (0, -0.2): creeping up on it is closing all the same, t = 1.5 h.
        {"creeping at 0.2 knots onto a stopped boat", 0.2, 0, {0, 0.3, 0, 0}, 90.0, 0.0},
        // v = (1.207, 1.622): t = 7.278 / 4.086 h, p + vt = (0.150, -0.112).
        {"overtaken on a near-parallel course", 20, 45.4, {-2, -3, 22, 44.6}, 106.88, 0.187},
        // v = (-0.161, 3.000): t = 9.522 / 9.025 h, p + vt = (3.081, 0.165).
        {"overtaking three miles abeam", 10, 0.4, {3.25, -3, 13, 359.6}, 63.30, 3.085},
    };
    const POSITION own = {kLat0, kLon0};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        aisTargetINFO t = {};
        Place(t, c.target);
        ais_Calculate_CollisionValue(c.ownCourse, c.ownKnots, &own, &t, 1);
        const double distance = std::hypot(c.target.eastNm, c.target.northNm);
        EXPECT_NEAR(c.tcpa, t.TCPA, 0.1 + 0.02 * c.tcpa);
        EXPECT_NEAR(c.cpa, t.CPA, 0.005 + 0.004 * distance);
        if (c.tcpa == 0) {
            EXPECT_EQ(0.0, t.TCPA);
        }
    }
}

// The run ends at the first record that is not a target; a record without a
// position the map holds keeps its values.
TEST(AisCollisionRun, RunEndsAtTheFirstNonTargetAndSkipsUnplaceableRecords)
{
    aisTargetINFO run[5] = {};
    for (aisTargetINFO& r : run) {
        Place(r, {0, 2, 5, 180});
        r.CPA = r.TCPA = -1;
    }
    run[1].validityFlag[SHIPPOS_FLAG_INDEX] = FALSE;
    run[2].Latitude = 80.5;
    run[3].validTarget = FALSE;
    const POSITION own = {kLat0, kLon0};
    ais_Calculate_CollisionValue(0, 5, &own, run, 5);
    EXPECT_NEAR(12.0, run[0].TCPA, 0.1);
    for (int i : {1, 2, 3, 4}) {
        EXPECT_EQ(-1, run[i].TCPA) << i;
        EXPECT_EQ(-1, run[i].CPA) << i;
    }
}

// Courses and headings count as given, not rounded to a whole degree.
// Worked on a flat chart as above; each tolerance is below what turning the
// target's course by one degree moves the values (checked first).
TEST_F(AisCollision, CoursesBetweenWholeDegreesCountAsGiven)
{
    const double r = 22.5 * kPi / 180; // the first case turned by 22.5 degrees
    struct {
        const char* name;
        Motion own, target;
        double tcpa, cpa, tolerance;
    } const cases[] = {
        // "crossing from starboard" of AisCollisionRun.WorkedCases turned: t = 0.2 h, CPA = |(1, -1)|.
        {"crossing at 45 degrees, turned by 22.5", {0, 0, 10, 22.5},
         {3 * std::cos(r) + std::sin(r), -3 * std::sin(r) + std::cos(r), 10, 292.5}, 12.0, 1.414, 0.01},
        // The two near-parallel cases of AisCollisionRun.WorkedCases.
        {"overtaken on a near-parallel course", {0, 0, 20, 45.4}, {-2, -3, 22, 44.6}, 106.88, 0.187, 0.05},
        {"overtaking three miles abeam", {0, 0, 10, 0.4}, {3.25, -3, 13, 359.6}, 63.30, 3.085, 0.03},
        // v = (0.502, 3.973): t = 6.691 / 16.037 h, p + vt = (2.709, -0.342).
        {"overtaking on converging courses", {0, 0, 12, 10.4}, {2.5, -2, 16, 9.6}, 25.03, 2.731, 0.02},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        double tcpa, cpa, turnedTcpa, turnedCpa;
        Reference(c.own, c.target, &tcpa, &cpa);
        ASSERT_NEAR(c.tcpa, tcpa, 0.01 * c.tcpa) << "the worked values";
        ASSERT_NEAR(c.cpa, cpa, 0.001);
        Motion turned = c.target;
        turned.course += 1;
        Reference(c.own, turned, &turnedTcpa, &turnedCpa);
        ASSERT_GT(std::fabs(turnedCpa - cpa), 2 * c.tolerance) << "a degree must show";
        SetUp();
        Own(c.own.knots, c.own.course);
        Target(0, c.target);
        T_NMEA_vAisCalculateCollisionValue();
        const aisTargetINFO& t = pool->TargetStruct[0].aisInfo;
        EXPECT_NEAR(c.tcpa, t.TCPA, 0.01 * c.tcpa);
        EXPECT_NEAR(c.cpa, t.CPA, c.tolerance);
    }
}

// Encounters drawn at random (a fixed draw) that close within half an hour,
// against the flat-chart formula. In a good share of them a degree on the
// target's course moves CPA by more than twice the tolerance.
TEST_F(AisCollision, RandomEncountersClosingWithinHalfAnHour)
{
    constexpr double kCpaTolerance = 0.03;
    std::mt19937 draw(86);
    auto uniform = [&](double lo, double hi) { return lo + (hi - lo) * (double)draw() / 4294967296.0; };
    int telling = 0;
    for (int n = 0; n < 200;) {
        const Motion own{0, 0, uniform(5, 25), uniform(0, 360)};
        const Motion target{uniform(-6, 6), uniform(-6, 6), uniform(5, 25), uniform(0, 360)};
        double tcpa, cpa, turnedTcpa, turnedCpa;
        Reference(own, target, &tcpa, &cpa);
        if (tcpa < 2 || tcpa > 30)
            continue;
        n++;
        Motion turned = target;
        turned.course += 1;
        Reference(own, turned, &turnedTcpa, &turnedCpa);
        telling += std::fabs(turnedCpa - cpa) > 2 * kCpaTolerance ? 1 : 0;
        SCOPED_TRACE(testing::Message() << "own " << own.knots << " kn " << own.course << ", target at ("
                                        << target.eastNm << ", " << target.northNm << ") " << target.knots << " kn "
                                        << target.course);
        SetUp();
        Own(own.knots, own.course);
        Target(0, target);
        T_NMEA_vAisCalculateCollisionValue();
        const aisTargetINFO& t = pool->TargetStruct[0].aisInfo;
        EXPECT_NEAR(tcpa, t.TCPA, 0.2 + 0.02 * tcpa);
        EXPECT_NEAR(cpa, t.CPA, kCpaTolerance);
    }
    EXPECT_GE(telling, 20);
}

TEST_F(AisCollision, HeadOnTimeIsDistanceOverClosingSpeed)
{
    Own(5, 0);
    Target(0, {0, 2, 5, 180});
    T_NMEA_vAisCalculateCollisionValue();
    EXPECT_NEAR(12.0, pool->TargetStruct[0].aisInfo.TCPA, 0.3);
    EXPECT_LT(pool->TargetStruct[0].aisInfo.CPA, 0.05);
}

// A boat at anchor: the ship's own motion brings it closer, so the alarm
// comes while the ship is still a time-limit's run away, not once it is
// already inside the distance limit. A ship that passes clear never alarms.
TEST_F(AisCollision, ShipClosingOnABoatAtAnchorAlarmsEarly)
{
    struct {
        const char* name;
        double eastNm;    // where the ship's course passes the boat
        double firstAtNm; // present distance at the first alarm, 0 = never
    } const cases[] = {
        {"straight at the boat", 0.0, 3.0},
        {"passing half a mile off", 0.5, 3.0},
        {"passing two miles off", 2.0, 0.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        Own(0.0, 0.0); // at anchor, heading meaningless
        double firstAt = 0.0;
        // 12 knots south from 8 miles north: 0.2 miles a minute.
        for (int minute = 0; minute <= 40 && firstAt == 0.0; minute++) {
            const double north = 8.0 - 0.2 * minute;
            ais_DeviceInfo& e = Target(0, {c.eastNm, north, 12.0, 180.0});
            T_NMEA_vAisCalculateCollisionValue();
            if (T_NMEA_bAisHasAlarm(&e))
                firstAt = std::hypot(c.eastNm, north);
        }
        if (c.firstAtNm == 0.0) {
            EXPECT_EQ(firstAt, 0.0);
        } else {
            // Ten minutes out (2 miles) plus the one-mile limit: well before
            // the ship is within a mile.
            EXPECT_NEAR(firstAt, c.firstAtNm, 0.25);
        }
    }
}

TEST_F(AisCollision, MissingOwnDataChangesNothingAndTargetsWithoutPositionAreSkipped)
{
    Target(0, {0, 2, 5, 180}).aisInfo.CPA = 42;
    T_NMEA_vAisCalculateCollisionValue(); // no own position yet
    EXPECT_EQ(42.0, pool->TargetStruct[0].aisInfo.CPA);

    Own(5, 0);
    Target(1, {0, 1, 5, 180}).aisInfo.validityFlag[SHIPPOS_FLAG_INDEX] = FALSE;
    pool->TargetStruct[1].aisInfo.CPA = 7;
    T_NMEA_vAisCalculateCollisionValue();
    EXPECT_NE(42.0, pool->TargetStruct[0].aisInfo.CPA);
    EXPECT_EQ(7.0, pool->TargetStruct[1].aisInfo.CPA);
}

TEST_F(AisCollision, LongProjectionsDoNotOverflow)
{
    // 90 minutes at 100 knots far north: distance times map scale times the
    // fixed-point sine is far beyond 32 bits.
    Own(100, 0);
    POSITION pos = {70.0, 4.0};
    POINT pt;
    ASSERT_TRUE(NV_bSucceeded(nv_DegrToMeter(&pos, &pt)));
    H_DATABASE_bUpdateEverythingS32(FCID_ILAT, pt.y, P_NORMAL, D_POSITION_LAT_MM, nullptr, DB_NEVER_EXPIRES);
    H_DATABASE_bUpdateEverythingS32(FCID_ILON, pt.x, P_NORMAL, D_POSITION_LON_MM, nullptr, DB_NEVER_EXPIRES);
    ais_DeviceInfo& e = Target(0, {0, 0, 0, 0});
    e.aisInfo.Latitude = 72.5; // 150 NM ahead, stopped
    e.aisInfo.Longitude = 4.0;
    T_NMEA_vAisCalculateCollisionValue();
    EXPECT_GT(e.aisInfo.TCPA, 90.0);
    EXPECT_LT(e.aisInfo.TCPA, 100.0);
    EXPECT_LT(e.aisInfo.CPA, 1.0);
}

TEST_F(AisCollision, AlarmTest)
{
    struct {
        const char* name;
        Motion own, target;
        double cpa, tcpa; // as last computed
        BOOLEAN alarm;
    } const cases[] = {
        {"inside the CPA limit now", {0, 0, 5, 0}, {0.8, 0, 0, 0}, 0.8, 0, TRUE},
        {"closest approach within the limit and soon", {0, 0, 0, 0}, {0, 3, 5, 180}, 0.5, 8, TRUE},
        {"later, but close at the time limit", {0, 0, 0, 0}, {0, 3, 15, 180}, 0.5, 12, TRUE},
        {"later, and still far at the time limit", {0, 0, 0, 0}, {0, 3, 10, 180}, 0.5, 12, FALSE},
        {"closest approach beyond the limit", {0, 0, 5, 0}, {0, 3, 5, 180}, 1.5, 5, FALSE},
        // Ten minutes at 50 knots, 8.333 miles, where half a degree is 0.073:
        // at (-0.827, 0.500), 0.967 off; on 180 it would be 1.030 off.
        {"within the limit at the time limit, half a degree east of south", {0, 0, 0, 0},
         {-0.9, 8.8333, 50, 179.5}, 0.5, 12, TRUE},
        // At (0.907, 0.500), 1.036 off; on 181 it would be 0.974 off.
        {"beyond the limit at the time limit, half a degree west of south", {0, 0, 0, 0},
         {0.98, 8.8333, 50, 180.5}, 0.5, 12, FALSE},
        {"not closing", {0, 0, 5, 0}, {0, 3, 5, 0}, 0.5, 0, FALSE},
        {"same point", {0, 0, 5, 0}, {0, 0, 5, 0}, 0, 0, FALSE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        Own(c.own.knots, c.own.course);
        ais_DeviceInfo& e = Target(0, c.target);
        e.aisInfo.CPA = c.cpa;
        e.aisInfo.TCPA = c.tcpa;
        EXPECT_EQ(c.alarm, T_NMEA_bAisHasAlarm(&e));
    }
}

// The limit is stored in seconds, as the CPA limits screen writes it
// (330 reads "05:30"); the targets' times are minutes.
TEST_F(AisCollision, TimeLimitIsInSeconds)
{
    struct {
        U32 limitSeconds;
        BOOLEAN alarm;
    } const cases[] = {
        {600, TRUE},  // TCPA 8 minutes within 10:00
        {480, TRUE},  // exactly 8:00
        {330, FALSE}, // 5:30: too soon, and 5.5 minutes on the ship is still 2.5 miles off
        {10, FALSE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.limitSeconds);
        SetUp();
        SetTcpaLimit(c.limitSeconds);
        Own(0, 0);
        ais_DeviceInfo& e = Target(0, {0, 3, 5, 180});
        e.aisInfo.CPA = 0.5;
        e.aisInfo.TCPA = 8;
        EXPECT_EQ(c.alarm, T_NMEA_bAisHasAlarm(&e));
    }
}

TEST_F(AisCollision, NoAlarmWithoutAValidOwnPositionOrTargetPosition)
{
    ais_DeviceInfo& e = Target(0, {0.5, 0, 0, 0});
    EXPECT_FALSE(T_NMEA_bAisHasAlarm(&e)); // no own position
    Own(5, 0);
    EXPECT_TRUE(T_NMEA_bAisHasAlarm(&e));
    H_DATABASE_bUpdateEverythingS32(FCID_ILAT, 0, P_NORMAL, D_POSITION_LAT_MM, nullptr, 0); // expired
    H_DATABASE_bFetchS32(FCID_ILAT, nullptr, nullptr, nullptr);
    e.aisInfo.validityFlag[SHIPPOS_FLAG_INDEX] = FALSE;
    Own(5, 0);
    EXPECT_FALSE(T_NMEA_bAisHasAlarm(&e));
}

} // namespace
