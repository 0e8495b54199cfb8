// The data-box overlays: in "Overlay" mode a few values written straight onto
// the chart or sonar picture in the lower-left corner, in large outlined
// digits coloured to stay readable on that view's background.
#pragma once
#include "core/u_layer_ids.h"
#include "graphics/g_bitmap.h"

// Time, distance to go (while navigating), heading and speed over ground,
// stacked upwards from (10, 11) (86 higher in the chart-instrument views).
void T_INFO_vDrawChartDataBoxOverlay_Chartplotter(BITMAP* pBitmap, LAYER_ID eView);
// Time, water temperature, speed and depth, stacked upwards from (10, 12).
void T_INFO_vDrawSonarDataBoxOverlay(BITMAP* pBitmap, LAYER_ID eView);
// The text colour (RGB565) for the view; its outline colour into *pu32Outline.
U32 T_INFO_u32GetDataBoxOverlayColor(LAYER_ID eView, U32* pu32Outline);
