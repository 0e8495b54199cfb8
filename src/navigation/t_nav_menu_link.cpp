/*
 * Gives the menu task the names of stored records chosen by go-to keys and of the route being
 * travelled, reading indices from the database and copying names from the route and waypoint
 * stores. Names are bounded by their record field and cut to the caller's buffer. A missing or
 * invalid index, an unused record or an empty name gives FALSE.
 */
#include "navigation/t_nav_menu_link.h"

#include "navigation/t_nav_route.h"

#include <string.h>

#include "core/h_database.h"
#include "core/h_items.h"
#include "navdata/t_nav_twr.h"
#include "navdata/u_nav_records.h"
#include "navigation/t_nav_mob.h"
#include "ui/t_menu.h"

// The GoTo menu of the active-route module.

namespace {

bool fetchIndex(FOURCHARID key, U32* pIndex)
{
    BOOLEAN valid = FALSE;
    // The index must be present, valid and not NAV_ID_NONE.
    return H_DATABASE_bFetchU32(key, pIndex, &valid, nullptr) && valid && *pIndex != NAV_ID_NONE;
}

// Copies at most `field` bytes of a record's name, ended in the buffer.
BOOLEAN copyName(const char* src, U32 field, char* pName, U32 u32Size)
{
    if (u32Size == 0)
        return FALSE;
    // The field may lack a terminator, so its size bounds the length; a longer name is cut: 11
    // bytes into a size of 8 gives 7 and a zero.
    U32 n = (U32)strnlen(src, field);
    if (n >= u32Size)
        n = u32Size - 1;
    memcpy(pName, src, n);
    pName[n] = 0;
    // An empty name reports FALSE, though the buffer is still ended.
    return n > 0;
}

BOOLEAN routeName(U32 index, char* pName, U32 u32Size)
{
    if (index >= NAV_MAX_ROUTES)
        return FALSE;
    ROUTE r;
    memset(&r, 0, sizeof r);
    T_NAV_vCopyRoute(index, &r);
    // A route with no points is treated as absent.
    return r.nCount > 0 && copyName(r.sName, sizeof r.sName, pName, u32Size);
}

BOOLEAN waypointName(U32 index, char* pName, U32 u32Size)
{
    if (index >= NAV_MAX_WAYPOINTS)
        return FALSE;
    WAYPOINT w;
    memset(&w, 0, sizeof w);
    T_NAV_vCopyWaypoint(index, &w);
    return w.u8Status != 0 && copyName(w.sName, sizeof w.sName, pName, u32Size);
}

} // namespace

BOOLEAN T_NAV_bGoToRecordName(FOURCHARID key, char* pName, U32 u32Size)
{
    U32 index = 0;
    if (!T_MENU_bIsGoToKey(key) || !fetchIndex(key, &index))
        return FALSE;
    // These two keys hold waypoint indices; every other go-to key holds a route index.
    if (key == FCID_CLWC || key == FCID_ICWP)
        return waypointName(index, pName, u32Size);
    return routeName(index, pName, u32Size);
}

BOOLEAN T_NAV_bTravelledRouteName(char* pName, U32 u32Size)
{
    S32 route = -1;
    BOOLEAN valid = FALSE;
    // A negative CCRT means no stored route is being travelled.
    if (!H_DATABASE_bFetchS32(FCID_CCRT, &route, &valid, nullptr) || !valid || route < 0)
        return FALSE;
    return routeName((U32)route, pName, u32Size);
}

void T_NAV_vInstallMenuServices(void)
{
    // Static, so the table stays valid after this call returns.
    static const T_MENU_NAV_SERVICES services = {T_NAV_bGoToRecordName, T_NAV_bTravelledRouteName,
                                                 T_NAV_vClearGoToMenu, T_NAV_vGoToWaypointInMenu,
                                                 T_NAV_bGoToRefused};
    T_MENU_vSetNavServices(&services);
}
