// PNG writing of 16-bit screens (8-bit RGB, deflated with zlib).
#pragma once
#include <stdio.h>

#include "graphics/g_bitmap.h"

// Writes the whole full-screen bitmap, top row first; FALSE on any write or
// compression failure.
BOOLEAN U_PNG_bWriteBitmap(FILE* pFile, const BITMAP* pBitmap);
