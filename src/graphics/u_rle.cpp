/*
 * Two run-length codecs: one over 4-bit nibbles, read one nibble at a time through a
 * NIBBLE_RLE_STATE cursor that may be bounded, and one over bytes. Each stream opens with a
 * marker, the least frequent value of the input. In both, a marker followed by a count of 0-2
 * stands for count plus one copies of the marker itself. A marker with a larger count is followed
 * by a value that is repeated count plus one times.
 */
#include "graphics/u_rle.h"

#include <cstring>

namespace {

U8 rle_u8ReadNibble(NIBBLE_RLE_STATE* s)
{
    // Once an end is set, every read at or past it returns 0 and sets bOverrun, so a cut-short
    // stream decodes as zeros.
    if (s->pu8End != nullptr && s->pu8Data >= s->pu8End) {
        s->bOverrun = TRUE;
        return 0;
    }
    U8 n;
    // Within a byte the high nibble is read first, and the pointer moves on only after the low
    // one.
    if (s->bHighNibble) {
        n = *s->pu8Data >> 4;
        s->bHighNibble = FALSE;
    } else {
        n = *s->pu8Data & 0x0F;
        s->pu8Data++;
        s->bHighNibble = TRUE;
    }
    return n;
}

// Least frequent value, the lowest among equals.
template <int N, typename Count> int rle_nLeastFrequent(const Count (&counts)[N])
{
    // Replacing the best value only on a strictly smaller count keeps the lowest value among ties.
    int best = 0;
    for (int v = 1; v < N; v++)
        if (counts[v] < counts[best])
            best = v;
    return best;
}

U8 rle_u8Nibble(const U8* p, int i)
{
    // An even index is the high nibble of byte i / 2 and an odd index the low one.
    return (i & 1) ? (p[i / 2] & 0x0F) : (p[i / 2] >> 4);
}

} // namespace

void U_RLE_NIBBLE_vInit(NIBBLE_RLE_STATE* pState, const U8* pu8Data)
{
    pState->pu8Data = pu8Data;
    // The marker is the high nibble of the first byte. Starting with bHighNibble FALSE makes the
    // first read the low nibble of that byte, which skips the marker.
    pState->u8Marker = pu8Data[0] >> 4;
    pState->bHighNibble = FALSE;
    pState->u8Nibble = 0;
    pState->nRepeat = 0;
    pState->pu8End = nullptr;
    pState->bOverrun = FALSE;
}

void U_RLE_NIBBLE_vInitBounded(NIBBLE_RLE_STATE* pState, const U8* pu8Data, U32 u32Size)
{
    // An empty stream reads no byte: the marker is taken as 0, the end equals the start and
    // bOverrun is set at once, so every nibble decodes as 0.
    if (u32Size == 0) {
        pState->pu8Data = pu8Data;
        pState->u8Marker = 0;
        pState->bHighNibble = FALSE;
        pState->u8Nibble = 0;
        pState->nRepeat = 0;
        pState->pu8End = pu8Data;
        pState->bOverrun = TRUE;
        return;
    }
    U_RLE_NIBBLE_vInit(pState, pu8Data);
    pState->pu8End = pu8Data + u32Size;
}

U8 U_RLE_NIBBLE_u8GetNext(NIBBLE_RLE_STATE* pState)
{
    // Copies left over from an earlier run are delivered first, without reading.
    if (pState->nRepeat > 0) {
        pState->nRepeat--;
        return pState->u8Nibble;
    }
    U8 n = rle_u8ReadNibble(pState);
    if (n != pState->u8Marker) {
        pState->u8Nibble = n;
        return n;
    }
    // A count nibble of 8 or more is extended by the next nibble to (c - 8) * 16 + next, giving
    // 0-127. Example: 9 then 3 give 19, which means 20 copies in all.
    int c = rle_u8ReadNibble(pState);
    if (c >= 8)
        c = (c - 8) * 16 + rle_u8ReadNibble(pState);
    pState->nRepeat = c;
    // Counts 0-2 carry no value nibble: the marker itself is delivered c + 1 times, once now and c
    // more times through nRepeat.
    if (c < 3) {
        pState->u8Nibble = pState->u8Marker;
        return pState->u8Marker;
    }
    pState->u8Nibble = rle_u8ReadNibble(pState);
    return pState->u8Nibble;
}

void U_RLE_NIBBLE_vDecompress(U8* pu8Long, const U8* pu8Short, int nLength)
{
    NIBBLE_RLE_STATE s;
    // The reader is unbounded, so the compressed data must cover all nLength output bytes.
    U_RLE_NIBBLE_vInit(&s, pu8Short);
    for (int i = 0; i < nLength; i++) {
        U8 hi = U_RLE_NIBBLE_u8GetNext(&s);
        U8 lo = U_RLE_NIBBLE_u8GetNext(&s);
        pu8Long[i] = (U8)((hi << 4) | lo);
    }
}

BOOLEAN U_RLE_NIBBLE_bVerify(const U8* pu8Long, const U8* pu8Short, int nLength)
{
    NIBBLE_RLE_STATE s;
    U_RLE_NIBBLE_vInit(&s, pu8Short);
    for (int i = 0; i < nLength; i++) {
        U8 hi = U_RLE_NIBBLE_u8GetNext(&s);
        U8 lo = U_RLE_NIBBLE_u8GetNext(&s);
        // Stops at the first byte that differs and returns FALSE.
        if (pu8Long[i] != (U8)((hi << 4) | lo))
            return FALSE;
    }
    return TRUE;
}

int U_RLE_NIBBLE_nCompress(const U8* pu8Long, U8* pu8Short, int nLength)
{
    if (nLength <= 0)
        return -1;
    int counts[16] = {};
    // The marker is chosen over all nibbles, so the fewest literal markers need escaping.
    int nibbles = 2 * nLength;
    for (int i = 0; i < nibbles; i++)
        counts[rle_u8Nibble(pu8Long, i)]++;
    U8 marker = (U8)rle_nLeastFrequent(counts);
    int out = 0;
    bool full = false;
    auto put = [&](U8 v) {
        // The output may never reach 2 * nLength nibbles, so it never exceeds nLength bytes. When
        // it would, -1 is returned.
        if (out + 1 >= nibbles) {
            full = true;
            return;
        }
        // An even index starts a new byte and overwrites it, so the buffer needs no clearing; an
        // odd index ORs into the low nibble.
        if (out & 1)
            pu8Short[out / 2] = (U8)(pu8Short[out / 2] | v);
        else
            pu8Short[out / 2] = (U8)(v << 4);
        out++;
    };
    put(marker);
    int i = 0;
    while (i < nibbles && !full) {
        U8 v = rle_u8Nibble(pu8Long, i);
        int j = 1;
        // Runs stop at 128, the most that the two-nibble count can express.
        while (i + j < nibbles && j < 128 && rle_u8Nibble(pu8Long, i + j) == v)
            j++;
        // Four or more copies become marker, count j - 1 and value. The count takes one nibble for
        // 3-7 and two otherwise. Example: a run of 20 writes 9 then 3.
        if (j >= 4) {
            put(marker);
            if (j - 1 <= 7) {
                put((U8)(j - 1));
            } else {
                put((U8)(8 + (j - 1) / 16));
                put((U8)((j - 1) % 16));
            }
            put(v);
        } else if (v == marker) {
            put(marker);
            put((U8)(j - 1));
        } else {
            // Shorter runs of other values are copied literally, which costs no more than an
            // escape.
            for (int k = 0; k < j; k++)
                put(v);
        }
        i += j;
    }
    if (full)
        return -1;
    // An odd nibble count leaves the last byte's low nibble 0. The decoder reads only as many
    // nibbles as nLength bytes need.
    return (out + 1) / 2;
}

int U_RLE_Compress(unsigned char* in, unsigned char* out, unsigned int insize)
{
    // Empty input writes nothing, not even the marker.
    if (insize == 0)
        return 0;
    unsigned int counts[256] = {};
    for (unsigned int i = 0; i < insize; i++)
        counts[in[i]]++;
    unsigned char marker = (unsigned char)rle_nLeastFrequent(counts);
    unsigned int o = 0;
    // out must hold the whole encoding, which can exceed insize: the marker adds one byte, and
    // each lone marker byte in the input costs two.
    out[o++] = marker;
    unsigned int i = 0;
    while (i < insize) {
        unsigned char v = in[i];
        unsigned int j = 1;
        // Runs stop at 32768, so j - 1 fits the 15 bits of a two-byte count.
        while (i + j < insize && j < 32768 && in[i + j] == v)
            j++;
        // Counts 0-127 take one byte, and 128 and up take two, the first with bit 7 set. Marker
        // runs shorter than four have count 0-2 and no value byte, as the decoder expects.
        if (j >= 4 || v == marker) {
            unsigned int k = j - 1;
            out[o++] = marker;
            if (k >= 128) {
                out[o++] = (unsigned char)(0x80 | (k >> 8));
                out[o++] = (unsigned char)(k & 0xFF);
            } else {
                out[o++] = (unsigned char)k;
            }
            if (j >= 4)
                out[o++] = v;
        } else {
            for (unsigned int k = 0; k < j; k++)
                out[o++] = v;
        }
        i += j;
    }
    return (int)o;
}

void U_RLE_Uncompress(unsigned char* in, unsigned char* out, unsigned int insize)
{
    if (insize == 0)
        return;
    // The first byte is the marker. The decoded length is not passed in, so out must have room for
    // every run.
    unsigned char marker = in[0];
    unsigned int i = 1, o = 0;
    while (i < insize) {
        unsigned char b = in[i++];
        if (b != marker) {
            out[o++] = b;
            continue;
        }
        // A code cut short by the end of the input ends decoding without a signal, keeping what
        // was written so far.
        if (i >= insize)
            return;
        unsigned int k = in[i++];
        // A first count byte of 0-2 always means copies of the marker, because the first byte of a
        // two-byte count has bit 7 set.
        if (k <= 2) {
            for (unsigned int n = 0; n <= k; n++)
                out[o++] = marker;
            continue;
        }
        if (k & 0x80) {
            if (i >= insize)
                return;
            k = (k & 0x7F) * 256 + in[i++];
        }
        if (i >= insize)
            return;
        unsigned char s = in[i++];
        for (unsigned int n = 0; n <= k; n++)
            out[o++] = s;
    }
}
