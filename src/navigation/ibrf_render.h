// The composite navigation data boxes: renderers the information task calls
// with the lower-left corner of a 158 x 94 box (y up), the stacking direction
// and the language. Each draws from the data dictionary as it stands.
#pragma once
#include "kernel/l_seam.h"
#include <time.h>

#include "core/h_database.h"
#include "core/h_infobox.h"
#include "graphics/g_bitmap.h"
#include "graphics/g_truetype.h"
#include "kernel/l_types.h"

constexpr S32 IBRF_BOX_WIDTH = 158;
constexpr S32 IBRF_BOX_HEIGHT = 94;

typedef void (*NAV_INFOBOX_RENDER)(BITMAP* pBitmap, POINT ptLowerLeft, S32 s32Direction, U32 u32Language);

// What the renderers use of the information task, which fills the table at
// start-up. Empty: the background is the placeholder panel, item values are
// not drawn and the blink phase is always on.
typedef struct tag_IBRF_INFO_SERVICES {
    // T_INFO_vDrawInfoBar: a box background of that style.
    void (*pfnDrawInfoBar)(BITMAP* pBitmap, S32 nBoxWidth, S32 nHeight, S32 nX, S32 nY, INFO_BOX_STYLE eStyle);
    // T_INFO_nDrawInfoBox: one item's value, units and title; the width used.
    S32 (*pfnDrawInfoBox)(BITMAP* pBitmap, S32 nMinWidth, S32 nHeight, S32 nX, S32 nY, FOURCHARID fcid,
                          const FONT_DEF* pValueFont, const FONT_DEF* pUnitsFont, INFO_BOX_STYLE eStyle,
                          INFO_JUSTIFICATION eJustify, U32 u32Language);
    // T_INFO_bBlinkState: the blink phase, toggled each second.
    BOOLEAN (*pfnBlinkState)(void);
} IBRF_INFO_SERVICES;

// Installs a table (copied); NULL returns to "nothing there".
void IBRF_vSetInfoServices(const IBRF_INFO_SERVICES* pServices);

// "BPOS" .. "BMPH": position, time and date, time, sunrise/sunset, moon phases.
void IBRF_vRenderPositionInfoBox(BITMAP* pBitmap, POINT ptLowerLeft, S32 s32Direction, U32 u32Language);
void IBRF_vRenderTimeDateInfoBox(BITMAP* pBitmap, POINT ptLowerLeft, S32 s32Direction, U32 u32Language);
void IBRF_vRenderTimeOnlyInfoBox(BITMAP* pBitmap, POINT ptLowerLeft, S32 s32Direction, U32 u32Language);
void IBRF_vRenderSunriseSunsetInfoBox(BITMAP* pBitmap, POINT ptLowerLeft, S32 s32Direction, U32 u32Language);
void IBRF_vRenderMoonPhaseInfoBox(BITMAP* pBitmap, POINT ptLowerLeft, S32 s32Direction, U32 u32Language);
// "Q..." boxes of two or three navigation values.
void IBRF_vRenderCrossTrackOverErrorDistanceToGoInfoBox(BITMAP* pBitmap, POINT ptLowerLeft, S32 s32Direction,
                                                        U32 u32Language);
void IBRF_vRenderTimeToGoOverSpeedInfoBox(BITMAP* pBitmap, POINT ptLowerLeft, S32 s32Direction, U32 u32Language);
void IBRF_vRenderCourseMadeGoodOverSpeedMadeGoodInfoBox(BITMAP* pBitmap, POINT ptLowerLeft, S32 s32Direction,
                                                        U32 u32Language);
void IBRF_vRenderCurrentTrackOverCourseMadeGoodInfoBox(BITMAP* pBitmap, POINT ptLowerLeft, S32 s32Direction,
                                                       U32 u32Language);
// Moves the corner one box to the right for VIBD_RIGHT.
void IBRF_vRenderWayPointOverTimeToGoInfoBox(BITMAP* pBitmap, POINT ptLowerLeft, S32 s32Direction, U32 u32Language);
void IBRF_vRenderDistanceToGoOverEstimatedTimeArrivalInfoBox(BITMAP* pBitmap, POINT ptLowerLeft, S32 s32Direction,
                                                             U32 u32Language);
void IBRF_vRenderDistanceToGoOverTimeToGoInfoBox(BITMAP* pBitmap, POINT ptLowerLeft, S32 s32Direction,
                                                 U32 u32Language);
void IBRF_vRenderDistanceToGoOverEstimatedTimeArrivalFinalInfoBox(BITMAP* pBitmap, POINT ptLowerLeft,
                                                                  S32 s32Direction, U32 u32Language);
void IBRF_vRenderDistanceToGoOverTimeToGoFinalInfoBox(BITMAP* pBitmap, POINT ptLowerLeft, S32 s32Direction,
                                                      U32 u32Language);

// "BTLX": the trip log, time ("STLT") across the top, distance ("STLD") and
// average speed ("ITLS") below; nothing while "ISPD" does not exist. A
// distance shown with more than three digits takes a smaller value font.
void IBRF_vRenderTripLogInfoBox(BITMAP* pBitmap, POINT ptLowerLeft, S32 s32Direction, U32 u32Language);

// The two-value box: drawn only while navigating ("INIP" not zero).
void T_NAV_INFOBOX_vRenderDualInfoBox2(BITMAP* pBitmap, POINT ptLowerLeft, U32 u32Language, FOURCHARID fcidUpper,
                                       FOURCHARID fcidLower);
// The three-row box: top item, a waypoint row (icon, label, name), bottom item.
void IBRF_vRender3RowWaypointInfoBox955(BITMAP* pBitmap, POINT ptLowerLeft, U32 u32Language, const char* pcLabel,
                                        const char* pcWaypointName, FOURCHARID fcidTop, FOURCHARID fcidBottom,
                                        U32 u32Icon);
// The AM/PM suffix of ptTime's hour into unit (cleared first); empty with the
// 24-hour format or when the time format cannot be read.
void IBRF_vAddAmPm(char unit[20], const struct tm* ptTime);

// Entries filled at start-up (kernel/l_seam.h).
extern const L_SEAM_TABLE IBRF_INFO_SEAM;
