#include "navigation/t_nav_trackdraw.h"

#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <vector>

#include "chart/u_chart_generic.h"
#include "core/h_database.h"
#include "core/h_items.h"
#include "core/u_wstring.h"
#include "graphics/g_box.h"
#include "graphics/g_color.h"
#include "graphics/g_string.h"
#include "geo/u_nav.h"
#include "graphics/gr_symbol.h"
#include "kernel/l_mutex.h"
#include "platform/p_ids.h"
#include "navdata/t_nav_nvram_movinand.h"
#include "navdata/t_nav_twr.h"
#include "navdata/u_nav_track.h"
#include "navigation/t_nav_overlay.h"
#include "navigation/t_nav_route.h"
#include "navigation/t_nav_tick.h"

namespace {

using NavLock = L_MUTEX_Scope<RES_NAV_DATA>;

// Raster palette indices and colour-table entries of the line work.
constexpr WL_COLOR kRunColor = 7;           // legs already run, skipped legs
constexpr WL_COLOR kFinalLegColor = 20;     // continuous navigation past the end
constexpr U32 kEntryDayLeg = 32;            // current leg, stored routes by day
constexpr U32 kEntryLeg = 35;
constexpr U32 kEntryHighlighted = 36;
constexpr U32 kEntryRest = 238;
constexpr U32 kEntryPreview = 236;
constexpr U32 kEntryLabelBox = 100;
constexpr U32 kEntryLabelText = 101;
constexpr COLOR kStoredRouteRgb = 0xBDD7;
constexpr SINT kDottedPattern = 49;
constexpr SINT kTrackDotCurrent = 4;
constexpr SINT kTrackDotStored = 5;
constexpr S32 kDotSpacing = 3;
constexpr U16 kNoWaypoint = 0xFFFF;

// Route labels: offset of the anchor from the first waypoint, box sizes.
constexpr POINT kLabelOffset{16, -39};
constexpr U32 kLabelBoxHeight = 25;
constexpr U32 kLabelBoxHeightHighlighted = 23;

WL_COLOR direct(COLOR c) { return GR_DIRECT_COLOR | c; }
COLOR entry(U32 i) { return gCOLOR_pcolColorTable[i]; }

U32 fetchU32Or(FOURCHARID id, U32 dflt)
{
    U32 v = 0;
    return H_DATABASE_bFetchValidU32(id, &v) ? v : dflt;
}

U32 palette() { return fetchU32Or(FCID_SPAL, 0); }

// The shop demonstration shows no tracks and no stored routes.
bool posMode() { return U_CHART_GENERIC_bIsPOSMode() != FALSE; }

bool strictlyInside(const POINT& p, S32 l) { return p.x > -l && p.x < l && p.y > -l && p.y < l; }
bool inBox(const POINT& p, S32 l) { return p.x >= -l && p.x <= l && p.y >= -l && p.y <= l; }

S32 sat(S64 v) { return (S32)std::clamp<S64>(v, INT32_MIN, INT32_MAX); }

// The map point of an offset from the pane centre, as the placement helpers take it.
POINT mapPoint(const NAV_VIEW_INFO* pNVI, const POINT& off)
{
    return POINT{sat((S64)pNVI->ptCenterMM.x + off.x), sat((S64)pNVI->ptCenterMM.y + off.y)};
}

// The square used for tracks and the stored routes' bounding boxes: the
// bitmap's larger side around the centre; 0 when the pane has no scale.
S32 bitmapLimit(const NAV_VIEW_INFO* pNVI)
{
    if (pNVI->nPixelsPerMMM <= 0 || pNVI->pBitmap == NULL)
        return 0;
    S64 side = std::max(pNVI->pBitmap->pixels_wide, pNVI->pBitmap->pixels_high);
    if (side <= 0)
        return 0;
    return sat((side << 20) / pNVI->nPixelsPerMMM);
}

bool waypointExists(U32 slot)
{
    const WAYPOINT* w = T_NAV_pGetWaypoint(slot);
    return w != NULL && (w->u8Status == WPT_STATUS_STORED || w->u8Status == WPT_STATUS_TEMPORARY ||
                         w->u8Status == WPT_STATUS_MOB);
}

bool waypointPoint(U32 slot, POINT* pt)
{
    if (!waypointExists(slot))
        return false;
    *pt = T_NAV_pGetWaypoint(slot)->pt;
    return true;
}

U32 routeCount(const ROUTE* r) { return std::min<U32>(r->nCount, NAV_MAX_ROUTE_POINTS); }

void setLinePen(GR_CONTEXT* gc, WL_COLOR c, SINT tool, SINT size)
{
    gr_SetPatternStatus(gc, GR_PATTERN_OFF);
    gr_SetDrawingTool(gc, tool);
    gr_SetPixelSize(gc, size);
    gr_SetColor(gc, c);
}

void restorePen(GR_CONTEXT* gc)
{
    gr_SetPatternStatus(gc, GR_PATTERN_OFF);
    gr_SetDrawingTool(gc, STD_PEN);
    gr_SetPixelSize(gc, 1);
}

void drawSegment(NAV_VIEW_INFO* pNVI, const POINT& a, const POINT& b)
{
    POINT p0, p1;
    if (T_NAV_bSegmentToPixels(pNVI, &a, &b, &p0, &p1)) {
        gr_SetAbsPenPos(&pNVI->GrContext, p0.x, p0.y);
        gr_DrawAbsLine(&pNVI->GrContext, p1.x, p1.y);
    }
}

// Map points i0..i1 of a list as a polyline of offsets.
void drawPoints(NAV_VIEW_INFO* pNVI, const POINT* pts, S32 i0, S32 i1)
{
    POINT off[NAV_ACTIVE_ROUTE_POINTS];
    U32 n = 0;
    for (S32 i = i0; i <= i1 && n < NAV_ACTIVE_ROUTE_POINTS; i++)
        off[n++] = T_NAV_ptOffsetMM(pNVI, &pts[i]);
    T_NAV_vRenderPolyLineMM(off, n, pNVI);
}

// ---- tracks ----

WL_COLOR trackColor(S32 nColor)
{
    switch (palette()) {
    case 1: return nColor == 15 ? 0 : (WL_COLOR)nColor;
    case 2: return nColor == 12 ? 15 : (WL_COLOR)nColor;
    case 3: return nColor == 0 ? 15 : (WL_COLOR)nColor;
    default: return (WL_COLOR)nColor;
    }
}

void setTrackPen(GR_CONTEXT* gc, S32 nStyle, WL_COLOR c)
{
    if (nStyle == 0)
        return; // dots are the layer's point bitmaps, in their own colours
    setLinePen(gc, c, nStyle == 3 ? BRUSH : STD_PEN, nStyle == 3 ? 2 : 1);
    if (nStyle == 1) {
        gr_SetPatternType(gc, kDottedPattern);
        gr_SetPatternIndex(gc, 0);
        gr_ResetPattern(gc);
        gr_SetPatternStatus(gc, GR_PATTERN_ON);
    }
}

// Points in walk order; those that begin a run after a break are listed
// apart, in order.
struct PointList {
    std::vector<POINT> pts;
    std::vector<U32> gapAt;
};

// A track's points. A point equal to the one before it never takes a dot
// and changes nothing of the dot walk, so dots may walk the points with
// such repeats left out: far fewer where the boat lay still or the scale is
// coarse, and read in order instead of jumping through cold memory.
struct TrackPoints : PointList {
    POINT lo{0, 0}, hi{0, 0}; // the points' bounds
    PointList distinct;       // kept only where it leaves out half the points or more
    const PointList& ForDots() const { return distinct.pts.empty() ? *this : distinct; }
};

void keepDistinct(TrackPoints* p)
{
    p->distinct.pts.clear();
    p->distinct.gapAt.clear();
    const std::vector<POINT>& pts = p->pts;
    const size_t n = pts.size();
    size_t runs = n == 0 ? 0 : 1;
    for (size_t i = 1; i < n; i++)
        runs += pts[i].x != pts[i - 1].x || pts[i].y != pts[i - 1].y;
    if (n == 0 || 2 * runs > n)
        return;
    p->distinct.pts.reserve(runs);
    const U32* gap = p->gapAt.data();
    const U32* gapEnd = gap + p->gapAt.size();
    for (size_t i = 0; i < n; i++) {
        const bool bGap = gap != gapEnd && *gap == i;
        gap += bGap ? 1 : 0;
        // A break at a repeat is passed over with it.
        if (i > 0 && pts[i].x == pts[i - 1].x && pts[i].y == pts[i - 1].y)
            continue;
        if (bGap)
            p->distinct.gapAt.push_back((U32)p->distinct.pts.size());
        p->distinct.pts.push_back(pts[i]);
    }
}

void decodeTrack(const TRACK* pTrack, TrackPoints* pOut)
{
    pOut->pts.clear();
    pOut->gapAt.clear();
    // A damaged header cannot make the walk go round the ring more than once.
    const U32 n = std::min<U32>(pTrack->sHeader.u16Count, TRACK_MAX_POINTS);
    pOut->pts.reserve(n);
    U16 it = 0;
    POINT mm{0, 0};
    while (it < n) {
        const TRACKPOINT_TYPE e = U_NAV_eScanTrack(pTrack, &it, &mm, NULL);
        if (e == TRACKPOINT_INVALID)
            break;
        if (e == TRACKPOINT_GAP)
            pOut->gapAt.push_back((U32)pOut->pts.size());
        pOut->pts.push_back(mm);
    }
    POINT lo{INT32_MAX, INT32_MAX}, hi{INT32_MIN, INT32_MIN};
    for (const POINT& p : pOut->pts) {
        lo = POINT{std::min(lo.x, p.x), std::min(lo.y, p.y)};
        hi = POINT{std::max(hi.x, p.x), std::max(hi.y, p.y)};
    }
    pOut->lo = lo;
    pOut->hi = hi;
    keepDistinct(pOut);
}

// For the dots of a view not turned: how many points after each one lie
// within the reach of the dot spacing from it in map metres, which the walk
// passes over at once after a dot there. Depends on the reach alone (so on
// the scale, not on where the pane is), found the first time a point takes
// a dot and kept until the reach or the points change.
struct DotSkips {
    static constexpr U16 kUnknown = 0xFFFF;
    S64 reach = -1; // none kept
    std::vector<U16> after;

    // The run after point i of n within the reach of it.
    U32 At(const POINT* pts, U32 n, U32 i)
    {
        U16& s = after[i];
        if (s == kUnknown) {
            const POINT p = pts[i];
            U32 j = i + 1;
            while (j < n && j - i - 1 < kUnknown - 1 && std::abs((S64)pts[j].x - p.x) <= reach &&
                   std::abs((S64)pts[j].y - p.y) <= reach)
                j++;
            s = (U16)(j - i - 1);
        }
        return s;
    }
    void Use(S64 r, U32 n)
    {
        if (r == reach && after.size() == n)
            return;
        reach = r;
        after.assign(n, kUnknown);
    }
};

// Stored tracks as last read from the store, each kept until the store's
// generation number for it moves on: at most NAV_MAX_TRACKS tracks of
// TRACK_MAX_POINTS points of 8 bytes plus 2 bytes of dot skips, and at most
// half as many again without repeats (under 16 MiB), held while the unit
// runs. Guarded by RES_NAV_DATA.
struct KeptTrack {
    bool bHave = false;
    U32 u32Generation = 0;
    TrackPoints points;
    DotSkips skips;
};
KeptTrack s_aKept[NAV_MAX_TRACKS];

KeptTrack& keptTrack(U32 nIndex)
{
    KeptTrack& k = s_aKept[nIndex];
    // Read before the load: a write in between moves it on again.
    const U32 gen = T_NAV_NVRAM_u32TrackGeneration(nIndex);
    if (!k.bHave || k.u32Generation != gen) {
        // A file that cannot be read gives a track with no points.
        decodeTrack(T_NAV_NVRAM_pLoadTrack(nIndex), &k.points);
        T_NAV_NVRAM_vReleaseTrack();
        k.bHave = true;
        k.u32Generation = gen;
        k.skips.Use(-1, 0);
    }
    return k;
}

// A track handed in by pointer (the live one), kept decoded with a copy of
// what the decoding read, the header and the deltas in use, and decoded
// again only when that copy differs: whoever writes the track, by whatever
// means, the points drawn are those of a fresh decoding. At most 60 bytes,
// 131 KiB of deltas and 175 KiB of points.
class DecodedTrack {
public:
    const TrackPoints& Points(const TRACK* pTrack)
    {
        if (!bHave_ || !Same(pTrack)) {
            decodeTrack(pTrack, &points_);
            header_ = pTrack->sHeader;
            deltas_.resize(Used(header_));
            Segments(pTrack, [&](const TRACK_DELTA_DEPTH_TRIPLE* d, U32 at, U32 n) {
                std::copy_n(d, n, deltas_.begin() + at);
                return true;
            });
            bHave_ = true;
        }
        return points_;
    }

private:
    // The deltas a scan can read: offsets from the oldest up to the count, round the ring.
    static U32 Used(const TRACK_HEADER& h)
    {
        return h.u16Count <= 1 ? 0 : std::min<U32>(h.u16Count - 1u, TRACK_DELTA_COUNT);
    }
    // f(first delta, offset, count) for each stretch of the ring in use, while f says go on.
    template <class F> static bool Segments(const TRACK* t, F f)
    {
        const U32 n = Used(t->sHeader), first = t->sHeader.u16FirstDelta % TRACK_DELTA_COUNT;
        const U32 a = std::min(n, TRACK_DELTA_COUNT - first);
        return f(&t->aDelta[first], 0, a) && f(&t->aDelta[0], a, n - a);
    }
    bool Same(const TRACK* t) const
    {
        if (memcmp(&t->sHeader, &header_, sizeof header_) != 0 || deltas_.size() != Used(t->sHeader))
            return false;
        return Segments(t, [&](const TRACK_DELTA_DEPTH_TRIPLE* d, U32 at, U32 n) {
            return n == 0 || memcmp(d, deltas_.data() + at, n * sizeof *d) == 0;
        });
    }

    bool bHave_ = false;
    TRACK_HEADER header_{};
    std::vector<TRACK_DELTA_DEPTH_TRIPLE> deltas_;
    TrackPoints points_;
};

struct TrackWalk {
    TrackWalk(NAV_VIEW_INFO* nvi, S32 limit, bool dots, SINT dotKind)
        : pNVI(nvi), nLimit(limit), bDots(dots), nDotKind(dotKind),
          map(&nvi->RotContext, &nvi->CenterOffset, nvi->nPixelsPerMMM), ptCentre(nvi->ptCenterMM)
    {
    }
    NAV_VIEW_INFO* pNVI;
    S32 nLimit;
    bool bDots;
    SINT nDotKind;
    U_NAV_PixelMapper map;
    POINT ptCentre;
    bool bPrevVisible = false;
    bool bContinued = false; // the last point drawn extended the line
    bool bHaveDot = false;
    POINT ptLastDot{0, 0};
    // Many points of a track fall on the pixel the last line ended on; a
    // line of no length there draws nothing new when the pen allows it.
    bool bSkipRepeats = false;
    POINT ptLastEnd{0, 0};
    // Line ends not yet drawn, handed to the line code together.
    static constexpr U32 kBatch = 512;
    POINT aEnd[kBatch];
    U32 nEnds = 0;

    void point(const POINT& mm, bool bGap)
    {
        const POINT off = T_NAV_ptOffsetFrom(ptCentre, mm);
        if (!strictlyInside(off, nLimit)) {
            bPrevVisible = bContinued = false;
            return;
        }
        // The limit is within the placement's own, so the offset converts as it is.
        const POINT px = map.Map(off);
        if (bDots) {
            dot(px, bGap);
        } else if (bPrevVisible && !bGap) {
            if (!(bSkipRepeats && bContinued && px.x == ptLastEnd.x && px.y == ptLastEnd.y))
                lineTo(px);
            bContinued = true;
        } else {
            flush();
            gr_SetAbsPenPos(&pNVI->GrContext, px.x, px.y);
            bContinued = false;
        }
        ptLastEnd = px;
        bPrevVisible = true;
    }

    void lineTo(const POINT& px)
    {
        aEnd[nEnds++] = px;
        if (nEnds == kBatch)
            flush();
    }

    void flush()
    {
        if (nEnds > 0)
            gr_DrawAbsPolyLine(&pNVI->GrContext, aEnd, nEnds);
        nEnds = 0;
    }

    // TRUE when the point took a dot's place (drawn unless it begins a run).
    bool dot(const POINT& px, bool bGap)
    {
        if (bHaveDot && std::abs(px.x - ptLastDot.x) <= kDotSpacing && std::abs(px.y - ptLastDot.y) <= kDotSpacing)
            return false;
        GR_CONTEXT* gc = &pNVI->GrContext;
        // The 3 x 3 dot is centred on the point.
        gr_SetAbsPenPos(gc, px.x - 1, px.y - 1);
        if (!bGap)
            gr_PrintBitmapWithType(gc, nDotKind, 0);
        ptLastDot = px;
        bHaveDot = true;
        return true;
    }

    // The walk of point() for a track wholly inside, drawn as dots. In a
    // view not turned, most points lie so near the last dot in map metres
    // that they cannot be more than the spacing from it on the pane; the
    // rest are tested on their unshifted pixel values. Either way they are
    // passed over unplaced.
    void walkInsideDots(const PointList& tp, DotSkips* pSkips)
    {
        const U32* gap = tp.gapAt.data();
        const U32* gapEnd = gap + tp.gapAt.size();
        const POINT* pts = tp.pts.data();
        const U32 n = (U32)tp.pts.size();
        if (map.Turned()) {
            for (U32 i = 0; i < n; i++) {
                const bool bGap = gap != gapEnd && *gap == i;
                gap += bGap ? 1 : 0;
                dot(map.Map(POINT{pts[i].x - ptCentre.x, pts[i].y - ptCentre.y}), bGap);
            }
            bPrevVisible = true;
            return;
        }
        constexpr S64 kPixel = 0x100000;
        S64 reach = -1; // none before the first dot
        if (pSkips != NULL)
            pSkips->Use(map.ReachWithin(kDotSpacing), n);
        POINT lastMM{0, 0};
        S64 loX = 0, hiX = -1, loY = 0, hiY = -1; // Fixed values within the spacing of the last dot
        for (U32 i = 0; i < n; i++) {
            const bool bGap = gap != gapEnd && *gap == i;
            gap += bGap ? 1 : 0;
            const POINT& mm = pts[i];
            if (std::abs((S64)mm.x - lastMM.x) <= reach && std::abs((S64)mm.y - lastMM.y) <= reach)
                continue;
            const POINT off{mm.x - ptCentre.x, mm.y - ptCentre.y};
            const S64 fx = map.Fixed(off.x), fy = map.Fixed(off.y);
            if (fx >= loX && fx <= hiX && fy >= loY && fy <= hiY)
                continue;
            if (dot(map.Map(off), bGap)) {
                reach = map.ReachWithin(kDotSpacing);
                lastMM = mm;
                loX = ((fx >> 20) - kDotSpacing) * kPixel;
                hiX = ((fx >> 20) + kDotSpacing + 1) * kPixel - 1;
                loY = ((fy >> 20) - kDotSpacing) * kPixel;
                hiY = ((fy >> 20) + kDotSpacing + 1) * kPixel - 1;
                if (pSkips != NULL) {
                    // The points of the run would each pass the reach test above.
                    i += pSkips->At(pts, n, i);
                    // The next point and its run are read together: fetch
                    // the run while the point comes in.
                    if (i + 1 < n)
                        __builtin_prefetch(&pSkips->after[i + 1]);
                    while (gap != gapEnd && *gap <= i)
                        gap++;
                }
            }
        }
        bPrevVisible = true;
    }

    // Whether every point lies strictly inside the limit with no wrap at the
    // antimeridian: each then converts and joins the line without a test.
    bool allInside(const TrackPoints& tp) const
    {
        const S64 l = std::min<S64>(nLimit, NV_HALF_WORLD_MM);
        return !tp.pts.empty() && (S64)tp.lo.x - ptCentre.x > -l && (S64)tp.hi.x - ptCentre.x < l &&
               (S64)tp.lo.y - ptCentre.y > -l && (S64)tp.hi.y - ptCentre.y < l;
    }

    // The walk of point() for a track wholly inside, drawn as lines.
    void walkInside(const TrackPoints& tp)
    {
        const U32* gap = tp.gapAt.data();
        const U32* gapEnd = gap + tp.gapAt.size();
        const POINT* pts = tp.pts.data();
        const U32 n = (U32)tp.pts.size();
        GR_CONTEXT* gc = &pNVI->GrContext;
        POINT last = ptLastEnd;
        bool continued = bContinued;
        for (U32 i = 0; i < n; i++) {
            const POINT px = map.Map(POINT{pts[i].x - ptCentre.x, pts[i].y - ptCentre.y});
            const bool bGap = gap != gapEnd && *gap == i;
            if (i == 0 || bGap) {
                gap += bGap ? 1 : 0;
                flush();
                gr_SetAbsPenPos(gc, px.x, px.y);
                continued = false;
            } else {
                if (!(bSkipRepeats && continued && px.x == last.x && px.y == last.y))
                    lineTo(px);
                continued = true;
            }
            last = px;
        }
        flush();
        ptLastEnd = last;
        bContinued = continued;
        bPrevVisible = true;
    }

    void walk(const TrackPoints& tp, DotSkips* pSkips = NULL)
    {
        const PointList& list = bDots ? tp.ForDots() : tp;
        if (!bPrevVisible && !bHaveDot && allInside(tp)) {
            if (bDots)
                walkInsideDots(list, pSkips);
            else
                walkInside(tp);
            return;
        }
        const U32* gap = list.gapAt.data();
        const U32* gapEnd = gap + list.gapAt.size();
        const U32 n = (U32)list.pts.size();
        for (U32 i = 0; i < n; i++) {
            const bool bGap = gap != gapEnd && *gap == i;
            gap += bGap ? 1 : 0;
            point(list.pts[i], bGap);
        }
        flush();
    }
};

bool currentTrackHidden()
{
    BOOLEAN bShown = TRUE;
    return H_DATABASE_bFetchValidBoolean(FCID_SCTV, &bShown) && !bShown;
}

// ---- route labels ----

const FONT_DEF* labelFont(bool bLarge)
{
    bool uni = U_WSTRING_bIsUnicodeLanguage() != FALSE;
    if (bLarge)
        return uni ? arialuni_size17_font_def_ptr : myriad_pro_bold_size17_font_def_ptr;
    return uni ? arialuni_size14_font_def_ptr : myriad_pro_bold_size14_font_def_ptr;
}

U32 nameWidth(const FONT_DEF* font, const char* name) { return G_STRING_u32GetWidth(font, (const BYTE*)name); }

// A name 3 pixels above its anchor, left out when it would not fit the
// bitmap's clip to the right or the anchor lies off it.
void putName(BITMAP* bmp, COLOR c, POINT anchor, const FONT_DEF* font, const char* name)
{
    POINT at{anchor.x, anchor.y + 3};
    if (at.x < bmp->s32ClipLeft || at.x > bmp->s32ClipRight || at.y < bmp->s32ClipBottom || at.y > bmp->s32ClipTop)
        return;
    if ((S64)at.x + nameWidth(font, name) > bmp->s32ClipRight)
        return;
    G_STRING_vPut(bmp, c, &at, font, (const BYTE*)name);
}

void putOutlinedName(BITMAP* bmp, COLOR text, COLOR outline, POINT anchor, const FONT_DEF* font, const char* name)
{
    static const POINT kAround[4] = {{-1, -1}, {1, 1}, {-1, 1}, {1, -1}};
    // Where none of the five draws is left out, they are one outlined text.
    POINT at{anchor.x, anchor.y + 3};
    if (at.x - 1 >= bmp->s32ClipLeft && at.y - 1 >= bmp->s32ClipBottom && at.y + 1 <= bmp->s32ClipTop &&
        (S64)at.x + 1 + nameWidth(font, name) <= bmp->s32ClipRight) {
        G_STRING_vPutWithOutline(bmp, text, &at, font, (const BYTE*)name, outline);
        return;
    }
    for (const POINT& d : kAround)
        putName(bmp, outline, POINT{anchor.x + d.x, anchor.y + d.y}, font, name);
    putName(bmp, text, anchor, font, name);
}

void drawRouteLabel(const ROUTE* pRoute, NAV_VIEW_INFO* pNVI, bool bHighlighted)
{
    U16 first = pRoute->anWaypoint[0];
    POINT mm, px;
    if (!waypointPoint(first, &mm))
        return;
    POINT off = T_NAV_ptOffsetMM(pNVI, &mm);
    if (!strictlyInside(off, T_NAV_nMMClipLimit(pNVI)) || !T_NAV_bMMToPixel(pNVI, &mm, &px))
        return;
    // Room for a widened 20-byte name and its end.
    char name[2 * sizeof(ROUTE::sName) + 2] = {};
    if (!T_NAV_TWR_bGetNameOfLastRouteStartingAt(first, name))
        return;
    BITMAP* bmp = pNVI->pBitmap;
    POINT anchor{px.x + kLabelOffset.x, px.y + kLabelOffset.y};
    const bool bUnderCursor = fetchU32Or(FCID_ICWP, kNoWaypoint) == first;
    const FONT_DEF* font = labelFont(bUnderCursor);
    COLOR text = bHighlighted ? entry(kEntryLeg) : entry(kEntryLabelText);
    if (bUnderCursor) {
        U32 w = nameWidth(font, name);
        if (bHighlighted) {
            POINT box{anchor.x - 4, anchor.y - 1};
            G_BOX_vDrawFilled(bmp, entry(kEntryRest), &box, w + 9, kLabelBoxHeightHighlighted);
        } else {
            POINT box = anchor;
            G_BOX_vDrawFilled(bmp, entry(kEntryLabelBox), &box, w + 1, kLabelBoxHeight);
        }
    }
    COLOR outline = text == entry(kEntryLeg) ? entry(kEntryDayLeg) : entry(kEntryLeg);
    putOutlinedName(bmp, text, outline, anchor, font, name);
}

// ---- the active route ----

bool inCurrentRoute(const NAV_ACTIVE_ROUTE* r, U32 n, U16 slot)
{
    for (U32 i = 0; i < n; i++)
        if (r->anWaypoint[i] == slot)
            return true;
    return false;
}

// Legs of the travelled stored route around the points the active route
// no longer visits.
void drawSkippedLegs(NAV_VIEW_INFO* pNVI, const NAV_ACTIVE_ROUTE* cur, U32 nCur)
{
    const ROUTE* stored = T_NAV_pGetTravelledRoute();
    if (stored == NULL)
        return;
    U32 n = routeCount(stored);
    if (n == 0)
        return;
    auto skipped = [&](U32 i) { return !inCurrentRoute(cur, nCur, stored->anWaypoint[i]); };
    setLinePen(&pNVI->GrContext, kRunColor, BRUSH, 2);
    POINT a, b;
    if (skipped(0) && waypointPoint(cur->anWaypoint[0], &a) && waypointPoint(stored->anWaypoint[0], &b))
        drawSegment(pNVI, a, b);
    for (U32 i = 0; i + 1 < n; i++)
        if ((skipped(i) || skipped(i + 1)) && waypointPoint(stored->anWaypoint[i], &a) &&
            waypointPoint(stored->anWaypoint[i + 1], &b))
            drawSegment(pNVI, a, b);
}

// The drawn route: the part already run, the current leg and the rest.
WL_COLOR drawRouteLine(NAV_VIEW_INFO* pNVI)
{
    const WL_COLOR legColor = direct(entry(palette() == 1 ? kEntryDayLeg : kEntryLeg));
    S32 used = 0, target = 0;
    const POINT* pts = T_NAV_pGetRoutePoints(&used, &target);
    used = std::clamp<S32>(used, 0, (S32)NAV_MAX_ROUTE_POINTS);
    if (pts == NULL || used == 0)
        return legColor;
    target = std::clamp<S32>(target, 0, used);
    GR_CONTEXT* gc = &pNVI->GrContext;
    setLinePen(gc, kRunColor, BRUSH, 2);
    if (target >= 1)
        drawPoints(pNVI, pts, 0, target - 1);
    if (target >= 1 && target < used) {
        gr_SetColor(gc, legColor);
        drawPoints(pNVI, pts, target - 1, target);
    }
    if (target < used) {
        gr_SetColor(gc, direct(entry(kEntryRest)));
        drawPoints(pNVI, pts, target, used - 1);
    }
    return legColor;
}

void drawCursorLine(NAV_VIEW_INFO* pNVI, const POINT& final, WL_COLOR c)
{
    GR_CONTEXT* gc = &pNVI->GrContext;
    gr_SetColor(gc, c);
    gr_SetPixelSize(gc, 3);
    gr_SetPatternType(gc, kDottedPattern);
    gr_SetPatternIndex(gc, 0);
    gr_ResetPattern(gc);
    gr_SetPatternStatus(gc, GR_PATTERN_ON);
    drawSegment(pNVI, final, pNVI->ptCenterMM);
    restorePen(gc);
}

// The active route is the stored route behind its starting point. The
// store's comparison takes a record of at most 50 points on both sides; the
// active record holds one more, so a full stored route is compared here.
bool travelsRoute(const NAV_ACTIVE_ROUTE* cur, const ROUTE* r)
{
    if (r->nCount < NAV_MAX_ROUTE_POINTS)
        // Laid out as a route with one more point.
        return T_NAV_bCompareRoutes1(reinterpret_cast<const ROUTE*>(cur), r) != FALSE;
    if (r->nCount > NAV_MAX_ROUTE_POINTS || cur->nCount < NAV_ACTIVE_ROUTE_POINTS)
        return false;
    for (U32 i = 0; i < NAV_MAX_ROUTE_POINTS; i++)
        if (cur->anWaypoint[i + 1] != r->anWaypoint[i])
            return false;
    return U_WSTRING_s32w_strncmp(cur->sName, r->sName, sizeof r->sName) == 0;
}

} // namespace

void T_NAV_vRenderPolyLineMM(const POINT* pptMM, U32 u32Count, NAV_VIEW_INFO* pNVI)
{
    if (pptMM == NULL || pNVI == NULL || u32Count == 0)
        return;
    const S32 l = T_NAV_nMMClipLimit(pNVI);
    if (l <= 0)
        return;
    GR_CONTEXT* gc = &pNVI->GrContext;
    POINT px;
    bool bVisible = false;
    POINT first = mapPoint(pNVI, pptMM[0]);
    if (strictlyInside(pptMM[0], l) && T_NAV_bMMToPixel(pNVI, &first, &px)) {
        gr_SetAbsPenPos(gc, px.x, px.y);
        bVisible = true;
    }
    for (U32 i = 1; i < u32Count; i++) {
        const POINT& p = pptMM[i - 1];
        const POINT& n = pptMM[i];
        POINT nMM = mapPoint(pNVI, n);
        if (bVisible && strictlyInside(n, l) && T_NAV_bMMToPixel(pNVI, &nMM, &px)) {
            gr_DrawAbsLine(gc, px.x, px.y);
            continue;
        }
        const bool bBeyondOneEdge = (p.x < -l && n.x < -l) || (p.x > l && n.x > l) || (p.y < -l && n.y < -l) ||
                                    (p.y > l && n.y > l);
        if (!bVisible && bBeyondOneEdge)
            continue;
        POINT pMM = mapPoint(pNVI, p), a, b;
        const bool bDrawn = T_NAV_bSegmentToPixels(pNVI, &pMM, &nMM, &a, &b) != FALSE;
        if (bDrawn) {
            gr_SetAbsPenPos(gc, a.x, a.y);
            gr_DrawAbsLine(gc, b.x, b.y);
        }
        // Clipping moves only an end outside the square; the pen is on N
        // only when the segment was drawn.
        bVisible = bDrawn && inBox(n, l);
    }
}

namespace {

bool trackShown(NAV_VIEW_INFO* pNVI, BOOLEAN bCurrentTrack)
{
    if (pNVI == NULL || pNVI->pBitmap == NULL)
        return false;
    return !(bCurrentTrack && currentTrackHidden()) && !posMode();
}

void renderPoints(const TrackPoints& tp, NAV_VIEW_INFO* pNVI, BOOLEAN bCurrentTrack, S32 nStyle, S32 nColor,
                  DotSkips* pSkips = NULL)
{
    // Points beyond the placement's 800-pixel limit cannot be placed.
    const S32 l = std::min(bitmapLimit(pNVI), T_NAV_nMMClipLimit(pNVI));
    if (l <= 0)
        return;
    GR_CONTEXT* gc = &pNVI->GrContext;
    setTrackPen(gc, nStyle, trackColor(nColor));
    TrackWalk walk{pNVI, l, nStyle == 0, bCurrentTrack ? kTrackDotCurrent : kTrackDotStored};
    walk.bSkipRepeats = gr_bRepeatedEndIsNoOp(gc) != FALSE;
    walk.walk(tp, pSkips);
    // The live track runs on to the boat.
    if (bCurrentTrack && !walk.bDots && walk.bContinued) {
        POINT boat = T_NAV_ptOffsetMM(pNVI, &pNVI->ptBoatMM), px;
        if (strictlyInside(boat, l) && T_NAV_bMMToPixel(pNVI, &pNVI->ptBoatMM, &px))
            gr_DrawAbsLine(gc, px.x, px.y);
    }
    restorePen(gc);
}

} // namespace

void T_NAV_vRenderTrack(const TRACK* pTrack, NAV_VIEW_INFO* pNVI, BOOLEAN bCurrentTrack, S32 nStyle, S32 nColor)
{
    if (pTrack == NULL || !trackShown(pNVI, bCurrentTrack))
        return;
    // Kept per thread: the live track changes far less often than it is drawn.
    thread_local DecodedTrack kept;
    renderPoints(kept.Points(pTrack), pNVI, bCurrentTrack, nStyle, nColor);
}

void T_NAV_vRenderStoredTrack(U32 nIndex, NAV_VIEW_INFO* pNVI)
{
    if (nIndex >= NAV_MAX_TRACKS || !trackShown(pNVI, FALSE))
        return;
    NavLock lock;
    KeptTrack& k = keptTrack(nIndex);
    renderPoints(k.points, pNVI, FALSE, T_NAV_nGetTrackStyle(nIndex), T_NAV_nGetTrackColor(nIndex), &k.skips);
}

void T_NAV_vRenderRoute(NAV_VIEW_INFO* pNVI)
{
    if (pNVI == NULL || T_NAV_nMMClipLimit(pNVI) <= 0)
        return;
    const NAV_ACTIVE_ROUTE* cur = T_NAV_pGetCurrentRoute();
    const U32 n = std::min<U32>(cur->nCount, NAV_ACTIVE_ROUTE_POINTS);
    if (n == 0)
        return;
    GR_CONTEXT* gc = &pNVI->GrContext;
    POINT final{0, 0};
    const bool bFinal = waypointPoint(cur->anWaypoint[n - 1], &final);
    BOOLEAN bEnded = FALSE;
    WL_COLOR cursorColor;
    if (T_NAV_TICK_u16GetMOBWaypoint() == kNoWaypoint && H_DATABASE_bFetchValidBoolean(FCID_CCNC, &bEnded) &&
        bEnded) {
        if (!bFinal)
            return;
        setLinePen(gc, kFinalLegColor, BRUSH, 1);
        drawSegment(pNVI, final, pNVI->ptBoatMM);
        cursorColor = direct(0x0000);
    } else {
        drawSkippedLegs(pNVI, cur, n);
        cursorColor = drawRouteLine(pNVI);
    }
    restorePen(gc);
    if (pNVI->bCursorActive && bFinal)
        drawCursorLine(pNVI, final, cursorColor);
}

void T_NAV_vRenderSavedRoute(const ROUTE* pRoute, NAV_VIEW_INFO* pNVI, BOOLEAN bHighlightedRoute)
{
    if (pRoute == NULL || pNVI == NULL || posMode())
        return;
    const U32 n = routeCount(pRoute);
    const S32 l = bitmapLimit(pNVI);
    if (n == 0 || l <= 0)
        return;
    POINT off[NAV_MAX_ROUTE_POINTS];
    U32 m = 0;
    POINT lo{INT32_MAX, INT32_MAX}, hi{INT32_MIN, INT32_MIN};
    for (U32 i = 0; i < n; i++) {
        POINT mm;
        if (!waypointPoint(pRoute->anWaypoint[i], &mm))
            continue; // a vanished point is left out of the line
        POINT o = T_NAV_ptOffsetMM(pNVI, &mm);
        off[m++] = o;
        lo = POINT{std::min(lo.x, o.x), std::min(lo.y, o.y)};
        hi = POINT{std::max(hi.x, o.x), std::max(hi.y, o.y)};
    }
    if (m == 0 || lo.x > l || lo.y > l || hi.x < -l || hi.y < -l)
        return;
    GR_CONTEXT* gc = &pNVI->GrContext;
    WL_COLOR c = bHighlightedRoute ? direct(entry(kEntryHighlighted))
                 : palette() == 1  ? direct(entry(kEntryDayLeg))
                                   : direct(kStoredRouteRgb);
    setLinePen(gc, c, BRUSH, 2);
    T_NAV_vRenderPolyLineMM(off, m, pNVI);
    restorePen(gc);
    drawRouteLabel(pRoute, pNVI, bHighlightedRoute != FALSE);
}

void T_NAV_vRenderRouteForPopupWindow(const ROUTE* pRoute, NAV_VIEW_INFO* pNVI)
{
    if (pRoute == NULL || pNVI == NULL)
        return;
    POINT off[NAV_MAX_ROUTE_POINTS];
    U32 m = 0;
    for (U32 i = 0; i < routeCount(pRoute); i++) {
        POINT mm;
        if (waypointPoint(pRoute->anWaypoint[i], &mm))
            off[m++] = T_NAV_ptOffsetMM(pNVI, &mm);
    }
    GR_CONTEXT* gc = &pNVI->GrContext;
    setLinePen(gc, direct(entry(palette() == 1 ? kEntryDayLeg : kEntryPreview)), BRUSH, 2);
    T_NAV_vRenderPolyLineMM(off, m, pNVI);
    restorePen(gc);
}

void T_NAV_vRenderSavedTracks(NAV_VIEW_INFO* pNVI)
{
    if (pNVI == NULL || posMode())
        return;
    const S32 l = T_NAV_nMMClipLimit(pNVI);
    if (l <= 0)
        return;
    NavLock lock;
    S32 index = -1;
    TRACK_HEADER* header = NULL;
    while (T_NAV_bScanVisibleTracks(&pNVI->ptCenterMM, l, &index, &header))
        T_NAV_vRenderStoredTrack((U32)index, pNVI);
}

void T_NAV_vDeleteRouteMenuInXPressMenu(const ROUTE* pRoute)
{
    if (pRoute == NULL)
        return;
    NavLock lock;
    if (travelsRoute(T_NAV_pGetCurrentRoute(), pRoute))
        T_NAV_vEndNavigationNow();
}
