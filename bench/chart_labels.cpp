// Label placement of the base map's render items: 2,000 items (point and
// line labels, soundings, contour values, icons) on a 1024 x 768 image,
// placed and drawn by the six passes, the fit tests alone, and the fit
// tests against a full filter (the bound: every test walks 10,000 boxes).
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "chart/u_chart_vantelo_labels.h"
#include "core/h_database.h"
#include "geo/u_convert.h"
#include "graphics/g_truetype.h"
#include "kernel/l_kernel.h"

namespace {

// The image is 1024 x 768, and 2,000 items are built per Scene.
constexpr S32 W = 1024, H = 768;
constexpr int kItems = 2000;

// Each benchmark holds its own function-local static Setup. The initialisation therefore runs on
// the first run of each of the three benchmarks, not once per process.
struct Setup {
    Setup()
    {
        L_KERNEL_vInit();
        H_DATABASE_vInit();
        U_CONVERT_vInitialiseConversionUtility();
        G_TRUETYPE_bInit();
    }
};

// Point labels cycle through these names by i % 8 and line labels by (i + 3) % 8.
const char* const kNames[] = {"Harbour", "North Point", "Lighthouse", "Marina", "Bay", "Channel", "Rock", "Pier 4"};

// The items and everything they point at.
struct Scene {
    std::vector<U32> px;
    BITMAP bmp{};
    NAV_VIEW_INFO nvi{};
    VanteloTextStyle styles[3]{};
    VanteloQuillonTextStyle fonts[3]{};
    VANTELO_LABEL_CONTEXT ctx{};
    std::vector<POINT> points;
    std::vector<float> depths;
    std::vector<std::string> texts;
    std::vector<VanteloRenderItem> items;
    std::vector<U8> iconPixels;
    ICON icon{};

    Scene()
    {
        // The buffer has W * H / 2 U32 words, which is W * H sixteen-bit pixels.
        px.assign((size_t)W * H / 2, 0);
        bmp.pBuffer = px.data();
        bmp.pixels_wide = bmp.pixels_wide_full_screen = W;
        bmp.pixels_high = bmp.pixels_high_full_screen = H;
        bmp.s32ClipRight = bmp.s32ClipRight_full_screen = W - 1;
        bmp.s32ClipTop = bmp.s32ClipTop_full_screen = H - 1;
        bmp.__u32PixelWidthOfBuffer = W;
        bmp.__u32PixelHeightOfBuffer = H;
        nvi.pBitmap = &bmp;
        // The three styles are indexed by uTextStyleIndex: 0 for point labels (the only one with
        // an outline), 1 for line labels and 2 for depths.
        for (int i = 0; i < 3; ++i) {
            styles[i].textColor = 0xFFFF;
            styles[i].outlineColor = 0x0000;
            styles[i].uOutlineThickness = i == 0 ? 1 : 0;
            styles[i].textJustification = VanteloTextJustificationType_Center;
        }
        // Each font pairs with the style of the same index.
        fonts[0] = {myriad_pro_size14_font_def_ptr, 19};
        fonts[1] = {myriad_pro_bold_size16_font_def_ptr, 21};
        fonts[2] = {myriad_pro_bold_size14_font_def_ptr, 19};
        ctx = {&nvi, styles, fonts, 3, U_METRES, TRUE};
        // The icon is 12 x 12 pixels at four bytes each, all set to 255.
        iconPixels.assign(12 * 12 * 4, 255);
        icon = {iconPixels.data(), nullptr, 12, 12, ICON_PNG_IMAGE32, (U32)iconPixels.size(), 0};

        std::mt19937 rng(27);
        // Positions reach 50 pixels past every edge, so some items lie partly or wholly off the
        // image.
        std::uniform_int_distribution<int> x(-50, W + 50), y(-50, H + 50), d(-60, 60);
        std::uniform_real_distribution<float> depth(0.5f, 120.0f);
        // Reserving first is what keeps the item pointers valid. Each item adds at most two
        // points, one depth and one text, so these vectors never reallocate while items are built.
        points.reserve(kItems * 2);
        depths.reserve(kItems);
        texts.reserve(kItems);
        for (int i = 0; i < kItems; ++i) {
            VanteloRenderItem it{};
            it.bRenderThisItem = 1;
            // Of the point labels, kinds 0 to 3 carry the icon, and kinds 0 and 1 also link text
            // and icon. For example, i = 37 gives kind 17, a spot sounding.
            const int kind = i % 20; // 12 point labels, 4 line labels, 3 soundings, 1 contour value
            const POINT a = {x(rng), y(rng)};
            points.push_back(a);
            it.ptLocationBitmap = &points.back();
            it.nPoints = 1;
            if (kind < 12) {
                texts.push_back(kNames[i % 8]);
                it.text = texts.back().data();
                it.uTextStyleIndex = 0;
                if (kind < 4) {
                    it.icon = &icon;
                    it.bLinkTextAndIcon = kind < 2;
                }
            } else if (kind < 16 || kind == 19) {
                // The braced list evaluates left to right, so the x offset draws first. With d =
                // 20 and then d = -10, the second point is (a.x + 60, a.y - 10), mostly
                // horizontal.
                points.push_back(POINT{a.x + 3 * d(rng), a.y + d(rng)});
                it.nPoints = 2;
                // Kind 19 is a two-point depth, the contour value, drawn with the depth style.
                if (kind == 19) {
                    depths.push_back(depth(rng));
                    it.depth = &depths.back();
                    it.uTextStyleIndex = 2;
                } else {
                    texts.push_back(kNames[(i + 3) % 8]);
                    it.text = texts.back().data();
                    it.uTextStyleIndex = 1;
                }
            } else {
                depths.push_back(depth(rng));
                it.depth = &depths.back();
                it.uTextStyleIndex = 2;
            }
            items.push_back(it);
        }
    }
};

void BM_PlaceAndDraw2000(benchmark::State& state)
{
    static Setup setup;
    Scene s;
    int drawn = 0;
    for (auto _ : state) {
        U_CHART_VANTELO_vPlaceAndDrawItems(&s.ctx, s.items.data(), (U32)s.items.size());
        benchmark::ClobberMemory();
    }
    // Counts the items left rendered and not decluttered after the last iteration.
    for (const VanteloRenderItem& it : s.items)
        drawn += it.bItemRendered && !it.bTextDecluttered;
    // The filter's box count after the last pass.
    state.counters["boxes"] = s32LabelFilterCount();
    state.counters["shown"] = drawn;
    state.SetItemsProcessed(state.iterations() * kItems);
}
BENCHMARK(BM_PlaceAndDraw2000)->Unit(benchmark::kMillisecond);

// The fit tests of pass 2 alone, in list order on an empty filter.
void BM_Fit2000(benchmark::State& state)
{
    static Setup setup;
    Scene s;
    for (auto _ : state) {
        // The filter is emptied on each iteration, so every pass places against the same empty
        // start.
        vResetLabelFilter();
        for (VanteloRenderItem& it : s.items) {
            // Dispatches on the item's shape. A one-point depth is a spot sounding, a two-point
            // depth is a depth line, and text is placed at a point or along a line. The fit
            // results are discarded.
            if (it.depth != nullptr && it.nPoints == 1)
                vAddSpotSoundingBoundary(&s.ctx, &it);
            else if (it.depth != nullptr)
                bDrawDepthFollowLine(&s.ctx, &it);
            else if (it.nPoints < 2)
                bDrawTextAtPoint(&s.ctx, &it);
            else
                bDrawTextFollowLine(&s.ctx, &it);
        }
        benchmark::ClobberMemory();
    }
    state.counters["boxes"] = s32LabelFilterCount();
    state.SetItemsProcessed(state.iterations() * kItems);
}
BENCHMARK(BM_Fit2000)->Unit(benchmark::kMillisecond);

// Worst case: every test walks a full filter of 10,000 boxes that miss.
void BM_Fit2000AgainstFullFilter(benchmark::State& state)
{
    static Setup setup;
    Scene s;
    for (auto _ : state) {
        vResetLabelFilter();
        // Every box lies at coordinates of -999 or below, off the image, so each fit test walks
        // the whole full filter without a hit.
        for (int i = 0; i < VANTELO_LABEL_RECT_COUNT; ++i)
            vAddLabelPosition(-1000 - i, -999 - i, -1000, -999);
        int fits = 0;
        for (VanteloRenderItem& it : s.items)
            if (it.depth == nullptr && it.nPoints == 1)
                fits += bDrawTextAtPoint(&s.ctx, &it);
        benchmark::DoNotOptimize(fits);
    }
    // The same count as the loop: 2,000 * 12 / 20 = 1,200 items.
    state.SetItemsProcessed(state.iterations() * kItems * 12 / 20);
}
BENCHMARK(BM_Fit2000AgainstFullFilter)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
