// Travel of stored routes and the cursor's express upkeep. (1) One cursor key
// repeat over a full store (3,000 slots, 50 routes of 50 points): the move,
// the snap search for the waypoint under the cursor, and the count of the
// stored routes through it with their express entries; the keyboard scans
// every 25 ms, the goal is under 1 ms. (2) The active route built for a
// 50-point travel and its distance to finish summed over the legs, against
// GeographicLib's rhumb inverse over the same legs.
#include <benchmark/benchmark.h>

#include <stdlib.h>
#include <string.h>

#include <GeographicLib/Rhumb.hpp>
#include <string>
#include <vector>

#include "core/h_database.h"
#include "core/h_items.h"
#include "geo/nv_calc.h"
#include "geo/u_convert.h"
#include "kernel/l_kernel.h"
#include "navdata/t_nav_data.h"
#include "navdata/t_nav_group_data.h"
#include "navdata/t_nav_nvram_movinand.h"
#include "navdata/t_nav_twr.h"
#include "navigation/t_nav_cursor.h"
#include "navigation/t_nav_route.h"
#include "navigation/t_nav_tick.h"
#include "navigation/t_nav_travel.h"
#include "ui/u_view.h"

namespace {

constexpr int kRoutes = 50, kPoints = 50;

void PutS(FOURCHARID id, S32 v) { H_DATABASE_bUpdateEverythingS32(id, v, P_NORMAL, D_UNKNOWN, nullptr, DB_NEVER_EXPIRES); }
void PutU(FOURCHARID id, U32 v) { H_DATABASE_bUpdateEverythingU32(id, v, P_NORMAL, D_UNKNOWN, nullptr, DB_NEVER_EXPIRES); }
void PutF(FOURCHARID id, float v) { H_DATABASE_bUpdateEverythingFloat(id, v, P_NORMAL, D_UNKNOWN, nullptr, DB_NEVER_EXPIRES); }
void PutB(FOURCHARID id, BOOLEAN v) { H_DATABASE_bUpdateEverythingBoolean(id, v, P_NORMAL, D_UNKNOWN, nullptr, DB_NEVER_EXPIRES); }

POINT Map(double lat, double lon)
{
    POSITION p{lat, lon};
    POINT pt{0, 0};
    nv_DegrToMeter(&p, &pt);
    return pt;
}

struct World {
    std::vector<U16> routes;       // the 50 stored routes
    std::vector<POSITION> travel;  // the travelled route's points in degrees
    U16 shared = NAV_ID_NONE;      // the waypoint every route passes
    POINT sharedPt{0, 0};
};

U16 Add(POINT pt)
{
    WAYPOINT w;
    memset(&w, 0, sizeof w);
    w.u8Status = WPT_STATUS_STORED;
    w.pt = pt;
    return T_NAV_nAddWaypoint(&w, TRUE);
}

World& TheWorld()
{
    static World w = [] {
        World out;
        L_KERNEL_vInit();
        H_DATABASE_vInit();
        U_CONVERT_vInitialiseConversionUtility();
        char tmpl[] = "/tmp/bench_navtravel_XXXXXX";
        const std::string root = mkdtemp(tmpl);
        T_NAV_NVRAM_vSetRoot(root.c_str());
        T_NAV_DATA_vInstallServices();
        T_NAV_GROUP_DATA_vResetModule();
        T_NAV_vInitTracksWaypointsRoutes();
        PutU(FCID_CCST, 3);
        PutU(FCID_IDTM, 1700000000);
        // 50 routes of 50 points on a grid around 45N 5E, each through one
        // shared waypoint (its 25th point).
        out.sharedPt = Map(45.25, 5.25);
        out.shared = Add(out.sharedPt);
        for (int r = 0; r < kRoutes; ++r) {
            ROUTE rt;
            memset(&rt, 0, sizeof rt);
            rt.nCount = kPoints;
            for (int i = 0; i < kPoints; ++i) {
                const double lat = 45.0 + 0.01 * i, lon = 5.0 + 0.01 * r;
                rt.anWaypoint[i] = i == 25 ? out.shared : Add(Map(lat, lon));
                if (r == 0)
                    out.travel.push_back(i == 25 ? POSITION{45.25, 5.25} : POSITION{lat, lon});
            }
            out.routes.push_back(T_NAV_nAddRoute(&rt));
        }
        // The rest of the store, far away.
        for (int n = 0; Add(Map(-30.0 + 0.001 * n, -60.0)) != NAV_ID_NONE; ++n) {
        }
        PutS(FCID_CVEW, CHART_VIEW_PRIORITY);
        PutS(FCID_CVAS, SPLIT_FULL_WINDOW);
        PutS(FCID_ICPM, 1 << 16); // 16 map metres a pixel
        PutS(FCID_ILAT, out.sharedPt.y - 2000);
        PutS(FCID_ILON, out.sharedPt.x);
        PutF(FCID_IHDG, 0.0f);
        PutS(FCID_CCRT, -1);
        return out;
    }();
    return w;
}

// One repeat of the held cursor key near the shared waypoint, then the
// release's snap and the express entries of what is under the cursor.
void BM_CursorUpkeepFullStore(benchmark::State& state)
{
    World& w = TheWorld();
    U32 count = 2;
    for (auto _ : state) {
        PutB(FCID_ICAC, TRUE);
        PutS(FCID_ICLT, w.sharedPt.y - 40);
        PutS(FCID_ICLN, w.sharedPt.x);
        PutF(FCID_ICHD, 0.0f);
        T_NAV_vHandleCursor(CURSOR_UP, count, KEY_DOWN);
        const U16 under = T_NAV_nFindNearbyWaypoint(w.sharedPt, 160, 200, 0);
        T_NAV_vUpdateCursorWaypoint(under);
        benchmark::DoNotOptimize(under);
        count = count < 10 ? count + 1 : 2;
    }
    S32 routes[5];
    state.counters["routes_under_cursor"] = (double)T_NAV_vGetRoutesUsingWaypoint(w.shared, routes);
    state.counters["waypoints"] = (double)T_NAV_TWR_nGetWaypointCount();
}
BENCHMARK(BM_CursorUpkeepFullStore);

// The active route of a 50-point travel built from the boat (at its first
// point, so no new slot is taken) and its distance to finish.
void BM_TravelBuild50AndDistanceToFinish(benchmark::State& state)
{
    World& w = TheWorld();
    const ROUTE* r = T_NAV_pGetRoute(w.routes[0]);
    const POINT first = T_NAV_pGetWaypoint(r->anWaypoint[0])->pt;
    PutS(FCID_ILAT, first.y);
    PutS(FCID_ILON, first.x);
    double total = 0.0;
    for (auto _ : state) {
        T_NAV_vTravelMemoryRoute(r, 0, FALSE);
        const NAV_ACTIVE_ROUTE* a = T_NAV_pGetCurrentRoute();
        total = 0.0;
        for (U32 k = 1; k < a->nCount; ++k) {
            double brg = 0.0, metres = 0.0;
            T_NAV_TICK_bBearingDistance(&T_NAV_pGetWaypoint(a->anWaypoint[k - 1])->pt,
                                        &T_NAV_pGetWaypoint(a->anWaypoint[k])->pt, &brg, &metres);
            total += metres;
        }
        benchmark::DoNotOptimize(total);
    }
    state.counters["points"] = (double)T_NAV_pGetCurrentRoute()->nCount;
    state.counters["finish_m"] = total;
}
BENCHMARK(BM_TravelBuild50AndDistanceToFinish);

// The distance to finish alone over the active route just built.
void BM_DistanceToFinish50(benchmark::State& state)
{
    World& w = TheWorld();
    const ROUTE* r = T_NAV_pGetRoute(w.routes[0]);
    const POINT first = T_NAV_pGetWaypoint(r->anWaypoint[0])->pt;
    PutS(FCID_ILAT, first.y);
    PutS(FCID_ILON, first.x);
    T_NAV_vTravelMemoryRoute(r, 0, FALSE);
    const NAV_ACTIVE_ROUTE* a = T_NAV_pGetCurrentRoute();
    double total = 0.0;
    for (auto _ : state) {
        total = 0.0;
        for (U32 k = 1; k < a->nCount; ++k) {
            double brg = 0.0, metres = 0.0;
            T_NAV_TICK_bBearingDistance(&T_NAV_pGetWaypoint(a->anWaypoint[k - 1])->pt,
                                        &T_NAV_pGetWaypoint(a->anWaypoint[k])->pt, &brg, &metres);
            total += metres;
        }
        benchmark::DoNotOptimize(total);
    }
    state.counters["finish_m"] = total;
}
BENCHMARK(BM_DistanceToFinish50);

// The peer: the same 50 legs' rhumb distances summed with GeographicLib.
void BM_GeographicLibRhumbLegs50(benchmark::State& state)
{
    World& w = TheWorld();
    const GeographicLib::Rhumb& rh = GeographicLib::Rhumb::WGS84();
    const POSITION boat = w.travel[0];
    double total = 0.0;
    for (auto _ : state) {
        total = 0.0;
        POSITION from = boat;
        for (const POSITION& to : w.travel) {
            double s12 = 0.0, azi = 0.0;
            rh.Inverse(from.lat, from.lon, to.lat, to.lon, s12, azi);
            total += s12;
            from = to;
        }
        benchmark::DoNotOptimize(total);
    }
    state.counters["finish_m"] = total;
}
BENCHMARK(BM_GeographicLibRhumbLegs50);

} // namespace

BENCHMARK_MAIN();
