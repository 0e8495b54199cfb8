// Whole chart images of a dense harbour (the fixture writer's presentation card with
// thousands of extra navaid groups, wrecks, rocks, restricted areas and soundings) into
// 1024 x 768: decode and draw through the chart presenters with a warm block cache, at
// three zoom powers and at 0 and 30 degrees. The peer draws the same decoded primitives
// (area rings filled, line runs stroked, a 16 x 16 rectangle per point symbol) with
// cairo's image surface without anti-aliasing; a memcpy of the image is the floor.
// Also the checkpoint's latency: from the poll that asks to stop to the draw's return.
#include <benchmark/benchmark.h>

#include "chart/u_chart_cache.h"
#include "chart/u_chart_render.h"
#include "chartengine/ch2_feature.h"
#include "chartengine/ch2_layer.h"
#include "chartengine/ch2_vector.h"
#include "chartengine/pltr_layer.h"
#include "graphics/gr_context.h"
#include "graphics/gr_polyfill.h"

#ifdef TARROW_HAVE_CAIRO
#include <cairo.h>
#endif

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr SINT W = 1024, H = 768;
constexpr SINT kDense = 8000;
// A larger power is a wider view: 17 (the default) shows the map whole, 13 and 15 the harbour closer.
constexpr SINT kPowers[] = {13, 15, 17};

struct Harbour {
    std::string dir;
    SINT chartId = -1, maps = 0;
    std::vector<MAPHEADER2> headers = std::vector<MAPHEADER2>(4);
    bool ok = false;
    Harbour()
    {
        dir = std::string(P_tmpdir) + "/bench-harbour-" + std::to_string(getpid());
        const std::string cmd = "python3 " TARROW_SOURCE_DIR "/tools/chartcard.py --presentation --dense " +
                                std::to_string(kDense) + " " + dir + " >/dev/null";
        if (std::system(cmd.c_str()) != 0) {
            std::fprintf(stderr, "bench: the fixture writer failed\n");
            return;
        }
        U_CHART_CACHE_vInit();
        if (CH2_bIsError(U_CHART_RENDER_eInstallArt(PL_DISPMODE_DAY)))
            return;
        ok = U_CHART_RENDER_eOpenCardFolder(dir.c_str(), &chartId, headers.data(), (SINT)headers.size(), &maps) ==
                 CH2_STATUS_SUCCESS &&
             maps > 0;
    }
    ~Harbour()
    {
        const std::string cmd = "rm -rf " + dir;
        if (std::system(cmd.c_str()) != 0)
            std::fprintf(stderr, "bench: %s left behind\n", dir.c_str());
    }
};

Harbour& Card()
{
    static Harbour h;
    return h;
}

U_CHART_RENDER_VIEW View(SINT power, double rotation)
{
    U_CHART_RENDER_VIEW v;
    U_CHART_RENDER_vDefaultView(&v);
    v.s32Power = power;
    v.dRotationDeg = rotation;
    v.eDetail = PL_DETAILED;
    return v;
}

// The decoded primitives of a view, in view pixels: rings of areas, runs of lines,
// anchors of points.
struct Primitives {
    std::vector<std::vector<SINT>> rings, runs;
    std::vector<POINT> points;
    long features = 0, vertices = 0;
};

ERRORCODE Record(SINT power, Primitives* p)
{
    Harbour& h = Card();
    static MAPCONTEXT2 map;
    static RESOURCECONTEXT2 res;
    const U_CHART_RENDER_VIEW view = View(power, 0.0);
    ERRORCODE e = U_CHART_RENDER_eSetUpMap(h.chartId, &h.headers[0], &view, W, H, &map, &res);
    if (e != CH2_STATUS_SUCCESS)
        return e;
    ch2_SetAllLayersOn(&map);
    const UINT32 flags = map.sMapZoom.iScaling < map.sMapHeader.sEnvLim.iMaxOvz
                             ? CH2_FEATURE_FILTER_VIEW
                             : CH2_FEATURE_FILTER_VIEW | CH2_FEATURE_FILTER_ZOOM;
    static LAYERCONTEXT2 layer;
    static FEATURECONTEXT2 f;
    static VECTORCONTEXT2 v;
    static MAPDATA2 buf;
    for (SINT first = 1;; first = 0) {
        std::memset(&layer, 0, sizeof layer);
        e = ch2_GetLayer(&map, &layer, first);
        if (e != CH2_STATUS_SUCCESS)
            return CH2_bIsError(e) ? e : CH2_STATUS_SUCCESS;
        const SINT type = ch2_GetLayerTypeFromLayerCode(layer.sLayerInformation.ucLayerCode);
        std::memset(&f, 0, sizeof f);
        for (;;) {
            // As the presenters walk: only the end or an error stops the layer.
            e = ch2_GetFeature(&map, &layer, &f, flags);
            if (e == CH2_STATUS_END_OF_FEATURES || CH2_bIsError(e))
                break;
            p->features++;
            if (type == 0) {
                p->points.push_back(POINT{(SINT)f.sFeatureRecordInfo.lxViewCoordinates,
                                          (SINT)f.sFeatureRecordInfo.lyViewCoordinates});
                p->vertices++;
                continue;
            }
            std::memset(&v, 0, sizeof v);
            std::vector<SINT> ring;
            do {
                e = ch2_GetVector(&map, &layer, &f, &v, &buf);
                if (CH2_bIsError(e))
                    return e;
                ring.insert(ring.end(), buf.iBuf, buf.iBuf + buf.iCount);
                p->vertices += buf.iCount / 2;
                if (layer.usCurrentState != LAYERSTATE_BUFFER_FULL2 && ring.size() >= 4) {
                    (type == 2 ? p->rings : p->runs).push_back(ring);
                    ring.clear();
                }
            } while (layer.usCurrentState == LAYERSTATE_BUFFER_FULL2 ||
                     layer.usCurrentState == LAYERSTATE_BUFFER_RETURNED2);
        }
        if (CH2_bIsError(e))
            return e;
    }
}


// Decode and draw, the block cache warm from the first image.
void BM_ChartRender(benchmark::State& state)
{
    Harbour& h = Card();
    if (!h.ok) {
        state.SkipWithError("no card");
        return;
    }
    const SINT power = kPowers[state.range(0)];
    const U_CHART_RENDER_VIEW view = View(power, (double)state.range(1));
    std::vector<U16> px((size_t)W * H);
    GR_CONTEXT gc{};
    gr_InitGC(&gc, W, H, px.data());
    if (U_CHART_RENDER_eDraw(h.chartId, &h.headers[0], &view, &gc, W, H) != CH2_STATUS_NO_MORE_LAYERS) {
        state.SkipWithError("draw failed");
        return;
    }
    Primitives p;
    Record(power, &p);
    for (auto _ : state) {
        const ERRORCODE e = U_CHART_RENDER_eDraw(h.chartId, &h.headers[0], &view, &gc, W, H);
        benchmark::DoNotOptimize(e);
        benchmark::DoNotOptimize(px.data());
    }
    state.counters["power"] = power;
    state.counters["features"] = (double)p.features;
    state.counters["features/s"] = benchmark::Counter((double)p.features, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["vertices/s"] = benchmark::Counter((double)p.vertices, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_ChartRender)
    ->ArgsProduct({{0, 1, 2}, {0, 30}})
    ->ArgNames({"zoom", "deg"})
    ->Unit(benchmark::kMillisecond);

#ifdef TARROW_HAVE_CAIRO
// The same primitives drawn by cairo into an RGB565 image surface, no anti-aliasing.
void BM_PeerCairo(benchmark::State& state)
{
    Harbour& h = Card();
    if (!h.ok) {
        state.SkipWithError("no card");
        return;
    }
    const SINT power = kPowers[state.range(0)];
    Primitives p;
    if (Record(power, &p) != CH2_STATUS_SUCCESS) {
        state.SkipWithError("walk failed");
        return;
    }
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB16_565, W, H);
    cairo_t* cr = cairo_create(s);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    cairo_set_line_width(cr, 1.0);
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
    for (auto _ : state) {
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_paint(cr);
        cairo_set_source_rgb(cr, 0.6, 0.8, 1.0);
        for (const auto& r : p.rings) {
            cairo_move_to(cr, r[0], H - r[1]);
            for (size_t i = 2; i + 1 < r.size(); i += 2)
                cairo_line_to(cr, r[i], H - r[i + 1]);
            cairo_close_path(cr);
        }
        cairo_fill(cr);
        cairo_set_source_rgb(cr, 0, 0, 0);
        for (const auto& r : p.runs) {
            cairo_move_to(cr, r[0], H - r[1]);
            for (size_t i = 2; i + 1 < r.size(); i += 2)
                cairo_line_to(cr, r[i], H - r[i + 1]);
        }
        cairo_stroke(cr);
        cairo_set_source_rgb(cr, 0.8, 0.2, 0.2);
        for (const POINT& pt : p.points)
            cairo_rectangle(cr, pt.x - 8, H - pt.y - 8, 16, 16);
        cairo_fill(cr);
        cairo_surface_flush(s);
        benchmark::DoNotOptimize(cairo_image_surface_get_data(s));
    }
    cairo_destroy(cr);
    cairo_surface_destroy(s);
    state.counters["power"] = power;
    state.counters["features"] = (double)p.features;
    state.counters["features/s"] = benchmark::Counter((double)p.features, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["vertices/s"] = benchmark::Counter((double)p.vertices, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_PeerCairo)->DenseRange(0, 2)->ArgName("zoom")->Unit(benchmark::kMillisecond);
#endif

// The floor: one copy of a 1024 x 768 RGB565 image.
void BM_FloorMemcpyImage(benchmark::State& state)
{
    std::vector<U16> a((size_t)W * H, 0x1234), b((size_t)W * H);
    for (auto _ : state) {
        std::memcpy(b.data(), a.data(), a.size() * sizeof(U16));
        benchmark::DoNotOptimize(b.data());
    }
    state.SetBytesProcessed(state.iterations() * (int64_t)(a.size() * sizeof(U16)));
}
BENCHMARK(BM_FloorMemcpyImage)->Unit(benchmark::kMillisecond);

// The checkpoint's latency: the draw loop as the chart image module runs it, with a
// checkpoint that asks to stop at its n-th poll and notes the time; the latency is the
// time from that answer to the draw's return.
using Clock = std::chrono::steady_clock;
S32 g_pollsLeft = 0;
Clock::time_point g_stopAsked;
BOOL StopAt()
{
    if (--g_pollsLeft != 0)
        return FALSE;
    g_stopAsked = Clock::now();
    return TRUE;
}

SINT g_fillMem[GR_POLYFILL_MEM_SINT];
U32 g_mask[GR_INVERSE_MASK_WORDS(W, H)];

void BM_CheckpointLatency(benchmark::State& state)
{
    Harbour& h = Card();
    if (!h.ok) {
        state.SkipWithError("no card");
        return;
    }
    const U_CHART_RENDER_VIEW view = View(kPowers[1], 0.0);
    static MAPCONTEXT2 map;
    static RESOURCECONTEXT2 res;
    std::vector<U16> px((size_t)W * H);
    GR_CONTEXT gc{};
    gr_InitGC(&gc, W, H, px.data());
    static GP_ROTCONTEXT rot;
    gr_ResetRotationContext(&rot);
    static GL_POLYFILL fill;
    POINT centre{W / 2, H / 2};
    PLTK_WINDOWINFO wl;
    PLT_CONSTDBASE cdb;
    double total = 0;
    long stops = 0;
    for (auto _ : state) {
        state.PauseTiming();
        U_CHART_RENDER_eSetUpMap(h.chartId, &h.headers[0], &view, W, H, &map, &res);
        gr_PolyFillInit(&fill, W, H, g_fillMem);
        gr_PolyFillSetInverseMask(&fill, g_mask);
        pltr_InitWL(&wl, &gc, &rot, &centre, &centre);
        wl.plReOeData.pPolyFillDescr = &fill;
        wl.plReOeData.pPolyFillMem = g_fillMem;
        wl.pCheckpointFunction = StopAt;
        std::memset(&cdb, 0, sizeof cdb);
        cdb.DepthUnit = PL_METERS;
        cdb.ucDepthContour = 255;
        cdb.pRotateInfo = &rot;
        cdb.pPolyFillDescr = &fill;
        cdb.LightSectorsOn = PL_TOGGLE_ON;
        cdb.OldEyesOn = PL_TOGGLE_OFF;
        cdb.PresentationType = PL_TOGGLE_US;
        cdb.DispMode = PL_DISPMODE_DAY;
        cdb.ChartDetail = PL_DETAILED;
        plt_SetLayerOnOff(&wl, &map, 2, nullptr, nullptr);
        g_pollsLeft = (S32)state.range(0);
        state.ResumeTiming();
        PL_DRAW_FLAGS flags{0, 0, 0};
        ERRORCODE e = pltr_DrawLayer(&wl, &map, &res, &cdb, 1, &flags);
        while (e == CH2_STATUS_SUCCESS)
            e = pltr_DrawLayer(&wl, &map, &res, &cdb, 0, &flags);
        const Clock::time_point back = Clock::now();
        if (e == CH2_STATUS_ABORTED) {
            total += std::chrono::duration<double, std::micro>(back - g_stopAsked).count();
            stops++;
        }
    }
    state.counters["stops"] = (double)stops;
    state.counters["latency_us"] = stops ? total / (double)stops : -1.0;
}
BENCHMARK(BM_CheckpointLatency)->Arg(1)->Arg(20)->ArgName("poll")->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
