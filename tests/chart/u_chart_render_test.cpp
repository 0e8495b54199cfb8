// A whole chart image of a card from the test card writer: the map set up as the chart
// task does it, every layer walked to the end, and the image painted.
#include "chart/u_chart_render.h"

#include "chart/u_chart_cache.h"
#include "graphics/gr_context.h"
#include "support/t_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr SINT W = 1024, H = 768;
constexpr U16 kUnpainted = 0x1234;

std::vector<int>& Layers()
{
    static std::vector<int> v;
    return v;
}
void SeenLayer(void*, UCHAR code) { Layers().push_back(code); }

class ChartRender : public ::testing::Test {
protected:
    std::string dir;
    std::vector<MAPHEADER2> headers = std::vector<MAPHEADER2>(16);
    SINT chartId = -1, maps = 0;

    void SetUp() override { Open(""); }
    void Open(const std::string& options)
    {
        if (!dir.empty())
            tsupport::RemoveTree(dir);
        dir = tsupport::MakeTempDir("chart_render");
        const std::string cmd =
            std::string(TARROW_PYTHON) + " " + TARROW_CHARTCARD_PY + " " + options + " " + dir + " > /dev/null";
        ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
        U_CHART_CACHE_vInit();
        ASSERT_FALSE(CH2_bIsError(U_CHART_RENDER_eInstallArt(PL_DISPMODE_DAY)));
        ASSERT_EQ(U_CHART_RENDER_eOpenCardFolder(dir.c_str(), &chartId, headers.data(), (SINT)headers.size(), &maps),
                  CH2_STATUS_SUCCESS);
        ASSERT_GE(maps, 1);
    }
    void TearDown() override
    {
        U_CHART_CACHE_vInit();
        tsupport::RemoveTree(dir);
    }
};

TEST_F(ChartRender, DrawsEveryLayerOfTheMap)
{
    std::vector<U16> pixels((size_t)W * H, kUnpainted);
    GR_CONTEXT gc{};
    gr_InitGC(&gc, W, H, pixels.data());
    U_CHART_RENDER_VIEW view;
    U_CHART_RENDER_vDefaultView(&view);
    view.eDetail = PL_DETAILED;
    view.pfnLayerCode = SeenLayer;
    Layers().clear();
    EXPECT_EQ(U_CHART_RENDER_eDraw(chartId, &headers[0], &view, &gc, W, H), CH2_STATUS_NO_MORE_LAYERS);
    size_t painted = 0;
    for (U16 p : pixels)
        painted += p != kUnpainted;
    EXPECT_EQ(painted, pixels.size());
    // The card's land area and depth areas are among the layers drawn.
    EXPECT_NE(std::find(Layers().begin(), Layers().end(), 62), Layers().end());
    EXPECT_NE(std::find(Layers().begin(), Layers().end(), 38), Layers().end());
}

// A point whose attribute length runs past its record is not drawn, and the draw
// says so: the caller can tell a whole image from one that lacks a feature.
TEST_F(ChartRender, AFeatureRecordPassedOverIsCounted)
{
    std::vector<U16> pixels((size_t)W * H, kUnpainted);
    GR_CONTEXT gc{};
    gr_InitGC(&gc, W, H, pixels.data());
    U_CHART_RENDER_VIEW view;
    U_CHART_RENDER_vDefaultView(&view);
    const struct {
        const char* options;
        UINT32 records;
    } cases[] = {{"", 0}, {"--defect attr-past-record", 1}, {"", 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.options);
        Open(c.options);
        EXPECT_EQ(U_CHART_RENDER_eDraw(chartId, &headers[0], &view, &gc, W, H), CH2_STATUS_NO_MORE_LAYERS);
        CH2_SKIPPED skipped{99, 99};
        U_CHART_RENDER_vGetSkipped(&skipped);
        EXPECT_EQ(skipped.ulFeatureRecords, c.records);
        EXPECT_EQ(skipped.ulAttributes, 0u);
    }
}

TEST_F(ChartRender, MapContextSetUpForTheView)
{
    U_CHART_RENDER_VIEW view;
    U_CHART_RENDER_vDefaultView(&view);
    static MAPCONTEXT2 map;
    static RESOURCECONTEXT2 res;
    ASSERT_EQ(U_CHART_RENDER_eSetUpMap(chartId, &headers[0], &view, W, H, &map, &res), CH2_STATUS_SUCCESS);
    EXPECT_EQ(map.sVideoSize.iWidth, W);
    EXPECT_EQ(map.sVideoSize.iHeight, H);
    EXPECT_EQ(map.sMapZoom.iScaling, headers[0].iMaxScale);
    EXPECT_GT(map.usNumberOfLayers, 0);
    EXPECT_GT(map.sMapView.fRange, 0.0);
    EXPECT_EQ(res.iChartDeviceId, chartId);
    EXPECT_GT(res.sLanguageDirectory.iNumOfLanguages, 0);

    // A map that cannot be drawn ends the set-up instead of dividing by zero.
    MAPHEADER2 broken = headers[0];
    broken.slResolutionX = 0;
    EXPECT_TRUE(CH2_bIsError(U_CHART_RENDER_eSetUpMap(chartId, &broken, &view, W, H, &map, &res)));
}

// A fine map (0.8 m card units) at the first power its objects are filtered
// by zoom at: the view's range lies below the card's first zoom level, and the
// map is drawn as at that level, as the unit draws it, not left blank.
TEST_F(ChartRender, AFineMapBelowTheFirstZoomLevelDrawsItsObjects)
{
    Open("--maps 3");
    ASSERT_GE(maps, 3);
    std::vector<U16> pixels((size_t)W * H, kUnpainted);
    GR_CONTEXT gc{};
    gr_InitGC(&gc, W, H, pixels.data());
    U_CHART_RENDER_VIEW view;
    U_CHART_RENDER_vDefaultView(&view);
    view.s32MapIndex = 2;
    view.bCentreGiven = TRUE;
    view.sCentre = POSITION{47.886602, 9.518174}; // the fine map's spot sounding
    view.s32Power = headers[2].sEnvLim.iMaxOvz;
    static MAPCONTEXT2 map;
    static RESOURCECONTEXT2 res;
    ASSERT_EQ(U_CHART_RENDER_eSetUpMap(chartId, &headers[2], &view, W, H, &map, &res), CH2_STATUS_SUCCESS);
    ASSERT_LT(map.sMapView.fRange, 0.088) << "the range lies at or above the first level";
    EXPECT_EQ(map.sChartView.iZoomLevel, 0);
    EXPECT_EQ(U_CHART_RENDER_eDraw(chartId, &headers[2], &view, &gc, W, H), CH2_STATUS_NO_MORE_LAYERS);
    // The sounding's figures over the plain depth area.
    const U16 plain = pixels[0];
    EXPECT_GT(std::count_if(pixels.begin(), pixels.end(), [plain](U16 p) { return p != plain; }), 10)
        << "a plain image";
}

TEST(ChartRenderFolder, FolderWithoutChartsHasNoMaps)
{
    const std::string dir = tsupport::MakeTempDir("chart_render_empty");
    U_CHART_CACHE_vInit();
    MAPHEADER2 h[2];
    SINT id = 7, n = 7;
    EXPECT_EQ(U_CHART_RENDER_eOpenCardFolder(dir.c_str(), &id, h, 2, &n), CH2_STATUS_NO_MAP_DIRECTORY);
    EXPECT_EQ(id, -1);
    EXPECT_EQ(n, 0);
    tsupport::RemoveTree(dir);
}

} // namespace
