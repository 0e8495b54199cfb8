// Word-wise CRC-32 (the MPEG-2 update over each word's big-endian bytes).
#include "core/u_crcst.h"

#include <array>

namespace {

// Entry i is i in the top byte, run through eight MSB-first steps of polynomial 0x04C11DB7.
constexpr std::array<U32, 256> makeTable()
{
    std::array<U32, 256> t{};
    for (U32 i = 0; i < 256; i++) {
        U32 crc = i << 24;
        for (int b = 0; b < 8; b++)
            crc = (crc & 0x80000000u) ? ((crc << 1) ^ 0x04C11DB7u) : (crc << 1);
        t[i] = crc;
    }
    return t;
}

constexpr std::array<U32, 256> s_au32CrcTable = makeTable();

} // namespace

// The starting value is the caller's. When nLen is zero or negative, u32Crc comes back unchanged.
// Each word feeds four bytes, high byte first, and each indexes the table with the top register
// byte.
U32 U_CRCST_u32Calc(U32 u32Crc, const U32* pu32Data, int nLen)
{
    for (int i = 0; i < nLen; i++) {
        U32 word = pu32Data[i];
        for (int shift = 24; shift >= 0; shift -= 8) {
            U8 byte = (U8)(word >> shift);
            u32Crc = s_au32CrcTable[(u32Crc >> 24) ^ byte] ^ (u32Crc << 8);
        }
    }
    return u32Crc;
}
