// Data dictionary fetch and update against a std::unordered_map of the same
// items under one mutex.
#include <benchmark/benchmark.h>

#include <mutex>
#include <unordered_map>
#include <vector>

#include "core/h_database.h"
#include "kernel/h_memory.h"
#include "platform/p_ids.h"

namespace {

// Keys are used in turn, so each benchmark cycles through all 200 items.
constexpr int kItems = 200;
// Subscriber s reads mailbox kFirstBox + s, so the largest argument, 10, uses kFirstBox through
// kFirstBox + 9.
constexpr MBOX kFirstBox = M_GATEWAY; // mailboxes no task reads in this program

std::vector<FOURCHARID> Keys()
{
    std::vector<FOURCHARID> keys;
    for (int i = 0; i < kItems; ++i)
        keys.push_back(MAKE_FOURCHARID('N', (char)('A' + i % 26), (char)('A' + i / 26 % 26), '0'));
    return keys;
}

void Fill(const std::vector<FOURCHARID>& keys, int subscribers)
{
    // Re-initialising the dictionary keeps items and subscriptions from one benchmark run out of
    // the next.
    H_DATABASE_vInit();
    for (FOURCHARID k : keys) {
        H_DATABASE_bUpdateEverythingU32(k, 1, P_NORMAL, D_UNSIGNED32, nullptr, 10);
        for (int s = 0; s < subscribers; ++s)
            H_DATABASE_bRegisterForDataWithConditions(k, kFirstBox + s, TRUE, FALSE, FALSE);
    }
}

void Drain(int subscribers)
{
    for (int s = 0; s < subscribers; ++s)
        while (MsgHeader* h = L_MBOX_Receive(kFirstBox + s))
            H_MEMORY_vDumpMail(h);
}

// The comparison point: the same keys in a hash map behind one mutex, with no subscribers and no
// messages.
struct Baseline {
    struct Item {
        U32 value;
        U32 priority;
    };
    std::mutex lock;
    std::unordered_map<FOURCHARID, Item> items;
};

void BM_DictionaryFetch(benchmark::State& state)
{
    auto keys = Keys();
    Fill(keys, (int)state.range(0));
    size_t i = 0;
    for (auto _ : state) {
        U32 v;
        BOOLEAN valid;
        benchmark::DoNotOptimize(H_DATABASE_bFetchU32(keys[i], &v, &valid, nullptr));
        benchmark::DoNotOptimize(v);
        // i wraps at keys.size(), so consecutive iterations go 0, 1, …, 199, 0.
        i = (i + 1) % keys.size();
    }
}
BENCHMARK(BM_DictionaryFetch)->Arg(0)->Arg(1)->Arg(10);

void BM_BaselineFetch(benchmark::State& state)
{
    auto keys = Keys();
    Baseline b;
    for (FOURCHARID k : keys)
        b.items[k] = {1, P_NORMAL};
    size_t i = 0;
    for (auto _ : state) {
        U32 v = 0;
        {
            std::lock_guard<std::mutex> g(b.lock);
            // find rather than operator[], so a fetch never inserts an item.
            auto it = b.items.find(keys[i]);
            if (it != b.items.end())
                v = it->second.value;
        }
        benchmark::DoNotOptimize(v);
        i = (i + 1) % keys.size();
    }
}
BENCHMARK(BM_BaselineFetch);

// Every update changes the value, so each subscriber gets a message; the
// loop also receives and frees them, as the subscribed tasks would.
void BM_DictionaryUpdate(benchmark::State& state)
{
    const int subscribers = (int)state.range(0);
    auto keys = Keys();
    Fill(keys, subscribers);
    size_t i = 0;
    U32 n = 0;
    for (auto _ : state) {
        // The update and the draining of every subscriber's mail are both timed, so the cost of
        // delivery grows with the argument 0, 1 or 10.
        benchmark::DoNotOptimize(H_DATABASE_bUpdateValueU32(keys[i], ++n, P_NORMAL));
        Drain(subscribers);
        i = (i + 1) % keys.size();
    }
}
BENCHMARK(BM_DictionaryUpdate)->Arg(0)->Arg(1)->Arg(10);

void BM_BaselineUpdate(benchmark::State& state)
{
    auto keys = Keys();
    Baseline b;
    for (FOURCHARID k : keys)
        b.items[k] = {1, P_NORMAL};
    size_t i = 0;
    U32 n = 0;
    for (auto _ : state) {
        {
            std::lock_guard<std::mutex> g(b.lock);
            // Every key was inserted before the loop, so operator[] here only finds.
            auto& item = b.items[keys[i]];
            // Every item is stored at P_NORMAL, so this test passes on each iteration and each one
            // writes.
            if (item.priority >= P_NORMAL) {
                item.value = ++n;
                item.priority = P_NORMAL;
            }
        }
        i = (i + 1) % keys.size();
    }
}
BENCHMARK(BM_BaselineUpdate);

} // namespace

BENCHMARK_MAIN();
