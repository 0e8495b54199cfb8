// Frame composition cost: three full-screen layers plus a dialog, a frame
// whose only change is a small overlay, and one page copy as the floor.
#include <benchmark/benchmark.h>
#include <string.h>

#include <vector>

#include "core/u_wstring.h"
#include "graphics/g_box.h"
#include "graphics/g_buffers.h"
#include "graphics/g_truetype.h"
#include "kernel/l_kernel.h"
#include "ui/u_dialog.h"

namespace {

struct Page {
    std::vector<U16> px = std::vector<U16>(SCREEN_WIDTH * SCREEN_HEIGHT, 0);
    BITMAP* bmp;
    Page()
    {
        bmp = G_BUFFERS_pCreateFullScreenBitmapHeader();
        bmp->pBuffer = reinterpret_cast<U32*>(px.data());
    }
    ~Page() { G_BUFFERS_vFreeFullScreenBitmapHeader(bmp); }
};

void Init()
{
    static bool done = false;
    if (!done) {
        L_KERNEL_vInit();
        G_TRUETYPE_bInit();
        done = true;
    }
}

// What the view task does per frame: every layer draws, back to front.
void Compose(BITMAP* b, S32 overlayX)
{
    static const COLOR kLayer[3] = {0x001F, 0x07E0, 0xF800};
    for (COLOR c : kLayer) {
        POINT at = {0, 0};
        G_BOX_vDrawFilledAlpha(b, c, &at, SCREEN_WIDTH, SCREEN_HEIGHT, c == 0x001F ? 0 : 128);
    }
    POINT small = {overlayX, 20};
    G_BOX_vDrawFilled(b, 0xFFFF, &small, 40, 30);
    U_DIALOG_vDrawDialog(b, "Saving screen capture to the memory card, please wait", myriad_pro_bold_size17_font_def_ptr,
                         nullptr, nullptr, JUSTIFICATION_CENTER, JUSTIFICATION_CENTER);
}

void BM_FullFrameThreeLayersAndDialog(benchmark::State& state)
{
    Init();
    Page p;
    for (auto _ : state) {
        Compose(p.bmp, 20);
        benchmark::DoNotOptimize(p.px.data());
    }
}
BENCHMARK(BM_FullFrameThreeLayersAndDialog)->Unit(benchmark::kMillisecond);

// Only the small overlay moved; the view task still draws every layer.
void BM_SmallOverlayChanged(benchmark::State& state)
{
    Init();
    Page p;
    S32 x = 0;
    for (auto _ : state) {
        x = (x + 7) % 700;
        Compose(p.bmp, x);
        benchmark::DoNotOptimize(p.px.data());
    }
}
BENCHMARK(BM_SmallOverlayChanged)->Unit(benchmark::kMillisecond);

void BM_CopyOnePage(benchmark::State& state)
{
    Page a, b;
    for (auto _ : state) {
        memcpy(b.px.data(), a.px.data(), sizeof(SCREEN_BUFFER));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_CopyOnePage)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
