// The cursor information bar: while the chart cursor is active, a bar across
// the top of the chart pane with the bearing and distance from the boat to
// the cursor and the cursor's position, and the cursor symbol at its screen
// position ("ICPX", "ICPY").
#pragma once
#include "graphics/g_bitmap.h"
#include "ui/u_view.h"

// Nothing unless "ICAC" is valid and set, the current view and pane are no
// bird's-eye cursor pane and the window's view and pane are a chart-cursor
// pane. pt.x is the layer's x (callers pass -2): the bar starts at 159 right
// of the column in "Boxes" mode, else at 0.
void T_INFO_vDrawInfoLayer_ActiveCursor(BITMAP* pBitmap, WINDOW_SPECIFICATION_POINTER psWindowSpec, POINT pt);
// The symbol alone, centred on ("ICPX" + 1, "ICPY"); nothing unless both
// exist. White on a chart-cursor pane under the black-background palette
// ("SPAL" 3). bWaypointCursorEnabled is not consulted.
void T_INFO_vDrawCursor(BITMAP* pBitmap, U32 nLang, BOOLEAN bWaypointCursorEnabled);
