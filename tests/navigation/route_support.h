// Test support: the active route back to its start-up state.
#pragma once
void T_NAV_ROUTE_vResetState(void);
