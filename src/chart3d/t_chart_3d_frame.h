// Frames of the 3D chart view: the cached terrain textures of the pass's
// tiles, at most one new texture a frame, the overlay, and publication.
#pragma once
#include "chart/t_chart_types.h"
#include "chart3d/tsdisplay.h"
#include "terrain/damtile.h"

typedef struct tag_DF_Point {
    damFixed x, y;
} DF_Point;

typedef struct tag_DF_Point3d {
    damFixed x, y, z;
} DF_Point3d;

typedef struct tag_TEXTURE_CACHE_NODE {
    struct tag_TEXTURE_CACHE_NODE* pNextNode; // towards the least recently used
    struct tag_TEXTURE_CACHE_NODE* pPrevNode;
    U8* pData;                                // 512 x 512 RGB565
    S32 s32TileIdx;                           // -1: free
    DF_Point3d tileFixedVertices[4];          // south-west, south-east, north-west, north-east
} TEXTURE_CACHE_NODE;

typedef struct tag_TEXTURE_CACHE_LIST {
    TEXTURE_CACHE_NODE* pHeadNode;   // most recently used
    TEXTURE_CACHE_NODE* pMarkerNode; // first node not yet used in the frame
    TEXTURE_CACHE_NODE* pTailNode;
} TEXTURE_CACHE_LIST;

typedef struct tag_U8_TRIPLE {
    U8 r, g, b;
} U8_TRIPLE;

typedef struct tag_ELEVATION_MAP {
    U8_TRIPLE u8tColor;
    U8 u8Index;
} ELEVATION_MAP;

constexpr int T_CHART_3D_CACHE_NODES = 128;
constexpr int T_CHART_3D_ELEVATION_STOPS = 7;
extern const ELEVATION_MAP s_ElevationMap[T_CHART_3D_ELEVATION_STOPS];

void T_CHART_3D_vRenderFrame(NAV_VIEW_INFO* pNVI);
void T_CHART_3D_vInitTextureCache(void);
void T_CHART_3D_vResetTextureCache(void);
U8* T_CHART_3D_u32CheckTextureCache(S32 s32TileIdx, BOOLEAN* pbLoaded, DF_Point3d** ppVertices);
U8* T_CHART_3D_u32GetTextureCache(S32 s32TileIdx, BOOLEAN* pbLoaded, DF_Point3d** ppVertices);
const TEXTURE_CACHE_LIST* T_CHART_3D_pTextureCacheList(void);
void T_CHART_3D_vCreateColorMap(U16* colorMap, const ELEVATION_MAP* elevationMap);
// The task's colour map (built at start).
U16* T_CHART_3D_pColorMap(void);
// One map of a loaded tile at 512 x 512; FALSE when the tile lacks it or it
// cannot be given at that size (the map is then left as it was).
BOOLEAN T_CHART_3D_vReadTexture(U32 u32TileIndex, U32 u32Type, U8* u8pMap);
void T_CHART_3D_vFuseShadeHeight(U32 u32TileIndex, U8* u8pImage);
// Builds the texture of a loaded tile into the node (corners, photo, maps,
// fusion) and releases the tile's data.
void T_CHART_3D_vBuildTexture(S32 s32TileIdx, TEXTURE_CACHE_NODE* pNode, BOOLEAN bPhotos);
