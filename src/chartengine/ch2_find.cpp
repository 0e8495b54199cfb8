#include "chartengine/ch2_find.h"

#include "chartengine/ch2_attr.h"
#include "chartengine/ch2_layer.h"
#include "chartengine/ch2_map.h"
#include "chartengine/ch2_try.h"
#include "chartengine/ch2_vector.h"
#include "chartengine/ch2_zoom.h"

#include <cmath>
#include <cstring>

namespace {

constexpr UINT16 kUNIQID = 191; // attribute code of uniqid
constexpr UCHAR kValid[6] = {'V', 'A', 'L', 'I', 'D', 0};

enum Geometry : SINT { kPoint = 0, kLine = 1, kArea = 2 };

struct Request {
    Geometry geometry;
    UCHAR layerCode;
    BOOL bFiltered;
    BOOL bAllLayers;
    BOOL bBoxMode;
};

bool Same(FLOAT a, FLOAT b) { return std::fabs(a - b) <= CH2_SEARCH_SAME_DISTANCE; }

// A new batch. A following batch skips what was handed out: everything nearer
// than the farthest distance handed out so far, and the first iSameDistNum
// objects found at that distance (ties keep the order found, so those are the
// ones handed out). Counting only the objects at that distance, rather than all
// handed out, keeps an object found early at the farthest distance from pushing a
// nearer one found later back into the next batch.
void ch2_InitNearest(SEARCHCONTEXT2* s, bool bFirst)
{
    if (bFirst) {
        s->fMaxDist = 0;
        s->iSameDistNum = 0;
    } else {
        const FLOAT farthest = s->fDistanceTable[s->iNearestCount - 1];
        SINT atFarthest = 0;
        for (SINT i = 0; i < s->iNearestCount; i++)
            if (Same(s->fDistanceTable[i], farthest))
                atFarthest++;
        s->iSameDistNum = Same(farthest, s->fMaxDist) ? s->iSameDistNum + atFarthest : atFarthest;
        s->fMaxDist = farthest;
    }
    s->iSameDistIdx = 0;
    s->iNearestCount = 0;
    s->iNearestIdx = 0;
}

void ch2_AddNewNearest(SEARCHCONTEXT2* s, const FEATURECONTEXT2* f, FLOAT d)
{
    if (d < s->fMaxDist - CH2_SEARCH_SAME_DISTANCE)
        return; // handed out by an earlier batch
    if (Same(d, s->fMaxDist) && s->iSameDistIdx < s->iSameDistNum) {
        s->iSameDistIdx++;
        return;
    }
    SINT at = 0;
    while (at < s->iNearestCount && s->fDistanceTable[at] <= d)
        at++;
    if (at >= CH2_SEARCH_BATCH)
        return;
    const SINT last = s->iNearestCount < CH2_SEARCH_BATCH ? s->iNearestCount : CH2_SEARCH_BATCH - 1;
    for (SINT i = last; i > at; i--) {
        s->sNearestTable[i] = s->sNearestTable[i - 1];
        s->fDistanceTable[i] = s->fDistanceTable[i - 1];
    }
    s->sNearestTable[at] = *f;
    s->fDistanceTable[at] = d;
    if (s->iNearestCount < CH2_SEARCH_BATCH)
        s->iNearestCount++;
}

bool ch2_LayerMatching(MAPCONTEXT2* pMap, const LAYERCONTEXT2* pLayer, const Request& q)
{
    const SINT code = pLayer->sLayerInformation.ucLayerCode;
    if (ch2_GetLayerTypeFromLayerCode(code) != q.geometry)
        return false;
    if (q.layerCode != 0 && q.layerCode != code)
        return false;
    return q.bAllLayers || ch2_IsLayerOn(pMap, code);
}

// An attribute that cannot be read is a mismatch; only a card that went away
// ends the search.
ERRORCODE ch2_FeatureMatching(MAPCONTEXT2* pMap, FEATURECONTEXT2* f, const SEARCHCRITERIA2& c, bool* pMatch)
{
    *pMatch = false;
    if (c.ucS57Type != 0 && f->sFeatureRecordInfo.ucS57Type != c.ucS57Type)
        return CH2_STATUS_SUCCESS;
    const SINT kind = f->usRecordTypeOfFeature;
    if (c.usVALFLAG == CH2_SEARCH_NO_SOUNDINGS && (kind == CH2_FEATURE_SOUNDING || kind == CH2_FEATURE_SOUNDINGS))
        return CH2_STATUS_SUCCESS;
    if (c.usVALFLAG == CH2_SEARCH_NO_POINTS &&
        (kind == CH2_FEATURE_POINT || kind == CH2_FEATURE_POINTS1 || kind == CH2_FEATURE_POINTS2))
        return CH2_STATUS_SUCCESS;
    if (c.ulUNIQID != 0) {
        ATTRIBUTEINFO2 a;
        const ERRORCODE e = ch2_GetSpecificAttribute(pMap, f, &a, kUNIQID);
        if (e == CH2_STATUS_CARD_REMOVED)
            return e;
        if (e != CH2_STATUS_SUCCESS || a.uAttributeValue.ulUnsignedInteger != c.ulUNIQID)
            return CH2_STATUS_SUCCESS;
    }
    *pMatch = true;
    return CH2_STATUS_SUCCESS;
}

// The search position in map pixels and in view pixels.
ERRORCODE Position(MAPCONTEXT2* pMap, const SEARCHCRITERIA2& c, POINT* pMapPixel, POINT* pView)
{
    POINT metres{c.lLongitudeCoordinates, c.lLatitudeCoordinates};
    CH2_TRY(ch2_MeterToPixel(pMap, &metres, pMapPixel));
    return ch2_RelativePixels(pMap, pMapPixel, pView);
}

bool InPixelBox(const FEATURECONTEXT2* f, POINT p)
{
    return f->iLowerLeftLonInPixels <= p.x && p.x <= f->iUpperRightLonInPixels && f->iLowerLeftLatInPixels <= p.y &&
           p.y <= f->iUpperRightLatInPixels;
}

SINT Clamp(SINT v, SINT lo, SINT hi) { return v < lo ? lo : v > hi ? hi : v; }

ERRORCODE ch2_SearchAreas(MAPCONTEXT2* pMap, SEARCHCONTEXT2* s, POINT mapPixel, POINT view, const Request& q,
                          bool* pDone)
{
    FEATURECONTEXT2* f = &s->sFeature;
    if (q.bBoxMode) {
        FLOAT d = 0;
        if (!InPixelBox(f, view)) {
            POINT near{Clamp(view.x, f->iLowerLeftLonInPixels, f->iUpperRightLonInPixels),
                       Clamp(view.y, f->iLowerLeftLatInPixels, f->iUpperRightLatInPixels)};
            POINT nearMap;
            ch2_AbsolutePixels(pMap, &near, &nearMap);
            CH2_TRY(ch2_LinearDistance(pMap, &mapPixel, &nearMap, FALSE, &d));
        }
        ch2_AddNewNearest(s, f, d);
        *pDone = true;
        return CH2_STATUS_SUCCESS;
    }
    // The box holds every ring: a position outside it cannot be inside.
    if (!InPixelBox(f, view))
        return CH2_STATUS_SUCCESS;
    BOOL inside = FALSE;
    CH2_TRY(ch2_PointInsidePolygon(pMap, &s->sLayer, f, view, &inside));
    if (inside)
        ch2_AddNewNearest(s, f, 0);
    return CH2_STATUS_SUCCESS;
}

// Whether the vector reader has more of the feature to give: a state it does not
// move on from would otherwise repeat an empty answer for ever.
bool MoreRuns(const LAYERCONTEXT2* l)
{
    return l->usCurrentState == LAYERSTATE_BUFFER_FULL2 || l->usCurrentState == LAYERSTATE_BUFFER_RETURNED2;
}

double Hypot(double dx, double dy) { return std::sqrt(dx * dx + dy * dy); }

// Smallest distance in view pixels from p to the points of the buffer and, unless
// only vertices count, to the rounded feet of perpendiculars within their segments.
void LineDistance(const MAPDATA2& buf, POINT p, bool bVerticesOnly, double* pBest)
{
    const SINT n = buf.iCount / 2;
    for (SINT i = 0; i < n; i++) {
        const double ax = buf.iBuf[2 * i], ay = buf.iBuf[2 * i + 1];
        const double d = Hypot(ax - p.x, ay - p.y);
        if (*pBest < 0 || d < *pBest)
            *pBest = d;
        if (bVerticesOnly || i + 1 >= n)
            continue;
        const double bx = buf.iBuf[2 * i + 2], by = buf.iBuf[2 * i + 3];
        const double ex = bx - ax, ey = by - ay, len2 = ex * ex + ey * ey;
        if (len2 == 0)
            continue;
        const double t = ((p.x - ax) * ex + (p.y - ay) * ey) / len2;
        const double fx = std::round(ax + t * ex), fy = std::round(ay + t * ey); // halves away from zero
        if (fx < std::fmin(ax, bx) || fx > std::fmax(ax, bx) || fy < std::fmin(ay, by) || fy > std::fmax(ay, by))
            continue;
        const double df = Hypot(fx - p.x, fy - p.y);
        if (df < *pBest)
            *pBest = df;
    }
}

ERRORCODE ch2_SearchLines(MAPCONTEXT2* pMap, SEARCHCONTEXT2* s, POINT view, const Request& q)
{
    FEATURECONTEXT2* f = &s->sFeature;
    if (!q.bBoxMode && !InPixelBox(f, view))
        return CH2_STATUS_SUCCESS;
    VECTORCONTEXT2 v{};
    MAPDATA2 buf;
    double best = -1;
    do {
        CH2_TRY(ch2_GetVector(pMap, &s->sLayer, f, &v, &buf));
        LineDistance(buf, view, q.bBoxMode != FALSE, &best);
    } while (MoreRuns(&s->sLayer));
    const FLOAT limit = s->sCriteria.fMaxDistance;
    if (best >= 0 && (limit == 0 || limit >= best))
        ch2_AddNewNearest(s, f, best);
    return CH2_STATUS_SUCCESS;
}

ERRORCODE ch2_SearchPoints(MAPCONTEXT2* pMap, SEARCHCONTEXT2* s)
{
    FEATURECONTEXT2* f = &s->sFeature;
    POINT at{f->sFeatureRecordInfo.lLongitudeCoordinates, f->sFeatureRecordInfo.lLatitudeCoordinates};
    POINT pos{s->sCriteria.lLongitudeCoordinates, s->sCriteria.lLatitudeCoordinates};
    FLOAT d = 0;
    // A point whose distance cannot be computed (beyond the latitude limit) is not near.
    if (CH2_bIsError(ch2_LinearDistance(pMap, &at, &pos, TRUE, &d)))
        return CH2_STATUS_SUCCESS;
    const FLOAT limit = s->sCriteria.fMaxDistance;
    if (limit == 0 || limit >= d)
        ch2_AddNewNearest(s, f, d);
    return CH2_STATUS_SUCCESS;
}

// One batch: every matching feature of every matching layer.
ERRORCODE Search(MAPCONTEXT2* pMap, SEARCHCONTEXT2* s, const Request& q)
{
    POINT mapPixel{}, view{};
    if (q.geometry != kPoint)
        CH2_TRY(Position(pMap, s->sCriteria, &mapPixel, &view));
    const UINT32 flags = q.bFiltered ? (CH2_FEATURE_FILTER_VIEW | CH2_FEATURE_FILTER_ZOOM) : 0;
    for (SINT first = 1;; first = 0) {
        ERRORCODE e = ch2_GetLayer(pMap, &s->sLayer, first);
        if (e == CH2_STATUS_NO_MORE_LAYERS)
            return CH2_STATUS_SUCCESS;
        CH2_TRY(e);
        if (!ch2_LayerMatching(pMap, &s->sLayer, q))
            continue;
        std::memset(&s->sFeature, 0, sizeof s->sFeature);
        for (;;) {
            e = ch2_GetFeature(pMap, &s->sLayer, &s->sFeature, flags);
            if (e != CH2_STATUS_SUCCESS) {
                CH2_TRY(e);
                break; // end of the layer
            }
            bool match = false;
            CH2_TRY(ch2_FeatureMatching(pMap, &s->sFeature, s->sCriteria, &match));
            if (!match)
                continue;
            bool done = false;
            if (q.geometry == kArea)
                CH2_TRY(ch2_SearchAreas(pMap, s, mapPixel, view, q, &done));
            else if (q.geometry == kLine)
                CH2_TRY(ch2_SearchLines(pMap, s, view, q));
            else
                CH2_TRY(ch2_SearchPoints(pMap, s));
            if (done)
                return CH2_STATUS_SUCCESS;
        }
    }
}

ERRORCODE Find(MAPCONTEXT2* pMap, FEATURECONTEXT2* pOut, SEARCHCONTEXT2* s, BOOL bFirst, const Request& q)
{
    if (bFirst) {
        std::memcpy(s->ucValidString, kValid, sizeof kValid);
        if (q.geometry != kPoint)
            s->sCriteria.usVALFLAG = 0;
        ch2_InitNearest(s, true);
    } else {
        if (std::memcmp(s->ucValidString, kValid, sizeof kValid) != 0)
            return CH2_STATUS_SEARCH_NOT_STARTED;
        if (s->iNearestIdx < s->iNearestCount) {
            *pOut = s->sNearestTable[s->iNearestIdx++];
            return CH2_STATUS_SUCCESS;
        }
        if (s->iNearestCount < CH2_SEARCH_BATCH)
            return CH2_STATUS_END_OF_FEATURES;
        ch2_InitNearest(s, false);
    }
    const ERRORCODE e = Search(pMap, s, q);
    if (CH2_bIsError(e)) {
        // A broken batch hands nothing out; the next call ends the search.
        s->iNearestCount = 0;
        s->iNearestIdx = 0;
        return e;
    }
    if (s->iNearestCount == 0)
        return CH2_STATUS_END_OF_FEATURES;
    *pOut = s->sNearestTable[0];
    s->iNearestIdx = 1;
    return CH2_STATUS_SUCCESS;
}

// The map context on one map of the chart, its view box the given one.
void SetUpMap(SINT chartId, const MAPHEADER2* pHeader, POINT leftBottomMM, POINT rightTopMM, MAPCONTEXT2* pMap)
{
    std::memset(pMap, 0, sizeof *pMap);
    ch2_ClearMapHeader(pMap);
    ch2_SetMapHeader(pMap, pHeader);
    ch2_ClearMapZoom(pMap);
    ch2_ClearMapView(pMap);
    ch2_ClearChartView(pMap);
    pMap->sRecordContext.sChartContext.ChartId = chartId;
    pMap->sMapView.sLeftBottomInMM = leftBottomMM;
    pMap->sMapView.sRightTopInMM = rightTopMM;
}

bool HasId(MAPCONTEXT2* pMap, FEATURECONTEXT2* f, const ULONG* pIds, SINT nIds, ERRORCODE* pError)
{
    ATTRIBUTEINFO2 a;
    const ERRORCODE e = ch2_GetSpecificAttribute(pMap, f, &a, kUNIQID);
    if (e == CH2_STATUS_CARD_REMOVED)
        *pError = e;
    if (e != CH2_STATUS_SUCCESS)
        return false;
    for (SINT i = 0; i < nIds; i++)
        if (pIds[i] != 0 && a.uAttributeValue.ulUnsignedInteger == pIds[i])
            return true;
    return false;
}

// The identifier walk over the chart's maps. With a box, only point layers, walked
// with the view filter against it; without, every layer unfiltered within each
// map's own extent (so the layer groups of the map are all entered).
ERRORCODE FindById(SINT chartId, MAPDIRECTORY2* pDirectory, const ULONG* pIds, SINT nIds, const POINT* pBox,
                   MAPCONTEXT2* pMap, FEATURECONTEXT2* pFeature)
{
    if (!pDirectory || !pDirectory->sMapHeader || nIds <= 0)
        return CH2_STATUS_ID_NOT_FOUND;
    LAYERCONTEXT2 layer; // about 2 KB: the walk's layer with its attribute masks
    const SINT maps = pDirectory->iNumOfMaps < pDirectory->iMaxMaps ? pDirectory->iNumOfMaps : pDirectory->iMaxMaps;
    for (SINT m = 0; m < maps; m++) {
        const MAPHEADER2* h = &pDirectory->sMapHeader[m];
        if (h->iChartDeviceId != chartId || !ch2_IsMapUsable(h))
            continue;
        POINT lb{h->slLeftInMercatorMeters, h->slBottomInMercatorMeters};
        POINT rt{h->slRightInMercatorMeters, h->slTopInMercatorMeters};
        SetUpMap(chartId, h, pBox ? pBox[0] : lb, pBox ? pBox[1] : rt, pMap);
        const UINT32 flags = pBox ? CH2_FEATURE_FILTER_VIEW : 0;
        std::memset(&layer, 0, sizeof layer);
        for (SINT first = 1;; first = 0) {
            ERRORCODE e = ch2_GetLayer(pMap, &layer, first);
            if (e == CH2_STATUS_NO_MORE_LAYERS)
                break;
            CH2_TRY(e);
            if (pBox && ch2_GetLayerTypeFromLayerCode(layer.sLayerInformation.ucLayerCode) != kPoint)
                continue;
            std::memset(pFeature, 0, sizeof *pFeature);
            for (;;) {
                e = ch2_GetFeature(pMap, &layer, pFeature, flags);
                if (e != CH2_STATUS_SUCCESS) {
                    CH2_TRY(e);
                    break;
                }
                ERRORCODE err = CH2_STATUS_SUCCESS;
                if (HasId(pMap, pFeature, pIds, nIds, &err))
                    return CH2_STATUS_SUCCESS;
                CH2_TRY(err);
            }
        }
    }
    return CH2_STATUS_ID_NOT_FOUND;
}

} // namespace

ERRORCODE ch2_FindArea(MAPCONTEXT2* pMap, UCHAR layerCode, FEATURECONTEXT2* pOut, SEARCHCONTEXT2* pSearch, BOOL bFirst,
                       BOOL bFiltered, BOOL bAllLayers, BOOL bBoxMode)
{
    return Find(pMap, pOut, pSearch, bFirst, Request{kArea, layerCode, bFiltered, bAllLayers, bBoxMode});
}

ERRORCODE ch2_FindLine(MAPCONTEXT2* pMap, UCHAR layerCode, FEATURECONTEXT2* pOut, SEARCHCONTEXT2* pSearch, BOOL bFirst,
                       BOOL bFiltered, BOOL bAllLayers, BOOL bBoxMode)
{
    return Find(pMap, pOut, pSearch, bFirst, Request{kLine, layerCode, bFiltered, bAllLayers, bBoxMode});
}

ERRORCODE ch2_FindPoint(MAPCONTEXT2* pMap, UCHAR layerCode, FEATURECONTEXT2* pOut, SEARCHCONTEXT2* pSearch,
                        BOOL bFirst, BOOL bFiltered, BOOL bAllLayers)
{
    return Find(pMap, pOut, pSearch, bFirst, Request{kPoint, layerCode, bFiltered, bAllLayers, FALSE});
}

ERRORCODE ch2_FindPointByID(SINT chartId, MAPDIRECTORY2* pDirectory, ULONG ulId, MAPCONTEXT2* pMap,
                            FEATURECONTEXT2* pFeature)
{
    return FindById(chartId, pDirectory, &ulId, 1, nullptr, pMap, pFeature);
}

ERRORCODE ch2_FindPointByIDInArea(SINT chartId, MAPDIRECTORY2* pDirectory, ULONG ulId, POINT leftBottomMM,
                                  POINT rightTopMM, MAPCONTEXT2* pMap, FEATURECONTEXT2* pFeature)
{
    const POINT box[2] = {leftBottomMM, rightTopMM};
    return FindById(chartId, pDirectory, &ulId, 1, box, pMap, pFeature);
}

ERRORCODE ch2_FindPointByMultipeIDsInArea(SINT chartId, MAPDIRECTORY2* pDirectory, const ULONG* pIds, SINT nIds,
                                          POINT leftBottomMM, POINT rightTopMM, MAPCONTEXT2* pMap,
                                          FEATURECONTEXT2* pFeature)
{
    if (!pIds)
        return CH2_STATUS_ID_NOT_FOUND;
    const POINT box[2] = {leftBottomMM, rightTopMM};
    return FindById(chartId, pDirectory, pIds, nIds, box, pMap, pFeature);
}

SINT ch2_CheckBoundingBoxesInMeters(SINT x0, SINT y0, SINT x1, SINT y1, SINT left, SINT bottom, SINT right, SINT top)
{
    const SINT a = ch2_CheckPointAgainstRectInMeter(x0, y0, left, bottom, right, top);
    const SINT b = ch2_CheckPointAgainstRectInMeter(x1, y1, left, bottom, right, top);
    if (a == 0 && b == 0)
        return 2;
    if ((a & b) == 0 || x0 > x1)
        return 1;
    return 0;
}

ERRORCODE ch2_PointInsidePolygon(MAPCONTEXT2* pMap, LAYERCONTEXT2* pLayer, FEATURECONTEXT2* pFeature, POINT p,
                                 BOOL* pInside)
{
    *pInside = FALSE;
    VECTORCONTEXT2 v{};
    MAPDATA2 buf;
    bool inside = false, odd = false;
    SINT ring = 0;
    for (;;) {
        const ERRORCODE e = ch2_GetVector(pMap, pLayer, pFeature, &v, &buf);
        CH2_TRY(e);
        const SINT n = buf.iCount / 2;
        for (SINT i = 0; i + 1 < n; i++) {
            const SINT x1 = buf.iBuf[2 * i], y1 = buf.iBuf[2 * i + 1];
            const SINT x2 = buf.iBuf[2 * i + 2], y2 = buf.iBuf[2 * i + 3];
            if ((y1 >= p.y) == (y2 >= p.y))
                continue;
            const double x = x1 + (double)(p.y - y1) * (x2 - x1) / (double)(y2 - y1);
            if (x < p.x)
                odd = !odd;
        }
        const bool end = !MoreRuns(pLayer);
        // A ring goes on while the runs say so (bit 31 of the next pointer set).
        if (e == CH2_STATUS_BUFFER_FULL || (e == CH2_STATUS_SUCCESS && !end))
            continue;
        if (ring == 0)
            inside = odd;
        else if (inside && odd)
            inside = false; // a hole
        ring++;
        odd = false;
        if (!inside || end)
            break; // outside the outer ring or in a hole: no later ring changes it
    }
    *pInside = inside ? TRUE : FALSE;
    return CH2_STATUS_SUCCESS;
}
