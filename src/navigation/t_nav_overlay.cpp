#include "navigation/t_nav_overlay.h"

#include <cmath>

#include "geo/u_nav.h"
#include "graphics/gr_context.h"

POINT T_NAV_ptOffsetMM(const NAV_VIEW_INFO* pNVI, const POINT* pptMM)
{
    S64 dx = (S64)pptMM->x - pNVI->ptCenterMM.x;
    if (dx > NAV_HALF_WORLD_MM)
        dx -= NAV_WORLD_MM;
    else if (dx < -NAV_HALF_WORLD_MM)
        dx += NAV_WORLD_MM;
    S64 dy = (S64)pptMM->y - pNVI->ptCenterMM.y;
    auto sat = [](S64 v) { return (S32)(v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : v); };
    return POINT{sat(dx), sat(dy)};
}

S32 T_NAV_nMMClipLimit(const NAV_VIEW_INFO* pNVI)
{
    if (pNVI == nullptr || pNVI->nPixelsPerMMM <= 0)
        return 0;
    return (S32)(0x32000000 / pNVI->nPixelsPerMMM);
}

BOOLEAN T_NAV_bMMToPixel(const NAV_VIEW_INFO* pNVI, const POINT* pptMM, POINT* pptPixel)
{
    const S32 lim = T_NAV_nMMClipLimit(pNVI);
    if (lim <= 0)
        return FALSE;
    POINT off = T_NAV_ptOffsetMM(pNVI, pptMM);
    if (off.x < -lim || off.x > lim || off.y < -lim || off.y > lim)
        return FALSE;
    U_NAV_vConvertMMToPixel(&off, &pNVI->RotContext, &pNVI->CenterOffset, pNVI->nPixelsPerMMM);
    *pptPixel = off;
    return TRUE;
}

BOOLEAN T_NAV_bSegmentToPixels(const NAV_VIEW_INFO* pNVI, const POINT* pptMM0, const POINT* pptMM1, POINT* pptPixel0,
                               POINT* pptPixel1)
{
    const S32 lim = T_NAV_nMMClipLimit(pNVI);
    if (lim <= 0)
        return FALSE;
    POINT a = T_NAV_ptOffsetMM(pNVI, pptMM0);
    // The second end is taken relative to the first, so a segment across the
    // antimeridian stays short.
    S64 ddx = (S64)pptMM1->x - pptMM0->x;
    if (ddx > NAV_HALF_WORLD_MM)
        ddx -= NAV_WORLD_MM;
    else if (ddx < -NAV_HALF_WORLD_MM)
        ddx += NAV_WORLD_MM;
    S64 bx = (S64)a.x + ddx, by = (S64)a.y + ((S64)pptMM1->y - pptMM0->y);
    if ((a.x < -lim && bx < -lim) || (a.x > lim && bx > lim) || (a.y < -lim && by < -lim) || (a.y > lim && by > lim))
        return FALSE;
    auto sat = [](S64 v) { return (S32)(v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : v); };
    POINT b{sat(bx), sat(by)};
    U_NAV_vClipLineToBox(&a, &b, -lim, lim);
    if (a.x < -lim || a.x > lim || a.y < -lim || a.y > lim || b.x < -lim || b.x > lim || b.y < -lim || b.y > lim)
        return FALSE;
    U_NAV_vConvertMMToPixel(&a, &pNVI->RotContext, &pNVI->CenterOffset, pNVI->nPixelsPerMMM);
    U_NAV_vConvertMMToPixel(&b, &pNVI->RotContext, &pNVI->CenterOffset, pNVI->nPixelsPerMMM);
    *pptPixel0 = a;
    *pptPixel1 = b;
    return TRUE;
}

S32 T_NAV_nMetresToMM(const NAV_VIEW_INFO* pNVI, double dMetres)
{
    if (!std::isfinite(dMetres))
        return 0;
    const double mm = (double)U_NAV_u16ScalingMMPerKm(pNVI->ptCenterMM.y) * dMetres / 1024.0;
    if (mm > 2e9)
        return 2000000000;
    if (mm < -2e9)
        return -2000000000;
    return (S32)mm;
}

BOOLEAN T_NAV_bDrawCircleMM(NAV_VIEW_INFO* pNVI, const POINT* pptCentreMM, S32 nRadiusMM)
{
    S32 lim = T_NAV_nMMClipLimit(pNVI);
    if (lim <= 0 || nRadiusMM <= 0)
        return FALSE;
    const POINT c = T_NAV_ptOffsetMM(pNVI, pptCentreMM);
    // At high zoom the scale factor is shifted down and the offsets up, so
    // radius x sine keeps its fraction bits.
    S32 ppm = pNVI->nPixelsPerMMM;
    int s = 0;
    if (ppm > 0xFFFF) {
        s = U_NAV_nIntLog2(ppm) - 15;
        ppm >>= s;
    }
    BOOLEAN bAny = FALSE, bPen = FALSE;
    for (S32 deg = 0; deg <= 360; deg += 5) {
        const S64 px = (S64)c.x * (1LL << s) + (((S64)nRadiusMM * U_NAV_nIntSin(deg)) >> (16 - s));
        const S64 py = (S64)c.y * (1LL << s) + (((S64)nRadiusMM * U_NAV_nIntCos(deg)) >> (16 - s));
        const S64 l = (S64)lim << s;
        if (px < -l || px > l || py < -l || py > l) {
            bPen = FALSE;
            continue;
        }
        POINT p{(S32)px, (S32)py};
        U_NAV_vConvertMMToPixel(&p, &pNVI->RotContext, &pNVI->CenterOffset, ppm);
        if (bPen)
            gr_DrawAbsLine(&pNVI->GrContext, p.x, p.y);
        else
            gr_SetAbsPenPos(&pNVI->GrContext, p.x, p.y);
        bPen = TRUE;
        bAny = TRUE;
    }
    return bAny;
}

void T_NAV_vDrawChartOverlay(NAV_VIEW_INFO*, BOOLEAN, BOOLEAN) {}

void T_NAV_vDrawChartTwrSelected(NAV_VIEW_INFO*, U16*) {}

BOOLEAN T_NAV_bAddProximityCandidate(U16) { return FALSE; }
