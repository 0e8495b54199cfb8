#include "navigation/t_nav_sim.h"

// Filled in by the boat simulator work.
void T_NAV_SIM_vTickStep(POINT* /*pptBoat*/) {}
