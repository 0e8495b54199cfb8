// Area presentation: the per-layer defaults, the object rules, the depth colours against
// the safety contour, and the fill and border drawing of each area feature.
#include "chartengine/pl_area.h"

#include "chartengine/ch2_attr.h"
#include "chartengine/ch2_text.h"
#include "chartengine/ch2_try.h"
#include "chartengine/ch2_vector.h"
#include "chartengine/pl_line.h"
#include "chartengine/pl_sounding.h"
#include "chartengine/plr_rotate.h"
#include "chartengine/plu_util.h"
#include "chartengine/pltr_layer.h"
#include "graphics/u_poly.h"

#include <cstring>
#include <initializer_list>

namespace {

// S-57 object types.
constexpr UCHAR kACHARE = 1, kADMARE = 3, kBRIDGE = 17, kBUAARE = 18, kDAMCON = 39, kDRGARE = 46, kFSHFAC = 59,
                kICEARE = 67, kLAKARE = 70, kLNDRGN = 77, kOBSTRN = 96, kPONTON = 105, kRAPIDS = 114, kRESARE = 120,
                kRIVERS = 122, kSBDARE = 126, kSLCONS = 131, kSPLARE = 137, kTSEZNE = 146, kVEGATN = 155;
// Attributes.
constexpr UINT16 kCATACH = 7, kCATBUA = 10, kCATFIF = 24, kCATICE = 32, kSTATUS = 131, kCATLND = 37, kCATMPA = 40,
                 kCATOBS = 42, kCATREA = 52, kCATVEG = 67, kINFORM = 98, kJRSDTN = 99, kNATSUR = 108,
                 kRESTRN = 120;

// Sets the top bit to mark a direct 5-6-5 colour, which NightColours tells apart from palette
// indexes by that bit; for example, RGB(0x001F) is 0x8000001F.
constexpr WL_COLOR RGB(U32 v) { return 0x80000000u | v; }
// The pattern index given with slot 1 for the plain underlay fills of the object rules.
constexpr PTTRNTABLENDX kSolid = 99;
constexpr SINT kListValues = PL_LIST_VALUES; // list attributes are looked at this far
// Depth limits at or above this count as unknown in DepthColour.
constexpr SLONG kDepthUnknown = 0x7FFFFFFE;
// The layer whose default fill colour plt_GetAreaLayerColor hands out as the land colour for
// bridges, pontoons and shoreline constructions.
constexpr UCHAR kLandLayer = 62;
// NextRun consults the checkpoint callback only once every this many runs. The count runs across
// the whole layer, so a long feature can still be aborted partway through.
constexpr SINT kRunsPerCheckpoint = 64;

// A layer's default presentation: its draw style and the rows of BorderData and AreaData that it
// starts from.
struct DrawRow {
    SINT style;
    SINT border; // BorderData row, -1 none
    SINT fill;   // AreaData row, -1 none
};

struct ListedRow {
    SINT row;
    DrawRow d;
};

// AreaDrawData: rows (layer code / 4) not listed draw nothing.
constexpr ListedRow kListedRows[] = {
    {2, {3, 0, -1}},   {3, {2, 1, 0}},    {5, {4, -1, 1}},   {6, {3, 2, -1}},   {8, {4, -1, 2}},
    {9, {4, -1, 3}},   {10, {4, -1, 4}},  {11, {4, -1, 5}},  {12, {3, 3, -1}},  {14, {2, 19, 6}},
    {15, {4, -1, 7}},  {16, {4, -1, 8}},  {17, {4, -1, 9}},  {18, {4, -1, 10}}, {20, {3, 4, -1}},
    {21, {3, 5, -1}},  {23, {3, 6, -1}},  {24, {3, 7, -1}},  {25, {3, 8, -1}},  {26, {4, -1, 11}},
    {29, {3, 9, -1}},  {31, {3, 10, -1}}, {32, {3, 11, -1}}, {33, {4, -1, 12}}, {34, {4, -1, 13}},
    {36, {3, 12, -1}}, {37, {3, 13, -1}}, {39, {2, 14, 16}}, {40, {3, 15, -1}}, {41, {4, -1, 14}},
    {42, {3, 16, -1}}, {43, {4, -1, 15}}, {44, {3, 17, -1}}, {45, {3, 18, -1}},
};

// Built at compile time: all 64 rows start as draw-nothing with no border or fill, then each
// listed row overwrites its own. 64 matches the mask in RowOf, so any index lands inside the
// table.
struct DrawTable {
    DrawRow r[64];
    constexpr DrawTable() : r{}
    {
        for (DrawRow& d : r)
            d = {PL_AREA_NOTHING, -1, -1};
        for (const ListedRow& l : kListedRows)
            r[l.row] = l.d;
    }
};

constexpr DrawTable AreaDrawData;

// BorderData: colour, line type, pixel size; mode 0.
constexpr LINE_DATA BorderData[] = {
    {13, 0, 1, 0}, {10, 4, 1, 0}, {9, 255, 1, 0}, {0, 4, 1, 0}, {9, 4, 1, 0}, {0, 2, 1, 0}, {0, 2, 1, 0},
    {0, 4, 1, 0},  {0, 4, 1, 0},  {9, 4, 1, 0},   {0, 2, 1, 0}, {13, 4, 1, 0}, {13, 4, 1, 0}, {13, 0, 1, 0},
    {0, 4, 1, 0},  {0, 4, 1, 0},  {9, 4, 1, 0},   {0, 4, 1, 0}, {13, 4, 1, 0}, {0, 0, 1, 0},
};

// AreaData: colour, pattern slot, pattern index.
constexpr AREA_DATA AreaData[] = {
    {13, 5, 0},  {0, 1, 99},  {7, 1, 99},  {15, 1, 99}, {13, 1, 0}, {13, 1, 0},          {15, 1, 99},
    {3, 1, 99},  {8, 1, 0},   {13, 1, 99}, {13, 1, 0},  {8, 1, 99}, {8, 1, 99},          {8, 1, 99},
    {RGB(0x9F20), 1, 99},    {12, 1, 99}, {15, 1, 99},
};

// Defaults and DefaultBorder accept a row only when it is below these counts; a row past the end
// adds no entry.
constexpr SINT kBorderRows = (SINT)(sizeof BorderData / sizeof BorderData[0]);
constexpr SINT kFillRows = (SINT)(sizeof AreaData / sizeof AreaData[0]);

// These switches are global to the process, set through pl_CreekBedsOn and pl_NatureOfSeabedOn and
// read by pl_ProcessFeatureSbdare for every map drawn.
BOOL g_bCreekBeds = TRUE;
BOOL g_bNatureOfSeabed = FALSE;

// The mask keeps the index in 0..63, so any layer code maps to some row of the 64.
const DrawRow& RowOf(UCHAR code)
{
    return AreaDrawData.r[plu_GetIndex(code) & 63u];
}

// Only the count is reset; old entries stay in memory but are ignored past the count.
void NoBorder(AREA_LAYER_DATA* d) { d->NumOfLines = 0; }
void NoFill(AREA_LAYER_DATA* d) { d->NumOfAreas = 0; }

// Beyond PL_MAX_STYLES a border is dropped silently; the mode is always 0.
void AddBorder(AREA_LAYER_DATA* d, WL_COLOR colour, UCHAR type, UCHAR size)
{
    if (d->NumOfLines < PL_MAX_STYLES)
        d->BorderData[d->NumOfLines++] = {colour, type, size, 0};
}

// Appends one fill; a full table keeps what it has.
void AddFill(AREA_LAYER_DATA* d, WL_COLOR colour, PTTRNTYPE slot, PTTRNTABLENDX index)
{
    if (d->NumOfAreas < PL_MAX_STYLES)
        d->AreaData[d->NumOfAreas++] = {colour, slot, index};
}

// Replaces every border with just this one.
void OneBorder(AREA_LAYER_DATA* d, WL_COLOR colour, UCHAR type, UCHAR size)
{
    NoBorder(d);
    AddBorder(d, colour, type, size);
}

// Replaces every fill with just this one.
void OneFill(AREA_LAYER_DATA* d, WL_COLOR colour, PTTRNTYPE slot, PTTRNTABLENDX index)
{
    NoFill(d);
    AddFill(d, colour, slot, index);
}

// Reads one attribute: TRUE in *pRead only when it was read with success.
ERRORCODE Read(MAPCONTEXT2* m, FEATURECONTEXT2* f, UINT16 code, ATTRIBUTEINFO2* a, bool* pRead)
{
    *pRead = false;
    // An error status is passed up to the caller. Any other status that is not success, such as an
    // attribute the feature lacks, comes back as success with *pRead false, so callers treat it as
    // absent.
    const ERRORCODE e = ch2_GetSpecificAttribute(m, f, a, code);
    if (CH2_bIsError(e))
        return e;
    *pRead = e == CH2_STATUS_SUCCESS;
    return CH2_STATUS_SUCCESS;
}

// An enumerated value read with success, else 255 (absent).
ERRORCODE ReadEnum(MAPCONTEXT2* m, FEATURECONTEXT2* f, UINT16 code, UINT* pValue, bool* pRead)
{
    // A value of the wrong type also counts as unread, so callers need check only *pRead or
    // compare against 255.
    ATTRIBUTEINFO2 a;
    CH2_TRY(Read(m, f, code, &a, pRead));
    *pValue = *pRead && a.ucAttributeType == CH2_ATTR_ENUM ? a.uAttributeValue.ucEnum : 255u;
    *pRead = *pRead && a.ucAttributeType == CH2_ATTR_ENUM;
    return CH2_STATUS_SUCCESS;
}

// A list attribute's values as read by ReadList. First gives 255 on an empty list. Is matches a
// list of exactly one value, and Pair matches exactly two values in either order: {12, 2}
// satisfies Pair(2, 12) but not Is(2).
struct List {
    SINT n = 0;
    UCHAR v[kListValues] = {};
    UINT First() const { return n > 0 ? v[0] : 255u; }
    bool Is(UINT a) const { return n == 1 && v[0] == a; }
    bool Pair(UINT a, UINT b) const { return n == 2 && ((v[0] == a && v[1] == b) || (v[0] == b && v[1] == a)); }
};

// A list attribute's first 15 values.
ERRORCODE ReadList(MAPCONTEXT2* m, FEATURECONTEXT2* f, UINT16 code, List* pList, bool* pRead)
{
    ATTRIBUTEINFO2 a;
    CH2_TRY(Read(m, f, code, &a, pRead));
    *pList = List{};
    // A list of the wrong type counts as unread and leaves an empty List.
    if (!*pRead || a.ucAttributeType != CH2_ATTR_LIST) {
        *pRead = false;
        return CH2_STATUS_SUCCESS;
    }
    SINT n = a.uAttributeValue.sList.iNoInList;
    // A negative count gives an empty list and a longer one is cut to kListValues, so memcpy never
    // copies more than v holds.
    n = n < 0 ? 0 : n > kListValues ? kListValues : n;
    pList->n = n;
    std::memcpy(pList->v, a.uAttributeValue.sList.ucAttributeListValue, (size_t)n);
    return CH2_STATUS_SUCCESS;
}

struct ValueFill {
    UINT value;
    AREA_DATA fill;
};

// One fill for each list value that has one, in the list's order.
template <size_t N>
ERRORCODE FillsPerValue(MAPCONTEXT2* m, FEATURECONTEXT2* f, UINT16 code, const ValueFill (&table)[N],
                        AREA_LAYER_DATA* d)
{
    List l;
    bool read;
    CH2_TRY(ReadList(m, f, code, &l, &read));
    if (!read)
        return CH2_STATUS_SUCCESS;
    // Fills follow the list's order, not the table's. A value listed twice adds its fill twice,
    // and AddFill stops at PL_MAX_STYLES. For example, RESTRN {7, 1} adds (9, 5, 5) and then (13,
    // 5, 3).
    for (SINT i = 0; i < l.n; i++)
        for (const ValueFill& vf : table)
            if (vf.value == l.v[i])
                AddFill(d, vf.fill.AreaColor, vf.fill.AreaPttrnType, vf.fill.AreaPttrnNdx);
    return CH2_STATUS_SUCCESS;
}

// Each fill is given as colour, pattern slot and pattern index; these are appended after any fills
// already there.
constexpr ValueFill kRestrnFills[] = {{1, {13, 5, 3}}, {3, {13, 5, 6}}, {7, {9, 5, 5}}, {11, {13, 5, 4}}};
constexpr ValueFill kCatachFills[] = {{1, {13, 5, 0}}, {4, {13, 5, 7}}, {5, {13, 5, 1}}, {6, {13, 5, 2}}};
constexpr ValueFill kCatmpaFills[] = {{3, {13, 5, 11}}, {4, {13, 5, 7}}, {5, {13, 5, 8}}};
// Several CATREA values share one fill, so a list holding both 4 and 5 adds the same fill twice.
constexpr ValueFill kCatreaFills[] = {{4, {13, 5, 9}},  {5, {13, 5, 9}},  {6, {13, 5, 9}}, {7, {13, 5, 9}},
                                      {22, {13, 5, 9}}, {23, {13, 5, 9}}, {14, {13, 5, 8}}, {9, {13, 5, 7}}};

// Replaces the borders with the layer's default border, or with none when its row has no border.
void DefaultBorder(UCHAR code, AREA_LAYER_DATA* d)
{
    const DrawRow& r = RowOf(code);
    NoBorder(d);
    if (r.border >= 0 && r.border < kBorderRows)
        d->BorderData[d->NumOfLines++] = BorderData[r.border];
}

// The whole struct is zeroed first, so counts and unset fields start at 0. A layer code with no
// listed row ends up draw-nothing, with no lines and no fills.
void Defaults(UCHAR code, AREA_LAYER_DATA* d)
{
    const DrawRow& r = RowOf(code);
    std::memset(d, 0, sizeof *d);
    d->DrawStyle = r.style;
    DefaultBorder(code, d);
    if (r.fill >= 0 && r.fill < kFillRows)
        d->AreaData[d->NumOfAreas++] = AreaData[r.fill];
}

bool Night(const PL_AREA_INPUT* in) { return in->DispMode == PL_DISPMODE_NIGHT; }

// A white default fill is left out by day; at night it becomes the paper (NightColours).
void WhiteDefaultFill(const PL_AREA_INPUT* in, AREA_LAYER_DATA* d)
{
    // Only the first fill is checked. At night the white is kept so that NightColours can turn it
    // into colour 0.
    if (d->NumOfAreas > 0 && d->AreaData[0].AreaColor == 15 && !Night(in))
        NoFill(d);
}

// A direct colour as the night palette dims its own further colours (2/5).
WL_COLOR NightDirect(WL_COLOR c)
{
    // Unpacks 5-6-5 and scales each channel by 2/5 with truncation. 0x001F becomes blue 31 * 2 / 5
    // = 12, that is RGB(0x000C); 0xFFFF becomes 12, 25, 12, that is RGB(0x632C).
    const U32 v = c & 0xFFFFu, r = (v >> 11) * 2 / 5, g = ((v >> 5) & 63) * 2 / 5, b = (v & 31) * 2 / 5;
    return RGB((r << 11) | (g << 5) | b);
}

// At night the engine swaps ink and paper: fills in the day's ink (0) take the night ink
// (15) and fills in the day's paper (15) the night paper (0); borders in 0 take 15;
// direct colours, which no palette switch reaches, are dimmed.
void NightColours(AREA_LAYER_DATA* d)
{
    // Borders in 15 stay 15, since only fills swap both ways. This runs on every entry, including
    // colours that the object rules put in.
    auto direct = [](WL_COLOR c) { return (c & 0x80000000u) ? NightDirect(c) : c; };
    for (SINT i = 0; i < d->NumOfLines; i++) {
        const WL_COLOR c = d->BorderData[i].LineColor;
        d->BorderData[i].LineColor = c == 0 ? 15 : direct(c);
    }
    for (SINT i = 0; i < d->NumOfAreas; i++) {
        const WL_COLOR c = d->AreaData[i].AreaColor;
        d->AreaData[i].AreaColor = c == 0 ? 15 : c == 15 ? 0 : direct(c);
    }
}

// The depth area's fill colour against the safety contour; false keeps the default fill.
bool DepthColour(const PL_AREA_INPUT* in, WL_COLOR* pColour)
{
    // Three outcomes. An upper limit at or below 0 gives colour 2 whatever the contour. An unknown
    // lower limit gives 6. A lower limit under the contour gives 14 when the area reaches past the
    // contour, else 6. With contour 10 in the same unit, s = 100: lower 50 and upper 150 give 14,
    // lower 0 and upper 50 give 6, and lower 120 keeps the default.
    const SLONG lower = in->slLowerDepth, upper = in->slUpperDepth;
    if (upper <= 0) {
        *pColour = 2;
        return true;
    }
    // With no safety contour set, only the upper limit at or below 0 recolours the area.
    if (in->ucSafetyContour == 0)
        return false;
    // In tenths before the conversion: whole units would round a 3 m contour down to 9 ft.
    SLONG s = (SLONG)in->ucSafetyContour * 10;
    pl_ConvertDepthValue(&s, in->ucUnitOfMeasure, in->DepthUnit); // an unknown unit leaves it as it is
    if (lower >= kDepthUnknown) {
        *pColour = 6;
        return true;
    }
    if (lower < s) {
        // A lower limit of exactly 0 never gives 14, even when the upper limit is past the
        // contour.
        if (upper < kDepthUnknown && lower != 0 && upper >= s)
            *pColour = 14;
        else
            *pColour = 6;
        return true;
    }
    return false;
}

// Only the first fill's colour changes; its pattern slot and index stay.
void LandColourFill(AREA_LAYER_DATA* d)
{
    if (d->NumOfAreas > 0)
        d->AreaData[0].AreaColor = plt_GetAreaLayerColor(kLandLayer);
}

// Seabed nature: three fills (11, c, 15) in slot 1, patterns 9, 10, 11.
void SeabedFills(AREA_LAYER_DATA* d, WL_COLOR c)
{
    // These are appended, so the caller clears the fills first.
    AddFill(d, 11, 1, 9);
    AddFill(d, c, 1, 10);
    AddFill(d, 15, 1, 11);
}

// Replaces all fills with the given ones, in order; any past PL_MAX_STYLES are dropped.
void Fills(AREA_LAYER_DATA* d, std::initializer_list<AREA_DATA> fills)
{
    NoFill(d);
    for (const AREA_DATA& a : fills)
        AddFill(d, a.AreaColor, a.AreaPttrnType, a.AreaPttrnNdx);
}

} // namespace

// ---- Per-object rules ----

ERRORCODE pl_ProcessFeatureAdmare(MAPCONTEXT2* pMap, FEATURECONTEXT2* pFeature, AREA_LAYER_DATA* pData)
{
    UINT v;
    bool read;
    CH2_TRY(ReadEnum(pMap, pFeature, kJRSDTN, &v, &read));
    // With JRSDTN 2 the area becomes a cross-line outline in colour 0; any other value keeps the
    // layer defaults. pl_ProcessAreaData sets DrawStyle again afterwards from the counts.
    if (read && v == 2) {
        pData->DrawStyle = PL_AREA_BORDER_ONLY;
        NoFill(pData);
        OneBorder(pData, 0, PL_LINE_CROSS, 1);
    }
    return CH2_STATUS_SUCCESS;
}

ERRORCODE pl_ProcessRestrnAttr(MAPCONTEXT2* pMap, FEATURECONTEXT2* pFeature, AREA_LAYER_DATA* pData)
{
    // Appends to the fills already present; it clears nothing.
    return FillsPerValue(pMap, pFeature, kRESTRN, kRestrnFills, pData);
}

ERRORCODE pl_ProcessAnchorageObj(MAPCONTEXT2* pMap, FEATURECONTEXT2* pFeature, AREA_LAYER_DATA* pData)
{
    // The RESTRN fills come first, so they lie under the CATACH fills drawn after them.
    CH2_TRY(pl_ProcessRestrnAttr(pMap, pFeature, pData));
    return FillsPerValue(pMap, pFeature, kCATACH, kCatachFills, pData);
}

ERRORCODE pl_ProcessMilitaryObj(MAPCONTEXT2* pMap, FEATURECONTEXT2* pFeature, AREA_LAYER_DATA* pData)
{
    CH2_TRY(pl_ProcessRestrnAttr(pMap, pFeature, pData));
    return FillsPerValue(pMap, pFeature, kCATMPA, kCatmpaFills, pData);
}

ERRORCODE pl_ProcessResareFeature(MAPCONTEXT2* pMap, FEATURECONTEXT2* pFeature, AREA_LAYER_DATA* pData)
{
    CH2_TRY(pl_ProcessRestrnAttr(pMap, pFeature, pData));
    return FillsPerValue(pMap, pFeature, kCATREA, kCatreaFills, pData);
}

ERRORCODE pl_ProcessFeatureFshfac(MAPCONTEXT2* pMap, FEATURECONTEXT2* pFeature, AREA_LAYER_DATA* pData)
{
    UINT v;
    bool read;
    CH2_TRY(ReadEnum(pMap, pFeature, kCATFIF, &v, &read));
    // Only CATFIF 2 changes anything: one border and one fill in colour 0.
    if (read && v == 2) {
        pData->DrawStyle = PL_AREA_FILL_AND_BORDER;
        OneBorder(pData, 0, 4, 1);
        OneFill(pData, 0, 3, 0);
    }
    return CH2_STATUS_SUCCESS;
}

ERRORCODE pl_ProcessFeatureBuaare(MAPCONTEXT2* pMap, FEATURECONTEXT2* pFeature, AREA_LAYER_DATA* pData)
{
    UINT v;
    bool read;
    CH2_TRY(ReadEnum(pMap, pFeature, kCATBUA, &v, &read));
    // Only CATBUA 11 changes anything: a solid fill in colour 10 and no border.
    if (read && v == 11) {
        pData->DrawStyle = PL_AREA_FILL_ONLY;
        NoBorder(pData);
        OneFill(pData, 10, 1, kSolid);
    }
    return CH2_STATUS_SUCCESS;
}

ERRORCODE pl_ProcessFeatureLakare(MAPCONTEXT2* pMap, FEATURECONTEXT2* pFeature, AREA_LAYER_DATA* pData)
{
    List l;
    bool read;
    CH2_TRY(ReadList(pMap, pFeature, kSTATUS, &l, &read));
    // Only the first STATUS value is looked at; rivers share this rule through
    // pl_ProcessFeatureRivers.
    if (read && l.First() == 5) {
        pData->DrawStyle = PL_AREA_FILL_ONLY;
        NoBorder(pData);
        Fills(pData, {{RGB(0x001F), 1, kSolid}, {15, 5, 12}});
    }
    return CH2_STATUS_SUCCESS;
}

ERRORCODE pl_ProcessFeatureRivers(MAPCONTEXT2* pMap, FEATURECONTEXT2* pFeature, AREA_LAYER_DATA* pData)
{
    return pl_ProcessFeatureLakare(pMap, pFeature, pData);
}

ERRORCODE pl_ProcessFeatureIceare(MAPCONTEXT2* pMap, FEATURECONTEXT2* pFeature, AREA_LAYER_DATA* pData)
{
    UINT v;
    bool read;
    CH2_TRY(ReadEnum(pMap, pFeature, kCATICE, &v, &read));
    // Only CATICE 5 changes anything: a white solid fill under a direct-colour pattern.
    if (read && v == 5) {
        pData->DrawStyle = PL_AREA_FILL_ONLY;
        NoBorder(pData);
        Fills(pData, {{15, 1, kSolid}, {RGB(0x155F), 4, 1}});
    }
    return CH2_STATUS_SUCCESS;
}

ERRORCODE pl_ProcessFeatureObstrn(MAPCONTEXT2* pMap, FEATURECONTEXT2* pFeature, AREA_LAYER_DATA* pData,
                                  RESOURCECONTEXT2* pResource)
{
    UINT v;
    bool read;
    CH2_TRY(ReadEnum(pMap, pFeature, kCATOBS, &v, &read));
    // Acts only on CATOBS 6 that also carries an INFORM text; anything else keeps the defaults.
    if (!read || v != 6)
        return CH2_STATUS_SUCCESS;
    ATTRIBUTEINFO2 a;
    CH2_TRY(Read(pMap, pFeature, kINFORM, &a, &read));
    if (!read)
        return CH2_STATUS_SUCCESS;
    char text[CH2_ATTR_MAX_BYTES];
    SINT n = 0;
    if (a.ucAttributeType == CH2_ATTR_STRING) {
        n = a.uAttributeValue.sString.iNoOfCharsInString;
        n = n < 0 ? 0 : n > CH2_ATTR_MAX_BYTES ? CH2_ATTR_MAX_BYTES : n;
        std::memcpy(text, a.uAttributeValue.sString.cString, (size_t)n);
    } else if (a.ucAttributeType == CH2_ATTR_RESOURCE && pResource != nullptr) {
        // len goes in as the buffer size and comes back as the text length, which is clamped to
        // the buffer again.
        UINT16 len = sizeof text;
        CH2_TRY(ch2_GetResourceText(a.uAttributeValue.ulResourceId, pResource, text, &len));
        n = len < (UINT16)sizeof text ? len : (SINT)sizeof text;
    } else {
        return CH2_STATUS_SUCCESS;
    }
    // Compares the exact length and bytes, so no terminator is needed. Only the all-upper and
    // all-lower spellings match; mixed case keeps the defaults.
    auto is = [&](const char* t) { return (SINT)std::strlen(t) == n && std::memcmp(text, t, (size_t)n) == 0; };
    PTTRNTABLENDX pattern;
    if (is("SUBMERGED TIMBER") || is("submerged timber"))
        pattern = 2;
    else if (is("FLOODED TIMBER") || is("flooded timber"))
        pattern = 1;
    else
        return CH2_STATUS_SUCCESS;
    pData->DrawStyle = PL_AREA_FILL_AND_BORDER;
    OneBorder(pData, 0, 2, 1);
    OneFill(pData, 0, 3, pattern);
    return CH2_STATUS_SUCCESS;
}

ERRORCODE pl_ProcessFeatureSbdare(MAPCONTEXT2* pMap, FEATURECONTEXT2* pFeature, AREA_LAYER_DATA* pData)
{
    List l;
    bool read;
    CH2_TRY(ReadList(pMap, pFeature, kNATSUR, &l, &read));
    if (!read)
        return CH2_STATUS_SUCCESS;
    // Only the first NATSUR value counts, and the defaults are cleared before anything else. A
    // creek value with creek beds on gets fill 9. A nature value with natures on gets its own
    // colour. Any other non-creek value with natures on gets layer 86's default outline.
    // Everything else draws nothing.
    const UINT n = l.First();
    const bool creek = n == 6 || n == 98;
    const bool nature = n == 9 || n == 1 || n == 4;
    NoBorder(pData);
    NoFill(pData);
    WL_COLOR c = 0;
    bool fill = false;
    if (creek && g_bCreekBeds) {
        c = 9;
        fill = true;
    } else if (nature && g_bNatureOfSeabed) {
        // For example, n = 4 gives c = 11, so the fills become (11, 1, 9), (11, 1, 10) and (15, 1,
        // 11).
        c = n == 9 ? RGB(0x8400) : n == 1 ? 10 : 11;
        fill = true;
    } else if (!creek && g_bNatureOfSeabed) {
        // Seabed natures on: a nature without a fill keeps the layer's outline.
        DefaultBorder(86, pData);
    }
    if (fill)
        SeabedFills(pData, c);
    return CH2_STATUS_SUCCESS;
}

ERRORCODE pl_ProcessFeatureLndrgn(MAPCONTEXT2* pMap, FEATURECONTEXT2* pFeature, AREA_LAYER_DATA* pData)
{
    List l;
    bool read;
    CH2_TRY(ReadList(pMap, pFeature, kCATLND, &l, &read));
    if (!read)
        return CH2_STATUS_SUCCESS;
    // Exactly one value of 11 gives a thick direct-green outline only; every other case below
    // drops the borders.
    if (l.Is(11)) {
        pData->DrawStyle = PL_AREA_BORDER_ONLY;
        NoFill(pData);
        OneBorder(pData, RGB(0x2380), 0, 5);
        return CH2_STATUS_SUCCESS;
    }
    pData->DrawStyle = PL_AREA_FILL_ONLY;
    NoBorder(pData);
    if (l.Is(2) || l.Is(12) || l.Pair(2, 12)) {
        Fills(pData, {{RGB(0x07FF), 1, kSolid}, {RGB(0x8430), 5, 13}, {RGB(0x001F), 5, 14}});
    } else if (l.Is(8)) {
        Fills(pData, {{RGB(0x07FF), 1, kSolid}, {RGB(0x8400), 5, 15}, {RGB(0x8410), 5, 16}, {RGB(0x001F), 5, 17}});
    } else if (l.Is(9)) {
        // A landscape of 9 takes its fills from the first CATVEG value. Any value but 74 or 75, or
        // no CATVEG at all, keeps the layer's default fills.
        List veg;
        CH2_TRY(ReadList(pMap, pFeature, kCATVEG, &veg, &read));
        if (read && veg.First() == 74)
            Fills(pData,
                  {{RGB(0xD7EE), 1, kSolid}, {RGB(0x0C66), 5, 21}, {RGB(0xEFE6), 5, 22}, {RGB(0x8400), 5, 23}});
        else if (read && veg.First() == 75)
            Fills(pData, {{RGB(0xEFB8), 1, kSolid}, {RGB(0x8198), 5, 24}, {RGB(0xAD02), 5, 25}});
    } else if (l.Is(18)) {
        Fills(pData, {{RGB(0xC618), 1, kSolid}, {0, 5, 19}, {15, 5, 20}});
    } else if (l.Is(20)) {
        Fills(pData, {{RGB(0xDEE0), 1, kSolid}, {RGB(0x8400), 5, 18}});
    } else if (l.Is(21)) {
        Fills(pData, {{15, 1, kSolid}, {RGB(0xCE79), 4, 2}});
    }
    return CH2_STATUS_SUCCESS;
}

ERRORCODE pl_ProcessFeatureVegatn(MAPCONTEXT2* pMap, FEATURECONTEXT2* pFeature, AREA_LAYER_DATA* pData)
{
    List l;
    bool read;
    CH2_TRY(ReadList(pMap, pFeature, kCATVEG, &l, &read));
    if (!read)
        return CH2_STATUS_SUCCESS;
    // The borders are always dropped here; lists that match no branch keep the layer's default
    // fills.
    pData->DrawStyle = PL_AREA_FILL_ONLY;
    NoBorder(pData);
    if (l.Is(1) || l.Is(2) || l.Pair(1, 2))
        Fills(pData, {{RGB(0xA7EE), 1, kSolid}});
    else if (l.Is(12))
        Fills(pData, {{RGB(0x2380), 1, kSolid}});
    else if (l.Is(4) || l.Is(6) || l.Is(20) || l.Pair(4, 20))
        Fills(pData, {{RGB(0xD7EE), 1, kSolid}, {RGB(0x4E80), 5, 26}, {RGB(0x8400), 5, 27}});
    else if (l.Is(5) || l.Is(14) || l.Is(15) || l.Pair(5, 15))
        Fills(pData, {{RGB(0x65C0), 1, kSolid}, {RGB(0x0400), 5, 28}, {RGB(0x8400), 5, 29}});
    else if (l.Is(7) || l.Is(21) || l.Pair(7, 21))
        Fills(pData, {{15, 1, kSolid}, {RGB(0x6DC8), 4, 0}});
    else if (l.Is(10))
        Fills(pData, {{RGB(0xEF70), 1, kSolid}, {RGB(0x7C10), 5, 30}, {RGB(0xEC70), 5, 31}});
    else if (l.Is(11))
        Fills(pData, {{RGB(0x07FF), 1, kSolid}, {RGB(0x8400), 5, 32}, {RGB(0x001F), 5, 33}});
    return CH2_STATUS_SUCCESS;
}

// ---- One feature's presentation ----

ERRORCODE pl_ProcessAreaData(MAPCONTEXT2* pMap, FEATURECONTEXT2* pFeature, PL_AREA_INPUT* pIn, AREA_LAYER_DATA* pOut)
{
    // The layer code picks the case and the object type refines it, since a layer can hold several
    // object types.
    const UCHAR code = pIn->ucLayerCode;
    const UCHAR obj = pFeature->sFeatureRecordInfo.ucS57Type;
    AREA_LAYER_DATA* d = pOut;
    // Each rule below modifies these defaults rather than starting from empty.
    Defaults(code, d);
    switch (code) {
    case 10:
        if (obj == kADMARE)
            CH2_TRY(pl_ProcessFeatureAdmare(pMap, pFeature, d));
        break;
    case 14:
        // A special-purpose area replaces the default fill before its RESTRN fills are appended;
        // other objects append anchorage fills to the defaults.
        if (obj == kSPLARE) {
            OneFill(d, 13, 5, 10);
            CH2_TRY(pl_ProcessRestrnAttr(pMap, pFeature, d));
        } else {
            CH2_TRY(pl_ProcessAnchorageObj(pMap, pFeature, d));
        }
        break;
    case 34:
        if (obj == kBRIDGE) {
            OneBorder(d, 0, 0, 1);
            OneFill(d, plt_GetAreaLayerColor(kLandLayer), 1, kSolid);
        } else if (obj == kBUAARE) {
            CH2_TRY(pl_ProcessFeatureBuaare(pMap, pFeature, d));
        }
        break;
    case 38: {
        if (obj == kDRGARE)
            OneBorder(d, 0, 4, 1);
        WL_COLOR colour;
        // The depth colour replaces only the first fill's colour. When it does not apply, a white
        // default fill is dropped by day.
        if (DepthColour(pIn, &colour)) {
            if (d->NumOfAreas > 0)
                d->AreaData[0].AreaColor = colour;
        } else {
            WhiteDefaultFill(pIn, d);
        }
        break;
    }
    case 50:
        if (obj == kFSHFAC)
            CH2_TRY(pl_ProcessFeatureFshfac(pMap, pFeature, d));
        break;
    case 58:
        if (obj == kLAKARE)
            CH2_TRY(pl_ProcessFeatureLakare(pMap, pFeature, d));
        break;
    case 62:
        if (obj == kLNDRGN)
            CH2_TRY(pl_ProcessFeatureLndrgn(pMap, pFeature, d));
        break;
    case 82:
        // The default fill is dropped, so only the RESTRN and CATMPA fills remain, over whatever
        // default border the layer has.
        NoFill(d);
        CH2_TRY(pl_ProcessMilitaryObj(pMap, pFeature, d));
        break;
    case 86:
        if (obj == kSBDARE && pIn->PortogueseSeabedAreaOn != PL_TOGGLE_OFF)
            CH2_TRY(pl_ProcessFeatureSbdare(pMap, pFeature, d));
        break;
    case 94:
        if (obj == kOBSTRN)
            CH2_TRY(pl_ProcessFeatureObstrn(pMap, pFeature, d, pIn->pResource));
        break;
    case 106:
        if (obj == kPONTON)
            LandColourFill(d);
        break;
    case 118:
        if (obj == kRESARE)
            CH2_TRY(pl_ProcessResareFeature(pMap, pFeature, d));
        break;
    case 138:
        if (obj == kSLCONS)
            LandColourFill(d);
        break;
    case 150:
        if (obj == kTSEZNE) {
            NoBorder(d);
            OneFill(d, 13, 1, 5);
        }
        break;
    case 158:
        WhiteDefaultFill(pIn, d);
        break;
    case 162:
        if (obj == kICEARE)
            CH2_TRY(pl_ProcessFeatureIceare(pMap, pFeature, d));
        break;
    case 166:
        if (obj == kVEGATN)
            CH2_TRY(pl_ProcessFeatureVegatn(pMap, pFeature, d));
        break;
    case 174:
        if (obj == kRAPIDS) {
            NoBorder(d);
            Fills(d, {{RGB(0x001F), 1, kSolid}, {0, 5, 12}});
        } else if (obj == kRIVERS) {
            CH2_TRY(pl_ProcessFeatureRivers(pMap, pFeature, d));
        } else if (obj == kDAMCON) {
            OneBorder(d, 0, 0, 1);
            OneFill(d, 8, 1, kSolid);
        }
        break;
    default:
        break;
    }
    // DrawStyle is worked out again from the counts, so the styles set by the rule functions are
    // overridden. A rule that leaves no lines and no fills makes the feature draw nothing.
    const bool lines = d->NumOfLines > 0, fills = d->NumOfAreas > 0;
    d->DrawStyle = lines && fills ? PL_AREA_FILL_AND_BORDER
                   : lines        ? PL_AREA_BORDER_ONLY
                   : fills        ? PL_AREA_FILL_ONLY
                                  : PL_AREA_NOTHING;
    // Night colours come last so that the rule-specific colours are swapped or dimmed too.
    if (Night(pIn))
        NightColours(d);
    return CH2_STATUS_SUCCESS;
}

WL_COLOR plt_GetAreaLayerColor(UCHAR ucLayerCode)
{
    const DrawRow& r = RowOf(ucLayerCode);
    // The raw default-fill colour, or 0 when the layer's row has no fill; no night swap is applied
    // here.
    return r.fill >= 0 && r.fill < kFillRows ? AreaData[r.fill].AreaColor : 0;
}

// ---- Drawing ----

namespace {

// The state for drawing one layer: the feature context is reused for each feature, the graphics
// context is fetched once, and runs counts across the whole layer.
struct LayerWalk {
    PLTK_WINDOWINFO* wl;
    PLT_CONSTDBASE* cdb;
    MAPCONTEXT2* map;
    LAYERCONTEXT2* layer;
    FEATURECONTEXT2 feature;
    GR_CONTEXT* gc;
    SINT runs = 0; // over the whole layer

    // With no checkpoint callback this never stops.
    bool Stop() const { return wl->pCheckpointFunction && wl->pCheckpointFunction(); }

    // The next run of the feature into buf; *pMore false once the feature is done.
    ERRORCODE NextRun(VECTORCONTEXT2* v, MAPDATA2* buf, bool* pMore)
    {
        const PROCESSSTATE2 s = layer->usCurrentState;
        // Runs are read only while the layer state shows a feature retrieved or a buffer full or
        // returned; any other state ends the feature.
        if (s != LAYERSTATE_RETRIVED_FEATURE2 && s != LAYERSTATE_BUFFER_FULL2 && s != LAYERSTATE_BUFFER_RETURNED2) {
            *pMore = false;
            return CH2_STATUS_SUCCESS;
        }
        // The count is cleared before each fetch so that a run never carries over the previous
        // one's points.
        buf->iCount = 0;
        ERRORCODE e = ch2_GetVector(map, layer, &feature, v, buf);
        if (CH2_bIsError(e))
            return e;
        *pMore = true;
        if (++runs % kRunsPerCheckpoint == 0 && Stop())
            return CH2_STATUS_ABORTED;
        return CH2_STATUS_SUCCESS;
    }

    ERRORCODE Rotate(MAPDATA2* buf)
    {
        // With no rotate info a null angle is passed. The buffer holds x, y pairs, so half the
        // count is the number of points.
        const DOUBLE* angle = cdb->pRotateInfo ? &cdb->pRotateInfo->AngleRad : nullptr;
        return plr_RotateVectorialData(wl, angle, buf->iBuf, buf->iCount / 2, TRUE, cdb->OldEyesOn == PL_TOGGLE_ON);
    }

    ERRORCODE Fill(const AREA_LAYER_DATA& d)
    {
        GL_POLYFILL* fill = cdb->pPolyFillDescr;
        // With no poly-fill descriptor nothing is filled and the feature's runs are left unread.
        if (!fill)
            return CH2_STATUS_SUCCESS;
        CH2_TRY(gr_PolyFillStart(fill, nullptr, 1));
        VECTORCONTEXT2 v{};
        MAPDATA2 buf;
        for (;;) {
            bool more;
            CH2_TRY(NextRun(&v, &buf, &more));
            if (!more)
                break;
            // Runs with fewer than two points enclose nothing and are skipped.
            if (buf.iCount > 3) {
                CH2_TRY(Rotate(&buf));
                CH2_TRY(U_POLY_eClipSegment(fill, buf.iBuf, buf.iCount / 2));
            }
        }
        // All runs are clipped into the fill first; only then is the outline processed once and
        // drawn once per fill style, in order, each one over the last.
        CH2_TRY(gr_PolyFillProcess(fill, wl->pCheckpointFunction));
        bool solid = false;
        for (SINT i = 0; i < d.NumOfAreas && i < PL_MAX_STYLES; i++) {
            const AREA_DATA& a = d.AreaData[i];
            plu_PrepareWLForDrawing(gc, 0, 1, a.AreaColor, a.AreaPttrnType, a.AreaPttrnNdx);
            // A style counts as solid when its prepared pattern status is 0.
            solid = solid || gc->nPatternStatus == 0;
            const ERRORCODE e = gr_PolyFillDraw(fill, gc, a.AreaColor, wl->pCheckpointFunction);
            // The context is reset after each style, even when the draw failed.
            plu_ResetWL(gc);
            if (CH2_bIsError(e))
                return e;
        }
        // Solid fills hide what lies below: the mask then tells the uncovered rest.
        if (solid && fill->pInverseMask)
            CH2_TRY(gr_PolyFillAddToInverseMask(fill));
        return CH2_STATUS_SUCCESS;
    }

    ERRORCODE Border(AREA_LAYER_DATA& d)
    {
        VECTORCONTEXT2 v{};
        MAPDATA2 buf;
        for (;;) {
            bool more;
            CH2_TRY(NextRun(&v, &buf, &more));
            if (!more)
                break;
            // Runs with fewer than two values are skipped. Hidden lines are rotated but never
            // drawn, and each visible run is drawn once per border style.
            if (buf.iCount < 2)
                continue;
            CH2_TRY(Rotate(&buf));
            if (v.bIsHiddenLine)
                continue;
            for (SINT i = 0; i < d.NumOfLines && i < PL_MAX_STYLES; i++) {
                CH2_TRY(plr_PrepareWLForDrawingLines(&d.BorderData[i], gc));
                const ERRORCODE e = plur_DrawLineBuffer(gc, &buf);
                if (CH2_bIsError(e)) {
                    plu_ResetWL(gc);
                    return e;
                }
            }
        }
        plu_ResetWL(gc);
        return CH2_STATUS_SUCCESS;
    }

    ERRORCODE Feature(BOOL* pDrgFound)
    {
        const UCHAR code = layer->sLayerInformation.ucLayerCode;
        if (cdb->ChartDetail != PL_DETAILED) {
            BOOL draw = FALSE;
            // Outside full detail a user filter may skip the feature before any presentation work.
            CH2_TRY(pl_ProcessUserChartDetail(map, &feature, code, cdb->ChartDetail, wl, &draw));
            if (!draw)
                return CH2_STATUS_SUCCESS;
        }
        PL_AREA_INPUT in{};
        in.ucLayerCode = code;
        // Only layer 38 gets depth limits; for other layers they stay 0 and DepthColour is never
        // reached.
        if (code == 38) {
            in.slLowerDepth = layer->sLayerInformation.slLimitLower;
            in.slUpperDepth = layer->sLayerInformation.slLimitUpper;
            in.ucUnitOfMeasure = layer->ucUnitOfMeasure;
        }
        in.ucSafetyContour = cdb->ucSafetyContour;
        in.DepthUnit = cdb->DepthUnit;
        in.DispMode = cdb->DispMode;
        in.PortogueseSeabedAreaOn = cdb->PortogueseSeabedAreaOn;
        in.pResource = wl->pResource;
        AREA_LAYER_DATA d;
        CH2_TRY(pl_ProcessAreaData(map, &feature, &in, &d));
        if (d.DrawStyle == PL_AREA_NOTHING)
            return CH2_STATUS_SUCCESS;
        // A border-only dredged area draws nothing here, and any other dredged area loses its
        // borders and is only filled.
        if (feature.sFeatureRecordInfo.ucS57Type == kDRGARE) {
            // Dredged areas are outlined by a pass of their own after the layers.
            *pDrgFound = TRUE;
            if (d.DrawStyle == PL_AREA_BORDER_ONLY)
                return CH2_STATUS_SUCCESS;
            d.NumOfLines = 0;
            d.DrawStyle = PL_AREA_FILL_ONLY;
        }
        if (d.DrawStyle == PL_AREA_FILL_AND_BORDER || d.DrawStyle == PL_AREA_FILL_ONLY) {
            CH2_TRY(Fill(d));
            // Fill has read all the runs, so the state is set back to let NextRun accept the
            // feature again; Border, with a fresh vector context, then reads the runs a second
            // time.
            if (d.DrawStyle == PL_AREA_FILL_AND_BORDER)
                layer->usCurrentState = LAYERSTATE_RETRIVED_FEATURE2;
        }
        if (d.DrawStyle == PL_AREA_FILL_AND_BORDER || d.DrawStyle == PL_AREA_BORDER_ONLY)
            CH2_TRY(Border(d));
        return CH2_STATUS_SUCCESS;
    }
};

} // namespace

ERRORCODE pltr_DrawAreaLayer(PLTK_WINDOWINFO* wl, PLT_CONSTDBASE* cdb, MAPCONTEXT2* pMap, LAYERCONTEXT2* pLayer,
                             BOOL* pDrgAreaFound)
{
    // A layer whose row draws nothing is skipped without reading any features.
    if (RowOf(pLayer->sLayerInformation.ucLayerCode).style == PL_AREA_NOTHING)
        return CH2_STATUS_SUCCESS;
    // Below the map's maximum overview value only the view filter applies; at or above it the zoom
    // filter is added.
    const UINT32 flags = pMap->sMapZoom.iScaling < pMap->sMapHeader.sEnvLim.iMaxOvz
                             ? CH2_FEATURE_FILTER_VIEW
                             : CH2_FEATURE_FILTER_VIEW | CH2_FEATURE_FILTER_ZOOM;
    BOOL drg = FALSE;
    // A null out-pointer is allowed, since the flag then goes to a local.
    BOOL* pDrg = pDrgAreaFound ? pDrgAreaFound : &drg;
    *pDrg = FALSE;
    LayerWalk w{wl, cdb, pMap, pLayer, {}, plur_GetChartAreaGC(wl)};
    for (;;) {
        // An error is returned. Any other status that is not success marks the layer's end.
        const ERRORCODE e = ch2_GetFeature(pMap, pLayer, &w.feature, flags);
        if (CH2_bIsError(e))
            return e;
        if (e != CH2_STATUS_SUCCESS)
            return CH2_STATUS_SUCCESS; // the layer's end
        CH2_TRY(w.Feature(pDrg));
        // The checkpoint is also consulted after every feature, besides every 64 runs inside
        // NextRun.
        if (w.Stop())
            return CH2_STATUS_ABORTED;
    }
}

// ---- Switches ----

void pl_CreekBedsOn(BOOL bOn)
{
    // Any non-zero value is stored as TRUE.
    g_bCreekBeds = bOn ? TRUE : FALSE;
}

BOOL pl_AreCreekBedsOn(void)
{
    return g_bCreekBeds;
}

void pl_NatureOfSeabedOn(BOOL bOn)
{
    // Any non-zero value is stored as TRUE.
    g_bNatureOfSeabed = bOn ? TRUE : FALSE;
}

BOOL pl_IsNatureOfSeabedOn(void)
{
    return g_bNatureOfSeabed;
}
