// Tide and current predictions as the information screen asks for them: a
// 100-sample series (25 h, 15 min) and the day's events, for harmonic stations
// of 8, 37 and 150 constituents, a secondary station, a reversing and a
// rotary stream, and an Admiralty port; every call prepares its terms anew.
// Peer: the tests' reference predictor in doubles (node factors and
// arguments evaluated per instant, extremes by sampling and refinement) for
// the same 100 samples and five extremes.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "portinfo/tc_batide.h"
#include "portinfo/tc_const.h"
#include "portinfo/tc_noaa.h"

#include "../tests/portinfo/tc_reference.h"

namespace {

using namespace tce;

constexpr UT_DATE kDate = 100626;

struct Harmonic {
    // The table is heap-allocated and bound to g by tc_InitGlobalsStruct.
    std::unique_ptr<BPTABLE> table = std::make_unique<BPTABLE>();
    std::vector<tide_component> a, b;
    TC_GLOBALS g{};
    explicit Harmonic(int n)
    {
        tc_InitGlobalsStruct(&g, 0, table.get());
        for (int i = 0; i < n; ++i) {
            // A fading spectrum, within the 16.16 capacity.
            a.push_back({tc_ToFixed(std::fmod(0.137 * i, 1.0)), (U16)(1500 / (1 + i)), (U16)(i % CONSTITUENT_ROWS)});
            // The minor-axis spectrum has its own phase fractions and amplitudes 600 / (1 + i).
            // Both axes cycle the row index modulo CONSTITUENT_ROWS; for example, the major
            // amplitude runs 1500, 750, ... down to 10 at i = 149.
            b.push_back({tc_ToFixed(std::fmod(0.291 * i, 1.0)), (U16)(600 / (1 + i)), (U16)(i % CONSTITUENT_ROWS)});
        }
        g.PrimaryTide.components = a.data();
        g.PrimaryTide.count = n;
        g.PrimaryTide.datum = 2000;
        // This copies only the PRIMARY_TIDE_DATA base of Major, so Major shares components, count
        // and datum with PrimaryTide before its directions are set.
        static_cast<PRIMARY_TIDE_DATA&>(g.Major) = g.PrimaryTide;
        g.Major.flood_direction = 2700;
        g.Major.ebb_direction = 13500;
        // Minor is a copy of Major with the b spectrum swapped in. g points into a and b, so those
        // vectors must outlive it.
        g.Minor = g.Major;
        g.Minor.components = b.data();
        g.Rotary = {&g.Major, &g.Minor, 0, 2700, 13500};
        // The secondary station refers back to PrimaryTide, so it predicts from the same 37-term
        // spectrum.
        g.SecondaryTide = {&g.PrimaryTide, 1800, 50, 0xE000, 2400, -30, 0xF000, 0, 0};
        g.HighTime = 30, g.LowTime = 40, g.HighRatio = 0.875, g.LowRatio = 0.9375, g.HighAdd = 50, g.LowAdd = -30;
    }
};

void Series(benchmark::State& st, int n, int which)
{
    // The station is built outside the timed loop. Per the registrations, which selects: 0 tide, 1
    // secondary tide, 2 reversing current, 3 rotary current.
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

// Every bit set gives an all-ones exponent with a non-zero mantissa, which is a NaN double. It
// fills each entry that the station does not define.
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
        // Only row 0 gets numbers; every other entry stays NaN.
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
        // The parameter lookup runs inside the loop, so its cost is timed with each daily
        // prediction.
        tc_GetTideParamByDate(&a.ba, kDate, 0, &p);
        benchmark::DoNotOptimize(tc_BADailyTides(&a.ba, TRUE, kDate, &t));
    }
}

// ---- The peer: the tests' reference predictor in doubles ----

// The same fading spectrum over the constituents the reference knows.
tide_ref::Station Peer(int n)
{
    tide_ref::Station st;
    st.datum = 2000;
    for (int i = 0; i < n; ++i)
        st.terms.push_back({(tide_ref::Name)(i % 9), 1500.0 / (1 + i), std::fmod(0.137 * i, 1.0) * 360});
    return st;
}

void PeerSeriesAndExtremes(benchmark::State& st, int n)
{
    const tide_ref::Station p = Peer(n);
    // t0 is a fixed instant in seconds. The 100 samples are 900 s (15 min) apart, spanning 24.75
    // h.
    const double t0 = 835000000;
    double out[100];
    for (auto _ : st) {
        for (int i = 0; i < 100; ++i)
            out[i] = p.At(t0 + 900.0 * i);
        // Five extremes: 10-minute sampling, then refinement.
        benchmark::DoNotOptimize(tide_ref::Events(p, t0, t0 + 2 * 86400, false, 600, 5));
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
