// Hexadecimal text.
#include "core/u_hex.h"

namespace {

inline U8 nibble(U8 c)
{
    // Lower case is folded to upper. 'A' to 'F' minus 55 gives 10 to 15, and digits minus 48 give
    // 0 to 9.
    if (c > '9') {
        if (c >= 'a' && c <= 'z')
            c = (U8)(c - ('a' - 'A'));
        return (U8)(c - 55);
    }
    return (U8)(c - 48);
}

} // namespace

// Writes exactly 2 * u32Count bytes.
void U_HEX_v2ASCII(const U8* u8Input, U8* u8Output, U32 u32Count)
{
    static const char DIGITS[] = "0123456789ABCDEF";
    for (U32 i = 0; i < u32Count; i++) {
        u8Output[2 * i] = (U8)DIGITS[u8Input[i] >> 4];
        u8Output[2 * i + 1] = (U8)DIGITS[u8Input[i] & 0x0F];
    }
}

// Reads 2 * u32Count characters for u32Count bytes.
void U_HEX_v2Hex(const U8* pInput, U8* pOutput, U32 u32Count)
{
    for (U32 i = 0; i < u32Count; i++)
        pOutput[i] = (U8)((nibble(pInput[2 * i]) << 4) | nibble(pInput[2 * i + 1]));
}
