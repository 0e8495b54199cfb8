// The block cache shared by every loaded tile, block loading, and the
// library's load buffer for raster payloads. No locks: one task calls.
#pragma once
#include "terrain/damtile.h"

#include <cstdio>

enum {
    DAM_BLOCK_TMP_SIZE = 16384, // largest compressed block
    DAM_MAX_CACHE_BLOCKS = 32766, // block maps hold int16 slot numbers
};

typedef enum _DamBlockState {
    eDamBlock_Unusable = 0,
    eDamBlock_Free = 1,
    eDamBlock_Loading = 2,
    eDamBlock_Loaded = 3,
} DamBlockState;

typedef struct _DamBlockDesc {
    S32 number;
    struct _DamBlockDesc* prev;
    struct _DamBlockDesc* next;
    U8* data;
    DamTile* owner;
    S16 block;
    S32 state;
} DamBlockDesc;

typedef struct _DamBlockCache {
    U8* memory;
    BOOLEAN ownsMemory;
    DamBlockDesc* desc;
    S32* freeStack;
    S32 taken;
    S32 capacity;
    S32 blockSize;
    S32 listCount;
    DamBlockDesc head; // most recently used side
    DamBlockDesc tail;
    DamBlockDesc marker; // start of the current refinement round
} DamBlockCache;

typedef int (*DamLoadBlockFn)(int tileIndex, int block);

extern DamBlockCache gBlockCache;
extern DamBlockDesc gNullBlock;
extern DamLoadBlockFn DamTile_sLoadBlockCallback;
extern U8* gLoadBuffer;
extern S32 gLoadBufferSize;
extern BOOLEAN gOwnsLoadBuffer;

int InitBlockCache(int count, int blockSize, void* memory);
void ReleaseBlockCache(void);

// The tile's slot for the block, taking a free one when it has none;
// gNullBlock when every slot is taken.
DamBlockDesc* DamTile_GetBlock(DamTile* tile, int block);
int DamTile_LoadBlock(DamTile* tile, int block);
// The default loader: the block from the loaded tile's file. 0, -6 tile not
// loaded, -21 file not opened, or DamTile_ReadBlock's result.
int DoLoadBlock(int tileIndex, int block);
// The blocks of both ranges of a stage: 0, -14 or the first failure.
int DoLoadStage(int tileIndex, int stage);
// Reads one block of the tile from its open file into the block's slot:
// 0, -19 no slot, -22 short read or a length that does not fit, or the
// inflation result. A failed read returns the slot.
int DamTile_ReadBlock(DamTile* tile, FILE* file, long tileOffset, int block);
void DamTile_DiscardBlock(DamBlockDesc* desc);
void DamTile_DiscardAllBlocks(DamTile* tile);
void DamTile_ReleaseUnusedBlocks(int count);
// Moves a used block in front of the round marker.
void DamTile_TouchBlock(DamBlockDesc* desc);
// Starts a refinement round: the marker goes to the head of the list.
void DamTile_MarkRound(void);

int InitLoadBuffer(int size, void* buffer);
void ReleaseLoadBuffer(void);
