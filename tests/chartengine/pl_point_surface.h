// A small chart-area surface for presenter tests: the art's fonts and symbol sets
// installed, a palette whose index i is a distinct colour (0 black, paper white), and
// helpers to read back which symbol was printed where.
#pragma once
#include "chartengine/plt_patterns.h"
#include "graphics/art_sets.h"
#include "graphics/gr_art.h"
#include "graphics/gr_font.h"
#include "graphics/gr_symbol.h"

#include <gtest/gtest.h>

#include <vector>

namespace plsurf {

constexpr COLOR kPaper = 0xFFFF;

inline const std::vector<COLOR>& Palette()
{
    static const std::vector<COLOR> p = [] {
        std::vector<COLOR> v(GR_PALETTE_SIZE);
        for (SINT i = 0; i < GR_PALETTE_SIZE; i++)
            v[i] = (COLOR)(0x0841 * i);
        return v;
    }();
    return p;
}

inline void InstallArt()
{
    const GR_FONT* fonts[GR_FONT_SLOTS] = {&GR_ART_sFontRudiraras06x09,       &GR_ART_sFontRudiraras06x11,
                                           &GR_ART_sFontRudiraras09x15,       &GR_ART_sFontRudiraras12x17_OldEy,
                                           &GR_ART_sFontRudiraras12x21_OldEy, &GR_ART_sFontRudiraras18x29_OldEy};
    for (SINT i = 0; i < GR_FONT_SLOTS; i++)
        ASSERT_EQ(gr_AddFont(i, fonts[i]), GR_SUCCESS);
    ASSERT_EQ(plt_InstallPatternsAndBitmaps(), GR_SUCCESS);
    ASSERT_EQ(arttest::InstallIdentityArt(), GR_SUCCESS); // symbols read back by their strips
    ASSERT_EQ(gr_SetColorPalette(Palette().data()), GR_SUCCESS);
}

struct Surface {
    SINT w, h;
    std::vector<COLOR> px;
    GR_CONTEXT gc{};
    Surface(SINT width, SINT height) : w(width), h(height), px(width * height, kPaper)
    {
        EXPECT_EQ(gr_InitGC(&gc, w, h, px.data()), GR_SUCCESS);
        // As the point layer leaves it: index 7 of symbols and text grounds not drawn.
        gr_SetTranspAttr(&gc, GR_PATTERN_ON, 7);
    }
    COLOR at(SINT x, SINT y) const { return px[(h - 1 - y) * w + x]; }
    bool Blank() const
    {
        for (COLOR c : px)
            if (c != kPaper)
                return false;
        return true;
    }
    // Prints a text in a font with its first cell's bottom-left corner at (x, y).
    void Text(SINT font, SINT x, SINT y, const char* s, WL_COLOR colour = 0)
    {
        gr_SetColor(&gc, colour);
        gr_SetFontType(&gc, font);
        gr_SetAbsPenPos(&gc, x, y);
        gr_PrintString(&gc, (const U8*)s);
    }
};

// A symbol found on a surface: its set's frame corner (bottom-left), slot and index as
// read from the identification strip.
struct Found {
    SINT x, y, slot, index;
};

// Reads the identification strip of a symbol of the set (w x h) whose bottom-left corner
// is at (x, y); -1 when the pixels there are not a strip.
inline SINT ReadId(const Surface& s, SINT x, SINT y, SINT w)
{
    const COLOR one = Palette()[0], zero = Palette()[15];
    SINT id = 0;
    for (SINT bit = 0; bit < 15; bit++) {
        const SINT px = x + 1 + bit % (w - 2), py = y + 1 + bit / (w - 2);
        if (px < 0 || py < 0 || px >= s.w || py >= s.h)
            return -1;
        const COLOR c = s.at(px, py);
        if (c != one && c != zero)
            return -1;
        id |= (c == one) << bit;
    }
    return id;
}

// Every symbol of the set in slot whose strip is fully on the surface, by scanning for
// its identification strip with the set's own slot in it.
inline std::vector<Found> FindSymbols(const Surface& s, SINT slot)
{
    std::vector<Found> out;
    const GR_SET* set = gr_pGetBitmapSet(slot);
    if (!set)
        return out;
    for (SINT y = -1; y + 2 < s.h; y++)
        for (SINT x = -1; x + 2 < s.w; x++) {
            const SINT id = ReadId(s, x, y, set->nWidth);
            if (id >= 0 && (id & 0x7F) == slot && s.at(x + 1, y + 1) != kPaper)
                out.push_back({x, y, id & 0x7F, id >> 7});
        }
    return out;
}

} // namespace plsurf
