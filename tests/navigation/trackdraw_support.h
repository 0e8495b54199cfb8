// Test support for the navigation drawing: a small chart pane over a real
// bitmap, with a north-up view whose reference pixel is the centre, and a
// palette whose entries are all distinct so a pixel tells what drew it.
#pragma once
#include <string.h>

#include <vector>

#include "chart/t_chart_types.h"
#include "geo/gr_rotate.h"
#include "graphics/g_buffers.h"
#include "graphics/g_color.h"
#include "graphics/gr_art.h"
#include "graphics/gr_context.h"

namespace navdraw {

// Palette index i is colour-table entry 148 + i; every entry gets its own
// colour, none of them black (the empty bitmap) or the stored routes' grey.
inline void InstallDistinctColours()
{
    COLOR* ct = gCOLOR_pcolColorTable;
    for (U32 i = 1; i < 256; i++)
        ct[i] = (COLOR)(0x0800u + i * 0x41u);
    gr_SetColorPalette(ct + 148);
}

inline COLOR Palette(U32 i) { return gCOLOR_pcolColorTable[148 + i]; }
inline COLOR Entry(U32 i) { return gCOLOR_pcolColorTable[i]; }

// A pane of w x h pixels centred on ptCenterMM, nPixelsPerMMM pixels per 2^20
// map metres (the default: one pixel per map metre).
struct Pane {
    S32 w, h;
    std::vector<U32> buf;
    BITMAP bmp{};
    NAV_VIEW_INFO nvi{};

    Pane(S32 width, S32 height, POINT ptCenterMM, S32 nPixelsPerMMM = 1 << 20)
        : w(width), h(height), buf((size_t)(width + 1) * (height + 1) / 2 + 1, 0u)
    {
        G_BUFFERS_pCreateBitmap((U32)w, (U32)h, &bmp, buf.data());
        nvi.pBitmap = &bmp;
        gr_InitGC(&nvi.GrContext, w, h, buf.data());
        gr_ResetRotationContext(&nvi.RotContext);
        nvi.ptCenterMM = ptCenterMM;
        nvi.ptBoatMM = ptCenterMM;
        nvi.CenterOffset = POINT{w / 2, h / 2};
        nvi.nWindowWidth = w;
        nvi.nWindowHeight = h;
        nvi.nChartScale = 17;
        nvi.nPixelsPerMMM = nPixelsPerMMM;
    }
    Pane(const Pane&) = delete;
    Pane& operator=(const Pane&) = delete;

    void Clear() { std::fill(buf.begin(), buf.end(), 0u); }
    // Pixel (x, y), y up; black outside the bitmap.
    COLOR At(S32 x, S32 y) const
    {
        if (x < 0 || y < 0 || x >= w || y >= h)
            return 0;
        return *G_BITMAP_pcolLogical(&bmp, x, y);
    }
    // The pixel of a map point at offset (dx, dy) from the centre, at one
    // pixel per map metre.
    COLOR AtOffset(S32 dx, S32 dy) const { return At(w / 2 + dx, h / 2 + dy); }
    // A map point at offset (dx, dy) from the centre.
    POINT Map(S32 dx, S32 dy) const { return POINT{nvi.ptCenterMM.x + dx, nvi.ptCenterMM.y + dy}; }
    S32 Count(COLOR c) const
    {
        S32 n = 0;
        for (S32 y = 0; y < h; y++)
            for (S32 x = 0; x < w; x++)
                n += At(x, y) == c;
        return n;
    }
    S32 Drawn() const
    {
        S32 n = 0;
        for (S32 y = 0; y < h; y++)
            for (S32 x = 0; x < w; x++)
                n += At(x, y) != 0;
        return n;
    }
};

} // namespace navdraw
