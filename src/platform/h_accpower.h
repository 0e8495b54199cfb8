// Accessory power, as the accessory task sees it.
#pragma once

void H_ACCPOWER_vPowerOn(void);
void H_ACCPOWER_vPowerOff(void);
