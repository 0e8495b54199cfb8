#include <gtest/gtest.h>

#include <vector>

#include "portinfo/tc_tide.h"

using namespace tce;

namespace {

PRIMARY_TIDE_DATA Station(tide_component* c, int n, S16 datum = 0, S32 meridian = 0)
{
    PRIMARY_TIDE_DATA p{};
    p.components = c;
    p.count = n;
    p.datum = datum;
    p.meridian = meridian;
    return p;
}

TEST(TcTide, OneM2OfAMetre)
{
    tide_component c[1] = {{0, 1000, 0}};
    const PRIMARY_TIDE_DATA p = Station(c, 1);
    struct Case {
        U32 t;
        S32 mm;
    } cases[] = {{0, -719}, {3600, -981}, {22357, 719}};
    for (const Case& k : cases)
        EXPECT_NEAR(k.mm, compute_primary_tide(&p, k.t), 1) << k.t;
}

TEST(TcTide, ArraysFollowThePreparationRule)
{
    tide_component c[4] = {{tc_ToFixed(0.1), 1200, 0}, {tc_ToFixed(0.7), 400, 1}, {tc_ToFixed(0.3), 300, 2},
                           {-16384, 200, 3}};
    const PRIMARY_TIDE_DATA p = Station(c, 4, 1500, -18000);
    const U32 t0 = 400000000;
    S32 one;
    compute_primary_tide_array(&p, t0, 900, 1, &one);
    EXPECT_EQ(compute_primary_tide(&p, t0), one);
    S32 a[100];
    compute_primary_tide_array(&p, t0, 900, 100, a);
    for (int i = 0; i < 100; ++i) // node terms move slowly: within a millimetre of a fresh preparation
        EXPECT_NEAR(compute_primary_tide(&p, t0 + 900 * i), a[i], 1) << i;
    // 1800 s after the preparation the same terms still serve.
    TIDE_TERM terms[4];
    compute_local_tide_data(&p, terms, t0);
    S32 two[3];
    compute_primary_tide_array(&p, t0, 1800, 3, two);
    EXPECT_EQ(round_fixed_to_int(sum_components(&p, terms, t0 + 1800)), two[1]);
}

TEST(TcTide, SearchBoundsGiveNoTide)
{
    tide_component c[1] = {{0, 1000, 0}};
    const PRIMARY_TIDE_DATA p = Station(c, 1);
    fixed ratios[1];
    TIDE_EVENT e;
    next_primary_tide(&e, &p, 0xFFFFFFFFu - 100000, ratios);
    EXPECT_EQ(NOTIDE, e.kind);
    EXPECT_EQ(0xFFFFFFFFu - 100000, e.time);
    previous_primary_tide(&e, &p, 143999, ratios);
    EXPECT_EQ(NOTIDE, e.kind);
    EXPECT_EQ(143999u, e.time);
    tide_component none[1] = {{0, 0, 0}}; // a flat tide: no extreme within 40 h
    const PRIMARY_TIDE_DATA flat = Station(none, 1);
    next_primary_tide(&e, &flat, 1000000, ratios);
    EXPECT_EQ(NOTIDE, e.kind);
}

int g_evaluations = 0;
void NoSetup(const void*, fixed*, TIDE_TERM*, U32) {}
fixed Line(const void*, fixed*, TIDE_TERM*, U32 t) { return ++g_evaluations, (fixed)(5000 - (S32)t) * 16; }

TEST(TcTide, SearchZero)
{
    g_evaluations = 0;
    EXPECT_EQ(4030u, search_zero(nullptr, nullptr, nullptr, 4000, 4000, 4060, 100, -100, NoSetup, Line));
    EXPECT_EQ(0, g_evaluations); // 60 s: interpolation alone
    EXPECT_EQ(5000u, search_zero(nullptr, nullptr, nullptr, 0, 0, 20000, Line(0, 0, 0, 0), Line(0, 0, 0, 20000),
                                 NoSetup, Line));
}

// Extremes against dense sampling of the heights, both directions.
TEST(TcTide, ExtremesAgainstDenseSampling)
{
    tide_component c[4] = {{tc_ToFixed(0.1), 1200, 0}, {tc_ToFixed(0.7), 400, 1}, {tc_ToFixed(0.3), 300, 2},
                           {-16384, 200, 3}};
    const PRIMARY_TIDE_DATA p = Station(c, 4, 1500);
    fixed ratios[4];
    for (U32 t0 : {200000u, 300000000u, 900000000u}) {
        // Reference: sign changes of the unrounded height's slope, sampled
        // every 30 s over two days.
        auto height = [&](U32 t) {
            TIDE_TERM terms[4];
            compute_local_tide_data(&p, terms, t);
            return (S64)sum_components(&p, terms, t);
        };
        std::vector<std::pair<U32, U32>> ref; // time, kind
        S64 prev = height(t0), dprev = 0;
        for (U32 t = t0 + 30; t < t0 + 2 * 86400; t += 30) {
            const S64 h = height(t), d = h - prev;
            // Rounding noise flips the slope near an extreme: keep the first
            // flip of each alternation.
            const U32 kind = dprev > 0 && d < 0 ? HIGH_TIDE : dprev < 0 && d > 0 ? LOW_TIDE : NOTIDE;
            if (kind != NOTIDE && (ref.empty() || (ref.back().second != kind && t - ref.back().first > 3600)))
                ref.push_back({t - 30, kind});
            if (d != 0)
                dprev = d;
            prev = h;
        }
        ASSERT_GE(ref.size(), 4u);
        TIDE_EVENT e;
        next_primary_tide(&e, &p, t0, ratios);
        EXPECT_EQ(ref[0].second, e.kind);
        EXPECT_NEAR((double)ref[0].first, (double)e.time, 120) << t0;
        next_primary_tide(&e, &p, ref[1].first + 600, ratios);
        EXPECT_EQ(ref[2].second, e.kind);
        EXPECT_NEAR((double)ref[2].first, (double)e.time, 120) << t0;
        previous_primary_tide(&e, &p, ref[3].first - 600, ratios);
        EXPECT_EQ(ref[2].second, e.kind);
        EXPECT_NEAR((double)ref[2].first, (double)e.time, 120) << t0;
    }
}

} // namespace
