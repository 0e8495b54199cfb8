/*
 * Checks harmonic tide prediction for standard and secondary ports. tc_GetTideParamByDate turns a
 * station's monthly harmonic rows into fixed-point parameters and leaves ba.pParams on them; the
 * tests call it before the day, series and instant calls. ba_build_engine expands those parameters
 * into twenty constituents in three lists, and ba_compute_primary_tide and ba_next_primary_tide
 * give heights and the next extreme. ba_daily_events chooses a day's slots from any event source,
 * and ba_fill_day writes them out. Secondary ports shift each standard-port event through time and
 * height differences in tc_GetBABigSec.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "portinfo/tc_basec.h"
#include "portinfo/tc_batide.h"

using namespace tce;

namespace {

// The same all-0xFF missing marker the stream tests use.
DOUBLE NaF()
{
    DOUBLE d;
    memset(&d, 0xFF, sizeof d);
    return d;
}

// A standard port of the fixed layout: one value of everything all year.
struct Port {
    // Owned by the fixture, so the station's pTable stays valid while the fixture lives.
    std::unique_ptr<BPTABLE> table = std::make_unique<BPTABLE>();
    BA_TIDE_STATION ba{};
    Port()
    {
        ba.pTable = table.get();
        // Everything starts missing, so that only row 0 and the fields set below carry values.
        for (auto& row : ba.Harmonic)
            for (DOUBLE& d : row)
                d = NaF();
        for (DOUBLE& d : ba.MeanLevel)
            d = NaF();
        const DOUBLE h[8] = {120, 1.8, 160, 0.6, 30, 0.12, 10, 0.08}; // g, H of M2, S2, K1, O1
        for (int k = 0; k < 8; ++k)
            ba.Harmonic[0][k] = h[k];
        ba.MeanLevel[0] = 3.1;
        // Reference levels in the order the height tests read them: MHWS 5, MHWN 4, MLWN 2, MLWS
        // 1.
        const DOUBLE lv[4] = {5.0, 4.0, 2.0, 1.0};
        for (int k = 0; k < 4; ++k)
            ba.Levels[k] = lv[k];
        // A standard port has no differences, so both entries of each time table and all four
        // height differences are missing.
        for (DOUBLE* d : {ba.HighTimes, ba.HighDiffs, ba.LowTimes, ba.LowDiffs})
            d[0] = d[1] = NaF();
        for (DOUBLE& d : ba.HeightDiffs)
            d = NaF();
    }
};

TEST(TcBaTide, ConstantsByMonth)
{
    Port p;
    BA_TIDE_PARAMS a, b;
    ASSERT_EQ(TC_STATUS_OK, tc_GetTideParamByDate(&p.ba, 150300, 0, &a));
    ASSERT_EQ(TC_STATUS_OK, tc_GetTideParamByDate(&p.ba, 150800, 0, &b));
    // Amplitudes become thousandths (1.8 becomes 1800), and phases become fractions of a turn in
    // 16.16 fixed point (120° becomes 120/360).
    EXPECT_EQ(1800, a.m2_amplitude);
    EXPECT_EQ(a.m2_amplitude, b.m2_amplitude); // no monthly flags: all year alike
    EXPECT_EQ(tc_ToFixed(120.0 / 360), a.m2_phase);
    EXPECT_EQ(3100, a.mean_level);
    // The station keeps a pointer to the last parameters filled.
    EXPECT_EQ(&b, p.ba.pParams);
    // Bit 2: the M2 amplitude follows the month.
    p.ba.Flags = 1u << 2;
    // Row m holds 1.0 + 0.1 m, and month 8 reads row 7: 1.7, so 1700.
    for (int m = 0; m < 12; ++m)
        p.ba.Harmonic[m][1] = 1.0 + m * 0.1;
    ASSERT_EQ(TC_STATUS_OK, tc_GetTideParamByDate(&p.ba, 150800, 0, &b));
    EXPECT_EQ(1700, b.m2_amplitude);
    // An amplitude of 0 leaves its phase 0, missing or not.
    p.ba.Harmonic[0][5] = 0;
    p.ba.Harmonic[0][4] = NaF();
    ASSERT_EQ(TC_STATUS_OK, tc_GetTideParamByDate(&p.ba, 150800, 0, &b));
    EXPECT_EQ(0, b.k1_phase);
    struct Bad {
        int row, col;
        DOUBLE v;
    } bad[] = {{0, 7, NaF()}, {0, 6, NaF()}, {0, 3, 40.0}, {0, 7, -0.1}};
    for (const Bad& k : bad) {
        Port q;
        q.ba.Harmonic[k.row][k.col] = k.v;
        EXPECT_EQ(TC_STATUS_NO_DATA, tc_GetTideParamByDate(&q.ba, 150800, 0, &b)) << k.col;
    }
    Port q;
    // A missing mean level is refused as well.
    q.ba.MeanLevel[0] = NaF();
    EXPECT_EQ(TC_STATUS_NO_DATA, tc_GetTideParamByDate(&q.ba, 150800, 0, &b));
}

TEST(TcBaTide, MeanLevelBySpringNeapAge)
{
    // T[0] is the age in days, T[1] the value beyond a week from springs, and T[2] to T[9] the
    // values for 0 to 7 days.
    DOUBLE T[BA_MEAN_LEVELS] = {2, 100, 0, 1, 2, 3, 4, 5, 6, 7};
    DOUBLE v;
    // Full moon 2000-02-19 16:27 UTC; 4.8 days later rounds up to 5, less an
    // age of 2: three days from springs.
    ASSERT_EQ(TC_STATUS_OK, tc_BA_Mean_Level(UT_SECSOFS{0}, 240200, 120000, T, &v));
    // Five days less an age of 2 is three, read from T[2 + 3].
    EXPECT_EQ(3, v);
    // Eight days either side: beyond a week.
    T[0] = -3;
    // An age of -3 makes 5 + 3 = 8 days, past T[9], so T[1] is returned.
    ASSERT_EQ(TC_STATUS_OK, tc_BA_Mean_Level(UT_SECSOFS{0}, 240200, 120000, T, &v));
    EXPECT_EQ(100, v);
    // A missing age gives NO_DATA.
    T[0] = NaF();
    EXPECT_EQ(TC_STATUS_NO_DATA, tc_BA_Mean_Level(UT_SECSOFS{0}, 240200, 120000, T, &v));
    S32 days;
    // One day and one second between the two instants count as 2 days, rounded up like the 4.8
    // above.
    EXPECT_EQ(TC_STATUS_OK, ddays(UT_SECSOFS{0}, 20100, 1, 10100, 0, &days));
    EXPECT_EQ(2, days);
    // Day 32 is not a date.
    EXPECT_EQ(TC_STATUS_BAD_DATE, ddays(UT_SECSOFS{0}, 320100, 0, 10100, 0, &days));
}

TEST(TcBaTide, DerivedConstituents)
{
    BA_TIDE_PARAMS p{};
    p.m2_amplitude = p.o1_amplitude = 32767;
    p.m2_phase = 0x1000;
    BA_ENGINE e;
    // Twenty constituents in three lists of 7, 3 and 10.
    ba_build_engine(&e, &p);
    EXPECT_EQ(7, e.list[0].count);
    EXPECT_EQ(3, e.list[1].count);
    EXPECT_EQ(10, e.list[2].count);
    // The first entry of c1 carries the M2 amplitude unchanged.
    EXPECT_EQ(32767, e.c1[0].amplitude);
    // Derived amplitudes are 32767 times a 16.16 ratio, rounded: 32767 × 2383 / 65536 = 1191.46
    // gives 1191, and 32767 × 2384 / 65536 = 1191.96 gives 1192.
    EXPECT_EQ(1191, e.c1[4].amplitude); // 2383 / 65536
    EXPECT_EQ(13, e.c1[4].index);
    EXPECT_EQ(1192, e.c3[9].amplitude); // 2384 / 65536
    EXPECT_EQ(33, e.c3[9].index);
    // Derived phases are the M2 phase plus a fixed offset in 1/65536 turns.
    EXPECT_EQ(0x1000 + 60075, e.c1[1].phase);
    EXPECT_EQ(0x1000 + 2731, e.c1[6].phase);
}

// Row 0 of the Port fixture in fixed-point form, with no shallow-water terms.
BA_TIDE_PARAMS Params()
{
    BA_TIDE_PARAMS p{};
    p.mean_level = 3100;
    p.m2_amplitude = 1800, p.m2_phase = tc_ToFixed(120.0 / 360);
    p.s2_amplitude = 600, p.s2_phase = tc_ToFixed(160.0 / 360);
    p.k1_amplitude = 120, p.k1_phase = tc_ToFixed(30.0 / 360);
    p.o1_amplitude = 80, p.o1_phase = tc_ToFixed(10.0 / 360);
    return p;
}

// Without shallow-water terms the height is the harmonic sum of the twenty
// constituents; the terms add R^2 f4 cos(2 theta + phi4) and the like.
TEST(TcBaTide, HeightAgainstTheHarmonicSum)
{
    BA_TIDE_PARAMS p = Params();
    BA_ENGINE e;
    ba_build_engine(&e, &p);
    tide_component all[20];
    int n = 0;
    // Gathers the three lists into one plain station, so compute_primary_tide can sum them with
    // the same datum.
    for (int l = 0; l < 3; ++l)
        for (S32 i = 0; i < e.list[l].count; ++i)
            all[n++] = e.list[l].components[i];
    PRIMARY_TIDE_DATA h{};
    h.components = all;
    h.count = 20;
    h.datum = 3100;
    // Samples 3037 s apart over one day must agree within 2 units.
    for (U32 t = 300000000; t < 300000000 + 86400; t += 3037)
        EXPECT_NEAR(compute_primary_tide(&h, t), ba_compute_primary_tide(&p, t), 2) << t;
    // Non-zero f4 and f6 switch on the shallow-water terms.
    p.f4 = 150;
    p.phi4 = tc_ToFixed(0.3);
    p.f6 = 40;
    p.phi6 = tc_ToFixed(0.7);
    BA_ENGINE s;
    ba_build_engine(&s, &p);
    for (U32 t = 300000000; t < 300000000 + 86400; t += 3037) {
        // Prepares the engine's terms1 and terms2 for time t; only lists 0 and 1 enter R and
        // theta.
        compute_local_ba_tide_data(&s, t);
        double X = 0, Y = 0;
        const TIDE_TERM* terms[2] = {s.terms1, s.terms2};
        for (int l = 0; l < 2; ++l)
            for (S32 i = 0; i < s.list[l].count; ++i) {
                // Angle in 1/65536 turns, converted to radians.
                const double a = compute_angle(s.list[l].components[i].index, terms[l][i].phase, t) / 65536.0 * 2 * M_PI;
                X += terms[l][i].amplitude / 65536.0 * cos(a);
                Y += terms[l][i].amplitude / 65536.0 * sin(a);
            }
        // R is scaled back from thousandths to the station's units, and theta is a fraction of a
        // turn measured with Y negated.
        const double R = hypot(X, Y) / 1000, th = atan2(-Y, X) / (2 * M_PI);
        // The correction is R² f4 cos(2θ + φ4) + R³ f6 cos(3θ + φ6), with the phases 0.3 and 0.7
        // given as fractions of a turn.
        const double q = R * R * 150 * cos(2 * M_PI * (2 * th + 0.3)) + R * R * R * 40 * cos(2 * M_PI * (3 * th + 0.7));
        EXPECT_NEAR(compute_primary_tide(&h, t) + q, ba_compute_primary_tide(&p, t), 3) << t;
    }
}

// Heights are whole millimetres, so an extreme is known only to its flat top:
// each event must lie where the height is within 1 mm of the extreme.
TEST(TcBaTide, HighAndLowWatersAgainstDenseSampling)
{
    BA_TIDE_PARAMS p = Params();
    p.f4 = 30;
    p.phi4 = tc_ToFixed(0.2);
    const U32 t0 = 310000000;
    std::vector<S32> h;
    // A height every 30 s for two days.
    for (U32 t = t0; t < t0 + 2 * 86400; t += 30)
        h.push_back(ba_compute_primary_tide(&p, t));
    struct Extreme {
        U32 from, to, kind;
    };
    std::vector<Extreme> ref;
    // A sample is a high (or low) when no sample within 20 steps (600 s) on either side is higher
    // (or lower). A repeat of the previous kind is skipped, so the kinds alternate.
    for (size_t i = 20; i + 20 < h.size(); ++i) {
        bool hi = true, lo = true;
        for (size_t j = i - 20; j <= i + 20; ++j)
            hi = hi && h[j] <= h[i], lo = lo && h[j] >= h[i];
        const U32 kind = hi ? HIGH_TIDE : lo ? LOW_TIDE : NOTIDE;
        if (kind == NOTIDE || (!ref.empty() && ref.back().kind == kind))
            continue;
        // Widens to the run of samples within 1 mm of the extreme: the flat top in which the event
        // may fall.
        size_t a = i, b = i;
        while (a > 0 && std::abs(h[a - 1] - h[i]) <= 1)
            --a;
        while (b + 1 < h.size() && std::abs(h[b + 1] - h[i]) <= 1)
            ++b;
        ref.push_back({t0 + (U32)a * 30, t0 + (U32)b * 30, kind});
    }
    ASSERT_GE(ref.size(), 6u);
    U32 t = t0;
    // Each predicted event must match the kind and lie within the flat top, give or take one 30 s
    // sample; the search resumes an hour after it.
    for (size_t i = 0; i + 1 < ref.size(); ++i) {
        TIDE_EVENT e;
        ba_next_primary_tide(&e, &p, t);
        EXPECT_EQ(ref[i].kind, e.kind) << i;
        EXPECT_GE(e.time + 30, ref[i].from) << i;
        EXPECT_LE(e.time, ref[i].to + 30) << i;
        EXPECT_LT(ref[i].to - ref[i].from, 1200u) << i;
        t = e.time + 3600;
    }
    // With every amplitude zero the height never turns, so no event is found.
    BA_TIDE_PARAMS flat{};
    TIDE_EVENT e;
    ba_next_primary_tide(&e, &flat, t0);
    EXPECT_EQ(NOTIDE, e.kind);
}

// A scripted event source for the day's slots.
struct Script {
    // Kept in time order, since Next returns the first event later than its argument.
    std::vector<DAY_EVENT> ev;
};
// Gives the first scripted event after the time. Once the script runs out, it gives a NOTIDE event
// 144000 s (40 h) later.
void Next(const void* ctx, S64 after, DAY_EVENT* out)
{
    for (const DAY_EVENT& e : static_cast<const Script*>(ctx)->ev)
        if (e.time > after) {
            *out = e;
            return;
        }
    *out = {NOTIDE, after + 144000, 0};
}

TEST(TcBaTide, DaySlots)
{
    // Midnight of the day holding the instant 1000000800.
    const S64 M0 = 1000000800 - 1000000800 % 86400;
    auto at = [&](int h, int m, int s) { return M0 + h * 3600 + m * 60 + s; };
    // Times round to the minute, with half a minute rounding down. 23:59:30 gives 235900, 23:59:31
    // rounds into the next day and is dropped, and 12:00:31 gives 120100. Of two close high waters
    // only the higher is kept, and events before midnight are left out.
    struct Case {
        const char* what;
        std::vector<DAY_EVENT> ev;
        std::vector<std::pair<U32, UT_TIMEOFS>> slots; // kind, packed time
    } cases[] = {
        {"two high waters 5 h apart: the higher",
         {{LOW_TIDE, at(1, 0, 0), 500}, {HIGH_TIDE, at(6, 0, 0), 4000}, {HIGH_TIDE, at(11, 0, 0), 4200},
          {LOW_TIDE, at(17, 0, 0), 600}},
         {{LOW_TIDE, 10000}, {HIGH_TIDE, 110000}, {LOW_TIDE, 170000}}},
        {"a weaker second high water is dropped",
         {{HIGH_TIDE, at(6, 0, 0), 4200}, {HIGH_TIDE, at(9, 0, 0), 4000}, {LOW_TIDE, at(14, 0, 0), 600}},
         {{HIGH_TIDE, 60000}, {LOW_TIDE, 140000}}},
        {"23:59:30 rounds down and stays",
         {{HIGH_TIDE, at(12, 0, 0), 4000}, {LOW_TIDE, at(23, 59, 30), 600}},
         {{HIGH_TIDE, 120000}, {LOW_TIDE, 235900}}},
        {"23:59:31 rounds to the next day and goes",
         {{HIGH_TIDE, at(12, 0, 0), 4000}, {LOW_TIDE, at(23, 59, 31), 600}},
         {{HIGH_TIDE, 120000}}},
        {"12:00:30 and 12:00:31",
         {{HIGH_TIDE, at(0, 0, 30), 4000}, {LOW_TIDE, at(12, 0, 31), 600}},
         {{HIGH_TIDE, 0}, {LOW_TIDE, 120100}}},
        {"the day before is not the day", {{HIGH_TIDE, at(-1, 0, 0), 4000}, {LOW_TIDE, at(5, 0, 0), 600}},
         {{LOW_TIDE, 50000}}},
    };
    // Each case pulls five events from midnight, lays them into the day's slots, then compares the
    // filled slots in order by kind and HHMMSS time.
    for (const Case& c : cases) {
        Script s{c.ev};
        DAY_EVENT ev[5];
        ba_daily_events(Next, &s, M0, 0, ev);
        DAILY_TIDES d;
        ba_fill_day(ev, M0, true, &d);
        size_t k = 0;
        for (const TIDE& t : d.Tide) {
            if (t.Type == NOTIDE)
                continue;
            ASSERT_LT(k, c.slots.size()) << c.what;
            EXPECT_EQ(c.slots[k].first, t.Type) << c.what;
            EXPECT_EQ(c.slots[k].second, t.Time) << c.what;
            ++k;
        }
        EXPECT_EQ(c.slots.size(), k) << c.what;
    }
}

TEST(TcBaTide, DayAndSeriesOfAStandardPort)
{
    Port p;
    BA_TIDE_PARAMS params;
    ASSERT_EQ(TC_STATUS_OK, tc_GetTideParamByDate(&p.ba, 100605, 0, &params));
    DAILY_TIDES d;
    // TRUE takes the standard-port path; the secondary tests pass FALSE.
    ASSERT_EQ(TC_STATUS_OK, tc_BADailyTides(&p.ba, TRUE, 100605, &d));
    int highs = 0, lows = 0;
    for (const TIDE& t : d.Tide) {
        highs += t.Type == HIGH_TIDE;
        lows += t.Type == LOW_TIDE;
        if (t.Type != NOTIDE) {
            EXPECT_GE(t.Time, 0);
            EXPECT_LE(t.Time, 235959);
            EXPECT_EQ(0, t.Time % 100); // whole minutes
        }
    }
    EXPECT_GE(highs, 1);
    EXPECT_GE(lows, 1);
    U32 n;
    UT_TIME_T hw[3];
    ASSERT_EQ(TC_STATUS_OK, tc_GetHWTides(&p.ba, 100605, &n, hw));
    // The day's high waters agree with the count from tc_GetHWTides.
    EXPECT_EQ((U32)highs, n);
    TIDE series[68];
    // 24 h at steps of 7 × 180 s gives 68 samples, the last at 67 × 1260 = 84420 s.
    ASSERT_EQ(TC_STATUS_OK, tc_BATides(&p.ba, TRUE, 100605, 0, 24, 7, series));
    EXPECT_EQ(ut_secstotimeofs(67 * 7 * 180), series[67].Time);
    for (const TIDE& t : series)
        EXPECT_EQ(t.Intensity >= 0 ? UP_TIDE : DOWN_TIDE, t.Type);
    // The series' first sample is the single instant's height.
    ASSERT_EQ(TC_STATUS_OK, tc_GetTideParamByDate(&p.ba, 100605, 0, &params));
    TIDE one;
    ASSERT_EQ(TC_STATUS_OK, tc_BATide(&p.ba, TRUE, 100605, 0, &one));
    EXPECT_DOUBLE_EQ(series[0].Intensity, one.Intensity);
    // A zero step is refused here too.
    EXPECT_EQ(TC_STATUS_ZERO_STEP, tc_BATides(&p.ba, TRUE, 100605, 0, 24, 0, series));
}

// ---- Secondary ports ----

struct Secondary : Port {
    // Turns the Port into a secondary port with method bits 0x20. High-water differences are -20
    // min at 0 h and +10 min at 6 h; low-water differences are 0 at 0 h and +60 min at 6 h. The
    // height differences 0.5, 0.3, 0.1 and -0.1 go with MHWS, MHWN, MLWN and MLWS.
    Secondary()
    {
        ba.OwnMethod = 0x20;
        ba.HighTimes[0] = 0, ba.HighTimes[1] = 6 * 3600;
        ba.HighDiffs[0] = -20 * 60, ba.HighDiffs[1] = 10 * 60;
        ba.LowTimes[0] = 0, ba.LowTimes[1] = 6 * 3600;
        ba.LowDiffs[0] = 0, ba.LowDiffs[1] = 60 * 60;
        const DOUBLE d[4] = {0.5, 0.3, 0.1, -0.1};
        for (int k = 0; k < 4; ++k)
            ba.HeightDiffs[k] = d[k];
    }
};

TEST(TcBaSecondary, TimeDifferences)
{
    Secondary s;
    BA_EVENT hw{HIGH_TIDE, 10 * 3600, 4.5};
    ASSERT_EQ(TC_STATUS_OK, tc_GetBABigSec(&s.ba, 100605, &hw));
    EXPECT_EQ(9 * 3600 + 40 * 60, hw.time); // bit 3 clear: D1 at any time
    // With bit 3 set, the low-water difference follows the event's time along the 0 h and 6 h
    // entries.
    s.ba.OwnMethod |= 8;
    // Times fold onto a 12 h cycle. 3 h is midway from 0 h (0 min) to 6 h (60 min), so it takes
    // +30 min. 9 h, reached from 21 h or -3 h, is midway from 6 h to 12 h, which is 0 h again. 15
    // h and 27 h fold to 3 h.
    struct Case {
        S64 in, out;
    } cases[] = {
        {3 * 3600, 3 * 3600 + 1800},   {15 * 3600, 15 * 3600 + 1800}, {21 * 3600, 21 * 3600 + 1800},
        {0, 0},                        {6 * 3600, 7 * 3600},          {-3 * 3600, -3 * 3600 + 1800},
        {27 * 3600, 27 * 3600 + 1800},
    };
    for (const Case& c : cases) {
        BA_EVENT lw{LOW_TIDE, c.in, 1.5};
        ASSERT_EQ(TC_STATUS_OK, tc_GetBABigSec(&s.ba, 100605, &lw)) << c.in;
        EXPECT_EQ(c.out, lw.time) << c.in;
    }
    // With the second low-water time missing, the call still succeeds but empties the event.
    s.ba.LowTimes[1] = NaF();
    BA_EVENT lw{LOW_TIDE, 3600, 1.5};
    ASSERT_EQ(TC_STATUS_OK, tc_GetBABigSec(&s.ba, 100605, &lw));
    EXPECT_EQ(NOTIDE, lw.kind);
}

TEST(TcBaSecondary, HeightDifferences)
{
    Secondary s;
    // High water between MHWN 4 and MHWS 5: differences 0.3 to 0.5.
    struct Case {
        U32 kind;
        DOUBLE h, out;
    } cases[] = {{HIGH_TIDE, 5.0, 5.5}, {HIGH_TIDE, 4.0, 4.3}, {HIGH_TIDE, 4.5, 4.9}, {LOW_TIDE, 1.0, 0.9},
                 {LOW_TIDE, 2.0, 2.1}};
    for (const Case& c : cases) {
        BA_EVENT e{c.kind, 36000, c.h};
        // In each case the event passes through tc_SetBASecHeight before tc_GetBABigSec.
        tc_SetBASecHeight(&s.ba, &e);
        ASSERT_EQ(TC_STATUS_OK, tc_GetBABigSec(&s.ba, 100605, &e));
        EXPECT_NEAR(c.out, e.height, 1e-9) << c.h;
    }
    // Spring differences only: both kinds convert between MLWS and MHWS.
    Secondary sp;
    // Both neap differences are missing.
    sp.ba.HeightDiffs[1] = sp.ba.HeightDiffs[2] = NaF();
    for (U32 kind : {HIGH_TIDE, LOW_TIDE}) {
        BA_EVENT e{kind, 36000, 3.0};
        tc_SetBASecHeight(&sp.ba, &e);
        ASSERT_EQ(TC_STATUS_OK, tc_GetBABigSec(&sp.ba, 100605, &e));
        EXPECT_EQ(kind, e.kind);
        // 3.0 lies 2 above MLWS 1 across the span of 4 up to MHWS 5. The difference is -0.1 + 2 ×
        // 0.6 / 4 = 0.2, so the height is 3.2 for either kind.
        EXPECT_NEAR(-0.1 + 3.0 + 2 * (0.5 + 0.1) / 4, e.height, 1e-9) << kind;
    }
    // Missing differences never give numbers; equal levels cannot interpolate.
    Secondary m;
    // With only MHWN missing, tc_SetBASecHeight empties the high water and tc_GetBABigSec reports
    // NO_DATA.
    m.ba.HeightDiffs[1] = NaF();
    BA_EVENT e{HIGH_TIDE, 36000, 3.0};
    tc_SetBASecHeight(&m.ba, &e);
    EXPECT_EQ(NOTIDE, e.kind);
    EXPECT_EQ(TC_STATUS_NO_DATA, tc_GetBABigSec(&m.ba, 100605, &e));
    Secondary q;
    // MHWN equal to MHWS leaves no span to interpolate over.
    q.ba.Levels[1] = q.ba.Levels[0];
    BA_EVENT f{HIGH_TIDE, 36000, 3.0};
    EXPECT_EQ(TC_STATUS_NO_INTERPOLATION, tc_GetBABigSec(&q.ba, 100605, &f));
}

TEST(TcBaSecondary, DaySeriesAndInstant)
{
    Secondary s;
    DAILY_TIDES d{};
    // A hand-made day: high water at 23:50 and low water at 10:00, with the other slots empty.
    d.Tide[0] = {(UCHAR)HIGH_TIDE, 235000, 4.5};
    d.Tide[1] = {(UCHAR)LOW_TIDE, 100000, 1.5};
    for (int i = 2; i < 5; ++i)
        d.Tide[i] = {(UCHAR)NOTIDE, 0, 0};
    // With bit 3 clear, high water takes the first difference, now +20 min; low water takes 0 min
    // and stays at 10:00.
    s.ba.HighDiffs[0] = 20 * 60;
    ASSERT_EQ(TC_STATUS_OK, tc_BASecondaryDailyTides(&s.ba, 100605, &d));
    EXPECT_EQ(NOTIDE, d.Tide[0].Type); // 24:10 is the next day
    EXPECT_EQ(LOW_TIDE, d.Tide[1].Type);
    EXPECT_EQ(100000, d.Tide[1].Time);

    BA_TIDE_PARAMS params;
    ASSERT_EQ(TC_STATUS_OK, tc_GetTideParamByDate(&s.ba, 100605, 0, &params));
    TIDE series[68];
    // A secondary-port series; samples 0, 20 and 45 are then recomputed one at a time and must
    // agree within 0.002.
    ASSERT_EQ(TC_STATUS_OK, tc_BATides(&s.ba, FALSE, 100605, 0, 24, 7, series));
    ASSERT_EQ(TC_STATUS_OK, tc_GetTideParamByDate(&s.ba, 100605, 0, &params));
    for (int k : {0, 20, 45}) {
        TIDE one;
        UT_TIME t = (UT_TIME)series[k].Time;
        ASSERT_EQ(TC_STATUS_OK, tc_BATide(&s.ba, FALSE, 100605, t, &one)) << k;
        EXPECT_NEAR(series[k].Intensity, one.Intensity, 0.002) << k;
    }
    ASSERT_EQ(TC_STATUS_OK, tc_GetTideParamByDate(&s.ba, 100605, 0, &params));
    // Daily tides on the secondary path also keep their times inside the day.
    ASSERT_EQ(TC_STATUS_OK, tc_BADailyTides(&s.ba, FALSE, 100605, &d));
    for (const TIDE& t : d.Tide)
        if (t.Type != NOTIDE) {
            EXPECT_GE(t.Time, 0);
            EXPECT_LE(t.Time, 235959);
        }
}

} // namespace
