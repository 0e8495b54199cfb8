#!/usr/bin/env python3
"""The tile index and vector tiles of a test base-map file set.

Used by tools/zuzwriter.py: add_arguments(parser) adds the flags below,
add_tiles(writer, catalog, opts) writes the tiles through the writer's
add_loose_block and the root index node through add_chain_block("tile", ...).

The map is a small made-up coast round the default boat position,
BOAT_LAT N, BOAT_LON E (the simulated GPS's starting point): land north of a
wavy coast about 1 km north of the boat with a road on it and an overridden
field, sea south of the coast with an island (a hole), a 10 m contour about
500 m south of the boat, a buoy, a sounding and a tower that shows only from
display level 16. The world shapes are cut into every tile written: the tiles
holding the boat at levels 0 .. --max-level, and the 3 x 3 tiles round the
boat from --neighbour-level on (5 x 5 and deeper with --dense). Every index
node on the way to a tile holds a layer-0 tile, so each level draws.

Vector tile (block 516) layout: 28-byte header {HeaderSize, VertexEncoding,
InsignificantBits, Reserved, ObjectTableOffset, RingTableOffset,
ChainTableOffset, VertexTableOffset, TextHintTableOffset, EndOfTablesOffset},
objects {FeatureId, GeometryIndex, Count U16, RenderHints, GeometryType},
rings {Count, ChainIndex}, chains {Count, Reserved, Flags (1 masked: a cut,
not outlined), 2 pad, VertexIndex}, vertices (X east, Y south from the
north-west corner, the largest value the far edge), text hints {FeatureId,
VertexOffset}. A hint names its label vertex as index - VertexTableOffset,
the way the drawing reads it. Encodings by level: U16 with 4 insignificant
bits (level % 3 == 0), U32 with 16 (level % 3 == 1), U8 (level % 3 == 2).

Tile index node (block 4): four child offsets (NW, NE, SW, SE; 0 none) and
records {LayerId, Flags, Offset}. Tile (1, 1, 1) has layers 1 and 2 but not 0.

Python 3 standard library only.
"""
import bisect
import math
import struct
import zlib

from tool_args import number

# Levels the base map's tile ids take.
MAX_LEVEL = 30

TILE_INDEX = 4
VECTOR_TILE = 516

BOAT_LAT = 50.0
BOAT_LON = -1.0

POINT, LINE, AREA = 1, 2, 3
NO_OVERRIDES = 0x20
MASKED = 1

EC = 40075016.68557849
HALF_EC = EC / 2
ER = 6378137.0

# Feature ids until the data writer gives its catalog (one feature in the fallback set).
DEFAULT_CATALOG = {k: {"feature": 0} for k in
                   ("land", "water", "contour", "road", "buoy", "sounding", "highobject", "override")}

BROKEN_TILES = {
    "tile-tables-out-of-order": "the chain table starts before the ring table",
    "tile-end-past-block": "EndOfTablesOffset past the tile's data",
    "tile-geometry-past-table": "an area's GeometryIndex past the ring table",
    "tile-chain-index-past-table": "a ring's ChainIndex past the chain table",
    "tile-vertex-index-past-table": "a chain's VertexIndex past the vertex table",
    "tile-count-past-table": "an area's ring Count 65535",
    "tile-hint-past-table": "the text hints name a vertex past the vertex table",
    "tile-encoding-3": "VertexEncoding 3",
    "tile-no-significant-bits": "an 8-bit tile with InsignificantBits 8",
    "tile-too-few-significant-bits": "an 8-bit tile with InsignificantBits 1",
    "index-cycle": "the boat's deepest node has the root as its first child",
    "index-partial-record": "every node ends in 7 bytes of a record",
    "index-child-outside": "the boat's deepest node has a child past the file set",
}


def add_arguments(parser):
    g = parser.add_argument_group("tiles (default boat position %.1f N, %.1f E)" % (BOAT_LAT, BOAT_LON))
    g.add_argument("--max-level", type=number(0, MAX_LEVEL), default=None,
                   help="deepest level of the boat's tiles (0 to 30; default 14, 16 with --dense)")
    g.add_argument("--neighbour-level", type=number(0, MAX_LEVEL), default=6,
                   help="from this level on, the tiles round the boat's are written too (default 6)")
    g.add_argument("--dense", action="store_true",
                   help="a heavier set for the benchmark: finer coast, more contours and soundings, 5 x 5 tiles")
    g.add_argument("--no-tiles", action="store_true", help="no tile index and no tiles")
    g.add_argument("--info-spot", action="store_true",
                   help="a spot 0.01 deg north of the boat with %d objects of 3 attributes within %d m, their "
                        "texts wider than a row of the information screen" % (SPOT_OBJECTS, SPOT_RADIUS_M))
    g.add_argument("--lake", action="store_true",
                   help="instead of the made-up coast: Lake Constance from tools/lakeshore.txt, its depth "
                        "contours, the channel buoys into Friedrichshafen; the boat at the channel's outer end")
    b = parser.add_argument_group("broken tile variants (one flag each)")
    for flag, text in BROKEN_TILES.items():
        b.add_argument("--" + flag, action="store_true", help=text)
    b.add_argument("--broken-level", type=number(0, MAX_LEVEL), default=None,
                   help="the tile variants spoil only the boat's tile of this level (default every tile)")


# --- geometry in root units: 0 .. 1 across the world, x east, y south ---

def root_xy(lat, lon):
    x = (lon * EC / 360 + HALF_EC) / EC
    y = (HALF_EC - ER * math.log(math.tan(math.pi / 4 + math.radians(lat) / 2))) / EC
    return (x, y)


def boat_tile(level, boat=(BOAT_LAT, BOAT_LON)):
    x, y = root_xy(*boat)
    n = 1 << level
    return (int(x * n), int(y * n), level)


# The information screen's crowded spot (--info-spot): objects on a ring and its
# centre, all within 25 pixels at the screen's usual base-map scale (about 310 m).
SPOT_OBJECTS = 30
SPOT_RADIUS_M = 100
SPOT_LAT, SPOT_LON = BOAT_LAT + 0.01, BOAT_LON


class World:
    """The shapes, each a list of root-unit points; areas carry the lines on
    which their edges are artificial (masked)."""

    def __init__(self, dense, spot=False):
        step = 0.0005 if dense else 0.004
        west, east, north, south = BOAT_LON - 8.0, BOAT_LON + 8.0, BOAT_LAT + 5.0, BOAT_LAT - 5.0
        lons = [west + i * step for i in range(int((east - west) / step) + 1)]

        def coast(lon):
            return BOAT_LAT + 0.01 + 0.004 * math.sin((lon - BOAT_LON) * 150) + 0.02 * math.sin((lon - BOAT_LON) * 3)

        self.shore = [root_xy(coast(lon), lon) for lon in lons]
        self.land_corners = [root_xy(north, east), root_xy(north, west)]
        self.water_corners = [root_xy(south, west), root_xy(south, east)]
        self.box = [root_xy(north, west), root_xy(south, east)]
        island = [(BOAT_LAT - 0.010 + 0.003 * math.sin(a), BOAT_LON - 0.012 + 0.004 * math.cos(a))
                  for a in [i * math.pi / 8 for i in range(16)]]
        self.island = [root_xy(*p) for p in island]
        field = [(BOAT_LAT + 0.016, BOAT_LON - 0.008), (BOAT_LAT + 0.016, BOAT_LON - 0.004),
                 (BOAT_LAT + 0.013, BOAT_LON - 0.004), (BOAT_LAT + 0.013, BOAT_LON - 0.008)]
        self.field = [root_xy(*p) for p in field]
        depths = [(-0.0045, 1.0)]
        if dense:
            depths += [(-0.0015 - 0.003 * i, 1.0 + 0.2 * i) for i in range(1, 8)]
        self.contours = []
        for offset, wiggle in depths:
            self.contours.append([root_xy(coast(lon) - 0.01 + offset - 0.001 * wiggle * math.sin(lon * 400), lon)
                                  for lon in lons])
        self.roads = [[root_xy(coast(lon) + 0.012, lon) for lon in lons[::2]]]
        self.buoys = [root_xy(BOAT_LAT - 0.0015, BOAT_LON + 0.002)]
        self.soundings = [root_xy(BOAT_LAT - 0.003, BOAT_LON - 0.003)]
        if dense:
            self.buoys += [root_xy(BOAT_LAT - 0.002 * i, BOAT_LON + 0.003 * (i % 5 - 2)) for i in range(2, 12)]
            self.soundings += [root_xy(BOAT_LAT - 0.0012 * r, BOAT_LON + 0.0015 * (c - 6))
                               for r in range(2, 9) for c in range(13)]
        self.tower = root_xy(BOAT_LAT + 0.015, BOAT_LON + 0.004)
        self.spots = []
        if spot:
            dlat = SPOT_RADIUS_M / 111320.0
            dlon = dlat / math.cos(math.radians(SPOT_LAT))
            self.spots = [root_xy(SPOT_LAT, SPOT_LON)] + [
                root_xy(SPOT_LAT + dlat * math.sin(2 * math.pi * i / (SPOT_OBJECTS - 1)),
                        SPOT_LON + dlon * math.cos(2 * math.pi * i / (SPOT_OBJECTS - 1)))
                for i in range(SPOT_OBJECTS - 1)]

    def land(self, rect, tolerance):
        return thin(near(self.shore, rect), tolerance) + self.land_corners

    def water(self, rect, tolerance):
        return list(reversed(thin(near(self.shore, rect), tolerance))) + self.water_corners

    def artificial(self, a, b):
        """Whether the edge a-b lies on one of the made-up outer lines of land or sea."""
        (w, n), (e, s) = self.box
        return any(a[i] == v and b[i] == v for i, v in ((0, w), (0, e), (1, n), (1, s)))


class LakeWorld:
    """Lake Constance: land round the lakes, the lakes, the island, the 10 m contour from the
    made-up depths (the data's contour and sounding kinds carry fixed values: 10 m and 3.5 m),
    the channel buoys, soundings where the water is about 3.5 m deep, a tower at Friedrichshafen."""

    def __init__(self):
        import chartcard_lake
        import lakeshore
        rings = lakeshore.load()
        lat, lon, _ = chartcard_lake.start()
        self.boat = (lat, lon)
        west, east, north, south = 7.5, 11.5, 48.5, 46.8
        self.box = [root_xy(north, west), root_xy(south, east)]
        (w, n), (e, s) = self.box
        self.land_box = [(w, n), (e, n), (e, s), (w, s)]
        depths = lakeshore.Depths(rings)
        # Each lake with the islands in it as holes.
        self.lakes = []
        for r in rings:
            if r.kind == "lake":
                holes = [i for i in rings if i.kind == "island" and
                         lakeshore.Depths([r]).in_water(*lakeshore.Depths([r]).local(i.points[0]))]
                self.lakes.append([[root_xy(la, lo) for lo, la in x.points[:-1]] for x in [r] + holes])
        xs = [p[0] for _, pts in depths.rings for p in pts]
        ys = [p[1] for _, pts in depths.rings for p in pts]
        g = lakeshore.grid(depths, 400.0, (min(xs), min(ys), max(xs), max(ys)))
        self.contours = []
        for level in (10,):
            for ring in lakeshore.contour_rings(g, level):
                if len(ring) >= 8:
                    self.contours.append([root_xy(la, lo) for lo, la in (depths.degrees(*p) for p in ring)])
        self.buoys = [root_xy(*chartcard_lake.along(d, side)) for d in (400.0, 1200.0, 2000.0)
                      for side in (70.0, -70.0)]
        self.soundings = []
        for lon in (9.33, 9.37, 9.41, 9.45, 9.50):
            # South from the north shore to where the depth reaches 3.5 m.
            la = 47.70
            while depths.depth_at(*depths.local((lon, la))) < 3.5:
                la -= 0.0002
            self.soundings.append(root_xy(la, lon))
        self.tower = root_xy(47.6560, 9.4770)

    def artificial(self, a, b):
        (w, n), (e, s) = self.box
        return any(a[i] == v and b[i] == v for i, v in ((0, w), (0, e), (1, n), (1, s)))


def build_lake_tile(tile, world, cat, spoil, detail=1024):
    x, y, level = tile
    encoding, insignificant = ENCODINGS[level % 3]
    t = TileBuilder(tile, encoding, insignificant)
    tol = 1.0 / (detail << level)
    t.area(cat("land"), [world.land_box], world, label=False)
    for lake in world.lakes:
        t.area(cat("water"), [thin(ring, tol) for ring in lake], world, label=False)
    for contour in world.contours:
        t.line(cat("contour"), thin(contour, tol), least=16)
    for b in world.buoys:
        t.point(cat("buoy"), b, hints=NO_OVERRIDES | 6)
    for s in world.soundings:
        t.point(cat("sounding"), s, hints=NO_OVERRIDES | 8)
    t.point(cat("highobject"), world.tower, hints=NO_OVERRIDES | 16)
    return t.encode(spoil)


def near(points, rect):
    """The stretch of a west-to-east line that can reach the rectangle, with one
    point more each side: what lies beyond cannot change a clip to it."""
    xs = [p[0] for p in points]
    lo = max(bisect.bisect_left(xs, rect[0]) - 1, 0)
    hi = min(bisect.bisect_right(xs, rect[2]) + 1, len(points))
    return points[lo:hi]


def thin(points, tolerance):
    """Drops points closer than tolerance to the last one kept (the last point stays)."""
    if len(points) < 3:
        return points
    out = [points[0]]
    for p in points[1:-1]:
        if abs(p[0] - out[-1][0]) + abs(p[1] - out[-1][1]) >= tolerance:
            out.append(p)
    out.append(points[-1])
    return out


def clip_polygon(points, rect):
    """Sutherland-Hodgman against the rectangle (x0, y0, x1, y1)."""
    x0, y0, x1, y1 = rect
    edges = [(lambda p: p[0] >= x0, lambda a, b: _at_x(a, b, x0)),
             (lambda p: p[0] <= x1, lambda a, b: _at_x(a, b, x1)),
             (lambda p: p[1] >= y0, lambda a, b: _at_y(a, b, y0)),
             (lambda p: p[1] <= y1, lambda a, b: _at_y(a, b, y1))]
    out = list(points)
    for inside, cut in edges:
        if not out:
            break
        src, out = out, []
        prev = src[-1]
        for cur in src:
            if inside(cur):
                if not inside(prev):
                    out.append(cut(prev, cur))
                out.append(cur)
            elif inside(prev):
                out.append(cut(prev, cur))
            prev = cur
    return out


def _at_x(a, b, x):
    t = (x - a[0]) / (b[0] - a[0])
    return (x, a[1] + t * (b[1] - a[1]))


def _at_y(a, b, y):
    t = (y - a[1]) / (b[1] - a[1])
    return (a[0] + t * (b[0] - a[0]), y)


def clip_polyline(points, rect):
    """Liang-Barsky per segment; runs of connected pieces."""
    x0, y0, x1, y1 = rect
    runs, run = [], []
    for a, b in zip(points, points[1:]):
        t0, t1 = 0.0, 1.0
        dx, dy = b[0] - a[0], b[1] - a[1]
        ok = True
        for p, q in ((-dx, a[0] - x0), (dx, x1 - a[0]), (-dy, a[1] - y0), (dy, y1 - a[1])):
            if p == 0:
                if q < 0:
                    ok = False
                    break
            else:
                t = q / p
                if p < 0:
                    t0 = max(t0, t)
                else:
                    t1 = min(t1, t)
        if not ok or t0 > t1:
            if len(run) >= 2:
                runs.append(run)
            run = []
            continue
        pa = (a[0] + t0 * dx, a[1] + t0 * dy)
        pb = (a[0] + t1 * dx, a[1] + t1 * dy)
        if not run:
            run = [pa]
        run.append(pb)
        if t1 < 1.0:
            runs.append(run)
            run = []
    if len(run) >= 2:
        runs.append(run)
    return runs


def densify(run, least):
    """At least `least` vertices, by cutting the segments evenly."""
    if len(run) >= least:
        return run
    per = -(-(least - 1) // (len(run) - 1))
    out = [run[0]]
    for a, b in zip(run, run[1:]):
        out += [(a[0] + (b[0] - a[0]) * k / per, a[1] + (b[1] - a[1]) * k / per) for k in range(1, per + 1)]
    return out


# --- one vector tile ---

ENCODINGS = {0: (1, 4), 1: (2, 16), 2: (0, 0)}  # level % 3 -> (VertexEncoding, InsignificantBits)
WIDTH = {0: "B", 1: "H", 2: "I"}
MAXV = {0: 255, 1: 65535, 2: 4294967295}


class TileBuilder:
    def __init__(self, tile, encoding, insignificant):
        x, y, level = tile
        n = float(1 << level)
        self.rect = (x / n, y / n, (x + 1) / n, (y + 1) / n)
        self.n, self.x, self.y = n, x, y
        self.encoding, self.insignificant = encoding, insignificant
        self.objects, self.rings, self.chains, self.vertices, self.hints = [], [], [], [], []

    def local(self, p):
        """Root units to stored tile coordinates."""
        maxv = MAXV[self.encoding]
        out = []
        for v, o in ((p[0], self.x), (p[1], self.y)):
            f = min(max(v * self.n - o, 0.0), 1.0)
            q = int(round(f * maxv))
            out.append((q >> self.insignificant) << self.insignificant)
        return tuple(out)

    def vertex(self, p):
        self.vertices.append(self.local(p))
        return len(self.vertices) - 1

    def on_border(self, a, b):
        x0, y0, x1, y1 = self.rect
        return any(a[i] == v and b[i] == v for i, v in ((0, x0), (0, x1), (1, y0), (1, y1)))

    def ring(self, points, world):
        """A clipped ring as chains, cut where edges turn artificial; None when nothing is left."""
        poly = clip_polygon(points, self.rect)
        if len(poly) < 3:
            return None
        flags = [MASKED if (self.on_border(a, b) or world.artificial(a, b)) else 0
                 for a, b in zip(poly, poly[1:] + poly[:1])]
        start = next((i for i in range(len(flags)) if flags[i] != flags[i - 1]), 0)
        poly, flags = poly[start:] + poly[:start], flags[start:] + flags[:start]
        first_chain = len(self.chains)
        i = 0
        while i < len(poly):
            j = i
            while j + 1 < len(poly) and flags[j + 1] == flags[i]:
                j += 1
            pts = poly[i:j + 1] + [poly[(j + 1) % len(poly)]]
            first = len(self.vertices)
            for p in pts:
                self.vertex(p)
            self.chains.append((len(pts), flags[i], first))
            i = j + 1
        self.rings.append((len(self.chains) - first_chain, first_chain))
        return len(self.rings) - 1

    def area(self, feature, rings, world, hints=NO_OVERRIDES, label=True):
        first = len(self.rings)
        outer = self.ring(rings[0], world)
        if outer is None:
            return
        for r in rings[1:]:
            self.ring(r, world)
        self.objects.append((feature, first, len(self.rings) - first, hints, AREA))
        if label:
            poly = clip_polygon(rings[0], self.rect)
            centre = (sum(p[0] for p in poly) / len(poly), sum(p[1] for p in poly) / len(poly))
            self.hints.append((feature, self.vertex(centre)))

    def line(self, feature, points, hints=NO_OVERRIDES, least=2):
        for run in clip_polyline(points, self.rect):
            run = densify(run, least)
            first = len(self.chains)
            start = len(self.vertices)
            for p in run:
                self.vertex(p)
            self.chains.append((len(run), 0, start))
            self.objects.append((feature, first, 1, hints, LINE))

    def point(self, feature, p, hints=NO_OVERRIDES):
        x0, y0, x1, y1 = self.rect
        if x0 <= p[0] < x1 and y0 <= p[1] < y1:
            self.objects.append((feature, self.vertex(p), 1, hints, POINT))

    def encode(self, spoil=None):
        spoil = spoil or set()
        encoding = 3 if "tile-encoding-3" in spoil else self.encoding
        insignificant = self.insignificant
        if "tile-no-significant-bits" in spoil:
            encoding, insignificant = 0, 8
        if "tile-too-few-significant-bits" in spoil:
            encoding, insignificant = 0, 1
        objects, rings, chains = list(self.objects), list(self.rings), list(self.chains)
        area = next((i for i, o in enumerate(objects) if o[4] == AREA), None)
        if area is not None and "tile-geometry-past-table" in spoil:
            o = objects[area]
            objects[area] = (o[0], len(rings) + 5, o[2], o[3], o[4])
        if area is not None and "tile-count-past-table" in spoil:
            o = objects[area]
            objects[area] = (o[0], o[1], 65535, o[3], o[4])
        if rings and "tile-chain-index-past-table" in spoil:
            rings[0] = (rings[0][0], len(chains) + 3)
        if chains and "tile-vertex-index-past-table" in spoil:
            chains[0] = (chains[0][0], chains[0][1], len(self.vertices) + 9)
        w = struct.calcsize("<" + WIDTH[self.encoding]) * 2
        obj_at = 28
        ring_at = obj_at + 12 * len(objects)
        chain_at = ring_at + 8 * len(rings)
        vertex_at = chain_at + 12 * len(chains)
        hint_at = vertex_at + w * len(self.vertices)
        end = hint_at + 8 * len(self.hints)
        body = b"".join(struct.pack("<iiHBB", *o) for o in objects)
        body += b"".join(struct.pack("<ii", *r) for r in rings)
        body += b"".join(struct.pack("<iBBHi", c[0], 0, c[1], 0, c[2]) for c in chains)
        body += b"".join(struct.pack("<" + WIDTH[self.encoding] * 2, *v) for v in self.vertices)
        hints = [(f, i - vertex_at) for f, i in self.hints]
        if hints and "tile-hint-past-table" in spoil:
            hints[0] = (hints[0][0], len(self.vertices) + 7 - vertex_at)
        body += b"".join(struct.pack("<ii", *h) for h in hints)
        if "tile-tables-out-of-order" in spoil:
            chain_at = ring_at - 4
        if "tile-end-past-block" in spoil:
            end = 28 + len(body) + 64
        head = struct.pack("<BBBBiiiiii", 28, encoding, insignificant, 0, obj_at, ring_at, chain_at, vertex_at,
                           hint_at, end)
        return head + body


def build_tile(tile, world, cat, spoil, detail=1024):
    x, y, level = tile
    encoding, insignificant = ENCODINGS[level % 3]
    t = TileBuilder(tile, encoding, insignificant)
    # Detail below 1/detail of the tile's width is not kept.
    tol = 1.0 / (detail << level)
    t.area(cat("water"), [world.water(t.rect, tol), world.island], world)
    t.area(cat("land"), [world.land(t.rect, tol)], world)
    t.area(cat("override"), [world.field], world, hints=0, label=False)
    for road in world.roads:
        t.line(cat("road"), thin(near(road, t.rect), tol))
    for contour in world.contours:
        t.line(cat("contour"), thin(near(contour, t.rect), tol), least=16)
    for b in world.buoys:
        t.point(cat("buoy"), b, hints=NO_OVERRIDES | 6)
    for s in world.soundings:
        t.point(cat("sounding"), s, hints=NO_OVERRIDES | 8)
    t.point(cat("highobject"), world.tower, hints=NO_OVERRIDES | 16)
    for p in world.spots:
        t.point(cat("spot"), p, hints=NO_OVERRIDES | 6)
    return t.encode(spoil)


def tiles_to_write(opts, boat=(BOAT_LAT, BOAT_LON)):
    """Every tile with content: the boat's at each level, its neighbours from a level on."""
    max_level = opts.max_level if opts.max_level is not None else (16 if opts.dense else 14)
    radius = 2 if opts.dense else 1
    tiles = set()
    for level in range(max_level + 1):
        bx, by, _ = boat_tile(level, boat)
        r = radius if level >= opts.neighbour_level else 0
        n = 1 << level
        for dx in range(-r, r + 1):
            for dy in range(-r, r + 1):
                if 0 <= bx + dx < n and 0 <= by + dy < n:
                    tiles.add((bx + dx, by + dy, level))
    # Every ancestor too: the lookup does not pass a node without layer 0.
    for x, y, level in list(tiles):
        while level > 0:
            x, y, level = x >> 1, y >> 1, level - 1
            tiles.add((x, y, level))
    return tiles, max_level


def add_tiles(writer, catalog, opts):
    if opts.no_tiles:
        return {}
    def cat(key):
        return (catalog.get(key) or DEFAULT_CATALOG[key])["feature"]
    lake = getattr(opts, "lake", False)
    world = LakeWorld() if lake else World(opts.dense, getattr(opts, "info_spot", False))
    boat = world.boat if lake else (BOAT_LAT, BOAT_LON)
    build = build_lake_tile if lake else build_tile
    tiles, max_level = tiles_to_write(opts, boat)
    spoil = {f for f in BROKEN_TILES if f.startswith("tile-") and getattr(opts, f.replace("-", "_"))}
    if writer.segment_size < 0x40000000:
        writer.new_segment()  # tiles in the first segment file after the base

    tile_offsets = {}
    for n, tile in enumerate(sorted(tiles, key=lambda t: (t[2], t[1], t[0]))):
        mine = spoil if (opts.broken_level is None or
                         (tile[2] == opts.broken_level and tile == boat_tile(tile[2], boat))) else None
        detail = 4096 if opts.dense else 1024
        data = build(tile, world, cat, mine, detail)
        # A tile too big for a small segment goes compressed, and coarser if need be.
        squeeze = len(data) + 16 > writer.segment_size
        while squeeze and len(zlib.compress(data)) + 24 > writer.segment_size and detail > 4:
            detail //= 4
            data = build(tile, world, cat, mine, detail)
        tile_offsets[tile] = writer.add_loose_block(VECTOR_TILE, data, compressed=(n % 2 == 1 or squeeze))

    # Layers 1 and 2 only, in the south-east quarter of the world.
    odd = (1, 1, 1)
    layer_tile = TileBuilder(odd, 1, 0)
    layer_tile.area(cat("land"), [[(0.6, 0.6), (0.9, 0.6), (0.9, 0.9), (0.6, 0.9)]], world, label=False)
    odd_layer1 = writer.add_loose_block(VECTOR_TILE, layer_tile.encode())
    odd_layer2 = writer.add_loose_block(VECTOR_TILE, layer_tile.encode(), compressed=True)

    deepest = boat_tile(max_level, boat)
    node_offsets = {}
    root = None

    def node(tile, n):
        x, y, level = tile
        kids = []
        for q in range(4):
            child = (2 * x + (q & 1), 2 * y + (q >> 1), level + 1)
            kids.append(node_offsets.get(child, 0))
        if tile == deepest and opts.index_child_outside:
            kids[0] = (writer.segment_count() + 4) * writer.segment_size
        records = [(0, 0, tile_offsets[tile])]
        if tile == (0, 0, 0) and odd not in tiles:
            kids[3] = node_offsets[odd]
        payload = struct.pack("<qqqq", *kids) + b"".join(struct.pack("<iIq", *r) for r in records)
        if opts.index_partial_record:
            payload += struct.pack("<iIq", 5, 0, 12345)[:7]
        return payload

    node_offsets[odd] = writer.add_loose_block(
        TILE_INDEX, struct.pack("<qqqq", 0, 0, 0, 0) + struct.pack("<iIqiIq", 1, 0, odd_layer1, 2, 0, odd_layer2))
    for n, tile in enumerate(sorted(tiles, key=lambda t: -t[2])):
        payload = node(tile, n)
        if tile == (0, 0, 0):
            root = writer.add_chain_block("tile", TILE_INDEX, payload)
            node_offsets[tile] = root
        else:
            # The deepest node stays plain so a broken variant can patch it in place.
            node_offsets[tile] = writer.add_loose_block(TILE_INDEX, payload,
                                                        compressed=(n % 3 == 0 and tile != deepest))
    if opts.index_cycle:
        block = writer.block_at(node_offsets[deepest])
        block.data = block.payload = struct.pack("<q", root) + block.payload[8:]
    return {"tiles": sorted(tiles), "max_level": max_level, "boat": boat,
            "tile_offsets": tile_offsets, "node_offsets": node_offsets}
