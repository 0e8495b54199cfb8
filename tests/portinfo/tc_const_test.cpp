/*
 * Checks the constant tables and the fixed-point harmonic engine. The node-factor and angle tables
 * are held to published samples and to their generator. compute_global_tide_data interpolates
 * those tables for a time and derives the nodal values, set_tide_data combines a station's
 * components with them into terms, and sum_components, sum_variable_components and
 * compute_primary_derivative evaluate the terms at a time. Global data is computed for an epoch
 * before the terms are set, and the terms before any sum is taken. phase_advance gives each
 * constituent's angle from its period, and the speed helpers pick the fastest constituent.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

#include "portinfo/tc_const.h"

using namespace tce;

namespace {

// Wraps the caller's component array by pointer, so the array must outlive the returned station.
PRIMARY_TIDE_DATA Station(tide_component* c, int n, S16 datum = 0)
{
    PRIMARY_TIDE_DATA p{};
    p.components = c;
    p.count = n;
    p.datum = datum;
    return p;
}

// The published samples, to the unit. K1's are the exception: its factor
// comes out of formula 227 up to 3/65536 away from them, though its angle's
// range (the same ratio 0.3347) is the published one.
TEST(TcConst, NodeTablesHitTheTellingEntries)
{
    // Entries 0, 1, 384 and 768 of each table, with the difference allowed in units; only f227 has
    // a tolerance.
    struct Case {
        const char* name;
        const S32* table;
        int entry;
        S32 want, tolerance;
    } cases[] = {
        {"f73", f73_table, 0, 70395, 0},     {"f73", f73_table, 1, 70235, 0},
        {"f73", f73_table, 384, 57204, 0},   {"f73", f73_table, 768, 72262, 0},
        {"f78", f78_table, 0, 66959, 0},     {"f78", f78_table, 1, 66913, 0},
        {"f78", f78_table, 384, 63153, 0},   {"f78", f78_table, 768, 67488, 0},
        {"f227", f227_table, 0, 61833, 3},   {"f227", f227_table, 1, 61997, 3},
        {"f227", f227_table, 384, 72871, 3}, {"f227", f227_table, 768, 59863, 3},
        {"xi", xi_table, 0, 2005, 0},        {"xi", xi_table, 1, 2025, 0},
        {"xi", xi_table, 384, -260, 0},      {"xi", xi_table, 768, -1602, 0},
        {"ni", ni_table, 0, 2163, 0},        {"ni", ni_table, 1, 2186, 0},
        {"ni", ni_table, 384, -289, 0},      {"ni", ni_table, 768, -1721, 0},
        {"f206", f206_table, 0, 64325, 0},   {"f206", f206_table, 1, 63873, 0},
        {"f206", f206_table, 384, 142292, 0},
        {"xi_ni_r", xi_ni_r_table, 0, 64166, 0}, {"xi_ni_r", xi_ni_r_table, 1, 64198, 0},
        {"xi_ni_r", xi_ni_r_table, 384, 68817, 0},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(c.want, c.table[c.entry], c.tolerance) << c.name << "[" << c.entry << "]";
    // The extremes of minus_ni_1_table over its coarse entries.
    const auto [lo, hi] = std::minmax_element(minus_ni_1_table, minus_ni_1_table + NODE_COARSE_ENTRIES);
    EXPECT_EQ(63915, *lo);
    EXPECT_EQ(67157, *hi);
}

TEST(TcConst, NodeTablesMatchTheirGenerator)
{
    // Runs the generator script in check mode on the generated source, with paths from build-time
    // macros; a zero exit status means the tables match.
    const std::string cmd = std::string(TARROW_PYTHON) + " " + TARROW_NODE_TABLES_PY + " --check " +
                            TARROW_NODE_TABLES_CPP;
    EXPECT_EQ(0, std::system(cmd.c_str()));
}

TEST(TcConst, GlobalDataInterpolatesAndRefusesPastTheTables)
{
    GLOBAL_TIDE_DATA g{};
    // At time 0 each value is a table's first entry, and value[0] is 1.0 (65536). The other values
    // are 16.16 products, squares and differences of these.
    ASSERT_TRUE(compute_global_tide_data(&g, 0));
    EXPECT_EQ(f78_table[0], g.value[6]);
    EXPECT_EQ(xi_table[0], g.value[37]);
    EXPECT_EQ(ni_table[0], g.value[38]);
    EXPECT_EQ(65536, g.value[0]);
    EXPECT_EQ(fixed_multiply(65007, g.value[7]), g.value[2]);
    EXPECT_EQ(fixed_square(g.value[6]), g.value[24]);
    EXPECT_EQ(fixed_multiply(g.value[3], g.value[6]), g.value[14]);
    EXPECT_EQ(fixed_subtract(0x10000, 2 * g.value[37]), g.value[NODAL_ANGLE_BASE + 1]);
    // u13, the M2 angle, is 2 xi - 2 nu (plus whole turns).
    EXPECT_EQ((2 * g.value[37] - 2 * g.value[38]) & 0xFFFF, g.value[NODAL_ANGLE_BASE + 13] & 0xFFFF);
    // 2^20 s lies midway between the first two entries, so the value is their mean with halves
    // rounded toward positive: (mid + 1) / 2 when mid is not negative, mid / 2 otherwise.
    ASSERT_TRUE(compute_global_tide_data(&g, 1u << 20));
    const S32 mid = f78_table[0] + f78_table[1];
    EXPECT_EQ(mid >= 0 ? (mid + 1) / 2 : mid / 2, g.value[6]); // rounded midpoint
    // NODE_TABLE_END - 1 is the last accepted time. At NODE_TABLE_END the call fails and leaves
    // the values as they were.
    ASSERT_TRUE(compute_global_tide_data(&g, NODE_TABLE_END - 1));
    g.value[6] = -1;
    EXPECT_FALSE(compute_global_tide_data(&g, NODE_TABLE_END));
    EXPECT_EQ(-1, g.value[6]);
}

TEST(TcConst, PhaseAdvanceIsExact)
{
    // Row 1 turns once in 43200 s: a quarter and a half of that period give 16384 and 32768, and a
    // whole period gives 0.
    EXPECT_EQ(32768, phase_advance(1, 21600));
    EXPECT_EQ(0, phase_advance(1, 43200));
    EXPECT_EQ(16384, phase_advance(1, 10800));
    for (int row : {65, 68, 69, 70})
        EXPECT_EQ(0, phase_advance(row, 123457)) << row;
    // Against doubles over the table's life for rows of every shift.
    for (int row : {0, 2, 4, 8, 24, 132}) {
        const constituent& c = constituent_table[row];
        // The period is stored scaled by 2^period_shift.
        const double period = c.period / std::ldexp(1.0, (int)c.period_shift);
        for (U32 t = 0; t < 1600000000u; t += 97654321u) {
            const double frac = std::fmod(t / period, 1.0) * 65536;
            const double d = std::fabs(frac - phase_advance(row, t));
            EXPECT_LT(std::min(d, 65536 - d), 1.01) << row << " " << t;
        }
    }
    // compute_angle is the advance plus the phase, added with fixed_add.
    EXPECT_EQ(fixed_add(phase_advance(0, 5000), 0x1234), compute_angle(0, 0x1234, 5000));
}

TEST(TcConst, M2TermAnchors)
{
    GLOBAL_TIDE_DATA g{};
    ASSERT_TRUE(compute_global_tide_data(&g, 0));
    // One row-0 component with amplitude 1000 and phase 0.
    tide_component c[1] = {{0, 1000, 0}};
    PRIMARY_TIDE_DATA p = Station(c, 1);
    TIDE_TERM term[1];
    set_tide_data(&p, &g, term);
    // The term amplitude is 1000 times f78_table[0], 66959.
    EXPECT_EQ(66959000, term[0].amplitude);
    EXPECT_EQ(221139, term[0].phase);
    EXPECT_NEAR(-719.3, sum_variable_components(&p, term, 0) / 65536.0, 0.05);
    // A single component is its own fastest, with a ratio of 1.0.
    EXPECT_EQ(0, search_min_period(&p));
    fixed r[1];
    compute_component_ratios(&p, 0, r);
    EXPECT_EQ(65536, r[0]);
}

TEST(TcConst, SpeedRatiosAndFastestConstituent)
{
    tide_component c[4] = {{0, 1, 2}, {0, 1, 0}, {0, 1, 3}, {0, 1, 1}}; // K1, M2, O1, S2
    PRIMARY_TIDE_DATA p = Station(c, 4);
    // Row 1, S2 here, is the fastest, so search_min_period returns that row and ratios are taken
    // against it. S2 gets 65536, M2 63317 and K1 32858, about 0.966 and 0.501 of its speed.
    EXPECT_EQ(1, search_min_period(&p));
    fixed r[4];
    compute_component_ratios(&p, 1, r);
    EXPECT_EQ(32858, r[0]);
    EXPECT_EQ(63317, r[1]);
    EXPECT_EQ(65536, r[3]);
    // min_period_index keeps the faster of two rows in either order, and the first of two
    // identical rows.
    EXPECT_EQ(1, min_period_index(0, 1));
    EXPECT_EQ(1, min_period_index(1, 0));
    EXPECT_EQ(51, min_period_index(51, 76)); // identical rows: the kept one
}

// The fixed-point sum and derivative against doubles on the same prepared
// terms, for a station of four constituents and a datum.
TEST(TcConst, SumAndDerivativeAgainstDoubles)
{
    // Phases in 16.16 turns, the last a quarter turn back, on rows 0 to 3, with a datum of 1500.
    tide_component c[4] = {{tc_ToFixed(0.1), 1200, 0}, {tc_ToFixed(0.7), 400, 1}, {tc_ToFixed(0.3), 300, 2},
                           {-16384, 200, 3}};
    PRIMARY_TIDE_DATA p = Station(c, 4, 1500);
    GLOBAL_TIDE_DATA g{};
    // Three epochs across the tables' span, each with its own global data and terms.
    for (U32 t0 : {0u, 400000000u, 1500000000u}) {
        ASSERT_TRUE(compute_global_tide_data(&g, t0));
        TIDE_TERM term[4];
        set_tide_data(&p, &g, term);
        for (U32 t = t0; t < t0 + 86400; t += 3600) {
            // Hourly over one day, the double height is the datum plus each A cos of the angle,
            // and the derivative is the sum of A sin of the same angle, both in 16.16 units. Each
            // must match the fixed-point result within one unit.
            double h = 1500, d = 0;
            for (int i = 0; i < 4; ++i) {
                const constituent& k = constituent_table[c[i].index];
                const double period = k.period / std::ldexp(1.0, (int)k.period_shift);
                const double ang = 2 * M_PI * (std::fmod(t / period, 1.0) + term[i].phase / 65536.0);
                h += term[i].amplitude / 65536.0 * std::cos(ang);
                d += term[i].amplitude / 65536.0 * std::sin(ang);
            }
            EXPECT_NEAR(h, sum_components(&p, term, t) / 65536.0, 1.0) << t;
            EXPECT_NEAR(d, compute_primary_derivative(&p, term, t) / 65536.0, 1.0) << t;
        }
    }
}

} // namespace
