// One overlay blend pass of the chart render over a 1024 x 768 RGB565 image
// (base and lake-chart overlay, magenta keyed out), against pixman's OVER
// composite of the same two images through a solid mask of the same opacity
// (pixman has no colour key: it blends every pixel).
#include "chart/t_chart_render.h"

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#ifdef TARROW_HAVE_PIXMAN
#include <pixman.h>
#endif

namespace {

constexpr int W = T_CHART_IMAGE_WIDTH, H = T_CHART_IMAGE_HEIGHT;
constexpr U8 kAlpha = 153; // "CALT" 40 %

struct Images {
    std::vector<COLOR> base, overlay, out;
    Images() : base((size_t)W * H), overlay((size_t)W * H), out((size_t)W * H)
    {
        std::mt19937 rng(7);
        for (size_t i = 0; i < base.size(); i++) {
            base[i] = (COLOR)rng();
            // About a third of a lake overlay is keyed out.
            overlay[i] = rng() % 3 == 0 ? T_CHART_OVERLAY_TRANSPARENT : (COLOR)rng();
        }
    }
};

void BM_ChartBlend_Pass(benchmark::State& state)
{
    Images im;
    for (auto _ : state) {
        T_CHART_vBlendOverlay(im.out.data(), im.base.data(), im.overlay.data(), (U32)(W * H), kAlpha);
        benchmark::DoNotOptimize(im.out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * W * H);
}
BENCHMARK(BM_ChartBlend_Pass)->Unit(benchmark::kMillisecond);

// The same pass written over the base, as pixman writes over its destination.
void BM_ChartBlend_PassInPlace(benchmark::State& state)
{
    Images im;
    for (auto _ : state) {
        T_CHART_vBlendOverlay(im.base.data(), im.base.data(), im.overlay.data(), (U32)(W * H), kAlpha);
        benchmark::DoNotOptimize(im.base.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * W * H);
}
BENCHMARK(BM_ChartBlend_PassInPlace)->Unit(benchmark::kMillisecond);

#ifdef TARROW_HAVE_PIXMAN
void BM_Pixman_OverSolidMask(benchmark::State& state)
{
    Images im;
    pixman_image_t* dst =
        pixman_image_create_bits(PIXMAN_r5g6b5, W, H, reinterpret_cast<uint32_t*>(im.base.data()), W * 2);
    pixman_image_t* src =
        pixman_image_create_bits(PIXMAN_r5g6b5, W, H, reinterpret_cast<uint32_t*>(im.overlay.data()), W * 2);
    pixman_color_t alpha = {0, 0, 0, (uint16_t)(kAlpha * 257)};
    pixman_image_t* mask = pixman_image_create_solid_fill(&alpha);
    for (auto _ : state) {
        pixman_image_composite32(PIXMAN_OP_OVER, src, mask, dst, 0, 0, 0, 0, 0, 0, W, H);
        benchmark::DoNotOptimize(im.base.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * W * H);
    pixman_image_unref(mask);
    pixman_image_unref(src);
    pixman_image_unref(dst);
}
BENCHMARK(BM_Pixman_OverSolidMask)->Unit(benchmark::kMillisecond);
#endif

} // namespace

BENCHMARK_MAIN();
