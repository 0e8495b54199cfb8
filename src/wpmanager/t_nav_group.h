// The waypoint-manager page as other tasks call it: opening and closing,
// the directory it shows, the refreshes other subsystems ask for, its keys
// and timed notes; and the table of waypoints that lie in a visible group,
// which decides what the chart and highway drawings show.
#pragma once
#include "core/h_database.h"
#include "kernel/l_types.h"
#include "ui/u_keyboard.h"

// ---- lifecycle ----
// The main-menu action "Waypoints, Routes, Tracks" (menu task).
void T_NAV_GROUP_vSetup(void);
// Closes with garbage collection of the group tree; nothing when closed.
void T_NAV_GROUP_vReset(void);
void T_NAV_GROUP_vExitMainWindow(void);
// Ends the screen's input state when it is taking input (keys released,
// its layer removed, preview off), without garbage collection; otherwise
// does nothing.
void T_NAV_GROUP_vShutdown(void);
// Closes a stand-alone dialog of the module opened outside the page.
void T_NAV_GROUP_vExitDialog(void);
// TRUE while the screen holds the keys.
BOOLEAN T_NAV_GROUP_bTakingInput(void);
// Installs the screen's hooks in the menus (cleared menus end its input).
void T_NAV_GROUP_vInstallHooks(void);

// ---- directory and page ----
BOOLEAN T_NAV_GROUP_bEnterGroup(U16 indexGroup, U16 indexChildToHighlight);
BOOLEAN T_NAV_GROUP_bEnterRoute(U16 indexRoute, U16 indexChildToHighlight);
BOOLEAN T_NAV_GROUP_bEnterDirectory(U16 id, U16 indexChildToHighlight);
// Opens the highlighted item (the "Open" menu entries).
void T_NAV_GROUP_vOpenDirectory(U32 u32Ignored);
void T_NAV_GROUP_vGenerateGroupPath(U16 id);
void T_NAV_GROUP_vSwitchToBrowseMode(void);
void T_NAV_GROUP_vReturnToBrowseState(void);

// ---- requests of other subsystems ----
void T_NAV_GROUP_vRefreshData(void);
void T_NAV_GROUP_vRefreshDirectory(void);
void T_NAV_GROUP_vUpdateDefaultGroup(void);
void T_NAV_GROUP_vHandleNewData(const MESSAGE_NEW_DATA* pMsg);
// The item a mark has just created, to be highlighted when the manager opens.
void T_NAV_GROUP_vSetCurrentHighlight(U32 nUid);

// ---- queries ----
BOOLEAN T_NAV_GROUP_vKeepInputStateMode(void); // TRUE when closed
BOOLEAN T_NAV_GROUP_vWindowExist(void);
BOOLEAN T_NAV_GROUP_bIsWPMWindowUp(void);
BOOLEAN T_NAV_GROUP_vNavGroup(void); // always FALSE
// A bulk action's busy notice goes once the item shows on the page.
void T_NAV_vCheckShowItemExist(U16 Item_in);

// ---- keys (navigation task) ----
// TRUE when the key was consumed.
BOOLEAN T_NAV_GROUP_bHandleKeys(const MSG_KEY_CHANGE* pKey);
BOOLEAN T_NAV_GROUP_bItemListHandleKeys(const MSG_KEY_CHANGE* pKey);
BOOLEAN T_NAV_GROUP_bLowSelectionBarHandleKeys(const MSG_KEY_CHANGE* pKey, CURSOR_POSITION* pCursor);
BOOLEAN T_NAV_GROUP_bHighSelectionBarHandleKeys(const MSG_KEY_CHANGE* pKey);
// Confirmation answers (message-box task): the stored action under
// RES_NAV_DATA, then cleared.
void T_NAV_GROUP_vNavConfYes(void);
void T_NAV_GROUP_vNavConfNo(void);

// ---- timed notes ----
// Centred / left-aligned note; the text is not copied. Countdown in ticks,
// 0 or >= 0xFFFF: until a key or a new waypoint.
void T_NAV_GROUP_vSetNavUIRawNoteWithTimeout(const char* pText, U32 u32Countdown);
void T_NAV_GROUP_vSetNavUIRawNoteLeftWithTimeout(const char* pText, U32 u32Countdown);
BOOLEAN T_NAV_GROUP_vExitAlarmMessage(void);
// The navigation task's one-second tick.
void T_NAV_vHandleUpdateNAVUITimer(void);

// ---- visibility table ----
// Rebuilds the visibility table from the group tree (the navigation task, at
// its hide-status timer after a request). Takes RES_NAV_DATA.
void T_NAV_GROUP_vCheckWaypointInVisibleGroup(void);
// A new mark is visible at once, without waiting for the next rebuild.
void T_NAV_GROUP_vSetWaypointVisible(S32 nIndex);
// FALSE for any index that is not a waypoint slot. Lock-free: the view task
// reads it while drawing.
BOOLEAN T_NAV_GROUP_bCheckWaypointIsInVisibleGroup(U32 index);
