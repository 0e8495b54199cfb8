// The layer walk of one chart image: the plot window, the chart-detail groups and the
// layer switches, and the dispatch of each layer to its presenter.
#pragma once
#include "chartengine/pl_types.h"

// Clears the whole window (all groups off, no callbacks) and keeps the four references.
ERRORCODE pltr_InitWL(PLTK_WINDOWINFO* wl, GR_CONTEXT* gc, GP_ROTCONTEXT* pRot, POINT* pCenterRel,
                      POINT* pCenterPixel);

// The layer-code callback, called before each layer is drawn; a callback may
// set the next one or clear it (NULL).
void pltr_SetLayerCallback(PLTK_WINDOWINFO* wl, PL_LAYERCODE_CALLBACK pfnCallback);

// Mode 2 or a missing list: every group and layer on. Otherwise only the groups of the
// 0xFF-ended group lists and the layers of the 0-ended layer lists (both lists of lists
// end with a null pointer).
ERRORCODE plt_SetLayerOnOff(PLTK_WINDOWINFO* wl, MAPCONTEXT2* pMap, SINT mode, UCHAR** ppGroupLists,
                            UCHAR** ppLayerLists);

// Draws or passes over the next layer: CH2_STATUS_SUCCESS after one layer,
// CH2_STATUS_NO_MORE_LAYERS after the last, CH2_STATUS_ABORTED when the checkpoint stops
// it, or an error.
ERRORCODE pltr_DrawLayer(PLTK_WINDOWINFO* wl, MAPCONTEXT2* pMap, RESOURCECONTEXT2* pResource, PLT_CONSTDBASE* cdb,
                         BOOL bFirst, PL_DRAW_FLAGS* pFlags);

// Whether the feature is drawn under the chart-detail groups.
ERRORCODE pl_ProcessUserChartDetail(MAPCONTEXT2* pMap, FEATURECONTEXT2* pFeature, UCHAR ucLayerCode,
                                    PL_CHARTDETAIL detail, PLTK_WINDOWINFO* wl, BOOL* pDraw);

void pl_SetDryingLinesOn(PLTK_WINDOWINFO* wl);

// Draws the border lines of the dredged areas of the next layer when it is an area layer.
ERRORCODE pltr_DrawDrgArea(PLTK_WINDOWINFO* wl, MAPCONTEXT2* pMap, PLT_CONSTDBASE* cdb, BOOL bFirst, BOOL* pEnd);
