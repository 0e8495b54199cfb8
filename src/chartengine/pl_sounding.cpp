/*
 * Draws spot soundings and holds the track-and-route rule used by the point layer. pl_DrawSounding
 * maps the layer's card unit and the display unit to sounding unit codes, then converts the
 * feature's value through ConvertSpotSoundings into whole units, a tenths digit and flags.
 * PrintSpotSoundings then centres them on the anchor, underscoring drying depths and raising a
 * smaller tenths digit. plr_DrawTrackRoute chooses an arrow from the orientation and traffic
 * attributes and reads the channel text. pl_ConvertDepthValue scales an integer depth between
 * units with fixed-point factors.
 */
#include "chartengine/pl_sounding.h"

#include <algorithm>
#include <cstdint>
#include "chartengine/ch2_attr.h"
#include "chartengine/ch2_text.h"
#include "chartengine/ch2_try.h"
#include "graphics/gr_art.h"
#include "graphics/gr_font.h"

#include <cmath>

namespace {

// Card codes of the track-and-route rule.
constexpr UCHAR kRdocal = 117;
// Attribute codes read by plr_DrawTrackRoute: channel text, orientation and traffic.
constexpr UINT16 kAttrComcha = 74;
constexpr UINT16 kAttrOrient = 110;
constexpr UINT16 kAttrTrafic = 136;

// Indices into the track-and-route bitmaps; kTrackRouteSymbols is one past the last, kSymbolRoute.
constexpr UCHAR kSymbolCallingIn = 0;
constexpr UCHAR kSymbolOneWay = 1;  // 1 to 16: one-way arrow, 22.5-degree steps
constexpr UCHAR kSymbolTwoWay = 17; // 17 to 24: two-way arrow, axes 0/180 to 157.5/337.5
constexpr UCHAR kSymbolRoute = 25;
constexpr SINT kTrackRouteSymbols = 26;

// Sounding units: 0 metres, 1 feet, 2 fathoms.
constexpr UINT16 kUnitFeet = 1;
// Any unit code other than feet or fathoms is treated as metres by the conversion.
constexpr UINT16 kUnitFathoms = 2;
constexpr DOUBLE kFeetToMetres = 0.3048000000012192;
constexpr DOUBLE kFathomsToMetres = 1.8280867578532185;
constexpr DOUBLE kMetresToFeet = 3.280839895;
constexpr DOUBLE kMetresToFathoms = 0.54701999;
// Tenths are shown only up to these depths, by display unit.
constexpr DOUBLE kDecimalLimit[3] = {30.0, 98.42519685, 16.4105997};

// Flags returned by ConvertSpotSoundings, tested by pl_DrawSounding.
constexpr UCHAR kFlagNoTenths = 0x1;
constexpr UCHAR kFlagDrying = 0x2;

constexpr WL_COLOR kColourDay = 0;
constexpr WL_COLOR kColourNight = 15;

// A feature that is not kRdocal always gets the route symbol. Traffic 3 gives a one-way arrow per
// 22.5 degrees: orientation 45 gives 1 + 2 = 3. Traffic 4 folds the orientation into 0..180 for a
// two-way arrow: 200 gives 17 + 0 = 17. Any other traffic, including the 255 for absent, gives the
// calling-in symbol.
UCHAR TrackRouteSymbol(UCHAR objectType, DOUBLE o, UINT t)
{
    if (objectType != kRdocal)
        return kSymbolRoute;
    if (t == 3) {
        if (o < 0.0 || o >= 360.0)
            return PL_NO_SYMBOL;
        return (UCHAR)(kSymbolOneWay + (SINT)std::floor(o / 22.5));
    }
    if (t == 4) {
        if (o < 0.0 || o >= 360.0)
            return PL_NO_SYMBOL;
        const DOUBLE a = o < 180.0 ? o : o - 180.0;
        return (UCHAR)(kSymbolTwoWay + (SINT)std::floor(a / 22.5));
    }
    return kSymbolCallingIn;
}

} // namespace

// Errors from any attribute read return at once. A missing orientation counts as 0 degrees.
ERRORCODE plr_DrawTrackRoute(GR_CONTEXT** ppGC, MAPCONTEXT2* pMap, RESOURCECONTEXT2* pResource,
                             FEATURECONTEXT2* pFeature, GBITMAPINFO* pSymbol, PIXELPOS* pPivot, UCHAR* pText,
                             PL_TOGGLE oldEyes)
{
    ATTRIBUTEINFO2 a;
    DOUBLE o = 0.0;
    ERRORCODE e = ch2_GetSpecificAttribute(pMap, pFeature, &a, kAttrOrient);
    CH2_TRY(e);
    if (e == CH2_STATUS_SUCCESS)
        o = a.uAttributeValue.fFloat;
    UINT t = 255;
    e = ch2_GetSpecificAttribute(pMap, pFeature, &a, kAttrTrafic);
    CH2_TRY(e);
    if (e == CH2_STATUS_SUCCESS)
        t = a.uAttributeValue.ucEnum;

    const bool large = oldEyes == PL_TOGGLE_ON;
    const UCHAR ndx = TrackRouteSymbol(pFeature->sFeatureRecordInfo.ucS57Type, o, t);
    pSymbol->type = large ? PL_BMP_OE_TRACKROUTE : PL_BMP_TRACKROUTE;
    pSymbol->ndx = ndx;
    pSymbol->zx = 1;
    pSymbol->zy = 1;
    // *pPivot is written only for an index inside the table; otherwise it keeps its value.
    if (ndx < kTrackRouteSymbols)
        *pPivot = large ? OE_Pivot_Table_TrackRoute[ndx] : Pivot_Table_TrackRoute[ndx];

    // Day ink is set here; PrintSymbolAndText later sets the display mode's ink before printing
    // the text.
    e = gr_SetColor(*ppGC, kColourDay);
    CH2_TRY(e);

    ERRORCODE eText = ch2_GetSpecificAttribute(pMap, pFeature, &a, kAttrComcha);
    CH2_TRY(eText);
    if (eText == CH2_STATUS_SUCCESS) {
        // Room for the text without its terminator.
        UINT16 len = PL_TEXT_SIZE - 1;
        eText = ch2_GetResourceText(a.uAttributeValue.ulResourceId, pResource, (char*)pText, &len);
        // Terminated whatever the read answered: a failed read must not leave the
        // point layer printing whatever the record held before.
        pText[CH2_bIsError(eText) || len >= PL_TEXT_SIZE ? 0 : len] = 0;
    }
    // The text read's status, or, when there is no channel text, the non-error status of that
    // lookup.
    return eText;
}

// Converts through metres when the units differ. The whole part is returned with a tenths digit,
// plus flags for drying (negative depth) and for hiding the tenths.
ERRORCODE ConvertSpotSoundings(DOUBLE dDepth, UINT16 fromUnit, UINT16 toUnit, UINT32* pWhole, UINT32* pTenths,
                               UCHAR* pFlags)
{
    // The magnitude is converted; the sign only sets the drying flag.
    DOUBLE d = std::fabs(dDepth);
    *pWhole = 0;
    *pTenths = 0;
    if (fromUnit != toUnit) {
        if (fromUnit == kUnitFeet)
            d *= kFeetToMetres;
        else if (fromUnit == kUnitFathoms)
            d *= kFathomsToMetres;
        if (toUnit == kUnitFeet)
            d *= kMetresToFeet;
        else if (toUnit == kUnitFathoms)
            d *= kMetresToFathoms;
    }
    // Thousandths rounded, then the tenths digit cut. A depth beyond the 32-bit range
    // (or not a number) is held at the range's end instead of an undefined conversion.
    const DOUBLE scaled = d * 1000.0 + 0.5;
    // A NaN fails both comparisons and becomes 0.
    const UINT32 v = scaled < 4294967295.0 ? (UINT32)scaled : (scaled >= 4294967295.0 ? 0xFFFFFFFFu : 0u);
    *pWhole = v / 1000;
    *pTenths = (v % 1000) / 100;

    // The limit is in the display unit; an out-of-range unit code uses the metres limit.
    const DOUBLE limit = kDecimalLimit[toUnit <= kUnitFathoms ? toUnit : 0];
    UCHAR flags = 0;
    if (dDepth < 0.0)
        flags |= kFlagDrying;
    // For example, 12.345 m shown in metres gives v 12345, whole 12 and tenths 3, which are shown
    // as 12.345 is below 30. Both -0.4 and 35.2 m hide the tenths or flag drying in turn: -0.4
    // gives whole 0, tenths 4 and the drying flag; 35.2 gives whole 35 with no tenths.
    if (*pTenths == 0 || d > limit)
        flags |= kFlagNoTenths;
    *pFlags = flags;
    return CH2_STATUS_SUCCESS;
}

// Draws nothing further after any graphics error, and reports none.
void PrintSpotSoundings(PLTK_WINDOWINFO* wl, SINT x, SINT y, BOOL bDrying, UINT32 whole, SINT tenths,
                        PL_TOGGLE oldEyes)
{
    GR_CONTEXT* gc = wl->ptrGC;
    const bool large = oldEyes == PL_TOGGLE_ON;
    // The digits of whole, written from the end of the buffer.
    char buf[16];
    // Sixteen bytes hold the ten digits of any UINT32 and the terminator.
    char* s = buf + sizeof buf - 1;
    *s = 0;
    UINT32 rest = whole;
    // do-while so that a whole part of 0 still prints "0".
    do {
        *--s = (char)('0' + rest % 10);
        rest /= 10;
    } while (rest != 0);
    const SINT len = (SINT)(buf + sizeof buf - 1 - s);

    SINT fw = 0, fh = 0, fd = 0;
    if (GR_bIsError(gr_SetFontType(gc, large ? 4 : 1)) || GR_bIsError(gr_GetFontWidth(gc, &fw)) ||
        GR_bIsError(gr_GetFontHeight(gc, &fh)) || GR_bIsError(gr_GetFontDescender(gc, &fd)))
        return;
    const bool showTenths = tenths >= 0;
    // One extra character width is kept for the tenths digit so that the whole group is centred.
    // For example, whole 12 with fw 6 gives w 18 and x0 = x - 9.
    const SINT w = fw * len + (showTenths ? fw : 0);
    const SINT x0 = x - w / 2;
    // Raises the baseline by half the height above the descender, centring the digits on y.
    const SINT y0 = y - (fh - fd) / 2;

    if (GR_bIsError(gr_SetAbsPenPos(gc, x0, y0)) || GR_bIsError(gr_PrintString(gc, (const U8*)s)))
        return;
    if (bDrying) {
        // Underscores the drying depth one pixel above the digits' pen position.
        if (GR_bIsError(gr_SetAbsPenPos(gc, x0, y0 - 1)) || GR_bIsError(gr_PrintString(gc, (const U8*)"_")))
            return;
    }
    if (showTenths) {
        // % 10 keeps the digit to one character even for a tenths value above 9.
        const char digit[2] = {(char)('0' + tenths % 10), 0};
        // The tenths digit follows the whole digits, 2 pixels higher, in the small font 0 (or 3
        // when large).
        if (GR_bIsError(gr_SetAbsPenPos(gc, x0 + fw * len, y0 - 2)) ||
            GR_bIsError(gr_SetFontType(gc, large ? 3 : 0)))
            return;
        gr_PrintString(gc, (const U8*)digit);
    }
}

// Errors come only from the colour and mode calls; conversion and printing failures are not
// reported.
ERRORCODE pl_DrawSounding(PLTK_WINDOWINFO* wl, PLT_CONSTDBASE* cdb, LAYERCONTEXT2* pLayer,
                          FEATURECONTEXT2* pFeature, POINT anchor)
{
    const UCHAR cardUnit = pLayer->ucUnitOfMeasure;
    // Card units 3 and 4 are feet and fathoms; every other card unit is metres.
    const UINT16 fromUnit = cardUnit == 3 ? kUnitFeet : cardUnit == 4 ? kUnitFathoms : 0;
    const UINT16 toUnit = cdb->DepthUnit == PL_FEET ? kUnitFeet : cdb->DepthUnit == PL_FATHOMS ? kUnitFathoms : 0;
    GR_CONTEXT* gc = wl->ptrGC;

    CH2_TRY(gr_SetColor(gc, cdb->DispMode == PL_DISPMODE_NIGHT ? kColourNight : kColourDay));
    CH2_TRY(gr_SetGMode(gc, GR_MODE_COPY));

    UINT32 whole = 0, tenths = 0;
    UCHAR flags = 0;
    // Its status is ignored, as the conversion always answers success.
    ConvertSpotSoundings(pFeature->sFeatureRecordInfo.fValue, fromUnit, toUnit, &whole, &tenths, &flags);
    PrintSpotSoundings(wl, anchor.x, anchor.y, (flags & kFlagDrying) != 0, whole,
                       (flags & kFlagNoTenths) ? -1 : (SINT)tenths, cdb->OldEyesOn);

    // Restores day ink and copy mode for the features drawn after the sounding.
    CH2_TRY(gr_SetColor(gc, kColourDay));
    return gr_SetGMode(gc, GR_MODE_COPY);
}

ERRORCODE pl_ConvertDepthValue(SLONG* pValue, UCHAR ucCardUnit, PL_DEPTHUNIT fromUnit)
{
    // Factors in 1/1024, rows by display unit (metres, feet, fathoms), columns by card
    // unit (2 metres, 3 feet, 4 fathoms).
    static const S64 k[3][3] = {
        {1024, 3359, 560},
        {312, 1024, 170},
        {1871, 6141, 1024},
    };
    // Both unit ranges are checked before they index the factor table.
    if (fromUnit < PL_METERS || fromUnit > PL_FATHOMS || ucCardUnit < 2 || ucCardUnit > 4) {
        return PL_STATUS_BAD_UNIT;
    }
    // 64-bit product (C++ division truncates toward zero, as the factors expect); a
    // result past the SLONG range is held at its end rather than wrapped to the other sign.
    S64 v = static_cast<S64>(*pValue) * k[fromUnit - PL_METERS][ucCardUnit - 2] / 1024;
    // For example, 10 from metres into a feet card gives 10 × 3359 / 1024 = 32.8, stored as 32;
    // -10 gives -32.
    v = std::clamp<S64>(v, INT32_MIN, INT32_MAX);
    *pValue = static_cast<SLONG>(v);
    return CH2_STATUS_SUCCESS;
}
