// The lake-chart options of the right chart pane: the floating menu "Overlay
// Options" that the express item of chart+chart's right pane opens, with the
// overlay list of that pane ("Map Overlay") and its display settings.
#pragma once
#include "kernel/l_types.h"

// Express action: closes the menus, fills the floating menu and opens it.
void T_NAV_vRegisterSbmFloatingMenus(void);
