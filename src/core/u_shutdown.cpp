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

// All tasks answer on one semaphore, one task at a time. A task that does
// not answer in time keeps the block (the kernel hands it over: it frees it
// when it comes to it, and its late answer wakes no later wait); the next
// task gets a block of its own. An answered block serves the next task.
void U_SHUTDOWN_vShutdown(const FOURCHARID* keep)
{
    GENERIC_MESSAGE* msg = NewShutdownMessage();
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
        const ERC rc = L_MBOX_SendWaitTicks((MBOX)walk.data.u32Val, &msg->msghdr, kShutdownPriority,
                                            SEMA_SHUTDOWN_KEYB, kAnswerTicks);
        if (rc == -lsTIMEOUT)
            msg = NewShutdownMessage(); // the late task frees the one it holds
    }

    // The settings task last, waited for as long as it takes: it writes
    // what the others handed it.
    if (nvrMailbox && L_MBOX_SendWait(nvrMailbox, &msg->msghdr, kShutdownPriority, SEMA_SHUTDOWN_KEYB) == -lsTIMEOUT)
        return;
    H_MEMORY_vFree(msg);
}
