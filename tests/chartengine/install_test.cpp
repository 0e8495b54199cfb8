// The chart engine's symbols and patterns, and the navigation art, once installed: every
// slot is registered with the geometry the engine expects.
#include "chartengine/plt_patterns.h"
#include "graphics/art_sets.h"
#include "graphics/gr_art.h"
#include "graphics/gr_symbol.h"

#include <gtest/gtest.h>

namespace {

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
    EXPECT_EQ(gr_pGetBitmapSet(54), nullptr);
    EXPECT_EQ(gr_pGetPatternSet(2), nullptr);
}

TEST(ChartInstall, RegistersTheNavigationArtAsOneBitmapSets)
{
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

} // namespace
