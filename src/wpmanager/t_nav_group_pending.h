// The actions the manager's popup menus start. Each entry names the action
// and the work that fills it; until then it is an empty placeholder in
// t_nav_group_pending.cpp (choosing it closes the menu and changes nothing).
#pragma once
#include "kernel/l_types.h"

// X(name): one menu action, called with 0.
#define T_NAV_GROUP_PENDING_ACTIONS(X)                                                                                 \
    /* new items and the editing forms of waypoints, routes, tracks, groups */                                         \
    X(T_NAV_GROUP_vNewGroup)                                                                                           \
    X(T_NAV_GROUP_vNewWaypoint)                                                                                        \
    X(T_NAV_GROUP_vNewRoute)                                                                                           \
    X(T_NAV_GROUP_vEditWaypoint)                                                                                       \
    X(T_NAV_GROUP_vSaveAsWaypoint)                                                                                     \
    X(T_NAV_GROUP_vEditGroup)                                                                                          \
    X(T_NAV_GROUP_vAddRemoveRoute)                                                                                     \
    X(T_NAV_GROUP_vEditRoute)                                                                                          \
    X(T_NAV_GROUP_vSaveAsRoute)                                                                                        \
    X(T_NAV_GROUP_vRouteEditReorder)                                                                                   \
    X(T_NAV_GROUP_vRouteEditDelete)                                                                                    \
    X(T_NAV_GROUP_vTravelRouteForward)                                                                                 \
    X(T_NAV_GROUP_vTravelRouteReverse)                                                                                 \
    X(T_NAV_GROUP_vRouteInfo)                                                                                          \
    X(T_NAV_GROUP_vEditTrack)                                                                                          \
    X(T_NAV_GROUP_vSaveAsTrack)                                                                                        \
    /* duplicate, move and paste */                                                                                    \
    X(T_NAV_GROUP_vCopyHighlightedItem)                                                                                \
    X(T_NAV_GROUP_vCutHighlightedItem)                                                                                 \
    X(T_NAV_GROUP_vAddRemoveGroup)                                                                                     \
    X(T_NAV_GROUP_vMoveGroup)                                                                                          \
    X(T_NAV_GROUP_vDupicateRoute)                                                                                      \
    X(T_NAV_GROUP_vMoveRoute)                                                                                          \
    X(T_NAV_GROUP_vDupicateTrack)                                                                                      \
    X(T_NAV_GROUP_vMoveTrack)                                                                                          \
    X(T_NAV_GROUP_vCopySelectedItems)                                                                                  \
    X(T_NAV_GROUP_vCutSelectedItems)                                                                                   \
    /* share, lock, hide and show */                                                                                   \
    X(T_NAV_GROUP_vSelectAllAndShow)                                                                                   \
    X(T_NAV_GROUP_vSelectAllAndHide)                                                                                   \
    X(T_NAV_GROUP_vSelectAllAndShare)                                                                                  \
    X(T_NAV_GROUP_vSelectAllAndLock)                                                                                   \
    X(T_NAV_GROUP_vShareSelectedItems)                                                                                 \
    X(T_NAV_GROUP_vNoShareSelectedItems)                                                                               \
    X(T_NAV_GROUP_vHideSelectedItems)                                                                                  \
    X(T_NAV_GROUP_vShowSelectedItems)                                                                                  \
    /* search */                                                                                                       \
    X(T_NAV_GROUP_vSearchByName)                                                                                       \
    X(T_NAV_GROUP_vSearchByDistance)                                                                                   \
    X(T_NAV_GROUP_vSearchByDate)                                                                                       \
    X(T_NAV_GROUP_vSearchByIcon)                                                                                       \
    X(T_NAV_GROUP_vSearchByIconCategory)                                                                               \
    X(T_NAV_GROUP_vSearchJumpTo)                                                                                       \
    X(T_NAV_GROUP_vSearchDeleteEX)                                                                                     \
    /* export of selected items */                                                                                     \

#define T_NAV_GROUP_PENDING_DECLARE(name) void name(U32);
T_NAV_GROUP_PENDING_ACTIONS(T_NAV_GROUP_PENDING_DECLARE)
#undef T_NAV_GROUP_PENDING_DECLARE
