// The chart image cache: 20 images of 1024 x 768 pixels, each with the map
// context, rotation and centre it was drawn for, ordered by use; and the
// permanent allocator that carves the chart tables from the top of the same
// bitmap area. The lists are guarded by RES_CHART_IMAGES.
#pragma once
#include "chart/t_chart_types.h"
#include "kernel/l_types.h"

// Returns every usable image to the unused list, in index order.
void T_CHART_vFreeAll(void);
// Returns one in-use image to the unused list.
void T_CHART_vReturnUnusedChartImage(CHART_IMAGE* p);
// Returns every image drawn from a card chart refused since to the unused list
// (the lookups pass over them meanwhile). Chart task only: it alone draws into
// images it has taken.
void T_CHART_vDropImagesOfRefusedCharts(void);
// Takes an image for a render (unused first, else the oldest) and marks it as being drawn.
CHART_IMAGE* T_CHART_pTakeChartImage(void);
// The best cached image for a view; NULL when none fits.
CHART_IMAGE* T_CHART_pGetChartImage(POINT* pptCenterMM, S32 nChartRotation, S32 nChartScale, POINT* pptCenterRel,
                                    BOOLEAN* pbCovered, BOOLEAN bHasOffset, char* ChartPathString,
                                    U8 ChartTransparency, U8 Chart_Type, BOOLEAN bOldEyes);
// TRUE when an existing image makes a new render needless.
BOOLEAN T_CHART_bIsChartImageSuitable(NAV_VIEW_INFO* pNVI, CHART_IMAGE* pChartImage, CHART_IMAGE* pExistingChartImage,
                                      BOOLEAN bCoveredByImage);
// The view task's lookup and copy of a pane from the best image.
// The cache path of a pane's images (the chart, or base and overlay layers)
// into pcPath; the overlay's transparency (0 without one). *pbOverlay, when
// given, tells whether the pane has an overlay (its transparency may be 0).
U8 T_CHART_u8ImagePath(U32 nLeftPane, char pcPath[T_CHART_PATH_ID_SIZE], BOOLEAN* pbOverlay = nullptr);
BOOLEAN T_CHART_bRenderingAvailable(NAV_VIEW_INFO* pNVI, S32 nClipLeft, S32 nClipBottom, BOOLEAN* pbOverzoom,
                                    BOOLEAN* pbCovered, BOOLEAN* pbComplete, BOOLEAN bHasOffset, U32 nLeftPane);
// Difference of two rotations, 0 to 180 degrees.
S32 T_CHART_nAbsRotationDiff(S32 nRotation1, S32 nRotation2);
// Permanent allocation from the top of the bitmap area, 8-byte aligned. Reaching
// into an image slot gives that slot up and drops every image. NULL (and a log
// line) when the area is used up: the caller stops opening further charts.
void* T_CHART_pvMalloc(U32 nBytes);
// Images still usable (20 until the allocator takes slots).
S32 T_CHART_nChartImageCount(void);
// Takes back everything T_CHART_pvMalloc gave, before the charts are set up again.
void T_CHART_vResetMalloc(void);
// The base of the bitmap area, lent whole to the built-in storage update.
void* T_CHART_vpAlloc(void);
