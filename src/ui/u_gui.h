// Plain entry points of the view-selection menu.
#pragma once
#include "kernel/l_types.h"

void GUI_vRegisterSelectViewMenu(void);
void GUI_vUnRegisterSelectViewMenu(void);
// The view task reports each layer with a display flag as it comes and goes.
void GUI_vSetViewRegisteration(U32 LayerID, BOOLEAN bRegister);
// Connects the menu to the view task's registrations (at start-up).
void GUI_vInstall(void);
