// Drawing a chart pane from the image cache: the view task's lookup and copy
// of an 800 x 480 pane against a bare memcpy of its 768,000 bytes, and the
// lookup alone over a full cache of 20 images.
#include <benchmark/benchmark.h>

#include <stdio.h>
#include <string.h>

#include <vector>

#include "chart/t_chart_image.h"
#include "chart/t_chart_state.h"

namespace {

// At two bytes per RGB565 pixel, an 800 x 480 pane is 768,000 bytes.
constexpr S32 PW = 800;
constexpr S32 PH = 480;

// Fills in an image's description so that the lookup can weigh it. The map extent is 2^20 on both
// axes, the centre is at the origin, there is no rotation, the image is marked rendered and
// complete, and the path id equals the one LookupOver20Images asks for. Only nScale varies between
// calls.
void Describe(CHART_IMAGE* p, S32 nScale)
{
    // Value-initialising clears the whole map context before the few fields the lookup needs are
    // set.
    p->MapContext = MAPCONTEXT2{};
    p->MapContext.sMapHeader.slRightInMercatorMeters = 1 << 20;
    p->MapContext.sMapHeader.slTopInMercatorMeters = 1 << 20;
    p->MapContext.sMapHeader.slResolutionX = 1 << 20;
    p->MapContext.sMapHeader.slResolutionY = 1 << 20;
    p->ptCenterRel = POINT{0, 0};
    gr_ResetRotationContext(&p->RotContext);
    p->nChartRotation = 0;
    p->nChartScale = nScale;
    p->bChartView = TRUE;
    p->bRenderComplete = TRUE;
    snprintf(p->PathID, sizeof p->PathID, "0AA1ABO");
    p->DepthweaveTransparency = 0;
    p->Chart_Type = CHART_TYPE_MAIN;
    p->dVantlScaleAdjustment = 1.0;
}

// Sets the chart state the view task reads: charts available, overlay off, base and overlay cache
// ids set. It runs at the start of each benchmark, before any image is taken.
void Setup()
{
    T_CHART_STATE* s = T_CHART_pState();
    s->bChartsAvailable = TRUE;
    s->GillmapOverlayOnOff = FALSE;
    s->s32OverlayLayerIndex = 0;
    s->pBaseCacheID = "0AA";
    s->pOverlayCacheID = "1AB";
    s->u8DepthweaveUserDataAlpha = 0;
    // The borders are half the pane on each side: 400 pixels left and right, and 240 at top and
    // bottom.
    s->nBorderPixelsLeft = PW / 2;
    s->nBorderPixelsRight = PW / 2;
    s->nBorderPixelsBottom = PH / 2;
    s->nBorderPixelsTop = PH / 2;
    T_CHART_vResetMalloc();
}

// The destination pane. A Pane must not be copied, because bitmap.pBuffer points into this
// instance's own pixel vector.
struct Pane {
    std::vector<COLOR> pixels = std::vector<COLOR>(PW * PH);
    BITMAP bitmap{};
    NAV_VIEW_INFO nvi{};
    Pane()
    {
        bitmap.pBuffer = reinterpret_cast<U32*>(pixels.data());
        bitmap.pixels_wide = bitmap.pixels_wide_full_screen = PW;
        bitmap.pixels_high = bitmap.pixels_high_full_screen = PH;
        // The clip edges are the last column and row indices, 799 and 479, not the sizes.
        bitmap.s32ClipRight = bitmap.s32ClipRight_full_screen = PW - 1;
        bitmap.s32ClipTop = bitmap.s32ClipTop_full_screen = PH - 1;
        bitmap.__u32PixelWidthOfBuffer = PW;
        bitmap.__u32PixelHeightOfBuffer = PH;
        nvi.pBitmap = &bitmap;
        nvi.nWindowWidth = PW;
        nvi.nWindowHeight = PH;
        nvi.CenterOffset = POINT{PW / 2, PH / 2};
        // Scale 10 matches the scale that BM_PaneFromCachedImage gives its cached image.
        nvi.nChartScale = 10;
    }
};

void BM_PaneFromCachedImage(benchmark::State& state)
{
    Setup();
    CHART_IMAGE* p = T_CHART_pTakeChartImage();
    Describe(p, 10);
    // The image buffer is filled two bytes per pixel, with the same 0x5A bytes the memcpy source
    // holds.
    memset(p->pBitmap->pBuffer, 0x5A, (size_t)T_CHART_IMAGE_WIDTH * T_CHART_IMAGE_HEIGHT * 2);
    Pane pane;
    BOOLEAN bOverzoom, bCovered, bComplete;
    for (auto _ : state) {
        const BOOLEAN b = T_CHART_bRenderingAvailable(&pane.nvi, 0, 0, &bOverzoom, &bCovered, &bComplete, FALSE, 0);
        benchmark::DoNotOptimize(b);
        benchmark::ClobberMemory();
    }
    // One pane's bytes are counted per iteration, so the result compares directly with
    // BM_MemcpyPaneBytes.
    state.SetBytesProcessed((int64_t)state.iterations() * PW * PH * 2);
}
BENCHMARK(BM_PaneFromCachedImage);

void BM_MemcpyPaneBytes(benchmark::State& state)
{
    // 0x5A5A is the same byte pattern as the cached image, so both benchmarks copy identical data.
    std::vector<COLOR> src(PW * PH, 0x5A5A), dst(PW * PH);
    for (auto _ : state) {
        memcpy(dst.data(), src.data(), (size_t)PW * PH * 2);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed((int64_t)state.iterations() * PW * PH * 2);
}
BENCHMARK(BM_MemcpyPaneBytes);

// A lookup at scale 10 over twenty images described at nImageScale.
void LookupOver20Images(benchmark::State& state, S32 nImageScale)
{
    Setup();
    // Takes every image the cache holds, so the lookup walks a full cache.
    for (S32 i = 0; i < T_CHART_IMAGE_COUNT; i++)
        Describe(T_CHART_pTakeChartImage(), nImageScale);
    POINT c{0, 0}, pt{};
    BOOLEAN bCovered;
    // Matches the PathID that Describe writes. Only the scale decides whether an image is a
    // candidate.
    char path[T_CHART_PATH_ID_SIZE] = "0AA1ABO";
    for (auto _ : state) {
        CHART_IMAGE* p = T_CHART_pGetChartImage(&c, 0, 10, &pt, &bCovered, FALSE, path, 0, CHART_TYPE_MAIN, FALSE);
        benchmark::DoNotOptimize(p);
    }
}

// Twenty candidate images, all covering: every one is walked and weighed.
void BM_LookupOver20Images(benchmark::State& state) { LookupOver20Images(state, 10); }
BENCHMARK(BM_LookupOver20Images);

// Twenty images of another scale: the walk rejects each on its description.
void BM_LookupMissOver20Images(benchmark::State& state) { LookupOver20Images(state, 11); }
BENCHMARK(BM_LookupMissOver20Images);

} // namespace

BENCHMARK_MAIN();
