// JPEG 2000 decoder interface (JP2_Decompress_...), an adapter of our own over
// OpenJPEG: JP2 file or bare codestream by signature, whole image or an area in
// reduced pixels, 8-bit samples handed out row piece by row piece.
#pragma once
#include "kernel/l_types.h"

typedef struct JP2Decoder* JP2_Decomp_Handle;

typedef void* (*JP2_Callback_Malloc)(long size, long param);
typedef long (*JP2_Callback_Free)(void* p, long param);
// Bytes delivered into buffer from the stream's offset.
typedef long (*JP2_Callback_Read)(U8* buffer, long offset, long length, long param);
// count samples of one component for the area's row, from its first column.
typedef long (*JP2_Callback_Write)(const U8* samples, short component, unsigned long row, unsigned long firstColumn,
                                   unsigned long count, long param);

enum {
    JP2_PROP_WIDTH = 1,
    JP2_PROP_HEIGHT = 2,
    JP2_PROP_COMPONENTS = 3,
    JP2_PROP_BITS = 4,
    JP2_PROP_SIGNED = 5,
    JP2_PROP_TILE_WIDTH = 6,
    JP2_PROP_TILE_HEIGHT = 7,
    JP2_PROP_TILES = 8,
    JP2_PROP_COLOUR = 20,
    JP2_PROP_LEVELS = 21, // decomposition levels: the largest reduction is 2^levels
    JP2_PROP_REDUCTION = 23,
    JP2_PROP_WRITE_CALLBACK = 50,
    JP2_PROP_WRITE_PARAM = 51,
};

enum { JP2_COLOUR_GREY = 10, JP2_COLOUR_RGB = 20, JP2_COLOUR_YCC = 30 };

enum {
    JP2_OK = 0,
    JP2_ERR_ARGUMENT = -1,
    JP2_ERR_FORMAT = -2,
    JP2_ERR_WRITE = -3,
    JP2_ERR_MEMORY = -4,
    JP2_ERR_DECODE = -5,
};

// Samples one decode may hold in the decoder's own memory (it has no allocator hook).
constexpr U64 JP2_MAX_DECODE_SAMPLES = 32ull << 20;
// Tiles and components a stream may claim: the decoder keeps several
// kilobytes for each before decoding (a 16,384-pixel square in 256 tiles).
constexpr U64 JP2_MAX_TILES = 4096;
constexpr U32 JP2_MAX_COMPONENTS = 4;

long JP2_Decompress_Start(JP2_Decomp_Handle* handle, JP2_Callback_Malloc pfnMalloc, long mallocParam,
                          JP2_Callback_Free pfnFree, long freeParam, JP2_Callback_Read pfnRead, long readParam);
long JP2_Decompress_GetProp(JP2_Decomp_Handle handle, int property, unsigned long* value, long component, long tile);
long JP2_Decompress_SetProp(JP2_Decomp_Handle handle, int property, long value);
long JP2_Decompress_Region(JP2_Decomp_Handle handle, long left, long right, long top, long bottom);
long JP2_Decompress_Image(JP2_Decomp_Handle handle);
long JP2_Decompress_End(JP2_Decomp_Handle handle);
