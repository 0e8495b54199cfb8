// Chart view drawing: the draw function of the 2D chart panes and of the
// waypoint manager's preview chart. Fills the pane's NAV_VIEW_INFO, shows the
// chart from the image cache or a quick render of its own, keeps a saved copy
// for unchanged redraws, then draws scale bar, status lines and the
// navigation overlay. Runs in the view task; never waits for the chart task.
#pragma once
#include "chart/t_chart_types.h"
#include "chart/u_chart_cache.h"
#include "kernel/l_types.h"
#include "ui/u_view.h"

// Draw function of the chart views.
void T_CHART_vDrawChartView(BITMAP* pBitmap, WINDOW_SPECIFICATION_POINTER psWindowSpec);
// Turns the preview chart on or off; off also drops the saved copies and the cached images.
void T_CHART_vEnableChartInPopupWindow(BOOLEAN bEnable);
// Draws the preview chart around a position with the chosen navigation items.
void T_CHART_vDrawChartInPopupWindow(BITMAP* pBitmap, WINDOW_SPECIFICATION_POINTER psWindowSpec,
                                     POINT* pChartCenterPosition, U16* pTwrItemsToShow);

// The chart modules the view drawing calls, in one table so that tests can
// stand in for the cache, the renderers and the position checks.
typedef struct tag_T_CHART_VIEW_CALLS {
    BOOLEAN (*pfnCheckErrorConditions)(S32* pnBoatLat, S32* pnBoatLon, float* pfBoatHeading);
    S32 (*pfnGetChartOrientationAngle)(BOOLEAN bCursorActive);
    BOOLEAN (*pfnGetVesselOffsetAngle)(BOOLEAN bCourseUp, float fBoatHeading, BOOLEAN bLeftPane, float* pfAngle);
    BOOLEAN (*pfnGetVesselOffsetPixelDistance)(NAV_VIEW_INFO* pNVI, float* pfX, float* pfY, BOOLEAN bLeftPane);
    S32 (*pfnGetAutoRangeScale)(const POINT* pptBoatMM, const POINT* pptWaypoint, U32 xSize, U32 ySize);
    BOOLEAN (*pfnRenderingAvailable)(NAV_VIEW_INFO* pNVI, S32 nClipLeft, S32 nClipBottom, BOOLEAN* pbOverzoom,
                                     BOOLEAN* pbCovered, BOOLEAN* pbComplete, BOOLEAN bHasOffset, U32 nLeftPane);
    ERRORCODE (*pfnChooseView)(CHART_FILETYPE eChartFileType, S32 nChartScale, const POINT* pptCenterMM,
                               MAPCONTEXT2* pMapContext, POINT* pptCenterRel, S32 nAllowedOverzoomLevels,
                               S32* pnSuitability, BOOLEAN* pbCovered, BOOLEAN bOldEyes);
    ERRORCODE (*pfnRenderFastMap)(MAPCONTEXT2* pMapContext, NAV_VIEW_INFO* pNVI, BOOLEAN bContinue);
    void (*pfnDrawUpperRightStrings)(BITMAP* pBitmap, WINDOW_SPECIFICATION_POINTER psWindowSpec, S32 nWindowWidth,
                                     const ARRAY_OF_STRING_PTRS* pString1, const ARRAY_OF_STRING_PTRS* pString2,
                                     const ARRAY_OF_STRING_PTRS* pString3);
} T_CHART_VIEW_CALLS;

// NULL restores the real modules; also forgets the saved copies, the last view and
// what each pane was last reported to show.
void T_CHART_VIEW_vSetCalls(const T_CHART_VIEW_CALLS* pCalls);
