/*
 * Turns a detail level or the user's 32-bit layer mask ("SLAY") into the two byte lists the chart
 * engine reads: engine group numbers ended by 0xFF, and layer codes ended by 0. Each detail level,
 * and each row of the custom table, names null-ended arrays of code lists, which AddAll appends in
 * order through T_CHART_LAYERS_vAddToLists into two static buffers. T_CHART_LAYERS_vSetupLayers
 * rebuilds only when the token changes or s_bListUpdateRequired is set; layer changes, default
 * writes and the declutter build set that flag. Mask bit n belongs to row n, which also holds the
 * row's "JLnn" item, its menu selector and, for rows 16 and 17, an engine area switch.
 */
#include "chart/t_chart_layer.h"

#include <string.h>

#include "chart/t_chart_readb.h"
#include "chartengine/pl_area.h"
#include "core/h_database.h"
#include "core/h_items.h"
#include "core/u_lang_texts.h"
#include "core/u_menu_ids.h"
#include "core/u_model.h"
#include "ui/u_menu.h"

namespace {

// Vendor code lists: byte 0 the engine's group number, then the layer codes
// of the card's layer records, ended by 0.
const UCHAR nv_g_ISOLATED_DANGERS[] = {1, 144, 145, 146, 96, 97, 98, 136, 137, 138, 124, 93, 92, 94, 45, 46, 0};
const UCHAR nv_g_NAVIGABLE_CANALS[] = {2, 173, 174, 0};
const UCHAR nv_g_BOUNDARIES[] = {3, 181, 182, 148, 149, 150, 0};
const UCHAR nv_g_DRYING_LINES[] = {4, 37, 38, 0};
const UCHAR nv_g_COASTLINE[] = {5, 60, 61, 62, 16, 58, 0};
const UCHAR nv_g_BRIDGES_OVH[] = {6, 25, 26, 100, 101, 102, 32, 33, 34, 65, 66, 0};
const UCHAR nv_g_NAVAIDS[] = {7, 88, 89, 90, 28, 68, 69, 70, 176, 42, 41, 178, 0};
const UCHAR nv_g_ROUTING_SYSTEMS[] = {9, 148, 149, 150, 192, 0};
const UCHAR nv_g_RECOM_ROUTES[] = {10, 148, 149, 150, 0};
const UCHAR nv_g_CONSP_FEAT[] = {11, 20, 22, 132, 0};
const UCHAR nv_g_ANCHORAGE_AREAS[] = {13, 12, 13, 14, 0};
const UCHAR nv_g_ANCHPROHIB_AREA[] = {14, 12, 13, 14, 0};
const UCHAR nv_g_RESTRICTED_AREA[] = {15, 116, 117, 118, 168, 169, 170, 157, 158, 0};
// Only a group number: T_CHART_LAYERS_vAddToLists writes 16 to the group list, and its layer loop
// stops at once on the 0, so no layer codes are added.
const UCHAR nv_g_REGULATED_AREA[] = {16, 0};
const UCHAR nv_g_MILITARY_PRACTICE[] = {17, 80, 82, 0};
const UCHAR nv_g_INTERN_BOUNDARIES[] = {18, 9, 10, 0};
const UCHAR nv_g_NATURE_OF_SEABED[] = {19, 84, 85, 86, 0};
const UCHAR nv_g_OTHER_ELEMENTS[] = {20, 188, 190, 25, 26, 104, 105, 106, 128, 130, 0};
const UCHAR nv_g_ELEVATION_PEAK[] = {21, 112, 0};
const UCHAR nv_g_SKI_TRAILS[] = {22, 148, 149, 150, 121, 196, 0};
const UCHAR nv_g_OTHER_TRAILS[] = {23, 148, 149, 150, 121, 0};
const UCHAR nv_g_SKI_LIFTS[] = {24, 25, 26, 0};
const UCHAR nv_g_SKI_POI[] = {25, 0};
const UCHAR nv_g_OTHER_POI[] = {26, 48, 64, 152, 160, 184, 185, 186, 0};
const UCHAR nv_g_ROADS[] = {27, 120, 121, 109, 0};
const UCHAR nv_g_LAND_COVERAGE[] = {28, 181, 182, 80, 82, 84, 85, 86, 164, 165, 166, 124, 117, 0};
const UCHAR nv_g_HYDROGRAPHY[] = {29, 173, 174, 172, 56, 58, 49, 50, 0};
const UCHAR nv_g_HIKING_TRAILS[] = {30, 0};
const UCHAR nv_g_LIFTS[] = {31, 0};
const UCHAR nv_g_OUTDOOR_POI[] = {32, 0};

// A null-ended array of code lists; AddAll stops at the first nullptr, so every table of this type
// must end with one.
typedef const UCHAR* const CODE_LISTS[];

// Fixed detail levels, appended in this order.
CODE_LISTS s_pChartNavigationGroups = {
    nv_g_ANCHORAGE_AREAS, nv_g_ANCHPROHIB_AREA, nv_g_MILITARY_PRACTICE, nv_g_NAVAIDS,
    nv_g_BRIDGES_OVH,     nv_g_BOUNDARIES,      nv_g_RECOM_ROUTES,     nv_g_ROUTING_SYSTEMS,
    nv_g_COASTLINE,       nv_g_ISOLATED_DANGERS, nv_g_RESTRICTED_AREA, nv_g_OTHER_ELEMENTS,
    nullptr};
// Appended in this order with no check for repeats, so shared codes such as 148, 149 and 150
// (boundaries, recommended routes, routing systems) go into the layer list once for each group
// that holds them.
CODE_LISTS s_pChartUnderwaterGroups = {
    nv_g_HYDROGRAPHY,     nv_g_OTHER_POI,       nv_g_LAND_COVERAGE,    nv_g_DRYING_LINES,
    nv_g_NAVIGABLE_CANALS, nv_g_ANCHORAGE_AREAS, nv_g_ANCHPROHIB_AREA, nv_g_MILITARY_PRACTICE,
    nv_g_NAVAIDS,         nv_g_BRIDGES_OVH,     nv_g_BOUNDARIES,       nv_g_RECOM_ROUTES,
    nv_g_ROUTING_SYSTEMS, nv_g_COASTLINE,       nv_g_ISOLATED_DANGERS, nv_g_RESTRICTED_AREA,
    nv_g_OTHER_ELEMENTS,  nullptr};
CODE_LISTS s_pChartBasicGroups = {nv_g_COASTLINE, nv_g_ISOLATED_DANGERS, nv_g_RESTRICTED_AREA,
                                  nv_g_OTHER_ELEMENTS, nullptr};
CODE_LISTS s_pChartDeclutterGroups = {nv_g_COASTLINE, nullptr};

// The user's groups, one per row of s_sDvkLayerGroups.
CODE_LISTS dvk_grps_isolated_dangers = {nv_g_ISOLATED_DANGERS, nullptr};
CODE_LISTS dvk_grps_navigable_canals = {nv_g_NAVIGABLE_CANALS, nullptr};
CODE_LISTS dvk_grps_boundaries = {nv_g_BOUNDARIES, nullptr};
CODE_LISTS dvk_grps_drying_lines = {nv_g_DRYING_LINES, nullptr};
CODE_LISTS dvk_grps_coastline = {nv_g_COASTLINE, nullptr};
CODE_LISTS dvk_grps_bridges = {nv_g_BRIDGES_OVH, nullptr};
CODE_LISTS dvk_grps_navaids = {nv_g_NAVAIDS, nullptr};
CODE_LISTS dvk_grps_routing_systems = {nv_g_ROUTING_SYSTEMS, nullptr};
CODE_LISTS dvk_grps_recom_routes = {nv_g_RECOM_ROUTES, nullptr};
CODE_LISTS dvk_grps_consp_features = {nv_g_CONSP_FEAT, nullptr};
CODE_LISTS dvk_grps_anchorage_areas = {nv_g_ANCHORAGE_AREAS, nullptr};
CODE_LISTS dvk_grps_anchorage_prohibited = {nv_g_ANCHPROHIB_AREA, nullptr};
CODE_LISTS dvk_grps_restricted_area = {nv_g_RESTRICTED_AREA, nullptr};
CODE_LISTS dvk_grps_regulated_area = {nv_g_REGULATED_AREA, nullptr};
CODE_LISTS dvk_grps_military_practice = {nv_g_MILITARY_PRACTICE, nullptr};
CODE_LISTS dvk_grps_internal_boundaries = {nv_g_INTERN_BOUNDARIES, nullptr};
CODE_LISTS dvk_grps_creek_beds = {nullptr}; // engine switch only
CODE_LISTS dvk_grps_nature_of_seabed = {nullptr}; // engine switch only
CODE_LISTS dvk_grps_other_elements = {nv_g_OTHER_ELEMENTS, nullptr};
CODE_LISTS dvk_grps_elevation_peak = {nv_g_ELEVATION_PEAK, nullptr};
CODE_LISTS dvk_grps_ski = {nv_g_SKI_TRAILS, nv_g_SKI_LIFTS, nv_g_SKI_POI, nv_g_LIFTS, nullptr};
CODE_LISTS dvk_grps_trails = {nv_g_OTHER_TRAILS, nv_g_HIKING_TRAILS, nullptr};
CODE_LISTS dvk_grps_other_poi = {nv_g_OTHER_POI, nullptr};
CODE_LISTS dvk_grps_roads = {nv_g_ROADS, nullptr};
CODE_LISTS dvk_grps_land_coverage = {nv_g_LAND_COVERAGE, nullptr};
CODE_LISTS dvk_grps_hydrography = {nv_g_HYDROGRAPHY, nullptr};
CODE_LISTS dvk_grps_outdoor_poi = {nv_g_OUTDOOR_POI, nullptr};
CODE_LISTS dvk_grps_seabed_codes = {nv_g_NATURE_OF_SEABED, nullptr};

// One custom layer group. In the table below, the mask bit of row n is 1 << n, the feature control
// is JLn, and pu8DvkGroups is a CODE_LISTS that AddAll walks.
typedef struct tag_DVK_GROUP_INFO {
    U8 u8DvkGroupNumber;
    const UCHAR* const* pu8DvkGroups;
    FOURCHARID fcidFeatureControl;
    U32 u32FeatureMask;
    MENU_TEXT pTitle; // NULL: no menu selector
} DVK_GROUP_INFO;

// These must match the table rows whose bits DriveEngineSwitch turns into engine calls; moving
// those rows means changing these values.
constexpr U32 ROW_CREEK_BEDS = 16;
constexpr U32 ROW_NATURE_OF_SEABED = 17;
// The menu loop covers rows 0 to 26. Row 27, the seabed codes, still has its bit in "SLAY", its
// "JLnn" item and its subscription.
constexpr U32 MENU_ROWS = 27; // the last row has no selector

const DVK_GROUP_INFO s_sDvkLayerGroups[T_CHART_LAYER_GROUP_ROWS] = {
    {0, dvk_grps_isolated_dangers, FCID_JL00, 0x1u, &Isolated_Dangers},
    {1, dvk_grps_navigable_canals, FCID_JL01, 0x2u, &Navigable_Canals},
    {2, dvk_grps_boundaries, FCID_JL02, 0x4u, &Boundaries},
    {3, dvk_grps_drying_lines, FCID_JL03, 0x8u, &Drying_Lines},
    {4, dvk_grps_coastline, FCID_JL04, 0x10u, &Coastline},
    {5, dvk_grps_bridges, FCID_JL05, 0x20u, &Bridges},
    {6, dvk_grps_navaids, FCID_JL06, 0x40u, &Navaids},
    {7, dvk_grps_routing_systems, FCID_JL07, 0x80u, &Routing_Systems},
    {8, dvk_grps_recom_routes, FCID_JL08, 0x100u, &Recom_Routes},
    {9, dvk_grps_consp_features, FCID_JL09, 0x200u, &Consp_Features},
    {10, dvk_grps_anchorage_areas, FCID_JL10, 0x400u, &Anchorage_Areas},
    {11, dvk_grps_anchorage_prohibited, FCID_JL11, 0x800u, &Anchorage_Prohibited},
    {12, dvk_grps_restricted_area, FCID_JL12, 0x1000u, &Restricted_Area},
    {13, dvk_grps_regulated_area, FCID_JL13, 0x2000u, &Regulated_Area},
    {14, dvk_grps_military_practice, FCID_JL14, 0x4000u, &Military_Practice},
    {15, dvk_grps_internal_boundaries, FCID_JL15, 0x8000u, &Internal_Boundaries},
    {16, dvk_grps_creek_beds, FCID_JL16, 0x10000u, &Creek_Beds},
    {17, dvk_grps_nature_of_seabed, FCID_JL17, 0x20000u, &Nature_Of_Seabed},
    {18, dvk_grps_other_elements, FCID_JL18, 0x40000u, &Other_Elements},
    {19, dvk_grps_elevation_peak, FCID_JL19, 0x80000u, &Elevation_Peak},
    {20, dvk_grps_ski, FCID_JL20, 0x100000u, &Ski},
    {21, dvk_grps_trails, FCID_JL21, 0x200000u, &Trails},
    {22, dvk_grps_other_poi, FCID_JL22, 0x400000u, &Other_POI},
    {23, dvk_grps_roads, FCID_JL23, 0x800000u, &Roads},
    {24, dvk_grps_land_coverage, FCID_JL24, 0x1000000u, &Land_Coverage},
    {25, dvk_grps_hydrography, FCID_JL25, 0x2000000u, &Hydrography},
    {26, dvk_grps_outdoor_poi, FCID_JL26, 0x4000000u, &Outdoor_POI},
    {27, dvk_grps_seabed_codes, FCID_JL27, 0x8000000u, nullptr},
};

const MENU_TEXT s_aCustomSubMenu[] = {&Custom_Chart_Layers};
const MENU_TEXT s_aOffOn[] = {&Off, &On};
const U32 s_aOffOnValues[] = {0, 1};

// Chart selection ("SCSL") and card kind ("CSL0") values read here.
constexpr U32 CHART_SELECT_AUTO_VALUE = 0;
// Compared with "SCSL" in T_CHART_LAYER_bIsCustomNeeded; any selection not listed here makes it
// return TRUE.
constexpr U32 CHART_SELECT_CHART_VALUE = 2;
constexpr U32 CHART_SELECT_FISHNCHIP_VALUE = 3;
// Also stands in when "CSL0" cannot be read, so an unread card kind counts as no known card (kind
// <= 0).
constexpr S32 CARD_KIND_UNKNOWN = -1;

// Empty lists before the first build: the engine finds its end marks.
UCHAR s_u8RudirarasGroups[T_CHART_LAYER_GROUP_BYTES] = {
    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
// Static storage starts at zero, so before the first build the layer list is already empty: its
// first byte is the 0 end mark.
UCHAR s_u8RudirarasLayers[T_CHART_LAYER_LAYER_BYTES];
// Each list of lists points at the fixed buffers and ends with nullptr. The pointers never change,
// so callers can keep what the getters return across rebuilds.
UCHAR* s_pu8GroupListList[] = {s_u8RudirarasGroups, nullptr};
UCHAR* s_pu8LayerListList[] = {s_u8RudirarasLayers, nullptr};
// Next write positions in the two buffers; only T_CHART_LAYERS_vClearTables resets them, so every
// build must start with a clear.
U32 s_u32NextGroup = 0;
U32 s_u32NextLayer = 0;

// Starts TRUE, so the first T_CHART_LAYERS_vSetupLayers builds even for a token equal to
// eLastPass.
BOOLEAN s_bListUpdateRequired = TRUE;
LAYER_TOKENS eLastPass = GRP_NOT_INITIALIZED;
// Tracks whether the custom submenu is registered, so that it is registered or removed at most
// once in a row.
BOOLEAN bIsUp = FALSE;

// A failed fetch and an invalid value are treated alike: both give the model default.
U32 ReadLayerMask(void)
{
    U32 mask = 0;
    BOOLEAN valid = FALSE;
    if (H_DATABASE_bFetchU32(FCID_SLAY, &mask, &valid, nullptr) && valid)
        return mask;
    return T_CHART_LAYERS_u32GetDefaultLayers();
}

// Rows 16 and 17 act through the engine's area switches only.
void DriveEngineSwitch(U32 row, BOOLEAN bOn)
{
    // Every other row has no engine call, so callers can pass any row.
    if (row == ROW_CREEK_BEDS)
        pl_CreekBedsOn(bOn ? 1 : 0);
    else if (row == ROW_NATURE_OF_SEABED)
        pl_NatureOfSeabedOn(bOn ? 1 : 0);
}

void T_CHART_LAYERS_vClearTables(void)
{
    // 0xFF everywhere gives an empty group list at once, and zero does the same for layers.
    memset(s_u8RudirarasGroups, 0xFF, sizeof s_u8RudirarasGroups);
    memset(s_u8RudirarasLayers, 0, sizeof s_u8RudirarasLayers);
    s_u32NextGroup = 0;
    s_u32NextLayer = 0;
}

// The last byte of each buffer is never written, so the engine always finds
// the end mark even if a table grew past the buffers.
void T_CHART_LAYERS_vAddToLists(const UCHAR* pList)
{
    // Entries past the limit are dropped without notice. With 32 group bytes, index 31 is never
    // written and keeps its 0xFF from the clear.
    if (s_u32NextGroup < T_CHART_LAYER_GROUP_BYTES - 1)
        s_u8RudirarasGroups[s_u32NextGroup++] = pList[0];
    // Starts past byte 0, which is the group number, and runs up to the list's 0 terminator.
    for (const UCHAR* p = pList + 1; *p != 0; ++p)
        if (s_u32NextLayer < T_CHART_LAYER_LAYER_BYTES - 1)
            s_u8RudirarasLayers[s_u32NextLayer++] = *p;
}

void AddAll(const UCHAR* const* ppLists)
{
    for (; *ppLists != nullptr; ++ppLists)
        T_CHART_LAYERS_vAddToLists(*ppLists);
}

// Example: mask 0xFFFCFFFF turns both engine switches (rows 16 and 17) off and appends every other
// row's lists. Rows 16 and 17 would add nothing even with their bits set, because their lists are
// empty.
void T_CHART_LAYERS_vSetupFromDVKList(void)
{
    const U32 mask = ReadLayerMask();
    for (U32 row = 0; row < T_CHART_LAYER_GROUP_ROWS; ++row) {
        const DVK_GROUP_INFO& r = s_sDvkLayerGroups[row];
        DriveEngineSwitch(row, (mask & r.u32FeatureMask) != 0);
        if (mask & r.u32FeatureMask)
            AddAll(r.pu8DvkGroups);
    }
}

// bIsUp is set before registering, and each selector stores 0 or 1 in its row's "JLnn". The
// priority row + 2 keeps the selectors in table order under the submenu.
void T_CHART_LAYER_vRegisterCustomMenuItem(void)
{
    bIsUp = TRUE;
    U_MENU_bRegisterMainSubMenu(&Custom_Chart_Layers, &Chart, MENU_CUSTOM_DETAIL_SETUP, s_aCustomSubMenu,
                                s_aCustomSubMenu, nullptr, 1, M_BASIC);
    const U32 mask = ReadLayerMask();
    for (U32 row = 0; row < MENU_ROWS; ++row) {
        const DVK_GROUP_INFO& r = s_sDvkLayerGroups[row];
        DriveEngineSwitch(row, (mask & r.u32FeatureMask) != 0);
        U_MENU_bRegisterSubMenuSelectorMenu(r.pTitle, &Custom_Chart_Layers, nullptr, (MENU_PRIORITY)(row + 2),
                                            r.fcidFeatureControl, 2, s_aOffOn, s_aOffOnValues, M_BASIC);
    }
}

void T_CHART_LAYER_vUnRegisterCustomMenuItem(void)
{
    bIsUp = FALSE;
    for (const DVK_GROUP_INFO& r : s_sDvkLayerGroups)
        if (r.pTitle != nullptr) // the row without a selector has nothing to remove
            U_MENU_bUnregisterSubMenuItem(&Custom_Chart_Layers, r.pTitle);
    U_MENU_bUnregisterMainMenuItem(&Custom_Chart_Layers, &Chart);
}

} // namespace

// 0xFFFCFFFF clears bits 16 (0x10000) and 17 (0x20000), which are the creek-beds and
// nature-of-seabed rows.
U32 T_CHART_LAYERS_u32GetDefaultLayers(void)
{
    return MODEL_bDomesticModel() ? 0xFFFFFFFFu : 0xFFFCFFFFu;
}

void T_CHART_LAYERS_vSetupLayers(LAYER_TOKENS eLayerToken)
{
    // Skips only when both the token matches and no change was flagged. Any layer change or
    // declutter build forces a rebuild.
    if (eLayerToken == eLastPass && !s_bListUpdateRequired)
        return;
    T_CHART_LAYERS_vClearTables();
    eLastPass = eLayerToken;
    s_bListUpdateRequired = FALSE;
    // GRP_BASIC, GRP_WEATHER, GRP_NOT_INITIALIZED and any other value take the default branch and
    // build the Basic lists.
    switch (eLayerToken) {
    case GRP_NAVIGATION:
        AddAll(s_pChartNavigationGroups);
        break;
    case GRP_UNDERWATER:
        AddAll(s_pChartUnderwaterGroups);
        break;
    case GRP_CUSTOM:
        T_CHART_LAYERS_vSetupFromDVKList();
        break;
    default:
        AddAll(s_pChartBasicGroups);
        break;
    }
}

// eLastPass is left as it was. Setting the flag is what stops the next call with that same token
// from being skipped while the tables hold only the coastline.
void T_CHART_LAYERS_vSetupChartDeclutterLayer(void)
{
    T_CHART_LAYERS_vClearTables();
    AddAll(s_pChartDeclutterGroups);
    s_bListUpdateRequired = TRUE;
}

UCHAR** T_CHART_LAYERS_pu8GetGroupListPointer(void) { return s_pu8GroupListList; }

UCHAR** T_CHART_LAYERS_pu8GetLayerListPointer(void) { return s_pu8LayerListList; }

// Example: JL16 off with mask 0xFFFFFFFF gives 0xFFFEFFFF, calls pl_CreekBedsOn(0) and writes the
// new "SLAY". A key matching no row leaves the loop and changes nothing.
void T_CHART_LAYER_vProcessLayerChange(FOURCHARID fcid, BOOLEAN bNewState)
{
    U32 mask = ReadLayerMask();
    for (U32 row = 0; row < T_CHART_LAYER_GROUP_ROWS; ++row) {
        const DVK_GROUP_INFO& r = s_sDvkLayerGroups[row];
        if (r.fcidFeatureControl != fcid)
            continue;
        mask = bNewState ? (mask | r.u32FeatureMask) : (mask & ~r.u32FeatureMask);
        DriveEngineSwitch(row, bNewState);
        s_bListUpdateRequired = TRUE;
        H_DATABASE_bUpdateValueU32(FCID_SLAY, mask, P_NORMAL);
        return;
    }
}

void T_CHART_LAYER_vRegisterForDatabaseItems(MBOX mailBox)
{
    // All 28 rows subscribe, including row 27, which has no menu selector.
    for (const DVK_GROUP_INFO& r : s_sDvkLayerGroups)
        H_DATABASE_bRegisterForDataWithConditions(r.fcidFeatureControl, mailBox, TRUE, FALSE, FALSE);
}

void T_CHART_LAYER_vSetupDatabaseItems(BOOLEAN bForce)
{
    U32 mask = 0;
    BOOLEAN valid = FALSE;
    // A valid stored mask is kept without setting the rebuild flag; only the default path flags
    // it.
    if (!H_DATABASE_bFetchU32(FCID_SLAY, &mask, &valid, nullptr) || !valid || bForce) {
        mask = T_CHART_LAYERS_u32GetDefaultLayers();
        s_bListUpdateRequired = TRUE;
        H_DATABASE_bUpdateValueU32(FCID_SLAY, mask, P_NORMAL);
    }
    // Writes every row's "JLnn" from the mask, so the menu selectors match "SLAY" after start-up
    // or a forced reset.
    for (U32 row = 0; row < T_CHART_LAYER_GROUP_ROWS; ++row) {
        const DVK_GROUP_INFO& r = s_sDvkLayerGroups[row];
        const BOOLEAN value = (mask & r.u32FeatureMask) != 0 ? TRUE : FALSE;
        DriveEngineSwitch(row, value);
        H_DATABASE_bUpdateValueBoolean(r.fcidFeatureControl, value, P_NORMAL);
    }
}

void T_CHART_LAYER_vSetupCustomChartLayerMenu(BOOLEAN bAddMenu)
{
    if (bAddMenu && !bIsUp)
        T_CHART_LAYER_vRegisterCustomMenuItem();
    else if (!bAddMenu && bIsUp)
        T_CHART_LAYER_vUnRegisterCustomMenuItem();
}

// A missing "SCSL" counts as Auto. Auto returns TRUE when the card kind is 0 or less, or cannot be
// read. The chart and FishNChip selections return whether slot 0 holds a chart card. Every other
// selection returns TRUE.
BOOLEAN T_CHART_LAYER_bIsCustomNeeded(void)
{
    U32 selection = CHART_SELECT_AUTO_VALUE;
    BOOLEAN valid = FALSE;
    if (!H_DATABASE_bFetchU32(FCID_SCSL, &selection, &valid, nullptr) || !valid)
        selection = CHART_SELECT_AUTO_VALUE;
    if (selection == CHART_SELECT_AUTO_VALUE) {
        S32 kind = CARD_KIND_UNKNOWN;
        if (!H_DATABASE_bFetchS32(FCID_CSL0, &kind, &valid, nullptr) || !valid)
            kind = CARD_KIND_UNKNOWN;
        return kind <= 0 ? TRUE : FALSE;
    }
    if (selection == CHART_SELECT_CHART_VALUE || selection == CHART_SELECT_FISHNCHIP_VALUE)
        return T_CHART_READB_bIsChartCard(0);
    return TRUE;
}

// Tests only (declared in their support header): back to the state at
// start, lists flagged, no build yet, submenu not up.
void T_CHART_LAYER_vResetModule(void)
{
    T_CHART_LAYERS_vClearTables();
    s_bListUpdateRequired = TRUE;
    eLastPass = GRP_NOT_INITIALIZED;
    bIsUp = FALSE;
}
