#include "chartengine/pl_line.h"

#include "chartengine/ch2_attr.h"
#include "chartengine/ch2_try.h"
#include "chartengine/ch2_vector.h"
#include "chartengine/pl_area.h"
#include "chartengine/pl_sounding.h"
#include "chartengine/plr_rotate.h"
#include "chartengine/pltr_layer.h"
#include "chartengine/plu_util.h"

#include <cmath>

namespace {

// S-57 object types and attribute codes the line rules look at.
constexpr UCHAR kCBLOHD = 25, kCBLSUB = 26, kCONVYR = 30, kDEPARE = 41, kDEPCNT = 42, kNAVLNE = 95, kPIPOHD = 103,
                kPONTON = 105, kRECTRC = 119, kRIVERS = 122, kSLCONS = 131, kroaedg = 208;
constexpr UINT16 kCATTRK = 65, kSTATUS = 131, kVALDCO = 138, kcatroa = 158;

constexpr UCHAR kNotDrawn = 8; // line type of a layer that draws nothing
constexpr UCHAR kLandLayer = 62;
constexpr WL_COLOR kNightColor = 15;
constexpr SINT kRowsOfLineDrawData = 64;

// One row per layer code / 4: colour, line type, pixel size, mode.
const LINE_DATA LineDrawData[kRowsOfLineDrawData] = {
    {9, 8, 1, 0},    {9, 8, 1, 0},    {13, 0, 1, 0}, {10, 0, 1, 0}, {9, 8, 1, 0},  {0, 0, 1, 0},  // 0-5
    {9, 4, 1, 0},    {9, 0, 1, 0},    {8, 0, 1, 0},  {8, 0, 1, 0},  {13, 0, 1, 0}, {13, 3, 1, 0}, // 6-11
    {9, 4, 1, 0},    {9, 8, 1, 0},    {6, 0, 1, 0},  {0, 0, 1, 0},  {8, 0, 1, 0},  {13, 0, 1, 0}, // 12-17
    {13, 0, 1, 0},   {9, 8, 1, 0},    {9, 0, 1, 0},  {0, 2, 1, 0},  {0, 0, 1, 0},  {0, 2, 1, 0},  // 18-23
    {0, 0, 1, 0},    {0, 4, 1, 0},    {8, 0, 1, 0},  {0, 254, 1, 0}, {7, 0, 1, 0}, {9, 0, 1, 0},  // 24-29
    {0, 0, 1, 0},    {0, 2, 1, 0},    {13, 0, 1, 0}, {8, 0, 1, 0},  {8, 0, 1, 0},  {9, 8, 1, 0},  // 30-35
    {13, 0, 1, 0},   {13, 0, 1, 0},   {0, 0, 1, 0},  {0, 4, 1, 0},  {0, 0, 1, 0},  {2, 0, 1, 0},  // 36-41
    {9, 0, 1, 0},    {12, 0, 1, 0},   {0, 4, 1, 0},  {9, 8, 1, 0},  {9, 8, 1, 0},  {9, 8, 1, 0},  // 42-47
    {9, 8, 1, 0},    {9, 8, 1, 0},    {9, 8, 1, 0},  {9, 8, 1, 0},  {9, 8, 1, 0},  {9, 8, 1, 0},  // 48-53
    {9, 8, 1, 0},    {9, 8, 1, 0},    {9, 8, 1, 0},  {9, 8, 1, 0},  {9, 8, 1, 0},  {9, 8, 1, 0},  // 54-59
    {9, 8, 1, 0},    {9, 8, 1, 0},    {9, 8, 1, 0},  {9, 8, 1, 0},                                // 60-63
};

const LINE_DATA& Row(UCHAR ucLayerCode)
{
    UINT row = plu_GetIndex(ucLayerCode);
    return LineDrawData[row < (UINT)kRowsOfLineDrawData ? row : kRowsOfLineDrawData - 1];
}

// Layer codes whose default line turns to colour 15 at night.
bool IsNightWhiteLayer(UCHAR code)
{
    static const UCHAR kCodes[] = {37, 61, 85, 93, 97, 101, 124, 137, 157, 161, 176};
    for (UCHAR c : kCodes)
        if (c == code)
            return true;
    return false;
}

bool IsNight(const PL_LINE_INPUT* pIn) { return pIn->DispMode == PL_DISPMODE_NIGHT; }

void ClearLines(LINE_LAYER_DATA* pOut)
{
    pOut->NumOfLines = 0;
    for (LINE_DATA& l : pOut->LineData)
        l = {0, PL_LINE_SOLID, 1, 0};
}

void AddLine(LINE_LAYER_DATA* pOut, WL_COLOR color, UCHAR type, UCHAR pixelSize)
{
    if (pOut->NumOfLines >= PL_MAX_STYLES)
        return;
    LINE_DATA& l = pOut->LineData[pOut->NumOfLines++];
    l.LineColor = color;
    l.LineType = type;
    l.PixelSize = pixelSize;
    l.Mode = 0;
}

// The value of an enumerated attribute, or false when it cannot be read (absent or a
// reserved value): the caller then takes its fallback instead of an unset value.
ERRORCODE ReadEnum(MAPCONTEXT2* pMap, FEATURECONTEXT2* pFeature, UINT16 code, bool* pRead, UCHAR* pValue)
{
    ATTRIBUTEINFO2 a;
    ERRORCODE e = ch2_GetSpecificAttribute(pMap, pFeature, &a, code);
    *pRead = e == CH2_STATUS_SUCCESS && a.ucAttributeType == CH2_ATTR_ENUM;
    *pValue = *pRead ? a.uAttributeValue.ucEnum : 0;
    return CH2_bIsError(e) ? e : CH2_STATUS_SUCCESS;
}

} // namespace

ERRORCODE pl_ProcessDepthData(MAPCONTEXT2* pMap, FEATURECONTEXT2* pFeature, PL_LINE_INPUT* pIn,
                              LINE_LAYER_DATA* pOut)
{
    ATTRIBUTEINFO2 a;
    ERRORCODE e = ch2_GetSpecificAttribute(pMap, pFeature, &a, kVALDCO);
    if (CH2_bIsError(e))
        return e;
    if (e != CH2_STATUS_SUCCESS || a.ucAttributeType != CH2_ATTR_FLOAT)
        return CH2_STATUS_SUCCESS; // no contour value: no line
    if (pIn->ucDepthContour != 255) {
        SLONG setting = pIn->ucDepthContour;
        CH2_TRY(pl_ConvertDepthValue(&setting, a.ucUnitOfMeasure, pIn->DepthUnit));
        // Compared in double: a contour value far out of range must not overflow.
        if (setting != 255 && (DOUBLE)setting < std::floor(a.uAttributeValue.fFloat + 0.5))
            return CH2_STATUS_SUCCESS; // deeper than the contour asked for
    }
    AddLine(pOut, IsNight(pIn) ? kNightColor : 8, PL_LINE_SOLID, 1);
    return CH2_STATUS_SUCCESS;
}

ERRORCODE pl_ProcessRiversData(MAPCONTEXT2* pMap, FEATURECONTEXT2* pFeature, PL_LINE_INPUT* /*pIn*/,
                               LINE_LAYER_DATA* pOut)
{
    ATTRIBUTEINFO2 a;
    ERRORCODE e = ch2_GetSpecificAttribute(pMap, pFeature, &a, kSTATUS);
    if (CH2_bIsError(e))
        return e;
    if (e != CH2_STATUS_SUCCESS || a.ucAttributeType != CH2_ATTR_LIST || a.uAttributeValue.sList.iNoInList < 1 ||
        a.uAttributeValue.sList.ucAttributeListValue[0] != 5)
        return CH2_STATUS_SUCCESS;
    if (pOut->NumOfLines >= PL_MAX_STYLES)
        return CH2_STATUS_SUCCESS;
    // Width and mode stay as the entry held them.
    LINE_DATA& l = pOut->LineData[pOut->NumOfLines++];
    l.LineColor = 12;
    l.LineType = 4;
    return CH2_STATUS_SUCCESS;
}

ERRORCODE pl_ProcessRecTracks(MAPCONTEXT2* pMap, FEATURECONTEXT2* pFeature, PL_LINE_INPUT* pIn,
                              LINE_LAYER_DATA* pOut)
{
    bool bRead;
    UCHAR catTrk;
    CH2_TRY(ReadEnum(pMap, pFeature, kCATTRK, &bRead, &catTrk));
    AddLine(pOut, IsNight(pIn) ? kNightColor : 0, bRead && catTrk == 1 ? PL_LINE_SOLID : 1, 1);
    return CH2_STATUS_SUCCESS;
}

ERRORCODE pl_ProcessRoadgData(MAPCONTEXT2* pMap, FEATURECONTEXT2* pFeature, PL_LINE_INPUT* /*pIn*/,
                              LINE_LAYER_DATA* pOut)
{
    bool bRead;
    UCHAR v;
    CH2_TRY(ReadEnum(pMap, pFeature, kcatroa, &bRead, &v));
    if (!bRead)
        v = 0; // the single thin line of an unknown road
    switch (v) {
    case 1:
        AddLine(pOut, 4, PL_LINE_SOLID, 4);
        AddLine(pOut, 15, PL_LINE_SOLID, 2);
        break;
    case 2:
        AddLine(pOut, 9, PL_LINE_SOLID, 3);
        AddLine(pOut, 11, PL_LINE_SOLID, 2);
        break;
    case 3:
    case 4:
        AddLine(pOut, 0, PL_LINE_SOLID, 2);
        AddLine(pOut, 9, PL_LINE_SOLID, 1);
        break;
    case 5:
    case 6:
        AddLine(pOut, 0, PL_LINE_SOLID, 2);
        AddLine(pOut, 15, PL_LINE_SOLID, 1);
        break;
    default:
        AddLine(pOut, 0, PL_LINE_SOLID, 1);
        break;
    }
    if (pMap->sChartView.iZoomLevel > 9 && pOut->NumOfLines > 0) {
        pOut->NumOfLines = 1;
        pOut->LineData[0].PixelSize = 2;
    }
    return CH2_STATUS_SUCCESS;
}

ERRORCODE pl_ProcessLineData(MAPCONTEXT2* pMap, FEATURECONTEXT2* pFeature, PL_LINE_INPUT* pIn,
                             LINE_LAYER_DATA* pOut)
{
    ClearLines(pOut);
    ERRORCODE e = CH2_STATUS_SUCCESS;
    switch (pFeature->sFeatureRecordInfo.ucS57Type) {
    case kCBLOHD:
    case kCONVYR:
        AddLine(pOut, 9, PL_LINE_SOLID, 1);
        break;
    case kCBLSUB:
        AddLine(pOut, 9, PL_LINE_UNDULATED, 1);
        break;
    case kNAVLNE:
        AddLine(pOut, 0, 3, 1);
        break;
    case kPIPOHD:
        AddLine(pOut, IsNight(pIn) ? kNightColor : 0, PL_LINE_SOLID, 1);
        break;
    case kPONTON:
    case kSLCONS:
        AddLine(pOut, plt_GetAreaLayerColor(kLandLayer), PL_LINE_SOLID, 1);
        break;
    case kDEPARE:
    case kDEPCNT:
        e = pl_ProcessDepthData(pMap, pFeature, pIn, pOut);
        break;
    case kRECTRC:
        e = pl_ProcessRecTracks(pMap, pFeature, pIn, pOut);
        break;
    case kRIVERS:
        e = pl_ProcessRiversData(pMap, pFeature, pIn, pOut);
        break;
    case kroaedg:
        e = pl_ProcessRoadgData(pMap, pFeature, pIn, pOut);
        break;
    default: {
        const LINE_DATA& row = Row(pIn->ucLayerCode);
        if (row.LineType == kNotDrawn)
            break;
        AddLine(pOut, IsNight(pIn) && IsNightWhiteLayer(pIn->ucLayerCode) ? kNightColor : row.LineColor,
                row.LineType, row.PixelSize);
        break;
    }
    }
    // The day's ink is the night's paper: a line left in 0 would not show at night.
    if (IsNight(pIn))
        for (SINT i = 0; i < pOut->NumOfLines; i++)
            if (pOut->LineData[i].LineColor == 0)
                pOut->LineData[i].LineColor = kNightColor;
    return CH2_bIsError(e) ? e : CH2_STATUS_SUCCESS;
}

ERRORCODE plr_PrepareWLForDrawingLines(LINE_DATA* pLine, GR_CONTEXT* gc)
{
    return plu_PrepareWLForDrawing(gc, pLine->Mode, pLine->PixelSize, pLine->LineColor, 0, pLine->LineType);
}

ERRORCODE pltr_DrawLineLayer(PLTK_WINDOWINFO* wl, PLT_CONSTDBASE* cdb, MAPCONTEXT2* pMap, LAYERCONTEXT2* pLayer)
{
    const UCHAR ucLayerCode = pLayer->sLayerInformation.ucLayerCode;
    if (Row(ucLayerCode).LineType == kNotDrawn)
        return CH2_STATUS_SUCCESS;
    const UINT32 flags = pMap->sMapZoom.iScaling < pMap->sMapHeader.sEnvLim.iMaxOvz
                             ? CH2_FEATURE_FILTER_VIEW
                             : CH2_FEATURE_FILTER_VIEW | CH2_FEATURE_FILTER_ZOOM;
    GR_CONTEXT* gc = plur_GetChartAreaGC(wl);
    const DOUBLE* pAngle = cdb->pRotateInfo != nullptr ? &cdb->pRotateInfo->AngleRad : nullptr;
    const BOOL bOldEyes = cdb->OldEyesOn == PL_TOGGLE_ON ? TRUE : FALSE;
    PL_LINE_INPUT in = {ucLayerCode, cdb->ucDepthContour, cdb->DepthUnit, cdb->DispMode};
    UINT32 runs = 0;

    for (;;) {
        FEATURECONTEXT2 f;
        ERRORCODE e = ch2_GetFeature(pMap, pLayer, &f, flags);
        if (e != CH2_STATUS_SUCCESS)
            return CH2_bIsError(e) ? e : CH2_STATUS_SUCCESS; // the layer's end
        LINE_LAYER_DATA lines;
        CH2_TRY(pl_ProcessLineData(pMap, &f, &in, &lines));
        if (cdb->ChartDetail != PL_DETAILED) {
            BOOL bDraw = TRUE;
            CH2_TRY(pl_ProcessUserChartDetail(pMap, &f, ucLayerCode, cdb->ChartDetail, wl, &bDraw));
            if (!bDraw)
                continue;
        }
        if (lines.NumOfLines == 0)
            continue; // nothing to draw: its runs are not read

        VECTORCONTEXT2 v = {};
        MAPDATA2 buf;
        // The reader moves the state on with every call; any other state means it is done.
        while (pLayer->usCurrentState == LAYERSTATE_RETRIVED_FEATURE2 ||
               pLayer->usCurrentState == LAYERSTATE_BUFFER_FULL2 ||
               pLayer->usCurrentState == LAYERSTATE_BUFFER_RETURNED2) {
            CH2_TRY(ch2_GetVector(pMap, pLayer, &f, &v, &buf));
            if (buf.iCount < 2)
                continue;
            CH2_TRY(plr_RotateVectorialData(wl, pAngle, buf.iBuf, buf.iCount / 2, TRUE, bOldEyes));
            for (SINT i = 0; i < lines.NumOfLines; i++) {
                CH2_TRY(plr_PrepareWLForDrawingLines(&lines.LineData[i], gc));
                CH2_TRY(plur_DrawLineBuffer(gc, &buf));
            }
            CH2_TRY(plu_ResetWL(gc));
            if (++runs % 64 == 0 && wl->pCheckpointFunction != nullptr && wl->pCheckpointFunction())
                return CH2_STATUS_ABORTED;
        }
    }
}

// ---- Chart line styles ----

namespace {

bool ContextUsable(const GR_CONTEXT* gc) { return gc != nullptr && gc->pPixels != nullptr; }

// One pixel when it lies in the clip box; false when it does not.
bool PlotInClip(GR_CONTEXT* gc, S64 x, S64 y)
{
    if (x < gc->sClip.xmin || x > gc->sClip.xmax || y < gc->sClip.ymin || y > gc->sClip.ymax)
        return false;
    gf_PutPixel(gc, (SINT)x, (SINT)y);
    return true;
}

// A segment seen along its major axis: step i lies at major coordinate a0 + smaj * i.
struct Walk {
    bool xMajor;
    S64 major, minor; // extents
    S64 smaj, smin;   // directions, +1 or -1
    S64 a0, b0;       // start on the major and minor axes

    Walk(S64 x0, S64 y0, S64 x1, S64 y1)
    {
        S64 dx = x1 - x0, dy = y1 - y0;
        S64 adx = dx < 0 ? -dx : dx, ady = dy < 0 ? -dy : dy;
        xMajor = adx >= ady;
        major = xMajor ? adx : ady;
        minor = xMajor ? ady : adx;
        smaj = (xMajor ? dx : dy) < 0 ? -1 : 1;
        smin = (xMajor ? dy : dx) < 0 ? -1 : 1;
        a0 = xMajor ? x0 : y0;
        b0 = xMajor ? y0 : x0;
    }
    // Steps whose major coordinate lies within the clip box widened by margin: the
    // only ones that can put a pixel inside, so a far-reaching segment costs no more
    // than the box is wide.
    void Range(const GR_CONTEXT* gc, S64 margin, S64* pFirst, S64* pLast) const
    {
        S64 lo = (xMajor ? gc->sClip.xmin : gc->sClip.ymin) - margin;
        S64 hi = (xMajor ? gc->sClip.xmax : gc->sClip.ymax) + margin;
        S64 first = smaj > 0 ? lo - a0 : a0 - hi, last = smaj > 0 ? hi - a0 : a0 - lo;
        *pFirst = first < 0 ? 0 : first;
        *pLast = last > major ? major : last;
    }
    // Bresenham point of step i.
    void At(S64 i, S64* px, S64* py) const
    {
        S64 q = major > 0 ? (S64)(((__int128)2 * i * minor + major) / ((__int128)2 * major)) : 0;
        S64 a = a0 + smaj * i, b = b0 + smin * q;
        *px = xMajor ? a : b;
        *py = xMajor ? b : a;
    }
};

// Radius-2 steps towards the end for the slope index 0 to 3, and the quarter circle.
const SINT s1[4] = {0, 1, 1, 2};
const SINT s2[4] = {2, 2, 2, 1};
const SINT X[4] = {0, 1, 2, 2};
const SINT Y[4] = {2, 2, 1, 0};

constexpr SINT kRing = 12;

// The circle's pixels clockwise (y up) from the top, a quadrant at a time.
void RingPixel(SINT n, SINT* px, SINT* py)
{
    SINT q = n / 3, i = n % 3;
    switch (q) {
    case 0: *px = X[i]; *py = Y[i]; break;
    case 1: *px = Y[i]; *py = -X[i]; break;
    case 2: *px = -X[i]; *py = -Y[i]; break;
    default: *px = -Y[i]; *py = X[i]; break;
    }
}

SINT RingIndex(SINT dx, SINT dy)
{
    for (SINT n = 0; n < kRing; n++) {
        SINT x, y;
        RingPixel(n, &x, &y);
        if (x == dx && y == dy)
            return n;
    }
    return -1;
}

} // namespace

ERRORCODE gf_DrawArc(GR_CONTEXT* gc, SINT cx, SINT cy, SINT startDx, SINT startDy, SINT endDx, SINT endDy,
                     BOOL bClockwise)
{
    if (!ContextUsable(gc))
        return GR_ERR_CONTEXT;
    SINT n = RingIndex(startDx, startDy), end = RingIndex(endDx, endDy);
    if (n < 0 || end < 0)
        return GR_ERR_ARGUMENT;
    for (;;) {
        SINT x, y;
        RingPixel(n, &x, &y);
        PlotInClip(gc, (S64)cx + x, (S64)cy + y);
        if (n == end)
            break;
        n = (n + (bClockwise ? 1 : kRing - 1)) % kRing;
    }
    return GR_SUCCESS;
}

ERRORCODE gf_FindArc(GR_CONTEXT* gc, SINT x, SINT y, SINT xEnd, SINT yEnd)
{
    S64 dx = (S64)xEnd - x, dy = (S64)yEnd - y;
    if (dx == 0 && dy == 0)
        return GR_SUCCESS;
    S64 adx = dx < 0 ? -dx : dx, ady = dy < 0 ? -dy : dy;
    S64 small = adx < ady ? adx : ady, large = adx < ady ? ady : adx;
    SINT idx = (SINT)(3 * small / large);
    SINT sx = adx >= ady ? s2[idx] : s1[idx];
    SINT sy = adx >= ady ? s1[idx] : s2[idx];
    if (dx < 0)
        sx = -sx;
    if (dy < 0)
        sy = -sy;
    return gf_DrawArc(gc, x + sx, y + sy, -sx, -sy, sx, sy, TRUE);
}

ERRORCODE gf_DrawUndulatedLine(GR_CONTEXT* gc, SINT x0, SINT y0, SINT x1, SINT y1)
{
    if (!ContextUsable(gc))
        return GR_ERR_CONTEXT;
    gr_SetPatternStatus(gc, GR_PATTERN_OFF);
    Walk w(x0, y0, x1, y1);
    if (w.major > 0) {
        const bool bShort = w.major == w.minor || w.minor <= 20 || w.major <= 20;
        S64 first, last;
        w.Range(gc, 8, &first, &last);
        if (bShort) {
            // An arc every fourth step from the start.
            for (S64 i = (first + 3) / 4 * 4; i <= last; i += 4) {
                S64 x, y;
                w.At(i, &x, &y);
                gf_FindArc(gc, (SINT)x, (SINT)y, x1, y1);
            }
        } else if (first <= last) {
            // An arc where the walk starts (or comes near the clip box), then whenever the
            // walk is more than 4 pixels from the last one.
            S64 lx, ly;
            w.At(first, &lx, &ly);
            gf_FindArc(gc, (SINT)lx, (SINT)ly, x1, y1);
            for (S64 i = first + 1; i <= last; i++) {
                S64 x, y;
                w.At(i, &x, &y);
                if ((x - lx) * (x - lx) + (y - ly) * (y - ly) > 16) {
                    gf_FindArc(gc, (SINT)x, (SINT)y, x1, y1);
                    lx = x;
                    ly = y;
                }
            }
        }
    }
    gr_SetPatternStatus(gc, GR_PATTERN_ON);
    return GR_SUCCESS;
}

namespace {

constexpr S64 kTickPeriod = 7;

bool IsGapStep(S64 i, bool bGaps) { return bGaps && (i % kTickPeriod == 3 || i % kTickPeriod == 4); }

// Whether any step from..to (inclusive) would plot a pixel.
bool AnyStepDrawn(S64 from, S64 to, bool bGaps)
{
    for (S64 i = from; i <= to && i < from + kTickPeriod; i++)
        if (!IsGapStep(i, bGaps))
            return true;
    return false;
}

// A 16.16 value rounded to whole pixels (half away from zero).
S64 RoundFixed(S64 v) { return v >= 0 ? (v + 32768) >> 16 : -((-v + 32768) >> 16); }

} // namespace

ERRORCODE gf_DrawCrossLine(GR_CONTEXT* gc, SINT x0, SINT y0, SINT x1, SINT y1, BOOL bGaps)
{
    if (!ContextUsable(gc))
        return GR_ERR_CONTEXT;
    gr_SetPatternStatus(gc, GR_PATTERN_OFF);
    Walk w(x0, y0, x1, y1);
    bool bOutside = false;
    if (w.major > 0) {
        // Minor coordinate in 16.16 from the pixel's centre; the step carries its sign.
        const S64 step = w.smin * (w.minor * 65536 / w.major);
        const S64 bStart = w.b0 * 65536 + 32768;
        auto plot = [&](S64 a, S64 b) {
            if (!PlotInClip(gc, w.xMajor ? a : b, w.xMajor ? b : a))
                bOutside = true;
        };
        S64 first, last;
        w.Range(gc, 3, &first, &last); // a tick reaches 2 steps along the line
        if (first > last)
            bOutside = true;
        else if (AnyStepDrawn(0, first - 1, bGaps) || AnyStepDrawn(last + 1, w.major, bGaps))
            bOutside = true;
        for (S64 i = first; i <= last; i++) {
            S64 a = w.a0 + w.smaj * i, b = (bStart + i * step) >> 16;
            if (i % kTickPeriod == 0) {
                // Across the line: minor offsets +-1 and +-2, each moved back along the
                // major axis by the slope so the tick stands square to the line.
                plot(a, b);
                for (S64 k = 1; k <= 2; k++) {
                    S64 shift = w.smaj * RoundFixed(k * step);
                    plot(a - shift, b + k);
                    plot(a + shift, b - k);
                }
            } else if (!IsGapStep(i, bGaps)) {
                plot(a, b);
            }
        }
    }
    gr_SetPatternStatus(gc, GR_PATTERN_ON);
    return bOutside ? GR_OUTSIDE_CLIP : GR_SUCCESS;
}
