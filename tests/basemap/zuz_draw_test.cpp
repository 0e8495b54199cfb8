// Whole draws of written base-map sets: frame and tile backgrounds, areas,
// lines, render items, hiding, the meridian, rotation and damaged sets.
#include <gtest/gtest.h>

#include <memory>

#include "basemap/zuz_quillon_interface.h"
#include "basemap/zuz_quillon_render.h"
#include "zuz_draw_support.h"

using namespace zuztest;

namespace {

struct OpenSet {
    TempDir dir{"zuzdraw"};
    ZuzFileH handle = nullptr;
    explicit OpenSet(const std::string& flags = "")
    {
        if (!WriteZuzSet(dir.path, flags))
            return;
        std::string base = dir.File("zadadar.zuz");
        testing::internal::CaptureStdout();
        handle = ZuzFile_Open(base.data());
        testing::internal::GetCapturedStdout();
    }
    ~OpenSet() { ZuzFile_Close(handle); }
};

// A set without tiles or themes: the view keeps the frame colour, no items.
TEST(ZuzDraw, NoTilesLeavesTheFrameColourAndNoItems)
{
    OpenSet set;
    ASSERT_NE(nullptr, set.handle);
    DrawView view(set.handle);
    view.inst.nPixelsPerMMM = 4096;
    view.Center(59.4, 10.6);
    view.Draw();
    EXPECT_EQ(kViewWidth * kViewHeight, view.CountOf(kNoTileColor));
    EXPECT_EQ(nullptr, view.inst.renderItems);
    EXPECT_EQ(0u, view.inst.nRenderItemCount);
    EXPECT_NE(std::string::npos, view.output.find("ZuzFile_FindBoundaries ptCenterQMM x,y: "));
    EXPECT_NE(std::string::npos, view.output.find("ZuzFile_FindBoundaries bottomRightQMM x,y: "));
}

TEST(ZuzDraw, NullFileOrBitmapTouchesNothing)
{
    DrawView view(nullptr);
    view.inst.nRenderItemCount = 7; // a list the caller has not released
    ZuzFile_DrawPolygonsAndLines(&view.inst, &view.canvas.bm);
    EXPECT_EQ(7u, view.inst.nRenderItemCount);
    EXPECT_EQ(0x1234, view.At(0, 0));
    OpenSet set;
    view.inst.zuzFile = set.handle;
    ZuzFile_DrawPolygonsAndLines(&view.inst, nullptr);
    EXPECT_EQ(7u, view.inst.nRenderItemCount);
    view.inst.nRenderItemCount = 0;
}

} // namespace
