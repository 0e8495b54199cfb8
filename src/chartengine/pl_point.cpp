/*
 * Draws the features of one point layer. pltr_DrawPointLayer fetches the layer's features in turn
 * and filters each by chart detail. It rotates each to a chart-area anchor, then draws it as a
 * sounding or has ApplyRule pick a symbol and text by layer code. An annotation is then placed by
 * pl_PlaceAnnotation from its display control, and every other feature is drawn by
 * PrintSymbolAndText. The navaid and light group data live across all features of the layer, are
 * fed only by the navaid rule and are flushed when the features run out; the clear and empty
 * functions reset them.
 */
#include "chartengine/pl_point.h"

#include "chartengine/ch2_attr.h"
#include "chartengine/ch2_feature.h"
#include "chartengine/ch2_try.h"
#include "chartengine/pl_navaid.h"
#include "chartengine/pl_sounding.h"
#include "chartengine/pl_symbol.h"
#include "chartengine/plr_rotate.h"
#include "chartengine/pltr_layer.h"
#include "chartengine/plu_util.h"
#include "graphics/gr_art.h"
#include "graphics/gr_font.h"

#include <algorithm>
#include <cstring>

namespace {

// The default symbol by layer (row = layer code / 4): draw flag (1 = draw) and the
// symbol's index in the point table.
struct POINTDRAWDATA {
    // 1 lets DefaultRule draw the row's symbol; any other value leaves the feature without one.
    SINT iDraw;
    // Index into the point symbols; DefaultRule refuses values at or above kPointSymbols.
    UCHAR ucSymbol;
};

// Read only by DefaultRule, whose % 64 keeps every index returned by plu_GetIndex inside the 64
// rows.
const POINTDRAWDATA PointDrawData[64] = {
    {0, 0},  {0, 0},  {0, 0},  {1, 0},  {1, 10}, {1, 2},  {0, 0},  {1, 8},  // 0-28
    {1, 9},  {0, 0},  {0, 0},  {0, 0},  {1, 16}, {1, 10}, {0, 0},  {1, 20}, // 32-60
    {1, 21}, {1, 22}, {1, 10}, {0, 0},  {1, 18}, {1, 37}, {1, 17}, {1, 0},  // 64-92
    {1, 32}, {0, 0},  {1, 10}, {0, 0},  {1, 10}, {0, 0},  {0, 0},  {1, 1},  // 96-124
    {1, 38}, {1, 10}, {1, 27}, {0, 0},  {1, 49}, {1, 25}, {1, 10}, {0, 0},  // 128-156
    {1, 8},  {1, 10}, {1, 19}, {1, 12}, {0, 0},  {0, 0},  {0, 0},  {0, 0},  // 160-188
    {0, 0},  {0, 0},  {0, 0},  {0, 0},  {0, 0},  {0, 0},  {0, 0},  {0, 0},  // 192-220
    {0, 0},  {0, 0},  {0, 0},  {0, 0},  {0, 0},  {0, 0},  {0, 0},  {0, 0},  // 224-252
};

// Point symbol count, matching the pivot tables read by DefaultRule.
constexpr SINT kPointSymbols = 54;

// Layer codes with a rule of their own.
enum : UCHAR {
    // Codes that ApplyRule hands to a rule of their own; every other code goes to DefaultRule.
    // kSounding never reaches ApplyRule, as the feature loop draws soundings itself.
    kAnnotation = 16,
    kControlPoint = 28,
    kAirBridge = 32,
    kFishing = 48,
    kLandmark = 64,
    kSeabed = 84,
    kNavaids = 88,
    kObstruction = 92,
    kPort = 104,
    kRock = 124,
    kStations = 128,
    kShoreline = 136,
    kSounding = 140,
    kTrackRoute = 148,
    kWreck = 176,
    kPanoramic = 184,
    kPortService = 188,
};

// Attribute code of the annotation display control read by pl_PlaceAnnotation.
constexpr UINT16 kAttrDspcnt = 164;
// Colour index passed to gr_SetTranspAttr before any point is drawn.
constexpr UCHAR kTransparentIndex = 7;
// Number of drawn features between two calls of the window's checkpoint function.
constexpr UINT32 kCheckpointEvery = 64;
// Text font numbers: the large one is chosen when OldEyesOn is on.
constexpr SINT kFontText = 1, kFontTextLarge = 4;

// Any display mode other than night counts as day.
WL_COLOR DayNight(const PLT_CONSTDBASE* cdb, WL_COLOR day, WL_COLOR night)
{
    return cdb->DispMode == PL_DISPMODE_NIGHT ? night : day;
}

// Fills the symbol from the layer's table row. The bitmap set and pivot table both follow the
// large flag, so the pivot always matches the set drawn. When no symbol is drawn, sPivot keeps its
// old value, which PrintSymbolAndText then skips.
void DefaultRule(UCHAR code, bool large, PL_POINT_SYMBOL* sym)
{
    const POINTDRAWDATA& row = PointDrawData[plu_GetIndex(code) % 64];
    sym->sBitmap.type = large ? PL_BMP_OE_POINT : PL_BMP_POINT;
    sym->sBitmap.zx = 1;
    sym->sBitmap.zy = 1;
    if (row.iDraw != 1 || row.ucSymbol >= kPointSymbols) {
        sym->sBitmap.ndx = PL_NO_SYMBOL;
        return;
    }
    sym->sBitmap.ndx = row.ucSymbol;
    sym->sPivot = large ? OE_Pivot_Table_Point[row.ucSymbol] : Pivot_Table_Point[row.ucSymbol];
}

// Dispatches to the rule of the layer code. Each rule fills the bitmap, the pivot and sometimes
// the text, and its status is returned as is. Only the navaid rule gets the GC, the anchor and the
// group data, so navaids and lights can gather across features. The rotation is in radians, 0 when
// the window has no rotation info.
ERRORCODE ApplyRule(PLTK_WINDOWINFO* wl, PLT_CONSTDBASE* cdb, MAPCONTEXT2* pMap, RESOURCECONTEXT2* pResource,
                    LAYERCONTEXT2* pLayer, FEATURECONTEXT2* f, UCHAR code, POINT anchor, PL_POINT_SYMBOL* sym,
                    NAVAID_GROUPDATA* navaids, LIGHT_GROUPDATA* lights)
{
    const PL_TOGGLE eyes = cdb->OldEyesOn;
    const DOUBLE rotation = cdb->pRotateInfo ? cdb->pRotateInfo->AngleRad : 0.0;
    GBITMAPINFO* bmp = &sym->sBitmap;
    PIXELPOS* pivot = &sym->sPivot;
    switch (code) {
    case kAnnotation:
        return pl_DrawAnnotation(pMap, pResource, f, bmp, pivot, sym->ucText,
                                 pLayer->sLayerInformation.ulAddressOfSpatialDataRecordOrCategoryOfAnnotation, eyes);
    case kControlPoint:
        return pl_DrawControlPoint(pMap, f, bmp, pivot, cdb->PresentationType, eyes);
    case kAirBridge:
    case kFishing:
    case kStations:
        return pl_DrawFixedPoint(pMap, f, code, bmp, pivot, cdb->PresentationType, eyes);
    case kObstruction:
        return pl_DrawObstruction(pMap, f, bmp, pivot, cdb->DispMode, eyes);
    case kLandmark:
        return pl_DrawLandmark(pMap, f, bmp, pivot, cdb->PresentationType, eyes);
    case kSeabed:
        return pl_DrawNatureofSeabed(pMap, f, bmp, pivot, sym->ucText, eyes);
    case kNavaids:
        return pl_DrawNavaidsPoint(pMap, f, wl->ptrGC, bmp, pivot, anchor.x, anchor.y, rotation, sym->ucText,
                                   cdb->LightSectorsOn, cdb->PresentationType, navaids, lights, eyes);
    case kPort:
        return pl_DrawPorts(pMap, f, bmp, pivot, cdb->PresentationType, eyes);
    case kRock:
        return pl_DrawRocks(pMap, f, bmp, pivot, cdb->DispMode, eyes);
    case kShoreline:
        return pl_DrawShoreline(pMap, f, bmp, pivot, eyes);
    case kTrackRoute:
        return plr_DrawTrackRoute(&wl->ptrGC, pMap, pResource, f, bmp, pivot, sym->ucText, eyes);
    case kWreck:
        return pl_DrawWrecks(pMap, f, bmp, pivot, cdb->DispMode, eyes);
    case kPanoramic:
        return pl_DrawPP(pMap, f, bmp, pivot, rotation, eyes);
    case kPortService:
        return pl_DrawPortServices(pMap, f, bmp, pivot, eyes);
    default:
        // The default rule cannot fail, so success is returned for it.
        DefaultRule(code, eyes == PL_TOGGLE_ON, sym);
        return CH2_STATUS_SUCCESS;
    }
}

// Places the symbol so that its pivot lands on the anchor: the pen goes to anchor minus pivot. The
// text starts at the anchor itself.
ERRORCODE PrintSymbolAndText(GR_CONTEXT* gc, const PLT_CONSTDBASE* cdb, PL_POINT_SYMBOL* sym, POINT anchor)
{
    if (sym->sBitmap.ndx != PL_NO_SYMBOL) {
        CH2_TRY(gr_SetAbsPenPos(gc, anchor.x - sym->sPivot.px, anchor.y - sym->sPivot.py));
        // A symbol the raster layer refuses (an index beyond its set) draws nothing.
        gr_PrintBitmapWithType(gc, sym->sBitmap.type, sym->sBitmap.ndx);
    }
    // Forces a terminator so that a rule that filled the buffer to its end cannot run
    // gr_PrintString past it.
    sym->ucText[PL_TEXT_SIZE - 1] = 0;
    if (sym->ucText[0] != 0) {
        // In the ink of the display mode: a rule may have left the day's 0, which is the
        // paper at night (the channel texts of tracks and routes).
        CH2_TRY(gr_SetColor(gc, DayNight(cdb, 0, 15)));
        CH2_TRY(gr_SetAbsPenPos(gc, anchor.x, anchor.y));
        CH2_TRY(gr_SetFontType(gc, cdb->OldEyesOn == PL_TOGGLE_ON ? kFontTextLarge : kFontText));
        CH2_TRY(gr_PrintString(gc, sym->ucText));
    }
    return CH2_STATUS_SUCCESS;
}

} // namespace

// Shares the symbol and text the annotation rule left in sym. The display-control entry for the
// zoom level gives the text offset, alignment, font size and whether text shows. With no usable
// entry only the symbol is drawn, at the plain anchor.
ERRORCODE pl_PlaceAnnotation(PLTK_WINDOWINFO* wl, PLT_CONSTDBASE* cdb, MAPCONTEXT2* pMap,
                             FEATURECONTEXT2* pFeature, PL_POINT_SYMBOL* sym, POINT anchor)
{
    GR_CONTEXT* gc = wl->ptrGC;
    const bool large = cdb->OldEyesOn == PL_TOGGLE_ON;
    // Terminated before strlen, as the rule's text may fill the buffer.
    sym->ucText[PL_TEXT_SIZE - 1] = 0;
    const SINT chars = (SINT)std::strlen((const char*)sym->ucText);

    // Display control of the current zoom level.
    ATTRIBUTEINFO2 a;
    const ERRORCODE e = ch2_GetSpecificAttribute(pMap, pFeature, &a, kAttrDspcnt);
    // Errors leave here. A non-error status other than success (no such attribute) falls through
    // with nothing decoded, so no text is printed.
    CH2_TRY(e);
    bool decoded = false;
    SINT j = 0, noText = 0, size = 0, dx = 0, dy = 0;
    if (e == CH2_STATUS_SUCCESS && a.ucAttributeType == CH2_ATTR_DISPLAY) {
        const CHARTVIEW2& view = pMap->sChartView;
        // Entry is the number of levels below the feature's maximum zoom. For example, with
        // cMaxZoomLevel 5, iZoomLevel 3 and iScaling -1, entry is 2 - 1 = 1.
        SINT entry = pFeature->sFeatureRecordInfo.cMaxZoomLevel - view.iZoomLevel;
        if (view.iScaling < 0)
            entry += view.iScaling;
        const auto& dc = a.uAttributeValue.sDisplayControl;
        // The entry must lie inside both the record's count and CH2_DISPLAY_LEVELS before
        // sForZoomLevel is indexed.
        if (entry >= 0 && entry < dc.iNoInDisplayControl && entry < CH2_DISPLAY_LEVELS) {
            SINT align, bit7, rotation;
            ch2_DecodeAttributeDisplayControl(&dc.sForZoomLevel[entry], &align, &j, &noText, &bit7, &size, &rotation,
                                              &dx, &dy);
            decoded = true;
            // Offsets are doubled to match the doubled symbols of the large set.
            if (large) {
                dx *= 2;
                dy *= 2;
            }
        }
    }
    const SINT ax = anchor.x + dx, ay = anchor.y + dy;

    const UCHAR ndx = sym->sBitmap.ndx;
    if (ndx != PL_NO_SYMBOL) {
        // Shifts the symbol by a fixed step per character against a three-character text. For
        // example, one character in the normal set moves the pen a further 3 × 2 = 6 pixels left;
        // five characters move it 6 pixels right.
        const SINT px = sym->sPivot.px + (large ? 5 : 3) * (3 - chars);
        CH2_TRY(gr_SetAbsPenPos(gc, ax - px, ay - sym->sPivot.py));
        gr_PrintBitmapWithType(gc, sym->sBitmap.type, ndx);
    }

    WL_COLOR colour = 0;
    // With no symbol, or symbol 10, the text takes the display mode's ink. Symbol 40, chosen for
    // plates of subcat 1, gets the opposite ink. Every other symbol leaves colour 0 in both modes.
    if (ndx == PL_NO_SYMBOL || ndx == 10)
        colour = DayNight(cdb, 0, 15);
    else if (ndx == 40)
        colour = DayNight(cdb, 15, 0);
    CH2_TRY(gr_SetColor(gc, colour));

    // Text needs a decoded entry, a zero noText and at least one character.
    if (decoded && !noText && chars > 0) {
        // Size 1 selects fonts 2 or 5 (large); any other size selects 1 or 4.
        CH2_TRY(gr_SetFontType(gc, size == 1 ? (large ? 5 : 2) : (large ? 4 : 1)));
        SINT fw = 0, fh = 0, fd = 0;
        CH2_TRY(gr_GetFontWidth(gc, &fw));
        CH2_TRY(gr_GetFontHeight(gc, &fh));
        CH2_TRY(gr_GetFontDescender(gc, &fd));
        const SINT w = chars * fw;
        SINT tx = ax, ty = ay;
        // For j below 12, j % 3 picks the horizontal placement: 0 starts the text at the anchor, 1
        // centres it, and 2 ends it there. The group of three picks the vertical shift: 0-2 by the
        // full height, 3-5 to the middle above the descender, 6-8 none, and 9-11 by the descender.
        // For example, j 4 with w 30, fh 12 and fd 2 puts the pen at (ax - 15, ay - 7). A j of 12
        // or more leaves the pen at the anchor.
        if (j < 12) {
            if (j % 3 == 1)
                tx -= w / 2;
            else if (j % 3 == 2)
                tx -= w;
            if (j <= 2)
                ty -= fh;
            else if (j <= 5)
                ty -= fd + (fh - fd) / 2;
            else if (j >= 9)
                ty -= fd;
        }
        CH2_TRY(gr_SetAbsPenPos(gc, tx, ty));
        CH2_TRY(gr_PrintString(gc, sym->ucText));
    }
    // Colour 0 is restored on every path that reaches the end; its status is the result.
    return gr_SetColor(gc, 0);
}

// Stops early on the first error status from any step, or with CH2_STATUS_ABORTED when the
// checkpoint function answers non-zero.
ERRORCODE pltr_DrawPointLayer(PLTK_WINDOWINFO* wl, PLT_CONSTDBASE* cdb, MAPCONTEXT2* pMap,
                              RESOURCECONTEXT2* pResource, LAYERCONTEXT2* pLayer)
{
    GR_CONTEXT* gc = plur_GetChartAreaGC(wl);
    const UCHAR code = pLayer->sLayerInformation.ucLayerCode;
    const bool large = cdb->OldEyesOn == PL_TOGGLE_ON;

    // Soundings, annotations and seabed texts start in the display mode's ink.
    if (code == kSounding || code == kAnnotation || code == kSeabed)
        CH2_TRY(gr_SetColor(gc, DayNight(cdb, 0, 15)));
    CH2_TRY(gr_SetGMode(gc, GR_MODE_COPY));
    CH2_TRY(gr_SetTranspAttr(gc, GR_PATTERN_ON, kTransparentIndex));

    LIGHT_GROUPDATA lights;
    NAVAID_GROUPDATA navaids;
    // fValnmr is not touched by pl_ClearLightGroupData, so it is zeroed here before first use.
    std::memset(&lights, 0, sizeof lights); // the clearing keeps the ranges as they are
    pl_ClearLightGroupData(&lights);
    pl_ClearNavaidGroupData(&navaids);

    // The zoom filter is added only when the map scaling reaches the header's iMaxOvz.
    const UINT32 flags = pMap->sMapZoom.iScaling < pMap->sMapHeader.sEnvLim.iMaxOvz
                             ? CH2_FEATURE_FILTER_VIEW
                             : CH2_FEATURE_FILTER_VIEW | CH2_FEATURE_FILTER_ZOOM;
    UINT32 drawn = 0;
    FEATURECONTEXT2 feature;
    // Zeroed once; ch2_GetFeature then reuses the same record for every feature.
    std::memset(&feature, 0, sizeof feature);
    PL_POINT_SYMBOL sym;
    std::memset(&sym, 0, sizeof sym);
    // Anchor of the last navaid feature, used for the final flush of the open group.
    POINT lastNavaid{};

    for (;;) {
        // Advances the feature record; the loop leaves only through END_OF_FEATURES, an error or
        // the checkpoint.
        const ERRORCODE e = ch2_GetFeature(pMap, pLayer, &feature, flags);
        CH2_TRY(e);
        if (e == CH2_STATUS_END_OF_FEATURES) {
            // A group the card left open still shows its light sectors.
            if (code == kNavaids)
                CH2_TRY(pl_FlushNavaidGroups(gc, lastNavaid.x, lastNavaid.y,
                                             cdb->pRotateInfo ? cdb->pRotateInfo->AngleRad : 0.0, &navaids, &lights));
            return CH2_STATUS_SUCCESS;
        }

        // In detailed mode every feature shows, except soundings when pltGroupOn[0] is off. In
        // other detail modes pl_ProcessUserChartDetail decides. Skipped features do not count
        // toward the checkpoint.
        BOOL show = 1;
        if (cdb->ChartDetail == PL_DETAILED) {
            show = code != kSounding || wl->pltGroupOn[0];
        } else {
            CH2_TRY(pl_ProcessUserChartDetail(pMap, &feature, code, cdb->ChartDetail, wl, &show));
        }
        if (!show)
            continue;

        // View coordinates are truncated to SINT before the rotation maps the single point to its
        // chart-area anchor.
        const POINT view = {(SINT)feature.sFeatureRecordInfo.lxViewCoordinates,
                            (SINT)feature.sFeatureRecordInfo.lyViewCoordinates};
        POINT anchor{};
        CH2_TRY(plr_RotatePointOnChartArea(wl, &view, 1, large, &anchor));

        if (code == kSounding) {
            CH2_TRY(pl_DrawSounding(wl, cdb, pLayer, &feature, anchor));
        } else {
            // Text reset per feature so that a rule that writes none prints nothing.
            sym.ucText[0] = 0;
            // A rule that finds nothing leaves no symbol rather than the last feature's.
            sym.sBitmap = GBITMAPINFO{0, PL_NO_SYMBOL, 1, 1};
            // PointSymbol and DefaultRule read Pivot_Table_Point, so it is pointed at the PLTK
            // table before each rule runs.
            Pivot_Table_Point = Pivot_Table_Point_PLTK;
            CH2_TRY(ApplyRule(wl, cdb, pMap, pResource, pLayer, &feature, code, anchor, &sym, &navaids, &lights));
            // Recorded after the rule, so the flush uses the anchor of the feature last fed to the
            // groups.
            if (code == kNavaids)
                lastNavaid = anchor;
            if (code == kAnnotation)
                CH2_TRY(pl_PlaceAnnotation(wl, cdb, pMap, &feature, &sym, anchor));
            else
                CH2_TRY(PrintSymbolAndText(gc, cdb, &sym, anchor));
        }

        drawn++;
        // Counts drawn features only; every 64th calls the checkpoint function when one is set.
        if (drawn % kCheckpointEvery == 0 && wl->pCheckpointFunction && wl->pCheckpointFunction())
            return CH2_STATUS_ABORTED;
    }
}

namespace {

// Members 0..n-1 back to the cleared state, and the group emptied.
void ClearNavaids(NAVAID_GROUPDATA* pGroup, SINT n)
{
    // Sets 255 in every list and code field, and 0 in the list counts, for members 0..n-1.
    for (SINT i = 0; i < n; i++) {
        pGroup->ucObjtype[i] = 255;
        NAVAID_DATA& d = pGroup->sNavaidData[i];
        for (SINT c = 0; c < PL_LIST_VALUES; c++)
            d.ulColour[c] = 255;
        d.ulCatras = 255;
        d.ulTopshp = 255;
        d.ulMarsys = 255;
        d.ulBoyshp = 255;
        d.ulBcnshp = 255;
        d.ulCatcam = 255;
        d.iNoInList = 0;
    }
    pGroup->bIsFloating = 0;
    // iIndex -1 marks an empty group; MembersInUse turns it into a member count.
    pGroup->iIndex = -1;
}

void ClearLights(LIGHT_GROUPDATA* pGroup, SINT n)
{
    // Resets colours, light categories and visibilities to 255, and the sector bounds to -1 with
    // no sector.
    for (SINT i = 0; i < n; i++) {
        LIGHT_DATA& l = pGroup->sLightData[i];
        for (SINT c = 0; c < PL_LIST_VALUES; c++) {
            l.ulColour[c] = 255;
            l.ulCatlit[c] = 255;
            l.ulLitvis[c] = 255;
        }
        // fValnmr is left as it was.
        pGroup->sSectorData[i].fSectr1 = -1.0;
        pGroup->sSectorData[i].fSectr2 = -1.0;
        pGroup->sSectorData[i].bIsSectorPresent = 0;
    }
    pGroup->iIndex = -1;
}

// Member count from the last used index, kept within 0..PL_GROUP_MEMBERS. For example, -1 gives 0,
// 2 gives 3, and any index past the end gives PL_GROUP_MEMBERS.
SINT MembersInUse(SINT iIndex) { return std::clamp<SINT>(iIndex + 1, 0, PL_GROUP_MEMBERS); }

} // namespace

// Always returns success.
ERRORCODE pl_ClearNavaidGroupData(NAVAID_GROUPDATA* pGroup)
{
    ClearNavaids(pGroup, PL_GROUP_MEMBERS);
    return CH2_STATUS_SUCCESS;
}

void pl_ClearLightGroupData(LIGHT_GROUPDATA* pGroup) { ClearLights(pGroup, PL_GROUP_MEMBERS); }

// Faster than a full clear, as only members 0..iIndex are reset.
void pl_EmptyNavaidGroup(NAVAID_GROUPDATA* pGroup) { ClearNavaids(pGroup, MembersInUse(pGroup->iIndex)); }

void pl_EmptyLightGroup(LIGHT_GROUPDATA* pGroup) { ClearLights(pGroup, MembersInUse(pGroup->iIndex)); }
