// Group editing: "New Group" and "Edit" on a group, the default group name
// counter "SGID", saving a group header and undoing an unsaved group edit
// ("Exit and Discard?" in MODE_EDIT_GROUP). Callers hold RES_NAV_DATA or
// let these take it.
#pragma once
#include "kernel/l_types.h"
#include "wpmanager/t_nav_group_edit.h"

// Default group names stop at "GP999": a counter past it is refused with
// the group-memory note instead of growing the name.
constexpr S32 T_NAV_GROUP_NAME_COUNTER_MAX = 999;

// "SGID" = its value (1 when missing) + 1, written at P_NORMAL; it stays at
// 1000 once there. The store calls it for every group an import creates.
void T_NAV_GROUP_vUpdateGroupNameCounter(void);
// Takes the number of the next default name ("SGID", 1 when missing) and
// advances "SGID"; -1 when the counter is past 999 (nothing written).
S32 T_NAV_GROUP_s32TakeGroupNameNumber(void);

// Menu actions (the argument is ignored).
void T_NAV_GROUP_vNewGroup(U32 u32Ignored);
void T_NAV_GROUP_vEditGroup(U32 u32Ignored);

// The forms' update: the name field into the record's 12-byte name (whole
// characters, ended, trailing blanks off), bHide from the visibility.
BOOLEAN T_NAV_GROUP_bUpdateEditDataGroup(POPUP_EDIT_WINDOW* pWindow);
// The two forms (TRUE: "Create New Group"), for drawing and tests.
POPUP_EDIT_WINDOW* T_NAV_GROUP_pGroupForm(BOOLEAN bNew);

// Saves the form's GROUP_HEADER: nIndex 0xFFFF makes a new group in the
// current directory and starts filling it (MODE_EDIT_GROUP); otherwise the
// stored header takes the name and visibility in place.
// FALSE (with the group-memory note) when the store has no slot left.
BOOLEAN T_NAV_GROUP_vSaveGroupHeader(void* pData, U16 nIndex);
// The Yes of "Exit and Discard?" in MODE_EDIT_GROUP: undoes the edit's links
// from the last one and unlinks a group "Add Items" made. Nothing in any
// other mode.
void T_NAV_GROUP_vDiscardGroupChanges(void);

// Trailing blanks off a name field of u32Cap bytes (8- or 16-bit by the
// current language), never its first character.
void T_NAV_GROUP_vTrimName(char* pName, U32 u32Cap);
// TRUE for an empty name or one whose last character is a blank (after a
// trim: a name of blanks only).
BOOLEAN T_NAV_GROUP_bBlankName(const char* pName, U32 u32Cap);
