// Word-wise CRC-32, polynomial 0x04C11DB7, most significant bit first; each
// word's bytes from the most significant. No reflection, no final XOR.
#pragma once
#include "kernel/l_types.h"

U32 U_CRCST_u32Calc(U32 u32Crc, const U32* pu32Data, int nLen);
