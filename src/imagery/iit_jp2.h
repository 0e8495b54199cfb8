// JPEG 2000 glue: the image toolkit's set (the file loaded whole into the end of
// the load buffer, regions decoded at a reduction) and the 3D terrain set.
#pragma once
#include "imagery/itl.h"
#include "imagery/jp2.h"

#include <cstdio>

typedef struct _Jp2Info {
    int width, height, components, bitsPerSample, signFlag, colourCode, tileCount, tileWidth, tileHeight;
    int levels; // decomposition levels: the decoder reduces by at most 2^levels
} Jp2Info;

// The line callback's output: a region of width x height pixels, bpp bytes each.
typedef struct _Jp2Output {
    int width, height, bpp;
    U8* data;
} Jp2Output;

typedef struct _Jp2MemInput {
    long length;
    const U8* data;
} Jp2MemInput;

// Toolkit set.
int LwMemOpen(const char* path);
void LwMemClose(void);
int LwFileOpen(const char* path);
int LwFileClose(void);
int LwGetInfo(Jp2Info* info);
int LwCompatible(const Jp2Info* info);
int LwDecompress(ItlImage* out, const ItlRect* region, int factor);
// Bytes of the load buffer below the loaded file: room for decoded pixels.
int LwRoomBelowFile(void);

void* Lw_Malloc(long size, long param);
long Lw_Free(void* p, long param);
long Lw_Decomp_Read(U8* buffer, long offset, long length, long param);
long Lw_Decomp_MemRead(U8* buffer, long offset, long length, long param);
long Lw_Decomp_Write(const U8* samples, short component, unsigned long row, unsigned long firstColumn,
                     unsigned long count, long param);

// 3D terrain set.
typedef struct _LuraOutput {
    U8* data;
    int width, height, components;
} LuraOutput;
extern LuraOutput gLuraDecompOutput;

int Jp2_DecodeImage(const U8* data, int size, int* width, int* height);
// The decomposition levels of the image Jp2_DecodeImage opened: the largest
// reduction Jp2_GetImage can ask is 2^levels. 0 when none is open.
int Jp2_Levels(void);
int Jp2_GetImage(U8* out, int factor);
void* Lura_Malloc(long size, long param);
long Lura_Free(void* p, long param);
long Lura_Decomp_Read(U8* buffer, long offset, long length, long param);
long Lura_Decomp_Write(const U8* samples, short component, unsigned long row, unsigned long firstColumn,
                       unsigned long count, long param);
