// The orders of a group directory's list and the distance from the boat that
// the distance order and the distance search share.
#pragma once
#include "geo/u_geometry.h"
#include "kernel/l_types.h"

// One listed item while a sort runs: its key and its id.
typedef struct tag_CMP_DATA {
    union {
        const char* pBuff; // a name in the store's record, not copied
        U8 u8Buff;
        U32 u32Buff;       // date, icon key
        float fBuff;       // distance
    } puff;
    U16 u16ListIDs;
    U16 u16NameLen;        // bytes the record's name field holds (it need not end in 0)
    const char* pName;     // the name again, for the orders that fall back on it
} CMP_DATA;

// Comparators in the C library's qsort form, negative when X goes first.
// Equal keys compare by item id, so every order is total.
int T_NAV_GROUP_iCmpA2Z(const CMP_DATA* pDataX, const CMP_DATA* pDataY);
int T_NAV_GROUP_iiCmpZ2A(const CMP_DATA* pDataX, const CMP_DATA* pDataY);
int T_NAV_GROUP_iCmpNewest(const CMP_DATA* pDataX, const CMP_DATA* pDataY);
int T_NAV_GROUP_iCmpOldest(const CMP_DATA* pDataX, const CMP_DATA* pDataY);
int T_NAV_GROUP_iCmpDistance(const CMP_DATA* pDataX, const CMP_DATA* pDataY);
int T_NAV_GROUP_iCmpIcon(const CMP_DATA* pDataX, const CMP_DATA* pDataY);

// Distance key of an empty route, and the distance of a route's waypoint in
// a distance search.
constexpr double GROUP_MGR_NO_DISTANCE = 40075004.0;

// The boat's map position when "ILAT" and "ILON" are both there and valid.
BOOLEAN T_NAV_GROUP_bBoatPosition(POINT* pptBoatMM);
// Rhumb-line distance in nautical miles between two map positions
// (0 where the navigation maths give none, beyond 80 degrees of latitude).
double T_NAV_GROUP_dDistanceNM(POINT ptFromMM, POINT ptToMM);
// Distance from the boat to a point in the user's unit ("SUDS"); from map
// position (0, 0) when the boat has no position.
void T_NAV_GROUP_vCalDistance(POINT ptWaypointMM, double* fdistance);
// Largest distance from the boat of the group's waypoints, its routes'
// waypoints and its sub-groups' members (0 for none); nothing written when
// the group's slot is missing. Each group is walked once, loops included.
void T_NAV_GROUP_vCalGroupDistance(U16 indexGroup, double* fdistance);
