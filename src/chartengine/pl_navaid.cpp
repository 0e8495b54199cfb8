/*
 * Chooses chart symbols for navigation aids and lights, and draws light sectors. pl_DrawNavaids
 * reads each feature's attributes into NAVAID_DATA or LIGHT_DATA and appends them to the navaid or
 * light group the caller holds. It then picks a symbol through pl_ProcessNavaidBitmaps or
 * pl_ProcessLightBitmaps, which turn type, colours and shape into a Rule and then into a table
 * slot and index. The size class sets which table is used, and it depends on the view range and
 * the large-symbol toggle. The groups keep their members across calls until a feature without the
 * group flag, or pl_FlushNavaidGroups, makes CloseGroup draw every light's sector at that position
 * and empty both groups. A light can only find a host among navaids already added to the group.
 */
#include "chartengine/pl_navaid.h"

#include "chartengine/ch2_attr.h"
#include "chartengine/ctk2r_view.h"
#include "chartengine/pl_point.h"
#include "graphics/gr_art.h"
#include "kernel/l_log.h"

#include <atomic>
#include <cmath>
#include <initializer_list>

namespace {

// S-57 object types.
constexpr UCHAR BCNCAR = 5, BCNISD = 6, BCNLAT = 7, BCNSAW = 8, BCNSPP = 9;
constexpr UCHAR BOYCAR = 11, BOYINB = 12, BOYISD = 13, BOYLAT = 14, BOYSAW = 15, BOYSPP = 16;
constexpr UCHAR BRIDGE = 17, BUISGL = 19, DAYMAR = 40, FOGSIG = 56, LIGHTS = 71, LITFLT = 72, LITVES = 73,
                LNDMRK = 76, MORFAC = 94, OFSPLF = 97, PILPNT = 101, RADLNE = 109, RADRFL = 110, RADSTA = 112,
                RDOSTA = 118, RETRFL = 121, RTPBCN = 124, SLCONS = 131, TOPMAR = 143;
// Attribute codes.
constexpr UINT16 A_BCNSHP = 1, A_BOYSHP = 2, A_CATCAM = 11, A_CATLIT = 35, A_CATRAS = 51, A_COLOUR = 72,
                 A_LITVIS = 102, A_MARSYS = 103, A_SECTR1 = 122, A_SECTR2 = 123, A_TOPSHP = 135, A_VALNMR = 142;
// COLOUR values.
constexpr UCHAR WHITE = 1, BLACK = 2, RED = 3, GREEN = 4, BLUE = 5, YELLOW = 6, GREY = 7, BROWN = 8, AMBER = 9,
                VIOLET = 10, ORANGE = 11;

// Serves both as a Rule index meaning no symbol and, in NoSymbol, as the slot and index of the
// empty result.
constexpr UCHAR NONE = PL_NO_SYMBOL;
constexpr DOUBLE DEG = 0.017453292522222223;
constexpr DOUBLE PI = 3.141592654;
constexpr DOUBLE TWO_PI = 6.283185308;
// Marks a sector limit that was not read; HasLimits tests for it, and DrawSector then draws a full
// circle.
constexpr FLOAT NO_SECTOR = -1.0;

// Line colours of the sectors (palette indices) and the slot-0 line patterns.
constexpr WL_COLOR COL_LIMIT = 8;
// Pattern indices in slot 0: dashed arcs for faint or obscured sectors, and the patterned limit
// beams.
constexpr SINT PAT_OBSCURED = 2, PAT_LIMIT = 4;
constexpr SINT TOOL_PEN = 0, TOOL_BRUSH = 1;

// ---- Symbol tables ----

enum SizeClass { SMALL, NORMAL, LARGE };

struct Table {
    UCHAR slot;
    SINT count;
};

// The hot spots of a slot; the large and point tables are read through the names that
// may be switched.
const PIXELPOS* PivotsOf(UCHAR slot)
{
    // Unknown slots give null, and Pick then leaves the caller's pivot as it was.
    switch (slot) {
    case PL_BMP_OE_POINT: return OE_Pivot_Table_Point;
    case PL_BMP_OE_LIGHTS: return OE_Pivot_Table_Lights;
    case PL_BMP_OE_NAVAIDS: return OE_Pivot_Table_Navaids;
    case PL_BMP_NAVAIDS: return Pivot_Table_Navaids;
    case PL_BMP_POINT: return Pivot_Table_Point;
    case PL_BMP_LIGHTS: return Pivot_Table_Lights;
    case PL_BMP_SM_NAVAIDS: return Pivot_Table_SMNavaids;
    case PL_BMP_OE_NEW_LIGHTS: return OE_Pivot_Table_New_Lights;
    case PL_BMP_SMALL_LIGHTS: return Pivot_Table_Small_Lights;
    default: return nullptr;
    }
}

// Each count is shared by the normal and large variant of a table. An unknown slot counts 0, so
// Pick turns every index in it into no symbol.
SINT CountOf(UCHAR slot)
{
    switch (slot) {
    case PL_BMP_OE_POINT:
    case PL_BMP_POINT: return 54;
    case PL_BMP_OE_LIGHTS:
    case PL_BMP_LIGHTS: return 14;
    case PL_BMP_OE_NAVAIDS:
    case PL_BMP_NAVAIDS: return 179;
    case PL_BMP_SM_NAVAIDS: return 156;
    case PL_BMP_OE_NEW_LIGHTS: return 6;
    case PL_BMP_SMALL_LIGHTS: return 25;
    default: return 0;
    }
}

// Both slot and index are PL_NO_SYMBOL, with a 1 by 1 size.
GBITMAPINFO NoSymbol() { return GBITMAPINFO{NONE, NONE, 1, 1}; }

// Symbol ndx of the slot with its pivot; an index the table does not hold is no symbol.
GBITMAPINFO Pick(UCHAR slot, SINT ndx, PIXELPOS* pPivot)
{
    // An index past the table, for example 179 in the 179-entry navaid table, gives no symbol and
    // leaves *pPivot untouched.
    if (ndx < 0 || ndx >= CountOf(slot))
        return NoSymbol();
    const PIXELPOS* pivots = PivotsOf(slot);
    // The pivot is written only when the caller asked for it and the slot has a pivot table.
    if (pPivot && pivots)
        *pPivot = pivots[ndx];
    return GBITMAPINFO{slot, (U8)ndx, 1, 1};
}

// Small when zoomed out without large symbols, large when zoomed in with them.
bool ReadSizeClass(MAPCONTEXT2* pMap, PL_TOGGLE oldEyes, BOOL bNoRange, SizeClass* pClass)
{
    // With bNoRange the range stays 1.5, above 0.5: SMALL without large symbols, NORMAL with them.
    DOUBLE range = 1.5;
    // A failed range read makes every caller return no symbol.
    if (!bNoRange && CH2_bIsError(ctk2r_GetViewRange(pMap, &range)))
        return false;
    // Worked cases: range 0.3 with large symbols gives LARGE, range 0.3 without them gives NORMAL,
    // and range 2 with them gives NORMAL.
    const bool large = oldEyes == PL_TOGGLE_ON;
    *pClass = (!large && range > 0.5) ? SMALL : (large && range <= 0.5) ? LARGE : NORMAL;
    return true;
}

// ---- Navaid index rules ----

// How the table of a navaid symbol is chosen.
enum TableKind { BY_RANGE, FIXED, POINT_TABLE };

struct Rule {
    // BY_RANGE takes its table from the size class (the small navaid table through SmallIndex,
    // otherwise the normal or large navaid table). FIXED uses the navaid table chosen only by the
    // large-symbol toggle. POINT_TABLE uses the point table chosen the same way.
    TableKind kind;
    SINT ndx; // normal table index; NONE for no symbol
};

// Index in the small navaid table of a normal-table index.
SINT SmallIndex(SINT n)
{
    // Example: 30 maps to 26, but 150 has no small entry and gives NONE, so a small view draws no
    // symbol for it.
    if (n >= 0 && n <= 18)
        return n; // beacons
    if (n == 23)
        return 19; // tower
    if (n >= 24 && n <= 140)
        return n - 4; // buoy families
    if (n == 152)
        return 137; // cairn
    if (n == 157)
        return 138;
    if (n == 158)
        return 139;
    if (n >= 163 && n <= 178)
        return n - 23; // topmarks
    return NONE;
}

struct Colours {
    // Entries that were not read keep the 255 set by EmptyNavaid. n is the attribute's own count,
    // so it can exceed PL_LIST_VALUES.
    UCHAR c[PL_LIST_VALUES];
    SINT n;

    explicit Colours(const NAVAID_DATA* d) : n(d->iNoInList)
    {
        for (SINT i = 0; i < PL_LIST_VALUES; i++)
            c[i] = (UCHAR)d->ulColour[i];
    }
    // Prefix match: for black, yellow, black, Starts({BLACK, YELLOW}) is true but Exactly({BLACK,
    // YELLOW}) is false.
    bool Starts(std::initializer_list<UCHAR> p) const
    {
        if (n < (SINT)p.size())
            return false;
        SINT i = 0;
        for (UCHAR v : p)
            if (c[i++] != v)
                return false;
        return true;
    }
    bool Exactly(std::initializer_list<UCHAR> p) const { return n == (SINT)p.size() && Starts(p); }
    // Reads 255 when no colour was read, which matches none of the colour constants.
    UCHAR First() const { return c[0]; }
};

// Member of a single colour in the buoy families; 0 for a colour without one.
SINT SingleColourMember(UCHAR c)
{
    // The result is added to a family start: a red conical buoy gives 60 + 1 = 61.
    switch (c) {
    case RED: return 1;
    case GREEN: return 2;
    case YELLOW: return 3;
    case BLACK: return 4;
    case BROWN:
    case ORANGE: return 5;
    case GREY: return 6;
    default: return 0;
    }
}

// Family start of a buoy shape; -1 for a shape without one.
constexpr SINT BARREL = 24, CAN = 37, CONICAL = 60, PILLAR = 77, SPHERICAL = 94, SPAR = 111, SUPER = 128;
// Each buoy family holds its members at fixed offsets from its start: single colours 1 to 6,
// lateral patterns 1, 2, 7, 8, 15 and 16, cardinal 9 to 12, isolated danger 13 and safe water 14.
SINT Family(UCHAR boyshp)
{
    switch (boyshp) {
    case 1: return CONICAL;
    case 2: return CAN;
    case 3: return SPHERICAL;
    case 4: return PILLAR;
    case 5:
    case 8: return SPAR;
    case 6: return BARREL;
    case 7: return SUPER;
    default: return -1;
    }
}

// Anything other than one yellow, grey, brown or orange colour falls back to index 4.
SINT BcnsppIndex(const Colours& k)
{
    if (k.n != 1)
        return 4;
    switch (k.First()) {
    case YELLOW: return 3;
    case GREY: return 6;
    case BROWN:
    case ORANGE: return 5;
    default: return 4;
    }
}

// Member of the cardinal colour patterns, exact; 0 for none.
SINT CardinalMember(const Colours& k)
{
    // Only an exact list counts, so black, yellow, black, yellow matches no member and gives 0.
    if (k.Exactly({BLACK, YELLOW}))
        return 9;
    if (k.Exactly({YELLOW, BLACK}))
        return 10;
    if (k.Exactly({BLACK, YELLOW, BLACK}))
        return 11;
    if (k.Exactly({YELLOW, BLACK, YELLOW}))
        return 12;
    return 0;
}

// Member of the lateral colour patterns, exact; 0 for none.
SINT LateralMember(const Colours& k)
{
    if (k.Exactly({RED}))
        return 1;
    if (k.Exactly({GREEN}))
        return 2;
    if (k.Exactly({RED, GREEN}))
        return 15;
    if (k.Exactly({GREEN, RED}))
        return 16;
    if (k.Exactly({RED, GREEN, RED}))
        return 7;
    if (k.Exactly({GREEN, RED, GREEN}))
        return 8;
    return 0;
}

Rule UsRule(UCHAR type, const NAVAID_DATA* d, const Colours& k)
{
    switch (type) {
    // US rules: cardinal beacons always use index 4, and buoys use the FIXED table except cardinal
    // buoys.
    case BCNCAR: return {BY_RANGE, 4};
    case BCNISD: return {BY_RANGE, k.Starts({RED, BLACK, RED}) ? 13 : 4};
    case BCNLAT: {
        const bool red = k.Exactly({RED}) || k.Exactly({RED, GREEN}) || k.Exactly({RED, GREEN, RED});
        const bool green = k.Exactly({GREEN}) || k.Exactly({GREEN, RED}) || k.Exactly({GREEN, RED, GREEN});
        const UCHAR marsys = (UCHAR)d->ulMarsys;
        // Marking systems 1 and 2 select system-specific lateral symbols from the fixed table. Any
        // other value, including an unread 255, goes by range.
        const TableKind kind = (marsys == 1 || marsys == 2) ? FIXED : BY_RANGE;
        if (red)
            return {kind, marsys == 1 ? 19 : marsys == 2 ? 21 : 1};
        if (green)
            return {kind, marsys == 1 ? 22 : marsys == 2 ? 20 : 2};
        // No colours, or more than three, give 4. One to three colours that fit neither lateral
        // set, such as red then white, give no symbol.
        return {kind, (k.n == 0 || k.n > 3) ? 4 : NONE};
    }
    case BCNSAW: return {BY_RANGE, (k.Starts({WHITE, RED}) || k.Starts({RED, WHITE})) ? 14 : 4};
    case BCNSPP: return {BY_RANGE, BcnsppIndex(k)};
    case BOYCAR: return {BY_RANGE, 81};
    case BOYINB: return {FIXED, k.Exactly({RED}) ? 142 : k.Exactly({GREEN}) ? 143 : 141};
    case BOYISD: return {FIXED, 147};
    case BOYLAT:
        // An unread colour list has First() 255 and falls through to 141.
        if (k.First() == RED) {
            if (k.n == 1)
                return {FIXED, 142};
            if (k.n == 2 && k.c[1] == GREEN)
                return {FIXED, 149};
            if (k.Exactly({RED, GREEN, RED}))
                return {FIXED, 145};
        } else if (k.First() == GREEN) {
            if (k.n == 1)
                return {FIXED, 143};
            if (k.n == 2 && k.c[1] == RED)
                return {FIXED, 150};
            if (k.Exactly({GREEN, RED, GREEN}))
                return {FIXED, 146};
        }
        return {FIXED, 141};
    case BOYSAW: return {FIXED, 148};
    case BOYSPP:
        if (k.Exactly({YELLOW}))
            return {FIXED, 144};
        return {FIXED, (k.First() == RED && k.c[1] == GREEN) ? 149 : 141};
    // pl_ProcessNavaidBitmaps sends only beacon and buoy types here, and every one of them is
    // named above.
    default: return {POINT_TABLE, NONE};
    }
}

Rule IntBeaconRule(UCHAR type, const NAVAID_DATA* d, const Colours& k)
{
    const UCHAR bcnshp = (UCHAR)d->ulBcnshp;
    // Without colours, a known beacon shape decides the symbol before the object type does.
    if (k.n == 0) {
        switch (bcnshp) {
        case 1: return {BY_RANGE, 18};
        case 3: return {BY_RANGE, 23};
        case 4: return {BY_RANGE, 17};
        case 6: return {BY_RANGE, 152};
        default: break;
        }
    }
    switch (type) {
    case BCNCAR: {
        SINT ndx = CardinalMember(k);
        // For shapes 5 and 7 the category takes a prefix match. For example, category 1 with
        // black, yellow, black gives 9, where the exact match of CardinalMember would give 11.
        if (bcnshp == 5 || bcnshp == 7) {
            switch ((UCHAR)d->ulCatcam) {
            case 1:
                if (k.Starts({BLACK, YELLOW}))
                    return {BY_RANGE, 9};
                break;
            case 2:
                if (k.Starts({BLACK, YELLOW, BLACK}))
                    return {BY_RANGE, 11};
                break;
            case 3:
                if (k.Starts({YELLOW, BLACK}))
                    return {BY_RANGE, 10};
                break;
            case 4:
                if (k.Starts({YELLOW, BLACK, YELLOW}))
                    return {BY_RANGE, 12};
                break;
            default: break;
            }
        }
        return {BY_RANGE, ndx ? ndx : 4};
    }
    case BCNISD: return {BY_RANGE, 13};
    case BCNLAT: {
        const SINT m = LateralMember(k);
        return {BY_RANGE, m ? m : 4};
    }
    case BCNSAW: return {BY_RANGE, 14};
    // Reached by BCNSPP, the only beacon type not named above.
    default: return {BY_RANGE, BcnsppIndex(k)};
    }
}

// The cardinal member the category asks for when the colours agree with it; 0 when not.
// Conical and can buoys, and the sphere for north, east and south, need the exact count.
SINT CardinalByCategory(UCHAR catcam, UCHAR boyshp, const Colours& k)
{
    // Example: a spherical buoy with category 4 and colours yellow, black, yellow, black still
    // matches by prefix and gives 12. With category 1 it would need exactly black, yellow.
    const bool exact = boyshp == 1 || boyshp == 2 || (boyshp == 3 && catcam != 4);
    auto agrees = [&](std::initializer_list<UCHAR> p) { return exact ? k.Exactly(p) : k.Starts(p); };
    switch (catcam) {
    case 1: return agrees({BLACK, YELLOW}) ? 9 : 0;
    case 2: return agrees({BLACK, YELLOW, BLACK}) ? 11 : 0;
    case 3: return agrees({YELLOW, BLACK}) ? 10 : 0;
    case 4: return agrees({YELLOW, BLACK, YELLOW}) ? 12 : 0;
    default: return 0;
    }
}

Rule IntBuoyRule(UCHAR type, const NAVAID_DATA* d, const Colours& k)
{
    const UCHAR boyshp = (UCHAR)d->ulBoyshp;
    const SINT family = Family(boyshp);
    // No colours with a known shape gives the plain family start. An unknown shape has family -1
    // and continues by type.
    if (k.n == 0 && family >= 0)
        return {BY_RANGE, family};
    switch (type) {
    case BOYCAR: {
        // Example: conical (1), category 1, black then yellow gives 60 + 9 = 69. With no match the
        // result is pillar plus the exact cardinal member, or the plain pillar 77.
        if (boyshp >= 1 && boyshp <= 5) {
            const SINT m = CardinalByCategory((UCHAR)d->ulCatcam, boyshp, k);
            if (m)
                return {BY_RANGE, family + m};
        }
        return {BY_RANGE, PILLAR + CardinalMember(k)};
    }
    case BOYINB: {
        // Can or barrel buoys with one colour use their own rows: red can gives 53 + 1 = 54, green
        // barrel gives 30 + 2 = 32.
        if (k.n == 1 && (boyshp == 2 || boyshp == 6)) {
            const SINT m = SingleColourMember(k.First());
            if (m)
                return {BY_RANGE, (boyshp == 2 ? 53 : 30) + m};
        }
        if (k.n == 1) {
            switch (k.First()) {
            case RED: return {BY_RANGE, 135};
            case GREEN: return {BY_RANGE, 136};
            case YELLOW: return {BY_RANGE, 137};
            case BROWN:
            case ORANGE: return {BY_RANGE, 139};
            case GREY: return {BY_RANGE, 140};
            default: break;
            }
        }
        return {BY_RANGE, 138};
    }
    case BOYISD:
        if ((boyshp == 1 || boyshp == 2 || boyshp == 3 || boyshp == 5) && k.Starts({BLACK, RED, BLACK}))
            return {BY_RANGE, family + 13};
        return {BY_RANGE, PILLAR + 13};
    case BOYLAT: {
        const SINT m = LateralMember(k);
        if (boyshp >= 2 && boyshp <= 5 && m)
            return {BY_RANGE, family + m};
        // Shape 1, other shapes and unmatched colours end here; with no lateral member this is the
        // plain conical 60.
        return {BY_RANGE, CONICAL + m};
    }
    case BOYSAW:
        if ((boyshp == 1 || boyshp == 2 || boyshp == 3 || boyshp == 5) &&
            (k.Starts({WHITE, RED}) || k.Starts({RED, WHITE})))
            return {BY_RANGE, family + 14};
        return {BY_RANGE, PILLAR + 14};
    default: { // BOYSPP
        // Reached by BOYSPP. Without a single known colour it is the plain spar. With an unknown
        // shape the spar family is used, so yellow on a pillar gives 77 + 3 = 80 and with shape 9
        // gives 111 + 3.
        const SINT m = k.n == 1 ? SingleColourMember(k.First()) : 0;
        if (!m)
            return {BY_RANGE, SPAR};
        return {BY_RANGE, ((boyshp >= 1 && boyshp <= 7) ? family : SPAR) + m};
    }
    }
}

// The objects other than beacons and buoys; any not named gets the general point symbol.
Rule OtherRule(UCHAR type, PL_PRESENTATION presentation, const NAVAID_DATA* d, const Colours& k)
{
    const UCHAR topshp = (UCHAR)d->ulTopshp;
    switch (type) {
    case DAYMAR: return {FIXED, topshp == 24 ? 154 : topshp == 25 ? 155 : 153};
    case FOGSIG: return {FIXED, 156};
    case LITFLT: return {BY_RANGE, 157};
    case LITVES: return {BY_RANGE, 158};
    case RADLNE: return {FIXED, NONE};
    case RADRFL: return {FIXED, 159};
    case RADSTA: {
        const UCHAR catras = (UCHAR)d->ulCatras;
        if (catras == 1)
            return {FIXED, 151};
        if (catras == 2)
            return {FIXED, 160};
        // Other radar station categories, including an unread 255, take point-table index 10.
        return {POINT_TABLE, 10};
    }
    case RDOSTA: return {FIXED, 160};
    case RETRFL: return {FIXED, 162};
    case RTPBCN: return {FIXED, 161};
    case TOPMAR: {
        const UCHAR c = k.First();
        switch (topshp) {
        case 4: return {BY_RANGE, 170};
        case 10: return {BY_RANGE, 168};
        case 11: return {BY_RANGE, 167};
        case 13: return {BY_RANGE, 165};
        case 14: return {BY_RANGE, 166};
        default: break;
        }
        // In the US presentation only the five shapes above have a topmark symbol.
        if (presentation == PL_TOGGLE_US)
            return {BY_RANGE, NONE};
        switch (topshp) {
        case 1: return {BY_RANGE, c == RED ? 176 : c == GREEN ? 177 : 163};
        case 2: return {BY_RANGE, 164};
        case 3: return {BY_RANGE, c == RED ? 178 : 169};
        case 5: return {BY_RANGE, c == RED ? 174 : c == GREEN ? 175 : 171};
        case 6: return {BY_RANGE, 172};
        case 7: return {BY_RANGE, 173};
        default: return {BY_RANGE, NONE};
        }
    }
    // Any object not named above gets point-table index 17.
    default: return {POINT_TABLE, 17};
    }
}

// Relies on beacon types being 5 to 9 and buoy types 11 to 16.
bool IsBeacon(UCHAR t) { return t >= BCNCAR && t <= BCNSPP; }
bool IsBuoy(UCHAR t) { return t >= BOYCAR && t <= BOYSPP; }

// ---- Attribute reads ----

// An absent attribute (any soft status) leaves the output alone; an error is answered.
ERRORCODE ReadList(MAPCONTEXT2* pMap, FEATURECONTEXT2* pFeature, UINT16 code, ULONG* pValues, SINT* pCount)
{
    // A soft status, such as an absent attribute, is returned unchanged and leaves the output
    // alone. NAV_TRY lets it pass, so reading continues.
    ATTRIBUTEINFO2 a;
    const ERRORCODE e = ch2_GetSpecificAttribute(pMap, pFeature, &a, code);
    if (e != CH2_STATUS_SUCCESS)
        return e;
    // Values past PL_LIST_VALUES are dropped while *pCount keeps the full count. An attribute of
    // another type leaves everything unchanged.
    if (a.ucAttributeType == CH2_ATTR_LIST) {
        const SINT n = a.uAttributeValue.sList.iNoInList;
        for (SINT i = 0; i < n && i < PL_LIST_VALUES; i++)
            pValues[i] = a.uAttributeValue.sList.ucAttributeListValue[i];
        if (pCount)
            *pCount = n;
    } else if (a.ucAttributeType == CH2_ATTR_ENUM) {
        pValues[0] = a.uAttributeValue.ucEnum;
        if (pCount)
            *pCount = 1;
    }
    return e;
}

ERRORCODE ReadValue(MAPCONTEXT2* pMap, FEATURECONTEXT2* pFeature, UINT16 code, ULONG* pValue)
{
    return ReadList(pMap, pFeature, code, pValue, nullptr);
}

// A float, or success with the reserved "value unknown" status kept for the caller.
ERRORCODE ReadFloat(MAPCONTEXT2* pMap, FEATURECONTEXT2* pFeature, UINT16 code, FLOAT* pValue)
{
    // A soft status, including the reserved one, returns with *pValue untouched. ReadSector tells
    // them apart.
    ATTRIBUTEINFO2 a;
    const ERRORCODE e = ch2_GetSpecificAttribute(pMap, pFeature, &a, code);
    if (e != CH2_STATUS_SUCCESS)
        return e;
    switch (a.ucAttributeType) {
    case CH2_ATTR_FLOAT: *pValue = a.uAttributeValue.fFloat; break;
    case CH2_ATTR_SIGNED: *pValue = a.uAttributeValue.slSignedInteger; break;
    case CH2_ATTR_WORD:
    case CH2_ATTR_UNSIGNED: *pValue = a.uAttributeValue.ulUnsignedInteger; break;
    case CH2_ATTR_ENUM: *pValue = a.uAttributeValue.ucEnum; break;
    default: break;
    }
    return e;
}

// Returns only on errors, so a missing attribute does not stop the reads that follow.
#define NAV_TRY(expr)                                                                                                  \
    do {                                                                                                               \
        const ERRORCODE e_ = (expr);                                                                                   \
        if (CH2_bIsError(e_))                                                                                          \
            return e_;                                                                                                 \
    } while (0)

// 255 marks a value that was not read. It matches no rule value, for example Family(255) is -1.
void EmptyNavaid(NAVAID_DATA* d)
{
    for (ULONG& c : d->ulColour)
        c = 255;
    d->ulCatras = d->ulTopshp = d->ulMarsys = d->ulBoyshp = d->ulBcnshp = d->ulCatcam = 255;
    d->iNoInList = 0;
}

void EmptyLight(LIGHT_DATA* l, SECTOR_DATA* s)
{
    for (SINT i = 0; i < PL_LIST_VALUES; i++)
        l->ulColour[i] = l->ulCatlit[i] = l->ulLitvis[i] = 255;
    // VALNMR 0 stays below the threshold of 15, so a light without a range reads as minor.
    l->fValnmr = 0;
    s->fSectr1 = s->fSectr2 = NO_SECTOR;
    s->bIsSectorPresent = FALSE;
}

ERRORCODE ReadNavaid(MAPCONTEXT2* pMap, FEATURECONTEXT2* pFeature, NAVAID_DATA* d)
{
    EmptyNavaid(d);
    NAV_TRY(ReadList(pMap, pFeature, A_COLOUR, d->ulColour, &d->iNoInList));
    NAV_TRY(ReadValue(pMap, pFeature, A_CATRAS, &d->ulCatras));
    NAV_TRY(ReadValue(pMap, pFeature, A_TOPSHP, &d->ulTopshp));
    NAV_TRY(ReadValue(pMap, pFeature, A_MARSYS, &d->ulMarsys));
    NAV_TRY(ReadValue(pMap, pFeature, A_BOYSHP, &d->ulBoyshp));
    NAV_TRY(ReadValue(pMap, pFeature, A_BCNSHP, &d->ulBcnshp));
    NAV_TRY(ReadValue(pMap, pFeature, A_CATCAM, &d->ulCatcam));
    return CH2_STATUS_SUCCESS;
}

ERRORCODE ReadSector(MAPCONTEXT2* pMap, FEATURECONTEXT2* pFeature, UINT16 code, SECTOR_DATA* s, FLOAT* pValue)
{
    // Both limits share s, so one limit being present marks the whole sector. A reserved value
    // marks it present but keeps the limit at -1, which DrawSector draws as a full circle.
    FLOAT v = NO_SECTOR;
    const ERRORCODE e = ReadFloat(pMap, pFeature, code, &v);
    NAV_TRY(e);
    if (e == CH2_STATUS_SUCCESS) {
        *pValue = v;
        s->bIsSectorPresent = TRUE;
    } else if (e == CH2_STATUS_RESERVED_VALUE_2) {
        s->bIsSectorPresent = TRUE; // a sector of unknown limit
    }
    return CH2_STATUS_SUCCESS;
}

ERRORCODE ReadLight(MAPCONTEXT2* pMap, FEATURECONTEXT2* pFeature, bool sectors, LIGHT_DATA* l, SECTOR_DATA* s)
{
    EmptyLight(l, s);
    NAV_TRY(ReadList(pMap, pFeature, A_COLOUR, l->ulColour, nullptr));
    NAV_TRY(ReadList(pMap, pFeature, A_CATLIT, l->ulCatlit, nullptr));
    NAV_TRY(ReadList(pMap, pFeature, A_LITVIS, l->ulLitvis, nullptr));
    NAV_TRY(ReadFloat(pMap, pFeature, A_VALNMR, &l->fValnmr));
    // With sectors off, bIsSectorPresent stays false. The light then takes the plain light symbol
    // and CloseGroup draws no sector for it.
    if (sectors) {
        NAV_TRY(ReadSector(pMap, pFeature, A_SECTR1, s, &s->fSectr1));
        NAV_TRY(ReadSector(pMap, pFeature, A_SECTR2, s, &s->fSectr2));
    }
    return CH2_STATUS_SUCCESS;
}

// ---- Sectors ----

DOUBLE Width(const SECTOR_DATA& s)
{
    // Degrees clockwise from the first limit: 350 to 10 gives 10 + 360 - 350 = 20, and 10 to 350
    // gives 340.
    return s.fSectr1 > s.fSectr2 ? s.fSectr2 + 360 - s.fSectr1 : s.fSectr2 - s.fSectr1;
}

bool Outside(FLOAT t, const SECTOR_DATA& s)
{
    // A bearing on a limit counts as outside. For the sector 350 to 10 the branch below applies,
    // so 0 is inside and 20 is outside.
    if (s.fSectr1 <= s.fSectr2)
        return t <= s.fSectr1 || t >= s.fSectr2;
    return s.fSectr2 <= t && t <= s.fSectr1;
}

bool Overlap(const SECTOR_DATA& a, const SECTOR_DATA& b)
{
    // Sectors that only share a limit do not overlap. A sector lying wholly inside the other does,
    // because its limits are not outside.
    return !(Outside(a.fSectr1, b) && Outside(a.fSectr2, b) && Outside(b.fSectr1, a) && Outside(b.fSectr2, a));
}

bool HasLimits(const SECTOR_DATA& s) { return s.fSectr1 != NO_SECTOR && s.fSectr2 != NO_SECTOR; }

WL_COLOR SectorColour(UCHAR colour)
{
    switch (colour) {
    case WHITE:
    case YELLOW: return 11;
    case RED: return 9;
    case GREEN: return 10;
    default: return 13;
    }
}

struct Raster {
    // Keeps the first error while letting the later graphics calls run, so the pen and pattern
    // state is still restored.
    ERRORCODE first = CH2_STATUS_SUCCESS;
    void operator()(ERRORCODE e)
    {
        if (CH2_bIsError(e) && first == CH2_STATUS_SUCCESS)
            first = e;
    }
};

// Whether the arc about (x, y) lies wholly off the clip box, with angles the arc takes:
// it would plot nothing, and the beams drawn next reset the pen and pattern phase it
// would leave.
bool ArcOffClip(const GR_CONTEXT* gc, SINT x, SINT y, SINT radius, DOUBLE a1, DOUBLE a2)
{
    // Non-finite or huge angles are passed to gr_DrawArc rather than judged here.
    if (!std::isfinite(a1) || !std::isfinite(a2) || std::fabs(a1) > 1e6 || std::fabs(a2) > 1e6)
        return false; // left to the arc to refuse
    // The reach is widened by the largest pen size, so a thick stroke just beyond the radius still
    // counts as on the box.
    const S64 reach = (S64)radius + GR_MAX_PIXEL_SIZE;
    const GL_BOX& c = gc->sClip;
    return (S64)x + reach < c.xmin || (S64)x - reach > c.xmax || (S64)y + reach < c.ymin || (S64)y - reach > c.ymax;
}

ERRORCODE DrawSector(GR_CONTEXT* gc, SINT x, SINT y, DOUBLE dRotation, const LIGHT_GROUPDATA* g, SINT i)
{
    const SECTOR_DATA& s = g->sSectorData[i];
    const LIGHT_DATA& l = g->sLightData[i];
    // Each limit becomes -(90 + limit) degrees in radians plus the rotation. A limit of 0 with no
    // rotation gives -pi/2.
    const DOUBLE a1 = dRotation + (-90 - (DOUBLE)s.fSectr1) * DEG;
    const DOUBLE a2 = dRotation + (-90 - (DOUBLE)s.fSectr2) * DEG;
    Raster r;
    const UCHAR litvis = (UCHAR)l.ulLitvis[0];
    if (litvis == 3 || litvis == 7 || litvis == 8) { // faint, obscured: dashed
        r(gr_SetColor(gc, COL_LIMIT));
        r(gr_SetDrawingTool(gc, TOOL_BRUSH));
        r(gr_SetPixelSize(gc, 1));
        r(gr_SetPatternType(gc, 0));
        r(gr_SetPatternIndex(gc, PAT_OBSCURED));
        r(gr_SetPatternStatus(gc, GR_PATTERN_ON));
        r(gr_ResetPattern(gc));
    } else {
        r(gr_SetColor(gc, SectorColour((UCHAR)l.ulColour[0])));
        r(gr_SetDrawingTool(gc, TOOL_BRUSH));
        r(gr_SetPixelSize(gc, 2));
        r(gr_SetPatternStatus(gc, GR_PATTERN_OFF));
    }
    r(gr_SetAbsPenPos(gc, x, y));
    // Equal or unknown limits draw a radius-30 circle in two halves, with the pen moved back to
    // the centre between them.
    if (s.fSectr1 == s.fSectr2 || !HasLimits(s)) {
        r(gr_DrawArc(gc, 0, 0, 0, PI, 30));
        r(gr_SetAbsPenPos(gc, x, y));
        r(gr_DrawArc(gc, 0, 0, PI, TWO_PI, 30));
    } else {
        // A sector overlapped by a wider sector of the same group is drawn at radius 90 so it
        // stands outside the wider one. Example: with 0 to 90 and 45 to 180, the 90-wide sector
        // gets 90 and the 135-wide one keeps 60.
        SINT radius = 60;
        const DOUBLE w = Width(s);
        // Only lights stored so far in the group are compared.
        for (SINT j = 0; j <= g->iIndex && j < PL_GROUP_MEMBERS; j++) {
            const SECTOR_DATA& o = g->sSectorData[j];
            if (j != i && HasLimits(o) && Width(o) > w && Overlap(s, o)) {
                radius = 90;
                break;
            }
        }
        if (!ArcOffClip(gc, x, y, radius, a1, a2))
            r(gr_DrawArc(gc, 0, 0, a2, a1, radius));
        // Both limit beams are drawn even when the arc was skipped.
        r(plr_DrawOrientedBeam(gc, x, y, &a2));
        r(plr_DrawOrientedBeam(gc, x, y, &a1));
    }
    // Leaves the pen tool with the pattern off for whatever draws next.
    r(gr_SetDrawingTool(gc, TOOL_PEN));
    r(gr_SetPatternStatus(gc, GR_PATTERN_OFF));
    return r.first;
}

// Draws the sectors of the group's lights, then empties both groups.
ERRORCODE CloseGroup(GR_CONTEXT* gc, SINT x, SINT y, DOUBLE dRotation, NAVAID_GROUPDATA* pNavaids,
                     LIGHT_GROUPDATA* pLights)
{
    ERRORCODE status = CH2_STATUS_SUCCESS;
    // The first error stops the remaining sectors, but both groups are still emptied.
    for (SINT i = 0; i <= pLights->iIndex && i < PL_GROUP_MEMBERS; i++) {
        if (!pLights->sSectorData[i].bIsSectorPresent)
            continue;
        const ERRORCODE e = DrawSector(gc, x, y, dRotation, pLights, i);
        if (CH2_bIsError(e)) {
            status = e;
            break;
        }
    }
    pl_EmptyLightGroup(pLights);
    pl_EmptyNavaidGroup(pNavaids);
    return status;
}

void LogGroupFull(UCHAR ucType)
{
    // Logs once per process; later overflows are silent. Members beyond capacity still get a
    // symbol but are not stored, so their sectors are never drawn.
    static std::atomic<bool> logged{false};
    if (!logged.exchange(true))
        log_me("[%d]%s: navaid group past %d members at object type %u, later members not grouped", __LINE__,
               __func__, (int)PL_GROUP_MEMBERS, (unsigned)ucType);
}

// Whether a navaid of the group can carry the light's symbol.
bool HostFound(const NAVAID_GROUPDATA* g, PL_PRESENTATION presentation)
{
    for (SINT i = 0; i <= g->iIndex && i < PL_GROUP_MEMBERS; i++) {
        const UCHAR t = g->ucObjtype[i];
        // INT accepts any beacon or buoy as host. Other presentations accept only buoy types from
        // BOYINB to BOYSPP.
        if (presentation == PL_TOGGLE_INT ? (IsBeacon(t) || IsBuoy(t)) : (t >= BOYINB && t <= BOYSPP))
            return true;
    }
    return false;
}

UCHAR ColourOffset(ULONG firstColour)
{
    // Added to a base index: red 1, green 2, yellow 3, and 0 for every other or unread colour.
    switch ((UCHAR)firstColour) {
    case RED: return 1;
    case GREEN: return 2;
    case YELLOW: return 3;
    default: return 0;
    }
}

// The symbol of a light whose sector is drawn.
GBITMAPINFO SectorLightSymbol(MAPCONTEXT2* pMap, bool host, PIXELPOS* pPivot, PL_PRESENTATION presentation,
                              PL_TOGGLE oldEyes, BOOL bNoRange)
{
    const UCHAR point = oldEyes == PL_TOGGLE_ON ? PL_BMP_OE_POINT : PL_BMP_POINT;
    // Outside INT the sector light uses point symbol 52, and with a host in INT it uses 53,
    // whatever the size class.
    if (presentation != PL_TOGGLE_INT)
        return Pick(point, 52, pPivot);
    if (host)
        return Pick(point, 53, pPivot);
    SizeClass size;
    if (!ReadSizeClass(pMap, oldEyes, bNoRange, &size))
        return NoSymbol();
    if (size == SMALL)
        return Pick(PL_BMP_SMALL_LIGHTS, 4, pPivot);
    if (size == LARGE)
        return Pick(PL_BMP_OE_NEW_LIGHTS, 0, pPivot); // the plain lighthouse
    return Pick(PL_BMP_SMALL_LIGHTS, 12, pPivot);
}

bool IsStructure(UCHAR t)
{
    switch (t) {
    case BRIDGE:
    case BUISGL:
    case DAYMAR:
    case LITFLT:
    case LITVES:
    case LNDMRK:
    case MORFAC:
    case OFSPLF:
    case PILPNT:
    case SLCONS: return true;
    default: return IsBeacon(t) || IsBuoy(t);
    }
}

} // namespace

GBITMAPINFO pl_ProcessNavaidBitmaps(MAPCONTEXT2* pMap, UCHAR ucObjectType, const NAVAID_DATA* pData,
                                    PIXELPOS* pPivot, PL_PRESENTATION presentation, PL_TOGGLE oldEyes)
{
    // The size class is read even when the rule ends up not using it, so a failed range read still
    // gives no symbol.
    SizeClass size;
    if (!ReadSizeClass(pMap, oldEyes, FALSE, &size))
        return NoSymbol();
    // Any presentation other than US or INT gets no symbol.
    if (presentation != PL_TOGGLE_US && presentation != PL_TOGGLE_INT)
        return NoSymbol();
    const Colours k(pData);
    Rule rule;
    if (!IsBeacon(ucObjectType) && !IsBuoy(ucObjectType))
        rule = OtherRule(ucObjectType, presentation, pData, k);
    else if (presentation == PL_TOGGLE_US)
        rule = UsRule(ucObjectType, pData, k);
    else if (IsBeacon(ucObjectType))
        rule = IntBeaconRule(ucObjectType, pData, k);
    else
        rule = IntBuoyRule(ucObjectType, pData, k);
    if (rule.ndx == NONE)
        return NoSymbol();
    const bool large = oldEyes == PL_TOGGLE_ON;
    switch (rule.kind) {
    case POINT_TABLE: return Pick(large ? PL_BMP_OE_POINT : PL_BMP_POINT, rule.ndx, pPivot);
    case FIXED: return Pick(large ? PL_BMP_OE_NAVAIDS : PL_BMP_NAVAIDS, rule.ndx, pPivot);
    default:
        // Example: a BY_RANGE rule 30 in a small view picks index 26 of the small navaid table.
        if (size == SMALL)
            return Pick(PL_BMP_SM_NAVAIDS, SmallIndex(rule.ndx), pPivot);
        return Pick(size == LARGE ? PL_BMP_OE_NAVAIDS : PL_BMP_NAVAIDS, rule.ndx, pPivot);
    }
}

GBITMAPINFO pl_ProcessLightBitmaps(MAPCONTEXT2* pMap, UCHAR ucHost, const LIGHT_DATA* pLight, PIXELPOS* pPivot,
                                   PL_PRESENTATION presentation, PL_TOGGLE oldEyes, BOOL bNoRange)
{
    SizeClass size;
    if (!ReadSizeClass(pMap, oldEyes, bNoRange, &size))
        return NoSymbol();
    const UCHAR k = ColourOffset(pLight->ulColour[0]);
    const UCHAR catlit = (UCHAR)pLight->ulCatlit[0];
    const UCHAR lights = oldEyes == PL_TOGGLE_ON ? PL_BMP_OE_LIGHTS : PL_BMP_LIGHTS;
    const bool us = presentation == PL_TOGGLE_US;
    const bool structure = IsStructure(ucHost);
    // Special light categories take their own symbol only in US or when the host is not a
    // structure.
    if (us || !structure) {
        if (catlit == 8 || catlit == 11)
            return Pick(lights, 0, pPivot); // floodlight, strip mark
        if (catlit == 9)
            return Pick(lights, 9, pPivot); // strip light
    }
    // pl_DrawNavaids passes BOYSPP as the host whenever HostFound succeeds, so in US a hosted red
    // light picks index 11.
    if (us && ucHost >= BOYINB && ucHost <= BOYSPP)
        return Pick(lights, 10 + k, pPivot); // ring round the buoy
    if (us || structure) {
        if (size == SMALL)
            return Pick(PL_BMP_SMALL_LIGHTS, k, pPivot);
        return Pick(size == LARGE ? PL_BMP_OE_LIGHTS : PL_BMP_LIGHTS, 1 + k, pPivot);
    }
    if (size == LARGE)
        return Pick(PL_BMP_OE_NEW_LIGHTS, 1 + k, pPivot); // lighthouse with the light's flare
    // Example in INT with no structure: a green light of range 20 in a normal view picks 13 + 2 =
    // 15, and of range 5 picks 17 + 2 = 19.
    const bool major = pLight->fValnmr >= 15;
    if (size == SMALL)
        return Pick(PL_BMP_SMALL_LIGHTS, (major ? 5 : 21) + k, pPivot);
    return Pick(PL_BMP_SMALL_LIGHTS, (major ? 13 : 17) + k, pPivot);
}

ERRORCODE pl_DrawNavaidGroup(MAPCONTEXT2* pMap, GBITMAPINFO* pSymbol, PIXELPOS* pPivot, UCHAR ucObjectType,
                             const NAVAID_DATA* pData, const UCHAR* /*pText*/, PL_PRESENTATION presentation,
                             PL_TOGGLE oldEyes)
{
    *pSymbol = pl_ProcessNavaidBitmaps(pMap, ucObjectType, pData, pPivot, presentation, oldEyes);
    // Always succeeds; a symbol that cannot be chosen comes back as the no-symbol value.
    return CH2_STATUS_SUCCESS;
}

ERRORCODE pl_DrawLightGroup(MAPCONTEXT2* pMap, GBITMAPINFO* pSymbol, PIXELPOS* pPivot, UCHAR ucHost,
                            const LIGHT_DATA* pLight, const UCHAR* /*pText*/, PL_PRESENTATION presentation,
                            PL_TOGGLE oldEyes, BOOL bNoRange)
{
    *pSymbol = pl_ProcessLightBitmaps(pMap, ucHost, pLight, pPivot, presentation, oldEyes, bNoRange);
    return CH2_STATUS_SUCCESS;
}

ERRORCODE pl_DrawNavaids(MAPCONTEXT2* pMap, FEATURECONTEXT2* pFeature, GR_CONTEXT* gc, GBITMAPINFO* pSymbol,
                         PIXELPOS* pPivot, SINT x, SINT y, DOUBLE dRotation, UCHAR* /*pText*/, PL_TOGGLE lightSectors,
                         PL_PRESENTATION presentation, NAVAID_GROUPDATA* pNavaids, LIGHT_GROUPDATA* pLights,
                         PL_TOGGLE oldEyes, BOOL bNoRange)
{
    const UCHAR type = pFeature->sFeatureRecordInfo.ucS57Type;
    if (type == LIGHTS) {
        LIGHT_DATA light;
        SECTOR_DATA sector;
        NAV_TRY(ReadLight(pMap, pFeature, lightSectors == PL_TOGGLE_ON, &light, &sector));
        // iIndex is -1 for an empty group, which pl_FlushNavaidGroups tests.
        const SINT index = pLights->iIndex + 1;
        if (index < PL_GROUP_MEMBERS) {
            pLights->sLightData[index] = light;
            pLights->sSectorData[index] = sector;
            pLights->iIndex = index;
        } else {
            LogGroupFull(type);
        }
        // Without a host, 0 is passed, which IsStructure rejects, so the light follows the rules
        // for lights off structures.
        const bool host = HostFound(pNavaids, presentation);
        if (sector.bIsSectorPresent)
            *pSymbol = SectorLightSymbol(pMap, host, pPivot, presentation, oldEyes, bNoRange);
        else
            pl_DrawLightGroup(pMap, pSymbol, pPivot, host ? BOYSPP : 0, &light, nullptr, presentation, oldEyes,
                              bNoRange);
    } else {
        NAVAID_DATA data;
        NAV_TRY(ReadNavaid(pMap, pFeature, &data));
        const SINT index = pNavaids->iIndex + 1;
        if (index < PL_GROUP_MEMBERS) {
            pNavaids->ucObjtype[index] = type;
            pNavaids->sNavaidData[index] = data;
            pNavaids->iIndex = index;
        } else {
            LogGroupFull(type);
        }
        pl_DrawNavaidGroup(pMap, pSymbol, pPivot, type, &data, nullptr, presentation, oldEyes);
    }
    // While the group flag is set, sectors wait for the group's last member.
    if (pFeature->sFeatureRecordInfo.bGroupFlag)
        return CH2_STATUS_SUCCESS; // more members follow
    // Sectors are drawn about this member's x, y and rotation.
    return CloseGroup(gc, x, y, dRotation, pNavaids, pLights);
}

ERRORCODE pl_DrawNavaidsPoint(MAPCONTEXT2* pMap, FEATURECONTEXT2* pFeature, GR_CONTEXT* gc, GBITMAPINFO* pSymbol,
                              PIXELPOS* pPivot, SINT x, SINT y, DOUBLE dRotation, UCHAR* pText,
                              PL_TOGGLE lightSectors, PL_PRESENTATION presentation, NAVAID_GROUPDATA* pNavaids,
                              LIGHT_GROUPDATA* pLights, PL_TOGGLE oldEyes)
{
    // Range is always read here, never fixed.
    return pl_DrawNavaids(pMap, pFeature, gc, pSymbol, pPivot, x, y, dRotation, pText, lightSectors, presentation,
                          pNavaids, pLights, oldEyes, FALSE);
}

ERRORCODE pl_FlushNavaidGroups(GR_CONTEXT* gc, SINT x, SINT y, DOUBLE dRotation, NAVAID_GROUPDATA* pNavaids,
                               LIGHT_GROUPDATA* pLights)
{
    // An empty pair of groups draws nothing and is left as it is.
    if (pNavaids->iIndex < 0 && pLights->iIndex < 0)
        return CH2_STATUS_SUCCESS;
    return CloseGroup(gc, x, y, dRotation, pNavaids, pLights);
}

ERRORCODE plr_DrawOrientedBeam(GR_CONTEXT* gc, SINT x, SINT y, const DOUBLE* pAngle)
{
    // The beam starts 5 pixels out and runs 140 further, truncated to whole pixels. Angle 0 goes
    // from x + 5 to x + 145 on row y. The graphics statuses are not checked, and the pattern is
    // left off.
    const DOUBLE c = std::cos(*pAngle), s = std::sin(*pAngle);
    gr_SetDrawingTool(gc, TOOL_PEN);
    gr_SetColor(gc, COL_LIMIT);
    gr_SetPatternType(gc, 0);
    gr_SetPatternIndex(gc, PAT_LIMIT);
    gr_SetPatternStatus(gc, GR_PATTERN_ON);
    gr_ResetPattern(gc);
    gr_SetAbsPenPos(gc, x, y);
    gr_SetRelPenPos(gc, (SINT)std::trunc(5 * c), (SINT)std::trunc(5 * s));
    gr_DrawRelLine(gc, (SINT)std::trunc(140 * c), (SINT)std::trunc(140 * s));
    gr_SetPatternStatus(gc, GR_PATTERN_OFF);
    return CH2_STATUS_SUCCESS;
}
