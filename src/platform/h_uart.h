// Serial ports as the UART task sees them: set-up with a baud rate, a
// transmit/receive mode, byte output and byte input.
#pragma once
#include "kernel/l_types.h"

typedef enum tagUART_MODE {
    UART_OFF = 1,
    UART_HALF_DUPLEX_RECEIVE = 2,
    UART_HALF_DUPLEX_TRANSMIT = 3,
    UART_FULL_DUPLEX = 4,
} UART_MODE;

// Opens the port and returns the time of one character in microseconds
// (0 for a rate of 0, or one too small to time); transmission stays off.
U32 H_UART_u32Setup(U8 u8Port, U32 u32Baud, BOOLEAN bHalfDuplex);
U32 H_UART_u32SetBaudRate(U8 u8Port, U32 u32BaudRate);
void H_UART_vSetMode(U8 u8Port, UART_MODE mode);
void H_UART_vPutChar(U8 u8Port, BYTE c);
U16 H_UART_u16FetchRx(U8 u8Port);
void H_UART_vShutdown(U8 u8Port);
