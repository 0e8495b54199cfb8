// The terrain-dataset library's interface over its one global state:
// datasets, tiles, textures, the camera and the texture-link file.
#pragma once
#include "terrain/damblock.h"
#include "terrain/dammesh.h"
#include "terrain/damtexture.h"
#include "terrain/damtxl.h"

// Bounds as four doubles in west, south, east, north order, the same order dammesh.cpp uses for
// its damFixed rect[4] arrays.
typedef struct _DamRect {
    double west, south, east, north;
} DamRect;

// A contour grid: columns x rows cells of cellSize bytes.
typedef struct _DamGrid {
    // cellSize is in bytes, so the cells block spans columns * rows * cellSize bytes; for example
    // 64 x 64 cells of 4 bytes take 16384 bytes.
    S32 columns, rows, cellSize;
    // Untyped storage: the size of each element follows cellSize, not the declaration.
    void* cells;
} DamGrid;

enum {
    // The largest signed 32-bit value; the mesh lookups in dammesh.cpp write exactly this into the
    // height before searching, so a point no tree holds comes back with it.
    DAM_NO_HEIGHT = 0x7FFFFFFF,
    DAM_PROFILE_NO_VALUE = 0x1000000,
    // The byte size equals the entry count times 4: 98304 * 4 = 393216.
    DAM_CONTOUR_BUFFER_BYTES = 393216,
    DAM_CONTOUR_ENTRIES = 98304,
};

extern int gDamLibInitialized;
extern DamTxlMgr gTxtLinkMgr;

BOOLEAN InitDamLib(int loadBufferSize, void* loadBuffer, int blockCount, int blockSize, void* blockMemory);
void ShutDownDamLib(void);

BOOLEAN OpenDataset(const char* path);
BOOLEAN DatasetIsOpen(void);
void CloseDataset(void);
void SetDataPath(const char* path);
void GetDataPath(char* path);
int GetDatasetFormatInfo(int type);
BOOLEAN GetDatasetExtents(DamRect* out);
BOOLEAN ReadDatasetExtents(const char* path, DamRect* out);
void GetDatasetOrigin(double* x, double* y);
void GetDatasetMinMaxZ(double* min, double* max);
double GetDatasetResolution(void);
int GetDatasetTileNum(void);
int GetTileNum(void);

int GetTilesInRect(const DamRect* rect, int mode, int* list, int size);
int GetTilesInViewFrustum(float maxDistance, int* list, int size);
BOOLEAN TileIsInViewFrustum(int tile, float maxDistance);
int GetTileByPos(double x, double y, int type);
// 1 when the loaded tile's mesh answered, 0 otherwise, -1 no tile or a bad
// coordinate type; the height is DAM_NO_HEIGHT when there is none.
int GetZValue(double x, double y, int type, int* z, int* value, int* tile);
int GetTileStatus(int tile);
BOOLEAN GetTileExtents(int tile, DamRect* out);
BOOLEAN GetTileExtents_Fix(int tile, int* west, int* south, int* east, int* north);
BOOLEAN GetTileMinMaxZ(int tile, double* min, double* max);
BOOLEAN GetTileMinMaxZ_Fix(int tile, int* min, int* max);
U16 GetTileGridSize(int tile);
double GetTileGridStep(int tile);
int GetTileDataSize(int tile);
int GetTileStageNum(int tile);
int GetTileLoadedStages(int tile);
BOOLEAN LoadTile(int tile);
BOOLEAN ReleaseTile(int tile);
BOOLEAN LoadTileStage(int tile, int stage);
BOOLEAN ReleaseTileStage(int tile, int stage);
BOOLEAN GetTileFileName(int tile, char* buffer);
BOOLEAN GetTileName(int tile, char* buffer);
int GetLoadedTiles(int* list, int size);
int GetLoadedBlocks(void);
int DiscardUnusedBlocks(int limit);
int GetTileLoadedBlocks(int tile);
int GetTileBlocks(int tile);
int DiscardAllTileBlocks(int tile);
void BeginNewRefinement(void);
DamLoadBlockFn SetLoadBlockCallback(DamLoadBlockFn fn);
// The matching DamTile_ refinements in dammesh.cpp count capacity in vertices and write three
// position floats, three normal floats, two texture coordinates and one water value for each
// vertex.
int RefineTileMesh(int tile, float* vertices, float* normals, int* water, float* texCoords, int capacity);
// ib->count receives the number of indices written, as the DamTile_ strip refinement does.
int RefineTileStrip(int tile, float* vertices, float* normals, int* water, float* texCoords, int capacity,
                    DamIndexBuffer* ib);
// The _Fix forms keep integer output, while the float forms convert the same buffers in place.
int RefineTileMesh_Fix(int tile, int* vertices, int* water, int* texCoords, int capacity);
int RefineTileStrip_Fix(int tile, int* vertices, int* water, int* texCoords, int capacity, DamIndexBuffer* ib);
// Heights along a world polyline of `count` points resampled to `samples`;
// mode 0 floats in `heights` (as float), 2 scaled by 8192, others as found.
BOOLEAN GetZProfile(const double* xs, const double* ys, int count, int samples, int mode, void* heights,
                    double* outX, double* outY);
BOOLEAN GetContourLines(const DamRect* rect, const DamGrid* grid, const void* params, void* buffer, int size,
                        DamGrid* cells);

void* GetTileTexture(int tile);
BOOLEAN SetTileTexture(int tile, void* texture);
BOOLEAN GetTextureInfo(int tile, int type, DamTextureInfo* info);
BOOLEAN ReadTexture(int tile, int type, DamTexture* texture);
BOOLEAN LoadHeightMap(const char* path);
BOOLEAN SetHeightMap(int bands, const float* heights, const U8* colours);
BOOLEAN SetHeightMapBits(const U8* bits);
BOOLEAN TileHasInvalidPoints(int tile);
BOOLEAN GetValidityMap(int tile, DamTexture* map);
BOOLEAN GetHMapMinMax(int tile, float* min, float* max);

void SetCameraPos(float x, float y, float z);
void GetCameraPos(float* x, float* y, float* z);
void SetCameraPos_Fix(damFixed x, damFixed y, damFixed z);
void GetCameraPos_Fix(damFixed* x, damFixed* y, damFixed* z);
void SetCameraViewDirection(float x, float y, float z);
void GetCameraViewDirection(float* x, float* y, float* z);
void SetScreenError(float e);
float GetScreenError(void);
void SetFieldOfViewParams(float horizontal, float vertical, int screenSize);
void SetVerticalExageration(float v);
float GetVerticalExageration(void);
void SetLightDir(float x, float y, float z);

BOOLEAN OpenTextureLinkFile(const char* path);
void CloseTextureLinkFile(void);
// In C the bound 17 on name is only documentation, because the parameter decays to char*; the
// caller's array still has to be at least that large.
BOOLEAN GetTextureLink(int tile, int resolution, char name[17], int* left, int* top, int* width, int* height);

// Each conversion works only through its two pointers and returns nothing, so the result comes
// back in x and y.
void WorldToDataset(double* x, double* y);
void DatasetToWorld(double* x, double* y);
void DatasetToW3D(double* x, double* y);
void W3DToDataset(double* x, double* y);
void WorldToW3D(double* x, double* y);
void W3DToWorld(double* x, double* y);
