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

    def ring_run(self, name, lonlats, closed=True):
        pts = []
        for lon, lat in lonlats:
            p = self.cu(lat, lon)
            if not pts or pts[-1] != p:
                pts.append(p)
        if closed and pts[0] != pts[-1]:
            pts.append(pts[0])
        self.run(name, pts)
        xs, ys = [p[0] for p in pts], [p[1] for p in pts]
        return (min(xs), min(ys), max(xs), max(ys))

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

        # Land: the map's square with the lakes cut out, and the islands.
        self.run("frame", [(0, 0), (4095, 0), (4095, 4095), (0, 4095), (0, 0)])
        lake_runs, lake_boxes = [], []
        for n, r in enumerate(self.shore):
            name = "shore%d" % n
            lake_boxes.append(self.ring_run(name, r.points))
            lake_runs.append((name, r))
        land = [{"kind": 24, "s57": row("LNDARE"), "zoom": 0x0F, "box": (0, 0, 4095, 4095),
                 "attrs": {"uniqid": next(uid)},
                 "runs": [("frame", True, True)] + [(name, False, False) for name, r in lake_runs
                                                    if r.kind == "lake"], "second": []}]
        for (name, r), box in zip(lake_runs, lake_boxes):
            if r.kind == "island":
                land.append({"kind": 24, "s57": row("LNDARE"), "zoom": 0x0F, "box": box,
                             "attrs": {"uniqid": next(uid)}, "runs": [(name, False, True)], "second": []})
        coast = [{"kind": 32, "s57": row("COALNE"), "zoom": 0x0F, "box": box, "attrs": {"uniqid": next(uid)},
                  "runs": [(name, False, True)]} for (name, r), box in zip(lake_runs, lake_boxes)]

        # Depth areas: the whole lake from 0 m, then what lies inside each contour.
        water_box = self.union([b for (n, r), b in zip(lake_runs, lake_boxes) if r.kind == "lake"])
        layers = [(38, 0, 0, DEPTHS[0] * 10, [{
            "kind": 24, "s57": row("DEPARE"), "zoom": 0x0F, "box": water_box,
            "attrs": {"uniqid": next(uid), "DRVAL1": 0, "DRVAL2": DEPTHS[0]},
            "runs": [(name, False, n == 0) for n, (name, r) in enumerate(lake_runs)], "second": []}])]
        xs = [p[0] for _, pts in depths.rings for p in pts]
        ys = [p[1] for _, pts in depths.rings for p in pts]
        g = lakeshore.grid(depths, 250.0, (min(xs), min(ys), max(xs), max(ys)))
        contours = []
        for k, level in enumerate(DEPTHS):
            rings = [r for r in lakeshore.contour_rings(g, level) if len(r) >= 8]
            names, boxes = [], []
            for n, ring in enumerate(rings):
                name = "depth%d_%d" % (level, n)
                boxes.append(self.ring_run(name, [depths.degrees(x, y) for x, y in ring]))
                names.append(name)
                contours.append({"kind": 32, "s57": row("DEPCNT"), "zoom": 0x0F, "box": boxes[-1],
                                 "attrs": {"uniqid": next(uid), "VALDCO": level}, "runs": [(name, False, True)]})
            if not names:
                continue
            upper = DEPTHS[k + 1] if k + 1 < len(DEPTHS) else None
            layers.append((38, 0, level * 10, upper * 10 if upper else 0x7FFFFFFE, [{
                "kind": 24, "s57": row("DEPARE"), "zoom": 0x0F, "box": self.union(boxes),
                "attrs": {"uniqid": next(uid), "DRVAL1": level, "DRVAL2": upper},
                "runs": [(name, False, n == 0) for n, name in enumerate(names)], "second": []}]))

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
            box = self.ring_run(name, [(lon, lat), (lon, 47.6512)], closed=False)
            moles.append({"kind": 32, "s57": row("SLCONS"), "zoom": 0x0F, "box": box,
                          "attrs": {"uniqid": next(uid)}, "runs": [(name, False, True)]})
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
