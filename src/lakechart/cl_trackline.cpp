/*
 * Builds a line running a fixed distance beside a traced track and tidies it. OffsetTrackPoints
 * offsets each vertex, then RemoveKnots cuts out loops where the line crosses itself (found with
 * IntersectLines), and SmoothTrackLine averages neighbouring points. ReSampleToOriginalSpacing
 * spreads a line's points evenly along its length. Each line is a heap block of DPOINTs held with
 * its count in RoveoLines, and every step swaps in a new block through Replace, which frees the
 * old one with cl_free.
 */
#include "lakechart/cl_trackline.h"

#include <math.h>
#include <string.h>

#include "lakechart/cl_geodesy.h"
#include "lakechart/cl_heap.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kTolerance = 0.0000001;
constexpr double kSamePoint = 0.2; // metres in x or y below which candidates merge

// Null for a non-positive count, so callers treat no points and a failed allocation alike.
DPOINT* NewLine(int n)
{
    if (n <= 0)
        return nullptr;
    return static_cast<DPOINT*>(sbm_malloc(unsigned(n) * unsigned(sizeof(DPOINT))));
}

// Frees the block *line held, if any, before taking the new one; passing null just empties it.
void Replace(DPOINT** line, DPOINT* with)
{
    if (*line)
        cl_free(*line);
    *line = with;
}

// Negative angles are shifted up one turn after fmod, so results fall between 0 and 2π.
double Normalised(double a)
{
    if (a < 0)
        return fmod(a, 2 * kPi) + 2 * kPi;
    if (a > 0)
        return fmod(a, 2 * kPi);
    return a;
}

double Turn(double from, double to)
{
    return DeltaAZ(&from, &to);
}

// Zero counts as positive, so a straight run goes with a positive offset.
int Sign(double v)
{
    return v < 0 ? -1 : 1;
}

// The point d from p at right angles to azimuth (a quarter turn back); the sign of d picks the
// side.
DPOINT Beside(const DPOINT& p, double azimuth, double d)
{
    return {p.x + d * cos(azimuth - kPi / 2), p.y + d * sin(azimuth - kPi / 2)};
}

struct Builder {
    DPOINT* pts;
    int n;
    // Skips a point within kSamePoint of the last kept one in both x and y; there is no capacity
    // check, the caller bounds n.
    void Add(const DPOINT& p)
    {
        if (n > 0 && fabs(p.x - pts[n - 1].x) <= kSamePoint && fabs(p.y - pts[n - 1].y) <= kSamePoint)
            return;
        pts[n++] = p;
    }
};

void SetOffsetLine(RoveoLines* r, DPOINT* line, int count)
{
    Replace(&r->pOffset, line);
    r->nOffset = count;
}

// A copy of the traced line as the offset line.
void CopyTraced(RoveoLines* r)
{
    DPOINT* copy = NewLine(r->nTraced);
    if (!copy)
        return;
    memcpy(copy, r->pTraced, size_t(r->nTraced) * sizeof(DPOINT));
    SetOffsetLine(r, copy, r->nTraced);
}

} // namespace

void OffsetTrackPoints(RoveoLines* r)
{
    const int n = r->nTraced;
    // An empty trace zeroes nResampled and leaves the offset line alone.
    if (n <= 0 || !r->pTraced) {
        r->nResampled = 0;
        return;
    }
    const double d = r->dOffset;
    // One point has no direction to be offset from: it stays where it is.
    if (d == 0 || n == 1) {
        CopyTraced(r);
        return;
    }
    const DPOINT* P = r->pTraced;
    // Three points per interior vertex plus the ends fit in 3n; on allocation failure the old
    // offset line stays.
    Builder out = {NewLine(3 * n), 0};
    if (!out.pts)
        return;
    double prev = getazmd(&P[0], &P[1]);
    out.pts[out.n++] = Beside(P[0], prev, d);
    double last = prev;
    for (int i = 1; i <= n - 2; ++i) {
        const double next = getazmd(&P[i], &P[i + 1]);
        const double delta = Turn(prev, next);
        const double bisector = Normalised(prev + (delta + kPi) / 2);
        const DPOINT bis = {P[i].x - d * cos(bisector), P[i].y - d * sin(bisector)};
        // When the turn's sign matches the offset's, the corner gets both offset edge ends with
        // the bisector point between; otherwise the bisector point alone.
        if (Sign(delta) == Sign(d)) {
            out.Add(Beside(P[i], prev, d));
            out.Add(bis);
            out.Add(Beside(P[i], next, d));
        } else {
            out.Add(bis);
        }
        prev = next;
        last = next;
        // Stops while room remains for the final end point within 3n.
        if (out.n >= 3 * n - 3)
            break;
    }
    out.Add(Beside(P[n - 1], last, d));
    SetOffsetLine(r, out.pts, out.n);
    r->nOffset = RemoveKnots(r->nOffset, &r->pOffset, d, r->nKnotWindow);
    r->nOffset = SmoothTrackLine(r->nOffset, &r->pOffset, r->nSmoothing);
}

int IntersectLines(const DPOINT* a0, const DPOINT* a1, const double* alpha, const DPOINT* b0, const DPOINT* b1,
                   const double* beta, DPOINT* x)
{
    const double a = *alpha, b = *beta;
    // Equal directions or directions π apart have no single crossing.
    if (fabs(a - b) < kTolerance || fabs(kPi - fabs(a - b)) < kTolerance)
        return 0;
    const double ca = fabs(cos(a)), cb = fabs(cos(b));
    DPOINT X;
    // A near-vertical direction has no usable tangent, so the crossing takes that line's x and is
    // found on the other line.
    if (cb < kTolerance && ca >= kTolerance) {
        X = {b0->x, a0->y + tan(a) * (b0->x - a0->x)};
    } else if (ca < kTolerance && cb >= kTolerance) {
        X = {a0->x, b0->y - tan(b) * (b0->x - a0->x)};
    } else if (ca < kTolerance && cb < kTolerance) {
        if (fabs(b0->x - a0->x) <= kTolerance)
            return 0;
        X = *a0;
    } else {
        const double ta = tan(a), tb = tan(b);
        if (fabs(ta - tb) < kTolerance)
            return 0;
        // u is the x distance from a0 to the crossing, from equating y = a0.y + ta·(x−a0.x) with
        // the same form through b0.
        const double u = ((b0->y - a0->y) - tb * (b0->x - a0->x)) / (ta - tb);
        X = {a0->x + u, a0->y + u * ta};
    }
    const double la = distpd(a0, a1), lb = distpd(b0, b1);
    // No farther than the segment length from either end puts the crossing within each segment.
    if (distpd(&X, a0) > la || distpd(&X, a1) > la || distpd(&X, b0) > lb || distpd(&X, b1) > lb)
        return 0;
    *x = X;
    return 1;
}

int RemoveKnots(int N, DPOINT** line, double d, int W)
{
    // Three or fewer points, a window below three or a failed allocation leave the line unchanged.
    if (N - 1 <= 2 || W <= 2 || !*line)
        return N;
    DPOINT* out = NewLine(2 * N + 1);
    double* az = static_cast<double*>(sbm_malloc(unsigned(N) * unsigned(sizeof(double))));
    if (!out || !az) {
        if (out)
            cl_free(out);
        if (az)
            cl_free(az);
        return N;
    }
    const DPOINT* P = *line;
    for (int k = 1; k < N; ++k)
        az[k] = getazmd(&P[k - 1], &P[k]);
    out[0] = P[0];
    out[1] = P[1];
    DPOINT S = P[0], E = P[1];
    double theta = az[1];
    // q is the segment followed: positive runs forward from P[q−1] to P[q], negative runs backward
    // from P[−q] to P[−q−1]; out collects the path, cut short at each crossing.
    int q = 1, o = 1;
    for (;;) {
        const int c = q < 0 ? -q : q;
        int next = q + 1;
        double best = distpd(&S, &E);
        // With N = 10, W = 4 and c = 5, k covers 1–3, 7 and 8: the current segment and its
        // neighbours are skipped.
        const int lo = c - W > 1 ? c - W : 1;
        const int hi = c + W < N - 1 ? c + W : N - 1;
        for (int k = lo; k < hi; ++k) {
            if (k >= c - 1 && k <= c + 1)
                continue;
            DPOINT X;
            if (!IntersectLines(&S, &E, &theta, &P[k - 1], &P[k], &az[k], &X))
                continue;
            const double dist = distpd(&S, &X);
            if (dist <= 0.000001 || dist >= best)
                continue;
            out[o] = X;
            best = dist;
            // The nearest crossing wins; the walk continues along segment k, backward when the
            // turn onto it has the offset's sign.
            next = Sign(Turn(theta, az[k])) == Sign(d) ? -k : k;
        }
        ++o;
        const int m = next < 0 ? -next : next;
        // Ends on walking back past segment 1, going past the last segment, or filling the 2N+1
        // block.
        if (next == 0 || m > N - 1 || o >= 2 * N)
            break;
        q = next;
        DPOINT end;
        if (q > 0) {
            end = P[q];
            theta = az[q];
        } else {
            end = P[-q - 1];
            theta = Normalised(az[-q] + kPi);
        }
        out[o] = end;
        S = out[o - 1];
        E = end;
    }
    cl_free(az);
    Replace(line, out);
    return o;
}

int SmoothTrackLine(int n, DPOINT** line, int level)
{
    if (level == 0 || n <= 2 || !*line)
        return n;
    const DPOINT* P = *line;
    DPOINT* out = NewLine(n);
    if (!out)
        return n;
    out[0] = P[0];
    out[n - 1] = P[n - 1];
    for (int i = 1; i < n - 1; ++i) {
        // Level 1 (or any non-zero level below 2) takes a three-point mean; higher levels five
        // points, except next to the ends; end points never move.
        if (level < 2 || i == 1 || i == n - 2) {
            out[i] = {(P[i - 1].x + P[i].x + P[i + 1].x) * (1.0 / 3), (P[i - 1].y + P[i].y + P[i + 1].y) * (1.0 / 3)};
        } else {
            double sx = 0, sy = 0;
            for (int k = i - 2; k <= i + 2; ++k) {
                sx += P[k].x;
                sy += P[k].y;
            }
            out[i] = {sx * 0.2, sy * 0.2};
        }
    }
    Replace(line, out);
    return n;
}

int ReSampleToOriginalSpacing(int m, DPOINT** line, int n)
{
    if (m <= 0 || !*line)
        return 0;
    if (n <= 0) {
        Replace(line, nullptr);
        return 0;
    }
    DPOINT* P = *line;
    double length = 0;
    for (int i = 1; i < m; ++i)
        length += distpd(&P[i - 1], &P[i]);
    // All points in one place: there is no spacing to divide by.
    if (!(length > 0))
        return m < n ? m : n;
    // With step = length / n the n points stop one step short of the end; the last is moved onto
    // the end point below.
    const double step = length / n;
    DPOINT* out = NewLine(n);
    if (!out)
        return 0;
    out[0] = P[0];
    int i = 1, j = 1;
    double b = 0;
    while (j < n && i < m) {
        const double a = distpd(&out[j - 1], &P[i]);
        if (a < step) {
            b = a;
            ++i;
            continue;
        }
        // b is how far the previous vertex lay from the last placed point and a how far this one
        // does. Example: step 10, b = 0 and P[i] 25 on gives along = 10/25·25 = 10.
        const double along = (step - b) / (a - b) * distpd(&P[i - 1], &P[i]);
        DPOINT placed;
        dnewpt(&placed, &P[i - 1], getazmd(&P[i - 1], &P[i]), along);
        // Overwriting P[i−1] makes the next step measure from the placed point along the same
        // segment.
        P[i - 1] = placed;
        out[j++] = placed;
        b = 0;
    }
    if (i < m)
        out[j - 1] = P[m - 1];
    Replace(line, out);
    // Fewer than n when the line runs out first.
    return j;
}

void FreeRoveoLines(RoveoLines* r)
{
    Replace(&r->pTraced, nullptr);
    Replace(&r->pOffset, nullptr);
    r->nTraced = 0;
    r->nOffset = 0;
}
