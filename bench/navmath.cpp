// Navigation maths throughput: degrees <-> map metres, range and bearing,
// magnetic variation and datum shift, with PROJ's equivalents as a yardstick
// where it has them (spherical Mercator, geodesic inverse, Molodensky).
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "geo/nv_calc.h"
#include "geo/u_datum.h"
#include "geo/u_geomag.h"

#ifdef TARROW_HAVE_PROJ
#include <geodesic.h>
#include <proj.h>
#endif

namespace {

// A linear congruential step (seed 7, multiplier 1664525, increment 1013904223) fills the vector,
// so each run gets the same positions. Each draw takes the top 24 bits (seed >> 8) over 2^24 as a
// fraction in [0, 1) and scales it: latitude into [-75, 75), longitude into [-179.5, 179.5). A
// draw of 2^23 gives 0.5, which maps to latitude 0 and longitude 0.
std::vector<POSITION> Positions(size_t n)
{
    std::vector<POSITION> v(n);
    U32 seed = 7;
    for (auto& p : v) {
        seed = seed * 1664525u + 1013904223u;
        p.lat = (double)(seed >> 8) / (1u << 24) * 150.0 - 75.0;
        seed = seed * 1664525u + 1013904223u;
        p.lon = (double)(seed >> 8) / (1u << 24) * 359.0 - 179.5;
    }
    return v;
}

// Built once, on the first call, and shared by every benchmark here. Its 4096 entries are a power
// of two, so the loops index with i & 4095, which wraps from 4095 back to 0 without a division.
const std::vector<POSITION>& Sample()
{
    static const std::vector<POSITION> s = Positions(4096);
    return s;
}

void BM_DegrToMeter(benchmark::State& state)
{
    const auto& pos = Sample();
    size_t i = 0;
    for (auto _ : state) {
        POINT pt;
        // The post-increment walks the sample in order and wraps at 4096. DoNotOptimize on both
        // the return value and pt keeps the conversion and its output from being dropped.
        benchmark::DoNotOptimize(nv_DegrToMeter(&pos[i++ & 4095], &pt));
        benchmark::DoNotOptimize(pt);
    }
    // One conversion per iteration, so items per second is conversions per second.
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DegrToMeter);

void BM_MeterToDegr(benchmark::State& state)
{
    // The map points come from the same sample and are converted before the timed loop, so only
    // the inverse conversion is measured.
    std::vector<POINT> pts(4096);
    for (size_t k = 0; k < pts.size(); k++)
        nv_DegrToMeter(&Sample()[k], &pts[k]);
    size_t i = 0;
    for (auto _ : state) {
        POSITION p;
        benchmark::DoNotOptimize(nv_MeterToDegr(&pts[i++ & 4095], &p));
        benchmark::DoNotOptimize(p);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_MeterToDegr);

// One range and bearing between two map points (rhumb line).
void BM_RangeBearing(benchmark::State& state)
{
    std::vector<POINT> pts(4096);
    for (size_t k = 0; k < pts.size(); k++)
        nv_DegrToMeter(&Sample()[k], &pts[k]);
    size_t i = 0;
    for (auto _ : state) {
        RANGE_BEARING rb;
        // Each point is paired with the next one, and the last (4095) is paired with the first,
        // because (i + 1) & 4095 wraps. i is advanced only after both reads.
        benchmark::DoNotOptimize(nv_CalcRngBrg(&pts[i & 4095], &pts[(i + 1) & 4095], 0.0, &rb));
        benchmark::DoNotOptimize(rb);
        i++;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RangeBearing);

// Bearing then distance from degrees, as the position parser's callers do.
void BM_GeoBearingDistance(benchmark::State& state)
{
    const auto& pos = Sample();
    size_t i = 0;
    for (auto _ : state) {
        double brg, dist;
        // The bearing this call writes is an input to nv_CalcDistance, so the two calls must run
        // in this order and are timed as one item.
        nv_GeoRouteAngle(&pos[i & 4095], &pos[(i + 1) & 4095], &brg);
        benchmark::DoNotOptimize(nv_CalcDistance(&pos[i & 4095], &pos[(i + 1) & 4095], brg, &dist));
        benchmark::DoNotOptimize(dist);
        i++;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_GeoBearingDistance);

void BM_MagneticVariation(benchmark::State& state)
{
    const auto& pos = Sample();
    size_t i = 0;
    for (auto _ : state) {
        const POSITION& p = pos[i++ & 4095];
        // The first argument and the time are held fixed, so only the position changes from call
        // to call.
        benchmark::DoNotOptimize(dMagneticVariation(0.0, p.lat, p.lon, 1500000000u));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_MagneticVariation);

void BM_DatumShift(benchmark::State& state)
{
    const auto& pos = Sample();
    size_t i = 0;
    for (auto _ : state) {
        const POSITION& p = pos[i++ & 4095];
        double lat, lon;
        // Every call converts into the same target datum, so timings compare like for like across
        // the sample.
        WGS84_2_Datum(p.lat, p.lon, &lat, &lon, DATUM_European_1950_mean);
        benchmark::DoNotOptimize(lat);
        benchmark::DoNotOptimize(lon);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DatumShift);

#ifdef TARROW_HAVE_PROJ

// Spherical Mercator of the same radius; PROJ has no atan(k tan) step, so this
// is the closest like-for-like projection.
struct Proj {
    // Members are initialised in declaration order, so ctx exists before both projections are
    // created in it. The destructor frees them in reverse, with the context last.
    PJ_CONTEXT* ctx = proj_context_create();
    PJ* merc = proj_create(ctx, "+proj=merc +R=6378388");
    PJ* molo = proj_create(ctx, "+proj=molodensky +ellps=WGS84 +dx=87 +dy=98 +dz=121 +da=251 +df=1.41927e-5");
    ~Proj()
    {
        proj_destroy(molo);
        proj_destroy(merc);
        proj_context_destroy(ctx);
    }
};

// The static is built on the first PROJ benchmark and destroyed at program exit, so each
// projection is set up only once.
Proj& P()
{
    static Proj p;
    return p;
}

void BM_Proj_MercatorForward(benchmark::State& state)
{
    const auto& pos = Sample();
    size_t i = 0;
    for (auto _ : state) {
        const POSITION& p = pos[i++ & 4095];
        // proj_coord takes x then y, so longitude goes first, and both are given in radians.
        PJ_COORD c = proj_coord(proj_torad(p.lon), proj_torad(p.lat), 0, 0);
        benchmark::DoNotOptimize(proj_trans(P().merc, PJ_FWD, c));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Proj_MercatorForward);

void BM_Proj_MercatorInverse(benchmark::State& state)
{
    // The sample is projected forward once, untimed, so the inverse works on real projected
    // coordinates.
    std::vector<PJ_COORD> xy(4096);
    for (size_t k = 0; k < xy.size(); k++)
        xy[k] = proj_trans(P().merc, PJ_FWD,
                           proj_coord(proj_torad(Sample()[k].lon), proj_torad(Sample()[k].lat), 0, 0));
    size_t i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(proj_trans(P().merc, PJ_INV, xy[i++ & 4095]));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Proj_MercatorInverse);

// PROJ has no rhumb line; its geodesic inverse gives distance and azimuth.
void BM_Proj_GeodesicInverse(benchmark::State& state)
{
    struct geod_geodesic g;
    // The WGS84 semi-major axis in metres and its flattening.
    geod_init(&g, 6378137.0, 1 / 298.257223563);
    const auto& pos = Sample();
    size_t i = 0;
    for (auto _ : state) {
        const POSITION& a = pos[i & 4095];
        const POSITION& b = pos[(i + 1) & 4095];
        double s12, azi1, azi2;
        // geod_inverse takes latitude before longitude, the opposite order to proj_coord. azi2 is
        // computed but not kept.
        geod_inverse(&g, a.lat, a.lon, b.lat, b.lon, &s12, &azi1, &azi2);
        benchmark::DoNotOptimize(s12);
        benchmark::DoNotOptimize(azi1);
        i++;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Proj_GeodesicInverse);

void BM_Proj_Molodensky(benchmark::State& state)
{
    const auto& pos = Sample();
    size_t i = 0;
    for (auto _ : state) {
        const POSITION& p = pos[i++ & 4095];
        PJ_COORD c = proj_coord(proj_torad(p.lon), proj_torad(p.lat), 0, 0);
        benchmark::DoNotOptimize(proj_trans(P().molo, PJ_FWD, c));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Proj_Molodensky);

#endif

} // namespace

BENCHMARK_MAIN();
