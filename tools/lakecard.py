#!/usr/bin/env python3
"""Writes a small lake-chart card folder for tests, with its expected facts.

    lakecard.py OUTDIR [--metric] [--contour | --no-contour] [--south]
                [--tail none|byte|hemi|byte-hemi|odd] [--levels N]
                [--last-letter L] [--prefix PP] [--name NAME]
                [--defect NAME ...] [--scenic] [options of the added modules]

Lays out OUTDIR/Shoalbk/ with "setup.bin", prefix + "grddef.bin", for each
level prefix + "<id>X.bin" (subfile bounds) and prefix + "<id>A.bin" (the
file the open tests for; the depth-tile module fills it), two 8-bit sample
pictures prefix + "90.bmp" (bottom-up) and prefix + "91.bmp" (top-down), and
OUTDIR/lakecard.json with the facts a reader should find.

The default card: UTM zone 32, northern (a 4-byte hemisphere tail), prefix
"mn", subfiles "A" only, card name "TESTLAKE", depths in feet, the contour
marker set; level 0 (grid 10) one 2000 m cell of 64-pixel tiles
(31.25 m/px) and level 1 (grid 11) 2 x 2 cells of 1000 m (15.625 m/px), both
over E 500000..502000, N 5500000..5502000. --metric sets the quarter-metre
marker (the feet card has 0 there).

Each --defect NAME writes the broken variant it names (DEFECTS below).
The modules tools/lakecard_tiles.py, tools/lakecard_text.py and
tools/lakecard_catalog.py are used
when present: their add_arguments(parser) adds their options, their
write(writer, opts) adds their files after the base files, and a DEFECTS
dict of theirs adds defect names.

--scenic writes a lifelike card instead of the test patterns: a long lake
with an island, a pond, land round them, depth bands and contours (feet, or
quarter metres with --metric), readable fonts, depth labels on the contours,
buoys, chart texts, lake and town names. Its six levels cover 25.6 km round
the default card's centre (E 501000, N 5501000) in 256-pixel tiles, from
100 down to 3.125 m per pixel. ScenicLake below is its shape, shared by both
modules.

Payload helpers for the modules: bmp8() builds an 8-bit BMP, rle_pack()
the signed-count run-length stream, lzo_compress() LZO1X-1 through
liblzo2.so.2, pack_payload() both in turn. Python 3 standard library only.
"""
import argparse
import copy
import ctypes
import ctypes.util
import importlib
import json
import os
import struct
import sys

import tool_args
from tool_args import number

MARKER_METRIC = 0x7F73E4C3
MARKER_CONTOUR = 0x008C1B3C
SETUP_SIZE = 24
GRID_RECORD = "<9id"  # grid id, xmn, ymn, xmx, ymx, cell w, cell h, cols, rows, m/px
MAX_GRIDS = 18

# Palette quads are (blue, green, red, reserved), as stored in BMP and tile palettes.
NO_DEPTH_SR = (0xF0, 0xF0, 0x00, 0x00)  # little-endian word 0x0000F0F0
NO_DEPTH_HD = (0xFB, 0x80, 0x00, 0x00)  # little-endian word 0x000080FB
NO_DATA_SR = (254, 255, 255, 0)
NO_DATA_HD = (255, 255, 255, 0)
LAND = (40, 120, 90, 0)  # any colour with blue below 254


def depth_code(symbol, hd=False, reserved=0):
    """Palette quad of a depth symbol: blue 254 (SR) or 255 (HD), and
    red | green << 8 = symbol + 0x8000."""
    v = (symbol + 0x8000) & 0xFFFF
    return (255 if hd else 254, v >> 8, v & 0xFF, reserved)


# Depth symbols of the sample palette: (first depth, second depth); a second
# depth of 0 is the contour at the first.
SAMPLE_SYMBOLS = {1: (0, 5), 2: (5, 0), 3: (5, 10), 4: (10, 0)}


def sample_palette():
    """The 256-quad tile palette the sample tiles use: 0 no data, 1 water
    0-5, 2 contour 5, 3 water 5-10, 4 contour 10, 5 land, 6 SR no-depth,
    7 HD no-depth, 8 HD water 0-5; the rest black."""
    pal = [(0, 0, 0, 0)] * 256
    pal[0] = NO_DATA_SR
    pal[1] = depth_code(1)
    pal[2] = depth_code(2)
    pal[3] = depth_code(3)
    pal[4] = depth_code(4)
    pal[5] = LAND
    pal[6] = NO_DEPTH_SR
    pal[7] = NO_DEPTH_HD
    pal[8] = depth_code(1, hd=True)
    return pal


# ---------------------------------------------------------------- payloads

BMP_DEFECTS = {
    "bmp-24bit": "sample picture 92 with 24 bits per pixel",
    "bmp-rle": "sample picture 92 with RLE8 compression",
    "bmp-wide": "sample picture 92 5000 pixels wide (whole rows)",
    "bmp-tall": "sample picture 92 5000 rows high, top-down (whole rows)",
    "bmp-zero": "sample picture 92 0 pixels wide",
    "bmp-colors": "sample picture 92 claiming 300 colours",
    "bmp-short": "sample picture 92 cut off in its pixel rows",
    "bmp-offset": "sample picture 92 whose pixel offset lies past the file's end",
}


def bmp8(width, height, rows, palette, top_down=False, defect=None):
    """An 8-bit uncompressed BMP file. rows: height lists of width indices,
    bottom row first (the stored order of a bottom-up file); with top_down
    the height is written negative and the rows top row first. palette:
    up to 256 quads (blue, green, red, reserved), padded to 256 entries.
    defect: one of BMP_DEFECTS, changing the header (and the rows for
    bmp-short)."""
    bits, compression, colors = 8, 0, min(len(palette), 256)
    rows = [list(r) for r in rows]
    if defect == "bmp-wide":
        # Whole rows of 5000 pixels: only the size is wrong.
        width = 5000
        rows = [r + [0] * (width - len(r)) for r in rows]
    elif defect == "bmp-tall":
        height, top_down = 5000, True
        rows = rows + [[0] * width] * (height - len(rows))
    w, h = width, height
    if defect == "bmp-24bit":
        bits = 24
    elif defect == "bmp-rle":
        compression = 1
    elif defect == "bmp-zero":
        w = 0
    elif defect == "bmp-colors":
        colors = 300
    stride = (width + 3) & ~3
    stored = list(reversed(rows)) if top_down else list(rows)
    pixels = b"".join(bytes(r) + b"\0" * (stride - width) for r in stored)
    if defect == "bmp-short":
        pixels = pixels[: len(pixels) // 2]
    pal = b"".join(bytes(q) for q in palette[:256]) + b"\0" * 4 * (256 - min(len(palette), 256))
    offset = 14 + 40 + 1024
    if defect == "bmp-offset":
        offset = 1 << 20
    info = struct.pack("<IiiHHIIiiII", 40, w, -h if top_down else h, 1, bits, compression,
                       len(pixels), 2835, 2835, colors, 0)
    head = struct.pack("<2sIHHI", b"BM", 14 + 40 + 1024 + len(pixels), 0, 0, offset)
    return head + info + pal + pixels


def rle_pack(data):
    """Signed-count run-length stream: n in 1..127 then n literals; n in
    -128..-1 then one byte repeated -n times. Runs of three or more repeat."""
    out = bytearray()
    i, n = 0, len(data)
    lit = bytearray()

    def flush():
        while lit:
            chunk = lit[:127]
            out.append(len(chunk))
            out.extend(chunk)
            del lit[:127]

    while i < n:
        j = i
        while j < n and j - i < 128 and data[j] == data[i]:
            j += 1
        run = j - i
        if run >= 3:
            flush()
            out.append((256 - run) & 0xFF)
            out.append(data[i])
            i = j
        else:
            lit.append(data[i])
            i += 1
    flush()
    return bytes(out)


def rle_unpack(stream):
    out = bytearray()
    i = 0
    while i < len(stream):
        c = stream[i] - 256 if stream[i] > 127 else stream[i]
        i += 1
        if c > 0:
            out.extend(stream[i:i + c])
            i += c
        else:
            if i < len(stream):
                out.extend(bytes([stream[i]]) * (-c))
            i += 1
    return bytes(out)


class _Lzo:
    lib = None

    @classmethod
    def get(cls):
        if cls.lib is None:
            name = ctypes.util.find_library("lzo2") or "liblzo2.so.2"
            lib = ctypes.CDLL(name)
            init = getattr(lib, "__lzo_init_v2")
            init.restype = ctypes.c_int
            ptr = ctypes.sizeof(ctypes.c_void_p)
            size_t = ctypes.sizeof(ctypes.c_size_t)
            ok = init(0x20A0, ctypes.sizeof(ctypes.c_short), ctypes.sizeof(ctypes.c_int),
                       ctypes.sizeof(ctypes.c_long), 4, size_t, ptr, ptr, ptr, 4 * ptr + 2 * size_t)
            if ok != 0:
                raise RuntimeError("lzo_init failed: %d" % ok)
            cls.lib = lib
        return cls.lib


def lzo_compress(data):
    """LZO1X-1 compression of data (liblzo2's lzo1x_1_compress)."""
    lib = _Lzo.get()
    src = ctypes.create_string_buffer(bytes(data), len(data))
    cap = len(data) + len(data) // 16 + 64 + 3
    dst = ctypes.create_string_buffer(cap)
    dst_len = ctypes.c_size_t(cap)
    wrk = ctypes.create_string_buffer(16384 * ctypes.sizeof(ctypes.c_void_p))
    rc = lib.lzo1x_1_compress(src, ctypes.c_size_t(len(data)), dst, ctypes.byref(dst_len), wrk)
    if rc != 0:
        raise RuntimeError("lzo1x_1_compress failed: %d" % rc)
    return dst.raw[: dst_len.value]


def lzo_decompress(data, capacity):
    """lzo1x_decompress_safe into at most capacity bytes; None on an error."""
    lib = _Lzo.get()
    src = ctypes.create_string_buffer(bytes(data), len(data))
    dst = ctypes.create_string_buffer(max(capacity, 1))
    dst_len = ctypes.c_size_t(capacity)
    rc = lib.lzo1x_decompress_safe(src, ctypes.c_size_t(len(data)), dst, ctypes.byref(dst_len), None)
    if rc != 0:
        return None
    return dst.raw[: dst_len.value]


def pack_payload(data):
    """What a tile or cell record stores: RLE first, then LZO1X."""
    return lzo_compress(rle_pack(data))


# ---------------------------------------------------------------- the card

class Level:
    def __init__(self, grid_id, xmn, ymn, xmx, ymx, cell_w, cell_h, cols, rows, mpp):
        self.grid_id, self.xmn, self.ymn, self.xmx, self.ymx = grid_id, xmn, ymn, xmx, ymx
        self.cell_w, self.cell_h, self.cols, self.rows, self.mpp = cell_w, cell_h, cols, rows, mpp

    def record(self):
        return struct.pack(GRID_RECORD, self.grid_id, self.xmn, self.ymn, self.xmx, self.ymx,
                           self.cell_w, self.cell_h, self.cols, self.rows, self.mpp)

    def facts(self):
        return dict(self.__dict__)


EAST, NORTH, SIDE = 500000, 5500000, 2000
TILE = 64


def default_levels(count=2):
    """count levels over the same 2000 m square, coarsest first, grid ids
    10, 11, ...: level k has 2^k x 2^k cells of 64-pixel tiles up to 16 x 16
    cells of 125 m (level 4); finer levels keep those cells and halve the
    metres per pixel again each level."""
    out = []
    for k in range(count):
        n = 1 << min(k, 4)
        cell = SIDE // n
        mpp = cell / TILE / (1 << max(0, k - 4))
        out.append(Level(10 + k, EAST, NORTH, EAST + SIDE, NORTH + SIDE, cell, cell, n, n, mpp))
    return out


DEFECTS = {
    "no-setup": "no setup.bin",
    "setup-short": "setup.bin of 20 bytes",
    "zone-0": "UTM zone 0",
    "zone-61": "UTM zone 61",
    "zone-negative": "UTM zone -5",
    "prefix-dots": "map prefix '..'",
    "prefix-slash": "map prefix '/x'",
    "prefix-percent": "map prefix '%s'",
    "name-format": "card name '%s%n%s%n%x%x' (a format string)",
    "no-grddef": "no grid file",
    "grids-0": "grid file with 0 levels",
    "grids-19": "grid file claiming 19 levels (19 records written)",
    "grids-negative": "grid file claiming -1 levels",
    "grddef-short": "grid file cut off inside its last level record",
    "grddef-no-markers": "grid file ending after its level records",
    "cell-width-0": "level 1 with cell width 0",
    "cell-height-0": "level 1 with cell height 0",
    "cols-negative": "level 1 with -2 columns",
    "rows-negative": "level 1 with -2 rows",
    "bounds-far": "level 1's west edge at 1,398,009,928 m (beyond any grid a chart can place)",
    "cells-far": "level 1 with 40,000,000 columns of its cells (reaching beyond any grid)",
    "mpp-huge": "level 1 at 1e300 metres per pixel",
    "no-level-file": "no first subfile (<id>A.bin) for level 1",
    "bounds-odd": "level 1 subfile bounds of 20 bytes (not whole records)",
    "bounds-many": "level 1 subfile bounds with 40 records (the reader takes 32)",
}
DEFECTS.update(BMP_DEFECTS)
BASE_DEFECTS = dict(DEFECTS)  # before the modules add theirs

# ---------------------------------------------------------------- the scenic lake

SCENIC_CENTRE = (EAST + SIDE // 2, NORTH + SIDE // 2)
SCENIC_SIDE = 25600
SCENIC_TILE = 256
SCENIC_LEVELS = 6


def scenic_levels():
    """Six levels over 25.6 km round the centre: 1 x 1 cell at 100 m per
    pixel down to 32 x 32 cells of 800 m at 3.125 m per pixel."""
    x0 = SCENIC_CENTRE[0] - SCENIC_SIDE // 2
    y0 = SCENIC_CENTRE[1] - SCENIC_SIDE // 2
    out = []
    for k in range(SCENIC_LEVELS):
        n = 1 << k
        cell = SCENIC_SIDE // n
        out.append(Level(10 + k, x0, y0, x0 + SCENIC_SIDE, y0 + SCENIC_SIDE, cell, cell, n, n,
                         cell / SCENIC_TILE))
    return out


class ScenicLake:
    """Water depth as a smooth field over offsets in metres from the centre:
    a sum of separable terms fx(x) * fy(y) (elongated bumps for the basins,
    a deep dip for the island, faint waves for a ragged shore). Water where
    the field reaches SHORE; the depth grows from the shore to the deepest
    point of the main lake (max_depth in the card's units)."""

    SHORE = 0.3
    # Bumps: (dx, dy, sx, sy, height); the last two raise the island.
    BUMPS = [(-2100, -350, 900, 430, 0.85), (-900, -60, 950, 520, 1.0), (300, 60, 900, 560, 1.05),
             (1500, 0, 850, 470, 0.95), (2500, -280, 650, 380, 0.75), (3300, -150, 500, 260, 0.6),
             (150, 700, 380, 260, 0.45), (-1300, -700, 420, 260, 0.45),
             (-6500, 4200, 520, 380, 0.9), (-6000, 3800, 380, 300, 0.5),
             (950, -180, 260, 170, -0.9), (1010, -120, 90, 140, -0.5)]
    WAVES = [(0.06, 1 / 230.0, 1.0, 1 / 170.0, 2.0), (0.045, 1 / 97.0, 0.3, 1 / 131.0, 1.1),
             (0.03, 1 / 53.0, 0.5, 1 / 61.0, 1.3), (0.025, 1 / 411.0, 2.2, 1 / 37.0, 0.4)]
    # Water east of this (metres from the centre) has no recorded depth.
    NO_DEPTH_EAST = 3150
    # Boxes (offsets) outside which there is no water.
    WATER_BOXES = [(-3600, -1500, 4200, 1500), (-7600, 3000, -5000, 5300)]
    # A road through both towns, north of the lake (offsets, west to south-east).
    ROAD = [(-13000, 1700), (-8200, 2300), (-4500, 2600), (-900, 1450), (1400, 1350), (3000, 1250),
            (4300, 400), (4200, -1200), (5200, -4500), (9000, -9000), (13000, -11000)]
    PEAK = 1.4  # the field at the deepest point, near the centre

    def __init__(self, metric=False):
        import math
        self.math = math
        self.metric = metric
        if metric:  # quarter metres: 1, 2, 3, 5, 7.5, 10, 12.5 and 15 m
            self.bounds = [0, 4, 8, 12, 20, 30, 40, 50, 60]
            self.max_depth, self.last = 84, 80
        else:
            self.bounds = [0, 5, 10, 15, 20, 30, 40, 50, 60]
            self.max_depth, self.last = 69, 70
        # Field values of the band bounds: depth = max * ((f - shore) / (peak - shore)) ** 1.25
        self.levels = [self.SHORE + (self.PEAK - self.SHORE) * (d / self.max_depth) ** 0.8
                       for d in self.bounds]

    def terms(self):
        """[(fx, fy)] whose products add up to the field."""
        m = self.math
        out = []
        for dx, dy, sx, sy, a in self.BUMPS:
            out.append((lambda x, dx=dx, sx=sx, a=a: a * m.exp(-((x - dx) / sx) ** 2),
                        lambda y, dy=dy, sy=sy: m.exp(-((y - dy) / sy) ** 2)))
        for a, kx, px, ky, py in self.WAVES:
            out.append((lambda x, a=a, kx=kx, px=px: a * m.sin(x * kx + px),
                        lambda y, ky=ky, py=py: m.sin(y * ky + py)))
        return out

    def field(self, x, y):
        return sum(fx(x) * fy(y) for fx, fy in self.terms())

    def band(self, f):
        """0 land, k >= 1 the water band between bounds[k - 1] and the next."""
        import bisect
        return bisect.bisect_right(self.levels, f)

    def depth(self, x, y):
        f = self.field(x, y)
        if f < self.SHORE:
            return None
        return self.max_depth * min(1.0, (f - self.SHORE) / (self.PEAK - self.SHORE)) ** 1.25

    def water_pairs(self):
        """(first, second) depth of each water band, shallow first."""
        b = self.bounds
        return [(b[i], b[i + 1]) for i in range(len(b) - 1)] + [(b[-1], self.last)]

    def near_water(self, x0, y0, x1, y1):
        return any(x0 <= bx1 and x1 >= bx0 and y0 <= by1 and y1 >= by0
                   for bx0, by0, bx1, by1 in self.WATER_BOXES)


TAILS = ("none", "byte", "hemi", "byte-hemi", "odd")

MODULES = ("lakecard_tiles", "lakecard_text", "lakecard_catalog")


class LakeCardWriter:
    """Writes one card folder OUTDIR/Shoalbk/. Modules add files through
    path(), put() and the payload helpers, and facts through facts."""

    def __init__(self, outdir, zone=32, south=False, tail="hemi", prefix="mn", last_letter="A",
                 name="TESTLAKE", metric=False, contour=True, levels=None, max_depth_layer=1,
                 defects=(), scenic=False):
        self.outdir = outdir
        self.folder = os.path.join(outdir, "Shoalbk") + "/"
        self.zone, self.south, self.tail = zone, south, tail
        self.prefix, self.last_letter, self.name = prefix, last_letter, name
        self.metric, self.contour = metric, contour
        self.scenic = scenic
        self.levels = levels if levels is not None else default_levels()
        self.max_depth_layer = max_depth_layer
        self.defects = set(defects)
        unknown = self.defects - set(DEFECTS)
        if unknown:
            raise ValueError("unknown defects: %s" % ", ".join(sorted(unknown)))
        if self.south and self.tail not in ("hemi", "byte-hemi"):
            self.tail = "hemi"
        self.apply_defects()
        self.facts = {}

    def apply_defects(self):
        d = self.defects
        if "zone-0" in d:
            self.zone = 0
        if "zone-61" in d:
            self.zone = 61
        if "zone-negative" in d:
            self.zone = -5
        if "prefix-dots" in d:
            self.prefix = ".."
        if "prefix-slash" in d:
            self.prefix = "/x"
        if "prefix-percent" in d:
            self.prefix = "%s"
        if "name-format" in d:
            self.name = "%s%n%s%n%x%x"

    def broken_level(self, level):
        """Level 1 as the grid file states it: the level field defects apply
        there only, the other files are laid out for the sound level."""
        lv = copy.copy(level)
        d = self.defects
        if "cell-width-0" in d:
            lv.cell_w = 0
        if "cell-height-0" in d:
            lv.cell_h = 0
        if "cols-negative" in d:
            lv.cols = -2
        if "rows-negative" in d:
            lv.rows = -2
        if "bounds-far" in d:
            lv.xmn = 1398009928
        if "cells-far" in d:
            lv.cols = 40000000
        if "mpp-huge" in d:
            lv.mpp = 1e300
        return lv

    @property
    def bmp_defect(self):
        """The picture defect asked for, for modules writing pictures."""
        for k in BMP_DEFECTS:
            if k in self.defects:
                return k
        return None

    def letters(self):
        return [chr(c) for c in range(ord("A"), ord(self.last_letter) + 1)]

    def path(self, name, prefixed=True):
        """Path of a card file: folder + prefix + name (or folder + name)."""
        return self.folder + (self.prefix if prefixed else "") + name

    def put(self, name, data, prefixed=True):
        p = self.path(name, prefixed)
        os.makedirs(os.path.dirname(p), exist_ok=True)
        with tool_args.replacing(p, "wb") as f:
            f.write(data)
        return p

    # -- setup.bin
    def setup_bytes(self):
        pre = self.prefix.encode("latin-1")[:2].ljust(2, b"\0")
        rec = struct.pack("<ii2scc12s", self.zone, self.max_depth_layer, pre,
                          self.last_letter.encode(), b"\0", self.name.encode("latin-1")[:12])
        hemi = 0 if self.south else 1
        tail = {"none": b"", "byte": b"\x07", "hemi": struct.pack("<i", hemi),
                "byte-hemi": b"\x07" + struct.pack("<i", hemi), "odd": b"\x01\x02"}[self.tail]
        data = rec + tail
        if "setup-short" in self.defects:
            data = rec[:20]
        return data

    # -- grddef.bin
    def grddef_bytes(self):
        levels = list(self.levels)
        if len(levels) > 1:
            levels[1] = self.broken_level(levels[1])
        count = len(levels)
        if "grids-0" in self.defects:
            levels, count = [], 0
        if "grids-19" in self.defects:
            while len(levels) < 19:
                last = levels[-1]
                levels.append(Level(last.grid_id + 1, last.xmn, last.ymn, last.xmx, last.ymx,
                                    last.cell_w, last.cell_h, last.cols, last.rows, last.mpp / 2))
            count = 19
        if "grids-negative" in self.defects:
            count = -1
        body = struct.pack("<i", count) + b"".join(lv.record() for lv in levels)
        if "grddef-short" in self.defects:
            return body[:-20]
        markers = struct.pack("<II", MARKER_METRIC if self.metric else 0,
                              MARKER_CONTOUR if self.contour else 0)
        if "grddef-no-markers" in self.defects:
            markers = b""
        return body + markers

    def bounds_bytes(self, index, level):
        letters = self.letters()
        recs = []
        width = (level.xmx - level.xmn) // len(letters)
        for k, _ in enumerate(letters):
            x0 = level.xmn + k * width
            x1 = level.xmx if k == len(letters) - 1 else x0 + width
            recs.append(struct.pack("<4i", x0, level.ymn, x1, level.ymx))
        data = b"".join(recs)
        if index == 1 and "bounds-odd" in self.defects:
            data = data[:16] + b"\0" * 4
        if index == 1 and "bounds-many" in self.defects:
            data = b"".join(recs[:1] * 40)
        return data

    def sample_pictures(self):
        pal = [(255, 255, 255, 0), (0, 0, 0, 0), (0, 0, 255, 0), (0, 255, 0, 0)]
        rows = [[(x + y) % 4 for x in range(6)] for y in range(5)]  # 6 x 5: rows padded
        self.put("90.bmp", bmp8(6, 5, rows, pal))
        self.put("91.bmp", bmp8(6, 5, rows, pal, top_down=True))
        if self.bmp_defect:
            self.put("92.bmp", bmp8(6, 5, rows, pal, defect=self.bmp_defect))
        self.facts["pictures"] = {"90": {"top_down": False}, "91": {"top_down": True},
                                  "size": [6, 5], "rows_bottom_up": rows,
                                  "palette": [list(q) for q in pal]}

    def write_base(self):
        # A fresh folder: nothing of an earlier card is left over once this one is written.
        tool_args.remove(self.folder)
        os.makedirs(self.folder, exist_ok=True)
        if "no-setup" not in self.defects:
            self.put("setup.bin", self.setup_bytes(), prefixed=False)
        if "no-grddef" not in self.defects:
            self.put("grddef.bin", self.grddef_bytes())
        for k, lv in enumerate(self.levels):
            self.put("%iX.bin" % lv.grid_id, self.bounds_bytes(k, lv))
            if not (k == 1 and "no-level-file" in self.defects):
                self.put("%iA.bin" % lv.grid_id, b"")
        self.sample_pictures()
        self.facts_base()

    def facts_base(self):
        self.facts.update({
            "folder": self.folder,
            "zone": self.zone,
            "hemisphere": 0 if self.south else 1,
            "tail": self.tail,
            "prefix": self.prefix,
            "last_letter": self.last_letter,
            "name": self.name,
            "metric": self.metric,
            "contour": self.contour,
            "levels": [lv.facts() for lv in self.levels],
            "defects": sorted(self.defects),
        })

    def write_facts(self):
        with tool_args.replacing(os.path.join(self.outdir, "lakecard.json")) as f:
            json.dump(self.facts, f, indent=1, sort_keys=True)


def load_modules():
    mods = []
    here = os.path.dirname(os.path.abspath(__file__))
    if here not in sys.path:
        sys.path.insert(0, here)
    for name in MODULES:
        try:
            mods.append(importlib.import_module(name))
        except ImportError:
            continue
    return mods


def last_letter(text):
    if len(text) != 1 or not "A" <= text <= "Z":
        raise argparse.ArgumentTypeError("%r is not a letter from A to Z" % text)
    return text


def build_parser(mods):
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter,
                                 epilog=tool_args.epilog("0 written, 1 not written, 2 usage or a refused combination"))
    ap.add_argument("outdir", metavar="OUTDIR", help="the card's root folder")
    ap.add_argument("--metric", action="store_true", help="depths in quarter metres (marker set)")
    ap.add_argument("--contour", dest="contour", action="store_true", default=True,
                    help="contour-following marker (default)")
    ap.add_argument("--no-contour", dest="contour", action="store_false")
    ap.add_argument("--south", action="store_true", help="southern hemisphere")
    ap.add_argument("--tail", choices=TAILS, default="hemi", help="setup.bin tail after 24 bytes")
    ap.add_argument("--levels", type=number(1, MAX_GRIDS), default=2, help="number of levels (1..18)")
    ap.add_argument("--last-letter", default="A", type=last_letter, metavar="L", help="highest subfile letter, A to Z")
    ap.add_argument("--prefix", default="mn", type=tool_args.latin1(2, 1, name=True),
                    help="the files' two-letter prefix (default mn)")
    ap.add_argument("--name", default="TESTLAKE", type=tool_args.latin1(),
                    help="the lake's name (Latin-1; the card keeps 12 characters)")
    ap.add_argument("--zone", type=number(1, 60), default=32, help="the UTM zone (1 to 60; default 32)")
    ap.add_argument("--defect", action="append", default=[], metavar="NAME",
                    help="broken variant (see --list-defects)")
    ap.add_argument("--list-defects", action="store_true", help="print the broken variants and end")
    ap.add_argument("--scenic", action="store_true",
                    help="a lifelike lake (shore, island, depth bands, contours, readable texts) "
                         "instead of the test patterns; --levels is then ignored")
    for m in mods:
        if hasattr(m, "add_arguments"):
            m.add_arguments(ap)
    return ap


def main(argv=None):
    mods = load_modules()
    for m in mods:
        DEFECTS.update(getattr(m, "DEFECTS", {}))
    argv = list(sys.argv[1:] if argv is None else argv)
    if "--list-defects" in argv and "--help" not in argv and "-h" not in argv:
        for k in sorted(DEFECTS):
            print("%-20s %s" % (k, DEFECTS[k]))
        return 0
    ap = build_parser(mods)
    opts = ap.parse_args(argv)
    try:
        w = LakeCardWriter(opts.outdir, zone=opts.zone, south=opts.south, tail=opts.tail,
                           prefix=opts.prefix, last_letter=opts.last_letter, name=opts.name,
                           metric=opts.metric, contour=opts.contour,
                           levels=scenic_levels() if opts.scenic else default_levels(opts.levels),
                           defects=opts.defect, scenic=opts.scenic)
    except ValueError as e:
        ap.error("--defect: %s (see --list-defects)" % e)

    def write():
        w.write_base()
        for m in mods:
            if hasattr(m, "write"):
                m.write(w, opts)
        w.write_facts()
    # The modules' files that lie outside OUTDIR.
    beside = [getattr(opts, name, None) for name in ("second_card", "depth_grid")]
    return tool_args.run(ap, write, opts.outdir, *beside)


if __name__ == "__main__":
    sys.exit(main())
