#!/usr/bin/env python3
"""Writes a zero-line card (a lake card whose tiles are lake maps drawn in
depth-symbol colours) for the shoreline extraction tests, with its facts.

    zerocard.py OUTDIR [--level 20|40|80] [--scene NAME] [--south]
                [--tail none|hemi|byte-hemi|odd] [--cols N] [--rows N]
                [--subfiles N] [--missing-cell N] [--prefix PP]
                [--defect NAME ...]

Lays out OUTDIR/Shoalbk/ with the marker "dwvudgrid.bin", "setup.bin"
(24 bytes, then the hemisphere tail), prefix + "grddef.bin" (count, then
44-byte grid records; 13 levels, the extraction levels 20, 40 and 80 at
indices 12, 11 and 10), prefix + "symls2.bin" (minsym, maxsym, then a pair
of depths per symbol), the level marker "dwv<level>A.bin", the sub-file
bounds prefix + "<level>X.bin" and the tiles prefix + "<level>A.bin", "B"
... Tiles are 256 x 256 8-bit BMPs packed as signed-count RLE, then LZO1X
(lakecard's helpers), filed under the index tree of lakecard_tiles. The
level's cells are 256 pixels of its resolution (200, 400 or 800 m), the
grid's south-west corner at E 500000, N 5500000 of UTM zone 32; sub-files
split the columns evenly. OUTDIR/zerocard.json holds the facts.

Scenes (pixel rows counted from the south, as stored):
  shore      water inside a circle round the grid's centre, a one-pixel
             zero-depth shore line round it, land outside (default);
  dot-land   land everywhere, one zero-depth pixel at column 100, row 60;
  dot-water  water everywhere but that one zero-depth pixel;
  water      water everywhere and no zero-depth colour in the palette.
"""
import argparse
import json
import os
import struct
import sys

import lakecard as lc
import lakecard_tiles as lt
import tool_args

EAST, NORTH, ZONE = 500000, 5500000, 32
SIDE = 256
LEVELS = {20: (12, 0.78125), 40: (11, 1.5625), 80: (10, 3.125)}
GRIDS = 13
# Palette: 0 land, 1 water, 2 the zero-depth symbol, 3 a deeper symbol, 4 a
# symbol colour whose number lies outside the table.
WATER = (251, 128, 0, 0)
LAND = (40, 120, 90, 0)
SYMBOLS = {5: (0, 0), 6: (0, 5), 7: (5, 10)}
ZERO_SYMBOL, DEEP_SYMBOL, OUTSIDE_SYMBOL = 5, 7, 900
DOT = (100, 60)  # column, row

DEFECTS = {
    "grids-0": "grid file with 0 levels",
    "grids-19": "grid file claiming 19 levels (19 records)",
    "grids-few": "grid file of 11 levels: the extraction level's index lies beyond them",
    "cell-width-0": "the extraction level with cell width 0",
    "cols-0": "the extraction level with 0 columns",
    "cols-huge": "the extraction level with 2^30 columns and rows",
    "sym-reversed": "symls2.bin with maxsym below minsym",
    "sym-too-many": "symls2.bin claiming 4097 symbols",
    "sym-short": "symls2.bin one pair short",
    "palette-outside": "the zero-depth colour replaced by a symbol outside the table",
    "per-rec-65": "tile trailer with 65 entries per index block",
    "levels-9": "tile trailer with 9 index levels",
    "first-index-beyond": "tile trailer whose index lies past the file's end",
    "index-loop": "tile index whose leaf offsets point at the index itself",
    "length-huge": "cell 0 record claiming 0x7FFFFF00 bytes",
    "length-negative-skip": "cell 0 record of length -1 before the others",
    "tile-short": "cell 0 unpacking one byte short of its tile",
    "tile-long": "cell 0 unpacking one byte past its tile",
    "tile-lzo-garbage": "cell 0 record of bytes that are no LZO1X data",
    "prefix-dots": "map prefix '..'",
    "setup-short": "setup.bin of 20 bytes",
    "no-level-marker": "no dwv<level>A.bin",
}


def palette(defects=()):
    pal = [(0, 0, 0, 0)] * 256
    pal[0] = LAND
    pal[1] = WATER
    pal[2] = lc.depth_code(ZERO_SYMBOL)
    pal[3] = lc.depth_code(DEEP_SYMBOL, hd=True)
    pal[4] = lc.depth_code(OUTSIDE_SYMBOL)
    if "palette-outside" in defects:
        pal[2] = lc.depth_code(OUTSIDE_SYMBOL + 1)
    return pal


def shore_rows(cell, cols, rows):
    """The circle's pixels in one cell: centre and radius in level pixels."""
    cx, cy = cols * SIDE / 2.0, rows * SIDE / 2.0
    radius = min(cols, rows) * SIDE * 0.35
    x0, y0 = (cell % cols) * SIDE, (cell // cols) * SIDE
    out = []
    for r in range(SIDE):
        row = []
        for c in range(SIDE):
            def inside(dx, dy):
                return (x0 + c + dx + 0.5 - cx) ** 2 + (y0 + r + dy + 0.5 - cy) ** 2 <= radius * radius
            if not inside(0, 0):
                row.append(0)
            elif all(inside(dx, dy) for dx, dy in ((1, 0), (-1, 0), (0, 1), (0, -1))):
                row.append(1)
            else:
                row.append(2)
        out.append(row)
    return out


def scene_rows(scene, cell, cols, rows):
    if scene == "shore":
        return shore_rows(cell, cols, rows)
    fill = 0 if scene == "dot-land" else 1
    out = [[fill] * SIDE for _ in range(SIDE)]
    if scene in ("dot-land", "dot-water"):
        out[DOT[1]][DOT[0]] = 2
    return out


def tile_payload(rows, pal, defect):
    bmp = lc.bmp8(SIDE, SIDE, rows, pal)
    if defect == "tile-lzo-garbage":
        return bytes([0xFF, 0xEE, 0x13, 0x77] * 40)
    if defect == "tile-short":
        bmp = bmp[:-1]
    if defect == "tile-long":
        bmp = bmp + b"\0"
    return lc.pack_payload(bmp)


def tile_file(cells, payloads, total, defects):
    data = bytearray()
    leaves = []
    for cell in cells:
        leaves.append((cell, len(data)))
        body = payloads[cell]
        length = len(body)
        if cell == cells[0] and "length-negative-skip" in defects:
            data += struct.pack("<ii", cell, -1)
        if cell == 0 and "length-huge" in defects:
            length = 0x7FFFFF00
        data += struct.pack("<ii", cell, length) + body
    data += struct.pack("<ii", -1, -1)
    per_rec = 4
    index, root, levels = lt.index_blocks(leaves, total, per_rec, len(data))
    if "index-loop" in defects:
        # Every leaf offset points at the index's first block.
        entries = [struct.unpack_from("<ii", index, k) for k in range(0, len(index), 8)]
        index = b"".join(struct.pack("<ii", c, len(data) if loc >= 0 else loc) for c, loc in entries)
    if "per-rec-65" in defects:
        per_rec = 65
    if "levels-9" in defects:
        levels = 9
    if "first-index-beyond" in defects:
        root = len(data) + len(index) + 1000
    return bytes(data) + index + struct.pack("<6i", SIDE, SIDE, per_rec, levels, root, len(cells))


def grid_records(level, cols, rows, defects):
    index, mpp = LEVELS[level]
    count = GRIDS
    if "grids-few" in defects:
        count = 11
    if "grids-19" in defects:
        count = 19
    out = []
    for i in range(count):
        cell = int(SIDE * 0.78125 * (1 << max(0, 12 - i)))
        c, r = (cols, rows) if i == index else (1, 1)
        w = h = cell
        if i == index and "cell-width-0" in defects:
            w = 0
        if i == index and "cols-0" in defects:
            c = 0
        if i == index and "cols-huge" in defects:
            c = r = 1 << 30
        out.append(struct.pack(lc.GRID_RECORD, 100 + i, EAST, NORTH, EAST + cols * cell, NORTH + rows * cell,
                               w, h, c, r, 0.78125 * (1 << max(0, 12 - i))))
    head = struct.pack("<i", 0 if "grids-0" in defects else count)
    return head + b"".join(out)


def symbol_file(defects):
    lo, hi = min(SYMBOLS), max(SYMBOLS)
    pairs = [SYMBOLS.get(s, (9, 9)) for s in range(lo, hi + 1)]
    head = struct.pack("<hh", lo, hi)
    if "sym-reversed" in defects:
        head = struct.pack("<hh", hi, lo)
    if "sym-too-many" in defects:
        head = struct.pack("<hh", 0, 4096)
    body = b"".join(struct.pack("<hh", a, b) for a, b in pairs)
    if "sym-short" in defects:
        body = body[:-4]
    return head + body


def setup_bytes(prefix, south, tail, defects):
    head = struct.pack("<ii", ZONE, 1) + (prefix.encode("latin-1") + b"Z\0")[:4] + b"ZEROCARD".ljust(12, b"\0")
    hemi = struct.pack("<i", 0 if south else 1)
    tails = {"none": b"", "hemi": hemi, "byte-hemi": b"\x07" + hemi, "odd": b"\0\0"}
    data = head + tails[tail]
    if "setup-short" in defects:
        data = data[:20]
    return data


def write(outdir, level=20, scene="shore", south=False, tail="hemi", cols=4, rows=4, subfiles=1,
          missing_cell=-1, prefix="zl", defects=()):
    defects = set(defects)
    if "prefix-dots" in defects:
        prefix = ".."
    folder = os.path.join(outdir, "Shoalbk")
    os.makedirs(folder, exist_ok=True)

    def put(name, data):
        with tool_args.replacing(os.path.join(folder, name), "wb") as f:
            f.write(data)

    put("dwvudgrid.bin", b"DWV\0")
    put("setup.bin", setup_bytes(prefix, south, tail, defects))
    put(prefix + "grddef.bin", grid_records(level, cols, rows, defects))
    put(prefix + "symls2.bin", symbol_file(defects))
    if "no-level-marker" not in defects:
        put("dwv%dA.bin" % level, b"")
    _, mpp = LEVELS[level]
    cell_m = int(SIDE * mpp)
    pal = palette(defects)
    if scene == "water":
        pal[2] = pal[3]
    payloads = {}
    for cell in range(cols * rows):
        defect = next((d for d in ("tile-short", "tile-long", "tile-lzo-garbage") if d in defects), None)
        payloads[cell] = tile_payload(scene_rows(scene, cell, cols, rows), pal, defect if cell == 0 else None)
    bounds = []
    files = {}
    for k in range(subfiles):
        c0, c1 = k * cols // subfiles, (k + 1) * cols // subfiles
        mine = [c for c in range(cols * rows) if c0 <= c % cols < c1 and c != missing_cell]
        bounds.append(struct.pack("<4i", EAST + c0 * cell_m, NORTH, EAST + c1 * cell_m, NORTH + rows * cell_m))
        name = "%s%d%s.bin" % (prefix, level, chr(ord("A") + k))
        put(name, tile_file(mine, payloads, cols * rows, defects))
        files[name] = mine
    put("%s%dX.bin" % (prefix, level), b"".join(bounds))
    facts = {
        "folder": folder + "/",
        "zone": ZONE,
        "south": south,
        "level": level,
        "grid_index": LEVELS[level][0],
        "resolution": mpp,
        "cell_metres": cell_m,
        "origin": [EAST, NORTH],
        "cols": cols,
        "rows": rows,
        "scene": scene,
        "files": files,
        "defects": sorted(defects),
    }
    with tool_args.replacing(os.path.join(outdir, "zerocard.json")) as f:
        json.dump(facts, f, indent=1)
    return facts


def main(argv=None):
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter, epilog=tool_args.WRITTEN)
    ap.add_argument("outdir", metavar="OUTDIR", help="the card's root folder")
    ap.add_argument("--level", type=int, choices=sorted(LEVELS), default=20)
    ap.add_argument("--scene", choices=("shore", "dot-land", "dot-water", "water"), default="shore")
    ap.add_argument("--south", action="store_true")
    ap.add_argument("--tail", choices=("none", "hemi", "byte-hemi", "odd"), default="hemi")
    ap.add_argument("--cols", type=tool_args.number(1, 64), default=4, help="cells across (1 to 64)")
    ap.add_argument("--rows", type=tool_args.number(1, 64), default=4, help="cells up (1 to 64)")
    ap.add_argument("--subfiles", type=tool_args.number(1, 26), default=1, help="subfiles A, B, ... (1 to 26)")
    ap.add_argument("--missing-cell", type=tool_args.number(-1), default=-1, metavar="N",
                    help="a cell left out of the tiles, 0 to COLS x ROWS - 1 (default -1: none)")
    ap.add_argument("--prefix", default="zl", type=tool_args.latin1(2, 1, name=True))
    ap.add_argument("--defect", action="append", default=[], metavar="NAME", choices=sorted(DEFECTS))
    opts = ap.parse_args(argv)
    if opts.missing_cell >= opts.cols * opts.rows:
        ap.error("argument --missing-cell: %d is not a cell of %d x %d" % (opts.missing_cell, opts.cols, opts.rows))

    def fill():
        write(opts.outdir, opts.level, opts.scene, opts.south, opts.tail, opts.cols, opts.rows, opts.subfiles,
              opts.missing_cell, opts.prefix, opts.defect)
    return tool_args.run(ap, fill, opts.outdir)


if __name__ == "__main__":
    sys.exit(main())
