#!/usr/bin/env python3
"""Write capture files of every kind the card task may meet, good and bad.

Usage: capturefiles.py FOLDER

FOLDER gets one file per case and "cases.tsv" listing them, a line each:
file name, expected result, what the case is. Expected results:
  loads   an 800 x 480 picture equal to picture() below (PNG or BMP)
  fails   not a screen the unit can show (wrong header, damage, truncation)
  thumb   a whole thumbnail file (48,032 bytes) of thumb_pixel() below
  short   the same thumbnail cut to 40,000 bytes
PNGs: row filters 0 to 4 and mixed, the stream split over many IDAT chunks
(an empty one among them), extra chunks before and after the data,
IHDRs of another size, depth, colour type, interlace or length, a first
chunk that is not IHDR, truncation, a damaged checksum, rows missing or too
many. BMPs (24-bit, bottom row first, B G R) stand alone under their own
number: the unit reads one when the PNG of that number is missing.
Python standard library only.
"""
import os
import struct
import zlib

import tool_args

W, H = 800, 480
THUMB_W, THUMB_H = 200, 120
THUMB_BYTES = 32 + THUMB_W * THUMB_H * 2
SIGNATURE = b"\x89PNG\r\n\x1a\n"


def picture():
    """RGB rows from the top: a gradient over the upper half, noise below,
    so that every row filter gives other bytes than the raw ones."""
    rows = []
    seed = 12345
    for y in range(H):
        row = bytearray(W * 3)
        if y < H // 2:
            for x in range(W):
                row[3 * x] = (x * 255 // (W - 1)) & 0xFF
                row[3 * x + 1] = (y * 2) & 0xFF
                row[3 * x + 2] = (x + y) & 0xFF
        else:
            for i in range(W * 3):
                seed = (seed * 1103515245 + 12345) & 0x7FFFFFFF
                row[i] = (seed >> 16) & 0xFF
        rows.append(bytes(row))
    return rows


def thumb_pixel(r, c):
    """RGB565 value of thumbnail row r (0 lowest), column c."""
    return (r * 331 + c * 7) & 0xFFFF


def paeth(a, b, c):
    p = a + b - c
    pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
    if pa <= pb and pa <= pc:
        return a
    return b if pb <= pc else c


def filter_row(kind, row, prev, bpp=3):
    out = bytearray(len(row))
    for i, v in enumerate(row):
        a = row[i - bpp] if i >= bpp else 0
        b = prev[i] if prev is not None else 0
        c = prev[i - bpp] if prev is not None and i >= bpp else 0
        pred = (0, a, b, (a + b) // 2, paeth(a, b, c))[kind]
        out[i] = (v - pred) & 0xFF
    return bytes([kind]) + bytes(out)


def raw_stream(rows, kinds=lambda y: 0):
    out = bytearray()
    prev = None
    for y, row in enumerate(rows):
        k = kinds(y)
        out += bytes([0]) + row if k == 0 else filter_row(k, row, prev)
        prev = row
    return bytes(out)


def chunk(kind, body, crc_fix=0):
    crc = (zlib.crc32(kind + body) ^ crc_fix) & 0xFFFFFFFF
    return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", crc)


def ihdr(w=W, h=H, depth=8, colour=2, interlace=0, extra=b""):
    return chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, depth, colour, 0, 0, interlace) + extra)


def png(data, head=None, pieces=None, before=(), after=(), end=True):
    """A PNG of the zlib stream `data`, cut into IDAT chunks of the sizes in
    `pieces` (the rest in the last), with extra chunks around them."""
    out = SIGNATURE + (head if head is not None else ihdr())
    out += b"".join(before)
    parts = []
    at = 0
    for n in pieces or []:
        parts.append(data[at:at + n])
        at += n
    parts.append(data[at:])
    for p in parts:
        out += chunk(b"IDAT", p)
    out += b"".join(after)
    if end:
        out += chunk(b"IEND", b"")
    return out


def bmp(rows):
    stride = (W * 3 + 3) & ~3
    size = 54 + stride * H
    head = b"BM" + struct.pack("<IHHI", size, 0, 0, 54)
    info = struct.pack("<IiiHHIIiiII", 40, W, H, 1, 24, 0, stride * H, 2835, 2835, 0, 0)
    body = bytearray()
    for row in reversed(rows):
        line = bytearray()
        for x in range(W):
            r, g, b = row[3 * x:3 * x + 3]
            line += bytes((b, g, r))
        body += line + b"\0" * (stride - len(line))
    return head + info + bytes(body)


def thumbnail(size=THUMB_BYTES):
    h = bytearray(32)
    h[0], h[1] = 1, 1
    struct.pack_into(">HIii", h, 6, 250, 1700000000, 1000, -2000)
    h[20:30] = b"S00040.PNG"
    px = bytearray()
    for r in range(THUMB_H):
        for c in range(THUMB_W):
            px += struct.pack(">H", thumb_pixel(r, c))
    return (bytes(h) + bytes(px))[:size]


def cases():
    rows = picture()
    plain = zlib.compress(raw_stream(rows), 6)
    text = chunk(b"tEXt", b"Comment\0made on a card")
    yield "S00001.PNG", "loads", "no row filter", png(plain)
    for k, name in enumerate(("Sub", "Up", "Average", "Paeth"), start=1):
        yield "S%05d.PNG" % (k + 1), "loads", name + " on every row", png(
            zlib.compress(raw_stream(rows, lambda y, k=k: k), 6))
    yield "S00006.PNG", "loads", "row y filtered with y % 5", png(zlib.compress(raw_stream(rows, lambda y: y % 5), 6))
    yield "S00007.PNG", "loads", "stream over many IDAT chunks, one empty", png(
        plain, pieces=[1, 3, 0, 16384, 5000, 2, 70000])
    yield "S00008.PNG", "loads", "extra chunks before and after the data", png(
        plain, pieces=[4000], before=[text, chunk(b"gAMA", struct.pack(">I", 45455)), chunk(b"prVt", b"\1\2\3")],
        after=[chunk(b"tIME", b"\x07\xea\x0c\x0e\x0a\x00\x00")])
    yield "S00010.PNG", "fails", "801 wide", png(plain, head=ihdr(w=W + 1))
    yield "S00011.PNG", "fails", "479 high", png(plain, head=ihdr(h=H - 1))
    yield "S00012.PNG", "fails", "16-bit", png(plain, head=ihdr(depth=16))
    yield "S00013.PNG", "fails", "grey", png(plain, head=ihdr(colour=0))
    yield "S00014.PNG", "fails", "palette", png(plain, head=ihdr(colour=3) + chunk(b"PLTE", bytes(range(3)) * 1))
    yield "S00015.PNG", "fails", "interlaced", png(plain, head=ihdr(interlace=1))
    yield "S00016.PNG", "fails", "IHDR of 14 bytes", png(plain, head=ihdr(extra=b"\0"))
    yield "S00017.PNG", "fails", "first chunk not IHDR", png(plain, head=text + ihdr())
    whole = png(plain)
    yield "S00018.PNG", "fails", "cut inside the data", whole[:len(whole) // 2]
    yield "S00019.PNG", "fails", "no IEND", png(plain, end=False)
    yield "S00020.PNG", "fails", "cut inside the signature", whole[:5]
    yield "S00021.PNG", "fails", "479 rows in the stream", png(zlib.compress(raw_stream(rows[:-1]), 6))
    yield "S00022.PNG", "fails", "damaged IDAT checksum", SIGNATURE + ihdr() + chunk(b"IDAT", plain, 1) + chunk(
        b"IEND", b"")
    yield "S00023.PNG", "fails", "481 rows in the stream", png(zlib.compress(raw_stream(rows + rows[:1]), 6))
    yield "S00024.PNG", "fails", "row filter 5", png(zlib.compress(b"".join(b"\5" + r for r in rows), 6))
    picture_bmp = bmp(rows)
    yield "S00030.BMP", "loads", "24-bit BMP of 1,152,054 bytes", picture_bmp
    yield "S00031.BMP", "fails", "BMP a byte short", picture_bmp[:-1]
    yield "S00032.BMP", "fails", "BMP a byte long", picture_bmp + b"\0"
    yield "S00040.DAT", "thumb", "whole thumbnail", thumbnail()
    yield "S00041.DAT", "short", "thumbnail of 40,000 bytes", thumbnail(40000)


def write(folder):
    os.makedirs(folder, exist_ok=True)
    lines = []
    for name, expect, what, data in cases():
        with tool_args.replacing(os.path.join(folder, name), "wb") as f:
            f.write(data)
        lines.append("%s\t%s\t%s\n" % (name, expect, what))
    with tool_args.replacing(os.path.join(folder, "cases.tsv")) as f:
        f.writelines(lines)


def main(argv=None):
    return tool_args.folder_main(__doc__, write, argv)


if __name__ == "__main__":
    main()
