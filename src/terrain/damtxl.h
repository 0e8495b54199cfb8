// Texture-link files: per tile and photo resolution, the tiled aerial photo
// and the rectangle of it that covers the tile.
#pragma once
#include "kernel/l_types.h"

#include <cstdio>

enum {
    DAMTXL_MAX_RESOLUTIONS = 5,
    DAMTXL_HEADER_SIZE = 28,
    DAMTXL_ENTRY_SIZE = 32,
    DAMTXL_NAME_SIZE = 16,
};

typedef struct _DamTxlEntry {
    char name[DAMTXL_NAME_SIZE]; // not terminated when all 16 are used; empty = no photo
    S32 left;
    S32 top;
    S32 width; // 0 = no photo
    S32 height;
} DamTxlEntry;

typedef struct _DamTxlMgr {
    S32 resolutionCount;
    S32 entryCount;
    S32 tableOffset[DAMTXL_MAX_RESOLUTIONS];
    FILE* file; // null when closed
} DamTxlMgr;

// mode 0 read only, 1 read and write. An open file is closed first.
BOOLEAN DamTxl_OpenTxlMgr(DamTxlMgr* m, const char* path, int mode);
void DamTxl_CloseTxlMgr(DamTxlMgr* m);
// resolution is 1-based.
BOOLEAN DamTxl_GetEntry(DamTxlMgr* m, int resolution, int index, DamTxlEntry* out);
BOOLEAN DamTxl_UpdateEntry(DamTxlMgr* m, int resolution, int index, const DamTxlEntry* entry);
BOOLEAN DamTxl_CreateIndexFile(const char* path, int resolutionCount, int entryCount);
BOOLEAN DamTxl_ResizeResolutionCount(const char* path, int resolutionCount);
