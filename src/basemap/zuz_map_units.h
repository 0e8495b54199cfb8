// The program's own Mercator map metres (QuillonMM: radius 6378388 m with a
// latitude correction) as far as the base map converts them itself.
#pragma once
#include "geo/nv_calc.h"
#include "graphics/gr_context.h" // ERRORCODE

namespace Quillon {

constexpr ERRORCODE kZuzUnitsOk = 0x80000000u;
constexpr ERRORCODE kZuzUnitsBadLatitude = 0x2001;
constexpr ERRORCODE kZuzUnitsBadLongitude = 0x2002;

// Degrees to QuillonMM. A bad latitude leaves x unwritten; a bad longitude keeps y.
ERRORCODE fnv_DegrToMeter(const POSITION* ppos, POINT* ppoint);
// QuillonMM to degrees; valid only within about +-79.9 degrees of latitude.
ERRORCODE fnv_MeterToDegr(const POINT* ppoint, POSITION* ppos);

} // namespace Quillon
