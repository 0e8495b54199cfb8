#!/usr/bin/env python3
"""Writes an aerial-photo chart file and its photos for tests, with the expected facts.

    aerialcard.py OUTDIR [--name TESTCARD] [--photos N] [--plain] [--origin X,Y]
                  [--defect section-loop]
    aerialcard.py --panoramic OUTDIR

--panoramic lays out OUTDIR/RUDIRARA/CHARTS/TESTCARD.PP instead: a chart file
in the vector card layout (chartcard.py's records; map 0 over the chart card's
map 0) whose layer 184 holds `panpho` points, each with `imgfil` "7" and the
folder `flpath` (both strings, as the attribute table stores them), and their
photos "7.jpg" and "70.jpg":
  - at "Harbour Alpha" (the port section's site 1, whose photo object id is
    1000): uniqid 1000, flpath "PHOTOS\\ALPHA" (OUTDIR/PHOTOS/ALPHA holds them);
  - at "HARBOUR BETA" (site 3, photo id 3000): uniqid 3000, flpath
    "PHOTOS\\..\\..\\ESCAPE" (OUTDIR/../ESCAPE holds them, outside the card);
  - at "harbour alpha marina" (site 2, no photo id): uniqid 2000, flpath "/PHOTOS/ALPHA".
Facts in OUTDIR/panoramic.json.

Lays out OUTDIR/RUDIRARA/CHARTS/<NAME>.AP (the same base name as the vector
chart it belongs to, so the chart files link) and the JPEG photos in
OUTDIR/RUDIRARA/CHARTS/TOPDOWN/, and writes OUTDIR/aerialcard.json with what a
reader should find.

The file is a record chain in the layout of the vector chart cards (records
built with chartcard.py's Card): a chart-information record (type 16, its body
starting with the mark 0x1103EF70, so file bytes 4 to 7 hold it), a map
directory (type 4) whose first address is the photo list, and the list:
sections (type 19: rectangle, then the address after the section) holding
photo records (type 17: area, resolution, level range, entries, name), and an
end record (type 0).

Default card, all rectangles in Mercator metres from the origin, photos of
CELL metres square:
  - section "grid": N photos (default 25) in rows of ceil(sqrt(N)), levels 0-30;
  - section "far", a million metres east: 3 photos no view near the grid meets;
  - loose photos in a row east of the grid, one cell apart: "LEVEL.JPG" (levels
    5-7), "ENTRIES.JPG" (two 16-byte entries: name length at body offset 85),
    "../ESCAPE.JPG" (a real file one folder up), "/ABSOLUTE.JPG", a name of 255
    characters (the file exists), "MISSING.JPG" (no file), "FLAT.JPG" (width 0).
--plain writes the grid alone (e.g. --photos 10, or 1000 for the benchmark).
--defect section-loop adds a section that no grid view meets whose
continuation address leads back to the start of the list.

JPEGs come from a small baseline encoder here (Python 3 standard library only).
"""
import argparse
import json
import math
import os
import struct
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from chartcard import Body, Card, CompanionWriter, Tables  # noqa: E402  (same record layout as the chart cards)
import tool_args  # noqa: E402

AP_MARK = 0x1103EF70
END_OF_CHAIN = 0xFFFFFFFF
CELL = 1000
ORIGIN = (-111000, 6446000)
FAR_EAST = 1000000
INFO_TEXTS = (b"TESTCARD", b"TOPDOWN1")  # at body offsets 25 and 33 of the information record
PHOTO_SIZE = (32, 24)
TOPDOWN = os.path.join("RUDIRARA", "CHARTS", "TOPDOWN")
LONG_NAME = "L" * 251 + ".JPG"
DEFECTS = {"section-loop": "a section off every grid view whose continuation leads back to the list start"}


# ---------------------------------------------------------------- baseline JPEG

ZIGZAG = [0, 1, 8, 16, 9, 2, 3, 10, 17, 24, 32, 25, 18, 11, 4, 5, 12, 19, 26, 33, 40, 48, 41, 34, 27, 20, 13, 6, 7,
          14, 21, 28, 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51, 58, 59, 52, 45, 38, 31, 39, 46,
          53, 60, 61, 54, 47, 55, 62, 63]
Q_LUMA = [16, 11, 10, 16, 24, 40, 51, 61, 12, 12, 14, 19, 26, 58, 60, 55, 14, 13, 16, 24, 40, 57, 69, 56, 14, 17, 22,
          29, 51, 87, 80, 62, 18, 22, 37, 56, 68, 109, 103, 77, 24, 35, 55, 64, 81, 104, 113, 92, 49, 64, 78, 87, 103,
          121, 120, 101, 72, 92, 95, 98, 112, 100, 103, 99]
Q_CHROMA = [17, 18, 24, 47, 99, 99, 99, 99, 18, 21, 26, 66, 99, 99, 99, 99, 24, 26, 56, 99, 99, 99, 99, 99,
            47, 66, 99, 99, 99, 99, 99, 99] + [99] * 32
DC_LUMA = ([0, 1, 5, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0], list(range(12)))
DC_CHROMA = ([0, 3, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0], list(range(12)))
AC_LUMA = ([0, 2, 1, 3, 3, 2, 4, 3, 5, 5, 4, 4, 0, 0, 1, 0x7D], bytes.fromhex(
    "01020300041105122131410613516107227114328191a1082342b1c11552d1f0"
    "24336272820 90a161718191a25262728292a3435363738393a434445464748494a"
    "535455565758595a636465666768696a737475767778797a838485868788898a"
    "92939495969798999aa2a3a4a5a6a7a8a9aab2b3b4b5b6b7b8b9bac2c3c4c5c6"
    "c7c8c9cad2d3d4d5d6d7d8d9dae1e2e3e4e5e6e7e8e9eaf1f2f3f4f5f6f7f8f9fa".replace(" ", "")))
AC_CHROMA = ([0, 2, 1, 2, 4, 4, 3, 4, 7, 5, 4, 4, 0, 1, 2, 0x77], bytes.fromhex(
    "00010203110405213106124151076171132232810814429 1a1b1c109233352f0"
    "156272d10a162434e125f11718191a262728292a35363738393a434445464748"
    "494a535455565758595a636465666768696a737475767778797a828384858687"
    "88898a92939495969798999aa2a3a4a5a6a7a8a9aab2b3b4b5b6b7b8b9bac2c3"
    "c4c5c6c7c8c9cad2d3d4d5d6d7d8d9dae2e3e4e5e6e7e8e9eaf2f3f4f5f6f7f8f9fa".replace(" ", "")))


def _scaled(table, quality):
    s = 5000 // quality if quality < 50 else 200 - 2 * quality
    return [min(255, max(1, (t * s + 50) // 100)) for t in table]


def _codes(table):
    """Canonical Huffman codes of a (bits, values) table: value -> (code, length)."""
    bits, values = table
    out, code, k = {}, 0, 0
    for length in range(1, 17):
        for _ in range(bits[length - 1]):
            out[values[k]] = (code, length)
            code += 1
            k += 1
        code <<= 1
    return out


_COS = [[math.cos((2 * x + 1) * u * math.pi / 16) * (math.sqrt(0.5) if u == 0 else 1.0) for x in range(8)]
        for u in range(8)]


def _fdct(block):
    rows = [[sum(_COS[u][x] * block[y * 8 + x] for x in range(8)) / 2 for u in range(8)] for y in range(8)]
    return [sum(_COS[v][y] * rows[y][u] for y in range(8)) / 2 for v in range(8) for u in range(8)]


class _Bits:
    def __init__(self):
        self.out = bytearray()
        self.acc = 0
        self.n = 0

    def put(self, code, length):
        self.acc = (self.acc << length) | (code & ((1 << length) - 1))
        self.n += length
        while self.n >= 8:
            self.n -= 8
            byte = (self.acc >> self.n) & 0xFF
            self.out.append(byte)
            if byte == 0xFF:
                self.out.append(0)
        self.acc &= (1 << self.n) - 1

    def flush(self):
        if self.n:
            self.put((1 << (8 - self.n)) - 1, 8 - self.n)


def _magnitude(v):
    size = abs(v).bit_length()
    return size, (v if v >= 0 else v + (1 << size) - 1)


def encode_jpeg(width, height, pixel, quality=90):
    """Baseline JPEG (4:4:4 YCbCr) of pixel(x, y) -> (r, g, b), 0..255."""
    qt = [_scaled(Q_LUMA, quality), _scaled(Q_CHROMA, quality)]
    huff = [(_codes(DC_LUMA), _codes(AC_LUMA)), (_codes(DC_CHROMA), _codes(AC_CHROMA))]
    planes = [[], [], []]
    for y in range(height):
        for x in range(width):
            r, g, b = pixel(x, y)
            planes[0].append(0.299 * r + 0.587 * g + 0.114 * b)
            planes[1].append(-0.168736 * r - 0.331264 * g + 0.5 * b + 128)
            planes[2].append(0.5 * r - 0.418688 * g - 0.081312 * b + 128)
    bits = _Bits()
    pred = [0, 0, 0]
    for by in range(0, height, 8):
        for bx in range(0, width, 8):
            for comp in range(3):
                t = 0 if comp == 0 else 1
                block = [planes[comp][min(by + j, height - 1) * width + min(bx + i, width - 1)] - 128
                         for j in range(8) for i in range(8)]
                coef = _fdct(block)
                q = [int(round(coef[ZIGZAG[k]] / qt[t][ZIGZAG[k]])) for k in range(64)]
                dc_codes, ac_codes = huff[t]
                size, value = _magnitude(q[0] - pred[comp])
                pred[comp] = q[0]
                bits.put(*dc_codes[size])
                if size:
                    bits.put(value, size)
                run = 0
                for k in range(1, 64):
                    if q[k] == 0:
                        run += 1
                        continue
                    while run > 15:
                        bits.put(*ac_codes[0xF0])
                        run -= 16
                    size, value = _magnitude(q[k])
                    bits.put(*ac_codes[(run << 4) | size])
                    bits.put(value, size)
                    run = 0
                if run:
                    bits.put(*ac_codes[0x00])
    bits.flush()

    def segment(marker, payload):
        return struct.pack(">HH", marker, len(payload) + 2) + payload

    out = bytearray(b"\xff\xd8")
    out += segment(0xFFE0, b"JFIF\x00\x01\x01\x00\x00\x01\x00\x01\x00\x00")
    for i in range(2):
        out += segment(0xFFDB, bytes([i]) + bytes(qt[i][ZIGZAG[k]] for k in range(64)))
    out += segment(0xFFC0, struct.pack(">BHHB", 8, height, width, 3) + bytes([1, 0x11, 0, 2, 0x11, 1, 3, 0x11, 1]))
    for cls, ident, table in ((0, 0, DC_LUMA), (1, 0, AC_LUMA), (0, 1, DC_CHROMA), (1, 1, AC_CHROMA)):
        out += segment(0xFFC4, bytes([(cls << 4) | ident]) + bytes(table[0]) + bytes(table[1]))
    out += segment(0xFFDA, bytes([3, 1, 0x00, 2, 0x11, 3, 0x11, 0, 63, 0]))
    out += bits.out
    out += b"\xff\xd9"
    return bytes(out)


def photo_pixels(seed):
    """A gradient that differs from photo to photo."""
    return lambda x, y: ((seed * 37 + x * 8) % 256, (seed * 91 + y * 10) % 256, (seed * 53 + (x + y) * 4) % 256)


# ---------------------------------------------------------------- the file

class AerialCard:
    def __init__(self, photos=25, plain=False, origin=ORIGIN, defects=()):
        self.card = Card()
        self.nphotos = photos
        self.plain = plain
        self.origin = origin
        self.defects = list(defects)
        self.photos = []
        self.sections = []

    def photo(self, name, area, upper=30, lower=0, entries=0, res=PHOTO_SIZE, section=None, file=True):
        c = self.card

        def make(_w):
            b = Body()
            b.u32(0)
            for v in area:
                b.s32(v)
            b.u32(0)
            b.u32(res[0])
            b.u32(res[1])
            b.u32(0)
            b.s32(upper)
            b.s32(lower)
            b.raw(bytes(8))
            b.u8(entries)
            for e in range(entries):
                b.raw(bytes([0xE0 + e]) * 16)
            raw = name.encode("latin-1")
            b.u8(len(raw))
            b.raw(raw)
            return b
        rec = c.record(17, make)
        self.photos.append({"name": name, "area": list(area), "resolution": list(res), "upper": upper,
                            "lower": lower, "entries": entries, "address": rec["address"], "body": rec["body"],
                            "name_length_offset": 53 + 16 * entries, "section": section, "file": file})

    def section(self, name, area, fill):
        c = self.card
        b = Body()
        for v in area:
            b.s32(v)
        b.ref("after:" + name)
        rec = c.record(19, b, width=1)
        fill()
        c.place("after:" + name)
        self.sections.append({"name": name, "area": list(area), "address": rec["address"], "continue": "after:" + name})

    def cell(self, col, row, w=1, h=1):
        x0, y0 = self.origin
        return (x0 + col * CELL, y0 + row * CELL, x0 + (col + w) * CELL, y0 + (row + h) * CELL)

    def build(self):
        c = self.card
        info = Body()
        info.u32(AP_MARK)
        rest = bytearray(126)
        rest[21:29] = INFO_TEXTS[0]
        rest[29:37] = INFO_TEXTS[1]
        info.raw(bytes(rest))
        c.record(16, info, width=2)
        d = Body()
        d.ref("list")
        c.record(4, d, width=1)
        c.end_record()

        c.place("list")
        cols = max(1, int(math.ceil(math.sqrt(self.nphotos))))
        rows = (self.nphotos + cols - 1) // cols
        grid_area = self.cell(0, 0, cols, rows)

        def grid():
            for k in range(self.nphotos):
                self.photo("GRID_%04d.JPG" % k, self.cell(k % cols, k // cols), section="grid")
        self.section("grid", grid_area, grid)
        self.grid = {"area": list(grid_area), "columns": cols, "rows": rows}
        loose_col = cols + 2
        if not self.plain:
            far_col = FAR_EAST // CELL

            def far():
                for k in range(3):
                    self.photo("FAR_%d.JPG" % k, self.cell(far_col + k, 0), section="far")
            self.section("far", self.cell(far_col, 0, 3, 1), far)
            loose = [("LEVEL.JPG", dict(upper=7, lower=5)), ("ENTRIES.JPG", dict(entries=2)),
                     ("../ESCAPE.JPG", {}), ("/ABSOLUTE.JPG", {}), (LONG_NAME, {}),
                     ("MISSING.JPG", dict(file=False))]
            for k, (name, more) in enumerate(loose):
                self.photo(name, self.cell(loose_col + 2 * k, 0), **more)
            x0, y0, _, y1 = self.cell(loose_col + 2 * len(loose), 0)
            self.photo("FLAT.JPG", (x0, y0, x0, y1))
        if "section-loop" in self.defects:
            b = Body()
            for v in self.cell(loose_col, 50):
                b.s32(v)
            b.ref("list")
            rec = c.record(19, b, width=1)
            self.sections.append({"name": "loop", "area": list(self.cell(loose_col, 50)), "address": rec["address"],
                                  "continue": "list"})
        c.end_record()
        data = c.finish()
        for s in self.sections:
            s["continue"] = c.labels[s["continue"]]
        facts = {
            "mark": AP_MARK,
            "size": len(data),
            "info_texts": [t.decode() for t in INFO_TEXTS],
            "list": c.labels["list"],
            "origin": list(self.origin),
            "cell": CELL,
            "grid": self.grid,
            "sections": self.sections,
            "photos": self.photos,
            "defects": self.defects,
        }
        return data, facts


def write_folder(out, name="TESTCARD", photos=25, plain=False, origin=ORIGIN, defects=()):
    a = AerialCard(photos, plain, origin, defects)
    data, facts = a.build()
    charts = os.path.join(out, "RUDIRARA", "CHARTS")
    top = os.path.join(out, TOPDOWN)
    os.makedirs(top, exist_ok=True)
    path = os.path.join(charts, name + ".AP")
    with tool_args.replacing(path, "wb") as f:
        f.write(data)
    # One picture per look; a large grid shares a few so big cards stay quick to write.
    cache = {}
    for i, p in enumerate(facts["photos"]):
        if not p["file"]:
            continue
        seed = i if len(facts["photos"]) <= 64 else i % 8
        if seed not in cache:
            cache[seed] = encode_jpeg(p["resolution"][0], p["resolution"][1], photo_pixels(seed))
        p["seed"] = seed
        target = os.path.normpath(os.path.join(top, p["name"].lstrip("/")))
        os.makedirs(os.path.dirname(target), exist_ok=True)
        with tool_args.replacing(target, "wb") as f:
            f.write(cache[seed])
        p["written"] = os.path.relpath(target, out)
    facts["file"] = os.path.relpath(path, out)
    with tool_args.replacing(os.path.join(out, "aerialcard.json")) as f:
        json.dump(facts, f, indent=1, sort_keys=True)
    return path, facts


# Panoramic photo points: (uniqid, Mercator metres, folder, where the photos are written).
PANORAMIC = [
    (1000, (1052853, 6064515), "PHOTOS\\ALPHA", os.path.join("PHOTOS", "ALPHA")),
    (3000, (1055653, 6068695), "PHOTOS\\..\\..\\ESCAPE", os.path.join("..", "ESCAPE")),
    (2000, (1054253, 6066605), "/PHOTOS/ALPHA", None),
]
PANORAMIC_FILES = ("7.jpg", "70.jpg")


def write_panoramic(out):
    tables = Tables(os.path.dirname(os.path.abspath(__file__)))
    row = tables.row
    feats = [{"kind": 40, "s57": row("panpho"), "zoom": 0x0F, "xy": xy,
              "attrs": {"uniqid": uid, "imgfil": "7", "flpath": folder, "ORIENT": 90.0}}
             for uid, xy, folder, _ in PANORAMIC]
    data, _ = CompanionWriter(tables, 184, feats).build()
    charts = os.path.join(out, "RUDIRARA", "CHARTS")
    os.makedirs(charts, exist_ok=True)
    path = os.path.join(charts, "TESTCARD.PP")
    with tool_args.replacing(path, "wb") as f:
        f.write(data)
    facts = {"file": os.path.relpath(path, out), "layer": 184, "objects": []}
    for k, (uid, xy, folder, where) in enumerate(PANORAMIC):
        written = []
        if where is not None:
            d = os.path.normpath(os.path.join(out, where))
            os.makedirs(d, exist_ok=True)
            for i, name in enumerate(PANORAMIC_FILES):
                with tool_args.replacing(os.path.join(d, name), "wb") as f:
                    f.write(encode_jpeg(64, 48, photo_pixels(10 * k + i)))
                written.append(os.path.relpath(os.path.join(d, name), out))
        facts["objects"].append({"uniqid": uid, "xy": list(xy), "imgfil": 7, "flpath": folder,
                                 "written": written})
    with tool_args.replacing(os.path.join(out, "panoramic.json")) as f:
        json.dump(facts, f, indent=1, sort_keys=True)
    return path, facts


# Mercator metres span the world's 20,037,508 either side of 0.
MERCATOR = 20037508


def main(argv=None):
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter, epilog=tool_args.WRITTEN)
    ap.add_argument("out", metavar="OUTDIR")
    ap.add_argument("--name", default="TESTCARD", type=tool_args.file_name(".AP"),
                    help="base name of the chart the photos belong to")
    ap.add_argument("--photos", type=tool_args.number(1, 10000), default=25,
                    help="photos in the grid section (1 to 10,000)")
    ap.add_argument("--plain", action="store_true", help="the grid alone, without the far section and loose photos")
    ap.add_argument("--origin", default=ORIGIN, type=tool_args.pair(-MERCATOR, MERCATOR, real=False),
                    help="lower-left corner of the grid, Mercator metres X,Y (each within %d)" % MERCATOR)
    ap.add_argument("--defect", action="append", default=[], choices=sorted(DEFECTS))
    ap.add_argument("--panoramic", action="store_true", help="the panoramic photo chart TESTCARD.PP instead")
    a = ap.parse_args(argv)

    def write():
        if a.panoramic:
            path, facts = write_panoramic(a.out)
            tool_args.say("%s: %d photo objects" % (path, len(facts["objects"])))
            return 0
        path, facts = write_folder(a.out, a.name, a.photos, a.plain, a.origin, a.defect)
        tool_args.say("%s: %d bytes, %d photos" % (path, facts["size"], len(facts["photos"])))
        return 0
    # The panoramic photos go in folders of the card, and one beside it.
    beside = [os.path.join(a.out, where) for *_, where in PANORAMIC if where] if a.panoramic else []
    return tool_args.run(ap, write, a.out, *beside)


if __name__ == "__main__":
    sys.exit(main())
