// Clients of the UART task: channel capture, trigger registration, release,
// baud rate and transmission.
#pragma once
#include "kernel/l_mbox.h"

typedef struct tag_MSG_CAPTURE_CHANNEL {
    GENERIC_MESSAGE Header;
    U8 uart;
    BYTE byteMatchCharacter;
    SEMA semaphore; // 0 capture if free, -1 capture in any case, else trigger
    BOOLEAN flag;
} MSG_CAPTURE_CHANNEL;

typedef struct tag_MSG_DISCONNECT {
    GENERIC_MESSAGE Header;
    U8 channel;
    BOOLEAN flag; // back to 4800 instead of the initial rate
} MSG_DISCONNECT;

typedef struct tag_MSG_CHANGE_BAUD_RATE {
    GENERIC_MESSAGE Header;
    U32 baud_rate;
    U8 uart;
    BOOLEAN flag;
} MSG_CHANGE_BAUD_RATE;

BOOLEAN U_UART_bAllocateChannel(U8 u8Port);
BOOLEAN U_UART_bRegisterForChannel(U8 u8Port, BYTE byteMatchChar, SEMA semaphore);
BOOLEAN U_UART_bReleaseChannel(U8 u8Port, BOOLEAN bForce4800);
BOOLEAN U_UART_bChangeBaudRate(U8 u8Port, U32 u32BaudRate);
BOOLEAN U_UART_bTransmitData(U8 u8Port, const char* pcData, int nSize);
// As U_UART_bTransmitData, but waits at most tWait ticks in all for room in
// the queue; FALSE when it stayed full (the bytes not yet queued are dropped)
// or for a channel above 2.
BOOLEAN U_UART_bTransmitDataWithin(U8 u8Port, const char* pcData, int nSize, TICKS tWait);
