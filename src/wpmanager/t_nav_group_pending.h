// The actions the manager's popup menus start. Each entry names the action
// and the work that fills it; until then it is an empty placeholder in
// t_nav_group_pending.cpp (choosing it closes the menu and changes nothing).
#pragma once
#include "kernel/l_types.h"

// X(name): one menu action, called with 0.
#define T_NAV_GROUP_PENDING_ACTIONS(X)                                                                                 \
    /* new items and the editing forms of waypoints, routes, tracks, groups */                                         \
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
    /* export of selected items */                                                                                     \
    X(T_NAV_GROUP_vExportSelectedItems)                                                                                \
    /* waypoint icons */                                                                                               \
    X(T_NAV_GROUP_vSelectMultipleAndSetWaypointIcon)                                                                   \
    X(T_NAV_GROUP_vSetIconOfSelectedItems)                                                                             \
    /* waypoint item actions that leave for the chart */                                                              \
    X(T_NAV_GROUP_vWaypointCursorTo)                                                                                   \
    X(T_NAV_GROUP_vWaypointGoTo)                                                                                       \
    X(T_NAV_GROUP_vWaypointTarget)                                                                                     \
    X(T_NAV_GROUP_vWaypointGrid)

#define T_NAV_GROUP_PENDING_DECLARE(name) void name(U32);
T_NAV_GROUP_PENDING_ACTIONS(T_NAV_GROUP_PENDING_DECLARE)
#undef T_NAV_GROUP_PENDING_DECLARE
