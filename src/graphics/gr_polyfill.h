// Stand-in for the chart raster layer's polygon filler context: a screen box and the
// rings handed to it, kept in a caller-provided vertex store.
#pragma once
#include "kernel/l_types.h"

typedef S32 SINT;
typedef U32 ERRORCODE;

constexpr ERRORCODE GR_SUCCESS = 0x80000000u;
constexpr ERRORCODE GR_ERR_NO_ROOM = 0x00000001u;

typedef struct tag_GL_BOX {
    SINT xmin;
    SINT ymin;
    SINT xmax;
    SINT ymax;
} GL_BOX;

typedef struct tag_GL_POLYFILL {
    GL_BOX scrbox;       // clip rectangle of the rings added
    SINT* pVertices;     // x, y pairs of all rings added so far
    S32 nCapacity;       // vertices pVertices can hold
    S32 nVertices;       // vertices held
    S32 nRings;          // rings held
} GL_POLYFILL;
typedef GL_POLYFILL* GL_POLYFILL_PTR;

// Appends one ring of at least 2 vertices; GR_SUCCESS, or GR_ERR_NO_ROOM leaving the store unchanged.
ERRORCODE gr_PolyFillAddVertices(GL_POLYFILL_PTR pFill, const SINT* pVertices, SINT nVertices);
