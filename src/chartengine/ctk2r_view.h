// The map view's range as the presenters compare it: snapped to the small binary
// fractions near them, else rounded to a whole number.
#pragma once
#include "chartengine/pl_types.h"

// PL_STATUS_NO_MAP when the context holds no map.
ERRORCODE ctk2r_GetViewRange(MAPCONTEXT2* pMap, DOUBLE* pRange);
