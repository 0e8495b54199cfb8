/*
 * Reads the map view's range and snaps it to 1/32, 1/16, 1/8, 1/4, 1/2 or 1 when close enough,
 * else rounds it half up to a whole number.
 */
#include "chartengine/ctk2r_view.h"

#include <cmath>

ERRORCODE ctk2r_GetViewRange(MAPCONTEXT2* pMap, DOUBLE* pRange)
{
    if (pMap->sMapHeader.iMapId == -1)
        return PL_STATUS_NO_MAP;
    const DOUBLE r = pMap->sMapView.fRange;
    struct Snap {
        DOUBLE value;
        DOUBLE within;
    };
    // Entries are tried in order, and the first one whose window holds the range wins; r = 0.3
    // lies within 1/16 of 1/4 and gives 0.25, while r = 0.6 misses every window and falls through
    // to floor(1.1) = 1.
    static constexpr Snap kSnaps[] = {
        {1.0 / 32, 1.0 / 64}, {1.0 / 16, 1.0 / 32}, {1.0 / 8, 1.0 / 16}, {1.0 / 4, 1.0 / 16},
        {1.0 / 2, 1.0 / 16},  {1.0, 1.0 / 16},
    };
    for (const Snap& s : kSnaps) {
        if (std::fabs(r - s.value) <= s.within) {
            *pRange = s.value;
            return CH2_STATUS_SUCCESS;
        }
    }
    *pRange = std::floor(r + 0.5);
    return CH2_STATUS_SUCCESS;
}
