// Two layers of the 2D chart overlay: the navigation alarm limits (drift
// circle, arrival circle, off-course corridor) and, in the views that show
// the chart beside the bird's-eye view, the outline of the ground the
// bird's-eye pane shows.
#pragma once
#include "chart/t_chart_types.h"

#include <cstddef>

// Drift circle around the anchor, arrival circle around the leg's
// destination, off-course racetrack along the leg (none during man
// overboard or after the end of a continuous navigation).
void T_NAV_vRenderAlarmLimits(NAV_VIEW_INFO* pNVI);
// The bird's-eye outline in views 46 and 47 when "SPVO" is on.
void T_NAV_vRenderBirdsEyeOutline(NAV_VIEW_INFO* pNVI);

// What the 3D chart view offers the outline when it draws the bird's-eye
// pane ("IBP3"): a copy of its pane record and display, and the projection
// of a ground point. Empty until that view exists: the outline is then left
// out whenever "IBP3" is set.
// Room for the copy of the 3D view's renderer state.
constexpr size_t NAV_3D_DISPLAY_BYTES = 65536;
typedef struct tag_NAV_3D_SERVICES {
    BOOLEAN (*pfnGetCopyOfActiveNVIAndDisplay)(NAV_VIEW_INFO* pNVI, void* pDisplay);
    void (*pfnProjectPoint)(const NAV_VIEW_INFO* pNVI, const void* pDisplay, POINT* pPoint, S32 nAltitude);
} NAV_3D_SERVICES;
void T_NAV_vSet3DServices(const NAV_3D_SERVICES* pServices);
