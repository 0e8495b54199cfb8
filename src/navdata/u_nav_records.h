// Navigation records: waypoint and group slots, routes, track headers and
// tracks, their sizes, and the item ids that name them. Plain types only.
// Store order, bottom to top: u_nav_records < u_nav_track <
// t_nav_nvram_movinand < t_nav_twr < t_nav_group_data < t_nav_data.
// The bottom: includes none of the others.
#pragma once
#include "geo/u_geometry.h" // POINT: map metres here, x east, y north
#include "kernel/l_types.h"

constexpr U32 NAV_MAX_WAYPOINTS = 3000;
constexpr U32 NAV_MAX_ROUTES = 50;
constexpr U32 NAV_MAX_TRACKS = 50;
constexpr U32 NAV_MAX_ROUTE_POINTS = 50;
constexpr U32 TRACK_DELTA_COUNT = 21835;
constexpr U32 TRACK_MAX_POINTS = TRACK_DELTA_COUNT + 1;

constexpr U16 NAV_ID_NONE = 0xFFFF;
constexpr U16 NAV_ID_ROOT_LOCK_BODY = 0xCFFF; // group slot 2999
constexpr U16 NAV_ID_GROUP_BASE = 0xC000;
constexpr U16 NAV_ID_ROUTE_BASE = 0x8800;
constexpr U16 NAV_ID_TRACK_BASE = 0x8000;
constexpr U16 NAV_ID_UNIT_MASK = 0x17C0;

// u8Status values of waypoint and group slots.
constexpr U8 WPT_STATUS_FREE = 0;
constexpr U8 WPT_STATUS_STORED = 1;
constexpr U8 WPT_STATUS_TEMPORARY = 2;
constexpr U8 WPT_STATUS_MOB = 3;
constexpr U8 WPT_STATUS_GROUP_HEADER = 16;
constexpr U8 WPT_STATUS_GROUP_BODY = 17;
constexpr U8 WPT_STATUS_RESERVED = 63;

constexpr U8 MOB_ICON = 30;
constexpr U8 HOME1_ICON = 1;
constexpr U8 ROVEO_STAYFIX_ICON = 71;
constexpr U32 NAV_ICON_COUNT = 83;

constexpr S32 NAV_MAX_X_MM = 20038300;
constexpr S32 NAV_MAX_Y_MM = 15433198;
constexpr S32 NAV_WORLD_WIDTH_MM = 40076600;

typedef struct tag_WAYPOINT {
    U8 u8Status : 6;
    U8 bHide : 1;
    U8 bWpNotShared : 1;
    U8 u8Icon;
    U16 u16Depth;
    U32 u32DateTime;
    POINT pt;
    char sName[12];
} WAYPOINT;
typedef WAYPOINT WAYPOINT_V2;
typedef WAYPOINT WAYPOINT_V1;

typedef struct tag_GROUP_HEADER {
    U8 u8Status : 6;
    U8 bHide : 1;
    U8 bWpNotShared : 1;
    U8 u8Icon;
    U16 u16Depth;
    U32 u32DateTime;
    U16 u16ParentIndex;
    U16 u16Reserved1;
    U16 u16FirstBodyIndex;
    U16 u16Reserved2;
    char sName[12];
} GROUP_HEADER;
typedef GROUP_HEADER GROUP_HEADER_V1;

typedef struct tag_GROUP_BODY {
    U8 u8Status : 6;
    U8 bHide : 1;
    U8 bWpNotShared : 1;
    U8 u8Icon;
    U16 u16NextIndex;
    U16 u16Item[12];
} GROUP_BODY;
typedef GROUP_BODY GROUP_BODY_V1;

typedef union tag_GROUP_SLOT {
    GROUP_HEADER header;
    GROUP_BODY body;
} GROUP_SLOT;

typedef struct tag_ROUTE {
    U32 nCount : 30;
    U32 bHide : 1;
    U32 bRtNotShared : 1;
    U32 u32DateTime;
    char sName[20];
    U16 anWaypoint[NAV_MAX_ROUTE_POINTS];
} ROUTE;
typedef ROUTE ROUTE_V3;

typedef struct tag_TRACK_HEADER {
    U16 u16Count;
    U16 u16FirstDelta;
    U32 u32DateTime;
    POINT ptFirst;
    POINT ptLast;
    POINT ptLowerLeft;
    POINT ptUpperRight;
    char sName[20];
} TRACK_HEADER;
typedef TRACK_HEADER TRACK_HEADER_V3;

typedef struct tag_TRACK_DELTA_DEPTH_TRIPLE {
    S16 x;
    S16 y;
    U16 u16Depth;
} TRACK_DELTA_DEPTH_TRIPLE;

typedef struct tag_TRACK {
    TRACK_HEADER sHeader;
    TRACK_DELTA_DEPTH_TRIPLE aDelta[TRACK_DELTA_COUNT];
    U16 u16Reserved;
} TRACK;
typedef TRACK TRACK_V3;

// A second image of the store tables (export selection, received data).
typedef struct tag_NAV_DATA_SPACE {
    WAYPOINT* pWaypoint;
    ROUTE* pRoute;
    TRACK_HEADER* pTrackHeader;
    U16 u16WaypointCount;
    U16 u16RouteCount;
    U16 u16TrackCount;
} NAV_DATA_SPACE;

static_assert(sizeof(WAYPOINT) == 28, "waypoint slot is 28 bytes");
static_assert(sizeof(GROUP_HEADER) == 28, "group header is 28 bytes");
static_assert(sizeof(GROUP_BODY) == 28, "group body is 28 bytes");
static_assert(sizeof(GROUP_SLOT) == 28, "group slot is 28 bytes");
static_assert(sizeof(ROUTE) == 128, "route is 128 bytes");
static_assert(sizeof(TRACK_HEADER) == 60, "track header is 60 bytes");
static_assert(sizeof(TRACK_DELTA_DEPTH_TRIPLE) == 6, "track delta is 6 bytes");
static_assert(sizeof(TRACK) == 131072, "track is 131,072 bytes");

constexpr U32 NAV_WAYPOINT_BYTES = 28;
constexpr U32 NAV_ROUTE_BYTES = 128;
constexpr U32 NAV_TRACK_HEADER_BYTES = 60;
constexpr U32 NAV_TRACK_BYTES = 131072;

// Item id tests.
inline bool NAV_bIsWaypointId(U16 id) { return id < NAV_MAX_WAYPOINTS; }
inline bool NAV_bIsGroupId(U16 id)
{
    return id == NAV_ID_ROOT_LOCK_BODY || ((id & 0xF000) == NAV_ID_GROUP_BASE && (id & 0x0FFF) < NAV_MAX_WAYPOINTS);
}
// Slot of a group id (0xCFFF is slot 2999); NAV_MAX_WAYPOINTS when none.
inline U32 NAV_u32GroupSlot(U16 id)
{
    if (id == NAV_ID_ROOT_LOCK_BODY)
        return NAV_MAX_WAYPOINTS - 1;
    return NAV_bIsGroupId(id) ? (U32)(id & 0x0FFF) : NAV_MAX_WAYPOINTS;
}
inline bool NAV_bIsRouteId(U16 id) { return (id & 0xF800) == NAV_ID_ROUTE_BASE && (id & 0x07FF) < NAV_MAX_ROUTES; }
inline U32 NAV_u32RouteIndex(U16 id) { return id & 0x07FF; }
// Any unit's track id (bits 15 = 1, 14 = 0, 11 = 0, index below 50).
inline bool NAV_bIsAnyTrackId(U16 id) { return (id & 0xC800) == 0x8000 && (id & 0x3F) < NAV_MAX_TRACKS; }
inline U32 NAV_u32TrackIndex(U16 id) { return id & 0x3F; }
