// The navigation store at full capacity: start-up, one add and delete,
// sorted lists, a reorganisation and a garbage collection.
#include <benchmark/benchmark.h>

#include <stdlib.h>
#include <string.h>

#include <filesystem>
#include <string>

#include "core/h_database.h"
#include "core/h_items.h"
#include "kernel/l_kernel.h"
#include "navdata/t_nav_data.h"
#include "navdata/t_nav_group_data.h"
#include "navdata/t_nav_nvram_movinand.h"
#include "navdata/t_nav_twr.h"
#include "navdata/u_nav_track.h"

namespace {

// Empty until FillOnce makes the temporary directory, so a non-empty value marks the store as
// already built. Every benchmark here shares that one store.
std::string s_root;

// Gives a waypoint whose content follows from i alone. For i = 3: time 1500000003, point (2991,
// 1893), name "B00003".
WAYPOINT Wpt(U32 i, bool notShared)
{
    WAYPOINT w;
    memset(&w, 0, sizeof w);
    w.u8Status = WPT_STATUS_STORED;
    w.bWpNotShared = notShared;
    w.u32DateTime = 1500000000 + i;
    w.pt = POINT{(S32)(i * 997 % 2000000), (S32)(i * 631 % 1000000)};
    snprintf(w.sName, sizeof w.sName, "B%05u", i);
    return w;
}

// Builds a full store once: every route and track slot, waypoints until the
// table refuses, everything linked into the root.
void FillOnce()
{
    // Later benchmarks see what earlier ones left in the store, which is why BM_AddDeleteWaypoint
    // puts its waypoint back.
    if (!s_root.empty())
        return;
    char tmpl[] = "/tmp/tarrow-navbench-XXXXXX";
    s_root = mkdtemp(tmpl);
    L_KERNEL_vInit();
    H_DATABASE_vInit();
    H_DATABASE_bUpdateValueU32(FCID_CCST, 3, P_NORMAL);
    H_DATABASE_bUpdateValueU32(FCID_IDTM, 1600000000, P_NORMAL);
    T_NAV_NVRAM_vSetRoot(s_root.c_str());
    // Without the store's services every add is refused and the store stays empty.
    T_NAV_vSetServices(NULL);
    T_NAV_DATA_vInstallServices();
    T_NAV_GROUP_DATA_vResetModule();
    T_NAV_vInitTracksWaypointsRoutes();
    U16 root = T_NAV_GROUP_DATA_nGetRootGroup();
    // The first 60 waypoints are added as shared, before any route, so the routes have waypoints
    // to refer to.
    U16 first[60];
    for (U32 i = 0; i < 60; i++) {
        WAYPOINT w = Wpt(i, false);
        first[i] = T_NAV_nAddWaypoint(&w, TRUE);
        T_NAV_GROUP_DATA_bAddLink(root, first[i]);
    }
    // The TRUE call before the route adds and the FALSE call after them bracket those adds only.
    T_NAV_TWR_bDisableShareLockSeperator(TRUE);
    for (U32 r = 0; r < NAV_MAX_ROUTES; r++) {
        ROUTE rt;
        memset(&rt, 0, sizeof rt);
        rt.nCount = NAV_MAX_ROUTE_POINTS;
        rt.u32DateTime = 1500000000 + r;
        for (U32 p = 0; p < NAV_MAX_ROUTE_POINTS; p++)
            rt.anWaypoint[p] = first[(r + p) % 60];
        // The route's index plus NAV_ID_ROUTE_BASE is the id the group link takes.
        T_NAV_GROUP_DATA_bAddLink(root, (U16)(NAV_ID_ROUTE_BASE + T_NAV_u16RouteAdd(&rt)));
    }
    T_NAV_TWR_bDisableShareLockSeperator(FALSE);
    // One buffer is reused for every track and zeroed before each fill.
    static TRACK t;
    for (U32 k = 0; k < NAV_MAX_TRACKS; k++) {
        memset(&t, 0, sizeof t);
        for (U32 p = 0; p < TRACK_MAX_POINTS; p++)
            U_NAV_vAddTrackPoint(&t, POINT{(S32)(p * 7), (S32)(k * 100 + p % 50)}, 0, FALSE);
        U16 slot = T_NAV_nAddTrack(&t, 1500000000, NULL, FALSE);
        // A track's link id is the track base plus the unit id plus the slot.
        T_NAV_GROUP_DATA_bAddLink(root, (U16)(NAV_ID_TRACK_BASE + T_NAV_GROUP_DATA_u16Getu7UnitID() + slot));
    }
    // The remaining waypoints fill the table after the tracks, with every third one (i % 3 == 0)
    // not shared. The loop stops at the first refusal.
    for (U32 i = 60; i < NAV_MAX_WAYPOINTS; i++) {
        WAYPOINT w = Wpt(i, i % 3 == 0);
        U16 s = T_NAV_nAddWaypoint(&w, TRUE);
        if (s == NAV_ID_NONE)
            break;
        if (!T_NAV_GROUP_DATA_bAddLink(root, s)) {
            // A waypoint the root would not link is deleted again, so no unlinked waypoint is left
            // behind.
            T_NAV_bDeleteWaypoint(s, FALSE);
            break;
        }
    }
}

void BM_StartUp(benchmark::State& state)
{
    FillOnce();
    if (T_NAV_TWR_nGetWaypointCount() == 0) {
        state.SkipWithError("the store did not fill");
        return;
    }
    // Each iteration resets the group module and then reinitialises tracks, waypoints and routes
    // over the full store.
    for (auto _ : state) {
        T_NAV_GROUP_DATA_vResetModule();
        T_NAV_vInitTracksWaypointsRoutes();
    }
    state.counters["waypoints"] = T_NAV_TWR_nGetWaypointCount();
}
BENCHMARK(BM_StartUp)->Unit(benchmark::kMillisecond);

void BM_AddDeleteWaypoint(benchmark::State& state)
{
    FillOnce();
    // Make room for one.
    U16 victim = 100;
    // The content is copied before the delete, so the loop re-adds the same waypoint into the slot
    // that was freed.
    WAYPOINT saved = *T_NAV_pGetWaypoint(victim);
    T_NAV_GROUP_DATA_bRemoveLink(T_NAV_GROUP_DATA_nGetRootGroup(), victim);
    T_NAV_bDeleteWaypoint(victim, FALSE);
    for (auto _ : state) {
        U16 s = T_NAV_nAddWaypoint(&saved, TRUE);
        T_NAV_bDeleteWaypoint(s, FALSE);
    }
    // After timing, the waypoint is added and linked to the root again so the store is full for
    // later benchmarks. Its slot may differ from 100.
    U16 s = T_NAV_nAddWaypoint(&saved, TRUE);
    T_NAV_GROUP_DATA_bAddLink(T_NAV_GROUP_DATA_nGetRootGroup(), s);
}
BENCHMARK(BM_AddDeleteWaypoint)->Unit(benchmark::kMillisecond);

void BM_SortedList(benchmark::State& state)
{
    FillOnce();
    // Sized to the waypoint table, so any count fits. n reports the length of the last list.
    static U16 list[NAV_MAX_WAYPOINTS];
    U32 n = 0;
    for (auto _ : state)
        T_NAV_vGetSortedWaypoints((NAV_WPT_SORT_ORDER)state.range(0), &n, list, FALSE, FALSE);
    state.counters["entries"] = n;
}
BENCHMARK(BM_SortedList)->Arg(NAV_WPT_SORT_BY_NAME)->Arg(NAV_WPT_SORT_BY_DISTANCE)->Unit(benchmark::kMillisecond);

void BM_Reorganise(benchmark::State& state)
{
    FillOnce();
    for (auto _ : state)
        T_NAV_TWR_vStatisticWaypointStore(FALSE);
}
BENCHMARK(BM_Reorganise)->Unit(benchmark::kMillisecond);

// A reorganisation that has work to do: a not-shared waypoint right above the
// highest shared one is moved to the top and the references follow it.
void BM_ReorganiseMove(benchmark::State& state)
{
    FillOnce();
    WAYPOINT w = Wpt(99999, true);
    snprintf(w.sName, sizeof w.sName, "MOVEME");
    for (auto _ : state) {
        state.PauseTiming();
        T_NAV_TWR_vStatisticWaypointStore(TRUE);
        // The slot right above the highest shared index must be free: a highest index of 59 means
        // slot 60.
        U32 at = (U32)T_NAV_s16GetMaxShareWaypointIndex() + 1;
        if (at >= NAV_MAX_WAYPOINTS || T_NAV_pGetWaypoint(at)->u8Status != WPT_STATUS_FREE) {
            state.SkipWithError("no free slot above the shared range");
            break;
        }
        // Wpt(99999, true) makes a not-shared waypoint, which is planted here and renamed so it
        // can be found afterwards.
        T_NAV_vSaveWaypoint(at, &w, FALSE, FALSE);
        T_NAV_TWR_vStatisticWaypointStore(TRUE);
        state.ResumeTiming();
        T_NAV_TWR_vStatisticWaypointStore(FALSE);
        state.PauseTiming();
        // Every stored "MOVEME" is deleted, wherever the pass moved it, so each iteration starts
        // from the same store.
        for (U32 s = 0; s < NAV_MAX_WAYPOINTS; s++)
            if (T_NAV_pGetWaypoint(s)->u8Status == WPT_STATUS_STORED && strcmp(T_NAV_pGetWaypoint(s)->sName, "MOVEME") == 0)
                T_NAV_bDeleteWaypoint(s, FALSE);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ReorganiseMove)->Unit(benchmark::kMillisecond);

void BM_GarbageCollection(benchmark::State& state)
{
    FillOnce();
    for (auto _ : state)
        T_NAV_GROUP_DATA_vScanGroupForGarbageCollection(T_NAV_GROUP_DATA_nGetRootGroup());
}
BENCHMARK(BM_GarbageCollection)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
