// The AIS ship images, the course-line end circle and the red cross of the
// closest-approach lines. Made by the program on first use, as the other
// navigation icons are (G_AIS_ICONS_vInit; calling it again does nothing).
//
// Eight ship families in three states, each 42 x 42: a hull with its bow up
// and the family's letter on it (D dredge, C cargo, P passenger, T tug,
// L law enforcement, W towing, S sailing, U unknown); normal in the family's
// colour, grey, or red. Besides the upright ICONs every image exists turned
// clockwise in 10-degree steps, so the chart puts a target by copying
// instead of resampling.
#pragma once
#include "graphics/g_bitmap.h"
#include "graphics/g_icon.h"

typedef enum tag_G_AIS_FAMILY : U32 {
    G_AIS_DREDGE = 0,
    G_AIS_CARGO,
    G_AIS_PASSENGER,
    G_AIS_TUG,
    G_AIS_LAW,
    G_AIS_TOW,
    G_AIS_SAIL,
    G_AIS_UNKNOWN,
    G_AIS_FAMILY_COUNT,
} G_AIS_FAMILY;

typedef enum tag_G_AIS_STATE : U32 {
    G_AIS_NORMAL = 0,
    G_AIS_GREY,
    G_AIS_RED,
    G_AIS_STATE_COUNT,
} G_AIS_STATE;

constexpr S32 G_AIS_IMAGE_SIZE = 42;
constexpr U32 G_AIS_TURN_STEPS = 36;

void G_AIS_ICONS_vInit(void);

// The upright images (32-bit pictures, rows from the bottom up).
extern ICON dredge_boat_0, dredge_boat_grey0, dredge_boat_red0;
extern ICON cargo_boat_0, cargo_boat_grey0, cargo_boat_red0;
extern ICON passenger_boat_0, passenger_boat_grey0, passenger_boat_red0;
extern ICON tug_boat_0, tug_boat_grey0, tug_boat_red0;
extern ICON law_boat_0, law_boat_grey0, law_boat_red0;
extern ICON tow_boat_0, tow_boat_grey0, tow_boat_red0;
extern ICON sail_boat_0, sail_boat_grey0, sail_boat_red0;
extern ICON unknown_boat_0, unknown_boat_grey0, unknown_boat_red0;
extern ICON AIS_circle; // 42 x 42, a small dark ring in the middle
extern ICON red_x_icon; // 42 x 42, a small red cross in the middle

// The upright ICON of a family and state (NULL when out of range).
const ICON* G_AIS_ICONS_pShip(G_AIS_FAMILY eFamily, G_AIS_STATE eState);

// A picture kept for copying: its visible pixels as runs along rows.
struct G_AIS_RUN {
    S16 row;   // from the bottom of the picture
    S16 x;     // first column
    S16 count; // pixels
    U32 first; // index of the first pixel in the colour and alpha arrays
};
struct G_AIS_SPRITE {
    S32 w, h;
    const G_AIS_RUN* pRuns;
    U32 nRuns;
    const COLOR* pColour; // RGB565
    const U8* pAlpha;     // 255 opaque
};

// A ship image turned clockwise by u32Step x 10 degrees (step taken modulo 36);
// NULL when the family or state is out of range.
const G_AIS_SPRITE* G_AIS_ICONS_pTurnedShip(G_AIS_FAMILY eFamily, G_AIS_STATE eState, U32 u32Step);
// The sprites of AIS_circle and red_x_icon.
const G_AIS_SPRITE* G_AIS_ICONS_pCircle(void);
const G_AIS_SPRITE* G_AIS_ICONS_pRedCross(void);

// Copies a sprite with its lower-left corner at the point, blended by its
// alpha, clipped to the bitmap's clip rectangle.
void G_AIS_ICONS_vPut(BITMAP* pDest, const G_AIS_SPRITE* pSprite, const POINT* pptLowerLeft);
