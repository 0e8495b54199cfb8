// The object search at the densest point of a dense harbour (the fixture writer's
// presentation card with 8000 extra soundings and their navaid groups, wrecks,
// rocks, contours and restricted squares), view at zoom power 14, warm block
// cache: the first batch of ten of the area, line and point searches, and the
// first two batches (the eleventh answer re-walks the layers). The peer is GEOS:
// point-in-polygon and distance tests over the same rings, lines and points,
// decoded once beforehand from the same view, keeping the ten nearest.
#include <benchmark/benchmark.h>

#include "chart/u_chart_cache.h"
#include "chart/u_chart_render.h"
#include "chartengine/ch2_feature.h"
#include "chartengine/ch2_find.h"
#include "chartengine/ch2_layer.h"
#include "chartengine/ch2_map.h"
#include "chartengine/ch2_vector.h"
#include "chartengine/ch2_zoom.h"

#ifdef TARROW_HAVE_GEOS
#include <geos_c.h>
#endif

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// The view is W by H pixels. kDense extra soundings are asked of the fixture writer, and each view
// is set to zoom power kPower.
constexpr SINT W = 1024, H = 768;
constexpr SINT kDense = 8000;
constexpr SINT kPower = 14;

// One run of points in the order the vector reads returned them.
struct Ring {
    std::vector<POINT> pts;
};
// An area's rings, with its box in view pixels as the feature walk reports it.
struct Area {
    std::vector<Ring> rings;
    SINT box[4];
};
// A line's runs, with its pixel box. BM_PeerGeos uses the box to pick candidate lines.
struct Line {
    std::vector<Ring> runs;
    SINT box[4];
};

// A search position with its view and the geometry that view's filtered walk sees.
struct Spot {
    MAPCONTEXT2 map{};
    POINT at{};      // the search position, metres
    POINT atView{};  // and in view pixels
    SINT pointsInCell = 0;
    std::vector<Area> areas;
    std::vector<Line> lines;
    // Filled by Decode from the view's filtered walk.
    std::vector<POINT> points; // metres, soundings left out
    // Filled by Densest from the whole extent of map 0, not only the view.
    std::vector<POINT> allPoints; // every point of map 0's point layers, soundings left out
};

// The constructor writes the card, opens it, and for each cell size finds the densest spot, sets
// up a view centred there and decodes what that view sees. Any early return leaves ok false, and
// the benchmarks then skip. The destructor removes the directory even then.
struct Harbour {
    std::string dir;
    SINT chartId = -1, maps = 0;
    std::vector<MAPHEADER2> headers = std::vector<MAPHEADER2>(4);
    Spot spots[2]; // the densest 32-unit cell (one buoy with 30 lights), the densest 256-unit cell
    bool ok = false;

    Harbour()
    {
        // The process id keeps the directory of one run apart from that of another.
        dir = std::string(P_tmpdir) + "/bench-search-" + std::to_string(getpid());
        // TARROW_SOURCE_DIR is joined to the neighbouring literals at compile time. The writer's
        // output is discarded, and only its exit status is checked.
        const std::string cmd = "python3 " TARROW_SOURCE_DIR "/tools/chartcard.py --presentation --dense " +
                                std::to_string(kDense) + " " + dir + " >/dev/null";
        if (std::system(cmd.c_str()) != 0) {
            std::fprintf(stderr, "bench: the fixture writer failed\n");
            return;
        }
        U_CHART_CACHE_vInit();
        // headers has room for four map headers, and maps receives how many were read. Fewer than
        // one counts as failure.
        if (U_CHART_RENDER_eOpenCardFolder(dir.c_str(), &chartId, headers.data(), (SINT)headers.size(), &maps) !=
                CH2_STATUS_SUCCESS ||
            maps < 1)
            return;
        // The cell sizes in map pixels: 32 << 14 = 524288 and 256 << 14 = 4194304.
        const SINT cells[2] = {32 << 14, 256 << 14};
        for (SINT i = 0; i < 2; i++) {
            Spot& sp = spots[i];
            if (!Densest(cells[i], &sp))
                return;
            U_CHART_RENDER_VIEW v;
            U_CHART_RENDER_vDefaultView(&v);
            v.s32Power = kPower;
            v.bCentreGiven = TRUE;
            // The view is centred in degrees, so the spot's metres are converted first.
            nv_MeterToDegr(&sp.at, &v.sCentre);
            // Static and shared by both spots, so the second setup writes over what the first left
            // in it.
            static RESOURCECONTEXT2 res;
            if (CH2_bIsError(U_CHART_RENDER_eSetUpMap(chartId, &headers[0], &v, W, H, &sp.map, &res)))
                return;
            // All layers are switched on before Decode and the searches, so both see every layer.
            ch2_SetAllLayersOn(&sp.map);
            POINT mp;
            ch2_MeterToPixel(&sp.map, &sp.at, &mp);
            // The spot is converted from metres to map pixels and then to view-relative pixels,
            // the units the GEOS area and line tests use.
            ch2_RelativePixels(&sp.map, &mp, &sp.atView);
            Decode(&sp);
        }
        ok = true;
    }
    ~Harbour()
    {
        const std::string cmd = "rm -rf " + dir;
        if (std::system(cmd.c_str()) != 0)
            std::fprintf(stderr, "bench: %s left behind\n", dir.c_str());
    }

    // The mean of the point features of the grid cell (map pixels) holding the most of them.
    bool Densest(SINT cell, Spot* sp)
    {
        // The context spans map 0's whole extent from its header bounds, so the walk covers every
        // feature of the map.
        MAPCONTEXT2 m{};
        m.sRecordContext.sChartContext.ChartId = chartId;
        ch2_ClearMapHeader(&m);
        ch2_SetMapHeader(&m, &headers[0]);
        m.sMapView.sLeftBottomInMM = {headers[0].slLeftInMercatorMeters, headers[0].slBottomInMercatorMeters};
        m.sMapView.sRightTopInMM = {headers[0].slRightInMercatorMeters, headers[0].slTopInMercatorMeters};
        static LAYERCONTEXT2 layer;
        FEATURECONTEXT2 f{};
        std::map<std::pair<SINT, SINT>, std::pair<SINT, std::pair<double, double>>> cells;
        // The first call passes 1 to start the layer walk, and every later call passes 0 to
        // continue it.
        for (SINT first = 1; ch2_GetLayer(&m, &layer, first) == CH2_STATUS_SUCCESS; first = 0) {
            // Only type-0 layers are counted, the type Decode treats as points.
            if (ch2_GetLayerTypeFromLayerCode(layer.sLayerInformation.ucLayerCode) != 0)
                continue;
            std::memset(&f, 0, sizeof f);
            while (ch2_GetFeature(&m, &layer, &f, 0) == CH2_STATUS_SUCCESS) {
                POINT mm{f.sFeatureRecordInfo.lLongitudeCoordinates, f.sFeatureRecordInfo.lLatitudeCoordinates}, px;
                ch2_MeterToPixel(&m, &mm, &px);
                // Soundings are left out of allPoints but still counted in the cells, so a cell's
                // count includes them.
                if (f.usRecordTypeOfFeature != CH2_FEATURE_SOUNDING && f.usRecordTypeOfFeature != CH2_FEATURE_SOUNDINGS)
                    sp->allPoints.push_back(mm);
                // The key is each pixel coordinate divided by the cell size. With a cell of
                // 524288, pixel (1000000, 600000) falls in cell (1, 1).
                auto& c = cells[{px.x / cell, px.y / cell}];
                c.first++;
                c.second.first += mm.x;
                c.second.second += mm.y;
            }
        }
        if (cells.empty())
            return false;
        // On a tie, max_element keeps the first of the equal cells in the map's key order.
        auto best = std::max_element(cells.begin(), cells.end(),
                                     [](const auto& a, const auto& b) { return a.second.first < b.second.first; });
        sp->pointsInCell = best->second.first;
        // The mean in metres of the cell's points. The sums are kept as doubles, so thousands of
        // coordinates add up without overflowing S32.
        sp->at = POINT{(S32)(best->second.second.first / sp->pointsInCell),
                       (S32)(best->second.second.second / sp->pointsInCell)};
        return true;
    }

    // Runs of the current feature split into rings where the next pointer's bit 31 is clear.
    static void Runs(MAPCONTEXT2* m, LAYERCONTEXT2* l, FEATURECONTEXT2* f, std::vector<Ring>* out, bool bByRing)
    {
        VECTORCONTEXT2 v{};
        MAPDATA2 buf;
        Ring cur;
        bool repeated = false; // a buffer after a full one starts with the last point again
        // Reads the feature's vector in buffers. Values come as x, y pairs, and an odd trailing
        // value is ignored because of i + 1 < iCount.
        for (;;) {
            const ERRORCODE e = ch2_GetVector(m, l, f, &v, &buf);
            if (CH2_bIsError(e))
                return;
            // After a full buffer, the next one repeats the last point, so its first pair is
            // skipped. For example, a full buffer of 8 values gives 4 points, and a following
            // buffer of 6 values adds only the pairs at 2 and 4.
            for (SINT i = repeated ? 2 : 0; i + 1 < buf.iCount; i += 2)
                cur.pts.push_back({buf.iBuf[i], buf.iBuf[i + 1]});
            repeated = e == CH2_STATUS_BUFFER_FULL;
            // The layer state says whether more buffers of this feature remain.
            const bool more = l->usCurrentState == LAYERSTATE_BUFFER_FULL2 ||
                              l->usCurrentState == LAYERSTATE_BUFFER_RETURNED2;
            if (e == CH2_STATUS_BUFFER_FULL)
                continue;
            // In ring mode, a run ends only when the engine reports a break or the data runs out.
            // Otherwise every buffer that is not full closes a run.
            if (!bByRing || e == CH2_STATUS_RUN_NOT_CONTINUED || !more) {
                if (!cur.pts.empty())
                    out->push_back(cur);
                cur.pts.clear();
            }
            if (!more)
                return;
        }
    }

    // What the filtered walk of the view sees, decoded once for the peer.
    static void Decode(Spot* sp)
    {
        MAPCONTEXT2& map = sp->map;
        std::vector<Area>& areas = sp->areas;
        std::vector<Line>& lines = sp->lines;
        std::vector<POINT>& points = sp->points;
        static LAYERCONTEXT2 layer;
        FEATURECONTEXT2 f{};
        for (SINT first = 1; ch2_GetLayer(&map, &layer, first) == CH2_STATUS_SUCCESS; first = 0) {
            const SINT type = ch2_GetLayerTypeFromLayerCode(layer.sLayerInformation.ucLayerCode);
            std::memset(&f, 0, sizeof f);
            // Filter 3 here, where Densest passes 0, so this sees the view's filtered walk. Area
            // and line geometry is decoded only for type-2 and type-1 layers.
            while (ch2_GetFeature(&map, &layer, &f, 3) == CH2_STATUS_SUCCESS) {
                // Lower-left x, lower-left y, upper-right x, upper-right y, all in view pixels.
                const SINT box[4] = {f.iLowerLeftLonInPixels, f.iLowerLeftLatInPixels, f.iUpperRightLonInPixels,
                                     f.iUpperRightLatInPixels};
                if (type == 2) {
                    Area a;
                    std::copy(box, box + 4, a.box);
                    Runs(&map, &layer, &f, &a.rings, true);
                    areas.push_back(a);
                } else if (type == 1) {
                    Line ln;
                    std::copy(box, box + 4, ln.box);
                    Runs(&map, &layer, &f, &ln.runs, false);
                    lines.push_back(ln);
                } else if (type == 0 && f.usRecordTypeOfFeature != CH2_FEATURE_SOUNDING &&
                           f.usRecordTypeOfFeature != CH2_FEATURE_SOUNDINGS) {
                    points.push_back({f.sFeatureRecordInfo.lLongitudeCoordinates,
                                      f.sFeatureRecordInfo.lLatitudeCoordinates});
                }
            }
        }
    }
};

Harbour& Card()
{
    // Built on the first benchmark that asks for it, so the fixture is written once per process
    // and removed at exit.
    static Harbour h;
    return h;
}

// The searches an INFO press makes: 0 areas, 1 lines, 2 points (soundings left out).
ERRORCODE FindOnce(Spot& sp, SINT kind, FEATURECONTEXT2* out, SEARCHCONTEXT2* s, BOOL first)
{
    // first is TRUE for the first answer of a new search and FALSE to continue from the state in
    // s.
    if (kind == 0)
        return ch2_FindArea(&sp.map, 0, out, s, first, TRUE, FALSE, FALSE);
    if (kind == 1)
        return ch2_FindLine(&sp.map, 0, out, s, first, TRUE, FALSE, FALSE);
    return ch2_FindPoint(&sp.map, 0, out, s, first, TRUE, FALSE);
}

// Indexed by kind. The fourth entry is used only by BM_PeerGeos.
const char* const kKind[] = {"areas", "lines", "points", "points of the whole map"};
const char* const kSpot[] = {"densest point", "densest block"};

void Counters(benchmark::State& state, const Spot& sp)
{
    state.counters["cell_points"] = sp.pointsInCell;
    state.counters["view_areas"] = (double)sp.areas.size();
    state.counters["view_lines"] = (double)sp.lines.size();
    state.counters["view_points"] = (double)sp.points.size();
}

// range(0): spot; range(1): kind; range(2): answers taken (1: the first batch, 11: two batches).
void BM_EngineSearch(benchmark::State& state)
{
    Harbour& h = Card();
    if (!h.ok) {
        state.SkipWithError("no card");
        return;
    }
    Spot& sp = h.spots[state.range(0)];
    // s is cleared and given fresh criteria on each iteration, so each one times a new search from
    // the spot, with latitude (y) passed before longitude (x).
    static SEARCHCONTEXT2 s;
    FEATURECONTEXT2 out;
    const SINT kind = (SINT)state.range(1), answers = (SINT)state.range(2);
    SINT found = 0;
    for (auto _ : state) {
        std::memset(&s, 0, sizeof s);
        s.sCriteria = SEARCHCRITERIA2{0, 0, CH2_SEARCH_NO_SOUNDINGS, sp.at.y, sp.at.x, 0};
        found = 0;
        // With 11 answers the last call goes past the first batch of ten. The loop stops at the
        // first non-success, and found reports the count of the last iteration.
        for (SINT i = 0; i < answers; i++) {
            if (FindOnce(sp, kind, &out, &s, i == 0) != CH2_STATUS_SUCCESS)
                break;
            found++;
        }
        benchmark::DoNotOptimize(out);
    }
    state.SetLabel(std::string(kSpot[state.range(0)]) + ", " + kKind[kind]);
    state.counters["found"] = found;
    Counters(state, sp);
}
// 2 spots × 3 kinds × 2 answer counts gives 12 runs.
BENCHMARK(BM_EngineSearch)
    ->ArgsProduct({{0, 1}, {0, 1, 2}, {1, 11}})
    ->ArgNames({"spot", "kind", "answers"})->Unit(benchmark::kMicrosecond);

// One INFO press's searches: the first batch of each kind.
void BM_EngineInfoPress(benchmark::State& state)
{
    Harbour& h = Card();
    if (!h.ok) {
        state.SkipWithError("no card");
        return;
    }
    Spot& sp = h.spots[state.range(0)];
    static SEARCHCONTEXT2 s;
    FEATURECONTEXT2 out;
    for (auto _ : state) {
        // Each kind starts its own search and takes one answer. The status is not checked.
        for (SINT kind = 0; kind < 3; kind++) {
            std::memset(&s, 0, sizeof s);
            s.sCriteria = SEARCHCRITERIA2{0, 0, CH2_SEARCH_NO_SOUNDINGS, sp.at.y, sp.at.x, 0};
            FindOnce(sp, kind, &out, &s, TRUE);
        }
        benchmark::DoNotOptimize(out);
    }
    state.SetLabel(kSpot[state.range(0)]);
}
BENCHMARK(BM_EngineInfoPress)->Arg(0)->Arg(1)->ArgName("spot")->Unit(benchmark::kMicrosecond);

// The floor under a search: the bare filtered walk over the layers of one kind, no
// geometry read, nothing measured.
void BM_EngineWalkOnly(benchmark::State& state)
{
    Harbour& h = Card();
    if (!h.ok) {
        state.SkipWithError("no card");
        return;
    }
    Spot& sp = h.spots[state.range(0)];
    const SINT kind = (SINT)state.range(1);
    const SINT geometry = kind == 0 ? 2 : kind == 1 ? 1 : 0;
    static LAYERCONTEXT2 layer;
    FEATURECONTEXT2 f{};
    SINT n = 0;
    for (auto _ : state) {
        n = 0;
        for (SINT first = 1; ch2_GetLayer(&sp.map, &layer, first) == CH2_STATUS_SUCCESS; first = 0) {
            if (ch2_GetLayerTypeFromLayerCode(layer.sLayerInformation.ucLayerCode) != geometry)
                continue;
            std::memset(&f, 0, sizeof f);
            // Filter 3 as in Decode, but soundings are counted here as well.
            while (ch2_GetFeature(&sp.map, &layer, &f, 3) == CH2_STATUS_SUCCESS)
                n++;
        }
        benchmark::DoNotOptimize(n);
    }
    state.SetLabel(std::string(kSpot[state.range(0)]) + ", " + kKind[kind]);
    state.counters["features"] = n;
}
BENCHMARK(BM_EngineWalkOnly)->ArgsProduct({{0, 1}, {0, 1, 2}})->ArgNames({"spot", "kind"})->Unit(benchmark::kMicrosecond);

#ifdef TARROW_HAVE_GEOS

struct Geos {
    GEOSContextHandle_t ctx = nullptr;
    std::vector<GEOSGeometry*> polys, lines, points, allPoints;
    // Each entry points at the box of the matching Line in the Spot, so it stays valid only while
    // the Harbour's vectors are left as they are.
    std::vector<const SINT*> lineBoxes;
    GEOSGeometry* atView = nullptr;
    GEOSGeometry* atMetres = nullptr;

    static GEOSCoordSequence* Seq(GEOSContextHandle_t c, const std::vector<POINT>& pts, bool bClose)
    {
        // With bClose one more coordinate is written, and i % size wraps it back to the first.
        // Three points give p0, p1, p2, p0. pts must not be empty.
        const size_t n = pts.size() + (bClose ? 1 : 0);
        GEOSCoordSequence* s = GEOSCoordSeq_create_r(c, (unsigned)n, 2);
        for (size_t i = 0; i < n; i++) {
            const POINT& p = pts[i % pts.size()];
            GEOSCoordSeq_setXY_r(c, s, (unsigned)i, p.x, p.y);
        }
        return s;
    }
    // Compares the first and last points. The list must not be empty.
    static bool Closed(const std::vector<POINT>& p) { return p.front().x == p.back().x && p.front().y == p.back().y; }

    explicit Geos(const Spot& h)
    {
        ctx = GEOS_init_r();
        for (const Area& a : h.areas) {
            std::vector<GEOSGeometry*> rings;
            // Rings of fewer than three points are skipped, and open ones are closed by Seq. The
            // first ring kept is the shell and the rest are holes. The polygon takes ownership of
            // the rings.
            for (const Ring& r : a.rings)
                if (r.pts.size() >= 3)
                    rings.push_back(GEOSGeom_createLinearRing_r(ctx, Seq(ctx, r.pts, !Closed(r.pts))));
            if (rings.empty())
                continue;
            polys.push_back(GEOSGeom_createPolygon_r(ctx, rings[0], rings.size() > 1 ? &rings[1] : nullptr,
                                                     (unsigned)rings.size() - 1));
        }
        for (const Line& l : h.lines) {
            std::vector<GEOSGeometry*> parts;
            // Runs of fewer than two points are dropped. The collection takes ownership of the
            // parts, and a box is pushed only for a kept line, so lineBoxes[i] matches lines[i].
            for (const Ring& r : l.runs)
                if (r.pts.size() >= 2)
                    parts.push_back(GEOSGeom_createLineString_r(ctx, Seq(ctx, r.pts, false)));
            if (parts.empty())
                continue;
            lines.push_back(GEOSGeom_createCollection_r(ctx, GEOS_MULTILINESTRING, parts.data(), (unsigned)parts.size()));
            lineBoxes.push_back(l.box);
        }
        for (const POINT& p : h.points)
            points.push_back(GEOSGeom_createPointFromXY_r(ctx, p.x, p.y));
        for (const POINT& p : h.allPoints)
            allPoints.push_back(GEOSGeom_createPointFromXY_r(ctx, p.x, p.y));
        // Areas and lines are in view pixels and points in metres, so the search position is kept
        // in both units.
        atView = GEOSGeom_createPointFromXY_r(ctx, h.atView.x, h.atView.y);
        atMetres = GEOSGeom_createPointFromXY_r(ctx, h.at.x, h.at.y);
    }
    ~Geos()
    {
        // Only the top-level geometries are destroyed, since the rings and parts belong to them.
        // The context is freed last.
        for (auto* v : {&polys, &lines, &points, &allPoints})
            for (GEOSGeometry* g : *v)
                GEOSGeom_destroy_r(ctx, g);
        GEOSGeom_destroy_r(ctx, atView);
        GEOSGeom_destroy_r(ctx, atMetres);
        GEOS_finish_r(ctx);
    }
};

// Ten nearest kept as the engine keeps them.
struct Ten {
    // The smallest distances so far, in ascending order, at most ten of them.
    double d[10];
    int n = 0;
    void Add(double v)
    {
        int at = 0;
        // Finds the first entry larger than v, so an equal value goes after its equals. For d =
        // {1, 3, 5} and v = 2, at is 1 and d becomes {1, 2, 3, 5}.
        while (at < n && d[at] <= v)
            at++;
        // At 10, v is no smaller than any of the ten kept, so it is dropped.
        if (at >= 10)
            return;
        // Shifts entries up one place from at. When ten are held, the shift starts at 9, so the
        // largest falls off.
        for (int i = (n < 10 ? n : 9); i > at; i--)
            d[i] = d[i - 1];
        d[at] = v;
        if (n < 10)
            n++;
    }
};

void BM_PeerGeos(benchmark::State& state)
{
    Harbour& card = Card();
    if (!card.ok) {
        state.SkipWithError("no card");
        return;
    }
    const Spot& h = card.spots[state.range(0)];
    // Both peers are built on the first call, whichever spot was asked for, and kept until exit.
    static Geos g0(card.spots[0]), g1(card.spots[1]);
    Geos& g = state.range(0) == 0 ? g0 : g1;
    const SINT kind = (SINT)state.range(1);
    SINT found = 0;
    for (auto _ : state) {
        Ten ten;
        // Each polygon containing the position adds distance 0, so found counts containing areas,
        // capped at ten.
        if (kind == 0) {
            for (GEOSGeometry* p : g.polys)
                if (GEOSContains_r(g.ctx, p, g.atView) == 1)
                    ten.Add(0);
        } else if (kind == 1) {
            // The engine's candidates: lines whose box holds the point.
            for (size_t i = 0; i < g.lines.size(); i++) {
                const SINT* b = g.lineBoxes[i];
                // Skips lines whose box does not hold the view position.
                if (h.atView.x < b[0] || h.atView.x > b[2] || h.atView.y < b[1] || h.atView.y > b[3])
                    continue;
                double d = 0;
                if (GEOSDistance_r(g.ctx, g.lines[i], g.atView, &d) == 1)
                    ten.Add(d);
            }
        } else {
            // Kind 2 tests the view's points and kind 3 every point of map 0, both as distances in
            // metres.
            for (GEOSGeometry* p : kind == 2 ? g.points : g.allPoints) {
                double d = 0;
                if (GEOSDistance_r(g.ctx, p, g.atMetres, &d) == 1)
                    ten.Add(d);
            }
        }
        found = ten.n;
        benchmark::DoNotOptimize(ten);
    }
    state.SetLabel(std::string(kSpot[state.range(0)]) + ", " + kKind[kind]);
    state.counters["found"] = found;
}
// kind 3: every point the engine's walk reads and tests, not only those in the view.
BENCHMARK(BM_PeerGeos)->ArgsProduct({{0, 1}, {0, 1, 2, 3}})->ArgNames({"spot", "kind"})->Unit(benchmark::kMicrosecond);

#endif

} // namespace

BENCHMARK_MAIN();
