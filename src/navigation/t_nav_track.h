// Live track recording: the tick's track step, the memory warning, the append
// to flash, and the user's operations on the live track.
#pragma once
#include "core/u_layer_ids.h"
#include "geo/u_geometry.h"
#include "graphics/g_bitmap.h"
#include "navdata/u_nav_records.h"
#include "ui/u_view.h"

// Counts the tick and, every "SNTI" ticks, takes a track point at the boat.
void T_NAV_TRACK_vTickStep(const POINT* pptBoat);
// Menu actions.
void T_NAV_vSaveCurrentTrack(void);
void T_NAV_vClearCurrentTrack(void);
void T_NAV_vCurrentTrackAppearance(void);
void T_NAV_vStopTrack(void);
void T_NAV_vStartTrack(void);
void T_NAV_vTrackDefaults(void);
// Recording on; on from start-up until "Stop Tracking".
BOOLEAN T_NAV_bTrackEnabled(void);
// The live track; readers hold RES_NAV_DATA.
TRACK* T_NAV_pGetCurrentTrackPtr(void);
// Removes the track-memory warning (its layer and its flag) when it is shown;
// TRUE when it was. The key that removed it is spent.
BOOLEAN T_NAV_TRACK_bRemoveMemoryWarning(void);
// Draws the track-memory warning dialog.
void T_NAV_vTrackMemoryWarning(BITMAP* pBitmap, WINDOW_SPECIFICATION_POINTER pWindow);

// The "Current Track" item of the Nav tab, as recording or stopped.
void T_NAV_TRACK_vRegisterMenu(void);
// "Clear Current Track" and "Save Current Track" on one pane's express menu.
void T_NAV_TRACK_vRegisterExpressItems(LAYER_ID view, SPLIT_WINDOW_TYPE split);
