// The waypoint-manager screen, as far as other tasks call it.
#pragma once
#include "kernel/l_types.h"

// Ends the screen's input state when it is taking input (keys released,
// its layer removed); otherwise does nothing.
void T_NAV_GROUP_vShutdown(void);
// TRUE while the screen holds the keys.
BOOLEAN T_NAV_GROUP_bTakingInput(void);
// Installs the screen's hooks in the menus (cleared menus end its input).
void T_NAV_GROUP_vInstallHooks(void);
