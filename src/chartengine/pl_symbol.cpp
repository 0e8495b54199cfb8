/*
 * Chooses the bitmap and pivot for the point-layer rules from a feature's S-57 object type and
 * attributes. The pl_Draw rules read their attributes through ReadFirst, which gives 255 when one
 * is absent. The pl_Process functions hold the mapping from those values to a table index. Indices
 * resolve through Pick against the table of the set the large toggle selects. For wrecks, rocks,
 * obstructions and mooring buoys, a size class taken from the view range picks the table too. Pick
 * refuses any index outside its table, so a rule that finds no case gives no symbol.
 */
#include "chartengine/pl_symbol.h"

#include "chartengine/ch2_attr.h"
#include "chartengine/ch2_text.h"
#include "chartengine/ch2_try.h"
#include "chartengine/ctk2r_view.h"
#include "graphics/gr_art.h"

#include <cmath>
#include <cstring>

namespace {

// S-57 object types.
constexpr UCHAR kCGUSTA = 27, kCTRPNT = 35, kBUISGL = 19, kFORSTC = 57, kLNDMRK = 76, kMARCUL = 92,
                kMORFAC = 94, kPILBOP = 100, kPRDARE = 107, kPYLONS = 108, kRSCSTA = 123, kSBDARE = 126,
                kSILTNK = 128, kSISTAT = 129, kSISTAW = 130, kSLCONS = 131, kWEDKLP = 158, kWRECKS = 159,
                kannota = 201, kpoiwrk = 213, kpsgiio = 214, kpanpho = 215;
// Attribute codes.
constexpr UINT16 kBOYSHP = 2, kCATCTR = 19, kCATLMK = 36, kCATMOR = 39, kCATPRA = 48, kCATSIL = 59, kCATSLC = 62,
                 kCATWRK = 70, kCOLOUR = 72, kFUNCTN = 89, kNATSUR = 108, kOBJNAM = 109, kORIENT = 110,
                 kWATLEV = 151, ksubcat = 199, kcatser = 204;

// Marks an attribute the feature lacks, or a list with no values.
constexpr UCHAR kAbsent = 255;

// Symbol counts of the tables read here.
constexpr SINT kPointCount = 54, kNavaidCount = 179, kSmallNavaidCount = 156, kWroCount = 13, kSmallWroCount = 12,
               kPanoramicCount = 16, kServiceCount = 29;

// Cairn symbol in the navaid tables, used for landmarks of category 1.
constexpr UCHAR kCairn = 152; // navaid table index

bool Large(PL_TOGGLE oldEyes) { return oldEyes == PL_TOGGLE_ON; }

// Type defaults to PL_NO_SYMBOL; Pick passes the table's type instead.
GBITMAPINFO None(UCHAR type = PL_NO_SYMBOL)
{
    return GBITMAPINFO{type, PL_NO_SYMBOL, 1, 1};
}

// The symbol of a table when the index lies inside it, its pivot copied.
GBITMAPINFO Pick(UCHAR type, SINT count, const PIXELPOS* pivots, SINT index, PIXELPOS* pPivot)
{
    // Rules pass -1 when no case matched, and that gives no symbol of the table's type. A null
    // pPivot still yields the symbol, just without a pivot copy.
    if (index < 0 || index >= count || pivots == nullptr)
        return None(type);
    if (pPivot)
        *pPivot = pivots[index];
    return GBITMAPINFO{type, (UCHAR)index, 1, 1};
}

// Large picks the OE point set and its pivots; otherwise the normal set and Pivot_Table_Point.
GBITMAPINFO PointSymbol(SINT index, PIXELPOS* pPivot, PL_TOGGLE oldEyes)
{
    if (Large(oldEyes))
        return Pick(PL_BMP_OE_POINT, kPointCount, OE_Pivot_Table_Point, index, pPivot);
    return Pick(PL_BMP_POINT, kPointCount, Pivot_Table_Point, index, pPivot);
}

enum SizeClass { kSmall, kNormal, kLarge };

// A view range over 0.5 gives the small class for normal eyes. A range of at most 0.5 gives the
// large class for large eyes. The two other combinations give normal. On an error *pClass is left
// unchanged.
ERRORCODE GetSizeClass(MAPCONTEXT2* pMap, PL_TOGGLE oldEyes, SizeClass* pClass)
{
    DOUBLE range = 0;
    const ERRORCODE e = ctk2r_GetViewRange(pMap, &range);
    if (CH2_bIsError(e))
        return e;
    if (!Large(oldEyes) && range > 0.5)
        *pClass = kSmall;
    else if (Large(oldEyes) && range <= 0.5)
        *pClass = kLarge;
    else
        *pClass = kNormal;
    return CH2_STATUS_SUCCESS;
}

// Wrecks, rocks and obstructions: the small table has its own index.
GBITMAPINFO WroSymbol(SizeClass cls, SINT index, SINT smallIndex, PIXELPOS* pPivot)
{
    switch (cls) {
    case kSmall:
        return Pick(PL_BMP_SMALL_WRO, kSmallWroCount, Pivot_Table_SmallWRO, smallIndex, pPivot);
    case kLarge:
        return Pick(PL_BMP_OE_WRO, kWroCount, OE_Pivot_Table_WRO, index, pPivot);
    default:
        return Pick(PL_BMP_WRO, kWroCount, Pivot_Table_WRO, index, pPivot);
    }
}

// Navaid symbols of the range-dependent kind (mooring buoys): the small table holds
// them four places earlier.
GBITMAPINFO NavaidSymbol(SizeClass cls, SINT index, PIXELPOS* pPivot)
{
    switch (cls) {
    case kSmall:
        // For example, normal index 138 becomes 134 in the small table, and indices below 4 become
        // negative and give no symbol.
        return Pick(PL_BMP_SM_NAVAIDS, kSmallNavaidCount, Pivot_Table_SMNavaids, index - 4, pPivot);
    case kLarge:
        return Pick(PL_BMP_OE_NAVAIDS, kNavaidCount, OE_Pivot_Table_Navaids, index, pPivot);
    default:
        return Pick(PL_BMP_NAVAIDS, kNavaidCount, Pivot_Table_Navaids, index, pPivot);
    }
}

// The value of an enumerated attribute, or the first of a list; 255 when the feature
// lacks it or holds a reserved value. Errors are returned.
ERRORCODE ReadFirst(MAPCONTEXT2* pMap, FEATURECONTEXT2* pFeature, UINT16 code, UCHAR* pValue)
{
    *pValue = kAbsent;
    ATTRIBUTEINFO2 a;
    // Zeroed so that fields the lookup does not fill read as zero.
    std::memset(&a, 0, sizeof a);
    const ERRORCODE e = ch2_GetSpecificAttribute(pMap, pFeature, &a, code);
    if (CH2_bIsError(e))
        return e;
    // A non-error status other than success means the attribute is absent, and 255 stays.
    if (e != CH2_STATUS_SUCCESS)
        return CH2_STATUS_SUCCESS;
    // Any attribute type other than an enum or a non-empty list leaves 255.
    if (a.ucAttributeType == CH2_ATTR_ENUM)
        *pValue = a.uAttributeValue.ucEnum;
    else if (a.ucAttributeType == CH2_ATTR_LIST && a.uAttributeValue.sList.iNoInList > 0)
        *pValue = a.uAttributeValue.sList.ucAttributeListValue[0];
    return CH2_STATUS_SUCCESS;
}

// Null pText skips the copy.
void SetText(UCHAR* pText, const char* s)
{
    if (pText)
        std::strcpy((char*)pText, s);
}

UCHAR Type(const FEATURECONTEXT2* pFeature) { return pFeature->sFeatureRecordInfo.ucS57Type; }

// Port-service symbol by catser (index 0 unused).
constexpr UCHAR kServiceByCatser[54] = {
    255, 14, 14, 1,  27, 27, 26, 22, 8,  8,  8,  8,  21, 8,  0,  17, 17, 17, 22, 25, 25, 11, 1,  24, 24, 10, 1,
    3,   3,  3,  3,  16, 5,  18, 4,  4,  2,  6,  6,  7,  23, 23, 13, 12, 1,  15, 15, 15, 19, 28, 20, 9,  20, 8,
};

} // namespace

// Any object type other than annota gets point symbol 10. Annotations show a symbol only in the
// plates category and only for subcat 1, 2, 3 or 5. pl_PlaceAnnotation inks its text by whether
// the symbol is 10 or 40.
GBITMAPINFO pl_ProcessAnnotationBitmap(UCHAR ucObjectType, UINT32 category, UCHAR subcat, PIXELPOS* pPivot,
                                       PL_TOGGLE oldEyes)
{
    if (ucObjectType != kannota)
        return PointSymbol(10, pPivot, oldEyes);
    if (category != PL_ANNOTATION_PLATES)
        return None();
    switch (subcat) {
    case 1:
        return PointSymbol(40, pPivot, oldEyes);
    case 2:
        return PointSymbol(39, pPivot, oldEyes);
    case 3:
        return PointSymbol(35, pPivot, oldEyes);
    case 5:
        return PointSymbol(6, pPivot, oldEyes);
    default:
        return None();
    }
}

// Errors from the name or subcat reads return before any output is written. Otherwise the symbol
// is always set and the text holds the name or is empty.
ERRORCODE pl_DrawAnnotation(MAPCONTEXT2* pMap, RESOURCECONTEXT2* pResource, FEATURECONTEXT2* pFeature,
                            GBITMAPINFO* pSymbol, PIXELPOS* pPivot, UCHAR* pText, UINT32 category, PL_TOGGLE oldEyes)
{
    ATTRIBUTEINFO2 name;
    std::memset(&name, 0, sizeof name);
    const ERRORCODE eName = ch2_GetSpecificAttribute(pMap, pFeature, &name, kOBJNAM);
    if (CH2_bIsError(eName))
        return eName;
    UCHAR subcat = kAbsent;
    const ERRORCODE eSubcat = ReadFirst(pMap, pFeature, ksubcat, &subcat);
    if (CH2_bIsError(eSubcat))
        return eSubcat;

    *pSymbol = pl_ProcessAnnotationBitmap(Type(pFeature), category, subcat, pPivot, oldEyes);

    // Empty by default, so a feature without a resource name, or with no resource context, prints
    // no text.
    pText[0] = 0;
    if (eName == CH2_STATUS_SUCCESS && name.ucAttributeType == CH2_ATTR_RESOURCE && pResource) {
        UINT16 length = PL_TEXT_SIZE - 1;
        const ERRORCODE eText = ch2_GetResourceText(name.uAttributeValue.ulResourceId, pResource, (char*)pText, &length);
        // A text that cannot be had is left empty rather than half written.
        if (eText == CH2_STATUS_SUCCESS && length < PL_TEXT_SIZE)
            pText[length] = 0;
        else
            pText[0] = 0;
    }
    // Success here, as ReadFirst returns only errors or success.
    return eSubcat;
}

// No symbol unless a catctr value is present. US presentation always uses 8, as does international
// presentation for any object other than CTRPNT. A CTRPNT takes its symbol from catctr 1-4, and
// any other catctr gives none. Any other presentation gives no symbol.
ERRORCODE pl_DrawControlPoint(MAPCONTEXT2* pMap, FEATURECONTEXT2* pFeature, GBITMAPINFO* pSymbol, PIXELPOS* pPivot,
                              PL_PRESENTATION presentation, PL_TOGGLE oldEyes)
{
    *pSymbol = None();
    UCHAR catctr = kAbsent;
    CH2_TRY(ReadFirst(pMap, pFeature, kCATCTR, &catctr));
    if (catctr == kAbsent)
        return CH2_STATUS_SUCCESS;
    SINT index = -1;
    if (presentation == PL_TOGGLE_US) {
        index = 8;
    } else if (presentation == PL_TOGGLE_INT) {
        if (Type(pFeature) != kCTRPNT)
            index = 8;
        else if (catctr >= 1 && catctr <= 4) {
            static constexpr SINT kByCategory[5] = {-1, 45, 31, 17, 1};
            index = kByCategory[catctr];
        }
    }
    *pSymbol = PointSymbol(index, pPivot, oldEyes);
    return CH2_STATUS_SUCCESS;
}

// US presentation always draws 21. International presentation picks by object type, defaulting to
// 21; other presentations draw nothing. For example, an LNDMRK with CATLMK 17 and FUNCTN 30 counts
// as a tower and gets 46.
ERRORCODE pl_DrawLandmark(MAPCONTEXT2* pMap, FEATURECONTEXT2* pFeature, GBITMAPINFO* pSymbol, PIXELPOS* pPivot,
                          PL_PRESENTATION presentation, PL_TOGGLE oldEyes)
{
    *pSymbol = None();
    if (presentation == PL_TOGGLE_US) {
        *pSymbol = PointSymbol(21, pPivot, oldEyes);
        return CH2_STATUS_SUCCESS;
    }
    if (presentation != PL_TOGGLE_INT)
        return CH2_STATUS_SUCCESS;

    SINT index = 21;
    const UCHAR type = Type(pFeature);
    // FUNCTN is read for both buildings and landmarks; the worship, mosque and tower tests feed
    // either mapping.
    if (type == kBUISGL || type == kLNDMRK) {
        UCHAR f = kAbsent;
        CH2_TRY(ReadFirst(pMap, pFeature, kFUNCTN, &f));
        const bool worship = f == 20 || f == 21;
        const bool mosque = f == 26 || f == 27;
        const bool tower = f >= 29 && f <= 31;
        if (type == kBUISGL) {
            index = worship ? 4 : (f >= 22 && f <= 25) ? 42 : mosque ? 28 : f == 35 ? 43 : 2;
        } else {
            UCHAR c = kAbsent;
            CH2_TRY(ReadFirst(pMap, pFeature, kCATLMK, &c));
            switch (c) {
            case 1:
                // Category 1 is the one landmark drawn from the navaid tables, so it returns here
                // with its own pivot.
                if (Large(oldEyes))
                    *pSymbol = Pick(PL_BMP_OE_NAVAIDS, kNavaidCount, OE_Pivot_Table_Navaids, kCairn, pPivot);
                else
                    *pSymbol = Pick(PL_BMP_NAVAIDS, kNavaidCount, Pivot_Table_Navaids, kCairn, pPivot);
                return CH2_STATUS_SUCCESS;
            case 2: index = 7; break;
            case 3: index = 5; break;
            case 4: index = 11; break;
            case 5: index = 14; break;
            case 6: index = 13; break;
            case 7: index = tower ? 29 : 30; break;
            case 9:
            case 10:
            case 12:
            case 13: index = 25; break;
            case 15: index = worship ? 4 : 21; break;
            case 17: index = worship ? 4 : tower ? 46 : 47; break;
            case 18: index = 51; break;
            case 19: index = 50; break;
            case 20: index = worship ? 4 : mosque ? 28 : 21; break;
            default: index = 21; break;
            }
        }
    } else if (type == kFORSTC) {
        index = 15;
    } else if (type == kPRDARE) {
        UCHAR c = kAbsent;
        CH2_TRY(ReadFirst(pMap, pFeature, kCATPRA, &c));
        // For example, CATPRA 5 gives 13, while an absent CATPRA (255) gives 41.
        index = (c == 1 || c == 2) ? 24 : c == 5 ? 13 : c == 8 ? 43 : c == 9 ? 50 : 41;
    } else if (type == kSILTNK) {
        UCHAR c = kAbsent;
        CH2_TRY(ReadFirst(pMap, pFeature, kCATSIL, &c));
        index = c == 2 ? 44 : c == 3 ? 47 : c == 4 ? 48 : 43;
    }
    *pSymbol = PointSymbol(index, pPivot, oldEyes);
    return CH2_STATUS_SUCCESS;
}

// Objects other than SLCONS draw 27. An SLCONS draws 34 only for CATSLC 12, and nothing otherwise.
ERRORCODE pl_DrawShoreline(MAPCONTEXT2* pMap, FEATURECONTEXT2* pFeature, GBITMAPINFO* pSymbol, PIXELPOS* pPivot,
                           PL_TOGGLE oldEyes)
{
    *pSymbol = None();
    if (Type(pFeature) != kSLCONS) {
        *pSymbol = PointSymbol(27, pPivot, oldEyes);
        return CH2_STATUS_SUCCESS;
    }
    UCHAR c = kAbsent;
    CH2_TRY(ReadFirst(pMap, pFeature, kCATSLC, &c));
    if (c == 12)
        *pSymbol = PointSymbol(34, pPivot, oldEyes);
    return CH2_STATUS_SUCCESS;
}

// Objects other than SBDARE draw point symbol 37. A seabed area draws no symbol, only the letters
// of its natsur. Values of 19 and above leave the text as the point layer reset it, empty.
GBITMAPINFO pl_ProcessNatureofSeabed(UCHAR ucObjectType, UCHAR natsur, UCHAR* pText, PIXELPOS* pPivot,
                                     PL_TOGGLE oldEyes)
{
    if (ucObjectType != kSBDARE)
        return PointSymbol(37, pPivot, oldEyes);
    static constexpr const char* kLetters[19] = {"",  "M", "Cy", "Si", "S", "St", "G",  "P", "Cb", "R",
                                                 "",  "R", "",   "",   "Co", "",  "",   "Sh", "R"};
    if (natsur < 19)
        SetText(pText, kLetters[natsur]);
    return None();
}

// With no natsur, only WEDKLP gets a text; other objects draw nothing.
ERRORCODE pl_DrawNatureofSeabed(MAPCONTEXT2* pMap, FEATURECONTEXT2* pFeature, GBITMAPINFO* pSymbol,
                                PIXELPOS* pPivot, UCHAR* pText, PL_TOGGLE oldEyes)
{
    *pSymbol = None();
    UCHAR natsur = kAbsent;
    CH2_TRY(ReadFirst(pMap, pFeature, kNATSUR, &natsur));
    if (natsur != kAbsent)
        *pSymbol = pl_ProcessNatureofSeabed(Type(pFeature), natsur, pText, pPivot, oldEyes);
    else if (Type(pFeature) == kWEDKLP)
        SetText(pText, "Wd");
    return CH2_STATUS_SUCCESS;
}

// US presentation draws 26 for mooring facilities and 10 otherwise. International presentation
// draws 10 for non-mooring objects. Mooring facilities use the navaid tables through the size
// class, and a size-class error gives no symbol.
GBITMAPINFO pl_ProcessPortsBitmaps(MAPCONTEXT2* pMap, UCHAR ucObjectType, UCHAR catmor, UCHAR boyshp, UCHAR colour,
                                   PIXELPOS* pPivot, PL_PRESENTATION presentation, PL_TOGGLE oldEyes)
{
    if (presentation == PL_TOGGLE_US)
        return PointSymbol(ucObjectType == kMORFAC ? 26 : 10, pPivot, oldEyes);
    if (presentation != PL_TOGGLE_INT)
        return None();
    if (ucObjectType != kMORFAC)
        return PointSymbol(10, pPivot, oldEyes);

    SizeClass cls = kNormal;
    if (CH2_bIsError(GetSizeClass(pMap, oldEyes, &cls)))
        return None();
    // Colours: 2 black, 3 red, 4 green, 6 yellow, 7 grey, 8 brown.
    SINT index = 138;
    if (catmor == 7) {
        SINT first = -1; // red, green, yellow, black, brown, grey follow
        if (boyshp == 2)
            first = 54;
        else if (boyshp == 6)
            first = 31;
        else if (boyshp == 7)
            first = 135;
        SINT member = -1;
        switch (colour) {
        case 3: member = 0; break;
        case 4: member = 1; break;
        case 6: member = 2; break;
        case 2: member = boyshp == 7 ? -1 : 3; break; // the super-buoy has no black one
        case 8: member = 4; break;
        case 7: member = 5; break;
        default: break;
        }
        // For example, boyshp 6 with colour 4 gives 31 + 1 = 32, which becomes 28 in the small
        // table.
        if (first >= 0 && member >= 0)
            index = first + member;
    }
    return NavaidSymbol(cls, index, pPivot);
}

// All three attributes are read before mapping; any read error returns with no symbol.
ERRORCODE pl_DrawPorts(MAPCONTEXT2* pMap, FEATURECONTEXT2* pFeature, GBITMAPINFO* pSymbol, PIXELPOS* pPivot,
                       PL_PRESENTATION presentation, PL_TOGGLE oldEyes)
{
    *pSymbol = None();
    UCHAR catmor = kAbsent, boyshp = kAbsent, colour = kAbsent;
    CH2_TRY(ReadFirst(pMap, pFeature, kCATMOR, &catmor));
    CH2_TRY(ReadFirst(pMap, pFeature, kBOYSHP, &boyshp));
    CH2_TRY(ReadFirst(pMap, pFeature, kCOLOUR, &colour));
    *pSymbol = pl_ProcessPortsBitmaps(pMap, Type(pFeature), catmor, boyshp, colour, pPivot, presentation, oldEyes);
    return CH2_STATUS_SUCCESS;
}

GBITMAPINFO pl_ProcessWreckBitmaps(MAPCONTEXT2* pMap, UCHAR ucObjectType, UCHAR catwrk, PIXELPOS* pPivot,
                                   PL_DISPLAYMODE dispMode, PL_TOGGLE oldEyes)
{
    // Only these wrecks ignore the size class and always take WRO symbol 1.
    if (ucObjectType == kpoiwrk) {
        if (Large(oldEyes))
            return Pick(PL_BMP_OE_WRO, kWroCount, OE_Pivot_Table_WRO, 1, pPivot);
        return Pick(PL_BMP_WRO, kWroCount, Pivot_Table_WRO, 1, pPivot);
    }
    // Other objects get type 0 and a zero pivot rather than PL_NO_SYMBOL as the type.
    if (ucObjectType != kWRECKS) {
        if (pPivot)
            *pPivot = PIXELPOS{0, 0};
        return None(0);
    }
    SizeClass cls = kNormal;
    if (CH2_bIsError(GetSizeClass(pMap, oldEyes, &cls)))
        return None();
    const bool night = dispMode == PL_DISPMODE_NIGHT;
    // Only category 2 has a night variant; category 5 and all other values share one symbol in
    // both modes.
    if (catwrk == 2)
        return night ? WroSymbol(cls, 12, 11, pPivot) : WroSymbol(cls, 7, 6, pPivot);
    if (catwrk == 5)
        return WroSymbol(cls, 8, 7, pPivot);
    return WroSymbol(cls, 6, 5, pPivot);
}

ERRORCODE pl_DrawWrecks(MAPCONTEXT2* pMap, FEATURECONTEXT2* pFeature, GBITMAPINFO* pSymbol, PIXELPOS* pPivot,
                        PL_DISPLAYMODE dispMode, PL_TOGGLE oldEyes)
{
    *pSymbol = None();
    UCHAR catwrk = kAbsent;
    CH2_TRY(ReadFirst(pMap, pFeature, kCATWRK, &catwrk));
    DOUBLE range = 0;
    // An error from the view range returns before any symbol is chosen.
    CH2_TRY(ctk2r_GetViewRange(pMap, &range));
    *pSymbol = pl_ProcessWreckBitmaps(pMap, Type(pFeature), catwrk, pPivot, dispMode, oldEyes);
    return CH2_STATUS_SUCCESS;
}

GBITMAPINFO pl_ProcessRockBitmaps(MAPCONTEXT2* pMap, UCHAR watlev, PIXELPOS* pPivot, PL_DISPLAYMODE dispMode,
                                  PL_TOGGLE oldEyes)
{
    SizeClass cls = kNormal;
    if (CH2_bIsError(GetSizeClass(pMap, oldEyes, &cls)))
        return None();
    const bool night = dispMode == PL_DISPMODE_NIGHT;
    // Levels 3 and 5 have night variants. Any other level, including absent, takes 2 (1 in the
    // small table).
    switch (watlev) {
    case 3:
        return night ? WroSymbol(cls, 10, 9, pPivot) : WroSymbol(cls, 3, 2, pPivot);
    case 4:
        return WroSymbol(cls, 4, 3, pPivot);
    case 5:
        return night ? WroSymbol(cls, 11, 10, pPivot) : WroSymbol(cls, 5, 4, pPivot);
    default:
        return WroSymbol(cls, 2, 1, pPivot);
    }
}

ERRORCODE pl_DrawRocks(MAPCONTEXT2* pMap, FEATURECONTEXT2* pFeature, GBITMAPINFO* pSymbol, PIXELPOS* pPivot,
                       PL_DISPLAYMODE dispMode, PL_TOGGLE oldEyes)
{
    *pSymbol = None();
    UCHAR watlev = kAbsent;
    CH2_TRY(ReadFirst(pMap, pFeature, kWATLEV, &watlev));
    *pSymbol = pl_ProcessRockBitmaps(pMap, watlev, pPivot, dispMode, oldEyes);
    return CH2_STATUS_SUCCESS;
}

// Only panpho objects get a symbol. The card orientation, less the chart rotation in whole
// degrees, is folded into 0..360 and split into 16 sectors of 22.5 degrees. A missing, non-float
// or non-finite orientation gives sector 0.
ERRORCODE pl_DrawPP(MAPCONTEXT2* pMap, FEATURECONTEXT2* pFeature, GBITMAPINFO* pSymbol, PIXELPOS* pPivot,
                    DOUBLE dRotation, PL_TOGGLE oldEyes)
{
    *pSymbol = None();
    if (Type(pFeature) != kpanpho)
        return CH2_STATUS_SUCCESS;
    ATTRIBUTEINFO2 a;
    std::memset(&a, 0, sizeof a);
    const ERRORCODE e = ch2_GetSpecificAttribute(pMap, pFeature, &a, kORIENT);
    if (CH2_bIsError(e))
        return e;
    DOUBLE d = 0;
    if (e == CH2_STATUS_SUCCESS && a.ucAttributeType == CH2_ATTR_FLOAT && std::isfinite(a.uAttributeValue.fFloat)) {
        d = a.uAttributeValue.fFloat;
        // Radians to degrees. A non-finite or huge result counts as no rotation.
        const DOUBLE degrees = dRotation * 57.29577951308;
        const SINT r = std::isfinite(degrees) && std::fabs(degrees) < 1e9 ? (SINT)degrees : 0;
        // For example, orientation 10 with rotation 270 gives 10 + 360 - 270 = 100. Orientation 10
        // with rotation 90 gives -80, which becomes 280.
        if (r > 180)
            d += 360;
        d -= r;
        if (d < 0)
            d = 360 - std::fabs(d);
        if (d >= 360)
            d -= std::floor(d / 360) * 360;
        // A card orientation far below zero would still be negative here.
        if (d < 0)
            d -= std::floor(d / 360) * 360;
    }
    SINT index = 0;
    // 0.0444… is 1/22.5. For example, 280 gives floor(291.25 / 22.5) = 12. Anything below 22.5 is
    // index 0, and values from 348.75 wrap to 16 % 16 = 0.
    if (!(d < 22.5 || d == 360))
        index = (SINT)std::floor((d + 11.25) * 0.044444444444444446) % 16;
    if (Large(oldEyes))
        *pSymbol = Pick(PL_BMP_OE_PANORAMIC, kPanoramicCount, OE_Pivot_Table_Panoromic, index, pPivot);
    else
        *pSymbol = Pick(PL_BMP_PANORAMIC, kPanoramicCount, Pivot_Table_Panoromic, index, pPivot);
    return CH2_STATUS_SUCCESS;
}

ERRORCODE pl_DrawPortServices(MAPCONTEXT2* pMap, FEATURECONTEXT2* pFeature, GBITMAPINFO* pSymbol,
                              PIXELPOS* pPivot, PL_TOGGLE oldEyes)
{
    *pSymbol = None();
    if (Type(pFeature) != kpsgiio)
        return CH2_STATUS_SUCCESS;
    UCHAR catser = kAbsent;
    CH2_TRY(ReadFirst(pMap, pFeature, kcatser, &catser));
    // Only catser 1-53 index the table; Pick then refuses any entry past the service table.
    if (catser < 1 || catser > 53)
        return CH2_STATUS_SUCCESS;
    const SINT index = kServiceByCatser[catser];
    if (Large(oldEyes))
        *pSymbol = Pick(PL_BMP_OE_PSGII, kServiceCount, OE_Pivot_Table_PSGII, index, pPivot);
    else
        *pSymbol = Pick(PL_BMP_PSGII, kServiceCount, Pivot_Table_PSGII, index, pPivot);
    return CH2_STATUS_SUCCESS;
}

// Layer 32, 48 and 128 each have their own mapping, and any other layer code gives no symbol. US
// presentation uses the simpler choices, and presentations other than US or international draw
// nothing.
ERRORCODE pl_DrawFixedPoint(MAPCONTEXT2* /*pMap*/, FEATURECONTEXT2* pFeature, UCHAR ucLayerCode, GBITMAPINFO* pSymbol,
                            PIXELPOS* pPivot, PL_PRESENTATION presentation, PL_TOGGLE oldEyes)
{
    *pSymbol = None();
    const UCHAR type = Type(pFeature);
    const bool us = presentation == PL_TOGGLE_US;
    if (!us && presentation != PL_TOGGLE_INT)
        return CH2_STATUS_SUCCESS;
    SINT index = -1;
    switch (ucLayerCode) {
    case 32:
        index = (!us && type == kPYLONS) ? 17 : 9;
        break;
    case 48:
        index = (!us && type == kMARCUL) ? 23 : 16;
        break;
    case 128:
        if (type == kPILBOP)
            index = 33;
        else if (us)
            index = 38;
        else if (type == kCGUSTA)
            index = 3;
        else if (type == kRSCSTA)
            index = 36;
        else if (type == kSISTAT || type == kSISTAW)
            index = 38;
        else
            index = 17;
        break;
    default:
        break;
    }
    *pSymbol = PointSymbol(index, pPivot, oldEyes);
    return CH2_STATUS_SUCCESS;
}

// Night draws 9 (8 in the small table), and day draws 0 in every table; a size-class error returns
// with no symbol.
ERRORCODE pl_DrawObstruction(MAPCONTEXT2* pMap, FEATURECONTEXT2* /*pFeature*/, GBITMAPINFO* pSymbol, PIXELPOS* pPivot,
                             PL_DISPLAYMODE dispMode, PL_TOGGLE oldEyes)
{
    *pSymbol = None();
    SizeClass cls = kNormal;
    CH2_TRY(GetSizeClass(pMap, oldEyes, &cls));
    *pSymbol = dispMode == PL_DISPMODE_NIGHT ? WroSymbol(cls, 9, 8, pPivot) : WroSymbol(cls, 0, 0, pPivot);
    return CH2_STATUS_SUCCESS;
}
