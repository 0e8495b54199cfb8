// The navigation tick: its outputs against an independent rhumb-line
// solution, the continuous-mode and man-overboard rules, the AIS time-out
// and the positions it refuses.
#include <GeographicLib/Rhumb.hpp>
#include <math.h>

#include "kernel/h_tick.h"
#include "kernel/l_clock.h"
#include "tick_fixture.h"

using namespace ticktest;

namespace {

struct Leg {
    const char* name;
    double oLat, oLon; // origin waypoint
    double dLat, dLon; // destination waypoint
    double bLat, bLon; // boat
};

// Smallest angle between two bearings in degrees, from 0 to 180, so that wrap-around at north is
// not counted as a large error. Example: a = 359, b = 1 gives fmod(358, 360) = 358, which is over
// 180, so the result is 360 - 358 = 2.
double AngleDiff(double a, double b)
{
    double d = fmod(fabs(a - b), 360.0);
    return d > 180.0 ? 360.0 - d : d;
}

// Runs each Leg from the instantiation below through the TickTest fixture.
class TickLegTest : public TickTest, public ::testing::WithParamInterface<Leg> {};

// A two-point route, one tick, then the bearing and distance to go are checked against
// GeographicLib's rhumb-line inverse from the boat to the destination. The distance tolerance
// grows with the leg: for s = 30000 m it is 0.006 * 30000 + 1 = 181 m.
TEST_P(TickLegTest, OutputsMatchRhumbSolution)
{
    const Leg& c = GetParam();
    U16 o = AddWaypoint(c.oLat, c.oLon), d = AddWaypoint(c.dLat, c.dLon);
    PutFloat(FCID_SNAA, 1.0f);
    StartNavigation({o, d});
    SetBoat(c.bLat, c.bLon);
    // Speed 6 and heading 45 are the values the closing-speed and VMG expectations below are built
    // from.
    SetMotion(6.0f, 45.0f);
    Tick();

    const GeographicLib::Rhumb& rh = GeographicLib::Rhumb::WGS84();
    double s, azi;
    rh.Inverse(c.bLat, c.bLon, c.dLat, c.dLon, s, azi);
    double brg = GetFloat(FCID_IBRG), dtg = GetFloat(FCID_IDTG);
    EXPECT_LE(AngleDiff(brg, azi), 0.3) << "ours " << brg << " reference " << azi;
    EXPECT_NEAR(dtg, s, 0.006 * s + 1.0);

    // The cross-track error and closing speed follow from the bearing.
    double trk = GetFloat(FCID_ITRK);
    // The angle from bearing to track in radians. The + 360 only keeps the argument positive,
    // since sin is periodic. Example: trk = 10 and brg = 0 give XTE ≈ dtg * sin(10°) ≈ 0.174 *
    // dtg.
    double a = (trk - brg + 360.0) * M_PI / 180.0;
    EXPECT_NEAR(GetFloat(FCID_IXTE), dtg * sin(a), 0.01 * fabs(dtg) + 1.0);
    // IDCV is the speed component along the bearing to the destination. With brg = 45 it is the
    // full 6; with brg = 135 it is 0.
    EXPECT_NEAR(GetFloat(FCID_IDCV), 6.0 * cos((45.0 - brg) * M_PI / 180.0), 1e-3);
    // IVMG is the same projection, but onto the track bearing ITRK instead of the bearing to the
    // destination.
    EXPECT_NEAR(GetFloat(FCID_IVMG), 6.0 * cos((45.0 - trk) * M_PI / 180.0), 1e-3);
    // Two points: nothing follows the destination.
    EXPECT_FLOAT_EQ(GetFloat(FCID_IDTF), (float)dtg);

    // Course made good is compared with the rhumb azimuth from the origin waypoint to the boat,
    // not to the destination.
    double sc, azc;
    rh.Inverse(c.oLat, c.oLon, c.bLat, c.bLon, sc, azc);
    EXPECT_LE(AngleDiff(GetFloat(FCID_ICMG), azc), 0.3);
}

// The cases cover both hemispheres, high latitudes, a leg across the antimeridian and fixes
// sitting on zero coordinates. The lambda names each generated test after Leg::name.
INSTANTIATE_TEST_SUITE_P(Legs, TickLegTest,
                         ::testing::Values(Leg{"Channel", 50.0, -1.0, 50.3, -0.2, 50.1, -0.7},
                                           Leg{"Tropics", 10.0, 60.0, 9.0, 61.5, 9.8, 60.1},
                                           Leg{"South", -34.0, 18.0, -34.6, 17.2, -34.2, 17.9},
                                           Leg{"DueEast", 40.0, -70.0, 40.0, -69.0, 40.02, -69.9},
                                           Leg{"North70", 69.5, 18.0, 70.4, 20.5, 69.7, 18.4},
                                           Leg{"North75", 74.6, -20.0, 75.0, -18.0, 74.7, -19.8},
                                           Leg{"Antimeridian", -17.0, 179.6, -17.3, -179.5, -17.1, 179.8},
                                           // A fix exactly on a zero coordinate is a fix like any other.
                                           Leg{"OnTheEquator", -0.1, 4.9, 0.2, 5.2, 0.0, 5.0},
                                           Leg{"OnThePrimeMeridian", 50.0, -0.3, 50.3, 0.2, 50.1, 0.0},
                                           Leg{"AtZeroZero", -0.2, -0.2, 0.3, 0.2, 0.0, 0.0}),
                         [](const ::testing::TestParamInfo<Leg>& i) { return std::string(i.param.name); });

// With the boat halfway along the first of three legs, distance to final must equal the rhumb
// distance to the next point plus the two later legs. The tolerance is 0.6% plus 3 m.
TEST_F(TickTest, LaterLegsAddToDistanceToFinal)
{
    U16 a = AddWaypoint(30.0, -80.0), b = AddWaypoint(30.1, -80.0), c = AddWaypoint(30.1, -79.9),
        d = AddWaypoint(30.2, -79.9);
    StartNavigation({a, b, c, d});
    SetBoat(30.05, -80.0);
    Tick();
    const GeographicLib::Rhumb& rh = GeographicLib::Rhumb::WGS84();
    double s1, s2, s3, az;
    rh.Inverse(30.05, -80.0, 30.1, -80.0, s1, az);
    rh.Inverse(30.1, -80.0, 30.1, -79.9, s2, az);
    rh.Inverse(30.1, -79.9, 30.2, -79.9, s3, az);
    double want = s1 + s2 + s3;
    EXPECT_NEAR(GetFloat(FCID_IDTF), want, 0.006 * want + 3.0);

    // A later point gone from the store drops both of its legs.
    T_NAV_bDeleteWaypoint(c, TRUE);
    Tick();
    EXPECT_NEAR(GetFloat(FCID_IDTF), GetFloat(FCID_IDTG), 0.5);
}

// Only the northbound case closes on the destination, which lies due north. Heading away, heading
// across and standing still all give -1 for the times and 0xFFFFFFFF for the ETAs.
TEST_F(TickTest, TimesAndClosingSpeed)
{
    U16 a = AddWaypoint(45.0, 5.0), b = AddWaypoint(45.1, 5.0);
    StartNavigation({a, b});
    SetBoat(45.0, 5.0);
    struct Case {
        float sog, hdg;
        bool closing;
    } cases[] = {{5.0f, 0.0f, true}, {5.0f, 180.0f, false}, {5.0f, 90.0f, false}, {0.0f, 0.0f, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hdg);
        SetMotion(c.sog, c.hdg);
        Tick();
        if (c.closing) {
            S32 ttg = GetS32(FCID_ITTG);
            // Time to go is distance over the 5 m/s speed, to within a second. ETA is that many
            // seconds after the fixture's now.
            EXPECT_NEAR(ttg, GetFloat(FCID_IDTG) / 5.0f, 1.0);
            EXPECT_EQ(GetU32(FCID_IETA), now + (U32)ttg);
            EXPECT_EQ(GetU32(FCID_IETF), now + (U32)GetS32(FCID_ITTF));
        } else {
            EXPECT_EQ(GetS32(FCID_ITTG), -1);
            EXPECT_EQ(GetS32(FCID_ITTF), -1);
            EXPECT_EQ(GetU32(FCID_IETA), 0xFFFFFFFFu);
            EXPECT_EQ(GetU32(FCID_IETF), 0xFFFFFFFFu);
        }
    }
    // 11 km at 0.03 m/s is over 99 h 59 min.
    SetMotion(0.03f, 0.0f);
    // Worked example: about 11100 / 0.03 = 370000 s, against 99 * 3600 + 59 * 60 = 359940 s, so
    // the time is out of range.
    Tick();
    EXPECT_EQ(GetS32(FCID_ITTG), -1);
}

// Speed made good appears only once at least 6 s have passed on the leg and some distance has been
// made along it. Here 111 m over 6 ticks gives about 18.5 m/s, and IETM reads the 6 s elapsed.
TEST_F(TickTest, SpeedMadeGoodWaitsForTimeAndDistance)
{
    U16 a = AddWaypoint(45.0, 5.0), b = AddWaypoint(45.1, 5.0);
    StartNavigation({a, b});
    SetBoat(45.001, 5.0); // about 111 m along the leg
    Ticks(5);
    EXPECT_FALSE(Has(FCID_ISMG)) << "less than 6 s into the leg";
    Tick();
    EXPECT_NEAR(GetFloat(FCID_ISMG), 111.0f / 6.0f, 1.0f);
    EXPECT_EQ(GetS32(FCID_IETM), 6);

    // Back at the origin: no distance made good.
    SetBoat(45.0, 5.0);
    // At zero distance made good the ISMG entry is removed, not written as 0.
    Tick();
    EXPECT_FALSE(Has(FCID_ISMG));
}

// IDST counts distance travelled since navigation started. 0.01° of latitude is about 1111 m.
TEST_F(TickTest, DistanceTravelledRestartsWithEachNavigation)
{
    U16 a = AddWaypoint(45.0, 5.0), b = AddWaypoint(45.1, 5.0);
    StartNavigation({a, b});
    SetBoat(45.0, 5.0);
    Tick();
    EXPECT_FLOAT_EQ(GetFloat(FCID_IDST), 0.0f);
    SetBoat(45.01, 5.0);
    Tick();
    EXPECT_NEAR(GetFloat(FCID_IDST), 1111.0f, 10.0f);
    // INIP at 0 is the state that DestinationGoneEndsNavigationWithNote shows once navigation has
    // ended. After it, starting again must restart the count.
    PutU32(FCID_INIP, 0);
    Tick();
    StartNavigation({a, b});
    Tick();
    EXPECT_FLOAT_EQ(GetFloat(FCID_IDST), 0.0f);
}

// IBRG is deleted first, so its absence after the tick proves the tick wrote nothing. With a 10 m
// limit the far position would raise an off-course alarm if it were used.
TEST_F(TickTest, NoPositionNoOutputsNoAlarms)
{
    U16 a = AddWaypoint(45.0, 5.0), b = AddWaypoint(45.1, 5.0);
    StartNavigation({a, b});
    PutFloat(FCID_SNAO, 10.0f);
    POINT far = MapPoint(45.05, 5.5); // well off course
    H_DATABASE_vDeleteEntry(FCID_IBRG);
    PutS32(FCID_ILAT, far.y);
    // A reading that has outlived its 1 s validity.
    L_CLOCK_UseManualClock(TRUE);
    H_DATABASE_bUpdateEverythingS32(FCID_ILON, far.x, P_NORMAL, D_UNKNOWN, nullptr, 1);
    L_CLOCK_Advance(5000);
    BOOLEAN valid = TRUE;
    S32 v;
    H_DATABASE_bFetchS32(FCID_ILON, &v, &valid, nullptr);
    // Guards the premise: if the stale reading still fetched as valid, the rest of the test would
    // prove nothing.
    ASSERT_FALSE(valid);
    Tick();
    EXPECT_FALSE(Has(FCID_IBRG));
    EXPECT_TRUE(Drain().empty());
    L_CLOCK_UseManualClock(FALSE);
}

// Continuous mode with a 100 m circle. 45.0101 lies about 11 m beyond b at 45.01, inside the
// circle. Instead of arriving, the tick latches CCNC and leaves IACE alone. Running on to 45.02,
// about 1.1 km past b and beyond the 100 m limit, raises only an off-course alarm, and navigation
// stays on.
TEST_F(TickTest, ContinuousModeOnLastLegLatchesEndInsteadOfArrival)
{
    U16 a = AddWaypoint(45.0, 5.0), b = AddWaypoint(45.01, 5.0);
    PutBool(FCID_SNCM, TRUE);
    PutFloat(FCID_SNAO, 100.0f);
    StartNavigation({a, b});
    SetBoat(45.005, 5.0);
    Tick();
    // IACE is written with 7 beforehand so the test can tell whether the tick overwrote it.
    PutBool(FCID_IACE, 7); // a value the tick would never write
    SetBoat(45.0101, 5.0); // past the final point, inside the circle
    Tick();
    EXPECT_TRUE(GetBool(FCID_CCNC));
    EXPECT_EQ(GetBool(FCID_IACE), 7) << "not written on the last leg in continuous mode";
    EXPECT_TRUE(Drain().empty()) << "no arrival, no past-waypoint alarm";
    // Runs on: still latched, and once farther than the limit, off course.
    SetBoat(45.02, 5.0);
    Tick();
    EXPECT_TRUE(GetBool(FCID_CCNC));
    EXPECT_EQ(Kinds(Drain()), (std::vector<std::pair<U32, U32>>{{kSet, NAV_OFF_COURSE_ALARM}}));
    EXPECT_EQ(GetU32(FCID_INIP), 1u);
}

// In man-overboard mode MOBT counts ticks (3 after 3), IVMG is forced to 0, and neither being far
// off course nor sitting on the waypoint for 6 ticks raises an alarm or ends navigation.
TEST_F(TickTest, ManOverboardCountsAndRaisesNoCourseAlarms)
{
    U16 a = AddWaypoint(45.0, 5.0), b = AddWaypoint(45.1, 5.0);
    PutFloat(FCID_SNAO, 10.0f);
    StartNavigation({a, b});
    T_NAV_TICK_vSetMOBWaypoint(b);
    SetBoat(45.05, 5.5); // far off course
    SetMotion(4.0f, 0.0f);
    Ticks(3);
    EXPECT_EQ(GetU32(FCID_MOBT), 3u);
    EXPECT_FLOAT_EQ(GetFloat(FCID_IVMG), 0.0f);
    EXPECT_TRUE(Drain().empty());
    SetBoat(45.1, 5.0); // on the waypoint
    Ticks(6);
    EXPECT_TRUE(Drain().empty());
    EXPECT_EQ(GetU32(FCID_INIP), 1u);
}

TEST_F(TickTest, NearLatitudeLimitWritesNothingAndRaisesNothing)
{
    // Just short of 80 degrees: the points convert to map metres, but not
    // back, and the distance would read 0.
    POINT edge = MapPoint(79.97, 10.0);
    // Confirms the destination's map y lies beyond NV_MAX_Y_MM; the rest of the test depends on
    // it.
    ASSERT_GT(edge.y, NV_MAX_Y_MM);
    U16 a = AddWaypoint(79.8, 10.0), b = AddWaypointAt(edge);
    PutFloat(FCID_SNAO, 10.0f);
    StartNavigation({a, b});
    SetBoat(79.965, 10.0); // inside the arrival circle if the distance read 0
    Ticks(7);
    // None of these outputs may appear. The tick refuses the positions outright instead of writing
    // a distance of 0.
    for (FOURCHARID id : {FCID_IBRG, FCID_IDTG, FCID_IXTE, FCID_IACE, FCID_IDTF, FCID_ITTG})
        EXPECT_FALSE(Has(id));
    EXPECT_TRUE(Drain().empty());
    EXPECT_EQ(GetU32(FCID_INIP), 1u);
}

// Deleting the destination mid-leg ends navigation (INIP 0) and sends exactly one UI alarm with
// the note. No outputs are computed.
TEST_F(TickTest, DestinationGoneEndsNavigationWithNote)
{
    U16 a = AddWaypoint(45.0, 5.0), b = AddWaypoint(45.1, 5.0);
    StartNavigation({a, b});
    SetBoat(45.05, 5.0);
    Tick();
    float dtg = GetFloat(FCID_IDTG);
    Drain();
    ASSERT_TRUE(T_NAV_bDeleteWaypoint(b, TRUE));
    // The boat moves so that a recomputed IDTG would differ from the one saved before the
    // deletion.
    SetBoat(45.06, 5.0);
    Tick();
    EXPECT_EQ(GetU32(FCID_INIP), 0u);
    EXPECT_FLOAT_EQ(GetFloat(FCID_IDTG), dtg) << "no output computed from a free slot";
    std::vector<AlarmMsg> m = Drain();
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(m[0].id, NAV_UI_ALARM);
    EXPECT_EQ(m[0].text, "The destination waypoint no longer exists. Navigation ended.");
}

// IDLT/IDLN hold the anchor and CNDA the drift radius, 100 m here. About 56 m stays silent and
// about 222 m sets the drift alarm with the off-course tone. Setting the radius to 0 turns the
// check off and clears the alarm.
TEST_F(TickTest, DriftAlarmAgainstAnchor)
{
    POINT anchor = MapPoint(45.0, 5.0);
    PutS32(FCID_IDLT, anchor.y);
    PutS32(FCID_IDLN, anchor.x);
    PutFloat(FCID_CNDA, 100.0f);
    SetBoat(45.0005, 5.0); // about 56 m
    Tick();
    EXPECT_TRUE(Drain().empty());
    SetBoat(45.002, 5.0); // about 222 m
    Tick();
    std::vector<AlarmMsg> m = Drain();
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(m[0].id, NAV_DRIFT_ALARM);
    EXPECT_EQ(m[0].text, "Drift Alarm");
    EXPECT_EQ(m[0].tone, &OffCourseTone);
    PutFloat(FCID_CNDA, 0.0f); // off
    Tick();
    EXPECT_EQ(Kinds(Drain()), (std::vector<std::pair<U32, U32>>{{kClear, NAV_DRIFT_ALARM}}));
}

TEST_F(TickTest, AisTargetsSilentFor960SecondsLeave)
{
    // SCPA is 0.5 nm, about 926 m. The target at 45.003, about 333 m north at the same longitude,
    // is inside it; the others at 45.3, about 33 km away, are not.
    PutBool(FCID_SAIS, TRUE);
    PutFloat(FCID_SCPA, 0.5f); // nautical miles
    PutU32(FCID_STCP, 10);
    SetBoat(45.0, 5.0);
    AISPOOL* pool = T_NMEA_pGetAisPool();
    struct T {
        ULONG mmsi;
        U32 age; // seconds since its last report at the coming tick
        double lat;
    } targets[] = {{111111111, 960, 45.3}, {222222222, 959, 45.003}, {333333333, 2000, 45.3}, {444444444, 10, 45.3}};
    for (const T& t : targets) {
        ais_DeviceInfo& d = pool->TargetStruct[pool->NumOfTargets++];
        memset(&d, 0, sizeof d);
        d.aisInfo.validTarget = TRUE;
        d.aisInfo.MMSI = t.mmsi;
        d.aisInfo.Latitude = t.lat;
        d.aisInfo.Longitude = 5.0;
        d.aisInfo.validityFlag[SHIPPOS_FLAG_INDEX] = TRUE;
        // Back-dated so that at the tick, one second after now, each target is exactly its stated
        // age. Example: age 960 gives now - 959.
        d.ReceiveLastTime = (S32)(now + 1 - t.age);
    }
    Tick();
    // Targets aged 960 s and 2000 s are removed, and the two survivors keep their relative order.
    ASSERT_EQ(pool->NumOfTargets, 2u);
    EXPECT_EQ(pool->TargetStruct[0].aisInfo.MMSI, 222222222u);
    EXPECT_EQ(pool->TargetStruct[1].aisInfo.MMSI, 444444444u);
    // The near one is in alarm; its text outgrows the target's 21 bytes.
    std::vector<AlarmMsg> m = Drain();
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(m[0].id, AIS_CPA_ALARM);
    EXPECT_EQ(m[0].text, "AIS Alarm for <222222222>");
    EXPECT_TRUE(pool->TargetStruct[0].bAisAlarmActive);
    // The alarm text "AIS Alarm for <222222222>" is 25 characters, so the 21-byte sAlarmString
    // must still hold a terminator within its 21 bytes.
    EXPECT_LT(strnlen(pool->TargetStruct[0].sAlarmString, 21), 21u);
    EXPECT_EQ(pool->TargetStruct[1].bAisAlarmActive, FALSE);
}

// Without IHDC the closing speed uses the 90° heading, square to the northward bearing, giving 0.
// Once IHDC reads 0 it is used instead and gives the full 5.
TEST_F(TickTest, HeadingFromCompassWhenItReads)
{
    U16 a = AddWaypoint(45.0, 5.0), b = AddWaypoint(45.1, 5.0);
    StartNavigation({a, b});
    SetBoat(45.0, 5.0);
    SetMotion(5.0f, 90.0f);
    Tick();
    EXPECT_NEAR(GetFloat(FCID_IDCV), 0.0f, 0.01f);
    PutFloat(FCID_IHDC, 0.0f);
    Tick();
    EXPECT_NEAR(GetFloat(FCID_IDCV), 5.0f, 0.01f);
}

} // namespace

namespace {

// Pressed 5000 ms ago is past the hold time, so KZHD is set. Clearing it shows the tick does not
// set it again for the same press. A press made at this moment has not been held long enough.
TEST_F(TickTest, HeldZoomKeySwitchesToContinuousZoom)
{
    SetBoat(45.0, 5.0);
    T_NAV_TICK_vSetZoomKeyDownTime(H_TICK_u32ReadFreeRunningTimerInMilliSeconds() - 5000);
    Tick();
    EXPECT_TRUE(GetBool(FCID_KZHD));
    PutBool(FCID_KZHD, FALSE);
    Tick();
    EXPECT_FALSE(GetBool(FCID_KZHD)) << "once per press";
    T_NAV_TICK_vSetZoomKeyDownTime(H_TICK_u32ReadFreeRunningTimerInMilliSeconds());
    Tick();
    EXPECT_FALSE(GetBool(FCID_KZHD)) << "not yet held 1.8 s";
}

} // namespace
