// The dataset manager: one open 3D terrain dataset (descriptor, tile and
// supertile tables), tile files by index, and tile lookup by position and
// rectangle. One global instance, no locks: only the 3D task calls.
#pragma once
#include "terrain/damtile.h"

enum {
    DDS_MAX_TILES = 16383,
    DDS_TILE_SLOTS = 16384,
    DDS_MAX_SUPERTILES = 4096,
    DDS_PATH_SIZE = 260,
};

#pragma pack(push, 1)
typedef struct _DdsBounds {
    S32 reserved0;
    S32 reserved1;
    double west, south, east, north;
} DdsBounds;

typedef struct _DdsHeader {
    DdsBounds bounds; // world coordinates
    char magic[8];
    double originX, originY;
    float minHeight, maxHeight;
    float unused0, unused1;
    double resolution;
    S32 tileCount;
    U16 formatFlags0;
    U16 formatFlags1;
    U16 supertileColumns;
    U16 supertileRows;
    S32 tileTableOffset;
    S32 locationTableOffset;
    S32 supertileTableOffset;
} DdsHeader;

typedef struct _DdsTileRecord {
    char name[16];
    S32 unused0, unused1;
    double west, south, east, north; // dataset coordinates
    float minHeight, maxHeight;
    double gridStep;
    U16 gridSize;
    U16 stageCount;
    S32 dataSize;
} DdsTileRecord;

typedef struct _DdsTileLocation {
    U16 unused;
    U16 supertile;
    S32 offset;
} DdsTileLocation;

typedef struct _DdsSupertileRecord {
    S32 unused0, unused1;
    double west, south, east, north;
    char name[8]; // all 8 may be used
    float minHeight, maxHeight;
    U16 firstTileA;
    U16 tileCount;
    S32 firstTileB;
} DdsSupertileRecord;
#pragma pack(pop)

static_assert(sizeof(DdsBounds) == 40 && sizeof(DdsHeader) == 112 && sizeof(DdsTileRecord) == 80 &&
                  sizeof(DdsTileLocation) == 8 && sizeof(DdsSupertileRecord) == 64,
              "descriptor records are packed as on the card");

typedef struct _TileInfoFix {
    damFixed west, south, east, north;
    damFixed minHeight, maxHeight;
    U8 valid;
} TileInfoFix;
typedef TileInfoFix SupertileInfoFix;

typedef struct _DatasetMgr {
    int open;
    char dataPath[DDS_PATH_SIZE];
    int tileCount;
    DdsTileRecord tiles[DDS_TILE_SLOTS];
    TileInfoFix tileFix[DDS_TILE_SLOTS];
    DamTile* loaded[DDS_TILE_SLOTS];
    int loadedCount;
    DdsHeader header;
    DdsTileLocation locations[DDS_TILE_SLOTS];
    DdsSupertileRecord supertiles[DDS_MAX_SUPERTILES];
    SupertileInfoFix supertileFix[DDS_MAX_SUPERTILES];
    int supertileCount;
} DatasetMgr;

extern DatasetMgr gDatasetMgr;
extern char gDatasetFileName[DDS_PATH_SIZE];

// v in single precision, times 8, halves rounded upward.
damFixed DatasetMgr_ToFixed(double v);

void DatasetMgr_DatasetMgr(DatasetMgr* m);
void DatasetMgr_Destructor(DatasetMgr* m);
void DatasetMgr_InitDatasetInfo(DatasetMgr* m);
int DatasetMgr_ReadDatasetBounds(DatasetMgr* m, const char* path, DdsBounds* out);
int DatasetMgr_OpenDataset(DatasetMgr* m, const char* path);
void DatasetMgr_CloseDataset(DatasetMgr* m);
// The tile's file (data path + stem + ".dam" or ".tdm") and its offset in it;
// 0 when the card's names would leave the data folder or the buffer.
int DatasetMgr_GetTileFileInfo(DatasetMgr* m, int tile, char* name, int* offset);
int DatasetMgr_GetTileSuperTileId(DatasetMgr* m, int tile);
int DatasetMgr_FindTileByPos(DatasetMgr* m, const double pos[2]);
int DatasetMgr_GetTilesInRect(DatasetMgr* m, const DdsBounds* rect, int mode, int* out, int max);
int DatasetMgr_LoadTile(DatasetMgr* m, int tile);
int DatasetMgr_ReleaseTile(DatasetMgr* m, int tile);
void DatasetMgr_ReleaseAllTileInfo(DatasetMgr* m);
int DatasetMgr_GetTileLoadedStages(DatasetMgr* m, int tile);
int DatasetMgr_LoadTileStage(DatasetMgr* m, int tile, int stage);
int DatasetMgr_ReleaseTileStage(DatasetMgr* m, int tile, int stage);
// Bytes both refinement trees hold for the tile's loaded stages; 0 when the
// tile is not loaded.
int DatasetMgr_GetTileLoadedSize(DatasetMgr* m, int tile);
// The loaded tile's height-map range (1), or 0: no range, tile not loaded or
// outside the table.
int DatasetMgr_GetHMapMinMax(DatasetMgr* m, int tile, float* min, float* max);
int DatasetMgr_GetTileLastUsedStage(DatasetMgr* m, int tile);
int DatasetMgr_GetTileLoadedBlocks(DatasetMgr* m, int tile);
int DatasetMgr_GetTileBlocks(DatasetMgr* m, int tile);
void DatasetMgr_DiscardAllTileBlocks(DatasetMgr* m, int tile);
void DatasetMgr_InitTileInfoFix(DatasetMgr* m, int tile);
void DatasetMgr_InitSupertileInfoFix(DatasetMgr* m, int supertile);
