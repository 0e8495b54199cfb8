// Power switch of the board.
#pragma once

void DD_POWER_vSetupPins(void);
// Powers the unit off: on this host the process ends with status 10.
[[noreturn]] void DD_POWER_vShutdown(void);
