// One almanac evaluation (the data boxes redo it at every refresh) against
// libnova's ln_get_solar_rst for the same positions and dates.
#include <benchmark/benchmark.h>

#include <vector>

#include "navigation/astro.h"
#include "navigation/astro_info.h"

#ifdef TARROW_HAVE_LIBNOVA
#include <libnova/julian_day.h>
#include <libnova/solar.h>
#endif

namespace {

struct Case {
    double lat, lon;
    U32 y, m, d;
};

const std::vector<Case>& Cases()
{
    static const std::vector<Case> v = [] {
        std::vector<Case> c;
        U32 seed = 11;
        for (int i = 0; i < 1024; i++) {
            seed = seed * 1664525u + 1013904223u;
            double lat = (double)(seed >> 8) / (1u << 24) * 120.0 - 60.0;
            seed = seed * 1664525u + 1013904223u;
            double lon = (double)(seed >> 8) / (1u << 24) * 359.0 - 179.5;
            seed = seed * 1664525u + 1013904223u;
            c.push_back({lat, lon, 2000 + (seed >> 8) % 41, 1 + (seed >> 16) % 12, 1 + (seed >> 20) % 28});
        }
        return c;
    }();
    return v;
}

// The whole almanac: today's and tomorrow's sun, twilight, moon phase and
// its four dates, seven time conversions.
void BM_AlmanacFull(benchmark::State& state)
{
    size_t i = 0;
    for (auto _ : state) {
        const Case& c = Cases()[i++ & 1023];
        CAstroInfo a(c.lat, c.lon);
        a.bCalculateAlmanac(c.y, c.m, c.d, 0.0);
        benchmark::DoNotOptimize(a.m_u32SunriseHours);
    }
}
BENCHMARK(BM_AlmanacFull);

// What the sunrise box asks for, position changing every call.
void BM_AlmanacSunriseEntry(benchmark::State& state)
{
    size_t i = 0;
    U32 t[6];
    for (auto _ : state) {
        const Case& c = Cases()[i++ & 1023];
        ASTRO_bGetSunriseSunsetTimes(c.lat, c.lon, c.y, c.m, c.d, 0.0, &t[0], &t[1], &t[2], &t[3], &t[4], &t[5]);
        benchmark::DoNotOptimize(t[0]);
    }
}
BENCHMARK(BM_AlmanacSunriseEntry);

// One day's sun alone: the part comparable with ln_get_solar_rst.
void BM_AlmanacSunOnly(benchmark::State& state)
{
    size_t i = 0;
    for (auto _ : state) {
        const Case& c = Cases()[i++ & 1023];
        CAstroInfo a(c.lat, c.lon);
        a.m_u32Year = c.y;
        a.m_u32Month = c.m;
        a.m_u32Day = c.d;
        double days, rise, set, dawn, dusk;
        benchmark::DoNotOptimize(a.bCalculateAlmanc(false, days, rise, set, dawn, dusk));
        benchmark::DoNotOptimize(rise);
    }
}
BENCHMARK(BM_AlmanacSunOnly);

#ifdef TARROW_HAVE_LIBNOVA
void BM_LibnovaSolarRst(benchmark::State& state)
{
    std::vector<double> jd;
    for (const Case& c : Cases()) {
        ln_date date{(int)c.y, (int)c.m, (int)c.d, 0, 0, 0.0};
        jd.push_back(ln_get_julian_day(&date));
    }
    size_t i = 0;
    for (auto _ : state) {
        const Case& c = Cases()[i & 1023];
        ln_lnlat_posn observer{c.lon, c.lat};
        ln_rst_time rst{};
        benchmark::DoNotOptimize(ln_get_solar_rst(jd[i++ & 1023], &observer, &rst));
        benchmark::DoNotOptimize(rst.rise);
    }
}
BENCHMARK(BM_LibnovaSolarRst);
#endif

} // namespace

BENCHMARK_MAIN();
