#!/usr/bin/env python3
"""Writes a lake's "preview.bmp" for tests.

    fishbmp.py OUT.bmp --bits {4,8,24} --width W --height H [flags]

Pixels (x from the left, y from the bottom row, the file's first):
  8 bits   index (x + 3y) % 256; palette entry i = blue i, green 255 - i,
           red i ^ 0x55 (all 256 written, biClrUsed 256 unless --clr-used)
  24 bits  blue 7x % 256, green 11y % 256, red (x + y) % 256
  4 bits   index (x + y) % 16; palette entry i = blue 16i, green 8i, red 4i
           (the 16-entry palette at offset 54, pixels at 118)
Rows are padded to 4 bytes as bitmaps are, the padding filled with 0xEE.

Flags:
  --clr-used N  biClrUsed (8 bits); not 256: no palette is written and the
                pixels follow the header
  --truncate N  cut N bytes off the end
  --type XX     the two type bytes (default BM)
"""
import argparse
import struct
import sys

import tool_args

# The header's size fields: wider than any picture the reader takes, small enough to write.
SIDE = 4096


def pixels_row(bits, width, y):
    if bits == 8:
        data = bytes((x + 3 * y) % 256 for x in range(width))
    elif bits == 24:
        data = b"".join(bytes(((7 * x) % 256, (11 * y) % 256, (x + y) % 256)) for x in range(width))
    else:
        idx = [(x + y) % 16 for x in range(width)]
        if len(idx) % 2:
            idx.append(0)
        data = bytes(idx[i] << 4 | idx[i + 1] for i in range(0, len(idx), 2))
    pad = (-len(data)) % 4
    return data + b"\xee" * pad


def bitmap(bits, width, height, clr_used=256, btype=b"BM"):
    if bits == 8:
        palette = b"".join(bytes((i, 255 - i, i ^ 0x55, 0)) for i in range(256)) if clr_used == 256 else b""
    elif bits == 4:
        palette = b"".join(bytes((16 * i % 256, 8 * i, 4 * i, 0)) for i in range(16))
    else:
        palette = b""
    data = b"".join(pixels_row(bits, width, y) for y in range(height))
    off = 54 + len(palette)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, bits, 0, len(data), 2835, 2835,
                       clr_used if bits == 8 else (16 if bits == 4 else 0), 0)
    head = btype + struct.pack("<IHHI", off + len(data), 0, 0, off)
    return head + info + palette + data


def main(argv=None):
    p = argparse.ArgumentParser(description="Writes a preview bitmap for tests.", epilog="exit status: 0 written, 1 not written, 2 usage")
    p.add_argument("out", help="the bitmap file written")
    p.add_argument("--bits", type=int, choices=[4, 8, 24], default=8, help="bits per pixel")
    # Sizes of 0 or below are taken: they make bitmaps the reader must refuse.
    p.add_argument("--width", type=tool_args.number(-SIDE, SIDE), default=5,
                   help="pixels across (the header's field, -%d to %d)" % (SIDE, SIDE))
    p.add_argument("--height", type=tool_args.number(-SIDE, SIDE), default=3,
                   help="pixels up (the header's field, -%d to %d)" % (SIDE, SIDE))
    p.add_argument("--clr-used", type=tool_args.number(0, 0xFFFFFFFF), default=256,
                   help="the header's colours-used field")
    p.add_argument("--truncate", type=tool_args.number(0), default=0, help="bytes cut off the end")
    p.add_argument("--type", default="BM", type=tool_args.latin1(2, 2), help="the two-letter file type (default BM)")
    o = p.parse_args(argv)
    data = bitmap(o.bits, o.width, o.height, o.clr_used, o.type.encode("latin-1"))
    if o.truncate:
        data = data[:-o.truncate]

    def write():
        with tool_args.replacing(o.out, "wb") as f:
            f.write(data)
    return tool_args.run(p, write, o.out)


if __name__ == "__main__":
    sys.exit(main())
