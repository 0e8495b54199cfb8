// zlib glue of the terrain library: results are zlib's own (0 success).
#pragma once
#include "kernel/l_types.h"

int Zipper_EncodeData(const void* src, U32 srcLen, void* dst, U32* dstLen, int level);
int Zipper_DecodeData(const void* src, U32 srcLen, void* dst, U32* dstLen);
