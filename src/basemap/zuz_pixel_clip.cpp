/*
 * Turns pixel positions held in doubles into int POINTs, cutting far geometry to a box round the
 * target first. ClipChain uses ClipSegment (Liang–Barsky) for lines, ClipRing runs a
 * Sutherland–Hodgman pass per box edge, and RoundPixel is the final step for every coordinate.
 * VertexPixel supplies the unrounded positions from a tile.
 */
#include "basemap/zuz_pixel_clip.h"

#include <cmath>

#include "basemap/zuz_vector_tile.h"

namespace Quillon {

namespace {

constexpr double kBoxMargin = 1024.0;

// Edges are numbered 0 left, 1 right, 2 bottom, 3 top. A point lying on an edge counts as inside.
bool Inside(const PixelBox& b, int edge, PixelD p)
{
    switch (edge) {
    case 0: return p.x >= b.left;
    case 1: return p.x <= b.right;
    case 2: return p.y >= b.bottom;
    default: return p.y <= b.top;
    }
}

// Called only when p and q lie on opposite sides of the edge, so the divisor is never zero.
PixelD Cross(const PixelBox& b, int edge, PixelD p, PixelD q)
{
    double t;
    switch (edge) {
    case 0: t = (b.left - p.x) / (q.x - p.x); return {b.left, p.y + t * (q.y - p.y)};
    case 1: t = (b.right - p.x) / (q.x - p.x); return {b.right, p.y + t * (q.y - p.y)};
    case 2: t = (b.bottom - p.y) / (q.y - p.y); return {p.x + t * (q.x - p.x), b.bottom};
    default: t = (b.top - p.y) / (q.y - p.y); return {p.x + t * (q.x - p.x), b.top};
    }
}

} // namespace

PixelBox PixelBox::Around(int width, int height)
{
    return {-kBoxMargin, -kBoxMargin, width + kBoxMargin, height + kBoxMargin};
}

POINT RoundPixel(PixelD p)
{
    auto one = [](double v) -> PIXEL {
        if (!(v == v))
            return 0;
        if (v > kPixelSafeLimit)
            v = kPixelSafeLimit;
        if (v < -kPixelSafeLimit)
            v = -kPixelSafeLimit;
        return (PIXEL)std::lround(v);
    };
    return {one(p.x), one(p.y)};
}

// Liang–Barsky: [t0, t1] is the part of a→b inside the box. With the left edge at 0, a=(-10,5) and
// b=(10,5) give p=-20, q=-10, r=0.5, so a moves to (0,5). A NaN coordinate rejects the segment.
bool ClipSegment(const PixelBox& box, PixelD* a, PixelD* b)
{
    double dx = b->x - a->x, dy = b->y - a->y;
    double t0 = 0.0, t1 = 1.0;
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {a->x - box.left, box.right - a->x, a->y - box.bottom, box.top - a->y};
    for (int i = 0; i < 4; i++) {
        if (!(q[i] == q[i]))
            return false;
        if (p[i] == 0.0) {
            if (q[i] < 0.0)
                return false;
            continue;
        }
        double r = q[i] / p[i];
        if (p[i] < 0.0)
            t0 = std::fmax(t0, r);
        else
            t1 = std::fmin(t1, r);
    }
    if (t0 > t1)
        return false;
    PixelD s = {a->x + t0 * dx, a->y + t0 * dy}, e = {a->x + t1 * dx, a->y + t1 * dy};
    *a = s;
    *b = e;
    return true;
}

// Each pass cuts against one edge. An empty result stops the passes and is returned empty.
std::vector<PixelD> ClipRing(const PixelBox& box, const std::vector<PixelD>& ring)
{
    std::vector<PixelD> in = ring, out;
    for (int edge = 0; edge < 4 && !in.empty(); edge++) {
        out.clear();
        PixelD prev = in.back();
        bool prevIn = Inside(box, edge, prev);
        for (PixelD cur : in) {
            bool curIn = Inside(box, edge, cur);
            if (curIn != prevIn)
                out.push_back(Cross(box, edge, prev, cur));
            if (curIn)
                out.push_back(cur);
            prev = cur;
            prevIn = curIn;
        }
        in.swap(out);
    }
    return in;
}

// When no point is far, or the chain has fewer than two points, the chain passes whole as one run.
void ClipChain(const PixelBox& box, const std::vector<PixelD>& chain, std::vector<std::vector<POINT>>* out)
{
    bool far = false;
    for (PixelD p : chain)
        far = far || IsFarPixel(p);
    std::vector<POINT> run;
    if (!far || chain.size() < 2) {
        for (PixelD p : chain)
            run.push_back(RoundPixel(p));
        out->push_back(std::move(run));
        return;
    }
    for (size_t k = 1; k < chain.size(); k++) {
        PixelD a = chain[k - 1], b = chain[k];
        bool cut = IsFarPixel(a) || IsFarPixel(b);
        if (cut && !ClipSegment(box, &a, &b)) {
            if (!run.empty())
                out->push_back(std::move(run));
            run.clear();
            continue;
        }
        POINT pa = RoundPixel(a), pb = RoundPixel(b);
        // A new run starts when the rounded start of this segment differs from the end of the last
        // one, for example after clipping moved it.
        if (run.empty() || run.back().x != pa.x || run.back().y != pa.y) {
            if (!run.empty())
                out->push_back(std::move(run));
            run.clear();
            run.push_back(pa);
        }
        run.push_back(pb);
    }
    if (!run.empty())
        out->push_back(std::move(run));
}

// *rounded always comes from the tile. Only a far point is recomputed from the raw vertex through
// the tile's pixel transform, without rounding.
ZuzStatus VertexPixel(ZuzVectorTile& tile, Int32 i, bool fillBits, POINT* rounded, PixelD* exact)
{
    if (fillBits)
        ZUZ_TRY(tile.PixelAtIndex(i, ZuzGeometryType_Line, rounded));
    else
        ZUZ_TRY(tile.PixelAtIndex(i, rounded));
    *exact = {(double)rounded->x, (double)rounded->y};
    if (!IsFarPixel(*exact))
        return ZuzStatus::Ok();
    // Far out: the same mapping again, unrounded and unclamped.
    Vertex32 v;
    if (!tile.VertexAtIndex(i, &v))
        return ZuzStatus::Error("Vertex index out of range");
    int s = tile.VertexSignificantBits();
    if (fillBits && s > 0) {
        // Copies the significant top bits downward. With s=8, 0xAB000000 becomes 0xABAB0000 and
        // then 0xABABABAB. The shift ≥ 32 guard avoids an undefined shift.
        auto fill = [](UInt32 c, int shift) -> UInt32 { return shift >= 32 ? c : c | (c >> shift); };
        v.X = fill(fill(v.X, s), 2 * s);
        v.Y = fill(fill(v.Y, s), 2 * s);
    }
    KPoint p = tile.PixelTransform().ToDest(KPoint((double)v.X, (double)v.Y));
    *exact = {p.X, p.Y};
    return ZuzStatus::Ok();
}

} // namespace Quillon
