// The group tree over the slot table: the root group with its shared and
// not-shared member chains, the default group, the unit id, group and route
// links, and the garbage collection that keeps what the root reaches.
// Store order, bottom to top: u_nav_records < u_nav_track <
// t_nav_nvram_movinand < t_nav_twr < t_nav_group_data < t_nav_data.
// Calls the store directly; the record bytes come from t_nav_data through
// T_NAV_GROUP_DATA_SERVICES.
#pragma once
#include "kernel/l_seam.h"
#include "navdata/u_nav_records.h"

constexpr U32 NAV_GROUP_LIST_LIMIT = 750;

// ---- services of the record module above ----
// t_nav_data fills these in when it installs its services. Without them
// records compare unequal (nothing is merged as a duplicate).
typedef struct tag_T_NAV_GROUP_DATA_SERVICES {
    void (*pfnPackSlot)(const WAYPOINT* pSlot, U8 out[NAV_WAYPOINT_BYTES]);
    void (*pfnPackRoute)(const ROUTE* pRoute, U8 out[NAV_ROUTE_BYTES]);
} T_NAV_GROUP_DATA_SERVICES;

// NULL empties the table.
void T_NAV_GROUP_DATA_vSetServices(const T_NAV_GROUP_DATA_SERVICES* pServices);
// Fills in the store's table of group services (start-up, tree, unit id).
void T_NAV_GROUP_DATA_vInstallServices(void);

// ---- tree and root ----
// Finds the root among the slots the start read and collects what it does
// not reach; builds a root when there is none. After a start that could not
// read all of the store nothing is collected, built or deleted.
void T_NAV_GROUP_DATA_vInitGroups(void);
// A new root with its two bodies. While an erase of the store waits nothing
// reaches flash: the root is then kept in memory and put down once the
// erase ends (T_NAV_GROUP_DATA_vPutRootDown). FALSE when it is not on flash.
BOOLEAN T_NAV_GROUP_DATA_bBuildRootGroup(void);
// Puts down the root kept in memory while an erase waited, its bodies first,
// as they are now; nothing when there is none. Called by the store once the
// erase ends in the run.
void T_NAV_GROUP_DATA_vPutRootDown(void);
BOOLEAN T_NAV_GROUP_DATA_bAddShareLockBody(U16 indexGroup);
void T_NAV_GROUP_DATA_vLinkAllTwrIntoRootGroup(void);
// Names the store's root with the current language's `Home`, as a root built
// now would be named; written only when the name differs. Start-up does it,
// and the navigation task on every change of language.
void T_NAV_GROUP_DATA_vRenameRootGroup(void);
U16 T_NAV_GROUP_DATA_nGetRootGroup(void);
U16 T_NAV_GROUP_DATA_vGetRootGroupIndex(void);
U16 T_NAV_GROUP_DATA_nGetDefaultGroup(void);
BOOLEAN T_NAV_GROUP_DATA_bSetDefaultGroup(U16 groupID);
U16 T_NAV_GROUP_DATA_u16Getu7UnitID(void);
void T_NAV_GROUP_DATA_vDisplayGroupNavDataError(const char* pFileName, U32 nLine);
U16 T_NAV_GROUP_DATA_nNewGroup(const GROUP_HEADER* pNewGroup);
BOOLEAN T_NAV_GROUP_DATA_bModifyGroup(U16 indexGroup, const GROUP_HEADER* pGroup);
BOOLEAN T_NAV_GROUP_DATA_bDeleteGroup(U16 indexGroup);
// The same in another image; a NULL image is the store (the delete then
// answers TRUE).
U16 T_NAV_GROUP_DATA_nNewGroupEX(NAV_DATA_SPACE* pData, const GROUP_HEADER* pNewGroup);
BOOLEAN T_NAV_GROUP_DATA_bModifyGroupEX(NAV_DATA_SPACE* pData, U16 indexGroup, const GROUP_HEADER* pGroup);
BOOLEAN T_NAV_GROUP_DATA_bDeleteGroupEX(NAV_DATA_SPACE* pData, U16 indexGroup);
BOOLEAN T_NAV_GROUP_DATA_bIsInAnyGroup(U16 id);
BOOLEAN T_NAV_GROUP_DATA_bIsInAnyVisibleGroup(U16 id);
BOOLEAN T_NAV_GROUP_DATA_bChangeu7UnitID(U16 u7UnitID);
U16 T_NAV_GROUP_DATA_nGetGroupChildList(U16 indexGroup, U16 startChild, U16* pChildList, U32 lenList);
// Offered for a loading of the whole tree; nothing calls them yet.
// A root header stored as the build stores it, without its two bodies;
// root, default group and "SNDG" become its id. FALSE when no slot is free.
BOOLEAN T_NAV_GROUP_DATA_bCreateRootGroupForLoading(void);
// Root, default group and "SNDG" set to 0, for a tree about to be loaded.
BOOLEAN T_NAV_GROUP_DATA_bLoadRootGroup(void);
// A new root header, every stored waypoint, route and track linked into it,
// and the default group kept from "SNDG" when that still names a group
// slot, else the new root.
void T_NAV_GROUP_DATA_vReloadGroups(void);
// Test hook: forget the tree (root, default group, unit id) as before start.
void T_NAV_GROUP_DATA_vResetModule(void);

// ---- links ----
BOOLEAN T_NAV_GROUP_DATA_bIsUniqueLinkedGroupBodyEX(const NAV_DATA_SPACE* pData, U16 groupBody);
BOOLEAN T_NAV_GROUP_DATA_bAddLink(U16 indexGroup, U16 indexLinkToAdd);
BOOLEAN T_NAV_GROUP_DATA_bAddLinks(U16 indexGroup, U16* pLinksToAdd, U32 nLinksToAdd);
BOOLEAN T_NAV_GROUP_DATA_bRouteAddLink(U16 indexRoute, U16 indexWaypointToAdd);
BOOLEAN T_NAV_GROUP_DATA_bRouteAddLinkOnline(U16 indexRoute, U16 indexWaypointToAdd, U32 nCount, U32* pIndex,
                                             U16* pLastIndex);
BOOLEAN T_NAV_GROUP_DATA_bRemoveLink(U16 indexGroup, U16 indexLinkToRemove);
BOOLEAN T_NAV_GROUP_DATA_bRemoveLinks(U16 indexGroup, U16* pLinksToRemove, U32 nLinksToRemove);
BOOLEAN T_NAV_GROUP_DATA_bRouteRemoveLink(U16 indexRoute, U16 indexWaypointToRemove);
BOOLEAN T_NAV_GROUP_DATA_bReplaceLink(U16 indexGroup, U16 indexLinkToRemove, U16 indexLinkToAdd);
// The same in another image, without the store's checks (validity, copies,
// equal content) and writing nothing to flash. With a NULL image they act
// on the store and answer as the callers expect: the adds TRUE, the
// removes and the replace FALSE.
BOOLEAN T_NAV_GROUP_DATA_bAddLinkEX(NAV_DATA_SPACE* pData, U16 indexGroup, U16 indexLinkToAdd);
BOOLEAN T_NAV_GROUP_DATA_bRouteAddLinkEX(NAV_DATA_SPACE* pData, U16 indexRoute, U16 indexWaypointToAdd);
BOOLEAN T_NAV_GROUP_DATA_bRemoveLinkEX(NAV_DATA_SPACE* pData, U16 indexGroup, U16 indexLinkToRemove);
BOOLEAN T_NAV_GROUP_DATA_bRouteRemoveLinkEX(NAV_DATA_SPACE* pData, U16 indexRoute, U16 indexWaypointToRemove);
BOOLEAN T_NAV_GROUP_DATA_bReplaceLinkEX(NAV_DATA_SPACE* pData, U16 indexGroup, U16 indexLinkToRemove,
                                        U16 indexLinkToAdd);

// ---- checks and garbage collection ----
void T_NAV_GROUP_DATA_vScanGroupForGarbageCollection(U16 groupID);
BOOLEAN T_NAV_GROUP_DATA_bRemoveDuplicateItemReference(BOOLEAN bNotShared, BOOLEAN bItemType, U32 originID,
                                                       U32 duplicateID);
BOOLEAN T_NAV_GROUP_DATA_bIsValidGroupNavData(U16 nItemUid);
// The lighter pass over an image, from the image's root (asked with the
// unit's root id or the image's own); NULL is the store's pass.
void T_NAV_GROUP_DATA_vScanGroupForGarbageCollectionEX(const NAV_DATA_SPACE* pData, U16 groupID);
// TRUE when every member reached from the group is sound: groups are
// headers met once, waypoints in use, routes dated with at most 50 points
// that name waypoints in use, chains without loops.
BOOLEAN T_NAV_GROUP_DATA_bIsGroupNavDataIntegralEX(NAV_DATA_SPACE* pData, U16 groupID);

// ---- merging another image (received or read from a card) ----
// Shared members of an image group into the store's group u16ParentIndex,
// reusing what the store holds; FALSE when the store ran out of room.
BOOLEAN T_NAV_GROUP_DATA_vMergeGroupedNavDataToLocal(NAV_DATA_SPACE* pDataForMerge, GROUP_HEADER* pGroupHeader,
                                                     U16 u16ParentIndex);
BOOLEAN T_NAV_GROUP_DATA_vDoMergeGroupedNavDataToLocal(NAV_DATA_SPACE* pDataForMerge, GROUP_HEADER* pGroupHeader,
                                                       U16 u16ParentIndex);
// With the root id: the image's waypoints and routes that no image group
// holds are copied into the store's root.
void T_NAV_GROUP_DATA_vScanGroupForAddLinkIndependentNavData(U16 groupID, NAV_DATA_SPACE* pDataForAdd);

// Entries filled at start-up (kernel/l_seam.h).
extern const L_SEAM_TABLE T_NAV_GROUP_DATA_SEAM;
