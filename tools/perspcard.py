#!/usr/bin/env python3
"""Writes the presentation chart card with what the perspective (highway) view draws added to map 0:
a round lake (layer 58) of many points inside the land, so that its ring fills more than one
coordinate buffer, and land elevation points (layer 60), the first inside the lake so that its
pixel shows against the lake's colour. Prints the facts the tests
use as JSON: the map metres of the lake's centre and radius and of each land point."""
import argparse
import json
import math
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import chartcard  # noqa: E402
import tool_args  # noqa: E402

# Card units of map 0 (25 map metres each): the land spans x 0..1000 west of the coast.
LAKE_CENTRE = (500, 2000)
LAKE_RADIUS = 200
LAKE_POINTS = 180
LAND_POINTS = [(500, 2100), (300, 3000)]  # the first in the lake, the second on the land


class PerspectiveWriter(chartcard.Writer):
    def main_layers(self):
        layers = super().main_layers()
        row = self.t.row
        cx, cy = LAKE_CENTRE
        ring = [(cx + int(round(LAKE_RADIUS * math.cos(2 * math.pi * k / LAKE_POINTS))),
                 cy + int(round(LAKE_RADIUS * math.sin(2 * math.pi * k / LAKE_POINTS))))
                for k in range(LAKE_POINTS)]
        ring.append(ring[0])
        self.run("persp_lake", ring)
        lake = {"kind": 24, "s57": row("LAKARE"), "zoom": 0x0F,
                "box": (cx - LAKE_RADIUS, cy - LAKE_RADIUS, cx + LAKE_RADIUS, cy + LAKE_RADIUS),
                "attrs": {"uniqid": 9001}, "runs": [("persp_lake", False, True)], "second": []}
        points = [{"kind": 40, "s57": row("LNDELV"), "zoom": 0x0F, "attrs": {"uniqid": 9100 + n},
                   "xy": (self.mx(x), self.my(y))} for n, (x, y) in enumerate(LAND_POINTS)]
        return layers + [(58, 0, 0, 0, [lake]), (60, 0, 0, 0, points)]


def facts_of(w):
    left, bottom = w.MAP_SHAPES[0][0], w.MAP_SHAPES[0][1]
    return {"lake_centre": [left + LAKE_CENTRE[0] * 25, bottom + LAKE_CENTRE[1] * 25],
            "lake_radius": LAKE_RADIUS * 25, "lake_points": LAKE_POINTS,
            "land_points": [[left + x * 25, bottom + y * 25] for x, y in LAND_POINTS]}


def write_folder(out, tables):
    w = PerspectiveWriter(tables, presentation=True)
    data, _ = w.build()
    charts = os.path.join(out, "RUDIRARA", "CHARTS")
    os.makedirs(charts, exist_ok=True)
    with tool_args.replacing(os.path.join(out, "TESTCARD"), "wb"):
        pass
    with tool_args.replacing(os.path.join(charts, "TESTCARD.NV2"), "wb") as f:
        f.write(data)
    return facts_of(w)


def main(argv=None):
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter, epilog=tool_args.WRITTEN)
    ap.add_argument("out", metavar="OUTDIR", help="the card's root folder")
    ap.add_argument("--tables", default=HERE,
                    help="folder of the S-57 table files %s (default tools/)" % ", ".join(chartcard.TABLE_FILES))
    a = ap.parse_args(argv)
    # The lake's object class is not in the built-in subset chartcard falls back on.
    tables = chartcard.read_tables(a.tables, "perspcard")
    if tables is None:
        return 1

    def write():
        tool_args.say(json.dumps(write_folder(a.out, tables)))
    return tool_args.run(ap, write, a.out)


if __name__ == "__main__":
    sys.exit(main())
