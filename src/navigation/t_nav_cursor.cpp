#include "navigation/t_nav_cursor.h"

void T_NAV_vHandleCursor(CURSOR_POSITION, U32, KEY_STATE) {}
void T_NAV_vMakeCursorActive(void) {}
void T_NAV_vMakeCursorInactive(void) {}
void T_NAV_vUpdateCursorWaypoint(U32) {}
void T_NAV_vCursorToWaypoint(U32) {}
void T_NAV_vUpdateCursorDistAndBearing(const POINT*, const POINT*) {}
float T_NAV_fDistanceBetweenPoints(const POINT*, const POINT*) { return 0.0f; }
void T_NAV_vSetMapOffset(void) {}
void T_NAV_vClearMapOffset(void) {}
