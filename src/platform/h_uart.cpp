/*
 * Maps the UART task's port calls onto the dd_uart driver. Set-up initialises the port, applies a
 * nonzero rate and enables receive only; set-up and rate changes both return one character's time
 * in microseconds. The mode picks which of transmit and receive the driver enables.
 */
#include "platform/h_uart.h"

#include "platform/dd_uart.h"

namespace {

// Ten bits a character. Rates below 10 baud (they come from settings and
// peers) would divide by zero; they time as 0 and change nothing.
U32 CharTime(U32 u32Baud)
{
    if (u32Baud < 10)
        return 0;
    // The rate is divided by ten first, with integer truncation: 9600 baud gives 960 characters a
    // second, and 1000000 / 960 = 1041 µs.
    return 1000000u / (u32Baud / 10u);
}

} // namespace

// The half-duplex flag is ignored, so set-up enables receive alone either way.
U32 H_UART_u32Setup(U8 u8Port, U32 u32Baud, BOOLEAN)
{
    DD_UART_vInit(u8Port);
    // A rate of 0 keeps the driver's rate and times as 0.
    if (u32Baud != 0)
        DD_UART_vChangeBaudRate(u8Port, u32Baud);
    DD_UART_vTxRxEnable(u8Port, FALSE, TRUE);
    return CharTime(u32Baud);
}

U32 H_UART_u32SetBaudRate(U8 u8Port, U32 u32BaudRate)
{
    if (u32BaudRate == 0)
        return 0;
    DD_UART_vChangeBaudRate(u8Port, u32BaudRate);
    return CharTime(u32BaudRate);
}

void H_UART_vSetMode(U8 u8Port, UART_MODE mode)
{
    switch (mode) {
    case UART_OFF:
        DD_UART_vTxRxEnable(u8Port, FALSE, FALSE);
        break;
    case UART_HALF_DUPLEX_RECEIVE:
        DD_UART_vTxRxEnable(u8Port, FALSE, TRUE);
        break;
    case UART_HALF_DUPLEX_TRANSMIT:
        DD_UART_vTxRxEnable(u8Port, TRUE, FALSE);
        break;
    case UART_FULL_DUPLEX:
        DD_UART_vTxRxEnable(u8Port, TRUE, TRUE);
        break;
    default:
        break;
    }
}

void H_UART_vPutChar(U8 u8Port, BYTE c)
{
    // Busy-waits without a timeout until the driver reports the transmit buffer empty.
    while (!DD_UART_bTxBufferEmpty(u8Port)) {
    }
    DD_UART_vSendByte(u8Port, c);
}

U16 H_UART_u16FetchRx(U8 u8Port)
{
    return DD_UART_u8Getch(u8Port);
}

void H_UART_vShutdown(U8 u8Port)
{
    DD_UART_vKill(u8Port);
}
