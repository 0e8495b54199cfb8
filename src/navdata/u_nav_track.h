// The point ring of a track: an absolute first and last point and a ring of
// 16-bit deltas with depths; a break is the gap pair (0x7FFF, 0x7FFF),
// (0x8000, 0x8000) followed by the delta to the first point after it.
// Store order, bottom to top: u_nav_records < u_nav_track <
// t_nav_nvram_movinand < t_nav_twr < t_nav_group_data < t_nav_data.
// Above the record types only.
#pragma once
#include "navdata/u_nav_records.h"

typedef enum tag_TRACKPOINT_TYPE {
    TRACKPOINT_INVALID = 0,
    TRACKPOINT_NORMAL = 1,
    TRACKPOINT_GAP = 2,
} TRACKPOINT_TYPE;

void U_NAV_vClearTrack(TRACK_HEADER* pTrackHeader);
void U_NAV_vAddTrackPoint(TRACK* pTrack, POINT ptNew, U16 u16Depth, BOOLEAN bGapPoint);
BOOLEAN U_NAV_bTrackDeltaIsGapPoint(const TRACK* pTrack, U32 nDeltaIndex);
// One step of a walk: start with *pu16Iterator 0; *ppt carries the running point.
TRACKPOINT_TYPE U_NAV_eScanTrack(const TRACK* pTrack, U16* pu16Iterator, POINT* ppt, U16* pu16Depth);
// Cuts the track back to the start of its newest drawn stretch that reaches
// ptRemove (the point inside the stretch's x and y ranges, x taken the short
// way round the world): every newer point goes and the bounding box is
// taken again from what is left. A one-point track equal to ptRemove is
// emptied. TRUE when something was removed. Offered; nothing calls it yet.
BOOLEAN U_NAV_bRemoveTrackPoint(TRACK* pTrack, POINT ptRemove);

// x into the world's range, y clamped.
S32 U_NAV_s32WrapX(S64 x);
S32 U_NAV_s32ClampY(S64 y);
