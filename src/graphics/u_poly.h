// Closed integer rings clipped to an axis-aligned rectangle (y up, all edges inclusive).
#pragma once
#include "graphics/g_bitmap.h"
#include "graphics/gr_polyfill.h"

constexpr S32 VERTEX_LIST_SIZE = 128;

typedef struct tag_VERTEX_LIST {
    S32 count;
    POINT point[VERTEX_LIST_SIZE];
} VERTEX_LIST;

typedef struct tag_POLY_CLIP_CONTEXT {
    VERTEX_LIST vlResult;
    S32 nLeft, nXPrevLeft, nYPrevLeft;
    S32 nRight, nXPrevRight, nYPrevRight;
    S32 nTop, nXPrevTop, nYPrevTop;
    S32 nBottom, nXPrevBottom, nYPrevBottom;
    BOOLEAN bOverflow; // a vertex did not fit vlResult; the result is refused
} POLY_CLIP_CONTEXT;

// A clipped ring that would exceed VERTEX_LIST_SIZE vertices is refused: nClip returns 0,
// eClipSegment returns GR_ERR_NO_ROOM, and nothing is written or added.
SINT U_POLY_nClip(SINT nLeft, SINT nRight, SINT nTop, SINT nBottom, SINT* pzzVertices, SINT izzNoVertices);
ERRORCODE U_POLY_eClipSegment(GL_POLYFILL_PTR pzzPolyFill, SINT* pzzVertices, SINT izzNoVertices);

void U_POLY_vClipRight(POLY_CLIP_CONTEXT* pContext, S32 nX, S32 nY);
void U_POLY_vLastClipRight(POLY_CLIP_CONTEXT* pContext, S32 nX, S32 nY);
void U_POLY_vClipBottom(POLY_CLIP_CONTEXT* pContext, S32 nX, S32 nY);
