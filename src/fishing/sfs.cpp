#include "fishing/sfs.h"

#include "fishing/sfs_utm.h"

void Sfs_vUTMtoLatLon(double dUTMx, double dUTMy, double* pdLat, double* pdLon, int u32Zone)
{
    ConvertUTMtoLatLonDouble(dUTMx, dUTMy, pdLat, pdLon, u32Zone);
}
