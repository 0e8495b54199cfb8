// AIS: decode + pool merge rate over a realistic mixed feed, the same with
// the collision recompute the parser runs after each merge, and the cost of
// one recompute over a full pool of 150 live targets.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "../tests/position/ais_encoder.h"
#include "core/h_database.h"
#include "kernel/l_kernel.h"
#include "kernel/l_mutex.h"
#include "geo/nv_calc.h"
#include "geo/u_convert.h"
#include "platform/p_ids.h"
#include "position/t_nmea_ais.h"

using namespace aistest;

namespace {

// Feed derives each vessel id as 244000000 + (i * 37 % kTargets). Because 37 and 150 share no
// factor, any 150 consecutive values of i give all 150 ids. So the feed names exactly 150 vessels,
// matching the pool size that BM_Recompute150 times.
constexpr int kTargets = 150;

// Every benchmark calls this. The static flag makes the first call do the kernel, conversion and
// database start-up, and makes each later call return at once, so all benchmarks share one
// database. The own-boat values are stored with no expiry so they stay valid however long a run
// lasts.
void InitOnce()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    L_KERNEL_vInit();
    U_CONVERT_vInitialiseConversionUtility();
    H_DATABASE_vInit();
    POSITION pos = {50.0, 4.0};
    POINT pt;
    // Converts 50 N 4 E into a map POINT. Its y is stored as the latitude in millimetres and its x
    // as the longitude.
    nv_DegrToMeter(&pos, &pt);
    H_DATABASE_bUpdateEverythingS32(FOURCC("ILAT"), pt.y, P_NORMAL, D_POSITION_LAT_MM, nullptr, DB_NEVER_EXPIRES);
    H_DATABASE_bUpdateEverythingS32(FOURCC("ILON"), pt.x, P_NORMAL, D_POSITION_LON_MM, nullptr, DB_NEVER_EXPIRES);
    H_DATABASE_bUpdateEverythingFloat(FOURCC("ISOG"), 3.0f, P_NORMAL, D_SPEED, nullptr, DB_NEVER_EXPIRES);
    H_DATABASE_bUpdateEverythingFloat(FOURCC("IHDG"), 45.0f, P_NORMAL, D_HEADING, nullptr, DB_NEVER_EXPIRES);
}

// 70 % class A positions, 10 % class B, 10 % two-sentence static data,
// 10 % message 24 parts A and B, over 150 vessels around the own boat.
std::vector<std::string> Feed()
{
    std::vector<std::string> out;
    for (int i = 0; i < 2000; ++i) {
        uint32_t mmsi = 244000000 + (uint32_t)(i * 37 % kTargets);
        // Example: i = 0 gives 49.9 N 3.91 E, and i = 49 gives 50.096 N. So the positions stay
        // within about 0.1 degree of the own boat.
        double lat = 50.0 + (i % 50 - 25) * 0.004, lon = 4.0 + (i % 30 - 15) * 0.006;
        // i % 10 picks the message kind. Values 0 to 6 give class A, 7 gives class B, 8 gives
        // static data and 9 gives message 24.
        int kind = i % 10;
        std::vector<std::string> s;
        if (kind < 7) {
            PosA a;
            a.mmsi = mmsi;
            a.lat = Raw(lat);
            a.lon = Raw(lon);
            // Speed runs from 50 to 199 and course from 0 to 3599 in the encoder's raw units.
            // Heading runs from 0 to 359.
            a.sog = 50 + i % 150;
            a.cog = i * 13 % 3600;
            a.hdg = i * 7 % 360;
            s = Sentences(Msg123(a));
        } else if (kind == 7) {
            PosB b;
            b.mmsi = mmsi;
            b.lat = Raw(lat);
            b.lon = Raw(lon);
            b.sog = 60;
            b.cog = 1200;
            s = Sentences(Msg18(b));
        } else if (kind == 8) {
            Static5 m;
            m.mmsi = mmsi;
            m.name = "VESSEL " + std::to_string(i);
            m.dest = "ANTWERP";
            m.type = 70;
            m.a = 100, m.b = 20, m.c = 10, m.d = 10;
            // This branch only runs when i % 10 is 8. So the second argument is always "8", and
            // because such i is even the third is always "B".
            s = Sentences(Msg5(m), std::to_string(i % 10), i % 2 ? "A" : "B");
        } else {
            // Here i % 20 is either 9 or 19. So message 24 alternates between part A (for example
            // i = 9) and part B (for example i = 19).
            s = i % 20 < 10 ? Sentences(Msg24A(mmsi, "SMALL ONE")) : Sentences(Msg24B(mmsi, 37, "SO1", 5, 3, 1, 1));
        }
        // A message may encode to several sentences, so the feed holds at least 2000 strings.
        out.insert(out.end(), s.begin(), s.end());
    }
    return out;
}

// Clears the pool and the multi-sentence assembly state, then decodes the whole feed once at time
// 1000. The timed loops therefore start from a pool that already holds the vessels. Each string is
// copied, so the decoder gets a writable buffer and the feed is left unchanged.
void Fill(AISPOOL* pool, const std::vector<std::string>& feed)
{
    ais_InitStruct(pool);
    ais_ResetAssembly();
    ULONG t = 1000;
    for (std::string s : feed) {
        unsigned a, b;
        ais_DecodeVDM(pool, &a, &b, s.data(), &t);
    }
}

// Times one decode and merge per iteration under the AIS data lock. The index wraps at the end of
// the feed, so two-sentence messages keep arriving in order.
void BM_DecodeMerge(benchmark::State& state)
{
    InitOnce();
    std::vector<std::string> feed = Feed();
    AISPOOL* pool = T_NMEA_pGetAisPool();
    Fill(pool, feed);
    std::vector<std::string> work = feed;
    size_t i = 0;
    ULONG t = 2000;
    for (auto _ : state) {
        std::string& s = work[i];
        // Restores the original text before each decode, so every pass sees the same input.
        s = feed[i]; // the decoder may edit nothing, but hand it a fresh copy as the parser does
        unsigned a, b;
        L_MUTEX_LockWait(RES_AIS_DATA);
        benchmark::DoNotOptimize(ais_DecodeVDM(pool, &a, &b, s.data(), &t));
        L_MUTEX_Unlock(RES_AIS_DATA);
        if (++i == feed.size())
            i = 0;
    }
    state.SetItemsProcessed(state.iterations());
    // Reports the pool size after the run, which shows how many targets the merges ended up
    // holding.
    state.counters["targets"] = pool->NumOfTargets;
}
BENCHMARK(BM_DecodeMerge);

// Like BM_DecodeMerge, but a decode that returns AIS_OK also triggers the collision recompute
// inside the same lock. Sentences that return anything else skip it.
void BM_DecodeMergeAndRecompute(benchmark::State& state)
{
    InitOnce();
    std::vector<std::string> feed = Feed();
    AISPOOL* pool = T_NMEA_pGetAisPool();
    Fill(pool, feed);
    size_t i = 0;
    ULONG t = 2000;
    for (auto _ : state) {
        std::string s = feed[i];
        unsigned a, b;
        L_MUTEX_LockWait(RES_AIS_DATA);
        if (ais_DecodeVDM(pool, &a, &b, s.data(), &t) == AIS_OK)
            T_NMEA_vAisCalculateCollisionValue();
        L_MUTEX_Unlock(RES_AIS_DATA);
        if (++i == feed.size())
            i = 0;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DecodeMergeAndRecompute);

// Times the collision recompute alone over the pool that Fill leaves behind. No lock is taken.
void BM_Recompute150(benchmark::State& state)
{
    InitOnce();
    AISPOOL* pool = T_NMEA_pGetAisPool();
    Fill(pool, Feed());
    for (auto _ : state)
        T_NMEA_vAisCalculateCollisionValue();
    state.counters["targets"] = pool->NumOfTargets;
}
BENCHMARK(BM_Recompute150);

// Stores the two alarm thresholds before filling the pool. It runs the recompute once outside the
// timing, so each timed sweep only tests the stored per-target results of all NumOfTargets
// entries.
void BM_AlarmSweep150(benchmark::State& state)
{
    InitOnce();
    H_DATABASE_bUpdateEverythingFloat(FOURCC("SCPA"), 0.5f, P_NORMAL, D_FLOAT, nullptr, DB_NEVER_EXPIRES);
    H_DATABASE_bUpdateEverythingU32(FOURCC("STCP"), 10, P_NORMAL, D_TIME, nullptr, DB_NEVER_EXPIRES);
    AISPOOL* pool = T_NMEA_pGetAisPool();
    Fill(pool, Feed());
    T_NMEA_vAisCalculateCollisionValue();
    for (auto _ : state)
        for (UINT k = 0; k < pool->NumOfTargets; ++k)
            benchmark::DoNotOptimize(T_NMEA_bAisHasAlarm(&pool->TargetStruct[k]));
}
BENCHMARK(BM_AlarmSweep150);

} // namespace

// Supplies main, which runs every benchmark registered above.
BENCHMARK_MAIN();
