/*
 * Thin wrappers over zlib's compress2 and uncompress. *dstLen carries the buffer capacity in and
 * the produced length out, and it is written back whatever the result.
 */
#include "terrain/zipper.h"

#include <zlib.h>

int Zipper_EncodeData(const void* src, U32 srcLen, void* dst, U32* dstLen, int level)
{
    uLongf n = *dstLen;
    const int rc = compress2((Bytef*)dst, &n, (const Bytef*)src, srcLen, level);
    *dstLen = (U32)n;
    return rc;
}

int Zipper_DecodeData(const void* src, U32 srcLen, void* dst, U32* dstLen)
{
    uLongf n = *dstLen;
    const int rc = uncompress((Bytef*)dst, &n, (const Bytef*)src, srcLen);
    *dstLen = (U32)n;
    return rc;
}
