/*
 * Tests the 256-entry chart palette. PaletteColorAdd hands back the first entry equal to the
 * colour, or appends a new one, and refuses a new colour once all 256 are taken.
 * PaletteColorIndexGet keeps the entry it chose for each source index in a PaletteMap and reuses
 * it without looking at the palette again. The RGB-quad copies fill the colour fields by name,
 * write the reserved byte as 0 and handle only as many entries as the palette counts.
 */
#include <gtest/gtest.h>

#include <string.h>

#include "lakechart/cl_palette.h"

namespace {

TEST(LakePalette, AddFindsTheFirstEqualAndRefusesThe257th)
{
    ClPalette p;
    PaletteClear(&p);
    int index = -1;
    EXPECT_EQ(PaletteColorAdd(&p, PaletteRgb(1, 2, 3), &index), 1);
    EXPECT_EQ(index, 0);
    EXPECT_EQ(PaletteColorAdd(&p, PaletteRgb(4, 5, 6), &index), 1);
    EXPECT_EQ(index, 1);
    EXPECT_EQ(PaletteColorAdd(&p, PaletteRgb(1, 2, 3), &index), 1);
    EXPECT_EQ(index, 0);
    EXPECT_EQ(p.nColorCount, 2);
    EXPECT_EQ(p.colors[1].ucRed, 4);
    EXPECT_EQ(p.colors[1].ucBlue, 6);
    // Entries 2 to 255 get distinct colours (red i, blue 99), so the palette holds exactly 256
    // after the loop.
    for (int i = 2; i < 256; i++)
        ASSERT_EQ(PaletteColorAdd(&p, PaletteRgb((uint8_t)i, 0, 99), &index), 1);
    EXPECT_EQ(p.nColorCount, 256);
    index = 7;
    // Full and the colour is new: the result is 0, and index is reset to 0 rather than left at 7.
    EXPECT_EQ(PaletteColorAdd(&p, PaletteRgb(200, 200, 200), &index), 0);
    EXPECT_EQ(index, 0);
    // Colour (9, 0, 99) was appended when i was 9, so a full palette still finds it at entry 9.
    EXPECT_EQ(PaletteColorAdd(&p, PaletteRgb(9, 0, 99), &index), 1); // present: still found
    EXPECT_EQ(index, 9);
}

TEST(LakePalette, MappedSourceIndexIsReusedWithoutSearching)
{
    ClPalette p;
    PaletteClear(&p);
    PaletteMap map;
    PaletteMapInit(&map);
    uint8_t px = 0;
    ASSERT_EQ(PaletteColorIndexGet(&p, &map, PaletteRgb(10, 20, 30), 7, &px), 1);
    EXPECT_EQ(px, 0);
    // The palette entry changes; source index 7 still maps to 0 in this copy.
    p.colors[0] = {1, 1, 1};
    ASSERT_EQ(PaletteColorIndexGet(&p, &map, PaletteRgb(10, 20, 30), 7, &px), 1);
    EXPECT_EQ(px, 0);
    // Another source index with that colour gets its own search.
    ASSERT_EQ(PaletteColorIndexGet(&p, &map, PaletteRgb(10, 20, 30), 8, &px), 1);
    EXPECT_EQ(px, 1);
    // After the edit, entry 0 holds (1, 1, 1), so the search for source 255 lands there.
    ASSERT_EQ(PaletteColorIndexGet(&p, &map, PaletteRgb(1, 1, 1), 255, &px), 1);
    EXPECT_EQ(px, 0);

    // Full palette and a new colour: refused, the pixel as it was.
    for (int i = p.nColorCount; i < 256; i++) {
        int idx;
        PaletteColorAdd(&p, PaletteRgb((uint8_t)i, 7, 7), &idx);
    }
    px = 123;
    EXPECT_EQ(PaletteColorIndexGet(&p, &map, PaletteRgb(250, 250, 250), 9, &px), 0);
    EXPECT_EQ(px, 123);
}

TEST(LakePalette, QuadCopies)
{
    CL_RGBQUAD quads[300];
    // There are 300 quads, 44 more than a palette can take, so the copy must stop at 256.
    for (int i = 0; i < 300; i++)
        quads[i] = {(uint8_t)i, (uint8_t)(i + 1), (uint8_t)(i + 2), 9};
    ClPalette p;
    PaletteClear(&p);
    PaletteCopyFromRgbQuad(&p, quads, 300);
    EXPECT_EQ(p.nColorCount, 256);
    EXPECT_EQ(p.colors[5].ucRed, 7);
    EXPECT_EQ(p.colors[5].ucGreen, 6);
    EXPECT_EQ(p.colors[5].ucBlue, 5);
    PaletteCopyFromRgbQuad(&p, quads, 3);
    EXPECT_EQ(p.nColorCount, 3);

    CL_RGBQUAD out[5];
    // The 0xEE fill shows which quads the copy left alone.
    memset(out, 0xEE, sizeof out);
    PaletteCopyToRgbQuad(out, 5, &p);
    EXPECT_EQ(out[2].rgbBlue, 2);
    EXPECT_EQ(out[2].rgbRed, 4);
    EXPECT_EQ(out[2].rgbReserved, 0);
    EXPECT_EQ(out[3].rgbBlue, 0xEE); // beyond the palette's colours: untouched

    ClPalette q;
    PaletteCopy(&q, &p);
    EXPECT_EQ(q.nColorCount, 3);
    // The comparison spans the whole struct, so entries past nColorCount must match as well.
    EXPECT_EQ(memcmp(&q, &p, sizeof q), 0);
}

} // namespace
