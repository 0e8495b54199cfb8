// Stand-ins for the active-route module until it joins the tree: the route,
// the hand-over to the next leg and the end of navigation, as small as the
// tick's tests need.
#include "core/h_database.h"
#include "core/h_items.h"
#include "navdata/t_nav_twr.h"
#include "navigation/t_nav_alarm.h"
#include "navigation/t_nav_route.h"
#include "navigation/t_nav_tick.h"

NAV_ACTIVE_ROUTE g_standinTickRoute;
namespace {
NAV_ACTIVE_ROUTE& s_route = g_standinTickRoute;
}

const NAV_ACTIVE_ROUTE* T_NAV_pGetCurrentRoute(void) { return &s_route; }

void T_NAV_vEndNavigationNow(void)
{
    H_DATABASE_bUpdateValueU32(FCID_INIP, 0, P_NORMAL);
    T_NAV_ALARM_vResetArrival();
}

void T_NAV_vOnArrival(ALARM_CALLBACK pfnComplete)
{
    U32 leg = 0;
    H_DATABASE_bFetchU32(FCID_INIP, &leg, nullptr, nullptr);
    if (leg != 0 && leg + 1 < s_route.nCount) {
        ++leg;
        H_DATABASE_bUpdateValueU32(FCID_INIP, leg, P_NORMAL);
        H_DATABASE_bUpdateValueU32(FCID_IOWP, s_route.anWaypoint[leg - 1], P_NORMAL);
        H_DATABASE_bUpdateValueU32(FCID_IDWP, s_route.anWaypoint[leg], P_NORMAL);
        S32 lat = 0, lon = 0;
        U32 now = 0;
        H_DATABASE_bFetchS32(FCID_ILAT, &lat, nullptr, nullptr);
        H_DATABASE_bFetchS32(FCID_ILON, &lon, nullptr, nullptr);
        H_DATABASE_bFetchU32(FCID_IDTM, &now, nullptr, nullptr);
        POINT boat{lon, lat};
        T_NAV_TICK_vSetLegStart(&boat, now);
    } else {
        H_DATABASE_bUpdateValueU32(FCID_INIP, 0, P_NORMAL);
    }
    if (pfnComplete)
        pfnComplete();
}
