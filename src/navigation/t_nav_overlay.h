// The navigation overlay of a 2D chart pane: everything the engine shows over
// the chart image, in a fixed order, and the map-metre to pixel placement that
// every drawing routine of the engine shares.
#pragma once
#include "chart/t_chart_types.h"
#include "geo/nv_calc.h"
#include "navdata/u_nav_records.h"

// The offset of a map point from the pane's centre point: x wrapped once at
// the antimeridian, y never.
POINT T_NAV_ptOffsetMM(const NAV_VIEW_INFO* pNVI, const POINT* pptMM);
// The same from a given centre, inline for loops over many points.
inline POINT T_NAV_ptOffsetFrom(const POINT& ptCentreMM, const POINT& ptMM)
{
    S64 dx = (S64)ptMM.x - ptCentreMM.x;
    if (dx > NV_HALF_WORLD_MM)
        dx -= NV_WORLD_MM;
    else if (dx < -NV_HALF_WORLD_MM)
        dx += NV_WORLD_MM;
    const S64 dy = (S64)ptMM.y - ptCentreMM.y;
    auto sat = [](S64 v) { return (S32)(v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : v); };
    return POINT{sat(dx), sat(dy)};
}
// 800 pixels in map metres: a point farther than this on either axis is off
// the pane. 0 when the pane has no usable scale (draw nothing then).
S32 T_NAV_nMMClipLimit(const NAV_VIEW_INFO* pNVI);
// A map point to a pane pixel (y up). FALSE when it is off the pane or the
// pane has no usable scale; *pptPixel is then unchanged.
BOOLEAN T_NAV_bMMToPixel(const NAV_VIEW_INFO* pNVI, const POINT* pptMM, POINT* pptPixel);
// A segment between two map points, clipped to the pane's square, as pixels.
// FALSE when nothing of it is on the pane.
BOOLEAN T_NAV_bSegmentToPixels(const NAV_VIEW_INFO* pNVI, const POINT* pptMM0, const POINT* pptMM1, POINT* pptPixel0,
                               POINT* pptPixel1);
// Real metres at the pane's centre latitude to map metres.
S32 T_NAV_nMetresToMM(const NAV_VIEW_INFO* pNVI, double dMetres);
// A circle of nRadiusMM map metres around a map point, as a polyline through
// every 5 degrees with the pen, tool and colour already set; points off the
// pane break the line. Keeps precision at high zoom. TRUE when a point of it
// lay on the pane.
BOOLEAN T_NAV_bDrawCircleMM(NAV_VIEW_INFO* pNVI, const POINT* pptCentreMM, S32 nRadiusMM);
// The same for the part of the circle from nFromDeg to nToDeg (clockwise from
// north, steps of 5 degrees, at most one turn).
BOOLEAN T_NAV_bDrawArcMM(NAV_VIEW_INFO* pNVI, const POINT* pptCentreMM, S32 nRadiusMM, S32 nFromDeg, S32 nToDeg);

// Called by the chart view after the chart image, the scale bar and the corner
// texts are on the pane. bRenderCursorWaypoint is FALSE only for the inactive
// half of the two chart-plus-chart views; bLeftPane for the left half of the
// views with their own left zoom.
void T_NAV_vDrawChartOverlay(NAV_VIEW_INFO* pNVI, BOOLEAN bRenderCursorWaypoint, BOOLEAN bLeftPane);
// The waypoint manager's chart preview: the boat and the listed items
// (ids ended by 0xFFFF).
void T_NAV_vDrawChartTwrSelected(NAV_VIEW_INFO* pNVI, U16* pTwrItemsSelected);

// Proximity candidates of the pass in progress (filed by the waypoint
// drawing, under RES_NAV_DATA). FALSE when the table is full.
BOOLEAN T_NAV_bAddProximityCandidate(U16 u16Waypoint);

// One proximity candidate: distances in metres.
typedef struct tag_WP_NODE {
    float fDistToBoat;
    float fDistToCenter;
    POINT ptWyptMM;
} WP_NODE;
// qsort orders of the candidates, nearest first.
int T_NAV_iProximitySortCenter(const void* pa, const void* pb);
int T_NAV_iProximitySortBoat(const void* pa, const void* pb);
