// Tiled-image (TPG) files: a 52-byte header, a table of tiles, each tile a JPEG
// stream stored without the header its tiles share; optional metadata.
#pragma once
#include "imagery/itl.h"

#include <cstdio>

constexpr int TPG_HEADER_SIZE = 52;
constexpr int TPG_ENTRY_SIZE = 24;
constexpr int TPG_MAX_KEYS = 256;   // metadata keys of one section
constexpr int TPG_MAX_DECODE_FACTOR = 8; // the JPEG decoder's largest reduction

typedef struct _TpgTileEntry {
    int x, y, width, height;
    int dataOffset, dataSize;
} TpgTileEntry;

typedef struct _TpgDecomp {
    FILE* file;
    int width, height, tilesX, tilesY, tileSize;
    TpgTileEntry* tileTable;
    U8* tileBuffer; // tileSize x tileSize x 3 bytes: one tile's compressed stream
    int commonHeaderSize;
    U8* commonHeader;
} TpgDecomp;

typedef struct _TpgInfo {
    int width, height, depth, tileSize, tilesX, tilesY;
} TpgInfo;

extern TpgDecomp gTpgDecomp;

int TpgOpen(const char* path);
int TpgClose(void);
int TpgGetInfo(TpgInfo* info);
int TpgDecompress(ItlImage* image, const ItlRect* region, int factor, int* anyData);

int Tpg_Decompress_Start(TpgDecomp* d);
void Tpg_Decompress_End(TpgDecomp* d);
int Tpg_DecodeRegion(TpgDecomp* d, const ItlRect* region, ItlImage* image, int factor, int* anyData);
// out holds outCapacity bytes; the tile is decoded at 1/factor, 1/8 at most.
int Tpg_DecodeTile(TpgDecomp* d, int tx, int ty, U8* out, int outCapacity, int factor, int* hasData);
int Tpg_GetTileRect(const TpgDecomp* d, int tx, int ty, ItlRect* out);
int Tpg_TileContainsData(const TpgDecomp* d, int tx, int ty);
S32 iitReadLong(const U8** cursor);
int Tpg_GetImageInfo(const char* path, int* width, int* height, int* tileSize);
int TpgMetadata_GetImageInfo(const char* path, int* width, int* height, int* tileSize);

// Metadata.
typedef struct _TpgKey {
    S32 id;
    U32 elementSize;
    U32 count;
    U8* value;
} TpgKey;

typedef struct _TpgMetadataSection {
    U32 count;
    TpgKey* keys[TPG_MAX_KEYS];
} TpgMetadataSection;

enum { TPG_KEY_FREE_VALUE = 1, TPG_KEY_FREE_RECORD = 2 };

void TpgMetadata_InitMetadataSection(TpgMetadataSection* s);
void TpgMetadata_ReleaseMetadataSection(TpgMetadataSection* s);
void TpgMetadata_RemoveAllValues(TpgMetadataSection* s);
int TpgMetadata_AddValue(TpgMetadataSection* s, S32 keyId, U32 elementSize, U32 elementCount, const void* value);
int TpgMetadata_RemoveValue(TpgMetadataSection* s, S32 keyId);
U32 TpgMetadata_GetKeyCount(const TpgMetadataSection* s);
int TpgMetadata_GetKeyInfo(const TpgMetadataSection* s, S32 keyId, U32* elementSize, U32* elementCount);
int TpgMetadata_GetValue(const TpgMetadataSection* s, S32 keyId, U32 first, U32 n, void* out);
int TpgMetadata_Write(FILE* f, const TpgMetadataSection* s);
int TpgMetadata_Read(FILE* f, TpgMetadataSection* s);
TpgKey* TpgKey_New(S32 id, U32 elementSize, U32 elementCount, const void* value, TpgKey* reuse);
TpgKey* TpgKey_Load(S32 id, U32 elementSize, U32 elementCount, FILE* f, TpgKey* reuse);
void TpgKey_Release(TpgKey* key, int flags);
