// Nibble run-length codec of the palette icons, and a byte run-length codec.
#pragma once
#include "kernel/l_types.h"

typedef struct tag_NIBBLE_RLE_STATE {
    const U8* pu8Data; // current byte
    BOOLEAN bHighNibble;
    U8 u8Marker;
    U8 u8Nibble;  // value being repeated
    int nRepeat;  // copies still to deliver
    const U8* pu8End;  // one past the last byte, NULL when the stream is trusted to be complete
    BOOLEAN bOverrun;  // the stream ended before the picture did
} NIBBLE_RLE_STATE;

void U_RLE_NIBBLE_vInit(NIBBLE_RLE_STATE* pState, const U8* pu8Data);
// As vInit, for a stream of u32Size bytes: reading past it yields 0 and sets bOverrun.
void U_RLE_NIBBLE_vInitBounded(NIBBLE_RLE_STATE* pState, const U8* pu8Data, U32 u32Size);
U8 U_RLE_NIBBLE_u8GetNext(NIBBLE_RLE_STATE* pState);
void U_RLE_NIBBLE_vDecompress(U8* pu8Long, const U8* pu8Short, int nLength);
BOOLEAN U_RLE_NIBBLE_bVerify(const U8* pu8Long, const U8* pu8Short, int nLength);
int U_RLE_NIBBLE_nCompress(const U8* pu8Long, U8* pu8Short, int nLength);

int U_RLE_Compress(unsigned char* in, unsigned char* out, unsigned int insize);
void U_RLE_Uncompress(unsigned char* in, unsigned char* out, unsigned int insize);
