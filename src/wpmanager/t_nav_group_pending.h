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
    /* search */                                                                                                       \
    X(T_NAV_GROUP_vSearchByName)                                                                                       \
    X(T_NAV_GROUP_vSearchByDistance)                                                                                   \
    X(T_NAV_GROUP_vSearchByDate)                                                                                       \
    X(T_NAV_GROUP_vSearchByIcon)                                                                                       \
    X(T_NAV_GROUP_vSearchByIconCategory)                                                                               \
    X(T_NAV_GROUP_vSearchJumpTo)                                                                                       \
    X(T_NAV_GROUP_vSearchDeleteEX)                                                                                     \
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
