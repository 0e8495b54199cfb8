// Run-time registrations of the navigation engine: the menus, express items,
// data-box catalogue, chart-view layers, keys and tick timer made when a GPS
// receiver is detected, and refreshed on every later detection.
#pragma once
#include "kernel/l_seam.h"
#include "chart/u_chart_generic.h"
#include "kernel/l_types.h"
#include "ui/u_menu.h"

// What the chart library tells the registrations; installed at start-up,
// every entry may be NULL (built-in map, one catalogue record, no lakes,
// no fishing-prediction lakes).
typedef struct tag_NAV_REG_CHART_SERVICES {
    U_CHART_GENERIC_CHART_SOURCE_MODE (*pfnChartSource)(void);
    U32 (*pfnCatalogueRecords)(void);
    U32 (*pfnLakeListRecords)(void);
    U32 (*pfnFishingLakeListRecords)(void);
} NAV_REG_CHART_SERVICES;
void T_NAV_vSetRegChartServices(const NAV_REG_CHART_SERVICES* pServices);
// The waypoint manager's opener for "Waypoints, Routes, Tracks" (runs in the
// menu task); NULL: the item gives a bad click.
void T_NAV_vSetWaypointManagerSetup(pFun pfnSetup);
// The same for its "Waypoint Settings" dialog.
void T_NAV_vSetWaypointSettingsSetup(pFun pfnSetup);

// The registration pass; navigation task, on SEMA_GPS_DETECTED.
void T_NAV_vHandleGPSDetected(void);
BOOLEAN T_NAV_bGPSDetected(void);
// The chart-source-dependent items; also called when the source changes.
void T_NAV_vUpdateChartMenu(void);
void T_NAV_vSetupRudiraraChartMenu(BOOLEAN bEnable);
void T_NAV_vSetupShoalbookRudiraraShareMenu(BOOLEAN bEnable, BOOLEAN bShoalbook);
// The AIS sub-menu, once an AIS source is seen.
void T_NAV_vSetupAISMenuItems(void);
BOOLEAN T_NAV_bIsAISAvailable(void);
// Menu actions.
void T_NAV_vAisTargetList(void);
void T_NAV_vAisCPALimit(void);
void T_NAV_vResetBaseOverlaySelections(void);
// Writes the data-box catalogue and asks the information task to rebuild.
void T_NAV_vRegisterInfoBoxes(void);
// "Cursor To Waypoint" on the chart panes while the store holds a waypoint.
void T_NAV_vUpdateCursorToWaypointMenuRegistration(void);
// Takes it off those panes whatever the store holds; the next update puts it
// back when a waypoint exists.
void T_NAV_vUnregister_CursorTo_Waypoint_Menu(void);
BOOLEAN T_NAV_bCursorToWaypointMenuCreated(void);
// "Lake List" on the "Cvl Chart" tab while the lake chart lists a lake.
void T_NAV_vRegisterLakeList(void);

// Entries filled at start-up (kernel/l_seam.h).
extern const L_SEAM_TABLE T_NAV_REG_CHART_SEAM;
extern const L_SEAM_TABLE T_NAV_WPM_SETUP_SEAM;
extern const L_SEAM_TABLE T_NAV_WPT_SETTINGS_SETUP_SEAM;
