// Device character set <-> native 16-bit Unicode arrays.
#pragma once
#include "kernel/l_types.h"

typedef U16 UCHAR16; // native byte order, unlike the big-endian wide texts

typedef struct tag_UNICODE_TABLE_ROW {
    U16 u16Unicode;
    U8 u8FontSet1; // 0: not in that set
    U8 u8FontSet2;
} UNICODE_TABLE_ROW;

#define UNICODE_TABLE_ROWS 321
// Both variants of the device set, in ascending order of code point.
extern const UNICODE_TABLE_ROW Unicode_Table_Hex[UNICODE_TABLE_ROWS];

// nMaxLen is the size of the destination in units (FromCvl) or bytes (ToCvl).
void U_UNICODE_vFromCvl(UCHAR16* uStr, const char* cvlStr, int nMaxLen, U32 u32Language);
void U_UNICODE_vToCvl(char* cvlStr, const UCHAR16* uStr, int nMaxLen, U32 u32Language);
