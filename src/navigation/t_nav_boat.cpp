#include "navigation/t_nav_boat.h"

const SCALE_BAR_LENGTHS* T_NAV_pGetScaleBarLengths(S32) { return nullptr; }
void T_NAV_vRenderBoat(NAV_VIEW_INFO*) {}
void T_NAV_vRenderNupArrow(NAV_VIEW_INFO*) {}
