// Chart reads through the block cache against a buffered stdio read of the
// same file: the byte read that hits the memo is the one chart drawing makes
// millions of times. Then a full walk of a dense chart card (every map, layer,
// feature, coordinate run and attribute), cold and warm.
#include <benchmark/benchmark.h>

#include <stdio.h>
#include <stdlib.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "chart/u_chart_cache.h"
#include "chartengine/ch2_attr.h"
#include "chartengine/ch2_feature.h"
#include "chartengine/ch2_layer.h"
#include "chartengine/ch2_map.h"
#include "chartengine/ch2_vector.h"
#include "chartengine/ch2_zoom.h"

#include <cstring>

namespace {

// The file spans exactly eight cache blocks. The across-blocks word walk therefore changes block
// every U_CHART_CACHE_BLOCK_SIZE / 2 reads, and the miss benchmark loads eight blocks per
// iteration.
constexpr U32 FILE_SIZE = 8 * U_CHART_CACHE_BLOCK_SIZE;

// A temporary chart file holding a fixed byte pattern. Its name carries the process id, so two
// benchmark processes running at once write different files.
struct ChartFile {
    std::string path;
    ChartFile()
    {
        path = std::string(P_tmpdir) + "/bench-chart-" + std::to_string(getpid()) + ".nv2";
        // Byte i is i * 7 + 1 cut to 8 bits: i = 36 gives 253 and i = 37 gives 260, kept as 4.
        // Neighbouring bytes differ, so the sums change with every read.
        std::vector<unsigned char> bytes(FILE_SIZE);
        for (U32 i = 0; i < FILE_SIZE; i++)
            bytes[i] = (unsigned char)(i * 7 + 1);
        FILE* f = fopen(path.c_str(), "wb");
        fwrite(bytes.data(), 1, bytes.size(), f);
        fclose(f);
    }
    // The file is unlinked when the static instance in File() is destroyed at program exit.
    ~ChartFile() { unlink(path.c_str()); }
};

// The function-local static writes the file on the first call only, and every benchmark here
// shares it.
ChartFile& File()
{
    static ChartFile f;
    return f;
}

// Every caller gets its handle after a fresh U_CHART_CACHE_vInit, so no benchmark opens onto the
// cache state that an earlier one left behind.
U32 OpenChart()
{
    U_CHART_CACHE_vInit();
    return U_CHART_CACHE_u32OpenChartFile(DEVICE_MOVINAND, File().path.c_str(), CHART_FILETYPE_NV2);
}

// 16,000 bytes of one block, again and again: every read a memo hit.
template <ERRORCODE (*Read)(CHARTCONTEXT2*, UINT*)> void ReadBlockBytes(benchmark::State& state)
{
    const U32 id = OpenChart();
    CHARTCONTEXT2 c = {(SINT)id, 0, CH2_READ_PLAIN};
    UINT sum = 0;
    for (auto _ : state) {
        // The reads advance c.Address, so it is rewound on each iteration. That keeps all 16,000
        // reads inside the first block, which is 16,384 bytes (8,192 words of two bytes).
        c.Address = 0;
        for (int i = 0; i < 16000; i++) {
            UINT v;
            Read(&c, &v);
            sum += v;
        }
    }
    // Keeping the sum alive after the loop stops the compiler from dropping the reads whose
    // results are never used otherwise.
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations() * 16000);
}

void BM_CacheReadByteMemoHit(benchmark::State& state) { ReadBlockBytes<U_CHART_CACHE_eReadByte>(state); }
BENCHMARK(BM_CacheReadByteMemoHit);

// The same with the memo hit inlined into the loop, as getc_unlocked is.
void BM_CacheReadByteInlineMemoHit(benchmark::State& state) { ReadBlockBytes<U_CHART_CACHE_eReadByteInline>(state); }
BENCHMARK(BM_CacheReadByteInlineMemoHit);

// The same through the engine's port (one call more).
void BM_PortReadByteMemoHit(benchmark::State& state) { ReadBlockBytes<ch2_ReadByte>(state); }
BENCHMARK(BM_PortReadByteMemoHit);

// The yardstick: getc_unlocked over the same 16,000 bytes of a buffered file.
void BM_GetcUnlocked(benchmark::State& state)
{
    // setvbuf is called before any read, as stdio requires. It gives the stream a buffer of one
    // cache block, so both sides refill in units of the same size. The buffer is static so that it
    // outlives the stream until fclose.
    FILE* f = fopen(File().path.c_str(), "rb");
    static char buf[U_CHART_CACHE_BLOCK_SIZE];
    setvbuf(f, buf, _IOFBF, sizeof buf);
    unsigned sum = 0;
    for (auto _ : state) {
        // Rewinding makes every iteration read the same first 16,000 bytes that the cache
        // benchmarks read.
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
        // FILE_SIZE / 2 reads cover the whole file once per iteration, as each read advances the
        // address by two bytes.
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

// Longs and words inside one block: memo hits.
void BM_PortReadLongMemoHit(benchmark::State& state)
{
    const U32 id = OpenChart();
    CHARTCONTEXT2 c = {(SINT)id, 0, CH2_READ_PLAIN};
    UINT32 sum = 0;
    for (auto _ : state) {
        c.Address = 0;
        // The address is rewound on each iteration, so the 4,000 reads start from the first byte
        // of the first block every time.
        for (int i = 0; i < 4000; i++) {
            UINT32 v;
            ch2_ReadLong(&c, &v);
            sum += v;
        }
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations() * 4000);
}
BENCHMARK(BM_PortReadLongMemoHit);

// Bytes of two blocks in turn: every read a cache hit that misses the memo.
void BM_PortReadByteCacheHit(benchmark::State& state)
{
    const U32 id = OpenChart();
    CHARTCONTEXT2 c = {(SINT)id, 0, CH2_READ_PLAIN};
    UINT sum = 0;
    for (auto _ : state) {
        for (U32 i = 0; i < 16000; i++) {
            UINT v;
            // Even i reads block 0 at offset i, and odd i reads block 1 at offset i. For example,
            // i = 2 reads address 2, and i = 3 reads U_CHART_CACHE_BLOCK_SIZE + 3. The offsets
            // stay below 16,000, so only those two blocks are touched, and they alternate on every
            // read.
            c.Address = (i & 1) * U_CHART_CACHE_BLOCK_SIZE + i;
            ch2_ReadByte(&c, &v);
            sum += v;
        }
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations() * 16000);
}
BENCHMARK(BM_PortReadByteCacheHit);

// One byte of each block of a freshly opened file: every read a miss (a 16 KiB load).
void BM_PortReadByteMiss(benchmark::State& state)
{
    for (auto _ : state) {
        // The reinitialise and reopen are kept out of the timing. Only the eight first-touch reads
        // of the fresh open are measured.
        state.PauseTiming();
        const U32 id = OpenChart();
        state.ResumeTiming();
        CHARTCONTEXT2 c = {(SINT)id, 0, CH2_READ_PLAIN};
        for (U32 b = 0; b < FILE_SIZE / U_CHART_CACHE_BLOCK_SIZE; b++) {
            UINT v;
            // b runs from 0 to 7, so each read is the first byte of a different block.
            c.Address = b * U_CHART_CACHE_BLOCK_SIZE;
            ch2_ReadByte(&c, &v);
            benchmark::DoNotOptimize(v);
        }
    }
    state.SetItemsProcessed(state.iterations() * (FILE_SIZE / U_CHART_CACHE_BLOCK_SIZE));
}
BENCHMARK(BM_PortReadByteMiss);

// The floor: memcpy of the whole file's bytes.
void BM_FloorMemcpyFile(benchmark::State& state)
{
    std::vector<unsigned char> a(FILE_SIZE, 1), b(FILE_SIZE);
    for (auto _ : state) {
        std::memcpy(b.data(), a.data(), FILE_SIZE);
        benchmark::DoNotOptimize(b.data());
    }
    // The result is reported as bytes per second, to compare with the cache's read rates.
    state.SetBytesProcessed(state.iterations() * FILE_SIZE);
}
BENCHMARK(BM_FloorMemcpyFile);

// The dense card, written once by the fixture writer.
struct DenseCard {
    std::string dir, nv2;
    // The card is written by running the Python fixture writer. A failure is only reported, and
    // the later open and walk then meet whatever the folder holds.
    DenseCard()
    {
        dir = std::string(P_tmpdir) + "/bench-dense-" + std::to_string(getpid());
        std::string cmd = "python3 " TARROW_SOURCE_DIR "/tools/chartcard.py --maps 2 --dense 40000 " + dir + " >/dev/null";
        if (system(cmd.c_str()) != 0)
            fprintf(stderr, "bench: the fixture writer failed\n");
        // This is the chart file inside the folder tree that the writer lays out under dir.
        nv2 = dir + "/RUDIRARA/CHARTS/TESTCARD.NV2";
    }
    ~DenseCard()
    {
        // The whole fixture tree is removed when the static instance in Dense() is destroyed at
        // program exit.
        std::string cmd = "rm -rf " + dir;
        if (system(cmd.c_str()) != 0)
            fprintf(stderr, "bench: %s left behind\n", dir.c_str());
    }
};

DenseCard& Dense()
{
    static DenseCard d;
    return d;
}

// Counts for one walk of the card, reported as benchmark counters.
struct WalkCount {
    long features = 0, runs = 0, attributes = 0;
};

// Every feature of a layer with its attributes and coordinate runs.
ERRORCODE WalkFeatures(MAPCONTEXT2* m, LAYERCONTEXT2* l, WalkCount* n)
{
    // The contexts are static, so one instance of each is reused across all calls. The function is
    // therefore not re-entrant. Each context is cleared at the point where its walk starts.
    static FEATURECONTEXT2 f;
    static ATTRIBUTEINFO2 a;
    static VECTORCONTEXT2 v;
    static MAPDATA2 d;
    std::memset(&f, 0, sizeof f);
    for (;;) {
        // Flags 0 passes no CH2_FEATURE_FILTER_* bits, unlike the filtered walk in
        // chart_render.cpp.
        ERRORCODE e = ch2_GetFeature(m, l, &f, 0);
        // Only END_OF_FEATURES ends a layer normally. Any other status except success is returned
        // as a failure.
        if (e == CH2_STATUS_END_OF_FEATURES)
            return CH2_STATUS_SUCCESS;
        if (e != CH2_STATUS_SUCCESS)
            return e;
        n->features++;
        // k == 0 asks for the first attribute and later calls ask for the next one. The cap of 64
        // bounds the loop if neither end status arrives.
        for (int k = 0; k < 64; k++) {
            ERRORCODE ea = ch2_GetAttribute(m, &f, &a, k == 0);
            // NO_ATTRIBUTES can come on the first call and NO_MORE_ATTRIBUTES on a later one.
            // Either ends the loop without an error.
            if (ea == CH2_STATUS_NO_MORE_ATTRIBUTES || ea == CH2_STATUS_NO_ATTRIBUTES)
                break;
            if (CH2_bIsError(ea))
                return ea;
            n->attributes++;
        }
        int kind = f.usRecordTypeOfFeature;
        // Record types from point through soundings, and relations, are counted with their
        // attributes but are not walked for coordinate runs.
        if ((kind >= CH2_RECORD_POINT && kind <= CH2_RECORD_SOUNDINGS) || kind == CH2_RECORD_RELATION)
            continue;
        std::memset(&v, 0, sizeof v);
        // The guard caps one feature at 100,000 vector calls, so a layer state that never reaches
        // an end cannot hang the benchmark.
        for (int guard = 0; guard < 100000; guard++) {
            // The count is cleared before each call, so a count still at 0 afterwards means the
            // call returned no coordinates.
            d.iCount = 0;
            e = ch2_GetVector(m, l, &f, &v, &d);
            if (CH2_bIsError(e))
                return e;
            n->runs++;
            // The walk stops at end of record. It also stops on an empty return, unless the layer
            // reports BUFFER_RETURNED2, in which case it keeps calling.
            if (l->usCurrentState == LAYERSTATE_ENDOF_RECORD2 ||
                (d.iCount == 0 && l->usCurrentState != LAYERSTATE_BUFFER_RETURNED2))
                break;
        }
    }
}

ERRORCODE WalkCard(U32 id, WalkCount* n)
{
    CHARTCONFIG2 cfg{(SINT)id, FALSE, 2};
    // The directory is given the 16 static headers as its storage. The map loop below is bounded
    // by dir.iNumOfMaps as the load leaves it.
    static MAPHEADER2 headers[16];
    MAPDIRECTORY2 dir{0, 16, headers};
    SINT count = 0;
    ERRORCODE e = ch2_LoadMapDirectory(&cfg, &dir, &count);
    if (CH2_bIsError(e))
        return e;
    for (SINT i = 0; i < dir.iNumOfMaps; i++) {
        const MAPHEADER2& h = headers[i];
        if (!ch2_IsMapUsable(&h))
            continue;
        // A single static map context is reused for each map. It is zeroed and cleared before the
        // map's header is set.
        static MAPCONTEXT2 m;
        std::memset(&m, 0, sizeof m);
        ch2_ClearMapHeader(&m);
        ch2_SetMapHeader(&m, &h);
        // Zoom is set at the map's largest scale for a 1024 x 768 view. The view corners then span
        // the map's whole extent before ch2_CalcChartView derives the chart view from them.
        ch2_CalcMapZoom(&m, h.iMaxScale, 1024, 768);
        m.sMapView.sPointRightTop = POINT{(S32)h.slResolutionX, (S32)h.slResolutionY};
        m.sMapView.sLeftBottomInMM = POINT{(S32)h.slLeftInMercatorMeters, (S32)h.slBottomInMercatorMeters};
        m.sMapView.sRightTopInMM = POINT{(S32)h.slRightInMercatorMeters, (S32)h.slTopInMercatorMeters};
        ch2_CalcChartView(&m);
        m.sVideoSize = {1024, 768};
        static LAYERCONTEXT2 l;
        std::memset(&l, 0, sizeof l);
        for (int k = 0;; k++) {
            // The first call passes 1 and later calls pass 0. NO_MORE_LAYERS ends the map's
            // layers.
            e = ch2_GetLayer(&m, &l, k == 0 ? 1 : 0);
            if (e == CH2_STATUS_NO_MORE_LAYERS)
                break;
            // WalkFeatures runs only when the layer call succeeded, and e is overwritten with its
            // result, so either failure is the one returned.
            if (CH2_bIsError(e) || CH2_bIsError(e = WalkFeatures(&m, &l, n)))
                return e;
        }
    }
    return CH2_STATUS_SUCCESS;
}

void Walk(benchmark::State& state, bool cold)
{
    const std::string& path = Dense().nv2;
    U_CHART_CACHE_vInit();
    U32 id = U_CHART_CACHE_u32OpenChartFile(DEVICE_MOVINAND, path.c_str(), CHART_FILETYPE_NV2);
    WalkCount n;
    for (auto _ : state) {
        // A cold walk closes and reopens the chart inside the timed loop, so each iteration pays
        // for the reopen and for the loads that follow it. A warm walk reuses the blocks the first
        // iteration loaded.
        if (cold) {
            U_CHART_CACHE_vCloseChartFile(id);
            id = U_CHART_CACHE_u32OpenChartFile(DEVICE_MOVINAND, path.c_str(), CHART_FILETYPE_NV2);
        }
        // The counts are reset on each iteration, so the counters report a single walk rather than
        // a running total.
        n = WalkCount{};
        ERRORCODE e = WalkCard(id, &n);
        if (CH2_bIsError(e)) {
            state.SkipWithError("walk failed");
            break;
        }
    }
    U_CHART_CACHE_STATS st{};
    U_CHART_CACHE_vGetStats(&st);
    state.counters["features"] = (double)n.features;
    state.counters["runs"] = (double)n.runs;
    state.counters["attributes"] = (double)n.attributes;
    // kIsRate divides the value by the elapsed time. For example, 50,000 features per walk over 10
    // iterations taking 2 s reports 250,000 per second.
    state.counters["features_per_s"] =
        benchmark::Counter((double)n.features * (double)state.iterations(), benchmark::Counter::kIsRate);
    // These are the cache's totals read once after every iteration has run, not the figures for a
    // single walk.
    state.counters["loads"] = (double)st.u32Loads;
    state.counters["evictions"] = (double)st.u32Evictions;
}

void BM_WalkDenseCardCold(benchmark::State& state) { Walk(state, true); }
BENCHMARK(BM_WalkDenseCardCold)->Unit(benchmark::kMillisecond);

void BM_WalkDenseCardWarm(benchmark::State& state) { Walk(state, false); }
BENCHMARK(BM_WalkDenseCardWarm)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
