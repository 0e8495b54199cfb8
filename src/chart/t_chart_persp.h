// Vendor chart content in the highway view's perspective: land and lake areas
// filled, land lines, land points and the navaid symbols, each seen from the
// eye E behind and E/2 above the viewpoint (pNVI->ptOffsetCenterMM), heading
// up. The map context comes from the caller, chosen for the view's scale
// minus 2 with a 2048 x 1536 video size. Runs in the view task.
//
// Visible region: a point at offset (x, y) from the viewpoint, rotated to
// (x', y') with y' ahead, shows when 2x' - y' <= E, 2x' + y' >= -E,
// 2y' >= -E and x^2 + y^2 <= (4E)^2.
//
// Both renders answer 0x80000000 when every layer was read, or the first
// error status (0x8100 when a view-update cancel stopped an area fill). A card
// pulled during the reads ends the render with 0x80000000 and what was drawn.
// A 3D pane (bDerizavoRender) gets land lines, points and navaids seen,
// clipped and projected through the 3D chart view's services
// (T_CHART_vSet3DViewServices), nothing while they are empty; its areas are
// never filled (the frame shows the ground).
#pragma once
#include "chart/t_chart_types.h"
#include "chartengine/ch2_types.h"
#include "kernel/l_types.h"

// Layer codes the perspective draws.
constexpr SINT T_CHART_PERSP_LAYER_LAKE = 58;
constexpr SINT T_CHART_PERSP_LAYER_LAND_POINTS = 60;
constexpr SINT T_CHART_PERSP_LAYER_LAND_LINES = 61;
constexpr SINT T_CHART_PERSP_LAYER_LAND = 62;
constexpr SINT T_CHART_PERSP_LAYER_NAVAIDS = 88;
// Raster colours: lake fill, land fill and land points, land lines.
constexpr WL_COLOR T_CHART_PERSP_COLOR_LAKE = 25;
constexpr WL_COLOR T_CHART_PERSP_COLOR_LAND = 26;
constexpr WL_COLOR T_CHART_PERSP_COLOR_LINE = 27;

// Land (62), land points (60) and lakes (58): areas filled, points as pixels.
ERRORCODE T_CHART_eRenderPerspectiveLand(MAPCONTEXT2* pMapContext, NAV_VIEW_INFO* pNVI);
// Land lines (61, 60, 58 on with bLandLine) and navaid symbols (88 on with
// bNavaids); every other layer left on in the context is drawn as lines too.
ERRORCODE T_CHART_eRenderPerspectiveLandLineAndNavaids(MAPCONTEXT2* pMapContext, NAV_VIEW_INFO* pNVI,
                                                       BOOLEAN bLandLine, BOOLEAN bNavaids);
