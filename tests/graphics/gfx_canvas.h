// A small bitmap over a test-owned buffer, with logical read-back helpers.
#pragma once
#include "graphics/g_bitmap.h"

#include <set>
#include <utility>
#include <vector>

namespace gfxtest {

using Pixels = std::set<std::pair<int, int>>;

struct Canvas {
    std::vector<U32> words;
    BITMAP bm{};
    COLOR background;

    Canvas(U32 w, U32 h, COLOR bg = 0xFFFF) : background(bg)
    {
        U32 stride = (w + 1) & ~1u, rows = (h + 1) & ~1u;
        words.assign(stride * rows / 2, (U32)bg | ((U32)bg << 16));
        G_BUFFERS_pCreateBitmap(w, h, &bm, words.data());
    }
    void Clip(PIXEL left, PIXEL bottom, PIXEL right, PIXEL top)
    {
        bm.s32ClipLeft = left;
        bm.s32ClipBottom = bottom;
        bm.s32ClipRight = right;
        bm.s32ClipTop = top;
    }
    COLOR At(int x, int y) const { return *G_BITMAP_pcolLogical(&bm, x, y); }
    // Logical pixels that differ from the background.
    Pixels Changed() const
    {
        Pixels out;
        for (int y = 0; y < (int)bm.__u32PixelHeightOfBuffer; y++)
            for (int x = 0; x < (int)bm.__u32PixelWidthOfBuffer; x++)
                if (*G_BITMAP_pcolPhysical(&bm, x, y) != background)
                    out.insert({x, bm.pixels_high_full_screen - y - 1});
        return out;
    }
    // Every pixel a different colour, so a stray or missing write shows.
    void Shade()
    {
        COLOR* p = reinterpret_cast<COLOR*>(words.data());
        for (size_t i = 0; i < words.size() * 2; i++)
            p[i] = (COLOR)(i * 0x9E37u + 0x1234u);
    }
};

} // namespace gfxtest
