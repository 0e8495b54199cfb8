// Base64 encoding and decoding.
#include "core/u_base64.h"

#include <array>
#include <cstring>

#include "kernel/h_memory.h"

namespace {

const char s_cBase64Chars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Both sentinels lie above the digit values 0 to 63, so they never collide with a real digit.
constexpr U8 PAD = 64;
constexpr U8 NOT_BASE64 = 65;

// Every byte outside the alphabet maps to NOT_BASE64, byte 0 included. Only '=' maps to PAD.
constexpr std::array<U8, 256> makeDecodeTable()
{
    std::array<U8, 256> t{};
    for (auto& v : t)
        v = NOT_BASE64;
    const char* chars = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (int i = 0; i < 64; i++)
        t[(U8)chars[i]] = (U8)i;
    t['='] = PAD;
    return t;
}

constexpr std::array<U8, 256> s_u8Base64Decode = makeDecodeTable();

} // namespace

char* BASE64_pcEncode(const U8* pu8Buffer, int nBufferLen)
{
    if (pu8Buffer == nullptr || nBufferLen <= 0)
        return nullptr;
    U32 n = (U32)nBufferLen;
    // Four characters per started group of three bytes, plus the terminator. Example: 4 bytes give
    // 2 groups, so 8 + 1 = 9 bytes are allocated.
    char* out = static_cast<char*>(H_MEMORY_pvMalloc((n + 2) / 3 * 4 + 1));
    char* p = out;
    for (U32 i = 0; i < n; i += 3) {
        // A short last group pads the output: with 1 byte left it yields two digits and "==", with
        // 2 bytes left three digits and "=".
        U32 left = n - i;
        U32 group = (U32)pu8Buffer[i] << 16;
        if (left > 1)
            group |= (U32)pu8Buffer[i + 1] << 8;
        if (left > 2)
            group |= pu8Buffer[i + 2];
        *p++ = s_cBase64Chars[(group >> 18) & 0x3F];
        *p++ = s_cBase64Chars[(group >> 12) & 0x3F];
        *p++ = left > 1 ? s_cBase64Chars[(group >> 6) & 0x3F] : '=';
        *p++ = left > 2 ? s_cBase64Chars[group & 0x3F] : '=';
    }
    *p = 0;
    return out;
}

U8* BASE64_pu8Decode(const char* pcInput, int* pnBufferLen)
{
    if (pnBufferLen != nullptr)
        *pnBufferLen = 0;
    if (pcInput == nullptr)
        return nullptr;
    U32 len = (U32)strlen(pcInput);
    // An upper bound of 3 bytes per started group of four characters. Empty input gives size 0, so
    // 1 byte is allocated to get a non-null buffer.
    U32 size = (len + 3) / 4 * 3;
    U8* out = static_cast<U8*>(H_MEMORY_pvMalloc(size > 0 ? size : 1));
    U32 n = 0;
    for (U32 i = 0; i < len; i += 4) {
        // "=" or the end of the text in place 2, 3 or 4 ends the group.
        U32 v[4];
        int have = 4;
        for (int j = 0; j < 4; j++) {
            U8 c = i + j < len ? (U8)pcInput[i + j] : 0;
            // have records only the first '=' or end of text, from place 2 on. A group ending at
            // place 3 (have 2) yields 1 byte, and one ending at place 4 (have 3) yields 2 bytes.
            if (j > 0 && (c == '=' || c == 0) && have == 4)
                have = j;
            v[j] = s_u8Base64Decode[c];
        }
        if (have < 4)
            for (int j = have; j < 4; j++)
                v[j] = 0;
        // Places after the end were zeroed, so their sentinel values do not reach the 24-bit
        // group.
        U32 group = (v[0] << 18) + (v[1] << 12) + (v[2] << 6) + v[3];
        if (have >= 2)
            out[n++] = (U8)(group >> 16);
        if (have >= 3)
            out[n++] = (U8)(group >> 8);
        if (have == 4)
            out[n++] = (U8)group;
    }
    if (pnBufferLen != nullptr)
        *pnBufferLen = (int)n;
    return out;
}

BOOLEAN BASE64_bIsBase64(const char* pcInput)
{
    if (pcInput == nullptr)
        return FALSE;
    size_t len = strlen(pcInput);
    // Only whole groups of four characters pass.
    if (len % 4 != 0)
        return FALSE;
    for (size_t i = 0; i < len; i++) {
        U8 v = s_u8Base64Decode[(U8)pcInput[i]];
        if (v == NOT_BASE64)
            return FALSE;
        // Padding only in the last two places, and nothing but padding after it.
        if (v == PAD && (i + 2 < len || (i + 1 < len && pcInput[i + 1] != '=')))
            return FALSE;
    }
    return TRUE;
}
