// Tells the live-bathymetry feature that the fishing-prediction overlay was
// drawn again ("CDWD" and "CALL"); nothing in the unit reads the two items.
#pragma once
#include "kernel/l_types.h"

BOOLEAN U_MAPGENERATOR_bSetDwlUpdated(void);
