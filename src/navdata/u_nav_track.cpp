/*
 * Keeps a track as one absolute first point plus a ring of 16-bit x/y deltas with depths, so
 * u16Count is one more than the ring entries in use, and the next free entry is at (u16FirstDelta
 * + u16Count - 1) mod TRACK_DELTA_COUNT. U_NAV_vAddTrackPoint appends points, splitting long jumps
 * and dropping the oldest entries when the ring is full. U_NAV_eScanTrack rebuilds the absolute
 * points in order from ptFirst. U_NAV_bRemoveTrackPoint replays that walk to decide how many
 * entries to keep.
 */
#include "navdata/u_nav_track.h"

#include <algorithm>
#include <vector>

namespace {

// The two entries that mark a break; each sets x and y to the same marker and carries depth 0.
constexpr S16 GAP_FIRST = 0x7FFF;
constexpr S16 GAP_SECOND = (S16)0x8000;

U32 ringPos(U32 n) { return n % TRACK_DELTA_COUNT; }

bool isGapMark(const TRACK_DELTA_DEPTH_TRIPLE& d, S16 v) { return d.x == v && d.y == v; }

// Moves the start of the track one point forward: ptFirst absorbs the oldest delta and that entry
// leaves the ring. When the oldest entries are a gap pair, which needs at least four (first point,
// pair, the delta after it), the pair and that delta go together as three entries, so a pair is
// never split. A track of one point is emptied instead.
void dropOldest(TRACK* t)
{
    TRACK_HEADER& h = t->sHeader;
    if (h.u16Count <= 1) {
        h.u16Count = 0;
        return;
    }
    U32 first = h.u16FirstDelta;
    const TRACK_DELTA_DEPTH_TRIPLE* d = &t->aDelta[first];
    U32 step = 1;
    if (h.u16Count >= 4 && isGapMark(*d, GAP_FIRST) && isGapMark(t->aDelta[ringPos(first + 1)], GAP_SECOND)) {
        d = &t->aDelta[ringPos(first + 2)];
        step = 3;
    }
    // Uses the same wrap and clamp as the scan, so ptFirst stays the point a walk from the old
    // start would have reached.
    h.ptFirst.x = U_NAV_s32WrapX((S64)h.ptFirst.x + d->x);
    h.ptFirst.y = U_NAV_s32ClampY((S64)h.ptFirst.y + d->y);
    h.u16FirstDelta = (U16)ringPos(first + step);
    h.u16Count = (U16)(h.u16Count - step);
}

// The x to measure from: the new x taken the short way round the world.
S64 chooseX(S64 x, S64 lastX)
{
    S64 dx = x - lastX;
    if (dx > NAV_MAX_X_MM)
        return x - NAV_WORLD_WIDTH_MM;
    // E.g. lastX 20,000,000 and x -20,000,000 give dx -40,000,000, so x + 40,076,600 = 20,076,600
    // is used and the step becomes +76,600.
    if (dx < -NAV_MAX_X_MM)
        return x + NAV_WORLD_WIDTH_MM;
    return x;
}

S64 abs64(S64 v) { return v < 0 ? -v : v; }

} // namespace

// Moves x into [-NAV_MAX_X_MM, NAV_MAX_X_MM] by whole world widths, so 20,076,600 becomes
// -20,000,000; looping also handles inputs several widths out.
S32 U_NAV_s32WrapX(S64 x)
{
    while (x > NAV_MAX_X_MM)
        x -= NAV_WORLD_WIDTH_MM;
    while (x < -NAV_MAX_X_MM)
        x += NAV_WORLD_WIDTH_MM;
    return (S32)x;
}

S32 U_NAV_s32ClampY(S64 y)
{
    if (y > NAV_MAX_Y_MM)
        return NAV_MAX_Y_MM;
    if (y < -NAV_MAX_Y_MM)
        return -NAV_MAX_Y_MM;
    return (S32)y;
}

// Only the count and ring start are reset; the next add on an empty track sets all four header
// points afresh.
void U_NAV_vClearTrack(TRACK_HEADER* pTrackHeader)
{
    pTrackHeader->u16Count = 0;
    pTrackHeader->u16FirstDelta = 0;
}

// After the first point, which only fills the header, each point stores its step from ptLast. A
// gap point costs three entries (pair plus delta), so old points are dropped until u16Count is at
// most TRACK_MAX_POINTS - 3 = 21,833.
void U_NAV_vAddTrackPoint(TRACK* pTrack, POINT ptNew, U16 u16Depth, BOOLEAN bGapPoint)
{
    TRACK_HEADER& h = pTrack->sHeader;
    S64 x = U_NAV_s32WrapX(ptNew.x);
    S64 y = U_NAV_s32ClampY(ptNew.y);
    if (h.u16Count == 0) {
        POINT p{(S32)x, (S32)y};
        h.ptFirst = h.ptLast = h.ptLowerLeft = h.ptUpperRight = p;
        h.u16Count = 1;
        h.u16FirstDelta = 0;
        return;
    }
    S64 cx = chooseX(x, h.ptLast.x);
    // Split a long jump into halves until every piece fits 16 bits; the
    // depth of the halving is bounded by the size of the world.
    while (abs64(cx - h.ptLast.x) >= 32768 || abs64(y - h.ptLast.y) >= 32768) {
        // Each midpoint goes through the whole add with the same depth and gap flag and moves
        // ptLast, so cx is chosen again. E.g. a step from y 0 to 100,000 is stored as 25,000,
        // 50,000, 75,000 and 100,000.
        POINT mid{U_NAV_s32WrapX((cx + h.ptLast.x) / 2), U_NAV_s32ClampY((y + h.ptLast.y) / 2)};
        U_NAV_vAddTrackPoint(pTrack, mid, u16Depth, bGapPoint);
        cx = chooseX(x, h.ptLast.x);
    }
    if (bGapPoint) {
        while (h.u16Count > TRACK_MAX_POINTS - 3)
            dropOldest(pTrack);
        // u16Count points use u16Count - 1 entries from u16FirstDelta, e.g. first 21,834 and count
        // 3 give (21,834 + 2) mod 21,835 = 1.
        U32 pos = ringPos((U32)h.u16FirstDelta + h.u16Count - 1);
        pTrack->aDelta[pos] = TRACK_DELTA_DEPTH_TRIPLE{GAP_FIRST, GAP_FIRST, 0};
        pTrack->aDelta[ringPos(pos + 1)] = TRACK_DELTA_DEPTH_TRIPLE{GAP_SECOND, GAP_SECOND, 0};
        h.u16Count = (U16)(h.u16Count + 2);
    } else if (h.u16Count >= TRACK_MAX_POINTS) {
        dropOldest(pTrack);
    }
    U32 pos = ringPos((U32)h.u16FirstDelta + h.u16Count - 1);
    // The split loop keeps both steps below 32,768 in size, so the casts to S16 keep their value.
    pTrack->aDelta[pos] = TRACK_DELTA_DEPTH_TRIPLE{(S16)(cx - h.ptLast.x), (S16)(y - h.ptLast.y), u16Depth};
    // cx may lie just past the x limit after a short-way step; ptLast is stored wrapped.
    h.ptLast = POINT{U_NAV_s32WrapX(cx), (S32)y};
    h.u16Count++;
    if (h.ptLast.x < h.ptLowerLeft.x)
        h.ptLowerLeft.x = h.ptLast.x;
    if (h.ptLast.y < h.ptLowerLeft.y)
        h.ptLowerLeft.y = h.ptLast.y;
    if (h.ptLast.x > h.ptUpperRight.x)
        h.ptUpperRight.x = h.ptLast.x;
    if (h.ptLast.y > h.ptUpperRight.y)
        h.ptUpperRight.y = h.ptLast.y;
}

// nDeltaIndex is a raw ring index. Only the first marker of a pair gives TRUE; the second one's
// index gives FALSE.
BOOLEAN U_NAV_bTrackDeltaIsGapPoint(const TRACK* pTrack, U32 nDeltaIndex)
{
    const TRACK_HEADER& h = pTrack->sHeader;
    if (h.u16Count <= 1 || nDeltaIndex >= TRACK_DELTA_COUNT)
        return FALSE;
    if (!isGapMark(pTrack->aDelta[nDeltaIndex], GAP_FIRST))
        return FALSE;
    // Offset from the oldest delta, so a wrapped ring is judged the same way;
    // the pair counts only when a delta follows it.
    U32 k = (nDeltaIndex + TRACK_DELTA_COUNT - h.u16FirstDelta % TRACK_DELTA_COUNT) % TRACK_DELTA_COUNT;
    // E.g. u16Count 4 holds pair and delta at offsets 0 to 2: a pair at k = 0 passes (1 < 2), one
    // at k = 1 fails.
    if (k + 1 >= (U32)h.u16Count - 2)
        return FALSE;
    return isGapMark(pTrack->aDelta[ringPos(nDeltaIndex + 1)], GAP_SECOND) ? TRUE : FALSE;
}

// The iterator counts entries consumed. 0 yields ptFirst with depth 0; later calls add the entry
// at offset iterator - 1 to *ppt, so *ppt must be left as the previous call set it. A break
// reports its following point as TRACKPOINT_GAP.
TRACKPOINT_TYPE U_NAV_eScanTrack(const TRACK* pTrack, U16* pu16Iterator, POINT* ppt, U16* pu16Depth)
{
    const TRACK_HEADER& h = pTrack->sHeader;
    U16 it = *pu16Iterator;
    if (it >= h.u16Count) {
        *pu16Iterator = (U16)(it + 1);
        return TRACKPOINT_INVALID;
    }
    if (it == 0) {
        *ppt = h.ptFirst;
        if (pu16Depth)
            *pu16Depth = 0;
        *pu16Iterator = 1;
        return TRACKPOINT_NORMAL;
    }
    U32 pos = ringPos((U32)h.u16FirstDelta + it - 1);
    TRACKPOINT_TYPE type = TRACKPOINT_NORMAL;
    if (U_NAV_bTrackDeltaIsGapPoint(pTrack, pos)) {
        // E.g. count 5 with entries d1, pair, d2 gives iterators 1, 2, 5, then INVALID.
        it = (U16)(it + 2);
        pos = ringPos(pos + 2);
        type = TRACKPOINT_GAP;
    }
    const TRACK_DELTA_DEPTH_TRIPLE& d = pTrack->aDelta[pos];
    ppt->x = U_NAV_s32WrapX((S64)ppt->x + d.x);
    ppt->y = U_NAV_s32ClampY((S64)ppt->y + d.y);
    if (pu16Depth)
        *pu16Depth = d.u16Depth;
    *pu16Iterator = (U16)(it + 1);
    return type;
}

BOOLEAN U_NAV_bRemoveTrackPoint(TRACK* pTrack, POINT ptRemove)
{
    TRACK_HEADER& h = pTrack->sHeader;
    if (h.u16Count == 0)
        return FALSE;
    if (h.u16Count == 1) {
        if (h.ptFirst.x != ptRemove.x || h.ptFirst.y != ptRemove.y)
            return FALSE;
        U_NAV_vClearTrack(&h);
        return TRUE;
    }
    // Each point of the walk with the entries read up to it; the newest drawn
    // stretch that reaches the point wins (the line across a break is not
    // drawn, so it reaches nothing).
    struct Step {
        POINT pt;
        U16 entries;
        TRACKPOINT_TYPE type;
    };
    // entries is the iterator after a point, the u16Count that makes that point the last one.
    std::vector<Step> steps;
    U16 it = 0, depth = 0;
    POINT p{0, 0};
    for (TRACKPOINT_TYPE t; (t = U_NAV_eScanTrack(pTrack, &it, &p, &depth)) != TRACKPOINT_INVALID;)
        steps.push_back(Step{p, it, t});
    size_t cut = steps.size();
    // Newest stretch first; the loop ends at the first match.
    for (size_t i = steps.size() - 1; i > 0 && cut == steps.size(); i--) {
        if (steps[i].type == TRACKPOINT_GAP)
            continue;
        const POINT& a = steps[i - 1].pt;
        const S64 dx = U_NAV_s32WrapX((S64)steps[i].pt.x - a.x), dy = (S64)steps[i].pt.y - a.y;
        const S64 rx = U_NAV_s32WrapX((S64)ptRemove.x - a.x), ry = (S64)ptRemove.y - a.y;
        // E.g. points A, B, C with ptRemove on B to C: i = 2 matches, cut = 1, u16Count becomes 2
        // and B is the new last point.
        if (rx >= std::min<S64>(0, dx) && rx <= std::max<S64>(0, dx) && ry >= std::min<S64>(0, dy) &&
            ry <= std::max<S64>(0, dy))
            cut = i - 1;
    }
    if (cut == steps.size())
        return FALSE;
    // Only the count shrinks; u16FirstDelta stays, so the kept entries are read as before.
    h.u16Count = steps[cut].entries;
    h.ptLast = steps[cut].pt;
    // The box is rebuilt from the kept points, starting from ptFirst (steps[0]).
    h.ptLowerLeft = h.ptUpperRight = h.ptFirst;
    for (size_t i = 1; i <= cut; i++) {
        const POINT& q = steps[i].pt;
        h.ptLowerLeft = POINT{std::min(h.ptLowerLeft.x, q.x), std::min(h.ptLowerLeft.y, q.y)};
        h.ptUpperRight = POINT{std::max(h.ptUpperRight.x, q.x), std::max(h.ptUpperRight.y, q.y)};
    }
    return TRUE;
}
