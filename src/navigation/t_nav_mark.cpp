#include "navigation/t_nav_mark.h"

void T_NAV_vHandleMarkKey(void) {}
void T_NAV_vHandleMark(void) {}
void T_NAV_vHandleMarkPreCheck(void) {}
void T_NAV_vHandleMarkAtPosition(void) {}
void T_NAV_vHandleNamedMark(const char*) {}
void T_NAV_vHandleNamedMarkWithIcon(const char*, U8, POINT*, BOOLEAN*) {}
void T_NAV_vHandleNamedMarkWithoutUpdatingPos(const char*, U8, POINT*, BOOLEAN*) {}
BOOLEAN T_NAV_vGetPosBeforeMark(POINT*, BOOLEAN) { return FALSE; }
void T_NAV_vRemoveMarkMenu(void) {}
