// Chart scale, orientation and settings. Placeholder bodies: each does nothing and answers a neutral value
// until the module is written.
#include "chart/t_chart_scale.h"

void T_CHART_vSetDefaultSettings(BOOLEAN /*bForceFactoryDefaults*/) {}
S32 T_CHART_s32GetSpeedRange(float /*fSpeedOverGroundMPH*/) { return 0; }
S32 T_CHART_s32GetAutoZoomScale(void) { return 0; }
BOOLEAN T_CHART_bCrossSpeedRange(void) { return FALSE; }
S32 T_CHART_sGetAutoRangeScale(const POINT* /*pptBoatMM*/, const POINT* /*pptWaypoint*/, U32 /*xSize*/, U32 /*ySize*/) { return 0; }
S32 T_CHART_s32GetChartOrientationAngle(BOOLEAN /*bCursorActive*/) { return 0; }
BOOLEAN T_CHART_bGetVesselOffsetAngle(BOOLEAN /*bCourseUp*/, float /*fBoatHeading*/, BOOLEAN /*bLeftPane*/, float* /*fVesselOffsetAngle*/) { return FALSE; }
BOOLEAN T_CHART_bGetVesselOffsetPixelDistance(NAV_VIEW_INFO* /*pNVI*/, float* /*fOffsetPixelX*/, float* /*fOffsetPixelY*/, BOOLEAN /*bLeftPane*/) { return FALSE; }
BOOLEAN T_CHART_bCheckErrorConditions(S32* /*pnBoatLat*/, S32* /*pnBoatLon*/, float* /*pfBoatHeading*/) { return FALSE; }
void T_CHART_vConvertMMtoRelPixel(const MAPCONTEXT2* /*pMapContext*/, const POINT* /*pptMM*/, POINT* /*pptRel*/) {}
void T_CHART_vInitializeMapContext(MAPCONTEXT2* /*pMapContext*/, S32 /*nSizeX*/, S32 /*nSizeY*/) {}
