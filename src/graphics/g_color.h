// The system-wide 256-entry colour table and its palette switches.
#pragma once
#include "graphics/g_bitmap.h"

// Pairs one colour-table index with two colour values, one for each palette its fields are named
// after.
typedef struct tag_POS_COLOR_VARIATION {
    U32 u32Index;
    COLOR colorStandard;
    COLOR colorPOS;
} POS_COLOR_VARIATION;

extern COLOR* gCOLOR_pcolColorTable;

// Each Section call works on u32Count consecutive table entries from the given index.
void COLOR_vSetColorTableSection(U32 u32StartIndex, U32 u32Count, COLOR* pcolorSource);
void COLOR_vFetchColorTableSection(U32 u32StartIndex, U32 u32Count, COLOR* pcolorDest);
void COLOR_vCopyColorTableSection(U32 u32SourceIndex, U32 u32DestinationIndex, U32 u32Count);
void COLOR_vSetPOSPalette(void);
void COLOR_vSetStandardPalette(void);
