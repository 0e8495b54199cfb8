// Live track recording: the tick's track step.
#pragma once
#include "geo/u_geometry.h"

// Counts the tick and, every "SNTI" ticks, takes a track point at the boat.
void T_NAV_TRACK_vTickStep(const POINT* pptBoat);
