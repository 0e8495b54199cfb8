// UART task: owns serial channels 0 to 2, moves bytes between the driver and
// the kernel queues, and decides which task owns a channel.
#pragma once
#include "kernel/l_types.h"

constexpr U8 UART_CHANNELS = 3;

void T_UART_vMain(void);
QUEUE T_UART_nGetQueue(U8 u8Channel, BOOLEAN bTxNotRx);
BOOLEAN T_UART_bChannelIsOwned(U8 u8Channel);
void T_UART_vHandleTransmit(U8 u8Port);
void T_UART_vHandleLineTurnAround(void);
// Current rate and owner of a channel (0 for a channel above 2).
U32 T_UART_u32CurrentBaudRate(U8 u8Channel);
TASK T_UART_tOwner(U8 u8Channel);
// TRUE during the first 800 ms, while received data is thrown away.
BOOLEAN T_UART_bInInitialPeriod(void);
