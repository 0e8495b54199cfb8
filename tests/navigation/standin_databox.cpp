// Stand-ins for the data-box renderers: the registrations only take their
// addresses, and the real ones would bring the active route and the almanac.
#include "navigation/ibrf_render.h"

void IBRF_vRenderPositionInfoBox(BITMAP*, POINT, S32, U32) {}
void IBRF_vRenderTimeDateInfoBox(BITMAP*, POINT, S32, U32) {}
void IBRF_vRenderTimeOnlyInfoBox(BITMAP*, POINT, S32, U32) {}
void IBRF_vRenderSunriseSunsetInfoBox(BITMAP*, POINT, S32, U32) {}
void IBRF_vRenderMoonPhaseInfoBox(BITMAP*, POINT, S32, U32) {}
void IBRF_vRenderCrossTrackOverErrorDistanceToGoInfoBox(BITMAP*, POINT, S32, U32) {}
void IBRF_vRenderTimeToGoOverSpeedInfoBox(BITMAP*, POINT, S32, U32) {}
void IBRF_vRenderCourseMadeGoodOverSpeedMadeGoodInfoBox(BITMAP*, POINT, S32, U32) {}
void IBRF_vRenderCurrentTrackOverCourseMadeGoodInfoBox(BITMAP*, POINT, S32, U32) {}
void IBRF_vRenderWayPointOverTimeToGoInfoBox(BITMAP*, POINT, S32, U32) {}
void IBRF_vRenderDistanceToGoOverEstimatedTimeArrivalInfoBox(BITMAP*, POINT, S32, U32) {}
void IBRF_vRenderDistanceToGoOverTimeToGoInfoBox(BITMAP*, POINT, S32, U32) {}
void IBRF_vRenderDistanceToGoOverEstimatedTimeArrivalFinalInfoBox(BITMAP*, POINT, S32, U32) {}
void IBRF_vRenderDistanceToGoOverTimeToGoFinalInfoBox(BITMAP*, POINT, S32, U32) {}
