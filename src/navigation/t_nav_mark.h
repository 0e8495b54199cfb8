// Marks: a new waypoint at the chart cursor or at the boat in one key press,
// and the mark entry points of the other tasks.
#pragma once
#include "geo/u_geometry.h"
#include "kernel/l_types.h"

void T_NAV_vHandleMarkKey(void);
void T_NAV_vHandleMark(void);
void T_NAV_vHandleMarkPreCheck(void);
void T_NAV_vHandleMarkAtPosition(void);
void T_NAV_vHandleNamedMark(const char* sWaypointName);
void T_NAV_vHandleNamedMarkWithIcon(const char* sWaypointName, U8 u8Icon, POINT* ptMark, BOOLEAN* bMarkValid);
void T_NAV_vHandleNamedMarkWithoutUpdatingPos(const char* sWaypointName, U8 u8Icon, POINT* ptMark,
                                              BOOLEAN* bMarkValid);
BOOLEAN T_NAV_vGetPosBeforeMark(POINT* ptMark, BOOLEAN bVesselPosition);
void T_NAV_vRemoveMarkMenu(void);
// Gives the card library's capture the marks: the MARK key message of the
// view task and the waypoint of a screen capture.
void T_NAV_MARK_vInstallCaptureHooks(void);
