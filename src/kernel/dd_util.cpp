// Block copy, byte swap, base-36 digits and the colour-key row merge.
#include "kernel/dd_util.h"

#include <string.h>

void* DD_UTIL_Memcpy(void* dst, const void* src, U32 n)
{
    // The C library's copy is already tuned for the host processor.
    if (n != 0)
        memcpy(dst, src, n);
    return dst;
}

U32 DD_UTIL_EndianSwap(U32 value) { return __builtin_bswap32(value); }

U32 DD_UTIL_XlatCapNumeric(U8 c)
{
    c &= 0x7F;
    if (c >= '0' && c <= '9')
        return (U32)(c - '0');
    if (c >= 'A' && c <= 'Z')
        return (U32)(c - 'A' + 10);
    return 0;
}

U8 DD_UTIL_FormCapNumeric(U32 v) { return (U8)(v + 48 + (v >= 10 ? 7 : 0)); }

U16* Neon_ChromaBlit16(U16* dst, const U16* src, U32 count, U16 key)
{
    // Exactly count pixels: a partial group is not rounded up, so nothing
    // past either row is read or written.
    for (U32 i = 0; i < count; i++)
        if (dst[i] == key)
            dst[i] = src[i];
    return dst;
}
