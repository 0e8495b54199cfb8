// The highway view's vendor chart content: land, lake and land points filled
// in perspective, then land lines and navaid symbols, over the perspective
// card (tools/perspcard.py) with the boat 1.5 km off its coast, at scales 8,
// 17 and 25 (the map chosen as the view does, for the scale minus 2). One
// iteration is what a full highway redraw adds to the frame for the chart.
#include <benchmark/benchmark.h>

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "chart/t_chart.h"
#include "chart/t_chart_choose.h"
#include "chart/t_chart_highway.h"
#include "chart/t_chart_persp.h"
#include "chart/t_chart_scale.h"
#include "chart/t_chart_setup.h"
#include "chart/t_chart_state.h"
#include "chart/u_chart_cache.h"
#include "chart/u_chart_render.h"
#include "core/h_database.h"
#include "core/h_items.h"
#include "geo/u_convert.h"
#include "graphics/g_buffers.h"
#include "graphics/g_color.h"
#include "graphics/g_truetype.h"
#include "kernel/l_kernel.h"

namespace {

const POINT kBoat{1033000, 6050000};

struct Card {
    std::string root;
    bool ok = false;
    Card()
    {
        root = std::string(P_tmpdir) + "/bench-persp-" + std::to_string(getpid());
        setenv("TARROW_DEVROOT", root.c_str(), 1);
        const std::string cmd =
            "python3 " TARROW_SOURCE_DIR "/tools/perspcard.py " + root + "/mnt/mmc0 >/dev/null";
        if (std::system(cmd.c_str()) != 0) {
            std::fprintf(stderr, "bench: the perspective card writer failed\n");
            return;
        }
        L_KERNEL_vInit();
        H_DATABASE_vInit();
        U_CONVERT_vInitialiseConversionUtility();
        G_TRUETYPE_bInit();
        U_CHART_CACHE_vInit();
        if (CH2_bIsError(U_CHART_RENDER_eInstallArt(PL_DISPMODE_DAY)))
            return;
        T_CHART_vHandlePaletteChange(0);
        gr_SetColorPalette(gCOLOR_pcolColorTable + 148);
        H_DATABASE_bUpdateEverythingBoolean(FCID_CSD0, TRUE, P_NORMAL, D_UNKNOWN, nullptr, DB_NEVER_EXPIRES);
        T_CHART_vEstablishChartTypesInSlots(FALSE);
        H_DATABASE_bUpdateValueBoolean(FCID_CSLR, FALSE, P_NORMAL);
        T_CHART_vReloadCharts(0);
        ok = T_CHART_pState()->nNumCharts > 0 && T_CHART_pState()->bChartsAvailable;
    }
    ~Card()
    {
        U_CHART_CACHE_vCloseAllChartFiles();
        const std::string cmd = "rm -rf " + root;
        if (std::system(cmd.c_str()) != 0)
            std::fprintf(stderr, "bench: %s left behind\n", root.c_str());
    }
};

Card& TheCard()
{
    static Card c;
    return c;
}

void BM_PerspectiveChart(benchmark::State& state)
{
    if (!TheCard().ok) {
        state.SkipWithError("no chart card");
        return;
    }
    const S32 scale = (S32)state.range(0);
    std::vector<U32> buf(SCREEN_WIDTH * SCREEN_HEIGHT / 2 + 1, 0u);
    BITMAP bmp{};
    G_BUFFERS_pCreateBitmap(SCREEN_WIDTH, SCREEN_HEIGHT, &bmp, buf.data());
    NAV_VIEW_INFO nvi{};
    nvi.pBitmap = &bmp;
    gr_InitGC(&nvi.GrContext, SCREEN_WIDTH, SCREEN_HEIGHT, bmp.pBuffer);
    gr_ResetRotationContext(&nvi.RotContext);
    gr_SetRotationAngle(&nvi.RotContext, 10.0);
    nvi.ptCenterMM = nvi.ptOffsetCenterMM = kBoat;
    nvi.nChartScale = scale;
    T_CHART_vCalculateHighwayParameters(&nvi, 0, SCREEN_WIDTH - 1, BIRDS_EYE_VIEW_PRIORITY);
    static MAPCONTEXT2 map;
    for (auto _ : state) {
        T_CHART_vInitializeMapContext(&map, 2048, 1536);
        POINT rel{};
        // No map fits at the finest scales: the view then asks and draws only its grid.
        if (T_CHART_eChooseView(CHART_FILETYPE_NV2, scale - 2, &kBoat, &map, &rel, 8, nullptr, nullptr, FALSE) !=
            T_CHART_STATUS_DONE)
            continue;
        benchmark::DoNotOptimize(T_CHART_eRenderPerspectiveLand(&map, &nvi));
        benchmark::DoNotOptimize(T_CHART_eRenderPerspectiveLandLineAndNavaids(&map, &nvi, TRUE, TRUE));
    }
}
BENCHMARK(BM_PerspectiveChart)->Arg(8)->Arg(17)->Arg(25)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
