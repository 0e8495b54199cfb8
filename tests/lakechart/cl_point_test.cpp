// Texts at a point of the writer's cards: the depth line (the contour under
// the point, the nearest contour round it, or the band's range), the lake's
// name when zoomed out beyond the depth levels, the navaid lines from the
// object texts and the object list, and the depth the contour tracer reads.
#include "lakechart/cl_point.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "lakechart/chart_lib.h"
#include "lakechart/cl_geodesy.h"
#include "lakechart/cl_objects.h"
#include "lakechart/cl_tiles.h"
#include "tiles_card_support.h"

using namespace lk_tiles_test;

namespace {

// The default card's finest level: 15.625 m per pixel, 1000 m cells of 64
// pixels in 16-pixel (250 m) blocks; cell 3 (north-east) has no tile.
constexpr double kFine = 15.625;
constexpr int kE = 500000, kN = 5500000;

class PointTexts : public ::testing::Test {
protected:
    std::string root;
    std::unique_ptr<LibraryHeap> heap;
    ClInstanceHandle inst = nullptr;

    void Open(const std::string& options = "")
    {
        ResetTilesModule();
        root = WriteCard("point", options, true);
        heap = std::make_unique<LibraryHeap>(4 << 20);
        inst = ClCreateInstance(root.c_str());
        ASSERT_NE(nullptr, inst);
    }
    void TearDown() override
    {
        ClDestroyInstance(inst);
        heap.reset();
        MinPopulation = 0;
        MaxNamesPerTile = 0;
        WantExtendedText = 0;
        ResetTilesModule();
    }
    // Every line of a listing at a grid point, with `length` bytes a line.
    std::vector<std::string> Lines(double east, double north, double radius, double mpp, int length = 513)
    {
        DPOINT p = {east, north};
        ConvertUTMtoLatLon(&p, 32, 1);
        ClEnumTextHandle h = nullptr;
        std::vector<std::string> out;
        if (!ClBeginEnumObjectsText(inst, p.y, p.x, radius, mpp, &h))
            return {"(not started)"};
        std::vector<char> buf(length + 8, '#');
        for (int guard = 0; guard < 20 && ClEnumNextObjectText(h, buf.data(), length); ++guard) {
            EXPECT_EQ('#', buf[length]) << "written past the buffer";
            out.emplace_back(buf.data());
        }
        last = *h;
        ClEndEnumObjectsText(h);
        return out;
    }
    TextEnum last{};
};

using V = std::vector<std::string>;

// Depth lines read "%i feet %s" and "%i to %i feet %s" with an empty mark.
TEST_F(PointTexts, DepthLineOfThePoint)
{
    Open();
    const struct {
        const char* what;
        double e, n, radius;
        const char* line;
        int kind, col, row;
    } cases[] = {
        {"on the 5 ft contour: found at once", kE + 375, kN + 125, 25 * kFine, "5 feet ", 1, 24, 8},
        {"0-5 ft water, the contour 8 columns east", kE + 125, kN + 125, 25 * kFine, "5 feet ", 1, 16, 9},
        {"0-5 ft water, nothing probed", kE + 125, kN + 125, 10, "0 to 5 feet ", 2, 0, 0},
        {"10-20 ft water far from contours", kE + 125, kN + 625, 3 * kFine, "10 to 20 feet ", 2, 0, 0},
    };
    for (const auto& c : cases) {
        const V lines = Lines(c.e, c.n, c.radius, kFine);
        ASSERT_FALSE(lines.empty()) << c.what;
        EXPECT_EQ(c.line, lines[0]) << c.what;
        EXPECT_EQ(c.kind, last.depthKind) << c.what;
        if (c.kind == 1) {
            EXPECT_EQ(1, last.gridLevel) << c.what;
            EXPECT_EQ(0, last.cellId) << c.what;
            EXPECT_EQ(c.col, last.pixelCol) << c.what;
            EXPECT_EQ(c.row, last.pixelRow) << c.what;
        }
    }
}

// Where the four cells meet: the 10 ft contour of the north-west tile is the
// nearest single depth, then navaid 8 (its own text, in the cell walked
// first) and navaid 7 (described in the object list).
TEST_F(PointTexts, DepthThenNavaids)
{
    Open();
    EXPECT_EQ((V{"10 feet ", "Private dock, 4 ft", "Green buoy"}), Lines(kE + 1000, kN + 1000, 200, kFine));
    // Cut to the buffer, terminated within it.
    EXPECT_EQ((V{"10 fe", "Priva", "Green"}), Lines(kE + 1000, kN + 1000, 200, kFine, 6));
}

// The chart display's fallback without a scale is 0 m per pixel: read as 1,
// the finest level answers.
TEST_F(PointTexts, NoScaleCountsAsOneMetrePerPixel)
{
    Open();
    const V lines = Lines(kE + 375, kN + 125, 20, 0);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ("5 feet ", lines[0]);
    EXPECT_EQ(20, last.radiusPixels);
    EXPECT_EQ(1.0, last.metersPerPixel);
}

// Coarser than the depth levels: one line, the most populous lake name, and
// none before a label pass has set the per-cell cap.
TEST_F(PointTexts, ZoomedOutGivesTheLakeName)
{
    Open();
    EXPECT_EQ(V{}, Lines(kE + 1000, kN + 1000, 1000, 40));
    MaxNamesPerTile = 100;
    EXPECT_EQ(V{"Test Lake"}, Lines(kE + 1000, kN + 1000, 1000, 40));
    EXPECT_EQ(V{"Test"}, Lines(kE + 1000, kN + 1000, 1000, 40, 5));
}

// The object list is outside input: a description longer than the buffer is
// cut, and a navaid the list does not know gives no line.
TEST_F(PointTexts, ObjectListDescriptionsAreBoundedAndUnknownNavaidsSkipped)
{
    Open();
    const std::string list = root + "Shoalbk/mnobjlst.txt";
    std::ofstream(list, std::ios::binary) << "|8,Red\r|7," << std::string(600, 'x') << "\r";
    char buf[40];
    memset(buf, '#', sizeof buf);
    ASSERT_EQ(1, SBKGetObjectNameFromID(7, buf, 32));
    EXPECT_EQ(std::string(31, 'x'), std::string(buf));
    EXPECT_EQ('#', buf[32]);
    EXPECT_EQ(0, SBKGetObjectNameFromID(17, buf, 32));
    EXPECT_STREQ("", buf);

    std::ofstream(list, std::ios::binary | std::ios::trunc) << "|17,Seventeen\r|8,Red\r";
    EXPECT_EQ((V{"10 feet ", "Private dock, 4 ft"}), Lines(kE + 1000, kN + 1000, 200, kFine));
    std::remove(list.c_str());
    EXPECT_EQ(0, SBKGetObjectNameFromID(7, buf, 32));
}

TEST_F(PointTexts, DepthAtAPointForTheTracer)
{
    Open();
    const MNMXCORL before = CVLImageBounds = {1, 2, 3, 4};
    const struct {
        double e, n, depth;
    } cases[] = {
        {kE + 375, kN + 125, 5},    // contour
        {kE + 125, kN + 125, 2.5},  // 0 to 5
        {kE + 125, kN + 625, 15},   // 10 to 20
        {kE + 1500, kN + 1500, 0},  // the cell without a tile
    };
    for (const auto& c : cases) {
        DPOINT p = {c.e, c.n};
        EXPECT_DOUBLE_EQ(c.depth, GetDepthAtPoint(&p)) << c.e << "," << c.n;
    }
    EXPECT_EQ(0, memcmp(&before, &CVLImageBounds, sizeof before));
}

TEST_F(PointTexts, ClosedOrMissingHandles)
{
    Open();
    ClEnumTextHandle h = reinterpret_cast<ClEnumTextHandle>(1);
    EXPECT_EQ(0, ClBeginEnumObjectsText(nullptr, 49.66, 9.01, 20, 1, &h));
    EXPECT_EQ(nullptr, h);
    char buf[8];
    EXPECT_EQ(0, ClEnumNextObjectText(nullptr, buf, sizeof buf));
    ClEndEnumObjectsText(nullptr);
    // Every listing gives its heap back.
    const unsigned free = ClFreeMemorySize();
    Lines(kE + 1000, kN + 1000, 200, kFine);
    MaxNamesPerTile = 100;
    Lines(kE + 1000, kN + 1000, 1000, 40);
    EXPECT_EQ(free, ClFreeMemorySize());
}

// The lifelike card: zoomed out over the lake, and on its buoys.
class ScenicPointTexts : public PointTexts {};

TEST_F(ScenicPointTexts, LakeNameAndBuoys)
{
    Open("--scenic");
    const int cx = 501000, cy = 5501000;
    MaxNamesPerTile = 100;
    EXPECT_EQ(V{"Clearwater Lake"}, Lines(cx, cy, 2500, 100));
    const V green = Lines(cx + 760, cy - 60, 25 * 3.125, 3.125);
    ASSERT_EQ(2u, green.size());
    EXPECT_NE(std::string::npos, green[0].find(" feet ")) << green[0];
    EXPECT_EQ("Green buoy", green[1]);
    const V red = Lines(cx + 1150, cy - 330, 25 * 3.125, 3.125);
    ASSERT_FALSE(red.empty());
    EXPECT_EQ("Red buoy, keep to port", red.back());
}

} // namespace
