#!/usr/bin/env python3
"""Writes fishing-prediction cards for tests.

    fishcard.py CARDROOT --variant NAME

A card is a folder "lakes" under CARDROOT with "lakelist.txt" (one lake a
line: "name| lon1 | lat1 | lon2 | lat2 | lon3 | lat3 | lon4 | lat4"), the
marker file "shcvlgmq.bin" and one package folder per lake holding
"grid.txt". The grid origin in grid.txt is written on the test grid, not
real UTM, in whole units: easting = (lon + 180) * 100000, northing = (lat + 90) * 100000,
zone 15 (the tests install the matching inverse).

Variants:
  basic        "Lake [North]" and "Mille Lacs"
  swap         "Aspen Lake" and "Birch Lake" in folders zz01 and aa02, so
               the folders by name order fall to the wrong lakes
  merge0/1     lakes A, C, E and B, C, D (two cards to merge)
  erie0/1      "Lake Erie North" and "Lake Erie" (two cards to merge)
  few-folders  three lines, two folders
  long-lines   a name over 127 characters, a line over 255, a folder name
               over 19 characters, between ordinary lakes
  many         3,600 lakes, more than the list keeps
  no-marker    "basic" without the marker file
  package      "Scenic Lake" in folder "g001": a whole package (fishpkg.py
               --spread) in real UTM, zone 32 round E 501000, N 5501000 (the
               scenic lake card's centre), its list corners the grid's in
               degrees; --expect FILE writes the package's expected matches
"""
import argparse
import math
import os
import sys

import fishpkg
import tool_args

GRID_SCALE = 100000.0
PACKAGE_ZONE = 32
PACKAGE_ORIGIN = (500600, 5500700)  # lower left of 40 x 30 cells of 20 m
PACKAGE_CELL = 20


def utm_to_degrees(e, n, zone):
    """Latitude and longitude of a northern UTM point on WGS 84 (the
    footpoint series, good to well under a millimetre near the meridian)."""
    a, f, k0 = 6378137.0, 1 / 298.257223563, 0.9996
    e2 = f * (2 - f)
    ep2 = e2 / (1 - e2)
    x, y = e - 500000.0, n
    m = y / k0
    mu = m / (a * (1 - e2 / 4 - 3 * e2 ** 2 / 64 - 5 * e2 ** 3 / 256))
    e1 = (1 - math.sqrt(1 - e2)) / (1 + math.sqrt(1 - e2))
    phi1 = (mu + (3 * e1 / 2 - 27 * e1 ** 3 / 32) * math.sin(2 * mu) +
            (21 * e1 ** 2 / 16 - 55 * e1 ** 4 / 32) * math.sin(4 * mu) + 151 * e1 ** 3 / 96 * math.sin(6 * mu) +
            1097 * e1 ** 4 / 512 * math.sin(8 * mu))
    s1, c1, t1 = math.sin(phi1), math.cos(phi1), math.tan(phi1)
    n1 = a / math.sqrt(1 - e2 * s1 * s1)
    tt, cc = t1 * t1, ep2 * c1 * c1
    r1 = a * (1 - e2) / (1 - e2 * s1 * s1) ** 1.5
    d = x / (n1 * k0)
    lat = phi1 - (n1 * t1 / r1) * (d * d / 2 - (5 + 3 * tt + 10 * cc - 4 * cc * cc - 9 * ep2) * d ** 4 / 24 +
                                   (61 + 90 * tt + 298 * cc + 45 * tt * tt - 252 * ep2 - 3 * cc * cc) * d ** 6 / 720)
    lon = (d - (1 + 2 * tt + cc) * d ** 3 / 6 +
           (5 - 2 * cc + 28 * tt - 3 * cc * cc + 8 * ep2 + 24 * tt * tt) * d ** 5 / 120) / c1
    return math.degrees(lat), (zone - 1) * 6 - 180 + 3 + math.degrees(lon)


def grid_origin(lon, lat):
    return (lon + 180.0) * GRID_SCALE, (lat + 90.0) * GRID_SCALE


def corners(lon, lat):
    """The four corners of a lake's box, first corner at (lon, lat)."""
    return [(lon, lat), (lon + 0.1, lat), (lon + 0.1, lat - 0.1), (lon, lat - 0.1)]


def list_line(name, lon, lat, box=None):
    nums = " | ".join("%.6f | %.6f" % c for c in (box or corners(lon, lat)))
    return "%s| %s" % (name, nums)


def package_box():
    """The package's corners in degrees (lon, lat): lower left first, as
    the list's first corner is the grid origin, then clockwise."""
    (x0, y0), w, h = PACKAGE_ORIGIN, 40 * PACKAGE_CELL, 30 * PACKAGE_CELL
    pts = [(x0, y0), (x0, y0 + h), (x0 + w, y0 + h), (x0 + w, y0)]
    return [tuple(reversed(utm_to_degrees(x, y, PACKAGE_ZONE))) for x, y in pts]


def grid_file(rows, cols, x, y, cell, zone):
    """A package's grid.txt: corners in whole metres (the reader drops
    fractions), the keywords as the packages spell them. A value is read
    only when it has 3 to 19 characters with its line end: one-digit values
    and longer projection strings are not."""
    return ("g_numberRows,%d\ng_numberCols,%d\ng_xllCenter,%d\ng_yllCenter,%d\n"
            "g_cellSize,%d\ng_projeciton,+proj=utm +zone=%d\n" % (rows, cols, x, y, cell, zone))


def grid_text(lon, lat):
    x, y = grid_origin(lon, lat)
    return grid_file(10, 10, round(x), round(y), 10, 15)


def write_card(root, lines, folders, marker=True):
    """lines: text lines of the list; folders: (name, (lon, lat) of the grid
    origin or None for no grid.txt)."""
    lakes = os.path.join(root, "lakes")
    os.makedirs(lakes, exist_ok=True)
    with tool_args.replacing(os.path.join(lakes, "lakelist.txt")) as f:
        for line in lines:
            f.write(line + "\n")
    if marker:
        with tool_args.replacing(os.path.join(lakes, "shcvlgmq.bin"), "wb") as f:
            f.write(b"\x00" * 16)
    for name, origin in folders:
        d = os.path.join(lakes, name)
        os.makedirs(d, exist_ok=True)
        if origin is not None:
            with tool_args.replacing(os.path.join(d, "grid.txt"), newline="") as f:
                f.write(grid_text(*origin))


def simple(lakes):
    """lakes: (name, folder, lon, lat); each folder's grid is its own lake's."""
    return ([list_line(n, lon, lat) for n, _, lon, lat in lakes],
            [(folder, (lon, lat)) for _, folder, lon, lat in lakes])


def variant(name):
    if name in ("basic", "no-marker"):
        return simple([("Lake [North]", "l001", -93.5, 45.1), ("Mille Lacs", "l002", -93.6, 46.2)])
    if name == "swap":
        lines = [list_line("Aspen Lake", -94.0, 46.0), list_line("Birch Lake", -95.0, 47.0)]
        return lines, [("zz01", (-94.0, 46.0)), ("aa02", (-95.0, 47.0))]
    if name == "merge0":
        return simple([("A", "f0a", -90.0, 40.0), ("C", "f0c", -90.2, 40.2), ("E", "f0e", -90.4, 40.4)])
    if name == "merge1":
        return simple([("B", "f1b", -90.1, 40.1), ("C", "f1c", -90.2, 40.2), ("D", "f1d", -90.3, 40.3)])
    if name == "erie0":
        return simple([("Lake Erie North", "e0", -81.0, 42.5)])
    if name == "erie1":
        return simple([("Lake Erie", "e1", -81.2, 42.2)])
    if name == "few-folders":
        lines, folders = simple([("Alpha", "d1", -92.0, 44.0), ("Bravo", "d2", -92.1, 44.1),
                                 ("Charlie", "d3", -92.2, 44.2)])
        return lines, folders[:2]
    if name == "long-lines":
        long_name = "N" * 200
        lines = [list_line("Able", -91.0, 43.0), list_line(long_name, -91.1, 43.1),
                 list_line("Baker", -91.2, 43.2) + " " * 300, list_line("Cedar", -91.3, 43.3),
                 list_line("Dover", -91.4, 43.4)]
        folders = [("a1", (-91.0, 43.0)), ("a2", (-91.1, 43.1)), ("a3", (-91.2, 43.2)),
                   ("a4" + "x" * 30, (-91.3, 43.3)), ("a5", (-91.4, 43.4))]
        return lines, folders
    if name == "package":
        return [list_line("Scenic Lake", 0, 0, package_box())], []
    if name == "many":
        return simple([("Lake %05d" % i, "m%05d" % i, -100.0 + i * 1e-3, 40.0) for i in range(3600)])
    raise ValueError("unknown variant %s" % name)


VARIANTS = ["basic", "swap", "merge0", "merge1", "erie0", "erie1", "few-folders", "long-lines", "many",
            "no-marker", "package"]


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter, epilog=tool_args.WRITTEN)
    parser.add_argument("cardroot", help="the card's root folder (made when missing)")
    parser.add_argument("--variant", default="basic", choices=VARIANTS, help="what the card holds (above)")
    parser.add_argument("--expect", help="package: the expected matches' file")
    opts = parser.parse_args(argv)
    lines, folders = variant(opts.variant)

    def write():
        write_card(opts.cardroot, lines, folders, marker=opts.variant != "no-marker")
        if opts.variant == "package":
            args = [os.path.join(opts.cardroot, "lakes"), "g001", "--spread", "--zone", str(PACKAGE_ZONE), "--origin",
                    "%d,%d" % PACKAGE_ORIGIN, "--cell-size", str(PACKAGE_CELL)]
            return fishpkg.main(args + (["--expect", opts.expect] if opts.expect else []))
    return tool_args.run(parser, write, opts.cardroot, opts.expect)


if __name__ == "__main__":
    sys.exit(main())
