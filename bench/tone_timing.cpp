// Tone timing on the real clock: the tone task plays each standard pattern
// into an in-memory beeper (the recording hook, nothing opened) and every
// pulse edge is compared with the pattern's nominal time after the request.
// The peer is a bare thread that sleeps to the same edge schedule with
// clock_nanosleep on absolute deadlines and records its own edges. The
// first edge of a play (at once after the request) is reported apart, as
// the latency from request to sound.
//
// Usage: bench_tone_timing [repetitions per pattern, default 20]
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

#include "core/h_database.h"
#include "core/h_items.h"
#include "kernel/h_memory.h"
#include "kernel/l_kernel.h"
#include "kernel/l_log.h"
#include "kernel/l_mbox.h"
#include "kernel/l_task.h"
#include "platform/h_tone.h"
#include "platform/p_cmd_ids.h"
#include "platform/p_ids.h"
#include "platform/p_options.h"
#include "sensors/t_tone_internal.h"

namespace {

U64 NowNs()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (U64)ts.tv_sec * 1000000000ull + (U64)ts.tv_nsec;
}

// The nominal edges of a pattern in ns after its start, as the sequencer
// plays them: a silence of 0 lasts 1 ms, the gap between bursts follows the
// last silence.
std::vector<U64> Nominal(const TONE_BURST* p)
{
    std::vector<U64> t;
    U64 ms = 0;
    for (S32 b = 0; b < p->s32RepeatCount; b++) {
        if (b > 0)
            ms += p->ticksSpaceBetweenBurstDuration;
        for (U32 i = 0; i < p->u32NumPulses; i++) {
            t.push_back(ms * 1000000ull);
            ms += p->tone[i].ticksToneDuration;
            t.push_back(ms * 1000000ull);
            ms += p->tone[i].ticksSpaceDuration == 0 ? 1 : p->tone[i].ticksSpaceDuration;
        }
    }
    t.push_back(ms * 1000000ull); // the pattern is over
    return t;
}

// The in-memory beeper: edge times as the tone task makes them.
struct Beeper {
    std::mutex m;
    std::condition_variable cv;
    std::vector<U64> edges;
} g_beeper;

void Record(U32, U32)
{
    const U64 now = NowNs();
    std::lock_guard<std::mutex> g(g_beeper.m);
    g_beeper.edges.push_back(now);
    g_beeper.cv.notify_all();
}

struct Errors {
    std::vector<double> us;      // absolute errors of the timed edges
    std::vector<double> firstUs; // request to first edge
    void Add(const std::vector<U64>& edges, U64 t0, const std::vector<U64>& nominal)
    {
        // The first edge follows the request at once; it is counted apart.
        for (size_t i = 1; i < edges.size() && i + 1 < nominal.size(); i++)
            us.push_back(std::fabs((double)(S64)(edges[i] - t0 - nominal[i])) / 1000.0);
        if (!edges.empty())
            firstUs.push_back((double)(edges[0] - t0) / 1000.0);
    }
};

double Mean(const std::vector<double>& v)
{
    double s = 0;
    for (double x : v)
        s += x;
    return v.empty() ? 0 : s / (double)v.size();
}

double Percentile(std::vector<double> v, double p)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, (size_t)(p * (double)(v.size() - 1) + 0.5))];
}

void StartToneTask()
{
    opt_nolog = TRUE;
    opt_notone = TRUE; // nothing opened: the hook is the beeper
    L_KERNEL_vInit();
    H_DATABASE_vInit();
    // Silent at start, so no start-up beep overlaps the first pattern.
    H_DATABASE_bUpdateEverythingU32(FCID_STMD, TONE_MODE_ALARMS_ONLY, P_NORMAL, D_UNKNOWN, nullptr,
                                    DB_NEVER_EXPIRES);
    L_MBOX_DefineSema(M_TONE, SEMA_MBOX_TONE);
    H_TONE_vSetRecorder(Record);
    L_TASK_SetEntry(TONETASK, T_TONE_vMain);
    L_TASK_Start(TONETASK);
    U32 mbox = 0;
    while (!H_DATABASE_bFetchValidU32(FCID_TTON, &mbox))
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// One play through the task; waits for every edge and the pattern's end.
void PlayOnce(TONE_SEQUENCE id, const std::vector<U64>& nominal, Errors* e)
{
    const size_t n = nominal.size() - 1;
    {
        std::lock_guard<std::mutex> g(g_beeper.m);
        g_beeper.edges.clear();
    }
    auto* m = new (H_MEMORY_pvMalloc(sizeof(MSG_PLAY_TONE))) MSG_PLAY_TONE();
    m->header.Cmd = CMD_ID_PLAY_TONE;
    m->StandardToneID = id;
    m->bAlarmTone = TRUE;
    const U64 t0 = NowNs();
    L_MBOX_Send(M_TONE, &m->header.msghdr, 3, 0);
    std::vector<U64> edges;
    {
        std::unique_lock<std::mutex> g(g_beeper.m);
        g_beeper.cv.wait_for(g, std::chrono::seconds(10), [&] { return g_beeper.edges.size() >= n; });
        edges = g_beeper.edges;
    }
    e->Add(edges, t0, nominal);
    // The pattern's last silence, so the next request finds it idle.
    std::this_thread::sleep_for(std::chrono::nanoseconds(nominal[n] - nominal[n - 1] + 2000000));
}

// The peer: absolute deadlines, its own edges.
void PeerOnce(const std::vector<U64>& nominal, Errors* e)
{
    const size_t n = nominal.size() - 1;
    std::vector<U64> edges;
    edges.reserve(n);
    const U64 t0 = NowNs();
    for (size_t i = 0; i < n; i++) {
        const U64 due = t0 + nominal[i];
        timespec ts = {(time_t)(due / 1000000000ull), (long)(due % 1000000000ull)};
        while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) != 0) {
        }
        edges.push_back(NowNs());
    }
    e->Add(edges, t0, nominal);
    std::this_thread::sleep_for(std::chrono::nanoseconds(nominal[n] - nominal[n - 1] + 2000000));
}

void Report(const char* name, const Errors& e)
{
    printf("%-28s edges %5zu  mean %8.1f us  p99 %8.1f us  max %8.1f us  first edge mean %7.1f us\n", name,
           e.us.size(), Mean(e.us), Percentile(e.us, 0.99), Percentile(e.us, 1.0), Mean(e.firstUs));
}

} // namespace

int main(int argc, char** argv)
{
    const int reps = argc > 1 ? atoi(argv[1]) : 20;
    StartToneTask();
    Errors task, peer;
    std::vector<Errors> perTone(NUM_STANDARD_TONES);
    for (U32 id = TONE_TEST; id < NUM_STANDARD_TONES; id++) {
        const std::vector<U64> nominal = Nominal(T_TONE_pStandardTone((TONE_SEQUENCE)id));
        for (int r = 0; r < reps; r++) {
            Errors one;
            PlayOnce((TONE_SEQUENCE)id, nominal, &one);
            for (Errors* e : {&task, &perTone[id]}) {
                e->us.insert(e->us.end(), one.us.begin(), one.us.end());
                e->firstUs.insert(e->firstUs.end(), one.firstUs.begin(), one.firstUs.end());
            }
        }
    }
    std::thread([&] {
        for (U32 id = TONE_TEST; id < NUM_STANDARD_TONES; id++) {
            const std::vector<U64> nominal = Nominal(T_TONE_pStandardTone((TONE_SEQUENCE)id));
            for (int r = 0; r < reps; r++)
                PeerOnce(nominal, &peer);
        }
    }).join();
    printf("tone timing, %d plays of each standard pattern, absolute edge error against nominal:\n", reps);
    for (U32 id = TONE_TEST; id < NUM_STANDARD_TONES; id++) {
        char name[40];
        snprintf(name, sizeof name, "  tone task, tone %u", id);
        Report(name, perTone[id]);
    }
    Report("tone task, all patterns", task);
    Report("peer (clock_nanosleep abs)", peer);
    const double ratio = Mean(peer.us) > 0 ? Mean(task.us) / Mean(peer.us) : 0;
    printf("mean error ratio task/peer %.2f (goal <= 2.0), task mean %.3f ms (goal < 2 ms)\n", ratio,
           Mean(task.us) / 1000.0);
    return 0;
}
