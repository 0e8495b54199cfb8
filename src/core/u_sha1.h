// SHA-1 with a caller-owned context.
#pragma once
#include "kernel/l_types.h"

typedef struct tag_SHA1_CTX {
    U32 H[5]; // running hash, the digest once final
    U32 u32LengthLow; // message length in bits
    U32 u32LengthHigh;
    U8 au8Block[64];
    int nIndex;
    BOOLEAN bComputed;
    BOOLEAN bCorrupted;
} SHA1_CTX;

void U_SHA1_vReset(SHA1_CTX* ctx);
void U_SHA1_vInput(SHA1_CTX* ctx, const void* pvData, U32 u32Length);
// FALSE on success (returns bCorrupted).
BOOLEAN U_SHA1_bFinal(SHA1_CTX* ctx);
void U_SHA1_vProcessBlock(SHA1_CTX* ctx);
