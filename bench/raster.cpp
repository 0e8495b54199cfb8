// The chart raster layer on a 1024 x 768 RGB565 surface against cairo's image surface
// (polygons and lines), pixman composites of the same rectangles (glyphs and symbols) and
// memcpy of one surface (the floor of a full-surface fill).
#include "chartengine/plt_patterns.h"
#include "graphics/g_color.h"
#include "graphics/gr_context.h"
#include "graphics/gr_font.h"
#include "graphics/gr_polyfill.h"
#include "graphics/gr_symbol.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#ifdef TARROW_HAVE_PIXMAN
#include <pixman.h>
#endif
#ifdef TARROW_HAVE_CAIRO
#include <cairo.h>
#endif

namespace {

// Every Surface holds W * H COLOR entries, and the byte counts below take two bytes a pixel: 1024
// * 768 * 2 = 1,572,864, the size in the memcpy benchmark's name.
constexpr int W = 1024, H = 768;
// kGlyphSlot is both the slot InstallArt gives the font and the one the glyph benchmark selects;
// kSymbolSlot is the bitmap type the symbol benchmark draws from.
constexpr int kGlyphSlot = 2, kSymbolSlot = 53;

struct Surface {
    // Every pixel starts as 0xFFFF.
    std::vector<COLOR> px = std::vector<COLOR>((size_t)W * H, 0xFFFF);
    GR_CONTEXT gc{};
    // The context is initialised with the width, height and buffer of px.
    Surface() { gr_InitGC(&gc, W, H, px.data()); }
    // Raw byte view of the pixels, handed to cairo, pixman and memcpy.
    U8* bytes() { return reinterpret_cast<U8*>(px.data()); }
};

void InstallArt()
{
    // Later calls return at once, so each benchmark can call this without repeating the setup.
    static bool done = false;
    if (done)
        return;
    done = true;
    // The palette starts 148 entries into gCOLOR_pcolColorTable.
    gr_SetColorPalette(gCOLOR_pcolColorTable + 148);
    // Static so the font whose address gr_AddFont receives lives for the whole program.
    static GR_FONT font;
    fnt_INIT_Rudiraras09x15(&font);
    gr_AddFont(kGlyphSlot, &font);
    plt_InstallPatternsAndBitmaps();
}

// Rings of 30 and 10 vertices: an outer star and a hole inside it, partly off the surface.
struct Polygons {
    // outer[p] holds 60 SINTs (30 x, y pairs) and inner[p] holds 20, for polygon p.
    std::vector<std::vector<SINT>> outer, inner;
    Polygons()
    {
        // A fixed seed, so every run and both the raster and cairo benchmarks draw the same 1,000
        // polygons.
        std::mt19937 rng(3);
        // Centres reach 100 px beyond each edge, so some polygons are clipped.
        std::uniform_int_distribution<int> cx(-100, W + 100), cy(-100, H + 100), rad(20, 160);
        for (int p = 0; p < 1000; p++) {
            int x = cx(rng), y = cy(rng), r = rad(rng);
            std::vector<SINT> o, i;
            for (int k = 0; k < 30; k++) {
                // Each outer vertex's radius is jittered from 0.6r to 0.99r: r = 100 and rng() %
                // 100 = 50 give 80.
                double a = k * 2 * M_PI / 30, rr = r * (0.6 + 0.4 * ((rng() % 100) / 100.0));
                o.push_back((SINT)(x + rr * std::cos(a)));
                o.push_back((SINT)(y + rr * std::sin(a)));
            }
            for (int k = 0; k < 10; k++) {
                double a = k * 2 * M_PI / 10;
                // The inner ring is regular at 0.3r, always inside the outer ring's smallest
                // radius of 0.6r.
                i.push_back((SINT)(x + 0.3 * r * std::cos(a)));
                i.push_back((SINT)(y + 0.3 * r * std::sin(a)));
            }
            outer.push_back(o);
            inner.push_back(i);
        }
    }
};
const Polygons& ThePolygons()
{
    // Built on first call and then shared by every benchmark.
    static Polygons p;
    return p;
}

struct Lines {
    std::vector<SINT> v; // x0 y0 x1 y1 per line
    Lines()
    {
        std::mt19937 rng(4);
        // Endpoints reach 500 and 400 px past the edges, so many lines need clipping.
        std::uniform_int_distribution<int> x(-500, W + 500), y(-400, H + 400);
        // Each step pushes one x, y point; 20,000 points make 10,000 lines of four values.
        for (int i = 0; i < 10000 * 4; i += 2) {
            v.push_back(x(rng));
            v.push_back(y(rng));
        }
    }
};
const Lines& TheLines()
{
    static Lines l;
    return l;
}

void BM_Raster_Polygons_1000(benchmark::State& st)
{
    InstallArt();
    Surface s;
    // Scratch memory of GR_POLYFILL_MEM_SINT entries lent to the filler for the benchmark's life.
    std::vector<SINT> mem(GR_POLYFILL_MEM_SINT);
    GL_POLYFILL fill;
    gr_PolyFillInit(&fill, W, H, mem.data());
    const Polygons& P = ThePolygons();
    for (auto _ : st) {
        for (size_t p = 0; p < P.outer.size(); p++) {
            // Each polygon is one fill job: start, both rings, process, draw.
            gr_PolyFillStart(&fill, nullptr, 1);
            // Counts are vertices (30 and 10), not SINTs.
            gr_PolyFillAddVertices(&fill, P.outer[p].data(), 30);
            gr_PolyFillAddVertices(&fill, P.inner[p].data(), 10);
            gr_PolyFillProcess(&fill, nullptr);
            // The colour is p * 37 kept to 16 bits with GR_DIRECT_COLOR set: polygon 2 gets 74.
            gr_PolyFillDraw(&fill, &s.gc, GR_DIRECT_COLOR | (WL_COLOR)(p * 37 & 0xFFFF), nullptr);
        }
        benchmark::DoNotOptimize(s.px.data());
    }
}
BENCHMARK(BM_Raster_Polygons_1000)->Unit(benchmark::kMillisecond);

// Widths 1 to 3 in turn; every fourth line dashed.
void BM_Raster_Lines_10000(benchmark::State& st)
{
    InstallArt();
    Surface s;
    const auto& v = TheLines().v;
    for (auto _ : st) {
        for (int i = 0; i < 10000; i++) {
            // i = 0 gives width 1 with STD_PEN; i = 1 and 2 give widths 2 and 3 with BRUSH.
            SINT w = 1 + i % 3;
            gr_SetDrawingTool(&s.gc, w == 1 ? STD_PEN : BRUSH);
            gr_SetPixelSize(&s.gc, w);
            gr_SetColor(&s.gc, GR_DIRECT_COLOR | (WL_COLOR)(i & 0xFFFF));
            gr_SetPatternType(&s.gc, 0);
            gr_SetPatternIndex(&s.gc, 4);
            gr_SetPatternStatus(&s.gc, i % 4 == 0 ? GR_PATTERN_ON : GR_PATTERN_OFF);
            // Line i's endpoints are v[4i] to v[4i + 3].
            gr_SetAbsPenPos(&s.gc, v[4 * i], v[4 * i + 1]);
            gr_DrawAbsLine(&s.gc, v[4 * i + 2], v[4 * i + 3]);
        }
        benchmark::DoNotOptimize(s.px.data());
    }
}
BENCHMARK(BM_Raster_Lines_10000)->Unit(benchmark::kMillisecond);

// 2,000 glyphs of the 9 x 15 font: 20 texts of 100 characters.
void BM_Raster_Glyphs_2000(benchmark::State& st)
{
    InstallArt();
    Surface s;
    gr_SetFontType(&s.gc, kGlyphSlot);
    gr_SetTranspAttr(&s.gc, 1, 0);
    gr_SetColor(&s.gc, GR_DIRECT_COLOR);
    U8 text[101];
    for (int i = 0; i < 100; i++)
        text[i] = (U8)(0x21 + i % 94);
    // The zero ends the string for gr_PrintString.
    text[100] = 0;
    for (auto _ : st) {
        for (int k = 0; k < 20; k++) {
            // Rows are 36 px apart from y = 20; row 19 sits at 704, inside H.
            gr_SetAbsPenPos(&s.gc, 10, 20 + 36 * k);
            gr_PrintString(&s.gc, text);
        }
        benchmark::DoNotOptimize(s.px.data());
    }
    // 20 rows of 100 characters: 2,000 glyphs an iteration.
    st.SetItemsProcessed(st.iterations() * 2000);
}
BENCHMARK(BM_Raster_Glyphs_2000)->Unit(benchmark::kMicrosecond);

// 5,000 blits of 32 x 28 navaid symbols with their transparent colour.
void BM_Raster_Symbols_5000(benchmark::State& st)
{
    InstallArt();
    Surface s;
    gr_SetTranspAttr(&s.gc, 1, 7);
    for (auto _ : st) {
        for (int i = 0; i < 5000; i++) {
            // Taking positions modulo W - 32 and H - 28 keeps each 32 x 28 symbol on the surface:
            // i = 100 lands at (724, 120).
            gr_SetAbsPenPos(&s.gc, (i * 37) % (W - 32), (i * 53) % (H - 28));
            // Cycles indices 0 to 178 within the symbol type.
            gr_PrintBitmapWithType(&s.gc, kSymbolSlot, i % 179);
        }
        benchmark::DoNotOptimize(s.px.data());
    }
    st.SetItemsProcessed(st.iterations() * 5000);
}
BENCHMARK(BM_Raster_Symbols_5000)->Unit(benchmark::kMicrosecond);

void BM_Raster_FullSurfaceFill(benchmark::State& st)
{
    Surface s;
    WL_COLOR c = 0;
    for (auto _ : st) {
        // The colour changes each iteration, kept to 16 bits.
        gr_SetColor(&s.gc, GR_DIRECT_COLOR | (c++ & 0xFFFF));
        gr_DrawRectangle(&s.gc, 0, 0, W, H);
        benchmark::DoNotOptimize(s.px.data());
    }
    // Counts the whole surface's bytes, the same measure as the memcpy floor.
    st.SetBytesProcessed(st.iterations() * W * H * 2);
}
BENCHMARK(BM_Raster_FullSurfaceFill);

void BM_Floor_memcpy_1572864(benchmark::State& st)
{
    Surface a, b;
    for (auto _ : st) {
        std::memcpy(b.bytes(), a.bytes(), (size_t)W * H * 2);
        benchmark::DoNotOptimize(b.px.data());
    }
    st.SetBytesProcessed(st.iterations() * W * H * 2);
}
BENCHMARK(BM_Floor_memcpy_1572864);

#ifdef TARROW_HAVE_CAIRO
struct CairoSurface {
    Surface s;
    cairo_surface_t* surf;
    cairo_t* cr;
    CairoSurface()
    {
        // Wraps the Surface's own pixels as a 565 image with a W * 2 byte stride, so cairo draws
        // into the same memory.
        surf = cairo_image_surface_create_for_data(s.bytes(), CAIRO_FORMAT_RGB16_565, W, H, W * 2);
        cr = cairo_create(surf);
        // Antialiasing off: each pixel is either covered or not.
        cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    }
    ~CairoSurface()
    {
        // Context destroyed before the surface it draws on.
        cairo_destroy(cr);
        cairo_surface_destroy(surf);
    }
};

void BM_Cairo_Polygons_1000(benchmark::State& st)
{
    CairoSurface c;
    // Both rings run the same way round, so even-odd is what makes the inner ring a hole.
    cairo_set_fill_rule(c.cr, CAIRO_FILL_RULE_EVEN_ODD);
    const Polygons& P = ThePolygons();
    for (auto _ : st) {
        for (size_t p = 0; p < P.outer.size(); p++) {
            cairo_set_source_rgb(c.cr, (p & 1), 0.5, 0);
            for (const auto* ring : {&P.outer[p], &P.inner[p]}) {
                // y is mirrored as H - y, the same flip the pixman peers apply.
                cairo_move_to(c.cr, (*ring)[0], H - (*ring)[1]);
                for (size_t k = 1; k < ring->size() / 2; k++)
                    cairo_line_to(c.cr, (*ring)[2 * k], H - (*ring)[2 * k + 1]);
                cairo_close_path(c.cr);
            }
            // The fill consumes the path, so the next polygon starts empty.
            cairo_fill(c.cr);
        }
        cairo_surface_flush(c.surf);
        benchmark::DoNotOptimize(c.s.px.data());
    }
}
BENCHMARK(BM_Cairo_Polygons_1000)->Unit(benchmark::kMillisecond);

void BM_Cairo_Lines_10000(benchmark::State& st)
{
    CairoSurface c;
    const auto& v = TheLines().v;
    const double dash[] = {4, 4};
    for (auto _ : st) {
        for (int i = 0; i < 10000; i++) {
            cairo_set_line_width(c.cr, 1 + i % 3);
            // Two entries turn the 4-on, 4-off dash on; zero entries turn dashing off.
            cairo_set_dash(c.cr, dash, i % 4 == 0 ? 2 : 0, 0);
            cairo_set_source_rgb(c.cr, (i & 1), 0.5, 0);
            // The half-pixel offsets put endpoints on pixel centres, so one-pixel lines cover
            // whole pixels.
            cairo_move_to(c.cr, v[4 * i] + 0.5, H - v[4 * i + 1] - 0.5);
            cairo_line_to(c.cr, v[4 * i + 2] + 0.5, H - v[4 * i + 3] - 0.5);
            cairo_stroke(c.cr);
        }
        cairo_surface_flush(c.surf);
        benchmark::DoNotOptimize(c.s.px.data());
    }
}
BENCHMARK(BM_Cairo_Lines_10000)->Unit(benchmark::kMillisecond);
#endif

#ifdef TARROW_HAVE_PIXMAN
// The glyph peer: a solid colour through a 9 x 15 one-bit mask per glyph.
void BM_Pixman_Glyphs_2000(benchmark::State& st)
{
    Surface s;
    // The pixman destination is the Surface's own buffer, as r5g6b5 with a W * 2 byte stride.
    pixman_image_t* dst = pixman_image_create_bits(PIXMAN_r5g6b5, W, H, reinterpret_cast<uint32_t*>(s.bytes()), W * 2);
    pixman_color_t black = {0, 0, 0, 0xFFFF};
    pixman_image_t* solid = pixman_image_create_solid_fill(&black);
    // A fixed bit pattern; 4-byte rows, so 15 of the 16 words are read.
    std::vector<uint32_t> bits(16, 0x5A5A5A5A);
    pixman_image_t* mask = pixman_image_create_bits(PIXMAN_a1, 9, 15, bits.data(), 4);
    for (auto _ : st) {
        for (int k = 0; k < 20; k++)
            for (int i = 0; i < 100; i++)
                pixman_image_composite32(PIXMAN_OP_OVER, solid, mask, dst, 0, 0, 0, 0, 10 + 9 * i, H - 20 - 36 * k - 15,
                                         9, 15);
        benchmark::DoNotOptimize(s.px.data());
    }
    pixman_image_unref(mask);
    pixman_image_unref(solid);
    pixman_image_unref(dst);
    st.SetItemsProcessed(st.iterations() * 2000);
}
BENCHMARK(BM_Pixman_Glyphs_2000)->Unit(benchmark::kMicrosecond);

// The symbol peer: a 32 x 28 image with transparent pixels composited over the surface.
void BM_Pixman_Symbols_5000(benchmark::State& st)
{
    Surface s;
    pixman_image_t* dst = pixman_image_create_bits(PIXMAN_r5g6b5, W, H, reinterpret_cast<uint32_t*>(s.bytes()), W * 2);
    std::vector<uint32_t> argb(32 * 28);
    for (size_t i = 0; i < argb.size(); i++)
        argb[i] = (i % 3 == 0) ? 0 : 0xFF000000u | (uint32_t)(i * 2654435761u >> 8);
    pixman_image_t* src = pixman_image_create_bits(PIXMAN_a8r8g8b8, 32, 28, argb.data(), 32 * 4);
    for (auto _ : st) {
        for (int i = 0; i < 5000; i++)
            pixman_image_composite32(PIXMAN_OP_OVER, src, nullptr, dst, 0, 0, 0, 0, (i * 37) % (W - 32),
                                     H - 28 - (i * 53) % (H - 28), 32, 28);
        benchmark::DoNotOptimize(s.px.data());
    }
    pixman_image_unref(src);
    pixman_image_unref(dst);
    st.SetItemsProcessed(st.iterations() * 5000);
}
BENCHMARK(BM_Pixman_Symbols_5000)->Unit(benchmark::kMicrosecond);
#endif

} // namespace

BENCHMARK_MAIN();
