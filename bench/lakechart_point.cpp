// Texts at a point of a lake chart, as the chart display asks for them under
// the cursor (25 pixels round the point, every line read, listing ended):
// on a contour (found at the point's own pixel), in open water far from any
// contour (every diagonal probe made, the range kept), and the tracer's
// depth at a point. Four-level card of 256-pixel tiles, read cache warm.
#include <benchmark/benchmark.h>

#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "lakechart/chart_lib.h"
#include "lakechart/cl_geodesy.h"
#include "lakechart/cl_point.h"

namespace {

// Finest level: 8 x 8 cells of 250 m, 256 pixels (0.977 m per pixel), in
// 64-pixel blocks; the 5 ft contour block is the second of the bottom row.
constexpr double kMpp = 250.0 / 256;
constexpr double kContourE = 500093, kContourN = 5500031;
constexpr double kWaterE = 500031, kWaterN = 5500031;

struct Card {
    std::string root;
    std::vector<unsigned char> heap = std::vector<unsigned char>(7 * 800 * 480);
    ClInstanceHandle inst = nullptr;
    Card()
    {
        root = std::string(P_tmpdir) + "/bench-lakepoint-" + std::to_string(getpid()) + "/";
        const std::string cmd = "python3 " TARROW_SOURCE_DIR "/tools/lakecard.py --levels 4 --tile-side 256 "
                                "--missing-cell -1 " + root + " >/dev/null";
        if (system(cmd.c_str()) != 0 || !ClSetHeap(heap.data(), unsigned(heap.size())))
            return;
        inst = ClCreateInstance(root.c_str());
    }
    ~Card()
    {
        ClDestroyInstance(inst);
        void* back = nullptr;
        ClReleaseHeap(&back);
        if (system(("rm -rf '" + root + "'").c_str()) != 0)
            fprintf(stderr, "bench: %s not removed\n", root.c_str());
    }
};

Card& TheCard()
{
    static Card c;
    return c;
}

void Listing(benchmark::State& state, double e, double n)
{
    Card& c = TheCard();
    if (c.inst == nullptr) {
        state.SkipWithError("no card");
        return;
    }
    DPOINT p = {e, n};
    ConvertUTMtoLatLon(&p, 32, 1);
    char line[513];
    int lines = 0;
    for (auto _ : state) {
        ClEnumTextHandle h = nullptr;
        ClBeginEnumObjectsText(c.inst, p.y, p.x, 25 * kMpp, kMpp, &h);
        lines = 0;
        while (ClEnumNextObjectText(h, line, 511))
            ++lines;
        ClEndEnumObjectsText(h);
    }
    state.counters["lines"] = lines;
}

void BM_PointTextsOnContour(benchmark::State& state) { Listing(state, kContourE, kContourN); }
void BM_PointTextsOpenWater(benchmark::State& state) { Listing(state, kWaterE, kWaterN); }

void BM_DepthAtPoint(benchmark::State& state)
{
    if (TheCard().inst == nullptr) {
        state.SkipWithError("no card");
        return;
    }
    DPOINT p = {kContourE, kContourN};
    double d = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(d = GetDepthAtPoint(&p));
    state.counters["feet"] = d;
}

BENCHMARK(BM_PointTextsOnContour)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PointTextsOpenWater)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DepthAtPoint)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
