#!/usr/bin/env python3
"""The Lake Constance shoreline extract (lakeshore.txt) and the depths made up from it.

    lakeshore.py [FILE]     checks FILE (default lakeshore.txt beside this script)

A ring is a "ring KIND NAME" line and its "lon lat" lines; KIND is "lake" or
"island". load() checks every ring as it reads it: closed (last point equal
to the first), at least three distinct points, coordinates in range, no two
of its edges crossing or touching (the polygon filler takes simple rings
only), and raises ShoreError naming the ring and what is wrong.

The depths are not measured ones: depth_at() grows with the distance from
the nearest shore (a shallow shelf, a steep slope, then the deep basin), and
contour_rings() traces where that depth crosses a value on a grid. Python 3
standard library only.
"""
import argparse
import math
import os
import sys

import tool_args

HERE = os.path.dirname(os.path.abspath(__file__))
DEFAULT = os.path.join(HERE, "lakeshore.txt")


class ShoreError(Exception):
    pass


class Ring:
    def __init__(self, kind, name, points):
        self.kind = kind
        self.name = name
        self.points = points  # [(lon, lat)], closed

    def __repr__(self):
        return "Ring(%s %s, %d points)" % (self.kind, self.name, len(self.points))


def _cross(o, a, b):
    return (a[0] - o[0]) * (b[1] - o[1]) - (a[1] - o[1]) * (b[0] - o[0])


def _on_segment(p, a, b):
    return min(a[0], b[0]) <= p[0] <= max(a[0], b[0]) and min(a[1], b[1]) <= p[1] <= max(a[1], b[1])


def segments_meet(a, b, c, d):
    """Whether the closed segments ab and cd share a point."""
    d1, d2 = _cross(c, d, a), _cross(c, d, b)
    d3, d4 = _cross(a, b, c), _cross(a, b, d)
    if ((d1 > 0) != (d2 > 0)) and d1 != 0 and d2 != 0 and ((d3 > 0) != (d4 > 0)) and d3 != 0 and d4 != 0:
        return True
    return ((d1 == 0 and _on_segment(a, c, d)) or (d2 == 0 and _on_segment(b, c, d)) or
            (d3 == 0 and _on_segment(c, a, b)) or (d4 == 0 and _on_segment(d, a, b)))


def check_ring(ring):
    where = "ring %d (%s %s, line %d)" % (ring.index, ring.kind, ring.name, ring.line)
    pts = ring.points
    for n, (lon, lat) in enumerate(pts):
        if not (-180.0 <= lon <= 180.0 and -90.0 <= lat <= 90.0):
            raise ShoreError("%s: point %d (%g %g) is out of range" % (where, n, lon, lat))
    if len(pts) < 2 or pts[0] != pts[-1]:
        raise ShoreError("%s: not closed (its last point is not its first)" % where)
    if len(set(pts)) < 3:
        raise ShoreError("%s: fewer than three distinct points" % where)
    edges = list(zip(pts, pts[1:]))
    n = len(edges)
    boxes = [(min(a[0], b[0]), min(a[1], b[1]), max(a[0], b[0]), max(a[1], b[1])) for a, b in edges]
    for i in range(n):
        for j in range(i + 1, n):
            adjacent = j == i + 1 or (i == 0 and j == n - 1)
            bi, bj = boxes[i], boxes[j]
            if bi[2] < bj[0] or bj[2] < bi[0] or bi[3] < bj[1] or bj[3] < bi[1]:
                continue
            if adjacent:
                # Neighbours share one end; they may not fold back along each other.
                a, b = edges[i]
                c, d = edges[j]
                shared = b if j == i + 1 else a
                other_i = a if shared == b else b
                other_j = d if shared == c else c
                if _cross(shared, other_i, other_j) == 0 and \
                        (other_i[0] - shared[0]) * (other_j[0] - shared[0]) + \
                        (other_i[1] - shared[1]) * (other_j[1] - shared[1]) > 0:
                    raise ShoreError("%s: edges %d and %d fold back on each other" % (where, i, j))
                continue
            if segments_meet(edges[i][0], edges[i][1], edges[j][0], edges[j][1]):
                raise ShoreError("%s: crosses itself (edges %d and %d)" % (where, i, j))


def load(path=DEFAULT):
    try:
        return _load(path)
    except UnicodeDecodeError:
        raise ShoreError("%s: not a text file" % path) from None


def _load(path):
    rings = []
    cur = None
    with tool_args.reading(path, encoding="utf-8") as f:
        for lineno, line in enumerate(f, 1):
            line = line.strip()
            if not line or line.startswith("#"):
                continue
            if line.startswith("ring"):
                words = line.split(None, 2)
                if len(words) < 3 or words[1] not in ("lake", "island"):
                    raise ShoreError("%s:%d: a ring line is \"ring lake|island NAME\"" % (path, lineno))
                cur = Ring(words[1], words[2], [])
                cur.index, cur.line = len(rings), lineno
                rings.append(cur)
                continue
            if cur is None:
                raise ShoreError("%s:%d: a point before the first ring line" % (path, lineno))
            try:
                lon, lat = (float(v) for v in line.split())
            except ValueError:
                raise ShoreError("%s:%d: ring %d (%s %s): not a \"lon lat\" line" %
                                 (path, lineno, cur.index, cur.kind, cur.name)) from None
            if not (math.isfinite(lon) and math.isfinite(lat)):
                lon, lat = 999.0, 999.0
            cur.points.append((lon, lat))
    if not rings:
        raise ShoreError("%s: no rings" % path)
    for r in rings:
        check_ring(r)
    return rings


# ---- depths made up from the distance to shore

M_PER_DEG_LAT = 111320.0


class Depths:
    """Distances in a local plane (metres east and north of the lakes' centre)."""

    def __init__(self, rings, bucket=2000.0):
        lons = [p[0] for r in rings for p in r.points]
        lats = [p[1] for r in rings for p in r.points]
        self.lat0 = (min(lats) + max(lats)) / 2
        self.lon0 = (min(lons) + max(lons)) / 2
        self.kx = M_PER_DEG_LAT * math.cos(math.radians(self.lat0))
        self.rings = [(r, [self.local(p) for p in r.points]) for r in rings]
        self.bucket = bucket
        self.cells = {}
        for r, pts in self.rings:
            for a, b in zip(pts, pts[1:]):
                for cx in range(int(math.floor(min(a[0], b[0]) / bucket)), int(math.floor(max(a[0], b[0]) / bucket)) + 1):
                    for cy in range(int(math.floor(min(a[1], b[1]) / bucket)),
                                    int(math.floor(max(a[1], b[1]) / bucket)) + 1):
                        self.cells.setdefault((cx, cy), []).append((a, b))

    def local(self, p):
        return ((p[0] - self.lon0) * self.kx, (p[1] - self.lat0) * M_PER_DEG_LAT)

    def degrees(self, x, y):
        return (self.lon0 + x / self.kx, self.lat0 + y / M_PER_DEG_LAT)

    def in_water(self, x, y):
        inside = False
        for r, pts in self.rings:
            hit = False
            for a, b in zip(pts, pts[1:]):
                if (a[1] > y) != (b[1] > y) and x < a[0] + (y - a[1]) * (b[0] - a[0]) / (b[1] - a[1]):
                    hit = not hit
            if hit:
                inside = r.kind == "lake" if not inside else False
        return inside

    def shore_distance(self, x, y, reach=4000.0):
        """Metres to the nearest shore, at most reach."""
        best = reach * reach
        b = self.bucket
        k = int(math.ceil(reach / b))
        cx, cy = int(math.floor(x / b)), int(math.floor(y / b))
        for i in range(cx - k, cx + k + 1):
            for j in range(cy - k, cy + k + 1):
                for a, e in self.cells.get((i, j), ()):
                    dx, dy = e[0] - a[0], e[1] - a[1]
                    ll = dx * dx + dy * dy
                    t = 0.0 if ll == 0 else max(0.0, min(1.0, ((x - a[0]) * dx + (y - a[1]) * dy) / ll))
                    px, py = a[0] + t * dx - x, a[1] + t * dy - y
                    best = min(best, px * px + py * py)
        return math.sqrt(best)

    def depth_at(self, x, y):
        """Metres of water: 0 on land, a shelf of 1 m per 40 m out to 240 m, then a slope to 250 m."""
        if not self.in_water(x, y):
            return 0.0
        d = self.shore_distance(x, y)
        return depth_for_distance(d)


def depth_for_distance(d):
    if d <= 240.0:
        return d / 40.0
    return 6.0 + 244.0 * (1.0 - math.exp(-(d - 240.0) / 1400.0))


def grid(depths, step, box):
    """Depths on a grid over box (x0, y0, x1, y1 local metres), one cell past it on every side,
    so every contour closes."""
    x0, y0, x1, y1 = box
    nx = int(math.ceil((x1 - x0) / step)) + 3
    ny = int(math.ceil((y1 - y0) / step)) + 3
    gx0, gy0 = x0 - step, y0 - step
    vals = [[0.0] * nx for _ in range(ny)]
    for j in range(1, ny - 1):
        for i in range(1, nx - 1):
            vals[j][i] = depths.depth_at(gx0 + i * step, gy0 + j * step)
    return gx0, gy0, step, vals


def contour_rings(g, level):
    """Closed rings (local metres) where the grid's depth crosses level."""
    gx0, gy0, step, v = g
    ny, nx = len(v), len(v[0])

    def cut(i0, j0, i1, j1):
        a, b = v[j0][i0], v[j1][i1]
        t = (level - a) / (b - a)
        return (gx0 + (i0 + t * (i1 - i0)) * step, gy0 + (j0 + t * (j1 - j0)) * step)

    nxt = {}
    for j in range(ny - 1):
        for i in range(nx - 1):
            # Corners counter-clockwise: (i,j) (i+1,j) (i+1,j+1) (i,j+1); edges between them.
            corners = [(i, j), (i + 1, j), (i + 1, j + 1), (i, j + 1)]
            deep = [v[cj][ci] >= level for ci, cj in corners]
            if all(deep) or not any(deep):
                continue
            # Walk the cell's edges; an edge from shallow to deep starts a crossing into the deep part.
            ins, outs = [], []
            for e in range(4):
                a, b = e, (e + 1) % 4
                if deep[a] != deep[b]:
                    key = tuple(sorted((corners[a], corners[b])))
                    (ins if deep[b] else outs).append((e, key))
            # Pair each shallow->deep edge with the next deep->shallow one round the cell (saddles too).
            for e_in, k_in in ins:
                e_out, k_out = min(outs, key=lambda o: (o[0] - e_in) % 4)
                nxt[k_out] = k_in
    rings = []
    seen = set()
    for start in nxt:
        if start in seen:
            continue
        ring = []
        k = start
        while k not in seen:
            seen.add(k)
            (i0, j0), (i1, j1) = k
            ring.append(cut(i0, j0, i1, j1))
            k = nxt[k]
        ring.append(ring[0])
        rings.append(ring)
    return rings


def simplify(ring, tolerance):
    """The closed ring with the points dropped that lie within tolerance of the line kept
    (Douglas-Peucker, the ring split at its first point and the point farthest from it)."""
    pts = ring[:-1]
    if len(pts) < 4:
        return ring

    def dist(p, a, b):
        dx, dy = b[0] - a[0], b[1] - a[1]
        ll = dx * dx + dy * dy
        if ll == 0:
            return math.hypot(p[0] - a[0], p[1] - a[1])
        return abs(dx * (p[1] - a[1]) - dy * (p[0] - a[0])) / math.sqrt(ll)

    def keep(lo, hi, out):
        best, at = -1.0, None
        for i in range(lo + 1, hi):
            d = dist(pts[i % len(pts)], pts[lo % len(pts)], pts[hi % len(pts)])
            if d > best:
                best, at = d, i
        if at is not None and best > tolerance:
            keep(lo, at, out)
            out.append(pts[at % len(pts)])
            keep(at, hi, out)
    far = max(range(len(pts)), key=lambda i: math.hypot(pts[i][0] - pts[0][0], pts[i][1] - pts[0][1]))
    out = [pts[0]]
    keep(0, far, out)
    out.append(pts[far])
    keep(far, len(pts), out)
    out.append(pts[0])
    return out


def main(argv=None):
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter,
                                 epilog="exit status: 0 every ring holds, 1 FILE unreadable or a ring refused "
                                        "(named), 2 usage")
    ap.add_argument("file", nargs="?", default=DEFAULT, metavar="FILE", help="the extract (default %(default)s)")
    path = ap.parse_args(argv).file
    try:
        rings = load(path)
    except (ShoreError, OSError) as e:
        print("lakeshore: %s" % e, file=sys.stderr)
        return 1
    for r in rings:
        print("%s %s: %d points" % (r.kind, r.name, len(r.points)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
