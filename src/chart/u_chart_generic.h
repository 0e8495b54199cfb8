// The chart-source switch: which of the three chart sources is active (vendor
// chart cards, one layer of a lake-chart card, the built-in vector-tile base
// map), the one open instance of the lake-chart library, the card names of
// the slots, object texts and point queries, the point-of-sale state, and the
// render entry for the sources the chart task does not draw itself.
//
// The lake-chart library and the base map lie below chart and are called
// directly (u_chart_shoalbook, u_chart_vantelo).
#pragma once
#include "chart/t_chart_types.h"
#include "graphics/g_icon.h"
#include "kernel/l_mbox.h"
#include "kernel/l_types.h"

// The active chart source ("IPCS").
typedef enum tag_U_CHART_GENERIC_CHART_SOURCE_MODE : S32 {
    CSM_NORMAL = 0,          // vendor chart cards through the vector chart engine
    CSM_SHOALBOOK = 1,       // one layer of a lake-chart card
    CSM_OTHERCARD = 2,
    CSM_TEST = 3,
    CSM_VANTELOBASEMAP = 4,  // the built-in vector-tile base map
    CSM_UNKNOWN = 5,
} U_CHART_GENERIC_CHART_SOURCE_MODE;

// Kind of card in a slot ("CSL0", "CSL1") and of a catalogue record. Above 0:
// a lake-type card.
typedef enum tag_SH_MAP_CARD_TYPE : S32 {
    UNKNOWN = -1,
    RUDIRARAS = 0,
    AERIVO = 1,
    BRIMTRACES = 2,
    CHARTSELECT = 3,
    SHOALBOOK = 4,
    GILLMAP = 5,
    SHOALBOOK_PLUS = 6,
} SH_MAP_CARD_TYPE;

// Point-of-sale image request to the memory-card task.
typedef struct tag_MSG_LOAD_SHOALBOOK_IMAGE {
    GENERIC_MESSAGE Header; // Cmd = CMD_ID_LOAD_SHOALBOOK_IMAGE
    BITMAP* pBitmap;        // the pane's bitmap
} MSG_LOAD_SHOALBOOK_IMAGE;

// --- source state ---
// The active source; read without the lock.
U_CHART_GENERIC_CHART_SOURCE_MODE U_CHART_GENERIC_eGetChartSourceMode(void);
// TRUE only for CSM_NORMAL.
BOOLEAN U_CHART_GENERIC_bIsChartRudiraras(void);
// TRUE only for CSM_SHOALBOOK.
BOOLEAN U_CHART_GENERIC_bIsChartShoalbook(void);
// TRUE only for CSM_VANTELOBASEMAP.
BOOLEAN U_CHART_GENERIC_bIsChartVantelo(void);
// Makes the vendor chart cards the source; "IPCS" = 0.
void U_CHART_GENERIC_vSetChartSourceRudiraras(void);

// --- opening and closing ---
// Opens the lake-chart layer of catalogue record u32Index for an nMapX x nMapY map.
void U_CHART_GENERIC_vChartCardOpen(U32 u32Index, U32 nMapX, U32 nMapY);
// Points the open lake-chart instance at another record's layer folder; FALSE when it cannot.
BOOLEAN U_CHART_GENERIC_vChartCardOpen_ShoalbookDualMMCPath(S32 s32Index, U32 nMapX, U32 nMapY);
// Opens the built-in base map (parameters unused).
void U_CHART_GENERIC_vChartCardOpenVantelo(U32 u32Index, U32 nMapX, U32 nMapY, U32 u32Unused);
// Closes a lake-chart source; leaves the switch on the base map (CSM_NORMAL stays).
void U_CHART_GENERIC_vChartCardClose(void);
// Copies the 8 bytes of the current layer's cache id.
void U_CHART_GENERIC_vGetCurrentPathName(char* ChartPathString);

// --- cards in the slots ---
// The slot's card kind is above 0.
BOOLEAN U_CHART_GENERIC_bIsChartCardValid(U32 u32Device);
// Display name of the card in slot 0 or 1 (at most 13 characters); NULL for another slot.
char* U_CHART_GENERIC_pcChartCardName(U32 u32Device);

// --- point of sale ---
// "CCST" is the point-of-sale state and "IPCG" is set.
BOOLEAN U_CHART_GENERIC_bIsPOSMode(void);
// Writes "IPCG": the value in the point-of-sale state, FALSE otherwise.
void U_CHART_GENERIC_vSetPOSMode(BOOLEAN bPOSMode);

// --- lake-chart object texts and contour tracing ---
// Range (metres, 25 pixels on the ground) and scale (metres per pixel) of the
// focused chart ("ICPM") at a point; 20 m and scale 0 when "ICPM" is missing or not positive.
void U_CHART_GENERIC_vGetRangeAndScale(double fLatitude, double fLongitude, double* pfRangeM, double* pfScale);
// Starts listing the object texts at a point; FALSE with another source.
BOOLEAN U_CHART_GENERIC_bEnumChartInfoBegin(double fLatitude, double fLongitude);
// Next token of the listing; NULL at the end.
char* U_CHART_GENERIC_pcEnumChartInfoNext(void);
// Ends the listing.
void U_CHART_GENERIC_pcEnumChartInfoEnd(void);
// Starts contour tracing on the lake chart; NULL with another source. The
// library writes one value per direction: each of the last three is an
// array of two.
void* U_CHART_GENERIC_vSBKPilotInit(double fLatitude, double fLongitude, int maxTrackPoints, double trackPointSpacing,
                                    char* pickText, int* pnPickDepth, int pnazimuthFromStart[2], int pndeeperFlag[2],
                                    int pnuserPicked[2]);

// --- base-map point query ---
// Items under a point of the base map; FALSE without a valid "ICPM" or when none.
BOOLEAN U_CHART_GENERIC_bVanteloInfo(double fLatitude, double fLongitude);
// Items of the last query.
U32 U_CHART_GENERIC_u32GetTotalVanteloItem(void);
// Icon, position and attribute count of one item.
const ICON* U_CHART_GENERIC_pGetVanteloInfo(U32 u32Cnt, U32* u32AttribCnt, double* fLat, double* fLon);
// "title: description" of one attribute (at most 254 bytes) and its length.
char* U_CHART_GENERIC_pcVanteloInfoAttrib(U32 u32Item, U32 u32Attrib, U32* u32Len);
// Frees the items of the last query.
void U_CHART_GENERIC_vFreeVanteloInfo(void);

// --- rendering of the sources the chart task does not draw itself ---
// Draws the active lake-chart or base-map source (or asks for the point-of-sale
// image) into pNVI->pBitmap; 0x80000000, 0x8100 when nothing was drawn, or the adapter's status.
ERRORCODE U_CHART_GENERIC_vRenderChart(NAV_VIEW_INFO* pNVI, BOOLEAN bRight);
// Asks the memory-card task for the point-of-sale image; 0x8100 without its mailbox.
ERRORCODE U_CHART_GENERIC_vRenderChart_POS(NAV_VIEW_INFO* pNVI);

// ---------------------------------------------------------------------------
// Layer catalogue readers the chart task uses (u_chart_catalog, which has the
// rest), and base-map data queries.

// Index of the first catalogue record of that card kind; 0 when none.
U32 U_CHART_GENERIC_u32FirstLayerOfType(SH_MAP_CARD_TYPE eType);
// Card kind of a record.
SH_MAP_CARD_TYPE U_CHART_GENERIC_eGetCardTypeFromIndex(U32 u32Index);
// Cache identifier of a record; NULL when not loaded, out of range or its folder is missing.
const char* U_CHART_GENERIC_pGetChartCacheID(U32 u32Index);
// Layer folder of a record as the card shows it ("/mnt/mmc0/Lake/"; the
// lake-chart library puts the device root in front); NULL when not loaded or out of range.
const char* U_CHART_GENERIC_pGetChartPath(U32 u32Index);
// Layer identifier of a record (such as "2D"); NULL when not loaded or out of range.
const char* U_CHART_GENERIC_pGetLayerID(U32 u32Index);
// Two-character map prefix of a setup.bin (u_chart_layerfiles); NULL when it does not open.
const char* U_CHART_GENERIC_pGetPrefix(const char* pcSetupPath);
// Group display id of a record; 1 when not loaded or out of range.
U32 U_CHART_GENERIC_u32GetGroupDisplayIDFromIndex(U32 u32Index);
// Grouping number of a record; 0 when out of range.
U32 U_CHART_GENERIC_u32GetGroupingFromIndex(U32 u32Index);
// Records of the layer catalogue; 0 when not loaded.
U32 U_CHART_GENERIC_u32NumOfRecords(void);
// Chart-select groups of the catalogue; 0 when not loaded.
U32 U_CHART_GENERIC_u32GetChartSelectGroups(void);
// Base and overlay of the lake nearest the boat; 0 and -1 when none.
void U_CHART_GENERIC_vFindClosestLake(U32* pu32Base, S32* ps32Overlay);
// The built-in base-map data is present.
BOOLEAN U_CHART_GENERIC_bHasVanteloData(void);
// Part number of the installed base map; 0 when none.
U32 U_CHART_GENERIC_u32GetCurrentVanteloDataPartNumber(void);
// Part number, minor version and software number of the base map in a folder; 0 when absent.
U32 U_CHART_GENERIC_u32GetVanteloDataPartNumber(const char* pcFolder);
U32 U_CHART_GENERIC_u32GetVanteloDataVersionNumber(const char* pcFolder);
U32 U_CHART_GENERIC_u32GetVanteloDataSoftwareNumber(const char* pcFolder);
// A folder holds a base-map file that fails its check or does not open.
BOOLEAN U_CHART_GENERIC_bVanteloDataDamaged(const char* pcFolder);
// Sets up the base-map library at run-time start.
U32 U_CHART_GENERIC_u32InitVanteloLibrary(void);
// Progress of the base-map copy back to 0.
U32 U_CHART_GENERIC_u32InitUpdateMapdata(void);
// Progress of the running base-map copy, 0 to 100.
U32 U_CHART_GENERIC_u32GetUpdateMapdataPercent(void);
// Replaces the installed base map by the one in a card folder ("/mnt/mmc0");
// 0 when it did, else a U_CHART_VANTELO_UPDATE_ code and the installed map
// is left as it was (u_chart_vantelo_update).
U32 U_CHART_GENERIC_u32UpdateVanteloEmbeddedData(const char* cFromPath);
// The copy alone, into the application root: 0 or a negated update code.
S32 U_CHART_GENERIC_CopyAllChartFile(const char* inDirectoryPath);
