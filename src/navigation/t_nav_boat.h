// The own boat on a 2D chart pane, its heading and course projection lines,
// the orientation box with its north arrow, and the scale-bar length tables.
#pragma once
#include "chart/t_chart_types.h"

// The row of the current distance unit's table for a chart scale; scales
// outside 8..25 are held at the nearest end.
const SCALE_BAR_LENGTHS* T_NAV_pGetScaleBarLengths(S32 nChartScale);
void T_NAV_vRenderBoat(NAV_VIEW_INFO* pNVI);
// The orientation box with the north arrow at its right end, room left in it
// for a label nLabelWidth pixels wide: the label ends short of the arrow's
// disc, and a label longer than the box's room widens the box to the left.
// Returns the x the label starts at.
S32 T_NAV_s32RenderNupArrow(NAV_VIEW_INFO* pNVI, S32 nLabelWidth);
// The box and the arrow alone, with no room kept for a label.
void T_NAV_vRenderNupArrow(NAV_VIEW_INFO* pNVI);
