/*
 * Its task entry logs one warning line, then ends its own task through L_TASK_Terminate(0).
 */
#include "app/t_radar_server_chirp.h"

#include "kernel/l_log.h"
#include "kernel/l_task.h"

void T_RADAR_SERVER_CHIRP_vMain(void)
{
    log_me("[%d] %s !!!!!!!!!!!!!!!!! TERMINATING CHIRP RADAR TASK  !!!!!!!!!!!!!!!!!!!!!!!!!!!!!\n", __LINE__,
           __func__);
    L_TASK_Terminate(0);
}
