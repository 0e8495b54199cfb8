// Defaults of the navigation and chart-view settings, and the navigation
// task's reactions to the items it subscribes to.
#pragma once
#include "ui/u_view.h"
#include "kernel/l_seam.h"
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
    BOOLEAN bGillmapAvailable;   // a fishing-prediction card is in a slot
    BOOLEAN bTwoGillmapCards;    // both slots hold one
    BOOLEAN bChartSelectSetUp;   // the chart-select overlay holds keys and a layer
} T_NAV_SETTINGS_STATE;

T_NAV_SETTINGS_STATE* T_NAV_SETTINGS_pState(void);

// The card services of the chart library and the fishing-prediction and
// chart-select tasks that the card and chart-select rules use. Copied; a
// NULL entry (or a NULL table) keeps the library's own.
typedef struct tag_T_NAV_CARD_SERVICES {
    BOOLEAN (*pfnIsGillmapCard)(U32 u32DeviceNum);
    BOOLEAN (*pfnLoadLakeList)(U32 eCardLocation); // 0, 1, or 2 for both slots
    void (*pfnClearSearchResult)(void);
    BOOLEAN (*pfnGillmapMenuIsUp)(void);
    void (*pfnResetGillmapMenuStatus)(BOOLEAN bUp);
    void (*pfnSetupChartSelect)(U32 u32Device0, U32 u32Device1, BOOLEAN* bCS0, BOOLEAN* bCS1, BOOLEAN* bGmq0,
                                BOOLEAN* bGmq1);
    void (*pfnAddCard)(S32 eCard, U32 u32DeviceNum);
    U32 (*pfnGroupingFromIndex)(U32 u32Index);
    void (*pfnResetLayerIndices)(void);
    BOOLEAN (*pfnLayerListUp)(void);
    void (*pfnChartSelectCleanUp)(void);
} T_NAV_CARD_SERVICES;
void T_NAV_SETTINGS_vSetCardServices(const T_NAV_CARD_SERVICES* pServices);
// The fishing-prediction menu's status through the card services' entry,
// kept apart from the reactions for the readers that do not bring them.
void T_NAV_SETTINGS_vResetGillmapMenuStatus(BOOLEAN bUp);
void T_NAV_SETTINGS_vSetGillmapMenuStatusHook(void (*pfn)(BOOLEAN bUp));
// While no fishing-prediction card is known: a card that sat in its slot
// before the task listened ("CSD0"/"CSD1" already 1) is looked at now, and
// when it is one, fishing prediction becomes available with its lake list.
void T_NAV_SETTINGS_vDetectGillmapCards(void);

// FALSE: start-up, priority 15 (stored and user values stay); TRUE: factory
// reset, priority 2.
void T_NAV_vSetDefaultSettings(BOOLEAN bForceFactoryDefaults);
void T_NAV_vHandleNewData(const MESSAGE_NEW_DATA* pMsg);
// Reads "CMNU", "CSL0", "CSL1" and "SCSL" into the state (start-up).
void T_NAV_SETTINGS_vReadMenuAndSlots(void);

// Entries filled at start-up (kernel/l_seam.h).
extern const L_SEAM_TABLE T_NAV_CARD_SEAM;

// The drawing of the chart+pilot-book view's right pane, which the pilot-book
// browser above this library supplies; without it the pane is not registered.
void T_NAV_SETTINGS_vSetPilotBookDrawHook(DRAW_FUNCTION* pfnDraw);
extern const L_SEAM_TABLE T_NAV_PILOT_BOOK_SEAM;
