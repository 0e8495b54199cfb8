// A small pane for the chart's port, tide and current symbols: its bitmap,
// graphics context and view, centred on a map point at chart scale 15 and
// about a pixel per 100 m.
#pragma once
#include <string.h>

#include "chart/t_chart_types.h"
#include "graphics/g_buffers.h"
#include "graphics/gr_context.h"

namespace chart_test {

template <S32 W, S32 H> struct SymbolsPane {
    explicit SymbolsPane(POINT ptCentreMM)
    {
        G_BUFFERS_pCreateBitmap(W, H, &bmp, au32Buf);
        memset(au32Buf, 0, sizeof au32Buf);
        nvi.pBitmap = &bmp;
        gr_InitGC(&nvi.GrContext, W, H, au32Buf);
        gr_ResetRotationContext(&nvi.RotContext);
        nvi.CenterOffset = {W / 2, H / 2};
        nvi.nWindowWidth = W;
        nvi.nWindowHeight = H;
        nvi.nChartScale = 15;
        nvi.nPixelsPerMMM = 10486;
        nvi.ptOffsetCenterMM = ptCentreMM;
    }
    SymbolsPane(const SymbolsPane&) = delete;
    U32 au32Buf[W * H / 2];
    BITMAP bmp;
    NAV_VIEW_INFO nvi{};
};

} // namespace chart_test
