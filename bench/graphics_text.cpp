// Text drawing and page copies, with cairo's image surface (no
// anti-aliasing, RGB565) and memcpy as the yardsticks.
#include <benchmark/benchmark.h>

#include <string.h>

#include <string>
#include <vector>

#include "core/h_database.h"
#include "graphics/g_truetype.h"
#include "kernel/dd_util.h"
#include "kernel/l_kernel.h"

#ifdef TARROW_HAVE_CAIRO
#include <cairo.h>
#endif

namespace {

// 50 characters a line, 20 lines: 1,000 glyphs (spaces included).
const char* kLine = "Waypoint 12 Harbour Entrance N 45.123 W 087.456 ok";

// Brings up the kernel, database and TrueType fonts. Each benchmark holds its own static Setup, so
// these run on the first call of that benchmark, outside its timed loop.
struct Setup {
    Setup()
    {
        L_KERNEL_vInit();
        H_DATABASE_vInit();
        G_TRUETYPE_bInit();
    }
};

// The returned bitmap points into px, so px must outlive it and must not be resized; 800 * 480 / 2
// words hold 384,000 two-byte pixels, and the clip edges 799 and 479 are inclusive.
BITMAP MakeScreen(std::vector<U32>& px)
{
    px.assign(800 * 480 / 2, 0);
    BITMAP b{};
    b.pBuffer = px.data();
    b.pixels_wide = b.pixels_wide_full_screen = 800;
    b.pixels_high = b.pixels_high_full_screen = 480;
    b.s32ClipRight = b.s32ClipRight_full_screen = 799;
    b.s32ClipTop = b.s32ClipTop_full_screen = 479;
    b.__u32PixelWidthOfBuffer = 800;
    b.__u32PixelHeightOfBuffer = 480;
    return b;
}

void BM_Text1000Glyphs(benchmark::State& state)
{
    static Setup setup;
    std::vector<U32> px;
    BITMAP b = MakeScreen(px);
    // kLine is a string literal that is passed as char*, so the drawing and width calls must not
    // write through it.
    char* line = const_cast<char*>(kLine);
    for (auto _ : state) {
        for (int i = 0; i < 20; i++) {
            // Rows start at y = 460 and step down by 22 to 460 - 19 * 22 = 42, which means y grows
            // upward on this bitmap.
            POINT at = {4, 460 - i * 22};
            G_TRUETYPE_M_vPut(&b, line, &at, 0xFFFF, myriad_pro_size14_font_def_ptr);
        }
        // ClobberMemory keeps the glyph writes to px from being discarded.
        benchmark::ClobberMemory();
    }
    // 20 lines of 50 characters gives 1,000 glyphs counted per iteration.
    state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_Text1000Glyphs);

void BM_TextWidth1000Glyphs(benchmark::State& state)
{
    static Setup setup;
    char* line = const_cast<char*>(kLine);
    U32 sum = 0;
    for (auto _ : state) {
        for (int i = 0; i < 20; i++)
            sum += G_TRUETYPE_M_u32GetWidth(line, myriad_pro_size14_font_def_ptr);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_TextWidth1000Glyphs);

#ifdef TARROW_HAVE_CAIRO
// Arg 0: aliased glyphs; arg 1: grey anti-aliasing, like for like with ours.
void BM_Cairo1000Glyphs(benchmark::State& state)
{
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB16_565, 800, 480);
    cairo_t* cr = cairo_create(s);
    cairo_font_options_t* fo = cairo_font_options_create();
    // Argument 0 selects aliased glyphs and any other value selects grey antialiasing.
    cairo_font_options_set_antialias(fo, state.range(0) != 0 ? CAIRO_ANTIALIAS_GRAY : CAIRO_ANTIALIAS_NONE);
    cairo_set_font_options(cr, fo);
    cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, 19);
    cairo_set_source_rgb(cr, 1, 1, 1);
    for (auto _ : state) {
        for (int i = 0; i < 20; i++) {
            // Cairo's y grows downward, so baselines run from 20 down to 20 + 19 * 22 = 438,
            // covering much the same band as our 460 to 42.
            cairo_move_to(cr, 4, 20 + i * 22);
            cairo_show_text(cr, kLine);
        }
        cairo_surface_flush(s);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * 1000);
    cairo_font_options_destroy(fo);
    cairo_destroy(cr);
    cairo_surface_destroy(s);
}
BENCHMARK(BM_Cairo1000Glyphs)->ArgName("grey")->Arg(0)->Arg(1);

void BM_CairoPageCopy(benchmark::State& state)
{
    cairo_surface_t* src = cairo_image_surface_create(CAIRO_FORMAT_RGB16_565, 800, 480);
    cairo_surface_t* dst = cairo_image_surface_create(CAIRO_FORMAT_RGB16_565, 800, 480);
    cairo_t* cr = cairo_create(dst);
    // The SOURCE operator replaces the destination, so each paint is a straight page copy.
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    for (auto _ : state) {
        cairo_set_source_surface(cr, src, 0, 0);
        cairo_paint(cr);
        cairo_surface_flush(dst);
        benchmark::ClobberMemory();
    }
    // 768,000 bytes is 800 * 480 * 2, one RGB565 page.
    state.SetBytesProcessed(state.iterations() * 768000);
    cairo_destroy(cr);
    cairo_surface_destroy(src);
    cairo_surface_destroy(dst);
}
BENCHMARK(BM_CairoPageCopy);
#endif

// A frame that is not a page goes to the screen by this copy.
void BM_PageCopy(benchmark::State& state)
{
    // The source is filled with a fixed word so the copy moves real data; the reported byte count
    // is fixed at 768,000 rather than taken from sizeof(SCREEN_BUFFER).
    std::vector<U32> src(sizeof(SCREEN_BUFFER) / 4, 0x12345678), dst(sizeof(SCREEN_BUFFER) / 4);
    for (auto _ : state) {
        DD_UTIL_Memcpy(dst.data(), src.data(), sizeof(SCREEN_BUFFER));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * 768000);
}
BENCHMARK(BM_PageCopy);

void BM_MemcpyPage(benchmark::State& state)
{
    std::vector<U32> src(sizeof(SCREEN_BUFFER) / 4, 0x12345678), dst(sizeof(SCREEN_BUFFER) / 4);
    for (auto _ : state) {
        // Plain memcpy of the same size, as the yardstick for DD_UTIL_Memcpy.
        memcpy(dst.data(), src.data(), sizeof(SCREEN_BUFFER));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * 768000);
}
BENCHMARK(BM_MemcpyPage);

} // namespace

BENCHMARK_MAIN();
