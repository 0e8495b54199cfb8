// The chart engine's symbols and patterns, and the navigation art, once installed: every
// slot is registered with the geometry the engine expects.
#include "chartengine/plt_patterns.h"
#include "graphics/art_sets.h"
#include "graphics/gr_art.h"
#include "graphics/gr_symbol.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Checks a registered set against its expected data pointer, size, bytes per item and count.
void ExpectRegistered(const GR_SET* set, const arttest::SetCase& e)
{
    SCOPED_TRACE(e.name);
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(set->pData, e.data);
    EXPECT_EQ(set->nWidth, e.w);
    EXPECT_EQ(set->nHeight, e.h);
    EXPECT_EQ(set->nBytesPer, e.bytes);
    EXPECT_EQ(set->nCount, e.count);
}

TEST(ChartInstall, RegistersEverySymbolAndPatternSet)
{
    ASSERT_EQ(plt_InstallPatternsAndBitmaps(), GR_SUCCESS);
    for (const arttest::SetCase& e : arttest::SymbolSets())
        ExpectRegistered(gr_pGetBitmapSet(e.slot), e);
    for (const arttest::SetCase& e : arttest::PatternSets())
        ExpectRegistered(gr_pGetPatternSet(e.slot), e);
    // Slots next to the registered ones stay empty.
    EXPECT_EQ(gr_pGetBitmapSet(54), nullptr);
    EXPECT_EQ(gr_pGetPatternSet(2), nullptr);
}

TEST(ChartInstall, RegistersTheNavigationArtAsOneBitmapSets)
{
    // Each navigation bitmap slot holds a single image. The line patterns are four 8 × 8 items in
    // one pattern set.
    ASSERT_EQ(GR_ART_eInstallNavigationArt(), GR_SUCCESS);
    for (const arttest::NavCase& e : arttest::NavBitmaps()) {
        SCOPED_TRACE(e.slot);
        const GR_SET* set = gr_pGetBitmapSet(e.slot);
        ASSERT_NE(set, nullptr);
        EXPECT_EQ(set->nWidth, e.w);
        EXPECT_EQ(set->nHeight, e.h);
        EXPECT_EQ(set->nCount, 1);
    }
    const GR_SET* lines = gr_pGetPatternSet(arttest::kNavPatternSlot);
    ASSERT_NE(lines, nullptr);
    EXPECT_EQ(lines->nWidth, 8);
    EXPECT_EQ(lines->nHeight, 8);
    EXPECT_EQ(lines->nCount, 4);
}

// Drawn through the store, each set's last placeholder names its slot and index and
// shows its hot spot: the art's layout is the one the store reads.
TEST(ChartInstall, DrawnSymbolsIdentifyThemselvesOnTheSurface)
{
    ASSERT_EQ(plt_InstallPatternsAndBitmaps(), GR_SUCCESS);
    // Placeholder art is installed over the real sets, keeping the same geometry.
    ASSERT_EQ(arttest::InstallIdentityArt(), GR_SUCCESS);
    std::vector<COLOR> palette(GR_PALETTE_SIZE);
    for (SINT i = 0; i < GR_PALETTE_SIZE; i++)
        palette[i] = (COLOR)(0x0841 * (i + 1));
    ASSERT_EQ(gr_SetColorPalette(palette.data()), GR_SUCCESS);
    for (const arttest::SetCase& e : arttest::SymbolSets()) {
        SCOPED_TRACE(e.name);
        std::vector<COLOR> pixels(e.w * e.h, 0xFFFF);
        GR_CONTEXT gc;
        ASSERT_EQ(gr_InitGC(&gc, e.w, e.h, pixels.data()), GR_SUCCESS);
        // Index 7 is transparent, so pixels drawn with it keep the 0xFFFF fill.
        gr_SetTranspAttr(&gc, GR_PATTERN_ON, 7);
        gr_SetAbsPenPos(&gc, 0, 0);
        const SINT index = e.count - 1;
        ASSERT_EQ(gr_PrintBitmapWithType(&gc, e.slot, index), GR_SUCCESS);
        // Rows are stored top down, so y is counted from the bottom row.
        auto at = [&](SINT x, SINT y) { return pixels[(e.h - 1 - y) * e.w + x]; };
        int id = 0;
        // Fifteen bits are read row by row inside a one-pixel border. palette[0] is a 1 and
        // palette[15] is a 0. The low 7 bits give the slot and the rest give the index.
        for (int bit = 0; bit < 15; bit++) {
            const COLOR c = at(1 + bit % (e.w - 2), 1 + bit / (e.w - 2));
            ASSERT_TRUE(c == palette[0] || c == palette[15]) << "bit " << bit;
            id |= (c == palette[0]) << bit;
        }
        EXPECT_EQ(id & 0x7F, e.slot);
        EXPECT_EQ(id >> 7, index);
        // The hot spot from pivots[0] is marked in palette[9].
        EXPECT_EQ(at(e.pivots[0][index].px, e.pivots[0][index].py), palette[9]);
        EXPECT_EQ(at(e.w / 2, e.h - 3), 0xFFFF) << "index 7 is transparent";
    }
}

} // namespace
