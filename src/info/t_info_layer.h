// The data-box layer the view task draws above the chart views: the column of
// five boxes at the left edge (or, in overlay mode, the overlays), the cursor
// bar, and while navigating the destination or man-overboard bar at the
// bottom of the screen.
#pragma once
#include "core/h_databox.h"
#include "core/h_infobox.h"
#include "graphics/g_bitmap.h"
#include "ui/u_view.h"

// Slot k (0 top .. 4) has its lower-left corner at (0, 385 - 96 k).
constexpr S32 T_INFO_SLOT_WIDTH = 158;
constexpr S32 T_INFO_SLOT_HEIGHT = 94;
inline S32 T_INFO_s32SlotY(int k) { return 385 - 96 * k; }

void T_INFO_vDrawInfoLayer_Instrumentation_TrackChartView(BITMAP* pBitmap, WINDOW_SPECIFICATION_POINTER pWindow);
void T_INFO_vDrawInfoLayer_Instrumentation_SonarView(BITMAP* pBitmap, WINDOW_SPECIFICATION_POINTER pWindow);
void T_INFO_vDrawInfoLayer_Instrumentation_Bare(BITMAP* pBitmap, WINDOW_SPECIFICATION_POINTER pWindow);
void T_INFO_vDrawInfoLayer_Debug(BITMAP* pBitmap, INFO_JUSTIFICATION eJustify, U32 nLang);
// The destination bar with its lower-left corner at *pPoint (81 higher in
// the chart-instrument views); only in "Boxes" mode.
void T_INFO_vDrawInfoLayer_WaypointIndicatorBar(BITMAP* pBitmap, const POINT* pPoint);
// Boxes, overlays, cursor bar and bottom bar for a five-key selection table.
void T_INFO_vDrawInfoLayer_Instrumentation_Common(BITMAP* pBitmap, WINDOW_SPECIFICATION_POINTER pWindow,
                                                  const FOURCHARID* pSelection);
// The man-overboard bar from x to the right edge.
void T_INFO_vDrawMOBBar(BITMAP* pBitmap, S32 x);
