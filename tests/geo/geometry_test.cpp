/*
 * Tests integer navigation geometry: table sine and cosine in 1/65536 units, integer log2,
 * millimetre to pixel conversion plain, rotated and in the perspective highway view, clipping to
 * that view and to a box, segment intersection, a distance threshold, scaling by latitude and
 * heading arithmetic. Rotations carry sine and cosine scaled by 1024 and are built by Rotation.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cmath>

#include "geo/u_nav.h"

namespace {

// Only the sine and cosine are set, the rest zeroed; (1024, 0) is a quarter turn, (0, 1024) none.
GP_ROTCONTEXT Rotation(S32 sin1024, S32 cos1024)
{
    GP_ROTCONTEXT r = {};
    r.IntSinAngle = sin1024;
    r.IntCosAngle = cos1024;
    return r;
}

TEST(IntTrig, NamedValuesAndEveryWholeDegree)
{
    EXPECT_EQ(U_NAV_nIntSin(-90), -65536);
    EXPECT_EQ(U_NAV_nIntSin(450), 65536);
    // sin 181 is -sin 1, -0.017452 x 65536, about -1143.7, so -1144.
    EXPECT_EQ(U_NAV_nIntSin(181), -1144);
    EXPECT_EQ(U_NAV_nIntCos(0), 65536);
    // Even the extreme angles must match the exact value after reduction modulo 360.
    EXPECT_EQ(U_NAV_nIntSin(INT_MIN), -(S32)std::lround(65536 * std::sin(std::fmod(2147483648.0, 360) * M_PI / 180)));
    EXPECT_EQ(U_NAV_nIntCos(INT_MAX), (S32)std::lround(65536 * std::cos(std::fmod(2147483647.0, 360) * M_PI / 180)));
    // Each whole degree must equal the exactly rounded value, so the table carries no error larger
    // than rounding.
    for (S32 a = -1500; a <= 1500; a++) {
        EXPECT_EQ(U_NAV_nIntSin(a), (S32)std::lround(65536 * std::sin(a * M_PI / 180))) << a;
        EXPECT_EQ(U_NAV_nIntCos(a), (S32)std::lround(65536 * std::cos(a * M_PI / 180))) << a;
    }
}

TEST(IntLog2, Magnitudes)
{
    // The floor of log2 of the magnitude: 0 and 1 give 0, -1024 gives 10, INT_MIN with magnitude
    // 2^31 gives 31.
    EXPECT_EQ(U_NAV_nIntLog2(0), 0);
    EXPECT_EQ(U_NAV_nIntLog2(1), 0);
    EXPECT_EQ(U_NAV_nIntLog2(-1024), 10);
    EXPECT_EQ(U_NAV_nIntLog2(INT_MIN), 31);
    EXPECT_EQ(U_NAV_nIntLog2(INT_MAX), 30);
    EXPECT_EQ(U_NAV_nIntLog2_S64(LLONG_MIN), 63);
    for (int k = 1; k < 31; k++) {
        EXPECT_EQ(U_NAV_nIntLog2(1 << k), k);
        EXPECT_EQ(U_NAV_nIntLog2((1 << k) - 1), k - 1);
        // 3 x 2^(k+30) lies between 2^(k+31) and 2^(k+32), so the answer is k+31.
        EXPECT_EQ(U_NAV_nIntLog2_S64(-(3LL << (k + 30))), k + 31);
    }
}

TEST(MMToPixel, ScaleRotationAndOverflow)
{
    const POINT centre = {400, 240};
    POINT p = {1048576, 0};
    // The scale is pixels per 2^20 mm: 1,048,576 mm at scale 100 is 100 px right of centre.
    U_NAV_vConvertMMToPixelNoRotation(&p, &centre, 100);
    EXPECT_EQ(p.x, 500);
    EXPECT_EQ(p.y, 240);

    GP_ROTCONTEXT quarter = Rotation(1024, 0); // 90 degrees
    p = {1048576, 0};
    // A quarter turn moves the same offset onto +y, 100 px down.
    U_NAV_vConvertMMToPixel(&p, &quarter, &centre, 100);
    EXPECT_EQ(p.x, 400);
    EXPECT_EQ(p.y, 340);

    // Nearest pixel: 0.50001 px and -0.50001 px; an exact half rounds up.
    p = {5243, -5243};
    // 5243 x 100 / 2^20 is 0.50001 px; 4096 x 128 / 2^20 is exactly 0.5, which rounds to 1, and
    // -0.5 rounds to 0.
    U_NAV_vConvertMMToPixelNoRotation(&p, &centre, 100);
    EXPECT_EQ(p.x, 401);
    EXPECT_EQ(p.y, 239);
    p = {4096, -4096};
    U_NAV_vConvertMMToPixelNoRotation(&p, &centre, 128);
    EXPECT_EQ(p.x, 401);
    EXPECT_EQ(p.y, 240);

    // Above 65,536 the scale is pre-shifted: one pixel per metre.
    p = {10, -10};
    U_NAV_vConvertMMToPixelNoRotation(&p, &centre, 1 << 20);
    EXPECT_EQ(p.x, 410);
    EXPECT_EQ(p.y, 230);

    // A point far off screen at a fine scale stays far off (no 32-bit wrap).
    p = {100000, -100000};
    // 100,000 x 65536 / 2^20 is 6,250 px, more than a 32-bit product would hold before the shift.
    U_NAV_vConvertMMToPixelNoRotation(&p, &centre, 65536);
    EXPECT_EQ(p.x, 400 + 6250);
    EXPECT_EQ(p.y, 240 - 6250);
    p = {INT_MAX, INT_MIN};
    U_NAV_vConvertMMToPixel(&p, &quarter, &centre, INT_MAX);
    // The extreme point at the largest scale clamps both coordinates to INT_MAX.
    EXPECT_EQ(p.x, INT_MAX);
    EXPECT_EQ(p.y, INT_MAX);
}

TEST(HighwayView, Projection)
{
    const POINT centre = {400, 100};
    const S32 E = 1000;
    const struct {
        POINT in;
        S32 h;
        POINT out;
    } rows[] = {
        {{0, 0}, 0, {400, 100 - 500}},
        {{100, 1000}, 0, {400 + 50, 100 - 250}},
        {{-100, 1000}, 0, {400 - 50, 100 - 250}},
        // Above 262,144 the scale is pre-shifted, so x' is 24 sixteenths:
        // 1.5 px rounds up, -1.5 px rounds up too.
        {{3, 1000}, 500, {400 + 2, 100}},
        {{-3, 1000}, 500, {400 - 1, 100}},
        {{0, -1000}, 0, {0, 0}},            // at the eye
        {{50, -5000}, 0, {0, 0}},           // behind it
    };
    for (const auto& r : rows) {
        POINT p = r.in;
        // Twice as far ahead (y = 1000 against 0) halves both offsets: 100 mm across becomes 50 px
        // and the 500 px rise becomes 250; points at or behind the eye come back as (0, 0).
        U_NAV_vConvertMMToHighwayViewPixel(&p, r.h, nullptr, &centre, 1 << 20, E);
        EXPECT_EQ(p.x, r.out.x) << r.in.x << "," << r.in.y;
        EXPECT_EQ(p.y, r.out.y) << r.in.x << "," << r.in.y;
    }
    // With a quarter turn the point (1000, -100) lies ahead, to the right.
    GP_ROTCONTEXT quarter = Rotation(1024, 0);
    POINT p = {1000, -100};
    U_NAV_vConvertMMToHighwayViewPixel(&p, 0, &quarter, &centre, 1 << 20, E);
    // The rotated point ends 50 px right of centre and 250 px above it.
    EXPECT_EQ(p.x, 450);
    EXPECT_EQ(p.y, -150);
}

TEST(HighwayView, Clipping)
{
    GP_ROTCONTEXT none = Rotation(0, 1024);
    GP_ROTCONTEXT quarter = Rotation(1024, 0);
    const S32 E = 1000;
    const struct {
        const GP_ROTCONTEXT* rot;
        POINT a, b;
        BOOLEAN visible;
        POINT a2, b2;
    } rows[] = {
        {&none, {0, 0}, {0, 2000}, TRUE, {0, 0}, {0, 2000}},           // wholly visible
        {&none, {0, 0}, {0, 8000}, TRUE, {0, 0}, {0, 3999}},           // cut at the roof's apex
        {&none, {0, -800}, {0, 0}, TRUE, {0, -500}, {0, 0}},           // cut at the near line
        {&none, {0, -3000}, {0, -2000}, FALSE, {}, {}},                // behind the eye
        {&none, {-5000, 0}, {-4000, 100}, FALSE, {}, {}},              // left of the wedge
        {&none, {0, 5000}, {100, 6000}, FALSE, {}, {}},                // above the roof
        {&quarter, {0, 0}, {8000, 0}, TRUE, {0, 0}, {3999, 0}},        // unrotated result
    };
    for (const auto& r : rows) {
        POINT a = r.a, b = r.b;
        // ASSERT stops the row when visibility is wrong, before the clipped ends are compared.
        ASSERT_EQ(U_NAV_bClipLineToHighwayView(&a, &b, r.rot, E), r.visible) << r.a.x << "," << r.a.y;
        if (r.visible) {
            EXPECT_EQ(a.x, r.a2.x);
            EXPECT_EQ(a.y, r.a2.y);
            EXPECT_EQ(b.x, r.b2.x);
            EXPECT_EQ(b.y, r.b2.y) << r.b.x << "," << r.b.y;
        }
    }
}

TEST(SegmentIntersection, PositionsAlongTheFirstSegment)
{
    // u is the position along p1 to p2 in 1/65536: 32768 is halfway, 131072 twice the length,
    // negative behind p1; cross is the cross product of the two directions, for example 10 x 10 =
    // 100 in the first row; parallel or collinear segments give 0x7FFFFFFF with cross 0.
    const struct {
        POINT p1, p2, p3, p4;
        S32 u, cross;
    } rows[] = {
        {{0, 0}, {10, 0}, {5, -5}, {5, 5}, 32768, 100},
        {{0, 0}, {10, 0}, {20, -1}, {20, 1}, 131072, 20},
        {{0, 0}, {10, 0}, {-5, 5}, {-5, -5}, -32768, -100},
        {{0, 0}, {10, 0}, {0, 1}, {10, 1}, 0x7FFFFFFF, 0},          // parallel
        {{0, 0}, {10, 10}, {5, 5}, {20, 20}, 0x7FFFFFFF, 0},        // same line
        {{-2000000000, 0}, {2000000000, 0}, {0, -2000000000}, {0, 2000000000}, 32768, INT_MAX},
        {{0, 0}, {1, 0}, {2000000000, -1}, {2000000000, 1}, INT_MAX, 2},  // clamped
    };
    for (const auto& r : rows) {
        // Preset to a value no row expects, so a 0 result proves it was written.
        S32 cross = 12345;
        EXPECT_EQ(U_NAV_s32LineSegmentIntersection(&r.p1, &r.p2, &r.p3, &r.p4, &cross), r.u) << r.p3.x;
        EXPECT_EQ(cross, r.cross) << r.p3.x;
        // A null cross pointer is accepted and gives the same u.
        EXPECT_EQ(U_NAV_s32LineSegmentIntersection(&r.p1, &r.p2, &r.p3, &r.p4, nullptr), r.u);
    }
}

TEST(DistanceTest, Threshold)
{
    // The test is whether sqrt(x^2 + y^2) <= t: (3, 4) is exactly 5, (4, 4) is 5.66; the 1.5e9
    // rows need squares beyond 32 bits, 2.12e9 below INT_MAX against 2.26e9 above.
    const struct {
        POINT v;
        S32 t;
        BOOLEAN le;
    } rows[] = {
        {{3, 4}, 5, TRUE},
        {{4, 4}, 5, FALSE},
        {{-3, -4}, 5, TRUE},
        {{0, 0}, 0, TRUE},
        {{6, 0}, 5, FALSE},
        {{300000, -400000}, 500000, TRUE},
        {{310000, 400000}, 500000, FALSE},
        {{INT_MIN, 0}, INT_MAX, FALSE},
        {{1500000000, 1500000000}, INT_MAX, TRUE},
        {{1600000000, 1600000000}, INT_MAX, FALSE},
    };
    for (const auto& r : rows)
        EXPECT_EQ(U_NAV_bDistanceLessThanOrEqual(&r.v, r.t), r.le) << r.v.x << "," << r.v.y << " " << r.t;
}

TEST(ClipToBox, Segments)
{
    const struct {
        POINT a, b, a2, b2;
    } rows[] = {
        {{10, 10}, {90, 50}, {10, 10}, {90, 50}},           // inside: untouched
        {{-50, 0}, {150, 0}, {0, 0}, {99, 0}},              // through both sides
        {{150, 50}, {50, 50}, {99, 50}, {50, 50}},          // enters from the right
        {{-50, -50}, {150, 150}, {0, 0}, {99, 99}},         // corner to corner
        {{200, 300}, {300, 200}, {100, 100}, {100, 100}},   // wholly outside: onto the edge
        {{-20, 50}, {-10, 80}, {0, 80}, {0, 80}},           // misses: both onto the edge
    };
    for (const auto& r : rows) {
        POINT a = r.a, b = r.b;
        U_NAV_vClipLineToBox(&a, &b, 0, 100);
        EXPECT_EQ(a.x, r.a2.x) << r.a.x << "," << r.a.y;
        EXPECT_EQ(a.y, r.a2.y) << r.a.x << "," << r.a.y;
        EXPECT_EQ(b.x, r.b2.x) << r.b.x << "," << r.b.y;
        EXPECT_EQ(b.y, r.b2.y) << r.b.x << "," << r.b.y;
        // Every end must end up inside [0, 100], even for segments that miss the box.
        for (S32 v : {a.x, a.y, b.x, b.y}) {
            EXPECT_GE(v, 0);
            EXPECT_LE(v, 100);
        }
    }
}

TEST(ClipToBox, FullRangeSegmentStaysNearTheCorners)
{
    // Parameters in 2^-30 over a 2^32 long segment are good to a few units.
    POINT a = {INT_MIN, INT_MIN}, b = {INT_MAX, INT_MAX};
    U_NAV_vClipLineToBox(&a, &b, 0, 100);
    EXPECT_NEAR(a.x, 0, 8);
    EXPECT_EQ(a.x, a.y);
    EXPECT_NEAR(b.x, 100, 8);
    EXPECT_EQ(b.x, b.y);
}

TEST(ScalePerKm, TableRowsAndSymmetry)
{
    const struct {
        S32 y;
        U16 v;
    } rows[] = {{0, 1019},           {32767, 1019},        {10 << 16, 1025},     {50 << 16, 1160},
                {6553600, 1619},     {-6553600, 1619},     {150 << 16, 2517},    {200 << 16, 4094},
                {235 << 16, 5820},   {15433198, 5820},     {INT_MAX, 7129},      {INT_MIN, 7129}};
    // y is in 1/65536 units, so 10 << 16 is 10; values below one unit give the same result as 0,
    // and the sign makes no difference.
    for (const auto& r : rows)
        EXPECT_EQ(U_NAV_u16ScalingMMPerKm(r.y), r.v) << r.y;
    // Grows towards the poles.
    for (S32 i = 1; i < 256; i++)
        EXPECT_GE(U_NAV_u16ScalingMMPerKm(i << 16), U_NAV_u16ScalingMMPerKm((i - 1) << 16));
}

TEST(Headings, DiffAndSum)
{
    // diff is a - b wrapped into (-180, 180], so 10 - 190 gives 180, not -180; sum is wrapped into
    // [0, 360), so 350 + 10 gives 0.
    const struct {
        S32 a, b, diff, sum;
    } rows[] = {
        {350, 10, -20, 0}, {10, 350, 20, 0}, {190, 10, 180, 200}, {10, 190, 180, 200},
        {10, -20, 30, 350}, {350, 20, 330 - 360, 10}, {0, 0, 0, 0}, {720, -720, 0, 0},
        {INT_MAX, INT_MIN, (S32)((2LL * INT_MAX + 1) % 360 - 360), (S32)((-1 % 360) + 360)},
    };
    for (const auto& r : rows) {
        EXPECT_EQ(U_NAV_nHeadingDiff(r.a, r.b), r.diff) << r.a << " " << r.b;
        EXPECT_EQ(U_NAV_nHeadingSum(r.a, r.b), r.sum) << r.a << " " << r.b;
    }
}

} // namespace
