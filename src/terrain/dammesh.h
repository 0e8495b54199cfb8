// Mesh access of a loaded tile: refinement of both trees against the camera
// into caller buffers, heights and faces under a point.
#pragma once
#include "terrain/damtile.h"

typedef struct _DamIndexBuffer {
    U16* indices;
    S32 capacity;
    S32 count; // written by the strip refinements
} DamIndexBuffer;

extern U16* DamTile_sNormIdxBuffer;
extern S32 DamTile_sNormIdxBufferSize;

// Vertices are three int32 per vertex; water and texture coordinates optional.
int DamTile_RefineTileMesh_Fix(DamTile* t, S32* vertices, S32* water, S32* texCoords, int capacity);
int DamTile_RefineTileStrip_Fix(DamTile* t, S32* vertices, S32* water, S32* texCoords, int capacity,
                                DamIndexBuffer* ib);
// The float variants overwrite the same buffers with floats.
int DamTile_RefineTileMesh(DamTile* t, float* vertices, float* normals, S32* water, float* texCoords, int capacity);
int DamTile_RefineTileStrip(DamTile* t, float* vertices, float* normals, S32* water, float* texCoords, int capacity,
                            DamIndexBuffer* ib);
// rect: west, south, east, north as damFixed dataset coordinates.
int DamTile_GetTileMesh_Fix(DamTile* t, const damFixed rect[4], S32* vertices, int capacity);
// Mode 1 damFixed dataset coordinates, 2 damFixed relative to the tile's
// corner, 3 tree coordinates; non-zero when a tree holds the point.
int DamTile_GetMeshValue(DamTile* t, int x, int y, int mode, S32* z, S32* value, float* normal);
int DamTile_GetFace2D(DamTile* t, int x, int y, float face[16]);
int DamTile_ResizeNormIdxBuffer(int capacity);
void DamTile_ReleaseNormIdxBuffer(void);
