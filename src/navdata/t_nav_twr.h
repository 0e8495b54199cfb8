// The navigation data store: the 3000-slot table shared by waypoints and
// group slots, the route and track-header tables, their shared and
// not-shared ranges, waypoints, routes, tracks, sorted lists, range
// statistics and reorganisation, start-up and bulk deletion, slot hashes and
// declutter tables. One recursive mutex, RES_NAV_DATA, guards it all.
// Store order, bottom to top: u_nav_records < u_nav_track <
// t_nav_nvram_movinand < t_nav_twr < t_nav_group_data < t_nav_data.
// Calls the flash files and the track ring directly; the group tree and the
// record module through T_NAV_TWR_GROUP_SERVICES and T_NAV_TWR_RECORD_SERVICES.
#pragma once
#include "kernel/l_seam.h"
#include "navdata/u_nav_records.h"
#include "position/ais_pool.h"

// ---- services of the navigation engine and the waypoint manager ----
// Installed by those subsystems; a NULL entry falls back to the store's own
// minimal behaviour (see t_nav_twr.cpp).
typedef struct tag_T_NAV_SERVICES {
    void (*pfnUpdateCursorWaypoint)(U16 nIndex);
    void (*pfnUnregisterLastWaypointMenu)(void);
    void (*pfnRemoveTargetNow)(void);
    void (*pfnRemoveGridNow)(void);
    void (*pfnUpdateCursorToWaypointMenuRegistration)(void);
    void (*pfnUnregisterLastSavedRouteMenu)(void);
    void (*pfnSetNavUIRawNote)(const char* pText);
    void (*pfnSetNavUIRawNoteWithTimeout)(const char* pText, U32 nCountdown);
    const char* (*pfnGetDefaultWaypointName)(void);
    const char* (*pfnGetDefaultWaypointNameForUNICODE)(void);
    U16 (*pfnCopyContentForAddLink)(BOOLEAN bNotShared, U16 indexGroup, U16 indexItem);
    BOOLEAN (*pfnKeepInputStateMode)(void);
    void (*pfnRefreshData)(void);
    // After a card import: an open manager lists its directory again.
    void (*pfnRefreshDirectory)(void);
    // A group was made from imported data: the manager's default group name
    // counter moves on.
    void (*pfnUpdateGroupNameCounter)(void);
    BOOLEAN (*pfnIsUpgradingToGroupedWaypointManagement)(void);
    // Navigation steers to these slots: garbage collection keeps them even
    // when no group links them.
    BOOLEAN (*pfnIsWaypointUsedByNavigation)(U16 nIndex);
    // A waypoint slot was freed; navigation drops it from the active route.
    void (*pfnWaypointDeleted)(U16 nIndex);
    // The active route's points (slot numbers, at most nMax); returns its
    // point count.
    U32 (*pfnCopyCurrentRoutePoints)(U16* pu16Points, U32 nMax);
    // Width and height in pixels of the first large waypoint icon.
    U32 u32IconWidth;
    U32 u32IconHeight;
} T_NAV_SERVICES;

void T_NAV_vSetServices(const T_NAV_SERVICES* pServices);
const T_NAV_SERVICES* T_NAV_pGetServices(void);

// ---- services of the modules above the store ----
// The group tree (t_nav_group_data) and the record module (t_nav_data) fill
// these in when they install their services, before the store starts. An
// empty entry is said once in the log and then skipped: no groups are built,
// slot hashes are 0 and records compare unequal.
typedef struct tag_T_NAV_TWR_GROUP_SERVICES {
    void (*pfnInitGroups)(void);
    BOOLEAN (*pfnBuildRootGroup)(void);
    U16 (*pfnGetUnitID)(void);
    void (*pfnDisplayGroupNavDataError)(const char* pFileName, U32 nLine);
    void (*pfnScanGroupForGarbageCollectionEX)(const NAV_DATA_SPACE* pData, U16 groupID);
    U16 (*pfnGetRootGroup)(void);
} T_NAV_TWR_GROUP_SERVICES;

typedef struct tag_T_NAV_TWR_RECORD_SERVICES {
    void (*pfnPackSlot)(const WAYPOINT* pSlot, U8 out[NAV_WAYPOINT_BYTES]);
    void (*pfnRewriteFlaggedWaypoints)(const WAYPOINT* pWaypoints);
    BOOLEAN (*pfnTrackCompareEX)(const TRACK_HEADER* pTrack1, const TRACK_HEADER* pTrack2);
} T_NAV_TWR_RECORD_SERVICES;

// NULL empties a table.
void T_NAV_TWR_vSetGroupServices(const T_NAV_TWR_GROUP_SERVICES* pServices);
void T_NAV_TWR_vSetRecordServices(const T_NAV_TWR_RECORD_SERVICES* pServices);

// ---- slot store ----
WAYPOINT* T_NAV_pGetWaypoint(U32 nIndex);
void T_NAV_vCopyWaypoint(U32 nIndex, WAYPOINT* pWaypoint);
void T_NAV_vCopyWaypointName(U32 nIndex, char* sName, U32 nLimit);
void T_NAV_vCopyWaypointPoint(U32 nIndex, POINT* ppt);
U8 T_NAV_u8GetWaypointIcon(U32 nIndex);
ROUTE* T_NAV_pGetRoute(U32 nIndex);
void T_NAV_vCopyRoute(U32 nIndex, ROUTE* pRoute);
TRACK_HEADER* T_NAV_pGetTrackHeader(U32 nIndex);
void T_NAV_vCopyTrackInfo(U32 nIndex, char* sName, U32 nLimit, U16* pu16Count, U32* pu32DateTime);
GROUP_SLOT* T_NAV_pGetGroupSlot(U16 id);
BOOLEAN T_NAV_bSetGroupSlot(U16 id, const GROUP_SLOT* pGroupSlot);
U16 T_NAV_nAllocGroupSlot(BOOLEAN bNotShared);
void T_NAV_vFreeGroupSlot(U16 id);
BOOLEAN T_NAV_bIsNotSharedLink(U16 id);
BOOLEAN T_NAV_bIsNotSharedLinkEX(const NAV_DATA_SPACE* pData, U16 id);
S16 T_NAV_s16GetMaxShareWaypointIndex(void);
S16 T_NAV_s16GetMinLockWaypointIndex(void);
S16 T_NAV_s16GetSeperateWaypointIndex(void);
S16 T_NAV_s16GetMaxShareRouteIndex(void);
S16 T_NAV_s16GetMinLockRouteIndex(void);
S16 T_NAV_s16GetSeperateRouteIndex(void);
BOOLEAN T_NAV_TWR_bDisableShareLockSeperator(BOOLEAN bDisable);
U16 T_NAV_TWR_u16GetMaxUsedWaypoint(void);
S32 T_NAV_TWR_nGetWaypointCount(void);
S32 T_NAV_TWR_nGetGroupVisibleCount(void);
S32 T_NAV_TWR_nGetGroupTotalCount(void);
BOOLEAN T_NAV_bScanWaypoints(S32* pnIndex, WAYPOINT** ppWaypoint, BOOLEAN bOnlyScanRemote);
BOOLEAN T_NAV_bScanRoutes(S32* pnIndex, ROUTE** ppRoute);
// Frees a slot of any kind and deletes its file (group slots, reserved slots).
void T_NAV_vDeleteGpWpSlot(U32 nIndex);

// ---- waypoints ----
// What an add (of a waypoint, a route or a track) did.
typedef enum {
    NAV_ADD_DONE,    // added; a stored record's file is written
    NAV_ADD_KEPT,    // a man-overboard waypoint whose file could not be written: added in memory all
                     // the same, written by T_NAV_TWR_bSaveKeptWaypoints once flash takes changes
    NAV_ADD_FULL,    // refused: no free slot, or no automatic name left
    NAV_ADD_UNSAVED, // refused: its file could not be written (the store has said so)
    NAV_ADD_INVALID, // refused: no record, or no waypoint status
} NAV_ADD_RESULT;
// The slot, or 0xFFFF when refused. A refused add uses up no automatic name.
// Whenever a file could not be written (kept or refused) the store has shown
// "Could not save navigation data". Man overboard is never refused for its
// file, and may take the last slots the store keeps free.
U16 T_NAV_u16WaypointAddResult(const WAYPOINT* pWaypoint, BOOLEAN bImport, NAV_ADD_RESULT* peResult);
U16 T_NAV_u16WaypointAdd(const WAYPOINT* pWaypoint, BOOLEAN bImport, BOOLEAN bFromGateway);
U16 T_NAV_nAddWaypoint(const WAYPOINT* pWaypoint, BOOLEAN bImport);
// Writes each kept slot that still holds a man-overboard waypoint, as it
// stands, with the groups that name it, without a note; one that no group
// names is handed to pfnLink once written (kept while that fails). TRUE
// when none is left to write. Run at a steady pace by the navigation task.
BOOLEAN T_NAV_TWR_bSaveKeptWaypoints(BOOLEAN (*pfnLink)(U16 nIndex));
// A man-overboard waypoint whose group link could not be written: kept, so
// that T_NAV_TWR_bSaveKeptWaypoints links it once flash takes changes, and
// listed on flash as waiting for its link (T_NAV_NVRAM_bSetUnlinked), so
// that a start links it rather than sweep it away. The listing goes once
// the link is written.
void T_NAV_TWR_vKeepUnlinkedWaypoint(U32 nIndex);
// TRUE while a man-overboard waypoint waits in memory to be written or
// linked: no collection deletes it.
BOOLEAN T_NAV_TWR_bKeptForRetry(U32 nIndex);
// Takes back a waypoint just added whose group link could not be written
// (the next start would sweep it away): it is deleted, an automatic name it
// took is free again unless another add has named one since, and "CLWC"
// holds what it held before the add unless set again since.
void T_NAV_TWR_vTakeBackWaypointAdd(U32 nIndex);
// Takes back a route just added (T_NAV_nAddRouteResult) that is not to
// stay: it is deleted and "CLRT" holds what it held before the add unless
// set again since.
void T_NAV_TWR_vTakeBackRouteAdd(U32 nIndex);
// The store's note that a change could not be saved.
void T_NAV_TWR_vNoteNotSaved(void);
// FALSE when the record could not be written to flash (the memory copy stays).
BOOLEAN T_NAV_vSaveWaypoint(U32 nIndex, const WAYPOINT* pWaypoint, BOOLEAN bOverridePointOfSale, BOOLEAN bFromGateway);
BOOLEAN T_NAV_bDeleteWaypoint(U32 nIndex, BOOLEAN bOverridePointOfSale);
// A received slot record (waypoint or group slot) put at its slot as it is,
// with its file and hash; FALSE when its file could not be written.
BOOLEAN T_NAV_bStoreSlotRecord(U32 nIndex, const WAYPOINT* pRecord, BOOLEAN bOverridePointOfSale);
BOOLEAN T_NAV_bClearTemporaryWaypoint(U32 nIndex);
BOOLEAN T_NAV_bDeleteTemporaryWaypoint(U32 nIndex);
// A temporary waypoint becomes a stored one, its file written; where the
// file cannot be written it stays temporary (the store has said so).
void T_NAV_vMakeWaypointPermanent(U32 nIndex);
// Takes back T_NAV_vMakeWaypointPermanent: a stored waypoint is temporary
// again and its file removed.
void T_NAV_vMakeWaypointTemporary(U32 nIndex);
void T_NAV_TWR_vTemporarilyEnableCLWCUpdateForAllModels(BOOLEAN bEnable);
void T_NAV_TWR_vTemporarilyDisableCLWCUpdate(BOOLEAN bDisable);
S32 T_NAV_s32GetMaxWayPointCounter(void);
BOOLEAN T_NAV_bConvertW2NforWaypointName(char* pString, int nIndex);
U16 T_NAV_nFindNearbyWaypoint(POINT ptMM, S32 nWidthMM, S32 nLengthMM, U16 nDirection);
U16 T_NAV_nFindWaypointAtPosition(POINT ptMM, BOOLEAN bIncludeNonLocalWaypoints);
// The nearest AIS target to ptMM (any distance when fMaxDistNM is 0 or
// less); FALSE while AIS is off. The caller holds RES_AIS_DATA.
BOOLEAN T_NAV_bFindNearbyAisTarget(const POINT* ptMM, float fMaxDistNM, ais_DeviceInfo** ppAisInfo);
BOOLEAN T_NAV_bWaypointsExist(void);
BOOLEAN T_NAV_bWaypointCompare(const WAYPOINT* pWaypoint1, const WAYPOINT* pWaypoint2);
BOOLEAN T_NAV_bWaypointUsedInRoute(U32 nIndex, const ROUTE* pRoute);
BOOLEAN T_NAV_bWaypointUsedInSavedRoute(U32 nIndex);
S32 T_NAV_vGetRoutesUsingWaypoint(U32 nIndex, S32 routeList[5]);
BOOLEAN T_NAV_vRoomForWptOrGroup(BOOLEAN bWpNotShared);
// Offered for callers to come; nothing calls them yet. No lock is taken.
// Room for one more waypoint or group slot of the kind: a reorganisation
// when the separator sits on a mark, then FALSE when it still does or when
// the first free slot (from 0 up, or from the top of the range down) is the
// separator.
BOOLEAN T_NAV_bThereIsMoreRoomForWP(BOOLEAN bWpNotShared);
BOOLEAN T_NAV_bThereIsMoreRoomForGroup(BOOLEAN bNotShared);
// "SWID" raised to the automatic-name number of a stored or man-overboard
// slot, or brought down to the model's limit (9999, or 99999).
void T_NAV_vUpdateWaypointCounter(U32 nIndex);
// "SWID" one back (not below 0).
void T_NAV_vCancelWaypointCounterIncrease(void);
// The slot's latitude and longitude in degrees, and its rhumb-line distance
// from the boat in metres.
void T_NAV_TWR_vEvalWP(U32 nIndex, double* dLat, double* dLon, float* fDist);
// FALSE when the route has one point fewer than the active route and a
// point of the active route from the second on differs (read as stored)
// from the route's point before it; TRUE otherwise.
BOOLEAN T_NAV_bCheckCurrentRoute(const ROUTE* pRoute);

// ---- routes ----
U16 T_NAV_u16FindAvailableRoute(BOOLEAN bNotShared);
U16 T_NAV_u16RouteAdd(const ROUTE* pRoute);
U16 T_NAV_nAddRoute(const ROUTE* pRoute);
// T_NAV_nAddRoute, saying what the add did (full or file not written).
U16 T_NAV_nAddRouteResult(const ROUTE* pRoute, NAV_ADD_RESULT* peResult);
BOOLEAN T_NAV_vRouteStore(U32 nIndex, const ROUTE* pRoute, BOOLEAN bOverridePointOfSale, BOOLEAN bFromGateway);
BOOLEAN T_NAV_bSaveRoute(U32 nIndex, const ROUTE* pRoute, BOOLEAN bOverridePointOfSale);
BOOLEAN T_NAV_bDeleteRoute(U32 nIndex, BOOLEAN bOverridePointOfSale);
U16 T_NAV_u16FindRoute(const ROUTE* pRoute);
U16 T_NAV_u16FindRouteByPts(const ROUTE* pRoute);
U16 T_NAV_u16FindRouteEx(const ROUTE* pRoute, const NAV_DATA_SPACE* pData);
BOOLEAN T_NAV_bCompareRoutes(const ROUTE* pRoute1, const ROUTE* pRoute2);
BOOLEAN T_NAV_bCompareRoutes1(const ROUTE* pRoute1, const ROUTE* pRoute2);
BOOLEAN T_NAV_bCompareRoutesEX(const ROUTE* pRoute1, const ROUTE* pRoute2, const NAV_DATA_SPACE* pData);
void T_NAV_vGetRoutes(U32* pnCount, U16* pu16Indexes);
U16 T_NAV_TWR_u16GetMaxUsedRoute(void);
BOOLEAN T_NAV_TWR_bGetNameOfLastRouteStartingAt(U32 nIndex, char* returnString);
S32 T_NAV_TWR_s32GetIndexOfLastRouteStartingAt(S32 nIndex);
BOOLEAN T_NAV_bStoreOldRoute(U32 nIndex);
ROUTE* T_NAV_pGetOldRoute(U32 nIndex);
// Used: points, or a date (a count above 50 is not a route).
BOOLEAN T_NAV_bRouteUsed(const ROUTE* pRoute);

// ---- tracks ----
U16 T_NAV_nAddTrack(TRACK* pTrack, U32 u32DateTime, const char* sName, BOOLEAN bOverridePointOfSale);
// T_NAV_nAddTrack, saying what the add did (full or file not written).
U16 T_NAV_nAddTrackResult(TRACK* pTrack, U32 u32DateTime, const char* sName, BOOLEAN bOverridePointOfSale,
                          NAV_ADD_RESULT* peResult);
// FALSE when the track could not be read or written back (nothing changed).
BOOLEAN T_NAV_vRenameTrack(U32 nIndex, const char* sName);
void T_NAV_vDeleteTrack(U32 nIndex, BOOLEAN bOverridePointOfSale);
// A received track put at its index with its file, shown.
BOOLEAN T_NAV_bStoreTrackRecord(U32 nIndex, const TRACK* pTrack, BOOLEAN bOverridePointOfSale);
BOOLEAN T_NAV_bGetTrackVisibility(U32 nIndex);
void T_NAV_vSetTrackVisibility(U32 nIndex, BOOLEAN bVisible);
S32 T_NAV_nGetTrackStyle(U32 nIndex);
S32 T_NAV_nGetTrackColor(U32 nIndex);
BOOLEAN T_NAV_bSetTrackStyle(U32 nIndex, U32 u32Style);
BOOLEAN T_NAV_bSetTrackColor(U32 nIndex, U32 u32Color);
void T_NAV_vGetTracks(U32* pnCount, U16* pu16Indexes);
BOOLEAN T_NAV_bScanVisibleTracks(const POINT* pptCenterMM, S32 nMMClipLimit, S32* pnIndex, TRACK_HEADER** ppTrackHeader);

// ---- sorted lists ----
typedef enum tag_NAV_WPT_SORT_ORDER {
    NAV_WPT_SORT_BY_NAME = 0,
    NAV_WPT_SORT_BY_TIME = 1,
    NAV_WPT_SORT_BY_DISTANCE = 2,
    NAV_WPT_SORT_BY_WAYPOINTS = 3,
    NAV_WPT_SORT_BY_STAYFIXES = 4,
    NAV_WPT_SORT_BY_ROUTES = 5,
    NAV_WPT_SORT_BY_LOOMETS = 6,
} NAV_WPT_SORT_ORDER;

constexpr U32 TWR_POINT_TYPE_WPT = 0;
constexpr U32 TWR_POINT_TYPE_ROUTE = 1;

typedef struct tag_ST_POINT_TYPE_INDEX {
    U32 nIndex : 16;
    U32 nReserved : 10;
    U32 nRouteStartEnd : 2;
    U32 nLoometStartEnd : 2;
    U32 nUnused0 : 2;
    U32 nType : 4;
    U32 nUnused1 : 28;
} ST_POINT_TYPE_INDEX;
static_assert(sizeof(ST_POINT_TYPE_INDEX) == 8, "list entry is 8 bytes");

void T_NAV_vGetSortedWaypoints(NAV_WPT_SORT_ORDER eSortBy, U32* pnCount, U16* pu16Indexes,
                               BOOLEAN bIncludeTempWaypoints, BOOLEAN bIncludeNonLocalWaypoints);
void T_NAV_vGetSortedPointsList(NAV_WPT_SORT_ORDER eSortBy, U32* pnCount, ST_POINT_TYPE_INDEX* patSortedList,
                                BOOLEAN bIncludeTempWaypoints, BOOLEAN bIncludeNonLocalWaypoints,
                                BOOLEAN bRoveoConnected, BOOLEAN bInclLoometStartEnd);
void T_NAV_vGetTwrPointName(ST_POINT_TYPE_INDEX entry, char* pBuf, int nBufLen, BOOLEAN bIncludeStartEnd);
void T_NAV_vGetTwrPointDateTime(ST_POINT_TYPE_INDEX entry, U32* pu32DateTime, POINT* pptTWR);
double T_NAV_dGetTwrPointDistance(ST_POINT_TYPE_INDEX entry);
// qsort comparisons; each is a strict weak ordering (equal keys give 0).
int T_NAV_nCompareWaypointsByName(const void* a, const void* b);
int T_NAV_nCompareWaypointsByTime(const void* a, const void* b);
int T_NAV_nCompareWaypointsByDistance(const void* a, const void* b);
int T_NAV_nCompareRouteNames(const void* a, const void* b);
int T_NAV_nCompareTracks(const void* a, const void* b);
int T_NAV_nCompareTwrPointsByName(const void* a, const void* b);
int T_NAV_nCompareTwrPointsByTime(const void* a, const void* b);
int T_NAV_nCompareTwrPointsByDistance(const void* a, const void* b);

// ---- range statistics and reorganisation ----
void T_NAV_TWR_vStatisticWaypointStore(BOOLEAN bOnlyStatistic);
void T_NAV_TWR_vStatisticRouteStore(BOOLEAN bOnlyStatistic);
U16 T_NAV_u16MoveWaypoint(int nOldIndex);
U16 T_NAV_u16MoveRoute(U16 nOldIndex);
BOOLEAN T_NAV_bProcessRouteWaypoints(U16 nOldIndex, U16 nNewIndex);

// ---- batches ----
// Many records changed as one: their files reach flash together when the
// batch ends, all or none. When they cannot, the tables, hashes and marks
// are put back as they were at the start (a track added meanwhile goes
// again with its file), the store's note says the data could not be saved,
// and the end answers FALSE. Begin answers FALSE, starting nothing, without
// memory for the tables' copy or inside another batch. The caller holds
// RES_NAV_DATA from begin to end.
BOOLEAN T_NAV_TWR_bBeginBatch(void);
BOOLEAN T_NAV_TWR_bEndBatch(void);
// Side effects of changes made inside a batch (dictionary items, the
// navigation's target, grid and cursor, menu entries) wait for it to end:
// they run after a commit and are dropped when it is put back. The modules
// above the store use these for what they keep beside its tables. pfnDo
// runs at once unless the calling task has a batch open, then at its
// commit; pfnUndo runs only when that batch is put back, after its tables,
// the latest first.
void T_NAV_TWR_vAfterCommit(void (*pfnDo)(U32), U32 u32Arg);
void T_NAV_TWR_vOnRollback(void (*pfnUndo)(U32), U32 u32Arg);

// ---- start-up and bulk deletion ----
void T_NAV_vInitTracksWaypointsRoutes(void);
// Deletes every track, route, waypoint and group, flash first and all at
// once (T_NAV_NVRAM_vErase); when flash cannot be erased nothing is deleted,
// the failure note is shown and the answer is FALSE.
BOOLEAN T_NAV_vDeleteAllTracksWaypointsRoutes(BOOLEAN bOverridePointOfSale);
// Deletes every track and route and the file of every slot; the waypoint
// and group slots stay in memory.
void T_NAV_vDeleteAllTracksWaypointsRoutesForKeepDataOnNetwork(BOOLEAN bOverridePointOfSale);
void T_NAV_vSolidStoreAllWaypointsRoutes(void);

// ---- hash and declutter ----
typedef enum tag_DCLTR_TABLE {
    DCLTR_TABLE_RIGHT = 0,
    DCLTR_TABLE_LEFT = 1,
    DCLTR_TABLE_BOTH = 2,
} DCLTR_TABLE;

void T_NAV_TWR_vHashWaypoints(void);
const U16* T_NAV_TWR_pu16GetWaypointsHash(void);
U16 T_NAV_TWR_u16HashWaypoint(const WAYPOINT* pWaypoint);
void T_NAV_vUpdateWaypointHashTableItem(U16 index);
void T_NAV_TWR_vSetDeclutterFlag(U32 nSrcIdx, U32 nCompareIdx, U32 nChartScale, DCLTR_TABLE eTable);
void T_NAV_TWR_vDeclutterWaypointsScan(DCLTR_TABLE eTable);
void T_NAV_TWR_vInitialScan(void);
void T_NAV_TWR_vDeclutterWaypointsAdd(U32 nAddIndex);
const S32* T_NAV_TWR_pGetDeclutterWaypointTable(BOOLEAN bLeftPane);
void T_NAV_TWR_vTemporarilyDisableDeclutterWaypointsScan(BOOLEAN bDisable);
void T_NAV_TWR_vSetMultiWaypointFlag(BOOLEAN bFlag);
BOOLEAN T_NAV_TWR_bGetMultiWaypointFlag(void);
BOOLEAN T_NAV_TWR_bIsFlashHashCorrect(void);
void T_NAV_TWR_vSetFlashHashCorrectFlag(BOOLEAN bSetVal);

// ---- second images ----
// With a NULL image these work on the store.
WAYPOINT* T_NAV_pGetWaypointEX(const NAV_DATA_SPACE* pData, U32 nIndex);
ROUTE* T_NAV_pGetRouteEX(const NAV_DATA_SPACE* pData, U32 nIndex);
TRACK_HEADER* T_NAV_pGetTrackHeaderEX(const NAV_DATA_SPACE* pData, U32 nIndex);
GROUP_SLOT* T_NAV_pGetGroupSlotEX(const NAV_DATA_SPACE* pData, U16 id);
// The image's root: a group header with no parent named as the current
// language names the root ("Home").
GROUP_SLOT* T_NAV_pGetRootGroupSlotEX(const NAV_DATA_SPACE* pData);
U16 T_NAV_vGetRootGroupIDEx(const NAV_DATA_SPACE* pData);

// Records of an image: the lowest free slot, route or header; a full image
// has its group tree collected before the add reports no room. Nothing is
// written to flash and no lock is taken.
U16 T_NAV_u16WaypointAddEX(const NAV_DATA_SPACE* pData, const WAYPOINT* pWaypoint, BOOLEAN bImport);
U16 T_NAV_nAddWaypointEX(const NAV_DATA_SPACE* pData, const WAYPOINT* pWaypoint, BOOLEAN bImport);
BOOLEAN T_NAV_bDeleteWaypointEX(const NAV_DATA_SPACE* pData, U32 nIndex, BOOLEAN bOverridePointOfSale);
BOOLEAN T_NAV_bWaypointsExistEX(const NAV_DATA_SPACE* pData);
// First slot of status 1 or 3 equal in icon, depth, date, position and name.
U16 T_NAV_TWR_u16FindWaypointEX(const NAV_DATA_SPACE* pData, const WAYPOINT* pWaypoint);
U16 T_NAV_nAllocGroupSlotEX(const NAV_DATA_SPACE* pData, BOOLEAN bNotShared);
void T_NAV_vFreeGroupSlotEX(const NAV_DATA_SPACE* pData, U16 id);
BOOLEAN T_NAV_bSetGroupSlotEX(const NAV_DATA_SPACE* pData, U16 id, const GROUP_SLOT* pGroupSlot);
U16 T_NAV_u16FindAvailableRouteEX(const NAV_DATA_SPACE* pData, BOOLEAN bNotShared);
U16 T_NAV_u16RouteAddEX(const NAV_DATA_SPACE* pData, const ROUTE* pRoute);
U16 T_NAV_nAddRouteEX(const NAV_DATA_SPACE* pData, const ROUTE* pRoute);
BOOLEAN T_NAV_vRouteStoreEX(const NAV_DATA_SPACE* pData, U32 nIndex, const ROUTE* pRoute, BOOLEAN bOverridePointOfSale);
BOOLEAN T_NAV_vSaveRouteEX(const NAV_DATA_SPACE* pData, U32 nIndex, const ROUTE* pRoute, BOOLEAN bOverridePointOfSale);
BOOLEAN T_NAV_bDeleteRouteEX(const NAV_DATA_SPACE* pData, U32 nIndex, BOOLEAN bOverridePointOfSale);
// The header of pTrack, with the date and a name, at image header u16TrackIndex.
U16 T_NAV_nAddTrackEX(const NAV_DATA_SPACE* pData, TRACK* pTrack, U32 u32DateTime, const char* sName,
                      BOOLEAN bOverridePointOfSale, U16 u16TrackIndex);
void T_NAV_vDeleteTrackEX(const NAV_DATA_SPACE* pData, U32 nIndex, BOOLEAN bOverridePointOfSale);
BOOLEAN T_NAV_bGetTrackVisibilityEX(const NAV_DATA_SPACE* pData, U32 nIndex);

// The export selection image (3000 slots, 50 routes, 50 headers, cleared).
BOOLEAN T_NAV_vInitializeNavDataBuffer(void);
void T_NAV_vFreeNavDataBuffer(void);
NAV_DATA_SPACE* T_NAV_nGetSelectNavDataSpace(void);

// The importing image the card import fills (3000 slots, 50 routes, 50
// headers) and its import slot, where the next slot record goes.
BOOLEAN T_NAV_vInitializeImportingBuffer(void);
void T_NAV_vFreeImportingBuffer(void);
NAV_DATA_SPACE* T_NAV_pGetImportingDataSpace(void);
void T_NAV_TWR_vSetMaxUsedWaypointIndexMMC(S32 nIndex);
S32 T_NAV_TWR_s32GetMaxUsedWaypointIndexMMC(void);
WAYPOINT* T_NAV_pGetWaypointFromMMC(U32 nIndex);
WAYPOINT* T_NAV_pGetWaypointDataSpaceOnMMC(void);
ROUTE* T_NAV_pGetRouteFromMMC(U32 nIndex);
TRACK_HEADER* T_NAV_pGetTrackHeaderFromMMC(U32 nIndex);
GROUP_SLOT* T_NAV_pGetGroupSlotFromMMC(U16 id);
GROUP_SLOT* T_NAV_pGetRootSlotFromMMC(void);
// The record into the import slot; that slot, or 0xFFFF outside the image.
U16 T_NAV_u16WaypointAddFromMMC(const WAYPOINT* pWaypoint, BOOLEAN bImport);
U16 T_NAV_nAddWaypointFromMMC(const WAYPOINT* pWaypoint, BOOLEAN bImport);
U16 T_NAV_u16GroupAddFromMMC(const WAYPOINT* pGroupSlot, BOOLEAN bImport);
U16 T_NAV_nAddGroupFromMMC(const WAYPOINT* pGroupSlot, BOOLEAN bImport);
// A group header or body into slot 0 (import slot at least 1).
U16 T_NAV_u16ReplaceRootGroup(const WAYPOINT* pGroupSlot, BOOLEAN bImport);
U16 T_NAV_nReplaceRootGroup(const WAYPOINT* pGroupSlot, BOOLEAN bImport);
U16 T_NAV_u16FindAvailableRouteFromMMC(void);
BOOLEAN T_NAV_vSaveRouteFromMMC(U32 nIndex, const ROUTE* pRoute, BOOLEAN bOverridePointOfSale);
// The header (with the date) into the lowest free importing header.
U16 T_NAV_nAddTrackFromMMC(const TRACK* pTrack, U32 u32DateTime, const char* sName, BOOLEAN bOverridePointOfSale);

// ---- merge comparisons (callers hold the store lock) ----
typedef enum tag_COMPARE_STYLE {
    FIND_GROUPHEADER_IN_GROUP = 0,
    FIND_WAYPOINT_IN_GROUP = 1,
    FIND_ROUTE_IN_GROUP = 2,
    FIND_TRACK_IN_GROUP = 3,
} COMPARE_STYLE;

// Member id of the store group whose content equals the item, or 0xFFFF.
U16 T_NAV_u16FindInGroup(COMPARE_STYLE compareStyle, const void* pItem, U16 groupID);
BOOLEAN T_NAV_bFindRouteInGroup(const ROUTE* pRoute, const NAV_DATA_SPACE* pData, U16 groupID);
// TRUE when the group already holds a member with the content of the item
// (for the root and a not-shared item: its not-shared chain): waypoints,
// groups, and this unit's tracks by their headers.
BOOLEAN T_NAV_bHasSameContentLinkInTargetGroup(U16 groupID, U16 itemID);
// TRUE when the route's last point has the content of the waypoint.
BOOLEAN T_NAV_bHasSameContentLinkInTargetRoute(U16 routeID, U16 waypointID);
// Status, hide and not-shared bits, icon, depth, date and name are equal.
BOOLEAN T_NAV_bGroupCompare(const GROUP_HEADER* pGroup1, const GROUP_HEADER* pGroup2);
// Stored waypoint (status 1 or 3) equal in every field to the record, or 0xFFFF.
U16 T_NAV_TWR_u16FindStoredWaypoint(const WAYPOINT* pWaypoint);

// Entries filled at start-up (kernel/l_seam.h).
extern const L_SEAM_TABLE T_NAV_SERVICES_SEAM;
extern const L_SEAM_TABLE T_NAV_TWR_GROUP_SEAM;
extern const L_SEAM_TABLE T_NAV_TWR_RECORD_SEAM;
