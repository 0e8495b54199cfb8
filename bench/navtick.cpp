// The navigation tick: one whole tick while navigating a 50-point route
// with 150 AIS targets in the pool and a live-track point appended, which
// must stay far below its one-second period; the same tick with the speed
// task at work (its poll run beside each tick, as each second of the unit
// runs both; then the task on its own thread, polling once a second, while
// the ticks run), which must stay within 5% of the tick alone; and the
// bearing-and-distance
// pairs the tick is built on, with GeographicLib's rhumb inverse on the same
// pairs as a yardstick.
#include <benchmark/benchmark.h>

#include <cstdio>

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
#include "navdata/u_nav_track.h"
#include "navigation/t_nav_alarm.h"
#include "navigation/t_nav_route.h"
#include "navigation/t_nav_tick.h"
#include "kernel/h_memory.h"
#include "kernel/l_mbox.h"
#include "kernel/l_task.h"
#include "kernel/l_timer.h"
#include "platform/p_cmd_ids.h"
#include "platform/p_ids.h"
#include "position/t_nmea_ais.h"
#include "sensors/t_speed_internal.h"

#include <chrono>
#include <new>
#include <thread>


namespace {

constexpr int kRoutePoints = 50;
constexpr int kAisTargets = 150;

POINT Map(double lat, double lon)
{
    POSITION p{lat, lon};
    POINT pt{0, 0};
    nv_DegrToMeter(&p, &pt);
    return pt;
}

void PutF(FOURCHARID id, float v) { H_DATABASE_bUpdateEverythingFloat(id, v, P_NORMAL, D_UNKNOWN, nullptr, DB_NEVER_EXPIRES); }
void PutU(FOURCHARID id, U32 v) { H_DATABASE_bUpdateEverythingU32(id, v, P_NORMAL, D_UNKNOWN, nullptr, DB_NEVER_EXPIRES); }
void PutS(FOURCHARID id, S32 v) { H_DATABASE_bUpdateEverythingS32(id, v, P_NORMAL, D_UNKNOWN, nullptr, DB_NEVER_EXPIRES); }
void PutB(FOURCHARID id, BOOLEAN v) { H_DATABASE_bUpdateEverythingBoolean(id, v, P_NORMAL, D_UNKNOWN, nullptr, DB_NEVER_EXPIRES); }

std::string s_root;

void SetUpWorld()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    L_KERNEL_vInit();
    H_DATABASE_vInit();
    U_CONVERT_vInitialiseConversionUtility();
    char tmpl[] = "/tmp/bench_navtick_XXXXXX";
    s_root = mkdtemp(tmpl);
    T_NAV_NVRAM_vSetRoot(s_root.c_str());
    T_NAV_DATA_vInstallServices();
    T_NAV_GROUP_DATA_vResetModule();
    T_NAV_vInitTracksWaypointsRoutes();
    T_NAV_ALARM_vInit();
    T_NAV_TICK_vInit();

    static ROUTE stored;
    ROUTE* r = &stored;
    memset(r, 0, sizeof *r);
    r->nCount = kRoutePoints;
    for (int i = 0; i < kRoutePoints; ++i) {
        WAYPOINT w;
        memset(&w, 0, sizeof w);
        w.u8Status = WPT_STATUS_STORED;
        w.pt = Map(45.0 + 0.01 * i, 5.0 + 0.004 * (i % 3));
        r->anWaypoint[i] = T_NAV_nAddWaypoint(&w, TRUE);
    }
    POINT o = T_NAV_pGetWaypoint(r->anWaypoint[0])->pt, d = T_NAV_pGetWaypoint(r->anWaypoint[1])->pt;
    double trk = 0.0;
    nv_RouteAngle(&o, &d, &trk);
    U32 now = 1700000000;
    PutU(FCID_IDTM, now);
    PutU(FCID_CCST, 3);
    PutF(FCID_ITRK, (float)trk);
    PutF(FCID_SNAO, 100.0f);
    PutF(FCID_SNAA, 20.0f);
    PutB(FCID_SNCM, FALSE);
    PutB(FCID_CCNC, FALSE);
    PutF(FCID_CNDA, 0.0f);
    PutF(FCID_ISOG, 5.0f);
    PutF(FCID_IHDG, 10.0f);
    PutB(FCID_SAIS, TRUE);
    PutF(FCID_SCPA, 0.2f);
    PutU(FCID_STCP, 10);
    // Navigation along the stored route through the active-route module, from
    // a fix just south of its first point.
    PutS(FCID_ILAT, o.y - 100);
    PutS(FCID_ILON, o.x);
    if (!T_NAV_bGoToRouteRecord(r))
        fprintf(stderr, "bench: the route did not start\n");
    T_NAV_TICK_vStartNavigation(&o, now);

    AISPOOL* pool = T_NMEA_pGetAisPool();
    ais_InitStruct(pool);
    for (int i = 0; i < kAisTargets; ++i) {
        ais_DeviceInfo& t = pool->TargetStruct[pool->NumOfTargets++];
        memset(&t, 0, sizeof t);
        t.aisInfo.validTarget = TRUE;
        t.aisInfo.MMSI = 200000000u + (ULONG)i;
        t.aisInfo.Latitude = 44.9 + 0.002 * i;
        t.aisInfo.Longitude = 5.05;
        t.aisInfo.Sog = 8.0;
        t.aisInfo.Cog = 270.0;
        t.aisInfo.CPA = 1.0;
        t.aisInfo.TCPA = 12.0;
        t.aisInfo.validityFlag[SHIPPOS_FLAG_INDEX] = TRUE;
        t.ReceiveLastTime = (S32)now;
    }
}

TRACK s_liveTrack;

// Ticks as the navigation task runs them; `beside` runs after each.
template <typename Beside> void RunTicks(benchmark::State& state, Beside beside)
{
    SetUpWorld();
    U_NAV_vClearTrack(&s_liveTrack.sHeader);
    U32 now = 1700000000;
    POINT boat = Map(45.001, 5.0);
    AISPOOL* pool = T_NMEA_pGetAisPool();
    for (auto _ : state) {
        // The boat creeps up the first leg and the clock runs; the AIS
        // targets keep reporting so the pool stays full.
        ++now;
        boat.y += 3;
        PutU(FCID_IDTM, now);
        PutS(FCID_ILAT, boat.y);
        PutS(FCID_ILON, boat.x);
        for (UINT i = 0; i < pool->NumOfTargets; ++i)
            pool->TargetStruct[i].ReceiveLastTime = (S32)now;
        T_NAV_vHandleUpdateTimer();
        U_NAV_vAddTrackPoint(&s_liveTrack, boat, 1234, FALSE);
        beside();
    }
    state.counters["ais"] = (double)pool->NumOfTargets;
    state.counters["route"] = (double)T_NAV_pGetCurrentRoute()->nCount;
}

void BM_NavTick(benchmark::State& state)
{
    RunTicks(state, [] {});
}
BENCHMARK(BM_NavTick);

// The speed task's state on this thread, its first speed (the fix's) seen;
// its own timer given back, so only the benchmark polls.
void BM_NavTickAndSpeedPoll(benchmark::State& state)
{
    SetUpWorld();
    static bool started = false;
    if (!started) {
        started = true;
        T_SPEED_vInit();
        L_TIMER_Release(tspeed::State().pPollTimer);
        tspeed::State().pPollTimer = nullptr;
        tspeed::State().bSystemRunning = TRUE;
        T_SPEED_vPollSensor();
    }
    RunTicks(state, [] { T_SPEED_vPollSensor(); });
    state.counters["speed"] = tspeed::State().bSpeedDetected ? 1 : 0;
}
BENCHMARK(BM_NavTickAndSpeedPoll);

// The speed task on its own thread, polling once a second on the real clock
// and writing its items while the ticks run.
void BM_NavTickWithSpeedTask(benchmark::State& state)
{
    SetUpWorld();
    static bool started = false;
    if (!started) {
        started = true;
        tspeed::ResetState();
        L_MBOX_DefineSema(M_SPEED, SEMA_MBOX_SPEED);
        L_TASK_SetEntry(SPEEDTASK, T_SPEED_vMain);
        L_TASK_Start(SPEEDTASK);
        auto* m = new (H_MEMORY_pvMalloc(sizeof(GENERIC_MESSAGE))) GENERIC_MESSAGE();
        m->Cmd = CMD_ID_RUN_SYSTEM;
        L_MBOX_Send(M_SPEED, &m->msghdr, 3, 0);
        // Its first poll: the speed seen, the trip log from then on.
        for (int i = 0; i < 300 && !tspeed::State().bSpeedDetected; i++)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    RunTicks(state, [] {});
    state.counters["speed"] = tspeed::State().bSpeedDetected ? 1 : 0;
}
BENCHMARK(BM_NavTickWithSpeedTask)->MinTime(3.0);

struct Pair {
    POINT a, b;
    POSITION pa, pb;
};

const std::vector<Pair>& Pairs()
{
    static std::vector<Pair> v = [] {
        std::vector<Pair> out(4096);
        U32 seed = 11;
        auto next = [&](double span, double base) {
            seed = seed * 1664525u + 1013904223u;
            return base + (double)(seed >> 8) / (1u << 24) * span;
        };
        for (Pair& p : out) {
            p.pa = {next(140.0, -70.0), next(358.0, -179.0)};
            p.pb = {p.pa.lat + next(2.0, -1.0), p.pa.lon + next(2.0, -1.0)};
            if (p.pb.lon > 180.0)
                p.pb.lon -= 360.0;
            p.a = Map(p.pa.lat, p.pa.lon);
            p.b = Map(p.pb.lat, p.pb.lon);
        }
        return out;
    }();
    return v;
}

void BM_BearingDistance(benchmark::State& state)
{
    SetUpWorld();
    const auto& pairs = Pairs();
    size_t i = 0;
    for (auto _ : state) {
        const Pair& p = pairs[i++ & 4095];
        double b, d;
        benchmark::DoNotOptimize(T_NAV_TICK_bBearingDistance(&p.a, &p.b, &b, &d));
        benchmark::DoNotOptimize(d);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BearingDistance);

void BM_GeographicLibRhumbInverse(benchmark::State& state)
{
    const auto& pairs = Pairs();
    const GeographicLib::Rhumb& rh = GeographicLib::Rhumb::WGS84();
    size_t i = 0;
    for (auto _ : state) {
        const Pair& p = pairs[i++ & 4095];
        double s, azi;
        rh.Inverse(p.pa.lat, p.pa.lon, p.pb.lat, p.pb.lon, s, azi);
        benchmark::DoNotOptimize(s);
        benchmark::DoNotOptimize(azi);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_GeographicLibRhumbInverse);

} // namespace

BENCHMARK_MAIN();
