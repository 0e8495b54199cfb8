// The aerial-photo listing over a card of 1,000 photo records in one section,
// as the photo overlay asks for it: every photo of the view, ten per call,
// without and with the test that each picture file is on the card. A view
// off the section shows the cost of the jump. The floor is a stat() of the
// same 1,000 picture files.
#include <benchmark/benchmark.h>

#include <stdio.h>
#include <stdlib.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "chart/u_chart_cache.h"
#include "chartengine/ap_chart.h"

namespace {

constexpr int kPhotos = 1000;
// The writer's grid: 32 x 32 cells of 1000 m from its corner.
constexpr SINT X0 = -111000, Y0 = 6446000, SPAN = 32 * 1000;

struct Card {
    std::string root, ap;
    SINT id = -1;
    Card()
    {
        root = std::string(P_tmpdir) + "/bench-aerial-" + std::to_string(getpid());
        setenv("TARROW_DEVROOT", root.c_str(), 1);
        const std::string card = root + "/mnt/mmc0";
        const std::string cmd = "python3 " TARROW_SOURCE_DIR "/tools/aerialcard.py --plain --photos " +
                                std::to_string(kPhotos) + " " + card + " >/dev/null";
        if (system(cmd.c_str()) != 0)
            fprintf(stderr, "bench: the aerial-photo writer failed\n");
        ap = card + "/RUDIRARA/CHARTS/TESTCARD.AP";
        U_CHART_CACHE_vInit();
        id = (SINT)U_CHART_CACHE_u32OpenChartFile(DEVICE_MMC, ap.c_str(), CHART_FILETYPE_AP);
        if (id < 0)
            fprintf(stderr, "bench: %s did not open\n", ap.c_str());
    }
    ~Card()
    {
        U_CHART_CACHE_vInit();
        const std::string cmd = "rm -rf " + root;
        if (system(cmd.c_str()) != 0)
            fprintf(stderr, "bench: %s left behind\n", root.c_str());
    }
};

Card& TheCard()
{
    static Card c;
    return c;
}

template <ERRORCODE (*Scan)(SINT, BOOL, DOUBLE, AP_VIEW_CORNERS, AP_SECTIONCONTEXT*, AP_TOPDOWN_INFO_PHOTOS*)>
void Listing(benchmark::State& state, AP_VIEW_CORNERS view, long want)
{
    const SINT id = TheCard().id;
    static AP_TOPDOWN_INFO_PHOTOS photos;
    long found = 0;
    for (auto _ : state) {
        AP_SECTIONCONTEXT place{};
        BOOL first = TRUE;
        found = 0;
        for (;;) {
            const ERRORCODE e = Scan(id, first, 1.0, view, &place, &photos);
            first = FALSE;
            found += photos.iNoOfPhotos;
            if (e != AP_STATUS_MORE)
                break;
        }
        benchmark::DoNotOptimize(found);
    }
    if (found != want)
        state.SkipWithError("the listing found a different number of photos");
    state.counters["photos"] = (double)found;
    state.SetItemsProcessed(state.iterations() * kPhotos);
}

const AP_VIEW_CORNERS kAll{{X0, Y0}, {X0 + SPAN, Y0 + SPAN}};
const AP_VIEW_CORNERS kOff{{X0, Y0 + 2 * SPAN}, {X0 + SPAN, Y0 + 3 * SPAN}};

void BM_ListingInView(benchmark::State& s) { Listing<ap_GetBestTopdownPhotosInfoInView>(s, kAll, kPhotos); }
BENCHMARK(BM_ListingInView)->Unit(benchmark::kMicrosecond);

void BM_ListingInDevice(benchmark::State& s)
{
    Listing<ap_GetBestTopdownPhotosInfoInViewInDevice>(s, kAll, kPhotos);
}
BENCHMARK(BM_ListingInDevice)->Unit(benchmark::kMicrosecond);

void BM_ListingOffTheSection(benchmark::State& s) { Listing<ap_GetBestTopdownPhotosInfoInViewInDevice>(s, kOff, 0); }
BENCHMARK(BM_ListingOffTheSection)->Unit(benchmark::kMicrosecond);

// Floor of the file test: one stat() per picture.
void BM_FloorStatPictures(benchmark::State& state)
{
    const std::string top = TheCard().root + "/mnt/mmc0/RUDIRARA/CHARTS/TOPDOWN/";
    char name[64];
    for (auto _ : state) {
        int n = 0;
        for (int k = 0; k < kPhotos; k++) {
            snprintf(name, sizeof name, "GRID_%04d.JPG", k);
            struct stat st;
            n += stat((top + name).c_str(), &st) == 0;
        }
        benchmark::DoNotOptimize(n);
    }
    state.SetItemsProcessed(state.iterations() * kPhotos);
}
BENCHMARK(BM_FloorStatPictures)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
