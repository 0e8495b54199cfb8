#include "wpmanager/t_nav_group_delete.h"

void T_NAV_GROUP_vDeleteWaypointEX(U32) {}
void T_NAV_GROUP_vDeleteRouteEX(U32) {}
void T_NAV_GROUP_vDeleteTrackEX(U32) {}
void T_NAV_GROUP_vDeleteGroupEX(U32) {}
void T_NAV_GROUP_vDeleteAllInstancesWaypoint(U32) {}
void T_NAV_GROUP_vDeleteAllInstancesRoute(U32) {}
void T_NAV_GROUP_vDeleteAllInstancesTrack(U32) {}
void T_NAV_GROUP_vDeleteSelectedItems(U32) {}
void T_NAV_GROUP_vDeleteWaypoint(void) {}
void T_NAV_GROUP_vDeleteRoute(void) {}
void T_NAV_GROUP_vDeleteTrack(void) {}
void T_NAV_GROUP_vDeleteGroup(void) {}
void T_NAV_GROUP_vDeleteAllInstancesWaypointMsgConfirm(void) {}
void T_NAV_GROUP_vDeleteAllInstancesRouteMsgConfirm(void) {}
void T_NAV_GROUP_vDeleteSelectedItemsEx(void) {}
void T_NAV_GROUP_vCancelDeleteSelectedItemsEx(void) {}
void T_NAV_GROUP_vDeleteSelectedConfirm(void) {}
void T_NAV_GROUP_vRemoveItemConfirm(void) {}
void T_NAV_GROUP_vDeleteAllInstancesFromGroup(U16, U16) {}
void T_NAV_GROUP_DELETE_vInstall(void) {}
