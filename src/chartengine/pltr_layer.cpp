/*
 * Walks the map's layers one per call and hands each shown layer to the point, line or area
 * presenter, and decides per feature whether its chart-detail group is drawn. pltr_InitWL clears
 * the window record, plt_SetLayerOnOff fills pltGroupOn and the map's layer switches, and
 * pltr_DrawLayer is then called with bFirst set to restart the walk and cleared to go on.
 * pl_ProcessUserChartDetail reads the pltGroupOn array that plt_SetLayerOnOff fills.
 * pltr_DrawDrgArea walks the layers the same way but draws only the borders of DRGARE features.
 */
#include "chartengine/pltr_layer.h"

#include "chartengine/ch2_attr.h"
#include "chartengine/ch2_layer.h"
#include "chartengine/ch2_try.h"
#include "chartengine/ch2_vector.h"
#include "chartengine/pl_area.h"
#include "chartengine/pl_line.h"
#include "chartengine/pl_point.h"
#include "chartengine/plr_rotate.h"
#include "chartengine/plu_util.h"

#include <cmath>
#include <initializer_list>
#include <cstring>

namespace {

// S-57 object types the chart-detail rules name (tools/s57_objects.tsv).
constexpr UCHAR kACHARE = 1, kADMARE = 3, kBRIDGE = 17, kCANALS = 22, kCBLSUB = 26, kCOALNE = 29, kDEPCNT = 42,
                kDRGARE = 46, kFAIRWY = 52, kFLODOC = 54, kHULKES = 66, kMARCUL = 92, kNAVLNE = 95, kOBSTRN = 96,
                kPONTON = 105, kPYLONS = 108, kRCRTCL = 115, kRIVERS = 122, kUWTROC = 154, kWRECKS = 159;
// Attribute codes.
constexpr UINT16 kRESTRN = 120, kVALDCO = 138, kVALSOU = 143;

// At most this many RESTRN list values are checked, even if the list says it holds more.
constexpr SINT kRestrnValuesLooked = 15;
// Soundings up to and including this value put an obstruction-like feature in group 1.
constexpr FLOAT kShallowSounding = 50.0;

// kGroupRule defers to the window's pltGroupOn switch; the other two ignore the switches.
enum : SINT { kGroupRule = 0, kAlways = 1, kNever = 2 };

struct Answer {
    SINT kind;
    SINT group; // for kGroupRule
};

// The group is used as an index into pltGroupOn, so it must stay below PL_GROUPS; every group
// named here is 20 or less.
constexpr Answer Group(SINT g) { return {kGroupRule, g}; }
constexpr Answer kDrawAlways{kAlways, 0};
constexpr Answer kDrawNever{kNever, 0};
// Answer for a layer code and object type no branch below names.
constexpr SINT kDefaultGroup = 20;

bool InList(UCHAR code, std::initializer_list<UCHAR> codes)
{
    for (UCHAR c : codes)
        if (c == code)
            return true;
    return false;
}

// RESTRN holds "anchoring prohibited" (1) within its first values. Only an error is
// passed on; anything else soft leaves the answer at no.
ERRORCODE AnchoringRestricted(MAPCONTEXT2* pMap, FEATURECONTEXT2* pFeature, bool* pYes)
{
    *pYes = false;
    ATTRIBUTEINFO2 a;
    const ERRORCODE e = ch2_GetSpecificAttribute(pMap, pFeature, &a, kRESTRN);
    if (CH2_bIsError(e))
        return e;
    if (e != CH2_STATUS_SUCCESS || a.ucAttributeType != CH2_ATTR_LIST)
        return CH2_STATUS_SUCCESS;
    // Clamped so the loop never reads past the values the rule looks at.
    SINT n = a.uAttributeValue.sList.iNoInList;
    if (n > kRestrnValuesLooked)
        n = kRestrnValuesLooked;
    for (SINT i = 0; i < n; i++)
        if (a.uAttributeValue.sList.ucAttributeListValue[i] == 1)
            *pYes = true;
    return CH2_STATUS_SUCCESS;
}

// A float attribute: *pRead false (and no value) when it cannot be read.
ERRORCODE ReadFloat(MAPCONTEXT2* pMap, FEATURECONTEXT2* pFeature, UINT16 code, bool* pRead, FLOAT* pValue)
{
    *pRead = false;
    *pValue = 0.0;
    ATTRIBUTEINFO2 a;
    const ERRORCODE e = ch2_GetSpecificAttribute(pMap, pFeature, &a, code);
    if (CH2_bIsError(e))
        return e;
    if (e == CH2_STATUS_SUCCESS && a.ucAttributeType == CH2_ATTR_FLOAT) {
        *pRead = true;
        *pValue = a.uAttributeValue.fFloat;
    }
    return CH2_STATUS_SUCCESS;
}

// Layer-code branches are tried first and object-type branches only when no code matches, so a
// wreck on layer 148 gets the 148 rule (group 9), not the sounding rule. A failing attribute read
// returns its status and leaves *pAnswer at the value set before it.
ERRORCODE DecideChartDetail(MAPCONTEXT2* pMap, FEATURECONTEXT2* pFeature, UCHAR code, Answer* pAnswer)
{
    const UCHAR obj = pFeature->sFeatureRecordInfo.ucS57Type;
    bool bYes = false;
    bool bRead = false;
    FLOAT value = 0.0;
    Answer& r = *pAnswer;
    // Set before any branch so every path that does not override it answers group 20.
    r = Group(kDefaultGroup);
    if (InList(code, {9, 10})) {
        if (obj == kADMARE)
            r = Group(18);
    } else if (InList(code, {12, 13, 14})) {
        r = Group(13);
        if (obj == kACHARE) {
            CH2_TRY(AnchoringRestricted(pMap, pFeature, &bYes));
            if (bYes)
                r = Group(14);
        }
    } else if (code == 16) {
        r = kDrawAlways;
    } else if (InList(code, {20, 22})) {
        r = Group(11);
    } else if (InList(code, {25, 26})) {
        r = obj == kCBLSUB ? Group(20) : Group(6);
    } else if (InList(code, {32, 33, 34})) {
        if (obj == kBRIDGE || obj == kPYLONS)
            r = Group(6);
    } else if (InList(code, {37, 38})) {
        r = kDrawAlways;
        // Depth contours: no readable VALDCO hides the line, VALDCO 0 is group 4 (the group
        // pl_SetDryingLinesOn turns on), any other value always draws.
        if (obj == kDEPCNT) {
            CH2_TRY(ReadFloat(pMap, pFeature, kVALDCO, &bRead, &value));
            if (!bRead)
                r = kDrawNever;
            else if (value == 0.0)
                r = Group(4); // drying lines
        }
    } else if (InList(code, {60, 61, 62})) {
        r = obj == kCOALNE ? Group(5) : kDrawAlways;
    } else if (InList(code, {80, 82})) {
        r = Group(17);
    } else if (InList(code, {84, 85, 86})) {
        r = Group(19);
    } else if (InList(code, {88, 89, 90})) {
        r = Group(7);
    } else if (InList(code, {96, 97, 98, 144, 145, 146})) {
        r = Group(1);
    } else if (InList(code, {100, 101, 102})) {
        r = Group(6);
    } else if (code == 113) {
        r = kDrawNever;
    } else if (InList(code, {117, 118, 157, 158, 168, 170})) {
        r = Group(15);
    } else if (InList(code, {136, 137, 138})) {
        r = kDrawAlways;
    } else if (code == 140) {
        r = Group(0);
    } else if (InList(code, {148, 149, 150})) {
        // Example: FAIRWY is group 3, NAVLNE 20, RCRTCL 10, any other object on these layers 9.
        r = obj == kFAIRWY ? Group(3) : obj == kNAVLNE ? Group(20) : obj == kRCRTCL ? Group(10) : Group(9);
    } else if (InList(code, {173, 174})) {
        if (obj == kCANALS || obj == kRIVERS)
            r = Group(2);
    } else if (InList(code, {181, 182})) {
        r = Group(3);
    } else if (obj == kFLODOC || obj == kHULKES || obj == kPONTON) {
        r = kDrawAlways;
    } else if (obj == kMARCUL || obj == kOBSTRN || obj == kUWTROC || obj == kWRECKS) {
        // An unreadable sounding has no value to compare: the default group decides.
        CH2_TRY(ReadFloat(pMap, pFeature, kVALSOU, &bRead, &value));
        if (bRead && value <= kShallowSounding)
            r = Group(1);
    }
    return CH2_STATUS_SUCCESS;
}

bool LayerShownAtRange(SINT id, DOUBLE range)
{
    // Layer ids 52 to 55 and 76 to 79 are never drawn at any range.
    if ((id >= 52 && id <= 55) || (id >= 76 && id <= 79))
        return false;
    // The range is rounded to the nearest whole value first: 4.4 becomes 4 and keeps layer 32, 4.5
    // becomes 5 and hides it.
    const DOUBLE rounded = std::floor(range + 0.5);
    if (id == 32 && rounded > 4.0)
        return false;
    if ((id == 56 || id == 112) && rounded > 8.0)
        return false;
    return true;
}

// The next layer into pLayer; CH2_STATUS_NO_MORE_LAYERS for anything but success that is
// not an error.
ERRORCODE NextLayer(MAPCONTEXT2* pMap, LAYERCONTEXT2* pLayer, BOOL bFirst)
{
    // A bFirst call restarts the walk at the first layer; otherwise the next one follows.
    const ERRORCODE e = ch2_GetLayer(pMap, pLayer, bFirst ? 1 : 0);
    if (CH2_bIsError(e))
        return e;
    return e == CH2_STATUS_SUCCESS ? CH2_STATUS_SUCCESS : CH2_STATUS_NO_MORE_LAYERS;
}

// The border lines of the current area feature, as the area presenter draws them.
ERRORCODE DrawBorders(PLTK_WINDOWINFO* wl, PLT_CONSTDBASE* cdb, MAPCONTEXT2* pMap, LAYERCONTEXT2* pLayer,
                      FEATURECONTEXT2* pFeature, AREA_LAYER_DATA* pData)
{
    GR_CONTEXT* gc = plur_GetChartAreaGC(wl);
    // Without rotation info no angle is passed, so plr_RotateVectorialData only shifts and scales.
    const DOUBLE* pAngle = cdb->pRotateInfo != nullptr ? &cdb->pRotateInfo->AngleRad : nullptr;
    const BOOL bOldEyes = cdb->OldEyesOn == PL_TOGGLE_ON;
    SINT nLines = pData->NumOfLines;
    if (nLines > PL_MAX_STYLES)
        nLines = PL_MAX_STYLES;
    VECTORCONTEXT2 v;
    std::memset(&v, 0, sizeof v);
    MAPDATA2 buf;
    // Only a run cut by the buffer or followed by another leaves more to read.
    do {
        const ERRORCODE e = ch2_GetVector(pMap, pLayer, pFeature, &v, &buf);
        if (CH2_bIsError(e))
            return e;
        // iCount counts SINT values, two per point; an empty buffer jumps to the loop test, which
        // still decides whether more runs follow.
        const SINT nPoints = buf.iCount / 2;
        if (nPoints < 1)
            continue;
        // Hidden runs are mapped too, only their drawing is skipped.
        CH2_TRY(plr_RotateVectorialData(wl, pAngle, buf.iBuf, nPoints, 1, bOldEyes));
        if (v.bIsHiddenLine)
            continue;
        // The same run is drawn once per border style, each after its line settings are applied to
        // the chart-area context.
        for (SINT i = 0; i < nLines; i++) {
            CH2_TRY(plr_PrepareWLForDrawingLines(&pData->BorderData[i], gc));
            CH2_TRY(plur_DrawLineBuffer(gc, &buf));
        }
    } while (pLayer->usCurrentState == LAYERSTATE_BUFFER_FULL2 || pLayer->usCurrentState == LAYERSTATE_BUFFER_RETURNED2);
    return CH2_STATUS_SUCCESS;
}

} // namespace

ERRORCODE pltr_InitWL(PLTK_WINDOWINFO* wl, GR_CONTEXT* gc, GP_ROTCONTEXT* pRot, POINT* pCenterRel,
                      POINT* pCenterPixel)
{
    // Zeroing leaves every group off, both callbacks null and pResource null until set.
    std::memset(wl, 0, sizeof *wl);
    wl->ptrGC = gc;
    wl->plReOeData.pChRotContext = pRot;
    wl->ptrCenterRel = pCenterRel;
    wl->ptrCenterPixel = pCenterPixel;
    return CH2_STATUS_SUCCESS;
}

void pltr_SetLayerCallback(PLTK_WINDOWINFO* wl, PL_LAYERCODE_CALLBACK pfnCallback)
{
    wl->LayerCodeCallback = pfnCallback;
}

// Mode 2 or a missing list selects everything. Otherwise ppGroupLists and ppLayerLists are
// null-ended arrays of lists; group lists end at 0xFF and layer lists at 0, so group 0 can be
// listed but layer code 0 cannot.
ERRORCODE plt_SetLayerOnOff(PLTK_WINDOWINFO* wl, MAPCONTEXT2* pMap, SINT mode, UCHAR** ppGroupLists,
                            UCHAR** ppLayerLists)
{
    if (mode == 2 || ppGroupLists == nullptr || ppLayerLists == nullptr) {
        // The creek-bed and seabed switches are set only on this all-on path.
        pl_CreekBedsOn(1);
        pl_NatureOfSeabedOn(0);
        for (SINT g = 0; g < PL_GROUPS; g++)
            wl->pltGroupOn[g] = 1;
        return ch2_SetAllLayersOn(pMap);
    }
    for (SINT g = 0; g < PL_GROUPS; g++)
        wl->pltGroupOn[g] = 0;
    // Group numbers of PL_GROUPS or more are ignored rather than indexed.
    for (UCHAR** pp = ppGroupLists; *pp != nullptr; pp++)
        for (const UCHAR* p = *pp; *p != 0xFF; p++)
            if (*p < PL_GROUPS)
                wl->pltGroupOn[*p] = 1;
    // All layers go off first, so only listed layer codes are drawn afterwards.
    CH2_TRY(ch2_SetAllLayersOff(pMap));
    for (UCHAR** pp = ppLayerLists; *pp != nullptr; pp++)
        for (const UCHAR* p = *pp; *p != 0; p++)
            CH2_TRY(ch2_SetLayerOn(pMap, *p));
    return CH2_STATUS_SUCCESS;
}

// Draws at most one layer per call. bRequiredRedraw is raised when the walk ends or when a drawn
// layer's type differs from the last recorded one; the end-of-walk status itself is returned to
// the caller.
ERRORCODE pltr_DrawLayer(PLTK_WINDOWINFO* wl, MAPCONTEXT2* pMap, RESOURCECONTEXT2* pResource, PLT_CONSTDBASE* cdb,
                         BOOL bFirst, PL_DRAW_FLAGS* pFlags)
{
    pFlags->bRequiredRedraw = 0;
    const DOUBLE range = pMap->sMapView.fRange;
    LAYERCONTEXT2 layer;
    std::memset(&layer, 0, sizeof layer);
    const ERRORCODE e = NextLayer(pMap, &layer, bFirst);
    if (e != CH2_STATUS_SUCCESS) {
        if (e == CH2_STATUS_NO_MORE_LAYERS)
            pFlags->bRequiredRedraw = 1;
        return e;
    }
    const UCHAR code = layer.sLayerInformation.ucLayerCode;
    const SINT id = ch2_GetLayerIDFromLayerCode(code);
    const UCHAR type = (UCHAR)ch2_GetLayerTypeFromLayerCode(code);
    // A layer hidden by range or switched off still records its type, but never raises the redraw
    // flag and does not reach the layer-code callback.
    if (!LayerShownAtRange(id, range) || !ch2_IsLayerOn(pMap, code)) {
        pFlags->ucLayerType = type;
        return CH2_STATUS_SUCCESS;
    }
    if (wl->LayerCodeCallback != nullptr)
        wl->LayerCodeCallback(wl, code);
    if (type != pFlags->ucLayerType) {
        pFlags->ucLayerType = type;
        pFlags->bRequiredRedraw = 1;
    }
    switch (type) {
    case 0:
        return pltr_DrawPointLayer(wl, cdb, pMap, pResource, &layer);
    case 1:
        return pltr_DrawLineLayer(wl, cdb, pMap, &layer);
    case 2:
        // Only area layers get the chart's text resource in the window record; point layers get it
        // as an argument.
        wl->pResource = pResource;
        return pltr_DrawAreaLayer(wl, cdb, pMap, &layer, &pFlags->bDrgAreaFound);
    default:
        return CH2_STATUS_SUCCESS;
    }
}

// PL_DETAILED draws every feature without reading attributes; any other detail applies the group
// answer, and a read error returns with *pDraw left at 1.
ERRORCODE pl_ProcessUserChartDetail(MAPCONTEXT2* pMap, FEATURECONTEXT2* pFeature, UCHAR ucLayerCode,
                                    PL_CHARTDETAIL detail, PLTK_WINDOWINFO* wl, BOOL* pDraw)
{
    *pDraw = 1;
    if (detail == PL_DETAILED)
        return CH2_STATUS_SUCCESS;
    Answer a;
    CH2_TRY(DecideChartDetail(pMap, pFeature, ucLayerCode, &a));
    if (a.kind == kGroupRule)
        *pDraw = wl->pltGroupOn[a.group] ? 1 : 0;
    else
        *pDraw = a.kind == kAlways ? 1 : 0;
    return CH2_STATUS_SUCCESS;
}

void pl_SetDryingLinesOn(PLTK_WINDOWINFO* wl)
{
    wl->pltGroupOn[4] = 1;
}

// Called like pltr_DrawLayer, one layer per call, with *pEnd set once the walk runs out. Non-area
// layers are passed over at once.
ERRORCODE pltr_DrawDrgArea(PLTK_WINDOWINFO* wl, MAPCONTEXT2* pMap, PLT_CONSTDBASE* cdb, BOOL bFirst, BOOL* pEnd)
{
    *pEnd = 0;
    LAYERCONTEXT2 layer;
    std::memset(&layer, 0, sizeof layer);
    const ERRORCODE e = NextLayer(pMap, &layer, bFirst);
    if (e != CH2_STATUS_SUCCESS) {
        if (e == CH2_STATUS_NO_MORE_LAYERS)
            *pEnd = 1;
        return e;
    }
    const UCHAR code = layer.sLayerInformation.ucLayerCode;
    if (ch2_GetLayerTypeFromLayerCode(code) != 2)
        return CH2_STATUS_SUCCESS;
    // Features outside the view are always filtered; at or past the header's iMaxOvz scaling the
    // zoom filter is added.
    UINT32 flags = CH2_FEATURE_FILTER_VIEW;
    if (pMap->sMapZoom.iScaling >= pMap->sMapHeader.sEnvLim.iMaxOvz)
        flags |= CH2_FEATURE_FILTER_ZOOM;
    FEATURECONTEXT2 feature;
    for (;;) {
        std::memset(&feature, 0, sizeof feature);
        const ERRORCODE ef = ch2_GetFeature(pMap, &layer, &feature, flags);
        // The first non-success status from the feature read, including the one that ends the
        // layer, is returned as this call's result.
        if (ef != CH2_STATUS_SUCCESS)
            return ef;
        if (feature.sFeatureRecordInfo.ucS57Type != kDRGARE)
            continue;
        PL_AREA_INPUT in;
        std::memset(&in, 0, sizeof in);
        in.ucLayerCode = code;
        // Depth limits and unit are filled only for the depth-area layer; other layers keep them
        // zeroed, and pResource stays null.
        if (code == CH2_LAYER_CODE_DEPTH_AREA) {
            in.slLowerDepth = layer.sLayerInformation.slLimitLower;
            in.slUpperDepth = layer.sLayerInformation.slLimitUpper;
            in.ucUnitOfMeasure = layer.ucUnitOfMeasure;
        }
        in.ucSafetyContour = cdb->ucSafetyContour;
        in.DepthUnit = cdb->DepthUnit;
        in.DispMode = cdb->DispMode;
        in.PortogueseSeabedAreaOn = cdb->PortogueseSeabedAreaOn;
        AREA_LAYER_DATA data;
        std::memset(&data, 0, sizeof data);
        CH2_TRY(pl_ProcessAreaData(pMap, &feature, &in, &data));
        // Features whose area style is PL_AREA_NOTHING are skipped without reading their vectors.
        if (data.DrawStyle == PL_AREA_NOTHING)
            continue;
        CH2_TRY(DrawBorders(wl, cdb, pMap, &layer, &feature, &data));
    }
}
