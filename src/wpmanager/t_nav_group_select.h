// Multi-selection in the manager: the selected instances (an item, the
// directory it was selected in, the directory above that), the entry points
// that start a selection for one action, the toggle of the highlighted row,
// the "Select All and. . ." entries, "Set As Default", and the store-wide
// search for an identical waypoint.
//
// The selection itself is the page's three parallel lists
// (au16SelectedIDs / au16SelectedIDParents / au16SelectedIDGrandparents,
// u16SelectedCount in T_NAV_GROUP_PAGE). Everything here is called with
// RES_NAV_DATA held unless it says it takes it.
#pragma once
#include "navdata/u_nav_records.h"
#include "wpmanager/t_nav_group_internal.h"

// At most this many entries; a full selection silently refuses more.
constexpr U16 GROUP_MGR_SELECT_MAX = (U16)GROUP_MGR_LIST_SIZE;

// One selected instance.
typedef struct tag_GROUP_MGR_SELECTED {
    U16 u16Item;        // item id; 0xFFFF: a hole while compacting
    U16 u16Parent;      // directory (group or route) that links it here
    U16 u16Grandparent; // the directory above, 0xFFFF at the top
} GROUP_MGR_SELECTED;

// ---- the list ----
U16 T_NAV_GROUP_SELECT_u16Count(void);
// FALSE for an index at or beyond the count.
BOOLEAN T_NAV_GROUP_SELECT_bGet(U16 u16Index, GROUP_MGR_SELECTED* pOut);
void T_NAV_GROUP_SELECT_vClear(void);
// FALSE when the list is full (nothing appended).
BOOLEAN T_NAV_GROUP_SELECT_bAppend(U16 u16Item, U16 u16Parent, U16 u16Grandparent);
// Moves the entries forward over the holes, in order.
void T_NAV_GROUP_SELECT_vCompact(void);
// Toggles item X selected in directory D under P: direct deselection,
// deselection inside a selected ancestor (expanding it), absorption of the
// entries below a newly selected group or route.
void T_NAV_GROUP_SELECT_vToggle(U16 u16Item, U16 u16Directory, U16 u16Parent);

// Starts a selection: empties it, row 0, MODE_MULTI_SELECT, the lower bar
// text, "Select items to <verb>", the done action and the purpose; with
// bRebuildVisible the visible-waypoint table is rebuilt at the next tick.
void T_NAV_GROUP_SELECT_vStart(GROUP_MGR_MULTI_SELECT_MODE ePurpose, const ARRAY_OF_STRING_PTRS* pBarText,
                               const ARRAY_OF_STRING_PTRS* pVerb, GROUP_MGR_ACTION pfnDone, BOOLEAN bRebuildVisible);

// ---- walks below an item ----
// Calls the visitor for every link below a group or route, depth first:
// (item, the directory that links it). Each group is entered once, so a
// tree with cycles ends; no recursion. The visitor returns FALSE to stop.
// Returns FALSE when the visitor stopped the walk. Nothing for other items.
typedef BOOLEAN (*GROUP_MGR_SELECT_VISIT)(U16 u16Item, U16 u16Directory, void* pContext);
BOOLEAN T_NAV_GROUP_SELECT_bWalkBelow(U16 u16Item, GROUP_MGR_SELECT_VISIT pfnVisit, void* pContext);

// TRUE when the item, or anything below it, is something navigation steers
// by now: the route being travelled or a waypoint of the active route.
BOOLEAN T_NAV_GROUP_SELECT_bUsedByNavigation(U16 u16Item);
// The same for every entry of the selection.
BOOLEAN T_NAV_GROUP_SELECT_bSelectionUsedByNavigation(void);

// ---- menu actions (argument ignored; they take RES_NAV_DATA) ----
void T_NAV_GROUP_vSelectMultipleAndDelete(U32 u32Ignored);
void T_NAV_GROUP_vSelectMultipleAndExport(U32 u32Ignored);
void T_NAV_GROUP_vSelectMultipleAndDuplicate(U32 u32Ignored);
void T_NAV_GROUP_vSelectMultipleAndMove(U32 u32Ignored);
void T_NAV_GROUP_vSelectMultipleAndShow(U32 u32Ignored);
void T_NAV_GROUP_vSelectMultipleAndHide(U32 u32Ignored);
void T_NAV_GROUP_vSelectMultipleAndShare(U32 u32Ignored);
void T_NAV_GROUP_vSelectMultipleAndLock(U32 u32Ignored);
void T_NAV_GROUP_vSelectAllAndDelete(U32 u32Ignored);
void T_NAV_GROUP_vSelectAllAndDeleteShared(U32 u32Ignored);
void T_NAV_GROUP_vSelectAllAndExport(U32 u32Ignored);
void T_NAV_GROUP_vSetAsDefaultGroup(U32 u32Ignored);
// Toggles the highlighted row in the current directory.
void T_NAV_GROUP_vSelectItem(U32 u32Ignored);

// Index of the first stored waypoint (status 1 or 3) equal to the record in
// status, not-shared bit, icon, depth, date, position and name (the hide bit
// is not compared); 0xFFFF when none.
U16 T_NAV_GROUP_u16FindWaypoint(const WAYPOINT* pWaypoint);

// Fills the manager's selection hooks (the key handler's toggle).
void T_NAV_GROUP_SELECT_vInstall(void);
