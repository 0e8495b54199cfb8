/*
 * Exposes the terrain library as flat C calls over the global dataset manager, camera, block cache
 * and texture-link manager. InitDamLib must succeed before a dataset can be opened, and
 * ShutDownDamLib releases everything and allows another init. Tile-indexed calls range-check the
 * index against the tile count. Calls that need the tile's data also require the tile to be loaded
 * and return a failure value otherwise. World coordinates are dataset coordinates shifted by the
 * header origin, and the W3D space scales dataset x and y by worldTo3D/256. Fixed-point camera and
 * height values are read back by dividing by 8. Temporary arrays come from the kernel heap through
 * Take and Give.
 */
#include "terrain/damlib.h"

#include "terrain/damcamera.h"
#include "terrain/damprofile.h"
#include "kernel/h_memory.h"
#include "platform/u_file.h"
#include "terrain/datasetmgr.h"

#include <cmath>
#include <cstring>

int gDamLibInitialized = 0;
DamTxlMgr gTxtLinkMgr;

namespace {

DatasetMgr* M() { return &gDatasetMgr; }

// This only checks the index against tileCount. It does not check whether the tile is loaded.
bool Good(int tile) { return tile >= 0 && tile < M()->tileCount; }

// Null both for a bad index and for a tile that is not loaded.
DamTile* Tile(int tile) { return Good(tile) ? M()->loaded[tile] : nullptr; }

int RoundHalfAway(double v) { return (int)(v < 0 ? std::ceil(v - 0.5) : std::floor(v + 0.5)); }

} // namespace

// The 32766 limit matches the block cache's int16 slot numbers. A second call while the library is
// initialized fails at once.
BOOLEAN InitDamLib(int loadBufferSize, void* loadBuffer, int blockCount, int blockSize, void* blockMemory)
{
    // A load buffer of no size would leave the library unable to read rasters.
    if (blockCount > 32766 || gDamLibInitialized || loadBufferSize <= 0)
        return FALSE;
    InitCosSinTables();
    DatasetMgr_DatasetMgr(M());
    DamCamera_DamCamera(&gDamCamera);
    // Set before the block cache is created, so the ShutDownDamLib call on failure tears down what
    // was built and clears it again.
    gDamLibInitialized = 1;
    // The cache must report exactly blockCount*blockSize bytes. A count of 0 or less still goes
    // through InitBlockCache, and then shuts the library down.
    if (InitBlockCache(blockCount, blockSize, blockMemory) != blockCount * blockSize || blockCount <= 0) {
        ShutDownDamLib();
        return FALSE;
    }
    // The result now depends only on the load buffer.
    return InitLoadBuffer(loadBufferSize, loadBuffer) ? TRUE : FALSE;
}

void ShutDownDamLib(void)
{
    ReleaseLoadBuffer();
    DatasetMgr_Destructor(M());
    ReleaseBlockCache();
    DamTxl_CloseTxlMgr(&gTxtLinkMgr);
    DamTile_ReleaseNormIdxBuffer();
    // Cleared last, so InitDamLib can run again.
    gDamLibInitialized = 0;
}

BOOLEAN OpenDataset(const char* path) { return gDamLibInitialized && DatasetMgr_OpenDataset(M(), path) ? TRUE : FALSE; }
// True when the global dataset file name is non-empty.
BOOLEAN DatasetIsOpen(void) { return gDatasetFileName[0] != 0 ? TRUE : FALSE; }
void CloseDataset(void) { DatasetMgr_CloseDataset(M()); }

// snprintf truncates to the buffer size and always terminates the string.
void SetDataPath(const char* path) { std::snprintf(M()->dataPath, sizeof M()->dataPath, "%s", path); }
// The whole dataPath buffer is copied, so the caller's buffer must be at least as large.
void GetDataPath(char* path) { std::memcpy(path, M()->dataPath, sizeof M()->dataPath); }

// Type 1 reads bit 8 of formatFlags0 and type 2 reads bit 1. Types 4, 8 and 16 test that same bit
// of formatFlags1, and any other type gives 0.
int GetDatasetFormatInfo(int type)
{
    const U16 a = M()->header.formatFlags0, b = M()->header.formatFlags1;
    switch (type) {
    case 1:
        return (a >> 8) & 1;
    case 2:
        return (a >> 1) & 1;
    case 4:
    case 8:
    case 16:
        return (b & type) != 0 ? 1 : 0;
    default:
        return 0;
    }
}

BOOLEAN GetDatasetExtents(DamRect* out)
{
    const DdsBounds& b = M()->header.bounds;
    *out = DamRect{b.west, b.south, b.east, b.north};
    return TRUE;
}

BOOLEAN ReadDatasetExtents(const char* path, DamRect* out)
{
    DdsBounds b;
    if (!DatasetMgr_ReadDatasetBounds(M(), path, &b))
        return FALSE;
    *out = DamRect{b.west, b.south, b.east, b.north};
    return TRUE;
}

void GetDatasetOrigin(double* x, double* y)
{
    *x = M()->header.originX;
    *y = M()->header.originY;
}

void GetDatasetMinMaxZ(double* min, double* max)
{
    *min = M()->header.minHeight;
    *max = M()->header.maxHeight;
}

double GetDatasetResolution(void) { return M()->header.resolution; }
int GetDatasetTileNum(void) { return M()->tileCount; }
int GetTileNum(void) { return M()->tileCount; }

int GetTilesInRect(const DamRect* rect, int mode, int* list, int size)
{
    // The two leading bounds fields are zeroed. The rectangle is passed without the
    // world-to-dataset shift that GetContourLines applies.
    const DdsBounds b{0, 0, rect->west, rect->south, rect->east, rect->north};
    return DatasetMgr_GetTilesInRect(M(), &b, mode, list, size);
}

int GetTilesInViewFrustum(float maxDistance, int* list, int size)
{
    // A distance of 0 or less becomes 0, which turns off the camera's distance test.
    const int d = maxDistance > 0 ? (int)DatasetMgr_ToFixed(maxDistance) : 0;
    return DamCamera_GetTilesInViewFrustum(&gDamCamera, d, list, size);
}

BOOLEAN TileIsInViewFrustum(int tile, float maxDistance)
{
    if (!Good(tile))
        return FALSE;
    const int d = maxDistance > 0 ? (int)DatasetMgr_ToFixed(maxDistance) : 0;
    return DamCamera_TileIsInViewFrustum(&gDamCamera, tile, d);
}

int GetTileByPos(double x, double y, int type)
{
    // Type 0 is world and type 1 is dataset. Unlike GetZValue, type 3 (W3D) is rejected here.
    if (type == 0)
        WorldToDataset(&x, &y);
    else if (type != 1)
        return -1;
    const double p[2] = {x, y};
    return DatasetMgr_FindTileByPos(M(), p);
}

int GetZValue(double x, double y, int type, int* z, int* value, int* tile)
{
    if (type == 0)
        WorldToDataset(&x, &y);
    else if (type == 3)
        W3DToDataset(&x, &y);
    else if (type != 1)
        return -1;
    const double p[2] = {x, y};
    const int found = DatasetMgr_FindTileByPos(M(), p);
    if (found < 0)
        return -1;
    if (tile != nullptr)
        *tile = found;
    *z = DAM_NO_HEIGHT;
    if (value != nullptr)
        *value = 0;
    DamTile* t = Tile(found);
    S32 h = DAM_NO_HEIGHT, v = 0;
    // An unloaded tile gives rc 0, so the call returns 0 after reporting the tile index.
    const int rc = t != nullptr ? DamTile_GetMeshValue(t, DatasetMgr_ToFixed(x), DatasetMgr_ToFixed(y), 1, &h,
                                                       &v, nullptr)
                                : 0;
    // A successful lookup with no height still returns 1, with *z left at DAM_NO_HEIGHT.
    if (rc == 0 || h == DAM_NO_HEIGHT)
        return rc != 0 ? 1 : 0;
    *z = (int)(((S64)h * gDamCamera.exaggeration) >> 3);
    if (value != nullptr)
        *value = (int)(((S64)v * gDamCamera.exaggeration) >> 3);
    return 1;
}

// -1 for a bad index, 1 when loaded and 0 otherwise.
int GetTileStatus(int tile) { return !Good(tile) ? -1 : Tile(tile) != nullptr ? 1 : 0; }

BOOLEAN GetTileExtents(int tile, DamRect* out)
{
    if (!Good(tile))
        return FALSE;
    const DdsTileRecord& t = M()->tiles[tile];
    *out = DamRect{t.west, t.south, t.east, t.north};
    return TRUE;
}

BOOLEAN GetTileExtents_Fix(int tile, int* west, int* south, int* east, int* north)
{
    if (!Good(tile))
        return FALSE;
    // A loaded tile gives its own fixed-point extents, and an unloaded one gives the record's
    // extents times 8.
    if (const DamTile* t = Tile(tile)) {
        *west = t->west;
        *south = t->south;
        *east = t->east;
        *north = t->north;
    } else {
        const DdsTileRecord& r = M()->tiles[tile];
        *west = (int)r.west * 8;
        *south = (int)r.south * 8;
        *east = (int)r.east * 8;
        *north = (int)r.north * 8;
    }
    return TRUE;
}

BOOLEAN GetTileMinMaxZ(int tile, double* min, double* max)
{
    if (!Good(tile))
        return FALSE;
    *min = M()->tiles[tile].minHeight;
    *max = M()->tiles[tile].maxHeight;
    return TRUE;
}

// Unlike GetTileMinMaxZ, this needs the tile to be loaded.
BOOLEAN GetTileMinMaxZ_Fix(int tile, int* min, int* max)
{
    const DamTile* t = Tile(tile);
    if (t == nullptr)
        return FALSE;
    *min = t->minHeight;
    *max = t->maxHeight;
    return TRUE;
}

U16 GetTileGridSize(int tile) { return Good(tile) ? M()->tiles[tile].gridSize : 0; }
double GetTileGridStep(int tile) { return Good(tile) ? M()->tiles[tile].gridStep : 0; }
int GetTileDataSize(int tile) { return Good(tile) ? M()->tiles[tile].dataSize : 0; }
// -1 for an unloaded tile as well as a bad index.
int GetTileStageNum(int tile) { return Tile(tile) != nullptr ? Tile(tile)->stageCount : -1; }
int GetTileLoadedStages(int tile) { return Good(tile) ? DatasetMgr_GetTileLoadedStages(M(), tile) : -1; }
BOOLEAN LoadTile(int tile) { return Good(tile) && DatasetMgr_LoadTile(M(), tile) ? TRUE : FALSE; }
BOOLEAN ReleaseTile(int tile) { return Good(tile) && DatasetMgr_ReleaseTile(M(), tile) ? TRUE : FALSE; }
BOOLEAN LoadTileStage(int tile, int stage)
{
    return Good(tile) && DatasetMgr_LoadTileStage(M(), tile, stage) ? TRUE : FALSE;
}
BOOLEAN ReleaseTileStage(int tile, int stage)
{
    return Good(tile) && DatasetMgr_ReleaseTileStage(M(), tile, stage) ? TRUE : FALSE;
}

BOOLEAN GetTileFileName(int tile, char* buffer)
{
    int offset;
    // The file offset is fetched and discarded.
    return Good(tile) && DatasetMgr_GetTileFileInfo(M(), tile, buffer, &offset) ? TRUE : FALSE;
}

BOOLEAN GetTileName(int tile, char* buffer)
{
    if (!Good(tile))
        return FALSE;
    // The record name is 16 bytes that need not end in a terminator, so the buffer needs 17 bytes.
    std::memcpy(buffer, M()->tiles[tile].name, 16);
    buffer[16] = 0;
    return TRUE;
}

// Every loaded tile is counted but only the first size are stored, so a return above size tells
// the caller how large a list is needed.
int GetLoadedTiles(int* list, int size)
{
    int n = 0;
    for (int t = 0; t < M()->tileCount; ++t)
        if (M()->loaded[t] != nullptr) {
            if (n < size)
                list[n] = t;
            ++n;
        }
    return n;
}

int GetLoadedBlocks(void) { return gBlockCache.taken; }

int DiscardUnusedBlocks(int limit)
{
    const int before = gBlockCache.taken;
    DamTile_ReleaseUnusedBlocks(limit);
    // The number of blocks actually freed, taken from the change in the cache's taken count.
    return before - gBlockCache.taken;
}

int GetTileLoadedBlocks(int tile) { return Good(tile) ? DatasetMgr_GetTileLoadedBlocks(M(), tile) : -1; }
int GetTileBlocks(int tile) { return Good(tile) ? DatasetMgr_GetTileBlocks(M(), tile) : -1; }
int DiscardAllTileBlocks(int tile)
{
    if (!Good(tile))
        return -1;
    DatasetMgr_DiscardAllTileBlocks(M(), tile);
    return 0;
}

// Moves the round marker to the head of the block list.
void BeginNewRefinement(void) { DamTile_MarkRound(); }

DamLoadBlockFn SetLoadBlockCallback(DamLoadBlockFn fn)
{
    // The previous callback is returned so the caller can restore it.
    const DamLoadBlockFn previous = DamTile_sLoadBlockCallback;
    DamTile_sLoadBlockCallback = fn;
    return previous;
}

void* GetTileTexture(int tile) { return Tile(tile) != nullptr ? Tile(tile)->texture : nullptr; }

BOOLEAN SetTileTexture(int tile, void* texture)
{
    DamTile* t = Tile(tile);
    if (t == nullptr)
        return FALSE;
    t->texture = texture;
    return TRUE;
}

BOOLEAN GetTextureInfo(int tile, int type, DamTextureInfo* info)
{
    DamTile* t = Tile(tile);
    return t != nullptr && DamTile_GetTextureInfo(t, type, info) ? TRUE : FALSE;
}

BOOLEAN ReadTexture(int tile, int type, DamTexture* texture)
{
    DamTile* t = Tile(tile);
    return t != nullptr && DamTile_ReadTexture(t, type, texture) ? TRUE : FALSE;
}

BOOLEAN LoadHeightMap(const char* path)
{
    // Filled with 0xFF first. A missing file leaves the whole map 0xFF and returns FALSE, and a
    // short read keeps 0xFF in the rest and still returns TRUE.
    std::memset(gHeightColorMap, 0xFF, sizeof gHeightColorMap);
    FILE* f = U_FILE_pfOpenInPlaceWithin(path);
    if (f == nullptr)
        return FALSE;
    const size_t n = std::fread(gHeightColorMap, 1, sizeof gHeightColorMap, f);
    (void)n;
    std::fclose(f);
    return TRUE;
}

BOOLEAN SetHeightMap(int bands, const float* heights, const U8* colours)
{
    // heights holds bands+1 entries and colours holds 3*bands bytes. The first height must be
    // negative and the last positive.
    if (bands < 1 || bands > 256 || !(heights[0] < 0) || !(heights[bands] > 0))
        return FALSE;
    const double first = heights[0], last = heights[bands];
    int index[257];
    for (int k = 0; k <= bands; ++k) {
        const double h = heights[k];
        // Negative heights map linearly onto 0..127, and zero and above map onto 128..255. With
        // bands 2 and heights {-100, 0, 100}, index is {0, 128, 255}.
        const double v = h < 0 ? (h - first) * 127 / std::fabs(first) : 128 + h * 127 / std::fabs(last);
        index[k] = RoundHalfAway(v) & 0xFF;
    }
    int d = 0;
    for (int i = 0; i < 255; ++i) {
        // d advances to the band whose upper index exceeds i. In the example, i 0..127 uses band 0
        // and i 128..254 uses band 1.
        while (d < bands && !(i < index[d + 1]))
            ++d;
        // The band count itself names no colour: keep the last band's.
        const int band = d < bands ? d : bands - 1;
        // Rows are filled from the top down, so row 255 takes the lowest band.
        std::memcpy(gHeightColorMap[255 - i], colours + 3 * band, 3);
        // 255-i never reaches row 0, so row 0 repeats the colour of row 1.
        if (i == 254)
            std::memcpy(gHeightColorMap[0], colours + 3 * band, 3);
    }
    return TRUE;
}

BOOLEAN SetHeightMapBits(const U8* bits)
{
    if (bits == nullptr)
        return FALSE;
    // The source must hold a full table.
    std::memcpy(gHeightColorMap, bits, sizeof gHeightColorMap);
    return TRUE;
}

BOOLEAN TileHasInvalidPoints(int tile)
{
    DamTile* t = Tile(tile);
    if (t == nullptr)
        return FALSE;
    // Only points with x and y below gridSize-1 are tested. The scan stops at the first invalid
    // one.
    for (int y = 0; y + 1 < t->gridSize; ++y)
        for (int x = 0; x + 1 < t->gridSize; ++x)
            if (!DamTile_IsValidPoint(t, x, y))
                return TRUE;
    return FALSE;
}

BOOLEAN GetValidityMap(int tile, DamTexture* map)
{
    DamTile* t = Tile(tile);
    return t != nullptr && DamTile_GetValidityMap(t, map) ? TRUE : FALSE;
}

BOOLEAN GetHMapMinMax(int tile, float* min, float* max)
{
    return Good(tile) && DatasetMgr_GetHMapMinMax(M(), tile, min, max) ? TRUE : FALSE;
}

void SetCameraPos(float x, float y, float z)
{
    // The getters divide the fixed-point eye by 8.
    SetCameraPos_Fix(DatasetMgr_ToFixed(x), DatasetMgr_ToFixed(y), DatasetMgr_ToFixed(z));
}

void GetCameraPos(float* x, float* y, float* z)
{
    *x = (float)gDamCamera.eye[0] / 8;
    *y = (float)gDamCamera.eye[1] / 8;
    *z = (float)gDamCamera.eye[2] / 8;
}

void SetCameraPos_Fix(damFixed x, damFixed y, damFixed z)
{
    gDamCamera.eye[0] = x;
    gDamCamera.eye[1] = y;
    gDamCamera.eye[2] = z;
}

void GetCameraPos_Fix(damFixed* x, damFixed* y, damFixed* z)
{
    *x = gDamCamera.eye[0];
    *y = gDamCamera.eye[1];
    *z = gDamCamera.eye[2];
}

void SetCameraViewDirection(float x, float y, float z) { DamCamera_SetViewDirection(&gDamCamera, x, y, z); }

void GetCameraViewDirection(float* x, float* y, float* z)
{
    *x = (float)gDamCamera.view[0] / 64;
    *y = (float)gDamCamera.view[1] / 64;
    *z = (float)gDamCamera.view[2] / 64;
}

void SetScreenError(float e) { gDamCamera.screenError = DatasetMgr_ToFixed(e); }
float GetScreenError(void) { return (float)gDamCamera.screenError / 8; }

void SetFieldOfViewParams(float horizontal, float vertical, int screenSize)
{
    // Angles outside this range leave the camera unchanged. Otherwise 90 becomes
    // RoundHalfAway(64.0) = 64 table steps.
    if (!(horizontal > 0 && horizontal < 170 && vertical > 0 && vertical < 170))
        return;
    gDamCamera.halfFovH = RoundHalfAway(horizontal * 0.7111111) % 512;
    gDamCamera.halfFovV = RoundHalfAway(vertical * 0.7111111) % 512;
    // The planes are only derived in DamCamera_SetViewDirection, so the new angles reach frustum
    // tests only after the next call to it.
    gDamCamera.screenFactor = DatasetMgr_ToFixed(screenSize / std::tan(horizontal * 0.008726646));
}

// Values of 0.1 or less reset the exaggeration to 8, which the getter reads back as 1.0.
void SetVerticalExageration(float v) { gDamCamera.exaggeration = v > 0.1f ? DatasetMgr_ToFixed(v) : 8; }
float GetVerticalExageration(void) { return (float)gDamCamera.exaggeration / 8; }

void SetLightDir(float x, float y, float z) { DamCamera_SetLightDir(&gDamCamera, x, y, z); }

BOOLEAN OpenTextureLinkFile(const char* path) { return DamTxl_OpenTxlMgr(&gTxtLinkMgr, path, 0); }
void CloseTextureLinkFile(void) { DamTxl_CloseTxlMgr(&gTxtLinkMgr); }

BOOLEAN GetTextureLink(int tile, int resolution, char name[17], int* left, int* top, int* width, int* height)
{
    DamTxlEntry e;
    // Fails while no link file is open. The name is 16 bytes plus the terminator written below.
    if (gTxtLinkMgr.file == nullptr || !DamTxl_GetEntry(&gTxtLinkMgr, resolution, tile, &e))
        return FALSE;
    std::memcpy(name, e.name, 16);
    name[16] = 0;
    *left = e.left;
    *top = e.top;
    *width = e.width;
    *height = e.height;
    return TRUE;
}

void WorldToDataset(double* x, double* y)
{
    *x -= M()->header.originX;
    *y -= M()->header.originY;
}

void DatasetToWorld(double* x, double* y)
{
    *x += M()->header.originX;
    *y += M()->header.originY;
}

void DatasetToW3D(double* x, double* y)
{
    // 256 means 1.0 and is skipped. With 512, x and y double.
    if (gDamCamera.worldTo3D != 256) {
        *x = *x * gDamCamera.worldTo3D / 256;
        *y = *y * gDamCamera.worldTo3D / 256;
    }
}

void W3DToDataset(double* x, double* y)
{
    // A scale of 0 is skipped, which keeps the division away from zero.
    if (gDamCamera.worldTo3D != 256 && gDamCamera.worldTo3D != 0) {
        *x = *x * 256 / gDamCamera.worldTo3D;
        *y = *y * 256 / gDamCamera.worldTo3D;
    }
}

void WorldToW3D(double* x, double* y)
{
    WorldToDataset(x, y);
    DatasetToW3D(x, y);
}

void W3DToWorld(double* x, double* y)
{
    W3DToDataset(x, y);
    DatasetToWorld(x, y);
}

int RefineTileMesh(int tile, float* vertices, float* normals, int* water, float* texCoords, int capacity)
{
    DamTile* t = Tile(tile);
    return t != nullptr ? DamTile_RefineTileMesh(t, vertices, normals, water, texCoords, capacity) : 0;
}

int RefineTileStrip(int tile, float* vertices, float* normals, int* water, float* texCoords, int capacity,
                    DamIndexBuffer* ib)
{
    DamTile* t = Tile(tile);
    return t != nullptr ? DamTile_RefineTileStrip(t, vertices, normals, water, texCoords, capacity, ib) : 0;
}

int RefineTileMesh_Fix(int tile, int* vertices, int* water, int* texCoords, int capacity)
{
    DamTile* t = Tile(tile);
    return t != nullptr ? DamTile_RefineTileMesh_Fix(t, vertices, water, texCoords, capacity) : 0;
}

int RefineTileStrip_Fix(int tile, int* vertices, int* water, int* texCoords, int capacity, DamIndexBuffer* ib)
{
    DamTile* t = Tile(tile);
    return t != nullptr ? DamTile_RefineTileStrip_Fix(t, vertices, water, texCoords, capacity, ib) : 0;
}

namespace {

// Zero sizes and sizes above the largest free block are refused before the U32 cast, so a large
// U64 count cannot wrap into a small allocation.
void* Take(U64 bytes)
{
    if (bytes == 0 || bytes > H_MEMORY_u32LargestBlock())
        return nullptr;
    return H_MEMORY_pvMallocNoWait((U32)bytes);
}

void Give(void* p)
{
    if (p != nullptr)
        H_MEMORY_vFree(p);
}

} // namespace

BOOLEAN GetZProfile(const double* xs, const double* ys, int count, int samples, int mode, void* heights,
                    double* outX, double* outY)
{
    if (count < 1 || samples < 1 || heights == nullptr)
        return FALSE;
    float* px = (float*)Take((U64)count * sizeof(float));
    float* py = (float*)Take((U64)count * sizeof(float));
    const bool resample = samples != count;
    // Without resampling, the sample arrays alias the converted input. The frees below therefore
    // release px and py only once.
    float* sx = resample ? (float*)Take((U64)samples * sizeof(float)) : px;
    float* sy = resample ? (float*)Take((U64)samples * sizeof(float)) : py;
    S32* z = (S32*)Take((U64)samples * sizeof(S32));
    BOOLEAN ok = px != nullptr && py != nullptr && sx != nullptr && sy != nullptr && z != nullptr;
    if (ok) {
        for (int i = 0; i < count; ++i) {
            double x = xs[i], y = ys[i];
            WorldToDataset(&x, &y);
            px[i] = (float)x;
            py[i] = (float)y;
        }
        // A nonzero InterpPolyLine result fails the call.
        if (resample && InterpPolyLine(px, py, count, sx, sy, samples) != 0)
            ok = FALSE;
    }
    // The resampled positions are converted back to world coordinates and written only when
    // resampling happened.
    if (ok && resample && outX != nullptr && outY != nullptr)
        for (int i = 0; i < samples; ++i) {
            double x = sx[i], y = sy[i];
            DatasetToWorld(&x, &y);
            outX[i] = x;
            outY[i] = y;
        }
    if (ok) {
        // Points after a failed tile keep the caller's values.
        for (int i = 0; i < samples; ++i)
            std::memcpy(&z[i], (U8*)heights + 4 * (size_t)i, 4);
        DatasetMgr_GetZProfile(M(), sx, sy, samples, z);
        for (int i = 0; i < samples; ++i) {
            U8* at = (U8*)heights + 4 * (size_t)i;
            if (mode == 2) {
                // Mode 2 shifts each height left by 13 bits, mode 0 writes a float (height/8, or
                // -99999 for no value), and any other mode writes the raw value. The no-value
                // marker passes through unshifted.
                const S32 v = z[i] != DAM_PROFILE_NO_VALUE ? (S32)((U32)z[i] << 13) : z[i];
                std::memcpy(at, &v, 4);
            } else if (mode == 0) {
                const float f = z[i] != DAM_PROFILE_NO_VALUE ? (float)z[i] / 8 : -99999.0f;
                std::memcpy(at, &f, 4);
            } else {
                std::memcpy(at, &z[i], 4);
            }
        }
    }
    if (resample) {
        Give(sx);
        Give(sy);
    }
    Give(px);
    Give(py);
    Give(z);
    return ok;
}

BOOLEAN GetContourLines(const DamRect* rect, const DamGrid* grid, const void* params, void* buffer, int size,
                        DamGrid* cells)
{
    if (rect == nullptr || grid == nullptr || grid->columns <= 0 || grid->rows <= 0)
        return FALSE;
    // A caller's cell grid must match the grid's dimensions and use 4-byte cells.
    if (cells != nullptr && (cells->columns != grid->columns || cells->rows != grid->rows || cells->cellSize != 4))
        return FALSE;
    void* own = nullptr;
    if (cells == nullptr) {
        // Without caller cells, a scratch grid of columns*rows 4-byte cells is allocated and freed
        // again before returning.
        own = Take((U64)grid->columns * (U64)grid->rows * 4);
        if (own == nullptr)
            return FALSE;
    }
    void* ownBuffer = nullptr;
    // A missing buffer is replaced by an allocated one, and the caller's size is replaced by
    // DAM_CONTOUR_ENTRIES.
    if (buffer == nullptr) {
        ownBuffer = Take(DAM_CONTOUR_BUFFER_BYTES);
        if (ownBuffer == nullptr) {
            Give(own);
            return FALSE;
        }
        buffer = ownBuffer;
        size = DAM_CONTOUR_ENTRIES;
    }
    double w = rect->west, s = rect->south, e = rect->east, n = rect->north;
    // Both corners are shifted from world to dataset coordinates before the query.
    WorldToDataset(&w, &s);
    WorldToDataset(&e, &n);
    const DdsBounds b{0, 0, w, s, e, n};
    const int rc = DatasetMgr_GetContourLines(M(), &b, grid, params, buffer, size, cells != nullptr ? cells->cells : own);
    Give(ownBuffer);
    Give(own);
    // Only a manager result of 0 counts as success.
    return rc == 0 ? TRUE : FALSE;
}
