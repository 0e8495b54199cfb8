/*
 * Runs the analog-input task: the coprocessor is initialized once, then on each wake, whether by
 * mail on SEMA_MBOX_ADC or by the 1000-tick timeout, the task checks whether it should stop,
 * disposes of all waiting mail and reads the inputs.
 */
#include "sensors/t_adc.h"

#include <sys/syscall.h>
#include <unistd.h>

#include "kernel/h_memory.h"
#include "kernel/l_log.h"
#include "kernel/l_mbox.h"
#include "kernel/l_sema.h"
#include "kernel/l_task.h"
#include "platform/p_ids.h"
#include "sensors/h_coproc.h"

namespace {
constexpr TICKS kSamplePeriod = 1000;
} // namespace

void T_ADC_vServe(void)
{
    while (MsgHeader* m = L_MBOX_Receive(M_ADC))
        H_MEMORY_vDumpMail(m);
    H_COPROC_vReadAdcInputs();
}

void T_ADC_vMain(void)
{
    log_me("[%d]%s: LWP ID %ld", __LINE__, "T_ADC_vMain", (long)syscall(SYS_gettid));
    H_COPROC_vInitialize();
    for (;;) {
        L_SEMA_WaitTicks(SEMA_MBOX_ADC, kSamplePeriod);
        L_TASK_ExitIfStopped();
        T_ADC_vServe();
    }
}
