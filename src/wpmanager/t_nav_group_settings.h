// The "Waypoint Settings" dialog (default icon of new waypoints, "SWDI", and
// whether marking asks for an icon, "STOS"), the drawing of the module's
// stand-alone dialogs, and the waypoint actions of the item menus that leave
// the manager for the chart.
#pragma once
#include "graphics/g_bitmap.h"
#include "kernel/l_types.h"
#include "ui/u_keyboard.h"
#include "ui/u_view.h"
#include "wpmanager/t_nav_group_edit.h"

typedef struct tag_WAYPOINT_SETTINGS {
    U8 u8DefaultWaypointIcon;
    BOOLEAN s_bTurnOnSelection;
} WAYPOINT_SETTINGS;

// "Waypoint Settings" of the main menu (menu task): keys and layer of a
// stand-alone dialog, then the dialog.
void T_NAV_GROUP_vWaypointSettings_Setup(void);
// Builds the dialog from "SWDI" and "STOS" (missing ones are written with
// their defaults, 0 and FALSE).
void T_NAV_GROUP_vEditWaypointSettingsDiag(void);
// The edit window's keys; always TRUE.
BOOLEAN T_NAV_GROUP_bEditWaypointSettingsWindowHandleKeys(POPUP_WINDOW* pPopup, const MSG_KEY_CHANGE* pKey);
// Record = the chosen icon and choice; TRUE.
BOOLEAN T_NAV_GROUP_vUpdateEditWaypointSettings(POPUP_EDIT_WINDOW* pWindow);
// "SWDI" and "STOS" := the record; the visibility table is rebuilt.
void T_NAV_GROUP_vSaveWaypointSettings(WAYPOINT_SETTINGS* pSettings);
// Draws the module's stand-alone dialog (the timed note, then the window).
void T_NAV_GROUP_vWaypointSettingsRender(BITMAP* pBitmap, WINDOW_SPECIFICATION_POINTER pWindow);

// Item actions (argument ignored): on the highlighted waypoint only; then
// the manager closes with garbage collection, and "Cursor To" shows the chart.
void T_NAV_GROUP_vWaypointCursorTo(U32 u32Ignored);
void T_NAV_GROUP_vWaypointGoTo(U32 u32Ignored);
void T_NAV_GROUP_vWaypointTarget(U32 u32Ignored);
void T_NAV_GROUP_vWaypointGrid(U32 u32Ignored);
