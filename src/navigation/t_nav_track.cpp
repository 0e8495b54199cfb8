#include "navigation/t_nav_track.h"

// Filled in by the live-track recording work.
void T_NAV_TRACK_vTickStep(const POINT* /*pptBoat*/) {}
