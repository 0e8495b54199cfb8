#include "graphics/gr_polyfill.h"

#include <cstring>

ERRORCODE gr_PolyFillAddVertices(GL_POLYFILL_PTR pFill, const SINT* pVertices, SINT nVertices)
{
    if (nVertices < 2 || pFill->nVertices > pFill->nCapacity || nVertices > pFill->nCapacity - pFill->nVertices)
        return GR_ERR_NO_ROOM;
    std::memcpy(pFill->pVertices + 2 * pFill->nVertices, pVertices, sizeof(SINT) * 2 * (size_t)nVertices);
    pFill->nVertices += nVertices;
    pFill->nRings++;
    return GR_SUCCESS;
}
