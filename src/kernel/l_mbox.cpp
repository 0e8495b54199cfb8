// Mailboxes: messages kept in priority order, announced by the receiver's
// mailbox semaphore when they land in an empty mailbox.
#include "kernel/l_mbox.h"

#include <errno.h>

#include <mutex>

#include "kernel/l_clock.h"
#include "kernel/l_kernel.h"
#include "kernel/l_log.h"
#include "kernel/l_sema.h"
#include "kernel/l_task.h"

namespace {

struct MBOX_INFO {
    MsgHeader* MboxHeadPtr = nullptr;
    SEMA MboxSemaphore = 0;
    pthread_mutex_t MboxMutex;
    pthread_cond_t MboxCond;
};

MBOX_INFO* s_mboxes = nullptr; // [0] unused
U32 nmboxes = 0;
std::once_flag s_initOnce;

void ensureInit()
{
    std::call_once(s_initOnce, [] {
        pthread_mutexattr_t ma;
        pthread_mutexattr_init(&ma);
        pthread_mutexattr_settype(&ma, PTHREAD_MUTEX_RECURSIVE);
        for (MBOX m = 1; m <= (MBOX)nmboxes; m++) {
            pthread_mutex_init(&s_mboxes[m].MboxMutex, &ma);
            L_CLOCK_InitCond(&s_mboxes[m].MboxCond);
        }
        pthread_mutexattr_destroy(&ma);
    });
}

bool valid(MBOX m) { return m >= 1 && m <= (MBOX)nmboxes; }

MsgHeader* takeHead(MBOX_INFO& r)
{
    MsgHeader* msg = r.MboxHeadPtr;
    if (msg) {
        r.MboxHeadPtr = msg->MsgNext;
        msg->MsgNext = nullptr;
    }
    return msg;
}

MsgHeader* receiveWait(MBOX m, const struct timespec* deadline)
{
    if (!valid(m))
        return nullptr;
    ensureInit();
    MBOX_INFO& r = s_mboxes[m];
    pthread_mutex_lock(&r.MboxMutex);
    bool stopped = false;
    while (!r.MboxHeadPtr) {
        int rc = L_TASK_CondWait(&r.MboxCond, &r.MboxMutex, deadline);
        if (rc == ECANCELED) {
            stopped = true;
            break;
        }
        if (rc == ETIMEDOUT)
            break;
    }
    MsgHeader* msg = stopped ? nullptr : takeHead(r);
    pthread_mutex_unlock(&r.MboxMutex);
    if (stopped)
        L_TASK_ExitIfStopped();
    return msg;
}

// The mark a message's reply semaphore gives way to once it is answered;
// 0 there means no one waits for an answer (any more).
constexpr SEMA kAnswered = -1;

// The sender's wait; limit NULL: none. A wake that finds no answer mark is
// another signal of the semaphore (a late answer to an earlier request): it
// waits on.
ERC waitAnswer(MsgHeader* msg, SEMA reply, const TICKS* limit)
{
    const U64 start = L_CLOCK_qwGetTimeInTicks();
    for (;;) {
        if (__atomic_load_n(&msg->sema, __ATOMIC_ACQUIRE) == kAnswered)
            return 0;
        ERC rc;
        if (limit == nullptr) {
            rc = L_SEMA_Wait(reply);
        } else {
            const U64 spent = L_CLOCK_qwGetTimeInTicks() - start;
            if (spent >= *limit)
                break;
            rc = L_SEMA_WaitTicks(reply, (TICKS)(*limit - spent));
        }
        if (rc != 0 && rc != -lsTIMEOUT)
            break; // no such semaphore: no answer can come
    }
    // Giving up hands the message over, unless the answer came meanwhile.
    return __atomic_exchange_n(&msg->sema, (SEMA)0, __ATOMIC_ACQ_REL) == kAnswered ? 0 : -lsTIMEOUT;
}

// The reply semaphore is cleared before the send so an old signal is not
// waited through needlessly.
ERC sendAndWait(MBOX m, MsgHeader* msg, PRIORITY p, SEMA reply, const TICKS* limit)
{
    L_SEMA_SetPending(reply);
    ERC rc = L_MBOX_Send(m, msg, p, reply);
    if (rc != 0)
        return rc;
    return waitAnswer(msg, reply, limit);
}

} // namespace

void MBOX_vInstall(U32 count)
{
    delete[] s_mboxes;
    s_mboxes = new MBOX_INFO[count + 1];
    nmboxes = count;
}

void MBOX_Init(void) { ensureInit(); }

ERC L_MBOX_DefineSema(MBOX m, SEMA s)
{
    if (!valid(m))
        return -lsMBOX_INVALID;
    if (s < 0 || s > (SEMA)L_KERNEL_pConfig()->nsemas)
        return -lsSEMA_INVALID;
    ensureInit();
    MBOX_INFO& r = s_mboxes[m];
    pthread_mutex_lock(&r.MboxMutex);
    r.MboxSemaphore = s;
    pthread_mutex_unlock(&r.MboxMutex);
    return 0;
}

ERC L_MBOX_Send(MBOX m, MsgHeader* msg, PRIORITY p, SEMA reply)
{
    if (!valid(m) || !msg)
        return -lsMBOX_INVALID;
    ensureInit();
    __atomic_store_n(&msg->sema, reply, __ATOMIC_RELAXED);
    msg->MsgPriority = p;
    msg->task = L_TASK_GetCurrentID();
    msg->MsgNext = nullptr;

    MBOX_INFO& r = s_mboxes[m];
    SEMA announce = 0;
    pthread_mutex_lock(&r.MboxMutex);
    MsgHeader* head = r.MboxHeadPtr;
    if (!head) {
        r.MboxHeadPtr = msg;
        announce = r.MboxSemaphore;
        pthread_cond_broadcast(&r.MboxCond);
    } else if (p < head->MsgPriority) {
        msg->MsgNext = head;
        r.MboxHeadPtr = msg;
    } else {
        MsgHeader* at = head;
        while (at->MsgNext && at->MsgNext->MsgPriority <= p)
            at = at->MsgNext;
        msg->MsgNext = at->MsgNext;
        at->MsgNext = msg;
    }
    pthread_mutex_unlock(&r.MboxMutex);
    // Signalled after the unlock so the woken receiver finds the mailbox
    // free; if it took the mail already, it just finds it empty.
    if (announce != 0)
        L_SEMA_Signal(announce);
    return 0;
}

ERC L_MBOX_SendWait(MBOX m, MsgHeader* msg, PRIORITY p, SEMA reply)
{
    return sendAndWait(m, msg, p, reply, nullptr);
}

ERC L_MBOX_SendWaitTicks(MBOX m, MsgHeader* msg, PRIORITY p, SEMA reply, TICKS t)
{
    return sendAndWait(m, msg, p, reply, &t);
}

ERC L_MBOX_SendWaitSeconds(MBOX m, MsgHeader* msg, PRIORITY p, SEMA reply, U32 s)
{
    S64 ms = (S64)s * 1000;
    const TICKS t = (TICKS)(ms > 0xFFFFFFFFll ? 0xFFFFFFFFll : ms);
    return sendAndWait(m, msg, p, reply, &t);
}

ERC L_MBOX_WaitAnswer(MsgHeader* msg, SEMA reply) { return msg ? waitAnswer(msg, reply, nullptr) : -lsMBOX_INVALID; }

ERC L_MBOX_WaitAnswerTicks(MsgHeader* msg, SEMA reply, TICKS t)
{
    return msg ? waitAnswer(msg, reply, &t) : -lsMBOX_INVALID;
}

BOOLEAN L_MBOX_bHasMail(MBOX m)
{
    if (!valid(m))
        return FALSE;
    ensureInit();
    MBOX_INFO& r = s_mboxes[m];
    pthread_mutex_lock(&r.MboxMutex);
    const BOOLEAN has = r.MboxHeadPtr != nullptr ? TRUE : FALSE;
    pthread_mutex_unlock(&r.MboxMutex);
    return has;
}

MsgHeader* L_MBOX_Receive(MBOX m)
{
    if (!valid(m))
        return nullptr;
    ensureInit();
    MBOX_INFO& r = s_mboxes[m];
    pthread_mutex_lock(&r.MboxMutex);
    MsgHeader* msg = takeHead(r);
    pthread_mutex_unlock(&r.MboxMutex);
    return msg;
}

MsgHeader* L_MBOX_ReceiveWait(MBOX m) { return receiveWait(m, nullptr); }

MsgHeader* L_MBOX_ReceiveWaitTicks(MBOX m, TICKS t)
{
    struct timespec deadline;
    L_CLOCK_PrepTimeoutTicks(&deadline, t);
    return receiveWait(m, &deadline);
}

MsgHeader* L_MBOX_ReceiveWaitSeconds(MBOX m, U32 s)
{
    struct timespec deadline;
    L_CLOCK_PrepTimeoutSeconds(&deadline, s);
    return receiveWait(m, &deadline);
}

BOOLEAN L_MBOX_bAnswer(MsgHeader* msg)
{
    if (!msg)
        return FALSE;
    // Marked before the signal: the sender may take the message back the
    // moment the mark is there, so the message is not read after it.
    const SEMA reply = __atomic_exchange_n(&msg->sema, kAnswered, __ATOMIC_ACQ_REL);
    if (reply <= 0)
        return FALSE;
    L_SEMA_Signal(reply);
    return TRUE;
}

void L_MBOX_Debug(void)
{
    ensureInit();
    log_me("mbox information (%d total)", (int)nmboxes);
    for (MBOX m = 1; m <= (MBOX)nmboxes; m++) {
        MBOX_INFO& r = s_mboxes[m];
        if (pthread_mutex_trylock(&r.MboxMutex) != 0) {
            log_me("  %02d %s: sema #%d (%s) mutex.lock %d", m, get_mailbox_name(m), 0, "?", 1);
            continue;
        }
        log_me("  %02d %s: sema #%d (%s) mutex.lock %d", m, get_mailbox_name(m), r.MboxSemaphore,
               get_semaphore_name(r.MboxSemaphore), 0);
        int n = 0;
        for (MsgHeader* msg = r.MboxHeadPtr; msg; msg = msg->MsgNext)
            log_me("    msg #%d: sema %d (%s) priority %d task %d (%s)", ++n, msg->sema, get_semaphore_name(msg->sema),
                   msg->MsgPriority, msg->task, get_task_name(msg->task));
        pthread_mutex_unlock(&r.MboxMutex);
    }
}
