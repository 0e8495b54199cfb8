/*
 * Exercises the fixed-point tide engine in tce: single and batched harmonic heights, the
 * preparation of local terms, the extreme searches and search_zero, and secondary stations derived
 * from a reference station. Station and Pair wrap caller-owned component arrays, so each array
 * must outlive the station data built on it. Expectations come from independent routes to the same
 * value: one call against the array predictor, dense 30 s sampling against the extreme search, and
 * a neutral secondary station against its reference. Tolerances are one or two units of height and
 * 120 s for extremes. Each search gets a ratios array with one entry per component.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "portinfo/tc_tide.h"

using namespace tce;

namespace {

// The result keeps the pointer c rather than a copy of the components, and the braces zero every
// field not set here.
PRIMARY_TIDE_DATA Station(tide_component* c, int n, S16 datum = 0, S32 meridian = 0)
{
    PRIMARY_TIDE_DATA p{};
    p.components = c;
    p.count = n;
    p.datum = datum;
    p.meridian = meridian;
    return p;
}

// Three instants with expected heights for one component; the tolerance of 1 absorbs the rounding
// of compute_primary_tide's integer result. The values at 0 and 22357 s are negatives of each
// other.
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
    // A nonzero datum and meridian make both prediction paths apply their offsets, so a difference
    // in how either handles them would show in the comparisons below.
    const PRIMARY_TIDE_DATA p = Station(c, 4, 1500, -18000);
    const U32 t0 = 400000000;
    S32 one;
    // With a count of 1 the array predictor writes one value, which must equal a single call
    // exactly, not merely within the tolerance used for the longer run.
    compute_primary_tide_array(&p, t0, 900, 1, &one);
    EXPECT_EQ(compute_primary_tide(&p, t0), one);
    S32 a[100];
    compute_primary_tide_array(&p, t0, 900, 100, a);
    for (int i = 0; i < 100; ++i) // node terms move slowly: within a millimetre of a fresh preparation
        EXPECT_NEAR(compute_primary_tide(&p, t0 + 900 * i), a[i], 1) << i;
    // 1800 s after the preparation the same terms still serve.
    TIDE_TERM terms[4];
    // Terms are prepared at t0 only; sum_components at t0 + 1800 reuses them, as the array call
    // does for its second sample, so the two agree exactly after round_fixed_to_int.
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
    // The start lies 100000 s below the largest U32, less than the 144000 s (40 h) named below, so
    // the forward search gives up: kind NOTIDE and the time left at the start.
    next_primary_tide(&e, &p, 0xFFFFFFFFu - 100000, ratios);
    EXPECT_EQ(NOTIDE, e.kind);
    EXPECT_EQ(0xFFFFFFFFu - 100000, e.time);
    // 143999 is one second short of 144000 s, so the backward span cannot fit above zero; again
    // NOTIDE with the time unchanged.
    previous_primary_tide(&e, &p, 143999, ratios);
    EXPECT_EQ(NOTIDE, e.kind);
    EXPECT_EQ(143999u, e.time);
    tide_component none[1] = {{0, 0, 0}}; // a flat tide: no extreme within 40 h
    const PRIMARY_TIDE_DATA flat = Station(none, 1);
    // A zero component gives a constant height, so no slope changes sign and the search ends
    // without an event.
    next_primary_tide(&e, &flat, 1000000, ratios);
    EXPECT_EQ(NOTIDE, e.kind);
}

// Counts calls of Line, so a test can tell whether search_zero evaluated the curve or only
// interpolated.
int g_evaluations = 0;
void NoSetup(const void*, fixed*, TIDE_TERM*, U32) {}
fixed Line(const void*, fixed*, TIDE_TERM*, U32 t) { return ++g_evaluations, (fixed)(5000 - (S32)t) * 16; }

TEST(TcTide, SearchZero)
{
    g_evaluations = 0;
    // With end values 100 and −100 over 4000..4060 the proportional point is 4000 + 60 × 100 / 200
    // = 4030, and Line is never called. In the next case the same formula gives 4000 + 60 ×
    // 1273234608 / 2253610865 ≈ 4033.9, where the sum 2253610865 exceeds the S32 maximum, and 4034
    // is expected.
    EXPECT_EQ(4030u, search_zero(nullptr, nullptr, nullptr, 4000, 4000, 4060, 100, -100, NoSetup, Line));
    EXPECT_EQ(0, g_evaluations); // 60 s: interpolation alone
    // Slopes of a damaged station whose gap passes 32 bits: still a point
    // between the two, in proportion.
    EXPECT_EQ(4034u, search_zero(nullptr, nullptr, nullptr, 4000, 4000, 4060, 1273234608, -980376257, NoSetup, Line));
    // Over 0..20000 the proportional point 20000 × 80000 / 320000 is already the root 5000, so the
    // result is exact whether or not refinement evaluates Line. The two direct Line calls raise
    // g_evaluations, which is not checked afterwards.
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
    // Three start times far apart in the U32 range, so the check does not rest on one instant.
    for (U32 t0 : {200000u, 300000000u, 900000000u}) {
        // Reference: sign changes of the unrounded height's slope, sampled
        // every 30 s over two days.
        auto height = [&](U32 t) {
            TIDE_TERM terms[4];
            compute_local_tide_data(&p, terms, t);
            return (S64)sum_components(&p, terms, t);
        };
        std::vector<std::pair<U32, U32>> ref; // time, kind
        // dprev starts at 0, so the first sample cannot report an extreme.
        S64 prev = height(t0), dprev = 0;
        for (U32 t = t0 + 30; t < t0 + 2 * 86400; t += 30) {
            const S64 h = height(t), d = h - prev;
            // Rounding noise flips the slope near an extreme: keep the first
            // flip of each alternation.
            const U32 kind = dprev > 0 && d < 0 ? HIGH_TIDE : dprev < 0 && d > 0 ? LOW_TIDE : NOTIDE;
            // A flip is kept only if it alternates with the last recorded kind and lies more than
            // 3600 s after it; the extreme is put at t − 30, the sample between the two slopes.
            if (kind != NOTIDE && (ref.empty() || (ref.back().second != kind && t - ref.back().first > 3600)))
                ref.push_back({t - 30, kind});
            // Only a nonzero difference updates dprev, so a flat step from rounding keeps the
            // previous slope instead of hiding a turn.
            if (d != 0)
                dprev = d;
            prev = h;
        }
        // At least four extremes are needed to index ref[3] below.
        ASSERT_GE(ref.size(), 4u);
        TIDE_EVENT e;
        next_primary_tide(&e, &p, t0, ratios);
        EXPECT_EQ(ref[0].second, e.kind);
        EXPECT_NEAR((double)ref[0].first, (double)e.time, 120) << t0;
        // Starting 600 s after the second extreme, the next event must be the third, not the
        // second again.
        next_primary_tide(&e, &p, ref[1].first + 600, ratios);
        EXPECT_EQ(ref[2].second, e.kind);
        EXPECT_NEAR((double)ref[2].first, (double)e.time, 120) << t0;
        // Searching backward from 600 s before the fourth extreme must land on the same third
        // extreme.
        previous_primary_tide(&e, &p, ref[3].first - 600, ratios);
        EXPECT_EQ(ref[2].second, e.kind);
        EXPECT_NEAR((double)ref[2].first, (double)e.time, 120) << t0;
    }
}

} // namespace

namespace {

// Members are initialised in declaration order, so c is filled before ref is built around it.
// sec.reference points at this object's own ref, so a copy of a Pair would still refer to the
// source's ref and components.
struct Pair {
    tide_component c[4] = {{tc_ToFixed(0.1), 1200, 0}, {tc_ToFixed(0.7), 400, 1}, {tc_ToFixed(0.3), 300, 2},
                           {-16384, 200, 3}};
    PRIMARY_TIDE_DATA ref = Station(c, 4, 1500);
    SECONDARY_TIDE_DATA sec{};
    Pair(S32 highTime, S32 lowTime, double highRatio, double lowRatio, S16 highAdd, S16 lowAdd)
    {
        sec.reference = &ref;
        sec.high_time = highTime, sec.low_time = lowTime;
        sec.high_ratio = tc_ToFixed(highRatio), sec.low_ratio = tc_ToFixed(lowRatio);
        sec.high_add = highAdd, sec.low_add = lowAdd;
    }
};

// Zero time differences, unit ratios and zero additions must reproduce the reference: heights
// within 2, event times within 1 s and event heights within 1.
TEST(TcSecondaryTide, NeutralDifferencesReproduceTheReference)
{
    Pair p(0, 0, 1.0, 1.0, 0, 0);
    fixed ratios[4];
    const U32 t0 = 300000000;
    S32 sec[100];
    compute_secondary_tide_array(&p.sec, t0, 900, 100, sec, ratios);
    for (int i = 0; i < 100; ++i)
        EXPECT_NEAR(compute_primary_tide(&p.ref, t0 + 900 * i), sec[i], 2) << i;
    SECONDARY_EVENT ev[5];
    next_secondary_tides(&p.sec, t0, ev, 5, ratios);
    U32 t = t0;
    for (int i = 0; i < 5; ++i) {
        TIDE_EVENT e;
        next_primary_tide(&e, &p.ref, t, ratios);
        EXPECT_EQ((S32)e.kind, ev[i].kind) << i;
        EXPECT_NEAR((double)e.time, (double)ev[i].time, 1) << i;
        EXPECT_NEAR(compute_primary_tide(&p.ref, e.time), ev[i].value, 1) << i;
        // Restarting 600 s after each event keeps the search from returning the same extreme.
        t = e.time + 600;
    }
}

TEST(TcSecondaryTide, TimeDifferencesAndCorrections)
{
    // Half an hour later everywhere, heights 0.8 x + 100 mm at high water, 1.2 x - 50 at low water.
    Pair p(1800, 1800, 0.8, 1.2, 100, -50);
    fixed ratios[4];
    const U32 t0 = 300000000;
    SECONDARY_EVENT ev[4];
    next_secondary_tides(&p.sec, t0, ev, 4, ratios);
    // Secondary events are the reference events 1800 s later, so the reference search starts 1800
    // s earlier to line up with ev[0].
    U32 t = t0 - 1800;
    for (int i = 0; i < 4; ++i) {
        TIDE_EVENT e;
        next_primary_tide(&e, &p.ref, t, ratios);
        const S32 h = compute_primary_tide(&p.ref, e.time);
        EXPECT_EQ((S32)e.kind, ev[i].kind) << i;
        EXPECT_NEAR((double)e.time + 1800, (double)ev[i].time, 1) << i;
        // Between the low-water and the high-water corrections of h.
        const S32 hw = 100 + round_fixed_to_int(fixed_multiply_int(tc_ToFixed(0.8), h));
        const S32 lw = -50 + round_fixed_to_int(fixed_multiply_int(tc_ToFixed(1.2), h));
        // The value may lie between the two corrections, so it is checked against both bounds with
        // 1 of slack for rounding.
        EXPECT_GE(ev[i].value, std::min(hw, lw) - 1) << i;
        EXPECT_LE(ev[i].value, std::max(hw, lw) + 1) << i;
        t = e.time + 600;
    }
    // At the ends of the range the corrections apply whole.
    EXTREMES_RING r{};
    // Heights equal to high or low sit at the ends of the range, where range_position gives
    // 0x10000 or 0, so only one correction applies.
    r.low = 200, r.high = 2500;
    EXPECT_EQ(100 + round_fixed_to_int(fixed_multiply_int(tc_ToFixed(0.8), 2500)), secondary_tide_height(&r, &p.sec, 2500));
    EXPECT_EQ(-50 + round_fixed_to_int(fixed_multiply_int(tc_ToFixed(1.2), 200)), secondary_tide_height(&r, &p.sec, 200));
}

// The cases place 0 at one half rather than at the midpoint of −1000..2000: −1000..0 maps onto
// 0..0x8000 and 0..2000 onto 0x8000..0x10000, so −500 gives 0x4000 and 1000 gives 0xC000; 2500,
// beyond high, clamps to 0x10000.
TEST(TcSecondaryTide, RangePositionAndTimeMapping)
{
    EXTREMES_RING r{};
    r.low = -1000, r.high = 2000;
    struct Case {
        S32 v;
        fixed c;
    } cases[] = {{2000, 0x10000}, {2500, 0x10000}, {-1000, 0}, {0, 0x8000}, {1000, 0xC000}, {-500, 0x4000}};
    for (const Case& c : cases)
        EXPECT_EQ(c.c, range_position(&r, c.v)) << c.v;

    r.previous = 0, r.next = 1;
    // Each slot gives its reference time first, then its corrected time, here 4000 apart.
    r.slot[0] = {1000, 5000, HIGH_TIDE, 0, 0};
    r.slot[1] = {1000 + 144000, 5000 + 144000, LOW_TIDE, 0, 0}; // 40 h apart: no 32-bit overflow
    // Halfway between corrected times 5000 and 149000 maps halfway between reference times 1000
    // and 145000: the 4000 offset is removed, so 77000 gives 73000.
    EXPECT_EQ(1000u + 72000, map_to_reference(&r, 5000 + 72000));
    // 4900 yields 900, the same 4000 offset carried before the earlier slot.
    EXPECT_EQ(1000u - 100, map_to_reference(&r, 4900)); // before the previous extreme: no wrap
    r.slot[1].corrected_time = 5000; // equal corrected times: the earlier extreme
    // With both corrected times equal the interpolation span is zero, and the earlier slot's
    // reference time is returned.
    EXPECT_EQ(1000u, map_to_reference(&r, 5000));
}

} // namespace
