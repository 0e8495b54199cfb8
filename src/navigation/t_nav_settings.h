// Defaults of the navigation and chart-view settings, and the navigation
// task's reactions to the items it subscribes to.
#pragma once
#include "core/h_database.h"

// The first icon of the ice category: the default waypoint icon of ice
// models after a factory reset.
constexpr U32 NAV_FIRST_ICE_ICON = 48;

// Copies of items the task keeps at hand.
typedef struct tag_T_NAV_SETTINGS_STATE {
    S32 eCurrentMenu;   // "CMNU"
    S32 aeSlotType[2];  // "CSL0", "CSL1"
    U32 u32ChartSelect; // "SCSL"
    BOOLEAN bHeadingLine;
    U32 u32SbmContourIntervalIndex;
    BOOLEAN bOpenPilotBook; // a view change opening the pilot book keeps the cursor
    BOOLEAN bViewKeysRegistered; // zoom, INFO and cursor keys go to the task
} T_NAV_SETTINGS_STATE;

T_NAV_SETTINGS_STATE* T_NAV_SETTINGS_pState(void);

// FALSE: start-up, priority 15 (stored and user values stay); TRUE: factory
// reset, priority 2.
void T_NAV_vSetDefaultSettings(BOOLEAN bForceFactoryDefaults);
void T_NAV_vHandleNewData(const MESSAGE_NEW_DATA* pMsg);
// Reads "CMNU", "CSL0", "CSL1" and "SCSL" into the state (start-up).
void T_NAV_SETTINGS_vReadMenuAndSlots(void);
