/*
 * Maps view pixels to chart-area pixels: each point is taken relative to ptrCenterRel, doubled in
 * the large-symbol mode, turned by the chart rotation when asked, then placed about
 * ptrCenterPixel.
 */
#include "chartengine/plr_rotate.h"

namespace {

// Example without rotation: centre rel (100, 100), centre pixel (200, 150) and point (110, 95)
// give d (10, -5), doubled to (20, -10), so the result is (220, 140). A rotation error leaves *p
// as it was.
ERRORCODE MapOne(PLTK_WINDOWINFO* wl, POINT* p, bool bRotate, bool bOldEyes)
{
    POINT d = {p->x - wl->ptrCenterRel->x, p->y - wl->ptrCenterRel->y};
    if (bOldEyes) {
        d.x *= 2;
        d.y *= 2;
    }
    if (bRotate) {
        ERRORCODE e = gr_RotatePoint(wl->plReOeData.pChRotContext, &d);
        if (CH2_bIsError(e))
            return e;
    }
    p->x = wl->ptrCenterPixel->x + d.x;
    p->y = wl->ptrCenterPixel->y + d.y;
    return CH2_STATUS_SUCCESS;
}

} // namespace

ERRORCODE plr_RotatePointOnChartArea(PLTK_WINDOWINFO* wl, const POINT* pViewPixel, BOOL bRotate, BOOL bOldEyes,
                                     POINT* pOut)
{
    POINT p = *pViewPixel;
    bool bTurn = bRotate && wl->plReOeData.pChRotContext != nullptr;
    ERRORCODE e = MapOne(wl, &p, bTurn, bOldEyes);
    if (CH2_bIsError(e))
        return e;
    *pOut = p;
    return CH2_STATUS_SUCCESS;
}

ERRORCODE plr_RotateVectorialData(PLTK_WINDOWINFO* wl, const DOUBLE* pAngle, SINT* pPoints, SINT nCount,
                                  BOOL bRotate, BOOL bOldEyes)
{
    if (nCount < 1)
        return CH2_STATUS_SUCCESS;
    // pPoints holds 2 * nCount interleaved x, y values; an error part way leaves the earlier pairs
    // already mapped.
    bool bTurn = bRotate && wl->plReOeData.pChRotContext != nullptr && pAngle != nullptr && *pAngle != 0.0;
    for (SINT i = 0; i < nCount; i++) {
        POINT p = {pPoints[2 * i], pPoints[2 * i + 1]};
        ERRORCODE e = MapOne(wl, &p, bTurn, bOldEyes);
        if (CH2_bIsError(e))
            return e;
        pPoints[2 * i] = p.x;
        pPoints[2 * i + 1] = p.y;
    }
    return CH2_STATUS_SUCCESS;
}
