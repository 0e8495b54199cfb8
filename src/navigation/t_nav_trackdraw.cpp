#include "navigation/t_nav_trackdraw.h"

void T_NAV_vRenderPolyLineMM(const POINT*, U32, NAV_VIEW_INFO*) {}
void T_NAV_vRenderTrack(const TRACK*, NAV_VIEW_INFO*, BOOLEAN, S32, S32) {}
void T_NAV_vRenderRoute(NAV_VIEW_INFO*) {}
void T_NAV_vRenderSavedRoute(const ROUTE*, NAV_VIEW_INFO*, BOOLEAN) {}
void T_NAV_vRenderRouteForPopupWindow(const ROUTE*, NAV_VIEW_INFO*) {}
void T_NAV_vRenderSavedTracks(NAV_VIEW_INFO*) {}
void T_NAV_vDeleteRouteMenuInXPressMenu(const ROUTE*) {}
