// The library's palettes: up to 256 exact colours grown on demand, and the
// map from a source image's colour indices to a destination palette that
// one copy operation builds as it goes.
#pragma once
#include <stdint.h>

#include "lakechart/cl_types.h"

// Colours are compared and added as red | green << 8 | blue << 16.
inline uint32_t PaletteRgb(uint8_t red, uint8_t green, uint8_t blue)
{
    return (uint32_t)red | (uint32_t)green << 8 | (uint32_t)blue << 16;
}
inline uint32_t PaletteQuadRgb(const CL_RGBQUAD& q)
{
    return PaletteRgb(q.rgbRed, q.rgbGreen, q.rgbBlue);
}
inline uint32_t PaletteColorRgb(const ClColor& c)
{
    return PaletteRgb(c.ucRed, c.ucGreen, c.ucBlue);
}

typedef struct PaletteMap {
    uint8_t aIndex[256];  // destination index of each source index
    uint32_t aMapped[8];  // which source indices are mapped so far
} PaletteMap;

void PaletteClear(ClPalette* palette);
void PaletteCopy(ClPalette* dst, const ClPalette* src);
// The first entry equal to rgb, else a new one; 0 (index 0) when the
// colour is new and the palette is full.
int PaletteColorAdd(ClPalette* palette, uint32_t rgb, int* index);
void PaletteMapInit(PaletteMap* map);
// The destination index of a source pixel into *pixel: the mapped one, or
// found or added by colour and then mapped. 0 (pixel untouched) when the
// palette is full and rgb is not in it.
int PaletteColorIndexGet(ClPalette* palette, PaletteMap* map, uint32_t rgb, int sourceIndex, uint8_t* pixel);
void PaletteCopyFromRgbQuad(ClPalette* palette, const CL_RGBQUAD* quads, int count);
void PaletteCopyToRgbQuad(CL_RGBQUAD* quads, int count, const ClPalette* palette);
