// The own boat on a 2D chart pane, its heading and course projection lines,
// the orientation box with its north arrow, and the scale-bar length tables.
#pragma once
#include "chart/t_chart_types.h"

// The row of the current distance unit's table for a chart scale; scales
// outside 8..25 are held at the nearest end.
const SCALE_BAR_LENGTHS* T_NAV_pGetScaleBarLengths(S32 nChartScale);
void T_NAV_vRenderBoat(NAV_VIEW_INFO* pNVI);
void T_NAV_vRenderNupArrow(NAV_VIEW_INFO* pNVI);
