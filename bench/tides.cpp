// Tide and current predictions as the information screen asks for them: a
// 100-sample series (25 h, 15 min) and the day's events, for harmonic stations
// of 8, 37 and 150 constituents, a secondary station, a reversing and a
// rotary stream, and an Admiralty port; every call prepares its terms anew.
// Peer: a reference predictor in doubles (node factor and argument evaluated
// per instant, extremes by dense sampling and refinement) for the same 100
// samples and five extremes.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "portinfo/tc_batide.h"
#include "portinfo/tc_const.h"
#include "portinfo/tc_noaa.h"

namespace {

using namespace tce;

constexpr UT_DATE kDate = 100626;

struct Harmonic {
    std::unique_ptr<BPTABLE> table = std::make_unique<BPTABLE>();
    std::vector<tide_component> a, b;
    TC_GLOBALS g{};
    explicit Harmonic(int n)
    {
        tc_InitGlobalsStruct(&g, 0, table.get());
        for (int i = 0; i < n; ++i) {
            // A fading spectrum, within the 16.16 capacity.
            a.push_back({tc_ToFixed(std::fmod(0.137 * i, 1.0)), (U16)(1500 / (1 + i)), (U16)(i % CONSTITUENT_ROWS)});
            b.push_back({tc_ToFixed(std::fmod(0.291 * i, 1.0)), (U16)(600 / (1 + i)), (U16)(i % CONSTITUENT_ROWS)});
        }
        g.PrimaryTide.components = a.data();
        g.PrimaryTide.count = n;
        g.PrimaryTide.datum = 2000;
        static_cast<PRIMARY_TIDE_DATA&>(g.Major) = g.PrimaryTide;
        g.Major.flood_direction = 2700;
        g.Major.ebb_direction = 13500;
        g.Minor = g.Major;
        g.Minor.components = b.data();
        g.Rotary = {&g.Major, &g.Minor, 0, 2700, 13500};
        g.SecondaryTide = {&g.PrimaryTide, 1800, 50, 0xE000, 2400, -30, 0xF000, 0, 0};
        g.HighTime = 30, g.LowTime = 40, g.HighRatio = 0.875, g.LowRatio = 0.9375, g.HighAdd = 50, g.LowAdd = -30;
    }
};

void Series(benchmark::State& st, int n, int which)
{
    Harmonic h(n);
    TIDE t[100];
    CURRENT c[100];
    for (auto _ : st) {
        U32 s = 0;
        switch (which) {
        case 0:
            s = tc_NOAATides(&h.g, TRUE, kDate, 0, 25, 5, t);
            break;
        case 1:
            s = tc_NOAATides(&h.g, FALSE, kDate, 0, 25, 5, t);
            break;
        case 2:
            s = tc_NOAACurrents(&h.g, FALSE, 0, kDate, 0, 25, 5, c);
            break;
        default:
            s = tc_NOAACurrents(&h.g, FALSE, 8, kDate, 0, 25, 5, c);
            break;
        }
        benchmark::DoNotOptimize(s);
    }
}

void Daily(benchmark::State& st, int n, int which)
{
    Harmonic h(n);
    DAILY_TIDES t;
    DAILY_CURRENTS c;
    for (auto _ : st) {
        U32 s = 0;
        switch (which) {
        case 0:
            s = tc_NOAADailyTides(&h.g, TRUE, kDate, &t);
            break;
        case 1:
            s = tc_NOAADailyTides(&h.g, FALSE, kDate, &t);
            break;
        case 2:
            s = tc_NOAADailyCurrents(&h.g, FALSE, 0, kDate, &c);
            break;
        default:
            s = tc_NOAADailyCurrents(&h.g, FALSE, 8, kDate, &c);
            break;
        }
        benchmark::DoNotOptimize(s);
    }
}

DOUBLE NaF()
{
    DOUBLE d;
    memset(&d, 0xFF, sizeof d);
    return d;
}

struct Admiralty {
    std::unique_ptr<BPTABLE> table = std::make_unique<BPTABLE>();
    BA_TIDE_STATION ba{};
    Admiralty()
    {
        ba.pTable = table.get();
        for (auto& row : ba.Harmonic)
            for (DOUBLE& d : row)
                d = NaF();
        const DOUBLE h[8] = {120, 1.8, 160, 0.6, 30, 0.12, 10, 0.08};
        for (int k = 0; k < 8; ++k)
            ba.Harmonic[0][k] = h[k];
        ba.MeanLevel[0] = 3.1;
        ba.Shallow[0][1] = 0.03;
    }
};

void AdmiraltySeries(benchmark::State& st)
{
    Admiralty a;
    TIDE t[100];
    for (auto _ : st)
        benchmark::DoNotOptimize(tc_BATides(&a.ba, TRUE, kDate, 0, 25, 5, t));
}

void AdmiraltyDaily(benchmark::State& st)
{
    Admiralty a;
    DAILY_TIDES t;
    BA_TIDE_PARAMS p;
    for (auto _ : st) {
        tc_GetTideParamByDate(&a.ba, kDate, 0, &p);
        benchmark::DoNotOptimize(tc_BADailyTides(&a.ba, TRUE, kDate, &t));
    }
}

// ---- The peer: doubles and libm ----

struct Peer {
    std::vector<double> amp, phase, speed, v0;
    explicit Peer(int n)
    {
        for (int i = 0; i < n; ++i) {
            const constituent& r = constituent_table[i % CONSTITUENT_ROWS];
            amp.push_back(1500.0 / (1 + i));
            phase.push_back(std::fmod(0.137 * i, 1.0) * 2 * M_PI);
            speed.push_back(2 * M_PI / (r.period / std::ldexp(1.0, (int)r.period_shift)));
            v0.push_back(r.equilibrium_argument / 65536.0 * 2 * M_PI);
        }
    }
    double Height(double t) const
    {
        // Node factor and nodal angle from the lunar node at this instant.
        const double N = 2 * M_PI * (0.3461 - t / (18.6129 * 365.25 * 86400));
        const double f = 1.0004 - 0.0373 * std::cos(N) + 0.0002 * std::cos(2 * N);
        const double u = -0.0374 * std::sin(N);
        double h = 2000;
        for (size_t i = 0; i < amp.size(); ++i)
            h += amp[i] * f * std::cos(speed[i] * t + v0[i] + u - phase[i]);
        return h;
    }
};

void PeerSeriesAndExtremes(benchmark::State& st, int n)
{
    Peer p(n);
    const double t0 = 835000000;
    double out[100];
    for (auto _ : st) {
        for (int i = 0; i < 100; ++i)
            out[i] = p.Height(t0 + 900.0 * i);
        // Five extremes: 10-minute sampling, then golden-section refinement.
        int found = 0;
        double a = p.Height(t0 - 600), b = p.Height(t0);
        for (double t = t0 + 600; found < 5 && t < t0 + 2 * 86400; t += 600) {
            const double c = p.Height(t);
            if ((b - a) * (c - b) < 0) {
                double lo = t - 1200, hi = t;
                const bool high = b > a;
                for (int k = 0; k < 20; ++k) {
                    const double m1 = hi - 0.618 * (hi - lo), m2 = lo + 0.618 * (hi - lo);
                    const double h1 = p.Height(m1), h2 = p.Height(m2);
                    if ((h1 > h2) == high)
                        hi = m2;
                    else
                        lo = m1;
                }
                out[found++] = (lo + hi) / 2;
            }
            a = b;
            b = c;
        }
        benchmark::DoNotOptimize(out);
    }
}

} // namespace

BENCHMARK_CAPTURE(Series, tide_8, 8, 0);
BENCHMARK_CAPTURE(Series, tide_37, 37, 0);
BENCHMARK_CAPTURE(Series, tide_150, 150, 0);
BENCHMARK_CAPTURE(Series, secondary_tide_37, 37, 1);
BENCHMARK_CAPTURE(Series, reversing_current_37, 37, 2);
BENCHMARK_CAPTURE(Series, rotary_current_37, 37, 3);
BENCHMARK(AdmiraltySeries);
BENCHMARK_CAPTURE(Daily, tide_8, 8, 0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Daily, tide_37, 37, 0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Daily, tide_150, 150, 0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Daily, secondary_tide_37, 37, 1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Daily, reversing_current_37, 37, 2)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Daily, rotary_current_37, 37, 3)->Unit(benchmark::kMillisecond);
BENCHMARK(AdmiraltyDaily)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(PeerSeriesAndExtremes, doubles_8, 8);
BENCHMARK_CAPTURE(PeerSeriesAndExtremes, doubles_37, 37);
BENCHMARK_CAPTURE(PeerSeriesAndExtremes, doubles_150, 150);

BENCHMARK_MAIN();
