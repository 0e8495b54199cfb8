#include "navigation/t_nav_track.h"

void T_NAV_TRACK_vTickStep(const POINT* /*pptBoat*/) {}
void T_NAV_vSaveCurrentTrack(void) {}
void T_NAV_vClearCurrentTrack(void) {}
void T_NAV_vCurrentTrackAppearance(void) {}
void T_NAV_vStopTrack(void) {}
void T_NAV_vStartTrack(void) {}
void T_NAV_vTrackDefaults(void) {}
BOOLEAN T_NAV_bTrackEnabled(void) { return TRUE; }
TRACK* T_NAV_pGetCurrentTrackPtr(void) { return nullptr; }
void T_NAV_vTrackMemoryWarning(BITMAP*, WINDOW_SPECIFICATION_POINTER) {}
BOOLEAN T_NAV_TRACK_bRemoveMemoryWarning(void) { return FALSE; }
