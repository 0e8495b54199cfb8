// Chart rendering: a full chart image for the cache in the chart task
// (background and detailed render, progressive publication, checkpoint,
// base/overlay blending of lake charts), the quick outline render of the view
// task, and the layer-code callbacks that lay photos, fills and the grid into
// a detailed render.
#pragma once
#include "chart/t_chart_types.h"
#include "chartengine/ch2_types.h"
#include "chartengine/pl_types.h"
#include "graphics/g_bitmap.h"
#include "kernel/l_types.h"

// Renders the pane of eChartType into a cached image when none suits it; TRUE when it rendered.
BOOLEAN T_CHART_bBackgroundRender(U32 nChartScale, CHART_TYPE eChartType);
// Detailed render of a vendor chart: 0x80000000 done, 0x8100 aborted or card removed, or the engine's error.
ERRORCODE T_CHART_eRenderDetailedMap(MAPCONTEXT2* pMapContext, RESOURCECONTEXT2* pResourceContext,
                                     NAV_VIEW_INFO* pNVI, CHART_TYPE eChartType);
// Quick outline render straight into the view; 0x8100 when interrupted, resumable with bContinue.
ERRORCODE T_CHART_eRenderFastMap(MAPCONTEXT2* pMapContext, NAV_VIEW_INFO* pNVI, BOOLEAN bContinue);
// The engine's checkpoint and the lake-chart render's poll; TRUE = stop.
BOOL T_CHART_bCheckpointDetailed(void);
// The running detailed render must stop.
BOOL T_CHART_bAbortDetailedRender(void);
// A detailed render is running.
BOOLEAN T_CHART_bRendering(void);

// Layer-code callback stages, run once per detailed image.
// Lays the aerial photos over the chart.
void T_CHART_vLayerCodeCallbackDrawAerialPhotos(void* pChartWinInfo, UCHAR ucLayerCode);
// Fills what no area covered.
void T_CHART_vLayerCodeCallbackFillUnfilledAreas(void* pChartWinInfo, UCHAR ucLayerCode);
// Draws the latitude/longitude grid.
void T_CHART_vLayerCodeCallbackLatLonLines(void* pChartWinInfo, UCHAR ucLayerCode);
// Publishes the partly drawn image and ends the chain.
void T_CHART_vLayerCodeCallbackHidden(void* pChartWinInfo, UCHAR ucLayerCode);
// Records whether the overlay-transparency item is registered for the main or the right pane.
BOOLEAN T_CHART_bSetTransparencyRegister(BOOLEAN bRegister, BOOLEAN bRight);

// The engine's layer step as the detailed render calls it. Tests put a fake
// walk in its place; NULL goes back to pltr_DrawLayer.
typedef ERRORCODE (*T_CHART_DRAW_LAYER_FN)(PLTK_WINDOWINFO* wl, MAPCONTEXT2* pMap, RESOURCECONTEXT2* pResource,
                                           PLT_CONSTDBASE* cdb, BOOL bFirst, PL_DRAW_FLAGS* pFlags);
void T_CHART_vSetDrawLayerFunction(T_CHART_DRAW_LAYER_FN pfn);

// Overlay blend of a lake-chart base and overlay layer: an overlay pixel of
// magenta (0xF81F) shows the base; otherwise each RGB565 channel is
// ((256 - a) * base + a * overlay) / 256.
constexpr COLOR T_CHART_OVERLAY_TRANSPARENT = 0xF81F;
COLOR T_CHART_colBlendOverlayPixel(COLOR base, COLOR overlay, U8 u8Alpha);
void T_CHART_vBlendOverlay(COLOR* pOut, const COLOR* pBase, const COLOR* pOverlay, U32 nPixels, U8 u8Alpha);

// Aerial photo over the chart: a = "SPOT" x 255 / 100; 0 takes the photo,
// otherwise each channel is (chart x a + photo x (256 - a)) >> 8.
COLOR T_CHART_colBlendPhotoPixel(COLOR chart, COLOR photo, S32 s32Alpha);

// The plot window of the detailed render in progress (its callback slot is
// the layer-code chain).
PLTK_WINDOWINFO* T_CHART_pRenderWindow(void);
// The image the next detailed render publishes (the background render sets it before the render).
void T_CHART_vSetRenderImage(CHART_IMAGE* pChartImage);
