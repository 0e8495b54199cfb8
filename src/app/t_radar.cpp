/*
 * Its task entry logs one line, then calls L_TASK_Terminate(0) to end its own task.
 */
#include "app/t_radar.h"

#include "kernel/l_log.h"
#include "kernel/l_task.h"

void T_RADAR_vMain(void)
{
    log_me("[%d] %s TERMINATED ----------------\n", __LINE__, __func__);
    L_TASK_Terminate(0);
}
