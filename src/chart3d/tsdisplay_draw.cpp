// Clipping, scan conversion and line drawing of the software renderer.
#include "chart3d/tsdisplay.h"

#include <algorithm>

namespace {

// One in Q16 fixed point; Lerp measures t against it, so t = 0x10000 yields q.
constexpr i64 kOne = 0x10000;

// Rounds a Q16 value up to a whole number. 0x18000 (1.5) gives 2 and 0x20000 gives 2. Because the
// shift is arithmetic, -0x8000 (-0.5) gives 0.
i32 Ceil16(i64 p) { return (i32)((p + 0xFFFF) >> 16); }

// Computes p * (1 - t) + q * t with t in Q16. For p = 0, q = 100 and t = 0x8000 the result is 50.
// Products and sums wrap through the ts_ helpers instead of overflowing.
i32 Lerp(i32 p, i32 q, i64 t) { return ts_lo32(ts_add64(ts_mul64(p, kOne - t), ts_mul64(q, t)) >> 16); }

// Interpolates the fields a clipper carries, from p towards q by t (Q16).
void LerpInto(tsTVertex* out, const tsTVertex& p, const tsTVertex& q, i64 t)
{
    *out = p;
    // z, color and clip keep p's values from the copy. The callers then overwrite z and clip for
    // the new vertex.
    out->x = Lerp(p.x, q.x, t);
    out->y = Lerp(p.y, q.y, t);
    out->w = Lerp(p.w, q.w, t);
    out->u = Lerp(p.u, q.u, t);
    out->v = Lerp(p.v, q.v, t);
}

// Homogeneous side tests: a vertex lies inside while -w <= y <= w. The i64 parameters let -w be
// formed without overflow.
i32 cliptestyw(i64 y, i64 w) { return y < -w ? TS_CLIP_TOP : y > w ? TS_CLIP_BOTTOM : 0; }
i32 cliptestxw(i64 x, i64 w) { return x < -w ? TS_CLIP_LEFT : x > w ? TS_CLIP_RIGHT : 0; }

// The same tests after division by w, against the normalised edges ±1.0 (±0x10000 in Q16).
i32 cliptestx(i32 x) { return x < -0x10000 ? TS_CLIP_LEFT : x > 0x10000 ? TS_CLIP_RIGHT : 0; }
i32 cliptesty(i32 y) { return y < -0x10000 ? TS_CLIP_TOP : y > 0x10000 ? TS_CLIP_BOTTOM : 0; }

// The clipper's vertex lists: indices into ClipTVerts, which grows by the
// vertices each plane makes.
struct List {
    // Holds indices into ClipTVerts. Its capacity matches the pool, and ClipStage checks room
    // before each step.
    i32 idx[TS_CLIP_VERTS];
    int n = 0;
};

// Hands out ClipTVerts slots in order. used starts past the source corners (4 for a quad). Add
// returns nullptr once all TS_CLIP_VERTS slots are taken, and the polygon is then abandoned.
struct Pool {
    tsDisplay* m;
    int used;
    tsTVertex* Add()
    {
        if (used >= TS_CLIP_VERTS)
            return nullptr;
        return &m->ClipTVerts[used++];
    }
};

enum class Plane { Near, Left, Right, Top, Bottom };

// Maps a plane to the clip code bit that marks a vertex as outside that plane.
i32 PlaneBit(Plane p)
{
    switch (p) {
    case Plane::Near: return TS_CLIP_NEAR;
    case Plane::Left: return TS_CLIP_LEFT;
    case Plane::Right: return TS_CLIP_RIGHT;
    case Plane::Top: return TS_CLIP_TOP;
    default: return TS_CLIP_BOTTOM;
    }
}

// Signed distance to a side plane in homogeneous space (inside >= 0).
i64 Distance(Plane p, const tsTVertex& v)
{
    // Left is x + w, so x = -w lies at distance 0. Near never comes here, because Intersect treats
    // it through z.
    switch (p) {
    case Plane::Left: return (i64)v.x + v.w;
    case Plane::Right: return (i64)v.w - v.x;
    case Plane::Top: return (i64)v.y + v.w;
    default: return (i64)v.w - v.y;
    }
}

// The vertex where the edge from inside vertex a to outside vertex b meets
// the plane; false when the pool is spent or the edge is degenerate.
bool Intersect(Pool& pool, Plane p, i32 ia, i32 ib, i32* out)
{
    const tsTVertex A = pool.m->ClipTVerts[ia];
    const tsTVertex B = pool.m->ClipTVerts[ib];
    // The slot is taken before the degenerate checks, so a failed edge still uses up one slot.
    tsTVertex* n = pool.Add();
    if (!n)
        return false;
    // For the near plane the crossing is where z reaches 0: t = A.z / (A.z - B.z). With A.z = 3
    // and B.z = -1, t = 0xC000, three quarters of the way to B. The new vertex gets fresh side
    // bits, since it takes neither end's codes.
    if (p == Plane::Near) {
        const i64 den = (i64)A.z - B.z;
        if (den == 0)
            return false;
        const i64 t = ((i64)A.z << 16) / den;
        LerpInto(n, A, B, t);
        n->z = 0;
        n->clip = cliptestyw(n->y, n->w) | cliptestxw(n->x, n->w);
    } else {
        // t is measured from the outside end B towards A. With dI = 3 and dO = -1, t = -1 *
        // 0x10000 / -4 = 0x4000. The distance at B plus a quarter of (dI - dO) is -1 + 1 = 0,
        // which is on the plane.
        const i64 dI = Distance(p, A), dO = Distance(p, B);
        if (dO == dI)
            return false;
        const i64 t = ts_shl64(dO, 16) / (dO - dI);
        LerpInto(n, B, A, t);
        // z is copied from B and not interpolated. Near is the first stage, so no later stage
        // reads z.
        n->z = B.z;
        switch (p) {
        // The coordinate is snapped exactly onto the plane to absorb Lerp's rounding. After Left
        // or Right only the top and bottom bits matter to the stages still to run. After Top or
        // Bottom no remaining stage can find the vertex outside, as long as w >= 0.
        case Plane::Left: n->x = -n->w; n->clip = cliptestyw(n->y, n->w); break;
        case Plane::Right: n->x = n->w; n->clip = cliptestyw(n->y, n->w); break;
        case Plane::Top: n->y = -n->w; n->clip = 0; break;
        default: n->y = n->w; n->clip = 0; break;
        }
    }
    *out = (i32)(n - pool.m->ClipTVerts);
    return true;
}

// One Sutherland-Hodgman stage over the closed list: each inside vertex is
// kept, and where the edge to the next vertex crosses the plane the crossing
// follows it.
bool ClipStage(Pool& pool, Plane p, const List& in, List* out)
{
    const i32 bit = PlaneBit(p);
    out->n = 0;
    for (int k = 0; k < in.n; ++k) {
        // The index wraps, so the last vertex pairs with the first and the polygon stays closed.
        const i32 cur = in.idx[k], next = in.idx[(k + 1) % in.n];
        const bool curIn = (pool.m->ClipTVerts[cur].clip & bit) == 0;
        const bool nextIn = (pool.m->ClipTVerts[next].clip & bit) == 0;
        // Each step may add two indices, the kept vertex and a crossing, so room for both is
        // checked first.
        if (out->n + 2 > TS_CLIP_VERTS)
            return false;
        if (curIn)
            out->idx[out->n++] = cur;
        if (curIn != nextIn) {
            i32 made;
            // Intersect is always handed the inside vertex first and the outside one second,
            // whichever order the edge runs in.
            if (!Intersect(pool, p, curIn ? cur : next, curIn ? next : cur, &made))
                return false;
            out->idx[out->n++] = made;
        }
    }
    return true;
}

// The scan range starts empty (MinScan = TS_MAX_HEIGHT, MaxScan = 0). Each edge then records its
// crossings into Scans, and DrawScans fills the spans and resets every touched row's count.
// CalcScans relies on that reset, since it expects points to be 0 on rows the previous polygon
// used.
void FillPolygon(tsDisplay* m, const tsVertex* v, int n)
{
    m->MinScan = TS_MAX_HEIGHT;
    m->MaxScan = 0;
    for (int k = 0; k < n; ++k)
        tsDisplay_CalcScans(m, &v[k], &v[(k + 1) % n]);
    tsDisplay_DrawScans(m);
}

// Copies the four corners into ClipTVerts slots 0-3 and runs the five stages in order, swapping
// the in and out lists after each. An empty list or a failed stage drops the quad. Each survivor
// is then divided by w and mapped to the screen: iw = 2^32 / w, so with x = 0x8000 and w =
// 0x10000, iw = 0x10000 and x * iw >> 16 = 0x8000 (0.5), which is then scaled and offset.
void tsDisplay_ClipUVW(tsDisplay* m, const i32* q)
{
    Pool pool{m, 4};
    List a, b;
    for (int k = 0; k < 4; ++k) {
        m->ClipTVerts[k] = m->TVerts[q[k]];
        a.idx[k] = k;
    }
    a.n = 4;
    const Plane planes[] = {Plane::Near, Plane::Left, Plane::Right, Plane::Top, Plane::Bottom};
    List* in = &a;
    List* out = &b;
    for (Plane p : planes) {
        if (in->n == 0 || !ClipStage(pool, p, *in, out))
            return;
        std::swap(in, out);
    }
    // Fewer than three vertices enclose no area.
    if (in->n < 3)
        return;
    for (int k = 0; k < in->n; ++k) {
        const tsTVertex& t = m->ClipTVerts[in->idx[k]];
        // A zero w would divide by zero, so the whole polygon is dropped rather than drawn in
        // part.
        if (t.w == 0)
            return;
        const i64 iw = ((i64)1 << 32) / t.w;
        tsVertex& s = m->ClipVerts[k];
        s.w = t.w;
        s.iw = ts_lo32(iw);
        // The unsigned arithmetic wraps rather than overflows for coordinates far off the view.
        s.x = (i32)((u32)m->ViewTransX + (u32)m->ViewScaleX * (u32)ts_lo32(ts_mul64(t.x, iw) >> 16));
        s.y = (i32)((u32)m->ViewTransY + (u32)m->ViewScaleY * (u32)ts_lo32(ts_mul64(t.y, iw) >> 16));
        s.u = t.u;
        s.v = t.v;
    }
    FillPolygon(m, m->ClipVerts, in->n);
}

// BackBuffer is typed u32* but holds rows of Width 16-bit pixels, so it is indexed as u16.
void Plot(tsDisplay* m, i32 x, i32 y, u16 c)
{
    // Ends a fraction of a pixel off the surface round outside it.
    if (x < 0 || y < 0 || x >= m->Width || y >= m->Height)
        return;
    reinterpret_cast<u16*>(m->BackBuffer)[(size_t)y * (size_t)m->Width + (size_t)x] = c;
}

// A line's vertex in normalised coordinates, as the 2D clipper sees it.
struct NVert {
    // x and y are already divided by w, in Q16, so the view edges sit at ±0x10000.
    i32 x, y, w, iw, u, v, clip;
};

// Clips the segment a-b against one side of the square [-1, 1]^2; false when
// nothing is left.
bool ClipLineStage(NVert* list, int* n, int axis, i32 c, i32 bit)
{
    NVert out[4];
    int k = 0;
    for (int i = 0; i < *n; ++i) {
        const NVert& cur = list[i];
        const NVert& next = list[(i + 1) % *n];
        const bool curIn = (cur.clip & bit) == 0;
        const bool nextIn = (next.clip & bit) == 0;
        if (curIn && k < 4)
            out[k++] = cur;
        if (curIn != nextIn && k < 4) {
            const NVert& I = curIn ? cur : next;
            const NVert& O = curIn ? next : cur;
            // The crossing lies at t = (c - oc) / (ic - oc), measured from the outside end O. With
            // O.x = -0x20000, I.x = 0 and c = -0x10000, t = 0x8000, halfway along.
            const i64 oc = axis == 0 ? O.x : O.y, ic = axis == 0 ? I.x : I.y;
            // Equal coordinates on the tested axis give no crossing point, so that edge adds
            // nothing.
            if (ic == oc)
                continue;
            const i64 t = ts_shl64((i64)c - oc, 16) / (ic - oc);
            NVert v = O;
            v.w = Lerp(O.w, I.w, t);
            v.u = Lerp(O.u, I.u, t);
            v.v = Lerp(O.v, I.v, t);
            if (axis == 0) {
                v.y = Lerp(O.y, I.y, t);
                v.x = c;
                // A point on a vertical side keeps its top and bottom bits for the y stages that
                // follow. A point on a horizontal side is already inside every remaining stage.
                v.clip = cliptesty(v.y);
            } else {
                v.x = Lerp(O.x, I.x, t);
                v.y = c;
                v.clip = 0;
            }
            out[k++] = v;
        }
    }
    for (int i = 0; i < k; ++i)
        list[i] = out[i];
    *n = k;
    return k > 0;
}

// Copies the endpoints into slots 0 and 1 and handles the near plane before any division by w. If
// both ends are behind, nothing is drawn. If one is behind, it is replaced by the z = 0 crossing
// in slot 2. The rest is then projected, clipped by four 2D stages against the view square and
// drawn.
void tsDisplay_ClipUV(tsDisplay* m, i32 ia, i32 ib)
{
    m->ClipTVerts[0] = m->TVerts[ia];
    m->ClipTVerts[1] = m->TVerts[ib];
    tsTVertex* e[2] = {&m->ClipTVerts[0], &m->ClipTVerts[1]};
    const bool behind0 = e[0]->clip & TS_CLIP_NEAR, behind1 = e[1]->clip & TS_CLIP_NEAR;
    if (behind0 && behind1)
        return;
    if (behind0 || behind1) {
        // f is the end behind the near plane, and t runs from it towards the other end. With F.z =
        // -2 and G.z = 6, t = 0x4000, and z there is -2 + 0.25 * 8 = 0.
        const int f = behind0 ? 0 : 1;
        const tsTVertex F = *e[f], G = *e[1 - f];
        const i64 den = (i64)F.z - G.z;
        if (den == 0)
            return;
        const i64 t = ((i64)F.z << 16) / den;
        LerpInto(&m->ClipTVerts[2], F, G, t);
        m->ClipTVerts[2].z = 0;
        e[f] = &m->ClipTVerts[2];
    }
    NVert list[4];
    int n = 2;
    for (int k = 0; k < 2; ++k) {
        const tsTVertex& t = *e[k];
        if (t.w == 0)
            return;
        const i64 iw = ((i64)1 << 32) / t.w;
        NVert& v = list[k];
        v.x = ts_lo32(ts_mul64(t.x, iw) >> 16);
        v.y = ts_lo32(ts_mul64(t.y, iw) >> 16);
        v.w = t.w;
        v.iw = ts_lo32(iw);
        v.u = t.u;
        v.v = t.v;
        v.clip = cliptestx(v.x) | cliptesty(v.y);
    }
    if (!ClipLineStage(list, &n, 0, -0x10000, TS_CLIP_LEFT) || !ClipLineStage(list, &n, 0, 0x10000, TS_CLIP_RIGHT) ||
        !ClipLineStage(list, &n, 1, -0x10000, TS_CLIP_TOP) || !ClipLineStage(list, &n, 1, 0x10000, TS_CLIP_BOTTOM))
        return;
    if (n < 2)
        return;
    // The array is zeroed because only x and y are set below, and those are all that DrawLine
    // reads.
    tsVertex s[2] = {};
    for (int k = 0; k < 2; ++k) {
        // Maps the normalised point to the screen as x * ViewScaleX + ViewTransX. The unsigned
        // operations wrap rather than overflow.
        s[k].x = (i32)((u32)list[k].x * (u32)m->ViewScaleX + (u32)m->ViewTransX);
        s[k].y = (i32)((u32)list[k].y * (u32)m->ViewScaleY + (u32)m->ViewTransY);
    }
    tsDisplay_DrawLine(m, &s[0], &s[1], m->CurColor);
}

} // namespace

// Takes indices four at a time, one quad per group. If all four corners share an outside bit, the
// quad lies wholly past one plane and is skipped. If no corner has any of the seven clip bits, the
// projected SVerts are filled directly. A corner with TS_CLIP_W0 drops the quad. Any other quad
// goes through the homogeneous clipper.
void tsDisplay_DrawTextureQuad(tsDisplay* m, i32 count, const i32* indices)
{
    for (; count > 0; count -= 4, indices += 4) {
        const i32 c0 = m->TVerts[indices[0]].clip, c1 = m->TVerts[indices[1]].clip;
        const i32 c2 = m->TVerts[indices[2]].clip, c3 = m->TVerts[indices[3]].clip;
        if (c0 & c1 & c2 & c3)
            continue;
        if (((c0 | c1 | c2 | c3) & 0x7F) == 0) {
            // The corners are copied into one array because FillPolygon walks consecutive vertices
            // and the indices need not be consecutive.
            const tsVertex v[4] = {m->SVerts[indices[0]], m->SVerts[indices[1]], m->SVerts[indices[2]],
                                   m->SVerts[indices[3]]};
            FillPolygon(m, v, 4);
            continue;
        }
        if ((c0 | c1 | c2 | c3) & TS_CLIP_W0)
            continue;
        tsDisplay_ClipUVW(m, indices);
    }
}

// Segment i joins indices[i] and indices[i + 1], so count segments read count + 1 indices.
// Segments are skipped, drawn directly or clipped by the same tests as DrawTextureQuad.
void tsDisplay_DrawLineStrip(tsDisplay* m, i32 count, const i32* indices)
{
    for (i32 i = 0; i < count; ++i) {
        const i32 a = indices[i], b = indices[i + 1];
        const i32 ca = m->TVerts[a].clip, cb = m->TVerts[b].clip;
        if (ca & cb)
            continue;
        if (((ca | cb) & 0x7F) == 0) {
            tsDisplay_DrawLine(m, &m->SVerts[a], &m->SVerts[b], m->CurColor);
            continue;
        }
        if ((ca | cb) & TS_CLIP_W0)
            continue;
        tsDisplay_ClipUV(m, a, b);
    }
}

// Records one crossing per pixel row for the edge. Covered rows run from ceil(top y) up to
// ceil(bottom y) - 1: with top y = 0x18000 (1.5) and bottom y = 0x40000, rows 2 and 3 are covered.
// Horizontal edges add nothing, since the edges beside them cover their rows. For perspective, u *
// iw, v * iw and iw itself are stepped linearly down the edge, and DrawSpan divides them back.
i32 tsDisplay_CalcScans(tsDisplay* m, const tsVertex* vtx0, const tsVertex* vtx1)
{
    if (vtx0->y == vtx1->y)
        return 1;
    const tsVertex& T = vtx0->y < vtx1->y ? *vtx0 : *vtx1;
    const tsVertex& B = vtx0->y < vtx1->y ? *vtx1 : *vtx0;
    const i32 startY = std::max(0, Ceil16(T.y));
    const i32 endY = std::min(Ceil16(B.y), m->Height);
    // The scan range widens even when no row is covered, so DrawScans always visits every row
    // written here.
    m->MinScan = std::min(m->MinScan, startY);
    m->MaxScan = std::max(m->MaxScan, endY);
    if (startY >= endY)
        return 1;
    const i64 dy = (i64)B.y - T.y;
    const i32 uzT = ts_lo32(ts_mul64(T.u, T.iw) >> 8), vzT = ts_lo32(ts_mul64(T.v, T.iw) >> 8);
    const i32 uzB = ts_lo32(ts_mul64(B.u, B.iw) >> 8), vzB = ts_lo32(ts_mul64(B.v, B.iw) >> 8);
    const i64 zT = ts_shl64(T.iw, 24), zB = ts_shl64(B.iw, 24);
    const i64 dx = ts_shl64((i64)B.x - T.x, 16) / dy;
    const i64 duz = ts_shl64((i64)uzB - uzT, 16) / dy;
    const i64 dvz = ts_shl64((i64)vzB - vzT, 16) / dy;
    const i64 dz = ts_shl64(ts_sub64(zB, zT), 16) / dy;
    // pre is the distance from the top vertex down to the first row, and it advances the start
    // values. With T.y = 0x18000 and startY = 2, pre = 0x8000, half a row.
    const i64 pre = ((i64)startY << 16) - T.y;
    i64 x = T.x + (ts_mul64(pre, dx) >> 16);
    i32 uz = ts_lo32(uzT + (ts_mul64(pre, duz) >> 16));
    i32 vz = ts_lo32(vzT + (ts_mul64(pre, dvz) >> 16));
    i64 z = ts_add64(zT, (i64)ts_lo32(ts_mul64(pre, dz) >> 16));
    const i64 right = (i64)m->Width << 16;
    for (i32 y = startY; y < endY; ++y) {
        tsScanInfo& s = m->Scans[y];
        // x is clamped to [0, Width] in Q16, so spans never run past either edge of the surface.
        const i32 xc = (i32)std::clamp<i64>(x, 0, right);
        // Only one depth per row is kept. The edge written last sets it, and DrawSpan uses it for
        // both ends of the span.
        s.z1 = z;
        // The first crossing sets both ends. A later crossing left of x1 replaces the left end;
        // any other replaces the right end.
        if (++s.points == 1) {
            s.x1 = s.x2 = xc;
            s.u1 = s.u2 = uz;
            s.v1 = s.v2 = vz;
        } else if (xc < s.x1) {
            s.x1 = xc, s.u1 = uz, s.v1 = vz;
        } else {
            s.x2 = xc, s.u2 = uz, s.v2 = vz;
        }
        x = ts_add64(x, dx);
        uz = ts_lo32(ts_add64(uz, duz));
        vz = ts_lo32(ts_add64(vz, dvz));
        z = ts_add64(z, dz);
    }
    return 1;
}

namespace {

// Fills columns ceil(x1) to ceil(x2) - 1. z1 = iw * 2^24, so rw = 2^56 / z1 gives back w.
// Multiplying rw by uz = u * iw >> 8 then gives u * 2^8, a Q24 fraction of the texture's extent. u
// and v then step linearly across the span.
void DrawSpan(const tsDisplay* m, const tsScanInfo& s, u16* row)
{
    const i32 xs = Ceil16(s.x1);
    const i32 n = Ceil16(s.x2) - xs;
    // n > 0 means x2 > x1, so the division for inv below never has a zero divisor.
    if (n <= 0 || s.z1 == 0)
        return;
    const i32 rw = ts_lo32(((i64)1 << 56) / s.z1);
    const i32 uL = ts_lo32(ts_mul64(rw, s.u1) >> 16), vL = ts_lo32(ts_mul64(rw, s.v1) >> 16);
    const i32 uR = ts_lo32(ts_mul64(rw, s.u2) >> 16), vR = ts_lo32(ts_mul64(rw, s.v2) >> 16);
    const i32 inv = ts_lo32(((i64)1 << 32) / ((i64)s.x2 - s.x1));
    const i32 du = ts_lo32(ts_mul64(ts_sub64(uR, uL), inv) >> 16);
    const i32 dv = ts_lo32(ts_mul64(ts_sub64(vR, vL), inv) >> 16);
    // pre is the distance from x1 to the first covered column's left edge, so texturing starts at
    // the right sub-pixel offset.
    const i64 pre = ((i64)xs << 16) - s.x1;
    u32 u = (u32)uL + (u32)ts_lo32(ts_mul64(du, pre) >> 16);
    u32 v = (u32)vL + (u32)ts_lo32(ts_mul64(dv, pre) >> 16);
    const u16* tex = m->CurTexturePtr;
    u16* p = row + xs;
    for (i32 k = 0; k < n; ++k) {
        // Column = u >> 15 and row = v >> 15, since 2^24 / 512 = 2^15, arranged as in
        // tsDisplay_TexelIndex. For u = 0x800000 (half the extent), (ui >> 11) & 0x1F00 = 0x1000,
        // which is block 16. The masks keep nine bits of each coordinate, so the texture repeats
        // outside [0, 1).
        const i32 ui = (i32)u, vi = (i32)v;
        p[k] = tex[((vi >> 6) & 0x3E000) + ((ui >> 11) & 0x1F00) + ((ui >> 15) & 0xF) + ((vi >> 11) & 0xF0)];
        u += (u32)du;
        v += (u32)dv;
    }
}

} // namespace

// Clamps the range, draws every row that holds two or more crossings, and resets points on every
// row in the range. Rows are reset even when nothing can be drawn, so the next polygon starts
// clean.
i32 tsDisplay_DrawScans(tsDisplay* m)
{
    m->MinScan = std::max(m->MinScan, 0);
    m->MaxScan = std::min(m->MaxScan, m->Height);
    if (m->MaxScan <= m->MinScan)
        return 0;
    u16* base = reinterpret_cast<u16*>(m->BackBuffer);
    for (i32 y = m->MinScan; y < m->MaxScan; ++y) {
        tsScanInfo& s = m->Scans[y];
        if (s.points >= 2 && base && m->CurTexturePtr)
            DrawSpan(m, s, base + (size_t)y * (size_t)m->Width);
        s.points = 0;
    }
    return 0;
}

// Ends are truncated to whole pixels and capped at Width - 1 and Height - 1. Plot drops anything
// below 0. The loop runs dx (or dy) times, so the far end is not plotted and a zero-length line
// plots nothing. From (0,0) to (4,2) it plots (0,0), (1,1), (2,1) and (3,2).
void tsDisplay_DrawLine(tsDisplay* m, const tsVertex* v0, const tsVertex* v1, u32 color)
{
    i32 x1 = std::min(v0->x >> 16, m->Width - 1), y1 = std::min(v0->y >> 16, m->Height - 1);
    const i32 x2 = std::min(v1->x >> 16, m->Width - 1), y2 = std::min(v1->y >> 16, m->Height - 1);
    const i32 dx = std::abs(x2 - x1), dy = std::abs(y2 - y1);
    const i32 sx = x2 >= x1 ? 1 : -1, sy = y2 >= y1 ? 1 : -1;
    // The low 16 bits of the colour are written as one RGB565 pixel.
    const u16 c = (u16)color;
    if (!m->BackBuffer)
        return;
    if (dx >= dy) {
        i32 balance = 2 * dy - dx;
        for (i32 k = 0; k < dx; ++k) {
            Plot(m, x1, y1, c);
            x1 += sx;
            if (balance >= 0) {
                y1 += sy;
                balance -= 2 * dx;
            }
            balance += 2 * dy;
        }
    } else {
        i32 balance = 2 * dx - dy;
        for (i32 k = 0; k < dy; ++k) {
            Plot(m, x1, y1, c);
            y1 += sy;
            if (balance >= 0) {
                x1 += sx;
                balance -= 2 * dy;
            }
            balance += 2 * dx;
        }
    }
}
