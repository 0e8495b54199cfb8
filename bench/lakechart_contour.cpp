// Contour tracing on a 2048 x 2048 grid (the writer's round basin on the
// finest level of 256-pixel tiles, about 0.98 m per pixel): the pick of the
// 10 foot contour and a track round its whole loop, tiles read and unpacked
// from the card each time, against gdal_contour drawing the 10 foot line
// through the same depth grid (a GeoTIFF made beforehand; the subprocess is
// timed whole).
#include <benchmark/benchmark.h>

#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "lakechart/chart_lib.h"
#include "lakechart/cl_roveo.h"

namespace {

struct BasinCard {
    std::string root = std::string(P_tmpdir) + "/bench-contour-" + std::to_string(getpid()) + "/";
    bool ok = false;
    bool gdal = false;

    BasinCard()
    {
        const std::string cmd = "python3 " TARROW_SOURCE_DIR "/tools/lakecard.py --fonts-only --levels 4 "
                                "--tile-side 256 --tile-pattern basin --missing-cell -1 --depth-grid " +
                                root + "depth.asc " + root + " >/dev/null";
        ok = system(cmd.c_str()) == 0;
        if (!ok)
            fprintf(stderr, "bench: the lake card writer failed\n");
        gdal = ok && system(("gdal_translate -q -of GTiff " + root + "depth.asc " + root + "depth.tif").c_str()) == 0;
    }
    ~BasinCard() { (void)!system(("rm -rf " + root).c_str()); }
};

BasinCard& Card()
{
    static BasinCard card;
    return card;
}

void BM_TraceContour(benchmark::State& state)
{
    BasinCard& card = Card();
    if (!card.ok) {
        state.SkipWithError("no card");
        return;
    }
    std::vector<unsigned char> heap(32 << 20);
    ClSetHeap(heap.data(), unsigned(heap.size()));
    ClInstanceHandle inst = ClCreateInstance(card.root.c_str());
    const double east = 501000 + 900 * sqrt(0.5), north = 5501000;
    int points = 0, closed = 0;
    for (auto _ : state) {
        char text[CL_ROVEO_TEXT];
        int depth, az[2], deeper[2], picked[2];
        // 1000 points 5 m apart: more than the whole loop of about 4000 m.
        RoveoTrace* pick = SBKRoveoInit(east, north, 5, 1000, 5, text, &depth, az, deeper, picked);
        RoveoTrace* track = SBKRoveoRequestTrack(pick, 1, 0, 0, 0, 0, 0, 5, 1, 0);
        if (!track) {
            state.SkipWithError("nothing traced");
            break;
        }
        points = track->lines.nTraced;
        closed = IsFTCTrackContinuous(track);
        SBKRoveoClear(track);
        SBKRoveoClear(pick);
    }
    state.counters["traced_points"] = points;
    state.counters["closed"] = closed;
    ClDestroyInstance(inst);
    void* back = nullptr;
    ClReleaseHeap(&back);
}
BENCHMARK(BM_TraceContour)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_GdalContour(benchmark::State& state)
{
    BasinCard& card = Card();
    if (!card.gdal) {
        state.SkipWithError("gdal_contour or gdal_translate not available");
        return;
    }
    const std::string cmd = "gdal_contour -q -fl 10 " + card.root + "depth.tif " + card.root + "c.csv -f CSV";
    for (auto _ : state) {
        (void)!system(("rm -f " + card.root + "c.csv").c_str());
        if (system(cmd.c_str()) != 0) {
            state.SkipWithError("gdal_contour failed");
            break;
        }
    }
}
BENCHMARK(BM_GdalContour)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

BENCHMARK_MAIN();
