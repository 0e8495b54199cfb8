// Placeholder until the filler lands: every call refuses.
#include "graphics/gr_polyfill.h"

ERRORCODE gr_PolyFillAddVertices(GL_POLYFILL_PTR, const SINT*, SINT) { return GR_ERR_NO_ROOM; }
