// Chart scale, orientation and settings: factory values of the chart
// settings, auto-range and auto-zoom scales, the speed ranges, the chart
// rotation, the vessel offset, the receiver error state over the chart, and
// two map-context helpers. Runs in the calling task.
#pragma once
#include "chart/t_chart_types.h"
#include "chartengine/ch2_types.h"
#include "kernel/l_types.h"

// Writes the chart settings' defaults (all of them when forced).
void T_CHART_vSetDefaultSettings(BOOLEAN bForceFactoryDefaults);
// Speed range 0 to 3 of a speed in mph.
S32 T_CHART_s32GetSpeedRange(float fSpeedOverGroundMPH);
// Auto-zoom scale of the present speed; 0 below 6 mph.
S32 T_CHART_s32GetAutoZoomScale(void);
// TRUE once when the speed has settled in a neighbouring range.
BOOLEAN T_CHART_bCrossSpeedRange(void);
// Scale that shows both points in a window of xSize x ySize pixels.
S32 T_CHART_sGetAutoRangeScale(const POINT* pptBoatMM, const POINT* pptWaypoint, U32 xSize, U32 ySize);
// Degrees by which the chart is turned.
S32 T_CHART_s32GetChartOrientationAngle(BOOLEAN bCursorActive);
// Angle the vessel offset is aligned to; FALSE when there is none.
BOOLEAN T_CHART_bGetVesselOffsetAngle(BOOLEAN bCourseUp, float fBoatHeading, BOOLEAN bLeftPane,
                                      float* fVesselOffsetAngle);
// Vessel offset in pixels; FALSE when there is none.
BOOLEAN T_CHART_bGetVesselOffsetPixelDistance(NAV_VIEW_INFO* pNVI, float* fOffsetPixelX, float* fOffsetPixelY,
                                              BOOLEAN bLeftPane);
// Boat position and heading when usable; shows or withdraws the receiver error.
BOOLEAN T_CHART_bCheckErrorConditions(S32* pnBoatLat, S32* pnBoatLon, float* pfBoatHeading);
// Map metres to the map context's relative pixels.
void T_CHART_vConvertMMtoRelPixel(const MAPCONTEXT2* pMapContext, const POINT* pptMM, POINT* pptRel);
// Clears a map context and sets its video size.
void T_CHART_vInitializeMapContext(MAPCONTEXT2* pMapContext, S32 nSizeX, S32 nSizeY);

// The receiver error state shown over the chart.
GPS_STATE T_CHART_eGetGPSState(void);
