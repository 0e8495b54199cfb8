// Position mapping from the map's view pixels to chart-area pixels: about the window's
// centre, doubled in the large-symbol mode, turned by the chart rotation for course-up.
#pragma once
#include "chartengine/pl_types.h"

// out = centre pixel + R(d), d = view pixel - centre (doubled with bOldEyes), R the chart
// rotation when bRotate.
ERRORCODE plr_RotatePointOnChartArea(PLTK_WINDOWINFO* wl, const POINT* pViewPixel, BOOL bRotate, BOOL bOldEyes,
                                     POINT* pOut);

// Maps nCount (x, y) pairs in place the same way. The rotation is applied when bRotate is
// set and the angle is not 0: vectors and point symbols must turn together, or symbols
// drift off their lines at small angles.
ERRORCODE plr_RotateVectorialData(PLTK_WINDOWINFO* wl, const DOUBLE* pAngle, SINT* pPoints, SINT nCount,
                                  BOOL bRotate, BOOL bOldEyes);
