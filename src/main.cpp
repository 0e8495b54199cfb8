#include <signal.h>
#include <stdio.h>

#include <string>

#include "app/a_kernel_objects.h"
#include "app/app_main.h"
#include "app/app_options.h"
#include "kernel/l_kernel.h"
#include "kernel/l_log.h"
#include "kernel/l_task.h"
#include "platform/p_host.h"
#include "platform/p_ids.h"

int main(int argc, char** argv)
{
    if (L_OPTIONS_bHelpAsked(argc, argv)) {
        L_OPTIONS_vPrintUsage();
        return 0;
    }
    // The kernel's tables come first: the first log line names its thread.
    L_KERNEL_vInstall(APP_pKernelConfig());
    signal(SIGPIPE, SIG_IGN);
    log_me("%s start", model_string);
    L_OPTIONS_vParse(argc, argv);
    // Every other task waits for the start-up task: without it nothing runs.
    if (L_TASK_IsDisabled(STARTTASK))
        L_OPTIONS_vRefuse(("start-up task " + std::to_string((int)STARTTASK) + " disabled, add it with task_add").c_str());
    // Off the board without its stand-ins the unit would open, make and
    // mount on this machine: it ends before it does any of that.
    const std::string lack = P_HOST_LackingStandIns();
    if (!lack.empty()) {
        fprintf(stderr, "tarrow: this is not the board: %s\n"
                        "tarrow: on this machine, start the unit with its stand-ins: scripts/unit\n",
                lack.c_str());
        bail_out("not the board: %s", lack.c_str());
    }
    L_KERNEL_vInit();
    APP_vBindTaskEntries();
    Main();
}
