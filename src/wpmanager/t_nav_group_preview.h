// The chart preview of the manager page: which items of the highlighted row
// go on the small chart, around which centre, at which scale level ("INCN").
#pragma once
#include "graphics/g_bitmap.h"
#include "ui/u_view.h"

constexpr U32 GROUP_MGR_COLLECT_SIZE = 3100;
constexpr S32 GROUP_MGR_WAYPOINT_SCALE = 16, GROUP_MGR_TRACK_SCALE = 15;

// Collects the items of the highlighted route or group and writes "INCN"
// (the navigation task, whenever the highlight or the directory changes).
// The caller holds RES_NAV_DATA.
void T_NAV_GROUP_vComputeChartScale(void);
// Adds the content of a group and of every group below it, each group once;
// a body chain that loops is cut where it turns back.
void T_NAV_GROUP_vShowGroupList(U16 indexGroup);
// Centre and corners of the collected waypoints; any pointer may be NULL;
// nothing written when no waypoint was collected.
void T_NAV_GROUP_vComputeCenterPosition(POINT* pPosition, POINT* pPositionMin, POINT* pPositionMax);
// The preview pane (frame, chart, items) of the frame; sets the caller's
// draw window to the pane.
void T_NAV_GROUP_vDrawEmbeddedChart(BITMAP* pBitmap, WINDOW_SPECIFICATION_POINTER psWindowSpec, U32 u32XOrigin);

// The preview scale level for a bounding box of dx by dy map metres (8..25).
S32 T_NAV_GROUP_s32ScaleForExtent(U32 dx, U32 dy);
// The collection (for the frame and the tests).
U32 T_NAV_GROUP_u32CollectedCount(void);
const U16* T_NAV_GROUP_pCollected(void);
// The preview centre, kept between frames.
POINT* T_NAV_GROUP_pChartCenter(void);
