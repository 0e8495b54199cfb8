// What the tick measures from the start of a navigation and of each leg,
// with navigation started through the operations the keys and menus call
// (GoTo, stored-route travel, man overboard) and the legs advanced by the
// tick's own arrival: speed made good, elapsed time and distance travelled.
// The boat is moved along a rhumb line (GeographicLib) one second at a time.
#include <gtest/gtest.h>

#include <string.h>

#include <GeographicLib/Rhumb.hpp>
#include <mutex>
#include <vector>

#include "core/h_database.h"
#include "core/h_items.h"
#include "geo/nv_calc.h"
#include "geo/u_convert.h"
#include "kernel/l_kernel.h"
#include "navdata/navstore_fixture.h"
#include "navigation/t_nav_alarm.h"
#include "navigation/t_nav_mob.h"
#include "navigation/t_nav_route.h"
#include "navigation/t_nav_tick.h"
#include "navigation/t_nav_travel.h"
#include "route_support.h"

namespace {

constexpr double kLat = 45.0, kLon = 5.0;
constexpr float kSpeed = 3.09f; // metres per second, 6 knots

class NavStart : public NavStoreTest {
protected:
    static void SetUpTestSuite()
    {
        static std::once_flag once;
        std::call_once(once, [] {
            L_KERNEL_vInit();
            U_CONVERT_vInitialiseConversionUtility();
        });
    }
    void SetUp() override
    {
        NavStoreTest::SetUp();
        T_NAV_ROUTE_vInstall();
        T_NAV_ROUTE_vResetState();
        T_NAV_TICK_vInit();
        T_NAV_TICK_vSetMOBWaypoint(0xFFFF);
        T_NAV_ALARM_vInit();
        for (FOURCHARID id : {FCID_SNAO, FCID_CNDA})
            H_DATABASE_bUpdateEverythingFloat(id, 0.0f, P_NORMAL, D_DISTANCE, nullptr, DB_NEVER_EXPIRES);
        H_DATABASE_bUpdateEverythingFloat(FCID_SNAA, 20.0f, P_NORMAL, D_DISTANCE, nullptr, DB_NEVER_EXPIRES);
        H_DATABASE_bUpdateEverythingBoolean(FCID_SNCM, FALSE, P_NORMAL, D_UNKNOWN, nullptr, DB_NEVER_EXPIRES);
        H_DATABASE_bUpdateEverythingBoolean(FCID_CCNC, FALSE, P_NORMAL, D_UNKNOWN, nullptr, DB_NEVER_EXPIRES);
        now = 1600000000;
        At(kLat, kLon, 0.0);
    }
    void TearDown() override
    {
        T_NAV_TICK_vSetMOBWaypoint(0xFFFF);
        T_NAV_vEndNavigationNow();
        T_NAV_ROUTE_vResetState();
        NavStoreTest::TearDown();
    }

    U32 now = 0;
    double lat = kLat, lon = kLon, course = 0.0;

    void At(double la, double lo, double heading)
    {
        lat = la;
        lon = lo;
        course = heading;
        Publish();
    }
    void Publish()
    {
        POSITION pos = {lat, lon};
        POINT pt;
        ASSERT_TRUE(NV_bSucceeded(nv_DegrToMeter(&pos, &pt)));
        H_DATABASE_bUpdateEverythingS32(FCID_ILAT, pt.y, P_NORMAL, D_POSITION_LAT_MM, nullptr, DB_NEVER_EXPIRES);
        H_DATABASE_bUpdateEverythingS32(FCID_ILON, pt.x, P_NORMAL, D_POSITION_LON_MM, nullptr, DB_NEVER_EXPIRES);
        H_DATABASE_bUpdateEverythingFloat(FCID_ISOG, kSpeed, P_NORMAL, D_SPEED, nullptr, DB_NEVER_EXPIRES);
        H_DATABASE_bUpdateEverythingFloat(FCID_IHDG, (float)course, P_NORMAL, D_HEADING, nullptr, DB_NEVER_EXPIRES);
        H_DATABASE_bUpdateEverythingU32(FCID_IDTM, now, P_NORMAL, D_DATETIME, nullptr, DB_NEVER_EXPIRES);
    }
    // One second under way on the current course, then the tick.
    void Second()
    {
        double la = 0, lo = 0;
        GeographicLib::Rhumb::WGS84().Direct(lat, lon, course, kSpeed, la, lo);
        lat = la;
        lon = lo;
        ++now;
        Publish();
        T_NAV_vHandleUpdateTimer();
    }
    void Seconds(int n)
    {
        for (int i = 0; i < n; i++)
            Second();
    }
    // A stored waypoint this far (metres) along a rhumb course from a place.
    U16 WaypointFrom(double la, double lo, double metres, double heading, const char* name, double* pLat = nullptr,
                     double* pLon = nullptr)
    {
        double wl = 0, wo = 0;
        GeographicLib::Rhumb::WGS84().Direct(la, lo, heading, metres, wl, wo);
        if (pLat != nullptr) {
            *pLat = wl;
            *pLon = wo;
        }
        POSITION pos = {wl, wo};
        POINT pt;
        nv_DegrToMeter(&pos, &pt);
        return AddLinked(Wpt(name, pt.x, pt.y));
    }
    U16 Ahead(double metres, double heading, const char* name) { return WaypointFrom(lat, lon, metres, heading, name); }
    static bool Has(FOURCHARID id)
    {
        DB_DATA_TYPE v;
        return H_DATABASE_bFetch(id, &v, nullptr, nullptr) != FALSE;
    }
    static float Float(FOURCHARID id)
    {
        float v = -1.0f;
        EXPECT_TRUE(H_DATABASE_bFetchFloat(id, &v, nullptr, nullptr));
        return v;
    }
    static S32 S32Of(FOURCHARID id)
    {
        S32 v = -1;
        EXPECT_TRUE(H_DATABASE_bFetchS32(id, &v, nullptr, nullptr));
        return v;
    }
};

TEST_F(NavStart, SpeedMadeGoodOfAGoToIsTheBoatsSpeed)
{
    const U16 d = Ahead(2000, 0.0, "NORTH");
    T_NAV_vGoToWaypoint(d);
    ASSERT_EQ(S32Of(FCID_INIP), 1);
    Seconds(5);
    EXPECT_FALSE(Has(FCID_ISMG)) << "less than 6 s into the leg";
    Seconds(25);
    EXPECT_NEAR(Float(FCID_ISMG), kSpeed, 0.05);
    // Headed across the leg the boat makes less good.
    course = 60.0;
    Seconds(30);
    EXPECT_NEAR(Float(FCID_ISMG), kSpeed * (30 + 30 * cos(60.0 * M_PI / 180.0)) / 60.0, 0.05);
}

// Each leg is measured from where and when the boat began it.
TEST_F(NavStart, SpeedMadeGoodOfEachLegOfATravelledRoute)
{
    double aLat = 0, aLon = 0;
    const U16 a = WaypointFrom(kLat, kLon, 100, 0.0, "A", &aLat, &aLon);
    const U16 b = WaypointFrom(aLat, aLon, 1000, 90.0, "B");
    ROUTE r = Rte("TRIP", {a, b});
    const U16 slot = T_NAV_nAddRoute(&r);
    ASSERT_NE(slot, NAV_ID_NONE);
    T_NAV_vTravelSavedRoute(slot, 0, FALSE);
    ASSERT_EQ(S32Of(FCID_INIP), 1);

    // North to A: arrival hands over to the leg east after its five ticks.
    int s = 0;
    while (S32Of(FCID_INIP) == 1 && s++ < 120)
        Second();
    ASSERT_EQ(S32Of(FCID_INIP), 2);
    course = 90.0;
    Seconds(40);
    EXPECT_NEAR(Float(FCID_ISMG), kSpeed, 0.1);
}

TEST_F(NavStart, ElapsedTimeAndDistanceCountFromEachNewNavigation)
{
    const U16 d = Ahead(5000, 0.0, "NORTH");
    const U16 e = Ahead(5000, 90.0, "EAST");
    ROUTE r = Rte("TRIP", {e, d});
    const U16 slot = T_NAV_nAddRoute(&r);
    ASSERT_NE(slot, NAV_ID_NONE);
    struct Step {
        const char* what;
        void (*start)(U16 waypoint, U16 route);
    } const steps[] = {
        {"GoTo", [](U16 w, U16) { T_NAV_vGoToWaypoint(w); }},
        {"a stored route in place of it", [](U16, U16 rt) { T_NAV_vTravelSavedRoute(rt, 0, FALSE); }},
        {"a GoTo after the end", [](U16 w, U16) {
             T_NAV_vEndNavigationNow();
             T_NAV_vGoToWaypoint(w);
         }},
        {"man overboard", [](U16, U16) { T_NAV_vStartMOB(); }},
    };
    for (const Step& st : steps) {
        SCOPED_TRACE(st.what);
        Seconds(7); // whatever ran before, for a while
        st.start(d, slot);
        ASSERT_NE(S32Of(FCID_INIP), 0);
        Seconds(60);
        EXPECT_EQ(S32Of(FCID_IETM), 60);
        EXPECT_NEAR(Float(FCID_IDST), 59 * kSpeed, 1.0) << "from the first tick of the navigation";
    }
}

} // namespace
