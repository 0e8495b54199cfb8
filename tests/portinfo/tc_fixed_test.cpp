/*
 * Checks the 16.16 fixed-point library, where 0x10000 is 1.0 and angles are measured in turns of
 * 0x10000. It compares the lookup tables with the formulas they tabulate, checks golden values and
 * conversion to polar form, and sweeps results against doubles. It also checks fixed_long_ratio
 * and period_fraction against a bit-by-bit restoring division.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "portinfo/tc_const.h"
#include "portinfo/tc_fixed.h"

using namespace tce;

namespace {

// Rounds halves away from zero: 2.5 gives 3 and -2.5 gives -3.
S64 Round(double x) { return (S64)std::copysign(std::floor(std::fabs(x) + 0.5), x); }

TEST(TcFixed, TablesFollowTheirFormulas)
{
    // Each table includes its end point: 513 sine entries cover one turn in 512 steps, sqrt_array
    // covers sqrt(x) for x from 0 to 4 in steps of 1/64, and distance_array and atan_array sample
    // x from 0 to 129/128.
    for (int j = 0; j <= 512; ++j)
        EXPECT_EQ(Round(65536 * std::sin(2 * M_PI * j / 512)), sin_array[j]) << j;
    for (int j = 0; j <= 256; ++j)
        EXPECT_EQ(Round(65536 * std::sqrt(j / 64.0)), (S64)sqrt_array[j]) << j;
    for (int i = 0; i <= 8; ++i)
        EXPECT_EQ(1u << i, sqrt_scale[i]);
    for (int j = 0; j <= 129; ++j) {
        EXPECT_EQ(Round(65536 * std::sqrt(1 + (j / 128.0) * (j / 128.0))), distance_array[j]) << j;
        EXPECT_EQ(Round(65536 * std::atan(j / 128.0) / (2 * M_PI)), atan_array[j]) << j;
    }
    EXPECT_EQ(3896u, sizeof sin_array + sizeof sqrt_array + sizeof sqrt_scale + sizeof distance_array +
                         sizeof atan_array);
}

TEST(TcFixed, GoldenValues)
{
    // Traced examples: halves round away from zero (-0x18000, which is -1.5, gives -2). Multiply
    // drops the low 16 bits, so 0xFF × 0xFF = 65025 gives 0. fixed_long_ratio rounds 2/3 =
    // 43690.67 up to 43691 and 1/3 = 21845.33 down. Division by zero saturates to ±0x7FFFFFFF by
    // the dividend's sign. fixed_scale(-5, 4) = -1.25 gives -1. Sine drops whole turns. 92682 is
    // √2, and 8192 is an eighth of a turn.
    struct Case {
        const char* what;
        S64 got, want;
    } cases[] = {
        {"round 0x8000", round_fixed_to_int(0x8000), 1},
        {"round -0x8000", round_fixed_to_int(-0x8000), -1},
        {"round 0x7FFF", round_fixed_to_int(0x7FFF), 0},
        {"round -0x18000", round_fixed_to_int(-0x18000), -2},
        {"mul -1 1", fixed_multiply(-0x10000, 0x10000), -0x10000},
        {"mul 1 x", fixed_multiply(0x10000, 0x7FFFFF), 0x7FFFFF},
        {"mul 1 -x", fixed_multiply(0x10000, -0x123456), -0x123456},
        {"mul 0.5 0.5", fixed_multiply(0x8000, 0x8000), 0x4000},
        {"mul drops low bytes", fixed_multiply(0xFF, 0xFF), 0},
        {"square 1.5", fixed_square(-0x18000), 0x24000},
        {"ratio 1/3", fixed_long_ratio(1, 3), 21845},
        {"ratio 1/2", fixed_long_ratio(1, 2), 32768},
        {"ratio 5/5", fixed_long_ratio(5, 5), 65536},
        {"ratio 0", fixed_long_ratio(0, 7), 0},
        {"ratio 2/3 rounds up", fixed_long_ratio(2, 3), 43691},
        {"div 3/2", fixed_divide(0x30000, 0x20000), 0x18000},
        {"div -3/2", fixed_divide(-0x30000, 0x20000), -0x18000},
        {"div 3/-2", fixed_divide(0x30000, -0x20000), -0x18000},
        {"div 1/3", fixed_divide(0x10000, 0x30000), 21845},
        {"div 0", fixed_divide(0, -5), 0},
        {"div by zero saturates", fixed_divide(5, 0), 0x7FFFFFFF},
        {"div -x by zero", fixed_divide(-5, 0), -0x7FFFFFFF},
        {"scale 7/2", fixed_scale(7, 2), 4},
        {"scale -7/2", fixed_scale(-7, 2), -4},
        {"scale -5/4", fixed_scale(-5, 4), -1},
        {"sqrt 1", fixed_square_root(0x10000), 0x10000},
        {"sqrt 4", fixed_square_root(0x40000), 0x20000},
        {"sqrt 0.25", fixed_square_root(0x4000), 0x8000},
        {"sqrt 0", fixed_square_root(0), 0},
        {"sin 1/4", fixed_positive_sin(0x4000), 65536},
        {"cos 0", fixed_positive_cos(0), 65536},
        {"cos 1/2", fixed_positive_cos(0x8000), -65536},
        {"sin whole turns", fixed_positive_sin(0x12345), fixed_positive_sin(0x2345)},
        {"sin negative", fixed_positive_sin(-0x4000), -65536},
        {"cos 3/4", fixed_positive_cos(0xC000), 0},
        {"distance 1", fixed_distance(0x10000), 92682},
        {"atan 1", fixed_reduced_atan(0x10000), 8192},
        {"int to fixed", int_to_fixed(-3), -0x30000},
        {"same sign 0 -1", fixed_same_sign(0, -1), 0},
        {"same sign 0 1", int_same_sign(0, 1), 1},
        {"minus", fixed_minus(0x10000), -0x10000},
        {"unsigned change sign", unsigned_change_sign(-5), 5},
        {"multiply int", fixed_multiply_int(0x18000, -3), -0x48000},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.want, c.got) << c.what;
}

TEST(TcFixed, PolarForm)
{
    // Angles run counterclockwise from the positive x axis, so (-1, -1) is 0xA000, five eighths of
    // a turn; the origin gives zero for both angle and length.
    struct Case {
        fixed x, y, angle, length;
    } cases[] = {
        {0, 0x10000, 0x4000, 0x10000},
        {-0x10000, 0, 0x8000, 0x10000},
        {0, -0x10000, 0xC000, 0x10000},
        {0x10000, 0x10000, 0x2000, 92682},
        {0x10000, 0, 0, 0x10000},
        {0, 0, 0, 0},
        {-0x10000, -0x10000, 0xA000, 92682},
    };
    for (const Case& c : cases) {
        // Outputs start at -1 so that an output left unwritten fails the check.
        fixed a = -1, l = -1;
        cartesian_to_polar(c.x, c.y, &a, &l);
        EXPECT_EQ(c.angle, a) << c.x << "," << c.y;
        EXPECT_EQ(c.length, l) << c.x << "," << c.y;
    }
    // Against doubles around the circle.
    for (int k = 0; k < 360; k += 7) {
        const double r = 3.25, t = k * M_PI / 180;
        fixed a, l;
        cartesian_to_polar((fixed)std::lround(r * std::cos(t) * 65536), (fixed)std::lround(r * std::sin(t) * 65536), &a,
                           &l);
        EXPECT_NEAR(k / 360.0 * 65536, a, 8) << k;
        EXPECT_NEAR(r * 65536, l, r * 65536 * 1e-4) << k;
    }
}

TEST(TcFixed, SweepsAgainstDoubles)
{
    for (S32 x = -0x30000; x <= 0x30000; x += 37) {
        const double t = 2 * M_PI * x / 65536.0;
        ASSERT_NEAR(std::sin(t) * 65536, fixed_positive_sin(x), 3) << x;
        ASSERT_NEAR(std::cos(t) * 65536, fixed_positive_cos(x), 3) << x;
    }
    for (double v = 1.0 / 64; v < 32000; v *= 1.013) {
        const fixed x = (fixed)std::lround(v * 65536);
        const double want = std::sqrt(x / 65536.0) * 65536;
        ASSERT_NEAR(want, fixed_square_root(x), std::max(1.0, want * 1e-4)) << v;
    }
    for (S32 a = -0x40000; a <= 0x40000; a += 0x1357)
        for (S32 b = -0x40000; b <= 0x40000; b += 0x1733) {
            ASSERT_NEAR((double)a * b / 65536, fixed_multiply(a, b), 2) << a << " " << b;
            // Quotients of 30000 or more are skipped, since a 16.16 result holds integer parts
            // only up to 32767.
            if (b != 0 && std::fabs((double)a / b) < 30000) {
                ASSERT_NEAR((double)a / b * 65536, fixed_divide(a, b), 1) << a << " " << b;
            }
        }
}

} // namespace

namespace {

// Sixteen steps of restoring division and a rounding bit, as the board does.
tce::fixed RestoringRatio(U32 a, U32 b)
{
    // The remainder is 64-bit because doubling one just under a large 32-bit divisor overflows 32
    // bits. For 2/3 the bits give 0xAAAA = 43690 with remainder 2, and 2 × 2 ≥ 3 rounds up to
    // 43691.
    U64 r = a;
    U32 q = 0;
    for (int i = 0; i < 16; ++i) {
        r <<= 1;
        q <<= 1;
        if (r >= b) {
            q |= 1;
            r -= b;
        }
    }
    if ((r << 1) >= b)
        ++q;
    return (tce::fixed)q;
}

TEST(TcFixedDivision, QuotientsMatchTheRestoringDivision)
{
    U32 seed = 7;
    // A fixed-seed linear congruential generator makes every run draw the same operands.
    auto next = [&] { return seed = seed * 1664525u + 1013904223u; };
    for (int i = 0; i < 200000; ++i) {
        // Shifting by 0 to 30 bits spreads divisors over all magnitudes, and the or with 1 keeps
        // them odd and non-zero. One draw in five makes the dividend at least the divisor.
        const U32 b = (next() >> (next() % 31)) | 1;
        const U32 a = i % 5 == 0 ? b + (next() % 1000) : next() % b;
        ASSERT_EQ(RestoringRatio(a, b), tce::fixed_long_ratio(a, b)) << a << "/" << b;
        // The phase of a time: the doubled remainder loop of the period bits.
        const U32 n = next() % 16;
        // x starts at t mod bb and is doubled n times modulo bb, giving (t · 2^n) mod bb;
        // period_fraction must return its restoring ratio to bb bit for bit.
        const U32 bb = b >> 1 | 1, t = next();
        U32 x = t % bb;
        for (U32 k = 0; k < n; ++k) {
            x <<= 1;
            if (x >= bb)
                x -= bb;
        }
        ASSERT_EQ(RestoringRatio(x, bb), tce::period_fraction(t, bb, n)) << t << " " << bb << " " << n;
    }
}

} // namespace
