// Bytes <-> upper-case hexadecimal characters, high nibble first, no terminator.
#pragma once
#include "kernel/l_types.h"

void U_HEX_v2ASCII(const U8* u8Input, U8* u8Output, U32 u32Count);
// Does not validate: anything above '9' counts as a letter.
void U_HEX_v2Hex(const U8* pInput, U8* pOutput, U32 u32Count);
