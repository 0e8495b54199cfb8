// The writer's lifelike card through the whole render: land round the lake,
// deep water in its middle, each band edge drawn as a contour, and names
// drawn in readable glyphs.
#include <gtest/gtest.h>

#include <string.h>

#include <memory>
#include <vector>

#include "lakechart/chart_lib.h"
#include "lakechart/cl_geodesy.h"
#include "tiles_card_support.h"

using namespace lk_tiles_test;

namespace {

constexpr int kCentreE = 501000, kCentreN = 5501000; // the lake's centre
constexpr int W = 800, H = 480;

struct Rgb {
    int r, g, b;
    bool operator==(const Rgb& o) const { return r == o.r && g == o.g && b == o.b; }
};

std::ostream& operator<<(std::ostream& os, const Rgb& c)
{
    return os << "(" << c.r << "," << c.g << "," << c.b << ")";
}

const Rgb kLand{232, 222, 186};
const Rgb kContour{0, 0, 0};
const Rgb kLakeName{0, 0, 255};

bool IsWater(const Rgb& c)
{
    return c.b == 255 && c.r == c.g && c.r < 255;
}

class ScenicCard : public ::testing::Test {
protected:
    static std::string s_root;
    std::unique_ptr<LibraryHeap> heap;
    ClInstanceHandle inst = nullptr;
    std::vector<unsigned char> pixels = std::vector<unsigned char>(W * H);

    static void SetUpTestSuite() { s_root = WriteCard("scenic", "--scenic", true); }
    void SetUp() override
    {
        ResetTilesModule();
        heap = std::make_unique<LibraryHeap>(AdapterHeapBytes(W, H));
        inst = ClCreateInstance(s_root.c_str());
        ASSERT_NE(nullptr, inst);
    }
    void TearDown() override
    {
        ClDestroyInstance(inst);
        heap.reset();
        ResetTilesModule();
    }
    ClError Draw(double scale)
    {
        DPOINT p = {double(kCentreE), double(kCentreN)};
        ConvertUTMtoLatLon(&p, 32, 1);
        ClRenderChartParams params{};
        params.dblLatitude = p.y;
        params.dblLongitude = p.x;
        params.dblScale = scale;
        params.bIsNorthUp = 1;
        params.iWantDepthColors = 4;
        params.iWantContourLines = 1;
        ClBitmap bitmap{W, H, pixels.data()};
        memset(pixels.data(), 0xEE, pixels.size());
        return ClRenderChart(inst, &params, &bitmap, nullptr, nullptr);
    }
    // Row 0 is the bottom line.
    Rgb At(int col, int row) const
    {
        ClPalette* pal = nullptr;
        ClGetChartPalette(inst, &pal);
        const unsigned char i = pixels[size_t(row * W + col)];
        return Rgb{pal->colors[i].ucRed, pal->colors[i].ucGreen, pal->colors[i].ucBlue};
    }
};

std::string ScenicCard::s_root;

TEST_F(ScenicCard, LandRoundDeepWaterInTheMiddleAndContoursBetweenTheBands)
{
    // 6 m per pixel: the finest level, contours drawn, no depth labels.
    ASSERT_EQ(clError_Success, Draw(6));
    for (auto [col, row] : {std::pair{0, 0}, {W - 1, 0}, {0, H - 1}, {W - 1, H - 1}})
        EXPECT_EQ(kLand, At(col, row)) << col << "," << row;
    const Rgb middle = At(W / 2, H / 2);
    EXPECT_TRUE(IsWater(middle)) << middle;
    EXPECT_LT(middle.g, 160) << "the middle is deep";
    // North from the middle, 300 m east of it (clear of the texts): the
    // water gets shallower band by band, a contour between each two, then
    // the shore.
    const int col = W / 2 + 50;
    Rgb last = At(col, H / 2);
    int bands = 1, contours = 0, row = H / 2;
    bool contourSince = false;
    for (; row < H && !(At(col, row) == kLand); ++row) {
        const Rgb c = At(col, row);
        if (c == kContour) {
            contourSince = true;
            ++contours;
            continue;
        }
        ASSERT_TRUE(IsWater(c)) << c << " at row " << row;
        if (!(c == last)) {
            EXPECT_TRUE(contourSince) << last << " meets " << c << " at row " << row << " without a contour";
            EXPECT_GT(c.g, last.g) << "shallower towards the shore";
            ++bands;
        }
        last = c;
        contourSince = false;
    }
    EXPECT_LT(row, H) << "the north shore lies in the view";
    EXPECT_GE(bands, 5);
    EXPECT_GE(contours, bands);
}

TEST_F(ScenicCard, LakeNameIsDrawnInItsColourAtTheLake)
{
    // 22 m per pixel: lake and town names.
    ASSERT_EQ(clError_Success, Draw(22));
    int ink = 0;
    for (int row = H / 2 - 20; row < H / 2 + 20; ++row)
        for (int col = W / 2 - 100; col < W / 2 + 100; ++col)
            ink += At(col, row) == kLakeName;
    EXPECT_GT(ink, 100);
    EXPECT_EQ(kLand, At(5, 5));
}

} // namespace
