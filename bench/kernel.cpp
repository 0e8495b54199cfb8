// Kernel exchanges against the same exchange over bare pthread primitives:
// mailbox request/acknowledge round trip, semaphore ping-pong, and pool
// allocation against the C library's allocator.
#include <benchmark/benchmark.h>

#include <pthread.h>
#include <stdlib.h>

#include <atomic>
#include <thread>
#include <vector>

#include "kernel/h_memory.h"
#include "kernel/l_kernel.h"
#include "kernel/l_log.h"
#include "kernel/l_mbox.h"
#include "kernel/l_sema.h"
#include "kernel/l_task.h"
#include "platform/p_cmd_ids.h"
#include "platform/p_ids.h"

namespace {

// BENCH_MBOX is bound to BENCH_MBOX_SEMA once at init. REPLY is the semaphore each send names for
// its acknowledgement. PING and PONG carry the two directions of the ping-pong.
constexpr MBOX BENCH_MBOX = M_DOWNRIGGER;
constexpr SEMA BENCH_MBOX_SEMA = SEMA_FUSION_4;
constexpr SEMA REPLY = SEMA_FUSION_5;
constexpr SEMA PING = SEMA_FUSION_6, PONG = SEMA_FUSION_7;
constexpr CMD_ID STOP = CMD_ID_SHUTDOWN;

void InitKernelOnce()
{
    // The lambda runs only when this static is first initialised, so the kernel and the mailbox
    // binding are set up once however many benchmarks call this. Logging is switched off before
    // the kernel starts.
    static bool done = [] {
        opt_nolog = TRUE;
        L_KERNEL_vInit();
        // ReceiverTask waits on this semaphore and only then reads the mailbox, so sends to
        // BENCH_MBOX must raise it.
        L_MBOX_DefineSema(BENCH_MBOX, BENCH_MBOX_SEMA);
        return true;
    }();
    (void)done;
}

// The usual task loop: wait, drain the mailbox, dispose of each message.
void ReceiverTask()
{
    // The wait list ends with a 0 entry.
    const SEMA list[] = {BENCH_MBOX_SEMA, 0};
    for (;;) {
        L_SEMA_WaitMultiple(list);
        // One wake can cover several sends, so the mailbox is drained until it returns null.
        while (MsgHeader* m = L_MBOX_Receive(BENCH_MBOX)) {
            // The command is read before the message goes to H_MEMORY_vDumpMail, because after
            // that the receiver does not touch it.
            bool stop = ((GENERIC_MESSAGE*)m)->Cmd == STOP;
            H_MEMORY_vDumpMail(m);
            if (stop)
                return;
        }
    }
}

void BM_MailboxRoundTrip(benchmark::State& state)
{
    InitKernelOnce();
    L_TASK_SetEntry(SPEEDTASK, ReceiverTask);
    // Nobody would answer the requests of a task that did not start.
    if (L_TASK_Start(SPEEDTASK) != 0) {
        state.SkipWithError("the receiving task did not start");
        return;
    }
    // One pool message is reused for every timed send. The same message then carries STOP before
    // it is freed.
    auto* msg = (GENERIC_MESSAGE*)H_MEMORY_pvMalloc(sizeof(GENERIC_MESSAGE));
    msg->Cmd = CMD_ID_NEW_DATA;
    for (auto _ : state)
        L_MBOX_SendWait(BENCH_MBOX, &msg->msghdr, 3, REPLY);
    // STOP makes ReceiverTask return, so a later run can start SPEEDTASK again with a new loop.
    msg->Cmd = STOP;
    L_MBOX_SendWait(BENCH_MBOX, &msg->msghdr, 3, REPLY);
    H_MEMORY_vFree(msg);
}
// The work is split across two threads, so wall time is measured; the calling thread's CPU time
// alone would miss the receiver.
BENCHMARK(BM_MailboxRoundTrip)->UseRealTime();

// The same request and acknowledgement with one mutex and two conditions.
struct BareExchange {
    pthread_mutex_t m = PTHREAD_MUTEX_INITIALIZER;
    pthread_cond_t request = PTHREAD_COND_INITIALIZER;
    pthread_cond_t reply = PTHREAD_COND_INITIALIZER;
    // A non-null slot is a pending request; the receiver clears it and sets acked as the reply.
    void* slot = nullptr;
    bool acked = false;
    bool stop = false;
};

void BM_BareRoundTrip(benchmark::State& state)
{
    BareExchange x;
    std::thread receiver([&] {
        pthread_mutex_lock(&x.m);
        for (;;) {
            // The loop re-checks the predicate because pthread_cond_wait can wake spuriously.
            while (!x.slot && !x.stop)
                pthread_cond_wait(&x.request, &x.m);
            if (x.stop)
                break;
            x.slot = nullptr;
            x.acked = true;
            pthread_cond_signal(&x.reply);
        }
        pthread_mutex_unlock(&x.m);
    });
    int payload = 0;
    for (auto _ : state) {
        pthread_mutex_lock(&x.m);
        x.slot = &payload;
        // acked is cleared before the request is signalled, so a true left from the last round
        // cannot end this wait early.
        x.acked = false;
        pthread_cond_signal(&x.request);
        while (!x.acked)
            pthread_cond_wait(&x.reply, &x.m);
        pthread_mutex_unlock(&x.m);
    }
    pthread_mutex_lock(&x.m);
    // stop is set under the mutex and the request is signalled, so a receiver blocked in its wait
    // sees it and breaks out.
    x.stop = true;
    pthread_cond_signal(&x.request);
    pthread_mutex_unlock(&x.m);
    receiver.join();
}
BENCHMARK(BM_BareRoundTrip)->UseRealTime();

std::atomic<bool> s_pongStop{false};
void PongTask()
{
    for (;;) {
        L_SEMA_Wait(PING);
        // stop is read before PONG is raised. The main thread stores it before its final PING, so
        // the answer to that PING is the task's last.
        const bool stop = s_pongStop.load();
        L_SEMA_Signal(PONG);
        if (stop)
            return;
    }
}

// Signal -> wake, both ways per iteration.
void BM_SemaPingPong(benchmark::State& state)
{
    InitKernelOnce();
    s_pongStop = false;
    // Both semaphores are reset before the task starts, so no signal left from an earlier run is
    // counted.
    L_SEMA_SetPending(PING);
    L_SEMA_SetPending(PONG);
    L_TASK_SetEntry(INFOTASK, PongTask);
    if (L_TASK_Start(INFOTASK) != 0) {
        state.SkipWithError("the answering task did not start");
        return;
    }
    for (auto _ : state) {
        L_SEMA_Signal(PING);
        L_SEMA_Wait(PONG);
    }
    // The answer to the stop shows the task has taken its last PING, so the
    // next run's reset of the semaphores cannot strand it.
    s_pongStop = true;
    L_SEMA_Signal(PING);
    L_SEMA_Wait(PONG);
}
BENCHMARK(BM_SemaPingPong)->UseRealTime();

struct BareFlag {
    pthread_mutex_t m = PTHREAD_MUTEX_INITIALIZER;
    pthread_cond_t c = PTHREAD_COND_INITIALIZER;
    // set works as a one-shot flag that Wait consumes. A Signal made before Wait is not lost, and
    // two Signals before one Wait count as one.
    bool set = false;
    void Signal()
    {
        pthread_mutex_lock(&m);
        set = true;
        pthread_cond_signal(&c);
        pthread_mutex_unlock(&m);
    }
    void Wait()
    {
        pthread_mutex_lock(&m);
        while (!set)
            pthread_cond_wait(&c, &m);
        set = false;
        pthread_mutex_unlock(&m);
    }
};

void BM_BarePingPong(benchmark::State& state)
{
    BareFlag ping, pong;
    std::atomic<bool> stop{false};
    std::thread t([&] {
        for (;;) {
            ping.Wait();
            // The final ping wakes the thread into this check. It returns without a pong, and the
            // main thread only joins.
            if (stop.load())
                return;
            pong.Signal();
        }
    });
    for (auto _ : state) {
        ping.Signal();
        pong.Wait();
    }
    stop = true;
    ping.Signal();
    t.join();
}
BENCHMARK(BM_BarePingPong)->UseRealTime();

void BM_PoolAllocFree(benchmark::State& state)
{
    InitKernelOnce();
    U32 size = (U32)state.range(0);
    for (auto _ : state) {
        void* p = H_MEMORY_pvMalloc(size);
        benchmark::DoNotOptimize(p);
        H_MEMORY_vFree(p);
    }
}
BENCHMARK(BM_PoolAllocFree)->Arg(32)->Arg(300)->Arg(4000);

void BM_MallocFree(benchmark::State& state)
{
    size_t size = (size_t)state.range(0);
    for (auto _ : state) {
        void* p = malloc(size);
        benchmark::DoNotOptimize(p);
        free(p);
    }
}
BENCHMARK(BM_MallocFree)->Arg(32)->Arg(300)->Arg(4000);

// A pool half full, as in a running system: the lowest free block is found
// past the blocks in use.
void BM_PoolAllocFreeHalfFull(benchmark::State& state)
{
    InitKernelOnce();
    std::vector<void*> held;
    // The 2000 blocks stay held through the whole timed loop and are freed only afterwards, so
    // every timed allocation sees the same occupied blocks.
    for (int i = 0; i < 2000; i++)
        held.push_back(H_MEMORY_pvMalloc(32));
    for (auto _ : state) {
        void* p = H_MEMORY_pvMalloc(32);
        benchmark::DoNotOptimize(p);
        H_MEMORY_vFree(p);
    }
    for (void* p : held)
        H_MEMORY_vFree(p);
}
BENCHMARK(BM_PoolAllocFreeHalfFull);

} // namespace

BENCHMARK_MAIN();
