#include "app/app_main.h"
#include "app/a_kernel_objects.h"
#include "app/app_seams.h"
#include "app/h_platform.h"

#include <stdlib.h>
#include <time.h>
#include <unistd.h>

#include "app/t_radar.h"
#include "app/t_radar_server_chirp.h"
#include "app/t_slpd.h"
#include "app/t_socket.h"
#include "chart3d/t_chart_3d.h"
#include "chart/t_chart.h"
#include "chart/t_chart_highway.h"
#include "chart/t_chart_layer.h"
#include "chart/t_chart_select.h"
#include "chart/t_chart_state.h"
#include "chart/u_chart_generic.h"
#include "chart/u_chart_lakelist.h"
#include "chart/u_chart_vantelo.h"
#include "chart/u_mapgenerator.h"
#include "chart/u_sfs.h"
#include "card/u_movinand.h"
#include "core/h_database.h"
#include "core/h_profile.h"
#include "core/u_version.h"
#include "core/ls_fs.h"
#include "kernel/l_log.h"
#include "kernel/l_mbox.h"
#include "kernel/l_mutex.h"
#include "kernel/l_task.h"
#include "kernel/l_clock.h"
#include "kernel/l_utils.h"
#include "geo/u_convert.h"
#include "navdata/t_nav_data.h"
#include "navdata/t_nav_twr.h"
#include "navigation/t_nav.h"
#include "navigation/t_nav_ais.h"
#include "navigation/t_nav_alarm.h"
#include "navigation/t_nav_boat.h"
#include "navigation/t_nav_overlay.h"
#include "navigation/t_nav_pending.h"
#include "navigation/t_nav_views.h"
#include "navigation/t_nav_highway.h"
#include "navigation/ibrf_render.h"
#include "navigation/t_info_format.h"
#include "info/t_info.h"
#include "navigation/t_nav_keys.h"
#include "navigation/t_nav_mark.h"
#include "navigation/t_nav_cursor.h"
#include "navigation/t_nav_tick.h"
#include "navigation/t_nav_menu_link.h"
#include "navigation/t_nav_mob.h"
#include "navigation/t_nav_sim.h"
#include "navigation/t_nav_target.h"
#include "navigation/t_nav_snapshot.h"
#include "navscreens/t_nav_edit.h"
#include "info/t_info_install.h"
#include "navigation/t_nav_reg.h"
#include "navigation/t_nav_route.h"
#include "navigation/t_nav_hotmenu.h"
#include "navigation/t_nav_travel.h"
#include "navigation/t_nav_alarm.h"
#include "navscreens/t_nav_info.h"
#include "chart/t_chart_info.h"
#include "portinfo/bp_chart.h"
#include "portinfo/htk_icons.h"
#include "imagery/iit.h"
#include "platform/dd_power.h"
#include "chart/t_chart_view.h"
#include "wpmanager/t_nav_group.h"
#include "wpmanager/t_nav_group_dupe.h"
#include "wpmanager/t_nav_group_grpedit.h"
#include "wpmanager/t_nav_group_export.h"
#include "wpmanager/t_nav_group_seticon.h"
#include "wpmanager/t_nav_group_settings.h"
#include "wpmanager/t_nav_group_ops.h"
#include "wpmanager/t_nav_group_render.h"
#include "wpmanager/t_nav_group_route.h"
#include "wpmanager/t_nav_group_wpt.h"
#include "platform/p_host.h"
#include "platform/p_ids.h"
#include "position/t_nmea.h"
#include "position/t_nmea_ais.h"
#include "position/t_nmea_task.h"
#include "position/t_pcc.h"
#include "position/t_uart.h"
#include "sensors/t_alarm.h"
#include "sensors/t_alarm_timer.h"
#include "sensors/t_acc.h"
#include "sensors/t_adc.h"
#include "sensors/t_battery.h"
#include "sensors/t_speed.h"
#include "sensors/t_temp.h"
#include "sensors/t_tone.h"
#include "ui/t_view.h"
#include "ui/u_gui.h"
#include "ui/t_keyboard.h"
#include "ui/t_keyboard_pos.h"
#include "ui/t_menu.h"
#include "card/t_capture.h"
#include "ui/t_viewkey.h"
#include "ui/t_messagebox.h"
#include "startup/t_startup.h"
#include "card/t_mmc.h"
#include "card/t_mmc_update.h"
#include "factory/t_inlinetest.h"
#include "core/t_nvram.h"
#include "ui/t_display.h"
#include "app/app_imagery.h"
#include "app/app_portinfo.h"
#include "portinfo/t_html.h"
#include "navigation/t_nav_settings.h"
#include "bluetooth/t_btremote.h"
#include "fishing/sfs.h"
#include "fishing/sfs_overlay.h"
#include "fishing/t_gillmap.h"

namespace {

// A set-up step of a subsystem; fn stays null until that subsystem lands.
struct MainStep {
    const char* name;
    void (*fn)(void);
};

// The chart-information task's screen and navigation; its port-services
// reader is still to come, so its searches find nothing.
void InstallChartInfoServices(void)
{
    T_CHART_INFO_TASK_SERVICES svc = {};
    svc.pfnSetup = T_NAV_INFO_vSetup;
    svc.pfnFill = T_NAV_INFO_vFill;
    svc.pfnOpenPilotBook = T_NAV_INFO_vOpenPilotBook;
    svc.pfnOpenPanoramicPhoto = T_NAV_INFO_vOpenPanoramicPhoto;
    svc.pfnRedrawGraph = T_NAV_INFO_vRedrawGraph;
    svc.pfnReset = T_NAV_INFO_vReset;
    svc.pfnGetPortAtCursor = T_NAV_INFO_bGetPortAtCursor;
    svc.pfnPortHasPilotBookEntry = T_NAV_INFO_bPortHasPilotBookEntry;
    svc.pfnSearchForPhoto = T_NAV_INFO_bSearchForPhoto;
    svc.pfnSetNavUIError = T_NAV_vSetNavUIError;
    svc.pfnSetNavUINote = [](const ARRAY_OF_STRING_PTRS* pText) { T_NAV_vSetNavUINote(pText, nullptr, FALSE); };
    svc.pfnMakeCursorActive = T_NAV_vMakeCursorActive;
    svc.pfnUpdateCursorDistAndBearing = T_NAV_vUpdateCursorDistAndBearing;
    svc.pfnCursorToNearestAisTarget = [](const POINT* pptMM) -> BOOLEAN {
        ais_DeviceInfo* target = nullptr;
        if (!T_NAV_bFindNearbyAisTarget(pptMM, 0.0f, &target) || target == nullptr)
            return FALSE;
        T_NAV_vCursorToAisPoint(target);
        return TRUE;
    };
    svc.pfnSelectGmqLake = T_NAV_vSelectGmqLake;
    BP_CHART_vFillInfoServices(&svc);
    T_CHART_INFO_vSetServices(&svc);

    APP_PORTINFO_vInstallNavInfoServices();
}

const MainStep kBeforeSeed[] = {
    {"H_DATABASE_vInit", H_DATABASE_vInit},
};
const MainStep kBeforeMailboxes[] = {
    {"H_PLATFORM_vSetup", H_PLATFORM_vSetup},
};
// A card that comes in with navigation data brings the store's question.
void InstallCardNavDataHook(void)
{
    T_MMC_vSetNavDataCardHook(T_NAV_DATA_vImportFromMMC);
    // The store decides what such a card holds, settling an export cut short.
    T_MMC_vSetNavDataCheckHook(T_NAV_DATA_bCardHasNavData);
    // A card pulled while its question is up ends the question.
    T_MMC_vSetNavDataCardGoneHook(T_NAV_DATA_vCardGone);
    // "Export all" from the navigation engine reaches the store through the card task.
    T_MMC_vSetNavDataExportHook(T_NAV_DATA_vExportAllTracksWaypointsRoutes);
    // "Export Selected" in the waypoint manager: the card task writes the
    // items the manager hands over.
    T_MMC_vSetNavDataSelectedExportHook(T_NAV_DATA_vExportSelectedTracksWaypointsRoutes);
    // Exports go into the folder the card task chooses.
    T_NAV_DATA_vSetCardFolderHook(T_MMC_pcDeviceMakeDirectory);
    // The capture taken at a waypoint is found by the waypoint's place.
    T_MMC_vSetWaypointPlaceHook([](U32 u32Index, POINT* pPt) -> BOOLEAN {
        if (u32Index >= NAV_MAX_WAYPOINTS)
            return FALSE;
        L_MUTEX_Scope<RES_NAV_DATA> lock;
        const WAYPOINT* w = T_NAV_pGetWaypoint(u32Index);
        if (w == nullptr || (w->u8Status != WPT_STATUS_STORED && w->u8Status != WPT_STATUS_MOB &&
                             w->u8Status != WPT_STATUS_TEMPORARY))
            return FALSE;
        *pPt = w->pt;
        return TRUE;
    });
    // The factory display test shows the start-up splash picture.
    T_INLINETEST_vSetSplashHook(T_STARTUP_vDisplaySplashScreen);
    T_NAV_DATA_SELECT_SERVICES sel = {};
    sel.pfnExportSelectedDataItems = T_NAV_GROUP_vExportSelectedDataItems;
    // Only an open manager goes back to browsing.
    sel.pfnReturnToBrowseState = [] {
        if (T_NAV_GROUP_vWindowExist())
            T_NAV_GROUP_vReturnToBrowseState();
    };
    sel.pfnActivateUpdateHideStatus = T_NAV_vActivateUpdateHideStatus;
    T_NAV_DATA_vSetSelectServices(&sel);
}

// The navigation task reaches the waypoint manager, its key dispatch and
// the chart cursor through its hooks.
BOOLEAN IsMyCurrentView(void) { return T_NAV_bIsMyView(-3, -3); }
void UpdateCursorWaypoint(U16 nIndex) { T_NAV_vUpdateCursorWaypoint(nIndex); }
void InstallNavTaskHooks(void)
{
    T_NAV_TASK_HOOKS h = {};
    h.pfnGroupShutdown = T_NAV_GROUP_vShutdown;
    h.pfnGroupCheckWaypointInVisibleGroup = T_NAV_GROUP_vCheckWaypointInVisibleGroup;
    h.pfnGroupIsWaypointInVisibleGroup = [](U16 w) { return T_NAV_GROUP_bCheckWaypointIsInVisibleGroup(w); };
    h.pfnGroupSetWaypointVisible = [](U16 w) { T_NAV_GROUP_vSetWaypointVisible(w); };
    h.pfnGroupSetCurrentHighlight = [](U16 id) { T_NAV_GROUP_vSetCurrentHighlight(id); };
    h.pfnGroupReset = T_NAV_GROUP_vReset;
    h.pfnGroupHandleNewData = T_NAV_GROUP_vHandleNewData;
    h.pfnGroupSelectWaypointIconForMark = T_NAV_GROUP_vSelectWaypointIconForMark;
    h.pfnGroupSelectWaypointIconForVesselMark = T_NAV_GROUP_vSelectWaypointIconForVesselMark;
    h.pfnHandleKeys = T_NAV_vHandleKeys;
    h.pfnStartTrack = T_NAV_vStartTrack;
    h.pfnIsRecordingTrack = T_NAV_bTrackEnabled;
    h.pfnHandleCursor = T_NAV_vHandleCursorStop;
    h.pfnHandleInfo = T_NAV_vHandleInfo;
    h.pfnInfoSetup = T_NAV_INFO_vSetup;
    // The per-route choices of the "GoTo Menu": from point, then whole route.
    const pFun routeActions[5][4] = {
        {T_NAV_vForwardFromPoint0, T_NAV_vReverseFromPoint0, T_NAV_vTravelForwardRoute0, T_NAV_vTravelReverseRoute0},
        {T_NAV_vForwardFromPoint1, T_NAV_vReverseFromPoint1, T_NAV_vTravelForwardRoute1, T_NAV_vTravelReverseRoute1},
        {T_NAV_vForwardFromPoint2, T_NAV_vReverseFromPoint2, T_NAV_vTravelForwardRoute2, T_NAV_vTravelReverseRoute2},
        {T_NAV_vForwardFromPoint3, T_NAV_vReverseFromPoint3, T_NAV_vTravelForwardRoute3, T_NAV_vTravelReverseRoute3},
        {T_NAV_vForwardFromPoint4, T_NAV_vReverseFromPoint4, T_NAV_vTravelForwardRoute4, T_NAV_vTravelReverseRoute4},
    };
    for (int r = 0; r < 5; ++r)
        for (int i = 0; i < 4; ++i)
            h.apfnRouteAction[r][i] = routeActions[r][i];
    h.pfnIsMyView = IsMyCurrentView;
    h.pfnUpdateCursorWaypoint = UpdateCursorWaypoint;
    h.pfnStartMOB = T_NAV_vStartMOB;
    h.pfnInitSimulation = T_NAV_vInitSimulation;
    h.pfnViewSnapshot = T_NAV_vViewSnapshot;
    // The chart's express "Edit" entries open the manager's forms.
    h.pfnGroupEditWaypoint = T_NAV_GROUP_bVerifyAndEditSpecifiedWaypoint_Setup;
    h.pfnGroupEditRoute = T_NAV_GROUP_bVerifyAndEditSpecifiedRoute_Setup;
    h.pfnEditReset = T_NAV_EDIT_vResetState;
    h.pfnEditResetSettings = T_NAV_EDIT_vReset;
    h.pfnInfoReset = [] { T_NAV_INFO_vReset(15); };
    // The wipe of the navigation flash takes no key any more, then ends the program.
    h.pfnStopKeyboard = [] { L_TASK_Terminate(KBDTASK); };
    h.pfnExit = lm_exit;
    T_NAV_vSetTaskHooks(&h);
    // The navigation edit screens take their keys first, then the waypoint
    // manager's page.
    T_NAV_KEY_HOOKS k = {};
    k.pfnEditKeys = T_NAV_EDIT_bHandleKeys;
    k.pfnGroupKeys = T_NAV_GROUP_bHandleKeys;
    k.pfnInfoKeys = T_NAV_INFO_bHandleKeys;
    T_NAV_KEYS_vSetHooks(&k);
    T_NAV_LIST_HOOKS l = {};
    l.pfnSelectLakeList = T_NAV_EDIT_bSelectLakeListSetup;
    l.pfnSelectGmqLakeList = T_NAV_EDIT_bSelectGmqLakeListSetup;
    l.pfnSelectWaypoint = T_NAV_EDIT_bSelectWaypointSetup;
    l.pfnSelectTWRPoint = T_NAV_EDIT_bSelectTWRPointSetup;
    l.pfnCurrentTrackAppearance = []() -> BOOLEAN {
        T_NAV_EDIT_vCurrentTrackAppearanceSetup();
        return TRUE;
    };
    l.pfnTrackDefaults = []() -> BOOLEAN {
        T_NAV_EDIT_vTrackDefaultsSetup();
        return TRUE;
    };
    l.pfnAisTargetList = T_NAV_vAisTargetListSetup;
    l.pfnAisLimits = []() -> BOOLEAN {
        T_NAV_EDIT_vAisLimitsSetUp();
        return TRUE;
    };
    l.pfnCopyLakeListPoint = T_NAV_vCopyLakeListPoint;
    l.pfnExistingGmqLakeIndex = U_SFS_s32ExistingLakeIndex;
    l.pfnLoadedGmqLake = T_GILLMAP_bLoadedGmqLake;
    l.pfnSetupGillmapMenu = [](S32 s32Index) { T_GILLMAP_vSetupGillmapMenu((U32)s32Index); };
    T_NAV_vSetListHooks(&l);
    // A full-screen snapshot preview closes before VIEW moves on.
    T_VIEWKEY_vSetBeforeNextViewHook(T_NAV_vUnRegisterSnapshotPreviewLayer);
    T_NAV_TICK_HOOKS t = {};
    t.pfnUpdateCursorDistAndBearing = T_NAV_vUpdateCursorDistAndBearing;
    t.pfnManagerTick = T_NAV_vHandleUpdateNAVUITimer;
    T_NAV_TICK_vSetHooks(&t);
    // The manager's chart preview is rendered by the chart task.
    T_NAV_GROUP_OPS ops = *T_NAV_GROUP_pOps();
    ops.pfnEnableChartInPopupWindow = T_CHART_vEnableChartInPopupWindow;
    ops.pfnPasteSelectedItems = T_NAV_GROUP_vPasteSelectedItems;
    // Route point editing: the reorder keys.
    ops.pfnRouteEditChangeWaypointOrder = [](U16 u16Index, U32 u32Up) {
        T_NAV_GROUP_vRouteEditChangeWaypointOrder((S32)u16Index, u32Up != 0 ? TRUE : FALSE);
    };
    // "Exit and Discard?": each undoes the edit of its own mode (a group
    // being filled, or a route); the other does nothing.
    ops.pfnDiscardChangesConfirm = [] {
        T_NAV_GROUP_vDiscardGroupChanges();
        T_NAV_GROUP_vDiscardChangesConfirm();
    };
    ops.pfnEditWaypointSettingsDiag = T_NAV_GROUP_vEditWaypointSettingsDiag;
    T_NAV_GROUP_vSetOps(&ops);
}

BOOLEAN ChartOrBirdsEyeShown(void) { return T_NAV_bIsMyChartView(-3) || T_NAV_bIsMyBirdsEyeView(-3); }

// The store's calls into the navigation engine (what navigation still steers
// to, and its notes), and the menus' go-to items.
void InstallNavEngineServices(void)
{
    T_NAV_ROUTE_vInstall();
    T_NAV_HOTMENU_vInstall();
    T_NAV_TARGET_vInstall();
    T_NAV_SERVICES svc = *T_NAV_pGetServices();
    svc.pfnSetNavUIRawNote = T_NAV_ALARM_vSetNavUIRawNote;
    // The store's group-link errors are the manager's timed notes.
    svc.pfnSetNavUIRawNoteWithTimeout = T_NAV_GROUP_vSetNavUIRawNoteWithTimeout;
    // After the store was emptied, an open manager goes to the default group.
    svc.pfnKeepInputStateMode = T_NAV_GROUP_vKeepInputStateMode;
    svc.pfnRefreshData = T_NAV_GROUP_vRefreshData;
    svc.pfnRefreshDirectory = [] {
        if (T_NAV_GROUP_vWindowExist())
            T_NAV_GROUP_vRefreshDirectory();
    };
    svc.pfnUpdateCursorWaypoint = UpdateCursorWaypoint;
    svc.pfnUpdateCursorToWaypointMenuRegistration = T_NAV_vUpdateCursorToWaypointMenuRegistration;
    // Linking an item into a group of the other sharing links a converted copy.
    svc.pfnCopyContentForAddLink = T_NAV_GROUP_u16CopyContentForAddLink;
    svc.pfnUpdateGroupNameCounter = T_NAV_GROUP_vUpdateGroupNameCounter;
    // Waypoints added without a name take the manager's next default name.
    svc.pfnGetDefaultWaypointName = T_NAV_GROUP_pGetDefaultWaypointName;
    svc.pfnGetDefaultWaypointNameForUNICODE = T_NAV_GROUP_pGetDefaultWaypointNameForUNICODE;
    // Settings from a version that kept no groups: the store rebuilds its groups.
    svc.pfnIsUpgradingToGroupedWaypointManagement = VERSION_bIsUpgradingToGroupedWaypointManagement;
    T_NAV_vSetServices(&svc);
    T_NAV_vInstallMenuServices();
    T_NAV_vInstallDialogHooks();
    // The AIS menu entries appear with the first AIS sentence.
    T_NMEA_vSetAisSeenHook(T_NAV_vSetupAISMenuItems);
    // A silent target leaving the pool leaves the chart at once.
    // The chart redraws without the target; an open target list keeps to its vessel.
    T_NMEA_vSetAisTargetRemovedHook([](ULONG nMMSI, UINT index) {
        T_NAV_vDeleteTargetListIndex(nMMSI, (S32)index);
        T_NAV_AIS_vTargetRemoved(nMMSI, index);
    });
    // Each dated RMC redraws a chart or the bird's-eye view around the boat.
    T_NMEA_vSetChartShownHook(ChartOrBirdsEyeShown);
    // The Chart menu follows the chart source; the lake-chart layer items
    // ("Base Layer", "Overlay Options") need a catalogue of more than one
    // layer, "Lake List" a lake list that is not empty.
    static const NAV_REG_CHART_SERVICES chart = {
        U_CHART_GENERIC_eGetChartSourceMode, U_CHART_GENERIC_u32NumOfRecords,
        [] { return U_CHART_GENERIC_nLakeListGetNumberOfRecords(0); }, U_SFS_u32NumberOfRecords};
    T_NAV_vSetRegChartServices(&chart);
    // Man overboard refreshes an open waypoint manager instead of leaving it.
    static const T_NAV_MOB_HOOKS mob = {T_NAV_GROUP_vWindowExist, T_NAV_GROUP_vRefreshDirectory};
    T_NAV_MOB_vSetHooks(&mob);
    T_NAV_vSetWaypointManagerSetup(T_NAV_GROUP_vSetup);
    T_NAV_vSetWaypointSettingsSetup(T_NAV_GROUP_vWaypointSettings_Setup);
}

// The System Status view reads the installed base map's build text.
const char* BaseMapSoftwareNumber() { return U_CHART_GENERIC_pcGetVanteloDataCurrentSoftwareNumber(); }

// The chart task's calls into navigation, the waypoint store and the
// built-in storage; and the chart-layer set-up a chart profile switch runs.
void DeclutterWaypointsScan(S32 s32Table) { T_NAV_TWR_vDeclutterWaypointsScan((DCLTR_TABLE)s32Table); }
U32 BuiltInStorageState(U32 u32Device) { return (U32)U_MOVINAND_eGetMovinandState(u32Device); }
BOOLEAN ChartMainView(S32 s32Layer) { return T_NAV_bIsMyChartMainView(s32Layer, -3); }
void ChartNote(const ARRAY_OF_STRING_PTRS* pText) { T_NAV_vSetNavUINote(pText, nullptr, FALSE); }
// Auto range aims at a stored waypoint.
BOOLEAN WaypointPosition(U16 u16Waypoint, POINT* pptMM)
{
    const WAYPOINT* w = T_NAV_pGetWaypoint(u16Waypoint);
    if (w == nullptr || (w->u8Status != WPT_STATUS_STORED && w->u8Status != WPT_STATUS_TEMPORARY &&
                         w->u8Status != WPT_STATUS_MOB))
        return FALSE;
    *pptMM = w->pt;
    return TRUE;
}
// The update question names the installed set by its data version.
U32 InstalledBaseMapVersion() { return U_CHART_GENERIC_u32GetVanteloDataVersionNumber(L_UTILS_cpGetPathnamePtr()); }
void InstallChartServices(void)
{
    T_CHART_SERVICES svc = *T_CHART_pServices();
    svc.nav.pfnRegisterChartDetailMenuItem = T_NAV_vRegisterChartDetailMenuItem;
    svc.nav.pfnSetNavUIError = T_NAV_vSetNavUIError;
    svc.nav.pfnSetNavUINote = ChartNote;
    svc.nav.pfnClearNavUIError = T_NAV_vClearNavUIError;
    svc.nav.pfnResetEditState = T_NAV_EDIT_vResetState;
    svc.nav.pfnDeclutterWaypointsScan = DeclutterWaypointsScan;
    svc.nav.pfnGetBuiltInStorageState = BuiltInStorageState;
    // Without these the chart task takes every pane for hidden and never renders one.
    svc.nav.pfnIsMyChartView = T_NAV_bIsMyChartView;
    svc.nav.pfnIsMyChartMainView = ChartMainView;
    svc.nav.pfnIsMyChartPlusChartView = T_NAV_bIsMyChartPlusChartView;
    svc.nav.pfnIsMyChartPlusChartLeftView = T_NAV_bIsMyChartPlusChartLeftView;
    svc.nav.pfnIsMyChartCursorView = T_NAV_bIsMyChartCursorView;
    svc.nav.pfnDrawChartOverlay = T_NAV_vDrawChartOverlay;
    svc.nav.pfnDrawChartTwrSelected = T_NAV_vDrawChartTwrSelected;
    svc.nav.pfnGetScaleBarLengths = T_NAV_pGetScaleBarLengths;
    svc.nav.pfnGetWaypointPosition = WaypointPosition;
    svc.info.pfnFCIDNonZero = T_INFO_bFCIDNonZero;
    svc.info.pfnBoxWidthTrackChartView = T_INFO_nBoxWidth_TrackChartView;
    // The chart task keeps a layer the user chose in the chart-select lists as a setting.
    svc.select.pfnIsManual = [](U32 u32Layer) { return T_CHART_SELECT_bIsManual((CS_LAYER_TYPE)u32Layer); };
    svc.select.pfnResetManual = [](U32 u32Layer) { T_CHART_SELECT_vResetManual((CS_LAYER_TYPE)u32Layer); };
    // Aerial photos under the chart come from the image toolkit.
    svc.imagery.pfnReadImage = APP_IMAGERY_bReadImage;
    svc.imagery.pfnRotateImage = APP_IMAGERY_bRotateImage;
    // The lake list checks each lake folder's grid origin in degrees.
    svc.fishing.pfnUTMtoLatLon = Sfs_vUTMtoLatLon;
    // The chart draws the fishing matches over its image.
    svc.fishing.pfnRenderOverlayNeeded = Sfs_bRenderOverlay;
    svc.fishing.pfnRenderOverlay = T_Sfs_vRenderOverlayInBox;
    svc.fishing.pfnSetAclUpdated = U_MAPGENERATOR_bSetAclUpdated;
    // The navigation task clears the fishing matches on its own events.
    T_NAV_CARD_SERVICES cards = {};
    cards.pfnClearSearchResult = Sfs_ClearSearchResult;
    cards.pfnGillmapMenuIsUp = T_GILLMAP_bMenuIsUp;
    cards.pfnResetGillmapMenuStatus = T_GILLMAP_vResetGillmapMenuStatus;
    T_NAV_SETTINGS_vSetCardServices(&cards);
    BP_CHART_vFillPortServices(&svc.port);
    T_CHART_vSetServices(&svc);
    static const T_CHART_HIGHWAY_HOOKS highway = {T_NAV_vDrawHighwayOverlay, T_NAV_vDrawHighwayCompass,
                                                  T_NAV_bIsMyBirdsEyeCursorView, T_NAV_bIsMyInstrumentView,
                                                  T_INFO_u32XOrigin};
    T_CHART_HIGHWAY_vSetHooks(&highway);
    T_CHART_SELECT_vSetXOriginHook(T_INFO_u32XOrigin);
    H_PROFILE_vSetChartLayerSetup(T_CHART_LAYER_vSetupDatabaseItems);
    static const T_STARTUP_BASEMAP_HOOKS baseMap = {U_CHART_GENERIC_u32GetVanteloDataVersionNumber,
                                                    BaseMapSoftwareNumber};
    T_STARTUP_vSetBaseMapHooks(&baseMap);
    T_MESSAGEBOX_vSetBaseMapProgress(U_CHART_GENERIC_u32GetUpdateMapdataPercent);
    T_MESSAGEBOX_vSetBaseMapVersion(InstalledBaseMapVersion);
    // Once the tasks have their run-system message, every entry still empty is named.
    T_STARTUP_vSetRunSystemHook([] { APP_u32LogEmptySeams(); });
}

// The speed task offers the trip-log box the navigation's box drawing makes.
void InstallSpeedServices(void) { T_SPEED_vSetTripLogBoxHook(IBRF_vRenderTripLogInfoBox); }

// The chart+pilot-book view's right pane is the HTML task's page.
void InstallPilotBookServices(void) { T_NAV_SETTINGS_vSetPilotBookDrawHook(T_HTML_vDrawHtmlView); }

// The navigation engine's marks, and its note for the update check's notes
// ("No update required."), for the card library.
void InstallCaptureHooks(void)
{
    T_NAV_MARK_vInstallCaptureHooks();
    T_CAPTURE_MARK_HOOKS hooks = *T_CAPTURE_pGetMarkHooks();
    hooks.pfnSetNavUIRawNote = T_NAV_ALARM_vSetNavUIRawNote;
    T_CAPTURE_vSetMarkHooks(&hooks);
}

const MainStep kBeforeTasks[] = {
    {"U_CONVERT_vInitialiseConversionUtility", U_CONVERT_vInitialiseConversionUtility},
    {"LS_sync_vInit", LS_sync_vInit},
    {"T_NAV_DATA_vInstallServices", T_NAV_DATA_vInstallServices},
    {"InstallCardNavDataHook", InstallCardNavDataHook},
    {"InstallCaptureHooks", InstallCaptureHooks},
    {"T_NAV_GROUP_vInstallHooks", T_NAV_GROUP_vInstallHooks},
    {"InstallNavTaskHooks", InstallNavTaskHooks},
    {"InstallNavEngineServices", InstallNavEngineServices},
    {"GUI_vInstall", GUI_vInstall},
    {"InstallChartServices", InstallChartServices},
    {"T_INFO_vInstallDrawingHooks", T_INFO_vInstallDrawingHooks},
    {"InstallChartInfoServices", InstallChartInfoServices},
    {"InstallSpeedServices", InstallSpeedServices},
    {"InstallPilotBookServices", InstallPilotBookServices},
    {"T_CHART_3D_vInstallServices", T_CHART_3D_vInstallServices},
};

template <size_t N>
void RunSteps(const MainStep (&steps)[N])
{
    for (const MainStep& s : steps)
        if (s.fn != nullptr)
            s.fn();
}

// Started by the main thread once the start-up task is set up, in this order.
const TASK kMainTasks[] = {
    INLINETESTTASK, GILLMAPTASK,   CHARTSELECTTASK, TONETASK,  INFOTASK,    ACCTASK,         MESSAGEBOXTASK,
    SPEEDTASK,      MMCTASK,       CHARTTASK,       CHART3DTASK, HTMLTASK,  NAVTASK,         CHARTINFOTASK,
    NMEATASK,       ALARMTASK,     BATTTASK,        PCCTASK,   WTEMPTASK,   PINGTASK,        PROCESSTASK,
    HISTORYTASK,    BTREMOTETASK,  BTNCTASK,        SPIRANETWORKTASK,
};

} // namespace

void APP_vBindTaskEntries(void)
{
    L_TASK_SetEntry(RTXCBUG, rtxcbug);
    L_TASK_SetEntry(SLPDTASK, T_SLPD_vMain);
    L_TASK_SetEntry(SOCKETTASK, T_SOCKET_vMain);
    L_TASK_SetEntry(RADARTASK, T_RADAR_vMain);
    L_TASK_SetEntry(CHIRPRADARSERVERTASK, T_RADAR_SERVER_CHIRP_vMain);
    L_TASK_SetEntry(VIEWTASK, T_VIEW_vMain);
    L_TASK_SetEntry(UARTTASK, T_UART_vMain);
    L_TASK_SetEntry(NMEATASK, T_NMEA_vMain);
    L_TASK_SetEntry(PCCTASK, T_PCC_vMain);
    L_TASK_SetEntry(KBDTASK, T_KEYBOARD_vMain);
    L_TASK_SetEntry(MENUTASK, T_MENU_vMain);
    L_TASK_SetEntry(VIEWKEYTASK, T_VIEWKEY_vMain);
    L_TASK_SetEntry(MMCTASK, T_MMC_vMain);
    L_TASK_SetEntry(INLINETESTTASK, T_INLINETEST_vMain);
    L_TASK_SetEntry(NAVTASK, T_NAV_vMain);
    L_TASK_SetEntry(CHARTTASK, T_CHART_vMain);
    L_TASK_SetEntry(CHARTINFOTASK, T_CHART_INFO_vMain);
    L_TASK_SetEntry(CHARTSELECTTASK, T_CHART_SELECT_vMain);
    L_TASK_SetEntry(MESSAGEBOXTASK, T_MESSAGEBOX_vMain);
    L_TASK_SetEntry(STARTTASK, T_STARTUP_vMain);
    L_TASK_SetEntry(NVRTASK, T_NVRAM_vMain);
    L_TASK_SetEntry(DISPTASK, T_DISPLAY_vMain);
    L_TASK_SetEntry(TONETASK, T_TONE_vMain);
    L_TASK_SetEntry(ALARMTASK, T_ALARM_vMain);
    L_TASK_SetEntry(SPEEDTASK, T_SPEED_vMain);
    L_TASK_SetEntry(ADCTASK, T_ADC_vMain);
    L_TASK_SetEntry(BATTTASK, T_BATTERY_vMain);
    L_TASK_SetEntry(WTEMPTASK, T_TEMP_vMain);
    L_TASK_SetEntry(ACCTASK, T_ACC_vMain);
    L_TASK_SetEntry(HTMLTASK, T_HTML_vMain);
    L_TASK_SetEntry(CHART3DTASK, T_CHART_3D_vMain);
    L_TASK_SetEntry(INFOTASK, T_INFO_vMain);
    L_TASK_SetEntry(BTREMOTETASK, T_BTREMOTE_vMain);
    L_TASK_SetEntry(GILLMAPTASK, T_GILLMAP_vMain);
    T_CAPTURE_vInstall();
    static const T_KEYBOARD_POS_SERVICES kPosServices = {
        T_STARTUP_vRegisterSplashScreen, T_STARTUP_vUnRegisterSplashScreen, T_VIEW_bLoadSnapshotImage,
        U_CHART_GENERIC_vSetPOSMode};
    T_KEYBOARD_vPOSInstall(&kPosServices);
    L_LOG_vSetPowerOff(DD_POWER_vShutdown);
    // Only the unit on its own board sets the system clock; in a host device
    // tree the requests are just recorded.
    if (P_HOST_DeviceRoot().empty())
        L_UTILS_SetClockSetter(L_UTILS_RealClockSetter);
}

void APP_vInstallServices(void) { RunSteps(kBeforeTasks); }

void Main(void)
{
    RunSteps(kBeforeSeed);
    srand((unsigned int)time(nullptr));
    RunSteps(kBeforeMailboxes);
    for (const MBOX_BINDING& b : MboxBindings)
        L_MBOX_DefineSema(b.mbox, b.sema);
    APP_vInstallServices();

    L_TASK_Start(UARTTASK);
    L_TASK_Start(STARTTASK);
    while (!bStartupTaskInitialized)
        usleep(1);
    for (TASK t : kMainTasks)
        L_TASK_Start(t);

    for (;;)
        L_CLOCK_Sleep(1000);
}
