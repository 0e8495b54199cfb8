// The render entries that need no file set: view boundaries, the frame fill,
// the render-item list and its release.
#include "basemap/zuz_quillon_render.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "basemap/zuz_map_units.h"
#include "basemap/zuz_quillon_query.h"
#include "basemap/zuz_render_items.h"
#include "basemap/zuz_types.h"
#include "graphics/gfx_canvas.h"

using namespace Quillon;

namespace {

// Tests the render entry points that need no file set. ZuzFile_FindBoundaries turns a view centre,
// scale and bitmap size into edges in map metres and Vantelo units, plus degree-per-span scales,
// and prints a trace that BoundariesOutput captures. The file also tests ZuzFile_FillFramebuffer
// and the render and query item lists handled by ZuzFile_NewRenderItem, ZuzFile_FreeLists and
// ZuzFile_FreeChartInfo. ViewAt zeroes an instance and sets its centre, scale and bitmap size.
// Expected Vantelo values and degree spans come from calling ZuzFile_QuillonMMToVanteloMM and
// fnv_MeterToDegr directly on the same points.
U_CHART_GENERIC_ChartInstance_VBTestChartData ViewAt(S32 x, S32 y, S32 pixelsPerMMM, int w = 1024, int h = 768)
{
    U_CHART_GENERIC_ChartInstance_VBTestChartData inst;
    std::memset(&inst, 0, sizeof(inst));
    inst.ptCenterMM = {x, y};
    inst.nPixelsPerMMM = pixelsPerMMM;
    inst.Bitmap.iWidth = w;
    inst.Bitmap.iHeight = h;
    return inst;
}

std::string BoundariesOutput(U_CHART_GENERIC_ChartInstance_VBTestChartData* inst, BOOLEAN* result)
{
    testing::internal::CaptureStdout();
    *result = ZuzFile_FindBoundaries(inst);
    // The flush pushes any buffered stdout text into the capture before it is read back.
    std::fflush(stdout);
    return testing::internal::GetCapturedStdout();
}

TEST(ZuzFindBoundaries, FiveLinesEdgesAndScales)
{
    auto inst = ViewAt(1000000, 5591388, 4096);
    BOOLEAN ok = FALSE;
    std::string out = BoundariesOutput(&inst, &ok);
    ASSERT_TRUE(ok);
    // Half the view: 1024 / 4096 x 2^19 = 131072 wide, 768 / 4096 x 2^19 = 98304 high.
    EXPECT_EQ("ZuzFile_FindBoundaries ptCenterQMM x,y: 1000000, 5591388\n"
              "ZuzFile_FindBoundaries topLeftQMM x,y: 868928, 5689692\n"
              "ZuzFile_FindBoundaries topRightQMM x,y: 1131072, 5689692\n"
              "ZuzFile_FindBoundaries bottomLeftQMM x,y: 868928, 5493084\n"
              "ZuzFile_FindBoundaries bottomRightQMM x,y: 1131072, 5493084\n",
              out);
    // The edges are the centre plus or minus the half sizes: 1000000 - 131072 = 868928 and 5591388
    // + 98304 = 5689692.
    EXPECT_EQ(868928, inst.nLeftEdgeMM);
    EXPECT_EQ(1131072, inst.nRightEdgeMM);
    EXPECT_EQ(5689692, inst.nTopEdgeMM);
    EXPECT_EQ(5493084, inst.nBottomEdgeMM);
    EXPECT_EQ(1000000, inst.nCenterXMM);
    EXPECT_EQ(5591388, inst.nCenterYMM);

    POINT center = {1000000, 5591388}, topLeft = {868928, 5689692}, bottomRight = {1131072, 5493084}, v;
    ASSERT_TRUE(ZuzFile_QuillonMMToVanteloMM(&center, &v).ok());
    EXPECT_EQ(v.x, inst.nCenterXVanteloMM);
    EXPECT_EQ(v.y, inst.nCenterYVanteloMM);
    ASSERT_TRUE(ZuzFile_QuillonMMToVanteloMM(&topLeft, &v).ok());
    EXPECT_EQ(v.x, inst.nLeftEdgeVanteloMM);
    EXPECT_EQ(v.y, inst.nTopEdgeVanteloMM);
    ASSERT_TRUE(ZuzFile_QuillonMMToVanteloMM(&bottomRight, &v).ok());
    EXPECT_EQ(v.x, inst.nRightEdgeVanteloMM);
    EXPECT_EQ(v.y, inst.nBottomEdgeVanteloMM);
    // The one-pixel scale test below expects this same factor alone, so the Vantelo scale is the
    // view scale times a constant.
    EXPECT_DOUBLE_EQ(4096 * 0.9537118465272584, inst.pixelsPerVanteloMMM);

    // The offset centre lies 2^20 metres towards the equator and the meridian.
    POINT off = {1000000 - 1048576, 5591388 - 1048576};
    POSITION a, b;
    ASSERT_EQ(kZuzUnitsOk, fnv_MeterToDegr(&center, &a));
    ASSERT_EQ(kZuzUnitsOk, fnv_MeterToDegr(&off, &b));
    // For a centre above zero, the degree spans are measured from the offset centre up to the
    // centre.
    EXPECT_DOUBLE_EQ(a.lat - b.lat, inst.fLatitudePerMMM);
    EXPECT_DOUBLE_EQ(a.lon - b.lon, inst.fLongitudePerMMM);
}

TEST(ZuzFindBoundaries, ScaleOneAndCentresAtOrBelowZero)
{
    // A one-pixel view keeps the edges within the world at one pixel per 2^20 metres.
    auto inst = ViewAt(0, -1000, 1, 1, 1);
    BOOLEAN ok = FALSE;
    BoundariesOutput(&inst, &ok);
    ASSERT_TRUE(ok);
    EXPECT_DOUBLE_EQ(0.9537118465272584, inst.pixelsPerVanteloMMM);
    // x <= 0 and y <= 0 move the offset centre up by 2^20: the spans stay positive.
    POINT center = {0, -1000}, off = {1048576, 1047576};
    POSITION a, b;
    ASSERT_EQ(kZuzUnitsOk, fnv_MeterToDegr(&center, &a));
    ASSERT_EQ(kZuzUnitsOk, fnv_MeterToDegr(&off, &b));
    EXPECT_DOUBLE_EQ(b.lat - a.lat, inst.fLatitudePerMMM);
    EXPECT_DOUBLE_EQ(b.lon - a.lon, inst.fLongitudePerMMM);
    EXPECT_GT(inst.fLongitudePerMMM, 0.0);
}

TEST(ZuzFindBoundaries, EdgesBeyondTheMeridianAreClampedToTheWorld)
{
    // The right edge would be 20,000,000 + 131,072 = 20,131,072 and is clamped to 20,038,300,
    // while the left edge keeps its plain value; the western view mirrors this.
    auto inst = ViewAt(20000000, 0, 4096);
    BOOLEAN ok = FALSE;
    BoundariesOutput(&inst, &ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ(20038300, inst.nRightEdgeMM);
    EXPECT_EQ(20000000 - 131072, inst.nLeftEdgeMM);
    inst = ViewAt(-20000000, 0, 4096);
    BoundariesOutput(&inst, &ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ(-20038300, inst.nLeftEdgeMM);
}

// A view reaching past the 79.9 degrees the map metres convert back from is
// bounded by its part within them, north and south.
TEST(ZuzFindBoundaries, EdgesPastTheConvertibleLatitudesAreHeldAtThem)
{
    // Half the view is 98304 high.
    struct Case {
        // The bottoms equal centre ∓ 98304 (15,301,696), but the tops stop at 15,433,198 instead
        // of 15,498,304, held where the conversion still works; the southern case mirrors it.
        S32 centre, top, bottom;
    } cases[] = {{15400000, 15433198, 15301696}, {-15400000, -15301696, -15433198}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.centre);
        auto inst = ViewAt(1000000, c.centre, 4096);
        BOOLEAN ok = FALSE;
        const std::string out = BoundariesOutput(&inst, &ok);
        ASSERT_TRUE(ok) << out;
        EXPECT_EQ(c.top, inst.nTopEdgeMM);
        EXPECT_EQ(c.bottom, inst.nBottomEdgeMM);
        EXPECT_EQ(c.centre, inst.nCenterYMM);
    }
}

// A failed call keeps every field of the previous one and says why.
TEST(ZuzFindBoundaries, FailureKeepsThePreviousFields)
{
    auto inst = ViewAt(1000000, 5591388, 4096);
    BOOLEAN ok = FALSE;
    BoundariesOutput(&inst, &ok);
    ASSERT_TRUE(ok);
    // A full copy of the last successful result, to compare against after each refused call.
    auto before = inst;

    struct Case {
        const char* name;
        S32 y;
        S32 scale;
        const char* expectedOutput;
    } cases[] = {
        // The centre lies beyond the 79.9 degrees the map metres convert back from.
        {"centre beyond the convertible latitude", 15500000, 4096,
         "ZuzFile_FindBoundaries ptCenterQMM x,y: 1000000, 15500000\n"
         "QuillonMM To VanteloMM ERRORCODE = 8193\n"
         "ZuzFile_FindBoundaries: Can't convert QuillonMM to VanteloMM\n"},
        {"zero scale", 0, 0, "ZuzFile_FindBoundaries: scale 0 refused\n"},
        {"negative scale", 0, -5, "ZuzFile_FindBoundaries: scale -5 refused\n"},
    };
    // Each case changes only the centre's y and the scale on top of the good view, so whatever is
    // refused is that pair alone.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        inst.ptCenterMM.y = c.y;
        inst.nPixelsPerMMM = c.scale;
        EXPECT_EQ(c.expectedOutput, BoundariesOutput(&inst, &ok));
        EXPECT_FALSE(ok);
        EXPECT_EQ(before.nTopEdgeMM, inst.nTopEdgeMM);
        EXPECT_EQ(before.nCenterYMM, inst.nCenterYMM);
        EXPECT_EQ(before.nCenterYVanteloMM, inst.nCenterYVanteloMM);
        EXPECT_EQ(before.nLeftEdgeVanteloMM, inst.nLeftEdgeVanteloMM);
        EXPECT_EQ(before.pixelsPerVanteloMMM, inst.pixelsPerVanteloMMM);
        EXPECT_EQ(before.fLatitudePerMMM, inst.fLatitudePerMMM);
    }
}

TEST(ZuzFillFramebuffer, FillsEveryPixel)
{
    // The odd 37 x 21 size and the 0x0000 start mean a fill that stops short at the end of a row
    // or column leaves a pixel that fails.
    gfxtest::Canvas canvas(37, 21, 0x0000);
    ZUZ_BITMAP z = {reinterpret_cast<U8*>(canvas.bm.pBuffer), (int)canvas.bm.__u32PixelWidthOfBuffer,
                    canvas.bm.pixels_high_full_screen, 2};
    ZuzFile_FillFramebuffer(0xFBE0, &z);
    for (int y = 0; y < 21; y++)
        for (int x = 0; x < 37; x++)
            ASSERT_EQ(0xFBE0, canvas.At(x, y)) << x << "," << y;
}

// Items come from one array that grows by doubling, not one reallocation per item.
TEST(ZuzRenderItems, ListGrowsGeometricallyAndFreesEverything)
{
    U_CHART_GENERIC_ChartInstance_VBTestChartData inst;
    std::memset(&inst, 0, sizeof(inst));
    int moves = 0;
    VanteloRenderItem* last = nullptr;
    // Each item gets heap members that FreeLists must release. moves counts how often the array
    // changes address; doubling from 16 to 8192 allows at most 10 moves for 5000 items.
    for (int i = 0; i < 5000; i++) {
        VanteloRenderItem* item = ZuzFile_NewRenderItem(&inst.renderItems, &inst.nRenderItemCount);
        ASSERT_NE(nullptr, item);
        // New items must come back zeroed, even after the array has moved.
        EXPECT_EQ(0u, item->nPoints);
        EXPECT_EQ(nullptr, item->text);
        item->ptLocationBitmap = static_cast<POINT*>(std::malloc(sizeof(POINT)));
        item->ptLocationBitmap->x = i;
        if (i % 3 == 0)
            item->text = strdup("Buoy");
        if (i % 5 == 0)
            item->depth = static_cast<float*>(std::malloc(sizeof(float)));
        if (inst.renderItems != last) {
            moves++;
            last = inst.renderItems;
        }
    }
    EXPECT_EQ(5000u, inst.nRenderItemCount);
    EXPECT_LE(moves, 10); // 16, 32, ... 8192
    // The contents must survive every move of the array.
    for (int i = 0; i < 5000; i++)
        ASSERT_EQ(i, inst.renderItems[i].ptLocationBitmap->x);

    // One zeroed query item and one with strdup'd strings, so FreeLists must release both empty
    // and filled items.
    inst.queryItems = static_cast<VanteloQueryItem*>(std::calloc(2, sizeof(VanteloQueryItem)));
    inst.nQueryItemCount = 2;
    inst.queryItems[1].resultType = strdup("Buoy");
    inst.queryItems[1].nAttributeCount = 1;
    inst.queryItems[1].attributes =
        static_cast<VanteloQueryItemAttribute*>(std::calloc(1, sizeof(VanteloQueryItemAttribute)));
    inst.queryItems[1].attributes[0].title = strdup("Name");

    ZuzFile_FreeLists(&inst); // the leak checker of the sanitiser build sees the rest
    EXPECT_EQ(nullptr, inst.renderItems);
    EXPECT_EQ(0u, inst.nRenderItemCount);
    EXPECT_EQ(nullptr, inst.queryItems);
    EXPECT_EQ(0u, inst.nQueryItemCount);
    // A second call on emptied lists must leave them null.
    ZuzFile_FreeLists(&inst);
    EXPECT_EQ(nullptr, inst.renderItems);

    // Without an array the count is left alone; a list of query items only is released.
    inst.nRenderItemCount = 3;
    ZuzFile_FreeChartInfo(&inst);
    ZuzFile_FreeLists(&inst);
    EXPECT_EQ(3u, inst.nRenderItemCount);
}

} // namespace
