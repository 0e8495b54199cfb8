// PNG writing of 16-bit screens (8-bit RGB, deflated with zlib).
#pragma once
#include <stdio.h>

#include "graphics/g_bitmap.h"

// Writes the whole full-screen bitmap, top row first; FALSE on any write or
// compression failure.
BOOLEAN U_PNG_bWriteBitmap(FILE* pFile, const BITMAP* pBitmap);

// The screen capture's encoding: 800 x 480 RGB rows from the top of the
// full-screen buffer, pixels widened by shifting (low bits 0, so the RGB565
// values come back exactly), no row filter, deflate level 1 with a 4 KiB
// window and memory level 5, IDAT chunks of U_PNG_IDAT_BYTES but the last.
constexpr U32 U_PNG_SCREEN_WIDTH = 800;
constexpr U32 U_PNG_SCREEN_HEIGHT = 480;
constexpr U32 U_PNG_IDAT_BYTES = 16384;
constexpr U32 U_PNG_SCREEN_RAW_BYTES = U_PNG_SCREEN_HEIGHT * (1 + 3 * U_PNG_SCREEN_WIDTH);
typedef BOOLEAN (*U_PNG_WRITE_FN)(void* pCtx, const U8* pData, U32 u32Len);
// zlib's allocator pair (NULL functions: zlib's own).
typedef struct tag_U_PNG_ZALLOC {
    void* (*pfnAlloc)(void* pOpaque, unsigned nItems, unsigned nSize);
    void (*pfnFree)(void* pOpaque, void* pAddress);
    void* pOpaque;
} U_PNG_ZALLOC;
// Streams the file through pfnWrite; *pnRows (if given) counts the rows
// compressed. FALSE on a bitmap that is not 800 x 480 or narrower than its
// stride allows, a zlib error (the allocator running dry included) or a
// failed write.
BOOLEAN U_PNG_bEncodeScreen(const BITMAP* pBitmap, const U_PNG_ZALLOC* pAlloc, U_PNG_WRITE_FN pfnWrite, void* pCtx,
                            volatile int* pnRows);
// One IDAT chunk of the capture's stream: length, type, data and the CRC of
// type and data; FALSE as soon as a write fails.
BOOLEAN T_MMC_bWritePngIDATSection(U_PNG_WRITE_FN pfnWrite, void* pCtx, const U8* pBuffer, U32 u32Length);
// What the linked zlib's deflate asks of an allocator for the capture's
// settings, each block rounded up to 8 bytes; measured once.
U32 U_PNG_u32DeflateMemoryBytes(void);

// Largest PNG file read back from a card.
constexpr size_t U_PNG_MAX_FILE_BYTES = 8u << 20;

// Decodes a PNG held in memory into the full-screen bitmap: 8-bit RGB or
// RGBA, not interlaced, exactly the bitmap's size. FALSE, leaving the bitmap
// as it may be half written, for anything else or any damage.
BOOLEAN U_PNG_bReadBitmap(const U8* pData, size_t len, BITMAP* pBitmap);
// The same for an 800 x 480 picture placed with its top row at logical y
// yTop and its left column at x0, clipped to the bitmap. FALSE for any
// other picture or damage (the rows before the damage stay drawn).
BOOLEAN U_PNG_bReadScreenAt(const U8* pData, size_t len, BITMAP* pBitmap, S32 x0, S32 yTop);
