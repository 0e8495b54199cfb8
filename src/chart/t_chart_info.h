// The chart-information task: the "Chart Info" and "Port Info" menus, the
// search for the nearest port, tide or current station over the port-services
// directories of the open charts, and the requests it passes to the
// information screen. The screen, the navigation cursor and the port-services
// reader live above the chart library; the task reaches them through the
// service table below, filled at start-up. An entry left NULL means "nothing
// there": no screen to open, no site to find.
#pragma once
#include "kernel/l_seam.h"
#include "chart/t_chart_types.h"
#include "chartengine/ch2_feature.h"
#include "chartengine/ch2_types.h"
#include "core/u_language.h"
#include "geo/nv_calc.h"
#include "kernel/l_mbox.h"
#include "kernel/l_types.h"

// Selections of the "Chart Info" menu message.
enum : U32 {
    INFO_MENU_NEAREST_PORT = 0,
    INFO_MENU_NEAREST_TIDE = 1,
    INFO_MENU_NEAREST_CURRENT = 2,
    INFO_MENU_NEAREST_VESSEL = 3,
};
// Requests to the information screen.
enum : U32 {
    INFO_REQUEST_INFO = 0,
    INFO_REQUEST_PILOT_BOOK = 1,
    INFO_REQUEST_PANORAMIC_PHOTO = 2,
};
// Selections of the "Port Info" menu message.
enum : U32 {
    PORT_INFO_MENU_INFO = 0,
    PORT_INFO_MENU_PILOT_BOOK = 1,
    PORT_INFO_MENU_PANORAMIC_PHOTO = 2,
};

// Site qualifiers and site type of the port-services filters.
typedef enum : S32 {
    VOID_QUALIFIER = 0,
    PORT = 1,
    POINT_OF_INTEREST = 2,
    LAKE_POND = 3,
    TOWN = 4,
    TIDE_STATION = 5,
    CURRENT_STATION = 6,
    HUT = 7,
    STARTING_POINT = 8,
    RESORT = 9,
    PARK = 10,
    GENERIC_SITE = 11,
} SITE_QUALIFIER;
constexpr S32 ALL_SITES = 3;
// The port-services readers' success status.
constexpr U32 BP_STATUS_OK = 0x80000000u;

// The codes of the sites nearest a point.
typedef struct tag_BP_CODE_LIST {
    U32 u32Count;
    S32 as32Codes[5];
} BP_CODE_LIST;

typedef struct tag_MSG_CHART_INFO_MENU {
    GENERIC_MESSAGE header;
    U32 selection;
} MSG_CHART_INFO_MENU;

typedef struct tag_MSG_CHART_INFO_REQUEST {
    GENERIC_MESSAGE header;
    POINT ptMM;
    POSITION pos;
    U32 request_type;
    BOOLEAN bIsPortPos;
} MSG_CHART_INFO_REQUEST;

typedef struct tag_MSG_PORT_INFO_MENU {
    GENERIC_MESSAGE header;
    U32 selection;
} MSG_PORT_INFO_MENU;

typedef struct tag_T_CHART_INFO_TASK_SERVICES {
    // The information screen.
    void (*pfnSetup)(BOOLEAN bIsPhoto, BOOLEAN bIsChart);
    void (*pfnFill)(const POINT* pptMM, const POSITION* ppos);
    void (*pfnOpenPilotBook)(const POINT* pptMM, const POSITION* ppos);
    void (*pfnOpenPanoramicPhoto)(const POINT* pptMM, const POSITION* ppos, BOOLEAN bIsPortPos);
    void (*pfnRedrawGraph)(void);
    void (*pfnReset)(U32 u32Priority);
    // The searches read the chart tables: the caller is inside the chart
    // reads (T_CHART_bBeginChartReads) and uses what they give back there.
    BOOLEAN (*pfnGetPortAtCursor)(const POINT* pptCursor, POINT* pptPort, int* pnPortCode);
    BOOLEAN (*pfnPortHasPilotBookEntry)(const POINT* pptPort, char* pcFile, int nFileLen, char* pcMarina,
                                        int nMarinaLen, int* pnChartId);
    BOOLEAN (*pfnSearchForPhoto)(POINT* pptPosition, MAPCONTEXT2* pMap, FEATURECONTEXT2* pFeature,
                                 RESOURCECONTEXT2** ppResource, BOOLEAN bIsPortPos);
    // Navigation: notes, the chart cursor, the fishing-lake list.
    void (*pfnSetNavUIError)(const ARRAY_OF_STRING_PTRS* pText);
    void (*pfnSetNavUINote)(const ARRAY_OF_STRING_PTRS* pText);
    void (*pfnMakeCursorActive)(void);
    void (*pfnUpdateCursorDistAndBearing)(const POINT* pptBoatMM, const POINT* pptCursorMM);
    // The AIS target nearest the point, at any distance, and the cursor moved
    // onto it; FALSE when there is none. Called with the AIS data locked.
    BOOLEAN (*pfnCursorToNearestAisTarget)(const POINT* pptMM);
    void (*pfnSelectGmqLake)(void);
    // The port-services reader, on a table of the search's own
    // (T_CHART_PORT_QUERY); each returns BP_STATUS_OK on success.
    U32 (*pfnSetSiteFilters)(BPTABLE* pTable, S32 s32Qualifier, S32 s32SiteType);
    U32 (*pfnGetClosestPortCodes)(BPTABLE* pTable, S32 s32X, S32 s32Y, BP_CODE_LIST* pCodes, U32 u32Max);
    U32 (*pfnGetPortCoord)(BPTABLE* pTable, S32 s32Code, S32 as32Coord[2]);
} T_CHART_INFO_TASK_SERVICES;

// Copied; NULL empties the table.
void T_CHART_INFO_vSetServices(const T_CHART_INFO_TASK_SERVICES* pServices);

// Task entry: publishes "TCIN", then serves mailbox 33 for ever.
void T_CHART_INFO_vMain(void);
// The start-up part of the entry (key, subscriptions).
void T_CHART_INFO_vStartUp(void);
// Takes every waiting message, dispatches and disposes of it.
void T_CHART_INFO_vHandleMail(void);

// Menu actions (menu task): post a menu message to the task.
void T_CHART_INFO_vChartInfoNearestPort(void);
void T_CHART_INFO_vChartInfoNearestTide(void);
void T_CHART_INFO_vChartInfoNearestCurrent(void);
void T_CHART_INFO_vChartInfoNearestTargetVessel(void);
void T_CHART_INFO_vPortInfoInfo(void);
void T_CHART_INFO_vPortInfoPilotBook(void);
void T_CHART_INFO_vPortInfoPanoramicPhoto(void);

// Requests to the information screen, posted to the task.
void T_CHART_INFO_vRequest(const POINT* pptMM, const POSITION* ppos);
void T_CHART_INFO_vRequestPilotBook(const POINT* pptMM, const POSITION* ppos);
void T_CHART_INFO_vRequestPanoramicPhoto(const POINT* pptMM, const POSITION* ppos, BOOLEAN bIsPortPos);

// What INFO offers at a chart point: the "Port Info" menu for a port with a
// pilot-book page or photo, else the information screen (or a chart photo).
void T_CHART_INFO_vHandlePortInfoMenu(const POINT* pptMM, const POSITION* ppos);
// TRUE when an AIS target was found and the cursor moved onto it.
BOOLEAN T_CHART_INFO_bHandleAisInfoMenu(const POINT* ptMM);
// Adds "Nearest Target Vessel" to "Chart Info" (once AIS is seen).
void T_CHART_INFO_vAddNearestTargetVessel(void);

// The handlers of the two menu messages (run in the task).
void T_CHART_INFO_vHandleChartInfoMenuSelection(U32 u32Selection);
void T_CHART_INFO_vHandlePortInfoMenuSelection(U32 u32Selection);

// The map offset ("SCON", "SCOT") applied to and removed from a map point.
void T_CHART_INFO_vApplyMapOffset(POINT* ppt);
void T_CHART_INFO_vRemoveMapOffset(POINT* ppt);

// Entries filled at start-up (kernel/l_seam.h).
extern const L_SEAM_TABLE T_CHART_INFO_SEAM;
