// One frame of the data-box drawing into an 800 x 480 RGB565 page: the column
// of five boxes in the 62 px face, the chart overlay, the cursor bar and the
// instrument bands. The peer is cairo with FreeType on the same face, drawing
// the same strings at the same sizes and the same bars into an RGB565 image
// surface. Also one item's formatting against a bare snprintf of its value.
#include <benchmark/benchmark.h>

#include <stdio.h>

#include <vector>

#include "core/h_database.h"
#include "core/h_databox.h"
#include "core/h_items.h"
#include "geo/u_convert.h"
#include "graphics/g_buffers.h"
#include "graphics/g_truetype.h"
#include "info/t_info_box.h"
#include "info/t_info_cursor.h"
#include "info/t_info_instrument.h"
#include "info/t_info_layer.h"
#include "info/t_info_overlay.h"
#include "kernel/l_kernel.h"
#include "navigation/t_info_format.h"

#ifdef TARROW_HAVE_CAIRO
#include <cairo-ft.h>
#include <cairo.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#endif

namespace {

void Put(FOURCHARID f, float v, DATA_TYPE t) { H_DATABASE_bUpdateEverythingFloat(f, v, P_NORMAL, t, nullptr, 60); }
void Set(FOURCHARID f, U32 v, DATA_TYPE t = D_UNKNOWN)
{
    H_DATABASE_bUpdateEverythingU32(f, v, P_NORMAL, t, nullptr, DB_NEVER_EXPIRES);
}

// Five one-value boxes, a heading and speed, the cursor out on the chart.
struct Scene {
    Scene()
    {
        L_KERNEL_vInit();
        H_DATABASE_vInit();
        G_TRUETYPE_bInit();
        U_CONVERT_vInitialiseConversionUtility();
        T_INFO_vSetBlinkState(TRUE);
        Set(FCID_CVEW, CHART_INSTRUMENT_VIEW_PRIORITY, D_SIGNED32);
        Set(FCID_CVAS, SPLIT_FULL_WINDOW, D_SIGNED32);
        Set(FCID_SDBO, DATA_BOXES_ON);
        Set(FCID_SFMT, SMALL_TENTHS);
        Set(FCID_SIPF, 1);
        const FOURCHARID boxes[][3] = {{FCID_SIS1, FCID_BHDG, FCID_IHDG},
                                       {FCID_SIS2, FCID_BSOG, FCID_ISOG},
                                       {FCID_SIS3, FCID_BSTW, FCID_ISTW},
                                       {FCID_SIS4, FCID_BTAW, FCID_ITAW},
                                       {FCID_SIS5, FCID_BTMP, FCID_ITMP}};
        for (const auto& b : boxes) {
            Set(b[0], b[1], D_FCID);
            Set(b[1], b[2], D_FCID);
        }
        Put(FCID_IHDG, 123.4f, D_HEADING);
        Put(FCID_ISOG, 6.42f, D_SPEED);
        Put(FCID_ISTW, 6.1f, D_SPEED);
        H_DATABASE_bUpdateEverythingS32(FCID_ITAW, 754, P_NORMAL, D_TIME, nullptr, 60);
        Put(FCID_ITMP, 17.3f, D_TEMPERATURE);
        Put(FCID_SNAO, 100.0f, D_DISTANCE);
        H_DATABASE_bUpdateEverythingBoolean(FCID_ICAC, TRUE, P_NORMAL, D_UNKNOWN, nullptr, 60);
        Put(FCID_ICBH, 45.0f, D_HEADING);
        Put(FCID_ICBD, 1852.0f, D_DISTANCE);
        Put(FCID_ICTD, 47.5f, D_POSITION_LAT);
        Put(FCID_ICND, -122.25f, D_POSITION_LON);
    }
};

Scene& TheScene()
{
    static Scene s;
    return s;
}

void BM_InfoFrame(benchmark::State& state)
{
    TheScene();
    BITMAP* page = G_BUFFERS_pCreateFullScreenBitmap();
    WINDOW_SPECIFICATION ws{};
    ws.currentLayer = CHART_INSTRUMENT_VIEW_PRIORITY;
    ws.activeWindow = SPLIT_FULL_WINDOW;
    for (auto _ : state) {
        // Bands, column and cursor bar, then the overlay the other mode draws.
        T_INFO_vDrawInfoLayer_Instrumentation_ChartInstrumentView(page, &ws);
        T_INFO_vDrawChartDataBoxOverlay_Chartplotter(page, CHART_VIEW_PRIORITY);
        benchmark::ClobberMemory();
    }
    G_BUFFERS_vFreeFullScreenBitmap(page);
}
BENCHMARK(BM_InfoFrame)->Unit(benchmark::kMillisecond);

void BM_FormatOneItem(benchmark::State& state)
{
    TheScene();
    char value[40];
    const char* units = nullptr;
    BOOLEAN valid = FALSE;
    const FONT_DEF* f62 = T_INFO_pFont(62);
    for (auto _ : state) {
        T_INFO_nInfoStrings(value, &units, &valid, 158, FCID_ISOG, f62, T_INFO_pFont(17), T_INFO_pFont(32),
                            SMALL_TENTHS, 0, 40, nullptr, nullptr);
        benchmark::DoNotOptimize(value);
    }
}
BENCHMARK(BM_FormatOneItem);

// The floor: the same value through a bare snprintf.
void BM_SnprintfFloor(benchmark::State& state)
{
    char value[40];
    volatile double v = 6.42 * 1.943844;
    for (auto _ : state) {
        snprintf(value, sizeof value, "%.1f", (double)v);
        benchmark::DoNotOptimize(value);
    }
}
BENCHMARK(BM_SnprintfFloor);

#ifdef TARROW_HAVE_CAIRO
struct Rgb {
    double r, g, b;
};
constexpr Rgb kWhite = {1, 1, 1}, kDark = {0.23, 0.25, 0.25}, kEdge = {0.13, 0.13, 0.13}, kYellow = {1, 0.72, 0.13};

void Fill(cairo_t* cr, Rgb c, double x, double y, double w, double h)
{
    cairo_set_source_rgb(cr, c.r, c.g, c.b);
    cairo_rectangle(cr, x, 480 - y - h, w, h); // y up, as the unit draws
    cairo_fill(cr);
}

void Text(cairo_t* cr, double size, double x, double y, const char* s)
{
    cairo_set_font_size(cr, size);
    cairo_move_to(cr, x, 480 - y);
    cairo_show_text(cr, s);
}

// The same frame: five boxes with value, tenths, unit and title; the
// overlay's outlined lines; the cursor bar; the tape's ticks and labels and
// the bottom band with its marks and range boxes.
void CairoFrame(cairo_t* cr)
{
    static const char* kValues[] = {"123", "12", "11", "12:34", "17"};
    static const char* kTenths[] = {"", ".5", ".9", "", ".3"};
    static const char* kTitles[] = {"COG", "SOG", "STW", "Timer", "Temp"};
    for (int k = 0; k < 5; k++) {
        const double y = 385 - 96 * k;
        Fill(cr, kDark, 0, y - 1, 158, 96);
        cairo_set_source_rgb(cr, 1, 1, 1);
        Text(cr, 62, 40, y + 4, kValues[k]);
        Text(cr, 32, 120, y + 4, kTenths[k]);
        Text(cr, 14, 130, y + 80, "kts");
        Text(cr, 17, 4, y + 78, kTitles[k]);
    }
    for (const char* line : {"12:34", "123\xc2\xb0t", "12.5kts"}) {
        for (int d = 0; d < 5; d++) {
            cairo_set_source_rgb(cr, d < 4 ? 1 : 0, d < 4 ? 1 : 0, d < 4 ? 1 : 0);
            Text(cr, 44, 200 + (d & 1 ? 1 : -1), 11 + (d & 2 ? 1 : -1), line);
        }
    }
    Fill(cr, kDark, 160, 337, 640, 58);
    cairo_set_source_rgb(cr, 1, 1, 1);
    Text(cr, 14, 600, 380, "Bearing");
    Text(cr, 32, 620, 340, "045");
    Text(cr, 14, 420, 380, "Distance");
    Text(cr, 32, 440, 340, "1.00nm");
    Text(cr, 17, 220, 366, "N 47 30.000");
    Text(cr, 17, 220, 342, "W 122 15.000");
    Fill(cr, kDark, 159, 395, 642, 86);
    for (int t = 0; t < 14; t++) {
        Fill(cr, kWhite, 161 + t * 45, 398, 4, 23 + (t % 2) * 20);
        if (t % 6 == 0) {
            cairo_set_source_rgb(cr, 1, 1, 1);
            Text(cr, 17, 150 + t * 45, 453, "090");
        }
    }
    Fill(cr, kDark, 159, 0, 642, 81);
    Fill(cr, kEdge, 159, 78, 642, 3);
    for (double x : {234.0, 725.0})
        for (double y : {5.0, 55.0})
            Fill(cr, kYellow, x, y, 4, 20);
    cairo_set_source_rgb(cr, 1, 1, 1);
    Text(cr, 17, 260, 31, "0.05nm");
    Text(cr, 17, 700, 31, "0.05nm");
}

void BM_CairoFrame(benchmark::State& state)
{
    FT_Library ft;
    FT_Init_FreeType(&ft);
    FT_Face face;
    const FONT_DEF& file = MyriadPro_Bold_Cvlcoding;
    if (FT_New_Memory_Face(ft, file.pu8TTFdata, (FT_Long)file.u32MaxWidth, 0, &face) != 0) {
        state.SkipWithError("the face does not load");
        return;
    }
    cairo_font_face_t* cface = cairo_ft_font_face_create_for_ft_face(face, 0);
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB16_565, 800, 480);
    cairo_t* cr = cairo_create(s);
    cairo_font_options_t* fo = cairo_font_options_create();
    cairo_font_options_set_antialias(fo, CAIRO_ANTIALIAS_NONE);
    cairo_set_font_options(cr, fo);
    cairo_set_font_face(cr, cface);
    for (auto _ : state) {
        CairoFrame(cr);
        cairo_surface_flush(s);
        benchmark::ClobberMemory();
    }
    cairo_font_options_destroy(fo);
    cairo_destroy(cr);
    cairo_surface_destroy(s);
    cairo_font_face_destroy(cface);
    FT_Done_Face(face);
    FT_Done_FreeType(ft);
}
BENCHMARK(BM_CairoFrame)->Unit(benchmark::kMillisecond);
#endif

} // namespace

BENCHMARK_MAIN();
