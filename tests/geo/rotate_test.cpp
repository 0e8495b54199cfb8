// The rotation context: angles normalised, integer sine and cosine, points turned in place.
#include "geo/gr_rotate.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// Angles are normalised into [0, 360) with AngleRad kept in step, so 450 acts as 90 and -90 as
// 270. Results are integers, for example (100, 0) at 45° gives (71, 71). Each successful call
// returns 0x80000000u.
TEST(RotationContext, TurnsPointsCounterClockwiseInTenthsOfTenBits)
{
    struct Case {
        double degrees;
        POINT in, out;
    };
    const Case cases[] = {
        {0, {10, 3}, {10, 3}},      {90, {10, 0}, {0, 10}},      {180, {10, 3}, {-10, -3}},
        {-90, {10, 0}, {0, -10}},   {450, {0, 7}, {-7, 0}},      {45, {100, 0}, {71, 71}},
        {30, {1000, 0}, {866, 500}},
    };
    for (const Case& c : cases) {
        GP_ROTCONTEXT r;
        ASSERT_EQ(gr_ResetRotationContext(&r), 0x80000000u);
        ASSERT_EQ(gr_SetRotationAngle(&r, c.degrees), 0x80000000u);
        POINT p = c.in;
        EXPECT_EQ(gr_RotatePoint(&r, &p), 0x80000000u);
        EXPECT_EQ(p.x, c.out.x) << c.degrees;
        EXPECT_EQ(p.y, c.out.y) << c.degrees;
        EXPECT_GE(r.AngleNorm, 0.0);
        EXPECT_LT(r.AngleNorm, 360.0);
        EXPECT_NEAR(r.AngleRad, r.AngleNorm * M_PI / 180.0, 1e-12);
    }
}

// A reset context holds an integer cosine of 1024 and an angle of 0. Refusals return codes below
// 0x10000000 and leave the context as it was. Turning INT32 max by 45° saturates y at the maximum
// instead of wrapping.
TEST(RotationContext, RefusesBadInputAndSaturatesFarPoints)
{
    GP_ROTCONTEXT r;
    gr_ResetRotationContext(&r);
    EXPECT_EQ(r.IntCosAngle, 1024);
    EXPECT_EQ(r.AngleRad, 0.0);
    EXPECT_LT(gr_SetRotationAngle(&r, NAN), 0x10000000u);
    EXPECT_LT(gr_SetRotationAngle(&r, INFINITY), 0x10000000u);
    EXPECT_LT(gr_SetRotationAngle(nullptr, 1), 0x10000000u);
    EXPECT_EQ(r.IntCosAngle, 1024); // unchanged by the refusals
    gr_SetRotationAngle(&r, 45);
    POINT p = {std::numeric_limits<S32>::max(), std::numeric_limits<S32>::max()};
    gr_RotatePoint(&r, &p);
    EXPECT_EQ(p.y, std::numeric_limits<S32>::max());
    EXPECT_LT(gr_RotatePoint(&r, nullptr), 0x10000000u);
}

} // namespace
