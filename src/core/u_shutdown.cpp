#include "core/u_shutdown.h"

#include <new>

#include "core/h_database.h"
#include "core/h_items.h"
#include "kernel/h_memory.h"
#include "kernel/l_log.h"
#include "kernel/l_sema.h"
#include "platform/p_cmd_ids.h"
#include "platform/p_ids.h"

namespace {

constexpr TICKS kAnswerTicks = 500;
constexpr PRIORITY kShutdownPriority = 3;

GENERIC_MESSAGE* NewShutdownMessage()
{
    void* p = H_MEMORY_pvMalloc(sizeof(GENERIC_MESSAGE));
    if (!p) {
        ERROR_error(__FILE__, __LINE__, "Out of messages in shutdown");
        U_RESET_vReset(FALSE, FALSE);
    }
    auto* msg = new (p) GENERIC_MESSAGE();
    msg->Cmd = CMD_ID_SHUTDOWN;
    return msg;
}

bool InList(FOURCHARID id, const FOURCHARID* list)
{
    for (; list && *list; ++list)
        if (*list == id)
            return true;
    return false;
}

} // namespace

// All tasks acknowledge on one semaphore. A task that did not answer in time
// is given its block (without a reply semaphore it frees the block instead of
// answering), so its late answer does not pass for a later task's. As that
// cannot close the instant of the time-out itself, from then on every task
// gets a block of its own: a block is reused only after an answer that can
// only have been for it.
void U_SHUTDOWN_vShutdown(const FOURCHARID* keep)
{
    GENERIC_MESSAGE* msg = NewShutdownMessage();
    bool unanswered = false; // some task still holds a block of ours
    MBOX nvrMailbox = 0;

    MULTI_FETCH_CONTROL_STRUCTURE walk = {};
    walk.cMatch = 'T';
    while (H_DATABASE_bFetchNextBeginningWith(&walk)) {
        if (walk.id == FCID_TNVR) {
            nvrMailbox = (MBOX)walk.data.u32Val;
            continue;
        }
        if (walk.id == FCID_TKBD || InList(walk.id, keep))
            continue;
        L_SEMA_SetPending(SEMA_SHUTDOWN_KEYB);
        if (L_MBOX_Send((MBOX)walk.data.u32Val, &msg->msghdr, kShutdownPriority, SEMA_SHUTDOWN_KEYB) != lsOK)
            continue; // not a mailbox: the block is still ours
        bool answered = L_SEMA_WaitTicks(SEMA_SHUTDOWN_KEYB, kAnswerTicks) == lsOK;
        if (!answered) {
            __atomic_store_n(&msg->msghdr.sema, (SEMA)0, __ATOMIC_RELEASE);
            unanswered = true;
        }
        if (unanswered)
            msg = NewShutdownMessage();
    }

    if (nvrMailbox) {
        L_SEMA_SetPending(SEMA_SHUTDOWN_KEYB);
        if (L_MBOX_Send(nvrMailbox, &msg->msghdr, kShutdownPriority, SEMA_SHUTDOWN_KEYB) == lsOK) {
            L_SEMA_Wait(SEMA_SHUTDOWN_KEYB);
            // After a late task the wake may have been its answer: leave the block.
            if (unanswered)
                return;
        }
    }
    H_MEMORY_vFree(msg);
}
