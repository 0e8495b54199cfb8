// The speed task: polls the paddle wheel once a second, publishes the water
// speed ("ISTW") and keeps the trip log (distance "STLD", time "STLT",
// average "ITLS") from the speed over ground when the GPS gives one and from
// the paddle wheel otherwise; "ISPD" is the speed the log used. The first
// speed seen brings the unit menus, the trip-log reset and the trip-log box.
#pragma once
#include "kernel/l_seam.h"
#include "graphics/g_bitmap.h"
#include "kernel/l_types.h"

// Entry of SPEEDTASK.
void T_SPEED_vMain(void);

// Menu action "Triplog Reset" (menu task): the speed task zeroes the log when
// it takes the request, between two trip steps, so a step never writes back
// totals from before the reset.
void T_SPEED_vResetTripLog(void);

// A data box drawn by a function: the target, the box's lower-left corner, the
// stacking direction and the language.
typedef void (*SPEED_INFOBOX_RENDER)(BITMAP* pBitmap, POINT ptLowerLeft, S32 s32Direction, U32 u32Language);

// The trip-log box's drawing, which lives with the other data boxes; installed
// at start-up and published as "BTLX" at the first speed. Without one (NULL)
// no trip-log box is offered.
void T_SPEED_vSetTripLogBoxHook(SPEED_INFOBOX_RENDER pfnRender);
extern const L_SEAM_TABLE T_SPEED_TRIPLOG_BOX_SEAM;
