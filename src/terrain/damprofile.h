// Height profiles along a path, polyline resampling and the contour query.
#pragma once
#include "terrain/datasetmgr.h"

enum {
    DAM_PROFILE_OWN_TILES = 64,
    DAM_CONTOUR_TILES = 16,
};

// m points equally spaced by arc length, both ends included: 0, or -1 for
// m or n below 1 or a work array that cannot be had.
int InterpPolyLine(const float* xs, const float* ys, int n, float* outX, float* outY, int m);
int InterpPolyLine_Fix(const S32* xs, const S32* ys, int n, S32* outX, S32* outY, int m);
// Heights of the points (dataset coordinates); 0 for points outside every
// tile. 0, or -11 when a tile failed to load (later heights unwritten).
int DatasetMgr_GetZProfile(DatasetMgr* m, const float* xs, const float* ys, int count, S32* z);
// Heights of the consecutive points from *position on that lie in the tile;
// *position moves to the first point not handled.
void DamTile_GetZProfile(DamTile* t, const float* xs, const float* ys, int count, S32* z, int* position);
// Loads and releases the tiles under the rectangle (dataset coordinates);
// the other arguments are passed through untouched. 0, or -11.
int DatasetMgr_GetContourLines(DatasetMgr* m, const DdsBounds* rect, const void* grid, const void* params,
                               void* buffer, int size, void* cells);
