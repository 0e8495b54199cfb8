// Duplicate, move and paste in the waypoint manager: the clipboard (the
// selection plus duplicate or move), the paste into the current directory,
// and the copies that change an item's sharing (a group holds only items of
// its own sharing). Menu actions take one ignored argument; callers hold
// RES_NAV_DATA as the menus do, and every function takes it itself too.
#pragma once
#include "kernel/l_types.h"
#include "navdata/u_nav_records.h"

// ---- the clipboard (menu actions) ----
void T_NAV_GROUP_vCopySelectedItems(U32 u32Ignored);
void T_NAV_GROUP_vCutSelectedItems(U32 u32Ignored);
void T_NAV_GROUP_vCopyHighlightedItem(U32 u32Ignored);
void T_NAV_GROUP_vDupicateRoute(U32 u32Ignored);
void T_NAV_GROUP_vDupicateTrack(U32 u32Ignored);
void T_NAV_GROUP_vCutHighlightedItem(U32 u32Ignored);
void T_NAV_GROUP_vMoveTrack(U32 u32Ignored);
void T_NAV_GROUP_vMoveGroup(U32 u32Ignored);
void T_NAV_GROUP_vMoveRoute(U32 u32Ignored);
void T_NAV_GROUP_vAddRemoveGroup(U32 u32Ignored);
// TRUE: the clipboard is to be moved; FALSE: duplicated.
BOOLEAN T_NAV_GROUP_bCutSelectedItems(void);

// "Paste here": duplicates or moves the clipboard into the current directory.
void T_NAV_GROUP_vPasteSelectedItems(void);

// ---- copies with another sharing (0xFFFF: nothing could be made) ----
// The store asks this before it links an item into a group other than the
// root; the answer is the id to link.
U16 T_NAV_GROUP_u16CopyContentForAddLink(BOOLEAN bDestNotShared, U16 uToParentGroup, U16 nUidLinkToAdd);
// A group and everything below it, with the sharing given, linked into the
// parent; the new group's id. A copy that cannot be finished is taken back
// whole.
U16 T_NAV_GROUP_u16CopySelectedGroupContent(U16 FromIndexGroup, U16 ToParentIndexGroup, BOOLEAN bNotShared);
// A new route from a record whose sharing differs from its points'.
U16 T_NAV_GROUP_u16CopyRouteContent(const ROUTE* pEditRoute);

// ---- shared with the sharing operations ----
// TRUE when the item is the route being travelled or holds it below: a
// copy would take the stored route from under the navigation, so moves and
// sharing that would replace it are refused. Bounded over trees that loop.
BOOLEAN T_NAV_GROUP_bTravelledRouteAtOrBelow(U16 id);
// TRUE for a waypoint navigation steers to (the active route's, the target,
// the grid, the man-overboard waypoint): replaced by a copy in its group, the
// old record is kept (not deleted; the garbage collection keeps it too)
// while navigation uses it.
BOOLEAN T_NAV_GROUP_bWaypointKeptForNavigation(U16 slot);
// The busy notice, with RES_NAV_DATA given up while it starts (the notice
// waits for the view task, which needs the lock to draw) and taken again.
void T_NAV_GROUP_vStartBusyUnlocked(void);
