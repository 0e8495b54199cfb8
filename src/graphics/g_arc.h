// Circular arcs between two angles in degrees, anticlockwise from the positive x axis.
#pragma once
#include "graphics/g_bitmap.h"

typedef enum tag_ARC_CONDITIONS {
    NO_PART = 0,
    STARTS_HERE = 1,
    ENTIRELY_FILLED = 2,
    ENDS_HERE = 3,
    ALL_HERE = 4,
    STARTS_ENDS_HERE = 5,
} ARC_CONDITIONS;

void G_ARC_vDraw(BITMAP* pDest, COLOR color, POINT* pCenter, U32 u32Radius, float fStartAngle, float fEndAngle);
void arc_plot(BITMAP* pDest, PIXEL x, PIXEL y, S32 test, ARC_CONDITIONS condition, COLOR color, S32 startTest,
              S32 endTest);
