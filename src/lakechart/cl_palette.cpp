/*
 * Keeps palettes of at most CL_PALETTE_SIZE exact colours that grow as colours are asked for, plus
 * a map from source indices to destination indices for one copy. PaletteColorIndexGet looks in the
 * map first and otherwise calls PaletteColorAdd, which searches and then appends. A map must
 * therefore be initialised and used with one palette for the whole copy.
 */
#include "lakechart/cl_palette.h"

#include <string.h>

void PaletteClear(ClPalette* palette)
{
    memset(palette, 0, sizeof *palette);
}

void PaletteCopy(ClPalette* dst, const ClPalette* src)
{
    if (dst != src)
        memcpy(dst, src, sizeof *dst);
}

int PaletteColorAdd(ClPalette* palette, uint32_t rgb, int* index)
{
    int n = palette->nColorCount;
    // A count outside 0..CL_PALETTE_SIZE is clamped and written back, so -3 becomes 0 and the
    // search never reads past colors.
    if (n < 0 || n > CL_PALETTE_SIZE)
        n = palette->nColorCount = n < 0 ? 0 : CL_PALETTE_SIZE;
    for (int i = 0; i < n; i++)
        if (PaletteColorRgb(palette->colors[i]) == rgb) {
            *index = i;
            return 1;
        }
    if (n >= CL_PALETTE_SIZE) {
        *index = 0;
        return 0;
    }
    palette->colors[n] = {(uint8_t)rgb, (uint8_t)(rgb >> 8), (uint8_t)(rgb >> 16)};
    palette->nColorCount = n + 1;
    *index = n;
    return 1;
}

void PaletteMapInit(PaletteMap* map)
{
    memset(map, 0, sizeof *map);
}

int PaletteColorIndexGet(ClPalette* palette, PaletteMap* map, uint32_t rgb, int sourceIndex, uint8_t* pixel)
{
    const uint8_t s = (uint8_t)sourceIndex;
    // Source index s is bit s & 31 of word s >> 5, so 70 is bit 6 of word 2.
    const uint32_t bit = 1u << (s & 31);
    if (map->aMapped[s >> 5] & bit) {
        *pixel = map->aIndex[s];
        return 1;
    }
    int index;
    if (!PaletteColorAdd(palette, rgb, &index))
        return 0;
    map->aIndex[s] = (uint8_t)index;
    map->aMapped[s >> 5] |= bit;
    *pixel = (uint8_t)index;
    return 1;
}

void PaletteCopyFromRgbQuad(ClPalette* palette, const CL_RGBQUAD* quads, int count)
{
    if (count > CL_PALETTE_SIZE)
        count = CL_PALETTE_SIZE;
    if (count < 0)
        count = 0;
    for (int i = 0; i < count; i++)
        palette->colors[i] = {quads[i].rgbRed, quads[i].rgbGreen, quads[i].rgbBlue};
    palette->nColorCount = count;
}

void PaletteCopyToRgbQuad(CL_RGBQUAD* quads, int count, const ClPalette* palette)
{
    const int n = count < palette->nColorCount ? count : palette->nColorCount;
    for (int i = 0; i < n; i++)
        quads[i] = {palette->colors[i].ucBlue, palette->colors[i].ucGreen, palette->colors[i].ucRed, 0};
}
