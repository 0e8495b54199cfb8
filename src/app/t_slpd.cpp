/*
 * Its task entry logs its thread id from gettid, then ends its own task.
 */
#include "app/t_slpd.h"

#include <unistd.h>

#include "kernel/l_log.h"
#include "kernel/l_task.h"

void T_SLPD_vMain(void)
{
    log_me("[%d]%s: LWP ID %ld", __LINE__, __func__, (long)gettid());
    L_TASK_Terminate(0);
}
