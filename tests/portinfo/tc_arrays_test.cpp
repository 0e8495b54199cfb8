/*
 * Checks the tide engine's array helpers against its single-value calculation. A tide array
 * sampled every 600 seconds must match compute_primary_tide at each clock time and mark rising or
 * falling by comparing neighbours. Event lists must alternate high and low with rising times, and
 * current records take kind and direction from the value. Moon-phase searches must fail before
 * TC_EPOCH_2000.
 */
#include <gtest/gtest.h>

#include "portinfo/tc_arrays.h"

using namespace tce;

namespace {

// Three components, a datum of 1500, and a shift of 7200 seconds, which the expected engine time
// below subtracts.
struct Station {
    tide_component c[3] = {{tc_ToFixed(0.1), 1200, 0}, {tc_ToFixed(0.7), 400, 1}, {tc_ToFixed(0.3), 300, 2}};
    PRIMARY_TIDE_DATA p{};
    Station()
    {
        p.components = c;
        p.count = 3;
        p.datum = 1500;
        p.meridian = -3600;
        p.shift = 7200;
    }
};

TEST(TcArrays, ChunksJoinWithoutAGap)
{
    Station s;
    const S64 clock = 1300000000;
    static TC_SAMPLE out[300];
    ASSERT_EQ(TC_STATUS_OK, TC_compute_primary_tide_array(&s.p, clock, 600, 300, out));
    for (U32 i = 0; i < 300; ++i) {
        EXPECT_EQ(clock + 600 * (S64)i, out[i].time) << i;
        // For i = 1 this is clock + 600 - TC_EPOCH_2000 - 7200 seconds of engine time.
        const U32 t = (U32)(clock + 600 * (S64)i - TC_EPOCH_2000 - 7200);
        // The engine's value is scaled by 0.001 to compare with the array intensity, within
        // 0.0015.
        EXPECT_NEAR(compute_primary_tide(&s.p, t) * 0.001, out[i].intensity, 0.0015) << i;
        if (i > 0) {
            EXPECT_EQ(out[i - 1].intensity < out[i].intensity ? RISING : FALLING, out[i].kind) << i;
        }
    }
    // The first sample has no predecessor and takes the second's kind.
    EXPECT_EQ(out[1].kind, out[0].kind);
    TC_SAMPLE none{99, 0, 0, 0};
    // A count of 0 writes nothing, so kind keeps 99.
    EXPECT_EQ(TC_STATUS_OK, TC_compute_primary_tide_array(&s.p, clock, 600, 0, &none));
    EXPECT_EQ(99u, none.kind);
}

TEST(TcArrays, EngineTimeAndEvents)
{
    EXPECT_EQ(1000u, TC_engine_time(0, TC_EPOCH_2000 + 1000)); // offset equal to the meridian
    EXPECT_EQ(TC_EPOCH_2000 + 1000 + 36000, TC_clock_time(36000, 1000));
    Station s;
    TC_SAMPLE ev[6];
    ASSERT_EQ(TC_STATUS_OK, TC_next_primary_tides(&s.p, 1300000000, ev, 6));
    for (int i = 0; i < 6; ++i) {
        EXPECT_TRUE(ev[i].kind == HIGH_TIDE || ev[i].kind == LOW_TIDE);
        if (i > 0) {
            EXPECT_NE(ev[i - 1].kind, ev[i].kind);
            EXPECT_GT(ev[i].time, ev[i - 1].time);
        }
    }
    // A single sample just after a high water is falling.
    const S64 after = ev[0].kind == HIGH_TIDE ? ev[0].time + 60 : ev[1].time + 60;
    TC_SAMPLE one;
    TC_compute_primary_tide_array(&s.p, after, 0, 1, &one);
    EXPECT_EQ(FALLING, one.kind);
}

TEST(TcArrays, ReversingStreamRecords)
{
    tide_component c[1] = {{0, 1, 65}};
    PRIMARY_CURRENT_DATA p{};
    p.components = c;
    // With count 0, only the datum counts, so the intensity is datum * 0.001.
    p.count = 0;
    p.flood_direction = 600;
    p.ebb_direction = 11400;
    struct Case {
        S16 datum;
        U32 kind;
        DOUBLE direction, intensity;
    } cases[] = {{-50, EBB_CURRENT, 0, -0.05}, {-500, EBB_CURRENT, 11400, -0.5}, {0, FLOOD_CURRENT, 0, 0},
                 {700, FLOOD_CURRENT, 600, 0.7}};
    for (const Case& k : cases) {
        p.datum = k.datum;
        TC_SAMPLE r;
        TC_compute_primary_current_array(&p, 1300000000, 0, 1, &r);
        EXPECT_EQ(k.kind, r.kind) << k.datum;
        EXPECT_EQ(k.direction, r.direction) << k.datum;
        EXPECT_DOUBLE_EQ(k.intensity, r.intensity) << k.datum;
    }
}

TEST(TcArrays, MoonPhasesInClockSeconds)
{
    S64 t;
    int kind;
    ASSERT_TRUE(TC_next_moon_phase(TC_EPOCH_2000 + 1000, &t, &kind));
    EXPECT_EQ(0, kind);
    EXPECT_NEAR(947182448.0, (double)t, 40); // 2000-01-06 18:14
    EXPECT_FALSE(TC_previous_moon_phase(TC_EPOCH_2000 + 1000, &t, &kind));
    EXPECT_FALSE(TC_next_moon_phase(TC_EPOCH_2000 - 1, &t, &kind));
}

} // namespace
