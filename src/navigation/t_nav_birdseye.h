// The bird's-eye views of the chart source in use: none over the built-in
// base map, the full view alone over a lake chart, the full view and both
// chart-plus-bird's-eye views over vendor chart cards.
#pragma once
#include "ui/u_view.h"

// Registers or removes them; called by the run-time registrations and when
// the chart source or the open chart changes.
void T_NAV_vRefreshBirdEyesViews(void);

// The draw function the bird's-eye panes are registered with: the 3D chart
// view's layer once it is set, the flat highway view until then.
typedef void (*T_NAV_BIRDSEYE_DRAW)(BITMAP* pBitmap, WINDOW_SPECIFICATION_POINTER pWindow);
void T_NAV_vSetBirdsEyeDraw(T_NAV_BIRDSEYE_DRAW pfnDraw);
void T_NAV_vDrawBirdsEye(BITMAP* pBitmap, WINDOW_SPECIFICATION_POINTER pWindow);
