// SHA-1.
#include "core/u_sha1.h"

namespace {

// Left rotation. Callers pass only 1, 5 or 30, so the right shift by 32 - n stays below 32.
inline U32 rotl(U32 x, int n)
{
    return (x << n) | (x >> (32 - n));
}

} // namespace

// Must run before the first input. It loads the standard SHA-1 starting hash and clears the bit
// count, the block fill and both flags.
void U_SHA1_vReset(SHA1_CTX* ctx)
{
    ctx->H[0] = 0x67452301;
    ctx->H[1] = 0xEFCDAB89;
    ctx->H[2] = 0x98BADCFE;
    ctx->H[3] = 0x10325476;
    ctx->H[4] = 0xC3D2E1F0;
    ctx->u32LengthLow = 0;
    ctx->u32LengthHigh = 0;
    ctx->nIndex = 0;
    ctx->bComputed = FALSE;
    ctx->bCorrupted = FALSE;
}

// Called only when 64 bytes are buffered. It reads them as sixteen big-endian words, expands those
// to eighty, runs four rounds of twenty steps, adds the result into H and empties the block.
void U_SHA1_vProcessBlock(SHA1_CTX* ctx)
{
    U32 w[80];
    for (int t = 0; t < 16; t++)
        w[t] = ((U32)ctx->au8Block[4 * t] << 24) | ((U32)ctx->au8Block[4 * t + 1] << 16) |
               ((U32)ctx->au8Block[4 * t + 2] << 8) | ctx->au8Block[4 * t + 3];
    for (int t = 16; t < 80; t++)
        w[t] = rotl(w[t - 3] ^ w[t - 8] ^ w[t - 14] ^ w[t - 16], 1);
    U32 a = ctx->H[0], b = ctx->H[1], c = ctx->H[2], d = ctx->H[3], e = ctx->H[4];
    for (int t = 0; t < 80; t++) {
        U32 f, k;
        if (t < 20) {
            f = (b & c) | (~b & d);
            k = 0x5A827999;
        } else if (t < 40) {
            f = b ^ c ^ d;
            k = 0x6ED9EBA1;
        } else if (t < 60) {
            f = (b & c) | (b & d) | (c & d);
            k = 0x8F1BBCDC;
        } else {
            f = b ^ c ^ d;
            k = 0xCA62C1D6;
        }
        U32 temp = rotl(a, 5) + f + e + w[t] + k;
        e = d;
        d = c;
        c = rotl(b, 30);
        b = a;
        a = temp;
    }
    ctx->H[0] += a;
    ctx->H[1] += b;
    ctx->H[2] += c;
    ctx->H[3] += d;
    ctx->H[4] += e;
    ctx->nIndex = 0;
}

void U_SHA1_vInput(SHA1_CTX* ctx, const void* pvData, U32 u32Length)
{
    // Empty input is a no-op even after finalising. A corrupted context drops all later input.
    if (u32Length == 0 || ctx->bCorrupted)
        return;
    if (ctx->bComputed || pvData == nullptr) {
        ctx->bCorrupted = TRUE;
        return;
    }
    U64 bits = ((U64)ctx->u32LengthHigh << 32) | ctx->u32LengthLow;
    U64 added = (U64)u32Length * 8;
    // The bit count is one 64-bit value; a sum that would wrap past 2^64 marks the context
    // corrupted instead.
    if (bits + added < bits) {
        ctx->bCorrupted = TRUE;
        return;
    }
    bits += added;
    ctx->u32LengthLow = (U32)bits;
    ctx->u32LengthHigh = (U32)(bits >> 32);
    const U8* p = static_cast<const U8*>(pvData);
    for (U32 i = 0; i < u32Length; i++) {
        ctx->au8Block[ctx->nIndex++] = p[i];
        if (ctx->nIndex == 64)
            U_SHA1_vProcessBlock(ctx);
    }
}

BOOLEAN U_SHA1_bFinal(SHA1_CTX* ctx)
{
    if (ctx->bComputed || ctx->bCorrupted) {
        ctx->bComputed = TRUE;
        return ctx->bCorrupted;
    }
    ctx->au8Block[ctx->nIndex++] = 0x80;
    // Fewer than 8 bytes left after the 0x80 means the length cannot fit, so this block is
    // zero-filled and processed first. For example, 60 data bytes put the 0x80 at 60, the block is
    // processed, and a fresh block is zero-filled to 56.
    if (ctx->nIndex > 56) {
        while (ctx->nIndex < 64)
            ctx->au8Block[ctx->nIndex++] = 0;
        U_SHA1_vProcessBlock(ctx);
    }
    while (ctx->nIndex < 56)
        ctx->au8Block[ctx->nIndex++] = 0;
    for (int i = 0; i < 4; i++) {
        ctx->au8Block[56 + i] = (U8)(ctx->u32LengthHigh >> (24 - 8 * i));
        ctx->au8Block[60 + i] = (U8)(ctx->u32LengthLow >> (24 - 8 * i));
    }
    U_SHA1_vProcessBlock(ctx);
    ctx->bComputed = TRUE;
    return ctx->bCorrupted;
}
