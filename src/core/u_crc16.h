// CRC-16, polynomial 0x1021, most significant bit first, augmented form:
// feed the message and two zero bytes from 0 for the XMODEM value.
#pragma once
#include "kernel/l_types.h"

void U_CRC16_vCrc16(U16* u16_Crc, const U8* u8_DataPtr, U16 u16_NumberBytes, BOOLEAN bInitCrcFlag);
void U_CRC16_vCrcU16HighLow(U16* u16_Crc, const U16* u16_DataPtr, BOOLEAN bInitCrcFlag);
U16 U_CRC16_u16CrcByte(U8 byte, U16 crc);
