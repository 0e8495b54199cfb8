/*
 * Tests for the chart scale module, driven through the item database. Each test writes items such
 * as speed, orientation setting, heading or fix with the Put helpers, then calls one module
 * function and checks the zoom, range, angle, offset, pixel position or error state it returns.
 * SetUp rebuilds the conversion utility, database, chart state and scale module, and installs two
 * error callbacks that record what the module shows or clears. Every expectation therefore starts
 * from an empty database and an empty speed history. Speeds are given in miles per hour and stored
 * in "ISOG" as metres per second.
 */
#include "chart/t_chart_scale.h"
#include "chart/t_chart_scale_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "chart/t_chart_state.h"
#include "chartengine/ch2_layer.h"
#include "core/h_database.h"
#include "core/h_items.h"
#include "core/u_lang_texts.h"
#include "core/u_model.h"
#include "geo/u_convert.h"
#include "kernel/l_clock.h"
#include "nmeafeed_streams.h"
#include "t_chart_state_support.h"
#include "support/t_clock_mode.h"

namespace {

// Miles per hour in one metre per second (3600 / 1609.344). SpeedMph divides by it to get the
// metres per second that "ISOG" holds.
constexpr double kMphPerMps = 2.2369362920544025;

// Each error text the module asks the navigation UI to show, in call order. The tests compare the
// pointers against the language texts.
std::vector<const ARRAY_OF_STRING_PTRS*> s_shown;
// Number of times the module asked for the shown error to be cleared.
int s_clears;
void RecordError(const ARRAY_OF_STRING_PTRS* p) { s_shown.push_back(p); }
void RecordClear(void) { s_clears++; }

// The putters write at normal priority and never expire, so a value stays valid until it is
// overwritten, invalidated or deleted.
void PutF(FOURCHARID id, float v) { H_DATABASE_bUpdateEverythingFloat(id, v, P_NORMAL, D_FLOAT, nullptr, DB_NEVER_EXPIRES); }
void PutU(FOURCHARID id, U32 v) { H_DATABASE_bUpdateEverythingU32(id, v, P_NORMAL, D_UNSIGNED32, nullptr, DB_NEVER_EXPIRES); }
void PutS(FOURCHARID id, S32 v) { H_DATABASE_bUpdateEverythingS32(id, v, P_NORMAL, D_SIGNED32, nullptr, DB_NEVER_EXPIRES); }
void PutB(FOURCHARID id, BOOLEAN v) { H_DATABASE_bUpdateEverythingBoolean(id, v, P_NORMAL, D_UNKNOWN, nullptr, DB_NEVER_EXPIRES); }
// For example, 10 mph is stored as 10 / 2.2369 = 4.4704 m/s. Going back through float can shift a
// value that sits exactly on a range edge.
void SpeedMph(double mph) { PutF(FCID_ISOG, (float)(mph / kMphPerMps)); }

// The item keeps its value but loses its valid flag.
void Invalidate(FOURCHARID id)
{
    // Fetches the current value and attributes and writes them back with an expiry of 1 instead of
    // never. Advancing the test clock by 5000 puts that expiry in the past, and sending the
    // invalid data then clears the valid flag. The ASSERTs return only from this helper, so a
    // failure here does not stop the calling test.
    DB_DATA_TYPE v;
    DB_ATTRIBUTES a{};
    // The item must already exist. Invalidate cannot be used on an item that was never written.
    ASSERT_TRUE(H_DATABASE_bFetch(id, &v, nullptr, &a));
    H_DATABASE_bUpdateEverything(id, v, P_NORMAL, a.DataType, nullptr, 1);
    L_CLOCK_Advance(5000);
    H_DATABASE_vSendAllInvalidData();
    BOOLEAN valid = TRUE;
    H_DATABASE_bFetch(id, &v, &valid, nullptr);
    ASSERT_FALSE(valid);
}

class ChartScale : public ::testing::Test {
protected:
    // A member, so it is built before SetUp and destroyed after TearDown. It spans each whole
    // test.
    tsupport::ClockMode m_clock{true};
    void SetUp() override
    {
        U_CONVERT_vInitialiseConversionUtility();
        H_DATABASE_vInit();
        T_CHART_vResetStateForTest();
        T_CHART_SCALE_vResetForTest();
        // Zero-initialised, so only the two navigation error callbacks are set and every other
        // service stays null.
        T_CHART_SERVICES s{};
        s.nav.pfnSetNavUIError = RecordError;
        s.nav.pfnClearNavUIError = RecordClear;
        T_CHART_vSetServices(&s);
        // Cleared after the services are installed, so each test sees only its own calls.
        s_shown.clear();
        s_clears = 0;
    }
    void TearDown() override
    {
        T_CHART_vResetStateForTest();
    }
};

TEST_F(ChartScale, SpeedRangesAtTheirEdges)
{
    // Edges taken from the cases: below 6 mph is range 0, 6 to 20 is range 1, above 20 up to 49 is
    // range 2, and above 49 is range 3. Both 20 and 49 stay in the lower range.
    const struct { float mph; S32 range; } cases[] = {
        {0, 0}, {5.9f, 0}, {6, 1}, {20, 1}, {20.1f, 2}, {20.5f, 2}, {49, 2}, {49.1f, 3}, {80, 3},
    };
    for (const auto& c : cases)
        EXPECT_EQ(T_CHART_s32GetSpeedRange(c.mph), c.range) << c.mph;
    // Through "ISOG" (metres per second), away from the edges the conversion rounds at.
    const struct { float mph; S32 zoom; } zooms[] = {{0, 0}, {5.5f, 0}, {6.5f, 13}, {19.5f, 13}, {20.5f, 14},
                                                     {48.5f, 14}, {49.5f, 15}};
    for (const auto& z : zooms) {
        SpeedMph(z.mph);
        EXPECT_EQ(T_CHART_s32GetAutoZoomScale(), z.zoom) << z.mph;
    }
}

TEST_F(ChartScale, CrossingIsReportedOnTheThirdSampleInANeighbouringRangeOnly)
{
    // Each call of T_CHART_bCrossSpeedRange takes one sample of the current speed. A crossing is
    // reported on the third consecutive sample in a range next to the current one, and only once.
    // A jump of two ranges is never reported. A lone sample in another range restarts the count:
    // in the third case, the two 10 mph samples after the 3 mph one are not enough.
    const struct { std::vector<double> mph; std::vector<bool> reported; } cases[] = {
        {{0, 10, 10, 10}, {false, false, false, true}},
        {{0, 30, 30, 30, 30, 30}, {false, false, false, false, false, false}},   // two ranges at once
        {{10, 10, 10, 3, 10, 10}, {false, false, true, false, false, false}},    // a lone sample resets
        {{10, 10, 10, 30, 30, 30, 30}, {false, false, true, false, false, true, false}},
        {{0, 10, 10, 10, 3, 3, 3}, {false, false, false, true, false, false, true}},
    };
    for (const auto& c : cases) {
        // The history is reset for every case, so an opening run of range-1 samples counts as a
        // crossing from range 0. That is why the third case reports on its third sample.
        T_CHART_SCALE_vResetForTest();
        // Auto zoom ("SAZM") must be on for any crossing to be reported.
        PutB(FCID_SAZM, TRUE);
        for (size_t i = 0; i < c.mph.size(); i++) {
            SpeedMph(c.mph[i]);
            EXPECT_EQ(T_CHART_bCrossSpeedRange() == TRUE, c.reported[i]) << "sample " << i;
        }
    }
}

// The speed script of the GPS feed, one RMC speed a second into "ISOG": each
// new range is reported on its third second, the edge speeds stay inside theirs.
TEST_F(ChartScale, SpeedScriptOfTheFeedCrossesRangesAsScripted)
{
    nmeafeed::Boat boat;
    // Runs the feed's "speeds" script and returns one string of sentences per simulated second.
    // The test expects exactly 25 seconds.
    const auto seconds = nmeafeed::RunScript(nmeafeed::Script("speeds"), boat, nmeafeed::Style{});
    ASSERT_EQ(seconds.size(), 25u);
    PutB(FCID_SAZM, TRUE);
    std::vector<int> reported;
    std::vector<S32> zooms;
    for (size_t i = 0; i < seconds.size(); i++) {
        const size_t at = seconds[i].find("RMC,");
        ASSERT_NE(at, std::string::npos);
        // hhmmss.ss,A,lat,N,lon,E,speed
        size_t p = at;
        // Starting at the "R" of "RMC,", each pass moves past the next comma. The first comma is
        // the one after "RMC", and the seventh leaves p at the speed field.
        for (int f = 0; f < 7; f++)
            p = seconds[i].find(',', p) + 1;
        // stod reads the leading number and stops at the comma that follows the speed.
        const double kn = std::stod(seconds[i].substr(p));
        // Knots to metres per second. For example, 10 kn gives 10 × 1852 / 3600 = 5.144 m/s.
        PutF(FCID_ISOG, (float)(kn * 1852.0 / 3600.0));
        if (T_CHART_bCrossSpeedRange())
            reported.push_back((int)i);
        // Samples the zoom on seconds 4, 9, 14, 19 and 24, giving the five values checked below.
        if (i % 5 == 4)
            zooms.push_back(T_CHART_s32GetAutoZoomScale());
    }
    EXPECT_EQ(reported, (std::vector<int>{2, 12, 22}));
    EXPECT_EQ(zooms, (std::vector<S32>{13, 13, 14, 14, 15}));
}

TEST_F(ChartScale, CrossingNeedsAutoZoomAndLeavesTheHistoryAloneWithoutIt)
{
    PutB(FCID_SAZM, TRUE);
    // The speed is written once. Each following call still counts as one sample of it.
    SpeedMph(10);
    EXPECT_FALSE(T_CHART_bCrossSpeedRange());
    EXPECT_FALSE(T_CHART_bCrossSpeedRange());
    PutB(FCID_SAZM, FALSE);
    // With auto zoom off, the five calls return FALSE and take no samples. The count of two
    // survives until auto zoom is back on.
    for (int i = 0; i < 5; i++)
        EXPECT_FALSE(T_CHART_bCrossSpeedRange());
    PutB(FCID_SAZM, TRUE);
    EXPECT_TRUE(T_CHART_bCrossSpeedRange()); // the third sample of the two taken before
}

TEST_F(ChartScale, AutoRangeScale)
{
    // The scale grows as the boat-to-waypoint distance shrinks relative to the window. Horizontal
    // distance is measured against the width and vertical distance against the height. A zero
    // distance gives 10, and the largest result any case gets is 25.
    const struct { POINT boat, wp; U32 w, h; S32 scale; } cases[] = {
        {{5, 5}, {5, 5}, 800, 480, 10},                       // same point
        {{0, 0}, {1 << 20, 0}, 800, 480, 23},                 // q = 800: 32 - 9
        {{0, 0}, {1 << 12, 0}, 800, 480, 16},                 // q = 204800: 32 - 17, then + 1
        {{0, 0}, {0, -(1 << 12)}, 800, 480, 17},              // y: q = 122880, 32 - 16, then + 1
        {{-2000000000, 0}, {2000000000, 0}, 800, 480, 25},    // clamped
        {{0, 0}, {1 << 24, 0}, 800, 480, 25},                 // q = 50: 32 - 5 = 27, clamped
    };
    for (const auto& c : cases)
        EXPECT_EQ(T_CHART_sGetAutoRangeScale(&c.boat, &c.wp, c.w, c.h), c.scale) << c.wp.x << "," << c.wp.y;
}

TEST_F(ChartScale, NorthAndHeadUp)
{
    // With no "SCOR" item the chart is north up, so the angle is 0.
    EXPECT_EQ(T_CHART_s32GetChartOrientationAngle(FALSE), 0); // no "SCOR"
    PutU(FCID_SCOR, 0);
    PutF(FCID_IHDG, 123.4f);
    EXPECT_EQ(T_CHART_s32GetChartOrientationAngle(FALSE), 0);
    PutU(FCID_SCOR, 1);
    // "SCOR" 1 follows the heading, rounded to the nearest degree: 123.4 gives 123.
    EXPECT_EQ(T_CHART_s32GetChartOrientationAngle(FALSE), 123);
    PutF(FCID_IHDC, 200.6f);
    // Once "IHDC" exists it is used instead of "IHDG": 200.6 rounds to 201.
    EXPECT_EQ(T_CHART_s32GetChartOrientationAngle(FALSE), 201);
    PutF(FCID_ICHH, 45.0f);
    // A TRUE argument takes "ICHH" instead. The FALSE call afterwards shows this does not change
    // the heading used otherwise.
    EXPECT_EQ(T_CHART_s32GetChartOrientationAngle(TRUE), 45);
    EXPECT_EQ(T_CHART_s32GetChartOrientationAngle(FALSE), 201);
}

TEST_F(ChartScale, CourseUpFreezesTheFirstNonZeroHeadingWhileSlow)
{
    // "SCOR" 2 with "INIP" 0 and a speed of 0.5 mph. Slow enough that the first non-zero heading
    // is kept.
    PutU(FCID_SCOR, 2);
    PutS(FCID_INIP, 0);
    SpeedMph(0.5);
    PutF(FCID_IHDG, 0.0f);
    EXPECT_EQ(T_CHART_s32GetChartOrientationAngle(FALSE), 0); // exactly 0 is not taken
    PutF(FCID_IHDG, 30.0f);
    EXPECT_EQ(T_CHART_s32GetChartOrientationAngle(FALSE), 30);
    PutF(FCID_IHDG, 75.0f);
    EXPECT_EQ(T_CHART_s32GetChartOrientationAngle(FALSE), 30); // frozen
    // At 5 mph the frozen value is dropped and the live heading, 75, is returned.
    SpeedMph(5);
    EXPECT_EQ(T_CHART_s32GetChartOrientationAngle(FALSE), 75); // moving: the live heading
}

TEST_F(ChartScale, CourseUpKeepsTheLegCourseAfterNavigationEnds)
{
    PutU(FCID_SCOR, 2);
    PutF(FCID_IHDG, 10.0f);
    SpeedMph(0);
    // With "INIP" 2, course up follows the leg course "ITRK", rounded (271.6 gives 272), instead
    // of the heading of 10.
    PutS(FCID_INIP, 2);
    PutF(FCID_ITRK, 271.6f);
    EXPECT_EQ(T_CHART_s32GetChartOrientationAngle(FALSE), 272);
    // After navigation ends, the remembered 272 is kept even though "ITRK" changes to 5.
    PutS(FCID_INIP, 0);
    PutF(FCID_ITRK, 5.0f);
    EXPECT_EQ(T_CHART_s32GetChartOrientationAngle(FALSE), 272);
}

TEST_F(ChartScale, ReceiverMissingShowsItsErrorOnTheNinthFrame)
{
    S32 lat = 0, lon = 0;
    float hdg = 0;
    // With no fix item at all, each call returns FALSE. The first eight show nothing.
    for (int frame = 1; frame <= 8; frame++)
        EXPECT_FALSE(T_CHART_bCheckErrorConditions(&lat, &lon, &hdg));
    EXPECT_TRUE(s_shown.empty());
    // The ninth call shows the no-receiver text once and sets the no-receiver state. Later calls
    // do not show it again.
    EXPECT_FALSE(T_CHART_bCheckErrorConditions(&lat, &lon, &hdg));
    ASSERT_EQ(s_shown.size(), 1u);
    EXPECT_EQ(s_shown[0], &No_GPS_Receiver_Connected);
    EXPECT_EQ(T_CHART_eGetGPSState(), GPS_STATE_NO_RECEIVER);
    EXPECT_FALSE(T_CHART_bCheckErrorConditions(&lat, &lon, &hdg));
    EXPECT_EQ(s_shown.size(), 1u);
}

TEST_F(ChartScale, FixLostKeepsTheFixStateUntilTheFixItemGoes)
{
    PutU(FCID_IPFI, 1);
    PutS(FCID_ILAT, 5000000);
    PutS(FCID_ILON, -800000);
    PutF(FCID_IHDG, 90.0f);
    S32 lat = 0, lon = 0;
    float hdg = 0;
    // With a fix, the call returns TRUE and copies out latitude, longitude and heading. It also
    // clears the error shown, once.
    EXPECT_TRUE(T_CHART_bCheckErrorConditions(&lat, &lon, &hdg));
    EXPECT_EQ(lat, 5000000);
    EXPECT_EQ(lon, -800000);
    EXPECT_FLOAT_EQ(hdg, 90.0f);
    EXPECT_EQ(T_CHART_eGetGPSState(), GPS_STATE_FIX);
    EXPECT_EQ(s_clears, 1);

    // Once a fix has been seen, an invalid fix item and then a fix value of 0 both keep the fix
    // state for 30 frames each. Every call returns TRUE and shows nothing.
    Invalidate(FCID_IPFI);
    for (int frame = 0; frame < 30; frame++)
        EXPECT_TRUE(T_CHART_bCheckErrorConditions(&lat, &lon, &hdg));
    PutU(FCID_IPFI, 0);
    for (int frame = 0; frame < 30; frame++)
        EXPECT_TRUE(T_CHART_bCheckErrorConditions(&lat, &lon, &hdg));
    EXPECT_EQ(T_CHART_eGetGPSState(), GPS_STATE_FIX);
    EXPECT_TRUE(s_shown.empty());

    // Only a deleted fix item counts as a missing receiver. It again takes nine frames before its
    // error is shown.
    H_DATABASE_vDeleteEntry(FCID_IPFI);
    for (int frame = 1; frame <= 8; frame++)
        T_CHART_bCheckErrorConditions(&lat, &lon, &hdg);
    EXPECT_TRUE(s_shown.empty());
    T_CHART_bCheckErrorConditions(&lat, &lon, &hdg);
    ASSERT_EQ(s_shown.size(), 1u);
    EXPECT_EQ(s_shown[0], &No_GPS_Receiver_Connected);
}

TEST_F(ChartScale, NoFixFromStartShowsItsErrorAndAFixWithdrawsIt)
{
    PutU(FCID_IPFI, 0);
    S32 lat = 0, lon = 0;
    float hdg = 0;
    // A fix value of 0 from the start still returns TRUE. The no-fix text appears on the ninth
    // frame, and the state becomes no fix.
    for (int frame = 1; frame <= 8; frame++)
        EXPECT_TRUE(T_CHART_bCheckErrorConditions(&lat, &lon, &hdg));
    EXPECT_TRUE(s_shown.empty());
    T_CHART_bCheckErrorConditions(&lat, &lon, &hdg);
    ASSERT_EQ(s_shown.size(), 1u);
    EXPECT_EQ(s_shown[0], &No_GPS_Position_Fix);
    EXPECT_EQ(T_CHART_eGetGPSState(), GPS_STATE_NO_FIX);

    PutU(FCID_IPFI, 1);
    PutS(FCID_ILAT, 1);
    PutS(FCID_ILON, 2);
    PutF(FCID_IHDG, 3.0f);
    // The first call with a fix switches the state to fix and clears the error once.
    T_CHART_bCheckErrorConditions(&lat, &lon, &hdg);
    EXPECT_EQ(T_CHART_eGetGPSState(), GPS_STATE_FIX);
    EXPECT_EQ(s_clears, 1);
}

TEST_F(ChartScale, VesselOffsetAngleHoldsUntilTheHeadingJumps)
{
    float angle = 0;
    // With TRUE as the first argument the call returns FALSE.
    EXPECT_FALSE(T_CHART_bGetVesselOffsetAngle(TRUE, 100.0f, FALSE, &angle));

    // A stored angle of -380 is not used. The angle returned is the heading of 100.
    PutF(FCID_OMLC, -380.0f);
    EXPECT_TRUE(T_CHART_bGetVesselOffsetAngle(FALSE, 100.0f, FALSE, &angle));
    EXPECT_FLOAT_EQ(angle, 100.0f);

    PutF(FCID_OMLC, 100.0f);
    PutF(FCID_OMPC, 100.0f);
    PutS(FCID_OMCC, 0);
    // Stored and previous angles of 100 with a heading of 114: the angle is held at 100 and "OMCC"
    // goes from 0 to 1.
    EXPECT_TRUE(T_CHART_bGetVesselOffsetAngle(FALSE, 114.0f, FALSE, &angle));
    EXPECT_FLOAT_EQ(angle, 100.0f);
    S32 count = -1;
    H_DATABASE_bFetchS32(FCID_OMCC, &count, nullptr, nullptr);
    EXPECT_EQ(count, 1);

    // A heading of 115 is 15 degrees from the held 100. The angle resets to the heading and the
    // count to 0, so 14 degrees holds and 15 resets.
    EXPECT_TRUE(T_CHART_bGetVesselOffsetAngle(FALSE, 115.0f, FALSE, &angle)); // 15 degrees: reset
    EXPECT_FLOAT_EQ(angle, 115.0f);
    H_DATABASE_bFetchS32(FCID_OMCC, &count, nullptr, nullptr);
    EXPECT_EQ(count, 0);

    // Across north, and the left pane's own items.
    PutF(FCID_OLLC, 355.0f);
    PutF(FCID_OLPC, 358.0f);
    // The TRUE last argument uses the left pane's "OLLC" and "OLPC". A heading of 5 is 10 degrees
    // across north from 355, so 355 is held.
    EXPECT_TRUE(T_CHART_bGetVesselOffsetAngle(FALSE, 5.0f, TRUE, &angle));
    EXPECT_FLOAT_EQ(angle, 355.0f);

    // Held too long while off the heading: re-aligned.
    PutF(FCID_OMLC, 100.0f);
    PutF(FCID_OMPC, 101.0f);
    // A count of 9999 with the stored 100 one degree from the heading of 101: the angle is
    // re-aligned to 101 even though the gap is small.
    PutS(FCID_OMCC, 9999);
    EXPECT_TRUE(T_CHART_bGetVesselOffsetAngle(FALSE, 101.0f, FALSE, &angle));
    EXPECT_FLOAT_EQ(angle, 101.0f);
}

TEST_F(ChartScale, VesselOffsetSpeedHysteresis)
{
    // Zero-initialised, so chart rotation and boat heading are 0 and a shown offset points
    // straight up. A non-zero y therefore means the offset is on.
    NAV_VIEW_INFO nvi{};
    nvi.nWindowWidth = 800;
    nvi.nWindowHeight = 480;
    float x = 1, y = 1;
    // With "SVOS" unset the call returns FALSE.
    EXPECT_FALSE(T_CHART_bGetVesselOffsetPixelDistance(&nvi, &x, &y, FALSE)); // nothing set

    PutU(FCID_SVOS, 1);
    PutF(FCID_SNOS, 5.0f);
    // The threshold "SNOS" is 5. When the stored offset is 0, a speed of 5.0 turns the offset on
    // and 4.6 does not. When a stored offset is non-zero, 4.6 keeps it on and 4.5 turns it off, so
    // switching off happens below the switch-on speed.
    const struct { float sog; float storedX; bool on; } cases[] = {
        {5.0f, 0, true}, {4.6f, 0, false}, {4.6f, 120.0f, true}, {4.5f, 120.0f, false},
    };
    for (const auto& c : cases) {
        PutF(FCID_ISOG, c.sog);
        PutF(FCID_OSXS, c.storedX);
        PutF(FCID_OSYS, 0);
        ASSERT_TRUE(T_CHART_bGetVesselOffsetPixelDistance(&nvi, &x, &y, FALSE));
        EXPECT_EQ(std::fabs(y) > 1.0f, c.on) << c.sog << " stored " << c.storedX;
    }
    // Turning "SVOS" back to 0 makes the call return FALSE again.
    PutU(FCID_SVOS, 0);
    EXPECT_FALSE(T_CHART_bGetVesselOffsetPixelDistance(&nvi, &x, &y, FALSE));
}

TEST_F(ChartScale, VesselOffsetPointsAheadOfTheBoatOnTheWindowEdgeThird)
{
    PutU(FCID_SVOS, 1);
    PutF(FCID_SNOS, 1.0f);
    PutF(FCID_ISOG, 3.0f);
    NAV_VIEW_INFO nvi{};
    nvi.nWindowWidth = 800;
    nvi.nWindowHeight = 480;
    // At 800 × 480 the offset reaches a third of the window: 160 vertically and a third of 800
    // rounded down, 266, horizontally. At 45 degrees the ray from the centre meets the top third
    // (y 160) before the side, so x is also 160. With a rotation of 90 and a heading of 90, the
    // offset points up the screen at length 160 and is turned back into map directions, so it
    // points east.
    const struct { S32 rot; float hdg; float x, y; } cases[] = {
        {0, 0, 0, 160},           // north: straight up
        {0, 90, 266, 0},          // east: right edge third
        {0, 180, 0, -160},
        {0, 45, 160, 160},        // beyond the corner angle: on the top edge
        {90, 90, 160, 0},         // head-up east: turned back into map directions
    };
    for (const auto& c : cases) {
        nvi.nChartRotation = c.rot;
        nvi.fBoatHeading = c.hdg;
        float x = 0, y = 0;
        ASSERT_TRUE(T_CHART_bGetVesselOffsetPixelDistance(&nvi, &x, &y, FALSE));
        EXPECT_NEAR(x, c.x, 0.01) << c.rot << "/" << c.hdg;
        EXPECT_NEAR(y, c.y, 0.01) << c.rot << "/" << c.hdg;
    }
}

TEST_F(ChartScale, MapMetresToRelativePixels)
{
    MAPCONTEXT2 m{};
    m.sMapHeader.slLeftInMercatorMeters = 0;
    m.sMapHeader.slRightInMercatorMeters = 1000;
    m.sMapHeader.slBottomInMercatorMeters = 0;
    m.sMapHeader.slTopInMercatorMeters = 500;
    m.sMapHeader.slResolutionX = 2000;
    m.sMapHeader.slResolutionY = 1000;
    m.sMapView.sLeftBottomInMM = {100, 0};
    // x = (601 - 100) × 2000 / (1000 - 0) = 1002, and y = (251 - 0) × 1000 / (500 - 0) = 502.
    POINT pt{601, 251}, rel{};
    T_CHART_vConvertMMtoRelPixel(&m, &pt, &rel);
    EXPECT_EQ(rel.x, 1002);
    EXPECT_EQ(rel.y, 502);
    // A scaling of 2 adds 2 before shifting right by 2, so y becomes (502 + 2) >> 2 = 126.
    m.sMapZoom.iScaling = 2;
    T_CHART_vConvertMMtoRelPixel(&m, &pt, &rel);
    EXPECT_EQ(rel.x, 251); // (1002 + 2) >> 2
    EXPECT_EQ(rel.y, 126);

    // A map over the 180th meridian.
    m.sMapZoom.iScaling = 0;
    // The left edge is east of the right edge, so the box is taken across the 180th meridian. It
    // is 900 metres wide, and the point is 600 metres east of its left edge, giving 600 × 2000 /
    // 900 = 1333.
    m.sMapHeader.slLeftInMercatorMeters = 20038000;
    m.sMapHeader.slRightInMercatorMeters = -20037700;
    m.sMapView.sLeftBottomInMM = {20038000, 0};
    pt = {-20038000, 0};
    T_CHART_vConvertMMtoRelPixel(&m, &pt, &rel);
    EXPECT_EQ(rel.x, 600 * 2000 / 900);

    // Empty boxes give 0 instead of a division by zero.
    m.sMapHeader.slRightInMercatorMeters = m.sMapHeader.slLeftInMercatorMeters;
    m.sMapHeader.slTopInMercatorMeters = m.sMapHeader.slBottomInMercatorMeters;
    T_CHART_vConvertMMtoRelPixel(&m, &pt, &rel);
    EXPECT_EQ(rel.x, 0);
    EXPECT_EQ(rel.y, 0);
}

TEST_F(ChartScale, InitializedMapContextIsClearWithItsVideoSize)
{
    MAPCONTEXT2 m;
    // Every byte is filled with 0x5A first, so a field the initialiser leaves alone cannot pass as
    // zero.
    memset(&m, 0x5A, sizeof m);
    T_CHART_vInitializeMapContext(&m, 1024, 768);
    EXPECT_EQ(m.sVideoSize.iWidth, 1024);
    EXPECT_EQ(m.sVideoSize.iHeight, 768);
    for (U32 w : m.ulLayerOnOffFlags)
        EXPECT_EQ(w, 0u);
    EXPECT_EQ(m.sMapHeader.iMapId, -1);
    EXPECT_FLOAT_EQ(m.sMapZoom.fEle, 1.0f);
}

TEST_F(ChartScale, DefaultsKeepAUserValueUnlessForced)
{
    // "SCDL" already holds the user's 1, which an unforced default must not overwrite.
    PutU(FCID_SCDL, 1); // the user's choice
    // The chart state's base and overlay indices are what the defaults write to "CLMB" and "CLMO".
    T_CHART_pState()->u32BaseLayerIndex = 7;
    T_CHART_pState()->s32OverlayLayerIndex = 3;
    T_CHART_vSetDefaultSettings(FALSE);
    U32 u = 0;
    S32 s = 0;
    float f = 0;
    // Starts at TRUE so that a failed fetch of "CLMR" cannot pass as FALSE.
    BOOLEAN b = TRUE;
    H_DATABASE_bFetchU32(FCID_SCDL, &u, nullptr, nullptr);
    EXPECT_EQ(u, 1u);
    H_DATABASE_bFetchU32(FCID_SCMB, &u, nullptr, nullptr);
    EXPECT_EQ(u, 1u);
    H_DATABASE_bFetchS32(FCID_SCRC, &s, nullptr, nullptr);
    EXPECT_EQ(s, 4);
    H_DATABASE_bFetchU32(FCID_CLMB, &u, nullptr, nullptr);
    EXPECT_EQ(u, 7u);
    H_DATABASE_bFetchS32(FCID_CLMO, &s, nullptr, nullptr);
    EXPECT_EQ(s, 3);
    H_DATABASE_bFetchBoolean(FCID_CLMR, &b, nullptr, nullptr);
    EXPECT_FALSE(b);
    // The shallow and safe depth defaults depend on the model: 15 and 5 feet for the domestic
    // model, 5 and 2 metres otherwise. They are stored in internal depth units.
    const bool dom = MODEL_bDomesticModel();
    H_DATABASE_bFetchFloat(FCID_SCSD, &f, nullptr, nullptr);
    EXPECT_NEAR(f, dConvertToInternal(dom ? 15 : 5, D_DEPTH, dom ? U_FEET : U_METRES), 1e-4);
    H_DATABASE_bFetchFloat(FCID_SCRQ, &f, nullptr, nullptr);
    EXPECT_NEAR(f, dConvertToInternal(dom ? 5 : 2, D_DEPTH, dom ? U_FEET : U_METRES), 1e-4);

    // Forcing replaces the user's 1 in "SCDL" with the default 3.
    T_CHART_vSetDefaultSettings(TRUE);
    H_DATABASE_bFetchU32(FCID_SCDL, &u, nullptr, nullptr);
    EXPECT_EQ(u, 3u);
}

} // namespace
