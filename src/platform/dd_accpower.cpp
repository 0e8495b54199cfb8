/*
 * Turning accessory power on or off does nothing on this board.
 */
#include "platform/dd_accpower.h"

void DD_ACCPOWER_vPowerOn(void)
{
}

void DD_ACCPOWER_vPowerOff(void)
{
}
