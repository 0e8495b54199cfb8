// Stand-ins for the express actions of stored routes and of the items under
// the cursor, for programs that test the modules registering them: the
// registrations are checked, the actions never run here.
#include "navigation/t_nav_hotmenu.h"
#include "navigation/t_nav_travel.h"

void T_NAV_vTravelForward(void) {}
void T_NAV_vTravelReverse(void) {}
void T_NAV_vReverseRoute(void) {}
void T_NAV_vEditLastSavedRoute(void) {}
void T_NAV_vDeleteLastSavedRoute(void) {}
void T_NAV_vEditLastWaypoint(void) {}
void T_NAV_vDeleteLastWaypoint(void) {}
void T_NAV_vEditCursorWaypoint(void) {}
void T_NAV_vDeleteCursorWaypoint(void) {}
void T_NAV_vRegister_Routes_Under_Cursor_Menu(U32, U32, U32, U32) {}
void T_NAV_vUnregister_Routes_Under_Cursor_Menu(U32, U32, S32) {}
void T_NAV_vRegisterChartDetailMenuItem(void) {}
void T_NAV_vSetupChartInfo(void) {}
void T_NAV_vHandleInfo(void) {}
