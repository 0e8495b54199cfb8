// Serial ports 0 to 2: raw 8N1 terminals, one reader thread per open port
// filling a 256-byte receive ring.
#pragma once
#include "kernel/l_types.h"

typedef struct tagXLAT_BAUD {
    int baudrate;
    int baudbits;
} XLAT_BAUD;

void DD_UART_vInit(U8 u8Port);
void DD_UART_vChangeBaudRate(U8 u8Port, U32 u32BaudRate);
void DD_UART_vTxRxEnable(U8 u8Port, BOOLEAN bTxEnable, BOOLEAN bRxEnable);
void DD_UART_vSendByte(U8 u8Port, U8 u8Data);
// Queues the bytes for output with one wake of the port's writer.
void DD_UART_vSendBytes(U8 u8Port, const U8* pData, U32 u32Count);
U8 DD_UART_u8Getch(U8 u8Port);
BOOLEAN DD_UART_bRxCharAvail(U8 u8Port);
// Bytes taken from the port with DD_UART_u8Getch since it was opened.
U32 DD_UART_u32FetchRxTaken(U8 u8Port);
U32 DD_UART_u32FetchTxCount(U8 u8Port);
BOOLEAN DD_UART_bTxComplete(U8 u8Port);
BOOLEAN DD_UART_bIsTxShifterEmpty(U8 u8Port);
BOOLEAN DD_UART_bTxBufferEmpty(U8 u8Port);
U8 DD_UART_u8GetRxStatus(U8 u8Port);
U32 DD_UART_u32ReadReceiveError(U8 u8Port);
BOOLEAN DD_UART_bIsRxIntEnabled(U8 u8Port);
void DD_UART_vKill(U8 u8Port);

// The terminal speed constant of a rate of the table, -1 for any other rate.
int DD_UART_nBaudBits(U32 u32BaudRate);
// TRUE while the port's reader thread runs.
BOOLEAN DD_UART_bReaderRunning(U8 u8Port);
