#include "terrain/damlib.h"

#include "terrain/damcamera.h"
#include "terrain/datasetmgr.h"

#include <cmath>
#include <cstring>

int gDamLibInitialized = 0;
DamTxlMgr gTxtLinkMgr;

namespace {

DatasetMgr* M() { return &gDatasetMgr; }

bool Good(int tile) { return tile >= 0 && tile < M()->tileCount; }

DamTile* Tile(int tile) { return Good(tile) ? M()->loaded[tile] : nullptr; }

int RoundHalfAway(double v) { return (int)(v < 0 ? std::ceil(v - 0.5) : std::floor(v + 0.5)); }

} // namespace

BOOLEAN InitDamLib(int loadBufferSize, void* loadBuffer, int blockCount, int blockSize, void* blockMemory)
{
    // A load buffer of no size would leave the library unable to read rasters.
    if (blockCount > 32766 || gDamLibInitialized || loadBufferSize <= 0)
        return FALSE;
    InitCosSinTables();
    DatasetMgr_DatasetMgr(M());
    DamCamera_DamCamera(&gDamCamera);
    gDamLibInitialized = 1;
    if (InitBlockCache(blockCount, blockSize, blockMemory) != blockCount * blockSize || blockCount <= 0) {
        ShutDownDamLib();
        return FALSE;
    }
    return InitLoadBuffer(loadBufferSize, loadBuffer) ? TRUE : FALSE;
}

void ShutDownDamLib(void)
{
    ReleaseLoadBuffer();
    DatasetMgr_Destructor(M());
    ReleaseBlockCache();
    DamTxl_CloseTxlMgr(&gTxtLinkMgr);
    gDamLibInitialized = 0;
}

BOOLEAN OpenDataset(const char* path) { return gDamLibInitialized && DatasetMgr_OpenDataset(M(), path) ? TRUE : FALSE; }
BOOLEAN DatasetIsOpen(void) { return gDatasetFileName[0] != 0 ? TRUE : FALSE; }
void CloseDataset(void) { DatasetMgr_CloseDataset(M()); }

void SetDataPath(const char* path) { std::snprintf(M()->dataPath, sizeof M()->dataPath, "%s", path); }
void GetDataPath(char* path) { std::memcpy(path, M()->dataPath, sizeof M()->dataPath); }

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
    const DdsBounds b{0, 0, rect->west, rect->south, rect->east, rect->north};
    return DatasetMgr_GetTilesInRect(M(), &b, mode, list, size);
}

int GetTilesInViewFrustum(float maxDistance, int* list, int size)
{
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
    if (type == 0)
        WorldToDataset(&x, &y);
    else if (type != 1)
        return -1;
    const double p[2] = {x, y};
    return DatasetMgr_FindTileByPos(M(), p);
}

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
    return Good(tile) && DatasetMgr_GetTileFileInfo(M(), tile, buffer, &offset) ? TRUE : FALSE;
}

BOOLEAN GetTileName(int tile, char* buffer)
{
    if (!Good(tile))
        return FALSE;
    std::memcpy(buffer, M()->tiles[tile].name, 16);
    buffer[16] = 0;
    return TRUE;
}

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

void BeginNewRefinement(void) { DamTile_MarkRound(); }

DamLoadBlockFn SetLoadBlockCallback(DamLoadBlockFn fn)
{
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
    std::memset(gHeightColorMap, 0xFF, sizeof gHeightColorMap);
    FILE* f = std::fopen(path, "rb");
    if (f == nullptr)
        return FALSE;
    const size_t n = std::fread(gHeightColorMap, 1, sizeof gHeightColorMap, f);
    (void)n;
    std::fclose(f);
    return TRUE;
}

BOOLEAN SetHeightMap(int bands, const float* heights, const U8* colours)
{
    if (bands < 1 || bands > 256 || !(heights[0] < 0) || !(heights[bands] > 0))
        return FALSE;
    const double first = heights[0], last = heights[bands];
    int index[257];
    for (int k = 0; k <= bands; ++k) {
        const double h = heights[k];
        const double v = h < 0 ? (h - first) * 127 / std::fabs(first) : 128 + h * 127 / std::fabs(last);
        index[k] = RoundHalfAway(v) & 0xFF;
    }
    int d = 0;
    for (int i = 0; i < 255; ++i) {
        while (d < bands && !(i < index[d + 1]))
            ++d;
        // The band count itself names no colour: keep the last band's.
        const int band = d < bands ? d : bands - 1;
        std::memcpy(gHeightColorMap[255 - i], colours + 3 * band, 3);
        if (i == 254)
            std::memcpy(gHeightColorMap[0], colours + 3 * band, 3);
    }
    return TRUE;
}

BOOLEAN SetHeightMapBits(const U8* bits)
{
    if (bits == nullptr)
        return FALSE;
    std::memcpy(gHeightColorMap, bits, sizeof gHeightColorMap);
    return TRUE;
}

BOOLEAN GetValidityMap(int tile, DamTexture* map)
{
    DamTile* t = Tile(tile);
    return t != nullptr && DamTile_GetValidityMap(t, map) ? TRUE : FALSE;
}

BOOLEAN GetHMapMinMax(int tile, float* min, float* max)
{
    DamTile* t = Tile(tile);
    return t != nullptr && DamTile_GetHMapMinMax(t, min, max) ? TRUE : FALSE;
}

void SetCameraPos(float x, float y, float z)
{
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
    if (!(horizontal > 0 && horizontal < 170 && vertical > 0 && vertical < 170))
        return;
    gDamCamera.halfFovH = RoundHalfAway(horizontal * 0.7111111) % 512;
    gDamCamera.halfFovV = RoundHalfAway(vertical * 0.7111111) % 512;
    gDamCamera.screenFactor = DatasetMgr_ToFixed(screenSize / std::tan(horizontal * 0.008726646));
}

void SetVerticalExageration(float v) { gDamCamera.exaggeration = v > 0.1f ? DatasetMgr_ToFixed(v) : 8; }
float GetVerticalExageration(void) { return (float)gDamCamera.exaggeration / 8; }

void SetLightDir(float x, float y, float z) { DamCamera_SetLightDir(&gDamCamera, x, y, z); }

BOOLEAN OpenTextureLinkFile(const char* path) { return DamTxl_OpenTxlMgr(&gTxtLinkMgr, path, 0); }
void CloseTextureLinkFile(void) { DamTxl_CloseTxlMgr(&gTxtLinkMgr); }

BOOLEAN GetTextureLink(int tile, int resolution, char name[17], int* left, int* top, int* width, int* height)
{
    DamTxlEntry e;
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
    if (gDamCamera.worldTo3D != 256) {
        *x = *x * gDamCamera.worldTo3D / 256;
        *y = *y * gDamCamera.worldTo3D / 256;
    }
}

void W3DToDataset(double* x, double* y)
{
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
