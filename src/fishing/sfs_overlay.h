// The search matches drawn over a chart image, and the lake's preview
// picture drawn in the menu.
#pragma once
#include "chart/t_chart_types.h"
#include "graphics/g_bitmap.h"

// Draws the matches of the loaded lake into pBitmap, whose middle shows the
// chart point (ChartRelativeCenterXMM, ChartRelativeCenterYMM); the window
// (left, bottom, right, top) is in chart units. Above chart scale 12 one
// data icon per block of about 32 pixels, else a magenta square per marked
// cell. 1 when handled, the engine's sequence number stored; 0 when there
// was nothing to draw, *ps32SequenceNo unchanged.
int T_Sfs_vRenderSfsOverlay(NAV_VIEW_INFO* pNVI, BITMAP* pBitmap, int ChartRelativeCenterXMM,
                            int ChartRelativeCenterYMM, int ChartLeftXMM, int ChartBottomYMM, int ChartRightXMM,
                            int ChartTopYMM, int* ps32SequenceNo);
// The chart's overlay service: the same with the centre and the window's
// corners as points.
void T_Sfs_vRenderOverlayInBox(NAV_VIEW_INFO* pNVI, BITMAP* pBitmap, const POINT* pptCenterMM,
                               const POINT* pptLowerLeftMM, const POINT* pptUpperRightMM, S32* ps32SequenceNo);

// The preview, centred in the 150 x 150 box whose lower-left corner is pt
// when it fits there, else with its corner at pt.
void Sfs_vRenderPreview(BITMAP* pBitmap, POINT pt);
