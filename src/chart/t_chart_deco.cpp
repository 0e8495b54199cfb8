// Chart decorations: scale bars, upper-right status lines, map borders, the
// latitude/longitude grid and the port, tide and current symbols.
#include "chart/t_chart_deco.h"

#include <math.h>
#include <string.h>

#include "chart/t_chart_state.h"
#include "chart/u_chart_cache.h"
#include "chart/u_chart_generic.h"
#include "core/h_database.h"
#include "core/h_items.h"
#include "core/u_wstring.h"
#include "geo/u_nav.h"
#include "graphics/g_box.h"
#include "graphics/g_fonts.h"
#include "graphics/g_string.h"
#include "graphics/gr_context.h"
#include "graphics/gr_symbol.h"

namespace {

// Grid spacing in degrees for chart scales 8 to 25.
constexpr double SEC = 1.0 / 3600.0;
constexpr double MIN = 1.0 / 60.0;
// Indexed by T_CHART_dLatLonLineSpacing as scale - 8. Example: scale 14 is index 6, a one-minute
// spacing.
const double kSpacingCartography[18] = {1 * SEC, 2 * SEC, 3 * SEC, 6 * SEC, 15 * SEC, 30 * SEC,
                                        1 * MIN, 2 * MIN, 3 * MIN, 6 * MIN, 15 * MIN, 30 * MIN,
                                        1, 2, 3, 6, 15, 30};
// At the same index this table is finer: scale 14 gives 15 seconds.
const double kSpacingPlain[18] = {0.5 * SEC, 1 * SEC, 1 * SEC, 2 * SEC, 5 * SEC, 10 * SEC,
                                  15 * SEC, 30 * SEC, 1 * MIN, 2 * MIN, 5 * MIN, 10 * MIN,
                                  15 * MIN, 30 * MIN, 1, 2, 5, 10};

// A grid walk never needs more steps than this; a bound in case a conversion keeps succeeding.
constexpr int kMaxGridSteps = 4096;
// Passed to gr_SetTranspAttr before the port, tide and current symbols are drawn.
constexpr WL_COLOR kSeeThrough = 7; // the ground of the chart art's symbols

// Like the wrap of the view choice, but the result is narrowed to S32 for screen-relative points.
S32 WrapX(S64 dx)
{
    while (dx > T_CHART_WORLD_HALF_MM)
        dx -= T_CHART_WORLD_WIDTH_MM;
    while (dx < -T_CHART_WORLD_HALF_MM)
        dx += T_CHART_WORLD_WIDTH_MM;
    return (S32)dx;
}

// Half the square the borders and the grid are clipped to, in map metres; 0 without a usable scale.
S32 LimitMM(const NAV_VIEW_INFO* pNVI)
{
    if (pNVI->nPixelsPerMMM <= 0 || pNVI->pBitmap == nullptr)
        return 0;
    // Uses the longer bitmap side, so the square covers the whole image even when it is rotated.
    const S64 side = pNVI->pBitmap->pixels_wide > pNVI->pBitmap->pixels_high ? pNVI->pBitmap->pixels_wide
                                                                           : pNVI->pBitmap->pixels_high;
    // The side is shifted by 20 bits before the division by nPixelsPerMMM. Example: 800 px at
    // nPixelsPerMMM = 1 << 20 gives 800 m. The cap keeps -lim..lim, and 2 * lim, within S32.
    const S64 lim = (side << 20) / pNVI->nPixelsPerMMM;
    return lim > 0x3FFFFFFF ? 0x3FFFFFFF : (S32)lim;
}

// a and b are metres relative to the view centre. They go through the pane's rotation and centre
// offset before being drawn as one line.
void DrawMMLine(NAV_VIEW_INFO* pNVI, POINT a, POINT b)
{
    U_NAV_vConvertMMToPixel(&a, &pNVI->RotContext, &pNVI->CenterOffset, pNVI->nPixelsPerMMM);
    U_NAV_vConvertMMToPixel(&b, &pNVI->RotContext, &pNVI->CenterOffset, pNVI->nPixelsPerMMM);
    gr_SetAbsPenPos(&pNVI->GrContext, a.x, a.y);
    gr_DrawAbsLine(&pNVI->GrContext, b.x, b.y);
}

// Empty or negative sizes draw nothing; a short scale bar gives L - 2 <= 0.
void Fill(BITMAP* pBitmap, COLOR c, S32 x, S32 y, S32 w, S32 h)
{
    if (w <= 0 || h <= 0)
        return;
    POINT at = {x, y};
    G_BOX_vDrawFilled(pBitmap, c, &at, (U32)w, (U32)h);
}

void FillAlpha(BITMAP* pBitmap, COLOR c, S32 x, S32 y, S32 w, S32 h, U8 a)
{
    if (w <= 0 || h <= 0)
        return;
    POINT at = {x, y};
    G_BOX_vDrawFilledAlpha(pBitmap, c, &at, (U32)w, (U32)h, a);
}

U8 ScaleBarAlpha(void)
{
    const T_CHART_INFO_SERVICES& info = T_CHART_pServices()->info;
    return info.pfnConvertAlphaVector != nullptr ? info.pfnConvertAlphaVector(0x333333) : (U8)0x33;
}

// Bar length and the label text of the pane's scale; FALSE when there is nothing to draw.
BOOLEAN ScaleBarGeometry(const NAV_VIEW_INFO* pNVI, S32 nY, S32* pnLength, S32* pnY0, char* pcLabel, size_t nLabel)
{
    if (U_CHART_GENERIC_bIsPOSMode() || pNVI->nPixelsPerMMM <= 0)
        return FALSE;
    const T_CHART_NAV_SERVICES& nav = T_CHART_pServices()->nav;
    if (nav.pfnGetScaleBarLengths == nullptr)
        return FALSE;
    const SCALE_BAR_LENGTHS* pLengths = nav.pfnGetScaleBarLengths(pNVI->nChartScale);
    if (pLengths == nullptr)
        return FALSE;
    // Rounds metres times pixels per MMM to 1/1024, scales by the latitude factor, and rounds at
    // bit 20. Example: 1000 m at nPixelsPerMMM = 1 << 20 with a factor of 1024 gives b >> 20 =
    // 1000 px. b >> 21 is half of that, so the bar is centred on nY.
    const U64 b = (((U64)pLengths->nMeters * (U64)pNVI->nPixelsPerMMM + 512) >> 10) *
                      (U64)U_NAV_u16ScalingMMPerKm(pNVI->ptCenterMM.y) +
                  0x80000u;
    const U64 len = b >> 20;
    // A bar longer than 65536 px is not drawn at all.
    if (len > 0x10000)
        return FALSE;
    *pnLength = (S32)len;
    *pnY0 = nY - (S32)(b >> 21);
    // A NULL unit table or entry gives an empty unit text.
    const char* units = (pLengths->sUnits != nullptr) ? (*pLengths->sUnits)[nCurrentLanguage() % 27] : "";
    if (units == nullptr)
        units = "";
    const char* number = pLengths->sNumber != nullptr ? pLengths->sNumber : "";
    if (!U_WSTRING_bIsUnicodeLanguage()) {
        snprintf(pcLabel, nLabel, "%s%s", number, units);
        return TRUE;
    }
    // The digits are plain text; the unit text of a Unicode language is wide,
    // and so must the whole label be for the wide face.
    memset(pcLabel, 0, nLabel);
    // Two bytes are held back for the wide terminator; the unit text gets what room remains after
    // the digits.
    U_WSTRING_vAscii2Unicode(pcLabel, number, (U32)nLabel - 2, FALSE);
    const U32 used = U_WSTRING_u32w_strlen(pcLabel, TRUE);
    U_WSTRING_vAscii2UnicodeCat(pcLabel, units, (U32)nLabel - 2 - used);
    return TRUE;
}

// The box is the text width plus 8 wide and one core height tall, centred on nY; the text starts 4
// px below the box top.
void DrawLabel(BITMAP* pBitmap, const FONT_DEF* pFont, S32 nBoxX, S32 nTextX, S32 nY, const char* pcLabel,
               U32 u32TextWidth)
{
    const S32 h = (S32)G_FONTS_u32GetCoreHeight(pFont);
    Fill(pBitmap, gCOLOR_pcolColorTable[238], nBoxX, nY - h / 2 - 1, (S32)u32TextWidth + 8, h);
    POINT text = {nTextX, nY - h / 2 + 3};
    G_STRING_vPut(pBitmap, gCOLOR_pcolColorTable[35], &text, pFont, reinterpret_cast<const BYTE*>(pcLabel));
}

} // namespace

void T_CHART_vRenderChartScale(NAV_VIEW_INFO* pNVI, S32 nXPosition, S32 nYPosition, const FONT_DEF* pFont)
{
    S32 L = 0, y0 = 0;
    char label[96];
    if (pNVI == nullptr || pNVI->pBitmap == nullptr || !ScaleBarGeometry(pNVI, nYPosition, &L, &y0, label, sizeof label))
        return;
    S32 x = nXPosition;
    const T_CHART_INFO_SERVICES& info = T_CHART_pServices()->info;
    // With data boxes on, a bar near the left edge is moved right by the box width the service
    // reports for the bar's vertical span.
    if (T_CHART_pState()->eDataBoxOption == DATA_BOXES_ON && x < 160 && info.pfnBoxWidthTrackChartView != nullptr)
        x += info.pfnBoxWidthTrackChartView(y0 - 1, y0 + L + 1);
    BITMAP* bmp = pNVI->pBitmap;
    const COLOR* ct = gCOLOR_pcolColorTable;
    const U8 a = ScaleBarAlpha();
    // A translucent halo (spine and two end ticks) goes down first. The two-colour spine and ticks
    // are drawn over it.
    FillAlpha(bmp, ct[128], x - 1, y0 - 1, 4, L + 2, a);
    FillAlpha(bmp, ct[128], x + 3, y0 - 1, 4, 4, a);
    FillAlpha(bmp, ct[128], x + 3, y0 + L - 3, 4, 4, a);
    Fill(bmp, ct[104], x, y0 + 1, 1, L - 2);
    Fill(bmp, ct[105], x + 1, y0 + 1, 1, L - 2);
    Fill(bmp, ct[104], x + 1, y0, 5, 1);
    Fill(bmp, ct[105], x + 1, y0 + 1, 5, 1);
    Fill(bmp, ct[105], x + 1, y0 + L - 2, 5, 1);
    Fill(bmp, ct[104], x + 1, y0 + L - 1, 5, 1);
    const U32 w = G_STRING_u32GetWidth(pFont, reinterpret_cast<const BYTE*>(label));
    DrawLabel(bmp, pFont, x + 4, x + 8, nYPosition, label, w);
}

// Mirror of T_CHART_vRenderChartScale: the ticks point left from x, and the label box ends 3 px
// left of x (x - w - 11 + w + 8).
void T_CHART_vRenderChartScaleOnRight(NAV_VIEW_INFO* pNVI, S32 nXPosition, S32 nYPosition, const FONT_DEF* pFont)
{
    S32 L = 0, y0 = 0;
    char label[96];
    if (pNVI == nullptr || pNVI->pBitmap == nullptr || !ScaleBarGeometry(pNVI, nYPosition, &L, &y0, label, sizeof label))
        return;
    const S32 x = nXPosition;
    BITMAP* bmp = pNVI->pBitmap;
    const COLOR* ct = gCOLOR_pcolColorTable;
    const U8 a = ScaleBarAlpha();
    FillAlpha(bmp, ct[128], x - 2, y0 - 1, 4, L + 2, a);
    FillAlpha(bmp, ct[128], x - 6, y0 - 1, 4, 4, a);
    FillAlpha(bmp, ct[128], x - 6, y0 + L - 3, 4, 4, a);
    Fill(bmp, ct[104], x, y0 + 1, 1, L - 2);
    Fill(bmp, ct[105], x - 1, y0 + 1, 1, L - 2);
    Fill(bmp, ct[104], x - 5, y0, 5, 1);
    Fill(bmp, ct[105], x - 5, y0 + 1, 5, 1);
    Fill(bmp, ct[105], x - 5, y0 + L - 2, 5, 1);
    Fill(bmp, ct[104], x - 5, y0 + L - 1, 5, 1);
    const U32 w = G_STRING_u32GetWidth(pFont, reinterpret_cast<const BYTE*>(label));
    DrawLabel(bmp, pFont, x - (S32)w - 11, x - (S32)w - 7, nYPosition, label, w);
}

void T_CHART_vDrawUpperRightStrings(BITMAP* pBitmap, WINDOW_SPECIFICATION_POINTER psWindowSpec, S32 nWindowWidth,
                                    const ARRAY_OF_STRING_PTRS* pString1, const ARRAY_OF_STRING_PTRS* pString2,
                                    const ARRAY_OF_STRING_PTRS* pString3)
{
    // Nothing is drawn for a chart in a pop-up window, or when all three strings are absent.
    if (pBitmap == nullptr || psWindowSpec == nullptr || T_CHART_pState()->bHasChartInPopupWindow)
        return;
    if (pString1 == nullptr && pString2 == nullptr && pString3 == nullptr)
        return;
    const BOOLEAN bUnicode = U_WSTRING_bIsUnicodeLanguage();
    const FONT_DEF* font = bUnicode ? arialuni_size14_font_def_ptr : myriad_pro_bold_size14_font_def_ptr;
    const S32 H = (S32)G_FONTS_u32GetHeight(font);
    const unsigned lang = nCurrentLanguage() % 27;

    // Rows are placed at top - n * H for the n-th present string, so each later string lies one
    // font height further from this starting edge.
    S32 top = pBitmap->pixels_high;
    BOOLEAN bCursorBar = FALSE;
    // The cursor bar moves the starting edge by 51 px, or 57 px for the Unicode face, when the
    // value is set, the FCID service reports it non-zero and the cursor view is this window's.
    if (H_DATABASE_bFetchBoolean(FCID_ICAC, &bCursorBar, nullptr, nullptr) && bCursorBar) {
        const T_CHART_SERVICES* s = T_CHART_pServices();
        const BOOLEAN bFcid = s->info.pfnFCIDNonZero != nullptr && s->info.pfnFCIDNonZero(FCID_ICAC);
        const BOOLEAN bMine = s->nav.pfnIsMyChartCursorView != nullptr &&
                              s->nav.pfnIsMyChartCursorView(psWindowSpec->currentLayer, psWindowSpec->activeWindow);
        if (bFcid && bMine)
            top -= bUnicode ? 57 : 51;
    }
    // Strings are right-aligned 4 px inside the window's right edge. A string missing in the
    // current language leaves no gap.
    const S32 right = psWindowSpec->drawWindow.s32ClipLeft + nWindowWidth - 4;
    const ARRAY_OF_STRING_PTRS* texts[3] = {pString1, pString2, pString3};
    S32 n = 0;
    for (const ARRAY_OF_STRING_PTRS* t : texts) {
        if (t == nullptr || (*t)[lang] == nullptr)
            continue;
        n++;
        const BYTE* s = reinterpret_cast<const BYTE*>((*t)[lang]);
        const S32 w = (S32)G_STRING_u32GetWidth(font, s);
        Fill(pBitmap, gCOLOR_pcolColorTable[238], right - w - 4, top - n * H, w + 8, H);
        POINT at = {right - w, top - n * H + 4};
        G_STRING_vPut(pBitmap, gCOLOR_pcolColorTable[35], &at, font, s);
    }
}

void T_CHART_vRenderMapBorders(MAPDIRECTORY2** pMapDirectory, NAV_VIEW_INFO* pNVI)
{
    // Only in this chart mode and with a non-zero FCID_SCMB. Mode 2 outlines every map; mode 1
    // outlines only maps on removable devices; any other value outlines none.
    if (pMapDirectory == nullptr || pNVI == nullptr || !U_CHART_GENERIC_bIsChartRudiraras())
        return;
    U32 u32Mode = 0;
    if (!H_DATABASE_bFetchU32(FCID_SCMB, &u32Mode, nullptr, nullptr) || u32Mode == 0)
        return;
    const S32 lim = LimitMM(pNVI);
    if (lim <= 0)
        return;
    const T_CHART_STATE* st = T_CHART_pState();
    GR_CONTEXT* gc = &pNVI->GrContext;
    gr_SetColor(gc, 24);
    gr_SetPatternType(gc, 49);
    gr_SetPatternIndex(gc, 0);
    gr_ResetPattern(gc);
    gr_SetPatternStatus(gc, GR_PATTERN_ON);
    const S32 nCharts = st->nNumCharts < T_CHART_MAX_CHARTS ? st->nNumCharts : T_CHART_MAX_CHARTS;
    for (S32 i = 0; i < nCharts; i++) {
        const MAPDIRECTORY2* dir = pMapDirectory[i];
        if (dir == nullptr || dir->sMapHeader == nullptr || U_CHART_CACHE_eGetChartFileType(i) != CHART_FILETYPE_NV2)
            continue;
        const CHART_SELECT_FILE_TYPE t = st->eChartSelectFileType[i];
        // The same chart-select rule the view choice applies to NV2 files.
        if (st->ChartSelect == CHART_SELECT_AUTO ? t == CHART_SELECT_FISHNCHIP : t != st->ChartSelect)
            continue;
        const SINT nMaps = dir->iNumOfMaps < dir->iMaxMaps ? dir->iNumOfMaps : dir->iMaxMaps;
        for (SINT m = 0; m < nMaps; m++) {
            const MAPHEADER2& h = dir->sMapHeader[m];
            if (u32Mode != 2) {
                const SINT dev = h.iChartDeviceId;
                if (u32Mode != 1 || dev < 0 || dev >= T_CHART_MAX_CHARTS || !st->bChartDeviceIsRemovable[dev])
                    continue;
            }
            // The dash pattern restarts for each map, so every outline begins its dashes the same
            // way.
            gr_ResetPattern(gc);
            // Edges relative to the offset centre, with x wrapped. A map crossing the wrap line
            // relative to the view gets left > right.
            const S32 left = WrapX((S64)h.slLeftInMercatorMeters - pNVI->ptOffsetCenterMM.x);
            const S32 right = WrapX((S64)h.slRightInMercatorMeters - pNVI->ptOffsetCenterMM.x);
            const S64 b64 = (S64)h.slBottomInMercatorMeters - pNVI->ptOffsetCenterMM.y;
            const S64 t64 = (S64)h.slTopInMercatorMeters - pNVI->ptOffsetCenterMM.y;
            // in tests whether an edge's fixed coordinate lies within the box; overlaps tests
            // whether its span touches the box.
            const auto in = [lim](S64 v) { return v >= -lim && v <= lim; };
            const auto overlaps = [lim](S64 a, S64 b) {
                return (a < b ? a : b) <= lim && (a < b ? b : a) >= -lim;
            };
            const auto edge = [&](S64 x0, S64 y0, S64 x1, S64 y1) {
                POINT p0 = {(S32)x0, (S32)y0}, p1 = {(S32)x1, (S32)y1};
                U_NAV_vClipLineToBox(&p0, &p1, -lim, lim);
                DrawMMLine(pNVI, p0, p1);
            };
            // Horizontal edges are drawn only when left < right, so a wrapped map gets its
            // vertical edges alone.
            if (left < right && in(t64) && overlaps(left, right))
                edge(left, t64, right, t64);
            if (in(right) && overlaps(b64, t64))
                edge(right, b64 < -lim ? -lim : b64, right, t64 > lim ? lim : t64);
            if (left < right && in(b64) && overlaps(left, right))
                edge(right, b64, left, b64);
            if (in(left) && overlaps(b64, t64))
                edge(left, t64 > lim ? lim : t64, left, b64 < -lim ? -lim : b64);
        }
    }
    gr_SetPatternStatus(gc, GR_PATTERN_OFF);
}

double T_CHART_dLatLonLineSpacing(S32 nChartScale, BOOLEAN bHasCartography)
{
    // Scales below 8 use the finest spacing, and scales above 25 the coarsest.
    S32 i = nChartScale - 8;
    if (i < 0)
        i = 0;
    if (i > 17)
        i = 17;
    return bHasCartography ? kSpacingCartography[i] : kSpacingPlain[i];
}

S32 T_CHART_s32LatLonLineColor(double dDegrees)
{
    // A tolerance of half a second absorbs the error of stepped sums. Example: 45.5 degrees is not
    // whole, but it is 2730 whole minutes, so it gets 17.
    constexpr double kEps = 1.0 / 7200.0;
    const double a = fabs(dDegrees);
    const double f = fmod(a, 1.0);
    if (f < kEps || f > 1.0 - kEps)
        return 16;
    const double g = fmod(a, 1.0 / 60.0);
    if (g < kEps || g > 1.0 / 60.0 - kEps)
        return 17;
    return 18;
}

// Two diagonal walks start from the grid point at the centre: one goes up and east, the other down
// and west from one step back. Each step draws one parallel and one meridian, and a walk stops at
// the first step where neither falls inside the box.
void T_CHART_vRenderLatLonLines(NAV_VIEW_INFO* pNVI, BOOLEAN bHasCartography)
{
    if (pNVI == nullptr || U_CHART_GENERIC_bIsPOSMode())
        return;
    const S32 lim = LimitMM(pNVI);
    POSITION centre;
    if (lim <= 0 || !NV_bSucceeded(nv_MeterToDegr(&pNVI->ptCenterMM, &centre)))
        return;
    const double s = T_CHART_dLatLonLineSpacing(pNVI->nChartScale, bHasCartography);
    U32 u32Datum = 0;
    DATUM_PLANE datum = DATUM_WGS_84;
    // With a datum set, the grid falls on that datum's round values; T_CHART_bRenderLatLonPair
    // converts each step back to WGS 84.
    if (H_DATABASE_bFetchU32(FCID_SDTM, &u32Datum, nullptr, nullptr)) {
        datum = (DATUM_PLANE)u32Datum;
        double lat = centre.lat, lon = centre.lon;
        WGS84_2_Datum(centre.lat, centre.lon, &lat, &lon, datum);
        centre.lat = lat;
        centre.lon = lon;
    }
    // fmod keeps the sign, so a negative centre rounds toward zero. Example: latitude -12.3 with s
    // = 1 starts the upward walk at -12 and the downward walk at -13.
    POSITION p = {centre.lat - fmod(centre.lat, s), centre.lon - fmod(centre.lon, s)};
    if (p.lon < -180.0)
        p.lon += 360.0;
    for (int n = 0; n < kMaxGridSteps; n++) {
        if (p.lon > 180.0)
            p.lon -= 360.0;
        if (!T_CHART_bRenderLatLonPair(pNVI, p, lim, datum))
            break;
        p.lat += s;
        p.lon += s;
    }
    p = {centre.lat - fmod(centre.lat, s) - s, centre.lon - fmod(centre.lon, s) - s};
    for (int n = 0; n < kMaxGridSteps; n++) {
        if (p.lon < -180.0)
            p.lon += 360.0;
        if (!T_CHART_bRenderLatLonPair(pNVI, p, lim, datum))
            break;
        p.lat -= s;
        p.lon -= s;
    }
}

BOOLEAN T_CHART_bRenderLatLonPair(NAV_VIEW_INFO* pNVI, POSITION posStep, S32 nLimitsMM, DATUM_PLANE Datum)
{
    // Converted to WGS 84 metres for placement. The colours still follow the datum values of
    // posStep.
    POSITION w = posStep;
    Datum_2_WGS84(Datum, posStep.lat, posStep.lon, &w.lat, &w.lon);
    POINT mm;
    if (!NV_bSucceeded(nv_DegrToMeter(&w, &mm)))
        return FALSE;
    BOOLEAN bDrawn = FALSE;
    const S64 dy = (S64)mm.y - pNVI->ptCenterMM.y;
    // The parallel spans the whole box width at dy; the meridian below spans its whole height at
    // dx.
    if (dy >= -nLimitsMM && dy <= nLimitsMM) {
        gr_SetColor(&pNVI->GrContext, (WL_COLOR)T_CHART_s32LatLonLineColor(posStep.lat));
        DrawMMLine(pNVI, {nLimitsMM, (S32)dy}, {-nLimitsMM, (S32)dy});
        bDrawn = TRUE;
    }
    const S32 dx = WrapX((S64)mm.x - pNVI->ptCenterMM.x);
    if (dx >= -nLimitsMM && dx <= nLimitsMM) {
        gr_SetColor(&pNVI->GrContext, (WL_COLOR)T_CHART_s32LatLonLineColor(posStep.lon));
        DrawMMLine(pNVI, {dx, nLimitsMM}, {dx, -nLimitsMM});
        bDrawn = TRUE;
    }
    return bDrawn;
}

ERRORCODE T_CHART_eRenderBluePageInfo(NAV_VIEW_INFO* pNVI)
{
    // No symbols above scale 18. A missing port service also counts as done, not as an error.
    if (pNVI == nullptr || pNVI->nChartScale > 18 || pNVI->nPixelsPerMMM <= 0)
        return T_CHART_STATUS_DONE;
    const T_CHART_PORT_SERVICES& port = T_CHART_pServices()->port;
    if (port.pfnSetSiteFilters == nullptr || port.pfnSiteCount == nullptr || port.pfnGetSiteQualifier == nullptr ||
        port.pfnGetPortCoord == nullptr)
        return T_CHART_STATUS_DONE;
    const T_CHART_STATE* st = T_CHART_pState();
    // A card pulled during the walk: the readers mark the point and answer
    // nothing more; the image is then left unfinished.
    U_CHART_CACHE_vArmRecoveryPoint();
    // 0x40000000 is 2^30, so this is LimitMM's bound for a 1024-pixel side.
    const S32 lim = (S32)(0x40000000 / pNVI->nPixelsPerMMM);
    const S32 nCharts = st->nNumCharts < T_CHART_MAX_CHARTS ? st->nNumCharts : T_CHART_MAX_CHARTS;
    // The symbols' ground is see-through whatever the chart drawing left set (a pane
    // where no map was drawn has not set it).
    gr_SetTranspAttr(&pNVI->GrContext, GR_PATTERN_ON, kSeeThrough);
    for (S32 i = 0; i < nCharts; i++) {
        T_CHART_PORT_QUERY query(st->pBluePagesTable[i]); // its filter is this walk's
        BPTABLE* table = query.Table();
        if (table == nullptr || !port.pfnSetSiteFilters(table))
            continue;
        const U32 n = port.pfnSiteCount(table);
        // Each site checks the recovery point; once a pulled card reaches it, no further site is
        // read.
        for (U32 j = 0; j < n && !U_CHART_CACHE_bRecoveryPointReached(); j++) {
            SINT symbol = 0, pivot = 0, maxScale = 0;
            switch (port.pfnGetSiteQualifier(table, j)) {
            case 5: symbol = 11; pivot = 10; maxScale = 18; break; // tide station
            case 6: symbol = 12; pivot = 10; maxScale = 18; break; // current station
            case 1: symbol = 10; pivot = 13; maxScale = 15; break; // port
            default: continue;
            }
            // Ports appear only up to scale 15; tide and current stations up to scale 18.
            if (pNVI->nChartScale > maxScale)
                continue;
            POINT pt;
            if (!port.pfnGetPortCoord(table, j, &pt))
                continue;
            POINT d = {WrapX((S64)pt.x - pNVI->ptOffsetCenterMM.x), 0};
            const S64 dy = (S64)pt.y - pNVI->ptOffsetCenterMM.y;
            // Sites outside the ±lim square, edges included, are not drawn.
            if (d.x <= -lim || d.x >= lim || dy <= -lim || dy >= lim)
                continue;
            d.y = (S32)dy;
            U_NAV_vConvertMMToPixel(&d, &pNVI->RotContext, &pNVI->CenterOffset, pNVI->nPixelsPerMMM);
            // The pen is moved back by the pivot so the symbol's pivot pixel sits on the site.
            gr_SetAbsPenPos(&pNVI->GrContext, d.x - pivot, d.y - pivot);
            gr_PrintBitmapWithType(&pNVI->GrContext, symbol, 0);
        }
    }
    // Aborted when a card was pulled during the walk, so the caller sees the image as unfinished.
    return U_CHART_CACHE_bRecoveryPointReached() ? T_CHART_STATUS_ABORTED : T_CHART_STATUS_DONE;
}
