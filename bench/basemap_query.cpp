// The base-map point query of the information screen (25 pixels) on the
// writer's dense file set: at a buoy on the deepest level (leaf tiles), the
// same buoy from a coarser level (position refined through the finer tiles),
// and a miss that searches the four tiles round a corner.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "basemap/zuz_quillon_interface.h"
#include "basemap/zuz_quillon_query.h"

namespace {

struct DenseSet {
    bool ok = false;
    ZuzFileH handle = nullptr;
};

DenseSet& Dense()
{
    static DenseSet set;
    static bool tried = false;
    if (tried)
        return set;
    tried = true;
    char dir[] = "/tmp/bench_basemap_query_XXXXXX";
    if (mkdtemp(dir) == nullptr)
        return set;
    std::string cmd = std::string("python3 ") + TARROW_SOURCE_DIR "/tools/zuzwriter.py " + dir + " --dense > /dev/null";
    if (std::system(cmd.c_str()) != 0)
        return set;
    std::string base = std::string(dir) + "/zadadar.zuz";
    if (!ZuzFile_Check(base.data()))
        return set;
    set.handle = ZuzFile_Open(base.data());
    set.ok = set.handle != nullptr;
    return set;
}

// One of the dense set's buoys (0.004 S of the writer's boat).
constexpr double kBuoyLat = 50.0 - 0.004, kBuoyLon = -1.0;

void Query(benchmark::State& state, double lat, double lon, int ppmmm)
{
    DenseSet& set = Dense();
    if (!set.ok) {
        state.SkipWithError("no dense file set");
        return;
    }
    U_CHART_GENERIC_ChartInstance_VBTestChartData inst = {};
    inst.zuzFile = set.handle;
    inst.nPixelsPerMMM = ppmmm;
    U32 found = 0;
    for (auto _ : state) {
        ZuzFile_ChartInfo(&inst, lat, lon, 25);
        found = inst.nQueryItemCount;
        ZuzFile_FreeChartInfo(&inst);
    }
    state.counters["items"] = found;
}

void BM_QueryLeafLevel16(benchmark::State& state) { Query(state, kBuoyLat + 0.00005, kBuoyLon, 262144); }
void BM_QueryRefinedFromLevel13(benchmark::State& state) { Query(state, kBuoyLat + 0.00005, kBuoyLon, 32768); }
void BM_QueryMissLevel16(benchmark::State& state) { Query(state, 50.0 + 0.0005, -1.0 + 0.0005, 262144); }

BENCHMARK(BM_QueryLeafLevel16)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_QueryRefinedFromLevel13)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_QueryMissLevel16)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
