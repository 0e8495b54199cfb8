// Magnetic variation from the World Magnetic Model 2015.
#pragma once
#include "kernel/l_types.h"

// Declination in degrees, east positive, in -180..180. dAlt is kilometres
// above the ellipsoid, dLat and dLon geodetic degrees, u32Time seconds since
// 1970; dates outside 2015.0..2020.0 are evaluated at the nearer end.
double dMagneticVariation(double dAlt, double dLat, double dLon, U32 u32Time);
