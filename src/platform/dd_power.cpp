/*
 * Pin setup does nothing; shutdown ends the process through lm_exit.
 */
#include "platform/dd_power.h"

#include "kernel/l_log.h"

void DD_POWER_vSetupPins(void)
{
}

void DD_POWER_vShutdown(void)
{
    lm_exit(__FILE__, __LINE__, 10);
}
