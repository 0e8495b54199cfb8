/*
 * Keeps a pointer to the installed configuration, hands each object count to its module's install
 * routine, and then runs every module's init in one fixed order. It also maps object numbers to
 * names through the configuration's name tables. Before L_KERNEL_vInstall, every name lookup sees
 * an empty configuration.
 */
#include "kernel/l_kernel.h"

#include "kernel/l_mbox.h"
#include "kernel/l_mem.h"
#include "kernel/l_mutex.h"
#include "kernel/l_queue.h"
#include "kernel/l_sema.h"
#include "kernel/l_task.h"
#include "kernel/l_timer.h"

namespace {

// Zero counts and null tables, so a name lookup made before install returns "INVALID" and never
// reads through a null pointer.
const L_KERNEL_CONFIG s_none{};
const L_KERNEL_CONFIG* s_config = &s_none;

const char* lookup(const char* const* table, U32 size, S32 n)
{
    // A null table, a negative number or one at or past the size all give "INVALID"; only in-range
    // entries are read.
    if (table == nullptr || n < 0 || (U32)n >= size)
        return "INVALID";
    return table[n];
}

} // namespace

void L_KERNEL_vInstall(const L_KERNEL_CONFIG* config)
{
    s_config = config;
    TASK_vInstall(config);
    SEMA_vInstall(config->nsemas);
    MBOX_vInstall(config->nmboxes);
    MUTEX_vInstall(config->nres);
    QUEUE_vInstall(config->nqueues);
    TIMER_vInstall(config->ntmrs);
    // Both the table's maps and the run-time maps share one record pool.
    MEM_vInstall(config->nmaps + config->dnmaps);
}

const L_KERNEL_CONFIG* L_KERNEL_pConfig(void) { return s_config; }

void L_KERNEL_vInit(void)
{
    MUTEX_Init();
    SEMA_Init();
    MEM_Init();
    TIMER_Init();
    MBOX_Init();
    QUEUE_Init();
    TASK_Init();
}

// The size is ntasks + 2 because names run from "" at 0 up to the starting thread at ntasks + 1;
// with ntasks 5, numbers 0 to 6 are valid.
const char* get_task_name(S32 n) { return lookup(s_config->str_tasks, s_config->ntasks + 2, n); }
const char* get_semaphore_name(S32 n)
{
    // -1 is the timeout result and gets its own name instead of "INVALID".
    if (n == -1)
        return "RC_TIMEOUT";
    return lookup(s_config->str_semaphores, s_config->nsemas + 1, n);
}
const char* get_mailbox_name(S32 n) { return lookup(s_config->str_mailboxes, s_config->nmboxes + 1, n); }
const char* get_mutex_name(S32 n) { return lookup(s_config->str_mutexes, s_config->nres + 1, n); }
const char* get_queue_name(S32 n) { return lookup(s_config->str_queues, s_config->nqueues + 1, n); }
const char* get_memory_name(S32 n) { return n == 0 ? "" : "INVALID"; }
