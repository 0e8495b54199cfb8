#include <signal.h>

#include "app/a_kernel_objects.h"
#include "app/app_main.h"
#include "app/app_options.h"
#include "kernel/l_kernel.h"
#include "kernel/l_log.h"
#include "kernel/l_task.h"
#include "platform/p_ids.h"

int main(int argc, char** argv)
{
    // The kernel's tables come first: the first log line names its thread.
    L_KERNEL_vInstall(APP_pKernelConfig());
    signal(SIGPIPE, SIG_IGN);
    log_me("%s start", model_string);
    L_OPTIONS_vParse(argc, argv);
    // Every other task waits for the start-up task: without it nothing runs.
    if (L_TASK_IsDisabled(STARTTASK))
        bail_out("start-up task %d disabled, add it with task_add", (int)STARTTASK);
    L_KERNEL_vInit();
    APP_vBindTaskEntries();
    Main();
}
