// A chart view over a written base-map set, drawn into a 1024x768 bitmap the
// test owns, with the traces of the draw captured.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "basemap/zuz_map_units.h"
#include "basemap/zuz_quillon_render.h"
#include "geo/gr_rotate.h"
#include "graphics/gfx_canvas.h"
#include "zuz_fixture_support.h"

namespace zuztest {

constexpr int kViewWidth = 1024, kViewHeight = 768;
constexpr COLOR kNoTileColor = 0xFBE0; // system colour-table entry 37

struct DrawView {
    gfxtest::Canvas canvas{kViewWidth, kViewHeight, 0x1234};
    U_CHART_GENERIC_ChartInstance_VBTestChartData inst;
    std::string theme = "Small-Icons_Small-Text_Day";
    std::string output; // standard output of the last Draw

    explicit DrawView(ZuzFileH handle)
    {
        std::memset(&inst, 0, sizeof(inst));
        inst.zuzFile = handle;
        inst.CenterOffset = {kViewWidth / 2, kViewHeight / 2};
        inst.Bitmap.iWidth = kViewWidth;
        inst.Bitmap.iHeight = kViewHeight;
        gr_ResetRotationContext(&inst.RotContext);
        inst.bSpotSoundingVisible = TRUE;
    }
    ~DrawView() { ZuzFile_FreeLists(&inst); }

    void Center(double lat, double lon)
    {
        POSITION pos = {lat, lon};
        Quillon::fnv_DegrToMeter(&pos, &inst.ptCenterMM);
    }
    void Rotate(double degrees) { gr_SetRotationAngle(&inst.RotContext, degrees); }

    // Boundaries and draw, as the chart display runs them; the items of an
    // earlier draw are released first.
    void Draw()
    {
        ZuzFile_FreeLists(&inst);
        inst.themeName = theme.data();
        testing::internal::CaptureStdout();
        ZuzFile_FindBoundaries(&inst);
        ZuzFile_DrawPolygonsAndLines(&inst, &canvas.bm);
        std::fflush(stdout);
        output = testing::internal::GetCapturedStdout();
    }

    COLOR At(int x, int y) const { return canvas.At(x, y); }
    // Pixels of the whole view in one colour.
    int CountOf(COLOR c) const
    {
        int n = 0;
        for (int y = 0; y < kViewHeight; y++)
            for (int x = 0; x < kViewWidth; x++)
                n += canvas.At(x, y) == c;
        return n;
    }
};

} // namespace zuztest
