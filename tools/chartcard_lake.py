"""chartcard.py --lake: a chart card of Lake Constance drawn from the shoreline extract.

Land with the lakes cut out, the coastline, depth areas and contours and a
spread of soundings made up from the distance to shore (lakeshore.py), the
buoyed channel into Friedrichshafen harbour with its moles and lights, a few
wrecks and rocks, and the towns' names. The channel's axis is CHANNEL: the
run's simulated GPS sails down it from its outer end into the harbour.
"""
import math

import chartcard
import lakeshore

# The harbour entrance (between the mole heads) and the course in along the channel.
ENTRANCE = (47.6485, 9.4790)
COURSE = 40.0
# The channel's outer end, where the run's boat starts: 4.2 km out, on the reverse course.
CHANNEL_LENGTH = 4200.0

PLACES = [
    (40, "Friedrichshafen", 47.6580, 9.4790), (41, "Langenargen", 47.5990, 9.5420),
    (42, "Immenstaad", 47.6660, 9.3660), (43, "Meersburg", 47.6940, 9.2710),
    (44, "Konstanz", 47.6630, 9.1750), (45, "Lindau", 47.5460, 9.6840), (46, "Bregenz", 47.5030, 9.7470),
    (47, "Romanshorn", 47.5650, 9.3790), (48, "Arbon", 47.5160, 9.4330), (49, "Ueberlingen", 47.7670, 9.1590),
    (50, "Radolfzell", 47.7380, 8.9700), (51, "Reichenau", 47.6960, 9.0630), (52, "Rorschach", 47.4780, 9.4930),
    (53, "Bodensee", 47.5900, 9.4300), (54, "Friedrichshafen Harbour", 0, 0),
]
DEPTHS = [5, 10, 20, 50, 100, 200]
RUN_POINTS = 60
CONTOUR_TOLERANCE = 60.0  # metres


def box_of(pts):
    xs, ys = [p[0] for p in pts], [p[1] for p in pts]
    return (min(xs), min(ys), max(xs), max(ys))


def clip_ring(ring, box):
    """The closed ring cut to the box (Sutherland-Hodgman, integer points); a cut edge's point is
    worked out from the edge's ends in one order, so neighbouring cells agree on it."""
    x0, y0, x1, y1 = box

    def cut(a, b, axis, v):
        lo, hi = (a, b) if a < b else (b, a)
        t = (v - lo[axis]) / (hi[axis] - lo[axis])
        o = 1 - axis
        q = [0, 0]
        q[axis] = v
        q[o] = int(round(lo[o] + t * (hi[o] - lo[o])))
        return tuple(q)
    pts = ring[:-1]
    for axis, v, keep in ((0, x0, lambda p: p[0] >= x0), (0, x1, lambda p: p[0] <= x1),
                          (1, y0, lambda p: p[1] >= y0), (1, y1, lambda p: p[1] <= y1)):
        if not pts:
            return []
        src, pts = pts, []
        prev = src[-1]
        for cur in src:
            if keep(cur):
                if not keep(prev):
                    pts.append(cut(prev, cur, axis, v))
                pts.append(cur)
            elif keep(prev):
                pts.append(cut(prev, cur, axis, v))
            prev = cur
    out = []
    for p in pts:
        if not out or out[-1] != p:
            out.append(p)
    if len(out) > 1 and out[0] == out[-1]:
        out.pop()
    return out + out[:1] if len(out) >= 3 else []


def offset(lat, lon, east, north):
    """The point east and north metres from (lat, lon)."""
    return (lat + north / 111320.0, lon + east / (111320.0 * math.cos(math.radians(lat))))


def along(dist, side=0.0):
    """A point dist metres back out along the channel from the entrance, side metres to port
    (the boat's left going in)."""
    c = math.radians(COURSE)
    u = (math.sin(c), math.cos(c))
    port = (-u[1], u[0])
    return offset(ENTRANCE[0], ENTRANCE[1], -dist * u[0] + side * port[0], -dist * u[1] + side * port[1])


def start():
    """Where the run's boat starts, and its course."""
    lat, lon = along(CHANNEL_LENGTH)
    return lat, lon, COURSE


class LakeWriter(chartcard.Writer):
    MAP_SHAPES = [(985000, 5960000, 1087400, 6062400, 4096, 4096, 0)]
    EN_TEXTS = [[(9, "Lake Constance")], [(n, t) for n, t, _, _ in PLACES]]
    IT_TEXTS = [[(9, "Lago di Costanza")]]

    def __init__(self, tables, shore=lakeshore.DEFAULT):
        self.shore = lakeshore.load(shore)
        super().__init__(tables, maps=1)

    def cu(self, lat, lon):
        x, y = chartcard.unit_mm(lat, lon)
        left, bottom = self.MAP_SHAPES[0][:2]
        return (int(round((x - left) / 25.0)), int(round((y - bottom) / 25.0)))

    def mm(self, lat, lon):
        return chartcard.unit_mm(lat, lon)

    def points(self, lonlats, closed=True):
        pts = []
        for lon, lat in lonlats:
            p = self.cu(lat, lon)
            if not pts or pts[-1] != p:
                pts.append(p)
        if closed and pts[0] != pts[-1]:
            pts.append(pts[0])
        return pts

    def line_runs(self, name, pts):
        """A line as runs of at most RUN_POINTS points, each starting where the last ended; (names, box)."""
        names = []
        for first in range(0, len(pts) - 1, RUN_POINTS - 1):
            names.append("%s.%d" % (name, len(names)))
            self.run(names[-1], pts[first:first + RUN_POINTS])
        return names, box_of(pts)

    def area_runs(self, name, rings):
        """An area's rings (even-odd) as closed runs of at most RUN_POINTS points: the engine fills an
        area run by run, closing each on itself, so a long ring is cut into cells, each cell's part
        a ring of its own. Hidden: the lines along the rings are drawn as lines of their own."""
        out = []

        def cell(box, depth):
            parts = [p for p in (clip_ring(r, box) for r in rings) if len(p) >= 4]
            if not parts:
                return
            if max(len(p) for p in parts) > RUN_POINTS and depth < 12:
                x0, y0, x1, y1 = box
                xm, ym = (x0 + x1) // 2, (y0 + y1) // 2
                for sub in ((x0, y0, xm, ym), (xm, y0, x1, ym), (x0, ym, xm, y1), (xm, ym, x1, y1)):
                    cell(sub, depth + 1)
                return
            for p in parts:
                out.append("%s.%d" % (name, len(out)))
                self.run(out[-1], p)
        cell(box_of([p for r in rings for p in r]), 0)
        return [(n, True, True) for n in out]

    @staticmethod
    def union(boxes):
        return (min(b[0] for b in boxes), min(b[1] for b in boxes), max(b[2] for b in boxes),
                max(b[3] for b in boxes))

    def main_layers(self):
        row = self.t.row
        uid = iter(range(1, 1000000))
        depths = lakeshore.Depths(self.shore)
        lakes = [r for r in self.shore if r.kind == "lake"]
        islands = [r for r in self.shore if r.kind == "island"]

        # Land: the map's square with the lakes cut out (the islands stay land).
        frame = [(0, 0), (4095, 0), (4095, 4095), (0, 4095), (0, 0)]
        shore = [(self.points(r.points), r) for r in self.shore]
        land = [{"kind": 24, "s57": row("LNDARE"), "zoom": 0x0F, "box": (0, 0, 4095, 4095),
                 "attrs": {"uniqid": next(uid)}, "runs": self.area_runs("land", [frame] + [p for p, _ in shore]),
                 "second": []}]
        coast = []
        for n, (pts, r) in enumerate(shore):
            runs, box = self.line_runs("shore%d" % n, pts)
            coast.append({"kind": 32, "s57": row("COALNE"), "zoom": 0x0F, "box": box,
                          "attrs": {"uniqid": next(uid)}, "runs": [(name, False, True) for name in runs]})

        # Depth areas: each band between the rings of its upper contour and those of its lower one
        # (the shore for the first).
        xs = [p[0] for _, pts in depths.rings for p in pts]
        ys = [p[1] for _, pts in depths.rings for p in pts]
        g = lakeshore.grid(depths, 250.0, (min(xs), min(ys), max(xs), max(ys)))
        contours = []
        outer = [p for p, _ in shore]
        layers = []
        for k, level in enumerate(DEPTHS + [None]):
            inner = []
            if level is not None:
                for n, ring in enumerate(r for r in lakeshore.contour_rings(g, level) if len(r) >= 8):
                    # Thinned: the engine fills an area from a store of some thousands of edges.
                    ring = lakeshore.simplify(ring, CONTOUR_TOLERANCE)
                    pts = self.points([depths.degrees(x, y) for x, y in ring])
                    if len(pts) < 4:
                        continue
                    inner.append(pts)
                    runs, box = self.line_runs("depth%d_%d" % (level, n), pts)
                    contours.append({"kind": 32, "s57": row("DEPCNT"), "zoom": 0x0F, "box": box,
                                     "attrs": {"uniqid": next(uid), "VALDCO": level},
                                     "runs": [(name, False, True) for name in runs]})
            lower = DEPTHS[k - 1] if k else 0
            if outer:
                layers.append((38, 0, lower * 10, level * 10 if level else 0x7FFFFFFE, [{
                    "kind": 24, "s57": row("DEPARE"), "zoom": 0x0F, "box": box_of([p for r in outer for p in r]),
                    "attrs": {"uniqid": next(uid), "DRVAL1": lower, "DRVAL2": level},
                    "runs": self.area_runs("band%d" % lower, outer + inner), "second": []}]))
            outer = inner

        # Soundings every 1.5 km over the water, a shallow one near every shore.
        soundings = []
        step = 1500.0
        y = min(ys) + step / 2
        while y < max(ys):
            x = min(xs) + step / 2 + (step / 2 if int(y / step) % 2 else 0)
            while x < max(xs):
                d = depths.depth_at(x, y)
                if d > 0.5:
                    lon, lat = depths.degrees(x, y)
                    soundings.append(self.sounding(d, lat, lon))
                x += step
            y += step

        # The channel: three pairs of lateral buoys, lit at the outer pair; a safe-water buoy at its
        # outer end; the moles and their head lights; the harbour.
        P = lambda s57, attrs, lat, lon, **more: dict(
            {"kind": 40, "s57": row(s57), "zoom": 0x0F, "attrs": dict(attrs, uniqid=next(uid)),
             "xy": self.mm(lat, lon)}, **more)
        nav = []
        light = lambda colour: {"COLOUR": [colour], "LITCHR": 2, "SIGPER": 4, "VALNMR": 3}
        for k, dist in enumerate((400.0, 1200.0, 2000.0)):
            for side, catlam, shp, colour, lit in ((70.0, 1, 2, 3, light(3)),
                                                   (-70.0, 2, 1, 4, light(4))):
                lat, lon = along(dist, side)
                buoy = P("BOYLAT", {"BOYSHP": shp, "CATLAM": catlam, "COLOUR": [colour], "MARSYS": 1}, lat, lon)
                if k == 2:
                    nav.append(dict(buoy, group_flag=True))
                    nav.append(P("LIGHTS", lit, lat, lon))
                else:
                    nav.append(buoy)
        lat, lon = along(CHANNEL_LENGTH - 300.0)
        nav.append(P("BOYSAW", {"BOYSHP": 3, "COLOUR": [3, 1]}, lat, lon))
        heads = []
        for side, colour in ((45.0, 3), (-45.0, 4)):
            lat, lon = along(0.0, side)
            heads.append((lat, lon))
            nav.append(P("LIGHTS", {"COLOUR": [colour], "LITCHR": 7, "SIGPER": 3, "VALNMR": 4, "SECTR1": None,
                                    "SECTR2": None}, lat, lon))
        moles = []
        for n, (lat, lon) in enumerate(heads):
            # Each mole runs from its head straight north onto the shore.
            name = "mole%d" % n
            runs, box = self.line_runs(name, self.points([(lon, lat), (lon, 47.6512)], closed=False))
            moles.append({"kind": 32, "s57": row("SLCONS"), "zoom": 0x0F, "box": box,
                          "attrs": {"uniqid": next(uid)}, "runs": [(name, False, True) for name in runs]})
        port = [P("HRBFAC", {"CATHAF": [4], "OBJNAM": 54}, 47.6496, 9.4792)]

        # Wrecks and rocks: a few spots, moved off the shore until they lie in water.
        wrecks = [P("WRECKS", {"CATWRK": cat, "WATLEV": 3, "VALSOU": v}, lat, lon)
                  for cat, v, lat, lon in ((2, 4.5, 47.6525, 9.4500), (1, 55.0, 47.6470, 9.4600),
                                           (2, 8.0, 47.5850, 9.5600), (1, 140.0, 47.7350, 9.2000))]
        rocks = [P("UWTROC", {"WATLEV": w, "VALSOU": v}, lat, lon)
                 for w, v, lat, lon in ((3, 1.2, 47.6670, 9.3700), (4, None, 47.6676, 9.4100),
                                        (5, 0.5, 47.6439, 9.5000), (3, 2.0, 47.6699, 9.3300))]
        for f in wrecks + rocks:
            lat, lon = self.degrees_of(f["xy"])
            if not depths.in_water(*depths.local((lon, lat))):
                raise lakeshore.ShoreError("chart object at %.4f %.4f lies on land" % (lat, lon))

        def dspcnt(first, word, dx, dy, zoom=0x0F):
            n = min((zoom & 0xF) - (zoom >> 4) + 1, 16)
            return bytes([first, word & 0xFF, word >> 8, dx & 0xFF, dy & 0xFF]) + bytes([0xFF] * (n - 1))
        names = [P("annota", {"OBJNAM": n, "dspcnt": dspcnt(0x00, 0, 4, 2)}, lat, lon)
                 for n, _, lat, lon in PLACES if lat and n != 54]

        return [(62, 0, 0, 0, land)] + layers + [
            (37, 0, 0, 0, contours),
            (61, 0, 0, 0, coast),
            (137, 0, 0, 0, moles),
            (140, 0, 0, 0, soundings),
            (124, 0, 0, 0, rocks),
            (176, 0, 0, 0, wrecks),
            (104, 0, 0, 0, port),
            (16, 0, 0, 0, names),
            (88, 0, 0, 0, nav),
        ]

    @staticmethod
    def degrees_of(xy):
        x, y = xy
        lon = x / 111323.8715697006
        psi = 2 * math.atan(math.exp(y / 6378388.0)) - math.pi / 2
        lat = math.degrees(math.atan(math.tan(psi) / 0.9932811555305968))
        return lat, lon

    def sounding(self, d, lat, lon):
        # Tenths below 100 m, whole metres deeper.
        d = round(d, 1) if d < 100 else float(round(d))
        word = int(round(d * 10)) if d < 100 else 0x4000 | int(d)
        return {"kind": 44, "s57": self.t.row("SOUNDG"), "zoom": 0x0F, "attrs": {}, "value": d, "word": word,
                "xy": self.mm(lat, lon)}
