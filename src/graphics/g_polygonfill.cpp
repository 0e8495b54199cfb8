/*
 * Fills polygons, given as integer vertex lists, into an 8-, 16- or 32-bit ZUZ_BITMAP, one row at
 * a time from the lowest y. polygonFill turns each vertex and its successor into an edge, buckets
 * the edges by their starting row, and on each row adds the new edges, drops finished ones, sorts
 * the active list by x and fills between pairs. fill_nAdvance steps an edge one row with integer
 * error terms chosen by its octant, and fill_vSkip jumps it many rows at once.
 */
#include "graphics/g_polygonfill.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// An active edge with its x on the current row beside it, so sorting stays in one array.
struct ActiveEdge {
    // The edge's currentX, copied when it is kept, serves as the sort key for the row.
    S64 x;
    int e;
};

// The target and colour of one fill; spans are written inline, clipped once.
struct Spanner {
    U8* origin;
    S64 width;
    S64 height;
    // Bytes per pixel (1, 2 or 4, checked by polygonFill); rows lie width pixels apart with no
    // padding.
    int size;
    U32 color;
};

// Cuts a span to the target; false when nothing of it shows.
bool fill_bClip(const ZUZ_BITMAP* b, S64* x0, S64* x1, S64 y)
{
    if (y < 0 || y >= b->height || *x1 < *x0 || *x1 < 0 || *x0 > (S64)b->width - 1)
        return false;
    *x0 = std::max<S64>(*x0, 0);
    *x1 = std::min<S64>(*x1, (S64)b->width - 1);
    return true;
}

inline __attribute__((always_inline)) void fill_vSpan(const Spanner& s, S64 x0, S64 x1, S64 y)
{
    // Spans are inclusive: x0 = 3, x1 = 5 writes three pixels starting at offset y * width + 3.
    if (y < 0 || y >= s.height || x1 < x0 || x1 < 0 || x0 > s.width - 1)
        return;
    x0 = std::max<S64>(x0, 0);
    x1 = std::min<S64>(x1, s.width - 1);
    size_t at = (size_t)y * (size_t)s.width + (size_t)x0, n = (size_t)(x1 - x0 + 1);
    switch (s.size) {
    // For 1-byte pixels memset writes only the colour's low byte.
    case 1: std::memset(s.origin + at, (int)(U8)s.color, n); break;
    case 2: std::fill_n(reinterpret_cast<U16*>(s.origin) + at, n, (U16)s.color); break;
    default: std::fill_n(reinterpret_cast<U32*>(s.origin) + at, n, s.color); break;
    }
}

// Rounds the quotient up. Truncation already rounds up when the signs differ, so only a positive
// quotient with a remainder is raised: 7 / 3 gives 3, and -7 / 3 gives -2.
S64 fill_nCeilDiv(__int128 a, S64 b)
{
    __int128 q = a / b;
    if ((a % b) != 0 && (a > 0) == (b > 0))
        q++;
    return (S64)q;
}

// Puts the edge in the state it would have after k row steps, in one division.
void fill_vSkip(edgeTableEntry* e, S64 k)
{
    // The 128-bit total keeps k * dx from overflowing over long skips.
    __int128 total;
    S64 m;
    switch (e->octant) {
    case 6:
        // From a start error of 0, octant 6 keeps x at x0 + ceil(k * dx / dy), so m is the count
        // of x steps the per-row loop would have made.
        total = (__int128)e->error + (__int128)k * e->dx;
        m = total > 0 ? fill_nCeilDiv(total, e->dy) : 0;
        e->currentX += m;
        e->error = (S64)(total - (__int128)m * e->dy);
        break;
    case 5:
        // In octant 5 the error must stay at or above 0, so m is the least number of dy additions
        // that lifts error + k * dx back to 0 or more.
        total = (__int128)k * (-e->dx) - e->error;
        m = total > 0 ? fill_nCeilDiv(total, e->dy) : 0;
        e->currentX -= m;
        e->error = (S64)((__int128)e->error + (__int128)k * e->dx + (__int128)m * e->dy);
        break;
    default:
        // Octants 4 and 7 move by whole quotients. The remainder takes total's sign, which matches
        // the row step's range: 0 to dy - 1 for octant 7, and -(dy - 1) to 0 for octant 4.
        total = (__int128)e->error + (__int128)k * e->dx;
        e->currentX += (S64)(total / e->dy);
        e->error = (S64)(total % e->dy);
        if (e->octant == 7)
            e->currentX = std::min(e->currentX, e->limitX);
        break;
    }
}

// Returns the edge's x on row y and steps it to the next row.
inline __attribute__((always_inline)) S64 fill_nAdvance(const Spanner& sp, edgeTableEntry* e, S64 y)
{
    // The x returned is the value before the step, so the caller fills from the edge's position on
    // row y.
    S64 x = e->currentX;
    switch (e->octant) {
    case 6:
        e->error += e->dx;
        // error >= 1 means error > 0, so x steps once the exact line passes the column; afterwards
        // error lies in (-dy, 0].
        if (e->error >= 1) {
            e->currentX++;
            e->error -= e->dy;
        }
        break;
    case 5:
        e->error += e->dx;
        if (e->error < 0) {
            e->currentX--;
            e->error += e->dy;
        }
        break;
    case 7:
        // One division's worth, done with the per-edge quotient and remainder.
        e->error += e->stepError;
        // For example, take dx = 5, dy = 2, so error starts at -1, stepX is 2 and stepError is 1.
        // Row y0 returns x0 and moves to x0 + 2 with error 0; row y0 + 1 returns x0 + 2 and moves
        // to x0 + 4 with error 1.
        e->currentX += e->stepX;
        if (e->error >= e->dy) {
            e->currentX++;
            e->error -= e->dy;
        } else if (e->error < 0) {
            // Only the first row, whose error starts below zero: the total is never negative.
            S64 q = e->error / e->dy, r = e->error % e->dy;
            if (r < 0) {
                q--;
                r += e->dy;
            }
            e->currentX += q;
            e->error = r;
        }
        // A shallow edge crosses several columns in one row. The clamp stops it at x1, and the
        // span paints the columns it passes through even when the edge bounds the right side of
        // its pair.
        e->currentX = std::min(e->currentX, e->limitX);
        fill_vSpan(sp, x, e->currentX - 1, y);
        break;
    default:
        e->error += e->stepError;
        e->currentX += e->stepX;
        // Octant 4 mirrors octant 7 with stepX and stepError at or below zero, keeping error in
        // (-dy, 0]; it paints no run of its own.
        if (e->error <= -e->dy) {
            e->currentX--;
            e->error += e->dy;
        }
        break;
    }
    return x;
}

template <typename T> void fill_vPlot(ZUZ_BITMAP* b, int color, int x0, int x1, int y)
{
    S64 from = x0, to = x1;
    if (b->origin == nullptr || !fill_bClip(b, &from, &to, y))
        return;
    // The row stride is width * sizeof(T) bytes, and to + 1 makes the span inclusive.
    T* row = reinterpret_cast<T*>(b->origin + (size_t)y * (size_t)b->width * sizeof(T));
    std::fill(row + from, row + to + 1, (T)color);
}

} // namespace

void plotLine1(ZUZ_BITMAP* bitmap, int color, int x0, int x1, int y)
{
    fill_vPlot<U8>(bitmap, color, x0, x1, y);
}

void plotLine2(ZUZ_BITMAP* bitmap, int color, int x0, int x1, int y)
{
    fill_vPlot<U16>(bitmap, color, x0, x1, y);
}

void plotLine4(ZUZ_BITMAP* bitmap, int color, int x0, int x1, int y)
{
    fill_vPlot<U32>(bitmap, color, x0, x1, y);
}

void dumpEdgeTable(edgeTable* t)
{
    // Prints each polygon's vertices, then every edge's fields narrowed to int, then each row's
    // bucket chain up to the -1 that ends it.
    std::fprintf(stderr, "edgetable:\n");
    int first = 0;
    for (int p = 0; p < t->polygonCount; p++) {
        std::fprintf(stderr, " polygon %d (%d points):\n", p, t->endVertices[p] - first);
        for (int i = first; i < t->endVertices[p]; i++)
            std::fprintf(stderr, "    p%d (%d) = (%2d, %2d)\n", i - first, i, t->vertices[2 * i], t->vertices[2 * i + 1]);
        first = t->endVertices[p];
    }
    std::fprintf(stderr, "  edges (ymax xmin dx dy reversed octant error currentX limitX):\n");
    first = 0;
    for (int p = 0; p < t->polygonCount; p++) {
        std::fprintf(stderr, "polygon %d:\n", p);
        for (int i = first; i < t->endVertices[p]; i++) {
            const edgeTableEntry& e = t->edges[i];
            std::fprintf(stderr, "    p%de%d = %d %d %d %d %d %d %d %d %d\n", p, i - first, (int)e.ymax, (int)e.xmin,
                         (int)e.dx, (int)e.dy, e.reversed, e.octant, (int)e.error, (int)e.currentX, (int)e.limitX);
        }
        first = t->endVertices[p];
    }
    std::fprintf(stderr, "  edge table:\n");
    for (S64 r = 0; r < t->rowCount; r++) {
        std::fprintf(stderr, "    et%d:", (int)(t->minY + r));
        for (int e = t->rows[r]; e >= 0; e = t->nexts[e])
            std::fprintf(stderr, " e%d", e);
        std::fprintf(stderr, "\n");
    }
}

void polygonFill(ZUZ_BITMAP* bitmap, int color, int polygonCount, int* polygonVertexCounts, int* vertices)
{
    // Other pixel sizes, empty bitmaps and a null origin return before anything is written.
    if (bitmap->pixelSize != 1 && bitmap->pixelSize != 2 && bitmap->pixelSize != 4)
        return;
    if (polygonCount <= 0 || bitmap->height <= 0 || bitmap->width <= 0 || bitmap->origin == nullptr)
        return;
    const Spanner sp = {bitmap->origin, bitmap->width, bitmap->height, bitmap->pixelSize, (U32)color};
    S64 total = 0;
    for (int p = 0; p < polygonCount; p++) {
        // A negative count stops the whole fill. The 0x7FFFFFF cap keeps every edge index within
        // int.
        if (polygonVertexCounts[p] < 0)
            return;
        total += polygonVertexCounts[p];
        if (total > 0x7FFFFFF)
            return;
    }
    if (total == 0)
        return;

    // Zeroing t leaves t.rows null, so the free at done does nothing on an early jump.
    edgeTable t = {};
    t.polygonCount = polygonCount;
    t.vertices = vertices;
    t.endVertices = static_cast<int*>(std::malloc(sizeof(int) * (size_t)polygonCount));
    t.edges = static_cast<edgeTableEntry*>(std::malloc(sizeof(edgeTableEntry) * (size_t)total));
    t.nexts = static_cast<int*>(std::malloc(sizeof(int) * (size_t)total));
    // One slot per edge is enough, because each edge enters the active list at most once.
    ActiveEdge* active = static_cast<ActiveEdge*>(std::malloc(sizeof(ActiveEdge) * (size_t)total));
    S64 minY = INT64_MAX, maxY = INT64_MIN;
    int first = 0;
    if (t.endVertices == nullptr || t.edges == nullptr || t.nexts == nullptr || active == nullptr)
        goto done;
    for (int p = 0; p < polygonCount; p++) {
        int n = polygonVertexCounts[p];
        for (int i = 0; i < n; i++) {
            // Edge a joins vertex a to the next vertex of its own polygon, with the last wrapping
            // to the first. Polygons are stored back to back as x, y pairs.
            int a = first + i, b = first + (i + 1) % n;
            S64 x0 = vertices[2 * a], y0 = vertices[2 * a + 1], x1 = vertices[2 * b], y1 = vertices[2 * b + 1];
            edgeTableEntry& e = t.edges[a];
            e.reversed = y0 > y1;
            // Each edge is stored with y increasing; reversed records whether the swap was made.
            if (e.reversed) {
                std::swap(x0, x1);
                std::swap(y0, y1);
            }
            e.ymax = y1;
            e.xmin = x0;
            e.dx = x1 - x0;
            e.dy = y1 - y0;
            // The octants are: 0 and 3 horizontal, 6 steep rightward, 7 shallow rightward (dx >=
            // dy), 5 steep leftward, 4 shallow leftward (-dx >= dy).
            if (e.dy == 0)
                e.octant = e.dx >= 0 ? 0 : 3;
            else if (e.dx < 0)
                e.octant = -e.dx >= e.dy ? 4 : 5;
            else
                e.octant = e.dx < e.dy ? 6 : 7;
            // Octants 5 and 7 start their error at (dy - dx) / 2; the others start at 0.
            e.error = (e.octant == 5 || e.octant == 7) ? (e.dy - e.dx) / 2 : 0;
            e.currentX = x0;
            e.limitX = x1;
            e.stepX = e.dy != 0 ? e.dx / e.dy : 0;
            e.stepError = e.dy != 0 ? e.dx % e.dy : 0;
            t.nexts[a] = -1;
            minY = std::min(minY, y0);
            maxY = std::max(maxY, y1);
        }
        first += n;
        t.endVertices[p] = first;
    }

    {
        // Only rows -1 .. height-1 are ever scanned, whatever the coordinates.
        S64 startRow = std::max<S64>(minY, -1);
        S64 endRow = std::min<S64>(maxY, (S64)bitmap->height - 1);
        if (startRow > endRow)
            goto done;
        t.minY = startRow;
        t.rowCount = endRow - startRow + 1;
        t.rows = static_cast<int*>(std::malloc(sizeof(int) * (size_t)t.rowCount));
        if (t.rows == nullptr)
            goto done;
        for (S64 r = 0; r < t.rowCount; r++)
            t.rows[r] = -1;
        int nActive = 0;
        // Walking backwards and pushing each edge at the head leaves each row's chain in
        // increasing edge order.
        for (int i = (int)total - 1; i >= 0; i--) {
            edgeTableEntry& e = t.edges[i];
            S64 ya = e.ymax - e.dy;
            if (ya >= startRow && ya <= endRow) {
                t.nexts[i] = t.rows[ya - startRow];
                t.rows[ya - startRow] = i;
            }
        }
        for (int i = 0; i < (int)total; i++) {
            edgeTableEntry& e = t.edges[i];
            S64 ya = e.ymax - e.dy;
            // Edges that begin below startRow are jumped to it in one step and activated now; an
            // edge ending at or below startRow would never be filled.
            if (ya < startRow && e.ymax > startRow) {
                fill_vSkip(&e, startRow - ya);
                active[nActive++] = {0, i};
            }
        }

        // Each edge covers rows y0 to ymax - 1: it joins on its first row and is dropped when y
        // reaches ymax, so a vertex where one edge ends and the next begins counts once.
        for (S64 y = startRow; y <= endRow; y++) {
            for (int i = t.rows[y - startRow]; i >= 0; i = t.nexts[i])
                active[nActive++] = {0, i};
            int kept = 0;
            for (int k = 0; k < nActive; k++) {
                edgeTableEntry& e = t.edges[active[k].e];
                // A horizontal edge is painted whole on its row and never kept.
                if (e.dy == 0) {
                    fill_vSpan(sp, std::min(e.currentX, e.limitX), std::max(e.currentX, e.limitX), y);
                    continue;
                }
                if (e.ymax == y)
                    continue;
                active[kept++] = {e.currentX, active[k].e};
            }
            nActive = kept;
            // Insertion: the order barely changes from row to row, and equal x keep theirs.
            for (int k = 1; k < nActive; k++) {
                ActiveEdge v = active[k];
                int j = k;
                while (j > 0 && active[j - 1].x > v.x) {
                    active[j] = active[j - 1];
                    j--;
                }
                active[j] = v;
            }
            // An odd count means the edges do not pair up; the table is printed and the row is
            // still filled with the pairs it has.
            if (nActive & 1) {
                std::fprintf(stderr, "ERROR: non-paired edges!!\n");
                dumpEdgeTable(&t);
            }
            int k = 0;
            for (; k + 1 < nActive; k += 2) {
                S64 xa = fill_nAdvance(sp, &t.edges[active[k].e], y);
                S64 xb = fill_nAdvance(sp, &t.edges[active[k + 1].e], y);
                if (xb < xa) {
                    std::fprintf(stderr, "warning edges %d %d in  wrong order\n", active[k].e, active[k + 1].e);
                    std::swap(xa, xb);
                }
                fill_vSpan(sp, xa, xb, y);
            }
            // The unpaired last edge is still stepped, so its state keeps pace with the rows.
            if (k < nActive)
                fill_nAdvance(sp, &t.edges[active[k].e], y);
        }
    }

// Every exit after allocation lands here. The later declarations sit in their own block so that
// the gotos do not jump over their initialisation.
done:
    std::free(t.rows);
    std::free(active);
    std::free(t.nexts);
    std::free(t.edges);
    std::free(t.endVertices);
}
