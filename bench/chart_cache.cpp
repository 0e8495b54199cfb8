// Chart reads through the block cache against a buffered stdio read of the
// same file: the byte read that hits the memo is the one chart drawing makes
// millions of times.
#include <benchmark/benchmark.h>

#include <stdio.h>
#include <stdlib.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "chart/u_chart_cache.h"

namespace {

constexpr U32 FILE_SIZE = 8 * U_CHART_CACHE_BLOCK_SIZE;

struct ChartFile {
    std::string path;
    ChartFile()
    {
        path = std::string(P_tmpdir) + "/bench-chart-" + std::to_string(getpid()) + ".nv2";
        std::vector<unsigned char> bytes(FILE_SIZE);
        for (U32 i = 0; i < FILE_SIZE; i++)
            bytes[i] = (unsigned char)(i * 7 + 1);
        FILE* f = fopen(path.c_str(), "wb");
        fwrite(bytes.data(), 1, bytes.size(), f);
        fclose(f);
    }
    ~ChartFile() { unlink(path.c_str()); }
};

ChartFile& File()
{
    static ChartFile f;
    return f;
}

U32 OpenChart()
{
    U_CHART_CACHE_vInit();
    return U_CHART_CACHE_u32OpenChartFile(DEVICE_MOVINAND, File().path.c_str(), CHART_FILETYPE_NV2);
}

// Bytes of one block, again and again: every read a memo hit.
void BM_CacheReadByteMemoHit(benchmark::State& state)
{
    const U32 id = OpenChart();
    CHARTCONTEXT2 c = {(SINT)id, 0, CH2_READ_PLAIN};
    UINT sum = 0;
    for (auto _ : state) {
        c.Address = 0;
        for (int i = 0; i < 16000; i++) {
            UINT v;
            U_CHART_CACHE_eReadByte(&c, &v);
            sum += v;
        }
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations() * 16000);
}
BENCHMARK(BM_CacheReadByteMemoHit);

// The same with the memo hit inlined into the loop, as getc_unlocked is.
void BM_CacheReadByteInlineMemoHit(benchmark::State& state)
{
    const U32 id = OpenChart();
    CHARTCONTEXT2 c = {(SINT)id, 0, CH2_READ_PLAIN};
    UINT sum = 0;
    for (auto _ : state) {
        c.Address = 0;
        for (int i = 0; i < 16000; i++) {
            UINT v;
            U_CHART_CACHE_eReadByteInline(&c, &v);
            sum += v;
        }
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations() * 16000);
}
BENCHMARK(BM_CacheReadByteInlineMemoHit);

// The same through the engine's port (one call more).
void BM_PortReadByteMemoHit(benchmark::State& state)
{
    const U32 id = OpenChart();
    CHARTCONTEXT2 c = {(SINT)id, 0, CH2_READ_PLAIN};
    UINT sum = 0;
    for (auto _ : state) {
        c.Address = 0;
        for (int i = 0; i < 16000; i++) {
            UINT v;
            ch2_ReadByte(&c, &v);
            sum += v;
        }
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations() * 16000);
}
BENCHMARK(BM_PortReadByteMemoHit);

// The yardstick: getc_unlocked over the same 16,000 bytes of a buffered file.
void BM_GetcUnlocked(benchmark::State& state)
{
    FILE* f = fopen(File().path.c_str(), "rb");
    static char buf[U_CHART_CACHE_BLOCK_SIZE];
    setvbuf(f, buf, _IOFBF, sizeof buf);
    unsigned sum = 0;
    for (auto _ : state) {
        fseek(f, 0, SEEK_SET);
        for (int i = 0; i < 16000; i++)
            sum += (unsigned)getc_unlocked(f);
    }
    fclose(f);
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations() * 16000);
}
BENCHMARK(BM_GetcUnlocked);

// Words over all blocks: a block change every 8,192 reads.
void BM_CacheReadWordAcrossBlocks(benchmark::State& state)
{
    const U32 id = OpenChart();
    CHARTCONTEXT2 c = {(SINT)id, 0, CH2_READ_PLAIN};
    UINT sum = 0;
    for (auto _ : state) {
        c.Address = 0;
        for (U32 i = 0; i < FILE_SIZE / 2; i++) {
            UINT v;
            U_CHART_CACHE_eReadWord(&c, &v);
            sum += v;
        }
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations() * (FILE_SIZE / 2));
}
BENCHMARK(BM_CacheReadWordAcrossBlocks);

} // namespace

BENCHMARK_MAIN();
