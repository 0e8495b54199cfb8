// PNG writing of 16-bit screens (8-bit RGB, deflated with zlib).
#pragma once
#include <stdio.h>

#include "graphics/g_bitmap.h"

// Writes the whole full-screen bitmap, top row first; FALSE on any write or
// compression failure.
BOOLEAN U_PNG_bWriteBitmap(FILE* pFile, const BITMAP* pBitmap);

// Largest PNG file read back from a card.
constexpr size_t U_PNG_MAX_FILE_BYTES = 8u << 20;

// Decodes a PNG held in memory into the full-screen bitmap: 8-bit RGB or
// RGBA, not interlaced, exactly the bitmap's size. FALSE, leaving the bitmap
// as it may be half written, for anything else or any damage.
BOOLEAN U_PNG_bReadBitmap(const U8* pData, size_t len, BITMAP* pBitmap);
