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

// x into the world's range, y clamped.
S32 U_NAV_s32WrapX(S64 x);
S32 U_NAV_s32ClampY(S64 y);
