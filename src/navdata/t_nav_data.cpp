#include "navdata/t_nav_data.h"

#include <string.h>

#include "navdata/t_nav_nvram_movinand.h"

namespace {

void put16(U8* p, U16 v)
{
    p[0] = (U8)v;
    p[1] = (U8)(v >> 8);
}
void put32(U8* p, U32 v)
{
    for (int i = 0; i < 4; i++)
        p[i] = (U8)(v >> (8 * i));
}
U16 get16(const U8* p) { return (U16)(p[0] | (p[1] << 8)); }
U32 get32(const U8* p) { return (U32)p[0] | ((U32)p[1] << 8) | ((U32)p[2] << 16) | ((U32)p[3] << 24); }

U8 statusByte(const WAYPOINT* w) { return (U8)(w->u8Status | (w->bHide << 6) | (w->bWpNotShared << 7)); }
void setStatusByte(WAYPOINT* w, U8 b)
{
    w->u8Status = b & 0x3F;
    w->bHide = (b >> 6) & 1;
    w->bWpNotShared = (b >> 7) & 1;
}

void putPoint(U8* p, const POINT& pt)
{
    put32(p, (U32)pt.x);
    put32(p + 4, (U32)pt.y);
}
POINT getPoint(const U8* p) { return POINT{(S32)get32(p), (S32)get32(p + 4)}; }

// Versions seen per slot file during the start-up load.
U8 s_u8RewriteWaypointFlags[NAV_MAX_WAYPOINTS];
bool s_bRewriteTable = false;

} // namespace

void T_NAV_DATA_vPackSlot(const WAYPOINT* pSlot, U8 out[NAV_WAYPOINT_BYTES])
{
    memset(out, 0, NAV_WAYPOINT_BYTES);
    out[0] = statusByte(pSlot);
    out[1] = pSlot->u8Icon;
    if (pSlot->u8Status == WPT_STATUS_GROUP_HEADER) {
        const GROUP_HEADER* h = reinterpret_cast<const GROUP_HEADER*>(pSlot);
        put16(out + 2, h->u16Depth);
        put32(out + 4, h->u32DateTime);
        put16(out + 8, h->u16ParentIndex);
        put16(out + 10, h->u16Reserved1);
        put16(out + 12, h->u16FirstBodyIndex);
        put16(out + 14, h->u16Reserved2);
        memcpy(out + 16, h->sName, sizeof h->sName);
    } else if (pSlot->u8Status == WPT_STATUS_GROUP_BODY || pSlot->u8Status == WPT_STATUS_RESERVED) {
        const GROUP_BODY* b = reinterpret_cast<const GROUP_BODY*>(pSlot);
        put16(out + 2, b->u16NextIndex);
        for (int i = 0; i < 12; i++)
            put16(out + 4 + 2 * i, b->u16Item[i]);
    } else {
        put16(out + 2, pSlot->u16Depth);
        put32(out + 4, pSlot->u32DateTime);
        putPoint(out + 8, pSlot->pt);
        memcpy(out + 16, pSlot->sName, sizeof pSlot->sName);
    }
}

void T_NAV_DATA_vUnpackSlot(const U8 in[NAV_WAYPOINT_BYTES], WAYPOINT* pSlot)
{
    memset(pSlot, 0, sizeof *pSlot);
    setStatusByte(pSlot, in[0]);
    pSlot->u8Icon = in[1];
    U8 status = in[0] & 0x3F;
    if (status == WPT_STATUS_GROUP_HEADER) {
        GROUP_HEADER* h = reinterpret_cast<GROUP_HEADER*>(pSlot);
        h->u16Depth = get16(in + 2);
        h->u32DateTime = get32(in + 4);
        h->u16ParentIndex = get16(in + 8);
        h->u16Reserved1 = get16(in + 10);
        h->u16FirstBodyIndex = get16(in + 12);
        h->u16Reserved2 = get16(in + 14);
        memcpy(h->sName, in + 16, sizeof h->sName);
    } else if (status == WPT_STATUS_GROUP_BODY || status == WPT_STATUS_RESERVED) {
        GROUP_BODY* b = reinterpret_cast<GROUP_BODY*>(pSlot);
        b->u16NextIndex = get16(in + 2);
        for (int i = 0; i < 12; i++)
            b->u16Item[i] = get16(in + 4 + 2 * i);
    } else {
        pSlot->u16Depth = get16(in + 2);
        pSlot->u32DateTime = get32(in + 4);
        pSlot->pt = getPoint(in + 8);
        memcpy(pSlot->sName, in + 16, sizeof pSlot->sName);
    }
}

void T_NAV_DATA_vPackRoute(const ROUTE* pRoute, U8 out[NAV_ROUTE_BYTES])
{
    put32(out, (U32)pRoute->nCount | ((U32)pRoute->bHide << 30) | ((U32)pRoute->bRtNotShared << 31));
    put32(out + 4, pRoute->u32DateTime);
    memcpy(out + 8, pRoute->sName, sizeof pRoute->sName);
    for (U32 i = 0; i < NAV_MAX_ROUTE_POINTS; i++)
        put16(out + 28 + 2 * i, pRoute->anWaypoint[i]);
}

void T_NAV_DATA_vUnpackRoute(const U8 in[NAV_ROUTE_BYTES], ROUTE* pRoute)
{
    U32 w = get32(in);
    pRoute->nCount = w & 0x3FFFFFFF;
    pRoute->bHide = (w >> 30) & 1;
    pRoute->bRtNotShared = (w >> 31) & 1;
    pRoute->u32DateTime = get32(in + 4);
    memcpy(pRoute->sName, in + 8, sizeof pRoute->sName);
    for (U32 i = 0; i < NAV_MAX_ROUTE_POINTS; i++)
        pRoute->anWaypoint[i] = get16(in + 28 + 2 * i);
}

void T_NAV_DATA_vPackTrackHeader(const TRACK_HEADER* h, U8 out[NAV_TRACK_HEADER_BYTES])
{
    put16(out, h->u16Count);
    put16(out + 2, h->u16FirstDelta);
    put32(out + 4, h->u32DateTime);
    putPoint(out + 8, h->ptFirst);
    putPoint(out + 16, h->ptLast);
    putPoint(out + 24, h->ptLowerLeft);
    putPoint(out + 32, h->ptUpperRight);
    memcpy(out + 40, h->sName, sizeof h->sName);
}

void T_NAV_DATA_vUnpackTrackHeader(const U8 in[NAV_TRACK_HEADER_BYTES], TRACK_HEADER* h)
{
    h->u16Count = get16(in);
    h->u16FirstDelta = get16(in + 2);
    h->u32DateTime = get32(in + 4);
    h->ptFirst = getPoint(in + 8);
    h->ptLast = getPoint(in + 16);
    h->ptLowerLeft = getPoint(in + 24);
    h->ptUpperRight = getPoint(in + 32);
    memcpy(h->sName, in + 40, sizeof h->sName);
}

void T_NAV_DATA_vPackTrack(const TRACK* pTrack, U8* out)
{
    T_NAV_DATA_vPackTrackHeader(&pTrack->sHeader, out);
    U8* p = out + NAV_TRACK_HEADER_BYTES;
    for (U32 i = 0; i < TRACK_DELTA_COUNT; i++, p += 6) {
        put16(p, (U16)pTrack->aDelta[i].x);
        put16(p + 2, (U16)pTrack->aDelta[i].y);
        put16(p + 4, pTrack->aDelta[i].u16Depth);
    }
    put16(p, pTrack->u16Reserved);
}

void T_NAV_DATA_vUnpackTrack(const U8* in, TRACK* pTrack)
{
    T_NAV_DATA_vUnpackTrackHeader(in, &pTrack->sHeader);
    const U8* p = in + NAV_TRACK_HEADER_BYTES;
    for (U32 i = 0; i < TRACK_DELTA_COUNT; i++, p += 6) {
        pTrack->aDelta[i].x = (S16)get16(p);
        pTrack->aDelta[i].y = (S16)get16(p + 2);
        pTrack->aDelta[i].u16Depth = get16(p + 4);
    }
    pTrack->u16Reserved = get16(p);
}

void T_NAV_DATA_vFixBadStayfixIcon(U16 u16Index, U8 u8Version, const WAYPOINT* /*pWaypt*/)
{
    if (u16Index >= NAV_MAX_WAYPOINTS)
        return;
    if (!s_bRewriteTable) {
        memset(s_u8RewriteWaypointFlags, 0, sizeof s_u8RewriteWaypointFlags);
        s_bRewriteTable = true;
    }
    if (u8Version > s_u8RewriteWaypointFlags[u16Index])
        s_u8RewriteWaypointFlags[u16Index] = u8Version;
}

void T_NAV_DATA_vRewriteFlaggedWaypoints(const WAYPOINT* pWaypoints)
{
    if (!s_bRewriteTable)
        return;
    for (U32 i = 0; i < NAV_MAX_WAYPOINTS; i++) {
        U8 v = s_u8RewriteWaypointFlags[i];
        U8 st = pWaypoints[i].u8Status;
        if (v != 0 && v != 3 && st != WPT_STATUS_FREE && st != WPT_STATUS_TEMPORARY)
            T_NAV_NVRAM_vSaveWaypoint(&pWaypoints[i], (U16)i, TRUE);
    }
    s_bRewriteTable = false;
}
