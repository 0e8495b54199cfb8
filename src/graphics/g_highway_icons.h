// Icons and images of the highway (bird's-eye) view: the boat seen from
// behind in 36 headings, the AIS vessels by family and state, the waypoint
// pins, the track dots by screen row and the compass posts. Made by the
// program on first use (G_HIGHWAY_ICONS_vInit; calling it again, from any
// task, does nothing). All are 32-bit RGBA pictures (ICON_PNG_IMAGE32, rows
// from the bottom up, alpha 0 outside the shape).
//
// They are stand-ins until the real artwork arrives, so each says what it is:
// the boat images carry their angle, the vessels their family's letters, the
// pins S/E/P; the 6 x 6 dots are too small for text and show their row by
// their size (1 smallest) and their kind by colour (orange live, teal saved).
#pragma once
#include "graphics/g_icon.h"
#include "graphics/g_image32.h"

void G_HIGHWAY_ICONS_vInit(void);

// birdseyearrow_0, _10 ... _350: 75 x 75, in that order.
constexpr U32 G_HIGHWAY_BOAT_COUNT = 36;
extern ICON g_aBirdsEyeArrow[G_HIGHWAY_BOAT_COUNT];

// AIS vessels: [family][state], 24 x 24. Families in the order of the ship
// type table; states normal, _red, _grey.
typedef enum tag_G_AIS_FAMILY : U32 {
    G_AIS_DREDGE = 0,
    G_AIS_CARGO = 1,
    G_AIS_PASSENGER = 2,
    G_AIS_TUG = 3,
    G_AIS_LAW = 4,
    G_AIS_TOW = 5,
    G_AIS_SAIL = 6,
    G_AIS_UNKNOWN = 7,
    G_AIS_FAMILY_COUNT = 8,
} G_AIS_FAMILY;
typedef enum tag_G_AIS_STATE : U32 {
    G_AIS_NORMAL = 0,
    G_AIS_RED = 1,
    G_AIS_GREY = 2,
    G_AIS_STATE_COUNT = 3,
} G_AIS_STATE;
extern ICON g_aAisBirdsEye[G_AIS_FAMILY_COUNT][G_AIS_STATE_COUNT];

// Waypoint pins, 15 x 24, point at the bottom middle.
extern ICON Wpt_pin_blk_icon, Wpt_pin_start_icon, Wpt_pin_end_icon;       // first palette
extern ICON Wpt_pin_icon, Wpt_pin_start_wht_icon, Wpt_pin_end_wht_icon;   // the others

// Track dots Wpt_Temp1..11 (live track) and Wpt_Save1..11 (stored), 6 x 6.
constexpr U32 G_HIGHWAY_DOT_COUNT = 11;
extern ICON g_aWptTemp[G_HIGHWAY_DOT_COUNT];
extern ICON g_aWptSave[G_HIGHWAY_DOT_COUNT];

// Compass posts: 3 x 14 and 3 x 8.
extern ICON PostLrg_icon, PostSm_icon;

// Their 32-bit image view is G_NAV_ICONS_sImage32 (graphics/g_nav_icons.h).
