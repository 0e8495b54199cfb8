// CRC-16 over bytes, polynomial 0x1021, augmented (register holds the last two bytes).
#include "core/u_crc16.h"

#include <array>

namespace {

// Entry i: byte i shifted through a zero register.
constexpr std::array<U16, 256> makeTable()
{
    // Entry i is byte i, placed in the top byte, run through eight MSB-first steps of polynomial
    // 0x1021.
    std::array<U16, 256> t{};
    for (unsigned i = 0; i < 256; i++) {
        unsigned crc = i << 8;
        for (int b = 0; b < 8; b++)
            crc = (crc & 0x8000) ? ((crc << 1) ^ 0x1021) : (crc << 1);
        t[i] = (U16)crc;
    }
    return t;
}

constexpr std::array<U16, 256> s_CRCTab = makeTable();

} // namespace

// Shifts the register left one byte, brings the new byte in at the bottom unmixed, and XORs in the
// table entry for the byte shifted out.
U16 U_CRC16_u16CrcByte(U8 byte, U16 crc)
{
    return (U16)(((crc << 8) | byte) ^ s_CRCTab[crc >> 8]);
}

void U_CRC16_vCrc16(U16* u16_Crc, const U8* u8_DataPtr, U16 u16_NumberBytes, BOOLEAN bInitCrcFlag)
{
    // With the flag set, the CRC starts from 0. Otherwise it continues from *u16_Crc, so a message
    // can be fed in pieces of up to 65535 bytes.
    if (bInitCrcFlag)
        *u16_Crc = 0;
    U16 crc = *u16_Crc;
    for (U16 i = 0; i < u16_NumberBytes; i++)
        crc = U_CRC16_u16CrcByte(u8_DataPtr[i], crc);
    *u16_Crc = crc;
}

void U_CRC16_vCrcU16HighLow(U16* u16_Crc, const U16* u16_DataPtr, BOOLEAN bInitCrcFlag)
{
    U16 word = *u16_DataPtr;
    // Loading the word directly equals feeding its two bytes into a zero register, because table
    // entry 0 is 0.
    if (bInitCrcFlag) {
        *u16_Crc = word;
        return;
    }
    U16 crc = U_CRC16_u16CrcByte((U8)(word >> 8), *u16_Crc);
    *u16_Crc = U_CRC16_u16CrcByte((U8)(word & 0xFF), crc);
}
