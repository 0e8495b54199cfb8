// Plain geometry shared by the maths and the drawing: a pixel coordinate and a
// point, in pixels on screen or in map metres (x east, y north) in the maths.
#pragma once
#include "kernel/l_types.h"

typedef S32 PIXEL;

typedef struct tag_POINT {
    PIXEL x;
    PIXEL y; // rows upwards from the bottom row
} POINT;
