/*
 * Helpers over a chart-area graphics context: the table row of a layer code, setting a line style
 * and restoring the plain one, and drawing a point buffer as segments.
 */
#include "chartengine/plu_util.h"

#include "chartengine/ch2_try.h"

UINT plu_GetIndex(UCHAR ucLayerCode)
{
    // Codes 0 to 3 share row 0, and code 13 gives row 3.
    return (UINT)ucLayerCode >> 2;
}

GR_CONTEXT* plur_GetChartAreaGC(PLTK_WINDOWINFO* wl)
{
    return wl->ptrGC;
}

ERRORCODE plu_PrepareWLForDrawing(GR_CONTEXT* gc, UCHAR ucMode, UCHAR ucPixelSize, WL_COLOR wlColor,
                                  PTTRNTYPE patternType, PTTRNTABLENDX patternIndex)
{
    gr_SetGMode(gc, ucMode);
    gr_SetDrawingTool(gc, ucPixelSize == 1 ? 0 : 1);
    gr_SetPixelSize(gc, ucPixelSize);
    gr_SetColor(gc, wlColor);
    bool bSolid = patternIndex == 99 || (patternType == 0 && patternIndex == 0);
    gr_SetPatternStatus(gc, bSolid ? 0 : 1);
    gr_SetPatternType(gc, patternType);
    gr_SetPatternIndex(gc, patternIndex);
    return CH2_STATUS_SUCCESS;
}

ERRORCODE plu_ResetWL(GR_CONTEXT* gc)
{
    gr_SetGMode(gc, 0);
    gr_SetDrawingTool(gc, 0);
    gr_SetPixelSize(gc, 1);
    gr_SetPatternStatus(gc, 0);
    return CH2_STATUS_SUCCESS;
}

ERRORCODE plur_DrawLineBuffer(GR_CONTEXT* gc, MAPDATA2* pBuffer)
{
    // iCount holds x and y as separate values, so an odd last value is dropped, and the point
    // count is capped at the buffer's capacity.
    SINT nPoints = pBuffer->iCount / 2;
    if (nPoints > CH2_MAPDATA_SIZE / 2)
        nPoints = CH2_MAPDATA_SIZE / 2;
    // Segment i joins point i to point i+1, so three points give two segments.
    for (SINT i = 0; i + 1 < nPoints; i++) {
        const SINT* p = &pBuffer->iBuf[2 * i];
        ERRORCODE e = gr_SetAbsPenPos(gc, p[0], p[1]);
        if (CH2_bIsError(e))
            return e;
        e = gr_DrawAbsLine(gc, p[2], p[3]);
        if (CH2_bIsError(e))
            return e;
    }
    gr_SetPatternStatus(gc, 0);
    return CH2_STATUS_SUCCESS;
}
