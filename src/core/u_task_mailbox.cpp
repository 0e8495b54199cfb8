/*
 * Writes and reads a task's mailbox number in the shared database under the task's key. A failed
 * write is fatal, and an absent or invalid entry reads as mailbox 0.
 */
#include "core/u_task_mailbox.h"

#include "core/h_database.h"
#include "kernel/l_log.h"

void U_TASK_MAILBOX_vPublish(FOURCHARID key, MBOX mbox, const char* failText, const char* file, U32 line)
{
    if (H_DATABASE_bUpdateEverythingU32(key, (U32)mbox, P_NORMAL, D_MAILBOX, nullptr, DB_NEVER_EXPIRES)) {
        ERROR_error(file, line, failText);
        U_RESET_vReset(FALSE, FALSE);
    }
}

MBOX U_TASK_MAILBOX_Find(FOURCHARID key)
{
    U32 mbox = 0;
    BOOLEAN valid = FALSE;
    if (!H_DATABASE_bFetchU32(key, &mbox, &valid, nullptr) || !valid)
        return 0;
    return (MBOX)mbox;
}
