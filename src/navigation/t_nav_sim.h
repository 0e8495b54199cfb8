// Boat simulator: the tick's simulator step.
#pragma once
#include "geo/u_geometry.h"

// Moves the simulated boat, writes its position and heading, and hands the
// new position back in *pptBoat.
void T_NAV_SIM_vTickStep(POINT* pptBoat);
