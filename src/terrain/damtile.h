// Tile objects of the terrain library: one terrain patch of a dataset with
// its stage table, block tables and block map into the shared block cache.
#pragma once
#include "kernel/l_types.h"
#include "terrain/damtree.h"

#include <cstdio>

// Signed fixed point with three fraction bits (8 = one unit).
typedef S32 damFixed;

enum {
    DAM_MAX_BLOCKS = 1023,    // a tile's offset table and block map hold 1024
    DAM_MAX_LEVELS = 23,      // refinement levels; radii slots 0..23
    DAM_DESCRIPTOR_BYTES = 56,
};

enum {
    DAM_BLOCKS_FIXED = 0x01,      // fixed-size blocks at one offset, never compressed
    DAM_BLOCKS_COMPRESSED = 0x02, // variable-size blocks are zlib streams
    DAM_BLOCKS_OLDER_RECORDS = 0x04, // node records in the older form (DamNode_InitNode)
};

typedef struct _DamStageRecord {
    S32 first1;
    S32 unused1;
    S32 count1;
    S32 first2;
    S32 unused2;
    S32 count2;
    S32 unused3;
} DamStageRecord;

typedef enum _DamStageState {
    eDamStage_NotLoaded = 1,
    eDamStage_Busy = 2,
    eDamStage_Loaded = 3,
} DamStageState;

typedef struct _DamTile {
    S32 index;
    U16 gridSize;
    U16 levels;
    S32 normalIndexFlag;
    damFixed west, south, east, north;
    damFixed gridStep;
    damFixed minHeight, maxHeight;
    DamTree* trees[2];
    DamStageRecord* stages;
    int* stageStates;
    U16 stageCount;
    S16 lastStage;
    S32 cachedBlocks; // slots of the block cache this tile holds
    S32 blockDataOffset;
    S32* blockOffsets; // DAM_MAX_BLOCKS + 1 entries, variable-size blocks
    U8 blockFlags;
    U16 blockSize;
    U16 blockCount;
    S16 blockMap[DAM_MAX_BLOCKS + 1]; // cache slot per block, -1 none
    U8* validityMap; // (grid size - 1)^2 bits once loaded
    S32 radii[DAM_MAX_LEVELS + 1];
    void* texture;
    U8 descriptors[DAM_DESCRIPTOR_BYTES];
} DamTile;

struct _TileInfoFix;

// Constructs an empty tile (no stages, no blocks) with its two trees; false
// when the trees cannot be allocated.
BOOLEAN DamTile_DamTile(DamTile* t, int index);
void DamTile_Destructor(DamTile* t);
// 0, -2 the file did not open, -11 a header or table that cannot be used.
int DamTile_LoadDamData(DamTile* t, const char* name, long tileOffset, int levelOffset, const struct _TileInfoFix* fix);
int DamTile_ReleaseStage(DamTile* t, int stage);
// Frees the stage records and states; the tile then has no stages.
void DamTile_ReleaseStageInfo(DamTile* t);
// Reads the 16-byte water-level record (corners A, B, C, D) at `position` of
// the open tile file into the root vertices of both trees, halved; FALSE when
// it cannot be read.
BOOLEAN DamTile_LoadCornerWaterLevel(DamTile* t, FILE* f, long position);
// Reads the auxiliary entries at auxOffset from the tile start and applies the
// water levels of every type-1 entry; FALSE when an entry cannot be read.
BOOLEAN DamTile_LoadAuxiliaryData(DamTile* t, FILE* f, long tileOffset, S32 auxOffset);
void DamTile_SetRadii(DamTile* t, int levelOffset);
void DamTile_InitNormalsTable(void);
extern float (*DamTile_sNormTable)[3];
extern BOOLEAN DamTile_sNormalTableInited;
