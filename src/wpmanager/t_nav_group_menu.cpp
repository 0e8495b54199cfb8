/*
 * Builds the static popup-menu trees of the navigation-group manager and runs the single popup
 * window that shows them. At static initialization a Tables object links fixed GROUP_MGR_MENU_ITEM
 * records into levels through parent, first_child, next and last pointers. Each entry holds a text
 * table and an optional action. T_NAV_GROUP_bOpenPopup picks a head record by kind, and
 * T_NAV_GROUP_vGeneralInitPopupMenu fills s_menuWindow and hangs it on the page. From then on the
 * draw and key handlers work only through each entry's status: the key handler keeps the
 * HIGHLIGHTED entry in the deepest open level, with an EXPANDED entry in each level above it.
 * Picking an entry that has no submenu closes the window and then runs its action under the
 * navigation-data lock.
 */
#include "wpmanager/t_nav_group_menu.h"

#include <initializer_list>

#include "core/u_lang_texts.h"
#include "core/u_wstring.h"
#include "graphics/g_box.h"
#include "graphics/g_color.h"
#include "graphics/g_line.h"
#include "graphics/g_string.h"
#include "graphics/g_truetype.h"
#include "kernel/l_mutex.h"
#include "kernel/l_sema.h"
#include "navdata/t_nav_group_data.h"
#include "platform/p_ids.h"
#include "ui/u_menu_icons.h"
#include "wpmanager/t_nav_group.h"
#include "wpmanager/t_nav_group_render.h"
#include "wpmanager/t_nav_group_delete.h"
#include "wpmanager/t_nav_group_dupe.h"
#include "wpmanager/t_nav_group_export.h"
#include "wpmanager/t_nav_group_pending.h"
#include "wpmanager/t_nav_group_search.h"
#include "wpmanager/t_nav_group_select.h"
#include "wpmanager/t_nav_group_share.h"
#include "wpmanager/t_nav_group_grpedit.h"
#include "wpmanager/t_nav_group_track.h"
#include "wpmanager/t_nav_group_wpt.h"
#include "wpmanager/t_nav_group_route.h"
#include "wpmanager/t_nav_group_routeinfo.h"
#include "wpmanager/t_nav_group_seticon.h"
#include "wpmanager/t_nav_group_settings.h"

// Every record of every menu. Only the heads are in the header; the rest are
// reached through the links.
GROUP_MGR_MENU_ITEM s_MenuNew, s_MenuNewGroup, s_MenuNewWaypoint, s_MenuNewRoute, s_MenuSelectMultipleItems,
    s_MenuSelectMultipleAndDelete, s_MenuSelectMultipleAndExport, s_MenuSelectMultipleAndDuplicate,
    s_MenuSelectMultipleAndMove, s_MenuSelectMultipleAndshare, s_MenuSelectMultipleAndLock,
    s_MenuSelectMultipleAndShow, s_MenuSelectMultipleAndHide, s_MenuSelectMultipleAndSetWaypointIcon, s_MenuSearchBy,
    s_MenuSearchByName, s_MenuSearchByDistance, s_MenuSearchByDate, s_MenuSearchByIcon, s_MenuSearchByIconCategory,
    s_MenuSelectAllAnd, s_MenuSelectAllAndDelete, s_MenuSelectAllAndExport, s_MenuSelectAllAndshare,
    s_MenuSelectAllAndLock, s_MenuSelectAllAndShow, s_MenuSelectAllAndHide, s_MenuSetAsDefault;
// Records of the second options menu, linked by BuildOptionsShared; its Select-multiple level
// links Share and Lock, and its Select-all level starts with two delete entries.
GROUP_MGR_MENU_ITEM s_MenuNewShared, s_MenuNewGroupShared, s_MenuNewWaypointShared, s_MenuNewRouteShared,
    s_MenuSelectMultipleItemsShared, s_MenuSelectMultipleAndDeleteShared, s_MenuSelectMultipleAndExportShared,
    s_MenuSelectMultipleAndDuplicateShared, s_MenuSelectMultipleAndMoveShared, s_MenuSelectMultipleAndshareShared,
    s_MenuSelectMultipleAndLockShared, s_MenuSelectMultipleAndShowShared, s_MenuSearchByShared,
    s_MenuSearchByNameShared, s_MenuSearchByDistanceShared, s_MenuSearchByDateShared, s_MenuSearchByIconShared,
    s_MenuSearchByIconCategoryShared, s_MenuSelectAllAndShared, s_MenuSelectAllAndDeleteS,
    s_MenuSelectAllAndDeleteShared, s_MenuSelectAllAndExportShared, s_MenuSelectAllAndshareShared,
    s_MenuSelectAllAndLockShared, s_MenuSelectAllAndShowShared, s_MenuSelectAllAndHideShared,
    s_MenuSetAsDefaultShared;
// Records of the menu for an existing selection, linked by BuildMultiSelectOptions.
GROUP_MGR_MENU_ITEM s_MenuMSODelete, s_MenuMSOExport, s_MenuMSODuplicate, s_MenuMSOMove, s_MenuMSOShare,
    s_MenuMSOShareYes, s_MenuMSOShareNo, s_MenuMSOVisibility, s_MenuMSOHide, s_MenuMSOShow, s_MenuMSOSetIcon;
GROUP_MGR_MENU_ITEM s_WaypointMenuEdit, s_WaypointMenuDelete, s_WaypointMenuSelected, s_WaypointMenuAllInstances,
    s_WaypointMenuDuplicate, s_WaypointMenuSaveAs, s_WaypointMenuMove, s_WaypointMenuCursorTo, s_WaypointMenuGoTo,
    s_WaypointMenuTarget, s_WaypointMenuGrid;
// In-route variant of the waypoint menu; the same actions with Reorder added in front.
GROUP_MGR_MENU_ITEM s_WaypointMenuReorderInRoute, s_WaypointMenuEditInRoute, s_WaypointMenuDeleteInRoute,
    s_WaypointMenuSelectedInRoute, s_WaypointMenuAllInstancesInRoute, s_WaypointMenuDuplicateInRoute,
    s_WaypointMenuSaveAsInRoute, s_WaypointMenuMoveInRoute, s_WaypointMenuCursorToInRoute, s_WaypointMenuGoToInRoute,
    s_WaypointMenuTargetInRoute, s_WaypointMenuGridInRoute;
GROUP_MGR_MENU_ITEM s_GroupMenuOpen, s_GroupMenuAddRemove, s_GroupMenuEdit, s_GroupMenuDelete, s_GroupMenuMove;
GROUP_MGR_MENU_ITEM s_RouteMenuOpen, s_RouteMenuTravel, s_RouteMenuForward, s_RouteMenuReverse, s_RouteMenuAddRemove,
    s_RouteMenuEdit, s_RouteMenuDelete, s_RouteMenuSelected, s_RouteMenuAllInstances, s_RouteMenuDuplicate,
    s_RouteMenuSaveAs, s_RouteMenuMove, s_RouteMenuInfo;
GROUP_MGR_MENU_ITEM s_TrackMenuEdit, s_TrackMenuDelete, s_TrackMenuSelected, s_TrackMenuAllInstances,
    s_TrackMenuDuplicate, s_TrackMenuSaveAs, s_TrackMenuMove;
GROUP_MGR_MENU_ITEM s_RouteEditMenuReorder, s_RouteEditMenuDelete;
GROUP_MGR_MENU_ITEM s_GroupSearchJumpTo, s_GroupSearchDelete;
// Open/Select/Deselect records; the ones used for duplicate and for share-or-lock are never linked
// into a level.
GROUP_MGR_MENU_ITEM s_MenuMSBOpen, s_MenuMSBSelect, s_MenuMSBDeSelect, s_MenuMSBOpenForDuplicate,
    s_MenuMSBSelectForShareOrLock, s_MenuMSBDeselectForShareOrLock;
GROUP_MGR_MENU_ITEM s_sWaypointMenuCursorTo, s_sWaypointMenuGoTo, s_sWaypointMenuTarget, s_sWaypointMenuGrid,
    s_MenuMSBOpenTrackRoutGroup;

namespace {

using NavLock = L_MUTEX_Scope<RES_NAV_DATA>;
using Item = GROUP_MGR_MENU_ITEM;

// The menu shown; opening a menu fills it anew.
POPUP_MENU_WINDOW s_menuWindow;

// Signals the key-click semaphore: the good click for an accepted key or step, the bad one for a
// refused move.
void Click(bool good) { L_SEMA_Signal(good ? SEMA_KEYCLICK_GOOD : SEMA_KEYCLICK_BAD); }

// Keeps the address of the language table, so that table must outlive the record. A null action
// marks an entry that only opens a submenu.
void Set(Item& it, const ARRAY_OF_STRING_PTRS& text, GROUP_MGR_MENU_ACTION action = nullptr)
{
    it.strName = &text;
    it.p2Function = action;
}

// Chains the entries of one level and hangs them from their parent entry.
void Level(Item* parent, std::initializer_list<Item*> items)
{
    // prev trails the walk, so each entry gets its predecessor in last and becomes that
    // predecessor's next. The first entry keeps last null and the final one keeps next null; the
    // level walks and the key wrap-around treat these nulls as the ends.
    Item* prev = nullptr;
    for (Item* it : items) {
        it->parent = parent;
        it->last = prev;
        it->next = nullptr;
        if (prev != nullptr)
            prev->next = it;
        prev = it;
    }
    // A non-null parent needs a non-empty list, because the first element is read as its
    // first_child. Top-level calls pass nullptr and set no child link.
    if (parent != nullptr)
        parent->first_child = *items.begin();
}

// Options menu: five top entries. New, Select multiple, Search by and Select all open submenus;
// Set as default acts directly.
void BuildOptions()
{
    Set(s_MenuNew, Wpm_New);
    Set(s_MenuNewGroup, Wpm_New_Group, T_NAV_GROUP_vNewGroup);
    Set(s_MenuNewWaypoint, Wpm_New_Waypoint, T_NAV_GROUP_vNewWaypoint);
    Set(s_MenuNewRoute, Wpm_New_Route, T_NAV_GROUP_vNewRoute);
    Set(s_MenuSelectMultipleItems, Wpm_Select_Multiple);
    Set(s_MenuSelectMultipleAndDelete, Delete, T_NAV_GROUP_vSelectMultipleAndDelete);
    Set(s_MenuSelectMultipleAndExport, Wpm_Export, T_NAV_GROUP_vSelectMultipleAndExport);
    Set(s_MenuSelectMultipleAndDuplicate, Wpm_Duplicate, T_NAV_GROUP_vSelectMultipleAndDuplicate);
    Set(s_MenuSelectMultipleAndMove, Wpm_Move, T_NAV_GROUP_vSelectMultipleAndMove);
    Set(s_MenuSelectMultipleAndshare, Wpm_Share, T_NAV_GROUP_vSelectMultipleAndShare);
    Set(s_MenuSelectMultipleAndLock, Wpm_Lock, T_NAV_GROUP_vSelectMultipleAndLock);
    Set(s_MenuSelectMultipleAndShow, Wpm_Show, T_NAV_GROUP_vSelectMultipleAndShow);
    Set(s_MenuSelectMultipleAndHide, Wpm_Hide, T_NAV_GROUP_vSelectMultipleAndHide);
    Set(s_MenuSelectMultipleAndSetWaypointIcon, Wpm_Set_Waypoint_Icon, T_NAV_GROUP_vSelectMultipleAndSetWaypointIcon);
    Set(s_MenuSearchBy, Wpm_Search_By);
    Set(s_MenuSearchByName, Wpm_Name, T_NAV_GROUP_vSearchByName);
    Set(s_MenuSearchByDistance, Wpm_Distance, T_NAV_GROUP_vSearchByDistance);
    Set(s_MenuSearchByDate, Date, T_NAV_GROUP_vSearchByDate);
    Set(s_MenuSearchByIcon, Wpm_Icon, T_NAV_GROUP_vSearchByIcon);
    Set(s_MenuSearchByIconCategory, Icon_Category, T_NAV_GROUP_vSearchByIconCategory);
    Set(s_MenuSelectAllAnd, Wpm_Select_All);
    Set(s_MenuSelectAllAndDelete, Delete, T_NAV_GROUP_vSelectAllAndDelete);
    Set(s_MenuSelectAllAndExport, Wpm_Export, T_NAV_GROUP_vSelectAllAndExport);
    Set(s_MenuSelectAllAndshare, Wpm_Share, T_NAV_GROUP_vSelectAllAndShare);
    Set(s_MenuSelectAllAndLock, Wpm_Lock, T_NAV_GROUP_vSelectAllAndLock);
    Set(s_MenuSelectAllAndShow, Wpm_Show, T_NAV_GROUP_vSelectAllAndShow);
    Set(s_MenuSelectAllAndHide, Wpm_Hide, T_NAV_GROUP_vSelectAllAndHide);
    Set(s_MenuSetAsDefault, Wpm_Set_As_Default, T_NAV_GROUP_vSetAsDefaultGroup);
    // Level never writes first_child of the entries it chains, only that of the parent. So linking
    // the top level and its submenus works in any order.
    Level(nullptr, {&s_MenuNew, &s_MenuSelectMultipleItems, &s_MenuSearchBy, &s_MenuSelectAllAnd, &s_MenuSetAsDefault});
    Level(&s_MenuNew, {&s_MenuNewGroup, &s_MenuNewWaypoint, &s_MenuNewRoute});
    Level(&s_MenuSelectMultipleItems,
          {&s_MenuSelectMultipleAndDelete, &s_MenuSelectMultipleAndExport, &s_MenuSelectMultipleAndDuplicate,
           &s_MenuSelectMultipleAndMove, &s_MenuSelectMultipleAndShow, &s_MenuSelectMultipleAndHide,
           &s_MenuSelectMultipleAndSetWaypointIcon});
    Level(&s_MenuSearchBy, {&s_MenuSearchByName, &s_MenuSearchByDistance, &s_MenuSearchByDate, &s_MenuSearchByIcon,
                            &s_MenuSearchByIconCategory});
    Level(&s_MenuSelectAllAnd,
          {&s_MenuSelectAllAndDelete, &s_MenuSelectAllAndExport, &s_MenuSelectAllAndShow, &s_MenuSelectAllAndHide});
    // "Share" and "Lock" are kept out of this menu: their records point into
    // the level, but no `next` reaches them, and "Show" steps back past them,
    // so the highlight can never land on an entry that is not drawn.
    s_MenuSelectMultipleAndshare.parent = s_MenuSelectMultipleAndLock.parent = &s_MenuSelectMultipleItems;
    s_MenuSelectMultipleAndshare.last = &s_MenuSelectMultipleAndMove;
    s_MenuSelectMultipleAndLock.last = &s_MenuSelectMultipleAndshare;
    s_MenuSelectAllAndshare.parent = s_MenuSelectAllAndLock.parent = &s_MenuSelectAllAnd;
    s_MenuSelectAllAndshare.last = &s_MenuSelectAllAndExport;
    s_MenuSelectAllAndLock.last = &s_MenuSelectAllAndshare;
}

// Same shape as BuildOptions over a second set of records. Select multiple links Share, Lock and
// Show, but not Hide or Set waypoint icon. Select all begins with two delete entries, the second
// bound to the shared-delete action.
void BuildOptionsShared()
{
    Set(s_MenuNewShared, Wpm_New);
    Set(s_MenuNewGroupShared, Wpm_New_Group, T_NAV_GROUP_vNewGroup);
    Set(s_MenuNewWaypointShared, Wpm_New_Waypoint, T_NAV_GROUP_vNewWaypoint);
    Set(s_MenuNewRouteShared, Wpm_New_Route, T_NAV_GROUP_vNewRoute);
    Set(s_MenuSelectMultipleItemsShared, Wpm_Select_Multiple);
    Set(s_MenuSelectMultipleAndDeleteShared, Delete, T_NAV_GROUP_vSelectMultipleAndDelete);
    Set(s_MenuSelectMultipleAndExportShared, Wpm_Export, T_NAV_GROUP_vSelectMultipleAndExport);
    Set(s_MenuSelectMultipleAndDuplicateShared, Wpm_Duplicate, T_NAV_GROUP_vSelectMultipleAndDuplicate);
    Set(s_MenuSelectMultipleAndMoveShared, Wpm_Move, T_NAV_GROUP_vSelectMultipleAndMove);
    Set(s_MenuSelectMultipleAndshareShared, Wpm_Share, T_NAV_GROUP_vSelectMultipleAndShare);
    Set(s_MenuSelectMultipleAndLockShared, Wpm_Lock, T_NAV_GROUP_vSelectMultipleAndLock);
    Set(s_MenuSelectMultipleAndShowShared, Wpm_Show, T_NAV_GROUP_vSelectMultipleAndShow);
    Set(s_MenuSearchByShared, Wpm_Search_By);
    Set(s_MenuSearchByNameShared, Wpm_Name, T_NAV_GROUP_vSearchByName);
    Set(s_MenuSearchByDistanceShared, Wpm_Distance, T_NAV_GROUP_vSearchByDistance);
    Set(s_MenuSearchByDateShared, Date, T_NAV_GROUP_vSearchByDate);
    Set(s_MenuSearchByIconShared, Wpm_Icon, T_NAV_GROUP_vSearchByIcon);
    Set(s_MenuSearchByIconCategoryShared, Icon_Category, T_NAV_GROUP_vSearchByIconCategory);
    Set(s_MenuSelectAllAndShared, Wpm_Select_All);
    Set(s_MenuSelectAllAndDeleteS, Delete, T_NAV_GROUP_vSelectAllAndDelete);
    Set(s_MenuSelectAllAndDeleteShared, Wpm_Delete_All_Shared, T_NAV_GROUP_vSelectAllAndDeleteShared);
    Set(s_MenuSelectAllAndExportShared, Wpm_Export, T_NAV_GROUP_vSelectAllAndExport);
    Set(s_MenuSelectAllAndshareShared, Wpm_Share, T_NAV_GROUP_vSelectAllAndShare);
    Set(s_MenuSelectAllAndLockShared, Wpm_Lock, T_NAV_GROUP_vSelectAllAndLock);
    Set(s_MenuSelectAllAndShowShared, Wpm_Show, T_NAV_GROUP_vSelectAllAndShow);
    Set(s_MenuSelectAllAndHideShared, Wpm_Hide, T_NAV_GROUP_vSelectAllAndHide);
    Set(s_MenuSetAsDefaultShared, Wpm_Set_As_Default, T_NAV_GROUP_vSetAsDefaultGroup);
    Level(nullptr, {&s_MenuNewShared, &s_MenuSelectMultipleItemsShared, &s_MenuSearchByShared,
                    &s_MenuSelectAllAndShared, &s_MenuSetAsDefaultShared});
    Level(&s_MenuNewShared, {&s_MenuNewGroupShared, &s_MenuNewWaypointShared, &s_MenuNewRouteShared});
    Level(&s_MenuSelectMultipleItemsShared,
          {&s_MenuSelectMultipleAndDeleteShared, &s_MenuSelectMultipleAndExportShared,
           &s_MenuSelectMultipleAndDuplicateShared, &s_MenuSelectMultipleAndMoveShared,
           &s_MenuSelectMultipleAndshareShared, &s_MenuSelectMultipleAndLockShared,
           &s_MenuSelectMultipleAndShowShared});
    Level(&s_MenuSearchByShared, {&s_MenuSearchByNameShared, &s_MenuSearchByDistanceShared, &s_MenuSearchByDateShared,
                                  &s_MenuSearchByIconShared, &s_MenuSearchByIconCategoryShared});
    Level(&s_MenuSelectAllAndShared,
          {&s_MenuSelectAllAndDeleteS, &s_MenuSelectAllAndDeleteShared, &s_MenuSelectAllAndExportShared,
           &s_MenuSelectAllAndshareShared, &s_MenuSelectAllAndLockShared, &s_MenuSelectAllAndShowShared,
           &s_MenuSelectAllAndHideShared});
}

// Menu for items already selected: seven top entries. Share opens Yes/No and Visibility opens
// Hide/Show; the other five act directly.
void BuildMultiSelectOptions()
{
    Set(s_MenuMSODelete, Delete, T_NAV_GROUP_vDeleteSelectedItems);
    Set(s_MenuMSOExport, Wpm_Export, T_NAV_GROUP_vExportSelectedItems);
    Set(s_MenuMSODuplicate, Wpm_Duplicate, T_NAV_GROUP_vCopySelectedItems);
    Set(s_MenuMSOMove, Wpm_Move, T_NAV_GROUP_vCutSelectedItems);
    Set(s_MenuMSOShare, Wpm_Share);
    Set(s_MenuMSOShareYes, Yes, T_NAV_GROUP_vShareSelectedItems);
    Set(s_MenuMSOShareNo, No, T_NAV_GROUP_vNoShareSelectedItems);
    Set(s_MenuMSOVisibility, Wpm_Visibility);
    Set(s_MenuMSOHide, Wpm_Hide, T_NAV_GROUP_vHideSelectedItems);
    Set(s_MenuMSOShow, Wpm_Show, T_NAV_GROUP_vShowSelectedItems);
    Set(s_MenuMSOSetIcon, Wpm_Set_Icon, T_NAV_GROUP_vSetIconOfSelectedItems);
    Level(nullptr, {&s_MenuMSODelete, &s_MenuMSOExport, &s_MenuMSODuplicate, &s_MenuMSOMove, &s_MenuMSOShare,
                    &s_MenuMSOVisibility, &s_MenuMSOSetIcon});
    Level(&s_MenuMSOShare, {&s_MenuMSOShareYes, &s_MenuMSOShareNo});
    Level(&s_MenuMSOVisibility, {&s_MenuMSOHide, &s_MenuMSOShow});
}

// Links the per-item menus. Each Delete entry that has Selected/All instances children has no
// action of its own, so pressing east on it expands the choice instead of acting.
void BuildItemMenus()
{
    Set(s_WaypointMenuEdit, Edit, T_NAV_GROUP_vEditWaypoint);
    Set(s_WaypointMenuDelete, Delete);
    Set(s_WaypointMenuSelected, Wpm_Selected, T_NAV_GROUP_vDeleteWaypointEX);
    Set(s_WaypointMenuAllInstances, Wpm_All_Instances, T_NAV_GROUP_vDeleteAllInstancesWaypoint);
    Set(s_WaypointMenuDuplicate, Wpm_Duplicate, T_NAV_GROUP_vCopyHighlightedItem);
    Set(s_WaypointMenuSaveAs, Wpm_Save_As, T_NAV_GROUP_vSaveAsWaypoint);
    Set(s_WaypointMenuMove, Wpm_Move, T_NAV_GROUP_vCutHighlightedItem);
    Set(s_WaypointMenuCursorTo, Wpm_Cursor_To, T_NAV_GROUP_vWaypointCursorTo);
    Set(s_WaypointMenuGoTo, Wpm_Go_To, T_NAV_GROUP_vWaypointGoTo);
    Set(s_WaypointMenuTarget, Target, T_NAV_GROUP_vWaypointTarget);
    Set(s_WaypointMenuGrid, Grid, T_NAV_GROUP_vWaypointGrid);
    Level(nullptr, {&s_WaypointMenuEdit, &s_WaypointMenuDelete, &s_WaypointMenuDuplicate, &s_WaypointMenuSaveAs,
                    &s_WaypointMenuMove, &s_WaypointMenuCursorTo, &s_WaypointMenuGoTo, &s_WaypointMenuTarget,
                    &s_WaypointMenuGrid});
    Level(&s_WaypointMenuDelete, {&s_WaypointMenuSelected, &s_WaypointMenuAllInstances});

    // Reorder goes first here, which makes ten entries, the longest static level and the reason
    // kMaxLevel has room to spare.
    Set(s_WaypointMenuReorderInRoute, Wpm_Reorder, T_NAV_GROUP_vRouteEditReorder);
    Set(s_WaypointMenuEditInRoute, Edit, T_NAV_GROUP_vEditWaypoint);
    Set(s_WaypointMenuDeleteInRoute, Delete);
    Set(s_WaypointMenuSelectedInRoute, Wpm_Selected, T_NAV_GROUP_vDeleteWaypointEX);
    Set(s_WaypointMenuAllInstancesInRoute, Wpm_All_Instances, T_NAV_GROUP_vDeleteAllInstancesWaypoint);
    Set(s_WaypointMenuDuplicateInRoute, Wpm_Duplicate, T_NAV_GROUP_vCopyHighlightedItem);
    Set(s_WaypointMenuSaveAsInRoute, Wpm_Save_As, T_NAV_GROUP_vSaveAsWaypoint);
    Set(s_WaypointMenuMoveInRoute, Wpm_Move, T_NAV_GROUP_vCutHighlightedItem);
    Set(s_WaypointMenuCursorToInRoute, Wpm_Cursor_To, T_NAV_GROUP_vWaypointCursorTo);
    Set(s_WaypointMenuGoToInRoute, Wpm_Go_To, T_NAV_GROUP_vWaypointGoTo);
    Set(s_WaypointMenuTargetInRoute, Target, T_NAV_GROUP_vWaypointTarget);
    Set(s_WaypointMenuGridInRoute, Grid, T_NAV_GROUP_vWaypointGrid);
    Level(nullptr, {&s_WaypointMenuReorderInRoute, &s_WaypointMenuEditInRoute, &s_WaypointMenuDeleteInRoute,
                    &s_WaypointMenuDuplicateInRoute, &s_WaypointMenuSaveAsInRoute, &s_WaypointMenuMoveInRoute,
                    &s_WaypointMenuCursorToInRoute, &s_WaypointMenuGoToInRoute, &s_WaypointMenuTargetInRoute,
                    &s_WaypointMenuGridInRoute});
    Level(&s_WaypointMenuDeleteInRoute, {&s_WaypointMenuSelectedInRoute, &s_WaypointMenuAllInstancesInRoute});

    Set(s_GroupMenuOpen, Wpm_Open, T_NAV_GROUP_vOpenDirectory);
    Set(s_GroupMenuAddRemove, Wpm_Add_Remove, T_NAV_GROUP_vAddRemoveGroup);
    Set(s_GroupMenuEdit, Edit, T_NAV_GROUP_vEditGroup);
    Set(s_GroupMenuDelete, Delete, T_NAV_GROUP_vDeleteGroupEX);
    Set(s_GroupMenuMove, Wpm_Move, T_NAV_GROUP_vMoveGroup);
    Level(nullptr, {&s_GroupMenuOpen, &s_GroupMenuAddRemove, &s_GroupMenuEdit, &s_GroupMenuDelete, &s_GroupMenuMove});

    Set(s_RouteMenuOpen, Wpm_Open, T_NAV_GROUP_vOpenDirectory);
    Set(s_RouteMenuTravel, Wpm_Travel);
    Set(s_RouteMenuForward, Wpm_Forward, T_NAV_GROUP_vTravelRouteForward);
    Set(s_RouteMenuReverse, Reverse, T_NAV_GROUP_vTravelRouteReverse);
    Set(s_RouteMenuAddRemove, Wpm_Add_Remove, T_NAV_GROUP_vAddRemoveRoute);
    Set(s_RouteMenuEdit, Edit, T_NAV_GROUP_vEditRoute);
    Set(s_RouteMenuDelete, Delete);
    Set(s_RouteMenuSelected, Wpm_Selected, T_NAV_GROUP_vDeleteRouteEX);
    Set(s_RouteMenuAllInstances, Wpm_All_Instances, T_NAV_GROUP_vDeleteAllInstancesRoute);
    Set(s_RouteMenuDuplicate, Wpm_Duplicate, T_NAV_GROUP_vDupicateRoute);
    Set(s_RouteMenuSaveAs, Wpm_Save_As, T_NAV_GROUP_vSaveAsRoute);
    Set(s_RouteMenuMove, Wpm_Move, T_NAV_GROUP_vMoveRoute);
    Set(s_RouteMenuInfo, Wpm_Info, T_NAV_GROUP_vRouteInfo);
    Level(nullptr, {&s_RouteMenuOpen, &s_RouteMenuTravel, &s_RouteMenuAddRemove, &s_RouteMenuEdit, &s_RouteMenuDelete,
                    &s_RouteMenuDuplicate, &s_RouteMenuSaveAs, &s_RouteMenuMove, &s_RouteMenuInfo});
    Level(&s_RouteMenuTravel, {&s_RouteMenuForward, &s_RouteMenuReverse});
    Level(&s_RouteMenuDelete, {&s_RouteMenuSelected, &s_RouteMenuAllInstances});

    Set(s_TrackMenuEdit, Edit, T_NAV_GROUP_vEditTrack);
    Set(s_TrackMenuDelete, Delete);
    Set(s_TrackMenuSelected, Wpm_Selected, T_NAV_GROUP_vDeleteTrackEX);
    Set(s_TrackMenuAllInstances, Wpm_All_Instances, T_NAV_GROUP_vDeleteAllInstancesTrack);
    Set(s_TrackMenuDuplicate, Wpm_Duplicate, T_NAV_GROUP_vDupicateTrack);
    Set(s_TrackMenuSaveAs, Wpm_Save_As, T_NAV_GROUP_vSaveAsTrack);
    Set(s_TrackMenuMove, Wpm_Move, T_NAV_GROUP_vMoveTrack);
    Level(nullptr, {&s_TrackMenuEdit, &s_TrackMenuDelete, &s_TrackMenuDuplicate, &s_TrackMenuSaveAs, &s_TrackMenuMove});
    Level(&s_TrackMenuDelete, {&s_TrackMenuSelected, &s_TrackMenuAllInstances});

    Set(s_RouteEditMenuReorder, Wpm_Reorder, T_NAV_GROUP_vRouteEditReorder);
    Set(s_RouteEditMenuDelete, Delete, T_NAV_GROUP_vRouteEditDelete);
    Level(nullptr, {&s_RouteEditMenuReorder, &s_RouteEditMenuDelete});

    Set(s_GroupSearchJumpTo, Wpm_Jump_To, T_NAV_GROUP_vSearchJumpTo);
    Set(s_GroupSearchDelete, Delete, T_NAV_GROUP_vSearchDeleteEX);
    Level(nullptr, {&s_GroupSearchJumpTo, &s_GroupSearchDelete});

    // Select and Deselect call the same action. At first only Select follows Open. Deselect is
    // given Open as its predecessor, so T_NAV_GROUP_vSetMSBOpenNext can swap it in behind Open
    // without relinking anything else.
    Set(s_MenuMSBOpen, Wpm_Open, T_NAV_GROUP_vOpenDirectory);
    Set(s_MenuMSBSelect, Wpm_Select, T_NAV_GROUP_vSelectItem);
    Set(s_MenuMSBDeSelect, Wpm_Deselect, T_NAV_GROUP_vSelectItem);
    Level(nullptr, {&s_MenuMSBOpen, &s_MenuMSBSelect});
    s_MenuMSBDeSelect.last = &s_MenuMSBOpen;
    // No Level call links these three records, so each one is shown as a one-entry menu.
    Set(s_MenuMSBOpenForDuplicate, Wpm_Open, T_NAV_GROUP_vOpenDirectory);
    Set(s_MenuMSBSelectForShareOrLock, Wpm_Select, T_NAV_GROUP_vSelectItem);
    Set(s_MenuMSBDeselectForShareOrLock, Wpm_Deselect, T_NAV_GROUP_vSelectItem);

    Set(s_sWaypointMenuCursorTo, Wpm_Cursor_To, T_NAV_GROUP_vWaypointCursorTo);
    Set(s_sWaypointMenuGoTo, Wpm_Go_To, T_NAV_GROUP_vWaypointGoTo);
    Set(s_sWaypointMenuTarget, Target, T_NAV_GROUP_vWaypointTarget);
    Set(s_sWaypointMenuGrid, Grid, T_NAV_GROUP_vWaypointGrid);
    Level(nullptr, {&s_sWaypointMenuCursorTo, &s_sWaypointMenuGoTo, &s_sWaypointMenuTarget, &s_sWaypointMenuGrid});
    Set(s_MenuMSBOpenTrackRoutGroup, Wpm_Open, T_NAV_GROUP_vOpenDirectory);
}

// The tables are static records linked once, before any task can open a menu.
struct Tables {
    // The records are defined above s_tables in this file, so they exist before this constructor
    // links them. The four builders touch separate records, so their order does not matter.
    Tables()
    {
        BuildOptions();
        BuildOptionsShared();
        BuildMultiSelectOptions();
        BuildItemMenus();
    }
} s_tables;

// Actions after which the store's garbage collection runs, still under the lock.
const GROUP_MGR_MENU_ACTION kCollectAfter[] = {
    T_NAV_GROUP_vDeleteSelectedItems, T_NAV_GROUP_vShareSelectedItems, T_NAV_GROUP_vNoShareSelectedItems,
    T_NAV_GROUP_vHideSelectedItems,   T_NAV_GROUP_vShowSelectedItems,  T_NAV_GROUP_vSelectAllAndShare,
    T_NAV_GROUP_vSelectAllAndLock,    T_NAV_GROUP_vSelectAllAndShow,   T_NAV_GROUP_vSelectAllAndHide,
    T_NAV_GROUP_vRouteEditDelete,     T_NAV_GROUP_vDeleteAllInstancesTrack};

// Bounds of a level walk: the largest static level has ten entries; a
// corrupted link must not turn the walk into a loop.
constexpr U32 kMaxLevel = 32;
// Submenus of the static tables are one level deep; the draw and key walks
// stop at this depth whatever the links say.
constexpr U32 kMaxDepth = 4;

// The 17-size entry font: the arialuni one for Unicode languages, the myriad_pro one otherwise.
// Measuring and drawing both call this, so the row width always fits the drawn text.
const FONT_DEF* EntryFont()
{
    return U_WSTRING_bIsUnicodeLanguage() ? arialuni_size17_font_def_ptr : myriad_pro_size17_font_def_ptr;
}

// Resolves a label in the current language. A null table and a null entry both give an empty
// string. A language index of 27 or more falls back to entry 0; for example, language 30 shows
// entry 0's text.
const BYTE* Text(const ARRAY_OF_STRING_PTRS* t)
{
    if (t == nullptr)
        return reinterpret_cast<const BYTE*>("");
    const char* s = (*t)[nCurrentLanguage() < 27 ? nCurrentLanguage() : 0];
    return reinterpret_cast<const BYTE*>(s != nullptr ? s : "");
}

COLOR Col(U32 i) { return gCOLOR_pcolColorTable[i]; }

// Adapts bool to the BOOLEAN flag that T_NAV_GROUP_vBox takes for filled versus outlined.
void Box(BITMAP* b, U32 colour, S32 x, S32 y, S32 w, S32 h, bool filled)
{
    T_NAV_GROUP_vBox(b, colour, x, y, w, h, filled ? TRUE : FALSE);
}

// Horizontal line from x0 to x1 at height y, with the arguments reordered into the (x0, y, x1, y)
// form of T_NAV_GROUP_vLine.
void HLine(BITMAP* b, U32 colour, S32 x0, S32 x1, S32 y) { T_NAV_GROUP_vLine(b, colour, x0, y, x1, y); }

// Sets one state on a whole level by following next, for at most kMaxLevel entries. Child levels
// keep their old states. This does no harm: FindHighlighted and DrawLevel enter a child only
// through an EXPANDED parent, and expanding a parent resets its child level first.
void SetLevel(Item* first, GROUP_MGR_MENU_ITEM_STATE s)
{
    U32 n = 0;
    for (Item* it = first; it != nullptr && n < kMaxLevel; it = it->next, n++)
        it->status = s;
}

// Walks the last pointers back to the level's first entry, stopping after kMaxLevel steps.
Item* FirstOfLevel(Item* it)
{
    for (U32 n = 0; it->last != nullptr && n < kMaxLevel; n++)
        it = it->last;
    return it;
}

// Walks the next pointers to the level's final entry, with the same step bound.
Item* LastOfLevel(Item* it)
{
    for (U32 n = 0; it->next != nullptr && n < kMaxLevel; n++)
        it = it->next;
    return it;
}

// Follows next along a level and drops into first_child at an EXPANDED entry. It never climbs back
// up, because the key handler keeps the highlight inside the child level of the one expanded
// entry. The bound allows kMaxLevel entries on each of kMaxDepth levels. Null means nothing is
// highlighted.
Item* FindHighlighted(Item* first)
{
    Item* it = first;
    for (U32 n = 0; it != nullptr && n < kMaxLevel * kMaxDepth; n++) {
        if (it->status == GROUP_MGR_MENU_ITEM_STATE_HIGHLIGHTED)
            return it;
        it = it->status == GROUP_MGR_MENU_ITEM_STATE_EXPANDED ? it->first_child : it->next;
    }
    return nullptr;
}

// Draws one level and, recursively, the submenu of its first EXPANDED entry. Returns false only
// for an empty level. Row i starts at y+dy−ROW_H·(i+1), so the first entry sits next to the anchor
// and later entries stack toward smaller y.
bool DrawLevel(BITMAP* b, Item* first, POINT anchor, U32 depth)
{
    if (first == nullptr)
        return false;
    S32 W = 0, H = 0;
    T_NAV_GROUP_vMenuLevelSize(first, &W, &H);
    const S32 outer = W + 2;
    const S32 x = anchor.x, y = anchor.y;
    // Shifts keep the frame on the bitmap. dy moves the level until its outer edge y+dy−H−1 is at
    // least 1 (H=90, y=50 gives dy=42 and an edge at 1). dx pulls the level left so that x−dx+W
    // ends at 799 (x=700, W=180 gives dx=81).
    const S32 dy = y < H + 2 ? H + 2 - y : 0;
    const S32 dx = x + W >= 800 ? x + W - 799 : 0;
    // Frame: an outline one pixel outside the body, a filled body, and a line at y+dy−1. The
    // numbers are colour-table indices.
    Box(b, 32, x + 1 - dx, y + dy - H - 1, outer, H + 2, false);
    Box(b, 237, x + 2 - dx, y + dy - H, W, H, true);
    HLine(b, 236, x + 2 - dx, x + 1 - dx + W, y + dy - 1);
    const bool wide = U_WSTRING_bIsUnicodeLanguage();
    const S32 xr = x - dx;
    Item* expanded = nullptr;
    S32 yExpanded = 0;
    S32 i = 0;
    for (Item* it = first; it != nullptr && i < (S32)kMaxLevel; it = it->next, i++) {
        const S32 yi = y + dy - GROUP_MGR_MENU_ROW_H * (i + 1);
        // A highlighted or expanded row gets a three-pixel nested outline and a refilled inner
        // body. An idle row gets a separator inset 10 pixels at its yi edge, except the final
        // entry, whose line spans the full width in another colour.
        if (it->status != GROUP_MGR_MENU_ITEM_STATE_IDLE) {
            for (S32 k = 0; k < 3; k++)
                Box(b, 241, xr + k, yi + k, W - 2 * k, GROUP_MGR_MENU_ROW_H - 2 * k, false);
            Box(b, 237, xr + 3, yi + 3, W - 6, GROUP_MGR_MENU_ROW_H - 6, true);
        } else if (it->next != nullptr) {
            HLine(b, 236, xr + 10, xr + W - 10, yi);
        } else {
            HLine(b, 239, xr + 2, xr + W + 1, yi);
        }
        // Text is placed 12 pixels into the row, and 2 more with the Unicode font.
        const S32 ty = yi + 12 + (wide ? 2 : 0);
        POINT t = {(PIXEL)(xr + 10), (PIXEL)ty};
        G_STRING_vPut(b, Col(35), &t, EntryFont(), Text(it->strName));
        // The action arrow marks only the highlighted row, 31 pixels in from the level's right
        // edge after the dx shift.
        if (it->status == GROUP_MGR_MENU_ITEM_STATE_HIGHLIGHTED) {
            POINT a = {(PIXEL)(x + W - dx - 31), (PIXEL)(ty - 9)};
            G_ICON_vPut(b, &Cvl_Tavro_Action_Arrow, &a);
        }
        // Only the first expanded entry is kept; the key handler never leaves two expanded entries
        // in one level.
        if (it->status == GROUP_MGR_MENU_ITEM_STATE_EXPANDED && expanded == nullptr) {
            expanded = it;
            yExpanded = yi;
        }
    }
    // The submenu sits right of its parent, top level with the open row, and
    // is drawn over it.
    if (expanded != nullptr && depth + 1 < kMaxDepth)
        DrawLevel(b, expanded->first_child, POINT{(PIXEL)(x + W - dx + 1), (PIXEL)(yExpanded + GROUP_MGR_MENU_ROW_H)},
                  depth + 1);
    return true;
}

// Holds the navigation-data lock for the whole action call, passing 0 as its argument. For actions
// listed in kCollectAfter, the root group is scanned for garbage collection before the lock is
// released. A null action does nothing.
void RunAction(GROUP_MGR_MENU_ACTION action)
{
    if (action == nullptr)
        return;
    NavLock lock;
    action(0);
    for (GROUP_MGR_MENU_ACTION a : kCollectAfter)
        if (a == action) {
            T_NAV_GROUP_DATA_vScanGroupForGarbageCollection(T_NAV_GROUP_DATA_nGetRootGroup());
            break;
        }
}

} // namespace

// Maps a popup kind to the head record of its menu and opens it. A kind with no case leaves head
// null and returns FALSE without touching the window.
BOOLEAN T_NAV_GROUP_bOpenPopup(GROUP_MGR_POPUP_KIND eKind, POINT ptAnchor, BOOLEAN bVerticalCentered)
{
    Item* head = nullptr;
    switch (eKind) {
    case POPUP_OPTIONS_NEW: head = &s_MenuNew; break;
    case POPUP_WAYPOINT_REORDER_IN_ROUTE: head = &s_WaypointMenuReorderInRoute; break;
    case POPUP_WAYPOINT_EDIT: head = &s_WaypointMenuEdit; break;
    case POPUP_GROUP_OPEN: head = &s_GroupMenuOpen; break;
    case POPUP_ROUTE_OPEN: head = &s_RouteMenuOpen; break;
    case POPUP_TRACK_EDIT: head = &s_TrackMenuEdit; break;
    case POPUP_ROUTE_EDIT_REORDER: head = &s_RouteEditMenuReorder; break;
    case POPUP_SEARCH_JUMP_TO: head = &s_GroupSearchJumpTo; break;
    case POPUP_MSB_SELECT_SHARE_LOCK: head = &s_MenuMSBSelectForShareOrLock; break;
    case POPUP_MSB_DESELECT_SHARE_LOCK: head = &s_MenuMSBDeselectForShareOrLock; break;
    case POPUP_MSB_OPEN_DUPLICATE: head = &s_MenuMSBOpenForDuplicate; break;
    // Both MSB open kinds share one menu, and the kind chooses the second entry before the window
    // is set up. For example, POPUP_MSB_OPEN_DESELECT passes TRUE, so the menu shows Open and then
    // Deselect.
    case POPUP_MSB_OPEN_SELECT:
    case POPUP_MSB_OPEN_DESELECT:
        T_NAV_GROUP_vSetMSBOpenNext(eKind == POPUP_MSB_OPEN_DESELECT ? TRUE : FALSE);
        head = &s_MenuMSBOpen;
        break;
    }
    if (head == nullptr)
        return FALSE;
    T_NAV_GROUP_vGeneralInitPopupMenu(head, ptAnchor, bVerticalCentered);
    return TRUE;
}

// Sizes a level from its widest label. The margin m adds a quarter of the 21-size font's ascender,
// 12 pixels and the width of one space (a different space string in Unicode languages). If m is at
// most 177 the width is GROUP_MGR_MENU_MIN_W, otherwise m+30, so m=200 gives 230. Height is ROW_H
// times the entries counted, capped at kMaxLevel. Either out pointer may be null.
void T_NAV_GROUP_vMenuLevelSize(GROUP_MGR_MENU_ITEM* pFirst, S32* pnInnerWidth, S32* pnHeight)
{
    const FONT_DEF* f = EntryFont();
    const FONT_DEF* tall = U_WSTRING_bIsUnicodeLanguage() ? arialuni_size21_font_def_ptr
                                                          : myriad_pro_bold_size21_font_def_ptr;
    S32 widest = 0, n = 0;
    for (Item* it = pFirst; it != nullptr && n < (S32)kMaxLevel; it = it->next, n++) {
        const S32 w = (S32)G_STRING_u32GetWidth(f, Text(it->strName));
        if (w > widest)
            widest = w;
    }
    const BYTE* space = reinterpret_cast<const BYTE*>(U_WSTRING_bIsUnicodeLanguage() ? "\0 \0" : " ");
    const S32 m = widest + (S32)tall->u32Ascender / 4 + 12 + (S32)G_STRING_u32GetWidth(f, space);
    if (pnInnerWidth != nullptr)
        *pnInnerWidth = m <= 177 ? GROUP_MGR_MENU_MIN_W : m + 30;
    if (pnHeight != nullptr)
        *pnHeight = GROUP_MGR_MENU_ROW_H * n;
}

// Makes Deselect (bSelected TRUE) or Select the final entry after Open. The record left out still
// points back to Open but no next reaches it, so the draw and key walks never see it. This must
// run before the MSB open menu is shown, as T_NAV_GROUP_bOpenPopup ensures.
void T_NAV_GROUP_vSetMSBOpenNext(BOOLEAN bSelected)
{
    Item* sel = bSelected ? &s_MenuMSBDeSelect : &s_MenuMSBSelect;
    s_MenuMSBOpen.next = sel;
    sel->last = &s_MenuMSBOpen;
    sel->next = nullptr;
}

// Refills the one window record for the new menu: the given anchor, size 0, no title, footer,
// destroy function or data, and this file's draw and key handlers. Opening a menu while one is
// shown reuses the same record. A null head leaves the window unchanged.
void T_NAV_GROUP_vGeneralInitPopupMenu(GROUP_MGR_MENU_ITEM* pFirst, POINT ptAnchor, BOOLEAN bVeticalCentered)
{
    if (pFirst == nullptr)
        return;
    POPUP_MENU_WINDOW& w = s_menuWindow;
    w.parent.strTitle = nullptr;
    w.parent.ptAnchor = ptAnchor;
    w.parent.nWidth = w.parent.nHeight = 0;
    w.parent.ppStrFooter = nullptr;
    w.parent.pDrawFunc = T_NAV_GROUP_vMenuWindowDraw;
    w.parent.pKeyHandleFunc = T_NAV_GROUP_bMenuWindowHandleKeys;
    w.parent.pDestoryFunc = nullptr;
    w.parent.pData = nullptr;
    w.pMenu = pFirst;
    w.bVeticalCentered = bVeticalCentered;
    w.pData = nullptr;
    // Only the top level is reset and its first entry highlighted; each child level is reset when
    // it is expanded.
    SetLevel(pFirst, GROUP_MGR_MENU_ITEM_STATE_IDLE);
    pFirst->status = GROUP_MGR_MENU_ITEM_STATE_HIGHLIGHTED;
    // The pointer last: the view task may draw the record as soon as it sees it.
    w.parent.bActive = TRUE;
    T_NAV_GROUP_pPage()->pPopupWindow = &w.parent;
    Click(true);
}

// pPopup must be the parent record of a POPUP_MENU_WINDOW, which is what
// T_NAV_GROUP_vGeneralInitPopupMenu installs on the page; the cast back depends on that. The
// anchor is copied so that drawing leaves the window's own anchor untouched.
void T_NAV_GROUP_vMenuWindowDraw(POPUP_WINDOW* pPopup, BITMAP* pBitmap)
{
    if (pPopup == nullptr || pBitmap == nullptr)
        return;
    POPUP_MENU_WINDOW* m = reinterpret_cast<POPUP_MENU_WINDOW*>(pPopup);
    POINT a = pPopup->ptAnchor;
    T_NAV_GROUP_bMenuDraw(pBitmap, m->pMenu, &a);
}

// Draws a menu tree from its first entry, returning FALSE for any null argument. Menu icons are
// initialised on each draw, ahead of the action arrow that DrawLevel puts.
BOOLEAN T_NAV_GROUP_bMenuDraw(BITMAP* pBitmap, GROUP_MGR_MENU_ITEM* pFirst, POINT* pAnchor)
{
    if (pBitmap == nullptr || pFirst == nullptr || pAnchor == nullptr)
        return FALSE;
    U_MENU_ICONS_vInit();
    return DrawLevel(pBitmap, pFirst, *pAnchor, 0) ? TRUE : FALSE;
}

// Runs the popup's destroy function, if it has one, under the navigation-data lock, then marks the
// popup inactive. Menu windows set no destroy function, so closing one takes no lock. The page's
// popup pointer is left as it is.
void T_NAV_GROUP_vClosePopup(POPUP_WINDOW* pPopup)
{
    if (pPopup == nullptr)
        return;
    if (pPopup->pDestoryFunc != nullptr) {
        NavLock lock;
        pPopup->pDestoryFunc(pPopup);
    }
    pPopup->bActive = FALSE;
}

// Handles one key for an open menu. Returns FALSE only when there is no window, key, menu or
// highlighted entry; every other key is consumed with TRUE, even keys it ignores. Exit, and west
// on the top level, close the menu. East expands a submenu, or closes the menu and runs the
// entry's action.
BOOLEAN T_NAV_GROUP_bMenuWindowHandleKeys(POPUP_WINDOW* pPopup, const MSG_KEY_CHANGE* pKey)
{
    if (pPopup == nullptr || pKey == nullptr)
        return FALSE;
    POPUP_MENU_WINDOW* m = reinterpret_cast<POPUP_MENU_WINDOW*>(pPopup);
    Item* top = m->pMenu;
    if (top == nullptr)
        return FALSE;
    Item* it = FindHighlighted(top);
    if (it == nullptr)
        return FALSE;
    if (pKey->key == KEY_EXIT) {
        SetLevel(top, GROUP_MGR_MENU_ITEM_STATE_IDLE);
        T_NAV_GROUP_vClosePopup(pPopup);
        Click(true);
        return TRUE;
    }
    if (pKey->key != KEY_CURSOR)
        return TRUE;
    switch (pKey->cursor) {
    case CURSOR_NORTH:
    case CURSOR_SOUTH: {
        const bool up = pKey->cursor == CURSOR_NORTH;
        // Moves along the level, wrapping at an end only when the level has another entry. With A,
        // B, C and A highlighted, north finds A.last null but A.next set, so C becomes
        // highlighted. A one-entry level refuses the move with a bad click.
        Item* step = up ? it->last : it->next;
        if (step == nullptr)
            step = (up ? it->next : it->last) == nullptr ? nullptr : (up ? LastOfLevel(it) : FirstOfLevel(it));
        if (step == nullptr || step == it) {
            Click(false);
            break;
        }
        it->status = GROUP_MGR_MENU_ITEM_STATE_IDLE;
        step->status = GROUP_MGR_MENU_ITEM_STATE_HIGHLIGHTED;
        Click(true);
        break;
    }
    case CURSOR_EAST:
        if (it->first_child != nullptr) {
            // The entry becomes EXPANDED, and the highlight moves to the first entry of its
            // freshly reset child level.
            it->status = GROUP_MGR_MENU_ITEM_STATE_EXPANDED;
            SetLevel(it->first_child, GROUP_MGR_MENU_ITEM_STATE_IDLE);
            it->first_child->status = GROUP_MGR_MENU_ITEM_STATE_HIGHLIGHTED;
            Click(true);
        } else {
            // The action is read before the close resets the statuses, and it runs only after the
            // window is marked inactive. An entry with neither a child nor an action just closes
            // the menu.
            GROUP_MGR_MENU_ACTION action = it->p2Function;
            SetLevel(top, GROUP_MGR_MENU_ITEM_STATE_IDLE);
            T_NAV_GROUP_vClosePopup(pPopup);
            Click(true);
            RunAction(action);
        }
        break;
    case CURSOR_WEST:
        // In a child level, west turns the parent from EXPANDED back to HIGHLIGHTED, which closes
        // the submenu. The child's statuses stay but are not reached until the parent is expanded
        // again.
        if (it->parent != nullptr) {
            it->status = GROUP_MGR_MENU_ITEM_STATE_IDLE;
            it->parent->status = GROUP_MGR_MENU_ITEM_STATE_HIGHLIGHTED;
        } else {
            SetLevel(top, GROUP_MGR_MENU_ITEM_STATE_IDLE);
            T_NAV_GROUP_vClosePopup(pPopup);
        }
        Click(true);
        break;
    // Any other cursor direction is refused with a bad click.
    default:
        Click(false);
        break;
    }
    return TRUE;
}
