/*
 * Exercises the Util helpers one by one: conversion from Vantelo to Quillon map metres and its
 * failure status, and placing map metres on a bitmap under rotation and scale. It also covers NaN
 * detection and two text helpers.
 */
#include "basemap/zuz_util.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>

#include "basemap/web_mercator.h"
#include "basemap/zuz_transform.h"

using namespace Quillon;

namespace {

TEST(UtilTest, VanteloToQuillonMetres)
{
    // out starts at 9, so a conversion that wrote nothing would fail the zero checks.
    KPoint origin(0.0, 0.0), out(9.0, 9.0);
    ASSERT_TRUE(Util::VMMtoQMM(&origin, &out).ok());
    EXPECT_EQ(out.X, 0);
    EXPECT_EQ(out.Y, 0);

    KPoint p(WebMercator::LonToX(180, true), WebMercator::LatToY(45));
    ASSERT_TRUE(Util::VMMtoQMM(&p, &out).ok());
    EXPECT_EQ(out.X, 20038297);
    EXPECT_EQ(out.Y, 5591388);
}

TEST(UtilTest, VanteloToQuillonFailsWithTheTextOfItsDirection)
{
    // Above 86 degrees the program's map metres have no value.
    KPoint p(0.0, WebMercator::LatToY(86.5));
    KPoint out(9.0, 9.0);
    ZuzStatus s = Util::VMMtoQMM(&p, &out);
    EXPECT_FALSE(s.ok());
    EXPECT_STREQ(s.what(), "can't convert Vantelo MM to Quillon MM");
    // A failed conversion leaves out as it was.
    EXPECT_EQ(out.X, 9.0);
}

TEST(UtilTest, MapMetresToBitmapPixels)
{
    KPoint centre(1000.0, -2000.0);
    for (double angle : {0.0, 0.7, 3.0, -1.2}) {
        // The centre lands on the bitmap's centre (400, 240) whatever the angle or scale.
        KPoint px = Util::QMMtoBitmap(&centre, 1000, -2000, 400, 240, angle, 5000);
        EXPECT_NEAR(px.X, 400, 1e-9);
        EXPECT_NEAR(px.Y, 240, 1e-9);
    }
    KPoint east(1000.0 + 1048576.0, -2000.0);
    // 1048576 units east at scale 300 land 300 pixels right of centre, at x 700.
    KPoint px = Util::QMMtoBitmap(&east, 1000, -2000, 400, 240, 0.0, 300);
    EXPECT_NEAR(px.X, 700, 1e-9);
    EXPECT_NEAR(px.Y, 240, 1e-9);
    // A quarter turn carries east to up (map y and pixel y both grow north).
    px = Util::QMMtoBitmap(&east, 1000, -2000, 400, 240, M_PI / 2, 300);
    EXPECT_NEAR(px.X, 400, 1e-9);
    EXPECT_NEAR(px.Y, 540, 1e-9);
}

TEST(UtilTest, NotANumberByItsBits)
{
    EXPECT_TRUE(Util::isNaN(std::numeric_limits<float>::quiet_NaN()));
    // A negated signalling NaN is still NaN, so neither the sign nor the NaN kind matters.
    EXPECT_TRUE(Util::isNaN(-std::numeric_limits<float>::signaling_NaN()));
    EXPECT_FALSE(Util::isNaN(std::numeric_limits<float>::infinity()));
    EXPECT_FALSE(Util::isNaN(1.0f));
    EXPECT_FALSE(Util::isNaN(0.0f));
}

TEST(UtilTest, TextHelpers)
{
    EXPECT_TRUE(Util::isEmpty(""));
    EXPECT_TRUE(Util::isEmpty(" \t\n"));
    EXPECT_FALSE(Util::isEmpty(" a"));
    // The copy is heap memory that the caller frees with std::free.
    char* copy = Util::stringToChar("Buoy 4");
    ASSERT_NE(copy, nullptr);
    EXPECT_STREQ(copy, "Buoy 4");
    std::free(copy);
}

} // namespace
