// XMODEM with CRC-16 and 1024-byte blocks over a UART channel's byte queues.
// Both calls block the caller for the whole transfer and feed or drain the
// data through a block function, so no transfer needs to fit in memory.
#pragma once
#include "kernel/l_types.h"

// Fills the buffer with the next block; returns the number of bytes placed
// (at most 1024), 0 when there is no more data, XMODEM_BLOCK_FAILED when
// the data cannot be had: the receiver is then sent the cancel and the
// transfer fails, so a source that breaks is never taken for a whole one.
typedef U32 TRANSMIT_BLOCK_FUNCTION(U8* pu8Buffer, void* pParam);
constexpr U32 XMODEM_BLOCK_FAILED = 0xFFFFFFFFu;
// Takes one received block; called a last time with count 0 and no buffer
// when the transfer ends, whatever its outcome.
typedef void RECEIVE_BLOCK_FUNCTION(U32 u32Count, U8* pu8Buffer, void* pParam);

constexpr U8 XMODEM_SOH = 0x01;
constexpr U8 XMODEM_STX = 0x02;
constexpr U8 XMODEM_EOT = 0x04;
constexpr U8 XMODEM_ACK = 0x06;
constexpr U8 XMODEM_NAK = 0x15;
constexpr U8 XMODEM_CAN = 0x18;
constexpr U8 XMODEM_CRC_REQUEST = 'C';
constexpr U8 XMODEM_PAD = 0x1A;
constexpr S32 XMODEM_BLOCK_SIZE = 1024;

BOOLEAN U_XMODEM_bTransmit(U8 u8Port, BYTE* pcBuffer, S32 s32SizeOfBufferBytes, TRANSMIT_BLOCK_FUNCTION* pfnBlock,
                           void* pParam);
BOOLEAN U_XMODEM_bReceive(U8 u8Port, BYTE* pcBuffer, S32* ps32SizeOfBufferBytes, RECEIVE_BLOCK_FUNCTION* pfnBlock,
                          void* pParam);
void U_XMODEM_vAbortReceive(void);

// CRC-16/XMODEM of a block as it goes on the wire.
U16 U_XMODEM_u16Crc(const U8* pu8Data, U32 u32Count);
