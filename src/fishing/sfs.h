// The fishing-prediction engine's entry points for the rest of the system.
#pragma once

// UTM easting, northing and zone (negative: south; 0: Web-Mercator pixels)
// to degrees; the lake list's grid check.
void Sfs_vUTMtoLatLon(double dUTMx, double dUTMy, double* pdLat, double* pdLon, int u32Zone);
