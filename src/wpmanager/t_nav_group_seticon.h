// Icon choice of waypoints: the icon lists of the edit windows' icon fields,
// the category hook of every window with a category field, the "New
// Waypoint Icon" window of a mark and of a multi-selection, and "Set Icon"
// of the multi-selection options.
#pragma once
#include "kernel/l_types.h"
#include "wpmanager/t_nav_group_edit.h"
#include "wpmanager/t_nav_group_icons.h"

// The icons offered under "All": 0 to 82 with 0 in place of 71, which
// cannot be chosen.
constexpr U32 ICONCATEGORY_DEFAULT_COUNT = 83;
extern const U8 ICONCATEGORY_DEFAULT_ARRAY[ICONCATEGORY_DEFAULT_COUNT];
// The man-overboard waypoint's one icon.
extern const U8 ICONCATEGORY_MOB_ARRAY[1];
// The display list of a category as an icon field takes it; NULL and 0
// beyond the nine categories.
const U8* T_NAV_GROUP_pIconCategoryList(U32 u32Category, U16* pnCount);
// The nine category names, as a list field takes them.
extern const ARRAY_OF_STRING_PTRS* const ICONCATEGORY_NAMES[ICONCATEGORY_COUNT];
// First place of the icon in the "All" list; 0 when it is not there.
U8 T_NAV_GROUP_u8IconPlace(U32 u32Icon);
// "SWDI" when it can be read and names an icon, else 0 (and "SWDI" := 0).
U8 T_NAV_GROUP_u8DefaultWaypointIcon(void);

typedef struct tag_WAYPOINT_ICON {
    U8 u8WaypointIconUsed;
} WAYPOINT_ICON;

// The category hook: the first category field followed by an icon field
// gets the chosen category's icons, at its first icon.
void T_NAV_GROUP_vEditIconCategoryChange(POPUP_EDIT_WINDOW* pWindow);

// Icon window of a mark at the cursor or the boat ("STOS" on), and of a mark
// at the boat. No position: refused, nothing opens.
void T_NAV_GROUP_vSelectWaypointIconForMark(void);
void T_NAV_GROUP_vSelectWaypointIconForVesselMark(void);
// The window's record = the icon field's list entry at its value; TRUE.
BOOLEAN T_NAV_GROUP_vUpdateEditWaypointIcon(POPUP_EDIT_WINDOW* pWindow);
// Stores the mark at the position taken when the window opened.
void T_NAV_GROUP_vSaveWaypointIcon(WAYPOINT_ICON* pIcon);

// "Set Waypoint Icon" of "Select Multiple and . . .".
void T_NAV_GROUP_vSelectMultipleAndSetWaypointIcon(U32 u32Ignored);
// Done function of that selection: opens the icon window.
void T_NAV_GROUP_vSetWaypointIconForSelectedItems(void);
// The selected waypoints (not man-overboard) take the icon; back to browsing.
void T_NAV_GROUP_vSaveWaypointIconForMultiSelect(WAYPOINT_ICON* pIcon);
// Back to the selection, kept.
void T_NAV_GROUP_vCancelWaypointIconForMultiSelect(void);

// "Set Icon" of the multi-selection options, and its save: selected
// waypoints (not man-overboard) and groups take the icon.
void T_NAV_GROUP_vSetIconOfSelectedItems(U32 u32Ignored);
void T_NAV_GROUP_vDoSetIconOfSelectedItems(U8* pu8Icon);

// Keys and layer of a stand-alone dialog of the module (page closed).
void T_NAV_GROUP_vRegisterDialog(void);
