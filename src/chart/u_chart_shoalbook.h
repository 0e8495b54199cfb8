// The lake-chart render adapter: the open lake-chart layer of the chart-source
// switch drawn into a chart pane. The library renders an 8-bit palettised
// image; the adapter converts it through the card's palette into the pane's
// RGB565 bitmap, row 0 at the pane's bottom.
#pragma once
#include "chart/t_chart_types.h"
#include "kernel/l_types.h"
#include "lakechart/chart_lib.h"

// The switch's one lake-chart instance (owned by u_chart_generic).
typedef struct tag_U_CHART_GENERIC_ChartInstance_Shoalbook {
    ClInstanceHandle pSbmInstance; // NULL when none is open
    ClBitmap clBitmap;             // the library's output over the switch's 8-bit block
    ClPalette* pSbmPalette;
    U8* pucSbmHeap;
    U32 nSbmHeapSize;
    void* hChartInfoEnum;
    char* pcChartInfoBuf;
    char* pcChartInfoBufPtr;       // token last returned; NULL when the text is used up
    U32 nChartInfoBufLen;
    S32 nBitmapWidth;              // what the 8-bit block was allocated for
    S32 nBitmapHeight;
} U_CHART_GENERIC_ChartInstance_Shoalbook;

// The instance record; only the chart display's own modules use it.
U_CHART_GENERIC_ChartInstance_Shoalbook* U_CHART_GENERIC_pShoalbookInstance(void);
// Cache id of the layer the instance is pointed at; empty when none.
const char* U_CHART_GENERIC_pcCurrentChartPath(void);

// Opens the lake card below pcCardRoot (the folder holding "Shoalbk/") for an
// nMapX x nMapY map and makes it the source; the heap and the 8-bit bitmap
// come from the chart task's pool. FALSE, with nothing held, when the card
// cannot be opened. The caller has closed the previous source.
BOOLEAN U_CHART_GENERIC_bChartCardOpen_Shoalbook(const char* pcCardRoot, const char* pcCacheID, U32 nMapX, U32 nMapY);

// Points the open instance at the lake card below pcCardRoot. A card that
// will not open loses the instance: the switch closes the lake-chart source
// (back to the base map) and answers FALSE.
BOOLEAN U_CHART_GENERIC_bChartCardRepoint_Shoalbook(const char* pcCardRoot, const char* pcCacheID);

// The library's parameters for a render of the pane; FALSE when the main
// pane's overlay layer is chosen but no longer on its card (nothing to draw).
BOOLEAN U_CHART_GENERIC_bShoalbookRenderParams(const NAV_VIEW_INFO* pNVI, BOOLEAN bRight, ClRenderChartParams* pParams);

// Draws the open lake-chart layer into pNVI->pBitmap; bRight selects the right
// pane's setting copies. 0x80000000 drawn (or no layer open), 0x8100 not drawn.
ERRORCODE U_CHART_GENERIC_vRenderChart_Shoalbook(NAV_VIEW_INFO* pNVI, BOOLEAN bRight);
// The library's abort poll: non-zero while the chart task wants the render stopped.
int U_CHART_GENERIC_bAbortCallBack_Shoalbook(ClInstanceHandle hInstance, void* pData);
// Ratio of the scale a pane asks for to the card scale the library draws
// (kept from the last pane; pNVI may be NULL); 1.0 with another source.
double U_CHART_GENERIC_fScaleAdjustment(const NAV_VIEW_INFO* pNVI);

// Converts an 8-bit image through a palette into an RGB565 bitmap: image row r
// becomes the bitmap's row y = r. Each palette index is converted once.
void U_CHART_GENERIC_vConvertImage(const ClBitmap* pImage, const ClPalette* pPalette, BITMAP* pBitmap);
