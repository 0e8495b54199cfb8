// Store fixtures for the travel of stored routes and the express entries,
// written through the store's own API: routes of n points, a waypoint shared
// by k stored routes, a store filled to its last slot.
#pragma once
#include <string.h>

#include <string>
#include <vector>

#include "navdata/t_nav_group_data.h"
#include "navdata/t_nav_twr.h"

namespace travelfx {

constexpr S32 kSpacing = 1000; // map metres between neighbouring waypoints

inline U16 AddWaypoint(const std::string& name, S32 x, S32 y)
{
    WAYPOINT w;
    memset(&w, 0, sizeof w);
    w.u8Status = WPT_STATUS_STORED;
    w.u8Icon = 5;
    w.u32DateTime = 1500000000;
    w.pt = POINT{x, y};
    strncpy(w.sName, name.c_str(), sizeof w.sName - 1);
    const U16 s = T_NAV_nAddWaypoint(&w, TRUE);
    if (s != NAV_ID_NONE)
        T_NAV_GROUP_DATA_bAddLink(T_NAV_GROUP_DATA_nGetRootGroup(), s);
    return s;
}

inline U16 AddRoute(const std::string& name, const std::vector<U16>& points)
{
    ROUTE r;
    memset(&r, 0, sizeof r);
    r.nCount = (U32)points.size();
    r.u32DateTime = 1500000000;
    strncpy(r.sName, name.c_str(), sizeof r.sName - 1);
    for (size_t i = 0; i < points.size() && i < NAV_MAX_ROUTE_POINTS; i++)
        r.anWaypoint[i] = points[i];
    const U16 s = T_NAV_nAddRoute(&r);
    if (s != NAV_ID_NONE)
        T_NAV_GROUP_DATA_bAddLink(T_NAV_GROUP_DATA_nGetRootGroup(), (U16)(NAV_ID_ROUTE_BASE | s));
    return s;
}

// A stored route of n new waypoints east along y, starting at x0; the
// waypoints' slots in *pPoints when asked.
inline U16 RouteOf(U32 n, S32 x0, S32 y, const std::string& name, std::vector<U16>* pPoints = nullptr)
{
    std::vector<U16> pts;
    for (U32 i = 0; i < n; i++)
        pts.push_back(AddWaypoint(name + "-" + std::to_string(i), x0 + (S32)i * kSpacing, y));
    if (pPoints)
        *pPoints = pts;
    return AddRoute(name, pts);
}

// k stored routes through one waypoint (each adds two of its own); the
// routes' slots in *pRoutes.
inline U16 SharedByRoutes(U32 k, S32 x, S32 y, std::vector<U16>* pRoutes)
{
    const U16 shared = AddWaypoint("SHARED", x, y);
    for (U32 i = 0; i < k; i++) {
        const S32 yi = y + (S32)(i + 1) * kSpacing;
        const U16 a = AddWaypoint("A" + std::to_string(i), x - kSpacing, yi);
        const U16 b = AddWaypoint("B" + std::to_string(i), x + kSpacing, yi);
        pRoutes->push_back(AddRoute("R" + std::to_string(i), {a, shared, b}));
    }
    return shared;
}

// Fills every free slot with a waypoint on a grid from (x0, y0); the number
// added.
inline U32 FillStore(S32 x0, S32 y0)
{
    U32 n = 0;
    for (;; n++) {
        WAYPOINT w;
        memset(&w, 0, sizeof w);
        w.u8Status = WPT_STATUS_STORED;
        w.pt = POINT{x0 + (S32)(n % 60) * 100, y0 + (S32)(n / 60) * 100};
        snprintf(w.sName, sizeof w.sName, "F%04u", (unsigned)n);
        if (T_NAV_nAddWaypoint(&w, TRUE) == NAV_ID_NONE)
            return n;
    }
}

} // namespace travelfx
