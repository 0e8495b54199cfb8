/*
 * Collects the ids the preview chart shows for the highlighted row, derives a centre and a scale
 * level from the collected waypoints, and draws the preview pane. vComputeChartScale empties the
 * collection, then fills it from a route's waypoint list or from a depth-first walk over a group
 * and every group below it. It then takes the waypoints' bounding box from vComputeCenterPosition
 * and turns it into the "INCN" level; a waypoint or a track row gets a fixed level and no
 * collection. vDrawEmbeddedChart later reads the same collection to choose the chart's items and
 * centre. The group walk keeps its stack, seen flags and chain stamps in one static scratch
 * record.
 */
#include "wpmanager/t_nav_group_preview.h"

#include <string.h>

#include "chart/t_chart_view.h"
#include "core/h_database.h"
#include "core/h_items.h"
#include "graphics/g_box.h"
#include "graphics/g_color.h"
#include "graphics/g_line.h"
#include "navdata/t_nav_twr.h"
#include "wpmanager/t_nav_group_internal.h"

namespace {

// Collection state: written by the navigation task and drawn by the view
// task, both under RES_NAV_DATA.
POINT s_positionChartCenter = {0, 0};
// Collected ids in walk order; only the first s_u16ShowGroupListCount entries are meaningful, and
// Collect never writes past GROUP_MGR_COLLECT_SIZE.
U16 s_u16ShowGroupListIDs[GROUP_MGR_COLLECT_SIZE];
U32 s_u16ShowGroupListCount = 0;
// The list handed to the chart, always ended by NAV_ID_NONE; this is why a group copies at most
// GROUP_MGR_COLLECT_SIZE - 1 ids into it.
U16 s_u16ItemsToDisplayOnChart[GROUP_MGR_COLLECT_SIZE];

// Scratch of one group walk, off the task stacks. Groups already collected,
// and per group a stamp on the bodies of its chain.
struct Walk {
    // Cleared by vComputeChartScale before each group walk, not by vShowGroupList, so a second
    // call in the same walk skips groups already taken.
    BOOLEAN abGroupSeen[NAV_MAX_WAYPOINTS];
    // Per slot, the stamp of the chain that last entered that body; a body that already carries
    // the current chain's stamp marks a loop.
    U16 au16BodyStamp[NAV_MAX_WAYPOINTS];
    U16 u16Stamp;
    // One group on the explicit stack: the body being read, the stamp of its chain, and the next
    // of the body's 12 item slots to read.
    struct Frame {
        U16 group;
        U16 body;
        U16 stamp;
        U8 item;
    } frames[NAV_MAX_WAYPOINTS];
};
Walk s_walk;

// The bit length of v, 0 for 0; for example 5 (binary 101) gives 3.
U32 Bits(U32 v)
{
    U32 n = 0;
    while (v != 0) {
        n++;
        v >>= 1;
    }
    return n;
}

// Ids beyond the capacity are dropped silently; Full() then stops the walk.
void Collect(U16 id)
{
    if (s_u16ShowGroupListCount < GROUP_MGR_COLLECT_SIZE)
        s_u16ShowGroupListIDs[s_u16ShowGroupListCount++] = id;
}

bool Full() { return s_u16ShowGroupListCount >= GROUP_MGR_COLLECT_SIZE; }

// Stamp 0 is never issued, so a zeroed table means no body is stamped. After 65535 stamps the
// counter wraps: the table is cleared first, so an old stamp can never equal a new one.
U16 NextStamp()
{
    if (++s_walk.u16Stamp == 0) {
        memset(s_walk.au16BodyStamp, 0, sizeof s_walk.au16BodyStamp);
        s_walk.u16Stamp = 1;
    }
    return s_walk.u16Stamp;
}

// The first body of a group header, or none.
U16 FirstBody(U16 group)
{
    const GROUP_SLOT* h = T_NAV_pGetGroupSlot(group);
    // A slot that is no longer a group header yields no body, so a stale id ends the walk instead
    // of reading body fields from another kind of record.
    if (h == nullptr || h->header.u8Status != WPT_STATUS_GROUP_HEADER)
        return NAV_ID_NONE;
    return h->header.u16FirstBodyIndex;
}

// The next body after `body` in a chain stamped `stamp`: a link back to a
// body of the same chain (itself included) is cut in the store.
U16 NextBody(U16 body, U16 stamp)
{
    const GROUP_SLOT* b = T_NAV_pGetGroupSlot(body);
    if (b == nullptr || b->body.u8Status != WPT_STATUS_GROUP_BODY)
        return NAV_ID_NONE;
    const U16 next = b->body.u16NextIndex;
    if (next == NAV_ID_NONE)
        return NAV_ID_NONE;
    // A link outside the slot range ends the chain rather than indexing the stamp table with it.
    const U32 slot = NAV_u32GroupSlot(next);
    if (slot >= NAV_MAX_WAYPOINTS)
        return NAV_ID_NONE;
    if (next == body || s_walk.au16BodyStamp[slot] == stamp) {
        // The cut is written back through a copy of the slot, so later walks stop at the same
        // place without meeting the loop again.
        GROUP_SLOT fixed = *b;
        fixed.body.u16NextIndex = NAV_ID_NONE;
        T_NAV_bSetGroupSlot(body, &fixed);
        return NAV_ID_NONE;
    }
    return next;
}

// A group already collected in this walk (anything not a group slot counts
// as seen, so it is never walked).
bool Seen(U16 group)
{
    const U32 slot = NAV_u32GroupSlot(group);
    return slot >= NAV_MAX_WAYPOINTS || s_walk.abGroupSeen[slot];
}
void MarkSeen(U16 group)
{
    const U32 slot = NAV_u32GroupSlot(group);
    if (slot < NAV_MAX_WAYPOINTS)
        s_walk.abGroupSeen[slot] = TRUE;
}

// Enters a body: stamps it, or refuses it when it is not a body.
bool EnterBody(U16 body, U16 stamp)
{
    const U32 slot = NAV_u32GroupSlot(body);
    if (slot >= NAV_MAX_WAYPOINTS)
        return false;
    const GROUP_SLOT* b = T_NAV_pGetGroupSlot(body);
    if (b == nullptr || b->body.u8Status != WPT_STATUS_GROUP_BODY)
        return false;
    // Stamping on entry is what lets NextBody recognise a later link back to this body.
    s_walk.au16BodyStamp[slot] = stamp;
    return true;
}

} // namespace

// Zero extents become 1 so the divisions are defined. Each axis gives 32 minus the bit length of
// its constant divided by the extent and halved; every doubling of an extent removes about one bit
// and raises that axis's level by one. When dx equals its constant the halved quotient is 0, Bits
// gives 0 and the level is 32, which the clamp lowers to GROUP_MGR_SCALE_MAX. The axis needing the
// higher level decides.
S32 T_NAV_GROUP_s32ScaleForExtent(U32 dx, U32 dy)
{
    if (dx == 0)
        dx = 1;
    if (dy == 0)
        dy = 1;
    const S32 levelX = 32 - (S32)Bits((0x13700000u / dx) / 2);
    const S32 levelY = 32 - (S32)Bits((0xB800000u / dy) / 2);
    S32 level = levelX > levelY ? levelX : levelY;
    if (level < GROUP_MGR_SCALE_MIN)
        level = GROUP_MGR_SCALE_MIN;
    if (level > GROUP_MGR_SCALE_MAX)
        level = GROUP_MGR_SCALE_MAX;
    return level;
}

void T_NAV_GROUP_vShowGroupList(U16 indexGroup)
{
    // Non-group ids and a full collection add nothing and mark nothing.
    if (!NAV_bIsGroupId(indexGroup) || Full())
        return;
    // A group already walked, or one without a first body, is only marked so it is not tried
    // again.
    if (Seen(indexGroup) || FirstBody(indexGroup) == NAV_ID_NONE) {
        MarkSeen(indexGroup);
        return;
    }
    // Depth first, in body order, without recursion: a tree as deep as the
    // store allows fits the frame table, since each group enters it once.
    U32 depth = 0;
    // A group is marked seen before its bodies are read, so a link from its own subtree back to it
    // is never pushed; each group's chain gets a fresh stamp.
    auto push = [&](U16 group) {
        MarkSeen(group);
        const U16 stamp = NextStamp();
        U16 first = FirstBody(group);
        if (first != NAV_ID_NONE && !EnterBody(first, stamp))
            first = NAV_ID_NONE;
        // depth stays below NAV_MAX_WAYPOINTS: the push inside the loop checks it, and each group
        // can be pushed only once.
        s_walk.frames[depth++] = {group, first, stamp, 0};
    };
    push(indexGroup);
    while (depth > 0 && !Full()) {
        Walk::Frame& f = s_walk.frames[depth - 1];
        if (f.body == NAV_ID_NONE) {
            depth--;
            continue;
        }
        // After the 12 item slots of a body, the frame moves to the next body; NextBody cuts a
        // link that turns back and EnterBody stamps the body entered.
        if (f.item >= 12) {
            const U16 next = NextBody(f.body, f.stamp);
            f.body = (next != NAV_ID_NONE && EnterBody(next, f.stamp)) ? next : NAV_ID_NONE;
            f.item = 0;
            continue;
        }
        const GROUP_SLOT* b = T_NAV_pGetGroupSlot(f.body);
        // A body that has vanished reads as NAV_ID_NONE, which falls to the default case and is
        // skipped.
        const U16 id = b != nullptr ? b->body.u16Item[f.item] : NAV_ID_NONE;
        f.item++;
        switch (T_NAV_GROUP_eItemKind(id)) {
        case ITEM_GROUP:
            // NAV_ID_ROOT_LOCK_BODY is never descended into, whatever its kind.
            if (id != NAV_ID_ROOT_LOCK_BODY && !Seen(id) && depth < NAV_MAX_WAYPOINTS)
                push(id);
            break;
        // Routes and tracks inside a group are collected as ids only; their own points are not
        // expanded, unlike a highlighted route.
        case ITEM_WAYPOINT:
        case ITEM_ROUTE:
        case ITEM_TRACK:
            Collect(id);
            break;
        default:
            break;
        }
    }
}

void T_NAV_GROUP_vComputeChartScale(void)
{
    // Every slot goes back to NAV_ID_NONE, so nothing of the previous highlight's collection
    // survives into the preview.
    for (U16& e : s_u16ShowGroupListIDs)
        e = NAV_ID_NONE;
    s_u16ShowGroupListCount = 0;
    const U16 id = T_NAV_GROUP_u16HighlightedItem();
    switch (T_NAV_GROUP_eItemKind(id)) {
    case ITEM_ROUTE: {
        const ROUTE* r = T_NAV_pGetRoute(NAV_u32RouteIndex(id));
        // Only a route whose count lies in 1..NAV_MAX_ROUTE_POINTS is read, and only its entries
        // that are waypoints are collected.
        if (r != nullptr && r->nCount >= 1 && r->nCount <= NAV_MAX_ROUTE_POINTS)
            for (U32 i = 0; i < r->nCount; i++)
                if (T_NAV_GROUP_eItemKind(r->anWaypoint[i]) == ITEM_WAYPOINT)
                    Collect(r->anWaypoint[i]);
        break;
    }
    case ITEM_GROUP:
        memset(s_walk.abGroupSeen, 0, sizeof s_walk.abGroupSeen);
        T_NAV_GROUP_vShowGroupList(id);
        break;
    // Waypoints and tracks set a fixed level and return, leaving the collection empty.
    case ITEM_WAYPOINT:
        H_DATABASE_bUpdateValueS32(FCID_INCN, GROUP_MGR_WAYPOINT_SCALE, P_NORMAL);
        return;
    case ITEM_TRACK:
        H_DATABASE_bUpdateValueS32(FCID_INCN, GROUP_MGR_TRACK_SCALE, P_NORMAL);
        return;
    default:
        break;
    }
    // lo.x = 1 and hi.x = 0 act as a marker: vComputeCenterPosition writes nothing when no
    // waypoint was collected, so hi.x < lo.x survives and means no extent.
    POINT lo, hi;
    lo.x = 1;
    hi.x = 0;
    T_NAV_GROUP_vComputeCenterPosition(nullptr, &lo, &hi);
    if (hi.x < lo.x)
        return; // no waypoint: no extent to fit
    // The differences are taken in 64 bits, so points far apart on either side of zero do not
    // overflow; lo.x = -100 and hi.x = 400 give dx = 500.
    const U32 dx = (U32)((S64)hi.x - lo.x), dy = (U32)((S64)hi.y - lo.y);
    H_DATABASE_bUpdateValueS32(FCID_INCN, T_NAV_GROUP_s32ScaleForExtent(dx, dy), P_NORMAL);
}

void T_NAV_GROUP_vComputeCenterPosition(POINT* pPosition, POINT* pPositionMin, POINT* pPositionMax)
{
    // Only waypoints have a position; routes and tracks in a group do not
    // widen the box.
    bool any = false;
    POINT lo = {0, 0}, hi = {0, 0};
    for (U32 i = 0; i < s_u16ShowGroupListCount; i++) {
        const U16 id = s_u16ShowGroupListIDs[i];
        if (T_NAV_GROUP_eItemKind(id) != ITEM_WAYPOINT)
            continue;
        POINT p = {0, 0};
        T_NAV_vCopyWaypointPoint(id, &p);
        // The first waypoint seeds both corners; every later one only widens them.
        if (!any) {
            lo = hi = p;
            any = true;
            continue;
        }
        lo.x = p.x < lo.x ? p.x : lo.x;
        lo.y = p.y < lo.y ? p.y : lo.y;
        hi.x = p.x > hi.x ? p.x : hi.x;
        hi.y = p.y > hi.y ? p.y : hi.y;
    }
    if (!any)
        return;
    if (pPosition != nullptr)
        *pPosition = POINT{(PIXEL)(((S64)lo.x + hi.x) / 2), (PIXEL)(((S64)lo.y + hi.y) / 2)};
    if (pPositionMin != nullptr)
        *pPositionMin = lo;
    if (pPositionMax != nullptr)
        *pPositionMax = hi;
}

U32 T_NAV_GROUP_u32CollectedCount(void) { return s_u16ShowGroupListCount; }
const U16* T_NAV_GROUP_pCollected(void) { return s_u16ShowGroupListIDs; }
// The frame writes a highlighted waypoint's position here before the pane is drawn; the pane keeps
// whatever centre it last used.
POINT* T_NAV_GROUP_pChartCenter(void) { return &s_positionChartCenter; }

void T_NAV_GROUP_vDrawEmbeddedChart(BITMAP* pBitmap, WINDOW_SPECIFICATION_POINTER psWindowSpec, U32 u32XOrigin)
{
    if (pBitmap == nullptr)
        return;
    // X0 is the page's left edge, W its width up to x 800 and H half of it; with X0 = 0 the pane's
    // window runs from x 421 to x 778.
    const S32 X0 = (S32)u32XOrigin, W = 800 - X0, H = W / 2;
    const T_NAV_GROUP_PAGE* page = T_NAV_GROUP_pPage();
    WINDOW_SPECIFICATION spec = {};
    if (psWindowSpec != nullptr)
        spec = *psWindowSpec;
    // The pane's window is written back to the caller's spec, so the caller sees the same
    // rectangle the chart draws into.
    spec.drawWindow = {X0 + H + 21, 418, X0 + W - 22, 278};
    if (psWindowSpec != nullptr)
        psWindowSpec->drawWindow = spec.drawWindow;
    spec.currentLayer = NAV_GROUP_MAIN_LAYER;
    const COLOR black = gCOLOR_pcolColorTable[32];
    POINT p = {(PIXEL)(X0 + H + 19), 276};
    // Two outlines, the second one pixel further in on each side.
    G_BOX_vDraw(pBitmap, black, &p, (U32)(H - 38), 145);
    p = {(PIXEL)(X0 + H + 20), 277};
    G_BOX_vDraw(pBitmap, black, &p, (U32)(H - 40), 143);

    // What goes on the chart, by the highlighted row.
    bool draw = page->u16ShowItemsCount > 0 && page->au16ShowItemIDs[0] != NAV_ID_NONE;
    // Starts from the kept centre, so a waypoint row uses the position the frame stored there.
    POINT centre = s_positionChartCenter;
    U16* items = s_u16ItemsToDisplayOnChart;
    items[0] = NAV_ID_NONE;
    if (draw && page->u16HighlightIndex != NAV_ID_NONE) {
        const U16 id = T_NAV_GROUP_u16HighlightedItem();
        switch (T_NAV_GROUP_eItemKind(id)) {
        case ITEM_WAYPOINT:
            items[0] = id;
            items[1] = NAV_ID_NONE;
            break;
        case ITEM_ROUTE:
            items[0] = id;
            items[1] = NAV_ID_NONE;
            T_NAV_GROUP_vComputeCenterPosition(&centre, nullptr, nullptr);
            break;
        case ITEM_GROUP: {
            // With 3100 ids collected only 3099 are copied, leaving room for the terminator.
            const U32 n = s_u16ShowGroupListCount < GROUP_MGR_COLLECT_SIZE - 1 ? s_u16ShowGroupListCount
                                                                                : GROUP_MGR_COLLECT_SIZE - 1;
            memcpy(items, s_u16ShowGroupListIDs, n * sizeof(U16));
            items[n] = NAV_ID_NONE;
            T_NAV_GROUP_vComputeCenterPosition(&centre, nullptr, nullptr);
            break;
        }
        case ITEM_TRACK: {
            // A track is centred on its first point; a missing header keeps the previous centre.
            const TRACK_HEADER* t = T_NAV_pGetTrackHeader(NAV_u32TrackIndex(id));
            if (t != nullptr)
                centre = t->ptFirst;
            items[0] = id;
            items[1] = NAV_ID_NONE;
            break;
        }
        default:
            // Any other kind leaves the chart undrawn; the frame and bevel still are.
            draw = false;
            break;
        }
    }
    if (draw) {
        // The chosen centre is kept for the next frame.
        s_positionChartCenter = centre;
        T_CHART_vDrawChartInPopupWindow(pBitmap, &spec, &s_positionChartCenter, items);
    }

    // A two-pixel bevel outside the frame: dark on top and left, light on the
    // bottom and right.
    const COLOR dark = gCOLOR_pcolColorTable[239], light = gCOLOR_pcolColorTable[236];
    // The bevel lies two pixels outside the outer outline drawn above.
    const S32 x0 = X0 + H + 17, x1 = X0 + W - 18, y0 = 274, y1 = 422;
    for (S32 k = 0; k < 2; k++) {
        POINT a = {(PIXEL)(x0 + k), (PIXEL)(y1 - k)}, b = {(PIXEL)(x1 - k), (PIXEL)(y1 - k)};
        G_LINE_vDraw(pBitmap, dark, &a, &b);
        a = {(PIXEL)(x0 + k), (PIXEL)(y0 + k)};
        b = {(PIXEL)(x0 + k), (PIXEL)(y1 - k)};
        G_LINE_vDraw(pBitmap, dark, &a, &b);
        a = {(PIXEL)(x0 + k), (PIXEL)(y0 + k)};
        b = {(PIXEL)(x1 - k), (PIXEL)(y0 + k)};
        G_LINE_vDraw(pBitmap, light, &a, &b);
        a = {(PIXEL)(x1 - k), (PIXEL)(y0 + k)};
        b = {(PIXEL)(x1 - k), (PIXEL)(y1 - k)};
        G_LINE_vDraw(pBitmap, light, &a, &b);
    }
}
