/*
 * Checks the rotary current routines that turn the sums of a major and a minor axis into a
 * stream's direction and speed. It also checks that they find the maxima and minima of that speed,
 * classify them as flood or ebb maxima or slacks, and carry them over to a secondary station. Axis
 * wraps a component array, and Ellipse and Twin keep their arrays together with axes and a rotary
 * record that point into them. Ring fills an extremes ring around a previous and a next event.
 * DenseExtremes gives a brute-force reference by sampling squared speed every 30 seconds, and the
 * event searches must land within 120 seconds of it. Directions throughout run 21600 to a full
 * turn, so 5400 is a quarter.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "portinfo/tc_rotary.h"

using namespace tce;

namespace {

// With no components the axis sum is just datum, so the tests use Axis(nullptr, 0, d) to fix a
// constant vector component; n must match the length of c.
PRIMARY_CURRENT_DATA Axis(tide_component* c, int n, S16 datum = 0)
{
    PRIMARY_CURRENT_DATA p{};
    p.components = c;
    p.count = n;
    p.datum = datum;
    return p;
}

// Speed squared of the unrounded axis sums.
double SpeedSquared(const PRIMARY_ROTARY_DATA& r, U32 t)
{
    // Terms are prepared for the same t they are summed at. Both sums get the same 1/65536 scale,
    // which keeps the ordering of squared speeds; callers only compare results, never set them
    // against a rounded speed.
    TIDE_TERM a[TC_MAX_CONSTITUENTS], b[TC_MAX_CONSTITUENTS];
    compute_local_tide_data(r.major, a, t);
    compute_local_tide_data(r.minor, b, t);
    const double x = sum_components(r.major, a, t) / 65536.0, y = sum_components(r.minor, b, t) / 65536.0;
    return x * x + y * y;
}

// One reference extreme: its time in seconds and its kind, SPEED_MAXIMUM or SPEED_MINIMUM.
struct Extreme {
    U32 time;
    U32 kind;
};

// Speed maxima and minima by dense sampling: the largest (smallest) value
// within ten minutes either way, so that rounding noise on a flat top does
// not count.
std::vector<Extreme> DenseExtremes(const PRIMARY_ROTARY_DATA& r, U32 from, U32 to)
{
    // A 30-second step with 20 samples each side makes the ten-minute window: 20 × 30 = 600
    // seconds.
    const U32 dt = 30, w = 20;
    std::vector<double> v;
    for (U32 t = from; t < to; t += dt)
        v.push_back(SpeedSquared(r, t));
    std::vector<Extreme> out;
    // The first and last 20 samples lack a full window and are never judged, so no extreme within
    // ten minutes of from or to is reported.
    for (size_t i = w; i + w < v.size(); ++i) {
        bool hi = true, lo = true;
        for (size_t j = i - w; j <= i + w; ++j) {
            // Comparisons are not strict, and hi is tested first, so a sample equal to its whole
            // window counts as a maximum; the check below keeps only one such point.
            hi = hi && v[j] <= v[i];
            lo = lo && v[j] >= v[i];
        }
        const U32 kind = hi ? SPEED_MAXIMUM : lo ? SPEED_MINIMUM : NO_EXTREME;
        // A second extreme of the same kind less than 1800 seconds after the last one kept is
        // dropped. So a maximum kept at t and another found at t + 60 gives only t, while extremes
        // of different kinds are kept however close.
        if (kind == NO_EXTREME || (!out.empty() && out.back().kind == kind && from + i * dt - out.back().time < 1800))
            continue;
        out.push_back({from + (U32)i * dt, kind});
    }
    return out;
}

// An ellipse: the strongest stream along the major axis.
struct Ellipse {
    tide_component a[2] = {{0, 1000, 0}, {tc_ToFixed(0.3), 300, 1}};
    tide_component b[2] = {{0x4000, 400, 0}, {tc_ToFixed(0.6), 100, 2}};
    PRIMARY_CURRENT_DATA major = Axis(a, 2), minor = Axis(b, 2);
    // The pointers in r refer to this object's own axes, so a copied Ellipse would still point at
    // the original; each test builds its own.
    PRIMARY_ROTARY_DATA r{&major, &minor, 0, 0, 10800};
};

TEST(TcRotary, DirectionAndSpeedOfTheAxisSums)
{
    // Empty axes with per-case datums give a constant vector, x along the major axis and y along
    // the minor. Speed is its rounded length (100,100 gives 141), and direction is its angle plus
    // reference_direction, taken into one turn: 2700 + 20000 = 22700 − 21600 = 1100.
    PRIMARY_CURRENT_DATA major = Axis(nullptr, 0, 100), minor = Axis(nullptr, 0, 100);
    PRIMARY_ROTARY_DATA r{&major, &minor, 0, 0, 10800};
    struct Case {
        S16 x, y;
        U16 reference;
        UINT direction, speed;
    } cases[] = {
        {100, 100, 0, 2700, 141},
        {100, 100, 20000, 1100, 141}, // 22700 wrapped
        {0, 0, 20000, 0, 0},          // no speed, no direction
        {-100, 0, 0, 10800, 100},
        {0, -50, 0, 16200, 50},
    };
    // The same r is reused; only the datums and reference_direction change, and the time 1000 has
    // no effect since there are no components.
    for (const Case& k : cases) {
        major.datum = k.x;
        minor.datum = k.y;
        r.reference_direction = k.reference;
        current_data cd;
        compute_primary_rotary(&cd, &r, 1000);
        EXPECT_EQ(k.direction, cd.direction) << k.x << "," << k.y;
        EXPECT_EQ(k.speed, cd.speed) << k.x << "," << k.y;
    }
}

TEST(TcRotary, ArrayMatchesSingleSamples)
{
    Ellipse e;
    current_data arr[40];
    const U32 t0 = 300000000;
    // Forty samples 300 seconds apart from t0, each set against a single call at the same time.
    compute_primary_rotary_array(&e.r, t0, 300, 40, arr);
    for (U32 i = 0; i < 40; ++i) {
        current_data one;
        compute_primary_rotary(&one, &e.r, t0 + 300 * i);
        // Terms prepared up to 30 minutes away differ in the last bits only.
        EXPECT_NEAR(one.speed, arr[i].speed, 1) << i;
        EXPECT_NEAR(one.direction, arr[i].direction, 2) << i;
    }
}

// The dividing line runs through the direction halfway between flood and ebb and its opposite. A
// direction strictly on the ebb's side gives true, and one on the line counts as flood. With flood
// 3000 and ebb 14000 the line lies at 8500 and 19300, so 8500 is flood and 8501 ebb.
TEST(TcRotary, EbbSideOfTheDividingLine)
{
    struct Case {
        U32 flood, ebb, direction;
        bool ebb_side;
    } cases[] = {
        {0, 10800, 5400, false}, {0, 10800, 5401, true},   {0, 10800, 16199, true}, {0, 10800, 16200, false},
        {0, 10800, 0, false},    {10800, 0, 0, true},      {10800, 0, 5400, false}, {10800, 0, 16201, true},
        {3000, 14000, 8500, false}, {3000, 14000, 8501, true}, {3000, 14000, 19299, true}, {3000, 14000, 19300, false},
    };
    for (const Case& k : cases)
        EXPECT_EQ(k.ebb_side, on_ebb_side(k.flood, k.ebb, k.direction)) << k.flood << " " << k.ebb << " " << k.direction;
    // The Ellipse's maxima are classified as on_ebb_side would with flood 0 and ebb 10800: 5400
    // and 16200 lie on the line and give MAX_FLOOD, while 5401 gives MAX_EBB.
    Ellipse e;
    fixed ratios[ROTARY_RATIOS];
    ROTARY_EVENT m{SPEED_MAXIMUM, 0, 5400, 10};
    EXPECT_EQ(MAX_FLOOD, identify_rotary_event(&m, &e.r, ratios));
    m.direction = 5401;
    EXPECT_EQ(MAX_EBB, identify_rotary_event(&m, &e.r, ratios));
    m.direction = 16200;
    EXPECT_EQ(MAX_FLOOD, identify_rotary_event(&m, &e.r, ratios));
}

TEST(TcRotary, CurrentTypeOfTheNextEvent)
{
    // Only event kinds 0 to 3 map to a stream, 0 and 3 to flood and 1 and 2 to ebb; kinds 4 to 9
    // give NOCURR.
    const U32 expected[] = {FLOOD_CURRENT, EBB_CURRENT, EBB_CURRENT, FLOOD_CURRENT, NOCURR, NOCURR, NOCURR, NOCURR,
                            NOCURR,        NOCURR};
    for (U32 k = 0; k < 10; ++k)
        EXPECT_EQ(expected[k], identify_rotary(k)) << k;
}

TEST(TcRotary, LocalExtremesAgainstDenseSampling)
{
    Ellipse e;
    fixed ratios[ROTARY_RATIOS];
    const U32 t0 = 420000000;
    // Two days of reference extremes; at least 12 are required so the walks below cover several of
    // each kind.
    const std::vector<Extreme> ref = DenseExtremes(e.r, t0, t0 + 2 * 86400);
    ASSERT_GE(ref.size(), 12u);
    U32 t = t0;
    // The forward walk stops before the last reference extreme. Each search restarts 600 seconds
    // past the event found so that it is not returned again.
    for (size_t i = 0; i + 1 < ref.size(); ++i) {
        TIDE_EVENT ev;
        next_local_primary_rotary(&ev, &e.r, t, ratios);
        EXPECT_EQ(ref[i].kind, ev.kind) << i;
        EXPECT_NEAR((double)ref[i].time, (double)ev.time, 120) << i;
        t = ev.time + 600;
    }
    t = t0 + 2 * 86400;
    // The backward walk covers ref[size − 1] down to ref[1], restarting 600 seconds before each
    // event found.
    for (size_t i = ref.size() - 1; i > 0; --i) {
        TIDE_EVENT ev;
        previous_local_primary_rotary(&ev, &e.r, t, ratios);
        EXPECT_EQ(ref[i].kind, ev.kind) << i;
        EXPECT_NEAR((double)ref[i].time, (double)ev.time, 120) << i;
        t = ev.time - 600;
    }
}

TEST(TcRotary, StillWaterHasNoExtreme)
{
    // A constant major of 100 and a zero minor keep the speed unchanged, so no search direction
    // may report an extreme, and the classified search gives NOCURR with speed 0.
    PRIMARY_CURRENT_DATA major = Axis(nullptr, 0, 100), minor = Axis(nullptr, 0);
    PRIMARY_ROTARY_DATA r{&major, &minor, 0, 0, 10800};
    fixed ratios[ROTARY_RATIOS];
    TIDE_EVENT ev;
    next_local_primary_rotary(&ev, &r, 1000000, ratios);
    EXPECT_EQ(NO_EXTREME, ev.kind);
    previous_local_primary_rotary(&ev, &r, 1000000, ratios);
    EXPECT_EQ(NO_EXTREME, ev.kind);
    previous_local_primary_rotary(&ev, &r, 5000, ratios); // near the epoch: no wrap
    EXPECT_EQ(NO_EXTREME, ev.kind);
    ROTARY_EVENT re;
    next_primary_rotary(&re, &r, 1000000, ratios);
    EXPECT_EQ(NOCURR, re.kind);
    EXPECT_EQ(0u, re.speed);
}

// Twin maxima on each stream: an M2 stream flattened by an opposite M6 and
// tilted by an M4 so that one of each pair is stronger.
struct Twin {
    // Only the major axis has components, so the vector stays on one line: direction is 0 while
    // the major sum is positive and 10800 while it is negative, as the −100,0 case above shows.
    tide_component a[3] = {{0, 1000, 0}, {0x8000, 150, 25}, {0x4000, 30, 19}};
    PRIMARY_CURRENT_DATA major = Axis(a, 3), minor = Axis(nullptr, 0);
    PRIMARY_ROTARY_DATA r{&major, &minor, 0, 0, 10800};
};

TEST(TcRotary, CloseMaximaMergeToTheStronger)
{
    Twin w;
    fixed ratios[ROTARY_RATIOS];
    const U32 t0 = 430000000;
    const std::vector<Extreme> ref = DenseExtremes(w.r, t0, t0 + 86400);
    int pairs = 0;
    // A pair is two maxima with one extreme between them, at most 10000 seconds apart; the
    // stronger one is picked by unrounded squared speed.
    for (size_t i = 0; i + 2 < ref.size(); ++i) {
        if (ref[i].kind != SPEED_MAXIMUM || ref[i + 2].kind != SPEED_MAXIMUM || ref[i + 2].time - ref[i].time > 10000)
            continue;
        ++pairs;
        const Extreme& strong =
            SpeedSquared(w.r, ref[i].time) > SpeedSquared(w.r, ref[i + 2].time) ? ref[i] : ref[i + 2];
        ROTARY_EVENT ev;
        // Starting 1200 seconds before the first maximum, the search must return the stronger of
        // the pair, not the first one met. The backward search from 1200 seconds after the second
        // must land on the same event within 60 seconds.
        next_primary_rotary(&ev, &w.r, ref[i].time - 1200, ratios);
        EXPECT_NEAR((double)strong.time, (double)ev.time, 120) << i;
        EXPECT_TRUE(ev.kind == MAX_FLOOD || ev.kind == MAX_EBB) << ev.kind;
        // Since a Twin's direction is 0 or 10800, direction 0 marks a flood maximum.
        EXPECT_EQ(ev.direction == 0 ? MAX_FLOOD : MAX_EBB, ev.kind);
        ROTARY_EVENT back;
        previous_primary_rotary(&back, &w.r, ref[i + 2].time + 1200, ratios);
        EXPECT_EQ(ev.kind, back.kind);
        EXPECT_NEAR((double)ev.time, (double)back.time, 60) << i;
    }
    EXPECT_GE(pairs, 3);
}

TEST(TcRotary, SlacksAreClassifiedByTheFollowingStream)
{
    Twin w;
    fixed ratios[ROTARY_RATIOS];
    const U32 t0 = 430000000;
    U32 t = t0;
    int slacks = 0;
    // Eight classified events are walked, each search starting at the previous event's own time. A
    // slack is checked against the stream three hours later, which on this axis is flood exactly
    // when the direction is 0.
    for (int i = 0; i < 8; ++i) {
        ROTARY_EVENT ev;
        next_primary_rotary(&ev, &w.r, t, ratios);
        ASSERT_NE(NOCURR, ev.kind);
        if (ev.kind == SLACK_BEFORE_FLOOD || ev.kind == SLACK_BEFORE_EBB) {
            ++slacks;
            current_data after;
            compute_primary_rotary(&after, &w.r, ev.time + 3 * 3600);
            EXPECT_EQ(after.direction == 0 ? SLACK_BEFORE_FLOOD : SLACK_BEFORE_EBB, ev.kind) << i;
        }
        t = ev.time;
    }
    EXPECT_GE(slacks, 3);
}

// The previous extreme goes in slot 5 at time 0, the next in slot 6 an hour later and a third in
// slot 7 two hours on, each with speed 100 and the given kind and direction. afterKind defaults to
// MAX_EBB, so only one case below changes it.
EXTREMES_RING Ring(U32 prevKind, U32 prevDir, U32 nextKind, U32 nextDir, U32 afterKind = MAX_EBB, U32 afterDir = 0)
{
    EXTREMES_RING r{};
    r.previous = 5;
    r.next = 6;
    r.slot[5] = {0, 0, prevKind, 100, prevDir};
    r.slot[6] = {3600, 3600, nextKind, 100, nextDir};
    r.slot[7] = {7200, 7200, afterKind, 100, afterDir};
    return r;
}

TEST(TcRotary, SecondaryDirection)
{
    // dirs holds the secondary's two directions. A primary direction a is carried from the span
    // between the ebb maximum (15000) and the flood maximum (5000) onto them, so 15000 maps to
    // 10800 and 5000 to 0. A NOCURR among the neighbours used gives NO_DIRECTION, including slot 7
    // when the next event is a slack.
    const U16 dirs[2] = {0, 10800};
    struct Case {
        EXTREMES_RING ring;
        U32 a, expected;
    } cases[] = {
        {Ring(MAX_EBB, 15000, NOCURR, 5000), 6000, NO_DIRECTION},
        {Ring(NOCURR, 15000, MAX_FLOOD, 5000), 6000, NO_DIRECTION},
        {Ring(MAX_EBB, 15000, SLACK_BEFORE_FLOOD, 5000, NOCURR), 6000, NO_DIRECTION},
        // At the flood maximum's own direction: a full turn is north.
        {Ring(MAX_EBB, 15000, MAX_FLOOD, 5000), 5000, 0},
        // Halfway from the ebb maximum's direction to the flood maximum's.
        {Ring(MAX_EBB, 15000, MAX_FLOOD, 5000), 10000, 5400},
        {Ring(MAX_EBB, 15000, MAX_FLOOD, 5000), 15000, 10800},
    };
    for (const Case& k : cases)
        EXPECT_EQ(k.expected, secondary_rotary_direction(&k.ring, dirs, k.a)) << k.a;
}

TEST(TcRotary, SecondaryTimesAndSpeeds)
{
    SECONDARY_CURRENT_DATA sec{};
    // The differences are in seconds: maxima flood +1200 and ebb −600, slacks +600 and 0. The
    // ratios 0x20000 and 0x10000 act as 2.0 and 1.0, as the interpolation results below show.
    sec.flood_time = 1200;
    sec.ebb_time = -600;
    sec.slack_flood_time = 600;
    sec.slack_ebb_time = 0;
    sec.flood_add = 20;
    sec.ebb_add = 10;
    sec.flood_ratio = 0x20000;
    sec.ebb_ratio = 0x10000;
    EXTREMES_RING r = Ring(MAX_EBB, 0, MAX_FLOOD, 0);
    r.station = &sec;
    // low and high bound the speed scale. A maximum's correction moves from the mean slack
    // difference at speed 0 to its full difference at 200, so speed 100 gives 300 + (1200 − 300) /
    // 2 = 750.
    r.low = 0;
    r.high = 200;
    struct Case {
        U32 kind;
        S32 speed;
        U32 corrected;
    } cases[] = {
        {MAX_FLOOD, 200, 10000 + 1200},        // full strength: the full difference
        {MAX_FLOOD, 0, 10000 + 300},           // no strength: the mean slack difference
        {MAX_FLOOD, 100, 10000 + 300 + 450},   // halfway
        {MAX_EBB, 200, 10000 - 600},
        {SLACK_BEFORE_FLOOD, 0, 10000 + 600},
        {SLACK_BEFORE_EBB, 200, 10000 + 300},  // the mean of the maxima's differences
        {NOCURR, 100, 10000 + 300},
    };
    for (const Case& k : cases) {
        // Slot 3 is rewritten in each case with time 10000 and corrected_time 0, so each result
        // depends only on that case.
        r.slot[3] = {10000, 0, k.kind, k.speed, 0};
        compute_secondary_rotary_time(&r, 3);
        EXPECT_EQ(k.corrected, r.slot[3].corrected_time) << k.kind << " " << k.speed;
    }
    // Next a flood maximum: full strength is all flood; next an ebb maximum,
    // all ebb; otherwise halfway.
    r.slot[6].kind = MAX_FLOOD;
    EXPECT_EQ(20 + 2 * 200, interpolate_rotary_data(&r, 200, &sec));
    r.slot[6].kind = MAX_EBB;
    EXPECT_EQ(10 + 200, interpolate_rotary_data(&r, 200, &sec));
    r.slot[6].kind = NOCURR;
    // With NOCURR next, add and ratio are both averaged: (20 + 10) / 2 = 15 and (2.0 + 1.0) / 2 ×
    // 200 = 300.
    EXPECT_EQ(15 + 300, interpolate_rotary_data(&r, 200, &sec));
    sec.ebb_add = sec.flood_add = -50;
    EXPECT_EQ(0, interpolate_rotary_data(&r, 0, &sec)); // a speed is never negative
}

TEST(TcRotary, IdentitySecondaryFollowsItsReference)
{
    // A secondary with ratios of 1.0 and zero time differences must reproduce its reference. Its
    // speeds must be within 2 at each half-hour sample, every sample must be typed flood or ebb,
    // and its six events must equal the primary's own walk in kind and time.
    Ellipse e;
    SECONDARY_CURRENT_DATA sec{};
    sec.reference = &e.r;
    sec.flood_ratio = sec.ebb_ratio = 0x10000;
    sec.flood_direction = 0;
    sec.ebb_direction = 10800;
    fixed ratios[ROTARY_RATIOS];
    const U32 t0 = 440000000, n = 48;
    current_data prim[n], secd[n];
    UINT kinds[n];
    compute_primary_rotary_array(&e.r, t0, 1800, n, prim);
    compute_secondary_rotary_array(&sec, t0, 1800, n, secd, kinds, ratios);
    for (U32 i = 0; i < n; ++i) {
        EXPECT_NEAR(prim[i].speed, secd[i].speed, 2) << i;
        EXPECT_TRUE(kinds[i] == FLOOD_CURRENT || kinds[i] == EBB_CURRENT) << i;
    }
    ROTARY_EVENT ev[6];
    next_secondary_rotaries(&sec, t0, ev, 6, ratios);
    U32 t = t0;
    for (const ROTARY_EVENT& x : ev) {
        ROTARY_EVENT p;
        next_primary_rotary(&p, &e.r, t, ratios);
        EXPECT_EQ(p.kind, x.kind);
        EXPECT_EQ(p.time, x.time);
        EXPECT_NEAR(p.speed, x.speed, 1);
        t = p.time;
    }
}

} // namespace
