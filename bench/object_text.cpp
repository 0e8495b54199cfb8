// One INFO press at the densest point of a dense harbour (the fixture writer's
// presentation card with 8000 extra soundings and their navaid groups, wrecks, rocks,
// contours and restricted squares): the point search round it (every batch within
// the radius), the areas holding it and the lines near it, each object loaded into the
// object-text list, and the sentence of every descriptor. View at zoom power 14, warm
// block cache. Also the texts alone, from a list loaded once, and the information
// screen's own walk, which turns the sentences into its rows, against a
// yardstick: a plain read of every point of the card with its distance. Goal: a
// press under 20 ms on this machine.
#include <benchmark/benchmark.h>

#include "../tools/chartinfo_press.h"
#include "chart/u_chart_cache.h"
#include "chart/u_chart_generic.h"
#include "chart/u_chart_render.h"
#include "chartengine/ch2_feature.h"
#include "chartengine/ch2_layer.h"
#include "chartengine/ch2_map.h"
#include "chartengine/ch2_zoom.h"
#include "core/h_database.h"
#include "geo/u_convert.h"
#include "graphics/g_truetype.h"
#include "kernel/l_kernel.h"
#include "navscreens/t_nav_info.h"
#include "navscreens/t_nav_info_internal.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <unistd.h>

namespace {

constexpr SINT W = 1024, H = 768;
constexpr SINT kDense = 8000;
constexpr SINT kPower = 14;
constexpr double kRadiusMiles = 0.3; // of the information screen

struct Harbour {
    std::string dir;
    SINT chartId = -1, maps = 0;
    std::vector<MAPHEADER2> headers = std::vector<MAPHEADER2>(4);
    MAPCONTEXT2 map{};
    RESOURCECONTEXT2* resource = nullptr;
    POINT at{};
    SINT pointsInCell = 0;
    std::unique_ptr<XP_OBJSLIST_CONTEXT> list = std::make_unique<XP_OBJSLIST_CONTEXT>();
    bool ok = false;

    Harbour()
    {
        dir = std::string(P_tmpdir) + "/bench-objtext-" + std::to_string(getpid());
        const std::string cmd = "python3 " TARROW_SOURCE_DIR "/tools/chartcard.py --presentation --dense " +
                                std::to_string(kDense) + " " + dir + " >/dev/null";
        if (std::system(cmd.c_str()) != 0)
            return;
        U_CHART_CACHE_vInit();
        if (U_CHART_RENDER_eOpenCardFolder(dir.c_str(), &chartId, headers.data(), (SINT)headers.size(), &maps) !=
                CH2_STATUS_SUCCESS ||
            maps < 1 || !Densest(32 << 14))
            return;
        U_CHART_RENDER_VIEW v;
        U_CHART_RENDER_vDefaultView(&v);
        v.s32Power = kPower;
        v.bCentreGiven = TRUE;
        nv_MeterToDegr(&at, &v.sCentre);
        static RESOURCECONTEXT2 res;
        if (CH2_bIsError(U_CHART_RENDER_eSetUpMap(chartId, &headers[0], &v, W, H, &map, &res)))
            return;
        resource = &res;
        ok = true;
    }
    ~Harbour()
    {
        if (std::system(("rm -rf " + dir).c_str()) != 0)
            std::fprintf(stderr, "bench: %s left behind\n", dir.c_str());
    }

    // The mean of the point features of the grid cell (map pixels) holding the most.
    bool Densest(SINT cell)
    {
        MAPCONTEXT2 m{};
        m.sRecordContext.sChartContext.ChartId = chartId;
        ch2_ClearMapHeader(&m);
        ch2_SetMapHeader(&m, &headers[0]);
        static LAYERCONTEXT2 layer;
        FEATURECONTEXT2 f{};
        std::map<std::pair<SINT, SINT>, std::pair<SINT, std::pair<double, double>>> cells;
        for (SINT first = 1; ch2_GetLayer(&m, &layer, first) == CH2_STATUS_SUCCESS; first = 0) {
            if (ch2_GetLayerTypeFromLayerCode(layer.sLayerInformation.ucLayerCode) != 0)
                continue;
            std::memset(&f, 0, sizeof f);
            while (ch2_GetFeature(&m, &layer, &f, 0) == CH2_STATUS_SUCCESS) {
                POINT mm{f.sFeatureRecordInfo.lLongitudeCoordinates, f.sFeatureRecordInfo.lLatitudeCoordinates}, px;
                ch2_MeterToPixel(&m, &mm, &px);
                auto& c = cells[{px.x / cell, px.y / cell}];
                c.first++;
                c.second.first += mm.x;
                c.second.second += mm.y;
            }
        }
        if (cells.empty())
            return false;
        auto best = cells.begin();
        for (auto it = cells.begin(); it != cells.end(); ++it)
            if (it->second.first > best->second.first)
                best = it;
        pointsInCell = best->second.first;
        at = POINT{(S32)(best->second.second.first / pointsInCell), (S32)(best->second.second.second / pointsInCell)};
        return true;
    }
};

Harbour& TheHarbour()
{
    static Harbour h;
    return h;
}

void InfoPress(benchmark::State& state)
{
    Harbour& h = TheHarbour();
    if (!h.ok) {
        state.SkipWithError("no card");
        return;
    }
    size_t entries = 0, objects = 0;
    for (auto _ : state) {
        xp_Init(0, h.resource, h.resource, nullptr, XP_DEPTH_METRES);
        std::vector<chartinfo::Entry> out;
        if (CH2_bIsError(chartinfo::Press(&h.map, h.list.get(), h.at, state.range(0) / 10.0, &out))) {
            state.SkipWithError("press failed");
            return;
        }
        entries = out.size();
        objects = 0;
        for (const auto& e : out)
            objects += e.members.size();
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["objects"] = (double)objects;
    state.counters["texts"] = (double)entries;
    state.counters["points_in_cell"] = h.pointsInCell;
}
// Radius in tenths of a mile: the information screen's 0.3, and a wide 2.0.
BENCHMARK(InfoPress)->Arg(3)->Arg(20)->Unit(benchmark::kMillisecond);

// The sentences alone, of the points loaded once.
void TextsOnly(benchmark::State& state)
{
    Harbour& h = TheHarbour();
    if (!h.ok) {
        state.SkipWithError("no card");
        return;
    }
    xp_Init(0, h.resource, h.resource, nullptr, XP_DEPTH_METRES);
    std::vector<chartinfo::Entry> out;
    chartinfo::Press(&h.map, h.list.get(), h.at, kRadiusMiles, &out, {chartinfo::kPoint});
    XP_OBJSLIST_INFO* info = &h.list->sObjsInfo;
    for (auto _ : state) {
        for (SINT i = 0; i < info->iMaxLines; i++) {
            char text[XP_TEXT_SIZE] = {};
            SINT flag = 1;
            xp_GetNaturalLanguageString(&info->sObjDescr[i], text, &flag);
            benchmark::DoNotOptimize(text);
        }
    }
    state.counters["descriptors"] = info->iMaxLines;
}
BENCHMARK(TextsOnly)->Unit(benchmark::kMicrosecond);

// The information screen's walk: points and areas within the radius, lines
// within 10 pixels, every sentence made a row of the open list.
void ScreenWalk(benchmark::State& state)
{
    Harbour& h = TheHarbour();
    if (!h.ok) {
        state.SkipWithError("no card");
        return;
    }
    static const bool once = [] {
        L_KERNEL_vInit();
        H_DATABASE_vInit();
        U_CONVERT_vInitialiseConversionUtility();
        U_CHART_GENERIC_vSetChartSourceRudiraras();
        return G_TRUETYPE_bInit() != FALSE;
    }();
    if (!once) {
        state.SkipWithError("no fonts");
        return;
    }
    U32 rows = 0;
    for (auto _ : state) {
        T_NAV_INFO_vSetup(FALSE, TRUE);
        xp_Init(0, h.resource, h.resource, nullptr, XP_DEPTH_METRES);
        tnavinfo::AddChartObjects(&h.map, h.at, (FLOAT)(state.range(0) / 10.0));
        rows = tnavinfo::s_Info.nCount;
        T_NAV_INFO_vReset(15);
    }
    state.counters["rows"] = rows;
}
BENCHMARK(ScreenWalk)->Arg(3)->Arg(20)->Unit(benchmark::kMillisecond);

// The yardstick: every point feature of the card read in layer order, its
// distance from the press taken, those within the radius counted.
void ScanPoints(benchmark::State& state)
{
    Harbour& h = TheHarbour();
    if (!h.ok) {
        state.SkipWithError("no card");
        return;
    }
    POSITION at{};
    nv_MeterToDegr(&h.at, &at);
    const double r = state.range(0) / 10.0 * 1852.0 / std::cos(at.lat * M_PI / 180.0); // in Mercator metres
    MAPCONTEXT2 m{};
    m.sRecordContext.sChartContext.ChartId = h.chartId;
    ch2_ClearMapHeader(&m);
    ch2_SetMapHeader(&m, &h.headers[0]);
    static LAYERCONTEXT2 layer;
    FEATURECONTEXT2 f{};
    long seen = 0, near = 0;
    for (auto _ : state) {
        seen = near = 0;
        for (SINT first = 1; ch2_GetLayer(&m, &layer, first) == CH2_STATUS_SUCCESS; first = 0) {
            if (ch2_GetLayerTypeFromLayerCode(layer.sLayerInformation.ucLayerCode) != 0)
                continue;
            std::memset(&f, 0, sizeof f);
            while (ch2_GetFeature(&m, &layer, &f, 0) == CH2_STATUS_SUCCESS) {
                const double dx = (double)f.sFeatureRecordInfo.lLongitudeCoordinates - h.at.x;
                const double dy = (double)f.sFeatureRecordInfo.lLatitudeCoordinates - h.at.y;
                seen++;
                near += dx * dx + dy * dy <= r * r;
            }
        }
        benchmark::DoNotOptimize(near);
    }
    state.counters["points"] = (double)seen;
    state.counters["within"] = (double)near;
}
BENCHMARK(ScanPoints)->Arg(3)->Arg(20)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
