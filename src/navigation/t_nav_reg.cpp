/*
 * Builds the navigation menus, hot items, keys, data boxes and chart-view layers once a GPS is
 * detected, and keeps the chart menu in step with the chart source. T_NAV_vHandleGPSDetected runs
 * the steps in a fixed order, and several of them read s_reg. s_reg records what has been
 * registered, the last chart source, the tick timer and the chart hooks. Steps guarded by flags in
 * s_reg run once, so repeated calls don't repeat them; ResetState clears those flags and releases
 * the timer. The chart hooks and the two waypoint-page hooks are set through setters, and each
 * unset hook has a fallback.
 */
#include "navigation/t_nav_reg.h"
#include "kernel/l_seam.h"

#include "chart/t_chart.h"
#include "core/h_database.h"
#include "core/h_databox.h"
#include "core/h_items.h"
#include "core/h_sysstate.h"
#include "core/u_lang_texts.h"
#include "core/u_layer_ids.h"
#include "core/u_menu_ids.h"
#include "core/u_model.h"
#include "geo/u_datum.h"
#include "kernel/l_log.h"
#include "kernel/l_sema.h"
#include "navdata/t_nav_twr.h"
#include "navigation/t_nav_birdseye.h"
#include "navigation/t_nav_lists.h"
#include "navigation/t_nav_pending.h"
#include "navigation/t_nav_settings.h"
#include "navigation/t_nav_reg_internal.h"
#include "platform/p_ids.h"
#include "ui/u_info_layers.h"
#include "ui/t_menu.h"
#include "ui/u_keyboard.h"
#include "ui/u_menu.h"
#include "ui/u_menu_icons.h"
#include "ui/u_view.h"

namespace tnavreg {

// Positional initialiser. ResetState writes the same values, so a reset returns exactly to this
// start state.
NAV_REG_STATE s_reg{FALSE, nullptr, CSM_UNKNOWN, FALSE, FALSE, FALSE, FALSE, FALSE, FALSE, {}};

void ResetState(void)
{
    // The timer is stopped and released before the struct is overwritten; otherwise the pointer
    // would be lost while the timer kept running.
    if (s_reg.pUpdateTimer != nullptr) {
        L_TIMER_Stop(s_reg.pUpdateTimer);
        L_TIMER_Release(s_reg.pUpdateTimer);
    }
    s_reg = NAV_REG_STATE{FALSE, nullptr, CSM_UNKNOWN, FALSE, FALSE, FALSE, FALSE, FALSE, FALSE, {}};
}

} // namespace tnavreg

using tnavreg::s_reg;

namespace {

// Period of the navigation tick, passed to L_TIMER_Start as both of its timing arguments.
constexpr TICKS NAV_TICK_MS = 1000;
// Owner given to every database write in this module.
constexpr U32 OWNER = P_NORMAL;
// Every key but power, as the screens register them.
constexpr U32 ALL_KEYS = 0xFFFE;

using Pane = tnavreg::NAV_PANE;
using tnavreg::kNavPanes;
using tnavreg::kChartPanes;

// True for the full bird's-eye view and for the left pane of the chart plus bird's-eye split; such
// panes never get the Chart_Declutter hot item.
bool isBirdsEyePane(const Pane& p)
{
    return p.view == BIRDS_EYE_VIEW_PRIORITY ||
           (p.view == CHART_PLUS_BIRDS_EYE_VIEW_PRIORITY && p.split == SPLIT_LEFT_WINDOW);
}

// ---- choices and limits ----

const MENU_TEXT kOffOn[] = {&Off, &On};
// Text and value arrays are paired by index, and the count passed with them must match both. For
// example, kLargeSmall with kValues10 stores 1 for Large and 0 for Small.
const MENU_TEXT kHiddenVisible[] = {&Hidden, &Visible};
const MENU_TEXT kLargeSmall[] = {&Large, &Small};
const U32 kValues01[] = {0, 1};
const U32 kValues10[] = {1, 0};
const MENU_TEXT kProjection[] = {&Hidden, &Standard, &Single_Vector, &COG_SOG};
const U32 kValues0123[] = {0, 1, 2, 3};
const MENU_TEXT kOrientation[] = {&North_Up, &Head_Up, &Course_Up};
const U32 kValues012[] = {0, 1, 2};
const MENU_TEXT kNorthRef[] = {&True_, &Magnetic};
// Stores the degree-reference constants rather than indexes.
const U32 kNorthRefValues[] = {U_DEG_TRUE, U_DEG_MAGNETIC};
const MENU_TEXT kInterval[] = {&Second_1, &Seconds_5, &Seconds_10, &Seconds_15, &Seconds_30, &Seconds_60};
const U32 kIntervalValues[] = {1, 5, 10, 15, 30, 60};
const MENU_TEXT kMapBorders[] = {&Hidden, &MMC_SD_Only, &All_Visible};
const MENU_TEXT kDateFormats[] = {&Date_mdy, &Date_dmy, &Date_ymd};
const MENU_TEXT kTimeFormats[] = {&Hour_12, &Hour_24};
const U32 kTimeFormatValues[] = {3, 4};
const MENU_TEXT kPositionFormats[] = {&Pos_dd, &Pos_ddmm, &Pos_ddmmss};
const U32 kPositionFormatValues[] = {5, 6, 7};
// 35 zones, matching the count passed with kZones below; kZoneValues holds the same number of
// offsets in the same order.
const MENU_TEXT kZones[] = {&Zone_UTC_m660, &Zone_UTC_m600, &Zone_UTC_m540, &Zone_UTC_m480, &Zone_UTC_m420, &Zone_UTC_m360, &Zone_UTC_m300, &Zone_UTC_m240, &Zone_UTC_m210, &Zone_UTC_m180, &Zone_UTC_m120, &Zone_UTC_m60, &Zone_UTC_p0, &Zone_UTC_p60, &Zone_UTC_p120, &Zone_UTC_p180, &Zone_UTC_p210, &Zone_UTC_p240, &Zone_UTC_p270, &Zone_UTC_p300, &Zone_UTC_p330, &Zone_UTC_p345, &Zone_UTC_p360, &Zone_UTC_p390, &Zone_UTC_p420, &Zone_UTC_p480, &Zone_UTC_p540, &Zone_UTC_p570, &Zone_UTC_p600, &Zone_UTC_p660, &Zone_UTC_p690, &Zone_UTC_p720, &Zone_UTC_p765, &Zone_UTC_p780, &Zone_UTC_p840};
// Negative offsets are stored as U32 casts, so a reader must take them back as S32 to get, for
// example, -660.
const U32 kZoneValues[] = {(U32)-660, (U32)-600, (U32)-540, (U32)-480, (U32)-420, (U32)-360, (U32)-300, (U32)-240, (U32)-210, (U32)-180, (U32)-120, (U32)-60, (U32)0, (U32)60, (U32)120, (U32)180, (U32)210, (U32)240, (U32)270, (U32)300, (U32)330, (U32)345, (U32)360, (U32)390, (U32)420, (U32)480, (U32)540, (U32)570, (U32)600, (U32)660, (U32)690, (U32)720, (U32)765, (U32)780, (U32)840};
// The domestic list has 7 entries; each value equals the one for the same zone name in
// kZoneValues.
const MENU_TEXT kDomesticZones[] = {&Zone_HST, &Zone_AKST, &Zone_PST, &Zone_MST, &Zone_CST, &Zone_EST, &Zone_AST};
const U32 kDomesticZoneValues[] = {(U32)-600, (U32)-540, (U32)-480, (U32)-420, (U32)-360, (U32)-300, (U32)-240};

// Each limits table has one row per unit and is closed by a U_NONE row of zeros. For example,
// kDepthHighlight allows 0 to 260 in metres in steps of 0.25, or 0 to 800 in feet in steps of 1.
const MENU_LIMITS kDepthColors[] = {{U_NONE, -1.0f, 10.0f, 1.0f}, {U_NONE, 0, 0, 0}};
const MENU_LIMITS kDepthHighlight[] = {
    {U_METRES, 0.0f, 260.0f, 0.25f}, {U_FEET, 0.0f, 800.0f, 1.0f}, {U_FATHOMS, 0.0f, 130.0f, 1.0f}, {U_NONE, 0, 0, 0}};
const MENU_LIMITS kDepthHighlightRange[] = {
    {U_METRES, 0.0f, 20.0f, 0.25f}, {U_FEET, 0.0f, 60.0f, 1.0f}, {U_FATHOMS, 0.0f, 10.0f, 1.0f}, {U_NONE, 0, 0, 0}};
const MENU_LIMITS kWaterLevelOffset[] = {{U_METRES, -60.0f, 10.0f, 0.25f},
                                         {U_FEET, -200.0f, 30.0f, 1.0f},
                                         {U_FATHOMS, -33.0f, 5.0f, 1.0f},
                                         {U_NONE, 0, 0, 0}};
const MENU_LIMITS kShallowWater[] = {
    {U_METRES, 0.0f, 10.0f, 0.25f}, {U_FEET, 0.0f, 30.0f, 1.0f}, {U_FATHOMS, 0.0f, 5.0f, 1.0f}, {U_NONE, 0, 0, 0}};
const MENU_LIMITS kOffsetSpeed[] = {
    {U_KPH, 8.0f, 95.0f, 1.0f}, {U_MPH, 5.0f, 60.0f, 1.0f}, {U_KNOTS, 5.0f, 50.0f, 1.0f}, {U_NONE, 0, 0, 0}};
// The alarm, ring and track-distance limits have no fathoms row.
const MENU_LIMITS kAlarmDistance[] = {{U_METRES, 0.0f, 1000.0f, 10.0f}, {U_FEET, 0.0f, 3000.0f, 25.0f}, {U_NONE, 0, 0, 0}};
const MENU_LIMITS kGridRotation[] = {{U_NONE, 0.0f, 89.0f, 1.0f}, {U_NONE, 0, 0, 0}};
const MENU_LIMITS kCastingRings[] = {{U_METRES, 0.0f, 50.0f, 1.0f}, {U_FEET, 0.0f, 150.0f, 1.0f}, {U_NONE, 0, 0, 0}};
const MENU_LIMITS kTrackMinDistance[] = {{U_METRES, 1.0f, 100.0f, 1.0f}, {U_FEET, 1.0f, 300.0f, 1.0f}, {U_NONE, 0, 0, 0}};
const MENU_LIMITS kShadedDepth[] = {
    {U_METRES, 0.0f, 60.0f, 1.0f}, {U_FEET, 0.0f, 180.0f, 1.0f}, {U_FATHOMS, 0.0f, 30.0f, 1.0f}, {U_NONE, 0, 0, 0}};
const MENU_LIMITS kTransparency[] = {{U_NONE, 0.0f, 100.0f, 10.0f}, {U_NONE, 0, 0, 0}};

const MENU_TEXT kOverlaySubMenu[] = {&Overlay_Options};

// The datum's value is its place in the datum table.
struct DatumValues {
    U32 v[MAP_DATUM_CHOICES];
    // Fills v[i] = i at compile time, so the datum selector stores each choice's table index and
    // the array size follows MAP_DATUM_CHOICES.
    constexpr DatumValues() : v()
    {
        for (U32 i = 0; i < MAP_DATUM_CHOICES; ++i)
            v[i] = i;
    }
};
constexpr DatumValues kDatumValues;

// A value counts only when the fetch succeeds and the item is flagged valid. Anything else returns
// fallback and, when pValid is given, sets it false.
U32 fetchU32(FOURCHARID id, U32 fallback, bool* pValid = nullptr)
{
    U32 v = 0;
    BOOLEAN valid = FALSE;
    const bool ok = H_DATABASE_bFetchU32(id, &v, &valid, nullptr) && valid;
    if (pValid != nullptr)
        *pValid = ok;
    return ok ? v : fallback;
}

// Tests presence only: no value, validity or type is read.
bool exists(FOURCHARID id) { return H_DATABASE_bFetch(id, nullptr, nullptr, nullptr); }

U_CHART_GENERIC_CHART_SOURCE_MODE chartSource()
{
    // With no chart-source hook, the source reads as CSM_VANTELOBASEMAP.
    return s_reg.chart.pfnChartSource != nullptr ? s_reg.chart.pfnChartSource() : CSM_VANTELOBASEMAP;
}

// With no hook the lake list has zero records, which keeps the Lake List item unregistered.
U32 lakeListRecords() { return s_reg.chart.pfnLakeListRecords != nullptr ? s_reg.chart.pfnLakeListRecords() : 0; }

// ---- the steps of the pass ----

void registerExpressMenus()
{
    // Read once, so every pane gets the same answer; track express items are added only while
    // recording is enabled.
    const bool recording = T_NAV_bTrackEnabled();
    for (const Pane& p : kNavPanes) {
        U_MENU_bRegisterExpressMenu(p.view, p.split);
        if (recording)
            T_NAV_TRACK_vRegisterExpressItems(p.view, p.split);
    }
}

void registerTabsOnce()
{
    // Each tab group has its own flag in s_reg; once set, later passes skip that group until
    // ResetState clears it.
    if (!s_reg.bNavAndChartTabsRegistered) {
        U_MENU_bRegisterTab(&Nav, NAV_TAB_PRIORITY, &Navtab_icon, M_BASIC);
        U_MENU_bRegisterTab(&Chart, CHART_TAB_PRIORITY, &ChartTab_icon, M_BASIC);
        s_reg.bNavAndChartTabsRegistered = TRUE;
    }
    if (!s_reg.bCvlCartographTabRegistered) {
        U_MENU_bRegisterTab(&Cvl_Cartography, CVL_CARTOGRAPHY_TAB_PRIORITY, &Corvell_Cartography_icon, M_BASIC);
        U_MENU_bRegisterMainSliderMenu(&Depth_Colors, &Cvl_Cartography, MENU_DEPTH_COLORS, FCID_SCOC, kDepthColors,
                                       &Off, nullptr, nullptr, M_BASIC);
        U_MENU_bRegisterMainSliderMenu(&Depth_Highlight, &Cvl_Cartography, MENU_HIGHLIGHT_DEPTH, FCID_SCHD,
                                       kDepthHighlight, &Off, nullptr, nullptr, M_BASIC);
        U_MENU_bRegisterMainSliderMenu(&Depth_Highlight_Range, &Cvl_Cartography, MENU_HIGHLIGHT_DEPTH_RANGE,
                                       FCID_SCHR, kDepthHighlightRange, nullptr, nullptr, nullptr, M_BASIC);
        U_MENU_bRegisterMainSliderMenu(&Water_Level_Offset, &Cvl_Cartography, MENU_LAKE_LEVEL_OFFSET, FCID_SCLO,
                                       kWaterLevelOffset, nullptr, nullptr, nullptr, M_BASIC);
        U_MENU_bRegisterMainSliderMenu(&Shallow_Water_Highlight, &Cvl_Cartography, MENU_SAFETY_DEPTH, FCID_SCHZ,
                                       kShallowWater, nullptr, nullptr, nullptr, M_BASIC);
        s_reg.bCvlCartographTabRegistered = TRUE;
    }
}

void registerTimeItems()
{
    // Domestic models get the 7-zone list and no date or time format items; other models get all
    // 35 zones plus both format items.
    if (MODEL_bDomesticModel()) {
        U_MENU_bRegisterMainSelectorMenu(&Local_Time_Zone, &Setup, MENU_TIME_ZONE, FCID_SLTZ, 7, kDomesticZones,
                                         kDomesticZoneValues, M_BASIC);
    } else {
        U_MENU_bRegisterMainSelectorMenu(&Local_Time_Zone, &Setup, MENU_TIME_ZONE, FCID_SLTZ, 35, kZones,
                                         kZoneValues, M_BASIC);
        U_MENU_bRegisterMainSelectorMenu(&Date_Format, &Setup, MENU_DATE_FORMAT, FCID_SIDF, 3, kDateFormats,
                                         kValues012, M_ADVANCED);
        U_MENU_bRegisterMainSelectorMenu(&Time_Format, &Setup, MENU_TIME_FORMAT, FCID_SITF, 2, kTimeFormats,
                                         kTimeFormatValues, M_ADVANCED);
    }
    U_MENU_bRegisterMainSelectorMenu(&Daylight_Saving_Time, &Setup, MENU_DST, FCID_SDST, 2, kOffOn, kValues01,
                                     M_BASIC);
    U_MENU_bRegisterMainSelectorMenu(&Position_Format, &Setup, MENU_POSITION_FORMAT, FCID_SIPF, 3, kPositionFormats,
                                     kPositionFormatValues, M_ADVANCED);
}

// The manager sits above this library: its page opens through a hook.
pFun s_pfnWaypointManagerSetup = nullptr;
pFun s_pfnWaypointSettingsSetup = nullptr;
// Opens the page through the hook when one is set; otherwise it signals a bad key click.
void OpenWaypointSettings()
{
    if (const pFun open = s_pfnWaypointSettingsSetup)
        open();
    else
        L_SEMA_Signal(SEMA_KEYCLICK_BAD);
}
void OpenWaypointManager()
{
    if (const pFun open = s_pfnWaypointManagerSetup)
        open();
    else
        L_SEMA_Signal(SEMA_KEYCLICK_BAD);
}

void registerSettingItems()
{
    U_MENU_bRegisterMainSelectorMenu(&Auto_Zoom, &Chart, MENU_AUTO_ZOOM, FCID_SAZM, 2, kOffOn, kValues01, M_ADVANCED);
    U_MENU_bRegisterMainSelectorMenu(&Auto_Range, &Chart, MENU_AUTO_RANGE, FCID_SARS, 2, kOffOn, kValues01,
                                     M_ADVANCED);
    U_MENU_bRegisterMainSelectorMenu(&Vessel_Offset, &Chart, MENU_VESSEL_OFFSET, FCID_SVOS, 2, kOffOn, kValues01,
                                     M_ADVANCED);
    U_MENU_bRegisterMainSliderMenu(&Offset_Speed, &Chart, MENU_OFFSET_SPEED, FCID_SNOS, kOffsetSpeed, nullptr,
                                   nullptr, nullptr, M_ADVANCED);
    registerTimeItems();
    U_MENU_bRegisterMainSliderMenu(&Off_Course_Alarm, &Alarms, MENU_OFF_COURSE_ALARM, FCID_SNAO, kAlarmDistance, &Off,
                                   nullptr, nullptr, M_BASIC);
    U_MENU_bRegisterMainSliderMenu(&Arrival_Alarm, &Alarms, MENU_ARRIVAL_ALARM, FCID_SNAA, kAlarmDistance, &Off,
                                   nullptr, nullptr, M_BASIC);
    U_MENU_bRegisterMainSliderMenu(&Drift_Alarm, &Alarms, MENU_DRIFT_ALARM, FCID_CNDA, kAlarmDistance, &Off, nullptr,
                                   nullptr, M_BASIC);
    U_MENU_bRegisterMainActionMenu(&Saved_Tracks_Defaults, &Nav, MENU_TRACKS, T_NAV_vTrackDefaults, FALSE, M_BASIC);
    // bWPMRegistered is set only when registering the manager item succeeds.
    if (U_MENU_bRegisterMainActionMenu(&Waypoints_Routes_Tracks, &Nav, MENU_WAYPOINTS_ROUTES_TRACKS,
                                       OpenWaypointManager, FALSE, M_BASIC))
        s_reg.bWPMRegistered = TRUE;
    U_MENU_bRegisterMainActionMenu(&Waypoint_Settings, &Nav, MENU_WAYPOINT_SETTINGS,
                                   OpenWaypointSettings, FALSE, M_BASIC);
    T_NAV_TRACK_vRegisterMenu();
    U_MENU_bRegisterMainSelectorMenu(&Course_Projection_Line, &Nav, MENU_COURSE_PROJECTION_LINE, FCID_SCCP, 4,
                                     kProjection, kValues0123, M_ADVANCED);
    // The separate Waypoints and Routes items are taken off the Nav tab on every pass.
    U_MENU_bUnregisterMainMenuItem(&Waypoints, &Nav);
    U_MENU_bUnregisterMainMenuItem(&Routes, &Nav);
    U_MENU_bRegisterMainSliderMenu(&Trolling_Grid_Rotation, &Nav, MENU_GRID_ROTATION, FCID_SNGA, kGridRotation,
                                   nullptr, nullptr, &Degrees, M_ADVANCED);
    U_MENU_bRegisterMainSelectorMenu(&Continuous_Navigation_Mode, &Nav, MENU_CONT_NAV_MODE, FCID_SNCM, 2, kOffOn,
                                     kValues01, M_ADVANCED);
    U_MENU_bRegisterMainSliderMenu(&Casting_Rings, &Nav, MENU_CASTING_RINGS, FCID_SNCR, kCastingRings, &Off, nullptr,
                                   nullptr, M_ADVANCED);
    U_MENU_bRegisterMainSelectorMenu(&North_Up_Indicator, &Chart, MENU_NORTH_UP_INDICATOR, FCID_SNUP, 2, kOffOn,
                                     kValues01, M_ADVANCED);
    U_MENU_bRegisterMainSelectorMenu(&Chart_Orientation, &Chart, MENU_CHART_ORIENTATION, FCID_SCOR, 3, kOrientation,
                                     kValues012, M_BASIC);
    U_MENU_bRegisterMainSelectorMenu(&North_Reference, &Chart, MENU_NORTH_REFERENCE, FCID_SUHD, 2, kNorthRef,
                                     kNorthRefValues, M_ADVANCED);
    U_MENU_bRegisterMainSelectorMenu(&Trackpoint_Interval, &Nav, MENU_TRACKPOINT_INTERVAL, FCID_SNTI, 6, kInterval,
                                     kIntervalValues, M_ADVANCED);
    U_MENU_bRegisterMainSliderMenu(&Track_Min_Distance, &Nav, MENU_TRACK_MIN_DISTANCE, FCID_SNTD, kTrackMinDistance,
                                   nullptr, nullptr, nullptr, M_ADVANCED);
    U_MENU_bRegisterMainSelectorMenu(&Waypoint_Proximity_Flags, &Nav, MENU_WAYPOINT_PROXIMITY, FCID_SNWP, 2,
                                     kHiddenVisible, kValues01, M_ADVANCED);
    U_MENU_bRegisterMainSelectorMenu(&Waypoint_Decluttering, &Nav, MENU_WAYPOINT_DECLUTTERING, FCID_SNWD, 2, kOffOn,
                                     kValues01, M_ADVANCED);
}

void registerSimulationPosition()
{
    bool valid = false;
    // The simulation position item appears only when the system state is valid and not
    // STATE_NORMAL_RUN; a missing state counts as a normal run.
    const U32 state = fetchU32(FCID_CCST, STATE_NORMAL_RUN, &valid);
    if (valid && state != STATE_NORMAL_RUN)
        U_MENU_bRegisterMainActionMenu(&Set_Simulation_Position, &Chart, MENU_SET_SIMULATION_POSITION,
                                       T_NAV_vSetBoatSimulationStartPosition, TRUE, M_ADVANCED);
}

void removeOverlayExpress()
{
    // Removes the Overlay Options hot item from the right panes of both chart plus chart views.
    U_MENU_bUnregisterHotMenuItem(&Overlay_Options, CHART_PLUS_CHART_VIEW_PRIORITY, SPLIT_RIGHT_WINDOW);
    U_MENU_bUnregisterHotMenuItem(&Overlay_Options, CHART_PLUS_CHART_ICE_VIEW_PRIORITY, SPLIT_RIGHT_WINDOW);
}

void registerLakeLayers()
{
    U_MENU_bRegisterMainActionMenu(&Base_Layer, &Cvl_Cartography, MENU_DEPTHWEAVE_BASE_LAYER_MENU,
                                   T_CHART_SELECT_vSetupMenuBase, FALSE, M_BASIC);
    U_MENU_bRegisterMainSubMenu(&Overlay_Options, &Cvl_Cartography, MENU_DEPTHWEAVE_OVERLAY_LAYER_MENU,
                                kOverlaySubMenu, kOverlaySubMenu, nullptr, 1, M_BASIC);
    S32 base = -1;
    BOOLEAN valid = FALSE;
    // Base Overlay Reset is offered only while a valid base layer index of 0 or more is saved.
    if (H_DATABASE_bFetchS32(FCID_SCB1, &base, &valid, nullptr) && valid && base >= 0)
        U_MENU_bRegisterMainActionMenu(&Base_Overlay_Reset, &Cvl_Cartography, MENU_BASE_OVERLAY_RESET_MENU,
                                       T_NAV_vResetBaseOverlaySelections, FALSE, M_BASIC);
    U_MENU_bRegisterSubMenuActionMenu(&Map_Overlay, &Overlay_Options, nullptr, MENU_OVERLAY_LAYER_MENU,
                                      T_CHART_SELECT_vSetupMenuOverlayMain, FALSE, M_BASIC);
    S32 overlay = -1;
    // Replaces an overlay choice that is out of range. With 3 catalogue records, a stored 5 or -2
    // is rewritten to -1, while -1 to 2 are kept. Without the catalogue hook the record count is
    // 1, so only -1 and 0 are kept.
    const U32 records = s_reg.chart.pfnCatalogueRecords != nullptr ? s_reg.chart.pfnCatalogueRecords() : 1;
    if (H_DATABASE_bFetchS32(FCID_CLMO, &overlay, &valid, nullptr) && (overlay < -1 || overlay >= (S32)records))
        H_DATABASE_bUpdateValueS32(FCID_CLMO, -1, OWNER);
    U_MENU_bRegisterSubMenuSliderMenu(&Overlay_Transparency, &Overlay_Options, nullptr,
                                      MENU_DEPTHWEAVE_MAIN_TRANSPARENCY, FCID_CALT, kTransparency, nullptr, nullptr,
                                      nullptr, M_BASIC);
    T_CHART_bSetTransparencyRegister(TRUE, FALSE);
    U_MENU_bRegisterHotActionMenu(&Overlay_Options, nullptr, MENU_DEPTHWEAVE_OVERLAY_LAYER_MENU,
                                  T_NAV_vRegisterSbmFloatingMenus, FALSE, M_BASIC, CHART_PLUS_CHART_VIEW_PRIORITY,
                                  SPLIT_RIGHT_WINDOW);
}

// Drops what the fishing-prediction and chart-select screens left behind
// once their cards are gone.
void cleanUpCardScreens()
{
    // Read once, before any screen is torn down.
    const bool infoMenuOpen = T_MENU_eActiveMenu() == INFO_MENU;
    if (T_NAV_bGillmapAvailable()) {
        if (infoMenuOpen) {
            // With a fishing-prediction card present, chart info is rebuilt only when that card
            // lists lakes; an empty list is only logged.
            if (s_reg.chart.pfnFishingLakeListRecords != nullptr && s_reg.chart.pfnFishingLakeListRecords() > 0)
                T_NAV_vSetupChartInfo();
            else
                log_me("[%d]%s: no fishing-prediction lakes", __LINE__, __func__);
        }
    } else {
        // Without the card, chart info is rebuilt first if the info menu is open; then the card's
        // keys, layer and menu status are dropped.
        if (infoMenuOpen)
            T_NAV_vSetupChartInfo();
        U_KEYBOARD_bUnregisterKeys(M_GILLMAP, ALL_KEYS);
        U_VIEW_bUnRegisterLayer(NAV_GILLMAP_LAYER);
        T_NAV_SETTINGS_vResetGillmapMenuStatus(FALSE);
    }
    // A missing or invalid slot reads as -1. If either slot is -1, the chart-select screen's keys,
    // layer and state are torn down.
    const S32 left = (S32)fetchU32(FCID_CSL0, (U32)-1);
    const S32 right = (S32)fetchU32(FCID_CSL1, (U32)-1);
    log_me("[%d]%s: left %d, right %d", __LINE__, __func__, (int)left, (int)right);
    if (left == -1 || right == -1) {
        U_KEYBOARD_bUnregisterKeys(M_CHART_SELECT, ALL_KEYS);
        U_VIEW_bUnRegisterLayer(NAV_CHART_SELECT_LAYER);
        T_CHART_SELECT_vCleanUp();
    }
    // The lake list is reloaded before T_NAV_vRegisterLakeList uses the record count to decide
    // whether to offer it.
    U_CHART_GENERIC_bLoadSbmLakeList();
    T_NAV_vRegisterLakeList();
}

void registerLakeCardItems()
{
    bool valid = false;
    const U32 ipcs = fetchU32(FCID_IPCS, 0, &valid);
    // Lake items need IPCS to be valid and equal to CSM_SHOALBOOK.
    if (valid && ipcs == CSM_SHOALBOOK) {
        // Both slot values must be above 0; missing slots read as 0 and don't count.
        const bool twoCards = (S32)fetchU32(FCID_CSL0, 0) > 0 && (S32)fetchU32(FCID_CSL1, 0) > 0;
        const U32 records = s_reg.chart.pfnCatalogueRecords != nullptr ? s_reg.chart.pfnCatalogueRecords() : 1;
        // Layers are offered when the catalogue has more than one record or both card slots are
        // filled. A single record with one card only removes the overlay hot items.
        if (records > 1 || twoCards)
            registerLakeLayers();
        else
            removeOverlayExpress();
        T_NAV_vRegisterLakeList();
        U_MENU_bRegisterMainSelectorMenu(&Contour_Lines, &Cvl_Cartography, MENU_CONTOUR_LINES, FCID_SCCL, 2,
                                         kHiddenVisible, kValues01, M_BASIC);
        return;
    }
    // Any open menu other than quick setup or the main menu is closed before the lake items are
    // unregistered.
    const ACTIVE_MENU open = T_MENU_eActiveMenu();
    if (open != QUICK_SETUP_MENU && open != MAIN_MENU)
        T_MENU_vRemoveMenus();
    U_MENU_bUnregisterMainMenuItem(&Lake_List, &Cvl_Cartography);
    U_MENU_bUnregisterMainMenuItem(&Base_Layer, &Cvl_Cartography);
    U_MENU_bUnregisterMainMenuItem(&Overlay_Options, &Cvl_Cartography);
    removeOverlayExpress();
}

void registerMapOffset()
{
    // Relies on eCurrentMapSource, which T_NAV_vUpdateChartMenu sets earlier in the pass; map
    // offsets apply only to CSM_NORMAL.
    if (s_reg.eCurrentMapSource != CSM_NORMAL) {
        U_MENU_bUnregisterMainMenuItem(&Set_Map_Offset, &Chart);
        U_MENU_bUnregisterMainMenuItem(&Clear_Map_Offset, &Chart);
        return;
    }
    bool validT = false, validN = false;
    const U32 east = fetchU32(FCID_SCOT, 0, &validT);
    const U32 north = fetchU32(FCID_SCON, 0, &validN);
    // Exactly one of Set or Clear is offered. Clear appears when both offsets are valid and either
    // is non-zero, e.g. east 0 and north 12; Set appears otherwise.
    if (validT && validN && (east != 0 || north != 0)) {
        U_MENU_bRegisterMainActionMenu(&Clear_Map_Offset, &Chart, MENU_MAP_OFFSET, T_NAV_vClearMapOffset, TRUE,
                                       M_ADVANCED);
        U_MENU_bUnregisterMainMenuItem(&Set_Map_Offset, &Chart);
    } else {
        U_MENU_bRegisterMainActionMenu(&Set_Map_Offset, &Chart, MENU_MAP_OFFSET, T_NAV_vSetMapOffset, TRUE,
                                       M_ADVANCED);
        U_MENU_bUnregisterMainMenuItem(&Clear_Map_Offset, &Chart);
    }
}

// ---- data-box catalogue ----

struct BoxEntry {
    // The data-box key written to the database.
    FOURCHARID key;
    FOURCHARID item;          // a D_FCID entry names this item
    NAV_INFOBOX_RENDER pfDraw; // else a D_POINTER entry draws this
    // Title stored with the box entry.
    const ARRAY_OF_STRING_PTRS* title;
};

// The timer's box "BTAW" is the information task's, which publishes it with
// its item at start; written here as well it had two owners.
const BoxEntry kBoxes[] = {
    {FCID_BHDG, FCID_IHDG, nullptr, &COG},
    {FCID_BPOS, 0, IBRF_vRenderPositionInfoBox, &Box_Position},
    {FCID_BTIM, 0, IBRF_vRenderTimeDateInfoBox, &Box_Time_Date},
    {FCID_BSUN, 0, IBRF_vRenderSunriseSunsetInfoBox, &Box_Sunrise_Sunset},
    {FCID_BMPH, 0, IBRF_vRenderMoonPhaseInfoBox, &Box_Moon_Phase},
    {FCID_BTMO, 0, IBRF_vRenderTimeOnlyInfoBox, &Time},
    {FCID_QTTG, FCID_ITTG, nullptr, &Box_TTG},
    {FCID_QBRG, FCID_IBRG, nullptr, &Box_Bearing},
    {FCID_QCTD, 0, IBRF_vRenderCrossTrackOverErrorDistanceToGoInfoBox, &Box_XTE_Distance},
    {FCID_QTSP, 0, IBRF_vRenderTimeToGoOverSpeedInfoBox, &Box_TTG_Speed},
    {FCID_QXTE, FCID_IXTE, nullptr, &XTE},
    {FCID_BSOG, FCID_ISOG, nullptr, &Box_SOG},
    {FCID_QWTG, 0, IBRF_vRenderWayPointOverTimeToGoInfoBox, &Box_Waypoint_TTG},
    {FCID_QVMG, FCID_IVMG, nullptr, &Box_VMG},
    {FCID_QDTG, 0, IBRF_vRenderDistanceToGoOverTimeToGoInfoBox, &Box_WPTnext_TTG_DTG},
    {FCID_QETA, 0, IBRF_vRenderDistanceToGoOverEstimatedTimeArrivalInfoBox, &Box_WPTnext_ETA_DTG},
    {FCID_QDTF, 0, IBRF_vRenderDistanceToGoOverTimeToGoFinalInfoBox, &Box_WPTend_TTG_DTG},
    {FCID_QETF, 0, IBRF_vRenderDistanceToGoOverEstimatedTimeArrivalFinalInfoBox, &Box_WPTend_ETA_DTG},
    {FCID_QCOS, 0, IBRF_vRenderCourseMadeGoodOverSpeedMadeGoodInfoBox, &Box_CMG_SMG},
    {FCID_QTOC, 0, IBRF_vRenderCurrentTrackOverCourseMadeGoodInfoBox, &Box_TRK_CMG},
};

// The values the boxes show before the tick or the alarm timer first write
// them; written only when missing, so a live value is never reset.
struct StartValue {
    FOURCHARID key;
    DATA_TYPE type;
    S32 value;
};
// ITTG starts at -1 while the other items start at 0.
const StartValue kStartValues[] = {
    {FCID_ITAW, D_TIME, 0},     {FCID_IXTE, D_DISTANCE, 0}, {FCID_IBRG, D_HEADING, 0},
    {FCID_IVMG, D_SPEED, 0},    {FCID_ITTG, D_TIME, -1},
};

// ---- chart-view layers ----

constexpr U32 PANE_ALPHA = 3355443;

void registerChartLayers()
{
    U_VIEW_bRegisterLayer(T_CHART_vDrawChartView, CHART_VIEW_PRIORITY, USED_BY_NONE, 0, FCID_SVNA, TRUE,
                          &Playback, &Simulation, nullptr);
    T_NAV_vRefreshBirdEyesViews();
    // The chart plus chart ice panes are dropped before both chart plus chart panes are registered
    // with the chart renderer.
    U_VIEW_bUnRegisterLayerSplit(CHART_PLUS_CHART_ICE_VIEW_PRIORITY, SPLIT_LEFT_WINDOW);
    U_VIEW_bUnRegisterLayerSplit(CHART_PLUS_CHART_ICE_VIEW_PRIORITY, SPLIT_RIGHT_WINDOW);
    for (SPLIT_WINDOW_TYPE pane : {SPLIT_LEFT_WINDOW, SPLIT_RIGHT_WINDOW})
        U_VIEW_bRegisterLayerSplit(T_CHART_vDrawChartView, CHART_PLUS_CHART_VIEW_PRIORITY,
                                   USED_BY_NONE, 0, FCID_SVCC, TRUE, &Playback, &Simulation,
                                   nullptr, pane, FCID_SZCC);
    U_VIEW_bRegisterLayer(T_CHART_vDrawChartView, CHART_INSTRUMENT_VIEW_PRIORITY, USED_BY_NONE, 0,
                          FCID_SVIC, FALSE, &Playback, &Simulation, nullptr);
    U_VIEW_bRegisterLayer(U_INFO_vDrawChartInstrumentViewLayer, INFO_CHART_INSTRUMENT_LAYER,
                          CHART_INSTRUMENT_VIEW_PRIORITY, 0, 0, TRUE, nullptr, nullptr, nullptr);
    bool valid = false;
    const U32 ipcs = fetchU32(FCID_IPCS, 0, &valid);
    // For a valid IPCS of CSM_SHOALBOOK, the chart plus bird's-eye instrument view is removed.
    // Otherwise its left pane draws the bird's-eye view, its right pane draws the chart, and an
    // info layer is added over the view.
    if (valid && ipcs == CSM_SHOALBOOK) {
        U_VIEW_bUnRegisterLayer(CHART_PLUS_BIRDS_EYE_INSTRUMENT_VIEW_PRIORITY);
    } else {
        U_VIEW_bRegisterLayerSplit(T_NAV_vDrawBirdsEye, CHART_PLUS_BIRDS_EYE_INSTRUMENT_VIEW_PRIORITY,
                                   USED_BY_NONE, 0, FCID_SVI2, TRUE, &Playback,
                                   &Simulation, nullptr, SPLIT_LEFT_WINDOW, FCID_SZI2);
        U_VIEW_bRegisterLayerSplit(T_CHART_vDrawChartView, CHART_PLUS_BIRDS_EYE_INSTRUMENT_VIEW_PRIORITY,
                                   USED_BY_NONE, 0, FCID_SVI2, TRUE, &Playback,
                                   &Simulation, nullptr, SPLIT_RIGHT_WINDOW, FCID_SZI2);
        U_VIEW_bRegisterLayer(U_INFO_vDrawChartInstrumentViewLayer,
                              INFO_CHART_PLUS_BIRDS_EYE_INSTRUMENT_LAYER,
                              CHART_PLUS_BIRDS_EYE_INSTRUMENT_VIEW_PRIORITY, 0, 0, TRUE, nullptr, nullptr, nullptr);
    }
    U_VIEW_bRegisterLayer(T_CHART_vDrawChartView, NO_INFO_CHART_VIEW_PRIORITY, USED_BY_NONE, 0,
                          FCID_SVCN, TRUE, &Playback, &Simulation, nullptr);
    // Each info layer pairs its layer id with the view it draws over; user is passed as the
    // registration's fourth argument.
    struct InfoLayer {
        LAYER_ID layer;
        LAYER_ID view;
        U32 user;
        DRAW_FUNCTION* draw;
    };
    const InfoLayer infos[] = {
        {INFO_CHART_LAYER, CHART_VIEW_PRIORITY, 0, U_INFO_vDrawTrackChartViewLayer},
        {INFO_CHART_2D_LAYER, CHART_PLUS_2D_VIEW_PRIORITY, PANE_ALPHA,
         U_INFO_vDrawTrackChartViewLayer},
        {INFO_BIRDS_EYE_LAYER, BIRDS_EYE_VIEW_PRIORITY, 0,
         T_NAV_INFOBOX_vDrawInfoLayer_Instrumentation_BigDigitsViews},
        {INFO_CHART_BIRDS_EYE_LAYER, CHART_PLUS_BIRDS_EYE_VIEW_PRIORITY, 0,
         U_INFO_vDrawTrackChartViewLayer},
        {INFO_CHART_ON_LEFT_PLUS_ORVEX_ON_RIGHT_LAYER, CHART_ON_LEFT_PLUS_ORVEX_ON_RIGHT_VIEW_PRIORITY, PANE_ALPHA,
         U_INFO_vDrawTrackChartViewLayer},
        {INFO_CHART_CHART_LAYER, CHART_PLUS_CHART_VIEW_PRIORITY, 0,
         U_INFO_vDrawTrackChartViewLayer},
    };
    for (const InfoLayer& l : infos)
        U_VIEW_bRegisterLayer(l.draw, l.layer, l.view, l.user, 0, TRUE, nullptr, nullptr, nullptr);
    // The flasher info layer is removed on every pass.
    U_VIEW_bUnRegisterLayer(INFO_CHART_FLASHER_LAYER);
}

void registerKeysOnce()
{
    if (s_reg.bNavKeysRegistered)
        return;
    // GOTO reacts on key down and MARK on key change; both are registered exclusively for M_NAV.
    const BOOLEAN gotoKey =
        U_KEYBOARD_bRegisterKeys(M_NAV, KEY_GOTO, KEY_DOWN, FALSE, FALSE, NOT_CURSOR_KEY, REGISTER_EXCLUSIVE);
    const BOOLEAN markKey =
        U_KEYBOARD_bRegisterKeys(M_NAV, KEY_MARK, KEY_CHANGE, FALSE, FALSE, NOT_CURSOR_KEY, REGISTER_EXCLUSIVE);
    // Without the keyboard task yet, the next signal tries again.
    s_reg.bNavKeysRegistered = gotoKey && markKey;
}

void startTickOnce()
{
    // A stored timer means the tick is already running. A failed allocation leaves the pointer
    // null, so the next pass tries again.
    if (s_reg.pUpdateTimer != nullptr)
        return;
    TIMER_INFO* t = L_TIMER_Allocate();
    if (t == nullptr) {
        log_me("[%d]%s: no timer for the navigation tick", __LINE__, __func__);
        return;
    }
    L_TIMER_Start(t, NAV_TICK_MS, NAV_TICK_MS, SEMA_TIMER_NAV);
    // Stored only after the timer has started, so the pointer is non-null only for a running
    // timer.
    s_reg.pUpdateTimer = t;
}

} // namespace

// Read by OpenWaypointManager; while null, the menu item only signals a bad key click.
void T_NAV_vSetWaypointManagerSetup(pFun pfnSetup) { s_pfnWaypointManagerSetup = pfnSetup; }
void T_NAV_vSetWaypointSettingsSetup(pFun pfnSetup) { s_pfnWaypointSettingsSetup = pfnSetup; }

void T_NAV_vSetRegChartServices(const NAV_REG_CHART_SERVICES* pServices)
{
    // Copies the hooks; null clears them, and every reader then uses its fallback.
    s_reg.chart = pServices != nullptr ? *pServices : NAV_REG_CHART_SERVICES{};
}

BOOLEAN T_NAV_bGPSDetected(void) { return s_reg.bGPSDetected; }

void T_NAV_vHandleGPSDetected(void)
{
    // Set first, so T_NAV_vUpdateChartMenu below already refreshes the bird's-eye views.
    s_reg.bGPSDetected = TRUE;
    registerExpressMenus();
    T_NAV_vUpdateCursorToWaypointMenuRegistration();
    registerTabsOnce();
    registerSettingItems();
    registerSimulationPosition();
    // Must run before registerMapOffset, which reads the source this call records.
    T_NAV_vUpdateChartMenu();
    registerLakeCardItems();
    registerMapOffset();
    cleanUpCardScreens();
    T_NAV_vRegisterInfoBoxes();
    registerChartLayers();
    // The keys and the tick start only once, however often the handler runs.
    registerKeysOnce();
    startTickOnce();
}

void T_NAV_vRegisterInfoBoxes(void)
{
    for (const BoxEntry& b : kBoxes) {
        // Renderer boxes are published as D_POINTER entries holding the function address; item
        // boxes are published as D_FCID entries naming their item. Both kinds never expire.
        if (b.pfDraw != nullptr) {
            // Registered first, so the box is drawable as soon as it is offered.
            T_INFO_bRegisterBoxRenderer(b.key, reinterpret_cast<const void*>(b.pfDraw));
            H_DATABASE_bUpdateEverythingVoidPointer(b.key, reinterpret_cast<void*>(b.pfDraw), OWNER, D_POINTER,
                                                    b.title, DB_NEVER_EXPIRES);
        } else
            H_DATABASE_bUpdateEverythingU32(b.key, b.item, OWNER, D_FCID, b.title, DB_NEVER_EXPIRES);
    }
    // Start values are written only for missing items, so a value already published by the tick or
    // the alarm timer survives.
    for (const StartValue& v : kStartValues)
        if (!exists(v.key))
            H_DATABASE_bUpdateEverythingS32(v.key, v.value, OWNER, v.type, nullptr, DB_NEVER_EXPIRES);
    // Signals SEMA_INFOBOX_UPDATE once, after all boxes and start values are written.
    L_SEMA_Signal(SEMA_INFOBOX_UPDATE);
}

void T_NAV_vSetupRudiraraChartMenu(BOOLEAN bEnable)
{
    // Disabling removes all four items that enabling registers.
    if (!bEnable) {
        U_MENU_bUnregisterMainMenuItem(&View_Outline_3D, &Chart);
        U_MENU_bUnregisterMainMenuItem(&Map_Datum, &Chart);
        U_MENU_bUnregisterMainMenuItem(&Easy_View_Text, &Chart);
        U_MENU_bUnregisterMainMenuItem(&Map_Borders, &Chart);
        return;
    }
    U_MENU_bRegisterMainSelectorMenu(&View_Outline_3D, &Chart, MENU_3D_VIEW_OUTLINE, FCID_SPVO, 2, kHiddenVisible,
                                     kValues01, M_BASIC);
    // The datum selector stores each datum's table index through kDatumValues.
    U_MENU_bRegisterMainSelectorMenu(&Map_Datum, &Chart, MENU_MAP_DATUM, FCID_SDTM, MAP_DATUM_CHOICES, DatumName,
                                     kDatumValues.v, M_ADVANCED);
    U_MENU_bRegisterMainSelectorMenu(&Easy_View_Text, &Chart, MENU_EASY_VIEW_TEXT, FCID_SCOE, 2, kOffOn, kValues01,
                                     M_ADVANCED);
    U_MENU_bRegisterMainSelectorMenu(&Map_Borders, &Chart, MENU_MAP_BORDERS, FCID_SCMB, 3, kMapBorders, kValues012,
                                     M_BASIC);
}

void T_NAV_vSetupShoalbookRudiraraShareMenu(BOOLEAN bEnable, BOOLEAN bShoalbook)
{
    // Shaded Depth is removed whenever the share is disabled or the source is Shoalbook; it is
    // registered only when enabled and not Shoalbook.
    if (!bEnable || bShoalbook)
        U_MENU_bUnregisterMainMenuItem(&Shaded_Depth, &Chart);
    if (!bEnable) {
        U_MENU_bUnregisterMainMenuItem(&Navaids_on_Birds_Eye_View, &Chart);
        U_MENU_bUnregisterMainMenuItem(&Lat_Lon_Grid, &Chart);
        return;
    }
    if (!bShoalbook)
        U_MENU_bRegisterMainSliderMenu(&Shaded_Depth, &Chart, MENU_SHADED_DEPTH, FCID_SCSD, kShadedDepth, &Off, nullptr,
                                       nullptr, M_BASIC);
    // Navaids and the lat/lon grid are offered whenever the share is enabled, Shoalbook or not.
    U_MENU_bRegisterMainSelectorMenu(&Navaids_on_Birds_Eye_View, &Chart, MENU_NAVAIDS_ON_BIRDS_EYE_VIEW, FCID_SCSN, 2,
                                     kHiddenVisible, kValues01, M_ADVANCED);
    U_MENU_bRegisterMainSelectorMenu(&Lat_Lon_Grid, &Chart, MENU_LAT_LON_GRID, FCID_SCLG, 2, kHiddenVisible,
                                     kValues01, M_BASIC);
}

void T_NAV_vUpdateChartMenu(void)
{
    const U_CHART_GENERIC_CHART_SOURCE_MODE source = chartSource();
    // On the first call the stored source is CSM_UNKNOWN and nothing has been registered yet. On
    // later calls every source-specific item is removed before the new source's set is added. For
    // example, going from CSM_VANTELOBASEMAP to CSM_SHOALBOOK drops Spot Soundings and both size
    // items, then adds Navaids and Lat/Lon Grid without Shaded Depth.
    if (s_reg.eCurrentMapSource != CSM_UNKNOWN) {
        U_MENU_bUnregisterMainMenuItem(&Text_Size, &Chart);
        U_MENU_bUnregisterMainMenuItem(&Symbol_Size, &Chart);
        T_NAV_vSetupRudiraraChartMenu(FALSE);
        U_MENU_bUnregisterMainMenuItem(&Spot_Soundings, &Chart);
        T_NAV_vSetupShoalbookRudiraraShareMenu(FALSE, FALSE);
        for (const Pane& p : kNavPanes)
            if (!isBirdsEyePane(p))
                U_MENU_bUnregisterHotMenuItem(&Chart_Declutter, p.view, p.split);
    }
    switch (source) {
    case CSM_NORMAL:
        T_NAV_vSetupShoalbookRudiraraShareMenu(TRUE, FALSE);
        U_MENU_bRegisterMainSelectorMenu(&Spot_Soundings, &Chart, MENU_SPOT_SOUNDINGS, FCID_SCSS, 2, kHiddenVisible,
                                         kValues01, M_ADVANCED);
        T_NAV_vSetupRudiraraChartMenu(TRUE);
        for (const Pane& p : kNavPanes)
            if (!isBirdsEyePane(p))
                U_MENU_bRegisterHotActionMenu(&Chart_Declutter, nullptr, MENU_CHART_DECLUTTER, T_CHART_vChartDeclutter,
                                              FALSE, M_ADVANCED, p.view, p.split);
        break;
    case CSM_SHOALBOOK:
        T_NAV_vSetupShoalbookRudiraraShareMenu(TRUE, TRUE);
        break;
    case CSM_VANTELOBASEMAP:
        U_MENU_bRegisterMainSelectorMenu(&Spot_Soundings, &Chart, MENU_SPOT_SOUNDINGS, FCID_SCSS, 2, kHiddenVisible,
                                         kValues01, M_ADVANCED);
        U_MENU_bRegisterMainSelectorMenu(&Text_Size, &Chart, MENU_CHART_TEXT_SIZE, FCID_SCTS, 2, kLargeSmall,
                                         kValues10, M_ADVANCED);
        U_MENU_bRegisterMainSelectorMenu(&Symbol_Size, &Chart, MENU_CHART_SYMBOL_SIZE, FCID_SCYS, 2, kLargeSmall,
                                         kValues10, M_ADVANCED);
        break;
    // An unknown source registers nothing, but it is still recorded below.
    default:
        break;
    }
    s_reg.eCurrentMapSource = source;
    T_NAV_vRegisterChartDetailMenuItem();
    // The bird's-eye views are refreshed only once a GPS has been detected.
    if (s_reg.bGPSDetected)
        T_NAV_vRefreshBirdEyesViews();
}

void T_NAV_vSetupAISMenuItems(void)
{
    static const MENU_TEXT kAisMenu[] = {&AIS};
    // Course line limit of 0 to 3600 in steps of 10, registered with the Off and Course_Line_Max
    // texts.
    static const MENU_LIMITS kCourseLine[] = {{U_NONE, 0.0f, 3600.0f, 10.0f}, {U_NONE, 0, 0, 0}};
    U_MENU_bRegisterMainSubMenu(&AIS, &Accessories, MENU_AIS, kAisMenu, kAisMenu, nullptr, 1, M_BASIC);
    U_MENU_bRegisterSubMenuSelectorMenu(&Tracking_Target, &AIS, nullptr, MENU_AIS_TRACK_OPTION, FCID_SAIS, 2, kOffOn,
                                        kValues01, M_BASIC);
    U_MENU_bRegisterSubMenuActionMenu(&CPA_Limits, &AIS, nullptr, MENU_AIS_CPA_LIMIT, T_NAV_vAisCPALimit, FALSE,
                                      M_BASIC);
    U_MENU_bRegisterSubMenuActionMenu(&Target_List, &AIS, nullptr, MENU_AIS_TARGET_LIST, T_NAV_vAisTargetList, FALSE,
                                      M_BASIC);
    U_MENU_bRegisterSubMenuSliderMenu(&Target_Course_Line, &AIS, nullptr, MENU_AIS_COURSE_LINE, FCID_STCL, kCourseLine,
                                      &Off, &Course_Line_Max, nullptr, M_BASIC);
    U_MENU_bRegisterSubMenuSelectorMenu(&MMSI_Label, &AIS, nullptr, MENU_AIS_LABEL_OPTION, FCID_SLBL, 2,
                                        kHiddenVisible, kValues01, M_BASIC);
    T_CHART_INFO_vAddNearestTargetVessel();
    // Set last; T_NAV_bIsAISAvailable reports it.
    s_reg.bAISMenusRegistered = TRUE;
}

BOOLEAN T_NAV_bIsAISAvailable(void) { return s_reg.bAISMenusRegistered; }

void T_NAV_vAisTargetList(void)
{
    // The click reports whether the list opened.
    L_SEMA_Signal(T_NAV_bOpenAisTargetList() ? SEMA_KEYCLICK_GOOD : SEMA_KEYCLICK_BAD);
}

void T_NAV_vAisCPALimit(void)
{
    L_SEMA_Signal(T_NAV_bOpenAisLimits() ? SEMA_KEYCLICK_GOOD : SEMA_KEYCLICK_BAD);
}

void T_NAV_vResetBaseOverlaySelections(void)
{
    // Each saved layer is an index, a card kind and the CRC of its cache id: none, none, 0.
    for (FOURCHARID index : {FCID_SCB1, FCID_SCO1, FCID_SO1R})
        H_DATABASE_bUpdateValueS32(index, -1, OWNER);
    for (FOURCHARID kind : {FCID_SCB2, FCID_SCO2, FCID_SO2R})
        H_DATABASE_bUpdateValueS32(kind, -1, OWNER);
    for (FOURCHARID id : {FCID_SCB3, FCID_SCO3, FCID_SO3R})
        H_DATABASE_bUpdateValueU32(id, 0, OWNER);
    // The chart task reloads: it owns the chart files and tables that others
    // read meanwhile. Nothing here needs the charts reloaded first.
    T_CHART_vAskReload();
    // Removed because the saved base index is now -1, the condition under which registerLakeLayers
    // leaves this item out.
    U_MENU_bUnregisterMainMenuItem(&Base_Overlay_Reset, &Cvl_Cartography);
}

// ---- shared with the settings' reactions ----

void T_NAV_vRegisterLakeList(void)
{
    // Lake List is offered only while the lake-list hook reports records.
    if (lakeListRecords() > 0)
        U_MENU_bRegisterMainActionMenu(&Lake_List, &Cvl_Cartography, MENU_CHART_LOCATIONS,
                                       T_NAV_vSelectLakeListToCursorTo, FALSE, M_BASIC);
    else
        U_MENU_bUnregisterMainMenuItem(&Lake_List, &Cvl_Cartography);
}

void T_NAV_vUpdateCursorToWaypointMenuRegistration(void)
{
    const bool any = T_NAV_bWaypointsExist();
    // The flag stops the hot item from being registered twice. It is added to every chart pane
    // when the first waypoint exists and removed when none remain.
    if (any && !s_reg.bCursorToWaypointMenuCreated) {
        for (const Pane& p : kChartPanes)
            U_MENU_bRegisterHotActionMenu(&Cursor_to_Waypoint, nullptr, MENU_CURSOR_WAYPOINT,
                                          T_NAV_vSelectWaypointToCursorTo, FALSE, M_ADVANCED, p.view, p.split);
        s_reg.bCursorToWaypointMenuCreated = TRUE;
    } else if (!any && s_reg.bCursorToWaypointMenuCreated) {
        T_NAV_vUnregister_CursorTo_Waypoint_Menu();
    }
}

void T_NAV_vUnregister_CursorTo_Waypoint_Menu(void)
{
    for (const Pane& p : kChartPanes)
        U_MENU_bUnregisterHotMenuItem(&Cursor_to_Waypoint, p.view, p.split);
    // Cleared so that the next waypoint registers the items again.
    s_reg.bCursorToWaypointMenuCreated = FALSE;
}

BOOLEAN T_NAV_bCursorToWaypointMenuCreated(void) { return s_reg.bCursorToWaypointMenuCreated; }

// The upward calls this module makes, for the start-up check of empty entries.
L_SEAM_DEFINE_AT(T_NAV_REG_CHART_SEAM, NAV_REG_CHART_SERVICES, &tnavreg::s_reg.chart,
    pfnChartSource, pfnCatalogueRecords, pfnLakeListRecords, pfnFishingLakeListRecords);
L_SEAM_DEFINE_HOOK(T_NAV_WPM_SETUP_SEAM, "T_NAV_vSetWaypointManagerSetup", s_pfnWaypointManagerSetup);
L_SEAM_DEFINE_HOOK(T_NAV_WPT_SETTINGS_SETUP_SEAM, "T_NAV_vSetWaypointSettingsSetup", s_pfnWaypointSettingsSetup);
