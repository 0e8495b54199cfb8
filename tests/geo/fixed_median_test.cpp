/*
 * Tests 16.16 fixed-point sine, cosine, square root, vector length and normalized cross product,
 * where 1.0 is 65536, and the byte median filters. The filters are checked against a sorting
 * reference over random data of many lengths, against named cases and the rules for ends and short
 * input, and through the five- and three-value helpers and the sorted seven-sample window.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <vector>

#include "geo/u_fixed_point.h"
#include "geo/u_median.h"

namespace {

// Degrees to 16.16 with rounding: Deg(45) is 2,949,120.
FIXED_POINT Deg(double d) { return (FIXED_POINT)std::lround(d * 65536.0); }

TEST(FixedPoint, SineAndCosine)
{
    // 0x1E0000 is 30.0 degrees; sin 30 is 0.5, or 32768.
    EXPECT_EQ(U_FIXED_POINT_fpnSin(0x1E0000), 32768);
    EXPECT_EQ(U_FIXED_POINT_fpnSin(-0x1E0000), -32768);
    EXPECT_EQ(U_FIXED_POINT_fpnSin(Deg(390)), 32768);
    EXPECT_EQ(U_FIXED_POINT_fpnCos(0), 65536);
    // round(65536 x 0.70711) is 46341.
    EXPECT_EQ(U_FIXED_POINT_fpnSin(Deg(45)), 46341);
    EXPECT_EQ(U_FIXED_POINT_fpnSin(Deg(-90)), -65536);
    // Any angle: the nearest sixteenth of a degree, within a table step.
    for (double d = -1000.0; d <= 1000.0; d += 0.37) {
        EXPECT_NEAR(U_FIXED_POINT_fpnSin(Deg(d)), 65536 * std::sin(d * M_PI / 180), 65536 * (M_PI / 180 / 32) + 1)
            << d;
        EXPECT_NEAR(U_FIXED_POINT_fpnCos(Deg(d)), 65536 * std::cos(d * M_PI / 180), 65536 * (M_PI / 180 / 32) + 1)
            << d;
    }
    // INT_MIN is -32768 degrees in 16.16; the bound here is looser than the per-step bound in the
    // loop.
    EXPECT_NEAR(U_FIXED_POINT_fpnSin(INT_MIN), 65536 * std::sin(-32768.0 * M_PI / 180), 60);
    EXPECT_NEAR(U_FIXED_POINT_fpnCos(INT_MAX), 65536 * std::cos(32768.0 * M_PI / 180), 60);
}

TEST(FixedPoint, SquareRootAndLength)
{
    EXPECT_EQ(U_FIXED_POINT_fpnSqrt(0x40000), 0x20000);
    EXPECT_EQ(U_FIXED_POINT_fpnSqrt(0), 0);
    // Negative input gives 0.
    EXPECT_EQ(U_FIXED_POINT_fpnSqrt(-0x40000), 0);
    EXPECT_EQ(U_FIXED_POINT_fpnSqrt(0x10000), 0x10000);
    EXPECT_NEAR(U_FIXED_POINT_fpnSqrt(Deg(2.0)), Deg(std::sqrt(2.0)), 256); // 8 fraction bits of precision
    // sqrt(x / 65536) x 65536 equals sqrt(x) x 256, so INT_MAX, about 32768.0, should give about
    // 181.02 in 16.16.
    EXPECT_NEAR(U_FIXED_POINT_fpnSqrt(INT_MAX), std::sqrt((double)INT_MAX) * 256, 256);

    VECTOR_3D v = {Deg(3), Deg(4), Deg(12)};
    // A 3, 4, 12 box has diagonal exactly 13.
    EXPECT_EQ(U_FIXED_POINT_fpnVectorLength(&v), Deg(13));
    v = {INT_MIN, INT_MIN, INT_MIN};
    EXPECT_EQ(U_FIXED_POINT_fpnVectorLength(&v), INT_MAX); // 32768 x sqrt(3) does not fit
}

TEST(FixedPoint, NormalizedCrossProduct)
{
    // x along the x axis crossed with y along the y axis is the unit +z, 65536; swapping the
    // operands gives -z.
    VECTOR_3D x = {Deg(2), 0, 0}, y = {0, Deg(3), 0}, r;
    U_FIXED_POINT_vNormalizedCrossProduct(&r, &x, &y);
    EXPECT_EQ(r.x, 0);
    EXPECT_EQ(r.y, 0);
    EXPECT_EQ(r.z, 65536);
    U_FIXED_POINT_vNormalizedCrossProduct(&r, &y, &x);
    EXPECT_EQ(r.z, -65536);
    VECTOR_3D a = {Deg(1), Deg(1), 0}, b = {0, 0, Deg(5)};
    U_FIXED_POINT_vNormalizedCrossProduct(&a, &a, &b); // result may be an input
    // (1, 1, 0) x (0, 0, 5) is (5, -5, 0), normalized to plus and minus 0.7071, or 46341.
    EXPECT_NEAR(a.x, 46341, 2);
    EXPECT_NEAR(a.y, -46341, 2);
    EXPECT_EQ(a.z, 0);
    VECTOR_3D p = {Deg(1), Deg(2), Deg(3)}, q = {Deg(2), Deg(4), Deg(6)};
    U_FIXED_POINT_vNormalizedCrossProduct(&r, &p, &q); // parallel: zero vector, no division
    EXPECT_EQ(r.x, 0);
    EXPECT_EQ(r.y, 0);
    EXPECT_EQ(r.z, 0);
}

// Median of the window around i with the ends repeated.
std::vector<U8> Reference(const std::vector<U8>& in, int L, bool passEnds)
{
    int n = (int)in.size();
    std::vector<U8> out(n);
    for (int i = 0; i < n; i++) {
        std::vector<U8> w;
        for (int k = i - L / 2; k <= i + L / 2; k++)
            w.push_back(in[std::clamp(k, 0, n - 1)]);
        std::sort(w.begin(), w.end());
        // The middle of an odd window of L samples.
        out[i] = w[w.size() / 2];
    }
    if (passEnds && n > 0) {
        out[0] = in[0];
        out[n - 1] = in[n - 1];
    }
    return out;
}

TEST(Median, FastFiltersAgainstSorting)
{
    std::vector<U8> in;
    U32 seed = 12345;
    for (int i = 0; i < 300; i++) {
        // A linear congruential step with a fixed seed, so every run sees the same 300 bytes.
        seed = seed * 1103515245 + 12345;
        in.push_back((U8)(seed >> 16));
    }
    for (U32 n : {1u, 2u, 3u, 4u, 5u, 7u, 8u, 50u, 300u}) {
        std::vector<U8> part(in.begin(), in.begin() + n);
        for (int L : {3, 5, 7}) {
            // With seven taps and six or fewer samples the filter writes nothing (see NamedCases),
            // so there is nothing to compare; only the three- and five-tap cases keep the ends
            // unchanged.
            if (L == 7 && n <= 6)
                continue;
            // 0xEE in every slot shows up any output the filter left unwritten.
            std::vector<U8> out(n, 0xEE);
            U_MEDIAN_vFilter(part.data(), out.data(), n, L);
            EXPECT_EQ(out, Reference(part, L, L != 7)) << "n " << n << " L " << L;
        }
    }
    // Every combination of five values from 0 to 3, 1024 in all, with repeats; ASSERT stops at the
    // first wrong median.
    for (U32 a = 0; a < 4; a++)
        for (U32 b = 0; b < 4; b++)
            for (U32 c = 0; c < 4; c++)
                for (U32 d = 0; d < 4; d++)
                    for (U32 e = 0; e < 4; e++) {
                        U32 v[5] = {a, b, c, d, e};
                        std::sort(v, v + 5);
                        ASSERT_EQ(u32FastMedian5(a, b, c, d, e), v[2]);
                        U32 t[3] = {a, b, c};
                        std::sort(t, t + 3);
                        ASSERT_EQ(u32FastMedian3(a, b, c), t[1]);
                    }
}

TEST(Median, NamedCases)
{
    const U8 in[] = {10, 200, 10, 10};
    U8 out[4] = {};
    // The lone 200 is removed, and the end samples stay 10.
    U_MEDIAN_vFilter(in, out, 4, 3);
    EXPECT_EQ(std::vector<U8>(out, out + 4), (std::vector<U8>{10, 10, 10, 10}));
    const U8 spike[] = {200, 10, 10, 10, 10, 10, 250};
    U8 out3[7];
    U_MEDIAN_vFilter(spike, out3, 7, 3);
    EXPECT_EQ(out3[0], 200); // the ends pass unchanged
    EXPECT_EQ(out3[6], 250);

    const U8 six[] = {1, 2, 3, 4, 5, 6};
    U8 untouched[6] = {9, 9, 9, 9, 9, 9};
    // Six samples with seven taps: the buffer must keep its nines.
    U_MEDIAN_vFilter(six, untouched, 6, 7);
    for (U8 v : untouched)
        EXPECT_EQ(v, 9);
    // A length of zero writes nothing, whatever the window.
    U_MEDIAN_vFilter(six, untouched, 0, 3);
    U_MEDIAN_vFilter(six, untouched, 0, 5);
    U_MEDIAN_vFilter(six, untouched, 0, 9);
    EXPECT_EQ(untouched[0], 9);
}

TEST(Median, GeneralLengthUsesTheHistogram)
{
    // Before the start the window repeats the current sample, after the end the last one.
    const U8 in[] = {50, 0, 0, 100, 100, 100, 100, 0, 0, 7};
    const int n = 10;
    // Window lengths other than 3, 5 and 7, including an even one.
    for (int L : {1, 4, 9, 11}) {
        U8 out[n];
        U_MEDIAN_vFilter(in, out, n, L);
        for (int i = 0; i < n; i++) {
            std::vector<U8> w;
            for (int k = i - L / 2; k <= i + L / 2; k++)
                w.push_back(k < 0 ? in[i] : k >= n ? in[n - 1] : in[k]);
            std::sort(w.begin(), w.end());
            // For L = 4 the window runs from i-2 to i+2, five samples, and the expected rank
            // (L+1)/2-1 is 1, the second smallest; for odd L it is the middle.
            EXPECT_EQ(out[i], w[(L + 1) / 2 - 1]) << "L " << L << " i " << i;
        }
    }
    U8 out[n];
    U_MEDIAN_vFilter(in, out, n, 0); // no window: the samples themselves
    EXPECT_EQ(std::vector<U8>(out, out + n), std::vector<U8>(in, in + n));
}

TEST(Median, WindowOfSevenKeepsItsOrder)
{
    MEDIAN7_WINDOW w = {};
    const U8 vals[] = {5, 3, 9, 1, 7, 3, 8};
    for (int k = 0; k < 7; k++)
        U_MEDIAN_vInsert7(&w, vals[k], k);
    // Sorted, the seven are 1, 3, 3, 5, 7, 8, 9, so the middle is 5.
    EXPECT_EQ(w.au8Value[3], 5);
    U_MEDIAN_vReplace7(&w, 2, 0, 7); // the 9 leaves, a 0 comes in
    EXPECT_TRUE(std::is_sorted(w.au8Value, w.au8Value + 7));
    // After the 9 is replaced by 0 the order is 0, 1, 3, 3, 5, 7, 8, with 3 in the middle.
    EXPECT_EQ(w.au8Value[3], 3);
    U_MEDIAN_vReplace7(&w, 42, 200, 8); // unknown index: nothing changes
    EXPECT_EQ(w.u32Count, 7u);
    EXPECT_EQ(w.au8Value[6], 8);
}

} // namespace
