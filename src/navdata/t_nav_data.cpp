#include "navdata/t_nav_data.h"
#include "navdata/t_nav_data_internal.h"
#include "kernel/l_seam.h"

#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "core/h_database.h"

#include "core/h_items.h"
#include "core/u_lang_texts.h"
#include "core/u_language.h"
#include "core/u_layer_ids.h"
#include "core/u_wstring.h"
#include "graphics/g_truetype.h"
#include "kernel/h_memory.h"
#include "kernel/l_log.h"
#include "kernel/l_mutex.h"
#include "kernel/l_sema.h"
#include "navdata/t_nav_group_data.h"
#include "navdata/t_nav_nvram_movinand.h"
#include "navdata/t_nav_twr.h"
#include "navdata/u_nav_track.h"
#include "platform/p_ids.h"
#include "platform/p_mount.h"
#include "platform/u_file.h"
#include "position/u_storelink.h"
#include "ui/t_messagebox.h"
#include "ui/u_dialog.h"
#include "ui/u_keyboard.h"
#include "ui/u_view.h"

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

// ------------------------------------------------------------ record stream

namespace {

void swap16(U8* p)
{
    U8 t = p[0];
    p[0] = p[1];
    p[1] = t;
}
void swap32(U8* p)
{
    U8 t = p[0];
    p[0] = p[3];
    p[3] = t;
    t = p[1];
    p[1] = p[2];
    p[2] = t;
}
U16 be16(const U8* p) { return (U16)((p[0] << 8) | p[1]); }
void putBe16(U8* p, U16 v)
{
    p[0] = (U8)(v >> 8);
    p[1] = (U8)v;
}

// Turns the little-endian file layout of a slot into stream order, or back
// (the swaps are their own inverse).
void swapSlot(U8* b, U8 status)
{
    if (status == WPT_STATUS_FREE)
        return;
    if (status == WPT_STATUS_GROUP_BODY) {
        for (int i = 0; i < 13; i++)
            swap16(b + 2 + 2 * i);
        return;
    }
    swap16(b + 2);
    swap32(b + 4);
    if (status == WPT_STATUS_GROUP_HEADER) {
        for (int i = 0; i < 4; i++)
            swap16(b + 8 + 2 * i);
    } else {
        swap32(b + 8);
        swap32(b + 12);
    }
}

void swapRouteFixed(U8* b)
{
    swap32(b);
    swap32(b + 4);
}

void swapTrackHeader(U8* b)
{
    swap16(b);
    swap16(b + 2);
    swap32(b + 4);
    for (int i = 0; i < 8; i++)
        swap32(b + 8 + 4 * i);
}

void swapTrackDeltas(U8* b, U32 n)
{
    U8* p = b + NAV_TRACK_HEADER_BYTES;
    for (U32 i = 0; i < n && i < TRACK_DELTA_COUNT; i++, p += 6) {
        swap16(p);
        swap16(p + 2);
        swap16(p + 4);
    }
}

} // namespace

void T_NAV_DATA_vEncodeHeader(const NAV_DATA_STRUCTURE_HEADER* h, U8 out[NAV_REC_HEADER_BYTES])
{
    out[0] = h->u8Type;
    out[1] = h->u8Version;
    putBe16(out + 2, h->u16Size);
    putBe16(out + 4, h->u16Index);
    out[6] = out[7] = 0;
}

void T_NAV_DATA_vDecodeHeader(const U8 in[NAV_REC_HEADER_BYTES], NAV_DATA_STRUCTURE_HEADER* h)
{
    h->u8Type = in[0];
    h->u8Version = in[1];
    h->u16Size = be16(in + 2);
    h->u16Index = be16(in + 4);
    h->u16Reserved = (U16)(in[6] | (in[7] << 8));
}

void T_NAV_DATA_vEncodeSlot(const WAYPOINT* pSlot, U8 out[NAV_WAYPOINT_BYTES])
{
    T_NAV_DATA_vPackSlot(pSlot, out);
    swapSlot(out, pSlot->u8Status);
}

void T_NAV_DATA_vDecodeSlot(const U8 in[NAV_WAYPOINT_BYTES], WAYPOINT* pSlot)
{
    U8 b[NAV_WAYPOINT_BYTES];
    memcpy(b, in, sizeof b);
    swapSlot(b, b[0] & 0x3F);
    T_NAV_DATA_vUnpackSlot(b, pSlot);
}

void T_NAV_DATA_vEncodeRoute(const ROUTE* pRoute, U8 out[NAV_ROUTE_BYTES])
{
    T_NAV_DATA_vPackRoute(pRoute, out);
    U32 n = pRoute->nCount < NAV_MAX_ROUTE_POINTS ? pRoute->nCount : NAV_MAX_ROUTE_POINTS;
    swapRouteFixed(out);
    for (U32 i = 0; i < n; i++)
        swap16(out + 28 + 2 * i);
}

void T_NAV_DATA_vDecodeRoute(const U8 in[NAV_ROUTE_BYTES], ROUTE* pRoute)
{
    U8 b[NAV_ROUTE_BYTES];
    memcpy(b, in, sizeof b);
    swapRouteFixed(b);
    // The count that limits the swap is read once it is in host order.
    U32 n = get32(b) & 0x3FFFFFFF;
    if (n > NAV_MAX_ROUTE_POINTS)
        n = NAV_MAX_ROUTE_POINTS;
    for (U32 i = 0; i < n; i++)
        swap16(b + 28 + 2 * i);
    T_NAV_DATA_vUnpackRoute(b, pRoute);
}

void T_NAV_DATA_vEncodeTrack(const TRACK* pTrack, U8* out)
{
    T_NAV_DATA_vPackTrack(pTrack, out);
    swapTrackHeader(out);
    swapTrackDeltas(out, pTrack->sHeader.u16Count);
}

namespace {

void putBe32(U8* p, U32 v)
{
    putBe16(p, (U16)(v >> 16));
    putBe16(p + 2, (U16)v);
}

// One number of a record turned in place, from the host's order to the
// stream's or back. Only fields without bit fields are turned so.
template <class T>
void turn(U8* p, bool toHost)
{
    T v = 0;
    if (toHost) {
        for (size_t k = 0; k < sizeof v; k++)
            v = (T)(v << 8 | p[k]);
        memcpy(p, &v, sizeof v);
    } else {
        memcpy(&v, p, sizeof v);
        for (size_t k = sizeof v; k-- > 0; v = (T)(v >> 8))
            p[k] = (U8)v;
    }
}
void turn16(U8* p, bool toHost) { turn<U16>(p, toHost); }
void turn32(U8* p, bool toHost) { turn<U32>(p, toHost); }

// A number as the host holds it, wherever it lies.
template <class T>
T host(const U8* p)
{
    T v;
    memcpy(&v, p, sizeof v);
    return v;
}

// Slots and routes hold bit fields: they go through their encoders.
template <class REC, void (*DECODE)(const U8*, REC*), void (*ENCODE)(const REC*, U8*)>
void turnByCodec(U8* b, bool toHost)
{
    REC r;
    if (toHost) {
        DECODE(b, &r);
        memcpy(b, &r, sizeof r);
    } else {
        memcpy(&r, b, sizeof r);
        ENCODE(&r, b);
    }
}
void turnSlot(U8* b, bool toHost) { turnByCodec<WAYPOINT, T_NAV_DATA_vDecodeSlot, T_NAV_DATA_vEncodeSlot>(b, toHost); }
void turnRoute(U8* b, bool toHost) { turnByCodec<ROUTE, T_NAV_DATA_vDecodeRoute, T_NAV_DATA_vEncodeRoute>(b, toHost); }

// Deltas past the count travel as they lie.
void turnTrack(U8* b, bool toHost)
{
    TRACK_HEADER h;
    U8 packed[NAV_TRACK_HEADER_BYTES];
    if (toHost) {
        memcpy(packed, b, sizeof packed);
        swapTrackHeader(packed);
        T_NAV_DATA_vUnpackTrackHeader(packed, &h);
        memcpy(b, &h, sizeof h);
    } else {
        memcpy(&h, b, sizeof h);
        T_NAV_DATA_vPackTrackHeader(&h, b);
        swapTrackHeader(b);
    }
    U8* d = b + NAV_TRACK_HEADER_BYTES;
    for (U32 i = 0; i < h.u16Count && i < TRACK_DELTA_COUNT; i++, d += 6) {
        turn16(d, toHost);
        turn16(d + 2, toHost);
        turn16(d + 4, toHost);
    }
}

void turnOldRoute(U8* b, bool toHost)
{
    const U32 before = host<U32>(b) & 0x3FFFFFFF;
    turn32(b + offsetof(ROUTE_V1, u32First), toHost);
    turn32(b + offsetof(ROUTE_V1, u32DateTime), toHost);
    // The count that limits the loop, in host order.
    const U32 n = std::min<U32>(toHost ? host<U32>(b) & 0x3FFFFFFF : before, NAV_ROUTE_V1_POINTS);
    for (U32 i = 0; i < n; i++)
        turn16(b + offsetof(ROUTE_V1, anWaypoint) + 2 * i, toHost);
}

// An old ring of (x, y) pairs: the pairs in use, from its first delta on.
template <class OLD_TRACK>
void turnOldTrack(U8* b, bool toHost)
{
    constexpr U32 ring = sizeof(OLD_TRACK::aDelta) / sizeof(OLD_TRACK::aDelta[0]);
    U16 count = host<U16>(b + offsetof(OLD_TRACK, u16Count)), first = host<U16>(b + offsetof(OLD_TRACK, u16FirstDelta));
    turn16(b + offsetof(OLD_TRACK, u16Count), toHost);
    turn16(b + offsetof(OLD_TRACK, u16FirstDelta), toHost);
    turn32(b + offsetof(OLD_TRACK, u32DateTime), toHost);
    for (U32 k = 0; k < 4; k++)
        turn32(b + offsetof(OLD_TRACK, ptFirst) + 4 * k, toHost);
    if (toHost) {
        count = host<U16>(b + offsetof(OLD_TRACK, u16Count));
        first = host<U16>(b + offsetof(OLD_TRACK, u16FirstDelta));
    }
    const U32 n = std::min<U32>(count, ring);
    for (U32 i = 0; i < n; i++) {
        U8* d = b + offsetof(OLD_TRACK, aDelta) + 4 * (first < ring ? (first + i) % ring : i);
        turn16(d, toHost);
        turn16(d + 2, toHost);
    }
}

// A record body of a type and version turned in place; false, nothing
// turned, for a kind no record has.
bool turnBody(U8* b, U8 type, U8 version, bool toHost)
{
    switch (type) {
    case NAV_REC_SLOT: {
        const U8 st = b[0] & 0x3F;
        if (version > NAV_REC_VERSION && st != WPT_STATUS_GROUP_HEADER && st != WPT_STATUS_GROUP_BODY)
            return false;
        turnSlot(b, toHost);
        return true;
    }
    case NAV_REC_ROUTE:
        if (version == NAV_REC_VERSION)
            turnRoute(b, toHost);
        else if (version == 1 || version == 2)
            turnOldRoute(b, toHost);
        else
            return false;
        return true;
    case NAV_REC_TRACK:
        if (version == NAV_REC_VERSION)
            turnTrack(b, toHost);
        else if (version == 2)
            turnOldTrack<TRACK_V2>(b, toHost);
        else if (version == 1)
            turnOldTrack<TRACK_V1>(b, toHost);
        else
            return false;
        return true;
    default:
        return false;
    }
}

// The kinds of a bare version-3 body.
void turnKind(U8 kind, U8* b, bool toHost)
{
    switch (kind) {
    case NAV_REC_TRACK:
        turnTrack(b, toHost);
        break;
    case NAV_REC_SLOT:
    case WPT_STATUS_GROUP_HEADER:
    case WPT_STATUS_GROUP_BODY:
        turnSlot(b, toHost);
        break;
    case NAV_REC_ROUTE:
        turnRoute(b, toHost);
        break;
    default:
        break;
    }
}

} // namespace

void T_NAV_DATA_vDecodeTrack(const U8* in, TRACK* pTrack)
{
    memcpy(pTrack, in, NAV_TRACK_BYTES);
    turnTrack(reinterpret_cast<U8*>(pTrack), true);
}

// The header's size and index are turned; its reserved word never is.
void T_NAV_DATA_vHostToBigEndian(void* pSource)
{
    if (pSource == NULL)
        return;
    U8* rec = static_cast<U8*>(pSource);
    NAV_DATA_STRUCTURE_HEADER h;
    memcpy(&h, rec, sizeof h);
    if (!turnBody(rec + NAV_REC_HEADER_BYTES, h.u8Type, h.u8Version, false))
        h.u8Type = 0;
    rec[0] = h.u8Type;
    rec[1] = h.u8Version;
    putBe16(rec + 2, h.u16Size);
    putBe16(rec + 4, h.u16Index);
}

void T_NAV_DATA_vBigEndianToHost(void* pHeader, void* pSource)
{
    if (pHeader == NULL || pSource == NULL)
        return;
    U8* hb = static_cast<U8*>(pHeader);
    NAV_DATA_STRUCTURE_HEADER h;
    T_NAV_DATA_vDecodeHeader(hb, &h);
    memcpy(&h.u16Reserved, hb + 6, sizeof h.u16Reserved);
    if (!turnBody(static_cast<U8*>(pSource), h.u8Type, h.u8Version, true))
        h.u8Type = 0;
    memcpy(hb, &h, sizeof h);
}

void T_NAV_DATA_vGNDHostToBigEndian(U8 DataType, void* pSource)
{
    if (pSource != NULL)
        turnKind(DataType, static_cast<U8*>(pSource), false);
}

void T_NAV_DATA_vGNDBigEndianToHost(U8 /*dataVersion*/, U8 dataType, void* pSource)
{
    if (pSource != NULL)
        turnKind(dataType, static_cast<U8*>(pSource), true);
}

namespace {

// An old ring unrolled into a version-3 track from its first delta, depths
// 0; the bounding box grows with the running point. false when the first
// delta lies outside the ring.
template <class OLD_TRACK>
bool convertOldTrack(const U8* body, TRACK* t)
{
    constexpr U32 ring = sizeof(OLD_TRACK::aDelta) / sizeof(OLD_TRACK::aDelta[0]);
    const U16 first = host<U16>(body + offsetof(OLD_TRACK, u16FirstDelta));
    if (first >= ring)
        return false;
    memset(t, 0, sizeof *t);
    TRACK_HEADER& h = t->sHeader;
    h.u16Count = (U16)std::min<U32>(host<U16>(body + offsetof(OLD_TRACK, u16Count)), ring + 1);
    h.u16FirstDelta = 0;
    h.u32DateTime = host<U32>(body + offsetof(OLD_TRACK, u32DateTime));
    memcpy(&h.ptFirst, body + offsetof(OLD_TRACK, ptFirst), sizeof h.ptFirst);
    memcpy(&h.ptLast, body + offsetof(OLD_TRACK, ptLast), sizeof h.ptLast);
    memcpy(h.sName, body + offsetof(OLD_TRACK, sName), sizeof h.sName);
    h.ptLowerLeft = h.ptUpperRight = h.ptFirst;
    POINT run = h.ptFirst;
    const U32 n = std::min<U32>(h.u16Count, ring);
    for (U32 i = 0; i < n; i++) {
        TRACK_DELTA_PAIR d;
        memcpy(&d, body + offsetof(OLD_TRACK, aDelta) + sizeof d * ((first + i) % ring), sizeof d);
        t->aDelta[i].x = d.x;
        t->aDelta[i].y = d.y;
        run.x = U_NAV_s32WrapX((S64)run.x + d.x);
        run.y = U_NAV_s32ClampY((S64)run.y + d.y);
        h.ptLowerLeft.x = std::min(h.ptLowerLeft.x, run.x);
        h.ptLowerLeft.y = std::min(h.ptLowerLeft.y, run.y);
        h.ptUpperRight.x = std::max(h.ptUpperRight.x, run.x);
        h.ptUpperRight.y = std::max(h.ptUpperRight.y, run.y);
    }
    return true;
}

} // namespace

int T_NAV_DATA_nConvertRecord(NAV_DATA_STRUCTURE_HEADER* pDestHeader, void* pDestData, const void* pSource)
{
    if (pDestData == NULL || pSource == NULL)
        return 0;
    NAV_DATA_STRUCTURE_HEADER h;
    memcpy(&h, pSource, sizeof h);
    const U8* body = static_cast<const U8*>(pSource) + NAV_REC_HEADER_BYTES;
    int n = 0;
    U16 size = 0;
    if (h.u8Type == NAV_REC_SLOT && (h.u8Version == 2 || h.u8Version == NAV_REC_VERSION)) {
        WAYPOINT w;
        memcpy(&w, body, sizeof w);
        // Version 2 had the position-hold mark as icon 31.
        if (h.u8Version == 2 && w.u8Status != WPT_STATUS_GROUP_HEADER && w.u8Status != WPT_STATUS_GROUP_BODY &&
            w.u8Icon == 31 && w.sName[0] == 'F' && w.sName[1] == 'X')
            w.u8Icon = ROVEO_STAYFIX_ICON;
        memcpy(pDestData, &w, sizeof w);
        n = sizeof w, size = NAV_REC_SLOT_BYTES;
    } else if (h.u8Type == NAV_REC_ROUTE && h.u8Version == NAV_REC_VERSION) {
        memmove(pDestData, body, sizeof(ROUTE));
        n = sizeof(ROUTE), size = NAV_REC_ROUTE_BYTES;
    } else if (h.u8Type == NAV_REC_ROUTE && (h.u8Version == 1 || h.u8Version == 2)) {
        ROUTE_V1 o;
        memcpy(&o, body, sizeof o);
        ROUTE* r = static_cast<ROUTE*>(pDestData);
        const U32 count = o.u32First & 0x3FFFFFFF;
        if (count <= NAV_ROUTE_V1_POINTS) {
            const U32 hide = r->bHide, notShared = r->bRtNotShared;
            memset(r, 0, sizeof *r);
            r->nCount = count;
            r->bHide = hide & 1;
            r->bRtNotShared = notShared & 1;
            r->u32DateTime = o.u32DateTime;
            for (U32 i = 0; i < count; i++)
                r->anWaypoint[i] = o.anWaypoint[i];
            memcpy(r->sName, o.sName, sizeof r->sName);
            n = sizeof *r, size = NAV_REC_ROUTE_BYTES;
        }
    } else if (h.u8Type == NAV_REC_TRACK && h.u8Version == NAV_REC_VERSION) {
        memmove(pDestData, body, sizeof(TRACK));
        n = sizeof(TRACK);
    } else if (h.u8Type == NAV_REC_TRACK && h.u8Version == 2) {
        n = convertOldTrack<TRACK_V2>(body, static_cast<TRACK*>(pDestData)) ? (int)sizeof(TRACK) : 0;
    } else if (h.u8Type == NAV_REC_TRACK && h.u8Version == 1) {
        n = convertOldTrack<TRACK_V1>(body, static_cast<TRACK*>(pDestData)) ? (int)sizeof(TRACK) : 0;
    }
    if (pDestHeader != NULL)
        *pDestHeader = NAV_DATA_STRUCTURE_HEADER{h.u8Type, (U8)(n != 0 ? NAV_REC_VERSION : 0), size, h.u16Index, 0};
    return n;
}

BOOLEAN T_NAV_DATA_bTrackCompareEX(const TRACK_HEADER* a, const TRACK_HEADER* b)
{
    if (a == NULL || b == NULL)
        return FALSE;
    return a->ptFirst.x == b->ptFirst.x && a->ptFirst.y == b->ptFirst.y && a->ptLast.x == b->ptLast.x &&
                   a->ptLast.y == b->ptLast.y && a->ptLowerLeft.x == b->ptLowerLeft.x &&
                   a->ptLowerLeft.y == b->ptLowerLeft.y && a->ptUpperRight.x == b->ptUpperRight.x &&
                   a->ptUpperRight.y == b->ptUpperRight.y && a->u16Count == b->u16Count &&
                   a->u16FirstDelta == b->u16FirstDelta && a->u32DateTime == b->u32DateTime &&
                   U_WSTRING_s32w_strncmp(a->sName, b->sName, sizeof a->sName) == 0
               ? TRUE
               : FALSE;
}

BOOLEAN T_NAV_DATA_bTrackCompare(const TRACK* a, const TRACK* b)
{
    const TRACK_HEADER& x = a->sHeader;
    const TRACK_HEADER& y = b->sHeader;
    if (x.ptFirst.x != y.ptFirst.x || x.ptFirst.y != y.ptFirst.y || x.ptLast.x != y.ptLast.x ||
        x.ptLast.y != y.ptLast.y || x.ptLowerLeft.x != y.ptLowerLeft.x || x.ptLowerLeft.y != y.ptLowerLeft.y ||
        x.ptUpperRight.x != y.ptUpperRight.x || x.ptUpperRight.y != y.ptUpperRight.y || x.u16Count != y.u16Count ||
        x.u16FirstDelta != y.u16FirstDelta)
        return FALSE;
    for (U32 i = 0; i < x.u16Count && i < TRACK_DELTA_COUNT; i++)
        if (a->aDelta[i].x != b->aDelta[i].x || a->aDelta[i].y != b->aDelta[i].y ||
            a->aDelta[i].u16Depth != b->aDelta[i].u16Depth)
            return FALSE;
    return U_WSTRING_s32w_strncmp(x.sName, y.sName, sizeof x.sName) == 0 ? TRUE : FALSE;
}

// ---------------------------------------------------------------- producers

namespace tnavdata {
void* (*g_pfnStreamAlloc)(size_t nBytes) = NULL;
} // namespace tnavdata

namespace {

void* streamAlloc(size_t n) { return tnavdata::g_pfnStreamAlloc != NULL ? tnavdata::g_pfnStreamAlloc(n) : malloc(n); }

FILL_BUFFER_STATE s_eFillBufferState = FBS_DONE;
U32 s_nFillIndex = 0;
U8* s_pu8FillBuffer = NULL;
U32 s_nFillBufferPosition = 0;
U32 s_nFillBufferLength = 0;
bool s_bFillActive = false;
// The stream ended because a record could not be read: every later block
// asked for says so, until the next stream starts.
bool s_bFillFailed = false;

// The store's slots and routes as they stood when the first block was
// asked for. The stream is read from this copy, so the lock is held only
// while a block is made: a peer that is slow to start or to answer holds up
// neither the live track nor the navigation task, and the set it gets is
// still the store of one moment. Its memory is had when the stream starts.
struct FillSnapshot {
    WAYPOINT slot[NAV_MAX_WAYPOINTS];
    ROUTE route[NAV_MAX_ROUTES];
};
FillSnapshot* s_pFillSnapshot = NULL;
bool s_bSnapshotTaken = false;

enum class Source { Store, NoGroup, Image };

// A record in host order turned to stream order in buf: header, then body.
void putRecord(U8* buf, U8 type, U16 size, U32 index, const void* body, size_t n)
{
    const NAV_DATA_STRUCTURE_HEADER h{type, NAV_REC_VERSION, size, (U16)index, 0};
    memcpy(buf, &h, sizeof h);
    memcpy(buf + NAV_REC_HEADER_BYTES, body, n);
    T_NAV_DATA_vHostToBigEndian(buf);
}

// The next record of the stream, ready to be handed out.
void prepareRecord(U8 type, U16 size, U32 index, const void* body, size_t n)
{
    putRecord(s_pu8FillBuffer, type, size, index, body, n);
    s_nFillBufferPosition = 0;
    s_nFillBufferLength = (U32)(NAV_REC_HEADER_BYTES + n);
}

enum class Next { Ready, Done, Failed };

// The PC hears only the cancel; the log says which track stopped it.
void logUnreadTrack(U32 index, const TRACK_HEADER* h)
{
    if (U_WSTRING_bIsUnicodeLanguage())
        log_me("nav stream: track %u could not be read; the stream stops\n", (unsigned)index);
    else
        log_me("nav stream: track %u (%.*s) could not be read; the stream stops\n", (unsigned)index,
               (int)sizeof h->sName, h->sName);
}

// Prepares the next record of the stream. A track whose file cannot be read
// fails the stream: sent as the zeroed track it reads as, it would replace
// the PC's copy of the track with an empty one. The caller holds the lock.
Next nextRecord(Source src, const NAV_DATA_SPACE* pData)
{
    for (;;) {
        switch (s_eFillBufferState) {
        case FBS_TRACKS:
            if (s_nFillIndex >= NAV_MAX_TRACKS) {
                s_eFillBufferState = FBS_WAYPOINTS;
                s_nFillIndex = 0;
                break;
            }
            {
                // Tracks are read from their files one at a time, as they
                // stand when their turn comes.
                U32 i = s_nFillIndex++;
                const TRACK_HEADER* h = T_NAV_pGetTrackHeader(i);
                if (h->u16Count == 0)
                    break;
                BOOLEAN loaded = FALSE;
                const TRACK* t = T_NAV_NVRAM_pLoadTrackChecked(i, &loaded);
                if (loaded)
                    prepareRecord(NAV_REC_TRACK, 0, i, t, sizeof(TRACK));
                T_NAV_NVRAM_vReleaseTrack();
                if (!loaded) {
                    logUnreadTrack(i, h);
                    return Next::Failed;
                }
                return Next::Ready;
            }
        case FBS_WAYPOINTS: {
            U32 limit = src == Source::Image ? (pData ? pData->u16WaypointCount : 0) : NAV_MAX_WAYPOINTS;
            if (s_nFillIndex >= limit || s_nFillIndex >= NAV_MAX_WAYPOINTS) {
                s_eFillBufferState = FBS_ROUTES;
                s_nFillIndex = 0;
                break;
            }
            U32 i = s_nFillIndex++;
            WAYPOINT w = src == Source::Image ? pData->pWaypoint[i] : s_pFillSnapshot->slot[i];
            U8 st = w.u8Status;
            bool take = st == WPT_STATUS_STORED || st == WPT_STATUS_MOB;
            if (src != Source::NoGroup)
                take = take || st == WPT_STATUS_GROUP_HEADER || st == WPT_STATUS_GROUP_BODY;
            if (!take)
                break;
            if (src == Source::NoGroup) {
                w.bHide = 0;
                if (w.u8Icon > 30)
                    w.u8Icon = 0;
            }
            prepareRecord(NAV_REC_SLOT, NAV_REC_SLOT_BYTES, i, &w, sizeof w);
            return Next::Ready;
        }
        case FBS_ROUTES: {
            U32 limit = src == Source::Image ? (pData ? pData->u16RouteCount : 0) : NAV_MAX_ROUTES;
            if (s_nFillIndex >= limit || s_nFillIndex >= NAV_MAX_ROUTES) {
                s_eFillBufferState = FBS_DONE;
                break;
            }
            U32 i = s_nFillIndex++;
            const ROUTE* r = src == Source::Image ? &pData->pRoute[i] : &s_pFillSnapshot->route[i];
            if (r->nCount == 0 && r->u32DateTime == 0)
                break;
            prepareRecord(NAV_REC_ROUTE, NAV_REC_ROUTE_BYTES, i, r, sizeof *r);
            return Next::Ready;
        }
        case FBS_DONE:
        default:
            return Next::Done;
        }
    }
}

// The caller holds the lock.
void endStream()
{
    free(s_pu8FillBuffer);
    s_pu8FillBuffer = NULL;
    free(s_pFillSnapshot);
    s_pFillSnapshot = NULL;
    s_bSnapshotTaken = false;
    s_nFillBufferPosition = s_nFillBufferLength = 0;
    s_eFillBufferState = FBS_DONE;
    s_bFillActive = false;
}

void takeSnapshot()
{
    for (U32 i = 0; i < NAV_MAX_WAYPOINTS; i++)
        s_pFillSnapshot->slot[i] = *T_NAV_pGetWaypoint(i);
    for (U32 i = 0; i < NAV_MAX_ROUTES; i++)
        s_pFillSnapshot->route[i] = *T_NAV_pGetRoute(i);
    s_bSnapshotTaken = true;
}

// One block, made under the lock and let go of before it is handed out.
U32 fill(Source src, const NAV_DATA_SPACE* pData, U8* out)
{
    L_MUTEX_Scope<RES_NAV_DATA> lock;
    if (!s_bFillActive)
        return s_bFillFailed ? NAV_STREAM_FAILED : 0;
    if (out == NULL)
        return 0;
    // An image has no tracks of its own to stream.
    if (src == Source::Image && s_eFillBufferState == FBS_TRACKS)
        s_eFillBufferState = FBS_WAYPOINTS;
    if (src != Source::Image && !s_bSnapshotTaken) {
        // What the start could not read is not in the tables: a set without
        // it, taken for the whole store, would delete it where it is put back.
        if (!T_NAV_NVRAM_bReadWhole()) {
            log_me("nav stream: the store was not read whole at the start; the stream stops\n");
            endStream();
            s_bFillFailed = true;
            return NAV_STREAM_FAILED;
        }
        takeSnapshot();
    }
    U32 n = 0;
    while (n < NAV_STREAM_BLOCK) {
        if (s_nFillBufferPosition != s_nFillBufferLength) {
            U32 k = s_nFillBufferLength - s_nFillBufferPosition;
            if (k > NAV_STREAM_BLOCK - n)
                k = NAV_STREAM_BLOCK - n;
            memcpy(out + n, s_pu8FillBuffer + s_nFillBufferPosition, k);
            s_nFillBufferPosition += k;
            n += k;
            continue;
        }
        const Next next = nextRecord(src, pData);
        if (next == Next::Failed) {
            endStream();
            s_bFillFailed = true;
            return NAV_STREAM_FAILED;
        }
        if (next == Next::Done)
            break;
    }
    if (n == 0)
        endStream();
    return n;
}

} // namespace

// Nothing of the store is read or locked yet: a peer may take its time to
// ask for the first block. All the stream's memory is had here, so a stream
// that starts runs to its end or fails on a record it cannot read; 0 from a
// producer only ever means the whole stream was given.
BOOLEAN T_NAV_DATA_bFillBufferInitAt(FILL_BUFFER_STATE eState)
{
    L_MUTEX_Scope<RES_NAV_DATA> lock;
    if (s_bFillActive)
        return FALSE;
    U8* buf = static_cast<U8*>(streamAlloc(NAV_REC_TRACK_BYTES));
    FillSnapshot* snap = buf != NULL ? static_cast<FillSnapshot*>(streamAlloc(sizeof(FillSnapshot))) : NULL;
    if (snap == NULL) {
        free(buf);
        log_me("nav stream: no memory for the stream, not started\n");
        return FALSE;
    }
    s_bFillActive = true;
    s_bFillFailed = false;
    s_pu8FillBuffer = buf;
    s_pFillSnapshot = snap;
    s_bSnapshotTaken = false;
    s_eFillBufferState = eState;
    s_nFillIndex = 0;
    s_nFillBufferPosition = s_nFillBufferLength = 0;
    return TRUE;
}

BOOLEAN T_NAV_DATA_bFillBufferInit(void) { return T_NAV_DATA_bFillBufferInitAt(FBS_TRACKS); }
void T_NAV_DATA_vFillBufferInit(void) { T_NAV_DATA_bFillBufferInit(); }
void T_NAV_DATA_vFillBufferAbort(void)
{
    L_MUTEX_Scope<RES_NAV_DATA> lock;
    endStream();
}

U32 T_NAV_DATA_u32FillBufferSegment(U8* pu8Buffer, void* /*pParam*/) { return fill(Source::Store, NULL, pu8Buffer); }
U32 T_NAV_DATA_u32FillNoGroupBufferSegment(U8* pu8Buffer, void* /*pParam*/)
{
    return fill(Source::NoGroup, NULL, pu8Buffer);
}
U32 T_NAV_DATA_u32FillSelectedBufferSegment(const NAV_DATA_SPACE* pData, U8* pu8Buffer)
{
    return fill(Source::Image, pData, pu8Buffer);
}

// ---------------------------------------------------------------- card reader

namespace {

bool pointOk(const POINT& p) { return p.x >= -NAV_MAX_X_MM && p.x <= NAV_MAX_X_MM && p.y >= -NAV_MAX_Y_MM && p.y <= NAV_MAX_Y_MM; }

// Names are read with string functions later: always end them in their field.
void terminate(char* s, U32 n)
{
    s[n - 1] = 0;
    if (U_WSTRING_bIsUnicodeLanguage())
        s[n - 2] = 0;
}

bool slotOk(WAYPOINT* w)
{
    U8 st = w->u8Status;
    if (st == WPT_STATUS_STORED || st == WPT_STATUS_MOB) {
        if (w->u8Icon >= NAV_ICON_COUNT || !pointOk(w->pt))
            return false;
        terminate(w->sName, sizeof w->sName);
        return true;
    }
    if (st == WPT_STATUS_GROUP_HEADER) {
        terminate(reinterpret_cast<GROUP_HEADER*>(w)->sName, sizeof w->sName);
        return true;
    }
    return st == WPT_STATUS_GROUP_BODY;
}

bool trackHeaderOk(TRACK_HEADER* h)
{
    if (h->u16Count > TRACK_MAX_POINTS || h->u16FirstDelta >= TRACK_DELTA_COUNT)
        return false;
    if (!pointOk(h->ptFirst) || !pointOk(h->ptLast) || !pointOk(h->ptLowerLeft) || !pointOk(h->ptUpperRight))
        return false;
    terminate(h->sName, sizeof h->sName);
    return true;
}

// A record of the stream (total bytes at p) brought to host order in
// scratch and made a version-3 body at dest; 0 when it does not convert.
int convertStreamRecord(const U8* p, U32 total, U8* scratch, void* dest)
{
    memcpy(scratch, p, total);
    T_NAV_DATA_vBigEndianToHost(scratch, scratch + NAV_REC_HEADER_BYTES);
    return T_NAV_DATA_nConvertRecord(NULL, dest, scratch);
}

} // namespace

NAV_READ_RESULT T_NAV_DATA_eReadItem(const U8* p, U32 nBytes, U32 u32FileSize, NAV_CARD_RECORD* r, U32* pu32Used)
{
    *pu32Used = 0;
    if (nBytes < NAV_REC_HEADER_BYTES)
        return NAV_READ_END;
    NAV_DATA_STRUCTURE_HEADER h;
    T_NAV_DATA_vDecodeHeader(p, &h);
    if (h.u16Size != 0 && h.u16Size < NAV_REC_HEADER_BYTES)
        return NAV_READ_BAD;
    U32 total = h.u16Size != 0 ? h.u16Size : u32FileSize;
    if (total < NAV_REC_HEADER_BYTES || total > nBytes)
        return NAV_READ_BAD;
    const U8* body = p + NAV_REC_HEADER_BYTES;
    U32 bodyLen = total - NAV_REC_HEADER_BYTES;
    *pu32Used = total;
    r->header = h;
    r->header.u8Version = NAV_REC_VERSION;
    r->header.u16Reserved = 0;
    U8 scratch[NAV_REC_ROUTE_BYTES];
    if (h.u8Type == NAV_REC_SLOT && (h.u8Version == 3 || h.u8Version == 2) && bodyLen == NAV_WAYPOINT_BYTES) {
        convertStreamRecord(p, total, scratch, &r->slot);
        if (h.u16Index >= NAV_MAX_WAYPOINTS || !slotOk(&r->slot))
            return NAV_READ_SKIPPED;
        r->header.u16Size = NAV_REC_SLOT_BYTES;
        return NAV_READ_RECORD;
    }
    if (h.u8Type == NAV_REC_ROUTE && h.u8Version == 3 && bodyLen == NAV_ROUTE_BYTES) {
        convertStreamRecord(p, total, scratch, &r->route);
        if (h.u16Index >= NAV_MAX_ROUTES || r->route.nCount > NAV_MAX_ROUTE_POINTS)
            return NAV_READ_SKIPPED;
        terminate(r->route.sName, sizeof r->route.sName);
        return NAV_READ_RECORD;
    }
    if (h.u8Type == NAV_REC_TRACK && h.u8Version == 3 && h.u16Size == 0 && total == NAV_REC_TRACK_BYTES) {
        if (r->pTrack == NULL)
            return NAV_READ_SKIPPED;
        T_NAV_DATA_vDecodeTrack(body, r->pTrack);
        if (h.u16Index >= NAV_MAX_TRACKS || !trackHeaderOk(&r->pTrack->sHeader))
            return NAV_READ_SKIPPED;
        return NAV_READ_RECORD;
    }
    if (h.u8Type == NAV_REC_TRACK && h.u8Version == 2 && total == NAV_REC_TRACK_V2_BYTES) {
        U8* old = r->pTrack != NULL ? static_cast<U8*>(malloc(total)) : NULL;
        const bool ok = old != NULL && convertStreamRecord(p, total, old, r->pTrack) != 0;
        free(old);
        if (!ok || h.u16Index >= NAV_MAX_TRACKS || !trackHeaderOk(&r->pTrack->sHeader))
            return NAV_READ_SKIPPED;
        return NAV_READ_RECORD;
    }
    // A kind no unit of ours writes: nothing to take from it.
    if (h.u8Type == 4 && h.u8Version == 1 && bodyLen == 3072)
        return NAV_READ_SKIPPED;
    *pu32Used = 0;
    return NAV_READ_BAD;
}

NAV_DATA_STRUCTURE_HEADER* T_NAV_DATA_pheaderReadHeader(FILE* pFile)
{
    U8 b[NAV_REC_HEADER_BYTES];
    if (pFile == NULL || fread(b, 1, sizeof b, pFile) != sizeof b)
        return NULL;
    NAV_DATA_STRUCTURE_HEADER* h = static_cast<NAV_DATA_STRUCTURE_HEADER*>(malloc(sizeof *h));
    if (h != NULL)
        T_NAV_DATA_vDecodeHeader(b, h);
    return h;
}

void* T_NAV_DATA_pvReadItem(FILE* pFile, NAV_DATA_STRUCTURE_HEADER* pHeader)
{
    if (pFile == NULL || pHeader == NULL)
        return NULL;
    struct stat st;
    const long at = ftell(pFile);
    if (fstat(fileno(pFile), &st) != 0 || at < (long)NAV_REC_HEADER_BYTES || st.st_size < at ||
        (U64)st.st_size > UINT32_MAX)
        return NULL;
    const U32 fileSize = (U32)st.st_size;
    const U32 total = pHeader->u16Size != 0 ? pHeader->u16Size : fileSize;
    // No record of a kind we know is longer than a track.
    if (total < NAV_REC_HEADER_BYTES || total - NAV_REC_HEADER_BYTES > fileSize - (U32)at ||
        total > NAV_REC_TRACK_BYTES)
        return NULL;
    U8* rec = static_cast<U8*>(malloc(total));
    if (rec == NULL)
        return NULL;
    T_NAV_DATA_vEncodeHeader(pHeader, rec);
    if (fread(rec + NAV_REC_HEADER_BYTES, 1, total - NAV_REC_HEADER_BYTES, pFile) != total - NAV_REC_HEADER_BYTES) {
        free(rec);
        return NULL;
    }
    NAV_CARD_RECORD r;
    // Without memory for a track, it is read past as one not taken.
    r.pTrack = pHeader->u8Type == NAV_REC_TRACK ? static_cast<TRACK*>(malloc(sizeof(TRACK))) : NULL;
    U32 used = 0;
    void* body = NULL;
    switch (T_NAV_DATA_eReadItem(rec, total, fileSize, &r, &used)) {
    case NAV_READ_RECORD:
        *pHeader = r.header;
        if (r.header.u8Type == NAV_REC_TRACK) {
            body = r.pTrack;
            r.pTrack = NULL;
        } else {
            // The record's own bytes are room enough for its body.
            if (r.header.u8Type == NAV_REC_SLOT)
                memcpy(rec, &r.slot, sizeof r.slot);
            else
                memcpy(rec, &r.route, sizeof r.route);
            body = rec;
            rec = NULL;
        }
        break;
    case NAV_READ_SKIPPED:
        pHeader->u8Type = 0;
        body = rec;
        rec = NULL;
        break;
    default:
        break;
    }
    free(r.pTrack);
    free(rec);
    return body;
}

// One received record into the store at its index, its file written even
// in the point-of-sale demonstration. Bounded and checked as a card record.
BOOLEAN T_NAV_vConvertAndSaveItem(const U8* pRecord, U32 nBytes)
{
    if (pRecord == NULL)
        return FALSE;
    NAV_DATA_STRUCTURE_HEADER h;
    if (nBytes < NAV_REC_HEADER_BYTES)
        return FALSE;
    T_NAV_DATA_vDecodeHeader(pRecord, &h);
    L_MUTEX_LockWait(RES_NAV_DATA);
    NAV_CARD_RECORD r;
    r.pTrack = NULL;
    U32 used = 0;
    BOOLEAN stored = FALSE;
    if (h.u8Type == NAV_REC_TRACK) {
        // The shared track buffer (mutex 38, after mutex 9) takes the record.
        if (h.u16Index < NAV_MAX_TRACKS) {
            r.pTrack = T_NAV_NVRAM_pLoadTrack(h.u16Index);
            if (T_NAV_DATA_eReadItem(pRecord, nBytes, nBytes, &r, &used) == NAV_READ_RECORD)
                stored = T_NAV_bStoreTrackRecord(r.header.u16Index, r.pTrack, TRUE);
            T_NAV_NVRAM_vReleaseTrack();
        }
    } else if (T_NAV_DATA_eReadItem(pRecord, nBytes, nBytes, &r, &used) == NAV_READ_RECORD) {
        if (r.header.u8Type == NAV_REC_SLOT)
            stored = T_NAV_bStoreSlotRecord(r.header.u16Index, &r.slot, TRUE);
        else if (r.header.u8Type == NAV_REC_ROUTE)
            stored = T_NAV_vRouteStore(r.header.u16Index, &r.route, TRUE, FALSE);
    }
    L_MUTEX_Unlock(RES_NAV_DATA);
    return stored;
}

// ---------------------------------------------------------------- shared-data exchange

namespace {

// Slots and routes of the shared ranges: up to the highest shared marks.
U32 sharedSlotCount() { return (U32)std::clamp<S32>(T_NAV_s16GetMaxShareWaypointIndex() + 1, 0, NAV_MAX_WAYPOINTS); }
U32 sharedRouteCount() { return (U32)std::clamp<S32>(T_NAV_s16GetMaxShareRouteIndex() + 1, 0, NAV_MAX_ROUTES); }

bool notSharedSlot(const WAYPOINT& w) { return w.u8Status != WPT_STATUS_FREE && w.bWpNotShared; }
bool notSharedRoute(const ROUTE& r) { return T_NAV_bRouteUsed(&r) && r.bRtNotShared; }

// A record as the store holds it; with bShared, an item the user keeps to
// this unit is a free record, so it never leaves the unit in a shared part.
void encodeSlot(U32 i, bool bShared, U8* p)
{
    const WAYPOINT* w = T_NAV_pGetWaypointEX(NULL, i);
    static const WAYPOINT kFree{};
    T_NAV_DATA_vEncodeSlot(bShared && notSharedSlot(*w) ? &kFree : w, p);
}

void encodeRoute(U32 i, bool bShared, U8* p)
{
    const ROUTE* r = T_NAV_pGetRouteEX(NULL, i);
    static const ROUTE kFree{};
    T_NAV_DATA_vEncodeRoute(bShared && notSharedRoute(*r) ? &kFree : r, p);
}

U32 hashStore(U32 nSlots, U32 nRoutes, bool bShared)
{
    uLong crc = crc32(0L, Z_NULL, 0);
    U8 b[NAV_ROUTE_BYTES];
    for (U32 i = 0; i < nSlots; i++) {
        encodeSlot(i, bShared, b);
        crc = crc32(crc, b, NAV_WAYPOINT_BYTES);
    }
    for (U32 i = 0; i < nRoutes; i++) {
        encodeRoute(i, bShared, b);
        crc = crc32(crc, b, NAV_ROUTE_BYTES);
    }
    return (U32)crc;
}

U8* writeSharedBuffer(U8* pBuffer)
{
    if (pBuffer == NULL)
        return NULL;
    const U32 nSlots = sharedSlotCount(), nRoutes = sharedRouteCount();
    U8* p = pBuffer + NAV_SHARED_HEAD_BYTES;
    for (U32 i = 0; i < nSlots; i++, p += NAV_WAYPOINT_BYTES)
        encodeSlot(i, true, p);
    for (U32 i = 0; i < nRoutes; i++, p += NAV_ROUTE_BYTES)
        encodeRoute(i, true, p);
    putBe32(pBuffer, T_NAV_u32HashAllSharedNavDataInBuffer(pBuffer + NAV_SHARED_HEAD_BYTES));
    putBe16(pBuffer + 4, (U16)nSlots);
    putBe16(pBuffer + 6, (U16)nRoutes);
    memset(pBuffer + 8, 0, 4);
    return p;
}

bool exchangeSlotOk(WAYPOINT* w) { return w->u8Status == WPT_STATUS_FREE || slotOk(w); }

void putSlot(U32 i, const WAYPOINT* w)
{
    if (w->u8Status == WPT_STATUS_FREE)
        T_NAV_vDeleteGpWpSlot(i);
    else
        T_NAV_bStoreSlotRecord(i, w, FALSE);
}

void putRoute(U32 i, const ROUTE* r)
{
    if (T_NAV_bRouteUsed(r))
        T_NAV_vRouteStore(i, r, FALSE, FALSE);
    else
        T_NAV_vDeleteRouteSlot(i);
}

// The shared part of the store becomes the given slots and routes, from 0
// up; what lay beyond them up to the old highest shared marks goes. Items
// not shared, on either side, belong to no shared part: the store's stay as
// they are, the given ones are not taken. The change is all or nothing, in
// flash across a power cut and in memory when flash refuses it. The caller
// holds the lock.
bool replaceSharedPart(const WAYPOINT* pSlots, U32 nSlots, const ROUTE* pRoutes, U32 nRoutes)
{
    const U32 oldSlots = sharedSlotCount(), oldRoutes = sharedRouteCount();
    if (!T_NAV_TWR_bBeginBatch())
        return false;
    for (U32 i = 0; i < std::max(nSlots, oldSlots); i++) {
        if (notSharedSlot(*T_NAV_pGetWaypoint(i)))
            continue;
        if (i < nSlots && !notSharedSlot(pSlots[i]))
            putSlot(i, &pSlots[i]);
        else
            T_NAV_vDeleteGpWpSlot(i);
    }
    for (U32 i = 0; i < std::max(nRoutes, oldRoutes); i++) {
        if (notSharedRoute(*T_NAV_pGetRoute(i)))
            continue;
        if (i < nRoutes && !notSharedRoute(pRoutes[i]))
            putRoute(i, &pRoutes[i]);
        else
            T_NAV_vDeleteRouteSlot(i);
    }
    const bool ok = T_NAV_TWR_bEndBatch() != FALSE;
    if (ok) {
        T_NAV_TWR_vStatisticWaypointStore(TRUE);
        T_NAV_TWR_vStatisticRouteStore(TRUE);
        T_NAV_TWR_vDeclutterWaypointsScan(DCLTR_TABLE_BOTH);
    }
    return ok;
}

// The shared part put aside by a backup.
WAYPOINT* s_pWaypointsBackup = NULL;
ROUTE* s_pRoutesBackup = NULL;
U32 s_cntWaypointsBackup = 0;
U32 s_cntRoutesBackup = 0;
bool s_bWaypointsRoutesBackuped = false;

void freeBackup()
{
    free(s_pWaypointsBackup);
    free(s_pRoutesBackup);
    s_pWaypointsBackup = NULL;
    s_pRoutesBackup = NULL;
    s_cntWaypointsBackup = s_cntRoutesBackup = 0;
    s_bWaypointsRoutesBackuped = false;
}

} // namespace

U32 T_NAV_u32HashAllSharedNavData(void)
{
    L_MUTEX_Scope<RES_NAV_DATA> lock;
    return hashStore(sharedSlotCount(), sharedRouteCount(), true);
}

U32 T_NAV_u32HashAllNavData(void)
{
    L_MUTEX_Scope<RES_NAV_DATA> lock;
    return hashStore(NAV_MAX_WAYPOINTS, NAV_MAX_ROUTES, false);
}

U32 T_NAV_u32HashAllSharedNavDataInBuffer(const U8* pRecords)
{
    if (pRecords == NULL)
        return 0;
    const U32 bytes = sharedSlotCount() * NAV_WAYPOINT_BYTES + sharedRouteCount() * NAV_ROUTE_BYTES;
    return (U32)crc32(crc32(0L, Z_NULL, 0), pRecords, bytes);
}

U8* T_NAV_pGetGroupNavData(U8* pBuffer) { return writeSharedBuffer(pBuffer); }

U8* T_NAV_pBufferSendSyncedGroupNavDataBack(U8* pBuffer)
{
    L_MUTEX_Scope<RES_NAV_DATA> lock;
    return writeSharedBuffer(pBuffer);
}

U8* T_NAV_pBufferSendSyncedGroupNavDataToQuorvane(U8* pBuffer)
{
    L_MUTEX_Scope<RES_NAV_DATA> lock;
    return writeSharedBuffer(pBuffer);
}

BOOLEAN T_NAV_vStoreAllSyncedGroupNavDataReceived(const U8* pWaypoints, U32 nWaypoints, const U8* pRoutes,
                                                  U32 nRoutes)
{
    if ((nWaypoints > 0 && pWaypoints == NULL) || (nRoutes > 0 && pRoutes == NULL))
        return FALSE;
    L_MUTEX_Scope<RES_NAV_DATA> lock;
    // Received records stay inside the shared range, and every one must read
    // as a record of ours before the store takes any of them.
    if (nWaypoints > (U32)T_NAV_s16GetMinLockWaypointIndex() || nRoutes > (U32)T_NAV_s16GetMinLockRouteIndex()) {
        log_me("shared nav data refused: %u slots, %u routes reach the not-shared range\n", (unsigned)nWaypoints,
               (unsigned)nRoutes);
        return FALSE;
    }
    std::vector<WAYPOINT> slots(nWaypoints);
    std::vector<ROUTE> routes(nRoutes);
    for (U32 i = 0; i < nWaypoints; i++) {
        T_NAV_DATA_vDecodeSlot(pWaypoints + i * NAV_WAYPOINT_BYTES, &slots[i]);
        if (!exchangeSlotOk(&slots[i])) {
            log_me("shared nav data refused: slot %u does not read\n", (unsigned)i);
            return FALSE;
        }
    }
    for (U32 i = 0; i < nRoutes; i++) {
        T_NAV_DATA_vDecodeRoute(pRoutes + i * NAV_ROUTE_BYTES, &routes[i]);
        if (routes[i].nCount > NAV_MAX_ROUTE_POINTS) {
            log_me("shared nav data refused: route %u does not read\n", (unsigned)i);
            return FALSE;
        }
        terminate(routes[i].sName, sizeof routes[i].sName);
    }
    return replaceSharedPart(slots.data(), nWaypoints, routes.data(), nRoutes) ? TRUE : FALSE;
}

BOOLEAN T_NAV_bReplaceSharedNavDataSpace(const NAV_DATA_SPACE* pImage)
{
    if (pImage == NULL || (pImage->u16WaypointCount > 0 && pImage->pWaypoint == NULL) ||
        (pImage->u16RouteCount > 0 && pImage->pRoute == NULL))
        return FALSE;
    L_MUTEX_Scope<RES_NAV_DATA> lock;
    if (pImage->u16WaypointCount >= T_NAV_s16GetMinLockWaypointIndex() ||
        pImage->u16RouteCount >= T_NAV_s16GetMinLockRouteIndex())
        return FALSE;
    return replaceSharedPart(pImage->pWaypoint, pImage->u16WaypointCount, pImage->pRoute, pImage->u16RouteCount)
               ? TRUE
               : FALSE;
}

void T_NAV_vSaveGpWpSlot(U32 nIndex, const U8* pRecord)
{
    if (nIndex >= NAV_MAX_WAYPOINTS || pRecord == NULL)
        return;
    WAYPOINT w;
    T_NAV_DATA_vDecodeSlot(pRecord, &w);
    if (!exchangeSlotOk(&w))
        return;
    L_MUTEX_Scope<RES_NAV_DATA> lock;
    putSlot(nIndex, &w);
}

void T_NAV_vSaveRouteSlot(U32 nIndex, const U8* pRecord)
{
    if (nIndex >= NAV_MAX_ROUTES || pRecord == NULL)
        return;
    ROUTE r;
    T_NAV_DATA_vDecodeRoute(pRecord, &r);
    if (r.nCount > NAV_MAX_ROUTE_POINTS)
        return;
    terminate(r.sName, sizeof r.sName);
    L_MUTEX_Scope<RES_NAV_DATA> lock;
    putRoute(nIndex, &r);
}

void T_NAV_vDeleteRouteSlot(U32 nIndex) { T_NAV_bDeleteRoute(nIndex, FALSE); }

BOOLEAN T_NAV_bBackupAllWaypointsRoutes(void)
{
    L_MUTEX_Scope<RES_NAV_DATA> lock;
    if (s_bWaypointsRoutesBackuped)
        return FALSE;
    const U32 nSlots = sharedSlotCount(), nRoutes = sharedRouteCount();
    s_pWaypointsBackup = static_cast<WAYPOINT*>(malloc(std::max<U32>(nSlots, 1) * sizeof(WAYPOINT)));
    s_pRoutesBackup = static_cast<ROUTE*>(malloc(std::max<U32>(nRoutes, 1) * sizeof(ROUTE)));
    if (s_pWaypointsBackup == NULL || s_pRoutesBackup == NULL) {
        freeBackup();
        return FALSE;
    }
    for (U32 i = 0; i < nSlots; i++)
        s_pWaypointsBackup[i] = *T_NAV_pGetWaypointEX(NULL, i);
    for (U32 i = 0; i < nRoutes; i++)
        s_pRoutesBackup[i] = *T_NAV_pGetRouteEX(NULL, i);
    s_cntWaypointsBackup = nSlots;
    s_cntRoutesBackup = nRoutes;
    s_bWaypointsRoutesBackuped = true;
    return TRUE;
}

BOOLEAN T_NAV_bRestoreAllWaypointsRoutes(void)
{
    L_MUTEX_Scope<RES_NAV_DATA> lock;
    if (!s_bWaypointsRoutesBackuped)
        return FALSE;
    // The backup stays for another try until the store holds it again.
    if (!replaceSharedPart(s_pWaypointsBackup, s_cntWaypointsBackup, s_pRoutesBackup, s_cntRoutesBackup))
        return FALSE;
    freeBackup();
    return TRUE;
}

// ---------------------------------------------------------------- PC-link receive

namespace {

constexpr U8 kPad = 0x1A;
constexpr U32 kRecTrackV1Bytes = NAV_REC_HEADER_BYTES + sizeof(TRACK_V1);
constexpr U32 kRecRouteOldBytes = NAV_REC_HEADER_BYTES + sizeof(ROUTE_V1);

// A whole set collected aside; the store sees it only once it is complete
// and sound.
struct ReceiveSet {
    WAYPOINT slot[NAV_MAX_WAYPOINTS];
    bool haveSlot[NAV_MAX_WAYPOINTS];
    ROUTE route[NAV_MAX_ROUTES];
    bool haveRoute[NAV_MAX_ROUTES];
    TRACK* track[NAV_MAX_TRACKS];
    bool haveTrack[NAV_MAX_TRACKS];
    U8 rec[NAV_REC_TRACK_BYTES]; // the record being collected
    U32 have;                    // its bytes so far
    U32 length;                  // its length once its header is in, else 0
    U32 records;                 // records taken so far
    bool padded;                 // the sender's padding met: nothing may follow
    const char* fault;           // the first fault, NULL while sound
};

ReceiveSet* s_pReceive = NULL;

void receiveFault(ReceiveSet* r, const char* why)
{
    if (r->fault == NULL)
        r->fault = why;
}

void freeReceive()
{
    if (s_pReceive == NULL)
        return;
    for (TRACK*& t : s_pReceive->track) {
        free(t);
        t = NULL;
    }
    free(s_pReceive);
    s_pReceive = NULL;
}

// Length of a record by its header; 0 for a kind, version or size that no
// sender writes.
U32 receiveLength(const U8* h)
{
    U8 type = h[0], version = h[1];
    U16 size = be16(h + 2);
    if (type == NAV_REC_SLOT && (version == 2 || version == 3))
        return size == NAV_REC_SLOT_BYTES ? size : 0;
    if (type == NAV_REC_ROUTE && version == 3)
        return size == NAV_REC_ROUTE_BYTES ? size : 0;
    if (type == NAV_REC_ROUTE && (version == 1 || version == 2))
        return size == kRecRouteOldBytes ? size : 0;
    if (type == NAV_REC_TRACK && version == 3)
        return size == 0 ? NAV_REC_TRACK_BYTES : 0;
    if (type == NAV_REC_TRACK && version == 2)
        return size == NAV_REC_TRACK_V2_BYTES ? size : 0;
    if (type == NAV_REC_TRACK && version == 1)
        return size == kRecTrackV1Bytes ? size : 0;
    return 0;
}

void takeRecord(ReceiveSet* r)
{
    T_NAV_DATA_vBigEndianToHost(r->rec, r->rec + NAV_REC_HEADER_BYTES);
    NAV_DATA_STRUCTURE_HEADER h;
    memcpy(&h, r->rec, sizeof h);
    U32 i = h.u16Index;
    if (h.u8Type == NAV_REC_SLOT) {
        if (i >= NAV_MAX_WAYPOINTS || r->haveSlot[i])
            return receiveFault(r, "slot index out of range or sent twice");
        WAYPOINT w;
        if (T_NAV_DATA_nConvertRecord(NULL, &w, r->rec) == 0 || !slotOk(&w))
            return receiveFault(r, "slot of unknown status or off the map");
        r->slot[i] = w;
        r->haveSlot[i] = true;
    } else if (h.u8Type == NAV_REC_ROUTE) {
        if (i >= NAV_MAX_ROUTES || r->haveRoute[i])
            return receiveFault(r, "route index out of range or sent twice");
        ROUTE rt;
        memset(&rt, 0, sizeof rt);
        if (T_NAV_DATA_nConvertRecord(NULL, &rt, r->rec) == 0 || rt.nCount > NAV_MAX_ROUTE_POINTS)
            return receiveFault(r, "route with too many points");
        terminate(rt.sName, sizeof rt.sName);
        r->route[i] = rt;
        r->haveRoute[i] = true;
    } else {
        if (i >= NAV_MAX_TRACKS || r->haveTrack[i])
            return receiveFault(r, "track index out of range or sent twice");
        r->haveTrack[i] = true;
        TRACK* t = static_cast<TRACK*>(malloc(sizeof(TRACK)));
        if (t == NULL)
            return receiveFault(r, "no memory for a track");
        if (T_NAV_DATA_nConvertRecord(NULL, t, r->rec) == 0 || !trackHeaderOk(&t->sHeader)) {
            free(t);
            return receiveFault(r, "track with a bad header");
        }
        if (t->sHeader.u16Count == 0) {
            free(t); // nothing to keep
            return;
        }
        r->track[i] = t;
    }
}

bool isStoredSlot(const WAYPOINT& w) { return w.u8Status == WPT_STATUS_STORED || w.u8Status == WPT_STATUS_MOB; }

GROUP_SLOT* receiveGroupSlot(ReceiveSet* r, U16 id, U8 status)
{
    U32 s = NAV_u32GroupSlot(id);
    if (s >= NAV_MAX_WAYPOINTS || r->slot[s].u8Status != status)
        return NULL;
    return reinterpret_cast<GROUP_SLOT*>(&r->slot[s]);
}

// Makes the set this unit's own before it goes in: route points name only
// waypoints of the set, tracks are named by this unit's id in the groups,
// and whatever no group of the set reaches is linked into its root, so the
// store's clean-up does not throw it away. FALSE when the set has no room
// for those links.
bool adoptSet(ReceiveSet* r)
{
    for (ROUTE& rt : r->route) {
        U32 k = 0;
        for (U32 p = 0; p < rt.nCount; p++) {
            U16 w = rt.anWaypoint[p];
            if (w < NAV_MAX_WAYPOINTS && isStoredSlot(r->slot[w]))
                rt.anWaypoint[k++] = w;
        }
        for (U32 p = k; p < NAV_MAX_ROUTE_POINTS; p++)
            rt.anWaypoint[p] = NAV_ID_NONE;
        rt.nCount = k;
    }
    const U16 unit = T_NAV_GROUP_DATA_u16Getu7UnitID();
    for (WAYPOINT& w : r->slot) {
        if (w.u8Status != WPT_STATUS_GROUP_BODY)
            continue;
        for (U16& id : reinterpret_cast<GROUP_SLOT*>(&w)->body.u16Item) {
            if (!NAV_bIsAnyTrackId(id))
                continue;
            U32 t = NAV_u32TrackIndex(id);
            id = r->track[t] != NULL ? (U16)(NAV_ID_TRACK_BASE + unit + t) : NAV_ID_NONE;
        }
    }
    // The root as the store's start-up finds it; without one the start-up
    // builds a root and links everything into it.
    U32 root = NAV_MAX_WAYPOINTS;
    for (U32 s = 0; s < NAV_MAX_WAYPOINTS && root == NAV_MAX_WAYPOINTS; s++)
        if (r->slot[s].u8Status == WPT_STATUS_GROUP_HEADER &&
            reinterpret_cast<GROUP_SLOT*>(&r->slot[s])->header.u16ParentIndex == NAV_ID_NONE)
            root = s;
    if (root == NAV_MAX_WAYPOINTS)
        return true;
    std::vector<bool> slotReached(NAV_MAX_WAYPOINTS, false), bodySeen(NAV_MAX_WAYPOINTS, false);
    std::vector<bool> routeReached(NAV_MAX_ROUTES, false), trackReached(NAV_MAX_TRACKS, false);
    std::vector<U32> groups{root};
    slotReached[root] = true;
    while (!groups.empty()) {
        U32 g = groups.back();
        groups.pop_back();
        U16 b = reinterpret_cast<GROUP_SLOT*>(&r->slot[g])->header.u16FirstBodyIndex;
        while (GROUP_SLOT* body = receiveGroupSlot(r, b, WPT_STATUS_GROUP_BODY)) {
            U32 bs = NAV_u32GroupSlot(b);
            if (bodySeen[bs])
                break;
            bodySeen[bs] = slotReached[bs] = true;
            for (U16 id : body->body.u16Item) {
                if (NAV_bIsWaypointId(id)) {
                    slotReached[id] = true;
                } else if (NAV_bIsGroupId(id) && id != NAV_ID_ROOT_LOCK_BODY) {
                    U32 gs = NAV_u32GroupSlot(id);
                    if (receiveGroupSlot(r, id, WPT_STATUS_GROUP_HEADER) != NULL && !slotReached[gs]) {
                        slotReached[gs] = true;
                        groups.push_back(gs);
                    }
                } else if (NAV_bIsRouteId(id)) {
                    U32 ri = NAV_u32RouteIndex(id);
                    routeReached[ri] = true;
                    for (U32 p = 0; p < r->route[ri].nCount; p++)
                        slotReached[r->route[ri].anWaypoint[p]] = true;
                } else if (NAV_bIsAnyTrackId(id)) {
                    trackReached[NAV_u32TrackIndex(id)] = true;
                }
            }
            b = body->body.u16NextIndex;
        }
    }
    std::vector<U16> loose;
    for (U32 s = 0; s < NAV_MAX_WAYPOINTS; s++)
        if (isStoredSlot(r->slot[s]) && !slotReached[s])
            loose.push_back((U16)s);
    for (U32 i = 0; i < NAV_MAX_ROUTES; i++)
        if ((r->route[i].nCount != 0 || r->route[i].u32DateTime != 0) && !routeReached[i])
            loose.push_back((U16)(NAV_ID_ROUTE_BASE + i));
    for (U32 i = 0; i < NAV_MAX_TRACKS; i++)
        if (r->track[i] != NULL && !trackReached[i])
            loose.push_back((U16)(NAV_ID_TRACK_BASE + unit + i));
    // New bodies go in front of the root's chain, twelve members each.
    GROUP_HEADER& rootHeader = reinterpret_cast<GROUP_SLOT*>(&r->slot[root])->header;
    U32 free = 0;
    for (size_t k = loose.size(); k > 0;) {
        size_t from = k > 12 ? k - 12 : 0;
        while (free < NAV_MAX_WAYPOINTS - 1 && r->slot[free].u8Status != WPT_STATUS_FREE)
            free++;
        if (free >= NAV_MAX_WAYPOINTS - 1)
            return false;
        GROUP_BODY& nb = reinterpret_cast<GROUP_SLOT*>(&r->slot[free])->body;
        memset(&nb, 0, sizeof nb);
        nb.u8Status = WPT_STATUS_GROUP_BODY;
        nb.u16NextIndex = rootHeader.u16FirstBodyIndex;
        for (U32 p = 0; p < 12; p++)
            nb.u16Item[p] = from + p < k ? loose[from + p] : NAV_ID_NONE;
        rootHeader.u16FirstBodyIndex = (U16)(NAV_ID_GROUP_BASE + free);
        k = from;
    }
    return true;
}

void refusalNote(const char* why)
{
    log_me("nav data from PC refused: %s\n", why);
    const T_NAV_SERVICES* svc = T_NAV_pGetServices();
    if (svc->pfnSetNavUIRawNote)
        svc->pfnSetNavUIRawNote("Nav data from PC was not complete. Nothing was changed.");
}

} // namespace

BOOLEAN T_NAV_DATA_bSaveBufferInit(void)
{
    freeReceive();
    s_pReceive = static_cast<ReceiveSet*>(calloc(1, sizeof(ReceiveSet)));
    return s_pReceive != NULL ? TRUE : FALSE;
}

void T_NAV_DATA_vSaveBufferInit(void) { T_NAV_DATA_bSaveBufferInit(); }

void T_NAV_DATA_vSaveBufferSegment(U32 u32Count, U8* pu8Buffer, void* /*pParam*/)
{
    ReceiveSet* r = s_pReceive;
    if (r == NULL || u32Count == 0 || pu8Buffer == NULL)
        return;
    U32 i = 0;
    while (i < u32Count && r->fault == NULL) {
        if (r->padded)
            return receiveFault(r, "data after the end of the set");
        if (r->have == 0 && pu8Buffer[i] == kPad) {
            // No record starts so: the sender's padding fills its last block.
            for (U32 k = i; k < u32Count; k++)
                if (pu8Buffer[k] != kPad)
                    return receiveFault(r, "record of unknown kind");
            r->padded = true;
            return;
        }
        if (r->length == 0) {
            U32 k = std::min(NAV_REC_HEADER_BYTES - r->have, u32Count - i);
            memcpy(r->rec + r->have, pu8Buffer + i, k);
            r->have += k;
            i += k;
            if (r->have < NAV_REC_HEADER_BYTES)
                return;
            r->length = receiveLength(r->rec);
            if (r->length == 0)
                return receiveFault(r, "record of unknown kind, version or size");
        }
        U32 k = std::min(r->length - r->have, u32Count - i);
        memcpy(r->rec + r->have, pu8Buffer + i, k);
        r->have += k;
        i += k;
        if (r->have == r->length) {
            r->records++;
            takeRecord(r);
            r->have = r->length = 0;
        }
    }
}

BOOLEAN T_NAV_DATA_bSaveBufferSound(void)
{
    return s_pReceive != NULL && s_pReceive->fault == NULL ? TRUE : FALSE;
}

BOOLEAN T_NAV_DATA_bSaveBufferCommit(BOOLEAN bTransferOk)
{
    ReceiveSet* r = s_pReceive;
    if (r == NULL) {
        refusalNote("no receive under way");
        return FALSE;
    }
    if (!bTransferOk)
        receiveFault(r, "transfer did not end properly");
    if (r->have != 0)
        receiveFault(r, "last record cut off");
    // A transfer can end without a single block (a stray EOT on the line);
    // that is no reason to empty the store.
    if (r->records == 0)
        receiveFault(r, "no records");
    if (r->fault == NULL && !adoptSet(r))
        receiveFault(r, "no room to link the loose items");
    if (r->fault != NULL) {
        refusalNote(r->fault);
        return FALSE;
    }
    const T_NAV_SERVICES* svc = T_NAV_pGetServices();
    auto used = [](FOURCHARID k) {
        U32 v = NAV_ID_NONE;
        BOOLEAN valid = FALSE;
        return H_DATABASE_bFetchU32(k, &v, &valid, NULL) && v < NAV_MAX_WAYPOINTS;
    };
    L_MUTEX_LockWait(RES_NAV_DATA);
    bool cursor = used(FCID_ICWP), target = used(FCID_ITWP), grid = used(FCID_IGWP), last = used(FCID_CLWC);
    if (!T_NAV_NVRAM_bReplaceAll(r->slot, r->route, r->track)) {
        L_MUTEX_Unlock(RES_NAV_DATA);
        refusalNote("could not be written to flash");
        return FALSE;
    }
    // The new files are the store now, as for the next start (one the
    // store could not swap in yet it reads from beside): read them in as at
    // start-up. The default group of the old set names nothing in the new one.
    H_DATABASE_bUpdateValueU32(FCID_SNDG, NAV_ID_NONE, P_NORMAL);
    T_NAV_vInitTracksWaypointsRoutes();
    for (U32 t = 0; t < NAV_MAX_TRACKS; t++)
        T_NAV_vSetTrackVisibility(t, TRUE);
    T_NAV_TWR_vDeclutterWaypointsScan(DCLTR_TABLE_BOTH);
    L_MUTEX_Unlock(RES_NAV_DATA);
    // Slot numbers of the old set mean nothing now.
    if (cursor) {
        if (svc->pfnUpdateCursorWaypoint)
            svc->pfnUpdateCursorWaypoint(NAV_ID_NONE);
        else
            H_DATABASE_bUpdateValueU32(FCID_ICWP, NAV_ID_NONE, P_NORMAL);
    }
    if (last && svc->pfnUnregisterLastWaypointMenu)
        svc->pfnUnregisterLastWaypointMenu();
    if (target) {
        if (svc->pfnRemoveTargetNow)
            svc->pfnRemoveTargetNow();
        else
            H_DATABASE_bUpdateValueU32(FCID_ITWP, NAV_ID_NONE, P_NORMAL);
    }
    if (grid) {
        if (svc->pfnRemoveGridNow)
            svc->pfnRemoveGridNow();
        else
            H_DATABASE_bUpdateValueU32(FCID_IGWP, NAV_ID_NONE, P_NORMAL);
    }
    if (svc->pfnUpdateCursorToWaypointMenuRegistration)
        svc->pfnUpdateCursorToWaypointMenuRegistration();
    if (svc->pfnUnregisterLastSavedRouteMenu)
        svc->pfnUnregisterLastSavedRouteMenu();
    return TRUE;
}

void T_NAV_DATA_vSaveBufferFree(void) { freeReceive(); }

// ---------------------------------------------------------------- card export

namespace {

const char* const kCardFolder = "TARROW";
const char* const kStaging = ".new";
// Held while a card folder's set is replaced, or settled and read; taken
// before RES_NAV_DATA.
std::mutex s_cardSetMutex;

void note(const char* text)
{
    const T_NAV_SERVICES* svc = T_NAV_pGetServices();
    if (svc->pfnSetNavUIRawNote)
        svc->pfnSetNavUIRawNote(text);
}

const char* text(const ARRAY_OF_STRING_PTRS& object) { return object[nCurrentLanguage()]; }

const FONT_DEF* waitFont()
{
    return U_WSTRING_bIsUnicodeLanguage() ? arialuni_size14_font_def_ptr : myriad_pro_bold_size14_font_def_ptr;
}

// The wait message of a card export or import, over every view while the
// card is written or read.
void showWaitLayer(DRAW_FUNCTION* pfnDraw)
{
    U_VIEW_bRegisterLayer(pfnDraw, NAV_DATA_LOAD_MESSAGE_LAYER, USED_BY_ALL, 0, 0, TRUE, nullptr, nullptr, nullptr);
    L_SEMA_Signal(SEMA_VIEW_UPDATE);
}

void hideWaitLayer()
{
    U_VIEW_bUnRegisterLayer(NAV_DATA_LOAD_MESSAGE_LAYER);
    L_SEMA_Signal(SEMA_VIEW_UPDATE);
}

bool isDir(const std::string& p)
{
    struct stat st;
    return stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::atomic<T_NAV_DATA_CARD_FOLDER_FN> s_pfnCardFolder{nullptr};

// The card task's choice of "TARROW" folder; *pMount is that card's mount
// point. Empty when it has none.
std::string chosenCardFolder(T_NAV_DATA_CARD_FOLDER_FN pfn, std::string* pMount)
{
    static const char* const kList[] = {kCardFolder, NULL};
    char* p = pfn(kList, NULL);
    if (p == NULL)
        return std::string();
    std::string folder = p;
    H_MEMORY_vFree(p);
    const size_t cut = folder.rfind('/');
    struct stat st;
    if (cut == std::string::npos || lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return std::string();
    *pMount = folder.substr(0, cut + 1);
    return folder;
}

// The folder on the first card that can be written, made when missing;
// *pMount is that card's mount point.
std::string makeCardFolder(std::string* pMount)
{
    if (T_NAV_DATA_CARD_FOLDER_FN pfn = s_pfnCardFolder.load())
        return chosenCardFolder(pfn, pMount);
    for (int slot = 0; slot < 2; slot++) {
        char* dev = U_FILE_psCreateDeviceName("mmc", slot);
        if (dev == NULL)
            continue;
        std::string mount = dev;
        H_MEMORY_vFree(dev);
        if (!isDir(mount) || P_MOUNT_bIsReadOnlyPath(mount.c_str()))
            continue;
        std::string folder = mount + kCardFolder;
        if (mkdir(folder.c_str(), 0777) != 0 && errno != EEXIST)
            continue;
        // A link there could lead the export, and its clean-up, off the card.
        struct stat st;
        if (lstat(folder.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
            log_me("nav export: %s is a link, not used\n", folder.c_str());
            continue;
        }
        if (isDir(folder) && access(folder.c_str(), W_OK) == 0) {
            *pMount = mount;
            return folder;
        }
    }
    return std::string();
}

// What an entry of the folder dir is, found without following a link.
U_FILE_KIND kindAt(int dir, const char* name)
{
    struct stat st;
    if (fstatat(dir, name, &st, AT_SYMLINK_NOFOLLOW) != 0)
        return U_FILE_KIND_NONE;
    if (S_ISLNK(st.st_mode))
        return U_FILE_KIND_LINK;
    if (S_ISDIR(st.st_mode))
        return U_FILE_KIND_FOLDER;
    return S_ISREG(st.st_mode) ? U_FILE_KIND_FILE : U_FILE_KIND_OTHER;
}

// A folder of dir opened where it lies: a link there is refused.
int openFolderAt(int dir, const char* name)
{
    return openat(dir, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

// The names in the folder dir, listed through it.
bool listAt(int dir, std::vector<std::string>* pNames)
{
    const int fd = openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* d = fd >= 0 ? fdopendir(fd) : NULL;
    if (d == NULL) {
        if (fd >= 0)
            close(fd);
        return false;
    }
    while (struct dirent* e = readdir(d))
        if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0)
            pNames->push_back(e->d_name);
    closedir(d);
    return true;
}

// A file of an export set: a plain file named "*.CWR" or "*.CT" in any case,
// not hidden. Anything else in the card folder is not the export's.
bool isSetFile(int dir, const std::string& name)
{
    return name[0] != '.' &&
           (U_FILE_bCheckExtension(name.c_str(), "CWR") || U_FILE_bCheckExtension(name.c_str(), "CT")) &&
           kindAt(dir, name.c_str()) == U_FILE_KIND_FILE;
}

} // namespace

namespace tnavdata {
bool (*g_pfnCardStep)(const char* pcOp, const char* pcName) = NULL;
} // namespace tnavdata

namespace {

bool cardStep(const char* op, const char* name)
{
    if (tnavdata::g_pfnCardStep != NULL && !tnavdata::g_pfnCardStep(op, name)) {
        errno = EIO;
        return false;
    }
    return true;
}

// One entry moved between folders as an entry (a link moves as the link);
// never over an entry already there.
bool moveAt(const char* op, int from, const char* fromName, int to, const char* toName)
{
    if (!cardStep(op, fromName) || renameat2(from, fromName, to, toName, RENAME_NOREPLACE) != 0) {
        log_me("nav export: %s %s failed: %s\n", op, fromName, strerror(errno));
        return false;
    }
    return true;
}

// Every entry of the folder from moved into the folder to.
bool moveAll(const char* op, int from, int to)
{
    std::vector<std::string> names;
    bool ok = listAt(from, &names);
    for (const std::string& n : names)
        ok = moveAt(op, from, n.c_str(), to, n.c_str()) && ok;
    return ok;
}

// One entry of the folder dir unlinked (flags as unlinkat's).
bool unlinkEntryAt(int dir, const char* name, int flags)
{
    if (!cardStep("remove", name) || unlinkat(dir, name, flags) != 0) {
        log_me("nav export: remove %s failed: %s\n", name, strerror(errno));
        return false;
    }
    return true;
}

// The folder name of dir and everything in it removed, entry by entry: a
// link goes as an entry, never what it names. A folder that is not there
// is gone already. Folders nested more than eight deep are left (those of
// a damaged card may loop). What is left is logged by name: an export it
// stops says nothing else of what is in its way.
bool removeFolderAt(int dir, const char* name, int depth = 0)
{
    const int fd = openFolderAt(dir, name);
    if (fd < 0 && errno == ENOENT)
        return true;
    std::vector<std::string> names;
    bool ok = fd >= 0 && listAt(fd, &names);
    for (const std::string& n : names) {
        if (kindAt(fd, n.c_str()) != U_FILE_KIND_FOLDER) {
            ok = unlinkEntryAt(fd, n.c_str(), 0) && ok;
        } else if (depth < 8) {
            ok = removeFolderAt(fd, n.c_str(), depth + 1) && ok;
        } else {
            log_me("nav export: %s in %s is nested too deep to remove\n", n.c_str(), name);
            ok = false;
        }
    }
    if (fd >= 0)
        close(fd);
    ok = ok && unlinkEntryAt(dir, name, AT_REMOVEDIR);
    if (!ok && depth == 0)
        log_me("nav export: %s could not be removed\n", name);
    return ok;
}

// An export is staged in ".new"; the previous set is moved aside into
// ".old"; ".new" renamed ".ready" is the point from which the new set goes
// in; its files come in, the data file last and only once ".old" is gone,
// then ".ready" goes. A power loss or a pulled card at any step leaves these
// folders to say how far it went: the next export or import brings the new
// set in from ".ready", else the previous one back from ".old". Whatever
// else the card folder holds is never touched.
const char* const kAside = ".old";
const char* const kReady = ".ready";

// What stands at one of the export's own names in the card folder dir:
// a folder, or nothing. Anything else (a link, which is never followed, or
// a plain file) is not the export's and counts as nothing there; *pOther
// is then set.
U_FILE_KIND exportFolderAt(int dir, const char* name, bool* pOther)
{
    const U_FILE_KIND kind = kindAt(dir, name);
    if (kind == U_FILE_KIND_NONE || kind == U_FILE_KIND_FOLDER)
        return kind;
    log_me("nav export: %s in the card folder is no folder of the export\n", name);
    *pOther = true;
    return U_FILE_KIND_NONE;
}

bool isDataName(const std::string& name) { return U_FILE_bCheckExtension(name.c_str(), "CWR"); }

// The set in view in the card folder: what the import lists there.
bool isViewSetName(const std::string& name)
{
    return name[0] != '.' && (isDataName(name) || U_FILE_bCheckExtension(name.c_str(), "CT"));
}

// The export's folders beside the set in view (the card folder's entries).
// A folder whose files complete that set is part of it: each a set file
// whose name, in any case as the card's file system compares names, is
// not in view, and with no second data file among them and the set in
// view. Anything else there holds no part of it (another set copied onto
// the card, say) and is never read, moved or removed but by an export.
struct Leftover {
    const char* rest = NULL;        // the folder whose files complete the set in view
    std::vector<std::string> files; // its files, the data file last
    bool stale = false;             // a folder of the export there holds no part of the set in view
};

// The files of the export's folder name of dir in *pFiles (the data file
// last); whether they complete the set in view. FALSE in *pListed when the
// folder cannot be listed.
bool completesView(int dir, const std::vector<std::string>& view, const char* name, std::vector<std::string>* pFiles,
                   bool* pListed)
{
    const int sub = openFolderAt(dir, name);
    if (sub < 0 || !listAt(sub, pFiles)) {
        if (sub >= 0)
            close(sub);
        *pListed = false;
        return false;
    }
    size_t data = std::count_if(view.begin(), view.end(),
                                [](const std::string& n) { return isViewSetName(n) && isDataName(n); });
    bool fits = true;
    for (const std::string& n : *pFiles) {
        const auto sameName = [&](const std::string& v) { return strcasecmp(v.c_str(), n.c_str()) == 0; };
        data += isDataName(n) ? 1 : 0;
        fits = fits && isSetFile(sub, n) && std::none_of(view.begin(), view.end(), sameName);
    }
    close(sub);
    std::stable_partition(pFiles->begin(), pFiles->end(), [](const std::string& n) { return !isDataName(n); });
    return fits && data <= 1;
}

// What the export's folders of the card folder dir are to the set in view
// (view: the folder's entries). Once committed, ".ready" with what is in
// view is the set: while ".old" is there it is never empty, and without
// ".old" it holds the data file until it is empty (the data file goes in
// last; the previous build moved its files in any order, but all before
// ".old" went). Before the commit ".old" with what is in view is the set,
// the staged ".new" beside it. FALSE when a folder cannot be listed.
bool leftoverAt(int dir, const std::vector<std::string>& view, Leftover* p)
{
    bool other = false, listed = true;
    const bool ready = exportFolderAt(dir, kReady, &other) == U_FILE_KIND_FOLDER;
    const bool aside = exportFolderAt(dir, kAside, &other) == U_FILE_KIND_FOLDER;
    if (ready && completesView(dir, view, kReady, &p->files, &listed) &&
        (p->files.empty() ? !aside : aside || isDataName(p->files.back())))
        p->rest = kReady;
    else if (!ready && aside && kindAt(dir, kStaging) == U_FILE_KIND_FOLDER &&
             completesView(dir, view, kAside, &p->files, &listed))
        p->rest = kAside;
    else if (ready || aside)
        p->stale = true;
    if (!listed)
        return false;
    if (p->stale)
        log_me("nav export: %s in the card folder holds no part of the set in view; passed over\n",
               ready ? kReady : kAside);
    if (p->rest == NULL)
        p->files.clear();
    return true;
}

// Puts in place the set committed in ".ready" of the card folder dir
// (files: those still there, the data file last); the data file stays
// there until ".old" is gone, so that ".old" goes only while ".ready" shows
// what replaces it. Without it (as the previous build left it), all go in
// first: tracks alone in ".ready" count only beside ".old".
bool bringIn(int dir, const std::vector<std::string>& files)
{
    const int ready = openFolderAt(dir, kReady);
    bool ok = ready >= 0;
    const size_t held = !files.empty() && isDataName(files.back()) ? 1 : 0;
    for (size_t k = 0; ok && k + held < files.size(); k++)
        ok = moveAt("in", ready, files[k].c_str(), dir, files[k].c_str());
    ok = ok && fsync(dir) == 0 && removeFolderAt(dir, kAside);
    if (ok && held != 0)
        ok = moveAt("in", ready, files.back().c_str(), dir, files.back().c_str());
    if (ready >= 0)
        close(ready);
    return ok && fsync(dir) == 0 && removeFolderAt(dir, kReady);
}

// Settles an export the card folder holds unfinished, where its folders
// complete the set in view (bStaging: the staged set goes too, for the
// export that follows). Folders that hold no part of it are left alone;
// *pStale (when given) tells the export they are there. FALSE when a step
// fails, or for the export when one of those names is no folder: the card
// folder is then not to be written. The import passes such a name over and
// settles the rest.
bool settleExport(int dir, bool bStaging, bool* pStale = NULL)
{
    if (bStaging) {
        bool other = false;
        for (const char* name : {kReady, kAside, kStaging})
            exportFolderAt(dir, name, &other);
        if (other) {
            log_me("nav export: the card folder is not used\n");
            return false;
        }
    }
    std::vector<std::string> view;
    Leftover left;
    bool ok = listAt(dir, &view) && leftoverAt(dir, view, &left);
    if (ok && left.rest == kReady) {
        ok = bringIn(dir, left.files);
        log_me("nav export: an unfinished export was %s\n", ok ? "completed" : "found and could not be completed");
    } else if (ok && left.rest == kAside) {
        const int from = openFolderAt(dir, kAside);
        ok = from >= 0 && moveAll("back", from, dir);
        if (from >= 0)
            close(from);
        // The files back in view are on the card before the folder that
        // still held them goes.
        ok = ok && fsync(dir) == 0 && removeFolderAt(dir, kAside);
        log_me("nav export: an unfinished export was %s\n", ok ? "undone" : "found and could not be undone");
    }
    if (pStale != NULL)
        *pStale = left.stale;
    if (ok && bStaging)
        ok = removeFolderAt(dir, kStaging);
    return ok;
}

// The export's folders of the card folder dir that hold no part of the set
// in view, replaced by the export before it stages its set: each is renamed
// the staging, in one step, and removed there (what is left goes with the
// staging), so a cut never leaves part of one beside the set in view, nor
// ".old" beside a staging, which would make it count. ".old" goes first:
// alone, what ".ready" holds still counts as no part of the set in view.
bool replaceStale(int dir)
{
    bool ok = true;
    for (const char* name : {kAside, kReady}) {
        if (!ok || kindAt(dir, name) != U_FILE_KIND_FOLDER)
            continue;
        log_me("nav export: %s held no part of the set in view and is replaced\n", name);
        ok = moveAt("discard", dir, name, dir, kStaging) && removeFolderAt(dir, kStaging);
    }
    return ok;
}

// Whether the card whose folder is dir (mounted at mount) cannot be
// written: a write-protected card, or a file system mounted read-only.
bool readOnlyCard(const std::string& mount, int dir)
{
    struct statvfs vfs;
    return P_MOUNT_bIsReadOnlyPath(mount.c_str()) || (fstatvfs(dir, &vfs) == 0 && (vfs.f_flag & ST_RDONLY) != 0);
}

// The files of the set the card folder dir holds, as paths below it, track
// files apart from data files. An export left unfinished is settled first
// where the card can be written and its folders complete the set in view;
// where it cannot, or settling stops, the set is taken where it stands: the
// folder's files with those of the export's folder that completes them.
// Folders that hold no part of the set in view are not read. FALSE when a
// folder of the set cannot be listed.
bool cardSetAt(const std::string& mount, int dir, std::vector<std::string>* pTracks, std::vector<std::string>* pData)
{
    if (!readOnlyCard(mount, dir))
        settleExport(dir, false);
    std::vector<std::string> names;
    Leftover left;
    const bool ok = listAt(dir, &names) && leftoverAt(dir, names, &left);
    for (const std::string& n : left.files)
        names.push_back(std::string(left.rest) + "/" + n);
    for (const std::string& n : names) {
        const char* base = n.c_str() + n.rfind('/') + 1;
        if (base[0] == '.')
            continue;
        if (U_FILE_bCheckExtension(base, "CT"))
            pTracks->push_back(n);
        else if (U_FILE_bCheckExtension(base, "CWR"))
            pData->push_back(n);
    }
    return ok;
}

// The staged set (names, data file first) in place of the previous one in
// the card folder dir. FALSE, with the previous set still to be put back,
// only when a step before the commit (".new" renamed ".ready") fails. From
// the commit on the new set is the card's: a step that fails after it is
// logged and leaves the rest to the next import or export, which finish it.
bool swapInSet(int dir, const std::vector<std::string>& names)
{
    std::vector<std::string> old;
    bool ok = listAt(dir, &old) && cardStep("make", kAside) && mkdirat(dir, kAside, 0777) == 0;
    const int aside = ok ? openFolderAt(dir, kAside) : -1;
    ok = ok && aside >= 0;
    for (const std::string& n : old)
        if (ok && isSetFile(dir, n))
            ok = moveAt("aside", dir, n.c_str(), aside, n.c_str());
    // Past the commit there is no way back: nothing may stand where a new
    // file goes.
    for (const std::string& n : names) {
        if (ok && kindAt(dir, n.c_str()) != U_FILE_KIND_NONE) {
            log_me("nav export: %s in the card folder is in the way of the new set\n", n.c_str());
            ok = false;
        }
    }
    ok = ok && fsync(aside) == 0 && fsync(dir) == 0 && moveAt("commit", dir, kStaging, dir, kReady);
    if (aside >= 0)
        close(aside);
    if (!ok)
        return false;
    // The data file goes last, so a set cut short never has records whose
    // tracks did not come.
    std::vector<std::string> order(names.begin() + 1, names.end());
    order.push_back(names.front());
    if (!(fsync(dir) == 0 && bringIn(dir, order)))
        log_me("nav export: the new set is committed; the next import or export puts the rest of it in place\n");
    return true;
}

// A new file of the staging folder dir.
struct CardFile {
    FILE* f = NULL;
    bool ok = false;
    CardFile(int dir, const char* name)
    {
        const int fd = openat(dir, name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        f = fd >= 0 ? fdopen(fd, "wb") : NULL;
        if (f == NULL && fd >= 0)
            ::close(fd);
        ok = f != NULL;
    }
    void write(const U8* p, size_t n)
    {
        if (ok && fwrite(p, 1, n, f) != n)
            ok = false;
    }
    // A full card often shows only at the flush or the close.
    bool close()
    {
        if (f == NULL)
            return false;
        if (fflush(f) != 0 || fsync(fileno(f)) != 0)
            ok = false;
        if (fclose(f) != 0)
            ok = false;
        f = NULL;
        return ok;
    }
    ~CardFile()
    {
        if (f)
            fclose(f);
    }
};

// The slots and routes of the store, or of an export image when pImage is
// given.
bool writeDataFile(int dir, const char* name, const NAV_DATA_SPACE* pImage)
{
    CardFile cf(dir, name);
    if (!cf.ok || !T_NAV_DATA_bFillBufferInitAt(FBS_WAYPOINTS))
        return false;
    U8 block[NAV_STREAM_BLOCK];
    for (;;) {
        U32 n = pImage != NULL ? T_NAV_DATA_u32FillSelectedBufferSegment(pImage, block)
                               : T_NAV_DATA_u32FillBufferSegment(block, NULL);
        if (n == 0)
            break;
        if (n == NAV_STREAM_FAILED) {
            cf.ok = false;
            break;
        }
        cf.write(block, n);
        if (!cf.ok) {
            T_NAV_DATA_vFillBufferAbort();
            break;
        }
    }
    return cf.close();
}

bool writeTrackFile(int dir, const char* name, U32 index, U8* rec)
{
    BOOLEAN loaded = FALSE;
    putRecord(rec, NAV_REC_TRACK, 0, index, T_NAV_NVRAM_pLoadTrackChecked(index, &loaded), sizeof(TRACK));
    T_NAV_NVRAM_vReleaseTrack();
    if (!loaded)
        return false;
    CardFile cf(dir, name);
    cf.write(rec, NAV_REC_TRACK_BYTES);
    return cf.close();
}

} // namespace

void T_NAV_DATA_vDrawSavingMessage(BITMAP* pBitmap, WINDOW_SPECIFICATION_POINTER /*psWindowSpec*/)
{
    U_DIALOG_vDrawDialog(pBitmap, text(Chartplotter_saving), waitFont(), NULL, NULL, JUSTIFICATION_CENTER,
                         JUSTIFICATION_CENTER);
}

void T_NAV_DATA_vDrawLoadingMessage(BITMAP* pBitmap, WINDOW_SPECIFICATION_POINTER /*psWindowSpec*/)
{
    U_DIALOG_vDrawDialog(pBitmap, text(Loading_Data3), waitFont(), NULL, NULL, JUSTIFICATION_LEFT,
                         JUSTIFICATION_CENTER);
}

namespace {

T_NAV_DATA_SELECT_SERVICES s_select{};

// The store's items copied into an export image: every copy is shared, a
// store record met twice is copied once (a waypoint of two routes, a route
// selected in two groups), and a group is copied once, so a tree that
// contains itself ends. Groups are walked with a work list, not recursion.
class ImageCopier {
public:
    explicit ImageCopier(NAV_DATA_SPACE* pImage)
        : m_img(pImage), m_wpt(NAV_MAX_WAYPOINTS, NAV_ID_NONE), m_route(NAV_MAX_ROUTES, NAV_ID_NONE),
          m_groupSeen(NAV_MAX_WAYPOINTS, false)
    {
    }

    // Root of the image: "Home" with one shared body leading to the
    // not-shared body in slot 2999.
    U16 makeRoot()
    {
        GROUP_HEADER h;
        memset(&h, 0, sizeof h);
        h.u8Status = WPT_STATUS_GROUP_HEADER;
        h.u8Icon = HOME1_ICON;
        h.u16ParentIndex = NAV_ID_NONE;
        h.u16FirstBodyIndex = NAV_ID_NONE;
        U_WSTRING_vw_strncpy(h.sName, Home[nCurrentLanguage()], sizeof h.sName, FALSE);
        GROUP_SLOT lockBody;
        makeBody(&lockBody, true, NAV_ID_NONE);
        if (!T_NAV_bSetGroupSlotEX(m_img, NAV_ID_ROOT_LOCK_BODY, &lockBody))
            return NAV_ID_NONE;
        U16 root = T_NAV_GROUP_DATA_nNewGroupEX(m_img, &h);
        U16 body = root == NAV_ID_NONE ? NAV_ID_NONE : T_NAV_nAllocGroupSlotEX(m_img, FALSE);
        if (body == NAV_ID_NONE)
            return NAV_ID_NONE;
        GROUP_SLOT b;
        makeBody(&b, false, NAV_ID_ROOT_LOCK_BODY);
        T_NAV_bSetGroupSlotEX(m_img, body, &b);
        h.u16FirstBodyIndex = body;
        T_NAV_GROUP_DATA_bModifyGroupEX(m_img, root, &h);
        return root;
    }

    // One selected or member id into the image group `parent`; FALSE when
    // it was not linked there.
    BOOLEAN item(U16 id, U16 parent)
    {
        if (NAV_bIsGroupId(id))
            return group(id, parent);
        U16 link = NAV_ID_NONE;
        if (id < 0x4000 && (id & 0x0FFF) < NAV_MAX_WAYPOINTS)
            link = waypoint(id & 0x0FFF);
        else if (NAV_bIsRouteId(id))
            link = route(id);
        else if (NAV_bIsAnyTrackId(id) && (id & NAV_ID_UNIT_MASK) == T_NAV_GROUP_DATA_u16Getu7UnitID())
            link = track(id);
        return link != NAV_ID_NONE && T_NAV_GROUP_DATA_bAddLinkEX(m_img, parent, link);
    }

    BOOLEAN group(U16 from, U16 to)
    {
        U16 copy = newGroup(from, to);
        if (copy == NAV_ID_NONE)
            return FALSE;
        BOOLEAN linked = T_NAV_GROUP_DATA_bAddLinkEX(m_img, to, copy);
        std::vector<std::pair<U16, U16>> work{{from, copy}};
        std::vector<bool> bodySeen(NAV_MAX_WAYPOINTS, false);
        while (!work.empty()) {
            const auto [src, dst] = work.back();
            work.pop_back();
            const GROUP_SLOT* h = T_NAV_pGetGroupSlot(src);
            for (U16 b = h->header.u16FirstBodyIndex; b != NAV_ID_NONE && b != NAV_ID_ROOT_LOCK_BODY;) {
                const U32 slot = NAV_u32GroupSlot(b);
                const GROUP_SLOT* bs = T_NAV_pGetGroupSlot(b);
                if (slot >= NAV_MAX_WAYPOINTS || bodySeen[slot] || bs == NULL ||
                    bs->body.u8Status != WPT_STATUS_GROUP_BODY)
                    break;
                bodySeen[slot] = true;
                for (U16 member : bs->body.u16Item) {
                    if (member == NAV_ID_NONE)
                        continue;
                    if (!NAV_bIsGroupId(member)) {
                        item(member, dst);
                        continue;
                    }
                    U16 sub = newGroup(member, dst);
                    if (sub != NAV_ID_NONE && T_NAV_GROUP_DATA_bAddLinkEX(m_img, dst, sub))
                        work.push_back({member, sub});
                }
                b = bs->body.u16NextIndex;
            }
        }
        return linked;
    }

private:
    NAV_DATA_SPACE* m_img;
    std::vector<U16> m_wpt;   // store slot -> image slot
    std::vector<U16> m_route; // store route -> image route
    std::vector<bool> m_groupSeen;

    static void makeBody(GROUP_SLOT* s, bool notShared, U16 next)
    {
        memset(s, 0, sizeof *s);
        s->body.u8Status = WPT_STATUS_GROUP_BODY;
        s->body.bWpNotShared = notShared ? 1 : 0;
        s->body.u16NextIndex = next;
        for (U16& p : s->body.u16Item)
            p = NAV_ID_NONE;
    }

    // A shared header for a store group not copied before; its place in the
    // tree is set by the caller's link.
    U16 newGroup(U16 from, U16 to)
    {
        const U32 slot = NAV_u32GroupSlot(from);
        const GROUP_SLOT* g = from == NAV_ID_ROOT_LOCK_BODY ? NULL : T_NAV_pGetGroupSlot(from);
        if (slot >= NAV_MAX_WAYPOINTS || m_groupSeen[slot] || g == NULL ||
            g->header.u8Status != WPT_STATUS_GROUP_HEADER)
            return NAV_ID_NONE;
        m_groupSeen[slot] = true;
        GROUP_HEADER h;
        memset(&h, 0, sizeof h);
        h.u8Status = WPT_STATUS_GROUP_HEADER;
        h.bHide = g->header.bHide;
        h.u8Icon = g->header.u8Icon;
        h.u32DateTime = g->header.u32DateTime;
        memcpy(h.sName, g->header.sName, sizeof h.sName);
        h.u16ParentIndex = to;
        h.u16FirstBodyIndex = NAV_ID_NONE;
        return T_NAV_GROUP_DATA_nNewGroupEX(m_img, &h);
    }

    U16 waypoint(U32 slot)
    {
        if (m_wpt[slot] != NAV_ID_NONE)
            return m_wpt[slot];
        const WAYPOINT* w = T_NAV_pGetWaypoint(slot);
        if (w == NULL || (w->u8Status != WPT_STATUS_STORED && w->u8Status != WPT_STATUS_MOB))
            return NAV_ID_NONE;
        WAYPOINT c = *w;
        c.bWpNotShared = 0;
        U16 i = T_NAV_TWR_u16FindWaypointEX(m_img, &c);
        if (i == NAV_ID_NONE)
            i = T_NAV_nAddWaypointEX(m_img, &c, TRUE);
        m_wpt[slot] = i;
        return i;
    }

    // The route's points in order, repeats included.
    U16 route(U16 id)
    {
        const U32 ri = NAV_u32RouteIndex(id);
        if (m_route[ri] != NAV_ID_NONE)
            return (U16)(NAV_ID_ROUTE_BASE + m_route[ri]);
        const ROUTE* src = T_NAV_pGetRoute(ri);
        if (src == NULL || !T_NAV_bRouteUsed(src))
            return NAV_ID_NONE;
        ROUTE r = *src;
        r.nCount = 0;
        r.bRtNotShared = 0;
        U16 k = T_NAV_nAddRouteEX(m_img, &r);
        if (k == NAV_ID_NONE)
            return NAV_ID_NONE;
        m_route[ri] = k;
        const U32 n = std::min<U32>(src->nCount, NAV_MAX_ROUTE_POINTS);
        for (U32 p = 0; p < n; p++) {
            const U16 s = src->anWaypoint[p];
            const U16 w = s < NAV_MAX_WAYPOINTS ? waypoint(s) : NAV_ID_NONE;
            if (w == NAV_ID_NONE)
                continue;
            ROUTE cur = *T_NAV_pGetRouteEX(m_img, k);
            cur.anWaypoint[cur.nCount] = w;
            cur.nCount = cur.nCount + 1;
            T_NAV_vSaveRouteEX(m_img, k, &cur, FALSE);
        }
        return (U16)(NAV_ID_ROUTE_BASE + k);
    }

    // A track keeps its index, so its points come from the flash file of
    // the same index when the card files are written.
    U16 track(U16 id)
    {
        const U32 t = NAV_u32TrackIndex(id);
        const TRACK_HEADER* h = T_NAV_pGetTrackHeader(t);
        if (h == NULL || h->u16Count == 0 || t >= m_img->u16TrackCount)
            return NAV_ID_NONE;
        m_img->pTrackHeader[t] = *h;
        return id;
    }
};

// The full export (no image) or the selected one: the new set is written
// aside and replaces the previous one only when complete.
BOOLEAN exportToCard(bool bSelected)
{
    std::string mount;
    std::string folder = makeCardFolder(&mount);
    bool ok = !folder.empty();
    if (ok) {
        std::lock_guard<std::mutex> sets(s_cardSetMutex);
        showWaitLayer(T_NAV_DATA_vDrawSavingMessage);
        L_MUTEX_LockWait(RES_NAV_DATA);
        NAV_DATA_SPACE* img = NULL;
        if (bSelected) {
            ok = T_NAV_vInitializeNavDataBuffer();
            if (ok) {
                img = T_NAV_nGetSelectNavDataSpace();
                T_NAV_DATA_vCopySelectedBufferSegment(img);
                if (s_select.pfnReturnToBrowseState != NULL)
                    s_select.pfnReturnToBrowseState();
            }
        }
        {
            // Every step is taken in the card folder as opened here, never
            // through a link the card holds.
            const int dir = ok ? U_FILE_nOpenBelow(mount.c_str(), folder.c_str(), O_RDONLY | O_DIRECTORY) : -1;
            bool stale = false;
            const bool settled = dir >= 0 && settleExport(dir, true, &stale);
            ok = ok && settled && (!stale || replaceStale(dir)) && cardStep("make", kStaging) &&
                 mkdirat(dir, kStaging, 0777) == 0;
            const int staging = ok ? openFolderAt(dir, kStaging) : -1;
            ok = ok && staging >= 0;
            std::vector<std::string> names;
            if (ok) {
                names.push_back("DATA.CWR");
                ok = writeDataFile(staging, "DATA.CWR", img);
            }
            U8* rec = ok ? static_cast<U8*>(malloc(NAV_REC_TRACK_BYTES)) : NULL;
            ok = ok && rec != NULL;
            for (U32 i = 0; ok && i < NAV_MAX_TRACKS; i++) {
                const TRACK_HEADER* h = img != NULL ? T_NAV_pGetTrackHeaderEX(img, i) : T_NAV_pGetTrackHeader(i);
                if (h == NULL || h->u16Count == 0)
                    continue;
                sched_yield();
                char name[16];
                snprintf(name, sizeof name, "%03u.CT", (unsigned)i);
                names.push_back(name);
                ok = writeTrackFile(staging, name, i, rec);
            }
            free(rec);
            ok = ok && fsync(staging) == 0;
            if (staging >= 0)
                close(staging);
            ok = ok && swapInSet(dir, names);
            // A failed export leaves the previous set and nothing of its own.
            if (!ok && settled)
                settleExport(dir, true);
            if (dir >= 0)
                close(dir);
        }
        if (bSelected)
            T_NAV_vFreeNavDataBuffer();
        hideWaitLayer();
        L_MUTEX_Unlock(RES_NAV_DATA);
    }
    H_DATABASE_bUpdateValueU32(FCID_CSNE, FALSE, P_NORMAL);
    note(text(ok ? Export_Success : Export_Fail));
    return ok ? TRUE : FALSE;
}

} // namespace

BOOLEAN T_NAV_DATA_bExportAllTracksWaypointsRoutes(void) { return exportToCard(false); }

void T_NAV_DATA_vExportAllTracksWaypointsRoutes(void) { T_NAV_DATA_bExportAllTracksWaypointsRoutes(); }

void T_NAV_DATA_vSetSelectServices(const T_NAV_DATA_SELECT_SERVICES* pServices)
{
    s_select = pServices != NULL ? *pServices : T_NAV_DATA_SELECT_SERVICES{};
}

BOOLEAN T_NAV_DATA_bExportSelectedTracksWaypointsRoutes(void) { return exportToCard(true); }
void T_NAV_DATA_vExportSelectedTracksWaypointsRoutes(void) { T_NAV_DATA_bExportSelectedTracksWaypointsRoutes(); }

void T_NAV_DATA_vCopySelectedBufferSegment(NAV_DATA_SPACE* pData)
{
    if (pData == NULL || pData->pWaypoint == NULL)
        return;
    L_MUTEX_LockWait(RES_NAV_DATA);
    ImageCopier copier(pData);
    const U16 root = copier.makeRoot();
    // The manager's record is large: it lives on the heap, not the task's stack.
    SELECT_EXPORT_DATA* sel = static_cast<SELECT_EXPORT_DATA*>(calloc(1, sizeof(SELECT_EXPORT_DATA)));
    if (root != NAV_ID_NONE && sel != NULL && s_select.pfnExportSelectedDataItems != NULL) {
        const SELECT_EXPORT_DATA* got = s_select.pfnExportSelectedDataItems(sel);
        const U32 n = got != NULL ? std::min<U32>(got->SelectedExportCount, SELECT_EXPORT_MAX) : 0;
        for (U32 i = 0; i < n; i++)
            copier.item(got->SelectedExportIDs[i], root);
    }
    free(sel);
    L_MUTEX_Unlock(RES_NAV_DATA);
    if (s_select.pfnActivateUpdateHideStatus != NULL)
        s_select.pfnActivateUpdateHideStatus();
}

BOOLEAN T_NAV_DATA_vCopySelectedGroupBufferSegment(NAV_DATA_SPACE* pData, U16 FromIndexGroup, U16 ToIndexGroup)
{
    if (pData == NULL || pData->pWaypoint == NULL)
        return FALSE;
    L_MUTEX_LockWait(RES_NAV_DATA);
    ImageCopier copier(pData);
    BOOLEAN ok = copier.group(FromIndexGroup, ToIndexGroup);
    L_MUTEX_Unlock(RES_NAV_DATA);
    return ok;
}

// ---------------------------------------------------------------- card import

namespace {

// Set by the card task's offer and by the answer in the message-box task.
std::atomic<S32> s_s32DeviceID{0};
NAV_IMPORT_COUNTS s_Counts{};
// Read by the waypoint manager's and the navigation task's threads.
std::atomic<GROUP_MMC_DISPLAY_STRING> s_eMMCLoadingString{MMC_STRING_INITIAL};
// The keys of the navigation task's mailbox the running import holds.
std::atomic<U32> s_u32HeldKeys{0};
constexpr U32 kKeysButCursor = 0xFFEF;

// Every key of the navigation task goes to the import while it runs, so
// nothing acts on a key meanwhile.
void holdKeys()
{
    U32 held = 0;
    if (U_KEYBOARD_bRegisterKeys(M_NAV, kKeysButCursor, KEY_DOWN, FALSE, FALSE, NOT_CURSOR_KEY, REGISTER_DIALOG_BOX))
        held |= kKeysButCursor;
    if (U_KEYBOARD_bRegisterKeys(M_NAV, KEY_CURSOR, KEY_DOWN, TRUE, TRUE, CURSOR_4, REGISTER_DIALOG_BOX))
        held |= KEY_CURSOR;
    s_u32HeldKeys.store(held);
}

// Only what the import took: the navigation task's own registrations of
// these keys lie below it and stay.
void releaseKeys()
{
    if (const U32 held = s_u32HeldKeys.exchange(0))
        U_KEYBOARD_bUnregisterKeys(M_NAV, held);
}
TRACK* s_apImportTrack[NAV_MAX_TRACKS];

constexpr U32 kMaxDataFile = 1u << 20;

// Card files the import met cut short (or broken off by a record that does
// not frame), with the whole records read from each.
struct CutFile {
    std::string name;
    U32 records;
};
std::vector<CutFile> s_cutFiles;

// A card file (name: its path below the card folder) read by fn where it
// lies on the card (never through a link) and no larger than limit; false
// when it cannot be opened or read to its end (a card pulled meanwhile). fn
// gives the bytes its whole records took and their number: a file with more
// is noted as cut.
template <class FN>
bool readCardFile(const std::string& mount, const std::string& folder, const std::string& name, U32 limit, FN fn)
{
    FILE* f = U_FILE_pfOpenBelow(mount.c_str(), (folder + "/" + name).c_str());
    if (f == NULL)
        return false;
    struct stat st;
    bool ok = fstat(fileno(f), &st) == 0 && st.st_size >= 0 && (U64)st.st_size <= limit;
    if (ok) {
        U32 records = 0;
        const long whole = fn(f, &records);
        // The end met before the size it had: the file went while read.
        ok = !ferror(f) && !(feof(f) && ftell(f) < (long)st.st_size);
        // Named as it comes to lie in the card folder.
        if (ok && whole < (long)st.st_size)
            s_cutFiles.push_back({name.substr(name.rfind('/') + 1), records});
    }
    fclose(f);
    return ok;
}

// The card folder of a slot's card, opened where it lies (a link there is
// refused), with *pMount and *pFolder naming them; -1 with errno when there
// is none.
int openSlotFolder(S32 slot, std::string* pMount, std::string* pFolder)
{
    char* dev = U_FILE_psCreateDeviceName("mmc", slot);
    if (dev == NULL) {
        errno = ENOENT;
        return -1;
    }
    *pMount = dev;
    H_MEMORY_vFree(dev);
    *pFolder = *pMount + kCardFolder;
    return U_FILE_nOpenBelow(pMount->c_str(), pFolder->c_str(), O_RDONLY | O_DIRECTORY);
}

void freeImportTracks()
{
    for (TRACK*& t : s_apImportTrack) {
        free(t);
        t = NULL;
    }
}

// A "CT" file: one track record that fills it. The bytes of the file when
// it holds that whole record, else 0.
long readTrackFile(FILE* f, NAV_DATA_SPACE* img, U32* pRecords)
{
    NAV_DATA_STRUCTURE_HEADER* h = T_NAV_DATA_pheaderReadHeader(f);
    void* body = h != NULL ? T_NAV_DATA_pvReadItem(f, h) : NULL;
    TRACK* t = h != NULL && h->u8Type == NAV_REC_TRACK ? static_cast<TRACK*>(body) : NULL;
    const U32 i = t != NULL ? h->u16Index : NAV_MAX_TRACKS;
    const bool whole = t != NULL && fgetc(f) == EOF;
    // One track per index: a second file naming the same index is ignored.
    if (whole && i < NAV_MAX_TRACKS && s_apImportTrack[i] == NULL && t->sHeader.u16Count != 0) {
        img->pTrackHeader[i] = t->sHeader;
        s_apImportTrack[i] = t;
        body = NULL;
    }
    free(body);
    free(h);
    *pRecords = whole ? 1 : 0;
    return whole ? ftell(f) : 0;
}

// A "CWR" file: slot and route records, read until one does not frame. The
// bytes its whole records took.
long readDataFile(FILE* f, NAV_DATA_SPACE* img, std::vector<bool>& have, U32* pRecords)
{
    long whole = 0;
    while (NAV_DATA_STRUCTURE_HEADER* h = T_NAV_DATA_pheaderReadHeader(f)) {
        void* body = T_NAV_DATA_pvReadItem(f, h);
        if (body == NULL) {
            free(h);
            break;
        }
        whole = ftell(f);
        (*pRecords)++;
        const U32 i = h->u16Index;
        if (h->u8Type == NAV_REC_SLOT) {
            const WAYPOINT* w = static_cast<const WAYPOINT*>(body);
            // Each record keeps its own index, so links between them hold.
            if (!have[i]) {
                T_NAV_TWR_vSetMaxUsedWaypointIndexMMC((S32)i);
                bool group = w->u8Status == WPT_STATUS_GROUP_HEADER || w->u8Status == WPT_STATUS_GROUP_BODY;
                U16 at = group ? T_NAV_nAddGroupFromMMC(w, TRUE) : T_NAV_nAddWaypointFromMMC(w, TRUE);
                have[i] = at == i;
            }
        } else if (h->u8Type == NAV_REC_ROUTE) {
            ROUTE& rt = *static_cast<ROUTE*>(body);
            // Points the card does not hold leave the route here, so that the
            // image route is the one the merge stores and finds again.
            U32 k = 0;
            for (U32 p = 0; p < rt.nCount; p++) {
                U16 s = rt.anWaypoint[p];
                U8 st = s < NAV_MAX_WAYPOINTS && have[s] ? img->pWaypoint[s].u8Status : WPT_STATUS_FREE;
                if (st == WPT_STATUS_STORED || st == WPT_STATUS_MOB)
                    rt.anWaypoint[k++] = s;
            }
            bool all = k == rt.nCount;
            for (U32 p = k; p < NAV_MAX_ROUTE_POINTS; p++)
                rt.anWaypoint[p] = NAV_ID_NONE;
            rt.nCount = k;
            if ((all || rt.u32DateTime != 0) && !T_NAV_bRouteUsed(T_NAV_pGetRouteFromMMC(i)))
                T_NAV_vSaveRouteFromMMC(i, &rt, FALSE);
        }
        // Tracks travel in their own files.
        free(body);
        free(h);
    }
    return whole;
}

enum class Merge { Ok, Full };

void groupNameCounterMovesOn(U32)
{
    if (const auto counter = T_NAV_pGetServices()->pfnUpdateGroupNameCounter)
        counter();
}

struct Merger {
    NAV_DATA_SPACE* img;
    std::vector<bool> groupSeen = std::vector<bool>(NAV_MAX_WAYPOINTS, false);
    TRACK* trackBuffer = NULL; // a card track on its way into the store

    ~Merger() { free(trackBuffer); }

    // The stored waypoint equal to image slot s, or a new copy of it.
    U16 resolveWaypoint(U32 s)
    {
        const WAYPOINT& w = img->pWaypoint[s];
        WAYPOINT c;
        memset(&c, 0, sizeof c);
        c.u8Status = w.u8Status == WPT_STATUS_MOB ? WPT_STATUS_MOB : WPT_STATUS_STORED;
        c.bHide = w.bHide;
        c.bWpNotShared = w.bWpNotShared;
        c.u8Icon = w.u8Icon;
        c.u16Depth = w.u16Depth;
        c.u32DateTime = w.u32DateTime;
        c.pt = w.pt;
        memcpy(c.sName, w.sName, sizeof c.sName);
        U16 found = T_NAV_TWR_u16FindStoredWaypoint(&c);
        if (found != NAV_ID_NONE)
            return found;
        U16 slot = T_NAV_u16WaypointAdd(&c, TRUE, FALSE);
        if (slot != NAV_ID_NONE)
            s_Counts.nWaypoints++;
        return slot;
    }

    void link(U16 group, U16 id)
    {
        if (!T_NAV_GROUP_DATA_bAddLink(group, id))
            s_Counts.bOutOfMemory = TRUE;
    }

    bool imageWaypoint(U32 s) const
    {
        U8 st = s < NAV_MAX_WAYPOINTS ? img->pWaypoint[s].u8Status : WPT_STATUS_FREE;
        return st == WPT_STATUS_STORED || st == WPT_STATUS_MOB;
    }

    Merge waypoint(U32 s, U16 parent)
    {
        if (!imageWaypoint(s) || T_NAV_u16FindInGroup(FIND_WAYPOINT_IN_GROUP, &img->pWaypoint[s], parent) != NAV_ID_NONE)
            return Merge::Ok;
        U16 slot = resolveWaypoint(s);
        if (slot == NAV_ID_NONE)
            return Merge::Full;
        link(parent, slot);
        return Merge::Ok;
    }

    Merge route(U32 i, U16 parent)
    {
        const ROUTE& r = img->pRoute[i];
        if (r.u32DateTime == 0 || r.nCount > NAV_MAX_ROUTE_POINTS || T_NAV_bFindRouteInGroup(&r, img, parent))
            return Merge::Ok;
        U16 same = T_NAV_u16FindRouteEx(&r, img);
        if (same != NAV_ID_NONE) {
            link(parent, (U16)(NAV_ID_ROUTE_BASE + same));
            return Merge::Ok;
        }
        ROUTE n;
        memset(&n, 0, sizeof n);
        n.bHide = r.bHide;
        n.bRtNotShared = r.bRtNotShared;
        n.u32DateTime = r.u32DateTime;
        memcpy(n.sName, r.sName, sizeof n.sName);
        for (U32 p = 0; p < NAV_MAX_ROUTE_POINTS; p++)
            n.anWaypoint[p] = NAV_ID_NONE;
        U16 slots[NAV_MAX_ROUTE_POINTS];
        U32 k = 0;
        for (U32 p = 0; p < r.nCount; p++) {
            if (!imageWaypoint(r.anWaypoint[p]))
                continue;
            U16 slot = resolveWaypoint(r.anWaypoint[p]);
            if (slot == NAV_ID_NONE)
                return Merge::Full;
            slots[k++] = slot;
        }
        // Stored with its whole count and no points; the fill takes each
        // repeated point off the count.
        n.nCount = k;
        U16 idx = T_NAV_u16FindAvailableRoute(n.bRtNotShared);
        if (idx == NAV_ID_NONE)
            return Merge::Full;
        T_NAV_vRouteStore(idx, &n, TRUE, FALSE);
        const U16 id = (U16)(NAV_ID_ROUTE_BASE + idx);
        if (T_NAV_GROUP_DATA_bAddLink(parent, id))
            s_Counts.nRoutes++;
        else
            s_Counts.bOutOfMemory = TRUE;
        U32 place = 0;
        U16 last = NAV_ID_NONE;
        for (U32 p = 0; p < k; p++)
            T_NAV_GROUP_DATA_bRouteAddLinkOnline(id, slots[p], place, &place, &last);
        // A point refused for another reason leaves no hole in the count.
        const ROUTE* filled = T_NAV_pGetRoute(idx);
        if (filled != NULL && filled->nCount != place) {
            ROUTE f = *filled;
            f.nCount = place;
            T_NAV_vRouteStore(idx, &f, TRUE, FALSE);
        }
        return Merge::Ok;
    }

    Merge track(U32 i, U16 parent)
    {
        const TRACK_HEADER& h = img->pTrackHeader[i];
        if (h.u16Count == 0 || h.u32DateTime == 0 || T_NAV_u16FindInGroup(FIND_TRACK_IN_GROUP, &h, parent) != NAV_ID_NONE)
            return Merge::Ok;
        if (trackBuffer == NULL)
            trackBuffer = static_cast<TRACK*>(malloc(sizeof(TRACK)));
        if (trackBuffer == NULL) {
            s_Counts.bOutOfMemory = TRUE;
            return Merge::Ok;
        }
        trackBuffer->sHeader.u16Count = 0;
        T_NAV_DATA_vGetTrackFromMMCByTrackHeader(s_s32DeviceID, &h, trackBuffer);
        if (trackBuffer->sHeader.u16Count == 0)
            return Merge::Ok;
        char name[sizeof h.sName];
        memcpy(name, h.sName, sizeof name);
        U16 idx = T_NAV_nAddTrack(trackBuffer, h.u32DateTime, name, FALSE);
        if (idx == NAV_ID_NONE || idx >= NAV_MAX_TRACKS)
            return Merge::Full;
        if (T_NAV_GROUP_DATA_bAddLink(parent, (U16)(NAV_ID_TRACK_BASE + T_NAV_GROUP_DATA_u16Getu7UnitID() + idx)))
            s_Counts.nTracks++;
        else
            s_Counts.bOutOfMemory = TRUE;
        return Merge::Ok;
    }

    Merge group(U32 s, U16 parent)
    {
        if (groupSeen[s])
            return Merge::Ok; // a loop in the card's tree
        groupSeen[s] = true;
        const GROUP_HEADER& g = reinterpret_cast<const GROUP_SLOT*>(&img->pWaypoint[s])->header;
        GROUP_HEADER n;
        memset(&n, 0, sizeof n);
        n.u8Status = WPT_STATUS_GROUP_HEADER;
        n.bHide = g.bHide;
        n.bWpNotShared = g.bWpNotShared;
        n.u8Icon = g.u8Icon;
        n.u16Depth = g.u16Depth;
        n.u32DateTime = g.u32DateTime;
        memcpy(n.sName, g.sName, sizeof n.sName);
        n.u16ParentIndex = parent;
        n.u16FirstBodyIndex = NAV_ID_NONE;
        U16 target = T_NAV_u16FindInGroup(FIND_GROUPHEADER_IN_GROUP, &n, parent);
        if (target == NAV_ID_NONE) {
            target = T_NAV_GROUP_DATA_nNewGroup(&n);
            if (target == NAV_ID_NONE)
                return Merge::Full;
            T_NAV_TWR_vAfterCommit(groupNameCounterMovesOn, 0);
            if (T_NAV_GROUP_DATA_bAddLink(parent, target))
                s_Counts.nGroups++;
            else
                s_Counts.bOutOfMemory = TRUE;
        }
        insert(&g, target);
        return Merge::Ok;
    }

    // Merges the members of an image group into a store group; a full
    // store ends this group, the group above goes on.
    void insert(const GROUP_HEADER* h, U16 parent)
    {
        if (h == NULL) {
            for (U32 s = 0; s < NAV_MAX_WAYPOINTS; s++)
                if (waypoint(s, parent) == Merge::Full) {
                    s_Counts.bOutOfMemory = TRUE;
                    break;
                }
            for (U32 i = 0; i < NAV_MAX_ROUTES; i++)
                if (route(i, parent) == Merge::Full) {
                    s_Counts.bOutOfMemory = TRUE;
                    break;
                }
            for (U32 i = 0; i < NAV_MAX_TRACKS; i++)
                if (track(i, parent) == Merge::Full) {
                    s_Counts.bOutOfMemory = TRUE;
                    break;
                }
            return;
        }
        std::vector<bool> bodySeen(NAV_MAX_WAYPOINTS, false);
        for (U16 b = h->u16FirstBodyIndex; b != NAV_ID_NONE;) {
            U32 bs = NAV_u32GroupSlot(b);
            if (bs >= NAV_MAX_WAYPOINTS || bodySeen[bs])
                return;
            bodySeen[bs] = true;
            const GROUP_BODY body = reinterpret_cast<const GROUP_SLOT*>(&img->pWaypoint[bs])->body;
            if (body.u8Status != WPT_STATUS_GROUP_BODY)
                return;
            for (U16 m : body.u16Item) {
                Merge res = Merge::Ok;
                if (m == NAV_ID_NONE)
                    continue;
                if (NAV_bIsGroupId(m)) {
                    U32 s = NAV_u32GroupSlot(m);
                    if (img->pWaypoint[s].u8Status == WPT_STATUS_GROUP_HEADER)
                        res = group(s, parent);
                } else if (NAV_bIsRouteId(m)) {
                    res = route(NAV_u32RouteIndex(m), parent);
                } else if (NAV_bIsAnyTrackId(m)) {
                    res = track(NAV_u32TrackIndex(m), parent);
                } else if (NAV_bIsWaypointId(m)) {
                    res = waypoint(m, parent);
                }
                if (res == Merge::Full) {
                    s_Counts.bOutOfMemory = TRUE;
                    return;
                }
            }
            b = body.u16NextIndex;
        }
    }
};

} // namespace

void T_NAV_DATA_vGetTrackFromMMCByTrackHeader(S32 nDeviceID, const TRACK_HEADER* pTrackHeader, TRACK* pGetTrack)
{
    if (pTrackHeader == NULL || pGetTrack == NULL || nDeviceID != s_s32DeviceID)
        return;
    for (const TRACK* t : s_apImportTrack)
        if (t != NULL && T_NAV_DATA_bTrackCompareEX(&t->sHeader, pTrackHeader))
            *pGetTrack = *t;
}

void T_NAV_DATA_vInsertNewToUnit(const GROUP_HEADER* pGroupHeader, U16 u16ParentIndex)
{
    NAV_DATA_SPACE* img = T_NAV_pGetImportingDataSpace();
    if (img->pWaypoint == NULL)
        return;
    L_MUTEX_Scope<RES_NAV_DATA> lock;
    Merger m{img};
    // The group itself counts as met: a tree that holds it again ends there.
    const uintptr_t at = reinterpret_cast<uintptr_t>(pGroupHeader), first = reinterpret_cast<uintptr_t>(img->pWaypoint);
    if (pGroupHeader != NULL && at >= first && at < first + NAV_MAX_WAYPOINTS * sizeof(WAYPOINT))
        m.groupSeen[(at - first) / sizeof(WAYPOINT)] = true;
    m.insert(pGroupHeader, u16ParentIndex);
}

namespace {

// The importing image merged below the store's root as one batch: all of it
// reaches the store, memory and flash, or none; the counts say what came in.
void mergeImage()
{
    L_MUTEX_LockWait(RES_NAV_DATA);
    T_NAV_TWR_vSetMultiWaypointFlag(TRUE);
    if (!T_NAV_TWR_bBeginBatch()) {
        s_Counts.bOutOfMemory = TRUE;
    } else {
        T_NAV_TWR_vTemporarilyDisableCLWCUpdate(TRUE);
        const GROUP_SLOT* root = T_NAV_pGetRootSlotFromMMC();
        T_NAV_DATA_vInsertNewToUnit(root != NULL ? &root->header : NULL, T_NAV_GROUP_DATA_nGetRootGroup());
        T_NAV_TWR_vTemporarilyDisableCLWCUpdate(FALSE);
        if (T_NAV_TWR_bEndBatch()) {
            T_NAV_GROUP_DATA_vScanGroupForGarbageCollection(T_NAV_GROUP_DATA_nGetRootGroup());
        } else {
            s_Counts = NAV_IMPORT_COUNTS{};
            s_Counts.bSaveFailed = TRUE;
        }
    }
    T_NAV_TWR_vStatisticWaypointStore(TRUE);
    T_NAV_TWR_vStatisticRouteStore(TRUE);
    T_NAV_TWR_vSetMultiWaypointFlag(FALSE);
    L_MUTEX_Unlock(RES_NAV_DATA);
}

// The result note; a merge that could not be saved has the store's note.
void showImportCounts()
{
    if (s_Counts.bSaveFailed)
        return;
    T_NAV_DATA_vShowImportStatus(s_Counts.nGroups, s_Counts.nWaypoints, s_Counts.nRoutes, s_Counts.nTracks,
                                 s_Counts.bOutOfMemory);
}

// A note for each card file met cut short, naming it and how many of its
// records were read. A card of many such files has the first few named: the
// banner is not held for the rest.
void showCutFiles()
{
    constexpr size_t kNamed = 4;
    for (size_t k = 0; k < s_cutFiles.size() && k < kNamed; k++) {
        // The name as the note's faces have it: printable, and as long as a
        // wide template's value may be.
        char name[WSTRING_MAX_NARROW_ARG_CHARS + 1];
        size_t n = 0;
        for (char ch : s_cutFiles[k].name)
            if (n + 1 < sizeof name)
                name[n++] = ch >= 0x20 && ch < 0x7F ? ch : '?';
        name[n] = 0;
        char count[12];
        snprintf(count, sizeof count, "%u", (unsigned)s_cutFiles[k].records);
        char* args[2] = {name, count};
        char out[256];
        const char* tmpl = text(Nav_data_file_cut);
        if (U_WSTRING_bIsUnicodeLanguage()) {
            U_WSTRING_vReplaceCrossHatchWithNString(tmpl, out, args, 2, FALSE, FALSE, sizeof out);
        } else {
            size_t at = 0, arg = 0;
            for (const char* p = tmpl; *p != 0 && at + 1 < sizeof out; p++) {
                if (*p == '#' && arg < 2)
                    at += (size_t)snprintf(out + at, sizeof out - at, "%s", args[arg++]);
                else
                    out[at++] = *p;
                at = std::min(at, sizeof out - 1);
            }
            out[at] = 0;
        }
        note(out);
    }
}

} // namespace

namespace {
// Yes to the question about a slot's card: the import from that slot.
void importFromSlot0(void)
{
    s_s32DeviceID = 0;
    T_NAV_DATA_vDoImportFromMMC();
}
void importFromSlot1(void)
{
    s_s32DeviceID = 1;
    T_NAV_DATA_vDoImportFromMMC();
}
MESSAGEBOX_ACTION importFrom(S32 nDeviceID)
{
    return nDeviceID == 0 ? importFromSlot0 : nDeviceID == 1 ? importFromSlot1 : NULL;
}
} // namespace

void T_NAV_DATA_vImportFromMMC(S32 nDeviceID)
{
    U32 cbmi = 0;
    BOOLEAN valid = FALSE;
    if (H_DATABASE_bFetchU32(FCID_CBMI, &cbmi, &valid, NULL) && valid && cbmi != 0)
        return;
    s_s32DeviceID = nDeviceID;
    // No does nothing; Yes runs the import in the message-box task.
    const MESSAGEBOX_ACTION yes = importFrom(nDeviceID);
    T_MESSAGEBOX_vSetupConfMessageWithTitle(text(Load_data_confirm), NULL,
                                            yes != NULL ? yes : T_NAV_DATA_vDoImportFromMMC, TRUE, 0);
}

BOOLEAN T_NAV_DATA_bCardHasNavData(S32 nDeviceID)
{
    std::lock_guard<std::mutex> sets(s_cardSetMutex);
    std::string mount, folder;
    const int dir = openSlotFolder(nDeviceID, &mount, &folder);
    std::vector<std::string> tracks, data;
    const bool listed = dir >= 0 && cardSetAt(mount, dir, &tracks, &data);
    if (dir >= 0)
        close(dir);
    return listed && !(tracks.empty() && data.empty()) ? TRUE : FALSE;
}

void T_NAV_DATA_vCardGone(S32 nDeviceID)
{
    // Left up, the question would hold every key until answered, and Yes
    // would read whatever card comes next.
    if (const MESSAGEBOX_ACTION yes = importFrom(nDeviceID))
        T_MESSAGEBOX_vRemoveAllAnswering(yes);
}

BOOLEAN T_NAV_DATA_vGetMMCLoading(void) { return s_eMMCLoadingString != MMC_STRING_INITIAL ? TRUE : FALSE; }

GROUP_MMC_DISPLAY_STRING T_NAV_DATA_vDisplayMMCLoading(void)
{
    GROUP_MMC_DISPLAY_STRING cur = s_eMMCLoadingString.load();
    GROUP_MMC_DISPLAY_STRING next;
    do {
        switch (cur) {
        case MMC_STRING_ONE_DOT:
            next = MMC_STRING_TWO_DOT;
            break;
        case MMC_STRING_TWO_DOT:
            next = MMC_STRING_THREE_DOT;
            break;
        case MMC_STRING_THREE_DOT:
            next = MMC_STRING_ONE_DOT;
            break;
        default:
            return cur;
        }
    } while (!s_eMMCLoadingString.compare_exchange_weak(cur, next));
    return next;
}

void T_NAV_DATA_vStopDisplayMMCLoading(void)
{
    s_eMMCLoadingString = MMC_STRING_INITIAL;
    releaseKeys();
}

void T_NAV_DATA_vInsertFromRootToUnit(void)
{
    s_Counts = NAV_IMPORT_COUNTS{};
    NAV_DATA_SPACE* img = T_NAV_pGetImportingDataSpace();
    bool haveData = false;
    if (img->pWaypoint != NULL) {
        for (U32 s = 0; s < img->u16WaypointCount && !haveData; s++)
            haveData = img->pWaypoint[s].u8Status != WPT_STATUS_FREE;
        for (U32 i = 0; i < img->u16RouteCount && !haveData; i++)
            haveData = T_NAV_bRouteUsed(&img->pRoute[i]);
        for (U32 i = 0; i < img->u16TrackCount && !haveData; i++)
            haveData = img->pTrackHeader[i].u16Count != 0;
    }
    if (haveData)
        mergeImage();
    showImportCounts();
    T_NAV_TWR_vSetMultiWaypointFlag(FALSE);
}
NAV_IMPORT_COUNTS T_NAV_DATA_sGetImportCounts(void) { return s_Counts; }

void T_NAV_DATA_vDoImportFromMMC(void)
{
    s_Counts = NAV_IMPORT_COUNTS{};
    s_cutFiles.clear();
    holdKeys();
    s_eMMCLoadingString = MMC_STRING_ONE_DOT;
    bool haveData = false;
    if (!T_NAV_vInitializeImportingBuffer()) {
        s_Counts.bReadFailed = TRUE;
    } else {
        NAV_DATA_SPACE* img = T_NAV_pGetImportingDataSpace();
        std::vector<bool> have(NAV_MAX_WAYPOINTS, false);
        std::unique_lock<std::mutex> sets(s_cardSetMutex);
        // The card folder where it lies, listed through what was opened: a
        // link there is refused.
        std::string mount, folder;
        const int dir = openSlotFolder(s_s32DeviceID, &mount, &folder);
        if (dir < 0 && !folder.empty() && errno != ENOENT && errno != ENOTDIR)
            s_Counts.bReadFailed = TRUE;
        std::vector<std::string> tracks, data;
        if (dir >= 0 && !cardSetAt(mount, dir, &tracks, &data))
            s_Counts.bReadFailed = TRUE;
        if (dir >= 0)
            close(dir);
        // Each data file numbers its slots and routes on its own: records of
        // two never go into one image.
        if (data.size() > 1) {
            log_me("nav import: %s and %s are two data files, not one set\n", data[0].c_str(), data[1].c_str());
            s_Counts.bReadFailed = TRUE;
        }
        if (!s_Counts.bReadFailed) {
            if (!tracks.empty() || !data.empty())
                showWaitLayer(T_NAV_DATA_vDrawLoadingMessage);
            // Everything is read before anything is merged: a card pulled
            // half-way leaves the store as it was.
            for (const std::string& n : tracks) {
                if (!readCardFile(mount, folder, n, NAV_REC_TRACK_BYTES,
                                  [&](FILE* f, U32* pRecords) { return readTrackFile(f, img, pRecords); })) {
                    s_Counts.bReadFailed = TRUE;
                    break;
                }
            }
            for (size_t k = 0; !s_Counts.bReadFailed && k < data.size(); k++) {
                if (!readCardFile(mount, folder, data[k], kMaxDataFile,
                                  [&](FILE* f, U32* pRecords) { return readDataFile(f, img, have, pRecords); })) {
                    s_Counts.bReadFailed = TRUE;
                    break;
                }
            }
            for (U32 s = 0; s < NAV_MAX_WAYPOINTS && !haveData; s++)
                haveData = have[s];
            for (U32 i = 0; i < NAV_MAX_TRACKS && !haveData; i++)
                haveData = s_apImportTrack[i] != NULL || T_NAV_bRouteUsed(&img->pRoute[i]);
            for (U32 i = 0; i < NAV_MAX_ROUTES && !haveData; i++)
                haveData = T_NAV_bRouteUsed(&img->pRoute[i]);
            if (!tracks.empty() || !data.empty())
                hideWaitLayer();
        }
        sets.unlock();
        if (haveData && !s_Counts.bReadFailed)
            mergeImage();
    }
    freeImportTracks();
    T_NAV_vFreeImportingBuffer();
    // Still marked as loading: a manager with the focus on a bar keeps no highlight.
    if (const auto refresh = T_NAV_pGetServices()->pfnRefreshDirectory)
        refresh();
    if (s_Counts.bReadFailed) {
        note(text(Nav_data_unreadable));
    } else {
        showImportCounts();
        if (!s_Counts.bSaveFailed)
            showCutFiles();
    }
    T_NAV_DATA_vStopDisplayMMCLoading();
}

int T_NAV_DATA_nSplitString(char* pTemplate, char** pStringMarkers, int nMaxMessage, int nMaxStrings)
{
    if (pTemplate == NULL || pStringMarkers == NULL || nMaxStrings < 1)
        return 0;
    pStringMarkers[0] = pTemplate;
    int n = 1;
    if (nMaxStrings < 2 || nMaxMessage < 1)
        return n;
    for (int i = 0; i < nMaxMessage && pTemplate[i] != 0 && n < nMaxStrings; i++)
        if (pTemplate[i] == '#') {
            pTemplate[i] = 0;
            pStringMarkers[n++] = pTemplate + i + 1;
        }
    return n;
}

void T_NAV_DATA_vShowImportStatus(S32 nGroups, S32 nWaypoints, S32 nRoutes, S32 nTracks, BOOLEAN bOutOfMemory)
{
    const ARRAY_OF_STRING_PTRS* tmpl;
    int nCounts;
    if (nGroups == 0 && nWaypoints == 0 && nRoutes == 0 && nTracks == 0)
        tmpl = &No_new_nav_data_found, nCounts = 0;
    else if (nGroups == 0 && nWaypoints == 0 && nRoutes == 0)
        tmpl = &Loaded_tracks, nCounts = 1;
    else if (nGroups == 0)
        tmpl = &Loaded_tracks_waypoints_and_routes, nCounts = 3;
    else
        tmpl = &Loaded_tracks_waypoints_routes_and_groups, nCounts = 4;
    const S32 counts[4] = {nTracks, nWaypoints, nRoutes, nGroups};
    char out[256];
    out[0] = out[1] = 0;
    if (U_WSTRING_bIsUnicodeLanguage()) {
        char numbers[4][12];
        char* args[4];
        for (int k = 0; k < 4; k++) {
            snprintf(numbers[k], sizeof numbers[k], "%d", (int)counts[k]);
            args[k] = numbers[k];
        }
        U_WSTRING_vReplaceCrossHatchWithNString(text(*tmpl), out, args, nCounts, FALSE, FALSE, sizeof out);
    } else {
        char work[256];
        snprintf(work, sizeof work, "%s", text(*tmpl));
        char* pieces[5];
        int n = T_NAV_DATA_nSplitString(work, pieces, 254, nCounts + 1);
        if (n < nCounts + 1) {
            snprintf(out, sizeof out, "%s", pieces[0]); // too few marks: up to the first
        } else {
            size_t at = (size_t)snprintf(out, sizeof out, "%s", pieces[0]);
            for (int k = 0; k < nCounts && at < sizeof out; k++)
                at += (size_t)snprintf(out + at, sizeof out - at, "%d%s", (int)counts[k], pieces[k + 1]);
        }
    }
    if (bOutOfMemory) {
        const char* more = text(Loaded_not_enough_memory);
        if (U_WSTRING_bIsUnicodeLanguage()) {
            U_WSTRING_vAscii2Unicode(out, " ", sizeof out, TRUE);
            U_WSTRING_vw_strncat(out, more, sizeof out, TRUE);
        } else {
            snprintf(out, sizeof out, " %s", more);
        }
    }
    note(out);
}

// ---------------------------------------------------------------- services

namespace {
void GetSpace(STORELINK_SPACE* p)
{
    U32 routes = 0, tracks = 0;
    U16 indexes[NAV_MAX_ROUTES > NAV_MAX_TRACKS ? NAV_MAX_ROUTES : NAV_MAX_TRACKS];
    T_NAV_vGetRoutes(&routes, indexes);
    T_NAV_vGetTracks(&tracks, indexes);
    p->nWaypoints = T_NAV_TWR_nGetWaypointCount();
    p->nMaxWaypoints = NAV_MAX_WAYPOINTS;
    p->nGroupsVisible = T_NAV_TWR_nGetGroupVisibleCount();
    p->nGroupsTotal = T_NAV_TWR_nGetGroupTotalCount();
    p->nRoutes = (S32)routes;
    p->nMaxRoutes = NAV_MAX_ROUTES;
    p->nTracks = (S32)tracks;
    p->nMaxTracks = NAV_MAX_TRACKS;
}

// Asked while the other tasks still run.
BOOLEAN BeginWipe(void)
{
    L_MUTEX_Scope<RES_NAV_DATA> lock;
    return T_NAV_NVRAM_bBeginErase();
}

// With the mark down the erase cannot fail to begin.
void Wipe(void)
{
    if (T_NAV_NVRAM_vErase())
        T_NAV_NVRAM_vInit();
}
} // namespace

void T_NAV_vInstallPositionServices(void)
{
    static const STORELINK_SERVICES services = {
        T_NAV_vCopyWaypointName,          T_NAV_vCopyWaypointPoint,
        GetSpace,                         T_NAV_DATA_bFillBufferInit,
        T_NAV_DATA_vFillBufferAbort,      T_NAV_DATA_u32FillBufferSegment,
        T_NAV_DATA_u32FillNoGroupBufferSegment, BeginWipe, Wipe,
        T_NAV_DATA_bSaveBufferInit,       T_NAV_DATA_vSaveBufferSegment,
        T_NAV_DATA_bSaveBufferSound,      T_NAV_DATA_bSaveBufferCommit,
        T_NAV_DATA_vSaveBufferFree,
    };
    U_STORELINK_vSetServices(&services);
}

void T_NAV_DATA_vInstallServices(void)
{
    static const T_NAV_NVRAM_SERVICES nvram = {
        T_NAV_DATA_vPackSlot,
        T_NAV_DATA_vUnpackSlot,
        T_NAV_DATA_vPackRoute,
        T_NAV_DATA_vUnpackRoute,
        T_NAV_DATA_vUnpackTrackHeader,
        T_NAV_DATA_vPackTrack,
        T_NAV_DATA_vUnpackTrack,
        T_NAV_DATA_vFixBadStayfixIcon,
        T_NAV_GROUP_DATA_vPutRootDown,
        T_NAV_TWR_vNoteNotSaved,
    };
    static const T_NAV_TWR_RECORD_SERVICES store = {
        T_NAV_DATA_vPackSlot,
        T_NAV_DATA_vRewriteFlaggedWaypoints,
        T_NAV_DATA_bTrackCompareEX,
    };
    static const T_NAV_GROUP_DATA_SERVICES groups = {
        T_NAV_DATA_vPackSlot,
        T_NAV_DATA_vPackRoute,
    };
    T_NAV_NVRAM_vSetServices(&nvram);
    T_NAV_TWR_vSetRecordServices(&store);
    T_NAV_GROUP_DATA_vSetServices(&groups);
    T_NAV_GROUP_DATA_vInstallServices();
    T_NAV_vInstallPositionServices();
}

void T_NAV_DATA_vSetCardFolderHook(T_NAV_DATA_CARD_FOLDER_FN pfn)
{
    s_pfnCardFolder.store(pfn);
}

// The upward calls this module makes, for the start-up check of empty entries.
L_SEAM_DEFINE_HOOK(T_NAV_DATA_CARD_FOLDER_SEAM, "T_NAV_DATA_vSetCardFolderHook", s_pfnCardFolder);
L_SEAM_DEFINE_AT(T_NAV_DATA_SELECT_SEAM, T_NAV_DATA_SELECT_SERVICES, &s_select,
    pfnExportSelectedDataItems, pfnReturnToBrowseState, pfnActivateUpdateHideStatus);
