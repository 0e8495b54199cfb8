// Block copy, byte swap, base-36 digits and the colour-key row merge.
#pragma once
#include "kernel/l_types.h"

void* DD_UTIL_Memcpy(void* dst, const void* src, U32 n);
U32 DD_UTIL_EndianSwap(U32 value);
U32 DD_UTIL_XlatCapNumeric(U8 c);
U8 DD_UTIL_FormCapNumeric(U32 v);
U16* Neon_ChromaBlit16(U16* dst, const U16* src, U32 count, U16 key);
