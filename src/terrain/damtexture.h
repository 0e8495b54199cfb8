// The rasters of a tile: colour texture, height map, shading, their
// composite through the height colour map, and the validity map.
#pragma once
#include "terrain/damtile.h"

enum {
    DAM_TEX_RGB = 0,
    DAM_TEX_HEIGHT = 1,
    DAM_TEX_SHADING = 2,
    DAM_TEX_COMPOSITE = 3,
};

enum {
    DAM_CODEC_NONE = 0,
    DAM_CODEC_JP2 = 1,
    DAM_CODEC_JPEG = 2,
};

typedef struct _DamTextureInfo {
    int width;
    int height;
    int bytesPerPixel;
    int present;
} DamTextureInfo;

typedef struct _DamTexture {
    unsigned long id;
    unsigned long width; // the height equals it
    unsigned long height;
    unsigned char* image;
    unsigned char bytesPerPixel;
} DamTexture;

extern U8 gHeightColorMap[256][3];

int DamTile_GetTextureInfo(const DamTile* t, int type, DamTextureInfo* info);
int DamTile_ReadTexture(DamTile* t, int type, DamTexture* tex);
int DamTile_ReadRGBTexture(DamTile* t, DamTexture* tex);
int DamTile_ReadHeightMap(DamTile* t, DamTexture* tex);
int DamTile_ReadShading(DamTile* t, DamTexture* tex);
int DamTile_ReadCompositeTexture(DamTile* t, DamTexture* tex);
int DamTile_GetHMapMinMax(const DamTile* t, float* min, float* max);
int DamTile_LoadValidityMap(DamTile* t);
int DamTile_GetValidityMap(DamTile* t, DamTexture* tex);
int DamTile_IsValidPoint(DamTile* t, int x, int y);
void DamTile_ReleaseValidityMap(DamTile* t);
