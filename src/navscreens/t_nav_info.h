// The information screen: a modal panel over the chart listing what is known
// at a position (waypoint, position, chart objects, ports, tides, an AIS
// vessel), opened by the chart-information code or the INFO key, filled in
// the chart-information task, drawn on NAV_INFO_LAYER and driven by keys of
// the navigation task. Guarded by RES_NAV_INFO (recursive; taken after
// RES_NAV_DATA and RES_AIS_DATA).
#pragma once
#include "chart/t_chart_info.h"
#include "chart/t_chart_state.h"
#include "chartengine/ch2_feature.h"
#include "chartengine/ch2_types.h"
#include "geo/nv_calc.h"
#include "graphics/g_bitmap.h"
#include "graphics/g_icon.h"
#include "kernel/l_seam.h"
#include "kernel/l_types.h"
#include "position/ais_pool.h"
#include "ui/u_keyboard.h"
#include "ui/u_view.h"

// One tide or current event of a station's day: its kind, its local time of
// day (hours * 10000 + minutes * 100 + seconds), the height in metres or the
// speed in knots, and a current's direction in degrees true.
typedef struct tag_T_NAV_INFO_EVENT {
    U8 u8Type;
    S32 s32Time;
    FLOAT fIntensity;
    FLOAT fDirection;
} T_NAV_INFO_EVENT;

// A service without a token text.
constexpr U32 BP_STATUS_NO_TEXT = 0x10010004u;
// The services of a port stopped because the list took no more rows.
constexpr U32 T_NAV_INFO_LIST_STOPPED = 0x1000811Fu;

// What the screen uses of the libraries above it (port services, the page
// viewer, the image toolkit), filled at start-up. An empty entry means no
// sites, no page and no photo.
typedef struct tag_T_NAV_INFO_SERVICES {
    // Port services, on a table of the query's own (T_CHART_PORT_QUERY),
    // which the filters and predictions write; each returns BP_STATUS_OK on
    // success.
    U32 (*pfnSetSiteFilters)(BPTABLE* pTable, S32 s32Qualifier, S32 s32SiteType);
    U32 (*pfnGetClosestPortCodes)(BPTABLE* pTable, S32 s32X, S32 s32Y, BP_CODE_LIST* pCodes, U32 u32Max);
    U32 (*pfnGetPortCoord)(BPTABLE* pTable, S32 s32Code, S32 as32Coord[2]);
    // A site's kind (SITE_QUALIFIER) and name (8-bit, terminated within s32Length).
    U32 (*pfnGetSiteQualifier)(BPTABLE* pTable, S32 s32Code, S32* ps32Qualifier);
    U32 (*pfnGetPortName)(BPTABLE* pTable, S32 s32Code, char* pcName, S32 s32Length);
    // The text of a site's other-data field of that name (terminated).
    U32 (*pfnGetOtherDataText)(BPTABLE* pTable, S32 s32Code, const char* pcName, char* pcText, S32 s32Length);
    // A port's principal services, and the sub-services of one of them, from
    // its service tree: a count n, then n pairs (type, code); at most s32Max
    // elements. A service's token text (terminated); BP_STATUS_NO_TEXT when
    // it has none.
    U32 (*pfnGetPortPrincipalServices)(BPTABLE* pTable, S32 s32Code, S32* ps32List, S32 s32Max);
    U32 (*pfnGetPortSubServices)(BPTABLE* pTable, S32 s32Code, S32 s32Type, S32 s32Service, S32* ps32List,
                                 S32 s32Max);
    U32 (*pfnGetToken)(BPTABLE* pTable, S32 s32Type, S32 s32Service, char* pcText, S32 s32Length);
    // Tides: the table's local time offset (seconds), the local date (day *
    // 10000 + month * 100 + two-digit year) of a UTC time at an offset, and
    // a station's events of a local day (five tides, eleven currents). Each
    // U32 answer is BP_STATUS_OK on success.
    S32 (*pfnGetLocalTimeOffset)(BPTABLE* pTable);
    void (*pfnSetLocalTimeOffset)(BPTABLE* pTable, S32 s32Seconds);
    BOOLEAN (*pfnLocalDate)(S32 s32Offset, U32 u32Time, U32* pu32Date);
    U32 (*pfnDailyTides)(BPTABLE* pTable, S32 s32Code, U32 u32Date, T_NAV_INFO_EVENT asEvents[5]);
    U32 (*pfnDailyCurrents)(BPTABLE* pTable, S32 s32Code, U32 u32Date, T_NAV_INFO_EVENT asEvents[11]);
    // The page viewer: a new URL (released with H_MEMORY_vFree), and a page
    // shown from a card (device 2: first card, 3: second).
    char* (*pfnMakeURL)(const char* psAccess, const char* psHost, S32 s32Device, const char* psPath);
    void (*pfnLoadURL)(U32 u32BrowserId, const char* pURL, S32 s32Device, const char* pTitle, U32 u32Flags);
    // The image toolkit, called with RES_IIT held: an image file's size, and
    // its source rectangle decoded scaled into the destination of pImage.
    BOOLEAN (*pfnGetImageInfo)(const char* pcPath, S32* ps32Width, S32* ps32Height);
    BOOLEAN (*pfnReadImage)(const char* pcPath, BITMAP* pImage, const T_CHART_PHOTO_RECT* pSource,
                            const T_CHART_PHOTO_RECT* pDestination);
    // The graph's predictions: the T_NAV_INFO_GRAPH_SAMPLES samples of the
    // station-local day holding s32Time, one every 15 minutes from its start
    // (heights in metres; speeds in knots, directions in degrees true).
    BOOLEAN (*pfnGetTides)(BPTABLE* pTable, S32 s32Code, S32 s32Time, float* pafHeight);
    BOOLEAN (*pfnGetCurrents)(BPTABLE* pTable, S32 s32Code, S32 s32Time, float* pafSpeed, float* pafDirection);
    // The graph's day arrows (the page viewer's art).
    const ICON* (*pfnDayArrowIcon)(BOOLEAN bNext);
    // A port's pilot-book file name (external file of kind 1), cut to fit
    // u32Size bytes with the terminator; BP_STATUS_OK on success.
    U32 (*pfnGetPilotBookName)(BPTABLE* pTable, S32 s32Code, char* pcName, U32 u32Size);
    // The unique id of a port's photo object (its first service entry of
    // class 215); BP_STATUS_OK when it names one.
    U32 (*pfnGetPhotoObjectId)(BPTABLE* pTable, S32 s32Code, U32* pu32Id);
} T_NAV_INFO_SERVICES;

constexpr U32 T_NAV_INFO_GRAPH_SAMPLES = 97;

extern const L_SEAM_TABLE T_NAV_INFO_SEAM;

// Copied; NULL empties the table.
void T_NAV_INFO_vSetServices(const T_NAV_INFO_SERVICES* pServices);

void T_NAV_INFO_vSetup(BOOLEAN bIsPhoto, BOOLEAN bIsChart);
void T_NAV_INFO_vFill(const POINT* pptMM, const POSITION* ppos);
void T_NAV_INFO_vOpenPilotBook(const POINT* pptMM, const POSITION* ppos);
void T_NAV_INFO_vOpenPanoramicPhoto(const POINT* pptMM, const POSITION* ppos, BOOLEAN bIsPortPos);
void T_NAV_INFO_vRedrawGraph(void);
// The graph of the station it was opened on, while the chart tables it was
// read from stay loaded (FALSE once they were reloaded, or while they reload).
BOOLEAN T_NAV_INFO_bDrawGraph(void);
void T_NAV_INFO_vReset(U32 u32Priority);
// Lists an AIS target's data under the title "Target Information"; the
// caller holds RES_AIS_DATA.
void T_NAV_INFO_vFillVessel(ais_DeviceInfo* pAisInfo);
// The closing itself, RES_NAV_INFO held.
void T_NAV_INFO_vResetState(void);

// Rows of the information list. Texts are in the current text mode and are
// copied; with bMalloced the caller's texts (from H_MEMORY_pvMalloc) are
// released, whether or not the row was added. FALSE: list closed or full.
BOOLEAN T_NAV_INFO_bAddChartInfoLine(const char* sLineLeft, const char* sLine, BOOLEAN bMalloced, S32 nIndent);
BOOLEAN T_NAV_INFO_bAddLine(const char* sLine, BOOLEAN bMalloced, S32 nIndent);
// TRUE when the text is the right text of rows at this indent, also when it
// was wrapped over several rows.
BOOLEAN T_NAV_INFO_bLineExists(const char* sLine, S32 nIndent);
// Replaces the right text of the first row showing sOldLine.
BOOLEAN T_NAV_INFO_bReplaceLine(const char* sOldLine, const char* sNewLine, BOOLEAN bMalloced);

// Entries of the base-map object list: an object's icon and position, and
// one of its attribute texts (u32Size bytes, copied).
void T_NAV_INFO_vInsertVanteloPosition(const ICON* pIcon, POSITION nPos);
void T_NAV_INFO_vInsertVanteloData(const char* pChar, U32 u32Size);
void T_NAV_INFO_vFreeVanteloData(void);

void T_NAV_INFO_vRender(BITMAP* pBitmap, WINDOW_SPECIFICATION_POINTER psWindowSpec);
BOOLEAN T_NAV_INFO_bHandleKeys(const MSG_KEY_CHANGE* pMsg);

// Searches of the chart tables, called inside the chart reads
// (T_CHART_bBeginChartReads); what they give back is of those reads.
BOOLEAN T_NAV_INFO_bGetPortAtCursor(const POINT* pptCursor, POINT* pptPort, int* pnPortCode);
BOOLEAN T_NAV_INFO_bPortHasPilotBookEntry(const POINT* pptPort, char* pcFile, int nFileLen, char* pcMarina,
                                          int nMarinaLen, int* pnChartId);
BOOLEAN T_NAV_INFO_bSearchForPhoto(POINT* pptPosition, MAPCONTEXT2* pMap, FEATURECONTEXT2* pFeature,
                                   RESOURCECONTEXT2** ppResource, BOOLEAN bIsPortPos);
