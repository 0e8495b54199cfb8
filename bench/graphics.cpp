// Drawing on an 800 x 480 RGB565 page against pixman / cairo image surfaces and memcpy.
#include "graphics/g_bitmap.h"
#include "graphics/g_bmp.h"
#include "graphics/g_box.h"
#include "graphics/g_line.h"
#include "graphics/g_polygonfill.h"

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

// W and H come from the screen size, and every byte count below is W * H * 2 because an RGB565
// pixel is 2 bytes; at 800 x 480 that is 768,000 bytes per page.
constexpr int W = SCREEN_WIDTH, H = SCREEN_HEIGHT;

// Owns one page of pixels as 32-bit words, with two 16-bit pixels in each word, and a BITMAP that
// the constructor sets up over that storage.
struct Page {
    // W * H / 2 words: at 800 x 480 that is 192,000 words, or 768,000 bytes, which is exactly one
    // RGB565 page.
    std::vector<U32> words = std::vector<U32>(W * H / 2);
    BITMAP bm{};
    // words is declared before bm, so its storage already exists when the constructor hands
    // words.data() to the bitmap set-up.
    Page() { G_BUFFERS_pCreateBitmap(W, H, &bm, words.data()); }
    // Gives a byte view of the same storage for memcpy, pixman, cairo and polygonFill, which all
    // address the page as raw bytes.
    U8* bytes() { return reinterpret_cast<U8*>(words.data()); }
};

// Holds 20,000 random endpoints, which make 10,000 segments; x runs from -400 to 1200 and y from
// -240 to 720, well past the page on every side, so many segments must be clipped.
struct Lines {
    std::vector<POINT> ends;
    Lines()
    {
        // With a fixed seed, every run and both line benchmarks draw the same segments.
        std::mt19937 rng(1);
        std::uniform_int_distribution<int> x(-400, 1200), y(-240, 720);
        for (int i = 0; i < 20000; i++)
            ends.push_back({x(rng), y(rng)});
    }
};
// This function-local static is built on first use and then shared, so the 20,000 endpoints are
// generated outside the timed loops.
const Lines& TheLines()
{
    static Lines l;
    return l;
}

// 1,000 vertices jumping around the page: heavily self-intersecting.
std::vector<int> Polygon()
{
    // A fixed seed makes the polygon the same on every run and for both fill benchmarks.
    std::mt19937 rng(2);
    std::vector<int> v;
    for (int i = 0; i < 1000; i++) {
        // Each vertex advances 37/1000 of a turn, so the outline circles the centre 37 times and
        // crosses itself repeatedly.
        double a = i * 2 * M_PI * 37 / 1000.0;
        // r runs from 100 to 239, so x spans 400 ± 1.6 * 239 (about 17 to 782) and y spans 240 ±
        // 239 (1 to 479), which keeps every vertex on the page.
        double r = 100 + (rng() % 140);
        // x and y are interleaved in one vector of 2,000 ints; vertex i is at [2i] and [2i+1].
        v.push_back((int)(400 + 1.6 * r * std::cos(a)));
        v.push_back((int)(240 + r * std::sin(a)));
    }
    return v;
}

void BM_Fill_G_BMP_vSet(benchmark::State& st)
{
    Page p;
    COLOR c = 0;
    for (auto _ : st) {
        // The colour changes on every iteration, so no two passes write the same value.
        G_BMP_vSet(&p.bm, c++);
        benchmark::DoNotOptimize(p.words.data());
    }
    st.SetBytesProcessed(st.iterations() * W * H * 2);
}
BENCHMARK(BM_Fill_G_BMP_vSet);

void BM_Fill_G_BOX_vDrawFilled(benchmark::State& st)
{
    Page p;
    POINT a = {0, 0};
    COLOR c = 0;
    for (auto _ : st) {
        // A box from the origin, W wide and H high, covers the same whole page as the G_BMP_vSet
        // case, so their throughputs compare directly.
        G_BOX_vDrawFilled(&p.bm, c++, &a, W, H);
        benchmark::DoNotOptimize(p.words.data());
    }
    st.SetBytesProcessed(st.iterations() * W * H * 2);
}
BENCHMARK(BM_Fill_G_BOX_vDrawFilled);

void BM_Floor_memcpy_page(benchmark::State& st)
{
    Page a, b;
    for (auto _ : st) {
        // A plain copy of the whole page serves as the lower bound for the copy cases that follow.
        std::memcpy(b.bytes(), a.bytes(), W * H * 2);
        benchmark::DoNotOptimize(b.words.data());
    }
    st.SetBytesProcessed(st.iterations() * W * H * 2);
}
BENCHMARK(BM_Floor_memcpy_page);

void BM_Copy_G_BMP_vCopyRegion(benchmark::State& st)
{
    Page a, b;
    for (auto _ : st) {
        G_BMP_vCopyRegion(&a.bm, &b.bm, 0, 0, W);
        benchmark::DoNotOptimize(b.words.data());
    }
    st.SetBytesProcessed(st.iterations() * W * H * 2);
}
BENCHMARK(BM_Copy_G_BMP_vCopyRegion);

void BM_Copy_G_BMP_vPlaceLogicalOnLogical(benchmark::State& st)
{
    Page a, b;
    POINT o = {0, 0};
    for (auto _ : st) {
        // Both origins are (0, 0) and the size is the full W x H, so the whole page is placed.
        G_BMP_vPlaceLogicalOnLogical(&b.bm, &o, &a.bm, &o, W, H);
        benchmark::DoNotOptimize(b.words.data());
    }
    st.SetBytesProcessed(st.iterations() * W * H * 2);
}
BENCHMARK(BM_Copy_G_BMP_vPlaceLogicalOnLogical);

void BM_Lines_10000_clipped(benchmark::State& st)
{
    Page p;
    const auto& e = TheLines().ends;
    for (auto _ : st) {
        // Segment i joins endpoints 2i and 2i+1. No byte count is reported here, so the result is
        // time per 10,000 lines.
        for (int i = 0; i < 10000; i++) {
            POINT s = e[2 * i], t = e[2 * i + 1];
            G_LINE_vDraw(&p.bm, (COLOR)i, &s, &t);
        }
        benchmark::DoNotOptimize(p.words.data());
    }
}
BENCHMARK(BM_Lines_10000_clipped)->Unit(benchmark::kMillisecond);

void BM_Polygon_1000_polygonFill(benchmark::State& st)
{
    Page p;
    std::vector<int> v = Polygon();
    int count = 1000;
    // polygonFill draws through its own bitmap description, built over the same bytes as the Page.
    ZUZ_BITMAP z = {p.bytes(), W, H, 2};
    for (auto _ : st) {
        // 0xF800 is pure red in RGB565, the same colour the cairo polygon uses; count holds 1,000,
        // the number of vertices that Polygon() produced.
        polygonFill(&z, 0xF800, 1, &count, v.data());
        benchmark::DoNotOptimize(p.words.data());
    }
}
BENCHMARK(BM_Polygon_1000_polygonFill)->Unit(benchmark::kMicrosecond);

#ifdef TARROW_HAVE_PIXMAN
void BM_Fill_pixman_fill(benchmark::State& st)
{
    Page p;
    U32 c = 0;
    for (auto _ : st) {
        // pixman takes the stride in 32-bit units: W / 2 = 400 words, or 1,600 bytes per row, at
        // 16 bits per pixel; the colour is masked to 16 bits.
        pixman_fill(reinterpret_cast<uint32_t*>(p.bytes()), W / 2, 16, 0, 0, W, H, c++ & 0xFFFF);
        benchmark::DoNotOptimize(p.words.data());
    }
    st.SetBytesProcessed(st.iterations() * W * H * 2);
}
BENCHMARK(BM_Fill_pixman_fill);

void BM_Copy_pixman_blt(benchmark::State& st)
{
    Page a, b;
    for (auto _ : st) {
        // Source and destination both use a stride of 400 words and 16 bits per pixel, and the
        // copy is the full page from (0, 0) to (0, 0).
        pixman_blt(reinterpret_cast<uint32_t*>(a.bytes()), reinterpret_cast<uint32_t*>(b.bytes()), W / 2, W / 2, 16,
                   16, 0, 0, 0, 0, W, H);
        benchmark::DoNotOptimize(b.words.data());
    }
    st.SetBytesProcessed(st.iterations() * W * H * 2);
}
BENCHMARK(BM_Copy_pixman_blt);

void BM_Copy_pixman_composite_SRC(benchmark::State& st)
{
    Page a, b;
    // These images wrap the Pages' own buffers with a stride of 1,600 bytes; both are unreferenced
    // before the Pages go out of scope.
    pixman_image_t* src = pixman_image_create_bits(PIXMAN_r5g6b5, W, H, reinterpret_cast<uint32_t*>(a.bytes()), W * 2);
    pixman_image_t* dst = pixman_image_create_bits(PIXMAN_r5g6b5, W, H, reinterpret_cast<uint32_t*>(b.bytes()), W * 2);
    for (auto _ : st) {
        // PIXMAN_OP_SRC with no mask replaces the destination pixels, so this is a whole-page copy
        // through the compositor.
        pixman_image_composite32(PIXMAN_OP_SRC, src, nullptr, dst, 0, 0, 0, 0, 0, 0, W, H);
        benchmark::DoNotOptimize(b.words.data());
    }
    pixman_image_unref(src);
    pixman_image_unref(dst);
    st.SetBytesProcessed(st.iterations() * W * H * 2);
}
BENCHMARK(BM_Copy_pixman_composite_SRC);
#endif

#ifdef TARROW_HAVE_CAIRO
// Wraps a Page in a cairo image surface and context. p is constructed before the constructor body
// creates the surface over it, and the destructor destroys the context before the surface, both
// before p is freed.
struct CairoPage {
    Page p;
    cairo_surface_t* s;
    cairo_t* cr;
    CairoPage()
    {
        s = cairo_image_surface_create_for_data(p.bytes(), CAIRO_FORMAT_RGB16_565, W, H, W * 2);
        cr = cairo_create(s);
        // Antialiasing is turned off so that cairo's strokes are aliased, like the page's own line
        // drawing.
        cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    }
    ~CairoPage()
    {
        cairo_destroy(cr);
        cairo_surface_destroy(s);
    }
};

void BM_Lines_10000_clipped_cairo(benchmark::State& st)
{
    CairoPage c;
    cairo_set_line_width(c.cr, 1.0);
    const auto& e = TheLines().ends;
    for (auto _ : st) {
        for (int i = 0; i < 10000; i++) {
            // Red alternates between 0 and 1 with the segment index, so each segment gets its own
            // colour, as in the G_LINE case.
            cairo_set_source_rgb(c.cr, (i & 1), 0.5, 0);
            // The page's own drawing has y growing upward (graphics_text clips its top at 479),
            // while cairo's y grows downward, hence H - y; the ±0.5 puts each endpoint on a pixel
            // centre, e.g. y = 0 becomes 479.5, the bottom row.
            cairo_move_to(c.cr, e[2 * i].x + 0.5, H - e[2 * i].y - 0.5);
            cairo_line_to(c.cr, e[2 * i + 1].x + 0.5, H - e[2 * i + 1].y - 0.5);
            // Each stroke consumes the path, so every segment is stroked on its own with its own
            // colour.
            cairo_stroke(c.cr);
        }
        // Flushing makes cairo finish its writes to the bytes before they are marked as used.
        cairo_surface_flush(c.s);
        benchmark::DoNotOptimize(c.p.words.data());
    }
}
BENCHMARK(BM_Lines_10000_clipped_cairo)->Unit(benchmark::kMillisecond);

void BM_Polygon_1000_cairo_fill(benchmark::State& st)
{
    CairoPage c;
    std::vector<int> v = Polygon();
    // Under the even-odd rule, the overlapping loops of the self-intersecting outline alternate
    // between filled and empty.
    cairo_set_fill_rule(c.cr, CAIRO_FILL_RULE_EVEN_ODD);
    cairo_set_source_rgb(c.cr, 1, 0, 0);
    for (auto _ : st) {
        // The path is rebuilt on every iteration because cairo_fill consumes it.
        cairo_move_to(c.cr, v[0], v[1]);
        for (int i = 1; i < 1000; i++)
            cairo_line_to(c.cr, v[2 * i], v[2 * i + 1]);
        cairo_close_path(c.cr);
        cairo_fill(c.cr);
        cairo_surface_flush(c.s);
        benchmark::DoNotOptimize(c.p.words.data());
    }
}
BENCHMARK(BM_Polygon_1000_cairo_fill)->Unit(benchmark::kMicrosecond);
#endif

} // namespace

BENCHMARK_MAIN();
