#!/usr/bin/env python3
"""Writes a fishing-prediction lake package for tests.

    fishpkg.py LAKEROOT FOLDER [flags]

writes LAKEROOT/FOLDER/ with "data.gmq" (the 12-byte header and a zlib
stream of 16-byte cell records), "grid.txt" (real UTM, by default zone 15
at Minneapolis), "fish.xml", "preview.bmp" (8 bits, 5 x 3) and "preview.png".

The grid is WIDTH x HEIGHT; the cells are the table CELLS below (row 0 the
northernmost), SPREAD with --spread, or with --depth-fn every cell of a
depth function. A gap of
more than SKIP_GAP cells between two cells is written as a skip record
carrying the distance, the cell record after it with delta 0. No cell
sits at position 0.

Flags (one per malformed variant):
  --width/--height    the grid (default 12 x 10: grid.txt values need 2 digits)
  --grid-size-off     grid.txt one row more than the header
  --truncate-stream   the zlib stream cut in half
  --corrupt-stream    a byte of the deflate data changed
  --partial-record    8 stray bytes after the last record
  --leading-skip      a skip record in front of the first cell
  --short-size        the header's uncompress_filesize 16 bytes short
  --no-png            no preview.png
  --max-depth-zero    every depth 0
  --depth-fn          every cell water, depth (row * 7 + col) % 60

Placement and the expected outcome:
  --zone/--origin/--cell-size  the grid's UTM zone, lower-left "E,N" and
                      cell size in metres
  --spread            the cells of SPREAD (a 40 x 30 grid): matches far
                      enough apart that their squares stay apart on a chart
  --expect FILE       writes the cells the species search of the first
                      species, season and time of day of "fish.xml" (no
                      adjustments) marks: "row col easting northing" a line,
                      the position the lower-left corner of the cell
"""
import argparse
import os
import struct
import sys
import zlib

import fishbmp
import fishxml
import tool_args

SKIP_GAP = 3
# (row, col, depth, plan, prof, aspect, slope, region)
CELLS = [(0, 1, 12, 2, 4, 1, 3, 1), (0, 2, 18, 3, 5, 2, 4, 1), (1, 0, 25, 4, 2, 3, 5, 2),
         (2, 5, 40, 5, 3, 4, 6, 3), (3, 3, 33, 1, 1, 5, 7, 4)]
# Four matches (two by each of the basic rule file's Walleye conditions)
# and three near misses, at least 8 cells apart.
SPREAD = [(5, 6, 12, 2, 2, 1, 3, 1), (8, 30, 25, 4, 2, 3, 6, 2), (22, 12, 8, 1, 1, 0, 2, 2), (20, 33, 28, 3, 3, 2, 9, 5),
          (12, 20, 40, 2, 2, 1, 6, 1), (27, 3, 12, 2, 2, 1, 3, 5), (15, 37, 20, 7, 2, 1, 8, 1)]
# The basic rule file's Walleye, Spring, Morning conditions: depth, plan,
# profile, slope and region ranges (both proximity limits above any distance).
WALLEYE_SPRING_MORNING = [((0, 15), (-3, 3), (-3, 3), (0, 10), (1, 2)), ((10, 30), (-5, 5), (-5, 5), (5, 20), (0, 9))]
ORIGIN = (478000, 4978000)  # easting, northing of the lower-left point, zone 15
CELL_SIZE = 10


def record(delta, depth, plan=0, prof=0, aspect=0, slope=0, region=0, dists=None, sun=None):
    d = dists or [i % 16 for i in range(13)]
    b = bytearray(16)
    struct.pack_into("<HH", b, 0, delta, depth)
    b[4] = plan | prof << 4
    b[5] = aspect | slope << 4
    b[6] = d[0] | d[1] << 4
    b[7] = d[2] | d[3] << 4
    b[8] = d[4] | d[5] << 4
    b[9] = d[6] | d[7] << 4
    b[10] = d[8] | d[9] << 4
    b[11] = d[10] | d[11] << 4
    b[12] = d[12] | region << 4
    s = sun or [0] * 9
    b[13] = s[0] | s[1] << 2 | s[2] << 4 | s[3] << 6
    b[14] = s[4] | s[5] << 2 | s[6] << 4 | s[7] << 6
    b[15] = s[8]
    return bytes(b)


def skip(distance):
    return struct.pack("<HI", 0xFFFF, distance) + b"\0" * 10


def cell_file(width, cells, leading_skip=False):
    out = []
    prev = None
    for (row, col, depth, plan, prof, aspect, slope, region) in sorted(cells):
        pos = row * width + col
        dist = pos if prev is None else pos - prev
        if (prev is None and leading_skip) or dist > SKIP_GAP:
            # The skip carries the distance; the cell after it sits there.
            out.append(skip(dist))
            dist = 0
        out.append(record(dist, depth, plan, prof, aspect, slope, region))
        prev = pos
    return b"".join(out)


def grid_text(rows, cols, origin=ORIGIN, cell=CELL_SIZE, zone=15):
    return ("g_numberRows,%d\ng_numberCols,%d\ng_xllCenter,%d\ng_yllCenter,%d\ng_cellSize,%d\n"
            "g_projeciton,+proj=utm +zone=%d\n" % (rows, cols, origin[0], origin[1], cell, zone))


def matches(cells):
    """(row, col) of the cells the Walleye, Spring, Morning search marks."""
    def within(v, r):
        return r[0] <= v <= r[1]
    out = []
    for (row, col, depth, plan, prof, _aspect, slope, region) in cells:
        if any(within(depth, c[0]) and within(plan, c[1]) and within(prof, c[2]) and within(slope, c[3]) and
               within(region, c[4]) for c in WALLEYE_SPRING_MORNING):
            out.append((row, col))
    return sorted(out)


def png_bytes():
    def chunk(t, data):
        return struct.pack(">I", len(data)) + t + data + struct.pack(">I", zlib.crc32(t + data))
    raw = zlib.compress(b"\0\x80\x80\x80")
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", 1, 1, 8, 2, 0, 0, 0)) +
            chunk(b"IDAT", raw) + chunk(b"IEND", b""))


def main(argv=None):
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter, epilog=tool_args.WRITTEN)
    p.add_argument("root", metavar="LAKEROOT", help="the lakes' folder")
    # One name: a path would put the package anywhere but in LAKEROOT.
    p.add_argument("folder", metavar="FOLDER", type=tool_args.file_name(),
                   help="the package's folder in LAKEROOT, a name (made when missing)")
    p.add_argument("--width", type=tool_args.number(1, 1000), default=12, help="cells across (1 to 1,000)")
    p.add_argument("--height", type=tool_args.number(1, 1000), default=10, help="cells up (1 to 1,000)")
    p.add_argument("--zone", type=tool_args.number(1, 60), default=15, help="the grid's UTM zone (1 to 60)")
    p.add_argument("--origin", type=tool_args.pair(real=False), default=ORIGIN,
                   help="the grid's origin, UTM metres X,Y")
    p.add_argument("--cell-size", type=tool_args.number(1), default=CELL_SIZE, help="metres a cell side (1 or more)")
    p.add_argument("--expect", metavar="FILE", help="also the expected matches' file")
    for flag in ("short-size", "grid-size-off", "truncate-stream", "corrupt-stream", "partial-record", "leading-skip", "no-png",
                 "max-depth-zero", "depth-fn", "spread"):
        p.add_argument("--" + flag, action="store_true")
    o = p.parse_args(argv)
    d = os.path.join(o.root, o.folder)
    return tool_args.run(p, lambda: write(o, d), d, o.expect)


def write(o, d):
    cells = CELLS
    if o.spread:
        cells = SPREAD
        o.width, o.height = 40, 30
    if o.depth_fn:
        cells = [(r, c, (r * 7 + c) % 60, 0, 0, 0, 0, 0) for r in range(o.height) for c in range(o.width)]
    if o.max_depth_zero:
        cells = [(r, c, 0) + t[3:] for (r, c, *rest), t in zip(cells, cells)]
    data = cell_file(o.width, cells, o.leading_skip)
    if o.partial_record:
        data += b"\0" * 8
    stream = zlib.compress(data)
    if o.corrupt_stream:
        s = bytearray(stream)
        s[len(s) // 2] ^= 0xFF
        stream = bytes(s)
    if o.truncate_stream:
        stream = stream[:len(stream) // 2]
    origin = o.origin
    if o.expect:
        with tool_args.replacing(o.expect) as f:
            for row, col in matches(cells):
                f.write("%d %d %d %d\n" % (row, col, origin[0] + col * o.cell_size,
                                            origin[1] + (o.height - 1 - row) * o.cell_size))
    os.makedirs(d, exist_ok=True)
    with tool_args.replacing(os.path.join(d, "data.gmq"), "wb") as f:
        f.write(struct.pack("<IIhh", len(stream), len(data) - (16 if o.short_size else 0), o.width, o.height) + stream)
    with tool_args.replacing(os.path.join(d, "grid.txt")) as f:
        f.write(grid_text(o.height + (1 if o.grid_size_off else 0), o.width, origin, o.cell_size, o.zone))
    with tool_args.replacing(os.path.join(d, "fish.xml")) as f:
        f.write(fishxml.basic())
    with tool_args.replacing(os.path.join(d, "preview.bmp"), "wb") as f:
        f.write(fishbmp.bitmap(8, 5, 3))
    if not o.no_png:
        with tool_args.replacing(os.path.join(d, "preview.png"), "wb") as f:
            f.write(png_bytes())
    return 0


if __name__ == "__main__":
    sys.exit(main())
