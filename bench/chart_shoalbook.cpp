// The lake-chart adapter's conversion of a 1024 x 768 8-bit lake image into
// the chart image's RGB565 pixels, row 0 at the bottom, against pixman's
// composite (SRC) from an indexed c8 image with the same palette into
// r5g6b5 (the peer; it keeps the rows in order, which favours it). The image
// is the writer's lifelike lake drawn by the library at 20 m per pixel.
#include <benchmark/benchmark.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "chart/u_chart_shoalbook.h"
#include "graphics/g_buffers.h"
#include "lakechart/chart_lib.h"

#ifdef TARROW_HAVE_PIXMAN
#include <pixman.h>
#endif

namespace {

constexpr int W = 1024, H = 768;

// W and H size the lake image, the adapter's output and pixman's destination alike, so the items
// processed per iteration are W * H = 786,432 pixels.
struct LakeImage {
    // One byte per pixel, each an index into palette; rows stay as the library drew them.
    std::vector<unsigned char> pixels = std::vector<unsigned char>(size_t(W) * H);
    ClPalette palette{};
    // Stays false unless the library reports a successful render, and both benchmarks skip when it
    // is false.
    bool ok = false;

    LakeImage()
    {
        // The process id keeps concurrent runs from sharing a directory, and the trailing slash
        // lets root serve as a directory prefix for both the writer and the library.
        const std::string root = std::string(P_tmpdir) + "/bench-lake-image-" + std::to_string(getpid()) + "/";
        const std::string cmd = "python3 " TARROW_SOURCE_DIR "/tools/lakecard.py --scenic " + root + " >/dev/null";
        // If the writer fails, no heap is set up and nothing is drawn, so ok stays false and the
        // pixels stay zero.
        if (system(cmd.c_str()) != 0) {
            fprintf(stderr, "bench: the lake card writer failed\n");
            return;
        }
        // Three bytes per pixel (rounded) plus four, 7 * 786,432 = 5,505,024 bytes; the vector
        // lives to the end of the constructor, and ClReleaseHeap runs only after
        // ClDestroyInstance.
        std::vector<unsigned char> heap(size_t(int(0.5 + 3.0 * W * H) + 4 * W * H));
        ClSetHeap(heap.data(), unsigned(heap.size()));
        ClInstanceHandle inst = ClCreateInstance(root.c_str());
        if (inst != nullptr) {
            ClRenderChartParams p{};
            p.dblLatitude = 49.66154;
            p.dblLongitude = 9.01387;
            p.dblScale = 20.0;
            p.bIsNorthUp = 1;
            p.iWantDepthColors = 4;
            p.iWantContourLines = 1;
            ClBitmap bm{W, H, pixels.data()};
            ok = ClRenderChart(inst, &p, &bm, nullptr, nullptr) == clError_Success;
            ClPalette* pal = nullptr;
            ClGetChartPalette(inst, &pal);
            // Copying by value keeps the palette usable after the instance that owned it is
            // destroyed.
            palette = *pal;
            ClDestroyInstance(inst);
        }
        void* back = nullptr;
        ClReleaseHeap(&back);
        // The directory is removed whether or not the render succeeded; a failure only prints a
        // warning.
        if (system(("rm -rf " + root).c_str()) != 0)
            fprintf(stderr, "bench: %s left behind\n", root.c_str());
        int used[256] = {};
        int colours = 0;
        for (unsigned char i : pixels)
            colours += used[i]++ == 0;
        fprintf(stderr, "bench: lake image %s, %d palette entries used\n", ok ? "drawn" : "NOT drawn", colours);
    }
};

const LakeImage& Image()
{
    // A function-local static is built once, on first use, so writing and drawing the lake run
    // before either timed loop starts and are shared by both benchmarks.
    static const LakeImage image;
    return image;
}

void BM_AdapterConversion(benchmark::State& state)
{
    const LakeImage& img = Image();
    if (!img.ok) {
        state.SkipWithError("no lake image");
        return;
    }
    std::vector<COLOR> out(size_t(W) * H);
    BITMAP bm{};
    G_BUFFERS_pCreateBitmap(W, H, &bm, out.data());
    // ClBitmap takes a non-const pointer, hence the cast on the shared image.
    ClBitmap src{W, H, const_cast<unsigned char*>(img.pixels.data())};
    for (auto _ : state) {
        U_CHART_GENERIC_vConvertImage(&src, &img.palette, &bm);
        // Every iteration rewrites the same buffer; DoNotOptimize and ClobberMemory keep those
        // writes from being optimised away.
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * W * H);
}
BENCHMARK(BM_AdapterConversion)->Unit(benchmark::kMicrosecond);

#ifdef TARROW_HAVE_PIXMAN
void BM_PixmanC8ToR5G6B5(benchmark::State& state)
{
    const LakeImage& img = Image();
    if (!img.ok) {
        state.SkipWithError("no lake image");
        return;
    }
    static pixman_indexed_t indexed;
    // Cleared and refilled on each call, so the table always matches the palette of the current
    // image.
    memset(&indexed, 0, sizeof indexed);
    for (int i = 0; i < 256; ++i) {
        const ClColor& c = img.palette.colors[i];
        // Each entry is opaque 0xAARRGGBB; red 0x12, green 0x34, blue 0x56 gives 0xFF123456.
        indexed.rgba[i] = 0xFF000000u | uint32_t(c.ucRed) << 16 | uint32_t(c.ucGreen) << 8 | c.ucBlue;
    }
    std::vector<uint16_t> out(size_t(W) * H);
    pixman_image_t* src = pixman_image_create_bits(PIXMAN_c8, W, H,
                                                   reinterpret_cast<uint32_t*>(const_cast<unsigned char*>(img.pixels.data())), W);
    pixman_image_set_indexed(src, &indexed);
    // r5g6b5 holds two bytes per pixel, so the row stride is W * 2 = 2048 bytes.
    pixman_image_t* dst = pixman_image_create_bits(PIXMAN_r5g6b5, W, H, reinterpret_cast<uint32_t*>(out.data()), W * 2);
    for (auto _ : state) {
        // SRC with no mask over the whole W x H area replaces every destination pixel, as the
        // adapter does.
        pixman_image_composite32(PIXMAN_OP_SRC, src, nullptr, dst, 0, 0, 0, 0, 0, 0, W, H);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * W * H);
    pixman_image_unref(src);
    pixman_image_unref(dst);
}
BENCHMARK(BM_PixmanC8ToR5G6B5)->Unit(benchmark::kMicrosecond);
#endif

} // namespace

BENCHMARK_MAIN();
