// The speed task's once-a-second work, each iteration one second of the
// manual clock: the whole poll with the paddle wheel read from its device
// file and the speed over ground taken for the trip log; the trip step
// alone (a unit without the wheel, the speed from the GPS); and, as the
// yardstick, a bare loop over the same arithmetic (calibration, distance,
// whole seconds and leftover, average) on plain variables, the same clock
// step included.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "core/h_database.h"
#include "core/h_items.h"
#include "kernel/h_memory.h"
#include "kernel/l_clock.h"
#include "kernel/l_kernel.h"
#include "kernel/l_mbox.h"
#include "kernel/l_timer.h"
#include "platform/h_speed.h"
#include "platform/p_cmd_ids.h"
#include "platform/p_ids.h"
#include "sensors/t_speed_internal.h"

namespace {

std::string s_root;

// A fresh task on the manual clock, its poll timer given back so that only
// the benchmark polls, and its first speed already seen.
void StartTask(bool wheel)
{
    static bool once = false;
    if (!once) {
        once = true;
        L_KERNEL_vInit();
        L_CLOCK_UseManualClock(TRUE);
        char tmpl[] = "/tmp/bench_speed_XXXXXX";
        s_root = mkdtemp(tmpl);
        mkdir((s_root + "/dev").c_str(), 0755);
        setenv("TARROW_DEVROOT", s_root.c_str(), 1);
    }
    const std::string device = s_root + "/dev/paddlewheel";
    unlink(device.c_str());
    // A count that turns once (a valid reading), then holds: every later
    // poll reads the device and takes 0 m/s as the wheel's speed.
    auto count = [&](U32 n) {
        const int fd = open(device.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
        if (fd < 0 || write(fd, &n, sizeof n) != (ssize_t)sizeof n)
            abort();
        close(fd);
    };
    if (wheel)
        count(0);
    H_DATABASE_vInit();
    H_DATABASE_bUpdateEverythingU32(FCID_CCST, 3, P_NORMAL, D_UNKNOWN, nullptr, DB_NEVER_EXPIRES);
    H_DATABASE_bUpdateEverythingFloat(FCID_ISOG, 3.1f, P_NORMAL, D_SPEED, nullptr, DB_NEVER_EXPIRES);
    T_SPEED_vInit();
    L_TIMER_Release(tspeed::State().pPollTimer);
    tspeed::State().pPollTimer = nullptr;
    H_DATABASE_bUpdateValueS32(FCID_SCAS, 5, P_NORMAL);
    while (MsgHeader* m = L_MBOX_Receive(M_SPEED))
        T_SPEED_vHandleMessage(m);
    for (int i = 0; i < 3; i++) {
        if (wheel && i == 1)
            count(20);
        L_CLOCK_Advance(1000);
        T_SPEED_vPollSensor();
    }
    if (!tspeed::State().bSpeedDetected || tspeed::State().bWaterSpeedDetected != (wheel ? TRUE : FALSE))
        abort();
}

void BM_SpeedPoll(benchmark::State& state)
{
    StartTask(true);
    for (auto _ : state) {
        L_CLOCK_Advance(1000);
        T_SPEED_vPollSensor();
    }
    benchmark::DoNotOptimize(tspeed::State().fTimeLogDistance);
    state.counters["water"] = tspeed::State().bWaterSpeedDetected ? 1 : 0;
}
BENCHMARK(BM_SpeedPoll);

void BM_TripStep(benchmark::State& state)
{
    StartTask(false);
    for (auto _ : state) {
        L_CLOCK_Advance(1000);
        T_SPEED_vPollSensor();
    }
    benchmark::DoNotOptimize(tspeed::State().fTimeLogDistance);
}
BENCHMARK(BM_TripStep);

void BM_BareArithmetic(benchmark::State& state)
{
    StartTask(false);
    S32 calibration = 5;
    float water = 0.0f, speed = 3.1f, distance = 0.0f, average = 0.0f;
    U32 seconds = 0;
    TICKS stamp = (TICKS)L_CLOCK_qwGetTimeInMillis(), left = 0;
    for (auto _ : state) {
        L_CLOCK_Advance(1000);
        benchmark::DoNotOptimize(calibration);
        benchmark::DoNotOptimize(speed);
        water = water + (float)calibration * 0.01f * water;
        const TICKS now = (TICKS)L_CLOCK_qwGetTimeInMillis();
        const TICKS elapsed = now - stamp;
        stamp = now;
        left += elapsed;
        distance = (float)(distance + (double)speed * 0.001 * elapsed);
        seconds += left / 1000;
        left %= 1000;
        average = seconds != 0 ? (float)((double)distance / ((double)seconds + (double)left * 0.001)) : 0.0f;
        benchmark::DoNotOptimize(water);
        benchmark::DoNotOptimize(distance);
        benchmark::DoNotOptimize(average);
    }
}
BENCHMARK(BM_BareArithmetic);

} // namespace

BENCHMARK_MAIN();
