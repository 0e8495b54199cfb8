// Share, lock, hide and show in the waypoint manager. Sharing is changed by
// replacing an item with a converted copy (a group holds only items of its
// own sharing); hiding sets the item's hide flag in place, or for a track
// its visibility bit. Menu actions take one ignored argument; callers hold
// RES_NAV_DATA as the menus do, and every function takes it itself too.
#pragma once
#include "kernel/l_types.h"

typedef enum tag_CHANGE_ITEM_MODE : S32 {
    CHANGE_ITEM_TO_SHARE = 0,
    CHANGE_ITEM_TO_LOCK = 1,
    CHANGE_ITEM_TO_HIDE = 2,
    CHANGE_ITEM_TO_SHOW = 3,
} CHANGE_ITEM_MODE;

// The selection.
void T_NAV_GROUP_vShareSelectedItems(U32 u32Ignored);
void T_NAV_GROUP_vNoShareSelectedItems(U32 u32Ignored);
void T_NAV_GROUP_vHideSelectedItems(U32 u32Ignored);
void T_NAV_GROUP_vShowSelectedItems(U32 u32Ignored);
// Every item of the root group.
void T_NAV_GROUP_vSelectAllAndShare(U32 u32Ignored);
void T_NAV_GROUP_vSelectAllAndLock(U32 u32Ignored);
void T_NAV_GROUP_vSelectAllAndHide(U32 u32Ignored);
void T_NAV_GROUP_vSelectAllAndShow(U32 u32Ignored);

// One item's sharing inside the group P that holds it: 1 done or nothing to
// do, -1 out of store space (the store then holds what it held before).
S32 T_NAV_GROUP_s32HandleShareLockSelectedItem(U16 uId, U16 uParentGpIndex, BOOLEAN bDestNotShared);
void T_NAV_GROUP_vHideOneItem(U16 slotIndex);
void T_NAV_GROUP_vShowOneItem(U16 slotIndex);
// Every item of one group (not below it): 1 done, -1 out of store space.
S32 T_NAV_GROUP_s32ChangeAllItemShareOrHide(U16 indexGroup, CHANGE_ITEM_MODE changeMode);
