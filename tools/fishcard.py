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
"""
import argparse
import os
import sys

GRID_SCALE = 100000.0


def grid_origin(lon, lat):
    return (lon + 180.0) * GRID_SCALE, (lat + 90.0) * GRID_SCALE


def corners(lon, lat):
    """The four corners of a lake's box, first corner at (lon, lat)."""
    return [(lon, lat), (lon + 0.1, lat), (lon + 0.1, lat - 0.1), (lon, lat - 0.1)]


def list_line(name, lon, lat):
    nums = " | ".join("%.6f | %.6f" % c for c in corners(lon, lat))
    return "%s| %s" % (name, nums)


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
    with open(os.path.join(lakes, "lakelist.txt"), "w") as f:
        for line in lines:
            f.write(line + "\n")
    if marker:
        with open(os.path.join(lakes, "shcvlgmq.bin"), "wb") as f:
            f.write(b"\x00" * 16)
    for name, origin in folders:
        d = os.path.join(lakes, name)
        os.makedirs(d, exist_ok=True)
        if origin is not None:
            with open(os.path.join(d, "grid.txt"), "w", newline="") as f:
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
    if name == "many":
        return simple([("Lake %05d" % i, "m%05d" % i, -100.0 + i * 1e-3, 40.0) for i in range(3600)])
    raise ValueError("unknown variant %s" % name)


VARIANTS = ["basic", "swap", "merge0", "merge1", "erie0", "erie1", "few-folders", "long-lines", "many",
            "no-marker"]


def main(argv=None):
    parser = argparse.ArgumentParser(description="Writes a fishing-prediction card for tests.")
    parser.add_argument("cardroot")
    parser.add_argument("--variant", default="basic", choices=VARIANTS)
    opts = parser.parse_args(argv)
    lines, folders = variant(opts.variant)
    write_card(opts.cardroot, lines, folders, marker=opts.variant != "no-marker")
    return 0


if __name__ == "__main__":
    sys.exit(main())
