#!/usr/bin/env python3
"""Write screenshot captures into a card folder, as the unit saves them.

Each capture is a PNG of the 800 x 480 screen and a thumbnail file of the same
number: a 32-byte header (version 1, waypoint-valid flag, priority, then the
waypoint: status, icon, pad, depth in cm, creation time, x and y in map
metres, all big-endian, and 12 bytes of the PNG's name) followed by 200 x 120
RGB565 pixels, big-endian, lowest row first.

Usage: snapshotcard.py CARD --at=X,Y [--dir=SNAPSHOT]
Into the card root's capture folder (SNAPSHOT, IMAGES or RECORD):
  S00001: a capture at exactly (X, Y);
  S00002: one map metre east of it;
  S00003: one map metre west, its thumbnail cut short (the wrong size).
Capture n is taken at 1600000000 + n, so the unit lists the newest first.
Options add a recording's thumbnail R00004.DAT in RECORD (--recording, not
listed by the unit), names that use numbers without being captures
(--in-use: "S00007.png" and "S00009X") and the last number, S99999, at one
map metre north (--last).
Thumbnail pixel (row r, column c) of capture n is pixel(n, r, c) below, so a
test can tell which thumbnail was drawn; the PNG is filled with screen(n).
"""
import argparse
import os
import struct
import sys
import zlib

import tool_args

WIDTH, HEIGHT = 200, 120
SCREEN_W, SCREEN_H = 800, 480
HEADER_BYTES = 32


def pixel(n, r, c):
    return ((n << 13) ^ (r << 6) ^ c) & 0xFFFF


def screen(n):
    """The PNG's one colour (8-bit RGB) for capture n."""
    return (40 * n) & 0xFF, 200, (255 - 30 * n) & 0xFF


def header(x, y, png_name, when=1600000000):
    h = bytearray(HEADER_BYTES)
    h[0], h[1], h[2] = 1, 1, 0
    h[3], h[4] = 1, 5
    struct.pack_into(">HIii", h, 6, 0, when, x, y)
    name = png_name.encode("ascii")[:12]
    h[20:20 + len(name)] = name
    return bytes(h)


def thumbnail(n, x, y, png_name, short=False):
    px = bytearray()
    for r in range(HEIGHT):
        for c in range(WIDTH):
            px += struct.pack(">H", pixel(n, r, c))
    data = header(x, y, png_name, 1600000000 + n) + bytes(px)
    return data[:-400] if short else data


def png(n):
    rgb = bytes(screen(n))
    raw = b"".join(b"\x00" + rgb * SCREEN_W for _ in range(SCREEN_H))

    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF)

    ihdr = struct.pack(">IIBBBBB", SCREEN_W, SCREEN_H, 8, 2, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr) + chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b"")


def write(card, x, y, sub="SNAPSHOT", recording=False, in_use=False, last=False):
    folder = os.path.join(card, sub)
    os.makedirs(folder, exist_ok=True)
    captures = [(1, x, y, False), (2, x + 1, y, False), (3, x - 1, y, True)]
    if last:
        captures.append((99999, x, y + 1, False))
    if in_use:
        for name in ("S00007.png", "S00009X"):
            with tool_args.replacing(os.path.join(folder, name), "wb"):
                pass
    if recording:
        records = os.path.join(card, "RECORD")
        os.makedirs(records, exist_ok=True)
        with tool_args.replacing(os.path.join(records, "R00004.DAT"), "wb") as f:
            f.write(thumbnail(4, x, y, "R00004.SON"))
    for n, cx, cy, short in captures:
        base = "S%05d" % n
        with tool_args.replacing(os.path.join(folder, base + ".PNG"), "wb") as f:
            f.write(png(n))
        with tool_args.replacing(os.path.join(folder, base + ".DAT"), "wb") as f:
            f.write(thumbnail(n, cx, cy, base + ".PNG", short))


def main(argv=None):
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter, epilog=tool_args.WRITTEN)
    ap.add_argument("card", metavar="CARD", help="the card's root folder")
    # The captures lie a map metre from X,Y; the thumbnails hold each as a 32-bit number.
    ap.add_argument("--at", required=True, type=tool_args.pair(-2 ** 31 + 1, 2 ** 31 - 2, real=False),
                    help="X,Y in whole map metres")
    ap.add_argument("--dir", default="SNAPSHOT", choices=["SNAPSHOT", "IMAGES", "RECORD"], help="the capture folder")
    ap.add_argument("--recording", action="store_true", help="also a recording's thumbnail")
    ap.add_argument("--in-use", action="store_true", help="also names that use numbers without being captures")
    ap.add_argument("--last", action="store_true", help="also the last number, S99999")
    a = ap.parse_args(argv)
    x, y = a.at
    return tool_args.run(ap, lambda: write(a.card, x, y, a.dir, a.recording, a.in_use, a.last), a.card)


if __name__ == "__main__":
    sys.exit(main())
