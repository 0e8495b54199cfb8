"""Depth tiles, depth-symbol tables and the parameter file of a lake card,
for tools/lakecard.py.

Tile files prefix + "<grid id><letter>.bin": data records {cell id,
length} + length bytes of LZO1X data that unpack to a signed-count RLE
stream that unpacks to an 8-bit BMP (54-byte header, 1024-byte palette,
side x side pixels, rows bottom-up); leaf runs end with a record of length
-1; index blocks of per_rec + 1 entries {first cell id, offset}, unused
entries {first cell beyond the block, -1}; the 24-byte trailer {width,
height, per_rec, index levels, root offset, record count}.

Every tile of level k >= 1 is a 4 x 4 pattern of 16-pixel blocks (at the
default 64-pixel side), block (bx, by) (by counted from the bottom) using
palette index BLOCKS[by * 4 + bx]; level 0 tiles are index 9 all over.
The palette is TILE_PALETTE, its depth symbols SYMBOLS. The facts file
gets "tiles": the blocks, the symbols, the missing cell and the files.

With --scenic the tiles are drawn from the writer's ScenicLake instead:
land, the water bands, two-pixel contours at the band edges and a shore
line, and no recorded depth east of its NO_DEPTH_EAST (scenic_* below).
"""
import bisect
import itertools
import math
import operator
import struct

import lakecard as lc
import tool_args
from tool_args import latin1, number, pair

# symbol: (first depth, second depth); a second depth of 0 is a contour.
SYMBOLS = {1: (0, 5), 2: (5, 0), 3: (5, 10), 4: (10, 0), 5: (10, 20), 6: (12, 0), 7: (3, 0),
           8: (20, 30)}

LAND_OVERLAY_CLEAR = (40, 120, 90, 1)  # land marked transparent in overlays


def tile_palette():
    pal = [(0, 0, 0, 0)] * 256
    pal[0] = lc.NO_DATA_SR
    pal[1] = lc.depth_code(1)         # water 0-5
    pal[2] = lc.depth_code(2)         # contour 5
    pal[3] = lc.depth_code(3)         # water 5-10
    pal[4] = lc.depth_code(4)         # contour 10
    pal[5] = lc.LAND
    pal[6] = lc.NO_DEPTH_SR
    pal[7] = lc.NO_DEPTH_HD
    pal[8] = lc.depth_code(1, hd=True)  # high-definition water 0-5
    pal[9] = lc.depth_code(5)         # water 10-20
    pal[10] = lc.depth_code(6)        # contour 12
    pal[11] = lc.NO_DATA_HD
    pal[12] = lc.depth_code(7)        # contour 3
    pal[13] = LAND_OVERLAY_CLEAR
    pal[14] = lc.depth_code(8)        # water 20-30
    return pal


TILE_PALETTE = tile_palette()
# Palette index of each 16-pixel block, bottom row of blocks first.
BLOCKS = [1, 2, 3, 4,
          5, 6, 7, 8,
          9, 10, 12, 13,
          14, 1, 3, 9]
LEVEL0_INDEX = 9

DEFECTS = {
    "tile-per-rec-0": "level 1 tile trailer with 0 entries per index block",
    "tile-per-rec-65": "level 1 tile trailer with 65 entries per index block",
    "tile-per-rec-65-last-letter": "level 1 tile trailer (every level's with --scenic) with 65 entries per "
                                   "index block in the last subfile only (with --last-letter B, half the lake)",
    "tile-levels-0": "level 1 tile trailer with 0 index levels",
    "tile-levels-9": "level 1 tile trailer with 9 index levels",
    "tile-not-square": "level 1 tile trailer of 64 x 32 pixel tiles",
    "tile-side-512": "level 1 tile trailer of 512-pixel tiles",
    "tile-length-huge": "level 1 cell 0 record claiming 0x7FFFFF00 bytes",
    "tile-lzo-garbage": "level 1 cell 0 record of bytes that are no LZO1X data",
    "tile-rle-long": "level 1 cell 0 unpacking one byte longer than its tile",
    "tile-rle-short": "level 1 cell 0 unpacking one byte shorter than its tile",
    "tile-next-back": "level 1 index whose 'next cell' entries point back to cell 0",
    "sym-reversed": "symls2.bin with maxsym below minsym",
    "sym-too-many": "symls2.bin claiming 4097 symbols",
}

TILE_DEFECT_LEVEL = 1


def add_arguments(parser):
    g = parser.add_argument_group("depth tiles (lakecard_tiles)")
    g.add_argument("--tile-side", type=number(1, 4096), default=lc.TILE,
                   help="tile side in pixels, 1 to 4096 (the levels' metres per pixel follow it)")
    g.add_argument("--tile-pattern", choices=("blocks", "noisy", "basin"), default="blocks",
                   help="noisy: the blocks crossed by wavy contours and speckles; basin: a round "
                        "basin whose 5 and 10 foot contours are closed one-pixel lines")
    g.add_argument("--basin-centre", type=pair(), default=(0.0, 0.0), metavar="DX,DY",
                   help="basin centre in metres from the card's centre (basin pattern)")
    g.add_argument("--depth-grid", default=None, metavar="PATH",
                   help="also write the finest level's depths as an ESRI ASCII grid (basin pattern), "
                        "for gdal_contour")
    g.add_argument("--tile-per-rec", type=number(1, 64), default=2,
                   help="entries per index block (1 to 64, as many as the unit reads)")
    g.add_argument("--tile-run", type=number(1), default=1, help="records per leaf run (1 or more)")
    g.add_argument("--missing-cell", type=number(-1), default=3,
                   help="level 1 cell without a tile (-1: none)")
    g.add_argument("--symbols", choices=("both", "wide", "byte", "none"), default="both",
                   help="symbol tables written: symls2.bin, symlst.bin")
    g.add_argument("--parms", default=None, type=latin1(), help="text of CVLParm.txt (\\n for new lines)")


def tile_pixels(side, level, pattern="blocks"):
    """Pixel rows, bottom row first."""
    if level == 0:
        return [[LEVEL0_INDEX] * side for _ in range(side)]
    block = max(side // 4, 1)
    rows = []
    for y in range(side):
        by = min(y // block, 3)
        row = [BLOCKS[by * 4 + min(x // block, 3)] for x in range(side)]
        if pattern == "noisy":
            wave = int(8 * math.sin(y / 5.0))
            for x in range(side):
                if (x + wave) % 11 == 0:
                    row[x] = 2
                elif (x * 7919 + y * 104729 + level) % 13 == 0:
                    row[x] = 3
        rows.append(row)
    return rows


def tile_bmp(side, level, pattern="blocks", palette=TILE_PALETTE):
    return lc.bmp8(side, side, tile_pixels(side, level, pattern), palette)


def recoloured(writer, palette, symbols):
    """The palette in the colours the writer asks for (its recolour(quad,
    symbols)): chart-select layers carry finished colours in their tiles."""
    f = getattr(writer, "recolour", None)
    return [f(q, symbols) for q in palette] if f else palette


# ---------------------------------------------------------------- the basin pattern

BASIN_DEPTH = 20.0   # feet at the centre
BASIN_RADIUS = 900.0  # metres to the shore
BASIN_CONTOURS = ((10, 4), (5, 2))  # (depth, palette index), deepest first


def basin_centre(opts):
    dx, dy = opts.basin_centre
    return lc.EAST + lc.SIDE / 2 + dx, lc.NORTH + lc.SIDE / 2 + dy


def basin_depth(x, y, centre):
    """Feet at a point; negative on land."""
    r2 = ((x - centre[0]) ** 2 + (y - centre[1]) ** 2) / (BASIN_RADIUS * BASIN_RADIUS)
    return BASIN_DEPTH * (1.0 - r2)


def basin_field(lv, cell, side, centre, border=0):
    """Depths at the pixel centres of a cell, bottom row first, with a
    border of extra pixels round it."""
    mpp = lv.cell_w / side
    x0 = lv.xmn + (cell % lv.cols) * lv.cell_w
    y0 = lv.ymn + (cell // lv.cols) * lv.cell_h
    cx, cy = centre
    k = 1.0 / (BASIN_RADIUS * BASIN_RADIUS)
    xs = [((x0 + (c + 0.5) * mpp - cx) ** 2) * k for c in range(-border, side + border)]
    rows = []
    for r in range(-border, side + border):
        dy2 = ((y0 + (r + 0.5) * mpp - cy) ** 2) * k
        rows.append([BASIN_DEPTH * (1.0 - dx2 - dy2) for dx2 in xs])
    return rows


def basin_pixels(lv, cell, side, centre):
    """A contour pixel lies on the deeper side of its depth and has a
    4-neighbour on the shallower side: closed lines one pixel wide."""
    f = basin_field(lv, cell, side, centre, border=1)
    rows = []
    for r in range(1, side + 1):
        up, mid, down = f[r + 1], f[r], f[r - 1]
        row = []
        for c in range(1, side + 1):
            v = mid[c]
            low = min(mid[c - 1], mid[c + 1], up[c], down[c])
            index = None
            for depth, contour in BASIN_CONTOURS:
                if v >= depth > low:
                    index = contour
                    break
            if index is None:
                index = 5 if v < 0 else 1 if v < 5 else 3 if v < 10 else 9
            row.append(index)
        rows.append(row)
    return rows


def write_depth_grid(path, lv, side, centre):
    """The level's depths at its pixel centres as an ESRI ASCII grid (north row first)."""
    cols, rows = lv.cols * side, lv.rows * side
    with tool_args.replacing(path) as f:
        f.write("ncols %d\nnrows %d\nxllcorner %.6f\nyllcorner %.6f\ncellsize %.9f\n" %
                (cols, rows, lv.xmn, lv.ymn, lv.cell_w / side))
        for crow in reversed(range(lv.rows)):
            fields = [basin_field(lv, crow * lv.cols + ccol, side, centre) for ccol in range(lv.cols)]
            for r in reversed(range(side)):
                f.write(" ".join("%.3f" % v for fld in fields for v in fld[r]))
                f.write("\n")


def payload(bmp, defect):
    if defect == "tile-lzo-garbage":
        return bytes([0xFF, 0xEE, 0x13, 0x77] * 40)
    stream = lc.rle_pack(bmp)
    if defect == "tile-rle-long":
        stream = lc.rle_pack(bmp + b"\0")
    if defect == "tile-rle-short":
        stream = lc.rle_pack(bmp[:-1])
    return lc.lzo_compress(stream)


def index_blocks(keys, beyond, per_rec, base, back=False):
    """Index tree over sorted (first id, offset) leaf entries, written from
    offset base. Returns (bytes, root offset, levels)."""
    out = bytearray()
    level = list(keys)
    levels = 0
    while True:
        levels += 1
        parents = []
        for i in range(0, max(len(level), 1), per_rec):
            chunk = level[i:i + per_rec]
            after = level[i + per_rec][0] if i + per_rec < len(level) else beyond
            if back:
                after = 0
            entries = list(chunk) + [(after, -1)] * (per_rec + 1 - len(chunk))
            at = base + len(out)
            out += b"".join(struct.pack("<ii", k, loc) for k, loc in entries)
            parents.append((chunk[0][0] if chunk else beyond, at))
        if len(parents) == 1:
            return bytes(out), parents[0][1], levels
        level = parents


def tile_file(writer, opts, k, lv, cells, letter=None):
    """Bytes of one tile file holding the given cells of level k (subfile letter)."""
    side = opts.tile_side
    defects = writer.defects if k == TILE_DEFECT_LEVEL else set()
    basin = opts.tile_pattern == "basin"
    palette = recoloured(writer, TILE_PALETTE, SYMBOLS)
    bmp = None if basin else tile_bmp(side, k, opts.tile_pattern, palette)
    data = bytearray()
    leaves = []
    run = opts.tile_run
    for i in range(0, len(cells), run):
        group = cells[i:i + run]
        leaves.append((group[0], len(data)))
        for cell in group:
            d = next((x for x in defects if x.startswith("tile-") and cell == 0
                      and x in ("tile-lzo-garbage", "tile-rle-long", "tile-rle-short")), None)
            if basin:
                bmp = lc.bmp8(side, side, basin_pixels(lv, cell, side, basin_centre(opts)), palette)
            body = payload(bmp, d)
            length = len(body)
            if cell == 0 and "tile-length-huge" in defects:
                length = 0x7FFFFF00
            data += struct.pack("<ii", cell, length) + body
        data += struct.pack("<ii", -1, -1)
    per_rec = opts.tile_per_rec
    beyond = max(lv.cols * lv.rows, 0)
    index, root, levels = index_blocks(leaves, beyond, per_rec, len(data),
                                       back="tile-next-back" in defects)
    width = height = side
    if "tile-per-rec-0" in defects:
        per_rec = 0
    if "tile-per-rec-65" in defects or ("tile-per-rec-65-last-letter" in defects and letter is not None
                                        and letter == writer.letters()[-1]):
        per_rec = 65
    if "tile-levels-0" in defects:
        levels = 0
    if "tile-levels-9" in defects:
        levels = 9
    if "tile-not-square" in defects:
        height = side // 2
    if "tile-side-512" in defects:
        width = height = 512
    trailer = struct.pack("<6i", width, height, per_rec, levels, root, len(cells))
    return bytes(data) + index + trailer


def cell_letter(writer, lv, cell):
    letters = writer.letters()
    width = (lv.xmx - lv.xmn) // len(letters)
    x = lv.xmn + (cell % max(lv.cols, 1)) * lv.cell_w
    k = min((x - lv.xmn) // width if width > 0 else 0, len(letters) - 1)
    return letters[k]


def write_tiles(writer, opts):
    files = {}
    for k, lv in enumerate(writer.levels):
        if lv.cols <= 0 or lv.rows <= 0:
            continue
        cells = [c for c in range(lv.cols * lv.rows) if not (k == 1 and c == opts.missing_cell)]
        for letter in writer.letters():
            mine = [c for c in cells if cell_letter(writer, lv, c) == letter]
            if k == 1 and "no-level-file" in writer.defects and letter == "A":
                continue
            name = "%i%s.bin" % (lv.grid_id, letter)
            writer.put(name, tile_file(writer, opts, k, lv, mine, letter))
            files[name] = mine
    return files


def symbol_tables(writer, opts, symbols=SYMBOLS):
    lo, hi = min(symbols), max(symbols)
    pairs = [symbols.get(s, (0, 0)) for s in range(lo, hi + 1)]
    if opts.symbols in ("both", "wide"):
        head = struct.pack("<hh", lo, hi)
        if "sym-reversed" in writer.defects:
            head = struct.pack("<hh", hi, lo)
        if "sym-too-many" in writer.defects:
            head = struct.pack("<hh", 0, 4096)
        writer.put("symls2.bin", head + b"".join(struct.pack("<hh", a, b) for a, b in pairs))
    if opts.symbols in ("both", "byte"):
        writer.put("symlst.bin", struct.pack("<hh", lo, hi) +
                   b"".join(bytes([a & 0xFF, b & 0xFF]) for a, b in pairs))


# ---------------------------------------------------------------- the scenic card

SCENIC_LAND = (186, 222, 232, 0)   # beige land (blue, green, red)
SCENIC_NO_DEPTH = 2                # palette index of water without depth
SCENIC_FIRST_WATER = 3
SCENIC_ROAD = 255                  # palette index of the road
SCENIC_ROAD_COLOUR = (118, 128, 150, 0)


class ScenicPalette:
    """Palette and symbols of the scenic tiles: 0 no data, 1 land, 2 water
    without depth, then the water bands, then the contours (the shore
    first)."""

    def __init__(self, lake):
        pairs = lake.water_pairs()
        self.bands = len(pairs)
        self.first_contour = SCENIC_FIRST_WATER + self.bands
        self.symbols = {}
        pal = [(0, 0, 0, 0)] * 256
        pal[0] = lc.NO_DATA_SR
        pal[1] = SCENIC_LAND
        pal[SCENIC_NO_DEPTH] = lc.NO_DEPTH_SR
        pal[SCENIC_ROAD] = SCENIC_ROAD_COLOUR
        for k, pair in enumerate(pairs):
            self.symbols[1 + k] = pair
            pal[SCENIC_FIRST_WATER + k] = lc.depth_code(1 + k)
        for j, d in enumerate(lake.bounds):
            sym = 1 + self.bands + j
            self.symbols[sym] = (d, 0)
            pal[self.first_contour + j] = lc.depth_code(sym)
        self.palette = pal

    def classify(self, b, l, r, u, d):
        """Palette index of a pixel of band b with its four neighbours' bands:
        a contour on both sides of a band edge, the shore on both sides of
        the water's edge."""
        lo, hi = min(l, r, u, d), max(l, r, u, d)
        if b == 0:
            return self.first_contour if hi > 0 else 1
        if lo < b:
            return self.first_contour + b - 1
        if hi > b:
            return self.first_contour + b
        return SCENIC_FIRST_WATER + b - 1


def scenic_tile(lake, pal, terms, x0, y0, mpp, side):
    """Pixel rows (bottom first) of the tile whose south-west corner is at
    offset (x0, y0) from the lake's centre."""
    xs = [x0 + (c - 0.5) * mpp for c in range(side + 2)]
    cols = [[fx(x) for x in xs] for fx, _ in terms]
    levels = lake.levels
    bands = []
    for r in range(side + 2):
        y = y0 + (r - 0.5) * mpp
        row = [0.0] * (side + 2)
        for col, (_, fy) in zip(cols, terms):
            g = fy(y)
            if abs(g) > 1e-6:
                row = list(map(operator.add, row, map(operator.mul, col, itertools.repeat(g))))
        bands.append(list(map(bisect.bisect_right, itertools.repeat(levels), row)))
    water = {b: SCENIC_FIRST_WATER + b - 1 for b in range(1, pal.bands + 1)}
    water[0] = 1
    no_depth_from = None
    if x0 + side * mpp > lake.NO_DEPTH_EAST:
        no_depth_from = max(0, int((lake.NO_DEPTH_EAST - x0) / mpp))
    rows = []
    for r in range(1, side + 1):
        up, mid, down = bands[r + 1], bands[r], bands[r - 1]
        row = [water[b] if b == lf == rt == u == d else pal.classify(b, lf, rt, u, d)
               for b, lf, rt, u, d in zip(mid[1:-1], mid[:-2], mid[2:], up[1:-1], down[1:-1])]
        if no_depth_from is not None:
            for c in range(no_depth_from, side):
                if row[c] >= SCENIC_FIRST_WATER and row[c] != pal.first_contour:
                    row[c] = SCENIC_NO_DEPTH
        rows.append(row)
    return rows


def road_pixels(lake, lv):
    """{cell: {(column, row)}} of the road on a level: two pixels wide at
    every scale, sampled every half pixel along the lake's ROAD."""
    cx, cy = lc.SCENIC_CENTRE
    out = {}
    pts = lake.ROAD
    for (ax, ay), (bx, by) in zip(pts, pts[1:]):
        n = int(math.hypot(bx - ax, by - ay) / (lv.mpp / 2)) + 1
        for i in range(n + 1):
            x = cx + ax + (bx - ax) * i / n - lv.xmn
            y = cy + ay + (by - ay) * i / n - lv.ymn
            for px, py in ((x, y), (x + lv.mpp, y), (x, y + lv.mpp)):
                col, row = int(px // lv.cell_w), int(py // lv.cell_h)
                if 0 <= col < lv.cols and 0 <= row < lv.rows:
                    c = min(int((px - col * lv.cell_w) / lv.mpp), lc.SCENIC_TILE - 1)
                    r = min(int((py - row * lv.cell_h) / lv.mpp), lc.SCENIC_TILE - 1)
                    out.setdefault(row * lv.cols + col, set()).add((c, r))
    return out


def scenic_tile_file(payloads, cells, lv, per_rec=32, run=8, trailer_per_rec=None):
    """A tile file of the given cells, {cell: payload}; trailer_per_rec overrides the
    trailer's entries per index block."""
    data = bytearray()
    leaves = []
    for i in range(0, len(cells), run):
        group = cells[i:i + run]
        leaves.append((group[0], len(data)))
        for cell in group:
            body = payloads[cell]
            data += struct.pack("<ii", cell, len(body)) + body
        data += struct.pack("<ii", -1, -1)
    index, root, levels = index_blocks(leaves, lv.cols * lv.rows, per_rec, len(data))
    return bytes(data) + index + struct.pack("<6i", lc.SCENIC_TILE, lc.SCENIC_TILE,
                                             per_rec if trailer_per_rec is None else trailer_per_rec, levels,
                                             root, len(cells))


def write_scenic(writer, opts):
    lake = lc.ScenicLake(writer.metric)
    pal = ScenicPalette(lake)
    pal.palette = recoloured(writer, pal.palette, pal.symbols)
    terms = lake.terms()
    side = lc.SCENIC_TILE
    cx, cy = lc.SCENIC_CENTRE
    land = lc.pack_payload(lc.bmp8(side, side, [[1] * side] * side, pal.palette))
    files = {}
    for lv in writer.levels:
        payloads = {}
        road = road_pixels(lake, lv)
        for cell in range(lv.cols * lv.rows):
            x0 = lv.xmn + (cell % lv.cols) * lv.cell_w - cx
            y0 = lv.ymn + (cell // lv.cols) * lv.cell_h - cy
            rows = None
            if lake.near_water(x0 - lv.mpp, y0 - lv.mpp, x0 + lv.cell_w + lv.mpp, y0 + lv.cell_h + lv.mpp):
                rows = scenic_tile(lake, pal, terms, x0, y0, lv.mpp, side)
            if cell in road:
                rows = rows or [[1] * side for _ in range(side)]
                for c, r in road[cell]:
                    if rows[r][c] == 1:  # over land only
                        rows[r][c] = SCENIC_ROAD
            payloads[cell] = land if rows is None else lc.pack_payload(lc.bmp8(side, side, rows, pal.palette))
        for letter in writer.letters():
            mine = [c for c in range(lv.cols * lv.rows) if cell_letter(writer, lv, c) == letter]
            name = "%i%s.bin" % (lv.grid_id, letter)
            refused = "tile-per-rec-65-last-letter" in writer.defects and letter == writer.letters()[-1]
            writer.put(name, scenic_tile_file(payloads, mine, lv, trailer_per_rec=65 if refused else None))
            files[name] = len(mine)
    symbol_tables(writer, opts, pal.symbols)
    if opts.parms is not None:
        writer.put("CVLParm.txt", opts.parms.replace("\\n", "\n").encode("latin-1"), prefixed=False)
    writer.facts["tiles"] = {
        "scenic": True,
        "side": side,
        "files": files,
        "palette": [list(q) for q in pal.palette[:pal.first_contour + len(lake.bounds)]],
        "symbols": {str(s): list(d) for s, d in pal.symbols.items()},
        "bounds": lake.bounds,
    }


def write(writer, opts):
    if getattr(writer, "scenic", False):
        write_scenic(writer, opts)
        return
    if opts.tile_side != lc.TILE:
        # The levels' scales are those of their tiles.
        for lv in writer.levels:
            lv.mpp = lv.cell_w / opts.tile_side
        if "no-grddef" not in writer.defects:
            writer.put("grddef.bin", writer.grddef_bytes())
        writer.facts["levels"] = [lv.facts() for lv in writer.levels]
    files = write_tiles(writer, opts)
    if opts.depth_grid and opts.tile_pattern == "basin":
        write_depth_grid(opts.depth_grid, writer.levels[-1], opts.tile_side, basin_centre(opts))
    symbol_tables(writer, opts)
    if opts.parms is not None:
        writer.put("CVLParm.txt", opts.parms.replace("\\n", "\n").encode("latin-1"), prefixed=False)
    writer.facts["tiles"] = {
        "side": opts.tile_side,
        "blocks": BLOCKS,
        "level0_index": LEVEL0_INDEX,
        "block_side": max(opts.tile_side // 4, 1),
        "missing_cell": opts.missing_cell,
        "files": files,
        "palette": [list(q) for q in TILE_PALETTE[:16]],
        "symbols": {str(s): list(d) for s, d in SYMBOLS.items()},
        "symbol_tables": opts.symbols,
    }
