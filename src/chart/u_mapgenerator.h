// Tells the live-bathymetry feature that the fishing-prediction overlay was
// drawn again ("CDWD" and "CALL"), or that it changed while the cursor moved
// and was not drawn ("CACD" and "CALL"); nothing in the unit reads the items.
#pragma once
#include "kernel/l_types.h"

BOOLEAN U_MAPGENERATOR_bSetDwlUpdated(void);
BOOLEAN U_MAPGENERATOR_bSetAclUpdated(void);
