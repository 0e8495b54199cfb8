// Line work of the perspective (bird's-eye, highway) panes: the field of
// view, the projection, polylines, tracks and the legs around skipped
// waypoints of a travelled route; and the registration of the bird's-eye
// views for the chart source. Runs in the view task inside the highway
// overlay.
//
// The view looks from an eye E = nEyeOffsetMM behind the pane's centre and
// E/2 above the ground along the heading of RotContext. A point (an offset
// from ptCenterMM in map metres) is visible inside the wedge of half-angle
// atan(1/2) from the eye, no nearer than E/2 in front of it and no farther
// than 4E from the centre. The views themselves are registered by
// t_nav_birdseye.
#pragma once
#include "chart/t_chart_types.h"
#include "navdata/u_nav_records.h"

// Which field-of-view tests a point fails (0: visible).
constexpr U32 NAV_PERSP_FAIL_RIGHT = 1;   // 2x' - y' > E
constexpr U32 NAV_PERSP_FAIL_LEFT = 2;    // 2x' + y' < -E
constexpr U32 NAV_PERSP_FAIL_NEAR = 4;    // 2y' < -E
constexpr U32 NAV_PERSP_FAIL_HORIZON = 8; // farther than 4E
U32 T_NAV_u32PerspectiveFailures(const NAV_VIEW_INFO* pNVI, const POINT* pptOffset);
BOOLEAN T_NAV_bPerspectiveVisible(const NAV_VIEW_INFO* pNVI, const POINT* pptOffset);
// The pane pixel of a visible offset (altitude 0).
POINT T_NAV_ptPerspectivePixel(const NAV_VIEW_INFO* pNVI, const POINT* pptOffset);
// Clips a segment of offsets to the view; FALSE when nothing of it remains.
BOOLEAN T_NAV_bPerspectiveClip(const NAV_VIEW_INFO* pNVI, POINT* ppt0, POINT* ppt1);

// Offsets from ptCenterMM, drawn with the colour already set; leaves the
// 2-pixel brush set.
void T_NAV_vRenderPerspectivePolyLineMM(const POINT* pptMM, U32 u32Count, NAV_VIEW_INFO* pNVI);
void T_NAV_vRenderPerspectiveTrack(const TRACK* pTrack, NAV_VIEW_INFO* pNVI, BOOLEAN bCurrentTrack, S32 nStyle,
                                   S32 nColor);
void T_NAV_vRenderPerspectiveSkipedLeg(const ROUTE* pRoute, NAV_VIEW_INFO* pNVI);

// What the 3D chart view offers a pane it renders (bDerizavoRender). Until
// that view exists the table stays empty and such a pane shows nothing of
// this line work.
typedef struct tag_T_NAV_PERSP_3D_SERVICES {
    BOOLEAN (*pfnIn3DView)(const POINT* pptOffset, U32 u32Mask, const NAV_VIEW_INFO* pNVI);
    BOOLEAN (*pfnClipLineTo3DView)(POINT* ppt0, POINT* ppt1, const GP_ROTCONTEXT* pRot, const NAV_VIEW_INFO* pNVI);
    void (*pfnProjectPoint)(POINT* pptOffset, S32 nAltitude, const POINT* pptOffsetCenterMM,
                            const POINT* pptDataOrigin);
} T_NAV_PERSP_3D_SERVICES;
void T_NAV_PERSP_vSet3DServices(const T_NAV_PERSP_3D_SERVICES* pServices);
const T_NAV_PERSP_3D_SERVICES* T_NAV_PERSP_p3DServices(void);
