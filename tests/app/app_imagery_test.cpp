// The chart's imagery services over the real toolkit: a photo read into a chart
// bitmap, and the bitmap turned.
#include "app/app_imagery.h"

#include <gtest/gtest.h>

#include <vector>

#include "graphics/g_buffers.h"
#include "imagery/iit.h"
#include "imagery/iit_setup.h"
#include "imgwrite_fixtures.h"
#include "support/t_support.h"

namespace {

TEST(AppImagery, PhotoReadAndTurnedThroughTheChartServices)
{
    T_CHART_3D_vInitImageToolkit();
    const std::string dir = tsupport::MakeTempDir("appimagery");
    const std::string path = dir + "/photo.jpg";
    ASSERT_TRUE(imgwrite::WriteFile(path, imgwrite::PatternJpeg(64, 64)));
    std::vector<U32> a(32 * 32 / 2), b(32 * 32 / 2);
    BITMAP src, dst;
    G_BUFFERS_pCreateBitmap(32, 32, &src, a.data());
    G_BUFFERS_pCreateBitmap(32, 32, &dst, b.data());
    const T_CHART_PHOTO_RECT whole{0, 0, 64, 64}, into{0, 0, 32, 32};
    ASSERT_TRUE(APP_IMAGERY_bReadImage(path.c_str(), &src, &whole, &into));
    // Red grows to the right: the right edge is redder than the left.
    EXPECT_GT(*G_BITMAP_pcolPhysical(&src, 30, 16) >> 11, *G_BITMAP_pcolPhysical(&src, 1, 16) >> 11);
    EXPECT_FALSE(APP_IMAGERY_bReadImage((dir + "/missing.jpg").c_str(), &src, &whole, &into));

    ASSERT_TRUE(APP_IMAGERY_bRotateImage(&src, POINT{16, 16}, &dst, POINT{16, 16}, 90));
    // Turned by 90 degrees the source's right edge is the top.
    EXPECT_EQ(*G_BITMAP_pcolPhysical(&dst, 16, 2), *G_BITMAP_pcolPhysical(&src, 30, 16));
    tsupport::RemoveTree(dir);
}

} // namespace
