// One chart-view frame of an 800 x 480 pane: the pane copied out of a
// 1024 x 768 chart image, the scale bar, the status lines and the saved copy
// taken; and a frame served from the saved copy against a plain memcpy of
// the same 768,000 bytes.
#include <benchmark/benchmark.h>

#include <string.h>

#include <vector>

#include "chart/t_chart_deco.h"
#include "chart/t_chart_state.h"
#include "chart/t_chart_view.h"
#include "core/h_database.h"
#include "core/h_items.h"
#include "core/u_lang_texts.h"
#include "graphics/g_buffers.h"
#include "graphics/g_truetype.h"
#include "kernel/l_kernel.h"

namespace {

std::vector<COLOR> s_image(1024 * 768);

BOOLEAN Position(S32* lat, S32* lon, float* hdg)
{
    *lat = 5000000;
    *lon = 1000000;
    *hdg = 45.0f;
    return TRUE;
}
S32 NorthUp(BOOLEAN) { return 0; }
BOOLEAN NoAngle(BOOLEAN, float, BOOLEAN, float*) { return FALSE; }
BOOLEAN NoDistance(NAV_VIEW_INFO*, float*, float*, BOOLEAN) { return FALSE; }
S32 NoRange(const POINT*, const POINT*, U32, U32) { return 0; }
// Stands in for the cache: copies the pane out of the middle of one chart image.
BOOLEAN CopyFromImage(NAV_VIEW_INFO* nvi, S32, S32, BOOLEAN* over, BOOLEAN* covered, BOOLEAN* complete, BOOLEAN, U32)
{
    BITMAP* b = nvi->pBitmap;
    const S32 w = b->s32ClipRight - b->s32ClipLeft + 1;
    for (S32 y = b->s32ClipBottom; y <= b->s32ClipTop; y++)
        memcpy(G_BITMAP_pcolLogical(b, b->s32ClipLeft, y), &s_image[(size_t)(y + 144) * 1024 + 112],
               (size_t)w * sizeof(COLOR));
    *over = FALSE;
    *covered = TRUE;
    *complete = TRUE;
    return TRUE;
}
ERRORCODE NoView(CHART_FILETYPE, S32, const POINT*, MAPCONTEXT2*, POINT*, S32, S32*, BOOLEAN*, BOOLEAN)
{
    return T_CHART_STATUS_NO_MAP;
}
ERRORCODE NoFast(MAPCONTEXT2*, NAV_VIEW_INFO*, BOOLEAN) { return T_CHART_STATUS_DONE; }

SCALE_BAR_LENGTHS s_lengths = {"200", nullptr, nullptr, &Percent, 20000};
const SCALE_BAR_LENGTHS* Lengths(S32) { return &s_lengths; }

struct Frame {
    SCREEN_BUFFER page;
    BITMAP bmp;
    WINDOW_SPECIFICATION ws{};
    Frame()
    {
        L_KERNEL_vInit();
        H_DATABASE_vInit();
        G_TRUETYPE_bInit();
        for (size_t i = 0; i < s_image.size(); i++)
            s_image[i] = (COLOR)(i * 2654435761u >> 16);
        const T_CHART_VIEW_CALLS calls = {Position, NorthUp, NoAngle, NoDistance, NoRange, CopyFromImage,
                                          NoView,   NoFast,  T_CHART_vDrawUpperRightStrings};
        T_CHART_VIEW_vSetCalls(&calls);
        T_CHART_SERVICES s{};
        s.nav.pfnGetScaleBarLengths = Lengths;
        T_CHART_vSetServices(&s);
        T_CHART_pState()->bChartsAvailable = TRUE;
        H_DATABASE_bUpdateValueU32(FCID_SCOR, 0, P_NORMAL);
        H_DATABASE_bUpdateValueS32(FCID_SNCS, 20, P_NORMAL);
        H_DATABASE_bUpdateValueS32(FCID_SCON, 3000, P_NORMAL); // "Map Offset Active"
        H_DATABASE_bUpdateValueS32(FCID_SCOT, 0, P_NORMAL);
        G_BUFFERS_pCreateBitmap(SCREEN_WIDTH, SCREEN_HEIGHT, &bmp, page);
        ws.currentLayer = CHART_VIEW_PRIORITY;
        ws.activeWindow = SPLIT_FULL_WINDOW;
        ws.drawWindowType = SPLIT_FULL_WINDOW;
        ws.drawWindow = {0, SCREEN_HEIGHT - 1, SCREEN_WIDTH - 1, 0};
    }
};

Frame& F()
{
    static Frame f;
    return f;
}

// New pixels every frame: lookup and copy, scale bar, status line, saved copy taken.
void BM_ChartViewFrameFromImage(benchmark::State& state)
{
    Frame& f = F();
    for (auto _ : state) {
        T_CHART_pState()->stateMain.bBitmapUpdateAvailable = TRUE;
        T_CHART_vDrawChartView(&f.bmp, &f.ws);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_ChartViewFrameFromImage)->Unit(benchmark::kMillisecond);

// An unchanged pane: the saved copy, with the status line (range 1) or without (range 0).
void BM_ChartViewFrameFromSavedCopy(benchmark::State& state)
{
    Frame& f = F();
    if (state.range(0) == 0)
        H_DATABASE_vDeleteEntry(FCID_SCON);
    T_CHART_pState()->stateMain.bInvalidateSavedBitmap = TRUE;
    T_CHART_vDrawChartView(&f.bmp, &f.ws);
    for (auto _ : state) {
        T_CHART_vDrawChartView(&f.bmp, &f.ws);
        benchmark::ClobberMemory();
    }
    H_DATABASE_bUpdateValueS32(FCID_SCON, 3000, P_NORMAL);
}
BENCHMARK(BM_ChartViewFrameFromSavedCopy)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

// The floor: one memcpy of the pane's 800 x 480 x 2 bytes.
void BM_PaneMemcpy(benchmark::State& state)
{
    static std::vector<COLOR> a(SCREEN_WIDTH * SCREEN_HEIGHT), b(SCREEN_WIDTH * SCREEN_HEIGHT);
    for (auto _ : state) {
        memcpy(b.data(), a.data(), a.size() * sizeof(COLOR));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_PaneMemcpy)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
