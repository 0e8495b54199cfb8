/*
 * Client side of the UART task. Capture, release and baud changes go as zero-filled messages to
 * the task's mailbox, and only when the task is recorded in the database. Transmission writes
 * straight into the channel's transmit queue: first a bulk put, then single bytes. A full queue is
 * handled by waiting, or, when the caller is the UART task itself, by running its transmit
 * handler.
 */
#include "position/u_uart.h"

#include "core/h_database.h"
#include "core/h_items.h"
#include "kernel/h_memory.h"
#include "kernel/l_clock.h"
#include "kernel/l_queue.h"
#include "kernel/l_task.h"
#include "platform/p_cmd_ids.h"
#include "platform/p_ids.h"
#include "position/t_uart.h"

namespace {

// Only the success of the fetch counts; the mailbox value it reads is not used.
BOOLEAN UartTaskKnown(void)
{
    U32 mbox = 0;
    BOOLEAN valid = FALSE;
    return H_DATABASE_bFetchU32(FCID_TURT, &mbox, &valid, nullptr) ? TRUE : FALSE;
}

// Zero-filled, so any field a sender leaves unset, such as flag, goes out as 0.
template <typename M> M* NewMessage(CMD_ID cmd)
{
    M* m = static_cast<M*>(H_MEMORY_pvCalloc(1, sizeof(M)));
    m->Header.Cmd = cmd;
    return m;
}

BOOLEAN SendCapture(U8 u8Port, BYTE c, SEMA s)
{
    if (u8Port >= UART_CHANNELS || !UartTaskKnown())
        return FALSE;
    MSG_CAPTURE_CHANNEL* m = NewMessage<MSG_CAPTURE_CHANNEL>(CMD_ID_CAPTURE_CHANNEL);
    m->uart = u8Port;
    m->byteMatchCharacter = c;
    m->semaphore = s;
    L_MBOX_Send(M_COM1A, &m->Header.msghdr, 3, 0);
    return TRUE;
}

// Puts as much of the data as fits at once; returns how much that was.
int FirstInOneGo(QUEUE q, const char* pcData, int nSize)
{
    if (nSize <= 0)
        return 0;
    const ERC put = L_QUEUE_PutMany(q, pcData, (U32)nSize);
    // A negative or zero result counts as nothing put, so the byte loop then starts at byte 0.
    return put > 0 ? (int)put : 0;
}

} // namespace

BOOLEAN U_UART_bAllocateChannel(U8 u8Port)
{
    return SendCapture(u8Port, 0, 0);
}

BOOLEAN U_UART_bRegisterForChannel(U8 u8Port, BYTE byteMatchChar, SEMA semaphore)
{
    return SendCapture(u8Port, byteMatchChar, semaphore);
}

BOOLEAN U_UART_bReleaseChannel(U8 u8Port, BOOLEAN bForce4800)
{
    if (u8Port >= UART_CHANNELS || !UartTaskKnown())
        return FALSE;
    MSG_DISCONNECT* m = NewMessage<MSG_DISCONNECT>(CMD_ID_DISCONNECT);
    m->channel = u8Port;
    m->flag = bForce4800;
    L_MBOX_Send(M_COM1A, &m->Header.msghdr, 3, 0);
    return TRUE;
}

BOOLEAN U_UART_bChangeBaudRate(U8 u8Port, U32 u32BaudRate)
{
    if (u8Port >= UART_CHANNELS || !UartTaskKnown())
        return FALSE;
    MSG_CHANGE_BAUD_RATE* m = NewMessage<MSG_CHANGE_BAUD_RATE>(CMD_ID_CHANGE_BAUD_RATE);
    m->uart = u8Port;
    m->baud_rate = u32BaudRate;
    L_MBOX_Send(M_COM1A, &m->Header.msghdr, 3, 0);
    return TRUE;
}

BOOLEAN U_UART_bTransmitData(U8 u8Port, const char* pcData, int nSize)
{
    QUEUE q = T_UART_nGetQueue(u8Port, TRUE);
    if (q < 0)
        return FALSE;
    // The UART task cannot wait for its own queue to drain, because it is the one that drains it.
    const bool self = L_TASK_GetCurrentID() == UARTTASK;
    // What fits in one go (one wake of the UART task), the rest a byte at a time.
    for (int i = FirstInOneGo(q, pcData, nSize); i < nSize; i++) {
        const BYTE b = (BYTE)pcData[i];
        if (L_QUEUE_Put(q, &b) == 0)
            continue;
        // Full: the UART task makes room itself; anyone else waits for it.
        if (self) {
            do
                T_UART_vHandleTransmit(u8Port);
            while (L_QUEUE_Put(q, &b) != 0);
        } else if (L_QUEUE_PutWait(q, &b) != 0) {
            return TRUE; // the caller is being stopped
        }
    }
    return TRUE;
}

BOOLEAN U_UART_bTransmitDataWithin(U8 u8Port, const char* pcData, int nSize, TICKS tWait)
{
    QUEUE q = T_UART_nGetQueue(u8Port, TRUE);
    if (q < 0)
        return FALSE;
    if (L_TASK_GetCurrentID() == UARTTASK)
        return U_UART_bTransmitData(u8Port, pcData, nSize); // it drains the queue itself
    // One deadline covers the whole call: with tWait 100 and a first wait of 60 ticks, the later
    // bytes share the 40 ticks left.
    const U64 deadline = L_CLOCK_qwGetTimeInTicks() + tWait;
    for (int i = FirstInOneGo(q, pcData, nSize); i < nSize; i++) {
        const BYTE b = (BYTE)pcData[i];
        if (L_QUEUE_Put(q, &b) == 0)
            continue;
        const U64 now = L_CLOCK_qwGetTimeInTicks();
        // A byte that cannot be put in time ends the call; the bytes before it stay queued.
        if (now >= deadline || L_QUEUE_PutWaitTicks(q, &b, (TICKS)(deadline - now)) != 0)
            return FALSE;
    }
    return TRUE;
}
