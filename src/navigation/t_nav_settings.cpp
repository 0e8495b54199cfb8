/*
 * Holds the navigation task's settings side: default values for its store items, its reactions to
 * store changes, and the card services that chart select and the fishing-prediction engine are
 * reached through. Defaults come from the kDefaults and kViews tables. They are written at
 * P_NORMAL on a forced factory reset and at P_DEFAULT_SETTING otherwise, with a few related items
 * written at fixed points of the table walk. T_NAV_vHandleNewData dispatches each changed item by
 * id to a handler, which registers or drops hot, main and express menus per pane and updates
 * s_set. s_card starts as the library services; T_NAV_SETTINGS_vSetCardServices replaces the
 * entries it is given, and the seams at the end expose the hook and the table.
 */
#include "navigation/t_nav_settings.h"
#include "kernel/l_seam.h"

#include "card/u_movinand.h"
#include "chart/u_chart_catalog.h"
#include "chart/u_sfs.h"
#include "core/h_items.h"
#include "core/h_sysstate.h"
#include "core/u_lang_texts.h"
#include "core/u_layer_ids.h"
#include "core/u_menu_ids.h"
#include "core/u_model.h"
#include "geo/u_convert.h"
#include "kernel/l_log.h"
#include "kernel/l_mutex.h"
#include "kernel/l_timer.h"
#include "navdata/t_nav_group_data.h"
#include "navdata/t_nav_twr.h"
#include "navigation/t_nav.h"
#include "navigation/t_nav_peers.h"
#include "navigation/t_nav_pending.h"
#include "navigation/t_nav_reg_internal.h"
#include "platform/h_keyboard.h"
#include "platform/p_ids.h"
#include "core/u_wstring.h"
#include "ui/u_info_layers.h"
#include "ui/t_menu.h"
#include "ui/u_keyboard.h"
#include "ui/u_menu.h"
#include "ui/u_menu_icons.h"
#include "ui/u_view.h"

namespace {

using tnavreg::kChartPanes;
using tnavreg::kNavPanes;
using tnavreg::NAV_PANE;

// Bound once, at static initialisation, to the shared settings state; every handler here reads and
// writes it through this reference.
T_NAV_SETTINGS_STATE& s_set = *T_NAV_SETTINGS_pState();

// The fishing-prediction engine installs its clear and its menu's status at start-up.
void NoSearchResults(void) {}
// These stubs make the library table report no fishing-prediction menu as open and ignore status
// changes, until other entries arrive through T_NAV_SETTINGS_vSetCardServices.
BOOLEAN NoGillmapMenu(void) { return FALSE; }
void NoGillmapMenuStatus(BOOLEAN) {}

// The table keeps the card kind a plain number.
void AddCard(S32 eCard, U32 u32DeviceNum) { U_CHART_GENERIC_vAddCard((SH_MAP_CARD_TYPE)eCard, u32DeviceNum); }

// Positional initialisation: the order must follow the field order listed in the seam at the end.
// Two swapped entries of the same signature would still compile.
const T_NAV_CARD_SERVICES kLibraryCardServices = {
    U_SFS_bIsGillmapCard,       U_SFS_bLoadLakeList,         NoSearchResults,
    NoGillmapMenu,              NoGillmapMenuStatus, U_CHART_GENERIC_vSetupChartSelect,
    AddCard,                    U_CHART_GENERIC_u32GetGroupingFromIndex, T_CHART_vResetLayerIndices,
    T_CHART_SELECT_bIsLayerListUp, T_CHART_SELECT_vCleanUp,
};
// The live table. It is a copy, so replacements never touch kLibraryCardServices, and
// T_NAV_SETTINGS_vSetCardServices restores it from that table first.
T_NAV_CARD_SERVICES s_card = kLibraryCardServices;

// Index i names slot i of the routes-under-cursor menu, matching the loop bound 5 in
// OnTravelledRoute.
constexpr FOURCHARID kRoutesUnderCursor[5] = {FCID_IRT0, FCID_IRT1, FCID_IRT2, FCID_IRT3, FCID_IRT4};
// Every key but the power key: what the fishing-prediction and chart-select
// menus hold.
constexpr U32 kMenuKeys = 0xFFFE;
// The slot type written for a slot that chart select took. In aeSlotType, -1 means no type has
// been read.
constexpr S32 kSlotTypeChartSelect = 3;
// Lake-list argument for cards in both slots; a single slot passes its own number, 0 or 1.
constexpr U32 kBothSlots = 2;
// The value of "CSD0"/"CSD1" that counts as a card present.
constexpr U32 kSlotPresent = 1;

// No waypoint; also the default of "ITWP" and "IGWP".
constexpr U32 kNoWaypoint = 0xFFFF;
constexpr TICKS kAutoZoomRestoreMs = 5000;
// The view values OnPilotBook compares and writes: leaving the pilot-book view falls back to the
// chart view.
constexpr S32 kChartView = 39;
constexpr S32 kChartPilotBookView = 49;

// Chooses the store writer used by WriteDefault. Distance values are converted and stored as float
// metres.
enum class Kind { U32v, S32v, Bool, Float, Distance };

// One default: metric value, and the domestic one in feet for distances.
struct Default {
    FOURCHARID id;
    Kind kind;
    // The data type passed to the store with the value.
    DATA_TYPE type;
    // The value for metric models; for every other kind it is also the value for domestic models
    // when domestic is kSame.
    double metric;
    // Feet, used only for distances on domestic models. Example: "SNTD" is 5 m metric and 16 ft
    // domestic.
    double domestic;
    BOOLEAN bAlwaysDefaultPriority; // items other tasks own: never at priority 2
};

// A sentinel that no real default takes. WriteDefault tests for it by exact equality.
constexpr double kSame = -1e300; // domestic value as metric

// The walk follows table order, and "SNUP" and "INCN" are anchors for extra writes in
// T_NAV_vSetDefaultSettings. Moving those entries moves those writes.
const Default kDefaults[] = {
    {FCID_SUHD, Kind::U32v, D_UNITS, U_DEG_TRUE, kSame, FALSE},
    {FCID_SCOR, Kind::U32v, D_UNSIGNED32, 0, kSame, FALSE},
    {FCID_SNTI, Kind::U32v, D_TIME, 1, kSame, FALSE},
    {FCID_SNTD, Kind::Distance, D_DISTANCE, 5, 16, FALSE},
    {FCID_SNCR, Kind::Distance, D_DISTANCE, 0, 0, FALSE},
    {FCID_SNWP, Kind::Bool, D_UNKNOWN, FALSE, kSame, FALSE},
    {FCID_SNWD, Kind::Bool, D_UNKNOWN, TRUE, kSame, FALSE},
    {FCID_SNAO, Kind::Distance, D_DISTANCE, 100, 296, FALSE},
    {FCID_SNAA, Kind::Distance, D_DISTANCE, 50, 150, FALSE},
    {FCID_CNDA, Kind::Distance, D_DISTANCE, 0, 0, FALSE},
    {FCID_SDTM, Kind::U32v, D_UNSIGNED32, 0, kSame, FALSE},
    {FCID_SCCP, Kind::U32v, D_UNSIGNED32, 1, kSame, FALSE},
    {FCID_SPVO, Kind::Bool, D_UNKNOWN, TRUE, kSame, FALSE},
    {FCID_SNGA, Kind::Float, D_FLOAT, 0.0, kSame, FALSE},
    {FCID_ITWP, Kind::U32v, D_WAYPOINT, kNoWaypoint, kSame, FALSE},
    {FCID_IGWP, Kind::U32v, D_WAYPOINT, kNoWaypoint, kSame, FALSE},
    {FCID_SNCM, Kind::Bool, D_UNKNOWN, FALSE, kSame, FALSE},
    {FCID_SNUP, Kind::Bool, D_UNKNOWN, TRUE, kSame, FALSE},
    {FCID_SDST, Kind::Bool, D_UNKNOWN, FALSE, kSame, FALSE},
    {FCID_SLTZ, Kind::S32v, D_SIGNED32, -300, kSame, FALSE},
    {FCID_SIDF, Kind::U32v, D_UNSIGNED32, 0, kSame, FALSE},
    {FCID_SITF, Kind::U32v, D_UNSIGNED32, 3, kSame, FALSE},
    {FCID_SIPF, Kind::U32v, D_UNSIGNED32, 6, kSame, FALSE},
    {FCID_SNBS, Kind::S32v, D_SIGNED32, 18, kSame, FALSE},
    {FCID_SNCS, Kind::S32v, D_SIGNED32, 17, kSame, FALSE},
    {FCID_SNCL, Kind::S32v, D_SIGNED32, 17, kSame, FALSE},
    {FCID_INCN, Kind::S32v, D_SIGNED32, 16, kSame, TRUE},
    {FCID_SNTV, Kind::U32v, D_UNSIGNED32, 0xFFFFFFFFu, kSame, FALSE},
    {FCID_SNV2, Kind::U32v, D_UNSIGNED32, 0xFFFFFFFFu, kSame, FALSE},
    {FCID_SNS1, Kind::U32v, D_UNSIGNED32, 0, kSame, FALSE},
    {FCID_SNS2, Kind::U32v, D_UNSIGNED32, 0, kSame, FALSE},
    {FCID_SNS3, Kind::U32v, D_UNSIGNED32, 0, kSame, FALSE},
    {FCID_SNS4, Kind::U32v, D_UNSIGNED32, 0, kSame, FALSE},
    {FCID_SNS5, Kind::U32v, D_UNSIGNED32, 0, kSame, FALSE},
    {FCID_SNS6, Kind::U32v, D_UNSIGNED32, 0, kSame, FALSE},
    {FCID_SNS7, Kind::U32v, D_UNSIGNED32, 0, kSame, FALSE},
    {FCID_SNS8, Kind::U32v, D_UNSIGNED32, 0, kSame, FALSE},
    {FCID_SNC1, Kind::U32v, D_UNSIGNED32, 0, kSame, FALSE},
    {FCID_SNC2, Kind::U32v, D_UNSIGNED32, 0, kSame, FALSE},
    {FCID_SNC3, Kind::U32v, D_UNSIGNED32, 0, kSame, FALSE},
    {FCID_SNC4, Kind::U32v, D_UNSIGNED32, 0, kSame, FALSE},
    {FCID_SNC5, Kind::U32v, D_UNSIGNED32, 0, kSame, FALSE},
    {FCID_SNC6, Kind::U32v, D_UNSIGNED32, 0, kSame, FALSE},
    {FCID_SNC7, Kind::U32v, D_UNSIGNED32, 0, kSame, FALSE},
    {FCID_SNC8, Kind::U32v, D_UNSIGNED32, 0, kSame, FALSE},
    {FCID_SNRC, Kind::U32v, D_UNSIGNED32, 0, kSame, FALSE},
    {FCID_SNDC, Kind::U32v, D_UNSIGNED32, 0, kSame, FALSE},
    {FCID_SNDS, Kind::U32v, D_UNSIGNED32, 0, kSame, FALSE},
    {FCID_SNDV, Kind::U32v, D_UNSIGNED32, 0xFFFFFFFFu, kSame, FALSE},
    {FCID_SNCC, Kind::U32v, D_UNSIGNED32, 9, kSame, FALSE},
    {FCID_SNCP, Kind::U32v, D_UNSIGNED32, 3, kSame, FALSE},
    {FCID_IPEN, Kind::Bool, D_UNKNOWN, FALSE, kSame, TRUE},
    {FCID_IPPB, Kind::Bool, D_UNKNOWN, FALSE, kSame, TRUE},
    {FCID_SPOT, Kind::U32v, D_UNSIGNED32, 60, kSame, FALSE},
    {FCID_SPVT, Kind::U32v, D_UNSIGNED32, 1, kSame, FALSE},
    {FCID_SPCO, Kind::U32v, D_UNSIGNED32, 0, kSame, FALSE},
    {FCID_SP3E, Kind::Bool, D_UNKNOWN, TRUE, kSame, FALSE},
    {FCID_SP3O, Kind::Bool, D_UNKNOWN, TRUE, kSame, FALSE},
};

// The view flags and splits, each named by its view.
struct ViewDefault {
    FOURCHARID id;
    U32 value;
    // Name stored with the item.
    const ARRAY_OF_STRING_PTRS* pName;
};

// Written by T_NAV_vSetDefaultSettings at the reset priority. The TRUE/FALSE entries are flags;
// the 50 and 40 entries are stored in the split items.
const ViewDefault kViews[] = {
    {FCID_SV17, FALSE, &Chart_View},
    {FCID_SVNA, TRUE, &Chart_View},
    {FCID_SVHI, TRUE, &Birds_Eye_View},
    {FCID_SVCH, FALSE, &Chart_Pilot_Book_View},
    {FCID_SZCH, 50, &Chart_Pilot_Book_View},
    {FCID_SVCB, TRUE, &Chart_Birds_Eye_Combo_View},
    {FCID_SZCB, 50, &Chart_Birds_Eye_Combo_View},
    {FCID_SVCC, TRUE, &Chart_Chart_Combo_View},
    {FCID_SV20, FALSE, &Chart_Chart_Combo_View},
    {FCID_SZCC, 50, &Chart_Chart_Combo_View},
    {FCID_SVCO, TRUE, &Chart_Sonar_Combo_View},
    {FCID_SV19, FALSE, &Chart_Sonar_Combo_View},
    {FCID_SZCO, 40, &Chart_2D_Combo_View},
    {FCID_SVIC, FALSE, &Chart_Instrument_View},
    {FCID_SVI2, FALSE, &Chart_BE_Instrument_View},
    {FCID_SZI2, 50, &Chart_BE_Instrument_View},
    {FCID_SVCN, TRUE, &Chart_No_Readouts_View},
};

// Vessel offset of the simulated boat: 5 mph.
constexpr float kOffsetSpeed = 2.2352044f;
// Simulation start, map metres: the coast, or the lakes when the built-in
// storage holds the lake-contour maps.
constexpr S32 kSimStartX = -8930670, kSimStartY = 2944465;
constexpr S32 kSimLakeStartX = -9350309, kSimLakeStartY = 4030779;

// Picks the domestic value only on a domestic model whose entry has one. Example: "SNAO" on a
// domestic model gives 296 converted from feet; on a metric model, 100 passes through the
// conversion in metres. The U32/S32 casts keep the whole table values exactly, including 0xFFFF
// and 0xFFFFFFFF.
void WriteDefault(const Default& d, U32 priority, BOOLEAN bDomestic)
{
    const double v = (bDomestic && d.domestic != kSame) ? d.domestic : d.metric;
    switch (d.kind) {
    case Kind::U32v:
        H_DATABASE_bUpdateEverythingU32(d.id, (U32)v, priority, d.type, nullptr, DB_NEVER_EXPIRES);
        break;
    case Kind::S32v:
        H_DATABASE_bUpdateEverythingS32(d.id, (S32)v, priority, d.type, nullptr, DB_NEVER_EXPIRES);
        break;
    case Kind::Bool:
        H_DATABASE_bUpdateEverythingBoolean(d.id, v != 0 ? TRUE : FALSE, priority, d.type, nullptr,
                                            DB_NEVER_EXPIRES);
        break;
    case Kind::Float:
        H_DATABASE_bUpdateEverythingFloat(d.id, (float)v, priority, d.type, nullptr, DB_NEVER_EXPIRES);
        break;
    case Kind::Distance: {
        const double metres = dConvertToInternal(v, D_DISTANCE, bDomestic ? U_FEET : U_METRES);
        H_DATABASE_bUpdateEverythingFloat(d.id, (float)metres, priority, d.type, nullptr, DB_NEVER_EXPIRES);
        break;
    }
    }
}

// TRUE only when the fetch succeeds and the item is valid. A present but invalid item counts as
// missing.
BOOLEAN ReadValid(FOURCHARID id, DB_DATA_TYPE* pValue)
{
    BOOLEAN valid = FALSE;
    return H_DATABASE_bFetch(id, pValue, &valid, nullptr) && valid;
}

// "SNOS", "SVOS", "SAZM", "SARS": a factory reset restores them; at start a
// stored offset speed is kept and the others are filled in only when missing.
void WriteVesselOffsetAndZoom(BOOLEAN bForce)
{
    DB_DATA_TYPE v;
    // A factory reset writes the default speed at normal priority, over any stored value.
    if (bForce) {
        H_DATABASE_bUpdateEverythingFloat(FCID_SNOS, kOffsetSpeed, P_NORMAL, D_SPEED, nullptr, DB_NEVER_EXPIRES);
    } else {
        // At start, a valid stored speed is kept and written back at default-setting priority;
        // otherwise the default is written.
        const float speed = ReadValid(FCID_SNOS, &v) ? v.fVal : kOffsetSpeed;
        H_DATABASE_bUpdateEverythingFloat(FCID_SNOS, speed, P_DEFAULT_SETTING, D_SPEED, nullptr, DB_NEVER_EXPIRES);
    }
    // "SVOS", "SAZM" and "SARS" are written only on a forced reset or when missing.
    if (bForce || !ReadValid(FCID_SVOS, &v))
        H_DATABASE_bUpdateEverythingU32(FCID_SVOS, 0, P_NORMAL, D_UNSIGNED32, nullptr, DB_NEVER_EXPIRES);
    for (FOURCHARID id : {FCID_SAZM, FCID_SARS})
        if (bForce || !ReadValid(id, &v))
            H_DATABASE_bUpdateEverythingBoolean(id, FALSE, P_NORMAL, D_UNKNOWN, nullptr, DB_NEVER_EXPIRES);
}

// The start is on the lakes when the built-in storage reports MOVINAND_STATE_LINDEL. In the
// point-of-sale state even a forced reset writes at P_DEFAULT_SETTING: for example, a forced reset
// with "CCST" equal to STATE_POINT_OF_SALE gives priority P_DEFAULT_SETTING.
void WriteSimulationStart(BOOLEAN bForce)
{
    const BOOLEAN bLakes = U_MOVINAND_eGetMovinandState(0) == MOVINAND_STATE_LINDEL;
    U32 state = 0;
    BOOLEAN valid = FALSE;
    const BOOLEAN bPointOfSale = H_DATABASE_bFetchU32(FCID_CCST, &state, &valid, nullptr) && valid &&
                                 state == STATE_POINT_OF_SALE;
    const U32 priority = (bForce && !bPointOfSale) ? P_NORMAL : P_DEFAULT_SETTING;
    H_DATABASE_bUpdateEverythingS32(FCID_SNLT, bLakes ? kSimLakeStartY : kSimStartY, priority, D_POSITION_LAT_MM,
                                    nullptr, DB_NEVER_EXPIRES);
    H_DATABASE_bUpdateEverythingS32(FCID_SNLN, bLakes ? kSimLakeStartX : kSimStartX, priority, D_POSITION_LON_MM,
                                    nullptr, DB_NEVER_EXPIRES);
}

// Zeroes the six pane zoom items. Used on each new view and by the default settings.
void ResetPaneZoomItems(void)
{
    H_DATABASE_bUpdateValueS32(FCID_KZMC, 0, P_NORMAL);
    H_DATABASE_bUpdateValueS32(FCID_KZLC, 0, P_NORMAL);
    H_DATABASE_bUpdateValueFloat(FCID_KSMC, 0.0f, P_NORMAL);
    H_DATABASE_bUpdateValueFloat(FCID_KSLC, 0.0f, P_NORMAL);
    H_DATABASE_bUpdateValueU32(FCID_KTMC, 0, P_NORMAL);
    H_DATABASE_bUpdateValueU32(FCID_KTLC, 0, P_NORMAL);
}


// The pane an entry of the current view goes on: the chart views are full
// window, the others their active pane.
NAV_PANE CurrentPane(void)
{
    // These defaults remain when an item is missing or invalid.
    S32 view = NO_VIEW_PRIORITY, split = NO_SPLIT_WINDOW;
    H_DATABASE_bFetchValidS32(FCID_CVEW, &view);
    H_DATABASE_bFetchValidS32(FCID_CVAS, &split);
    // The chart views are always full window, whatever split is stored.
    if (view == CHART_VIEW_PRIORITY || view == CHART_ICE_VIEW_PRIORITY)
        split = SPLIT_FULL_WINDOW;
    return NAV_PANE{(LAYER_ID)view, (SPLIT_WINDOW_TYPE)split};
}

// Parallel arrays: choice i runs action i. The count 5 passed at registration must match all
// three, and only Delete asks for confirmation.
const MENU_TEXT kLastWaypointChoices[] = {&Edit, &Delete, &GoTo_, &Target, &Grid};
const pFun kLastWaypointActions[] = {T_NAV_vEditLastWaypoint, T_NAV_vDeleteLastWaypoint, T_NAV_vGoToLastWaypoint,
                                     T_NAV_vTargetLastWaypoint, T_NAV_vGridLastWaypoint};
const BOOLEAN kLastWaypointConfirm[] = {FALSE, TRUE, FALSE, FALSE, FALSE};

// A late message may name an add taken back since: an express list is
// registered only for what is there.
bool WaypointThere(U32 slot)
{
    // The range is checked before the lock is taken, so an out-of-range slot never reaches
    // T_NAV_pGetWaypoint.
    if (slot >= NAV_MAX_WAYPOINTS)
        return false;
    L_MUTEX_Scope<RES_NAV_DATA> lock;
    // Read under RES_NAV_DATA. A stored waypoint and a man-overboard waypoint both count as there.
    const U8 st = T_NAV_pGetWaypoint(slot)->u8Status;
    return st == WPT_STATUS_STORED || st == WPT_STATUS_MOB;
}

bool RouteThere(S32 slot)
{
    // Negative or too-large slots are rejected before the lock is taken.
    if (slot < 0 || slot >= (S32)NAV_MAX_ROUTES)
        return false;
    L_MUTEX_Scope<RES_NAV_DATA> lock;
    return T_NAV_bRouteUsed(T_NAV_pGetRoute((U32)slot)) != FALSE;
}

// A waypoint was created: its express list, on the full-window panes only
// while navigating (the split panes then carry the navigation's own items).
void OnWaypointCreated(const MESSAGE_NEW_DATA* pMsg)
{
    T_NAV_TASK_STATE* task = T_NAV_pTaskState();
    // bLastWaypointMenu makes the list registration happen once; an invalid message or a slot that
    // is no longer there registers nothing.
    if (pMsg->bValid && !task->bLastWaypointMenu && WaypointThere(pMsg->dbValue.u32Val)) {
        S32 leg = 0;
        // Navigating means a valid, non-zero leg in "INIP".
        const bool navigating = H_DATABASE_bFetchValidS32(FCID_INIP, &leg) && leg != 0;
        for (const NAV_PANE& p : kNavPanes)
            if (!navigating || p.split == SPLIT_FULL_WINDOW)
                U_MENU_bRegisterHotActionListMenu(&Last_Waypoint, nullptr, MENU_LAST_CREATED_WYPT,
                                                  kLastWaypointChoices, kLastWaypointActions, 5, M_BASIC, p.view,
                                                  p.split, FCID_CLWC, kLastWaypointConfirm);
        task->bLastWaypointMenu = TRUE;
    }
    // This update and the group hook run for every "CLWC" message, valid or not.
    T_NAV_vUpdateCursorToWaypointMenuRegistration();
    if (const auto fn = T_NAV_pGetTaskHooks()->pfnGroupHandleNewData)
        fn(pMsg);
}

// A stored route is being travelled: "Reverse" everywhere, and its entry
// among the routes under the cursor drops the travel choices.
void OnTravelledRoute(const MESSAGE_NEW_DATA* pMsg)
{
    // A negative value means no stored route is being travelled.
    if (!pMsg->bValid || pMsg->dbValue.s32Val < 0)
        return;
    T_NAV_TASK_STATE* task = T_NAV_pTaskState();
    // The Reverse menu is registered once, on every navigation pane, while the task flag stays
    // set.
    if (!task->bCurrentActiveRouteMenu) {
        for (const NAV_PANE& p : kNavPanes)
            U_MENU_bRegisterHotActionMenu(&Reverse, nullptr, MENU_CURRENT_ACTIVE_ROUTE, T_NAV_vReverseRoute, FALSE,
                                          M_BASIC, p.view, p.split);
        task->bCurrentActiveRouteMenu = TRUE;
    }
    const U32 route = pMsg->dbValue.u32Val;
    // Each of the five entries holding the travelled route is unregistered and then registered
    // again at the same slot in the current pane.
    for (U32 i = 0; i < 5; ++i) {
        S32 entry = -1;
        if (!H_DATABASE_bFetchValidS32(kRoutesUnderCursor[i], &entry) || (U32)entry != route)
            continue;
        const NAV_PANE pane = CurrentPane();
        T_NAV_vUnregister_Routes_Under_Cursor_Menu((U32)pane.view, (U32)pane.split, (S32)i);
        T_NAV_vRegister_Routes_Under_Cursor_Menu((U32)pane.view, (U32)pane.split, i, route);
    }
}

const MENU_TEXT kLastRouteChoices[] = {&Travel_Forward, &Travel_Reverse, &Edit, &Delete};
const pFun kLastRouteActions[] = {T_NAV_vTravelForward, T_NAV_vTravelReverse, T_NAV_vEditLastSavedRoute,
                                  T_NAV_vDeleteLastSavedRoute};
const BOOLEAN kLastRouteConfirm[] = {FALSE, FALSE, FALSE, TRUE};

// A route was saved: its express list everywhere; a route through the
// cursor waypoint also joins the routes under the cursor.
void OnRouteSaved(const MESSAGE_NEW_DATA* pMsg)
{
    if (!pMsg->bValid)
        return;
    T_NAV_TASK_STATE* task = T_NAV_pTaskState();
    // Registered once per task flag, and only when the saved slot holds a used route.
    if (!task->bLastRouteMenu && RouteThere(pMsg->dbValue.s32Val)) {
        for (const NAV_PANE& p : kNavPanes)
            U_MENU_bRegisterHotActionListMenu(&Last_Route, nullptr, MENU_LAST_SAVED_ROUTE, kLastRouteChoices,
                                              kLastRouteActions, 4, M_BASIC, p.view, p.split, FCID_CLRT,
                                              kLastRouteConfirm);
        task->bLastRouteMenu = TRUE;
    }
    S32 cursorWaypoint = -1;
    // Without a valid cursor waypoint, the routes under the cursor stay as they are.
    if (!H_DATABASE_bFetchValidS32(FCID_ICWP, &cursorWaypoint) || (U32)cursorWaypoint == kNoWaypoint)
        return;
    const NAV_PANE pane = CurrentPane();
    // The list is rebuilt from scratch with the routes using the cursor waypoint.
    T_NAV_vUnregister_Routes_Under_Cursor_Menu((U32)pane.view, (U32)pane.split, -1);
    S32 routes[5] = {-1, -1, -1, -1, -1};
    // The returned count is capped at the five slots of the array, and -1 entries are skipped.
    const S32 n = T_NAV_vGetRoutesUsingWaypoint((U32)cursorWaypoint, routes);
    for (S32 i = 0; i < n && i < 5; ++i)
        if (routes[i] >= 0)
            T_NAV_vRegister_Routes_Under_Cursor_Menu((U32)pane.view, (U32)pane.split, (U32)i, (U32)routes[i]);
}

// Transparency from 0 to 100 in steps of 10, unit-less.
const MENU_LIMITS kTransparencyLimits[] = {{U_NONE, 0.0f, 100.0f, 10.0f}, {U_NONE, 0, 0, 0}};
// Paired by position with kOverlayValues; the count 3 is passed with them.
const MENU_TEXT kOverlayChoices[] = {&Hidden, &Land, &Land_Water};
const U32 kOverlayValues[] = {0, 1, 2};
const MENU_TEXT kHiddenVisible[] = {&Hidden, &Visible};
const U32 kValues01[] = {0, 1};

// The aerial overlay's transparency slider, while an overlay is shown.
void UpdateOverlayTransparency(bool on)
{
    for (const NAV_PANE& p : kChartPanes) {
        if (on)
            U_MENU_bRegisterHotSliderMenu(&Overlay_Transparency, nullptr, MENU_DERIZAVO_OVERLAY_TRANSPARENCY,
                                          FCID_SPOT, kTransparencyLimits, nullptr, nullptr, nullptr, M_BASIC, p.view,
                                          p.split);
        else
            U_MENU_bUnregisterHotMenuItem(&Overlay_Transparency, p.view, p.split);
    }
}

// Missing, invalid or zero all read as false.
bool ReadBool(FOURCHARID id)
{
    U32 v = 0;
    BOOLEAN valid = FALSE;
    return H_DATABASE_bFetchU32(id, &v, &valid, nullptr) && valid && v != 0;
}

void OnAerialData(const MESSAGE_NEW_DATA* pMsg)
{
    const bool present = pMsg->bValid && pMsg->dbValue.u32Val != 0;
    // The slider needs both aerial data ("IPEN") and an overlay choice ("SPCO") other than 0.
    // OnAerialOverlay checks the same pair from the other side, so a change of either item
    // re-evaluates it.
    UpdateOverlayTransparency(present && ReadBool(FCID_SPCO));
    // Logged, so that a run or a test can wait for the tab before its keys.
    log_me("aerial photos %s: Derizavo tab %s", present ? "on a card" : "gone", present ? "registered" : "removed");
    if (present) {
        // The tab is registered before its three selectors; on removal the selectors go first and
        // the tab last.
        U_MENU_bRegisterTab(&Derizavo, DERIZAVO_TAB_PRIORITY, &PlatTab_icon, M_BASIC);
        U_MENU_bRegisterMainSelectorMenu(&Chart_Aerial_Overlay, &Derizavo, MENU_DERIZAVO_2D_AERIAL_OVERLAY, FCID_SPCO,
                                         3, kOverlayChoices, kOverlayValues, M_BASIC);
        U_MENU_bRegisterMainSelectorMenu(&Derizavo_3D, &Derizavo, MENU_DERIZAVO_3D_ENABLED, FCID_SP3E, 2,
                                         kHiddenVisible, kValues01, M_BASIC);
        U_MENU_bRegisterMainSelectorMenu(&Aerial_Overlay_3D, &Derizavo, MENU_DERIZAVO_3D_AERIAL_OVERLAY, FCID_SP3O, 2,
                                         kHiddenVisible, kValues01, M_BASIC);
    } else {
        U_MENU_bUnregisterMainMenuItem(&Chart_Aerial_Overlay, &Derizavo);
        U_MENU_bUnregisterMainMenuItem(&Derizavo_3D, &Derizavo);
        U_MENU_bUnregisterMainMenuItem(&Aerial_Overlay_3D, &Derizavo);
        U_MENU_bUnregisterTab(&Derizavo);
    }
}

void OnAerialOverlay(const MESSAGE_NEW_DATA* pMsg)
{
    UpdateOverlayTransparency(pMsg->bValid && pMsg->dbValue.u32Val != 0 && ReadBool(FCID_IPEN));
}

void OnBaseLayerChoice(const MESSAGE_NEW_DATA* pMsg)
{
    // Registered for any valid base layer choice of 0 or more.
    if (pMsg->bValid && pMsg->dbValue.s32Val >= 0)
        U_MENU_bRegisterMainActionMenu(&Base_Overlay_Reset, &Cvl_Cartography, MENU_BASE_OVERLAY_RESET_MENU,
                                       T_NAV_vResetBaseOverlaySelections, FALSE, M_BASIC);
}

bool CardPresent(FOURCHARID id)
{
    S32 v = 0;
    // Only a valid value equal to kSlotPresent counts as a card.
    return H_DATABASE_bFetchValidS32(id, &v) && (U32)v == kSlotPresent;
}

void LoadLakeList(bool slot0, bool slot1)
{
    // Every caller passes at least one true slot. Example: both true gives 2, slot 0 only gives 0,
    // slot 1 only gives 1.
    s_card.pfnLoadLakeList(slot0 && slot1 ? kBothSlots : slot0 ? 0u : 1u);
}

// The fishing-prediction menu gives up its keys and layer.
void CloseGillmapMenu(void)
{
    // Releases every key but the power key from M_GILLMAP, removes its layer and reports the menu
    // as closed.
    U_KEYBOARD_bUnregisterKeys(M_GILLMAP, kMenuKeys);
    U_VIEW_bUnRegisterLayer(NAV_GILLMAP_LAYER);
    s_card.pfnResetGillmapMenuStatus(FALSE);
}

void OnCardChange(void)
{
    const bool gill0 = CardPresent(FCID_CSD0) && s_card.pfnIsGillmapCard(0);
    const bool gill1 = CardPresent(FCID_CSD1) && s_card.pfnIsGillmapCard(1);
    // In a Unicode language nothing changes, even though the cards were checked above.
    if (U_WSTRING_bIsUnicodeLanguage())
        return;
    if (!gill0 && !gill1) {
        // An open menu keeps its results until it closes.
        if (!s_card.pfnGillmapMenuIsUp()) {
            // Availability drops only when no open menu still shows results.
            s_set.bGillmapAvailable = FALSE;
            s_card.pfnClearSearchResult();
        }
    } else {
        s_set.bGillmapAvailable = TRUE;
        LoadLakeList(gill0, gill1);
    }
    // Two cards close the menu each time. Example: after two cards, removing the one in slot 1
    // gives gill0 true and gill1 false while bTwoGillmapCards is set, so the menu closes and the
    // flag clears.
    if (gill0 && gill1) {
        CloseGillmapMenu();
        s_set.bTwoGillmapCards = TRUE;
    } else if (s_set.bTwoGillmapCards && gill0 != gill1) {
        CloseGillmapMenu();
        s_set.bTwoGillmapCards = FALSE;
    }
}

void ReadSlotTypes(void)
{
    for (int i = 0; i < 2; ++i) {
        S32 v = -1;
        BOOLEAN valid = FALSE;
        // Only a valid value overwrites a slot type; otherwise the previous type stays.
        if (H_DATABASE_bFetchS32(i == 0 ? FCID_CSL0 : FCID_CSL1, &v, &valid, nullptr) && valid)
            s_set.aeSlotType[i] = v;
    }
}

// Drift alarm distance: the anchor moves to the boat. Only a distance above
// 0 needs a fix; 0 (off, as a factory reset writes it) says nothing.
void OnDriftAlarmDistance(const MESSAGE_NEW_DATA* pMsg)
{
    // The negated test also rejects a NaN distance.
    if (!pMsg->bValid || !(pMsg->dbValue.fVal > 0.0f))
        return;
    S32 lat = 0, lon = 0;
    BOOLEAN bLat = FALSE, bLon = FALSE;
    // Both the latitude and the longitude must be valid; otherwise the user sees the fix-required
    // error and the anchor stays.
    if (H_DATABASE_bFetchS32(FCID_ILAT, &lat, &bLat, nullptr) && bLat &&
        H_DATABASE_bFetchS32(FCID_ILON, &lon, &bLon, nullptr) && bLon) {
        H_DATABASE_bUpdateEverythingS32(FCID_IDLT, lat, P_NORMAL, D_POSITION_LAT_MM, nullptr, DB_NEVER_EXPIRES);
        H_DATABASE_bUpdateEverythingS32(FCID_IDLN, lon, P_NORMAL, D_POSITION_LON_MM, nullptr, DB_NEVER_EXPIRES);
    } else {
        T_NAV_vSetNavUIError(&Fix_Required);
    }
}

// The view or its active pane changed: the chart cursor goes off unless the
// change opened the pilot book; a new view also drops the pane zoom state.
void OnViewChange(const MESSAGE_NEW_DATA* pMsg)
{
    const T_NAV_TASK_HOOKS* h = T_NAV_pGetTaskHooks();
    const BOOLEAN bMyView = h->pfnIsMyView != nullptr && h->pfnIsMyView();
    // View keys are registered once while the view is this task's, and are released on any view
    // message otherwise.
    if (bMyView && !s_set.bViewKeysRegistered) {
        U_KEYBOARD_bRegisterKeys(M_NAV, KEY_ZOOM_IN | KEY_ZOOM_OUT, KEY_CHANGE, FALSE, FALSE, NOT_CURSOR_KEY,
                                 REGISTER_VIEW);
        U_KEYBOARD_bRegisterKeys(M_NAV, KEY_INFO, KEY_DOWN, FALSE, FALSE, NOT_CURSOR_KEY, REGISTER_VIEW);
        U_KEYBOARD_bRegisterKeys(M_NAV, KEY_CURSOR, KEY_CHANGE, TRUE, TRUE, CURSOR_8, REGISTER_VIEW);
        s_set.bViewKeysRegistered = TRUE;
    } else if (!bMyView) {
        U_KEYBOARD_bUnregisterKeys(M_NAV, KEY_ZOOM_IN | KEY_ZOOM_OUT | KEY_INFO | KEY_CURSOR);
        s_set.bViewKeysRegistered = FALSE;
    }
    // bOpenPilotBook is set when opening the pilot book, so only that change keeps the cursor and
    // the exit key.
    if (!s_set.bOpenPilotBook) {
        H_DATABASE_bUpdateValueBoolean(FCID_ICAC, FALSE, P_NORMAL);
        U_KEYBOARD_bUnregisterKeys(M_NAV, KEY_EXIT);
        if (h->pfnUpdateCursorWaypoint != nullptr)
            h->pfnUpdateCursorWaypoint(0xFFFF);
    }
    // A pane change ("CVAS") stops here. Only a new view clears the flag and resets the zoom and
    // offset items.
    if (pMsg->FourCharId != FCID_CVEW)
        return;
    // Cleared after use, so the next view change turns the cursor off again.
    s_set.bOpenPilotBook = FALSE;
    ResetPaneZoomItems();
    H_DATABASE_bUpdateValueFloat(FCID_OMLC, -380.0f, P_NORMAL);
    H_DATABASE_bUpdateValueFloat(FCID_OLLC, -380.0f, P_NORMAL);
    H_DATABASE_bUpdateValueFloat(FCID_OLPC, 0.0f, P_NORMAL);
    H_DATABASE_bUpdateValueFloat(FCID_OMPC, 0.0f, P_NORMAL);
    H_DATABASE_bUpdateValueS32(FCID_OMCC, 0, P_NORMAL);
    H_DATABASE_bUpdateValueS32(FCID_OLCC, 0, P_NORMAL);
}

// Pilot-book data: the chart+pilot-book view exists while there is some.
DRAW_FUNCTION* s_pfnDrawPilotBook = nullptr;

void OnPilotBook(const MESSAGE_NEW_DATA* pMsg)
{
    // The right pane is registered only when a draw hook has been set; the left pane draws the
    // chart.
    if (pMsg->bValid && pMsg->dbValue.u32Val != FALSE) {
        U_VIEW_bRegisterLayerSplit(T_CHART_vDrawChartView, CHART_PLUS_PILOT_BOOK_VIEW_PRIORITY,
                                   USED_BY_NONE, 0, FCID_SVCH, FALSE, &Playback, &Simulation,
                                   nullptr, SPLIT_LEFT_WINDOW, FCID_SZCH);
        if (s_pfnDrawPilotBook != nullptr)
            U_VIEW_bRegisterLayerSplit(s_pfnDrawPilotBook, CHART_PLUS_PILOT_BOOK_VIEW_PRIORITY,
                                       USED_BY_NONE, 0, FCID_SVCH, FALSE, &Playback, &Simulation,
                                       nullptr, SPLIT_RIGHT_WINDOW, FCID_SZCH);
        U_VIEW_bRegisterLayer(U_INFO_vDrawTrackChartViewLayer, INFO_CHART_PILOT_BOOK_LAYER,
                              CHART_PLUS_PILOT_BOOK_VIEW_PRIORITY, 0, 0, TRUE, nullptr, nullptr, nullptr);
        return;
    }
    S32 view = 0;
    // The pilot-book view is left first, so the current view is not one whose layers are
    // unregistered below.
    if (H_DATABASE_bFetchValidS32(FCID_CVEW, &view) && view == kChartPilotBookView)
        H_DATABASE_bUpdateValueS32(FCID_CVEW, kChartView, P_NORMAL);
    U_VIEW_bUnRegisterLayer(INFO_CHART_PILOT_BOOK_LAYER);
    U_VIEW_bUnRegisterLayerSplit(CHART_PLUS_PILOT_BOOK_VIEW_PRIORITY, SPLIT_LEFT_WINDOW);
    U_VIEW_bUnRegisterLayerSplit(CHART_PLUS_PILOT_BOOK_VIEW_PRIORITY, SPLIT_RIGHT_WINDOW);
}

void OnChartSelectReload(const MESSAGE_NEW_DATA* pMsg)
{
    // Each message first tears down the previous set-up. The menus are removed only when the layer
    // list is open.
    if (s_set.bChartSelectSetUp) {
        U_KEYBOARD_bUnregisterKeys(M_CHART_SELECT, kMenuKeys);
        U_VIEW_bUnRegisterLayer(NAV_CHART_SELECT_LAYER);
        if (s_card.pfnLayerListUp())
            T_MENU_vRemoveMenus();
        s_card.pfnChartSelectCleanUp();
        s_set.bChartSelectSetUp = FALSE;
    }
    // Slot types are re-read before the check, so even a non-1 value refreshes them.
    ReadSlotTypes();
    if (!pMsg->bValid || pMsg->dbValue.u32Val != 1)
        return;
    const FOURCHARID kPresent[2] = {FCID_CSD0, FCID_CSD1};
    const FOURCHARID kType[2] = {FCID_CSL0, FCID_CSL1};
    U32 offered[2] = {0, 0};
    // A slot is offered when it holds a card whose type is unset (-1) or already chart select.
    for (int i = 0; i < 2; ++i)
        offered[i] = CardPresent(kPresent[i]) &&
                     (s_set.aeSlotType[i] == -1 || s_set.aeSlotType[i] == kSlotTypeChartSelect);
    BOOLEAN cs[2] = {FALSE, FALSE}, gill[2] = {FALSE, FALSE};
    s_card.pfnSetupChartSelect(offered[0], offered[1], &cs[0], &cs[1], &gill[0], &gill[1]);
    s_set.bChartSelectSetUp = TRUE;
    // Each slot chart select took is marked in both s_set and the store.
    for (int i = 0; i < 2; ++i)
        if (cs[i]) {
            s_set.aeSlotType[i] = kSlotTypeChartSelect;
            H_DATABASE_bUpdateValueS32(kType[i], kSlotTypeChartSelect, P_NORMAL);
        }
    if (gill[0] || gill[1]) {
        // A second detection while the engine is already available runs its edit reset first.
        if (s_set.bGillmapAvailable) {
            if (const auto fn = T_NAV_pGetTaskHooks()->pfnEditReset)
                fn();
        }
        s_set.bGillmapAvailable = TRUE;
        LoadLakeList(gill[0], gill[1]);
        if (gill[0] && gill[1])
            s_set.bTwoGillmapCards = TRUE;
    }
    // Slots of any other positive type are added through the card service.
    for (U32 i = 0; i < 2; ++i)
        if (s_set.aeSlotType[i] > 0 && s_set.aeSlotType[i] != kSlotTypeChartSelect)
            s_card.pfnAddCard(s_set.aeSlotType[i], i);
    H_DATABASE_bUpdateValueU32(FCID_CSLR, FALSE, P_NORMAL);
    H_DATABASE_bUpdateValueBoolean(FCID_CLMR, TRUE, P_NORMAL);
    // With no slot of type 1 or more, the layer indices are reset; otherwise the grouping is read
    // from the base layer index, using 0 when that index is invalid.
    if (s_set.aeSlotType[0] < 1 && s_set.aeSlotType[1] < 1) {
        s_card.pfnResetLayerIndices();
    } else {
        U32 base = 0;
        BOOLEAN valid = FALSE;
        H_DATABASE_bFetchU32(FCID_CLMB, &base, &valid, nullptr);
        H_DATABASE_bUpdateValueU32(FCID_CLGB, s_card.pfnGroupingFromIndex(valid ? base : 0), P_NORMAL);
    }
}

} // namespace


void T_NAV_SETTINGS_vSetCardServices(const T_NAV_CARD_SERVICES* pServices)
{
    // Starts from the library table, so a null pServices restores it. The hook is set here so that
    // a null pServices still installs the library status function, and set again after
    // replacement.
    s_card = kLibraryCardServices;
    T_NAV_SETTINGS_vSetGillmapMenuStatusHook(s_card.pfnResetGillmapMenuStatus);
    if (pServices == nullptr)
        return;
    // A null entry keeps the entry already in s_card.
    auto take = [](auto& dst, auto src) {
        if (src != nullptr)
            dst = src;
    };
    take(s_card.pfnIsGillmapCard, pServices->pfnIsGillmapCard);
    take(s_card.pfnLoadLakeList, pServices->pfnLoadLakeList);
    take(s_card.pfnClearSearchResult, pServices->pfnClearSearchResult);
    take(s_card.pfnGillmapMenuIsUp, pServices->pfnGillmapMenuIsUp);
    take(s_card.pfnResetGillmapMenuStatus, pServices->pfnResetGillmapMenuStatus);
    T_NAV_SETTINGS_vSetGillmapMenuStatusHook(s_card.pfnResetGillmapMenuStatus);
    take(s_card.pfnSetupChartSelect, pServices->pfnSetupChartSelect);
    take(s_card.pfnAddCard, pServices->pfnAddCard);
    take(s_card.pfnGroupingFromIndex, pServices->pfnGroupingFromIndex);
    take(s_card.pfnResetLayerIndices, pServices->pfnResetLayerIndices);
    take(s_card.pfnLayerListUp, pServices->pfnLayerListUp);
    take(s_card.pfnChartSelectCleanUp, pServices->pfnChartSelectCleanUp);
}

void T_NAV_SETTINGS_vReadMenuAndSlots(void)
{
    S32 v = 0;
    BOOLEAN valid = FALSE;
    // Only valid values overwrite the current menu and the chart-select choice.
    if (H_DATABASE_bFetchS32(FCID_CMNU, &v, &valid, nullptr) && valid)
        s_set.eCurrentMenu = v;
    ReadSlotTypes();
    U32 u = 0;
    if (H_DATABASE_bFetchU32(FCID_SCSL, &u, &valid, nullptr) && valid)
        s_set.u32ChartSelect = u;
}

void T_NAV_vSetDefaultSettings(BOOLEAN bForceFactoryDefaults)
{
    // A forced factory reset overwrites at normal priority; a start-up call writes at
    // default-setting priority.
    const U32 priority = bForceFactoryDefaults ? P_NORMAL : P_DEFAULT_SETTING;
    const BOOLEAN bDomestic = MODEL_bDomesticModel();
    for (const Default& d : kDefaults) {
        // The vessel offset and zoom items are written right after "SNUP".
        if (d.id == FCID_SNUP) {
            WriteDefault(d, priority, bDomestic);
            WriteVesselOffsetAndZoom(bForceFactoryDefaults);
            continue;
        }
        // Entries flagged bAlwaysDefaultPriority, such as "INCN", stay at P_DEFAULT_SETTING even
        // on a forced reset.
        WriteDefault(d, d.bAlwaysDefaultPriority ? P_DEFAULT_SETTING : priority, bDomestic);
        // The simulation start is written right after "INCN".
        if (d.id == FCID_INCN)
            WriteSimulationStart(bForceFactoryDefaults);
    }
    // The waypoint icon and "STOS" are written only on a forced reset; ice models get
    // NAV_FIRST_ICE_ICON.
    if (bForceFactoryDefaults) {
        H_DATABASE_bUpdateEverythingU32(FCID_SWDI, MODEL_bIceModel() ? NAV_FIRST_ICE_ICON : 0, P_NORMAL,
                                        D_UNSIGNED32, nullptr, DB_NEVER_EXPIRES);
        H_DATABASE_bUpdateEverythingBoolean(FCID_STOS, FALSE, P_NORMAL, D_UNKNOWN, nullptr, DB_NEVER_EXPIRES);
    }

    const T_NAV_TASK_HOOKS* h = T_NAV_pGetTaskHooks();
    if (h->pfnEditResetSettings != nullptr)
        h->pfnEditResetSettings(priority);
    if (h->pfnGroupReset != nullptr)
        h->pfnGroupReset();
    // Navigation ends before the auto-zoom timer restarts with its 5 s delay.
    T_NAV_vEndNavigationNow();
    T_NAV_TASK_STATE* task = T_NAV_pTaskState();
    if (task->pClkAutoZoom != nullptr)
        L_TIMER_Start(task->pClkAutoZoom, kAutoZoomRestoreMs, 0, SEMA_NAVI_AUTOZOOM_RESTORE);
    // Clears the man-overboard waypoint, then the grid and target waypoints together with their
    // Remove entries on every navigation pane.
    T_NAV_TICK_vSetMOBWaypoint(0xFFFF);
    H_DATABASE_bUpdateValueU32(FCID_IGWP, kNoWaypoint, priority);
    for (const NAV_PANE& p : kNavPanes)
        U_MENU_bUnregisterHotMenuItem(&Remove_Grid, p.view, p.split);
    H_DATABASE_bUpdateValueU32(FCID_ITWP, kNoWaypoint, priority);
    for (const NAV_PANE& p : kNavPanes)
        U_MENU_bUnregisterHotMenuItem(&Remove_Target, p.view, p.split);

    for (const ViewDefault& v : kViews)
        H_DATABASE_bUpdateEverythingU32(v.id, v.value, priority, D_UNKNOWN, v.pName, DB_NEVER_EXPIRES);

    // These four offsets, like the pane zoom items, are written at P_NORMAL whatever the priority.
    for (FOURCHARID id : {FCID_OSXS, FCID_OSYS, FCID_OSXL, FCID_OSYL})
        H_DATABASE_bUpdateValueFloat(id, 0.0f, P_NORMAL);
    ResetPaneZoomItems();

    if (h->pfnInfoReset != nullptr)
        h->pfnInfoReset();
    // A factory reset always leaves the live track recording.
    if (h->pfnIsRecordingTrack != nullptr && h->pfnIsRecordingTrack())
        H_DATABASE_bUpdateValueBoolean(FCID_CTRE, TRUE, P_NORMAL);
    else if (h->pfnStartTrack != nullptr)
        h->pfnStartTrack();
}

void T_NAV_SETTINGS_vDetectGillmapCards(void)
{
    // Runs only until the engine is available; Unicode languages skip it.
    if (s_set.bGillmapAvailable || U_WSTRING_bIsUnicodeLanguage())
        return;
    const bool gill0 = CardPresent(FCID_CSD0) && s_card.pfnIsGillmapCard(0);
    const bool gill1 = CardPresent(FCID_CSD1) && s_card.pfnIsGillmapCard(1);
    if (!gill0 && !gill1)
        return;
    s_set.bGillmapAvailable = TRUE;
    LoadLakeList(gill0, gill1);
}

// Dispatches on the item id; any other id is ignored.
void T_NAV_vHandleNewData(const MESSAGE_NEW_DATA* pMsg)
{
    const FOURCHARID id = pMsg->FourCharId;
    const DB_DATA_TYPE& v = pMsg->dbValue;
    if (id == FCID_SNHL) {
        s_set.bHeadingLine = v.u32Val != 0 ? TRUE : FALSE;
    } else if (id == FCID_CNDA) {
        OnDriftAlarmDistance(pMsg);
    } else if (id == FCID_CLWC) {
        OnWaypointCreated(pMsg);
    } else if (id == FCID_IPPB) {
        OnPilotBook(pMsg);
    } else if (id == FCID_SLNG) {
        T_NAV_pTaskState()->u32CurrentLanguage = v.u32Val;
        // The root group's name follows the language change.
        T_NAV_GROUP_DATA_vRenameRootGroup();
    } else if (id == FCID_SCCI) {
        s_set.u32SbmContourIntervalIndex = v.u32Val;
    } else if (id == FCID_CSD0 || id == FCID_CSD1) {
        OnCardChange();
    } else if (id == FCID_SCB1) {
        OnBaseLayerChoice(pMsg);
    } else if (id == FCID_CVAS || id == FCID_CVEW) {
        OnViewChange(pMsg);
    } else if (id == FCID_IPEN) {
        OnAerialData(pMsg);
    } else if (id == FCID_SPCO) {
        OnAerialOverlay(pMsg);
    } else if (id == FCID_SCSL) {
        s_set.u32ChartSelect = v.u32Val;
        // Bird's-eye views are refreshed only once GPS is detected; the chart menu is updated
        // either way.
        if (T_NAV_bGPSDetected())
            T_NAV_vRefreshBirdEyesViews();
        T_NAV_vUpdateChartMenu();
    } else if (id == FCID_IPCS) {
        // Views come with the run-time registrations; before them the view
        // task would show a bird's-eye view ahead of the chart view.
        if (T_NAV_bGPSDetected())
            T_NAV_vRefreshBirdEyesViews();
    } else if (id == FCID_CSLR) {
        OnChartSelectReload(pMsg);
    } else if (id == FCID_CCRT) {
        OnTravelledRoute(pMsg);
    } else if (id == FCID_CLRT) {
        OnRouteSaved(pMsg);
    } else if (id == FCID_CMNU) {
        s_set.eCurrentMenu = v.s32Val;
        // Cursor-key mode 1 while a menu is open, 3 with none.
        H_KEYBOARD_vSetCursorKeyMode(v.s32Val != NO_MENU ? 1 : 3);
    }
    // "IRT0".."IRT4", "CSL0", "CSL1": read where they are used.
}

// A null pointer turns the right pilot-book pane off in OnPilotBook.
void T_NAV_SETTINGS_vSetPilotBookDrawHook(DRAW_FUNCTION* pfnDraw) { s_pfnDrawPilotBook = pfnDraw; }

// The upward calls this module makes, for the start-up check of empty entries.
L_SEAM_DEFINE_HOOK(T_NAV_PILOT_BOOK_SEAM, "T_NAV_SETTINGS_vSetPilotBookDrawHook", s_pfnDrawPilotBook);
// Exposes each entry of the live card table for the start-up check of empty entries.
L_SEAM_DEFINE_AT(T_NAV_CARD_SEAM, T_NAV_CARD_SERVICES, &s_card,
    pfnIsGillmapCard, pfnLoadLakeList, pfnClearSearchResult, pfnGillmapMenuIsUp, pfnResetGillmapMenuStatus,
    pfnSetupChartSelect, pfnAddCard, pfnGroupingFromIndex, pfnResetLayerIndices, pfnLayerListUp,
    pfnChartSelectCleanUp);
