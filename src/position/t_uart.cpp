/*
 * Runs the UART task, which moves serial bytes between the driver and the kernel queues and
 * decides which task may use each channel. One loop waits on driver, queue, mailbox, error and
 * timer semaphores and hands each to a handler. Received bytes reach a channel's receive queue
 * only when a task owns the channel, or when a conditional lock's trigger byte arrives just after
 * a line end. Tasks claim, release and re-rate channels by mailbox messages, while other tasks
 * read owner and rate through the atomic Shared fields. T_UART_vMain resets s_sControl from
 * kInitialControl and discards all input for the first 800 ms.
 */
#include "position/t_uart.h"

#include <atomic>

#include "core/h_database.h"
#include "core/h_items.h"
#include "core/u_task_mailbox.h"
#include "kernel/h_memory.h"
#include "kernel/h_tick.h"
#include "kernel/l_log.h"
#include "kernel/l_mbox.h"
#include "kernel/l_queue.h"
#include "kernel/l_sema.h"
#include "kernel/l_task.h"
#include "kernel/l_timer.h"
#include "platform/dd_uart.h"
#include "platform/h_uart.h"
#include "platform/p_cmd_ids.h"
#include "platform/p_ids.h"
#include "position/u_uart.h"

namespace {

// A pending claim on a channel. When its trigger byte is the first byte after a CR or LF, the
// claim's semaphore is signalled, that byte is queued and the task becomes owner. Claims form a
// singly linked list, newest first, allocated in HandleCapture and freed only by HandleShutdown.
typedef struct tag_CONDITIONAL_CHANNEL_LOCK {
    BYTE cTriggerCharacter;
    SEMA semaNotify;
    TASK taskOwner;
    struct tag_CONDITIONAL_CHANNEL_LOCK* pNext;
} CONDITIONAL_CHANNEL_LOCK;

// A word this task writes and other tasks read (T_UART_tOwner,
// T_UART_u32CurrentBaudRate): every access is atomic. A copy takes the
// value, so a channel is still reset from its table in one assignment.
template <class T> class Shared {
public:
    constexpr Shared(T v = T()) : m_v(v) {}
    Shared(const Shared& o) : m_v(o.m_v.load()) {}
    Shared& operator=(const Shared& o)
    {
        m_v.store(o.m_v.load());
        return *this;
    }
    Shared& operator=(T v)
    {
        m_v.store(v);
        return *this;
    }
    operator T() const { return m_v.load(); }

private:
    std::atomic<T> m_v;
};

// Per-channel state. bFindInitialCR makes HandleReceive drop bytes up to and including the next CR
// or LF, so reception resumes at a line boundary. bLastCharCR records whether the previous byte
// ended a line, which conditional claims need.
typedef struct tag_CHANNEL_CONTROL {
    Shared<TASK> taskOwner;
    U32 u32CharacterTime;
    Shared<U32> u32CurrentBaudrate;
    CONDITIONAL_CHANNEL_LOCK* pConditionalList;
    BOOLEAN bFindInitialCR;
    BOOLEAN bLastCharCR;
    BOOLEAN bHalfDuplex;
    U32 u32InitialBaudRate;
    QUEUE queueTransmit;
    QUEUE queueReceive;
    SEMA semaTransmit;
    SEMA semaReceive;
} CHANNEL_CONTROL;

// Channel 0 starts at 4800 baud and channels 1 and 2 at 38400. All three start unowned, full
// duplex and with no claims. T_UART_vMain copies this table into s_sControl.
const CHANNEL_CONTROL kInitialControl[UART_CHANNELS] = {
    {0, 0, 4800, nullptr, FALSE, FALSE, FALSE, 4800, Q_TRANSMIT_UART0, Q_RECEIVE_UART0, SEMA_QUEUE_TX0, SEMA_QUEUE_RX0},
    {0, 0, 38400, nullptr, FALSE, FALSE, FALSE, 38400, Q_TRANSMIT_UART1, Q_RECEIVE_UART1, SEMA_QUEUE_TX1,
     SEMA_QUEUE_RX1},
    {0, 0, 38400, nullptr, FALSE, FALSE, FALSE, 38400, Q_TRANSMIT_UART2, Q_RECEIVE_UART2, SEMA_QUEUE_TX2,
     SEMA_QUEUE_RX2},
};

CHANNEL_CONTROL s_sControl[UART_CHANNELS];
// Set again at task start and cleared when the start-up timer fires. Until then HandleReceive
// throws every byte away.
std::atomic<bool> s_bInitPeriod{true};
BOOLEAN s_bShutdown = FALSE;

BOOLEAN IsEol(BYTE b)
{
    return b == '\r' || b == '\n';
}

void Discard(U8 n)
{
    while (DD_UART_bRxCharAvail(n))
        DD_UART_u8Getch(n);
}

// First any bytes before a line end are skipped while resyncing. Each later byte goes to the
// owner's chunk, or is matched against the claims. Example: with a claim on 'X' and input "\rXAB",
// the CR sets bLastCharCR and 'X' fires the claim. From then on the channel is owned, so 'A' and
// 'B' are chunked in this same call.
void HandleReceive(U8 n)
{
    CHANNEL_CONTROL& c = s_sControl[n];
    if (s_bInitPeriod) {
        Discard(n);
        return;
    }
    while (c.bFindInitialCR && DD_UART_bRxCharAvail(n)) {
        if (IsEol(DD_UART_u8Getch(n))) {
            c.bFindInitialCR = FALSE;
            c.bLastCharCR = TRUE;
        }
    }
    // An owner's bytes go into its queue a chunk at a time: its reader wakes
    // once a chunk, not once a byte.
    U16 chunk[256];
    U32 held = 0;
    while (DD_UART_bRxCharAvail(n)) {
        const BYTE b = DD_UART_u8Getch(n);
        const U16 word = b;
        if (c.taskOwner != 0) {
            chunk[held++] = word;
            if (held == sizeof chunk / sizeof chunk[0]) {
                L_QUEUE_PutMany(c.queueReceive, chunk, held); // a full queue drops the rest
                held = 0;
            }
        } else if (c.bLastCharCR) {
            for (CONDITIONAL_CHANNEL_LOCK* r = c.pConditionalList; r; r = r->pNext) {
                if (r->cTriggerCharacter == b) {
                    L_SEMA_Signal(r->semaNotify);
                    L_QUEUE_Put(c.queueReceive, &word);
                    c.taskOwner = r->taskOwner;
                    break;
                }
            }
        }
        // Updated for every byte, owned or not, so an unowned channel keeps tracking line ends for
        // its claims.
        c.bLastCharCR = IsEol(b);
    }
    if (held > 0)
        L_QUEUE_PutMany(c.queueReceive, chunk, held);
}

// After a receive error the channel is set up again at its current rate and forced to full duplex.
// Both queues are emptied and the line is resynced from the next CR or LF, so a partial line is
// never delivered.
void HandleReceiveError(U8 n)
{
    if (DD_UART_u32ReadReceiveError(n) == 0)
        return;
    CHANNEL_CONTROL& c = s_sControl[n];
    c.u32CharacterTime = H_UART_u32Setup(n, c.u32CurrentBaudrate, c.bHalfDuplex);
    H_UART_vSetMode(n, UART_FULL_DUPLEX);
    L_QUEUE_Purge(c.queueTransmit);
    L_QUEUE_Purge(c.queueReceive);
    c.bFindInitialCR = TRUE;
    c.bLastCharCR = FALSE;
}

void SetRate(U8 n, U32 baud)
{
    CHANNEL_CONTROL& c = s_sControl[n];
    c.u32CharacterTime = H_UART_u32SetBaudRate(n, baud);
    c.u32CurrentBaudrate = baud;
}

// The semaphore value picks the request. 0 is an exclusive claim, refused if another task owns the
// channel or the sender owns it while claims are listed. -1 takes the channel unconditionally. Any
// other value registers a conditional claim, refused if the channel has an owner and no claims
// pending. m->flag tells the sender the outcome.
void HandleCapture(MSG_CAPTURE_CHANNEL* m, TASK sender)
{
    m->flag = FALSE;
    if (m->uart >= UART_CHANNELS)
        return;
    CHANNEL_CONTROL& c = s_sControl[m->uart];
    if (m->semaphore == 0) {
        if ((c.taskOwner != 0 && c.taskOwner != sender) || (c.taskOwner == sender && c.pConditionalList))
            return;
        c.taskOwner = sender;
        c.bFindInitialCR = FALSE;
        m->flag = TRUE;
    } else if (m->semaphore == -1) {
        c.taskOwner = sender;
        c.bFindInitialCR = FALSE;
        m->flag = TRUE;
    } else {
        if (c.taskOwner != 0 && !c.pConditionalList)
            return;
        auto* r = static_cast<CONDITIONAL_CHANNEL_LOCK*>(H_MEMORY_pvCalloc(1, sizeof(CONDITIONAL_CHANNEL_LOCK)));
        r->cTriggerCharacter = m->byteMatchCharacter;
        r->semaNotify = m->semaphore;
        r->taskOwner = sender;
        r->pNext = c.pConditionalList;
        c.pConditionalList = r;
        m->flag = TRUE;
    }
}

// Only the owner can release. m->flag picks 4800 baud instead of the initial rate. For example,
// channel 1 released with flag FALSE returns to 38400. The channel then resyncs from the next line
// end.
void HandleDisconnect(MSG_DISCONNECT* m, TASK sender)
{
    if (m->channel >= UART_CHANNELS)
        return;
    CHANNEL_CONTROL& c = s_sControl[m->channel];
    if (c.taskOwner != sender)
        return;
    SetRate(m->channel, m->flag ? 4800 : c.u32InitialBaudRate);
    c.taskOwner = 0;
    c.bFindInitialCR = TRUE;
    c.bLastCharCR = FALSE;
}

// Allowed for the owner, or for anyone while the channel is unowned. The flag reports TRUE even
// when the rate already matched and the hardware was left alone.
void HandleChangeBaud(MSG_CHANGE_BAUD_RATE* m, TASK sender)
{
    m->flag = FALSE;
    if (m->uart >= UART_CHANNELS)
        return;
    CHANNEL_CONTROL& c = s_sControl[m->uart];
    if (c.taskOwner != 0 && c.taskOwner != sender)
        return;
    m->flag = TRUE;
    if (m->baud_rate != c.u32CurrentBaudrate)
        SetRate(m->uart, m->baud_rate);
}

// Drops every owner and frees all claims. s_bShutdown then makes T_UART_vHandleTransmit empty the
// queues instead of sending.
void HandleShutdown(void)
{
    for (U8 n = 0; n < UART_CHANNELS; n++) {
        CHANNEL_CONTROL& c = s_sControl[n];
        H_UART_vShutdown(n);
        c.taskOwner = 0;
        while (c.pConditionalList) {
            CONDITIONAL_CHANNEL_LOCK* next = c.pConditionalList->pNext;
            H_MEMORY_vFree(c.pConditionalList);
            c.pConditionalList = next;
        }
    }
    s_bShutdown = TRUE;
}

// Drains every waiting message. Each one, including unknown commands, goes to H_MEMORY_vDumpMail
// after handling.
void HandleMailbox(void)
{
    while (MsgHeader* h = L_MBOX_Receive(M_COM1A)) {
        GENERIC_MESSAGE* g = reinterpret_cast<GENERIC_MESSAGE*>(h);
        switch (g->Cmd) {
        case CMD_ID_CAPTURE_CHANNEL:
            HandleCapture(reinterpret_cast<MSG_CAPTURE_CHANNEL*>(g), h->task);
            break;
        case CMD_ID_DISCONNECT:
            HandleDisconnect(reinterpret_cast<MSG_DISCONNECT*>(g), h->task);
            break;
        case CMD_ID_CHANGE_BAUD_RATE:
            HandleChangeBaud(reinterpret_cast<MSG_CHANGE_BAUD_RATE*>(g), h->task);
            break;
        case CMD_ID_SHUTDOWN:
            HandleShutdown();
            break;
        default:
            break;
        }
        H_MEMORY_vDumpMail(h);
    }
}

} // namespace

// Reads the constant table, so it gives the right queue even before T_UART_vMain has filled
// s_sControl. A channel out of range returns -1.
QUEUE T_UART_nGetQueue(U8 u8Channel, BOOLEAN bTxNotRx)
{
    if (u8Channel >= UART_CHANNELS)
        return -1;
    return bTxNotRx ? kInitialControl[u8Channel].queueTransmit : kInitialControl[u8Channel].queueReceive;
}

BOOLEAN T_UART_bChannelIsOwned(U8 u8Channel)
{
    return u8Channel < UART_CHANNELS && s_sControl[u8Channel].taskOwner != 0;
}

U32 T_UART_u32CurrentBaudRate(U8 u8Channel)
{
    return u8Channel < UART_CHANNELS ? (U32)s_sControl[u8Channel].u32CurrentBaudrate : 0;
}

BOOLEAN T_UART_bInInitialPeriod(void)
{
    return s_bInitPeriod ? TRUE : FALSE;
}

TASK T_UART_tOwner(U8 u8Channel)
{
    return u8Channel < UART_CHANNELS ? (TASK)s_sControl[u8Channel].taskOwner : 0;
}

// Sends in chunks of up to 256 bytes only while the driver's transmit buffer is empty. Whatever
// remains waits for the next transmit-ready or queue semaphore. A half-duplex channel is switched
// to transmit first whenever bytes are queued.
void T_UART_vHandleTransmit(U8 u8Port)
{
    if (u8Port >= UART_CHANNELS)
        return;
    CHANNEL_CONTROL& c = s_sControl[u8Port];
    if (s_bShutdown) {
        L_QUEUE_Purge(c.queueTransmit);
        L_QUEUE_Purge(c.queueReceive);
        return;
    }
    if (c.bHalfDuplex && L_QUEUE_Inquire(c.queueTransmit) > 0)
        H_UART_vSetMode(u8Port, UART_HALF_DUPLEX_TRANSMIT);
    BYTE chunk[256];
    ERC n;
    while (DD_UART_bTxBufferEmpty(u8Port) && (n = L_QUEUE_GetMany(c.queueTransmit, chunk, sizeof chunk)) > 0)
        DD_UART_vSendBytes(u8Port, chunk, (U32)n);
}

void T_UART_vHandleLineTurnAround(void)
{
    // No channel of this build is half duplex, so no turn-around timer runs.
}

// Publishes the mailbox, resets every channel and starts the one-shot start-up timer. If no timer
// can be allocated or started, the unit is reset.
void T_UART_vMain(void)
{
    U_TASK_MAILBOX_vPublish(FCID_TURT, M_COM1A, "Somebody else registered the UART Task Mailbox", __FILE__, __LINE__);
    s_bInitPeriod = true;
    s_bShutdown = FALSE;
    for (U8 n = 0; n < UART_CHANNELS; n++) {
        s_sControl[n] = kInitialControl[n];
        CHANNEL_CONTROL& c = s_sControl[n];
        L_QUEUE_DefineSema(c.queueTransmit, c.semaTransmit, QNE);
        L_QUEUE_DefineSema(c.queueReceive, c.semaReceive, QNE);
        c.u32CharacterTime = H_UART_u32Setup(n, c.u32InitialBaudRate, c.bHalfDuplex);
        H_UART_vSetMode(n, c.bHalfDuplex ? UART_HALF_DUPLEX_RECEIVE : UART_FULL_DUPLEX);
        L_QUEUE_Purge(c.queueTransmit);
        L_QUEUE_Purge(c.queueReceive);
        c.bFindInitialCR = TRUE;
    }
    TIMER_INFO* timer = L_TIMER_Allocate();
    if (!timer || !L_TIMER_Start(timer, 800, 0, SEMA_TIMER_UART_INIT)) {
        ERROR_error(__FILE__, __LINE__, "No TImers");
        U_RESET_vReset(FALSE, FALSE);
    }
    static const SEMA kWait[] = {
        SEMA_RECEIVE_RDY_UART0, SEMA_RECEIVE_RDY_UART1, SEMA_TRANSMIT_RDY_UART0, SEMA_TRANSMIT_RDY_UART1,
        SEMA_QUEUE_TX0, SEMA_QUEUE_TX1, 95, 96, 91, 92, SEMA_MBOX_COM1A, 11, SEMA_RECEIVE_RDY_UART2,
        SEMA_TRANSMIT_RDY_UART2, SEMA_QUEUE_TX2, 97, 93, SEMA_UART1_RECEIVE_ERROR, SEMA_UART2_RECEIVE_ERROR,
        SEMA_TIMER_UART_INIT, 0};
    for (;;) {
        const SEMA s = L_SEMA_WaitMultiple(kWait);
        switch (s) {
        case SEMA_RECEIVE_RDY_UART0:
        case SEMA_RECEIVE_RDY_UART1:
        case SEMA_RECEIVE_RDY_UART2:
            // The channel is half the distance from the channel-0 semaphore. The same step is used
            // for the transmit and queue cases below.
            HandleReceive((U8)((s - SEMA_RECEIVE_RDY_UART0) / 2));
            break;
        case SEMA_TRANSMIT_RDY_UART0:
        case SEMA_TRANSMIT_RDY_UART1:
        case SEMA_TRANSMIT_RDY_UART2:
            T_UART_vHandleTransmit((U8)((s - SEMA_TRANSMIT_RDY_UART0) / 2));
            break;
        case SEMA_QUEUE_TX0:
        case SEMA_QUEUE_TX1:
        case SEMA_QUEUE_TX2:
            T_UART_vHandleTransmit((U8)((s - SEMA_QUEUE_TX0) / 2));
            break;
        case SEMA_MBOX_COM1A:
            HandleMailbox();
            break;
        case 11:
        case SEMA_UART1_RECEIVE_ERROR:
        case SEMA_UART2_RECEIVE_ERROR:
            HandleReceiveError((U8)(s - 11));
            break;
        case SEMA_TIMER_UART_INIT:
            // Ends the discard period and releases the timer, so later reception reaches owners
            // and claims.
            s_bInitPeriod = false;
            if (timer) {
                L_TIMER_Stop(timer);
                L_TIMER_Release(timer);
                timer = nullptr;
            }
            break;
        default:
            // A negative result lets the task exit if it has been stopped. Other unknown
            // semaphores are ignored.
            if (s < 0)
                L_TASK_ExitIfStopped();
            break;
        }
    }
}
