// Deletion in the manager: items are unlinked from the directory that links
// them and the store's garbage collection removes what nothing links any
// more. One instance, all instances, a multi-selection, and removal from
// the group being edited. Nothing navigation steers by is taken away.
#pragma once
#include "kernel/l_types.h"

// ---- item menu actions (navigation task; argument ignored) ----
void T_NAV_GROUP_vDeleteWaypointEX(U32 u32Ignored);
void T_NAV_GROUP_vDeleteRouteEX(U32 u32Ignored);
void T_NAV_GROUP_vDeleteTrackEX(U32 u32Ignored);
void T_NAV_GROUP_vDeleteGroupEX(U32 u32Ignored);
void T_NAV_GROUP_vDeleteAllInstancesWaypoint(U32 u32Ignored);
void T_NAV_GROUP_vDeleteAllInstancesRoute(U32 u32Ignored);
void T_NAV_GROUP_vDeleteAllInstancesTrack(U32 u32Ignored);
// The multi-selection options menu's "Delete": the whole selection at once.
void T_NAV_GROUP_vDeleteSelectedItems(U32 u32Ignored);

// ---- confirmation answers (message-box task) ----
void T_NAV_GROUP_vDeleteWaypoint(void);
void T_NAV_GROUP_vDeleteRoute(void);
void T_NAV_GROUP_vDeleteTrack(void);
void T_NAV_GROUP_vDeleteGroup(void);
void T_NAV_GROUP_vDeleteAllInstancesWaypointMsgConfirm(void);
void T_NAV_GROUP_vDeleteAllInstancesRouteMsgConfirm(void);
void T_NAV_GROUP_vDeleteSelectedItemsEx(void);
void T_NAV_GROUP_vCancelDeleteSelectedItemsEx(void);

// Done action of the Delete selection: asks "Confirm deletion".
void T_NAV_GROUP_vDeleteSelectedConfirm(void);
// Removes the highlighted item from the group being edited (its undo list
// records the removal); garbage collection; the directory listed again.
void T_NAV_GROUP_vRemoveItemConfirm(void);

// Removes every link to the item from the group and everything below it
// (routes included); nothing when groupID is not a group or itemID is one.
void T_NAV_GROUP_vDeleteAllInstancesFromGroup(U16 groupID, U16 itemID);

// Fills the manager's deletion hooks (removal from the edited group).
void T_NAV_GROUP_DELETE_vInstall(void);
