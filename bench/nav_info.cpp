// The information screen: a fill of 286 rows of long texts (the word wrap of
// the list against Pango's layout wrapping the same texts at the same width in
// the same face), the one-day tide graph (against cairo drawing the same grid
// and 97-point curve into a 460 x 180 RGB16_565 surface without
// antialiasing), and the panel's draw with its graph.
#include <benchmark/benchmark.h>

#include <math.h>

#include <string>
#include <vector>

#include "chart/u_chart_generic.h"
#include "core/h_database.h"
#include "geo/u_convert.h"
#include "graphics/g_buffers.h"
#include "graphics/g_truetype.h"
#include "kernel/l_kernel.h"
#include "navscreens/t_nav_info.h"
#include "navscreens/t_nav_info_internal.h"

#ifdef TARROW_HAVE_PANGO
#include <pango/pangocairo.h>
#endif
#ifdef TARROW_HAVE_CAIRO
#include <cairo.h>
#endif

namespace {

using namespace tnavinfo;

// Port descriptions of 150 to 250 characters from a fixed word list.
std::vector<std::string> Texts()
{
    // The word list has 21 words. Its size, computed below from the array, picks the modulus.
    static const char* const words[] = {"harbour", "fuel",   "dock",     "pump-out", "showers", "laundry", "chandlery",
                                        "marina",  "berths", "visitors", "water",    "crane",   "slipway", "repairs",
                                        "customs", "office", "open",     "daily",    "from",    "and",     "with"};
    std::vector<std::string> out;
    // The fixed seed makes the same 120 texts on every run.
    unsigned seed = 12345;
    for (int t = 0; t < 120; t++) {
        std::string s;
        // The target lengths fall between 150 and 249 characters. For example, t = 1 gives 187.
        const size_t len = 150 + (size_t)(t * 37 % 100);
        // Words are appended until the length is reached, so a text can run past len by at most
        // one word and a space.
        while (s.size() < len) {
            seed = seed * 1103515245u + 12345u;
            if (!s.empty())
                s += ' ';
            // The upper bits of this linear congruential step choose the word: (seed >> 16) % 21.
            s += words[(seed >> 16) % (sizeof words / sizeof *words)];
        }
        out.push_back(s);
    }
    return out;
}

// The tide callback captures nothing, so the heights it copies have to live in a global.
float s_heights[T_NAV_INFO_GRAPH_SAMPLES];

struct Scene {
    Scene()
    {
        L_KERNEL_vInit();
        H_DATABASE_vInit();
        G_TRUETYPE_bInit();
        U_CONVERT_vInitialiseConversionUtility();
        U_CHART_GENERIC_vSetChartSourceRudiraras();
        // These sample a sine between 0.2 and 1.8 with a period of 49.7 samples.
        for (U32 i = 0; i < T_NAV_INFO_GRAPH_SAMPLES; i++)
            s_heights[i] = 1.0f + 0.8f * (float)sin(i * 2 * M_PI / 49.7);
        // The services are zero-initialised, so only the tide callback is set.
        T_NAV_INFO_SERVICES svc = {};
        // The callback ignores the table and times and copies all T_NAV_INFO_GRAPH_SAMPLES heights
        // every time it is called.
        svc.pfnGetTides = [](BPTABLE*, S32, S32, float* h) -> BOOLEAN {
            memcpy(h, s_heights, sizeof s_heights);
            return TRUE;
        };
        T_NAV_INFO_vSetServices(&svc);
    }
    std::vector<std::string> texts = Texts();
};

Scene& TheScene()
{
    static Scene s;
    return s;
}

// Rows added until the list is full.
U32 Fill(const std::vector<std::string>& texts)
{
    // Lines are added until bAddChartInfoLine returns false. Every third line gets the "Services:
    // " label and the last argument alternates between 0 and 1.
    T_NAV_INFO_vSetup(FALSE, TRUE);
    for (size_t i = 0; T_NAV_INFO_bAddChartInfoLine(i % 3 == 0 ? "Services: " : nullptr,
                                                    texts[i % texts.size()].c_str(), FALSE, (S32)(i % 2));
         i++) {
    }
    // This returns rows, not lines: each text wraps over several rows.
    return s_Info.nCount;
}

void BM_Fill(benchmark::State& state)
{
    Scene& sc = TheScene();
    U32 rows = 0;
    for (auto _ : state) {
        rows = Fill(sc.texts);
        // The reset empties the list, so each iteration fills from the start.
        T_NAV_INFO_vReset(15);
    }
    state.counters["rows"] = rows;
}
BENCHMARK(BM_Fill)->Unit(benchmark::kMillisecond);

// The wrap alone: the same texts into rows of 384 pixels, as many rows as the
// fill makes.
void BM_Wrap(benchmark::State& state)
{
    Scene& sc = TheScene();
    U32 rows = 0;
    for (auto _ : state) {
        T_NAV_INFO_vSetup(FALSE, TRUE);
        // This is the same loop without the label and with the last argument fixed at 0, so only
        // wrapping and storing are timed.
        for (size_t i = 0; T_NAV_INFO_bAddLine(sc.texts[i % sc.texts.size()].c_str(), FALSE, 0); i++) {
        }
        rows = s_Info.nCount;
        T_NAV_INFO_vReset(15);
    }
    state.counters["rows"] = rows;
}
BENCHMARK(BM_Wrap)->Unit(benchmark::kMillisecond);

#ifdef TARROW_HAVE_PANGO
void BM_PangoWrap(benchmark::State& state)
{
    Scene& sc = TheScene();
    // The small surface only provides a context for the layout; nothing is drawn.
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB16_565, 8, 8);
    cairo_t* cr = cairo_create(s);
    PangoLayout* layout = pango_cairo_create_layout(cr);
    PangoFontDescription* font = pango_font_description_from_string("DejaVu Sans");
    // The size is set in Pango units: 17 * PANGO_SCALE means 17 pixels.
    pango_font_description_set_absolute_size(font, 17 * PANGO_SCALE);
    pango_layout_set_font_description(layout, font);
    pango_layout_set_width(layout, 384 * PANGO_SCALE);
    pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
    int rows = 0;
    for (auto _ : state) {
        rows = 0;
        // Line counts are summed text by text until kRowsMax is reached, so the last text can
        // carry the total past it.
        for (size_t i = 0; rows < (int)kRowsMax; i++) {
            const std::string& t = sc.texts[i % sc.texts.size()];
            pango_layout_set_text(layout, t.c_str(), (int)t.size());
            rows += pango_layout_get_line_count(layout);
        }
        benchmark::DoNotOptimize(rows);
    }
    state.counters["rows"] = rows;
    pango_font_description_free(font);
    g_object_unref(layout);
    cairo_destroy(cr);
    cairo_surface_destroy(s);
}
BENCHMARK(BM_PangoWrap)->Unit(benchmark::kMillisecond);
#endif

// Prepares the list and graph state that BM_Graph times, with one untimed draw.
void OpenGraph(void)
{
    T_NAV_INFO_vSetup(FALSE, TRUE);
    s_Info.pGraphBitmap = SharedBitmap(kGraphWidth, kGraphHeight);
    s_Info.bGraphIsTideStation = TRUE;
    // The value is 20000 whole days plus 13 hours in seconds, 1,728,046,800.
    s_Info.nGraphDate = 20000 * 86400 + 13 * 3600;
    s_Info.bGraphPresent = T_NAV_INFO_bDrawGraph();
    s_Info.bRetrievingData = FALSE;
}

void BM_Graph(benchmark::State& state)
{
    // TheScene is called only for its setup: kernel, database, fonts and the tide callback.
    TheScene();
    OpenGraph();
    for (auto _ : state) {
        benchmark::DoNotOptimize(T_NAV_INFO_bDrawGraph());
        // ClobberMemory keeps the graph bitmap writes from being treated as dead.
        benchmark::ClobberMemory();
    }
    T_NAV_INFO_vReset(15);
}
BENCHMARK(BM_Graph)->Unit(benchmark::kMicrosecond);

#ifdef TARROW_HAVE_CAIRO
void BM_CairoGraph(benchmark::State& state)
{
    TheScene();
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB16_565, 460, 180);
    cairo_t* cr = cairo_create(s);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    cairo_set_line_width(cr, 1.0);
    // The 0.5 offsets centre each 1-pixel stroke on pixel centres. 179.5 - y counts y up from the
    // bottom row, so y = 26 draws at 153.5.
    auto line = [&](double x0, double y0, double x1, double y1) {
        cairo_move_to(cr, x0 + 0.5, 179.5 - y0);
        cairo_line_to(cr, x1 + 0.5, 179.5 - y1);
    };
    for (auto _ : state) {
        cairo_set_source_rgb(cr, 0.1, 0.1, 0.2);
        cairo_paint(cr);
        cairo_set_source_rgb(cr, 0.5, 0.5, 0.5);
        for (int y : {26, 146, 76})
            line(68, y, 452, y);
        // The vertical grid lines are 96 pixels apart from 68 to 452.
        for (int x : {68, 164, 260, 356, 452})
            line(x, 26, x, 146);
        cairo_stroke(cr);
        cairo_set_source_rgb(cr, 1, 1, 1);
        for (U32 i = 0; i < T_NAV_INFO_GRAPH_SAMPLES; i++) {
            // The height is mapped as (h + 5) * 10 pixels above 26. For example, h = 1.8 gives y =
            // 94.
            const double y = 26 + lrint((s_heights[i] + 5) * 120 / 12);
            // The path starts at the first sample and steps 4 pixels per sample, so 97 samples end
            // at 452.5 on the right grid line.
            if (i == 0)
                cairo_move_to(cr, 68.5, 179.5 - y);
            else
                cairo_line_to(cr, 68.5 + 4 * i, 179.5 - y);
        }
        cairo_stroke(cr);
        cairo_set_source_rgb(cr, 1, 1, 0);
        line(284, 27, 284, 145);
        cairo_stroke(cr);
        // The flush completes cairo's drawing into the surface before the memory barrier.
        cairo_surface_flush(s);
        benchmark::ClobberMemory();
    }
    cairo_destroy(cr);
    cairo_surface_destroy(s);
}
BENCHMARK(BM_CairoGraph)->Unit(benchmark::kMicrosecond);
#endif

// The panel over an 800 x 480 page: six rows, the scroll tab and the graph.
void BM_Draw(benchmark::State& state)
{
    Scene& sc = TheScene();
    // Fill has already called T_NAV_INFO_vSetup, so OpenGraph, which starts with that call, is not
    // reused here. Its graph steps are repeated instead.
    Fill(sc.texts);
    s_Info.pGraphBitmap = SharedBitmap(kGraphWidth, kGraphHeight);
    s_Info.bGraphIsTideStation = TRUE;
    s_Info.nGraphDate = 20000 * 86400 + 13 * 3600;
    s_Info.bGraphPresent = T_NAV_INFO_bDrawGraph();
    s_Info.bRetrievingData = FALSE;
    // Unlike the list screens, this page is owned by this benchmark and freed after it.
    BITMAP* page = G_BUFFERS_pCreateFullScreenBitmap();
    for (auto _ : state) {
        T_NAV_INFO_vRender(page, nullptr);
        benchmark::ClobberMemory();
    }
    G_BUFFERS_vFreeFullScreenBitmap(page);
    T_NAV_INFO_vReset(15);
}
BENCHMARK(BM_Draw)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
