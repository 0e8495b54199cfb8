// Stand-ins for the route, track and waypoint drawing the overlay calls: each
// call is logged; a waypoint paints a 9 x 9 square at its pixel and, with the
// proximity icon, files itself for a flag, as the real drawing does.
#include "navigation/t_nav_trackdraw.h"
#include "navigation/t_nav_wptdraw.h"
#include "overlay_support.h"

#include "graphics/g_box.h"
#include "navdata/t_nav_nvram_movinand.h"
#include "navdata/t_nav_twr.h"

using ovtest::g_calls;
using ovtest::OverlayCall;

namespace {

// Paints a 9 x 9 filled box centred on the pixel. The lower-left corner sits 4 back on each axis,
// so p = (100, 50) covers x 96..104 and y 46..54 (4 + 1 + 4 = 9).
void Square(NAV_VIEW_INFO* pNVI, POINT p, COLOR c)
{
    POINT ll{p.x - 4, p.y - 4};
    G_BOX_vDrawFilled(pNVI->pBitmap, c, &ll, 9, 9);
}

} // namespace

// Only the call is logged; the points and their count are dropped.
void T_NAV_vRenderPolyLineMM(const POINT*, U32, NAV_VIEW_INFO*) { g_calls.push_back({"polyline"}); }
// The label tells the live track from a stored one; the point count comes from the track header,
// the style goes in the second number, and the colour rides in the float field.
void T_NAV_vRenderTrack(const TRACK* pTrack, NAV_VIEW_INFO*, BOOLEAN bCurrentTrack, S32 nStyle, S32 nColor)
{
    OverlayCall c{bCurrentTrack ? "live track" : "track", pTrack->sHeader.u16Count, nStyle};
    c.f = (float)nColor;
    g_calls.push_back(c);
}
// Logged as the track it loads, in its style and colour.
void T_NAV_vRenderStoredTrack(U32 nIndex, NAV_VIEW_INFO* pNVI)
{
    // The pointer from the load is used only between this load and the release, so the drawing
    // call must come before T_NAV_NVRAM_vReleaseTrack.
    const TRACK* pTrack = T_NAV_NVRAM_pLoadTrack(nIndex);
    T_NAV_vRenderTrack(pTrack, pNVI, FALSE, T_NAV_nGetTrackStyle(nIndex), T_NAV_nGetTrackColor(nIndex));
    T_NAV_NVRAM_vReleaseTrack();
}
void T_NAV_vRenderRoute(NAV_VIEW_INFO*) { g_calls.push_back({"active route"}); }
void T_NAV_vRenderSavedRoute(const ROUTE* pRoute, NAV_VIEW_INFO*, BOOLEAN bHighlightedRoute)
{
    // The highlight flag goes in the second number and the first waypoint slot in the float.
    // anWaypoint[0] is read even when nCount is 0.
    OverlayCall c{"route", (S32)pRoute->nCount, bHighlightedRoute};
    c.f = (float)pRoute->anWaypoint[0];
    g_calls.push_back(c);
}
void T_NAV_vRenderRouteForPopupWindow(const ROUTE* pRoute, NAV_VIEW_INFO*)
{
    // Unlike a saved route, the first waypoint is logged as an integer here.
    g_calls.push_back({"popup route", (S32)pRoute->nCount, (S32)pRoute->anWaypoint[0]});
}
void T_NAV_vRenderSavedTracks(NAV_VIEW_INFO*) { g_calls.push_back({"saved tracks"}); }
void T_NAV_vDeleteRouteMenuInXPressMenu(const ROUTE*) {}

void T_NAV_vRenderWaypoint(U16 u16Index, const WAYPOINT* pWaypoint, NAV_VIEW_INFO* pNVI, S32 nDeclutter)
{
    // The call is logged before projecting, so waypoints off the view still appear in the log.
    // Only a waypoint that T_NAV_bMMToPixel places gets a square, and only such a waypoint with
    // the proximity icon is filed for a flag.
    OverlayCall c{"waypoint", u16Index, nDeclutter};
    c.f = pWaypoint->u8Icon;
    g_calls.push_back(c);
    POINT p{};
    if (!T_NAV_bMMToPixel(pNVI, &pWaypoint->pt, &p))
        return;
    Square(pNVI, p, ovtest::kWaypoint);
    if (pWaypoint->u8Icon == ovtest::kProximityIcon)
        T_NAV_bAddProximityCandidate(u16Index);
}
void T_NAV_vBeginWaypointPass(const NAV_VIEW_INFO*, WAYPOINT_PASS* pPass) { *pPass = WAYPOINT_PASS{}; }
void T_NAV_vRenderWaypointInPass(const WAYPOINT_PASS*, U16 u16Index, const WAYPOINT* pWaypoint, NAV_VIEW_INFO* pNVI,
                                 S32 nDeclutter)
{
    // The pass is ignored, so a waypoint drawn in a pass logs and paints exactly as a plain one
    // does.
    T_NAV_vRenderWaypoint(u16Index, pWaypoint, pNVI, nDeclutter);
}
void T_NAV_vRenderCursorWaypoint(NAV_VIEW_INFO*) { g_calls.push_back({"cursor waypoint"}); }
void T_NAV_vDrawCastingRings(NAV_VIEW_INFO*, POINT) { g_calls.push_back({"casting rings"}); }
void T_NAV_vDrawProximityFlag(NAV_VIEW_INFO* pNVI, POINT ptPixel, float fDistance)
{
    // The pixel and the distance are both logged, and a flag-coloured square is painted at that
    // pixel, so tests can check the bitmap as well as the log.
    OverlayCall c{"flag"};
    c.pt = ptPixel;
    c.f = fDistance;
    g_calls.push_back(c);
    Square(pNVI, ptPixel, ovtest::kFlag);
}
void T_NAV_vRenderTargetRings(NAV_VIEW_INFO*) { g_calls.push_back({"target rings"}); }
void T_NAV_vRenderWaypointGrid(NAV_VIEW_INFO*) { g_calls.push_back({"grid"}); }
// Always TRUE, so the overlay's flag path is always exercised.
BOOLEAN T_NAV_bProximityFlagsWanted(const NAV_VIEW_INFO*) { return TRUE; }
void T_NAV_vFormatProximityDistance(float, U32, char* sText, U32 u32Size)
{
    // Leaves an empty string. When the size is 0 the buffer is not touched at all.
    if (u32Size > 0)
        sText[0] = 0;
}
