// The chart cursor's symbol, drawn over the chart panes at the centre pixel
// the chart view publishes ("ICPX", "ICPY") while the cursor is active. It
// belongs with the information task's cursor bar; until that library exists
// it lives here, and the bar's bearing, distance and position boxes come with
// the data boxes.
#pragma once
#include "graphics/g_bitmap.h"
#include "kernel/l_types.h"
#include "ui/u_view.h"

// The cursor part of the data-box layers: nothing unless "ICAC" is valid and
// set, the current view and pane are no bird's-eye cursor pane, and the
// window's view and pane are a chart-cursor pane; then the symbol. pt.x is
// the layer's x (callers pass -2).
void T_INFO_vDrawInfoLayer_ActiveCursor(BITMAP* pBitmap, WINDOW_SPECIFICATION_POINTER psWindowSpec, POINT pt);
// The symbol alone, centred on ("ICPX" + 1, "ICPY"); nothing unless both
// exist. White on a chart-cursor pane under the black-background palette
// ("SPAL" 3). bWaypointCursorEnabled is not consulted.
void T_INFO_vDrawCursor(BITMAP* pBitmap, U32 nLang, BOOLEAN bWaypointCursorEnabled);
