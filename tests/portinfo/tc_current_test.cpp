/*
 * Checks the tidal-current engine: the square-root law in current_value, slacks and maxima from
 * next_primary_current against a dense scan of the current, secondary time corrections, and a
 * neutral secondary that must follow its reference. Current builds value-initialised records, so
 * every field it does not set is zero.
 */
#include <gtest/gtest.h>

#include <vector>

#include "portinfo/tc_current.h"

using namespace tce;

namespace {

PRIMARY_CURRENT_DATA Current(tide_component* c, int n, S16 datum = 0, U32 squareRoot = 0)
{
    PRIMARY_CURRENT_DATA p{};
    p.components = c;
    p.count = n;
    p.datum = datum;
    p.square_root = squareRoot;
    return p;
}

TEST(TcCurrent, SquareRootLaw)
{
    tide_component c[1] = {{0, 0, 65}}; // an empty row: a constant term
    PRIMARY_CURRENT_DATA p = Current(c, 1, 0, 1);
    // With square_root set, +4.0 and -4.0 give results of equal size and opposite sign.
    TIDE_TERM term[1] = {{4 << 16, 0}};
    EXPECT_EQ(200 << 16, current_value(&p, term, 12345));
    term[0].amplitude = -(4 << 16);
    EXPECT_EQ(-(200 << 16), current_value(&p, term, 12345));
    term[0].amplitude = 4 << 16;
    p.datum = 3;
    EXPECT_EQ(230 << 16, current_value(&p, term, 0));
    // With square_root cleared the value is datum plus term: 3 + 4 = 7.
    p.square_root = 0;
    EXPECT_EQ(7 << 16, current_value(&p, term, 0));
}

TEST(TcCurrent, StillWaterGivesASlackAfterThirtyHours)
{
    PRIMARY_CURRENT_DATA p = Current(nullptr, 0);
    fixed ratios[1];
    TIDE_EVENT e;
    // With no components the search still ends in a slack CURRENT_BOUND + CURRENT_STEP past the
    // start; 1000 s below the top of the U32 range it reports NOCURR.
    next_primary_current(&e, &p, 1000000, ratios);
    EXPECT_EQ(SLACK_BEFORE_FLOOD, e.kind);
    EXPECT_EQ(1000000u + CURRENT_BOUND + CURRENT_STEP, e.time);
    next_primary_current(&e, &p, 0xFFFFFFFFu - 1000, ratios);
    EXPECT_EQ(NOCURR, e.kind);
}

struct Stream {
    tide_component c[3] = {{tc_ToFixed(0.2), 1500, 0}, {tc_ToFixed(0.5), 300, 1}, {tc_ToFixed(0.9), 200, 2}};
    PRIMARY_CURRENT_DATA p = Current(c, 3, 100);
};

// Slacks and maxima against dense sampling of the unrounded current.
TEST(TcCurrent, EventsAgainstDenseSampling)
{
    Stream s;
    fixed ratios[3];
    const U32 t0 = 500000000;
    // Values are widened to S64 so the differences of successive samples cannot overflow.
    auto value = [&](U32 t) {
        TIDE_TERM terms[3];
        compute_local_tide_data(&s.p, terms, t);
        return (S64)current_value(&s.p, terms, t);
    };
    std::vector<std::pair<U32, U32>> ref;
    S64 prev = value(t0), dprev = 0;
    U32 lastMax = NOCURR, lastMaxTime = 0;
    // A sign change between 20 s samples is a slack at their midpoint t - 10, before flood when
    // the new value is non-negative.
    for (U32 t = t0 + 20; t < t0 + 86400; t += 20) {
        const S64 v = value(t), d = v - prev;
        if ((prev < 0) != (v < 0))
            ref.push_back({t - 10, v >= 0 ? SLACK_BEFORE_FLOOD : SLACK_BEFORE_EBB});
        // Rounding noise flips the slope near a maximum: keep the first flip
        // of each alternation.
        const U32 kind = dprev > 0 && d < 0 ? MAX_FLOOD : dprev < 0 && d > 0 ? MAX_EBB : NOCURR;
        // A maximum must change kind and come over an hour after the last; its time is the sample
        // before the slope turned.
        if (kind != NOCURR && kind != lastMax && t - lastMaxTime > 3600) {
            ref.push_back({t - 20, kind});
            lastMax = kind, lastMaxTime = t;
        }
        // Flat steps keep the older slope, so a turn across two equal samples is still seen.
        if (d != 0)
            dprev = d;
        prev = v;
    }
    ASSERT_GE(ref.size(), 6u);
    U32 t = t0;
    for (int i = 0; i < 6; ++i) {
        TIDE_EVENT e;
        // Restarting 300 s past each event keeps it from being found again.
        next_primary_current(&e, &s.p, t, ratios);
        EXPECT_EQ(ref[i].second, e.kind) << i;
        EXPECT_NEAR((double)ref[i].first, (double)e.time, 120) << i;
        t = e.time + 300;
    }
}

TEST(TcCurrent, SecondaryCorrectedTimes)
{
    SECONDARY_CURRENT_DATA sec{};
    sec.flood_time = 1200, sec.ebb_time = -600, sec.slack_flood_time = 300, sec.slack_ebb_time = 900;
    EXTREMES_RING r{};
    r.station = &sec;
    r.low = -800, r.high = 1000;
    // Value 0 gives the mean slack difference (300 + 900) / 2 = 600, the ring's high gives the
    // flood difference 1200, and 500 falls halfway at 900; the low gives the ebb difference -600,
    // and a negative flood value stays at 600.
    struct Case {
        U32 kind;
        S32 value;
        U32 corrected;
    } cases[] = {
        {MAX_FLOOD, 1000, 10000 + 1200}, // at the ring's high: the whole flood difference
        {MAX_FLOOD, 0, 10000 + 600},     // a weak maximum: the mean of the slack differences
        {MAX_FLOOD, 500, 10000 + 600 + 300},
        {MAX_EBB, -800, 10000 - 600},
        {MAX_FLOOD, -5, 10000 + 600},
    };
    for (const Case& c : cases) {
        r.slot[0] = {10000, 0, c.kind, c.value, 0};
        compute_secondary_current_time(&r, 0);
        EXPECT_EQ(c.corrected, r.slot[0].corrected_time) << c.value;
    }
}

TEST(TcCurrent, NeutralSecondaryFollowsTheReference)
{
    Stream s;
    SECONDARY_CURRENT_DATA sec{};
    sec.reference = &s.p;
    // Ratios of 0x10000 are 1.0 and every time difference is zero, so the secondary should
    // reproduce its reference.
    sec.flood_ratio = sec.ebb_ratio = 0x10000;
    fixed ratios[3];
    const U32 t0 = 500000000;
    S32 a[100];
    compute_secondary_current_array(&sec, t0, 900, 100, a, ratios);
    for (int i = 0; i < 100; ++i)
        EXPECT_NEAR(compute_primary_current(&s.p, t0 + 900 * i), a[i], 2) << i;
    SECONDARY_EVENT ev[6];
    next_secondary_currents(&sec, t0, ev, 6, ratios);
    U32 t = t0;
    for (int i = 0; i < 6; ++i) {
        TIDE_EVENT e;
        next_primary_current(&e, &s.p, t, ratios);
        EXPECT_EQ((S32)e.kind, ev[i].kind) << i;
        EXPECT_NEAR((double)e.time, (double)ev[i].time, 120) << i;
        t = e.time + 300;
    }
}

} // namespace
