#include "basemap/zuz_transform.h"

#include <gtest/gtest.h>

#include <cmath>

#include "basemap/web_mercator.h"

using namespace Quillon;

namespace {

void ExpectPoint(KPoint got, double x, double y)
{
    EXPECT_NEAR(got.X, x, 1e-9) << got.ToString();
    EXPECT_NEAR(got.Y, y, 1e-9) << got.ToString();
}

// d = (2x - y + 5, x + 3y - 7), through three source points in every order
// that takes a different branch of the elimination.
TEST(TransformTest, ThreePointPairsGiveTheAffineMapBothWays)
{
    auto map = [](KPoint s) { return KPoint(2 * s.X - s.Y + 5, s.X + 3 * s.Y - 7); };
    const KPoint sets[][3] = {
        {KPoint(0.0, 0.0), KPoint(10.0, 0.0), KPoint(0.0, 10.0)},
        {KPoint(0.0, 0.0), KPoint(10.0, 10.0), KPoint(0.0, 10.0)},  // s1.X == s3.X
        {KPoint(0.0, 5.0), KPoint(10.0, 10.0), KPoint(20.0, 5.0)},  // s1.Y == s3.Y
        {KPoint(1.0, 2.0), KPoint(-3.0, 7.0), KPoint(4.0, -6.0)},
    };
    for (const auto& s : sets) {
        Transform t(s[0], s[1], s[2], map(s[0]), map(s[1]), map(s[2]));
        for (KPoint p : {KPoint(3.0, 4.0), KPoint(-100.0, 55.5), s[1]}) {
            KPoint want = map(p);
            ExpectPoint(t.ToDest(p), want.X, want.Y);
            ExpectPoint(t.ToSource(want), p.X, p.Y);
        }
    }
}

TEST(TransformTest, TiePointSimilarityCarriesSourceToDestAndBack)
{
    TiePoint tie{KPoint(10.0, 20.0), KPoint(-3.0, 4.0)};
    Transform t(tie, M_PI / 2, 2.0);
    ExpectPoint(t.ToDest(tie.Source), -3.0, 4.0);
    // One unit east of the source turns a quarter and doubles: two units "up".
    ExpectPoint(t.ToDest(KPoint(11.0, 20.0)), -3.0, 6.0);
    ExpectPoint(t.ToSource(KPoint(-3.0, 6.0)), 11.0, 20.0);
}

TEST(TransformTest, RootTransformOfTheRootTileDrawnAtNativeSize)
{
    Transform t = Transform::RootTransform(256, 256, 0, 0, 0, WebMercator::rootMPP);
    ExpectPoint(t.ToDest(KPoint(0, 0)), 0, 0);
    ExpectPoint(t.ToDest(KPoint(256, 256)), 1, 1);
    ExpectPoint(t.ToDest(KPoint(128, 0)), 0.5, 0);
}

TEST(TransformTest, PointText)
{
    EXPECT_EQ(KPoint(1.5, 2.0).ToString(), "(1.5, 2)");
    EXPECT_EQ(KPoint(1234567.0, -0.1).ToString(), "(1.23457e+06, -0.1)");
    EXPECT_EQ(KPoint(3, 4).ToString(), "(3, 4)");
}

} // namespace
